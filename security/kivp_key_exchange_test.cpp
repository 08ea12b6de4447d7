/*
 * Runs the key exchange from both ends: a server handler offers a public key with a signed
 * message, a client checks them and writes two protected keys into a hello, and the serving side
 * decrypts them into the same data encryption key. Session performs the client half in its
 * constructor and leaves the serving half to serve, so a test can alter the hello in between. The
 * key store is set through a static call, so a test sets it before it creates a server handler.
 * The remaining tests cover refused messages, a setup without keys and the wiping of released
 * buffers.
 */
#include "security/kivp_key_exchange.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "crypto/security/luzo_signature.h"
#include "foundation/rt/exceptions.h"
#include "pki/ssh_keygen_keys_test.h"
#include "protocol/messages/kivp_exception.h"
#include "protocol/messages/kivp_hello_message.h"
#include "protocol/messages/kivp_response_message.h"
#include "testing/protocol/messages/kivp_session_message_test_util.h"
#include "protocol/session/kivp_session_properties.h"
#include "security/kivp_server_cert_handler.h"
#include "security/kivp_server_session_server_cert_handler.h"
#include "security/kivs_key_store.h"
#include "testing/pki_fixture.h"
#include "testing/temp_dir.h"

namespace {

using _kiv::proto::KivpException;
using _kiv::proto::KivpSessionProperties;
using _kiv::proto::msg::KivpHelloMessage;
using _kiv::proto::msg::KivpResponseMessage;
using _kiv::proto::security::KivpKeyExchangeHandler;
using _kiv::proto::security::KivpProtectedKeyManager;
using _kiv::proto::security::KivpProtectedKeyManagerUtility;
using _kiv::proto::security::KivpServerSessionServerCertHandler;
using _kiv::proto::security::KivpSessionServerCertHandler;
using _kiv::security::KivsKeyStore;
using kiv_pki_testing::SshKeygenKeys;
using Bytes = std::vector<unsigned char>;
namespace pki = kiv_testing::pki;

// Reads a value of unknown size in two calls: the first passes a null buffer and takes the size
// from the exception, the second fills a buffer of that size. When the first call does not throw,
// n stays 0 and the result is empty, which is how tests see an absent key. The query must give the
// same bytes on both calls; other exceptions pass through to the test.
template <class Query>
Bytes bytesOf(Query query) {
    size_t n = 0;
    try {
        query(nullptr, 0);
    } catch (const luzo::_rt::LuzoInsufficientBufferException& e) {
        n = static_cast<size_t>(e.getRequired());
    }
    Bytes out(n);
    if (n > 0) query(out.data(), n);
    return out;
}

// Sets up a store with a server key but no certificate, so the server offers a bare public key.
// The caller owns tmp and with it the lifetime of the key files.
void installBareServerKey(kiv_testing::TempDir& tmp) {
    SshKeygenKeys& keys = SshKeygenKeys::get();
    const std::string key = tmp.write("server", keys.text("rsa"));
    tmp.write("server.pub", keys.text("rsa.pub"));
    KivsKeyStore::setup(key, tmp.file("none"), tmp.file("none"), tmp.file("none"), "");
}

// Client-side certificate handler whose home directory is the test's own, supplied through the
// virtual hook. The base constructor runs before home_ is set, so the override gives its value
// only once construction is complete.
class HomeHandler : public KivpSessionServerCertHandler {
public:
    // No record of the server key is written to that home directory by these tests; with
    // STRICT_NO, validate is still expected to accept the key.
    explicit HomeHandler(std::string home)
        : KivpSessionServerCertHandler(false, false, "server.example", false, false, false, false, false, STRICT_NO,
                                       nullptr),
          home_(std::move(home)) {}

protected:
    std::string _getHomeDirectory() const override { return home_; }

private:
    std::string home_;
};

TEST(KivpServerSessionServerCertHandler, ChainSignatureAndFreshKeysPerHandler) {
    kiv_testing::TempDir tmp;
    pki::Identity root = pki::makeCertificate({{{"CN", "root"}}, 1, {pki::caConstraints()}}, nullptr);
    pki::Identity inter = pki::makeCertificate({{{"CN", "inter"}}, 2, {pki::caConstraints()}}, &root);
    // The key kind is given explicitly because the signature is verified below as SHA256WithRSA.
    pki::Identity server = pki::makeCertificate({{{"CN", "server"}}, 3}, &inter, pki::KeyKind::RSA_2048);
    KivsKeyStore::setup(tmp.write("server.key", server.privateKeyPem()), tmp.write("server.pem", server.pem()),
                        tmp.write("chain.pem", inter.pem() + root.pem()), tmp.file("none"), "");

    std::unique_ptr<KivpServerSessionServerCertHandler> one(KivpServerSessionServerCertHandler::createInstance(true, true, false));
    EXPECT_TRUE(one->requireServerCertSecurity());
    ASSERT_TRUE(one->hasServerCertificate());
    // The server certificate is not counted: the chain holds inter at index 0 and root at index 1,
    // in the order of chain.pem.
    EXPECT_EQ(one->getNumberOfCertificatesInChain(), 2u);
    const std::string serverDer = server.der();
    EXPECT_EQ(bytesOf([&](void* b, size_t n) { return one->getEncodedServerCertificate(b, n); }),
              Bytes(serverDer.begin(), serverDer.end()));
    const std::string rootDer = root.der();
    EXPECT_EQ(bytesOf([&](void* b, size_t n) { return one->getEncodedServerCertificateInChain(1, b, n); }),
              Bytes(rootDer.begin(), rootDer.end()));
    // Index 2 is one past the end. The null buffer would otherwise ask for a size, so this also
    // shows that a bad index is reported as an illegal argument instead.
    EXPECT_THROW(one->getEncodedServerCertificateInChain(2, nullptr, 0), luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_FALSE(one->hasServerPublicKey());

    const Bytes message = bytesOf([&](void* b, size_t n) { return one->getMessage(b, n); });
    const Bytes signature = bytesOf([&](void* b, size_t n) { return one->getSignature(b, n); });
    std::unique_ptr<luzo::security::cert::LuzoCertificate> certificate;
    {
        std::unique_ptr<luzo::security::cert::LuzoCertificateFactory> factory(
            luzo::security::cert::LuzoCertificateFactory::createInstance("X.509"));
        const std::string der = server.der();
        certificate.reset(factory->createCertificate(der.data(), der.size()));
    }
    // Verifies with a certificate parsed from the fixture's own bytes, so the check does not rely
    // on the handler's copy of it.
    std::unique_ptr<luzo::security::LuzoSignature> verifier(luzo::security::LuzoSignature::createInstance("SHA256WithRSA"));
    verifier->initVerify(*certificate);
    verifier->update(message.data(), message.size());
    EXPECT_TRUE(verifier->verify(signature.data(), signature.size()));

    // The store is unchanged, so a different message can only come from the new handler.
    std::unique_ptr<KivpServerSessionServerCertHandler> two(KivpServerSessionServerCertHandler::createInstance(true, false, false));
    EXPECT_NE(bytesOf([&](void* b, size_t n) { return two->getMessage(b, n); }), message);
}

TEST(KivpServerSessionServerCertHandler, UseOffReadsNoKeyStore) {
    // Off never touches the store, so even a store without a server key gives a handler.
    kiv_testing::TempDir tmp;
    KivsKeyStore::setup(tmp.file("none"), "");
    std::unique_ptr<KivpServerSessionServerCertHandler> h(KivpServerSessionServerCertHandler::createInstance(false, false, false));
    EXPECT_FALSE(h->hasSessionPrivateKey());
    // Asking for the key when there is none throws, so callers test hasSessionPrivateKey first.
    EXPECT_THROW(h->getSessionPrivateKey(), luzo::_rt::LuzoIllegalStateException);
    EXPECT_FALSE(h->hasServerPublicKey());
    EXPECT_TRUE(bytesOf([&](void* b, size_t n) { return h->getMessage(b, n); }).empty());
}

// One session over a bare server key: welcome credentials checked by the client, the hello
// written and read back, the keys loaded on the serving side.
struct Session {
    // Declared first and therefore destroyed last, so the key files outlast the server handler.
    kiv_testing::TempDir tmp;
    std::unique_ptr<KivpServerSessionServerCertHandler> server;
    KivpSessionProperties clientProperties;
    KivpSessionProperties serverProperties;
    std::unique_ptr<KivpProtectedKeyManager> clientKeys{KivpProtectedKeyManager::createInstance()};
    std::unique_ptr<KivpProtectedKeyManager> serverKeys{KivpProtectedKeyManager::createInstance()};
    // Kept in its sent form, so each call of received builds a separate message that a test may
    // change or load freely.
    kiv_testing::KivpWire hello;

    // Uses EXPECT checks because GoogleTest's fatal ASSERT macros cannot be used in a constructor.
    // A failed check therefore does not stop the set-up.
    Session() {
        installBareServerKey(tmp);
        server.reset(KivpServerSessionServerCertHandler::createInstance(true, false, false));
        HomeHandler client(tmp.path());
        // The client is given only encoded bytes, as a real peer would be, and shares no object
        // with the server handler.
        Bytes key = bytesOf([&](void* b, size_t n) { return server->getEncodedServerPublicKey(b, n); });
        Bytes message = bytesOf([&](void* b, size_t n) { return server->getMessage(b, n); });
        Bytes signature = bytesOf([&](void* b, size_t n) { return server->getSignature(b, n); });
        client.setEncodedServerPublicKey(key.data(), key.size());
        client.setMessage(message.data(), message.size());
        client.setSignature(signature.data(), signature.size());
        EXPECT_TRUE(client.validate());
        EXPECT_TRUE(clientKeys->generateProctectedKeyBytes(client.getSessionPublicKey()));
        EXPECT_FALSE(clientKeys->generateProctectedKeyBytes(client.getSessionPublicKey()));
        // Writing needs no private key, so both handlers may be null here; serve has to pass the
        // server handler, because loading decrypts.
        std::unique_ptr<KivpKeyExchangeHandler> exchange(
            KivpKeyExchangeHandler::createInstance(&clientProperties, clientKeys.get(), nullptr, nullptr));
        std::unique_ptr<KivpHelloMessage> out(KivpHelloMessage::createInstance(true));
        // Besides filling the hello, this loads the data encryption key into clientProperties,
        // which the tests later compare with the server's copy.
        exchange->setupResponse(out.get(), nullptr);
        hello = kiv_testing::kivpMessageSent(*out);
    }
    std::unique_ptr<KivpHelloMessage> received() const { return kiv_testing::kivpMessageReceived<KivpHelloMessage>(hello); }
    // The exchange handler is temporary; its results stay in serverProperties and serverKeys. A
    // manager that already holds a shared key does not take another, so replace serverKeys before
    // expecting a fresh load.
    void serve(KivpHelloMessage& message) {
        std::unique_ptr<KivpKeyExchangeHandler> exchange(
            KivpKeyExchangeHandler::createInstance(&serverProperties, serverKeys.get(), server.get(), nullptr));
        exchange->loadResponse(&message, nullptr);
    }
};

Bytes sharedKeyOf(const KivpSessionProperties& p) {
    return Bytes(p.getSharedKeyPtr(), p.getSharedKeyPtr() + p.getSharedKeyLength());
}

TEST(KivpKeyExchangeHandler, BothSidesHoldTheSameDataEncryptionKey) {
    Session s;
    std::unique_ptr<KivpHelloMessage> back = s.received();
    EXPECT_EQ(back->getKeyExchangeResponseKeyFormat(), 0x80);
    EXPECT_EQ(back->getKeyExchangeResponseKeyLength(), 256);
    EXPECT_EQ(back->get2ndKeyExchangeResponseKeyFormat(), 0x40);
    // 288 is the 16-byte vector plus 272 bytes of ciphertext: the 256-byte key already fills whole
    // blocks, so the padding adds a full block of 16.
    EXPECT_EQ(back->get2ndKeyExchangeResponseKeyLength(), 288);
    s.serve(*back);
    EXPECT_TRUE(s.serverKeys->isProtectedKeyLoaded());
    EXPECT_EQ(sharedKeyOf(s.serverProperties).size(), 256u);
    EXPECT_EQ(sharedKeyOf(s.serverProperties), sharedKeyOf(s.clientProperties));
    Bytes token(256);
    EXPECT_EQ(s.serverKeys->queryTokenDecryptionKey(token.data(), token.size()), 256u);
    EXPECT_EQ(token, sharedKeyOf(s.clientProperties));

    // The same shared key protects a new data encryption key under a fresh vector.
    unsigned short slot = 9;
    Bytes first = bytesOf([&](void* b, size_t n) { return s.clientKeys->getProtectedDataEncryptionKeyBytes(b, n, &slot); });
    EXPECT_EQ(slot, 0);
    s.clientKeys->updateDataEncryptionKey();
    Bytes second = bytesOf([&](void* b, size_t n) { return s.clientKeys->getProtectedDataEncryptionKeyBytes(b, n, &slot); });
    EXPECT_EQ(second.size(), 288u);
    EXPECT_NE(first, second);
    // The first 16 bytes are the vector. They are compared separately because a changed ciphertext
    // alone would already make the two buffers differ.
    EXPECT_FALSE(std::equal(first.begin(), first.begin() + 16, second.begin()));
}

// The serving side's refusal of a changed hello: its message and type, or "" when it passes.
std::string refusalOf(Session& s, KivpHelloMessage& message) {
    // An empty result means only that loading did not throw, not that keys were loaded. The type
    // prefix keeps a refusal with an empty message, such as the one for hash algorithm 10,
    // distinct from a pass.
    try {
        s.serve(message);
    } catch (const KivpException& e) {
        EXPECT_EQ(e.getReason(), 0);
        return "KivpException:" + e.getMessage();
    } catch (const luzo::_rt::LuzoException& e) {
        return "LuzoException:" + e.getMessage();
    }
    return "";
}

TEST(KivpKeyExchangeHandler, AChangedHelloIsRefusedAndLeavesNoKey) {
    Session s;
    std::unique_ptr<KivpHelloMessage> good = s.received();
    const Bytes key1(good->getKeyExchangeResponseKeyPtr(), good->getKeyExchangeResponseKeyPtr() + 256);
    const Bytes hash1(good->getKeyExchangeResponseKeyHashPtr(), good->getKeyExchangeResponseKeyHashPtr() + 64);
    const Bytes key2(good->get2ndKeyExchangeResponseKeyPtr(), good->get2ndKeyExchangeResponseKeyPtr() + 288);
    const Bytes hash2(good->get2ndKeyExchangeResponseKeyHashPtr(), good->get2ndKeyExchangeResponseKeyHashPtr() + 64);
    struct Case {
        const char* name;
        Bytes k1, h1, k2, h2;
        uint8_t alg2;
        uint16_t slot;
        const char* refusal;
    };
    // A single flipped bit must be enough for a refusal.
    Bytes flipped = hash1;
    flipped[5] ^= 1;
    Bytes flipped2 = hash2;
    flipped2[0] ^= 0x80;
    // Each row departs from the good hello in one respect. The 8-byte data key is below the
    // minimum of two blocks (32 bytes), and 257 bytes is one more than the 256-byte modulus; both
    // keep the old hash, so their length messages show that length is checked before the digest.
    const std::vector<Case> cases = {
        {"first hash", key1, flipped, key2, hash2, 9, 0,
         "KivpException:Validation of protected key bytes for master encryption was failed."},
        {"second hash", key1, hash1, key2, flipped2, 9, 0,
         "KivpException:Validation of protected key bytes for data encryption was failed."},
        {"slot 1", key1, hash1, key2, hash2, 9, 1, "LuzoException:Internal error."},
        {"hash algorithm 10", key1, hash1, key2, hash2, 10, 0, "KivpException:"},
        {"8-byte data key", key1, hash1, Bytes(8, 0x55), hash2, 9, 0,
         "KivpException:The protected data encryption key has an invalid length."},
        {"shared key past the modulus", Bytes(257, 1), hash1, key2, hash2, 9, 0,
         "KivpException:The protected shared key has an invalid length."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new manager for each case, since a case that fails on the second key may already have
        // accepted the first, and a held shared key would make the next load skip that step.
        s.serverKeys.reset(KivpProtectedKeyManager::createInstance());
        std::unique_ptr<KivpHelloMessage> hello(KivpHelloMessage::createInstance(true));
        hello->setKeyExchangeResponse(0x80, 0, static_cast<uint16_t>(c.k1.size()), c.k1.data(), 9, 64, c.h1.data());
        hello->set2ndKeyExchangeResponse(0x40, c.slot, static_cast<uint16_t>(c.k2.size()), c.k2.data(), c.alg2, 64,
                                         c.h2.data());
        EXPECT_EQ(refusalOf(s, *hello), c.refusal);
        EXPECT_FALSE(s.serverKeys->isProtectedKeyLoaded());
        EXPECT_TRUE(bytesOf([&](void* b, size_t n) { return s.serverKeys->getDataEncryptionKeyBytes(b, n); }).empty());
    }
    // The first hash failing leaves no shared key either: the same hello then loads.
    s.serverKeys.reset(KivpProtectedKeyManager::createInstance());
    std::unique_ptr<KivpHelloMessage> bad(KivpHelloMessage::createInstance(true));
    bad->setKeyExchangeResponse(0x80, 0, 256, key1.data(), 9, 64, flipped.data());
    bad->set2ndKeyExchangeResponse(0x40, 0, 288, key2.data(), 9, 64, hash2.data());
    EXPECT_NE(refusalOf(s, *bad), "");
    // Uses the same manager as the refused hello on purpose: a shared key left over from it would
    // not be replaced.
    EXPECT_EQ(refusalOf(s, *good), "");
    EXPECT_TRUE(s.serverKeys->isProtectedKeyLoaded());

    // One body alone does nothing; a response without a client key is reason 0.
    s.serverKeys.reset(KivpProtectedKeyManager::createInstance());
    std::unique_ptr<KivpHelloMessage> half(KivpHelloMessage::createInstance(true));
    half->setKeyExchangeResponse(0x80, 0, 256, key1.data(), 9, 64, hash1.data());
    EXPECT_EQ(refusalOf(s, *half), "");
    EXPECT_FALSE(s.serverKeys->isProtectedKeyLoaded());
    std::unique_ptr<KivpResponseMessage> response(KivpResponseMessage::createInstance(true));
    response->setKeyExchangeResponse(0x80, 0, 256, key1.data(), 9, 64, hash1.data());
    response->set2ndKeyExchangeResponse(0x40, 0, 288, key2.data(), 9, 64, hash2.data());
    std::unique_ptr<KivpKeyExchangeHandler> client(
        KivpKeyExchangeHandler::createInstance(&s.clientProperties, s.clientKeys.get(), nullptr, nullptr));
    // The client's handler was created without a client authentication handler, so there is no
    // private key to decrypt the response with.
    EXPECT_THROW(client->loadResponse(nullptr, response.get()), KivpException);
    EXPECT_THROW(client->loadResponse(nullptr, nullptr), luzo::_rt::LuzoIllegalArgumentException);
}

TEST(KivpKeyExchangeHandler, ASetupWithoutKeysWritesNothingAndFails) {
    KivpSessionProperties properties;
    std::unique_ptr<KivpProtectedKeyManager> keys(KivpProtectedKeyManager::createInstance());
    std::unique_ptr<KivpKeyExchangeHandler> exchange(
        KivpKeyExchangeHandler::createInstance(&properties, keys.get(), nullptr, nullptr));
    std::unique_ptr<KivpHelloMessage> hello(KivpHelloMessage::createInstance(true));
    EXPECT_THROW(exchange->setupResponse(hello.get(), nullptr), luzo::_rt::LuzoRuntimeException);
    // The failure must come before either body is written, so no half-filled hello can be sent.
    EXPECT_FALSE(hello->hasKeyExchangeResponse());
    EXPECT_FALSE(hello->has2ndKeyExchangeResponse());
}

// The observer is a plain function pointer and cannot capture, so the counts are static and have
// to be zeroed before use.
struct ReleaseSeen {
    static size_t buffers;
    static size_t nonZero;
    // Inspects the bytes during the call, because the buffer is freed afterwards. A buffer counts
    // once in nonZero however many of its bytes are left.
    static void observe(const void* bytes, size_t length) {
        ++buffers;
        const auto* p = static_cast<const unsigned char*>(bytes);
        if (std::any_of(p, p + length, [](unsigned char c) { return c != 0; })) ++nonZero;
    }
};
size_t ReleaseSeen::buffers = 0;
size_t ReleaseSeen::nonZero = 0;

TEST(KivpKeyExchangeHandler, KeyBuffersAreZeroedBeforeRelease) {
    Session s;
    std::unique_ptr<KivpHelloMessage> back = s.received();
    ReleaseSeen::buffers = ReleaseSeen::nonZero = 0;
    KivpProtectedKeyManagerUtility::_setReleaseObserver(&ReleaseSeen::observe);
    s.serve(*back);
    // Both managers are destroyed while the observer is still set; left to the Session destructor,
    // their buffers would be released unseen.
    s.serverKeys.reset();
    s.clientKeys.reset();
    // The observer is shared by the whole process, so it is removed before other tests run.
    KivpProtectedKeyManagerUtility::_setReleaseObserver(nullptr);
    // Both managers' shared, protected, data and protected data keys, and the copies made on the way.
    EXPECT_GE(ReleaseSeen::buffers, 8u);
    EXPECT_EQ(ReleaseSeen::nonZero, 0u);
}

}  // namespace
