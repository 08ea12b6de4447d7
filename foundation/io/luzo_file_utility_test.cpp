#include "foundation/io/luzo_file_utility.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/io/io_exceptions.h"
#include "foundation/rt/exceptions.h"
#include "testing/temp_dir.h"

using luzo::io::LuzoFile;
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
