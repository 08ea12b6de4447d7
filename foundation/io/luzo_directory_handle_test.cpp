#include "foundation/io/luzo_directory_handle.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "foundation/io/io_exceptions.h"
#include "foundation/rt/exceptions.h"
#include "testing/temp_dir.h"

namespace {

using luzo::io::LuzoDirectoryHandle;

mode_t modeOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

TEST(LuzoDirectoryHandle, ChangesGoThroughTheHeldDirectoryWithoutFollowingLinks) {
    kiv_testing::TempDir tmp;
    tmp.write("area/file", "f");
    tmp.write("outside/secret", "s");
    ASSERT_EQ(::chmod(tmp.file("outside/secret").c_str(), 0600), 0);
    auto area = LuzoDirectoryHandle::openAbsolute(tmp.file("area"));
    area->changeMode("file", 0640);
    EXPECT_EQ(modeOf(tmp.file("area/file")), 0640u);

    // The name swapped for a link after it was looked at.
    ASSERT_EQ(::unlink(tmp.file("area/file").c_str()), 0);
    ASSERT_EQ(::symlink(tmp.file("outside/secret").c_str(), tmp.file("area/file").c_str()), 0);
    EXPECT_THROW(area->changeMode("file", 0777), ::luzo::_rt::LuzoException);
    EXPECT_EQ(modeOf(tmp.file("outside/secret")), 0600u);
    struct stat status {};
    area->statEntry("file", status);
    EXPECT_TRUE(S_ISLNK(status.st_mode));

    // The held directory stays the one opened when its path is swapped for a link.
    ASSERT_EQ(::rename(tmp.file("area").c_str(), tmp.file("area.old").c_str()), 0);
    ASSERT_EQ(::symlink(tmp.file("outside").c_str(), tmp.file("area").c_str()), 0);
    std::vector<std::string> names = area->listEntries();
    EXPECT_EQ(names, (std::vector<std::string> {"file"}));
}

TEST(LuzoDirectoryHandle, OpeningRefusesLinksAndReportsByErrno) {
    kiv_testing::TempDir tmp;
    tmp.write("real/inner/x", "x");
    ASSERT_EQ(::symlink(tmp.file("real").c_str(), tmp.file("link").c_str()), 0);
    EXPECT_NO_THROW(LuzoDirectoryHandle::openAbsolute(tmp.file("real/inner")));
    EXPECT_THROW(LuzoDirectoryHandle::openAbsolute(tmp.file("link/inner")), ::luzo::io::LuzoIOException);
    EXPECT_THROW(LuzoDirectoryHandle::openAbsolute("relative"), ::luzo::_rt::LuzoIllegalArgumentException);
    auto real = LuzoDirectoryHandle::openAbsolute(tmp.file("real"));
    struct stat status {};
    EXPECT_THROW(real->statEntry("missing", status), ::luzo::io::LuzoFileNotFoundException);
    EXPECT_THROW(real->openEntry("inner/x"), ::luzo::io::LuzoIOException);
    if (::geteuid() != 0) {
        EXPECT_THROW(real->changeOwners("inner", 4321, 4321), ::luzo::_rt::LuzoUnpermittedOperationException);
    }
}

TEST(LuzoDirectoryHandle, TryOpeningAnswersTheErrnoInsteadOfRaising) {
    kiv_testing::TempDir tmp;
    tmp.write("real/inner/x", "x");
    ASSERT_EQ(::symlink(tmp.file("real/inner").c_str(), tmp.file("real/link").c_str()), 0);
    auto real = LuzoDirectoryHandle::openAbsolute(tmp.file("real"));
    const std::vector<std::pair<std::string, int>> cases = {
        {"inner", 0}, {"missing", ENOENT}, {"inner/missing", ENOENT}, {"inner/x", ENOTDIR}};
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name);
        int error = -1;
        auto child = real->tryOpenEntry(name, error);
        EXPECT_EQ(error, expected);
        EXPECT_EQ(child != nullptr, expected == 0);
    }
    // A link is never followed.
    int error = 0;
    EXPECT_EQ(real->tryOpenEntry("link", error), nullptr);
    EXPECT_TRUE(error == ELOOP || error == ENOTDIR) << error;
    // A regular file where a directory is wanted.
    auto inner = real->tryOpenEntry("inner", error);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->tryOpenEntry("x", error), nullptr);
    EXPECT_EQ(error, ENOTDIR);
    // The handle opened is the directory itself.
    EXPECT_EQ(inner->listEntries(), (std::vector<std::string> {"x"}));
}

}  // namespace
