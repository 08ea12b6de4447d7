/*
 * Checks the wire form and behaviour of authentication tokens: bytes go in through createByLoad,
 * come back out through queryChallenge and queryResponse, and are compared with literal byte
 * lists. Refusals are checked by message text, which messageOf extracts, so the wording of those
 * messages is part of what is pinned here. The wipe test relies on process-wide state: a WipeWatch
 * installs recordWipe as the observer of token storage, and recordWipe appends to one static list.
 * A token's storage must therefore be released while the watch is alive for it to be counted.
 */
#include "security/auth/token/kivsa_auth_token.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/cutil/luzo_base64.h"
#include "foundation/rt/exceptions.h"
#include "security/auth/kivsa_auth_exception.h"
#include "security/auth/token/kivsa_challenge_response_token.h"
#include "security/auth/token/kivsa_encrypted_token.h"
#include "security/auth/token/kivsa_hashed_token.h"
#include "security/auth/token/kivsa_password_token.h"
#include "security/auth/token/kivsa_pka_token.h"
#include "security/auth/token/kivsa_token_bytes.h"

namespace {

using namespace _kiv::auth::token;
using _kiv::auth::KivsaAuthException;
using Bytes = std::vector<uint8_t>;
namespace lr = luzo::_rt;

// Runs body and turns a LuzoException into its message. A body that does not throw gives a marker
// text, so a missing refusal shows up as a failed comparison; an exception of another family is
// not caught and fails the test itself.
std::string messageOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const lr::LuzoException& e) {
        return e.getMessage();
    }
    return "<no exception>";
}

// Wraps the raw pointer at once, since createByLoad hands ownership to its caller.
std::unique_ptr<KivsaAuthToken> loadToken(const Bytes& bytes, size_t* consumed) {
    return std::unique_ptr<KivsaAuthToken>(KivsaAuthToken::createByLoad(bytes.data(), bytes.size(), consumed));
}

// Goes through the writing protocol in both steps: a null buffer must give false, the size and
// ERROR_ISB_, then a buffer of exactly that size must succeed and report the same length. A token
// whose size answer and real output differ fails here, whichever test calls it.
Bytes written(const KivsaAuthToken& token, bool challenge) {
    size_t length = 0;
    int error = KivsaAuthToken::ERROR_OK_;
    EXPECT_FALSE(challenge ? token.queryChallenge(nullptr, &length, &error)
                           : token.queryResponse(nullptr, &length, &error));
    EXPECT_EQ(error, KivsaAuthToken::ERROR_ISB_);
    Bytes out(length);
    size_t capacity = length;
    EXPECT_TRUE(challenge ? token.queryChallenge(out.data(), &capacity, &error)
                          : token.queryResponse(out.data(), &capacity, &error));
    EXPECT_EQ(capacity, length);
    return out;
}

// Regions wiped by token storage while a test watches.
std::vector<Bytes>& wiped() {
    // The observer is a plain function pointer and cannot capture a test's local list, so the
    // regions live in a static that recordWipe and WipeWatch both reach.
    static std::vector<Bytes> regions;
    return regions;
}
void recordWipe(const void* region, size_t size) {
    const auto* p = static_cast<const uint8_t*>(region);
    // The bytes are copied during the call, because the storage behind region is about to be
    // released and cannot be looked at later.
    wiped().emplace_back(p, p + size);
}
// Scope of one observation: the list is emptied before the observer goes in, so regions from an
// earlier test are not counted, and the observer is taken out again when the scope ends.
struct WipeWatch {
    WipeWatch() {
        wiped().clear();
        KivsaTokenBytes::_setWipeObserver(&recordWipe);
    }
    ~WipeWatch() { KivsaTokenBytes::_setWipeObserver(nullptr); }
    // Regions of that size seen, each all zero at the time it was released.
    size_t zeroedOfSize(size_t size) const {
        size_t n = 0;
        for (const Bytes& region : wiped()) {
            // Size is the only way to tell regions apart here, so a test has to pick secrets whose
            // stored lengths differ from each other. A region of the right size with a non-zero
            // byte left in it is not counted.
            if (region.size() == size && std::all_of(region.begin(), region.end(), [](uint8_t b) { return b == 0; }))
                ++n;
        }
        return n;
    }
};

TEST(KivsaAuthToken, CreateByLoadChoosesTheClassByTypeAndRefusesOthers) {
    size_t consumed = 0;
    // Three bytes are one short of the 4-byte header, so the refusal comes before the type is
    // considered.
    EXPECT_EQ(messageOf([&] { loadToken({1, 1, 0}, &consumed); }),
              "Insufficient buffer to parse authentication token.");

    // A non-zero reserved byte is ignored.
    auto plain = loadToken({1, 1, 7, 0x80}, &consumed);
    EXPECT_EQ(consumed, 4u);
    EXPECT_EQ(plain->getTypeName(), "PLAIN");
    EXPECT_EQ(plain->getModule(), 1);
    EXPECT_TRUE(plain->hasFlags(0x80));
    // hasFlags wants every bit of the mask: 0x80 & 0xC0 is 0x80, not 0xC0, so a challenge does not
    // pass for both flags together.
    EXPECT_FALSE(plain->hasFlags(0xC0));

    // The values just outside the known types 1 to 5, and the largest a byte can hold.
    for (uint8_t type : {0, 6, 255}) {
        EXPECT_EQ(messageOf([&] { loadToken({type, 1, 0, 0x80}, &consumed); }),
                  "Unexpected type of authentication token was found.")
            << int(type);
    }

    // One loadable challenge with its expected name and size, and whether writing it as a
    // challenge gives back the same bytes.
    struct Case {
        Bytes bytes;
        const char* name;
        size_t consumed;
        bool sameWhenWritten;
    };
    // Header, kind 1, a zero byte and the 16-bit length 32; the resize then adds 32 bytes of 0xAB
    // as the nonce, 8 + 32 = 40 in all.
    Bytes kindDigest = {5, 9, 0, 0x80, 1, 0, 0, 32};
    kindDigest.resize(40, 0xAB);
    const Case cases[] = {
        {{2, 5, 0, 0x80, 2, 0, 0, 0}, "HASHED", 8, true},
        {{3, 1, 0, 0x80, 1, 1, 0, 0}, "ENCRYPTED", 8, true},
        {{4, 3, 0, 0x80}, "PKA", 4, true},
        // The client keeps a loaded nonce apart from the data it answers with.
        {kindDigest, "KIND_DIGEST", 40, false},
    };
    for (const Case& c : cases) {
        auto token = loadToken(c.bytes, &consumed);
        EXPECT_EQ(token->getTypeName(), c.name);
        EXPECT_EQ(consumed, c.consumed) << c.name;
        // Written back as a challenge, the token is the same bytes (the reserved byte as 0).
        if (c.sameWhenWritten) {
            // The KIND_DIGEST case is left out because load moves its 32 bytes from the data to
            // the nonce, so the token would be written with a data length of 0.
            EXPECT_EQ(written(*token, true), c.bytes) << c.name;
        }
    }
}

// Tokens follow each other with no count or separator, so the consumed size is the only thing that
// finds the next one: the first takes 4 bytes, the second 8, and the loop ends at offset 12.
TEST(KivsaAuthToken, AChallengeBlockReadsTokenByToken) {
    const Bytes block = {1, 1, 0, 0x80, 2, 5, 0, 0x80, 2, 0, 0, 0};
    size_t offset = 0;
    std::vector<std::string> names;
    std::vector<size_t> sizes;
    while (offset < block.size()) {
        size_t consumed = 0;
        std::unique_ptr<KivsaAuthToken> token(
            KivsaAuthToken::createByLoad(block.data() + offset, block.size() - offset, &consumed));
        names.push_back(token->getTypeName());
        sizes.push_back(consumed);
        offset += consumed;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"PLAIN", "HASHED"}));
    EXPECT_EQ(sizes, (std::vector<size_t>{4, 8}));
}

// Covers both ways a size is asked for, with a null buffer and with one that is a byte short, and
// then the exact fit. The length is set again before each call, since the call before has
// overwritten it.
TEST(KivsaAuthToken, QueryIntoNullOrShortBufferGivesTheSize) {
    KivsaHashedToken token(KivsaHashedToken::ALG_SHA256_);
    size_t length = 0;
    int error = 0;
    EXPECT_FALSE(token.queryChallenge(nullptr, &length, &error));
    EXPECT_EQ(length, 8u);
    EXPECT_EQ(error, KivsaAuthToken::ERROR_ISB_);
    // One byte less than the 8 needed: a 4-byte header and a 4-byte body.
    Bytes buffer(7);
    length = buffer.size();
    error = 0;
    EXPECT_FALSE(token.queryChallenge(buffer.data(), &length, &error));
    EXPECT_EQ(length, 8u);
    EXPECT_EQ(error, KivsaAuthToken::ERROR_ISB_);
    buffer.resize(8);
    length = 8;
    EXPECT_TRUE(token.queryChallenge(buffer.data(), &length, &error));
    // Type 2, module 0, the zero byte, the challenge flag, then algorithm 1 and three zero bytes.
    EXPECT_EQ(buffer, (Bytes{2, 0, 0, 0x80, 1, 0, 0, 0}));
}

// A clone must keep the derived class, not be cut down to KivsaAuthException, and the text of
// what() must carry the name of the class actually thrown.
TEST(KivsaAuthException, TypeNamesAndClones) {
    _kiv::auth::KivsaUnsupportedAuthKeyException e("c", 1, "m");
    std::unique_ptr<KivsaAuthException> clone(e.createClone());
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(dynamic_cast<_kiv::auth::KivsaUnsupportedAuthKeyException*>(clone.get()), nullptr);
    EXPECT_NE(std::string(clone->what()).find("_kiv::auth::KivsaUnsupportedAuthKeyException"), std::string::npos);
    EXPECT_NE(std::string(KivsaAuthException("c", 1).what()).find("_kiv::auth::KivsaAuthException"),
              std::string::npos);
}

TEST(KivsaPasswordToken, ResponseIsReadAndWrittenWithItsLength) {
    size_t consumed = 0;
    // The body is a 16-bit length, here 0 and 3, and then the password without a terminator: 4 + 2
    // + 3 = 9 bytes.
    auto token = loadToken({1, 1, 0, 0x40, 0, 3, 'a', 'b', 'c'}, &consumed);
    EXPECT_EQ(consumed, 9u);
    auto* plain = dynamic_cast<KivsaPasswordToken*>(token.get());
    ASSERT_NE(plain, nullptr);
    EXPECT_STREQ(plain->getPassword(), "abc");
    EXPECT_EQ(written(*plain, false), (Bytes{1, 1, 0, 0x40, 0, 3, 'a', 'b', 'c'}));
    std::string abc = "abc";
    std::string abd = "abd";
    EXPECT_TRUE(plain->verifyResponse(abc.data()));
    EXPECT_FALSE(plain->verifyResponse(abd.data()));
    // A null expected value and a token that holds no password both give false and do not throw.
    EXPECT_FALSE(plain->verifyResponse(nullptr));
    EXPECT_FALSE(KivsaPasswordToken().verifyResponse(abc.data()));

    // A token whose flags byte is 0 is a response too; a zero byte ends the password.
    token = loadToken({1, 1, 0, 0, 0, 3, 'x', 0, 'y'}, &consumed);
    EXPECT_STREQ(dynamic_cast<KivsaPasswordToken&>(*token).getPassword(), "x");

    // The first input announces 3 characters and carries 2; the second ends in the middle of the
    // length field. Both end in the same message.
    for (const Bytes& cut : {Bytes{1, 1, 0, 0x40, 0, 3, 'a', 'b'}, Bytes{1, 1, 0, 0x40, 0}}) {
        EXPECT_EQ(messageOf([&] { loadToken(cut, &consumed); }), "Insufficient length of password token.");
    }
}

// The length field has 16 bits, so 65535 is the longest password that can be written, in 6 + 65535
// bytes. makeResponse itself accepts one character more; the refusal comes on writing, even when
// only the size is asked for.
TEST(KivsaPasswordToken, TooLongAPasswordIsRefusedWhenWritten) {
    KivsaPasswordToken token;
    token.makeResponse(std::string(65535, 'p'));
    EXPECT_EQ(written(token, false).size(), 6u + 65535u);
    token.makeResponse(std::string(65536, 'p'));
    size_t length = 0;
    int error = 0;
    EXPECT_EQ(messageOf([&] { token.queryResponse(nullptr, &length, &error); }), "Unexpected length of response.");
}

// Counts wipes by size: 24 bytes for the long password and 6 for "other" with its terminator. The
// clone has storage of its own, so its 24 bytes are wiped separately, which takes the count from 1
// to 2.
TEST(KivsaPasswordToken, PasswordsAreWipedWhenReplacedResetClonedOrDestroyed) {
    WipeWatch watch;
    {
        KivsaPasswordToken token;
        token.makeResponse("password-of-23-letters!");  // 24 bytes with its terminator
        std::unique_ptr<KivsaPasswordToken> clone(token.createClone());
        token.makeResponse("other");                     // replaced: one wipe
        token.resetToMakeResponse();                     // the "other" text
        EXPECT_EQ(watch.zeroedOfSize(24), 1u);
        clone.reset();                                   // the clone's copy
        EXPECT_EQ(watch.zeroedOfSize(24), 2u);
        EXPECT_EQ(watch.zeroedOfSize(6), 1u);
        EXPECT_EQ(token.getInformation(), "");
    }
}

TEST(KivsaHashedToken, ChallengeAndResponseWireForms) {
    size_t consumed = 0;
    auto token = loadToken({2, 5, 0, 0x80, 2, 0, 0, 0}, &consumed);
    auto& hashed = dynamic_cast<KivsaHashedToken&>(*token);
    EXPECT_EQ(hashed.getAlgorithm(), KivsaHashedToken::ALG_SHA512_);
    EXPECT_EQ(hashed.getModule(), 5);
    EXPECT_EQ(consumed, 8u);
    // Algorithm 2 is loaded from a challenge without complaint, but making a response from a plain
    // pass-phrase with it is refused.
    EXPECT_EQ(messageOf([&] { hashed.makeResponse("secret"); }), "Unknown digest algorithm is set.");

    // The pass-phrase form on SHA-256: 32 bytes of SHA-256, the second body byte 0.
    auto sha = loadToken({2, 1, 0, 0x80, 1, 9, 0, 0}, &consumed);
    sha->makeResponse("secret");
    const Bytes response = written(*sha, false);
    ASSERT_EQ(response.size(), 40u);
    // Flag 0x40 marks the response; the last two bytes are the 16-bit hash length, 32, which gives
    // 8 + 32 = 40 bytes.
    EXPECT_EQ(Bytes(response.begin(), response.begin() + 8), (Bytes{2, 1, 0, 0x40, 1, 0, 0, 32}));
    uint8_t expected[32];
    SHA256(reinterpret_cast<const uint8_t*>("secret"), 6, expected);
    EXPECT_EQ(Bytes(response.begin() + 8, response.end()), Bytes(expected, expected + 32));

    // Read back on the serving side.
    auto back = loadToken(response, &consumed);
    EXPECT_EQ(consumed, 40u);
    auto& read = dynamic_cast<KivsaHashedToken&>(*back);
    EXPECT_EQ(Bytes(read.getHash(), read.getHash() + read.getLength()), Bytes(expected, expected + 32));
    EXPECT_FALSE(read.verifyResponse(nullptr));

    // Seven bytes stop inside the length field; the next input has a whole header that announces 2
    // bytes of hash and carries 1. The two cuts have different messages.
    EXPECT_EQ(messageOf([&] { loadToken({2, 1, 0, 0x40, 1, 0, 0}, &consumed); }),
              "Insufficient buffer length to read trailing header of authentication token.");
    EXPECT_EQ(messageOf([&] { loadToken({2, 1, 0, 0x40, 1, 0, 0, 2, 9}, &consumed); }),
              "Insufficient buffer length to read trailing payload of authentication token.");
}

// Encodes in two calls: the first, with a null output, gives the size in n, the second takes n as
// the capacity, and out is then cut to the length left in n.
std::string urlBase64(const Bytes& bytes) {
    size_t n = 0;
    Luzo_base64_encode(bytes.data(), bytes.size(), nullptr, &n, 1);
    std::string out(n, '\0');
    Luzo_base64_encode(bytes.data(), bytes.size(), out.data(), &n, 1);
    out.resize(n);
    return out;
}

TEST(KivsaHashedToken, AReadyMadeHashMustBeURLSafeBase64OfTheAlgorithmsLength) {
    Bytes hash64(64);
    // The bytes start F8 F9 FA FB FC FD, which encode to "-Pn6-_z9", so both characters that
    // differ from standard Base64 are present.
    for (size_t i = 0; i < hash64.size(); ++i) hash64[i] = static_cast<uint8_t>(0xF8 + i);  // "-" and "_" appear
    const std::string phrase = urlBase64(hash64);
    ASSERT_NE(phrase.find_first_of("-_"), std::string::npos);

    KivsaHashedToken sha512(KivsaHashedToken::ALG_SHA512_);
    sha512.setOptionsToMakeResponse(true, KivsaHashedToken::ENC_BASE64_);
    sha512.makeResponse(phrase);
    EXPECT_EQ(Bytes(sha512.getHash(), sha512.getHash() + sha512.getLength()), hash64);

    // Three refusals: the same hash in the standard alphabet, a well-formed text that decodes to
    // 32 bytes where SHA-512 needs 64, and characters outside the alphabet.
    std::string standard = phrase;
    for (char& c : standard) c = c == '-' ? '+' : c == '_' ? '/' : c;
    const std::string short32 = urlBase64(Bytes(32, 1));
    for (const std::string& bad : {standard, short32, std::string("!!!!")}) {
        EXPECT_THROW(sha512.makeResponse(bad), lr::LuzoIllegalArgumentException) << bad;
    }

    // The hex encoding is refused for a ready-made hash. With the first argument false the same
    // value is accepted but not kept, and the encoding reads back as 0.
    EXPECT_THROW(sha512.setOptionsToMakeResponse(true, KivsaHashedToken::ENC_HEX_), lr::LuzoIllegalArgumentException);
    sha512.setOptionsToMakeResponse(false, KivsaHashedToken::ENC_HEX_);
    EXPECT_EQ(sha512.getEncoding(), 0);
}

TEST(KivsaHashedToken, ResultIsOwnedAndHandedBack) {
    // Reports its deletion through a pointer to a flag outside, which can still be read once the
    // object is gone.
    struct Result : KivsaAuthTokenResult {
        bool* deleted;
        explicit Result(bool* d) : deleted(d) {}
        ~Result() override { *deleted = true; }
    };
    bool deleted = false;
    {
        KivsaHashedToken token(1);
        EXPECT_THROW(token.setResult(nullptr), lr::LuzoNullPointerException);
        token.setResult(new Result(&deleted));
        std::unique_ptr<KivsaHashedToken> clone(token.createClone());
        // The result stays with the original token; a clone starts without one, so it is not
        // deleted twice.
        EXPECT_EQ(clone->takeResult(), nullptr);
    }
    // Checked after the block, when the token's destructor has run without takeResult having been
    // called.
    EXPECT_TRUE(deleted);
}

}  // namespace
