#pragma once

#include <openssl/evp.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace luzo::security::_pki {

// Bytes that may hold a secret: wiped before their memory is given back. Move only.
class LuzoWipedBytes {
public:
    LuzoWipedBytes() = default;
    explicit LuzoWipedBytes(size_t size);
    LuzoWipedBytes(const void* data, size_t size);
    LuzoWipedBytes(LuzoWipedBytes&& other) noexcept : bytes_(std::move(other.bytes_)) {}
    LuzoWipedBytes& operator=(LuzoWipedBytes&& other) noexcept;
    LuzoWipedBytes(const LuzoWipedBytes&) = delete;
    LuzoWipedBytes& operator=(const LuzoWipedBytes&) = delete;
    ~LuzoWipedBytes() { wipe(); }

    uint8_t* data() { return bytes_.data(); }
    const uint8_t* data() const { return bytes_.data(); }
    size_t size() const { return bytes_.size(); }
    bool empty() const { return bytes_.empty(); }
    // Shortens to size bytes, wiping the bytes cut off.
    void truncate(size_t size);
    void wipe() noexcept;

private:
    std::vector<uint8_t> bytes_;
};

struct LuzoEvpKeyFree {
    void operator()(EVP_PKEY* key) const noexcept { EVP_PKEY_free(key); }
};
using LuzoEvpKey = std::unique_ptr<EVP_PKEY, LuzoEvpKeyFree>;

// Reads the SSH wire fields of one key blob or key text section and refuses to go past its
// end. Every failure raises LuzoInvalidKeySpecException naming the caller's class.
class LuzoSSHWireReader {
public:
    LuzoSSHWireReader(const uint8_t* data, size_t length, const char* clazz)
        : cursor_(data), remaining_(length), clazz_(clazz) {}

    uint32_t getUint32();
    // The bytes of one string; they are wiped when the result goes.
    LuzoWipedBytes getString();
    std::string getText();
    // The magnitude of a non-negative mpint.
    LuzoWipedBytes getMpint();
    // Takes length raw bytes.
    const uint8_t* getRaw(size_t length);

    size_t remaining() const { return remaining_; }
    const uint8_t* cursor() const { return cursor_; }

private:
    [[noreturn]] void _fail(int32_t line) const;

    const uint8_t* cursor_;
    size_t remaining_;
    const char* clazz_;
};

// SSH key blobs (RFC 4253, RFC 5656, RFC 8709) and OpenSSL keys: one codec for the key
// text readers. Failures raise LuzoInvalidKeySpecException naming the caller's class.
class LuzoSSHKeyCodec {
public:
    static constexpr const char* CLAZZ = "luzo::security::_pki::LuzoSSHKeyCodec";

    // The OpenSSL group of an "ecdsa-sha2-nistp..." name or of its curve identifier
    // ("nistp256", ...); empty for others.
    static std::string groupOfCurve(const std::string& curve);

    // The public key of a whole blob of type "ssh-rsa", "ecdsa-sha2-nistp256/384/521" or
    // "ssh-ed25519".
    static LuzoEvpKey publicKeyOfBlob(const uint8_t* blob, size_t length, const char* clazz);
    // The blob of a key's public half.
    static std::vector<uint8_t> blobOfKey(EVP_PKEY* key, const char* clazz);

    // Private keys from their parts (magnitudes, most significant byte first).
    static LuzoEvpKey rsaPrivateKey(const LuzoWipedBytes& n, const LuzoWipedBytes& e, const LuzoWipedBytes& d,
                                    const LuzoWipedBytes& p, const LuzoWipedBytes& q, const LuzoWipedBytes& iqmp,
                                    const char* clazz);
    // curve is an "ecdsa-sha2-..." name; point the uncompressed public point.
    static LuzoEvpKey ecPrivateKey(const std::string& curve, const LuzoWipedBytes& point,
                                   const LuzoWipedBytes& scalar, const char* clazz);
    static LuzoEvpKey ed25519PrivateKey(const uint8_t* seed, size_t length, const char* clazz);

    // The PKCS #8 PrivateKeyInfo and the SubjectPublicKeyInfo of a key, in DER.
    static LuzoWipedBytes privateKeyInfoOf(EVP_PKEY* key, const char* clazz);
    static std::vector<uint8_t> publicKeyInfoOf(EVP_PKEY* key, const char* clazz);
    // The bytes of standard Base64 text in which blanks, tabs and line breaks are ignored;
    // anything else that is not Base64 is refused.
    static LuzoWipedBytes decodeBase64(const std::string& text, const char* clazz);
    // The lines of a text without their line breaks.
    static std::vector<std::string> linesOf(const std::string& text);

    // The public key of a whole DER SubjectPublicKeyInfo.
    static LuzoEvpKey publicKeyOfInfo(const uint8_t* der, size_t length, const char* clazz);
};

}  // namespace luzo::security::_pki
