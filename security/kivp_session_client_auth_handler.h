#pragma once

#include "crypto/security/key/luzo_key.h"

namespace _kiv::proto::security {

// The client side's authentication handlers.
class KivpClientAuthHandler {
public:
    virtual ~KivpClientAuthHandler() = default;
};

// The client's authentication handler as the key exchange sees it: the private key that
// answered public key authentication, which a final response may protect the keys for.
// Declared here for the key exchange; the authentication itself comes with client
// authentication.
class KivpSessionClientAuthHandler : public KivpClientAuthHandler {
public:
    ~KivpSessionClientAuthHandler() override;
    virtual bool hasClientPrivateKey() const;
    virtual const ::luzo::security::key::LuzoPrivateKey& getClientPrivateKey() const;
    virtual void removeClientPrivateKey();
};

}  // namespace _kiv::proto::security
