/*
 * Exercises public-key authentication tokens from both sides: a client token is loaded from a
 * challenge, signs with an identity file and is written out as bytes, and a second token loaded
 * from those bytes verifies the signature with a public key or an enclosed certificate. The
 * helpers at the top carry that path and the tests combine them. Malformed bodies and size limits
 * are fed in as hand-built byte arrays. The last test also runs openssl through the shell and
 * reconfigures the process's key and certificate stores.
 */
#include "security/auth/token/kivsa_pka_token.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "crypto/security/key/luzo_key_factory.h"
#include "crypto/security/luzo_signature.h"
#include "crypto/security/spec/luzo_key_spec.h"
#include "foundation/rt/exceptions.h"
#include "pki/cert/luzo_certificate_factory.h"
#include "pki/ssh_keygen_keys_test.h"
#include "security/auth/kivsa_auth_exception.h"
#include "security/kivs_cert_store.h"
#include "security/kivs_key_store.h"
#include "testing/kiv_ssh_agent.h"

namespace {

using namespace _kiv::auth::token;
using _kiv::auth::KivsaAuthException;
using kiv_pki_testing::SshKeygenKeys;
using kiv_testing::AgentBytes;
using Bytes = std::vector<uint8_t>;
namespace lr = luzo::_rt;
namespace ls = luzo::security;

// The parsed spec names its own algorithm, so one helper serves RSA, ECDSA and Ed25519 keys; the
// factory can only be created after it.
std::unique_ptr<ls::key::LuzoPublicKey> publicKeyOf(const std::string& name) {
    const std::string text = SshKeygenKeys::get().text(name + ".pub");
    std::unique_ptr<ls::spec::LuzoX509EncodedKeySpec> spec(
        ls::spec::LuzoX509EncodedKeySpec::createInstanceFromPEM(text.data(), text.size()));
    std::unique_ptr<ls::key::LuzoKeyFactory> factory(ls::key::LuzoKeyFactory::createInstance(spec->getAlgorithm()));
    return std::unique_ptr<ls::key::LuzoPublicKey>(factory->createPublic(*spec));
}

// Uses the two-call form of queryResponse: a null buffer gives false, ERROR_ISB_ and the needed
// length, then the second call fills a buffer of that size.
Bytes responseOf(const KivsaPKAToken& token) {
    size_t length = 0;
    int error = 0;
    EXPECT_FALSE(token.queryResponse(nullptr, &length, &error));
    EXPECT_EQ(error, KivsaAuthToken::ERROR_ISB_);
    Bytes out(length);
    EXPECT_TRUE(token.queryResponse(out.data(), &length, &error));
    return out;
}

// createByLoad returns the base type, hence the cast. Exceptions from the load pass through to the
// caller, which the tests of malformed bodies rely on.
std::unique_ptr<KivsaPKAToken> loaded(const Bytes& bytes, size_t* consumed = nullptr) {
    size_t n = 0;
    std::unique_ptr<KivsaAuthToken> token(KivsaAuthToken::createByLoad(bytes.data(), bytes.size(), &n));
    if (consumed) *consumed = n;
    return std::unique_ptr<KivsaPKAToken>(dynamic_cast<KivsaPKAToken*>(token.release()));
}

// The client's token for a challenge, signed with the identity file.
std::unique_ptr<KivsaPKAToken> signedWith(const std::string& file, bool eCurveSignable = true) {
    auto token = loaded({4, 3, 0, 0x80});
    token->resetToMakeResponse();
    token->setECurveKeySignable(eCurveSignable);
    const std::string text = SshKeygenKeys::get().text(file);
    token->setPrivateKeyToSign(text.data(), text.size());
    token->makeResponse("");
    return token;
}

TEST(KivsaPKAToken, IdentityFilesSignWithTheirCodeAndVerifyOnlyWithTheirOwnKey) {
    struct Case {
        const char* name;
        uint8_t code;
    };
    const Case cases[] = {{"rsa", 1}, {"ecdsa256", 3}, {"ecdsa384", 6}, {"ecdsa521", 7}, {"ed25519", 4}};
    for (const Case& c : cases) {
        auto client = signedWith(c.name);
        EXPECT_EQ(client->getAlgorithm(), c.code) << c.name;
        EXPECT_EQ(client->getMessageLength(), 512u);
        EXPECT_EQ(client->getInformation(), "pubkey");
        const Bytes response = responseOf(*client);
        // The fixed part takes 12 bytes, followed by the 512-byte message and the signature; no
        // certificate is enclosed, so nothing else adds to the size.
        EXPECT_EQ(response.size(), 12 + 512 + client->getSignatureLength());
        client->removePrivateKey();
        EXPECT_EQ(client->getPrivateKey(), nullptr);

        // Five signers against five keys give 25 verifications, of which only the 5 with matching
        // names may succeed. Each round loads a fresh token, so no key or result carries over.
        for (const Case& other : cases) {
            size_t consumed = 0;
            auto server = loaded(response, &consumed);
            EXPECT_EQ(consumed, response.size());
            auto key = publicKeyOf(other.name);
            const bool same = std::string(other.name) == c.name;
            EXPECT_EQ(server->verifyResponse(key.get()), same) << c.name << " with " << other.name;
            if (same) {
                // Fatal on null, because the next line dereferences the pointer.
                ASSERT_NE(server->getPublicKey(), nullptr);
                EXPECT_EQ(server->getPublicKey()->getAlgorithm(), key->getAlgorithm());
            }
        }
    }
}

TEST(KivsaPKAToken, EllipticCurveKeysAreRefusedWhenTheServerTakesNone) {
    for (const char* name : {"ecdsa256", "ed25519"}) {
        try {
            signedWith(name, false);
            ADD_FAILURE() << name;
        } catch (const KivsaAuthException& e) {
            ASSERT_TRUE(e.hasCause());
            // The second letter picks the word: "ecdsa256" has a c and gives ECDSA, "ed25519" has
            // a d and gives EdDSA. The text is compared in full, so it must match the thrown
            // message letter for letter.
            const std::string expected = std::string("An ") + (name[1] == 'c' ? "ECDSA" : "EdDSA") +
                                         " key is found for authentication. However, you cannot use it since the "
                                         "server dose not support.";
            EXPECT_EQ(e.getCause().getMessage(), expected);
            EXPECT_NE(dynamic_cast<const _kiv::auth::KivsaUnsupportedAuthKeyException*>(&e.getCause()), nullptr);
        }
    }
    // An RSA key still signs under the same setting, which shows that the refusal depends on the
    // key type.
    EXPECT_EQ(signedWith("rsa", false)->getAlgorithm(), 1);
}

TEST(KivsaPKAToken, ResponseBodiesThatCannotBeReadOrWritten) {
    // Four leading bytes and then seven, one short of the eight that the fixed part of the body
    // takes.
    const Bytes seven = {4, 3, 0, 0x40, 1, 0, 0, 0, 0, 0, 0};
    EXPECT_THROW(loaded(seven), KivsaAuthException);
    // EXPECT_THROW above already fails when nothing is thrown, so this second load only has to
    // compare the message.
    try {
        loaded(seven);
    } catch (const KivsaAuthException& e) {
        EXPECT_EQ(e.getMessage(), "Insufficient length of PKA token.");
    }
    struct Case {
        Bytes bytes;
        const char* message;
    };
    // Bytes 6 to 11, counted from 0, are three big-endian lengths: certificate, message,
    // signature. The first row claims 1 certificate byte and has none, the second claims 2 message
    // bytes and has one, and in the third the message uses up the single 9, leaving nothing for
    // the signature.
    const Case cases[] = {
        {{4, 3, 0, 0x40, 1, 0, 0, 1, 0, 0, 0, 0}, "Insufficient length of PKA token in encoded certificate."},
        {{4, 3, 0, 0x40, 1, 0, 0, 0, 0, 2, 0, 0, 9}, "Insufficient length of PKA token in message."},
        {{4, 3, 0, 0x40, 1, 0, 0, 0, 0, 1, 0, 1, 9}, "Insufficient length of PKA token in signature."},
    };
    for (const Case& c : cases) {
        try {
            loaded(c.bytes);
            ADD_FAILURE() << c.message;
        } catch (const KivsaAuthException& e) {
            EXPECT_EQ(e.getMessage(), c.message);
        }
    }
    // Eight bytes with every length 0 load; with no signature nothing verifies.
    auto empty = loaded({4, 3, 0, 0x40, 1, 0xEE, 0, 0, 0, 0, 0, 0});
    // The temporary key lives until the end of the full expression, so the raw pointer stays valid
    // during the call.
    EXPECT_FALSE(empty->verifyResponse(publicKeyOf("rsa").get()));

    // A code-1 token checked with an EC key is false before any verification.
    auto rsa = loaded(responseOf(*signedWith("rsa")));
    EXPECT_FALSE(rsa->verifyResponse(publicKeyOf("ecdsa256").get()));

    // 65535 bytes of fields are written, 65536 are not.
    auto sized = [](size_t m, size_t s) {
        // For m = 65534 and s = 1 the lengths are written as FF FE and 00 01, high byte first.
        Bytes b = {4, 3, 0, 0x40, 1, 0, 0, 0, uint8_t(m >> 8), uint8_t(m), uint8_t(s >> 8), uint8_t(s)};
        b.resize(b.size() + m + s, 5);
        return loaded(b);
    };
    EXPECT_EQ(responseOf(*sized(65534, 1)).size(), 12u + 65535u);
    // Each length fits its 16-bit field, so the load succeeds; the sum 65535 + 1 = 65536 is
    // refused when the response is queried, even with a null buffer.
    auto over = sized(65535, 1);
    size_t length = 0;
    int error = 0;
    try {
        over->queryResponse(nullptr, &length, &error);
        ADD_FAILURE();
    } catch (const lr::LuzoIllegalStateException& e) {
        EXPECT_EQ(e.getMessage(), "Unexpected length of response.");
    }
    // This token has neither loaded a challenge nor been given a key.
    EXPECT_THROW(KivsaPKAToken().makeResponse(""), lr::LuzoIllegalStateException);
}

// Throwing on a non-zero status ends the test here, before it reads a file the command did not
// produce.
void run(const std::string& command) {
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) throw std::runtime_error(command);
}

TEST(KivsaPKAToken, AClientCertificateVerifiesOnceItsPathValidates) {
    SshKeygenKeys& keys = SshKeygenKeys::get();
    kiv_testing::TempDir tmp;
    // The certificate is made anew on each run, so two days of validity suffice. Its common name,
    // client, is the name the serving side expects below.
    run("openssl req -x509 -new -key '" + keys.path("rsa.pem") + "' -subj /CN=client -days 2 -out '" +
        tmp.file("client.pem") + "'");
    const std::string pem = kiv_testing::TempDir::read(tmp.file("client.pem"));
    std::unique_ptr<ls::cert::LuzoCertificateFactory> factory(ls::cert::LuzoCertificateFactory::createInstance("X.509"));
    std::unique_ptr<ls::cert::LuzoCertificate> certificate(factory->createCertificate(pem.data(), pem.size()));

    auto client = loaded({4, 3, 0, 0x80});
    const std::string text = keys.text("rsa");
    client->setPrivateKeyToSign(text.data(), text.size(), *certificate);
    client->makeResponse("");
    EXPECT_EQ(client->getInformation(), "pubkey cert_encoded");
    const Bytes response = responseOf(*client);

    // Untrusted, the self-signed certificate fails the path validation; once it is a trusted
    // authority of the process, the same answer verifies.
    for (bool trusted : {false, true}) {
        // This test never creates none.pem, so the first round has no authority to trust. The
        // order false, true matters: it leaves the stores trusting the certificate for the checks
        // after the loop.
        const std::string ca = trusted ? tmp.file("client.pem") : tmp.file("none.pem");
        _kiv::security::KivsKeyStore::setup(ca, "");
        _kiv::security::KivsCertStore::setup(ca, "", tmp.file("none.crl"), "");
        auto server = loaded(response);
        server->setParamsToVerify("client", false);
        // With a null key, the public key has to come from the certificate inside the response.
        EXPECT_EQ(server->verifyResponse(nullptr), trusted);
    }
    // The name the serving side expects must be the certificate's.
    auto other = loaded(response);
    // The certificate is trusted by now, so the expected name is all that differs from the round
    // that verified.
    other->setParamsToVerify("someone-else", false);
    EXPECT_FALSE(other->verifyResponse(nullptr));
    // Without a certificate there is nothing to verify by.
    EXPECT_FALSE(loaded(responseOf(*signedWith("rsa")))->verifyResponse(nullptr));
}

}  // namespace
