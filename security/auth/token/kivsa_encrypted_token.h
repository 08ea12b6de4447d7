#pragma once

#include <memory>

#include "security/auth/token/kivsa_auth_token.h"
#include "security/auth/token/kivsa_token_bytes.h"
#include "security/auth/token/kivsa_token_decryption_key_resolver.h"

namespace _kiv::auth::token {

// ENCRYPTED: the password under AES-256-CBC with the session's data encryption key, a fresh
// nonce and SHA-256(nonce, key, password) that binds them.
class KivsaEncryptedToken : public KivsaAuthToken {
public:
    static constexpr const char* CLAZZ = "_kiv::auth::token::KivsaEncryptedToken";
    static constexpr const char* NAME_ = "ENCRYPTED";
    static constexpr const char* CIPHER_TRANSFORM_ = "AES/CBC/PKCS5Padding";
    static constexpr const char* CIPHER_KEY_ALG_ = "AES";
    static constexpr const char* MSGDIG_ALG_ = "SHA-256";

    static constexpr size_t KEY_LENGTH_ = 32;
    static constexpr size_t NONCE_LENGTH_ = 32;
    static constexpr size_t DIGEST_LENGTH_ = 32;

    KivsaEncryptedToken() : KivsaAuthToken(TYPE_ENCRYPTED_) {}
    KivsaEncryptedToken(uint8_t cipherAlgorithm, uint8_t digestAlgorithm)
        : KivsaAuthToken(TYPE_ENCRYPTED_), cipherAlgorithm_(cipherAlgorithm), digestAlgorithm_(digestAlgorithm) {}
    KivsaEncryptedToken(uint8_t cipherAlgorithm, const void* encrypted, size_t length);
    KivsaEncryptedToken(const KivsaEncryptedToken& other);
    KivsaEncryptedToken& operator=(const KivsaEncryptedToken& other);
    ~KivsaEncryptedToken() override;

    KivsaEncryptedToken* createClone() const override;
    bool queryChallenge(void* buffer, size_t* length, int* error) const override;
    bool queryResponse(void* buffer, size_t* length, int* error) const override;
    // Releases the encrypted bytes, nonce and digest; the key stays.
    void resetToMakeResponse() override;
    void setKeyToEncrypt(const void* key, size_t length);
    void setKeyResolverToDecrypt(KivsaTokenDecryptionKeyResolver* resolver) { keyResolver_ = resolver; }
    void makeResponse(const std::string& secret) override;
    // Decrypts with the resolver's key and checks the digest; the argument is not used.
    bool verifyResponse(void* expected) override;
    std::string getTypeName() const override { return NAME_; }
    std::string getInformation() const override { return std::string(); }
    KivsaAuthTokenResult* takeResult() override { return result_.release(); }
    void setResult(KivsaAuthTokenResult* result) override;
    void load(const void* data, size_t length, size_t* consumed) override;

    void _eraseKey() noexcept;

    uint8_t getAlgorithm() const { return cipherAlgorithm_; }
    uint8_t getDigestAlgorithm() const { return digestAlgorithm_; }
    const uint8_t* getEncrypted() const { return encrypted_.data(); }
    size_t getLength() const { return encrypted_.size(); }
    const uint8_t* getNonce() const { return nonce_.data(); }
    size_t getNonceLength() const { return nonce_.size(); }
    const uint8_t* getDigest() const { return digest_.data(); }
    // The password that verifyResponse decrypted, or null.
    const char* getPassword() const { return password_.text(); }

private:
    void _checkAlgorithms() const;

    uint8_t cipherAlgorithm_ = 0;
    uint8_t digestAlgorithm_ = 0;
    KivsaTokenBytes nonce_;
    KivsaTokenBytes encrypted_;
    KivsaTokenBytes digest_;
    KivsaTokenDecryptionKeyResolver* keyResolver_ = nullptr;
    KivsaTokenBytes key_;
    KivsaTokenBytes password_;
    std::unique_ptr<KivsaAuthTokenResult> result_;
};

}  // namespace _kiv::auth::token
