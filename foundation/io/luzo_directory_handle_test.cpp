#include "foundation/io/luzo_directory_handle.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/io/io_exceptions.h"
#include "foundation/rt/exceptions.h"
#include "testing/foundation/io/io_test_support.h"
#include "testing/kiv_name_exchanger.h"
#include "testing/temp_dir.h"

namespace {

using luzo::io::LuzoDirectoryHandle;

mode_t modeOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// An entry "area/D" and, beside the area, "outside": both directories or both files.
void putEntryInArea(kiv_testing::TempDir& tmp, bool directory) {
    if (directory) {
        ASSERT_EQ(::mkdir(tmp.file("outside").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(tmp.file("area").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(tmp.file("area/D").c_str(), 0755), 0);
    } else {
        tmp.write("outside", "secret");
        tmp.write("area/D", "own");
    }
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

// Another user swaps the entry for a link out of the area and back while its mode is changed
// over and over: whatever a call meets at the name, nothing beside the area changes.
TEST(LuzoDirectoryHandle, AModeChangeNeverReachesALinkSwappedInAtTheName) {
    struct Case {
        const char* label;
        bool directory;
        mode_t outside;  // the mode of the entry beside the area
        mode_t wanted;   // the mode asked for the entry in the area
    };
    const std::vector<Case> cases = {
        {"directory", true, 0755, 0700},
        {"file", false, 0600, 0666},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        kiv_testing::TempDir tmp;
        ASSERT_NO_FATAL_FAILURE(putEntryInArea(tmp, c.directory));
        ASSERT_EQ(::chmod(tmp.file("outside").c_str(), c.outside), 0);
        ASSERT_EQ(::symlink("../outside", tmp.file("area/L").c_str()), 0);
        auto area = LuzoDirectoryHandle::openAbsolute(tmp.file("area"));
        mode_t seen = c.outside;
        long calls = 0;
        {
            kiv_testing::NameExchanger racer(tmp.file("area/D"), tmp.file("area/L"), 0);
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
            while (seen == c.outside && calls < 400000 && std::chrono::steady_clock::now() < end) {
                area->tryChangeMode("D", c.wanted);
                ++calls;
                seen = modeOf(tmp.file("outside"));
            }
            racer.stop();
            EXPECT_GT(racer.swaps(), 0);
        }
        EXPECT_EQ(seen, c.outside) << "after " << calls << " calls";
        // A real entry at the name still takes its mode.
        struct stat status {};
        area->statEntry("D", status);
        ASSERT_FALSE(S_ISLNK(status.st_mode));
        EXPECT_EQ(area->tryChangeMode("D", c.wanted), 0);
        EXPECT_EQ(modeOf(tmp.file("area/D")), c.wanted);
        EXPECT_EQ(area->tryChangeMode("L", 0700), EOPNOTSUPP);
        EXPECT_EQ(modeOf(tmp.file("outside")), c.outside);
    }
}

// The entry is swapped for a link out of the area by the test itself, between the look at it and
// the change: the entry looked at takes the mode, and nothing beside the area changes. Each time,
// and as the entries' owner also without the process file system.
TEST(LuzoDirectoryHandle, AModeChangeMeetsALinkSwappedInBetweenItsLookAndItsChange) {
    struct Case {
        const char* label;
        bool directory;
        bool withoutProc;
    };
    const std::vector<Case> cases = {
        {"directory", true, false},
        {"file", false, false},
        {"directory without /proc", true, true},
        {"file without /proc", false, true},
    };
    const bool root = ::geteuid() == 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.withoutProc && !root) {
            GTEST_SKIP() << "a mount namespace of its own needs root";
        }
        kiv_testing::TempDir tmp;
        ASSERT_NO_FATAL_FAILURE(putEntryInArea(tmp, c.directory));
        const mode_t outside = c.directory ? 0755 : 0600;
        const mode_t wanted = c.directory ? 0700 : 0666;
        ASSERT_EQ(::chmod(tmp.file("outside").c_str(), outside), 0);
        if (root) {
            // The user's own entries, the one beside the area too: only the look keeps it whole.
            ASSERT_EQ(::chmod(tmp.path().c_str(), 0755), 0);
            for (const char* name : {"outside", "area", "area/D"}) {
                ASSERT_EQ(::chown(tmp.file(name).c_str(), kiv_io_testing::NOBODY_UID, kiv_io_testing::NOBODY_GID), 0);
            }
        }
        auto change = [&]() -> std::string {
            auto area = LuzoDirectoryHandle::openAbsolute(tmp.file("area"));
            int swaps = 0;
            const std::function<void(const std::string&)> swap = [&](const std::string& name) {
                if (name == "D" && swaps++ == 0) {
                    ::rename(tmp.file("area/D").c_str(), tmp.file("area/looked").c_str());
                    ::symlink("../outside", tmp.file("area/D").c_str());
                }
            };
            LuzoDirectoryHandle::setChangeModeSeamForTesting(&swap);
            const int error = area->tryChangeMode("D", wanted);
            LuzoDirectoryHandle::setChangeModeSeamForTesting(nullptr);
            return std::to_string(error) + " after " + std::to_string(swaps) + " swap";
        };
        const std::function<std::string()> prepare =
            c.withoutProc ? std::function<std::string()>(kiv_io_testing::hideProcessFileSystem) : nullptr;
        const std::string answer = root ? kiv_io_testing::runAsNobody(change, prepare) : change();
        if (answer.rfind("no namespace", 0) == 0) {
            GTEST_SKIP() << answer;
        }
        EXPECT_EQ(answer, "0 after 1 swap");
        EXPECT_EQ(modeOf(tmp.file("outside")), outside);
        EXPECT_EQ(modeOf(tmp.file("area/looked")), wanted);
        struct stat status {};
        ASSERT_EQ(::lstat(tmp.file("area/D").c_str(), &status), 0);
        EXPECT_TRUE(S_ISLNK(status.st_mode));
    }
}

// Without the process file system an owner's entry that grants its owner nothing, not even
// reading, still takes its mode; another user's is refused as before.
TEST(LuzoDirectoryHandle, AnOwnersClosedEntryTakesItsModeWithoutTheProcessFileSystem) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a mount namespace of its own and the user nobody need root";
    }
    struct Case {
        const char* name;
        bool directory;
        bool nobodys;
        mode_t before;
        mode_t wanted;
        int error;
    };
    const std::vector<Case> cases = {
        {"closed-directory", true, true, 0000, 0755, 0},
        {"closed-file", false, true, 0000, 0644, 0},
        {"write-only-file", false, true, 0200, 0600, 0},
        {"roots-file", false, false, 0644, 0666, EPERM},
        {"roots-directory", true, false, 0755, 0777, EPERM},
    };
    kiv_testing::TempDir tmp;
    ASSERT_EQ(::chmod(tmp.path().c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(tmp.file("area").c_str(), 0755), 0);
    ASSERT_EQ(::chown(tmp.file("area").c_str(), kiv_io_testing::NOBODY_UID, kiv_io_testing::NOBODY_GID), 0);
    for (const Case& c : cases) {
        const std::string path = tmp.file(std::string("area/") + c.name);
        if (c.directory) {
            ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
        } else {
            tmp.write(std::string("area/") + c.name, "x");
        }
        if (c.nobodys) {
            ASSERT_EQ(::chown(path.c_str(), kiv_io_testing::NOBODY_UID, kiv_io_testing::NOBODY_GID), 0);
        }
        ASSERT_EQ(::chmod(path.c_str(), c.before), 0);
    }
    const std::string answer = kiv_io_testing::runAsNobody(
        [&]() -> std::string {
            auto area = LuzoDirectoryHandle::openAbsolute(tmp.file("area"));
            std::string errors;
            for (const Case& c : cases) {
                errors += std::string(c.name) + "=" + std::to_string(area->tryChangeMode(c.name, c.wanted)) + " ";
            }
            return errors;
        },
        kiv_io_testing::hideProcessFileSystem);
    if (answer.rfind("no namespace", 0) == 0) {
        GTEST_SKIP() << answer;
    }
    std::string expected;
    for (const Case& c : cases) {
        expected += std::string(c.name) + "=" + std::to_string(c.error) + " ";
    }
    EXPECT_EQ(answer, expected);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(modeOf(tmp.file(std::string("area/") + c.name)), c.error == 0 ? c.wanted : c.before);
    }
}

}  // namespace
