#include "testing/capture_output.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <unistd.h>

namespace {

TEST(TempDirTest, WritesReadsAndRemovesEverything) {
    std::string root;
    {
        kiv_testing::TempDir tmp;
        root = tmp.path();
        std::string f = tmp.write("a/b/c.txt", "hello");
        EXPECT_EQ(kiv_testing::TempDir::read(f), "hello");
        // A read-only folder must not keep the tree from being removed.
        std::filesystem::permissions(tmp.file("a"), std::filesystem::perms::owner_read |
                                                        std::filesystem::perms::owner_exec);
    }
    EXPECT_FALSE(std::filesystem::exists(root));
}

TEST(CaptureTest, SeesStdioIostreamsAndRawWrites) {
    kiv_testing::CaptureStdio cap;
    std::printf("one ");
    std::cout << "two " << std::flush;
    ssize_t n = ::write(1, "three", 5);
    ASSERT_EQ(n, 5);
    std::fprintf(stderr, "err");
    cap.finish();
    EXPECT_EQ(cap.out, "one two three");
    EXPECT_EQ(cap.err, "err");
}

}  // namespace
