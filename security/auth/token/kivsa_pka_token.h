#pragma once

#include <memory>
#include <string>

#include "pki/agent/luzo_agent_client.h"
#include "security/auth/token/kivsa_auth_token.h"
#include "security/auth/token/kivsa_token_bytes.h"

namespace luzo::security {
class LuzoSignature;
}
namespace luzo::security::key {
class LuzoPrivateKey;
class LuzoPublicKey;
}  // namespace luzo::security::key
namespace luzo::security::cert {
class LuzoCertificate;
}

namespace _kiv::auth::token {

// PKA: the client signs 512 random bytes of its own with an identity file's key or through the
// SSH agent, optionally with its X.509 certificate; the serving side verifies the signature by
// a key it holds or by the carried certificate once that certificate validates.
//
// Response body: code, reserved byte, 16-bit certificate, message and signature lengths, then
// the three fields.
class KivsaPKAToken : public KivsaAuthToken {
public:
    static constexpr const char* CLAZZ = "_kiv::auth::token::KivsaPKAToken";
    static constexpr const char* NAME_ = "PKA";

    static constexpr uint8_t ALG_SHA256_RSA_ = 1;
    static constexpr uint8_t ALG_SHA1_RSA_ = 2;
    static constexpr uint8_t ALG_SHA256_ECDSA_ = 3;
    static constexpr uint8_t ALG_EDDSA_ = 4;
    static constexpr uint8_t ALG_ED25519_ = 5;
    static constexpr uint8_t ALG_SHA384_ECDSA_ = 6;
    static constexpr uint8_t ALG_SHA512_ECDSA_ = 7;
    static constexpr uint8_t ALG_SSH_AGENT_ = 8;

    static constexpr size_t MESSAGE_LENGTH_ = 512;
    static constexpr size_t SIGNATURE_BUFFER_LENGTH_ = 1024;

    KivsaPKAToken();
    KivsaPKAToken(const KivsaPKAToken& other);
    KivsaPKAToken& operator=(const KivsaPKAToken& other);
    ~KivsaPKAToken() override;

    KivsaPKAToken* createClone() const override;
    bool queryChallenge(void* buffer, size_t* length, int* error) const override;
    bool queryResponse(void* buffer, size_t* length, int* error) const override;
    void resetToMakeResponse() override;
    // The pass phrase of the identity file, possibly empty.
    void makeResponse(const std::string& passphrase) override;
    // expected: the LuzoPublicKey to verify with, or null for the carried certificate.
    bool verifyResponse(void* expected) override;
    std::string getTypeName() const override { return NAME_; }
    std::string getInformation() const override;
    KivsaAuthTokenResult* takeResult() override { return result_.release(); }
    void setResult(KivsaAuthTokenResult* result) override;
    void load(const void* data, size_t length, size_t* consumed) override;

    // Client side.
    void setECurveKeySignable(bool signable) { eCurveSignable_ = signable; }
    void setRFC4253PublicKeyToSign(const unsigned char* blob, size_t length);
    void setRFC4253PublicKeyToSign(const unsigned char* blob, size_t length,
                                   const ::luzo::security::cert::LuzoCertificate& certificate);
    void setPrivateKeyToSign(const char* text, size_t length);
    void setPrivateKeyToSign(const char* text, size_t length,
                             const ::luzo::security::cert::LuzoCertificate& certificate);
    const ::luzo::security::key::LuzoPrivateKey* getPrivateKey() const { return privateKey_.get(); }
    void removePrivateKey();

    // Serving side.
    void setParamsToVerify(const std::string& expectedName, bool revocationCheck);
    const ::luzo::security::key::LuzoPublicKey* getPublicKey() const { return publicKey_.get(); }
    uint8_t getAlgorithm() const { return algorithm_; }
    const uint8_t* getCertificateEncoded() const { return certificateEncoded_.data(); }
    size_t getCertificateEncodedLength() const { return certificateEncoded_.size(); }
    const uint8_t* getMessage() const { return message_.data(); }
    size_t getMessageLength() const { return message_.size(); }
    const uint8_t* getSignature() const { return signature_.data(); }
    size_t getSignatureLength() const { return signature_.size(); }

    // SSH agent: the identities the agent holds. The list (the bytes after the count) is a
    // heap copy the caller releases with free(); the request, when asked for, is the caller's
    // to release with strbuf_free. No agent configured: 0, a null list and the flag false.
    static uint32_t keyAgentListKeys(ptty_strbuf** request, unsigned char** list, size_t* listLength,
                                     bool& agentExists);
    // Signs the data with the agent's identity of that key blob; *signatureLength is the
    // capacity in and the length of the agent's signature field out.
    static void _signByKeyAgent(const unsigned char* blob, size_t blobLength, const unsigned char* data,
                                size_t dataLength, bool eCurveSignable, unsigned char* signature,
                                size_t* signatureLength);
    // The agent's answers, read apart from the socket so that they can be checked on their own.
    // Each reply starts with its length prefix; refusals raise KivsaAuthException.
    // Identities answer: the count, and the entries after it (pointing into the reply).
    static uint32_t _parseIdentitiesAnswer(const unsigned char* reply, size_t replyLength,
                                           const unsigned char** list, size_t* listLength);
    // Whether one of the first count entries of such a list is the key blob.
    static bool _findIdentity(const unsigned char* list, size_t listLength, uint32_t count,
                              const unsigned char* blob, size_t blobLength);
    // Sign response: its signature field copied to signature; *signatureLength is the capacity
    // in and the length out.
    static void _parseSignResponse(const unsigned char* reply, size_t replyLength, unsigned char* signature,
                                   size_t* signatureLength);
    static bool _isECurveKey(const unsigned char* blob, size_t length, std::string& family);
    static uint32_t _getFlagsToSign(const unsigned char* blob, size_t length);

private:
    void _copyInDeep(const KivsaPKAToken& other);
    void _setCertificate(const ::luzo::security::cert::LuzoCertificate& certificate);
    void _makeMessageToSign();
    void _sign(const std::string& passphrase, unsigned char* signature, size_t* signatureLength);
    void _loadPrivateKey(const std::string& passphrase);
    void _signByKeyAgent(unsigned char* signature, size_t* signatureLength);
    bool _verifyResponseByPublicKey(const ::luzo::security::key::LuzoPublicKey& key);
    void _setupVerifier();
    bool _needsToPerformValidation(const ::luzo::security::key::LuzoPublicKey& key) const;
    void _setupVerificationSignature(const ::luzo::security::key::LuzoPublicKey& key, const uint8_t*& signature,
                                     size_t& length);
    void _setupVerifierForSshKeyAgentSignature();
    void _setupVerifierForSshKeyAgentSignature_ECDSA(const std::string& name, const unsigned char* bytes,
                                                     size_t length);
    void _setupVerifierForSshKeyAgentSignature_EdDSA(const unsigned char* bytes, size_t length);
    void _setupVerifierForSshKeyAgentSignature_RSA(const std::string& name, const unsigned char* bytes,
                                                   size_t length);

    uint8_t algorithm_ = 0;
    KivsaTokenBytes certificateEncoded_;
    KivsaTokenBytes message_;
    KivsaTokenBytes signature_;
    KivsaTokenBytes privateKeyText_;
    KivsaTokenBytes agentKeyBlob_;
    std::unique_ptr<::luzo::security::key::LuzoPrivateKey> privateKey_;
    std::unique_ptr<::luzo::security::key::LuzoPublicKey> publicKey_;
    std::unique_ptr<::luzo::security::cert::LuzoCertificate> certificate_;
    std::string expectedName_;
    bool revocationCheck_ = false;
    std::unique_ptr<::luzo::security::LuzoSignature> verifier_;
    bool eCurveSignable_ = false;
    bool padOnVerify_ = false;
    KivsaTokenBytes paddedSignature_;
    std::unique_ptr<KivsaAuthTokenResult> result_;
};

}  // namespace _kiv::auth::token
