// The SSH agent's answers as the public-key token reads them: an identities answer and the
// search of its entries for a key blob (the fixed Ed25519 key), and a sign response.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "crypto/security/spec/luzo_key_spec.h"
#include "foundation/rt/exceptions.h"
#include "fuzz/kiv_fuzz_fixed_keys.h"
#include "security/auth/token/kivsa_pka_token.h"

using _kiv::auth::token::KivsaPKAToken;
namespace lr = luzo::_rt;

namespace {

// Re-encodes the PEM text of the fixed key as an RFC 4253 blob, the form in which an agent lists
// its keys; the length is asked first so that the vector has exactly the room.
std::vector<unsigned char> fixedBlob() {
    std::unique_ptr<luzo::security::spec::LuzoRFC4253EncodedKeySpec> spec(
        luzo::security::spec::LuzoRFC4253EncodedKeySpec::createInstanceFromPEM(
            kiv_fuzz::FIXED_ED25519_PUBLIC, std::strlen(kiv_fuzz::FIXED_ED25519_PUBLIC)));
    std::vector<unsigned char> blob(spec->getEncodedLength());
    spec->getEncoded(blob.data(), blob.size());
    return blob;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Built once, on the first input, and outside the try blocks: a fixed key that failed to parse
    // would end the run instead of passing for a refused answer.
    static const std::vector<unsigned char> blob = fixedBlob();
    try {
        const unsigned char* list = nullptr;
        size_t listLength = 0;
        const uint32_t count = KivsaPKAToken::_parseIdentitiesAnswer(data, size, &list, &listLength);
        // The list must be the tail of the input itself: with 9 bytes of input and a listLength of
        // 4, list has to be data + 5.
        if (list < data || listLength > size || list + listLength != data + size) __builtin_trap();
        KivsaPKAToken::_findIdentity(list, listLength, count, blob.data(), blob.size());
    } catch (const lr::LuzoException&) {
    }
    // A block of its own, so the sign response is tried on the same bytes even when they were
    // refused as an identities answer.
    try {
        unsigned char signature[KivsaPKAToken::SIGNATURE_BUFFER_LENGTH_];
        // Carries the room of the buffer in and the length of the signature out.
        size_t length = sizeof(signature);
        KivsaPKAToken::_parseSignResponse(data, size, signature, &length);
        // An accepted answer holds a signature that is not empty and nothing after it: 20 bytes of
        // input must give 15.
        if (length == 0 || length > sizeof(signature) || length + 5 != size) __builtin_trap();
    } catch (const lr::LuzoException&) {
    }
    return 0;
}
