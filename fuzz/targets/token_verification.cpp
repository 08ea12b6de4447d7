// The serving side's checks of the tokens a client answers at login with, as its authentication
// back end runs them: password, hashed, encrypted under the session's data encryption key, and
// the digest challenge-response. The first byte picks the case:
//   even: the rest is the client's answer, tokens one after the other, each checked against the
//         fixed password, key and challenge; a refusal is the runtime's exception;
//   odd:  the rest is a password; the serving side's challenges, answered with it by the
//         client's own steps, must be accepted (the encrypted one giving the password back), and
//         with one bit of an answer's secret part flipped must not be.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "fuzz/kiv_fuzz_fixed_keys.h"
#include "security/auth/token/kivsa_auth_token.h"
#include "security/auth/token/kivsa_challenge_response_token.h"
#include "security/auth/token/kivsa_encrypted_token.h"
#include "security/auth/token/kivsa_token_decryption_key_resolver.h"
#include "security/kivs_utility.h"

namespace tk = _kiv::auth::token;
namespace lr = luzo::_rt;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr const char* CLAZZ = "kiv_fuzz::token_verification";
constexpr const char* PASSWORD = "s3cret";
constexpr const char* USER = "alice";
constexpr size_t TOKEN_HEADER = 4;
constexpr size_t DIGEST = 32;

class FixedKey : public tk::KivsaTokenDecryptionKeyResolver {
public:
    size_t queryTokenDecryptionKey(void* buffer, size_t length) override {
        if (buffer == nullptr || length < sizeof(kiv_fuzz::FIXED_SESSION_KEY)) {
            throw lr::LuzoInsufficientBufferException(CLAZZ, __LINE__, sizeof(kiv_fuzz::FIXED_SESSION_KEY));
        }
        std::memcpy(buffer, kiv_fuzz::FIXED_SESSION_KEY, sizeof(kiv_fuzz::FIXED_SESSION_KEY));
        return sizeof(kiv_fuzz::FIXED_SESSION_KEY);
    }
};

// A digest challenge-response token's wire form carrying the fixed nonce.
Bytes nonceToken(uint8_t flags) {
    Bytes wire = {tk::KivsaAuthToken::TYPE_CHRESP_, 1, 0, flags,
                  tk::KivsaChallengeResponseToken::CHRESP_SIMPLE_KIND_DIGEST_, 0, 0, 32};
    for (uint8_t i = 0; i < 32; ++i) {
        wire.push_back(static_cast<uint8_t>(0xA0 + i));
    }
    return wire;
}

std::unique_ptr<tk::KivsaAuthToken> load(const Bytes& wire, size_t* consumed = nullptr) {
    size_t taken = 0;
    std::unique_ptr<tk::KivsaAuthToken> token(tk::KivsaAuthToken::createByLoad(wire.data(), wire.size(), &taken));
    if (taken == 0 || taken > wire.size()) __builtin_trap();
    if (consumed != nullptr) {
        *consumed = taken;
    }
    return token;
}

Bytes response(const tk::KivsaAuthToken& token) {
    size_t length = 0;
    int error = 0;
    token.queryResponse(nullptr, &length, &error);
    Bytes out(length);
    if (!token.queryResponse(out.data(), &length, &error)) __builtin_trap();
    out.resize(length);
    return out;
}

// The serving side's verdict on the token for the fixed user with the given password.
bool verify(tk::KivsaAuthToken& token, const std::string& password, std::string* decrypted = nullptr) {
    static FixedKey key;
    switch (token.getType()) {
    case tk::KivsaAuthToken::TYPE_PASSWORD_:
        return token.verifyResponse(const_cast<char*>(password.c_str()));
    case tk::KivsaAuthToken::TYPE_HASHED_:
        if (token.verifyResponse(nullptr)) __builtin_trap();  // the serving side compares the hash itself
        return false;
    case tk::KivsaAuthToken::TYPE_ENCRYPTED_: {
        auto& encrypted = dynamic_cast<tk::KivsaEncryptedToken&>(token);
        encrypted.setKeyResolverToDecrypt(&key);
        const bool accepted = encrypted.verifyResponse(nullptr);
        if (accepted && encrypted.getPassword() == nullptr) __builtin_trap();
        if (accepted && decrypted != nullptr) {
            *decrypted = encrypted.getPassword();
        }
        return accepted;
    }
    case tk::KivsaAuthToken::TYPE_CHRESP_: {
        auto* digest = dynamic_cast<tk::KivsaSimpleKindDigestToken*>(&token);
        if (digest == nullptr) {
            return false;
        }
        // What the serving side keeps of the challenge it sent: the nonce as its data.
        const std::unique_ptr<tk::KivsaAuthToken> sent = load(nonceToken(tk::KivsaAuthToken::FLAGS_RESPONSE_));
        digest->setNonce(dynamic_cast<tk::KivsaSimpleKindDigestToken&>(*sent));
        digest->setUsername(USER);
        Bytes pd(DIGEST);
        _kiv::security::KivsUtility::calculateDigest("SHA-256", password.data(), password.size(), pd.data(),
                                                     pd.size());
        digest->setPasswordDigest(pd.data(), pd.size());
        return digest->verifyResponse(nullptr);
    }
    default:
        return false;
    }
}

// The client's answer to one challenge with the password.
Bytes answer(const Bytes& challenge, const std::string& password) {
    std::unique_ptr<tk::KivsaAuthToken> token = load(challenge);
    if (token->getType() == tk::KivsaAuthToken::TYPE_ENCRYPTED_) {
        dynamic_cast<tk::KivsaEncryptedToken&>(*token).setKeyToEncrypt(kiv_fuzz::FIXED_SESSION_KEY,
                                                                         sizeof(kiv_fuzz::FIXED_SESSION_KEY));
    } else if (token->getType() == tk::KivsaAuthToken::TYPE_CHRESP_) {
        dynamic_cast<tk::KivsaSimpleKindDigestToken&>(*token).setUsername(USER);
    }
    token->makeResponse(password);
    return response(*token);
}

void roundTrip(const std::string& password, size_t flip) {
    // Plain, encrypted (cipher 1, digest 1) and digest challenges, as the serving side sends them.
    const Bytes challenges[] = {
        {tk::KivsaAuthToken::TYPE_PASSWORD_, 1, 0, tk::KivsaAuthToken::FLAGS_CHALLENGE_},
        {tk::KivsaAuthToken::TYPE_ENCRYPTED_, 1, 0, tk::KivsaAuthToken::FLAGS_CHALLENGE_, 1, 1, 0, 0},
        nonceToken(tk::KivsaAuthToken::FLAGS_CHALLENGE_),
    };
    for (const Bytes& challenge : challenges) {
        Bytes wire;
        try {
            wire = answer(challenge, password);
        } catch (const lr::LuzoException&) {
            continue;  // a password the client cannot send (too long for its token)
        }
        std::string decrypted;
        std::unique_ptr<tk::KivsaAuthToken> token = load(wire);
        if (!verify(*token, password, &decrypted)) __builtin_trap();
        if (token->getType() == tk::KivsaAuthToken::TYPE_ENCRYPTED_ && decrypted != password) __builtin_trap();
        // The secret part: the password's bytes, the encrypted block with nonce and digest, or the
        // digest answer; the token header and the lengths before them are left alone.
        const size_t secret = challenge[0] == tk::KivsaAuthToken::TYPE_CHRESP_ ? DIGEST
                              : challenge[0] == tk::KivsaAuthToken::TYPE_ENCRYPTED_
                                  ? wire.size() - TOKEN_HEADER - 8
                                  : password.size();
        if (secret == 0) {
            continue;
        }
        const size_t bit = flip % (secret * 8);
        wire[wire.size() - secret + bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        bool accepted = false;
        try {
            std::unique_ptr<tk::KivsaAuthToken> altered = load(wire);
            accepted = verify(*altered, password);
        } catch (const lr::LuzoException&) {
        }
        if (accepted) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    if ((data[0] & 1) != 0) {
        const std::string password(reinterpret_cast<const char*>(data + 1), size - 1);
        if (password.empty() || password.find('\0') != std::string::npos) {
            return 0;  // a password is a text, and no serving side takes an empty one
        }
        roundTrip(password, static_cast<size_t>(data[0] >> 1) * 40503u + size);
        return 0;
    }
    Bytes rest(data + 1, data + size);
    size_t offset = 0;
    for (int i = 0; i < 16 && offset < rest.size(); ++i) {
        const Bytes wire(rest.begin() + static_cast<std::ptrdiff_t>(offset), rest.end());
        size_t taken = 0;
        try {
            std::unique_ptr<tk::KivsaAuthToken> token = load(wire, &taken);
            offset += taken;
            verify(*token, PASSWORD);
        } catch (const lr::LuzoException&) {
            break;
        }
    }
    return 0;
}
