#pragma once

#include <cstddef>
#include <string>

namespace luzo::security::cert {

// The extension queries of X.509 certificates, revocation lists and list entries.
class LuzoX509Extension {
public:
    virtual ~LuzoX509Extension() = default;

    // The value octets of the extension whose dotted object identifier equals oid (any letter
    // case); 0 without copying when there is none. A null or short buffer for a present
    // extension raises LuzoInsufficientBufferException with the value length.
    virtual size_t getExtensionValue(const std::string& oid, unsigned char* buffer, size_t capacity) const = 0;
    // Whether a critical extension is present that the implementation does not process.
    virtual bool hasUnsupportedCriticalExtension() const = 0;

protected:
    LuzoX509Extension() = default;
    LuzoX509Extension(const LuzoX509Extension&) = default;
    LuzoX509Extension& operator=(const LuzoX509Extension&) = default;
};

}  // namespace luzo::security::cert
