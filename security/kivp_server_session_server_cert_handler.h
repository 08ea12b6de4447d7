#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "crypto/security/cert/luzo_certificate.h"
#include "crypto/security/key/luzo_key.h"
#include "security/kivp_server_cert_handler.h"

namespace _kiv::proto::security {

// The serving side's proof of its identity for one session: a fresh 2048-bit RSA session key
// pair, its public key as the message, the message signed with the server key of the
// process-wide key store, and the server's certificate chain or bare public key.
class KivpServerSessionServerCertHandler : public KivpServerCertHandler {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::security::KivpServerSessionServerCertHandler";
    static const std::string ALIAS_;      // "kiv.server"
    static const std::string ALIAS_PUB_;  // "kiv.server.pub"

    // With useServerCertSecurity false nothing is prepared and no key store is read.
    static KivpServerSessionServerCertHandler* createInstance(bool useServerCertSecurity,
                                                              bool requireServerCertSecurity,
                                                              bool rejectFallbackServerCertSecurity);

    ~KivpServerSessionServerCertHandler() override;

    virtual bool isUseServerCertSecurity() const { return use_; }
    virtual bool hasSessionPrivateKey() const { return use_ && sessionPrivateKey_ != nullptr; }
    // Still owned by the handler; LuzoIllegalStateException without one.
    virtual const ::luzo::security::key::LuzoPrivateKey& getSessionPrivateKey() const;
    virtual bool hasServerPublicKey() const;
    virtual size_t getEncodedServerPublicKey(void* buffer, size_t size) const;
    virtual bool hasServerCertificate() const { return serverCertificate_ != nullptr; }
    virtual size_t getEncodedServerCertificate(void* buffer, size_t size) const;
    virtual size_t getNumberOfCertificatesInChain() const { return chain_.size(); }
    virtual size_t getEncodedServerCertificateInChain(size_t index, void* buffer, size_t size) const;
    virtual size_t getMessage(void* buffer, size_t size) const;
    virtual size_t getSignature(void* buffer, size_t size) const;

protected:
    KivpServerSessionServerCertHandler(bool use, bool require, bool rejectFallback);

private:
    void _generateMessageAndSignature();

    bool use_;
    std::vector<unsigned char> message_;
    std::vector<unsigned char> signature_;
    std::unique_ptr<::luzo::security::cert::LuzoCertificate> serverCertificate_;
    std::vector<std::unique_ptr<::luzo::security::cert::LuzoCertificate>> chain_;
    std::unique_ptr<::luzo::security::key::LuzoPrivateKey> sessionPrivateKey_;
    std::unique_ptr<::luzo::security::key::LuzoPublicKey> sessionPublicKey_;
};

}  // namespace _kiv::proto::security
