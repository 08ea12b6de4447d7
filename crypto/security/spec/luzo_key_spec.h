#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace luzo::security::spec {

// Root of the encoded key forms: the material from which a key factory makes a key.
class LuzoKeySpec {
public:
    LuzoKeySpec() = default;
    virtual ~LuzoKeySpec() = default;
    // A new copy owned by the caller.
    virtual LuzoKeySpec* createClone() const = 0;

protected:
    LuzoKeySpec(const LuzoKeySpec&) = default;
    LuzoKeySpec& operator=(const LuzoKeySpec&) = default;
};

// A key in an encoded form with the key algorithm's name ("RSA", "EC", "EdDSA"). The bytes
// are wiped before their memory is given back.
class LuzoEncodedKeySpec : public LuzoKeySpec {
public:
    static constexpr const char* CLAZZ = "luzo::security::spec::LuzoEncodedKeySpec";

    ~LuzoEncodedKeySpec() override;

    // Copies the encoded bytes and returns their count; a null or short buffer raises
    // LuzoInsufficientBufferException carrying the count.
    size_t getEncoded(void* buffer, size_t size) const;
    size_t getEncodedLength() const { return encoded_.size(); }
    const std::string& getAlgorithm() const { return algorithm_; }
    virtual const std::string& getFormat() const = 0;

protected:
    LuzoEncodedKeySpec(const void* der, size_t length, const std::string& algorithm);
    LuzoEncodedKeySpec(const LuzoEncodedKeySpec& other);
    LuzoEncodedKeySpec& operator=(const LuzoEncodedKeySpec& other);

private:
    void _wipe() noexcept;

    std::vector<uint8_t> encoded_;
    std::string algorithm_;
};

// An X.509 SubjectPublicKeyInfo in DER.
class LuzoX509EncodedKeySpec : public LuzoEncodedKeySpec {
public:
    static constexpr const char* CLAZZ = "luzo::security::spec::LuzoX509EncodedKeySpec";

    // A new encoded key owned by the caller; bytes that are not one SubjectPublicKeyInfo of
    // an RSA, EC or EdDSA key raise LuzoInvalidKeySpecException.
    static LuzoX509EncodedKeySpec* createInstanceFromX509PublicKeyInfo(const void* der, size_t length);

    LuzoX509EncodedKeySpec(const LuzoX509EncodedKeySpec&) = default;
    LuzoX509EncodedKeySpec& operator=(const LuzoX509EncodedKeySpec&) = default;
    ~LuzoX509EncodedKeySpec() override = default;

    LuzoX509EncodedKeySpec* createClone() const override;
    const std::string& getFormat() const override;

private:
    LuzoX509EncodedKeySpec(const void* der, size_t length, const std::string& algorithm)
        : LuzoEncodedKeySpec(der, length, algorithm) {}
};

// A PKCS #8 PrivateKeyInfo in DER.
class LuzoPKCS8EncodedKeySpec : public LuzoEncodedKeySpec {
public:
    static constexpr const char* CLAZZ = "luzo::security::spec::LuzoPKCS8EncodedKeySpec";

    // A new encoded key owned by the caller; bytes that are not one unencrypted
    // PrivateKeyInfo of an RSA, EC or EdDSA key raise LuzoInvalidKeySpecException.
    static LuzoPKCS8EncodedKeySpec* createInstanceFromPKCS8PrivateKeyInfo(const void* der, size_t length);

    LuzoPKCS8EncodedKeySpec(const LuzoPKCS8EncodedKeySpec&) = default;
    LuzoPKCS8EncodedKeySpec& operator=(const LuzoPKCS8EncodedKeySpec&) = default;
    ~LuzoPKCS8EncodedKeySpec() override = default;

    LuzoPKCS8EncodedKeySpec* createClone() const override;
    const std::string& getFormat() const override;

private:
    LuzoPKCS8EncodedKeySpec(const void* der, size_t length, const std::string& algorithm)
        : LuzoEncodedKeySpec(der, length, algorithm) {}
};

namespace _der {

// The key algorithm name of one whole DER SubjectPublicKeyInfo or PrivateKeyInfo: "RSA",
// "EC" or "EdDSA". Anything else raises LuzoInvalidKeySpecException naming clazz.
std::string algorithmOfPublicKeyInfo(const void* der, size_t length, const char* clazz);
std::string algorithmOfPrivateKeyInfo(const void* der, size_t length, const char* clazz);

}  // namespace _der

}  // namespace luzo::security::spec
