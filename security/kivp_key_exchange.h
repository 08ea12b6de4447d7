#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "crypto/security/key/luzo_key.h"
#include "runtime/kiv_inter_process.h"
#include "security/auth/token/kivsa_token_decryption_key_resolver.h"
#include "security/kivp_session_security_properties.h"

namespace _kiv::proto::msg {
class KivpHelloMessage;
class KivpResponseMessage;
}  // namespace _kiv::proto::msg

namespace _kiv::proto::security {

class KivpServerSessionServerCertHandler;
class KivpSessionClientAuthHandler;

// Random key bytes, wiping and digests of the key exchange.
class KivpProtectedKeyManagerUtility {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::security::KivpProtectedKeyManagerUtility";

    // A new zeroed buffer of size random bytes in *out (release it with releaseBytes); returns size.
    static size_t generateKeyBytes(size_t size, void** out);
    static void generateRandomBytes(void* buffer, size_t length);
    // Zeroes the bytes when both pointer and length are given.
    static void eraseBytes(void* bytes, size_t length);
    // Wipes and frees a buffer of generateKeyBytes or of the managers.
    static void releaseBytes(void* bytes, size_t length);
    static size_t calculateDigest(const std::string& algorithm, const void* data, size_t length, void* out,
                                  size_t outLength);
    static bool verifyDigest(const std::string& algorithm, const void* data, size_t length, const void* expected,
                             size_t expectedLength);

    // Tests watch key buffers at their release: the observer sees each one after it was wiped
    // and before it is freed. Null removes it.
    using ReleaseObserver = void (*)(const void* bytes, size_t length);
    static void _setReleaseObserver(ReleaseObserver observer);
};

// A secret buffer that is wiped before it is freed or replaced.
class KivpKeyBytes {
public:
    KivpKeyBytes() noexcept = default;
    KivpKeyBytes(const KivpKeyBytes&) = delete;
    KivpKeyBytes& operator=(const KivpKeyBytes&) = delete;
    ~KivpKeyBytes() { reset(); }

    // A zeroed buffer of length bytes.
    unsigned char* allocate(size_t length);
    void assign(const void* bytes, size_t length);
    void reset() noexcept;
    // Keeps the first length bytes (length not above the current one).
    void shrink(size_t length) noexcept { length_ = length < length_ ? length : length_; }
    unsigned char* data() const noexcept { return bytes_; }
    size_t length() const noexcept { return bytes_ == nullptr ? 0 : length_; }
    // Copies into a caller buffer; a null or short one raises LuzoInsufficientBufferException.
    size_t copyTo(const char* clazz, void* buffer, size_t size) const;

private:
    unsigned char* bytes_ = nullptr;
    size_t length_ = 0;
    size_t capacity_ = 0;
};

// The 256-byte data encryption key of a session and its protected form: a 16-byte
// initialisation vector and the AES-256-CBC ciphertext under the first 32 shared key bytes.
class KivpProtectedDataEncryptionKeyManager : public ::_kiv::ipc::KivInterProcessSharedData {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::security::KivpProtectedDataEncryptionKeyManager";
    static const std::string CIPHER_TRANSFORM_;  // "AES/CBC/PKCS5Padding"
    static const std::string CIPHER_KEY_ALG_;    // "AES"
    static constexpr size_t KEY_LENGTH = 256;

    KivpProtectedDataEncryptionKeyManager() = default;
    ~KivpProtectedDataEncryptionKeyManager() override;

    void generateProctectedKeyBytes(unsigned short slot, const void* sharedKey, size_t sharedKeyLength);
    // Decrypts and checks the key. A protected form shorter than two blocks or not of whole
    // blocks is refused (KivpException, reason 0) before anything is allocated; a digest
    // mismatch raises KivpException and leaves no key.
    bool notifyProtectedKeyBytes(const void* protectedBytes, size_t length, const std::string& digestAlgorithm,
                                 const void* digest, size_t digestLength, unsigned short slot, const void* sharedKey,
                                 size_t sharedKeyLength);
    bool isProtectedKeyLoaded() const { return key_.length() != 0 && protected_.length() != 0; }
    size_t getProtectedKeyBytes(void* buffer, size_t size, unsigned short* slot) const;
    size_t getDeprotectionDigest(const std::string& algorithm, void* out, size_t size);
    size_t getKeyBytes(void* buffer, size_t size) const { return key_.copyTo(CLAZZ, buffer, size); }

    void exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;
    void importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;

private:
    void _clear() noexcept;

    KivpKeyBytes key_;
    unsigned short slot_ = 0;
    KivpKeyBytes protected_;
};

// The key material of one session: the 64-byte shared key, its RSA-protected form and the data
// encryption key under it. On a serving side it answers encrypted tokens with that key.
class KivpProtectedKeyManager : public ::_kiv::auth::token::KivsaTokenDecryptionKeyResolver,
                                public ::_kiv::ipc::KivInterProcessSharedData {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::security::KivpProtectedKeyManager";
    static const std::string CIPHER_TRANSFORM_;  // "RSA/ECB/PKCS1Padding"
    static constexpr size_t SHARED_KEY_LENGTH = 64;
    static constexpr size_t PROTECTED_BUFFER_LENGTH = 256;

    static KivpProtectedKeyManager* createInstance();
    ~KivpProtectedKeyManager() override;

    // False, doing nothing, when a shared key is already held.
    bool generateProctectedKeyBytes(const ::luzo::security::key::LuzoPublicKey& publicKey);
    // False, doing nothing, when a shared key is already held. A protected key longer than the
    // private key's modulus is refused (KivpException, reason 0) before decrypting.
    bool notifyProtectedKeyBytes(const void* protectedBytes, size_t length, const std::string& digestAlgorithm,
                                 const void* digest, size_t digestLength,
                                 const ::luzo::security::key::LuzoPrivateKey& privateKey);
    bool notifyProtectedDataEncryptionKeyBytes(const void* protectedBytes, size_t length,
                                               const std::string& digestAlgorithm, const void* digest,
                                               size_t digestLength, unsigned short slot);
    bool isProtectedKeyLoaded() const;
    size_t getProtectedKeyBytes(void* buffer, size_t size) const { return protected_.copyTo(CLAZZ, buffer, size); }
    size_t getDeprotectionKeyDigest(const std::string& algorithm, void* out, size_t size);
    size_t getProtectedDataEncryptionKeyBytes(void* buffer, size_t size, unsigned short* slot) const {
        return dataEncryptionKey_.getProtectedKeyBytes(buffer, size, slot);
    }
    size_t getDeprotectionDataEncryptionKeyDigest(const std::string& algorithm, void* out, size_t size) {
        return dataEncryptionKey_.getDeprotectionDigest(algorithm, out, size);
    }
    size_t getDataEncryptionKeyBytes(void* buffer, size_t size) const {
        return dataEncryptionKey_.getKeyBytes(buffer, size);
    }
    size_t queryTokenDecryptionKey(void* buffer, size_t length) override { return getDataEncryptionKeyBytes(buffer, length); }
    void updateDataEncryptionKey();

    void exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;
    void importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;

protected:
    KivpProtectedKeyManager() = default;

private:
    KivpKeyBytes shared_;
    KivpKeyBytes protected_;
    KivpProtectedDataEncryptionKeyManager dataEncryptionKey_;
};

// Puts the two key exchange response bodies into a hello or response and reads them back.
class KivpKeyExchangeHandler {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::security::KivpKeyExchangeHandler";
    static const std::string PK_DIGEST_ALG_;  // "SHA-512"
    static constexpr uint8_t KEY_FORMAT_SHARED = 0x80;
    static constexpr uint8_t KEY_FORMAT_DATA_ENCRYPTION = 0x40;
    static constexpr uint8_t KEY_HASH_SHA512 = 9;

    // A new handler owned by the caller; it borrows the properties, the manager and the two
    // handlers, which outlive it.
    static KivpKeyExchangeHandler* createInstance(KivpSessionSecurityProperties* properties,
                                                  KivpProtectedKeyManager* manager,
                                                  KivpServerSessionServerCertHandler* serverCertHandler,
                                                  KivpSessionClientAuthHandler* clientAuthHandler);
    KivpKeyExchangeHandler(const KivpKeyExchangeHandler&) = delete;
    KivpKeyExchangeHandler& operator=(const KivpKeyExchangeHandler&) = delete;
    virtual ~KivpKeyExchangeHandler();

    // Exactly one message; writes both bodies and loads the data encryption key into the
    // session properties.
    void setupResponse(msg::KivpHelloMessage* hello, msg::KivpResponseMessage* response);
    // Exactly one message; reads both bodies (none when either is missing), decrypts and checks
    // both keys and loads the data encryption key into the session properties.
    void loadResponse(msg::KivpHelloMessage* hello, msg::KivpResponseMessage* response);

protected:
    KivpKeyExchangeHandler(KivpSessionSecurityProperties* properties, KivpProtectedKeyManager* manager,
                           KivpServerSessionServerCertHandler* serverCertHandler,
                           KivpSessionClientAuthHandler* clientAuthHandler) noexcept
        : properties_(properties),
          manager_(manager),
          serverCertHandler_(serverCertHandler),
          clientAuthHandler_(clientAuthHandler) {}

private:
    template <class Message>
    void _setup(Message& message);
    template <class Message>
    void _load(Message& message, const ::luzo::security::key::LuzoPrivateKey& key);
    void _loadDataEncryptionKey();

    KivpSessionSecurityProperties* properties_;  // borrowed: the session's
    KivpProtectedKeyManager* manager_;
    KivpServerSessionServerCertHandler* serverCertHandler_;
    KivpSessionClientAuthHandler* clientAuthHandler_;
};

}  // namespace _kiv::proto::security
