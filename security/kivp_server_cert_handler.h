#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "crypto/security/cert/luzo_certificate.h"
#include "crypto/security/key/luzo_key.h"
#include "crypto/security/key/luzo_key_factory.h"
#include "pki/cert/luzo_certificate_factory.h"
#include "security/interaction/handler/kivp_event_default_handlers.h"
#include "security/interaction/handler/kivp_event_handlers.h"
#include "security/interaction/kivp_notification_events.h"

namespace _kiv::security {
class KivsKnownHost;
}

namespace _kiv::proto::security {

// What client and serving side share of server certificate security: whether it is required
// and whether falling back to a session without it is refused.
class KivpServerCertHandler {
public:
    KivpServerCertHandler(bool requireServerCertSecurity, bool rejectFallbackServerCertSecurity) noexcept
        : require_(requireServerCertSecurity), rejectFallback_(rejectFallbackServerCertSecurity) {}
    KivpServerCertHandler(const KivpServerCertHandler&) = delete;
    KivpServerCertHandler& operator=(const KivpServerCertHandler&) = delete;
    virtual ~KivpServerCertHandler() {
        require_ = false;
        rejectFallback_ = false;
    }

    bool requireServerCertSecurity() const noexcept { return require_; }
    bool rejectFallbackServerCertSecurity() const noexcept { return rejectFallback_; }

private:
    bool require_;
    bool rejectFallback_;
};

// The client's check of the server's welcome credentials: a certificate chain validated for the
// remote host, or a bare key judged against known_hosts; then the signature over the message,
// which becomes the session public key.
class KivpSessionServerCertHandler : public KivpServerCertHandler {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::security::KivpSessionServerCertHandler";
    static ::_kiv::proto::interaction::handler::KivpKnownHostsKeyConfirmationEventDefaultHandler
        KH_KEY_CONFIRM_DEFAULT_HANDLER_;

    enum StrictHostKeyChecking : int32_t { STRICT_NO = 0, STRICT_YES = 1, STRICT_ASK = 2 };

    // A null handler takes the process-wide default; a strict host key checking value outside
    // 0..2 raises LuzoIllegalArgumentException.
    static KivpSessionServerCertHandler* createInstance(
        bool requireServerCertSecurity, bool rejectFallbackServerCertSecurity, const std::string& remoteHostname,
        bool ignoreCertCNInvalid, bool ignoreCertDateAndTimeInvalid, bool ignoreUnknownCA, bool ignoreRevocation,
        bool ocspRevocationEnabled, int32_t strictHostKeyChecking,
        ::_kiv::proto::interaction::handler::KivpKnownHostsKeyConfirmationEventHandler* handler);
    static bool _supportedStrictHostKeyChecking(int32_t value) { return static_cast<uint32_t>(value) <= 2; }

    ~KivpSessionServerCertHandler() override;

    virtual void setEncodedServerPublicKey(const void* bytes, size_t length);
    virtual void setEncodedServerCertificate(const void* bytes, size_t length);
    virtual void addEncodedChainCertificate(const void* bytes, size_t length);
    virtual void setMessage(const void* bytes, size_t length);
    virtual void setSignature(const void* bytes, size_t length);
    // True when the server is trusted and its signature over the message verified; a
    // rejection is false, never an exception.
    virtual bool validate();
    virtual bool hasSessionPublicKey() const { return sessionPublicKey_ != nullptr; }
    // LuzoIllegalStateException without one.
    virtual const ::luzo::security::key::LuzoPublicKey& getSessionPublicKey() const;

    // The fingerprint ("SHA256:" and Base64) and the key algorithm text of a bare key, once known.
    void querySessionEvent(::_kiv::proto::interaction::KivpSessionEvent& event) const;

protected:
    KivpSessionServerCertHandler(bool require, bool rejectFallback, const std::string& remoteHostname,
                                 bool ignoreCertCNInvalid, bool ignoreCertDateAndTimeInvalid, bool ignoreUnknownCA,
                                 bool ignoreRevocation, bool ocspRevocationEnabled, int32_t strictHostKeyChecking,
                                 ::_kiv::proto::interaction::handler::KivpKnownHostsKeyConfirmationEventHandler* handler);
    // The home directory known_hosts lives under; tests point it at a temporary tree.
    virtual std::string _getHomeDirectory() const;

private:
    enum class HostDecision { REJECT, KNOWN, ACCEPT_AND_SAVE };

    bool _validateChain();
    HostDecision _decideKnownHost(std::unique_ptr<::_kiv::security::KivsKnownHost>& candidate, std::string& path);
    bool _verifySignature();
    void _computeFingerPrint();
    void _releaseCredentials();

    std::string remoteHostname_;
    bool ignoreCertCNInvalid_;
    bool ignoreCertDateAndTimeInvalid_;
    bool ignoreUnknownCA_;
    bool ignoreRevocation_;
    bool ocspRevocationEnabled_;
    int32_t strictHostKeyChecking_;
    std::vector<unsigned char> message_;
    std::vector<unsigned char> signature_;
    std::unique_ptr<::luzo::security::key::LuzoKeyFactory> keyFactory_;
    std::unique_ptr<::luzo::security::key::LuzoPublicKey> serverPublicKey_;
    std::unique_ptr<::luzo::security::cert::LuzoCertificateFactory> certificateFactory_;
    std::unique_ptr<::luzo::security::cert::LuzoCertificate> serverCertificate_;
    std::vector<std::unique_ptr<::luzo::security::cert::LuzoCertificate>> chain_;
    std::unique_ptr<::luzo::security::key::LuzoPublicKey> sessionPublicKey_;
    ::_kiv::proto::interaction::handler::KivpKnownHostsKeyConfirmationEventHandler* handler_;
    std::string fingerPrint_;
    std::string serverKeyAlgorithm_;
};

}  // namespace _kiv::proto::security
