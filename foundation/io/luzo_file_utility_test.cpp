#include "foundation/io/luzo_file_utility.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/io/io_exceptions.h"
#include "foundation/rt/exceptions.h"
#include "testing/capture_output.h"
#include "testing/temp_dir.h"

using luzo::io::LuzoFile;
using luzo::io::_util::LuzoByteArrayUtility;
using luzo::io::_util::LuzoFileUtility;

class FileUtilityTest : public kiv_testing::TempDirTest {};

TEST_F(FileUtilityTest, ReadFullyWholeFilesOfEverySize) {
    EXPECT_THROW(LuzoFileUtility::readFully(LuzoFile(tmp.file("missing")), nullptr),
                 luzo::_rt::LuzoNullPointerException);
    uint64_t size = 99;
    EXPECT_THROW(LuzoFileUtility::readFully(LuzoFile(tmp.file("missing")), &size),
                 luzo::io::LuzoFileNotFoundException);

    for (size_t length : {size_t{0}, size_t{1}, size_t{8192}, size_t{20000}}) {
        std::string content(length, '\0');
        for (size_t i = 0; i < length; ++i) {
            content[i] = static_cast<char>(i * 7 + 3);
        }
        const std::string path = tmp.write("f" + std::to_string(length), content);
        void* bytes = LuzoFileUtility::readFully(LuzoFile(path), &size);
        ASSERT_NE(nullptr, bytes);
        EXPECT_EQ(length, size);
        EXPECT_EQ(0, std::memcmp(bytes, content.data(), length));
        std::free(bytes);
    }
}

TEST(ByteArrayUtility, IsEqualComparesLengthsThenEveryByte) {
    std::vector<uint8_t> a(32, 0x5A), b(32, 0x5A);
    EXPECT_TRUE(LuzoByteArrayUtility::isEqual(a.data(), 32, b.data(), 32));
    EXPECT_TRUE(LuzoByteArrayUtility::isEqual(nullptr, 0, nullptr, 0));
    EXPECT_FALSE(LuzoByteArrayUtility::isEqual(a.data(), 3, b.data(), 4));
    // Different lengths are refused without reading either side.
    EXPECT_FALSE(LuzoByteArrayUtility::isEqual(nullptr, 3, nullptr, 4));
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
    source[0] = 'z';
    EXPECT_EQ(3u, length);
    EXPECT_EQ(0, std::memcmp(copy, "abc", 3));
    std::free(copy);
}

TEST(ByteArrayUtility, DumpRowsOfSixteen) {
    uint8_t data[17];
    for (int i = 0; i < 17; ++i) {
        data[i] = static_cast<uint8_t>(i);
    }
    kiv_testing::CaptureFd out(1);
    LuzoByteArrayUtility::dumpAndDigest("label", data, sizeof data);
    LuzoByteArrayUtility::dumpAndDigest("none", data, 0);
    std::fflush(stdout);
    EXPECT_EQ("label\n"
              "0000  00 01 02 03 04 05 06 07  08 09 0a 0b 0c 0d 0e 0f\n"
              "0010  10 \n"
              "none\n\n",
              out.finish());
}
