#pragma once

#include "driver/kivd_manager.h"

namespace _kiv::driver::rename {

// The manager both rename halves derive from; each side supplies the base's open operations
// (notifications, module completion, block sizes, interaction and the abort hooks).
class KivdRenameManager : public ::_kiv::driver::KivdManager {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::rename::KivdRenameManager";

    KivdRenameManager() = default;
    ~KivdRenameManager() override = default;
};

}  // namespace _kiv::driver::rename
