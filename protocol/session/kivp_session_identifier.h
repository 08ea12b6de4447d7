#pragma once

#include <cstddef>

namespace _kiv::proto {

// The identifier of a bonded session, unique in the process. (Declared for its callers; the
// identifier itself joins here in place.)
class KivpSessionIdentifier {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::KivpSessionIdentifier";

    static KivpSessionIdentifier* createInstance(size_t length, const void* bytes);
    static KivpSessionIdentifier* generateUniqueIdentifier();
    static void unregisterUniqueIdentifier(KivpSessionIdentifier* identifier);
    size_t getEncodedLength() const;
    const void* getEncodedPtr() const;
    bool lessThan(const KivpSessionIdentifier& other) const;
};

}  // namespace _kiv::proto
