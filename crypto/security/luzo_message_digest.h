#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace CryptoPP {
class HashTransformation;
}

namespace luzo::security {

// A message digest chosen by name (any letter case).
class LuzoMessageDigest {
public:
    static constexpr const char* CLAZZ = "luzo::security::LuzoMessageDigest";

    static const std::string MD2;
    static const std::string MD4;
    static const std::string MD5;
    static const std::string SHA_1;
    static const std::string SHA_224;
    static const std::string SHA_256;
    static const std::string SHA_384;
    static const std::string SHA_512;
    static const std::string SHA3_224;
    static const std::string SHA3_256;
    static const std::string SHA3_384;
    static const std::string SHA3_512;
    static const std::string RIPEMD_128;
    static const std::string RIPEMD_160;
    static const std::string RIPEMD_256;
    static const std::string RIPEMD_320;
    static const std::string Tiger;
    static const std::string Whirlpool;

    LuzoMessageDigest(const LuzoMessageDigest&) = delete;
    LuzoMessageDigest& operator=(const LuzoMessageDigest&) = delete;
    virtual ~LuzoMessageDigest();

    // A new digest owned by the caller; an unknown name raises LuzoNoSuchAlgorithmException.
    static LuzoMessageDigest* createInstance(const std::string& name);
    static bool isSupported(const std::string& name);
    // True when both lengths and all bytes are equal; the bytes are compared in constant time.
    static bool isEqual(const void* a, size_t aLength, const void* b, size_t bLength);

    // The canonical spelling of the name.
    const std::string& getAlgorithm() const { return algorithm_; }
    size_t getDigestLength() const;
    void reset();
    void update(const void* data, size_t length);
    // Writes the digest value, returns its length and starts afresh; a short buffer raises
    // LuzoDigestException.
    size_t digest(void* out, size_t size);

private:
    LuzoMessageDigest(const std::string& algorithm, CryptoPP::HashTransformation* hash);

    std::string algorithm_;
    std::unique_ptr<CryptoPP::HashTransformation> hash_;
};

}  // namespace luzo::security
