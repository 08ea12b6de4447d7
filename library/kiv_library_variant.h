#pragma once

namespace kiv {

// Which copy of the public library the process carries. A single-operation program installs its
// operation's provider factory at start, which makes the process one: it then creates only its
// own operation's command (the transfer command's factory refuses) and the transfer settings
// that only kivsync uses are kept no further than their checks. kivsync installs none.
class KivLibraryVariant {
public:
    static constexpr const char* CLAZZ = "kiv::KivLibraryVariant";

    virtual ~KivLibraryVariant() = default;

    static bool isSingleOperation();
    // Called by the commands when a provider factory is installed or removed.
    static void _onProviderFactoryChanged(bool before, bool after);
};

}  // namespace kiv
