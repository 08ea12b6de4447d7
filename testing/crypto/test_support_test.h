/*
 * Helpers for cipher tests: hex text to bytes and back for comparing vectors, a factory that hands
 * over ownership, a probe for library exceptions, and a driver that feeds one message in chunks to
 * compare different splits.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "crypto/luzo_cipher.h"
#include "foundation/rt/exceptions.h"

namespace kiv_crypto_testing {

inline std::vector<uint8_t> hex(const std::string& text) {
    std::vector<uint8_t> bytes;
    // An odd last digit is dropped: "abc" gives the single byte 0xab.
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        bytes.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

inline std::string toHex(const uint8_t* data, size_t length) {
    static const char* digits = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < length; ++i) {
        // High half first: 0xa5 gives 'a' and then '5'.
        text += digits[data[i] >> 4];
        text += digits[data[i] & 15];
    }
    return text;
}

inline std::string toHex(const std::vector<uint8_t>& bytes) { return toHex(bytes.data(), bytes.size()); }

inline std::unique_ptr<::luzo::crypto::LuzoCipher> makeCipher(const std::string& name) {
    return std::unique_ptr<::luzo::crypto::LuzoCipher>(::luzo::crypto::LuzoCipher::createInstance(name));
}

// The message of the library exception f raises, or "<no exception>".
inline std::string messageOf(const std::function<void()>& f) {
    // Exceptions of other types pass through to the caller.
    try {
        f();
    } catch (const ::luzo::_rt::LuzoException& e) {
        return e.getMessage();
    }
    return "<no exception>";
}

// One message through the cipher in pieces of the given size, every update with room to spare.
inline std::vector<uint8_t> runMessage(::luzo::crypto::LuzoCipher& cipher, const std::vector<uint8_t>& in,
                                       size_t piece) {
    // The 64 extra bytes leave room for output longer than the input.
    std::vector<uint8_t> out(in.size() + 64);
    size_t written = 0;
    size_t fed = 0;
    // The strict comparison keeps the last piece for doFinal, even a full one: 32 bytes in pieces
    // of 16 make one update and a doFinal of 16. The piece size must be above zero for the loop to
    // advance.
    while (in.size() - fed > piece) {
        written += cipher.update(in.data() + fed, piece, out.data() + written, out.size() - written);
        fed += piece;
    }
    written += cipher.doFinal(in.data() + fed, in.size() - fed, out.data() + written, out.size() - written);
    out.resize(written);
    return out;
}

}  // namespace kiv_crypto_testing
