#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "crypto/security/key/luzo_key.h"
#include "foundation/rt/exceptions.h"
#include "security/kivp_session_security_properties.h"

namespace luzo::security::cert {
class LuzoCertificate;
}
namespace _kiv::auth {
class KivsaKeyFileFinder;
}
namespace _kiv::auth::token {
class KivsaAuthToken;
class KivsaPKAToken;
}  // namespace _kiv::auth::token
namespace _kiv::security {
class KivsKeyFile;
}

namespace _kiv::proto::security {

class KivpProtectedKeyManager;

// The root of the client authentication handlers of both sides.
class KivpClientAuthHandler {
public:
    virtual ~KivpClientAuthHandler() = default;
};

// One private key to try for public key authentication: an identity of the SSH agent, a
// private key found in a key file, or both.
class KivpSessionClientAuthKey {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::security::KivpSessionClientAuthKey";
    static constexpr uint32_t NO_INDEX_ = 0xFFFFFFFFU;

    static KivpSessionClientAuthKey* createInstance();
    KivpSessionClientAuthKey(const KivpSessionClientAuthKey&) = delete;
    KivpSessionClientAuthKey& operator=(const KivpSessionClientAuthKey&) = delete;
    virtual ~KivpSessionClientAuthKey();

    void setRFC4253AgentKey(uint32_t index, const unsigned char* blob, size_t length, const std::string& comment);
    // The certificate is copied; null leaves the key without one.
    void setPersistentPrivateKeyAsPEM(uint32_t index, const std::string& text, const std::string& path,
                                      const ::luzo::security::cert::LuzoCertificate* certificate);
    bool equalsAsRFC4253(const unsigned char* blob, size_t length) const;

    uint32_t getRFC4253AgentKeyIndex() const noexcept { return agentKeyIndex_; }
    const unsigned char* getRFC4253AgentKeyPtr() const noexcept { return agentKeyBlob_.data(); }
    size_t getRFC4253AgentKeyLength() const noexcept { return agentKeyBlob_.size(); }
    const std::string& getRFC4253AgentKeyAlgorithm() const noexcept { return agentKeyAlgorithm_; }
    const std::string& getRFC4253AgentKeyComment() const noexcept { return agentKeyComment_; }
    uint32_t getPersistentPrivateKeyIndex() const noexcept { return fileKeyIndex_; }
    const std::string& getPersistentPrivateKeyAsPEM() const noexcept { return privateKeyText_; }
    const std::string& getPersistentPrivateKeyPath() const noexcept { return keyFilePath_; }
    const ::luzo::security::cert::LuzoCertificate* getPersistentPrivateKeyCert() const noexcept {
        return certificate_.get();
    }

private:
    KivpSessionClientAuthKey() = default;

    std::vector<unsigned char> agentKeyBlob_;
    std::string agentKeyAlgorithm_;
    std::string agentKeyComment_;
    uint32_t agentKeyIndex_ = NO_INDEX_;
    std::string privateKeyText_;
    std::string keyFilePath_;
    std::unique_ptr<::luzo::security::cert::LuzoCertificate> certificate_;
    uint32_t fileKeyIndex_ = NO_INDEX_;
};

// Trial order of pre-fetched keys: agent-only keys, then agent keys also found in a file, both
// by agent index, then file-only keys by file index.
bool PreFetchedKeyPrior(const KivpSessionClientAuthKey* a, const KivpSessionClientAuthKey* b);

// The client's answer to the server's authentication challenge: once per attempt, the answers
// to the tokens it can and may answer, in the server's order, at most 8192 bytes. It prompts
// through the session properties, signs with agent and key-file keys, and keeps the private key
// that answered from a key file for the key exchange.
class KivpSessionClientAuthHandler : public KivpClientAuthHandler {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::security::KivpSessionClientAuthHandler";
    static constexpr size_t RESPONSE_CAPACITY_ = 8192;

    static KivpSessionClientAuthHandler* createInstance(KivpProtectedKeyManager* keyManager,
                                                        KivpSessionSecurityProperties* properties);
    KivpSessionClientAuthHandler(const KivpSessionClientAuthHandler&) = delete;
    KivpSessionClientAuthHandler& operator=(const KivpSessionClientAuthHandler&) = delete;
    ~KivpSessionClientAuthHandler() override;

    virtual bool hasClientPrivateKey() const;
    // LuzoIllegalStateException without one.
    virtual const ::luzo::security::key::LuzoPrivateKey& getClientPrivateKey() const;
    virtual void removeClientPrivateKey();

    void loadChallenge(const void* bytes, unsigned short length, const std::string& searchDirectory,
                       const std::list<std::string>& keyPaths, const std::string& selector,
                       const std::string& userName);
    void makeResponse();
    // The response's length; a null or short buffer raises LuzoInsufficientBufferException.
    unsigned short getResponse(void* buffer, unsigned short size) const;
    bool canMakeFurtherResponse() const;
    // How many responses with an answer were made so far.
    int32_t getNumberOfAnswersMade() const { return answersMade_; }
    // Whether the last response made held no answer: the client had nothing (more) to offer.
    bool hadNothingToOffer() const { return nothingOffered_; }
    // Erases the session's pass phrase unless it was preset and force is false; force also
    // wipes the response, as authentication is over.
    void clearPassphrase(bool force);

    // For tests: the whole response buffer.
    const unsigned char* _responseBuffer() const noexcept { return response_.get(); }

protected:
    KivpSessionClientAuthHandler(KivpProtectedKeyManager* keyManager, KivpSessionSecurityProperties* properties);

private:
    struct PassSwitches {
        bool password;
        bool publicKey;
        bool hash;
    };
    enum class KeyLine { SKIPPED, FAILED };

    KivpSessionSecurityProperties& _properties() const;
    void _pass(const PassSwitches& switches);
    // Whether a password or hash phrase may travel: in an encrypted session, or in clear when the
    // configuration lists PLAIN (the terminal says so once).
    bool _maySendSecret();
    bool _mayAnswer(const ::_kiv::auth::token::KivsaAuthToken& token, const PassSwitches& switches,
                    int32_t promptsAtStart);
    size_t _answer(::_kiv::auth::token::KivsaAuthToken& token, unsigned char* out, size_t space,
                   bool& passwordAnsweredInPass);
    size_t _query(const ::_kiv::auth::token::KivsaAuthToken& token, unsigned char* out, size_t space) const;
    void _requestPasswordIfNeeded();
    // Asks for the password unless nobody can answer; the first refusal of the prompt (no terminal)
    // becomes the cause of the failed login, and no password is answered after it.
    void _requestPassword(bool leaveOutIdentity);
    size_t _makePublicKeyResponse(::_kiv::auth::token::KivsaPKAToken& token, unsigned char* out, size_t space);
    size_t _answerOnKey(::_kiv::auth::token::KivsaPKAToken& token, unsigned char* out, size_t space,
                        const unsigned char* blob, size_t blobLength, const std::string& algorithm,
                        const std::string& comment, const std::string& text, const std::string& path,
                        const ::luzo::security::cert::LuzoCertificate* certificate);
    std::string _authenticatingLine(bool viaAgent, const std::string& path, const std::string& comment,
                                    const std::string& algorithm) const;
    void _printKeyLine(KeyLine kind, const std::string& path, const ::luzo::_rt::LuzoException* failure) const;
    // Says once per file why a key file that gave no private key is not used, where the reason
    // is known: an encrypted PKCS #8 block, or public keys only.
    void _printUnusedKeyFileLine(const ::_kiv::security::KivsKeyFile& file, bool heldPublicKey);
    void _printPermissionLine() const;
    void _printSkipLine(uint8_t module);
    bool _prefetchKeys();
    std::unique_ptr<::luzo::security::cert::LuzoCertificate> _findCertificate(
        const ::_kiv::security::KivsKeyFile* keyFile) const;
    void _wipeResponse() noexcept;

    KivpProtectedKeyManager* keyManager_;
    KivpSessionSecurityProperties* properties_;  // borrowed: the session's
    bool passphrasePreset_ = false;
    std::vector<std::unique_ptr<::_kiv::auth::token::KivsaAuthToken>> tokens_;
    std::unique_ptr<unsigned char[]> response_;
    uint16_t responseLength_ = 0;
    std::string privateKeysSearchDirectory_;
    std::list<std::string> privateKeyPathDescriptions_;
    std::string privateKeyPathDescriptionSelector_;
    std::string username_;
    std::unique_ptr<::luzo::security::key::LuzoPrivateKey> clientPrivateKey_;
    bool prefetched_ = false;
    std::unique_ptr<::_kiv::auth::KivsaKeyFileFinder> finder_;
    std::unique_ptr<::_kiv::security::KivsKeyFile> currentKeyFile_;
    bool currentKeyFileHeldPrivateKey_ = false;
    bool currentKeyFileHeldPublicKey_ = false;
    std::list<std::unique_ptr<KivpSessionClientAuthKey>> candidates_;
    int32_t passwordPromptsMade_ = 0;
    bool noOneToAsk_ = false;
    bool passwordTooLong_ = false;
    int32_t answersMade_ = 0;
    bool nothingOffered_ = false;
    int32_t hashedAccessAttempts_ = 0;
    uint8_t lastAnsweredType_ = 0;
    bool challengeHasPassword_ = false;
    bool challengeHasPublicKey_ = false;
    bool skipNoticePrinted_[5] = {};
    bool secretNoticePrinted_ = false;
    std::set<std::string> unusedKeyFilesShown_;
};

}  // namespace _kiv::proto::security
