#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "crypto/luzo_cipher.h"
#include "protocol/session/kivp_string.h"

namespace _kiv::proto {

// A protocol string in a self-contained protected form: encrypted with AES-256 in CBC mode
// under a 32-byte key both peers share, with a random nonce and a SHA-256 digest over nonce,
// key and clear text that proves the string was made with the same key and not altered. The key
// always comes from the caller.
//
// Protected form, big-endian: cipher id 1, digest id 1, nonce length N (16 bits), 0 (16 bits),
// encrypted length E (16 bits), E bytes of initialisation vector and cipher text, N bytes of
// nonce, 32 bytes of digest.
class KivpProtectedString {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::KivpProtectedString";
    static const std::string CIPHER_TRANSFORM_;  // "AES/CBC/PKCS5Padding"
    static const std::string CIPHER_KEY_ALG_;    // "AES"
    static const std::string MSGDIG_ALG_;        // "SHA-256"

    // Ready to protect one string with the first 32 bytes of the key (at least 32 are needed).
    static KivpProtectedString* createInstance(const void* key, size_t keyLength);
    // As above, then loads a received protected form.
    static KivpProtectedString* createInstance(const void* key, size_t keyLength, const void* protectedBytes,
                                               size_t protectedLength);

    // Empty; neither encrypts nor decrypts before a key is loaded.
    KivpProtectedString() noexcept = default;
    KivpProtectedString(uint8_t cipherId, uint8_t digestId) noexcept : cipherId_(cipherId), digestId_(digestId) {}
    KivpProtectedString(const KivpProtectedString&) = delete;
    KivpProtectedString& operator=(const KivpProtectedString&) = delete;
    virtual ~KivpProtectedString();

    // Encrypts the string and computes its digest. A clear text above 65,503 bytes is refused
    // with LuzoIllegalArgumentException.
    void setString(const KivpString& text);
    // Writes the protected form and returns its length; a null or short buffer raises
    // LuzoInsufficientBufferException with the length needed.
    uint16_t getProetctedBytes(void* buffer, uint16_t length);
    // Decrypts into the buffer and checks the digest; returns the clear-text length. A buffer
    // shorter than the encrypted part raises LuzoInsufficientBufferException with that length.
    // On a digest mismatch (KivpException 0xA004) or a cipher failure the buffer is all zero.
    size_t decrypt(void* buffer, size_t length);
    // The clear text as a new string that the caller deletes.
    KivpString* createString();

private:
    // Owned bytes, wiped before they are freed.
    class Bytes {
    public:
        Bytes() noexcept = default;
        Bytes(const Bytes&) = delete;
        Bytes& operator=(const Bytes&) = delete;
        ~Bytes() { reset(); }
        // Zeroed bytes of the size; the old ones are wiped first.
        uint8_t* allocate(size_t size);
        void reset() noexcept;
        void swap(Bytes& other) noexcept;
        uint8_t* data() const noexcept { return data_; }
        size_t size() const noexcept { return size_; }

    private:
        uint8_t* data_ = nullptr;  // Owned (calloc): wiped and freed by reset.
        size_t size_ = 0;
    };

    void _loadKey(const void* key, size_t keyLength);
    void _loadProtectedBytes(const void* bytes, size_t length);
    void _requireKey(int32_t line) const;
    void _clear() noexcept;

    uint8_t cipherId_ = 0;
    uint8_t digestId_ = 0;
    uint16_t nonceLength_ = 0;
    uint16_t encryptedLength_ = 0;
    Bytes encrypted_;
    Bytes nonce_;
    Bytes digest_;
    size_t digestLength_ = 0;
    Bytes key_;
    size_t keyLength_ = 0;
    std::unique_ptr<::luzo::crypto::LuzoCipher> cipher_;
};

}  // namespace _kiv::proto
