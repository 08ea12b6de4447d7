/*
 * Converts between hex text and bytes, so tests can state binary values as strings.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kiv_crypto_testing {

inline std::vector<uint8_t> hex(const std::string& text) {
    std::vector<uint8_t> bytes;
    // Takes two digits per byte and drops a lone last digit: "abc" yields just 0xab.
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        bytes.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

inline std::string toHex(const uint8_t* data, size_t length) {
    // Output is lower case, so expected strings must be too.
    static const char* digits = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < length; ++i) {
        text += digits[data[i] >> 4];
        text += digits[data[i] & 15];
    }
    return text;
}

inline std::string toHex(const std::vector<uint8_t>& bytes) { return toHex(bytes.data(), bytes.size()); }

}  // namespace kiv_crypto_testing
