/*
 * Exercises the token's agent path at several depths: against a real agent process, against a fake
 * agent that plays back scripted answers, and by handing built bytes straight to the parsers. Key
 * files from SshKeygenKeys supply the blobs, and small builders wrap them into framed agent
 * answers. For full round trips, a client token's response bytes are loaded into a second token,
 * which verifies them with the public key. The agent a test talks to is the one its ScopedAuthSock
 * names, so that object has to live as long as the calls that need it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "crypto/security/key/luzo_key_factory.h"
#include "crypto/security/luzo_signature.h"
#include "crypto/security/security_exceptions.h"
#include "crypto/security/spec/luzo_key_spec.h"
#include "pki/ssh_keygen_keys_test.h"
#include "security/auth/kivsa_auth_exception.h"
#include "security/auth/token/kivsa_pka_token.h"
#include "testing/kiv_ssh_agent.h"

namespace {

using namespace _kiv::auth::token;
using _kiv::auth::KivsaAuthException;
using kiv_pki_testing::SshKeygenKeys;
using kiv_testing::AgentBytes;
using kiv_testing::agentFramed;
using kiv_testing::agentPutString;
using kiv_testing::agentPutU32;
using kiv_testing::FakeSshAgent;
using kiv_testing::ScopedAuthSock;
namespace ls = luzo::security;

// Gives the key in the binary form that the agent lists and that _findIdentity compares byte for
// byte.
AgentBytes blobOf(const std::string& name) {
    return kiv_pki_testing::blobOfPubLine(SshKeygenKeys::get().text(name + ".pub"));
}

std::unique_ptr<ls::key::LuzoPublicKey> publicKeyOf(const std::string& name) {
    const std::string text = SshKeygenKeys::get().text(name + ".pub");
    std::unique_ptr<ls::spec::LuzoX509EncodedKeySpec> spec(
        ls::spec::LuzoX509EncodedKeySpec::createInstanceFromPEM(text.data(), text.size()));
    // The algorithm comes from the parsed key, so one helper serves RSA, ECDSA and Ed25519 files.
    std::unique_ptr<ls::key::LuzoKeyFactory> factory(ls::key::LuzoKeyFactory::createInstance(spec->getAlgorithm()));
    return std::unique_ptr<ls::key::LuzoPublicKey>(factory->createPublic(*spec));
}

AgentBytes responseOf(const KivsaPKAToken& token) {
    size_t length = 0;
    int error = 0;
    // The first call passes no buffer and just learns the length; the second fills a buffer of
    // that size.
    token.queryResponse(nullptr, &length, &error);
    AgentBytes out(length);
    EXPECT_TRUE(token.queryResponse(out.data(), &length, &error));
    return out;
}

std::unique_ptr<KivsaPKAToken> loaded(const AgentBytes& bytes) {
    size_t n = 0;
    std::unique_ptr<KivsaAuthToken> token(KivsaAuthToken::createByLoad(bytes.data(), bytes.size(), &n));
    return std::unique_ptr<KivsaPKAToken>(dynamic_cast<KivsaPKAToken*>(token.release()));
}

// Builds type 12, the count, then a blob and a comment for each key. One blob of n bytes gives a
// body of 1 + 4 + (4 + n) + (4 + 7) = n + 20 bytes, and the frame adds a four-byte length.
AgentBytes identitiesAnswer(const std::vector<AgentBytes>& blobs) {
    AgentBytes body = {12};
    agentPutU32(body, static_cast<uint32_t>(blobs.size()));
    for (const AgentBytes& blob : blobs) {
        agentPutString(body, blob);
        agentPutString(body, std::string("comment"));
    }
    return agentFramed(body);
}

// The name and the signature are strings inside one outer string, so three length prefixes lie
// within the frame. The outer one stays in what _parseSignResponse copies out.
AgentBytes signAnswer(const std::string& name, const AgentBytes& signature) {
    AgentBytes inner;
    agentPutString(inner, name);
    agentPutString(inner, signature);
    AgentBytes body = {14};
    agentPutString(body, inner);
    return agentFramed(body);
}

TEST(KivsaPKATokenAgent, WithoutAnAgentNothingIsListedOrSent) {
    ScopedAuthSock sock(nullptr);
    // Non-zero starting values, so the checks below pass only if the call really resets its
    // outputs.
    unsigned char* list = reinterpret_cast<unsigned char*>(1);
    size_t length = 9;
    bool exists = true;
    EXPECT_EQ(KivsaPKAToken::keyAgentListKeys(nullptr, &list, &length, exists), 0u);
    EXPECT_FALSE(exists);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(length, 0u);
    const AgentBytes blob = blobOf("rsa");
    unsigned char signature[64];
    size_t signatureLength = sizeof(signature);
    // The arguments are valid and elliptic-curve keys are allowed, so the missing agent is what
    // makes this throw.
    EXPECT_THROW(KivsaPKAToken::_signByKeyAgent(blob.data(), blob.size(), blob.data(), blob.size(), true, signature,
                                                &signatureLength),
                 KivsaAuthException);
}

TEST(KivsaPKATokenAgent, EveryKeyOfARealAgentSignsAndVerifiesOnTheServingSide) {
    SshKeygenKeys& keys = SshKeygenKeys::get();
    kiv_testing::SshAgentProcess agent;
    const std::vector<std::string> names = {"rsa", "ecdsa256", "ecdsa521", "ed25519"};
    for (const std::string& name : names) ASSERT_TRUE(agent.add(keys.path(name))) << name;
    ScopedAuthSock sock(agent.socketPath().c_str());

    unsigned char* list = nullptr;
    size_t length = 0;
    bool exists = false;
    // The real agent holds just the keys added above, so the count must match exactly.
    EXPECT_EQ(KivsaPKAToken::keyAgentListKeys(nullptr, &list, &length, exists), names.size());
    EXPECT_TRUE(exists);
    EXPECT_GT(length, 0u);
    // The list is a malloc copy owned by the caller.
    std::free(list);

    for (const std::string& name : names) {
        const AgentBytes blob = blobOf(name);
        auto client = loaded({4, 3, 0, 0x80});
        client->setECurveKeySignable(true);
        client->setRFC4253PublicKeyToSign(blob.data(), blob.size());
        EXPECT_EQ(client->getAlgorithm(), KivsaPKAToken::ALG_SSH_AGENT_);
        client->makeResponse("");
        // Only the response bytes pass from client to server, as they would between two processes.
        auto server = loaded(responseOf(*client));
        EXPECT_TRUE(server->verifyResponse(publicKeyOf(name).get())) << name;
        // A fresh token is needed for the wrong key, because verifying rewrites the stored
        // signature and keeps the verifier it chose. The wrong key is also of another type, and
        // the result must be false, not an exception.
        auto other = loaded(responseOf(*client));
        EXPECT_FALSE(other->verifyResponse(publicKeyOf(name == "rsa" ? "ecdsa256" : "rsa").get())) << name;
    }
    // An identity the agent does not hold fails at once.
    const AgentBytes missing = blobOf("ecdsa384");
    KivsaPKAToken token;
    token.setECurveKeySignable(true);
    EXPECT_THROW(token.setRFC4253PublicKeyToSign(missing.data(), missing.size()), KivsaAuthException);
}

TEST(KivsaPKATokenAgent, SignRequestsCarryTheFlagsOfTheKeyType) {
    for (const char* name : {"rsa", "ed25519"}) {
        const AgentBytes blob = blobOf(name);
        FakeSshAgent agent;
        // One signing call uses up two answers, first the identities and then the signature. The
        // algorithm name x does no harm, since _signByKeyAgent copies the signature string without
        // reading the name in it.
        agent.script({identitiesAnswer({blob}), signAnswer("x", AgentBytes(8, 1))});
        ScopedAuthSock sock(agent.socketPath().c_str());
        unsigned char signature[1024];
        size_t length = sizeof(signature);
        KivsaPKAToken::_signByKeyAgent(blob.data(), blob.size(), reinterpret_cast<const unsigned char*>("data"), 4,
                                       true, signature, &length);
        const auto requests = agent.requests();
        ASSERT_EQ(requests.size(), 2u);
        // A listing request is the type byte alone; the requests are recorded without their length
        // prefix.
        EXPECT_EQ(requests[0], AgentBytes{11});
        AgentBytes expected = {13};
        agentPutString(expected, blob);
        agentPutString(expected, std::string("data"));
        // The flags come last: 2 for the RSA key, 0 for Ed25519.
        agentPutU32(expected, std::string(name) == "rsa" ? 2 : 0);
        EXPECT_EQ(requests[1], expected);
    }
    // With elliptic-curve keys refused, a capitalised ECDSA type is refused by its family.
    AgentBytes upper;
    // Type and curve name are enough for this blob, because _isECurveKey reads no further than the
    // first string.
    agentPutString(upper, std::string("ECDSA-SHA2-NISTP256"));
    agentPutString(upper, std::string("nistp256"));
    std::string family;
    EXPECT_TRUE(KivsaPKAToken::_isECurveKey(upper.data(), upper.size(), family));
    EXPECT_EQ(family, "ecdsa-sha2");
    unsigned char signature[16];
    size_t length = sizeof(signature);
    try {
        // No agent socket is set up at this point. The refusal has to come from the key type
        // check, which runs before the agent is asked.
        KivsaPKAToken::_signByKeyAgent(upper.data(), upper.size(), upper.data(), 1, false, signature, &length);
        ADD_FAILURE();
    } catch (const _kiv::auth::KivsaUnsupportedAuthKeyException& e) {
        EXPECT_EQ(e.getMessage(),
                  "An ecdsa-sha2 key is found for authentication. However, you cannot use it since the server dose "
                  "not support.");
    }
}

TEST(KivsaPKATokenAgent, MalformedAgentAnswersAreRefused) {
    const AgentBytes blob = blobOf("rsa");
    AgentBytes longer = identitiesAnswer({blob});
    // Byte 3 is the lowest byte of the big-endian length, so the prefix is off by one while the
    // content stays intact.
    longer[3] += 1;  // announces one byte more than it holds
    AgentBytes shorter = identitiesAnswer({blob});
    shorter[3] -= 1;
    // Announces 4294967295 bytes and holds one.
    const AgentBytes huge = {0xFF, 0xFF, 0xFF, 0xFF, 12};
    struct Case {
        const char* what;
        std::deque<AgentBytes> script;
    };
    // A script with one answer must fail while listing, one with two answers while signing. The
    // oversized case carries 4 + (4 + 12) + (4 + 1100) = 1124 bytes for a buffer of 1024.
    const std::vector<Case> cases = {
        {"identities one longer", {longer}},
        {"identities one shorter", {shorter}},
        {"length prefix 0xFFFFFFFF", {huge}},
        {"not an identities answer", {agentFramed({5})}},
        {"sign answer over 1024 bytes", {identitiesAnswer({blob}), signAnswer("rsa-sha2-256", AgentBytes(1100, 1))}},
        {"sign failure", {identitiesAnswer({blob}), agentFramed({5})}},
        {"empty sign answer", {identitiesAnswer({blob}), agentFramed({14})}},
        {"no such identity", {identitiesAnswer({blobOf("ed25519")})}},
    };
    for (const Case& c : cases) {
        // A new agent for each case, so an answer left unread by one cannot reach the next.
        FakeSshAgent agent;
        agent.script(c.script);
        ScopedAuthSock sock(agent.socketPath().c_str());
        unsigned char signature[1024];
        size_t length = sizeof(signature);
        EXPECT_THROW(KivsaPKAToken::_signByKeyAgent(blob.data(), blob.size(), blob.data(), 1, true, signature, &length),
                     KivsaAuthException)
            << c.what;
    }
}

TEST(KivsaPKATokenAgent, AnswerParsersReadWholeAnswersAndRefuseEveryCutOne) {
    const AgentBytes rsa = blobOf("rsa");
    const AgentBytes ed = blobOf("ed25519");
    const AgentBytes identities = identitiesAnswer({rsa, ed});
    const unsigned char* list = nullptr;
    size_t listLength = 0;
    EXPECT_EQ(KivsaPKAToken::_parseIdentitiesAnswer(identities.data(), identities.size(), &list, &listLength), 2u);
    // The list begins after 4 bytes of length, 1 of type and 4 of count, which makes 9.
    EXPECT_EQ(list, identities.data() + 9);
    EXPECT_EQ(listLength, identities.size() - 9);
    EXPECT_TRUE(KivsaPKAToken::_findIdentity(list, listLength, 2, ed.data(), ed.size()));
    // The second key is in the bytes but beyond a count of 1, so it must not be found.
    EXPECT_FALSE(KivsaPKAToken::_findIdentity(list, listLength, 1, ed.data(), ed.size()));
    // The missing byte belongs to the second comment. The key in front of it matches, yet the cut
    // pair is still an error.
    EXPECT_THROW(KivsaPKAToken::_findIdentity(list, listLength - 1, 2, ed.data(), ed.size()), KivsaAuthException);
    const AgentBytes absent = blobOf("ecdsa256");
    EXPECT_FALSE(KivsaPKAToken::_findIdentity(list, listLength, 2, absent.data(), absent.size()));
    // A count of 3 over two identities runs out of bytes, which is an error and not a plain miss.
    EXPECT_THROW(KivsaPKAToken::_findIdentity(list, listLength, 3, absent.data(), absent.size()), KivsaAuthException);

    const AgentBytes sign = signAnswer("ssh-ed25519", AgentBytes(64, 7));
    unsigned char signature[1024];
    size_t length = sizeof(signature);
    KivsaPKAToken::_parseSignResponse(sign.data(), sign.size(), signature, &length);
    // Everything after the length and the type byte is copied, hence 5 bytes less than the frame.
    ASSERT_EQ(length, sign.size() - 5);
    EXPECT_EQ(AgentBytes(signature, signature + length), AgentBytes(sign.begin() + 5, sign.end()));
    // One byte less than the signature needs.
    length = sign.size() - 6;
    EXPECT_THROW(KivsaPKAToken::_parseSignResponse(sign.data(), sign.size(), signature, &length), KivsaAuthException);

    // A prefix of an answer never passes for a shorter answer.
    for (size_t cut = 0; cut < identities.size(); ++cut) {
        EXPECT_THROW(KivsaPKAToken::_parseIdentitiesAnswer(identities.data(), cut, &list, &listLength),
                     KivsaAuthException)
            << cut;
    }
    for (size_t cut = 0; cut < sign.size(); ++cut) {
        // Full capacity again on each round, so the cut is the reason for the refusal and not a
        // small buffer.
        length = sizeof(signature);
        EXPECT_THROW(KivsaPKAToken::_parseSignResponse(sign.data(), cut, signature, &length), KivsaAuthException)
            << cut;
    }
    // Both answers are well framed, so here the type byte alone decides: 14 where 12 is wanted,
    // and the reverse below.
    EXPECT_THROW(KivsaPKAToken::_parseIdentitiesAnswer(sign.data(), sign.size(), &list, &listLength),
                 KivsaAuthException);
    length = sizeof(signature);
    EXPECT_THROW(KivsaPKAToken::_parseSignResponse(identities.data(), identities.size(), signature, &length),
                 KivsaAuthException);
}

// Signs messages with the identity file until the signature has the wanted form.
struct Signed {
    AgentBytes message;
    AgentBytes signature;
};
// Signs the counter values 0, 1, 2 and so on as four-byte messages. The message has to change
// because an RSA signature of this kind is the same each time for the same input. There is no
// upper limit, so wanted must describe a form that turns up often enough.
template <class Wanted>
Signed signUntil(const std::string& name, const std::string& algorithm, Wanted wanted) {
    const std::string text = SshKeygenKeys::get().text(name);
    std::unique_ptr<ls::spec::LuzoPKCS8EncodedKeySpec> spec(
        ls::spec::LuzoPKCS8EncodedKeySpec::createInstanceFromPEM(text.data(), text.size(), ""));
    std::unique_ptr<ls::key::LuzoKeyFactory> factory(ls::key::LuzoKeyFactory::createInstance(spec->getAlgorithm()));
    std::unique_ptr<ls::key::LuzoPrivateKey> key(factory->createPrivate(*spec));
    for (uint32_t i = 0;; ++i) {
        AgentBytes message;
        agentPutU32(message, i);
        std::unique_ptr<ls::LuzoSignature> signer(ls::LuzoSignature::createInstance(algorithm));
        signer->initSign(*key);
        signer->update(message.data(), message.size());
        AgentBytes signature(1024);
        // sign returns the bytes written, and the buffer is cut down to that.
        signature.resize(signer->sign(signature.data(), signature.size()));
        if (wanted(signature)) return {message, signature};
    }
}

// A code-8 response as the serving side receives it.
AgentBytes agentResponse(const AgentBytes& message, const std::string& name, const AgentBytes& signatureBytes) {
    AgentBytes inner;
    agentPutString(inner, name);
    agentPutString(inner, signatureBytes);
    // Adds the outer length prefix that an agent's sign answer has, which the verifier setup reads
    // first.
    AgentBytes field;
    agentPutString(field, inner);
    AgentBytes out = {4, 3, 0, 0x40, 8, 0, 0, 0};
    // Both lengths are 16-bit with the high byte first. A four-byte message gives 0, 4, and an
    // rsa-sha2-256 signature of 255 bytes gives a field of 4 + (4 + 12) + (4 + 255) = 279 bytes,
    // written as 1, 23.
    out.push_back(uint8_t(message.size() >> 8));
    out.push_back(uint8_t(message.size()));
    out.push_back(uint8_t(field.size() >> 8));
    out.push_back(uint8_t(field.size()));
    out.insert(out.end(), message.begin(), message.end());
    out.insert(out.end(), field.begin(), field.end());
    return out;
}

TEST(KivsaPKATokenAgent, AgentSignaturesAreBroughtIntoTheVerifiersForm) {
    // An RSA signature with a leading zero byte, as an agent sends it without that byte.
    Signed rsa = signUntil("rsa", "SHA256WithRSA", [](const AgentBytes& s) { return s[0] == 0; });
    AgentBytes stripped(rsa.signature.begin() + 1, rsa.signature.end());
    ASSERT_EQ(stripped.size(), 255u);
    auto token = loaded(agentResponse(rsa.message, "rsa-sha2-256", stripped));
    EXPECT_TRUE(token->verifyResponse(publicKeyOf("rsa").get()));
    EXPECT_TRUE(token->verifyResponse(publicKeyOf("rsa").get()));  // the rewritten form persists

    // P-521: r of 66 bytes, s of 65 bytes once its leading zero is gone.
    Signed ec = signUntil("ecdsa521", "SHA512withECDSA",
                          [](const AgentBytes& s) {
                              // s must stay a positive mpint without its zero byte, as an agent writes it.
                              return s.size() == 132 && s[0] != 0 && s[66] == 0 && s[67] != 0 && s[67] < 0x80;
                          });
    AgentBytes mpints;
    agentPutString(mpints, AgentBytes(ec.signature.begin(), ec.signature.begin() + 66));
    // Starts at 67 to leave out the zero byte of s, which makes 65 bytes.
    agentPutString(mpints, AgentBytes(ec.signature.begin() + 67, ec.signature.end()));
    auto p521 = loaded(agentResponse(ec.message, "ecdsa-sha2-nistp521", mpints));
    EXPECT_TRUE(p521->verifyResponse(publicKeyOf("ecdsa521").get()));
    // Two halves of 66 bytes, with the dropped zero back at index 66.
    EXPECT_EQ(p521->getSignatureLength(), 132u);
    EXPECT_EQ(p521->getSignature()[66], 0);

    // Ed25519 signatures are at most 64 bytes; unknown names are refused.
    auto ed = loaded(agentResponse(ec.message, "ssh-ed25519", AgentBytes(65, 1)));
    EXPECT_THROW(ed->verifyResponse(publicKeyOf("ed25519").get()), ls::LuzoSignatureException);
    // The framing is valid, so the name is what gets this refused.
    auto unknown = loaded(agentResponse(ec.message, "ssh-dss", AgentBytes(40, 1)));
    EXPECT_THROW(unknown->verifyResponse(publicKeyOf("rsa").get()), KivsaAuthException);
}

}  // namespace
