#include "security/auth/token/kivsa_encrypted_token.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "security/auth/kivsa_auth_exception.h"
#include "security/auth/token/kivsa_challenge_response_token.h"
#include "security/auth/token/kivsa_token_bytes.h"

namespace {

using namespace _kiv::auth::token;
using _kiv::auth::KivsaAuthException;
using Bytes = std::vector<uint8_t>;
namespace lr = luzo::_rt;

std::string messageOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const lr::LuzoException& e) {
        return e.getMessage();
    }
    return "<no exception>";
}

// Stands in for the session's protected key manager: hands out a known key.
class KeyResolver : public KivsaTokenDecryptionKeyResolver {
public:
    explicit KeyResolver(Bytes key) : key_(std::move(key)) {}
    size_t queryTokenDecryptionKey(void* buffer, size_t length) override {
        if (buffer == nullptr || length < key_.size()) {
            throw lr::LuzoInsufficientBufferException("KeyResolver", __LINE__, key_.size());
        }
        std::memcpy(buffer, key_.data(), key_.size());
        return key_.size();
    }

private:
    Bytes key_;
};

Bytes sessionKey(size_t n = 64) {
    Bytes key(n);
    for (size_t i = 0; i < n; ++i) key[i] = static_cast<uint8_t>(i * 7 + 3);
    return key;
}

Bytes written(const KivsaAuthToken& token, bool challenge) {
    size_t length = 0;
    int error = 0;
    challenge ? token.queryChallenge(nullptr, &length, &error) : token.queryResponse(nullptr, &length, &error);
    Bytes out(length);
    EXPECT_TRUE(challenge ? token.queryChallenge(out.data(), &length, &error)
                          : token.queryResponse(out.data(), &length, &error));
    return out;
}

// The client's answer to the serving side's challenge, as bytes.
Bytes answer(const std::string& password, const Bytes& key) {
    KivsaEncryptedToken server(1, 1);
    const Bytes challenge = written(server, true);
    size_t consumed = 0;
    std::unique_ptr<KivsaAuthToken> client(KivsaAuthToken::createByLoad(challenge.data(), challenge.size(), &consumed));
    EXPECT_EQ(consumed, 8u);
    auto& encrypted = dynamic_cast<KivsaEncryptedToken&>(*client);
    encrypted.resetToMakeResponse();
    encrypted.setKeyToEncrypt(key.data(), key.size());
    encrypted.makeResponse(password);
    return written(encrypted, false);
}

std::unique_ptr<KivsaEncryptedToken> received(const Bytes& response, size_t* consumed = nullptr) {
    size_t n = 0;
    std::unique_ptr<KivsaAuthToken> token(KivsaAuthToken::createByLoad(response.data(), response.size(), &n));
    if (consumed) *consumed = n;
    return std::unique_ptr<KivsaEncryptedToken>(dynamic_cast<KivsaEncryptedToken*>(token.release()));
}

TEST(KivsaEncryptedToken, TheServingSideRecoversThePasswordThroughTheResolver) {
    struct Case {
        std::string password;
        size_t encryptedLength;
    };
    for (const Case& c : {Case{"hello", 32}, Case{"", 32}, Case{std::string(16, 'k'), 48}}) {
        const Bytes response = answer(c.password, sessionKey());
        // 4 header, 8 fixed, E, the 32-byte nonce and the 32-byte digest.
        EXPECT_EQ(response.size(), 12 + c.encryptedLength + 32 + 32);
        EXPECT_EQ(response[3], 0x40);
        size_t consumed = 0;
        auto token = received(response, &consumed);
        EXPECT_EQ(consumed, response.size());
        EXPECT_EQ(token->getLength(), c.encryptedLength);
        KeyResolver resolver(sessionKey());
        token->setKeyResolverToDecrypt(&resolver);
        EXPECT_TRUE(token->verifyResponse(nullptr));
        ASSERT_NE(token->getPassword(), nullptr);
        EXPECT_EQ(std::string(token->getPassword()), c.password);
        EXPECT_EQ(token->getInformation(), "");
    }
}

TEST(KivsaEncryptedToken, TheDigestBindsNonceKeyAndPassword) {
    const Bytes key = sessionKey();
    const Bytes response = answer("pw", key);
    auto token = received(response);
    Bytes data(token->getNonce(), token->getNonce() + 32);
    data.insert(data.end(), key.begin(), key.begin() + 32);
    data.insert(data.end(), {'p', 'w'});
    uint8_t digest[32];
    SHA256(data.data(), data.size(), digest);
    EXPECT_EQ(Bytes(response.end() - 32, response.end()), Bytes(digest, digest + 32));

    // Two answers share nothing but their lengths.
    const Bytes again = answer("pw", key);
    ASSERT_EQ(again.size(), response.size());
    EXPECT_NE(Bytes(again.begin() + 12, again.begin() + 28), Bytes(response.begin() + 12, response.begin() + 28));
    EXPECT_NE(Bytes(again.end() - 64, again.end()), Bytes(response.end() - 64, response.end()));
}

TEST(KivsaEncryptedToken, AnyChangedByteOfTheAnswerFailsIt) {
    const Bytes response = answer("correct horse battery", sessionKey());
    const size_t e = static_cast<size_t>(response[10]) << 8 | response[11];
    // Initial vector, cipher text, nonce, digest.
    for (size_t at : {size_t(12), size_t(12 + 16), size_t(12 + e - 1), size_t(12 + e), size_t(12 + e + 31),
                      response.size() - 32, response.size() - 1}) {
        Bytes changed = response;
        changed[at] ^= 0x01;
        auto token = received(changed);
        KeyResolver resolver(sessionKey());
        token->setKeyResolverToDecrypt(&resolver);
        bool accepted = true;
        try {
            accepted = token->verifyResponse(nullptr);
        } catch (const KivsaAuthException&) {
            accepted = false;
        }
        EXPECT_FALSE(accepted) << at;
    }
    // Under another key it fails too.
    auto token = received(response);
    Bytes other = sessionKey();
    other[0] ^= 1;
    KeyResolver resolver(other);
    token->setKeyResolverToDecrypt(&resolver);
    bool accepted = true;
    try {
        accepted = token->verifyResponse(nullptr);
    } catch (const KivsaAuthException&) {
        accepted = false;
    }
    EXPECT_FALSE(accepted);
}

TEST(KivsaEncryptedToken, RefusalsWhenMakingAndVerifying) {
    KivsaEncryptedToken token(1, 1);
    EXPECT_THROW(token.makeResponse("x"), lr::LuzoIllegalStateException);  // no key yet
    const Bytes key31 = sessionKey(31);
    token.setKeyToEncrypt(key31.data(), key31.size());
    EXPECT_EQ(messageOf([&] { token.makeResponse("x"); }), "Key length is insufficient for an encrypted token.");

    KivsaEncryptedToken aes128(2, 1);
    const Bytes key = sessionKey();
    aes128.setKeyToEncrypt(key.data(), key.size());
    EXPECT_EQ(messageOf([&] { aes128.makeResponse("x"); }),
              "Encryption algorithm is not AES256/CBC/PKCS5Padding or the digest algorithm is not SHA256 for an "
              "encrypted token.");

    // The encrypted length travels in 16 bits: 65503 bytes fit (E = 65520), 65504 do not.
    KivsaEncryptedToken longest(1, 1);
    longest.setKeyToEncrypt(key.data(), key.size());
    longest.makeResponse(std::string(65503, 'a'));
    EXPECT_EQ(longest.getLength(), 65520u);
    EXPECT_EQ(messageOf([&] { longest.makeResponse(std::string(65504, 'a')); }), "Unexpected length of response.");

    auto answered = received(answer("pw", key));
    EXPECT_THROW(answered->verifyResponse(nullptr), KivsaAuthException);  // no resolver
    KeyResolver shortKey(sessionKey(31));
    answered->setKeyResolverToDecrypt(&shortKey);
    EXPECT_EQ(messageOf([&] { answered->verifyResponse(nullptr); }),
              "Key length is insufficient for an encrypted token.");
}

TEST(KivsaEncryptedToken, ResponsesThatCannotBeRead) {
    Bytes response = answer("pw", sessionKey());
    size_t consumed = 0;
    auto load = [&](const Bytes& bytes) { return received(bytes, &consumed); };

    Bytes e15 = response;
    e15[11] = 15;
    e15[10] = 0;
    EXPECT_EQ(messageOf([&] { load(e15); }), "Insufficient length of an encrypted data less than a block size.");
    Bytes digest2 = response;
    digest2[5] = 2;
    EXPECT_EQ(messageOf([&] { load(digest2); }), "Unknown digest algorithm for token.");
    EXPECT_EQ(messageOf([&] { load(Bytes(response.begin(), response.end() - 1)); }),
              "Insufficient buffer length to read trailing payload of authentication token.");
    EXPECT_EQ(messageOf([&] { load(Bytes(response.begin(), response.begin() + 11)); }),
              "Insufficient buffer length to read trailing header of authentication token.");
    EXPECT_EQ(messageOf([&] { load({3, 1, 0, 0x80, 1, 1, 0}); }),
              "Insufficient buffer length to read trailing header of authentication token.");
    // A challenge offering another cipher is read without complaint.
    auto other = load({3, 1, 0, 0x80, 2, 1, 0, 0});
    EXPECT_EQ(other->getAlgorithm(), 2);
}

TEST(KivsaEncryptedToken, KeyAndPasswordAreWipedAndNeverCloned) {
    struct Watch {
        static std::vector<size_t>& sizes() {
            static std::vector<size_t> s;
            return s;
        }
        static void observe(const void* region, size_t size) {
            const auto* p = static_cast<const uint8_t*>(region);
            if (std::all_of(p, p + size, [](uint8_t b) { return b == 0; })) sizes().push_back(size);
        }
    };
    Watch::sizes().clear();
    KivsaTokenBytes::_setWipeObserver(&Watch::observe);
    {
        const Bytes key = sessionKey(77);
        KivsaEncryptedToken token(1, 1);
        token.setKeyToEncrypt(key.data(), key.size());
        token.makeResponse("pw");
        std::unique_ptr<KivsaEncryptedToken> clone(token.createClone());
        const Bytes again = written(*clone, false);
        EXPECT_EQ(again, written(token, false));
        EXPECT_THROW(clone->makeResponse("pw"), lr::LuzoIllegalStateException);  // the key stayed behind
        token.setKeyToEncrypt(key.data(), 40);  // the 77-byte key is wiped when replaced
        EXPECT_EQ(std::count(Watch::sizes().begin(), Watch::sizes().end(), 77u), 1);
    }
    KivsaTokenBytes::_setWipeObserver(nullptr);
    EXPECT_EQ(std::count(Watch::sizes().begin(), Watch::sizes().end(), 40u), 1);
}

TEST(KivsaSimpleKindDigestToken, ChallengeLoadsItsNonceAndTheAnswerVerifiesOnlyForTheSameInputs) {
    KivsaSimpleKindDigestToken server(true);
    server.setModule(1);
    const Bytes challenge = written(server, true);
    ASSERT_EQ(challenge.size(), 40u);
    EXPECT_EQ(Bytes(challenge.begin(), challenge.begin() + 8), (Bytes{5, 1, 0, 0x80, 1, 0, 0, 32}));
    const Bytes nonce(challenge.begin() + 8, challenge.end());

    auto respond = [&](const std::string& user, const std::string& password) {
        size_t consumed = 0;
        std::unique_ptr<KivsaAuthToken> token(
            KivsaAuthToken::createByLoad(challenge.data(), challenge.size(), &consumed));
        EXPECT_EQ(consumed, 40u);
        auto& client = dynamic_cast<KivsaSimpleKindDigestToken&>(*token);
        EXPECT_EQ(client.getDataLength(), 0u);
        client.resetToMakeResponse();
        client.setUsername(user);
        client.makeResponse(password);
        return written(client, false);
    };
    const Bytes response = respond("alice", "pw");
    ASSERT_EQ(response.size(), 40u);
    EXPECT_EQ(response[3], 0x40);

    // SHA-256(nonce ":" SHA-256("alice" ":" SHA-256("pw"))), computed here on its own.
    uint8_t pd[32], ha1[32], expected[32];
    SHA256(reinterpret_cast<const uint8_t*>("pw"), 2, pd);
    Bytes a = {'a', 'l', 'i', 'c', 'e', ':'};
    a.insert(a.end(), pd, pd + 32);
    SHA256(a.data(), a.size(), ha1);
    Bytes b = nonce;
    b.push_back(':');
    b.insert(b.end(), ha1, ha1 + 32);
    SHA256(b.data(), b.size(), expected);
    EXPECT_EQ(Bytes(response.begin() + 8, response.end()), Bytes(expected, expected + 32));

    auto verify = [&](const Bytes& answer, const KivsaSimpleKindDigestToken& challengeToken) {
        size_t consumed = 0;
        std::unique_ptr<KivsaAuthToken> token(KivsaAuthToken::createByLoad(answer.data(), answer.size(), &consumed));
        auto& check = dynamic_cast<KivsaSimpleKindDigestToken&>(*token);
        check.setNonce(challengeToken);
        check.setUsername("alice");
        check.setPasswordDigest(pd, sizeof(pd));
        return check.verifyResponse(nullptr);
    };
    EXPECT_TRUE(verify(response, server));
    EXPECT_FALSE(verify(respond("alicf", "pw"), server));
    EXPECT_FALSE(verify(respond("alice", "pX"), server));
    EXPECT_FALSE(verify(response, KivsaSimpleKindDigestToken(true)));  // another nonce
}

TEST(KivsaSimpleKindDigestToken, RefusalsWhenReadingAndAnswering) {
    size_t consumed = 0;
    auto load = [&](const Bytes& bytes) {
        std::unique_ptr<KivsaAuthToken>(KivsaAuthToken::createByLoad(bytes.data(), bytes.size(), &consumed));
    };
    EXPECT_EQ(messageOf([&] { load({5, 1, 0, 0x80, 2, 0, 0, 0}); }),
              "Unexpected type of challenge response token was found.");
    EXPECT_EQ(messageOf([&] { load({5, 1, 0, 0x80}); }),
              "Insufficient buffer length to read trailing header of authentication token.");
    Bytes cut = {5, 1, 0, 0x80, 1, 0, 0, 33};
    cut.resize(8 + 32, 1);
    EXPECT_EQ(messageOf([&] { load(cut); }),
              "Insufficient buffer length to read trailing payload of authentication token.");

    const Bytes full = [] {
        Bytes b = {5, 1, 0, 0x80, 1, 0, 0, 32};
        b.resize(40, 9);
        return b;
    }();
    std::unique_ptr<KivsaAuthToken> token(KivsaAuthToken::createByLoad(full.data(), full.size(), &consumed));
    EXPECT_EQ(messageOf([&] { token->makeResponse("pw"); }),
              "User name is empty in calculating hash for making response or validating it.");
    const Bytes empty = {5, 1, 0, 0x80, 1, 0, 0, 0};
    std::unique_ptr<KivsaAuthToken> noNonce(KivsaAuthToken::createByLoad(empty.data(), empty.size(), &consumed));
    dynamic_cast<KivsaSimpleKindDigestToken&>(*noNonce).setUsername("alice");
    EXPECT_EQ(messageOf([&] { noNonce->makeResponse("pw"); }),
              "Nonce is null or zero-length on a simple digest token in making response.");

    struct Trimmable : KivsaSimpleKindDigestToken {
        using KivsaSimpleKindDigestToken::KivsaSimpleKindDigestToken;
        void trim(uint16_t n) { _trimData(n); }
    } trimmable(true);
    trimmable.trim(16);
    EXPECT_EQ(trimmable.getDataLength(), 16u);
    EXPECT_THROW(trimmable.trim(17), lr::LuzoIllegalArgumentException);
}

}  // namespace
