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
    // The public key of a key text: PEM "PUBLIC KEY" and "RSA PUBLIC KEY", one-line OpenSSH,
    // RFC 4716, and the public half of the private key texts (an encrypted PEM private key
    // has none). A text without a usable key raises LuzoInvalidKeySpecException.
    // Built into kiv_pki with the key-text readers (pki/luzo_pki_key_spec_text.cpp).
    static LuzoX509EncodedKeySpec* createInstanceFromPEM(const char* text, size_t length);

    // Flags of getEncodedAsPEM.
    static constexpr int PEM_WITH_HEADER_AND_FOOTER = 0x01;
    static constexpr int PEM_WITH_LINE_BREAKS = 0x02;
    static constexpr int PEM_AS_PUBLIC_KEY_INFO = 0x10;  // "PUBLIC KEY"
    static constexpr int PEM_AS_RSA_PUBLIC_KEY = 0x20;   // "RSA PUBLIC KEY" (PKCS #1)

    // The key as PEM text without a terminating zero: 0x20 the PKCS #1 form of an RSA key,
    // 0x10 the SubjectPublicKeyInfo. With 0x01 the text is a whole block of 64-character
    // lines; with 0x02 only the lines; with neither one line of Base64. Returns the length;
    // a null or short output raises LuzoInsufficientBufferException with the length needed.
    size_t getEncodedAsPEM(int flags, char* output, size_t size) const;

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
    // The private key of a key text (PEM "PRIVATE KEY", "RSA PRIVATE KEY" and "EC PRIVATE
    // KEY", encrypted or not, "openssh-key-v1", PuTTY versions 2 and 3), decrypted with the
    // pass phrase (null or empty for none). A wrong or missing pass phrase, a failed check
    // and an unknown cipher, derivation or key type raise LuzoInvalidKeySpecException.
    // Built into kiv_pki with the key-text readers (pki/luzo_pki_key_spec_text.cpp).
    static LuzoPKCS8EncodedKeySpec* createInstanceFromPEM(const char* text, size_t length, const char* passphrase);

    LuzoPKCS8EncodedKeySpec(const LuzoPKCS8EncodedKeySpec&) = default;
    LuzoPKCS8EncodedKeySpec& operator=(const LuzoPKCS8EncodedKeySpec&) = default;
    ~LuzoPKCS8EncodedKeySpec() override = default;

    LuzoPKCS8EncodedKeySpec* createClone() const override;
    const std::string& getFormat() const override;

private:
    LuzoPKCS8EncodedKeySpec(const void* der, size_t length, const std::string& algorithm)
        : LuzoEncodedKeySpec(der, length, algorithm) {}
};

// The public key of a key text as an SSH key blob (RFC 4253 wire form).
class LuzoRFC4253EncodedKeySpec : public LuzoEncodedKeySpec {
public:
    static constexpr const char* CLAZZ = "luzo::security::spec::LuzoRFC4253EncodedKeySpec";
    static const std::string FORMAT;  // "RFC4253"

    // The key of any key text LuzoX509EncodedKeySpec::createInstanceFromPEM reads; a text
    // without a usable key raises LuzoInvalidKeySpecException.
    // Built into kiv_pki with the key-text readers (pki/luzo_pki_key_spec_text.cpp).
    static LuzoRFC4253EncodedKeySpec* createInstanceFromPEM(const char* text, size_t length);
    // The family of a blob's key type: "RSA", "EC", "Ed25519", or empty for anything else.
    static std::string parseAlgorithm(const void* blob, size_t length);

    LuzoRFC4253EncodedKeySpec(const LuzoRFC4253EncodedKeySpec&) = default;
    LuzoRFC4253EncodedKeySpec& operator=(const LuzoRFC4253EncodedKeySpec&) = default;
    ~LuzoRFC4253EncodedKeySpec() override = default;

    LuzoRFC4253EncodedKeySpec* createClone() const override;
    const std::string& getFormat() const override { return FORMAT; }

private:
    LuzoRFC4253EncodedKeySpec(const void* blob, size_t length, const std::string& algorithm)
        : LuzoEncodedKeySpec(blob, length, algorithm) {}
};

namespace _der {

// The key algorithm name of one whole DER SubjectPublicKeyInfo or PrivateKeyInfo: "RSA",
// "EC" or "EdDSA". Anything else raises LuzoInvalidKeySpecException naming clazz.
std::string algorithmOfPublicKeyInfo(const void* der, size_t length, const char* clazz);
std::string algorithmOfPrivateKeyInfo(const void* der, size_t length, const char* clazz);

}  // namespace _der

}  // namespace luzo::security::spec
