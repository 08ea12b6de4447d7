#pragma once

// The two ends of a session's handshake for the hello, welcome, response and login targets and
// their seed writer: a serving side with the fixed identity (kiv_fuzz_server_identity.h) and a
// password back end for "alice", and a client for host "localhost" that trusts the identity's
// root and sends the user name "alice". Both are handlers over TCP-style transports (not the
// local loop-back), so the server certificate, the key exchange and the protected user name all
// take part.

#include <openssl/pem.h>
#include <openssl/x509.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "crypto/security/key/luzo_key.h"
#include "crypto/security/key/luzo_key_factory.h"
#include "crypto/security/luzo_signature.h"
#include "crypto/security/spec/luzo_key_spec.h"
#include "foundation/rt/exceptions.h"
#include "fuzz/kiv_fuzz_messages.h"
#include "fuzz/kiv_fuzz_server_identity.h"
#include "protocol/messages/kivp_hello_message.h"
#include "protocol/messages/kivp_message_header.h"
#include "protocol/messages/kivp_request_message.h"
#include "protocol/messages/kivp_response_message.h"
#include "protocol/messages/kivp_welcome_message.h"
#include "protocol/session/kivp_session_channel_default_handler.h"
#include "protocol/session/kivp_session_handler.h"
#include "protocol/session/kivp_session_properties.h"
#include "protocol/session/kivp_string.h"
#include "protocol/session/records/kivn_initiator_properties.h"
#include "runtime/kiv_system.h"
#include "security/interaction/handler/kivp_event_handlers.h"
#include "security/kivp_key_exchange.h"
#include "security/kivp_server_session_server_cert_handler.h"
#include "security/kivs_key_store.h"
#include "testing/auth_backend/kiv_file_auth_backend.h"
#include "testing/kivd_test_driver.h"
#include "testing/kivp_memory_filter.h"

namespace kiv_fuzz::handshake {

using ::kiv_fuzz::received;
using ::kiv_fuzz::wireOf;

namespace msg = ::_kiv::proto::msg;
namespace proto = ::_kiv::proto;

inline constexpr uint8_t PLAIN = 1;
inline constexpr uint8_t AES_CBC = 2;
inline constexpr uint8_t SHA256 = 6;
inline constexpr const char* USER = "alice";
inline constexpr const char* PASSWORD = "s3cret";
// SHA-256 of the password.
inline constexpr const char* PASSWORD_SHA256 = "1ec1c26b50d5d3c58d9583181af8076655fe00756bf7285940ba3670f99fcba0";

// The process's files: the identity for the key store and the back end's users, once.
class Files {
public:
    static const Files& get() {
        static const Files files;
        return files;
    }
    std::string users;

    // The static's own destructor removes the directory: a handler registered with atexit while
    // the static is being made would run after it is destroyed and remove nothing.
    ~Files() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

private:
    Files() {
        char directory[] = "/tmp/kiv-fuzz-handshake.XXXXXX";
        if (mkdtemp(directory) == nullptr) {
            std::abort();
        }
        root_ = directory;
        const std::string root = write("root.pem", SERVER_ROOT_PEM);
        const std::string cert = write("server.pem", SERVER_CERT_PEM);
        const std::string key = write("server.key", SERVER_KEY_PEM);
        users = write("users", std::string(USER) + ":" + PASSWORD_SHA256 + ":" + root_.string() + "\n");
        ::_kiv::_rt::KivSystem::init();
        ::_kiv::_rt::KivSystem::setup(4, 0, false, 16384, 16384);
        ::_kiv::security::KivsKeyStore::setup(key, cert, (root_ / "none").string(), root, "");
    }
    std::string write(const std::string& name, const std::string& text) {
        const std::filesystem::path path = root_ / name;
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        return path.string();
    }
    std::filesystem::path root_;
};

// What the welcome carries of the identity: its certificate, the certificate with its root as the
// chain, or the bare public key.
enum class Credential { CERTIFICATE, CERTIFICATE_AND_CHAIN, PUBLIC_KEY };

// The serving side's certificate and session key, fixed: the identity's certificate, its key
// pair as the session key, the session public key as the message and the identity's signature of
// it, made once per process. A serving session otherwise makes a fresh session key pair.
class FixedIdentity : public proto::security::KivpServerSessionServerCertHandler {
public:
    explicit FixedIdentity(Credential credential = Credential::CERTIFICATE)
        : KivpServerSessionServerCertHandler(false, false, false), credential_(credential) {}

    bool isUseServerCertSecurity() const override { return true; }
    bool hasSessionPrivateKey() const override { return true; }
    const ::luzo::security::key::LuzoPrivateKey& getSessionPrivateKey() const override { return *made().key; }
    bool hasServerPublicKey() const override { return credential_ == Credential::PUBLIC_KEY; }
    size_t getEncodedServerPublicKey(void* buffer, size_t size) const override {
        return copy(made().message, buffer, size);
    }
    bool hasServerCertificate() const override { return credential_ != Credential::PUBLIC_KEY; }
    size_t getEncodedServerCertificate(void* buffer, size_t size) const override {
        return copy(made().certificate, buffer, size);
    }
    size_t getNumberOfCertificatesInChain() const override {
        return credential_ == Credential::CERTIFICATE_AND_CHAIN ? 1 : 0;
    }
    size_t getEncodedServerCertificateInChain(size_t, void* buffer, size_t size) const override {
        return copy(made().root, buffer, size);
    }
    size_t getMessage(void* buffer, size_t size) const override { return copy(made().message, buffer, size); }
    size_t getSignature(void* buffer, size_t size) const override { return copy(made().signature, buffer, size); }

private:
    struct Made {
        std::unique_ptr<::luzo::security::key::LuzoPrivateKey> key;
        Bytes certificate;
        Bytes root;
        Bytes message;
        Bytes signature;
    };
    static const Made& made() {
        static const Made m = [] {
            namespace ls = ::luzo::security;
            Made out;
            std::unique_ptr<ls::spec::LuzoPKCS8EncodedKeySpec> privateSpec(
                ls::spec::LuzoPKCS8EncodedKeySpec::createInstanceFromPEM(SERVER_KEY_PEM, std::strlen(SERVER_KEY_PEM),
                                                                         nullptr));
            std::unique_ptr<ls::key::LuzoKeyFactory> factory(
                ls::key::LuzoKeyFactory::createInstance(privateSpec->getAlgorithm()));
            out.key.reset(factory->createPrivate(*privateSpec));
            std::unique_ptr<ls::spec::LuzoX509EncodedKeySpec> publicSpec(
                ls::spec::LuzoX509EncodedKeySpec::createInstanceFromPEM(SERVER_PUBLIC_PEM,
                                                                        std::strlen(SERVER_PUBLIC_PEM)));
            std::unique_ptr<ls::key::LuzoPublicKey> publicKey(factory->createPublic(*publicSpec));
            out.message.resize(4096);
            out.message.resize(publicKey->getEncoded(out.message.data(), out.message.size()));
            std::unique_ptr<ls::LuzoSignature> signer(ls::LuzoSignature::createInstance(ls::LuzoSignature::SHA256_RSA));
            signer->initSign(*out.key);
            signer->update(out.message.data(), out.message.size());
            out.signature.resize(1024);
            out.signature.resize(signer->sign(out.signature.data(), out.signature.size()));
            out.certificate = derOf(SERVER_CERT_PEM);
            out.root = derOf(SERVER_ROOT_PEM);
            return out;
        }();
        return m;
    }
    static Bytes derOf(const char* pem) {
        BIO* bio = BIO_new_mem_buf(pem, -1);
        X509* x509 = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
        unsigned char* der = nullptr;
        const int length = x509 != nullptr ? i2d_X509(x509, &der) : -1;
        if (length <= 0) {
            std::abort();
        }
        Bytes out(der, der + length);
        OPENSSL_free(der);
        X509_free(x509);
        BIO_free(bio);
        return out;
    }
    static size_t copy(const Bytes& bytes, void* buffer, size_t size) {
        if (buffer == nullptr || size < bytes.size()) {
            throw ::luzo::_rt::LuzoInsufficientBufferException("kiv_fuzz::handshake::FixedIdentity", __LINE__,
                                                               bytes.size());
        }
        std::memcpy(buffer, bytes.data(), bytes.size());
        return bytes.size();
    }
    Credential credential_;
};

// A handler with its construction and negotiation steps open to the targets. A serving one
// takes the fixed identity in place of the one it made (which, made without server certificate
// security, generated nothing), and a key exchange that reads with it.
class Side : public proto::KivpSessionHandler {
public:
    Side(bool serving, proto::KivpSessionProperties* properties, proto::security::KivpServerAuthHandler* backEnd,
         Credential credential = Credential::CERTIFICATE)
        : KivpSessionHandler(serving, properties, proto::KivpSessionChannelDefaultHandler::createInstance(), backEnd,
                             false, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) {
        if (serving) {
            delete keyExchangeHandler;
            keyExchangeHandler = nullptr;
            delete serverSessionServerCertHandler;
            serverSessionServerCertHandler = new FixedIdentity(credential);
            keyExchangeHandler = proto::security::KivpKeyExchangeHandler::createInstance(
                properties, protectedKeyManager, serverSessionServerCertHandler, nullptr);
        }
    }
    // Whether a user name from the peer is read from its protected form only.
    bool readsProtectedName() const { return userNameProtection && keyExchangeConfigured; }
};

// Answers every pass phrase question with alice's password, or the one it is given.
class PasswordPrompt : public proto::interaction::handler::KivpPassphraseInputEventHandler {
public:
    std::string answer = PASSWORD;

protected:
    proto::interaction::KivpPassphraseInputEventResponse* _createPerform(
        const proto::interaction::KivpPassphraseInputEvent&) override {
        return proto::interaction::KivpPassphraseInputEventResponse::createInstance(answer.c_str());
    }
};

// The back end's offers a login target picks by a selector's two low bits: plain password,
// hashed, encrypted under the session key, or all of them.
inline std::vector<uint8_t> offeredTokenTypes(uint8_t selector) {
    switch (selector & 3) {
        case 0:
            return {1};
        case 1:
            return {2};
        case 2:
            return {3};
        default:
            return {1, 2, 3, 5, 4};
    }
}

// The serving side with its back end (plain password unless told); the properties belong to the
// handler.
struct Server {
    explicit Server(std::vector<uint8_t> types = {1}, Credential credential = Credential::CERTIFICATE)
        : backEnd(Files::get().users, std::move(types)) {
        auto* props = new proto::KivpSessionProperties;
        props->addBlockCipherTransformation(AES_CBC);
        props->addBlockCipherTransformation(PLAIN);
        props->addMessageDigestAlgorithm(SHA256);
        props->setMaximumAuthenticationTries(3);
        side = std::make_unique<Side>(true, props, &backEnd, credential);
    }
    ~Server() {
        if (operation) {
            side->unloadOperationHandler(operation.get());
        }
    }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;
    // Loads the session's own operation, as the serving driver does before the negotiation: a
    // completed login settles its directories through it.
    void operate() {
        operation = std::make_unique<kiv_testing::KivpTestOperationHandler>(0, 1);
        side->loadOperationHandler(operation.get());
    }
    // The serving driver's welcome, as sent.
    std::unique_ptr<msg::KivpWelcomeMessage> welcome() {
        msg::KivpWelcomeMessage* out = nullptr;
        side->nextWelcome(&out, nullptr);
        std::unique_ptr<msg::KivpWelcomeMessage> owned(out);
        owned->_fix2send();
        side->completeWelcome(owned.get());
        return owned;
    }
    // The serving side's next response, as sent; null when it has none.
    std::unique_ptr<msg::KivpResponseMessage> response() {
        msg::KivpResponseMessage* out = nullptr;
        side->nextMessage({.response = &out}, nullptr);
        std::unique_ptr<msg::KivpResponseMessage> owned(out);
        if (owned) {
            owned->_fix2send();
            side->completeResponse(owned.get());
        }
        return owned;
    }
    kiv_testing::KivFileAuthBackend backEnd;
    std::unique_ptr<Side> side;
    std::unique_ptr<kiv_testing::KivpTestOperationHandler> operation;
};

// What the serving driver does after the hello: it names the user from the bytes the hello
// carried (its string converter; here the bytes as they came).
inline void nameUser(Server& server) {
    proto::KivpSessionProperties* props = server.side->getProperties();
    if (const proto::KivpString* name = props->getUsernameBytes()) {
        props->setUsername(std::string(reinterpret_cast<const char*>(name->getBytesPtr()), name->getLength()));
    }
}

// What the serving side does with a client's stream after its welcome: the hello, then each
// request the client sends, each answered by the serving side's next response, until the stream
// ends, another kind comes, or the negotiation ends. A refusal is the runtime's exception.
inline void serveClientStream(Server& server, const uint8_t* data, size_t size) {
    kiv_testing::KivpMemoryFilter memory;
    memory.feed(Bytes(data, data + size));
    std::unique_ptr<msg::KivpMessageHeader> header(msg::KivpMessageHeader::createInstance(false));
    bool endOfStream = false;
    header->s_recv(memory.filter.get(), &endOfStream);
    if (endOfStream || !header->isHello()) {
        return;
    }
    std::unique_ptr<msg::KivpHelloMessage> hello(msg::KivpHelloMessage::createInstance(header.release()));
    hello->s_recv(memory.filter.get());
    server.side->notifyHello(hello.get());
    nameUser(server);
    // The client's answer and its closing request, and one more after the negotiation.
    for (int i = 0; i < 4; ++i) {
        server.response();
        if (server.side->isAborted()) {
            return;
        }
        header.reset(msg::KivpMessageHeader::createInstance(false));
        header->s_recv(memory.filter.get(), &endOfStream);
        if (endOfStream || !header->isRequest()) {
            return;
        }
        std::unique_ptr<msg::KivpRequestMessage> request(msg::KivpRequestMessage::createInstance(header.release()));
        request->s_recv(memory.filter.get());
        server.side->notifyRequest(request.get());
    }
}

struct Client {
    explicit Client(const char* password = PASSWORD) {
        prompt.answer = password;
        auto* props = proto::KivpSessionProperties::createInstance(1, nullptr, &prompt, node);
        props->addBlockCipherTransformation(PLAIN);
        props->addBlockCipherTransformation(AES_CBC);
        props->addMessageDigestAlgorithm(SHA256);
        props->setRemoteHostname("localhost");
        props->setIgnoreRevocation(true);
        props->setLocalPasswordAuthentication(true);
        props->setNumberOfPasswordPrompts(1);
        props->setUsername(USER);
        props->setUsernameBytes(new proto::KivpString(5, USER));
        side = std::make_unique<Side>(false, props, nullptr);
    }
    // The client's hello after the welcome it was notified of, as sent.
    std::unique_ptr<msg::KivpHelloMessage> hello() {
        msg::KivpHelloMessage* out = nullptr;
        side->nextHello(&out, nullptr);
        std::unique_ptr<msg::KivpHelloMessage> owned(out);
        if (owned) {
            owned->_fix2send();
            side->completeHello(owned.get());
        }
        return owned;
    }
    // The client's next request, as sent; null when it has none.
    std::unique_ptr<msg::KivpRequestMessage> request() {
        msg::KivpRequestMessage* out = nullptr;
        side->nextMessage({.request = &out}, nullptr);
        std::unique_ptr<msg::KivpRequestMessage> owned(out);
        if (owned) {
            owned->_fix2send();
            side->completeRequest(owned.get());
        }
        return owned;
    }
    PasswordPrompt prompt;
    ::_kiv::node::KivnInitiatorProperties node;
    std::unique_ptr<Side> side;
};

}  // namespace kiv_fuzz::handshake
