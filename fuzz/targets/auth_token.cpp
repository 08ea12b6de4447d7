// Authentication tokens as the negotiation carries them: a block of tokens read one after the
// other, each written back, cloned and described; a public-key response is verified with the
// fixed keys (kiv_fuzz_fixed_keys.h), an agent signature (code 8) included.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "crypto/security/key/luzo_key.h"
#include "crypto/security/key/luzo_key_factory.h"
#include "crypto/security/spec/luzo_key_spec.h"
#include "foundation/rt/exceptions.h"
#include "fuzz/kiv_fuzz_fixed_keys.h"
#include "security/auth/token/kivsa_auth_token.h"
#include "security/auth/token/kivsa_pka_token.h"

namespace ls = luzo::security;
namespace lr = luzo::_rt;
using _kiv::auth::token::KivsaAuthToken;
using _kiv::auth::token::KivsaPKAToken;

namespace {

// The encoded key names its own algorithm and the factory is made for that name, so one function
// serves both the Ed25519 and the ECDSA key.
std::unique_ptr<ls::key::LuzoPublicKey> publicKeyOf(const char* text) {
    std::unique_ptr<ls::spec::LuzoX509EncodedKeySpec> spec(
        ls::spec::LuzoX509EncodedKeySpec::createInstanceFromPEM(text, std::strlen(text)));
    std::unique_ptr<ls::key::LuzoKeyFactory> factory(ls::key::LuzoKeyFactory::createInstance(spec->getAlgorithm()));
    return std::unique_ptr<ls::key::LuzoPublicKey>(factory->createPublic(*spec));
}

// Writes the token out as a challenge and as a response, each in two calls: one without a buffer
// to learn the length, one into a buffer of that length. An exception is tolerated from the second
// call but not from the first.
void writeBack(const KivsaAuthToken& token) {
    for (bool challenge : {true, false}) {
        size_t length = 0;
        int error = 0;
        const bool done = challenge ? token.queryChallenge(nullptr, &length, &error)
                                    : token.queryResponse(nullptr, &length, &error);
        // Skips a form that completes without a buffer, and one that reports more than 1 MiB
        // (1048576 bytes), which would otherwise be allocated.
        if (done || length > (1u << 20)) {
            continue;
        }
        // Exactly the reported length, so a writer that needs more than it announced runs past the
        // allocation.
        std::vector<uint8_t> buffer(length);
        try {
            if (challenge) {
                token.queryChallenge(buffer.data(), &length, &error);
            } else {
                token.queryResponse(buffer.data(), &length, &error);
            }
        } catch (const lr::LuzoException&) {
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::unique_ptr<ls::key::LuzoPublicKey> keys[] = {publicKeyOf(kiv_fuzz::FIXED_ED25519_PUBLIC),
                                                                   publicKeyOf(kiv_fuzz::FIXED_ECDSA256_PUBLIC)};
    size_t offset = 0;
    // At most 16 tokens are read from one input, which bounds the work on a long run of tiny ones.
    for (int i = 0; i < 16 && offset < size; ++i) {
        size_t consumed = 0;
        std::unique_ptr<KivsaAuthToken> token;
        try {
            token.reset(KivsaAuthToken::createByLoad(data + offset, size - offset, &consumed));
        } catch (const lr::LuzoException&) {
            // Without a loaded token there is no length to step over, so the rest of the block
            // can't be read.
            break;
        }
        // A token may not claim more than what is left: at offset 10 of 30 bytes, consumed may be
        // at most 20, or the next offset would pass the end.
        if (!token || consumed == 0 || consumed > size - offset) __builtin_trap();  // each token takes bytes
        // Keeps the start of this token before offset moves on; the verifications below load it
        // again from here.
        const uint8_t* bytes = data + offset;
        offset += consumed;
        token->getTypeName();
        token->getInformation();
        writeBack(*token);
        // Destroyed before the token it was made from, so memory that both wrongly owned would be
        // freed twice.
        std::unique_ptr<KivsaAuthToken> clone(token->createClone());
        // Verification needs a public-key token that carries a response; other tokens end their
        // round here.
        if (token->getType() != KivsaAuthToken::TYPE_PKA_ || !token->hasFlags(KivsaAuthToken::FLAGS_RESPONSE_)) {
            continue;
        }
        for (const auto& key : keys) {
            // Each verification on a token of its own: a token keeps the verifier it set up.
            size_t again = 0;
            // Outside the try block: the same bytes have loaded once already, so a refusal now
            // would be a fault.
            std::unique_ptr<KivsaAuthToken> fresh(KivsaAuthToken::createByLoad(bytes, consumed, &again));
            try {
                // Whether the signature matches is not checked, because either outcome is valid
                // for arbitrary bytes.
                fresh->verifyResponse(key.get());
            } catch (const lr::LuzoException&) {
            }
        }
    }
    return 0;
}
