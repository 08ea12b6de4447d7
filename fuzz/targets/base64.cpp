// Base64 in both alphabets: decoding any text, and encoding any bytes and decoding them back.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/cutil/luzo_base64.h"

namespace {

void decode(const char* text, size_t length, int url) {
    size_t count = 0;
    Luzo_base64_estimate_decode_input(text, length, url, &count);
    if (count > length) __builtin_trap();
    size_t needed = 0;
    if (Luzo_base64_decode(text, length, nullptr, &needed, url) != 1) {
        return;
    }
    std::vector<unsigned char> out(needed + 1);
    size_t outSize = needed;
    Luzo_base64_decode(text, length, out.data(), &outSize, url);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const uint8_t NOTHING = 0;
    if (data == nullptr) {
        data = &NOTHING;  // the decoders refuse a null text even when it is empty
    }
    const char* text = reinterpret_cast<const char*>(data);
    decode(text, size, 0);
    decode(text, size, 1);
    for (int url : {0, 1}) {
        size_t needed = 0;
        if (Luzo_base64_encode(data, size, nullptr, &needed, url) != 1) __builtin_trap();
        std::vector<char> encoded(needed + 1);
        size_t encodedSize = needed;
        if (Luzo_base64_encode(data, size, encoded.data(), &encodedSize, url) != 0) __builtin_trap();
        size_t decodedNeeded = 0;
        // An empty text decodes at once to nothing; any other asks for its room first.
        const int asked = Luzo_base64_decode(encoded.data(), encodedSize, nullptr, &decodedNeeded, url);
        if (asked != (encodedSize == 0 ? 0 : 1)) __builtin_trap();
        std::vector<unsigned char> decoded(decodedNeeded + 1);
        size_t decodedSize = decodedNeeded;
        if (Luzo_base64_decode(encoded.data(), encodedSize, decoded.data(), &decodedSize, url) != 0) __builtin_trap();
        if (decodedSize != size || (size > 0 && std::memcmp(decoded.data(), data, size) != 0)) __builtin_trap();
    }
    return 0;
}
