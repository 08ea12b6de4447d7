#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace _kiv::proto::security {

// What the key exchange and the client authentication read and write of a session's settings.
// The session properties implement it and are handed to both when the session handler creates
// them; neither owns them.
class KivpSessionSecurityProperties {
public:
    KivpSessionSecurityProperties() = default;
    KivpSessionSecurityProperties(const KivpSessionSecurityProperties&) = delete;
    KivpSessionSecurityProperties& operator=(const KivpSessionSecurityProperties&) = delete;
    virtual ~KivpSessionSecurityProperties() = default;

    // The key exchange's result: the bytes are copied, the block held before is wiped.
    virtual void setSharedKey(const void* bytes, uint16_t length) = 0;

    // The agreed cipher, and the client's offers read from index 0; an index at or beyond the
    // count raises LuzoIllegalArgumentException.
    virtual uint8_t getBlockCipherTransformation() const noexcept = 0;
    virtual size_t getNumberOfBlockCipherTransformations() const noexcept = 0;
    virtual uint8_t getBlockCipherTransformation(size_t index) const = 0;

    // The authentications the client offers and how it tries them.
    virtual bool isLocalPasswordAuthentication() const noexcept = 0;
    virtual bool isPamAuthentication() const noexcept = 0;
    virtual bool isWinLogonUserAuthentication() const noexcept = 0;
    virtual bool isPubKeyAuthentication() const noexcept = 0;
    virtual bool isPubKeyAuthenticationPrior() const noexcept = 0;
    virtual bool getSshKeyAgentAuthentication() const noexcept = 0;
    virtual bool getPrivateKeyPathBoundSshKeyAgent() const noexcept = 0;
    virtual bool getECurvePubKeyAuthentication() const noexcept = 0;
    virtual bool getLocalHashedAccessAuthentication() const noexcept = 0;
    virtual bool getAuthenticationRetrySupport() const noexcept = 0;
    virtual int32_t getNumberOfPasswordPrompts() const noexcept = 0;
    virtual const std::string& getRemoteHostname() const noexcept = 0;

    // The secrets are lent, never copied out; erase wipes the pass phrase.
    virtual const std::string& getPassphrase() const noexcept = 0;
    virtual const std::string& getHashphrase() const noexcept = 0;
    virtual void erasePassphrase() noexcept = 0;
    // Asks the user through the installed pass-phrase handler; without an answer the pass phrase
    // stays as it was.
    virtual void requestPassphrase(const std::string& prompt, const std::string& prePrompt, bool leaveOutIdentity) = 0;
};

}  // namespace _kiv::proto::security
