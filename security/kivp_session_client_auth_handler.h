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
// Only these operations are declared here, for the key exchange; the handler itself comes
// with client authentication.
class KivpSessionClientAuthHandler : public KivpClientAuthHandler {
public:
    ~KivpSessionClientAuthHandler() override = default;
    virtual bool hasClientPrivateKey() const = 0;
    virtual const ::luzo::security::key::LuzoPrivateKey& getClientPrivateKey() const = 0;
    virtual void removeClientPrivateKey() = 0;
};

}  // namespace _kiv::proto::security
