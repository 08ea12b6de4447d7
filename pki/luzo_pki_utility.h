#pragma once

#include <cstdint>

namespace luzo::security::_pki {

// Counted start and stop of the key and certificate layer.
class LuzoPKIUtility {
public:
    static constexpr const char* CLAZZ = "luzo::security::_pki::LuzoPKIUtility";

    // True when started or already started; false once the counter cannot count further.
    static bool startupPKI();
    // The release that brings the counter to zero ends the layer.
    static void cleanupPKI();
    static uint32_t _startCount();

    virtual ~LuzoPKIUtility() = default;
};

}  // namespace luzo::security::_pki
