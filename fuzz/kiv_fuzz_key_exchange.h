#pragma once

// The client's side of the key exchange for its target and seed writer: a client that answered
// public key authentication with the fixed identity's RSA key (the serving side's key pair of
// the handshake targets, reused as the client's), so that a serving side's key exchange made
// for that key decrypts and reaches both keys' checks.

#include <cstring>
#include <memory>

#include "crypto/security/key/luzo_key.h"
#include "crypto/security/key/luzo_key_factory.h"
#include "crypto/security/spec/luzo_key_spec.h"
#include "fuzz/kiv_fuzz_server_identity.h"
#include "protocol/session/kivp_session_properties.h"
#include "security/kivp_key_exchange.h"
#include "security/kivp_session_client_auth_handler.h"

namespace kiv_fuzz::key_exchange {

namespace ls = ::luzo::security;
namespace sec = ::_kiv::proto::security;

inline ls::key::LuzoKeyFactory& factory() {
    static const std::unique_ptr<ls::key::LuzoKeyFactory> made(ls::key::LuzoKeyFactory::createInstance("RSA"));
    return *made;
}

inline const ls::key::LuzoPrivateKey& clientPrivateKey() {
    static const std::unique_ptr<ls::key::LuzoPrivateKey> key = [] {
        std::unique_ptr<ls::spec::LuzoPKCS8EncodedKeySpec> spec(ls::spec::LuzoPKCS8EncodedKeySpec::createInstanceFromPEM(
            SERVER_KEY_PEM, std::strlen(SERVER_KEY_PEM), nullptr));
        return std::unique_ptr<ls::key::LuzoPrivateKey>(factory().createPrivate(*spec));
    }();
    return *key;
}

inline const ls::key::LuzoPublicKey& clientPublicKey() {
    static const std::unique_ptr<ls::key::LuzoPublicKey> key = [] {
        std::unique_ptr<ls::spec::LuzoX509EncodedKeySpec> spec(
            ls::spec::LuzoX509EncodedKeySpec::createInstanceFromPEM(SERVER_PUBLIC_PEM, std::strlen(SERVER_PUBLIC_PEM)));
        return std::unique_ptr<ls::key::LuzoPublicKey>(factory().createPublic(*spec));
    }();
    return *key;
}

// Holds the fixed key as the one that answered from a key file; the exchange's removal of it
// after reading is a no-op, so one handler serves every input.
class ClientKey : public sec::KivpSessionClientAuthHandler {
public:
    ClientKey(sec::KivpProtectedKeyManager* manager, ::_kiv::proto::KivpSessionProperties* properties)
        : KivpSessionClientAuthHandler(manager, properties) {}
    bool hasClientPrivateKey() const override { return true; }
    const ls::key::LuzoPrivateKey& getClientPrivateKey() const override { return clientPrivateKey(); }
    void removeClientPrivateKey() override {}
};

}  // namespace kiv_fuzz::key_exchange
