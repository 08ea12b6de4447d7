/*
 * Checks both hash variants against known values, and the 64-bit byte order conversion against a
 * fixed byte pattern. A shared template condenses hashes of many lengths into a single number for
 * each variant. Further tests cover unaligned and negative-length input.
 */
#include "foundation/cutil/luzo_murmur3.h"

#include "foundation/cutil/luzo_byteorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(LuzoMurmur3, X86_32MatchesPublishedValues)
{
    struct Case {
        std::string data;
        uint32_t seed;
        uint32_t expected;
    };
    const std::vector<Case> cases = {
        {"", 0, 0},
        {"", 1, 0x514E28B7u},
        {"", 0xffffffffu, 0x81F16F39u},
        {std::string(4, '\0'), 0, 0x2362F9DEu},
        {"a", 0x9747b28cu, 0x7FA09EA6u},
        {"aa", 0x9747b28cu, 0x5D211726u},
        {"aaa", 0x9747b28cu, 0x283E0130u},
        {"aaaa", 0x9747b28cu, 0x5A97808Au},
        {"abcd", 0x9747b28cu, 0xF0478627u},
        {"Hello, world!", 0x9747b28cu, 0x24884CBAu},
        {"The quick brown fox jumps over the lazy dog", 0x9747b28cu, 0x2FA826CDu},
    };
    for (const auto& c : cases) {
        // Starts nonzero because the first row expects 0, which a call that stored nothing would
        // otherwise satisfy.
        uint32_t h = 1;
        Luzo_generate_hash_Murmur3_32(c.data.data(), static_cast<uint32_t>(c.data.size()), c.seed, &h);
        EXPECT_EQ(c.expected, h) << "'" << c.data << "' seed " << c.seed;
    }
}

TEST(LuzoMurmur3, X64_128OfEmptyInput)
{
    uint64_t h[2] = {1, 1};
    Luzo_generate_hash_Murmur3_128("", 0, 0, h);
    EXPECT_EQ(0u, h[0]);
    EXPECT_EQ(0u, h[1]);
}

// The author's verification: hash keys {0}, {0,1}, ... {0..254} with seed 256 - length,
// hash the concatenated results with seed 0 and take the first four bytes (little-endian).
// Covers every tail length, many block counts and seeds.
template <typename Hash>
uint32_t verification(size_t hashBytes, Hash hash)
{
    std::vector<unsigned char> key(256);
    std::vector<unsigned char> hashes(hashBytes * 256);
    for (int i = 0; i < 256; ++i) {
        key[i] = static_cast<unsigned char>(i);
        // Only the first i bytes of key are hashed, so round 0 is empty input with seed 256 and
        // round 255 has seed 1. Each result goes into its own slot of hashes.
        hash(key.data(), i, 256 - i, &hashes[i * hashBytes]);
    }
    std::vector<unsigned char> final(hashBytes);
    hash(hashes.data(), static_cast<int>(hashes.size()), 0, final.data());
    // The cast is needed for the top byte alone: shifted by 24 as an int it could reach the sign
    // bit.
    return final[0] | (final[1] << 8) | (final[2] << 16) | (static_cast<uint32_t>(final[3]) << 24);
}

TEST(LuzoMurmur3, BothVariantsPassTheAuthorsVerification)
{
    uint32_t v32 = verification(4, [](const void* data, int len, uint32_t seed, unsigned char* out) {
        uint32_t h = 0;
        Luzo_generate_hash_Murmur3_32(data, static_cast<uint32_t>(len), seed, &h);
        // Writes the least significant byte first, so the combined result is the same on any host.
        for (int b = 0; b < 4; ++b) {
            out[b] = static_cast<unsigned char>(h >> (8 * b));
        }
    });
    EXPECT_EQ(0xB0F57EE3u, v32);

    uint32_t v128 = verification(16, [](const void* data, int len, uint32_t seed, unsigned char* out) {
        uint64_t h[2] = {0, 0};
        Luzo_generate_hash_Murmur3_128(data, len, seed, h);
        // h1 takes bytes 0 to 7 and h2 bytes 8 to 15, each least significant first.
        for (int w = 0; w < 2; ++w) {
            for (int b = 0; b < 8; ++b) {
                out[8 * w + b] = static_cast<unsigned char>(h[w] >> (8 * b));
            }
        }
    });
    EXPECT_EQ(0x6384BA69u, v128);
}

TEST(LuzoMurmur3, UnalignedInputGivesTheSameHash)
{
    // The fixed alignment makes buffer + 3 certain to be misaligned for 4-byte and 8-byte words.
    alignas(16) unsigned char buffer[64];
    for (int i = 0; i < 64; ++i) {
        buffer[i] = static_cast<unsigned char>(i * 37);
    }
    uint32_t a32 = 0, b32 = 0;
    uint64_t a128[2], b128[2];
    unsigned char copy[40];
    // The same 40 bytes at another address. They make ten blocks for the 32-bit hash, and two
    // blocks plus an 8-byte tail for the 128-bit one.
    std::memcpy(copy, buffer + 3, sizeof copy);
    Luzo_generate_hash_Murmur3_32(buffer + 3, 40, 7, &a32);
    Luzo_generate_hash_Murmur3_32(copy, 40, 7, &b32);
    Luzo_generate_hash_Murmur3_128(buffer + 3, 40, 7, a128);
    Luzo_generate_hash_Murmur3_128(copy, 40, 7, b128);
    EXPECT_EQ(a32, b32);
    EXPECT_EQ(a128[0], b128[0]);
    EXPECT_EQ(a128[1], b128[1]);
}

TEST(LuzoMurmur3, NegativeLengthHashesAsEmpty)
{
    uint64_t empty[2], negative[2];
    Luzo_generate_hash_Murmur3_128("abc", 0, 5, empty);
    // The pointer refers to real data, so equal results show that the length alone makes the input
    // empty.
    Luzo_generate_hash_Murmur3_128("abc", -3, 5, negative);
    EXPECT_EQ(empty[0], negative[0]);
    EXPECT_EQ(empty[1], negative[1]);
}

TEST(LuzoByteOrder, SixtyFourBitValuesTravelMostSignificantFirst)
{
    // All eight bytes differ, so any misplaced byte is detected; in memory they must read 1 to 8.
    const uint64_t host = 0x0102030405060708ULL;
    uint64_t net = __htonll(host);
    unsigned char bytes[8];
    std::memcpy(bytes, &net, sizeof bytes);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(i + 1, bytes[i]);
    }
    EXPECT_EQ(host, __ntohll(net));
    EXPECT_EQ(0xffffffffffffffffULL, __htonll(0xffffffffffffffffULL));
    EXPECT_EQ(0x00000000000000ffULL, __ntohll(0xff00000000000000ULL));
}

}  // namespace
