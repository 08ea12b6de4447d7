#pragma once

#include <cstddef>
#include <string>

namespace luzo::security::_hash {

// One streaming hash: non-cryptographic hashes, checksums and (in subclasses) MACs.
class LuzoHashTransformation {
public:
    LuzoHashTransformation() = default;
    LuzoHashTransformation(const LuzoHashTransformation&) = delete;
    LuzoHashTransformation& operator=(const LuzoHashTransformation&) = delete;
    virtual ~LuzoHashTransformation() = default;

    virtual size_t getDigestLength() const = 0;
    virtual void reset() = 0;
    virtual void update(const void* data, size_t length) = 0;
    // Writes the result and returns its length; a capacity below the length raises
    // LuzoDigestException "Insufficient buffer to save digest value.".
    virtual size_t digest(void* out, size_t size) = 0;
};

class LuzoAuthenticationMessageCode;

class LuzoHashTransformationFactory {
public:
    static constexpr const char* CLAZZ = "luzo::security::_hash::LuzoHashTransformationFactory";

    static const std::string MM_32;    // "MM-32"
    static const std::string MM_128;   // "MM-128"
    static const std::string XXH_3;    // "XXH-3"
    static const std::string XXH_128;  // "XXH-128"
    static const std::string XXH_64;   // "XXH-64"
    static const std::string XXH_32;   // "XXH-32"
    static const std::string CRC32;    // "CRC32"
    static const std::string ADLER32;  // "ADLER32"

    // A new transformation owned by the caller; the name is taken in any letter case, an
    // unknown one raises LuzoNoSuchAlgorithmException.
    static LuzoHashTransformation* make(std::string name);
    // A new keyed MAC owned by the caller: "HmacMD5" to "HmacSHA512", "VmacAES" and
    // "VmacAES64" in any letter case; other names raise LuzoNoSuchAlgorithmException.
    static LuzoAuthenticationMessageCode* makeMac(const std::string& name);
};

}  // namespace luzo::security::_hash
