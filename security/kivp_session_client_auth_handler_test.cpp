#include "security/kivp_session_client_auth_handler.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "foundation/rt/failure_detail.h"
#include "foundation/rt/reasons.h"
#include "foundation/util/interaction/interaction_exceptions.h"
#include "pki/ssh_keygen_keys_test.h"
#include "protocol/messages/kivp_exception.h"
#include "protocol/messages/kivp_hello_message.h"
#include "protocol/session/kivp_session_properties.h"
#include "protocol/session/records/kivn_initiator_properties.h"
#include "security/auth/kivsa_auth_exception.h"
#include "security/auth/token/kivsa_auth_token.h"
#include "security/auth/token/kivsa_hashed_token.h"
#include "security/auth/token/kivsa_pka_token.h"
#include "security/kivp_key_exchange.h"
#include "security/kivp_server_cert_handler.h"
#include "security/kivp_server_session_client_auth_handler.h"
#include "security/kivp_server_session_server_cert_handler.h"
#include "security/kivs_key_file.h"
#include "security/kivs_key_store.h"
#include "testing/auth_backend/kiv_file_auth_backend.h"
#include "testing/kiv_ssh_agent.h"
#include "testing/kiv_terminal_capture.h"
#include "testing/kivp_log_capture.h"
#include "testing/pki_fixture.h"
#include "testing/protocol/messages/kivp_session_message_test_util.h"
#include "testing/temp_dir.h"

namespace {

using _kiv::auth::KivsaAuthException;
using _kiv::auth::token::KivsaAuthToken;
using _kiv::auth::token::KivsaHashedToken;
using _kiv::auth::token::KivsaPKAToken;
using _kiv::proto::KivpSessionProperties;
using _kiv::proto::interaction::KivpPassphraseInputEvent;
using _kiv::proto::interaction::KivpPassphraseInputEventResponse;
using _kiv::proto::security::KivpProtectedKeyManager;
using _kiv::proto::security::KivpServerSessionClientAuthHandler;
using _kiv::proto::security::KivpSessionClientAuthHandler;
using kiv_pki_testing::SshKeygenKeys;
using kiv_testing::KivFileAuthBackend;
using Bytes = std::vector<unsigned char>;

// Block cipher ids of the hello: one that encrypts, and the plain one.
constexpr uint8_t AES128_CBC = 2;
constexpr uint8_t PLAIN = 1;
const char* const SECRET_SHA256 = "2bb80d537b1da3e38bd30361aa855686bde0eacd7162fef6a25fe97bf527a25b";  // "secret"

struct Prompt {
    std::string host, user, prompt, prePrompt;
};

class ScriptedPassphrase : public _kiv::proto::interaction::handler::KivpPassphraseInputEventHandler {
public:
    std::deque<std::string> answers;
    std::vector<Prompt> seen;
    // Refuses every question, as the terminal's handler does without a terminal.
    std::string refusal;

protected:
    KivpPassphraseInputEventResponse* _createPerform(const KivpPassphraseInputEvent& event) override {
        seen.push_back({event.getHostname(), event.getUsername(), event.getPromptMessage(), event.getPrePromptMessage()});
        if (!refusal.empty()) throw luzo::util::interaction::LuzoInteractionException("ScriptedPassphrase", 0, refusal);
        if (answers.empty()) return nullptr;
        std::string answer = answers.front();
        answers.pop_front();
        return KivpPassphraseInputEventResponse::createInstance(answer);
    }
};

// The data encryption key of a real key exchange, on both sides.
struct KeySession {
    kiv_testing::TempDir tmp;
    KivpSessionProperties clientProperties;
    KivpSessionProperties serverProperties;
    std::unique_ptr<KivpProtectedKeyManager> clientKeys{KivpProtectedKeyManager::createInstance()};
    std::unique_ptr<KivpProtectedKeyManager> serverKeys{KivpProtectedKeyManager::createInstance()};

    template <class Query>
    static Bytes bytesOf(Query query) {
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

    KeySession() {
        SshKeygenKeys& keys = SshKeygenKeys::get();
        const std::string key = tmp.write("server", keys.text("rsa"));
        tmp.write("server.pub", keys.text("rsa.pub"));
        _kiv::security::KivsKeyStore::setup(key, tmp.file("none"), tmp.file("none"), tmp.file("none"), "");
        std::unique_ptr<_kiv::proto::security::KivpServerSessionServerCertHandler> server(
            _kiv::proto::security::KivpServerSessionServerCertHandler::createInstance(true, false, false));
        struct Home : _kiv::proto::security::KivpSessionServerCertHandler {
            explicit Home(std::string h)
                : KivpSessionServerCertHandler(false, false, "server.example", false, false, false, false, false,
                                               STRICT_NO, nullptr),
                  home(std::move(h)) {}
            std::string _getHomeDirectory() const override { return home; }
            std::string home;
        } client(tmp.path());
        Bytes pub = bytesOf([&](void* b, size_t n) { return server->getEncodedServerPublicKey(b, n); });
        Bytes message = bytesOf([&](void* b, size_t n) { return server->getMessage(b, n); });
        Bytes signature = bytesOf([&](void* b, size_t n) { return server->getSignature(b, n); });
        client.setEncodedServerPublicKey(pub.data(), pub.size());
        client.setMessage(message.data(), message.size());
        client.setSignature(signature.data(), signature.size());
        EXPECT_TRUE(client.validate());
        EXPECT_TRUE(clientKeys->generateProctectedKeyBytes(client.getSessionPublicKey()));
        std::unique_ptr<_kiv::proto::security::KivpKeyExchangeHandler> exchange(
            _kiv::proto::security::KivpKeyExchangeHandler::createInstance(&clientProperties, clientKeys.get(), nullptr,
                                                                           nullptr));
        std::unique_ptr<_kiv::proto::msg::KivpHelloMessage> out(_kiv::proto::msg::KivpHelloMessage::createInstance(true));
        exchange->setupResponse(out.get(), nullptr);
        auto hello = kiv_testing::kivpMessageReceived<_kiv::proto::msg::KivpHelloMessage>(kiv_testing::kivpMessageSent(*out));
        std::unique_ptr<_kiv::proto::security::KivpKeyExchangeHandler> serving(
            _kiv::proto::security::KivpKeyExchangeHandler::createInstance(&serverProperties, serverKeys.get(),
                                                                           server.get(), nullptr));
        serving->loadResponse(hello.get(), nullptr);
        EXPECT_TRUE(serverKeys->isProtectedKeyLoaded());
    }
};

// A user alice with the password "secret" and a home of her own, a serving side over the test
// back end, and a client with its session properties and handler.
class ClientAuthTest : public kiv_testing::TempDirTest {
protected:
    void SetUp() override {
        home_ = tmp.path() + "/home";
        tmp.write("home/.kiv/authorized_keys", "");
        ::chmod(tmp.path().c_str(), 0755);
        ::chmod(home_.c_str(), 0755);
        ::chmod((home_ + "/.kiv").c_str(), 0700);
        ::chmod((home_ + "/.kiv/authorized_keys").c_str(), 0644);
        users_ = tmp.write("users", std::string("alice:") + SECRET_SHA256 + ":" + home_ + "\n");
        freshProperties();
        properties_->addBlockCipherTransformation(AES128_CBC);
        properties_->setBlockCipherTransformation(AES128_CBC, true, true, true);
    }
    // The client's session properties before any cipher is offered or chosen.
    void freshProperties() {
        properties_.reset(KivpSessionProperties::createInstance(1, nullptr, &prompts_, node_));
        properties_->setUsername("alice");
        properties_->setRemoteHostname("server.example");
        properties_->setNumberOfPasswordPrompts(3);
        properties_->setLocalPasswordAuthentication(true);
        properties_->setPubKeyAuthentication(true);
        properties_->setECurvePubKeyAuthentication(true);
        properties_->setAuthenticationRetrySupport(true);
    }

    void serve(std::vector<uint8_t> types) {
        backend_ = std::make_unique<KivFileAuthBackend>(users_, std::move(types));
        adaptor_.reset(KivpServerSessionClientAuthHandler::createInstance(backend_.get()));
    }
    void authorize(const std::string& pubName) {
        std::string text = kiv_testing::TempDir::read(home_ + "/.kiv/authorized_keys");
        tmp.write("home/.kiv/authorized_keys", text + SshKeygenKeys::get().text(pubName));
    }
    std::string privateKey(const std::string& name, const std::string& as) {
        const std::string path = tmp.write("client/" + as, SshKeygenKeys::get().text(name));
        ::chmod(path.c_str(), 0600);
        return path;
    }
    void load(std::list<std::string> keyPaths, KivpProtectedKeyManager* keys = nullptr) {
        Bytes challenge(128);
        size_t length = challenge.size();
        int code = 0;
        ASSERT_TRUE(adaptor_->queryChallenge("alice", challenge.data(), &length, false, &code));
        loadBytes(Bytes(challenge.begin(), challenge.begin() + length), std::move(keyPaths), keys);
    }
    // Without a key manager of its own the session is an encrypted one, over a key exchange.
    void loadBytes(const Bytes& challenge, std::list<std::string> keyPaths, KivpProtectedKeyManager* keys = nullptr) {
        if (keys == nullptr) {
            if (!session_) session_ = std::make_unique<KeySession>();
            keys = session_->clientKeys.get();
        }
        handler_.reset(KivpSessionClientAuthHandler::createInstance(keys, properties_.get()));
        handler_->loadChallenge(challenge.data(), static_cast<unsigned short>(challenge.size()), "", keyPaths, "",
                                "alice");
    }
    // One attempt as the session engine makes it.
    Bytes attempt() {
        handler_->makeResponse();
        handler_->clearPassphrase(false);
        unsigned short n = 0;
        try {
            handler_->getResponse(nullptr, 0);
        } catch (const luzo::_rt::LuzoInsufficientBufferException& e) {
            n = static_cast<unsigned short>(e.getRequired());
        }
        Bytes out(n);
        if (n > 0) {
            EXPECT_EQ(handler_->getResponse(out.data(), n), n);
        }
        return out;
    }
    bool accepted(Bytes response, _kiv::auth::token::KivsaTokenDecryptionKeyResolver* resolver = nullptr) {
        try {
            adaptor_->respond(response.data(), response.size(), resolver);
            return true;
        } catch (const KivsaAuthException&) {
            return false;
        }
    }
    static std::vector<std::unique_ptr<KivsaAuthToken>> tokensOf(const Bytes& response) {
        std::vector<std::unique_ptr<KivsaAuthToken>> out;
        size_t at = 0;
        while (at < response.size()) {
            size_t taken = 0;
            out.emplace_back(KivsaAuthToken::createByLoad(response.data() + at, response.size() - at, &taken));
            at += taken;
        }
        return out;
    }
    static std::unique_ptr<luzo::security::key::LuzoPublicKey> publicKeyOf(const std::string& pubName) {
        std::unique_ptr<_kiv::security::KivsKeyFile> file(
            _kiv::security::KivsKeyFile::createByLoadRaw(SshKeygenKeys::get().text(pubName)));
        return std::unique_ptr<luzo::security::key::LuzoPublicKey>(
            dynamic_cast<luzo::security::key::LuzoPublicKey*>(file->createNextKey()));
    }
    // The name of the key (of those given) that signed the response's one PKA answer.
    static std::string signerOf(const Bytes& response, const std::vector<std::string>& names) {
        auto tokens = tokensOf(response);
        std::string signer;
        for (auto& token : tokens) {
            if (token->getType() != KivsaAuthToken::TYPE_PKA_) continue;
            for (const std::string& name : names) {
                std::unique_ptr<KivsaPKAToken> copy(dynamic_cast<KivsaPKAToken*>(token->createClone()));
                if (copy->verifyResponse(publicKeyOf(name + ".pub").get())) signer += name;
            }
        }
        return signer;
    }

    std::string home_;
    std::string users_;
    ScriptedPassphrase prompts_;
    _kiv::node::KivnInitiatorProperties node_;
    std::unique_ptr<KivpSessionProperties> properties_;
    std::unique_ptr<KivFileAuthBackend> backend_;
    std::unique_ptr<KivpServerSessionClientAuthHandler> adaptor_;
    std::unique_ptr<KivpSessionClientAuthHandler> handler_;
    std::unique_ptr<KeySession> session_;
};

TEST_F(ClientAuthTest, PasswordKindsPassTheBackEndAndAWrongPasswordIsRetried) {
    kiv_testing::ScopedAuthSock sock(nullptr);
    KeySession keys;
    struct Case {
        uint8_t type;
        const char* module;
    };
    for (const Case& c : std::vector<Case>{{1, "PLAIN"}, {2, "HASHED"}, {3, "ENCRYPTED"}, {5, "KIND_DIGEST"}}) {
        serve({c.type});
        load({}, keys.clientKeys.get());
        prompts_.seen.clear();
        prompts_.answers = {"wrong"};
        EXPECT_FALSE(accepted(attempt(), keys.serverKeys.get())) << c.module;
        prompts_.answers = {"secret"};
        EXPECT_TRUE(accepted(attempt(), keys.serverKeys.get())) << c.module;
        EXPECT_EQ(adaptor_->getAuthModuleName(), c.module);
        EXPECT_EQ(adaptor_->getUsername(), "alice");
        EXPECT_EQ(adaptor_->getUserHomeDirectory(), home_);
        // Without preference for public keys one prompt per attempt, without host and user.
        ASSERT_EQ(prompts_.seen.size(), 2u) << c.module;
        EXPECT_EQ(prompts_.seen[0].host, "");
        EXPECT_EQ(prompts_.seen[0].user, "");
        // The pass phrase does not outlive the attempt.
        EXPECT_EQ(properties_->getPassphrase(), "");
    }
    // An unknown user is refused like a wrong password.
    serve({1});
    Bytes challenge(128);
    size_t length = challenge.size();
    int code = 0;
    ASSERT_TRUE(adaptor_->queryChallenge("mallory", challenge.data(), &length, false, &code));
    loadBytes(Bytes(challenge.begin(), challenge.begin() + length), {});
    prompts_.answers = {"secret"};
    EXPECT_FALSE(accepted(attempt()));
}

// A password nobody can be asked for is asked once: the login answers no password, offers no
// further response, and its failure takes the refusal as its cause.
TEST_F(ClientAuthTest, APasswordNobodyCanBeAskedForEndsTheLoginAtOnceWithTheRefusalAsItsCause) {
    kiv_testing::ScopedAuthSock sock(nullptr);
    KeySession keys;
    for (const bool keysFirst : {false, true}) {
        SCOPED_TRACE(keysFirst ? "keys first" : "password only");
        ::_kiv::reason::clearFailureDetail();
        properties_->setPubKeyAuthenticationPrior(keysFirst);
        serve({1});
        load({}, keys.clientKeys.get());
        prompts_.seen.clear();
        prompts_.refusal = "no terminal to ask for alice@server.example's password; set KIV_PASSWORD";
        EXPECT_TRUE(attempt().empty());
        EXPECT_FALSE(handler_->canMakeFurtherResponse());
        EXPECT_TRUE(attempt().empty());
        EXPECT_EQ(prompts_.seen.size(), 1u);
        const std::optional<::_kiv::reason::FailureDetail> detail = ::_kiv::reason::peekFailureDetail();
        ASSERT_TRUE(detail.has_value());
        EXPECT_EQ(detail->reason, ::_kiv::reason::AUTH_FAILED);
        EXPECT_EQ(detail->cause, prompts_.refusal);
        prompts_.refusal.clear();
    }
    ::_kiv::reason::clearFailureDetail();
}

// A password, or a hash a listener could test guesses against, never travels in a session
// without encryption unless the configuration lists PLAIN; then the terminal says so.
TEST_F(ClientAuthTest, APasswordTravelsUnencryptedOnlyWhenPlainIsListedAndTheUserIsTold) {
    kiv_testing::ScopedAuthSock sock(nullptr);
    KeySession keys;
    struct Case {
        const char* label;
        std::vector<uint8_t> offered;
        uint8_t chosen;
        KivpProtectedKeyManager* manager;
        bool sent;
        const char* line;
    };
    const std::string withheld =
        "The password is not sent: the session is not encrypted and AcceptableCryptMethod does not list PLAIN.\n";
    const std::string told = "The session is not encrypted (AcceptableCryptMethod PLAIN): the login travels unencrypted.\n";
    const Case cases[] = {
        {"encrypted", {AES128_CBC}, AES128_CBC, keys.clientKeys.get(), true, ""},
        {"a plain answer to an encrypted offer", {AES128_CBC}, PLAIN, keys.clientKeys.get(), false, withheld.c_str()},
        {"no cipher answered", {AES128_CBC}, 0, keys.clientKeys.get(), false, withheld.c_str()},
        {"a cipher without a key exchange", {AES128_CBC}, AES128_CBC, nullptr, false, withheld.c_str()},
        {"PLAIN listed", {AES128_CBC, PLAIN}, PLAIN, keys.clientKeys.get(), true, told.c_str()},
    };
    for (const Case& c : cases) {
        for (uint8_t type : {uint8_t{1}, uint8_t{2}, uint8_t{5}}) {
            SCOPED_TRACE(std::string(c.label) + ", token " + std::to_string(type));
            freshProperties();
            for (uint8_t offered : c.offered) properties_->addBlockCipherTransformation(offered);
            properties_->setBlockCipherTransformation(c.chosen, true, true, true);
            serve({type});
            Bytes challenge(128);
            size_t length = challenge.size();
            int code = 0;
            ASSERT_TRUE(adaptor_->queryChallenge("alice", challenge.data(), &length, false, &code));
            handler_.reset(KivpSessionClientAuthHandler::createInstance(c.manager, properties_.get()));
            handler_->loadChallenge(challenge.data(), static_cast<unsigned short>(length), "", {}, "", "alice");
            prompts_.seen.clear();
            prompts_.answers = {"secret"};
            kiv_testing::TerminalCapture terminal;
            const Bytes response = attempt();
            terminal.finish();
            EXPECT_EQ(!response.empty(), c.sent);
            EXPECT_EQ(accepted(response, keys.serverKeys.get()), c.sent);
            EXPECT_EQ(prompts_.seen.size(), c.sent ? 1u : 0u) << "no prompt for a password that is not sent";
            EXPECT_EQ(terminal.err, c.line);
        }
    }
}

// A key file's name is shown escaped: a name holding an escape sequence cannot retitle or
// recolour the terminal.
TEST_F(ClientAuthTest, AKeyFilesNameIsShownEscaped) {
    kiv_testing::ScopedAuthSock none(nullptr);
    properties_->setPubKeyAuthenticationPrior(true);
    authorize("ed25519.pub");
    const std::string key = privateKey("ed25519", "id\x1b]0;owned\x07\x1b[2J");
    serve({4});
    load({key});
    kiv_testing::KivpLogCapture log;
    kiv_testing::TerminalCapture terminal;
    EXPECT_TRUE(accepted(attempt()));
    terminal.finish();
    EXPECT_EQ(terminal.out, "Authenticating with a key of " + key.substr(0, key.size() - 16) +
                                "id\\x1b]0;owned\\x07\\x1b[2J for public key at alice@server.example\n");
}

TEST_F(ClientAuthTest, PublicKeyFromAFileAndFromTheAgent) {
    kiv_testing::ScopedAuthSock none(nullptr);
    properties_->setPubKeyAuthenticationPrior(true);
    authorize("ed25519.pub");
    const std::string key = privateKey("ed25519", "id_ed25519");
    serve({4});
    load({key});
    kiv_testing::KivpLogCapture log;
    kiv_testing::TerminalCapture terminal;
    const bool passed = accepted(attempt());
    terminal.finish();
    EXPECT_TRUE(passed);
    EXPECT_EQ(terminal.out,
              "Authenticating with a key of " + key + " for public key at alice@server.example\n");
    EXPECT_EQ(adaptor_->getAuthModuleName(), "PKA");
    EXPECT_TRUE(handler_->hasClientPrivateKey());
    ASSERT_NE(adaptor_->getPublicKey(), nullptr);
    const std::string algorithm = adaptor_->getPublicKey()->getAlgorithm();
    // The adaptor's copy outlives the back end's own.
    backend_->dropPublicKey();
    EXPECT_EQ(adaptor_->getPublicKey()->getAlgorithm(), algorithm);
    handler_->removeClientPrivateKey();
    EXPECT_FALSE(handler_->hasClientPrivateKey());

    kiv_testing::SshAgentProcess agent;
    ASSERT_TRUE(agent.add(SshKeygenKeys::get().path("rsa")));
    kiv_testing::ScopedAuthSock sock(agent.socketPath().c_str());
    properties_->setSshKeyAgentAuthentication(true);
    authorize("rsa.pub");
    serve({4});
    load({});
    EXPECT_TRUE(accepted(attempt()));
    // The agent signed: no private key is kept.
    EXPECT_FALSE(handler_->hasClientPrivateKey());
}

TEST_F(ClientAuthTest, AgentKeysOneByOneThenThePassword) {
    kiv_testing::SshAgentProcess agent;
    ASSERT_TRUE(agent.add(SshKeygenKeys::get().path("ecdsa256")));
    ASSERT_TRUE(agent.add(SshKeygenKeys::get().path("ed25519")));
    kiv_testing::ScopedAuthSock sock(agent.socketPath().c_str());
    properties_->setSshKeyAgentAuthentication(true);
    properties_->setPubKeyAuthenticationPrior(true);
    serve({1, 4});
    load({});
    kiv_testing::TerminalCapture terminal;
    const std::vector<std::string> names = {"ecdsa256", "ed25519"};
    Bytes first = attempt();
    EXPECT_EQ(signerOf(first, names), "ecdsa256");
    EXPECT_EQ(tokensOf(first).size(), 1u);
    EXPECT_FALSE(accepted(first));
    EXPECT_TRUE(handler_->canMakeFurtherResponse());
    Bytes second = attempt();
    EXPECT_EQ(signerOf(second, names), "ed25519");
    EXPECT_FALSE(accepted(second));
    EXPECT_TRUE(prompts_.seen.empty());
    prompts_.answers = {"secret"};
    Bytes third = attempt();
    ASSERT_EQ(prompts_.seen.size(), 1u);
    EXPECT_EQ(prompts_.seen[0].host, "server.example");
    EXPECT_EQ(prompts_.seen[0].user, "alice");
    EXPECT_TRUE(accepted(third));
    EXPECT_EQ(adaptor_->getAuthModuleName(), "PLAIN");
    terminal.finish();
    EXPECT_NE(terminal.err.find("Permission denied.\n"), std::string::npos);
}

TEST_F(ClientAuthTest, PreFetchedCandidatesAgentKeysFirstThenFiles) {
    kiv_testing::SshAgentProcess agent;
    ASSERT_TRUE(agent.add(SshKeygenKeys::get().path("ecdsa256")));
    ASSERT_TRUE(agent.add(SshKeygenKeys::get().path("ed25519")));
    kiv_testing::ScopedAuthSock sock(agent.socketPath().c_str());
    properties_->setSshKeyAgentAuthentication(true);
    properties_->setPubKeyAuthenticationPrior(true);
    const std::string f1 = privateKey("ed25519", "f1");
    const std::string f2 = privateKey("rsa", "f2");
    const std::string f3 = privateKey("ecdsa384", "f3");
    serve({4});
    load({f1, f2, f3});
    const std::vector<std::string> names = {"ecdsa256", "ed25519", "rsa", "ecdsa384"};
    std::vector<std::string> order;
    std::vector<uint8_t> algorithms;
    for (int i = 0; i < 4; ++i) {
        Bytes response = attempt();
        order.push_back(signerOf(response, names));
        auto tokens = tokensOf(response);
        ASSERT_EQ(tokens.size(), 1u);
        algorithms.push_back(dynamic_cast<KivsaPKAToken&>(*tokens[0]).getAlgorithm());
    }
    EXPECT_EQ(order, names);
    // Key 1 is signed through the agent although its file is known too.
    EXPECT_EQ(algorithms[1], KivsaPKAToken::ALG_SSH_AGENT_);
    EXPECT_NE(algorithms[2], KivsaPKAToken::ALG_SSH_AGENT_);
    EXPECT_FALSE(handler_->canMakeFurtherResponse());
    EXPECT_TRUE(attempt().empty());
}

TEST_F(ClientAuthTest, CertificateBesideTheKeyFile) {
    kiv_testing::ScopedAuthSock none(nullptr);
    properties_->setPubKeyAuthenticationPrior(true);
    for (const char* extension : {".crt", ".cer"}) {
        kiv_testing::TempDir dir;
        kiv_testing::pki::Identity identity =
            kiv_testing::pki::makeCertificate(kiv_testing::pki::CertSpec(kiv_testing::pki::Name{{"CN", "alice"}}), nullptr);
        const std::string key = dir.write("id.KEY", identity.privateKeyPem());
        ::chmod(key.c_str(), 0600);
        dir.write(std::string("id") + extension, identity.pem());
        serve({4});
        load({key});
        kiv_testing::TerminalCapture terminal;
        const Bytes response = attempt();
        terminal.finish();
        auto tokens = tokensOf(response);
        ASSERT_EQ(tokens.size(), 1u) << extension << terminal.err;
        auto& pka = dynamic_cast<KivsaPKAToken&>(*tokens[0]);
        const std::string der = identity.der();
        ASSERT_EQ(pka.getCertificateEncodedLength(), der.size()) << extension;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(pka.getCertificateEncoded()), der.size()), der);
    }
}

TEST_F(ClientAuthTest, PassPhrasesOfAnEncryptedKeyFile) {
    kiv_testing::ScopedAuthSock none(nullptr);
    properties_->setPubKeyAuthenticationPrior(true);
    const std::string key = privateKey("ed25519.enc", "id_ed25519");
    const std::string line = "Authenticating with a key of " + key + " for public key at alice@server.example";
    struct Case {
        std::deque<std::string> answers;
        size_t prompts;
        bool answered;
        std::string printed;
    };
    const std::vector<Case> cases = {
        {{"x", "y", "z"}, 3, false, "Loading the key or creating response for authentication was failed (" + key},
        {{""}, 1, false, "Loading the key was skipped (" + key},
        {{"x", kiv_pki_testing::PASSPHRASE}, 2, true, ""},
    };
    for (const Case& c : cases) {
        serve({4});
        load({key});
        prompts_.seen.clear();
        prompts_.answers = c.answers;
        kiv_testing::TerminalCapture terminal;
        const Bytes response = attempt();
        terminal.finish();
        EXPECT_EQ(!response.empty(), c.answered);
        ASSERT_EQ(prompts_.seen.size(), c.prompts);
        for (const Prompt& p : prompts_.seen) {
            EXPECT_EQ(p.prompt, "Passphrase for the key");
            EXPECT_EQ(p.prePrompt, line);
            EXPECT_EQ(p.host, "");
        }
        if (!c.printed.empty()) {
            EXPECT_EQ(terminal.err.rfind(c.printed, 0), 0u) << terminal.err;
            EXPECT_EQ(terminal.err.back(), '\n');
        }
    }
}

TEST_F(ClientAuthTest, HashPhraseAnswersLocalHashedAccessOnce) {
    kiv_testing::ScopedAuthSock none(nullptr);
    properties_->setPubKeyAuthenticationPrior(true);
    properties_->setLocalHashedAccessAuthentication(true);
    properties_->setHashphrase("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");
    KivsaHashedToken hashed(KivsaHashedToken::ALG_SHA256_);
    hashed.setModule(5);
    Bytes challenge(64);
    size_t length = challenge.size();
    int error = 0;
    ASSERT_TRUE(hashed.queryChallenge(challenge.data(), &length, &error));
    challenge.resize(length);
    // A password token of the same challenge is left alone.
    serve({1});
    Bytes more(64);
    size_t moreLength = more.size();
    ASSERT_TRUE(adaptor_->queryChallenge("alice", more.data(), &moreLength, false, &error));
    challenge.insert(challenge.end(), more.begin(), more.begin() + moreLength);
    loadBytes(challenge, {});
    auto tokens = tokensOf(attempt());
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0]->getType(), KivsaAuthToken::TYPE_HASHED_);
    EXPECT_EQ(dynamic_cast<KivsaHashedToken&>(*tokens[0]).getLength(), 32u);
    EXPECT_FALSE(handler_->canMakeFurtherResponse());
    EXPECT_TRUE(attempt().empty());
    EXPECT_TRUE(prompts_.seen.empty());
}

TEST_F(ClientAuthTest, SkipLinesOncePerSession) {
    kiv_testing::ScopedAuthSock none(nullptr);
    properties_->setLocalPasswordAuthentication(false);
    properties_->setPubKeyAuthentication(false);
    serve({1, 4});
    load({});
    kiv_testing::TerminalCapture terminal;
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(attempt().empty());
    terminal.finish();
    EXPECT_EQ(terminal.err,
              "Local password authentication was skipped subject to client configuration.\n"
              "Public key authentication was skipped subject to client configuration.\n");
}

TEST_F(ClientAuthTest, ResponseAndPassPhraseAreWipedWhenAuthenticationEnds) {
    kiv_testing::ScopedAuthSock none(nullptr);
    properties_->setPassphrase("secret");
    serve({1, 2});
    load({});
    handler_->makeResponse();
    // A preset pass phrase stays for the next attempt.
    handler_->clearPassphrase(false);
    EXPECT_EQ(properties_->getPassphrase(), "secret");
    unsigned short n = 0;
    try {
        handler_->getResponse(nullptr, 0);
    } catch (const luzo::_rt::LuzoInsufficientBufferException& e) {
        n = static_cast<unsigned short>(e.getRequired());
    }
    ASSERT_GT(n, 0);
    Bytes shorter(n - 1);
    try {
        handler_->getResponse(shorter.data(), static_cast<unsigned short>(shorter.size()));
        ADD_FAILURE() << "a short buffer was accepted";
    } catch (const luzo::_rt::LuzoInsufficientBufferException& e) {
        EXPECT_EQ(e.getRequired(), n);
    }
    const unsigned char* buffer = handler_->_responseBuffer();
    const std::string text(reinterpret_cast<const char*>(buffer), n);
    EXPECT_NE(text.find("secret"), std::string::npos);
    handler_->clearPassphrase(true);
    EXPECT_EQ(properties_->getPassphrase(), "");
    EXPECT_TRUE(std::all_of(buffer, buffer + KivpSessionClientAuthHandler::RESPONSE_CAPACITY_,
                            [](unsigned char b) { return b == 0; }));
}

TEST(KivpServerSessionClientAuthHandler, WithoutABackEnd) {
    std::unique_ptr<KivpServerSessionClientAuthHandler> adaptor(KivpServerSessionClientAuthHandler::createInstance(nullptr));
    bool required = false;
    bool hashed = false;
    try {
        adaptor->querySchemes(&required, &hashed);
        ADD_FAILURE() << "no exception";
    } catch (const luzo::_rt::LuzoIllegalStateException& e) {
        EXPECT_EQ(e.getClazzName(), "_kiv::proto::security::KivpServerSessionClientAuthHandler");
    }
    EXPECT_THROW(adaptor->getUsername(), luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW(adaptor->respond(nullptr, 0, nullptr), luzo::_rt::LuzoIllegalStateException);
    EXPECT_EQ(adaptor->getPublicKey(), nullptr);
}

}  // namespace
