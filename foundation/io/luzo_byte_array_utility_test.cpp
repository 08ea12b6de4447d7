/*
 * Checks the byte helpers for their results, their refusals and the exact text they print. The
 * dump test captures descriptor 1, so it depends on stdout being flushed before the capture is
 * read.
 */
#include "foundation/io/luzo_byte_array_utility.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "testing/capture_output.h"

using luzo::io::_util::LuzoByteArrayUtility;

TEST(ByteArrayUtility, IsEqualComparesLengthsThenEveryByte) {
    std::vector<uint8_t> a(32, 0x5A), b(32, 0x5A);
    EXPECT_TRUE(LuzoByteArrayUtility::isEqual(a.data(), 32, b.data(), 32));
    // With length 0 the loop never runs, so the null pointers are not read.
    EXPECT_TRUE(LuzoByteArrayUtility::isEqual(nullptr, 0, nullptr, 0));
    EXPECT_FALSE(LuzoByteArrayUtility::isEqual(a.data(), 3, b.data(), 4));
    // Different lengths are refused without reading either side.
    EXPECT_FALSE(LuzoByteArrayUtility::isEqual(nullptr, 3, nullptr, 4));
    // One flipped bit in the first byte, then in the last, shows that both ends of the range
    // count.
    b[0] ^= 1;
    EXPECT_FALSE(LuzoByteArrayUtility::isEqual(a.data(), 32, b.data(), 32));
    b[0] ^= 1;
    b[31] ^= 0x80;
    EXPECT_FALSE(LuzoByteArrayUtility::isEqual(a.data(), 32, b.data(), 32));
}

TEST(ByteArrayUtility, CreateBytesCopies) {
    uint64_t length = 0;
    EXPECT_THROW(LuzoByteArrayUtility::createBytes(nullptr, 3, &length), luzo::_rt::LuzoNullPointerException);
    char source[] = "abc";
    EXPECT_THROW(LuzoByteArrayUtility::createBytes(source, 3, nullptr), luzo::_rt::LuzoNullPointerException);
    void* copy = LuzoByteArrayUtility::createBytes(source, 3, &length);
    // Changing the source after the call proves that the copy has its own storage.
    source[0] = 'z';
    EXPECT_EQ(3u, length);
    EXPECT_EQ(0, std::memcmp(copy, "abc", 3));
    std::free(copy);
}

TEST(ByteArrayUtility, DumpRowsOfSixteen) {
    // Seventeen bytes fill one row and start a second at offset 0x10.
    uint8_t data[17];
    for (int i = 0; i < 17; ++i) {
        data[i] = static_cast<uint8_t>(i);
    }
    kiv_testing::CaptureFd out(1);
    LuzoByteArrayUtility::dumpAndDigest("label", data, sizeof data);
    LuzoByteArrayUtility::dumpAndDigest("none", data, 0);
    // printf may still hold the text in the stdio buffer, which a capture of the descriptor would
    // miss.
    std::fflush(stdout);
    EXPECT_EQ("label\n"
              "0000  00 01 02 03 04 05 06 07  08 09 0a 0b 0c 0d 0e 0f\n"
              "0010  10 \n"
              "none\n\n",
              out.finish());
}
