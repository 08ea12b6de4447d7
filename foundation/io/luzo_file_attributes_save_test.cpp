#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <memory>
#include <string>

#include "foundation/io/io_exceptions.h"
#include "foundation/io/luzo_file_attributes.h"
#include "foundation/rt/exceptions.h"
#include "testing/capture_output.h"
#include "testing/foundation/io/io_test_support.h"
#include "testing/temp_dir.h"

using luzo::io::LuzoFileAttributes;
using kiv_io_testing::modeOf;

namespace {

using A = LuzoFileAttributes;

std::unique_ptr<A> valuesOf(uint32_t flags, uint16_t mode, bool isLink = false, int64_t mtime = 0,
                            int64_t atime = 0, uint32_t uid = 0, uint32_t gid = 0, const char* owner = nullptr) {
    struct timespec m {};
    struct timespec a {};
    m.tv_sec = mtime;
    a.tv_sec = atime;
    const uint16_t ownerLength = owner ? static_cast<uint16_t>(std::string(owner).size()) : 0;
    return std::unique_ptr<A>(A::createByLoadAttributes(flags, mode, uid, gid, &a, &m, nullptr, 0, 0, isLink, owner,
                                                        ownerLength, nullptr, 0));
}

struct stat statOf(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st;
}

}  // namespace

class ApplyAttributesTest : public kiv_testing::TempDirTest {
protected:
    std::string fileWithMode(const std::string& name, mode_t mode) {
        const std::string path = tmp.write(name, "data");
        ::chmod(path.c_str(), mode);
        return path;
    }
};

TEST_F(ApplyAttributesTest, ModeWholePartialAndExecutability) {
    const struct {
        const char* label;
        uint32_t flags;
        uint16_t recordMode;
        mode_t fileMode;
        bool withBase;
        uint16_t base;
        mode_t expected;
        bool changed;
    } cases[] = {
        {"whole mode", A::FLAG_MODE, 0640, 0600, false, 0, 0640, true},
        {"write bits add", A::FLAG_MODE_WRITE, 0666, 0600, false, 0, 0622, true},
        {"write bits never remove", A::FLAG_MODE_WRITE, 0400, 0644, false, 0, 0644, true},
        {"read bits", A::FLAG_MODE_READ, 0444, 0200, false, 0, 0644, true},
        {"execute bits", A::FLAG_MODE_EXEC, 0111, 0600, false, 0, 0711, true},
        {"all partial bits", A::FLAG_MODE_READ | A::FLAG_MODE_WRITE | A::FLAG_MODE_EXEC, 0750, 0004, false, 0, 0754,
         true},
        {"execnise base 0644 to executable", A::FLAG_MODE_EXECNISE, 0755, 0600, true, 0644, 0755, true},
        {"execnise base 0755 to plain", A::FLAG_MODE_EXECNISE, 0644, 0600, true, 0755, 0644, true},
        {"execnise both executable", A::FLAG_MODE_EXECNISE, 0700, 0600, true, 0755, 0600, false},
        {"execnise from file 0600", A::FLAG_MODE_EXECNISE, 0755, 0600, false, 0, 0700, true},
        {"execnise from file 0644", A::FLAG_MODE_EXECNISE, 0755, 0644, false, 0, 0755, true},
        {"execnise removes execute", A::FLAG_MODE_EXECNISE, 0644, 0755, false, 0, 0644, true},
        {"no mode flag", A::FLAG_UID & 0, 0777, 0600, false, 0, 0600, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string path = fileWithMode("f" + std::to_string(n++), c.fileMode);
        auto a = valuesOf(c.flags, c.recordMode);
        if (c.withBase) {
            a->setExecniseBaseMode(c.base);
        }
        a->setModificationMode(1);
        bool changed = false;
        a->save(path, changed);
        EXPECT_EQ(c.expected, modeOf(path)) << c.label << std::oct << " got " << modeOf(path);
        EXPECT_EQ(c.changed, changed) << c.label;
    }
}

TEST_F(ApplyAttributesTest, TimesWholeAndPartial) {
    const std::string path = tmp.write("f", "x");
    struct utimbuf before {};
    before.actime = 5000;
    before.modtime = 6000;
    ASSERT_EQ(0, ::utime(path.c_str(), &before));

    valuesOf(A::FLAG_MTIME, 0, false, 123456)->save(path);
    EXPECT_EQ(123456, statOf(path).st_mtim.tv_sec);
    EXPECT_EQ(5000, statOf(path).st_atim.tv_sec);

    valuesOf(A::FLAG_ATIME, 0, false, 0, 777)->save(path);
    EXPECT_EQ(123456, statOf(path).st_mtim.tv_sec);
    EXPECT_EQ(777, statOf(path).st_atim.tv_sec);

    valuesOf(A::FLAG_MTIME | A::FLAG_ATIME, 0, false, 42, 43)->save(path);
    EXPECT_EQ(42, statOf(path).st_mtim.tv_sec);
    EXPECT_EQ(43, statOf(path).st_atim.tv_sec);
}

TEST_F(ApplyAttributesTest, LinkRecordTouchesTheLinkNeverItsMode) {
    const std::string target = fileWithMode("target", 0600);
    const std::string link = tmp.file("link");
    ASSERT_EQ(0, ::symlink(target.c_str(), link.c_str()));
    const time_t targetTime = statOf(target).st_mtim.tv_sec;

    auto a = valuesOf(A::FLAG_MODE | A::FLAG_MTIME | A::FLAG_ATIME, 0777, true, 1000, 1000);
    a->setModificationMode(1);
    bool changed = false;
    a->save(link, changed);
    EXPECT_FALSE(changed);
    EXPECT_EQ(0600, modeOf(target));
    EXPECT_EQ(1000, statOf(link).st_mtim.tv_sec);
    EXPECT_EQ(targetTime, statOf(target).st_mtim.tv_sec);
}

TEST_F(ApplyAttributesTest, OwnersByIdAndByName) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "changing owners needs root";
    }
    const std::string path = tmp.write("f", "x");
    const struct {
        const char* label;
        uint32_t flags;
        uint32_t uid;
        const char* owner;
        uid_t expected;
    } cases[] = {
        {"by id", A::FLAG_UID | A::FLAG_GID, 4321, nullptr, 4321},
        {"name wins over id", A::FLAG_UID | A::FLAG_GID | A::FLAG_OWNER_NAME, 4321, "nobody", 65534},
        {"unknown name keeps id", A::FLAG_UID | A::FLAG_GID | A::FLAG_OWNER_NAME, 2468, "no-such-user-kiv", 2468},
    };
    for (const auto& c : cases) {
        auto a = valuesOf(c.flags, 0, false, 0, 0, c.uid, 99, c.owner);
        a->setModificationMode(1);
        a->save(path);
        EXPECT_EQ(c.expected, statOf(path).st_uid) << c.label;
        EXPECT_EQ(99u, statOf(path).st_gid) << c.label;
    }
    // Only the group: the owner stays.
    valuesOf(A::FLAG_GID, 0, false, 0, 0, 0, 77)->save(path);
    EXPECT_EQ(2468u, statOf(path).st_uid);
    EXPECT_EQ(77u, statOf(path).st_gid);

    // Set-user-id and set-group-id survive a new owner: chown clears them, so the mode comes after.
    const std::string special = tmp.write("special", "x");
    valuesOf(A::FLAG_MODE | A::FLAG_UID | A::FLAG_GID, 06450, false, 0, 0, 65534, 65534)->save(special);
    EXPECT_EQ(06450, modeOf(special));
    EXPECT_EQ(65534u, statOf(special).st_uid);
    // The same on a descriptor whose status the caller hands in: the file has that mode already,
    // but the new owner clears the set-id bits, so the mode is written again.
    const std::string again = tmp.write("again", "x");
    ASSERT_EQ(0, ::chmod(again.c_str(), 06450));
    const int fd = ::open(again.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    struct stat status {};
    ASSERT_EQ(0, ::fstat(fd, &status));
    bool changed = false;
    valuesOf(A::FLAG_MODE | A::FLAG_UID | A::FLAG_GID, 06450, false, 0, 0, 65534, 65534)
        ->save(fd, again, changed, status);
    ::close(fd);
    EXPECT_EQ(06450, modeOf(again));
    EXPECT_EQ(65534u, statOf(again).st_uid);

    // The link form changes the link, not its target.
    const std::string link = tmp.file("link");
    ASSERT_EQ(0, ::symlink(path.c_str(), link.c_str()));
    valuesOf(A::FLAG_UID | A::FLAG_GID, 0, true, 0, 0, 555, 556)->save(link);
    EXPECT_EQ(555u, statOf(link).st_uid);
    EXPECT_EQ(2468u, statOf(path).st_uid);
}

TEST_F(ApplyAttributesTest, FailureReportsUnderModificationModes) {
    const std::string missing = tmp.file("missing");
    const std::string plain = tmp.write("plain", "x");
    const std::string underFile = plain + "/x";

    // Mode 0: an INFO line, and save returns.
    {
        auto a = valuesOf(A::FLAG_MTIME, 0);
        kiv_testing::CaptureFd out(1);
        EXPECT_NO_THROW(a->save(missing));
        EXPECT_NE(std::string::npos, out.finish().find("A file was not found in calling stat (" + missing + ")."));
    }
    const struct {
        const char* label;
        uint8_t modificationMode;
        uint32_t flags;
        std::string path;
        std::string message;
    } cases[] = {
        {"mode 1 stat", 1, A::FLAG_MTIME, missing, "A file was not found in calling stat."},
        // The owner comes first, and an owner without a group needs the file's status.
        {"mode 2 first failure", 2, A::FLAG_MODE | A::FLAG_UID | A::FLAG_MTIME, missing,
         "A file was not found in calling stat."},
        {"mode 1 other errno", 1, A::FLAG_MTIME, underFile, "An IO error was occurred in calling stat."},
        {"mode 7 is like 0", 7, A::FLAG_MTIME, missing, ""},
    };
    for (const auto& c : cases) {
        auto a = valuesOf(c.flags, 0644);
        a->setModificationMode(c.modificationMode);
        kiv_testing::CaptureFd out(1);
        try {
            a->save(c.path);
            EXPECT_EQ("", c.message) << c.label;
        } catch (const luzo::io::LuzoIOException& e) {
            EXPECT_EQ(c.message, e.getMessage()) << c.label;
            EXPECT_EQ(c.message.rfind("A file", 0) == 0, luzo::io::LuzoFileNotFoundException::clazzOf(e)) << c.label;
        }
        out.finish();
    }
}

TEST_F(ApplyAttributesTest, RefusedCallsAsUnprivilegedUser) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to run the refused calls as the user nobody";
    }
    ASSERT_EQ(0, ::chmod(tmp.path().c_str(), 0755));
    const std::string owned = tmp.write("owned", "x");
    ASSERT_EQ(0, ::mkdir(tmp.file("closed").c_str(), 0700));
    const std::string hidden = tmp.write("closed/f", "x");
    const uint32_t all = A::FLAG_MODE | A::FLAG_UID | A::FLAG_GID | A::FLAG_MTIME | A::FLAG_ATIME;

    auto attempt = [&](const std::string& path, uint8_t modificationMode) {
        return kiv_io_testing::runAsNobody([&]() -> std::string {
            // Another owner than the file's: an owner the file has already is not written again.
            auto a = valuesOf(all, 0600, false, 10, 10, 1, 1);
            a->setModificationMode(modificationMode);
            kiv_testing::CaptureFd out(1);
            try {
                a->save(path);
            } catch (const luzo::_rt::LuzoUnpermittedOperationException& e) {
                return "unpermitted:" + e.getMessage();
            } catch (const luzo::_rt::LuzoSecurityException& e) {
                return "security:" + e.getMessage();
            } catch (const luzo::_rt::LuzoException& e) {
                return std::string("other:") + e.what();
            }
            return "log:" + out.finish();
        });
    };

    EXPECT_EQ("unpermitted:An operation permission error was occurred in in calling chown.", attempt(owned, 2));
    EXPECT_EQ("unpermitted:An operation permission error was occurred in in calling chown.", attempt(owned, 1));
    EXPECT_EQ("security:A security error was occurred in calling chown.", attempt(hidden, 2));
    const std::string logged = attempt(owned, 0);
    const std::string lead = "An operation permission error was occurred in in calling ";
    const size_t chmodAt = logged.find(lead + "chmod (" + owned + ").");
    const size_t chownAt = logged.find(lead + "chown (" + owned + ").");
    const size_t utimeAt = logged.find(lead + "utime (" + owned + ").");
    ASSERT_NE(std::string::npos, chmodAt) << logged;
    ASSERT_NE(std::string::npos, chownAt) << logged;
    ASSERT_NE(std::string::npos, utimeAt) << logged;
    EXPECT_LT(chownAt, chmodAt);
    EXPECT_LT(chmodAt, utimeAt);
}

// A run without the privilege to give owners: an owner or group the user may not give is left as
// the file has it and noted, and the rest of the record is applied, by path, with the status
// handed in and on a descriptor alike; a refusal the status did not foresee is the same value.
// Not so kept, the refusal fails the save as before.
TEST_F(ApplyAttributesTest, AnOwnerOutOfReachIsLeftAsAValue) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to run the calls as the user nobody";
    }
    ASSERT_EQ(0, ::chmod(tmp.path().c_str(), 0755));
    const uint32_t all = A::FLAG_MODE | A::FLAG_UID | A::FLAG_GID | A::FLAG_MTIME | A::FLAG_ATIME;
    const uint32_t owners = A::FLAG_UID | A::FLAG_GID;
    enum class Way { PATH, PATH_AND_STATUS, DESCRIPTOR, STALE_STATUS };
    const struct {
        const char* label;
        Way way;
        uint32_t flags;
        bool withinReach;
        const char* answer;
    } cases[] = {
        {"by path", Way::PATH, all, true, "left"},
        {"with the status", Way::PATH_AND_STATUS, all, true, "left"},
        {"on a descriptor", Way::DESCRIPTOR, all, true, "left"},
        // The status says the file is the user's, the file is root's: the call is made and refused.
        {"refused against the status", Way::STALE_STATUS, owners, true, "left"},
        {"not kept", Way::PATH_AND_STATUS, all, false, "raised chown"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = fileWithMode("f" + std::to_string(n++), 0600);
        if (c.way != Way::STALE_STATUS) {
            ASSERT_EQ(0, ::chown(path.c_str(), kiv_io_testing::NOBODY_UID, kiv_io_testing::NOBODY_GID));
        }
        const std::string answer = kiv_io_testing::runAsNobody([&]() -> std::string {
            // Root's owner and group, which the user nobody may not give; the user's own where the
            // call is to be made.
            const bool stale = c.way == Way::STALE_STATUS;
            const uint32_t uid = stale ? kiv_io_testing::NOBODY_UID : 0;
            const uint32_t gid = stale ? kiv_io_testing::NOBODY_GID : 0;
            auto a = valuesOf(c.flags, 0640, false, 30, 40, uid, gid);
            a->setModificationMode(2);
            a->setOwnersWithinReach(c.withinReach);
            bool changed = false;
            struct stat status = statOf(path);
            const int fd = c.way == Way::DESCRIPTOR ? ::open(path.c_str(), O_RDONLY | O_CLOEXEC) : -1;
            try {
                if (c.way == Way::DESCRIPTOR) {
                    a->save(fd, path, changed);
                } else if (c.way == Way::STALE_STATUS) {
                    status.st_uid = kiv_io_testing::NOBODY_UID;
                    status.st_gid = 1;
                    a->save(path, changed, status);
                } else if (c.way == Way::PATH_AND_STATUS) {
                    a->save(path, changed, status);
                } else {
                    a->save(path, changed);
                }
            } catch (const luzo::_rt::LuzoUnpermittedOperationException& e) {
                ::close(fd);
                const std::string message = e.getMessage();
                return "raised " + message.substr(message.rfind(' ') + 1, message.size() - message.rfind(' ') - 2);
            }
            ::close(fd);
            return a->wasOwnerLeft() ? "left" : "applied";
        });
        EXPECT_EQ(c.answer, answer);
        const struct stat after = statOf(path);
        if (c.way != Way::STALE_STATUS) {
            EXPECT_EQ(kiv_io_testing::NOBODY_UID, after.st_uid);
            EXPECT_EQ(0640, modeOf(path));
            EXPECT_EQ(30, after.st_mtim.tv_sec);
            EXPECT_EQ(40, after.st_atim.tv_sec);
        } else {
            EXPECT_EQ(0u, after.st_uid);
        }
    }
}

// A time the record leaves out is the entry's own: a fraction of a second on it (a link read since
// its last set has one) is kept, not cut by a set that would also move the change time.
TEST_F(ApplyAttributesTest, TimesAlreadyThereAreNotSetAgain) {
    const struct timespec fractional[2] = {{10, 500}, {20, 0}};
    const struct {
        const char* label;
        uint32_t flags;
        int64_t mtime;
        int64_t atime;
        struct timespec expectedAccess;
        time_t expectedModified;
    } cases[] = {
        {"modified equal, access not carried", A::FLAG_MTIME, 20, 0, {10, 500}, 20},
        {"modified differs, access not carried", A::FLAG_MTIME, 21, 0, {10, 0}, 21},
        {"access carried with a fraction on the entry", A::FLAG_MTIME | A::FLAG_ATIME, 20, 10, {10, 0}, 20},
        {"access differs", A::FLAG_MTIME | A::FLAG_ATIME, 20, 11, {11, 0}, 20},
    };
    int n = 0;
    for (const bool link : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.label) + (link ? " (link)" : " (file)"));
            const std::string target = tmp.write("t" + std::to_string(n), "x");
            std::string path = target;
            if (link) {
                path = tmp.file("l" + std::to_string(n));
                ASSERT_EQ(0, ::symlink(target.c_str(), path.c_str()));
            }
            ++n;
            ASSERT_EQ(0, ::utimensat(AT_FDCWD, path.c_str(), fractional, AT_SYMLINK_NOFOLLOW));
            const struct stat before = statOf(path);
            auto a = valuesOf(c.flags, 0, link, c.mtime, c.atime);
            a->setModificationMode(1);
            bool changed = false;
            a->save(path, changed, before);
            const struct stat after = statOf(path);
            EXPECT_EQ(c.expectedAccess.tv_sec, after.st_atim.tv_sec);
            EXPECT_EQ(c.expectedAccess.tv_nsec, after.st_atim.tv_nsec);
            EXPECT_EQ(c.expectedModified, after.st_mtim.tv_sec);
            EXPECT_EQ(0, after.st_mtim.tv_nsec);
        }
    }
}

// Run as a user who may change nothing of the file: a call made at all is refused, so what the
// file already has must cost no call, by path and on a descriptor alike, also when the caller
// hands in the file's status instead of having it read again.
TEST_F(ApplyAttributesTest, ValuesTheFileHasAlreadyAreNotWrittenAgain) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to run the calls as the user nobody";
    }
    ASSERT_EQ(0, ::chmod(tmp.path().c_str(), 0755));
    const std::string owned = fileWithMode("owned", 0644);
    struct utimbuf times {};
    times.actime = 10;
    times.modtime = 20;
    ASSERT_EQ(0, ::utime(owned.c_str(), &times));
    const uint32_t all = A::FLAG_MODE | A::FLAG_UID | A::FLAG_GID | A::FLAG_MTIME | A::FLAG_ATIME;
    const struct {
        const char* label;
        uint16_t mode;
        int64_t mtime;
        uint32_t uid;
        const char* refused;
    } cases[] = {
        {"all the same", 0644, 20, 0, nullptr},
        {"another mode", 0600, 20, 0, "chmod"},
        {"another time", 0644, 21, 0, "ut"},
        {"another owner", 0644, 20, 1, "chown"},
    };
    enum class Way { PATH, PATH_AND_STATUS, DESCRIPTOR, DESCRIPTOR_AND_STATUS };
    for (Way way : {Way::PATH, Way::PATH_AND_STATUS, Way::DESCRIPTOR, Way::DESCRIPTOR_AND_STATUS}) {
        const bool onDescriptor = way == Way::DESCRIPTOR || way == Way::DESCRIPTOR_AND_STATUS;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.label) + " way " + std::to_string(static_cast<int>(way)));
            const std::string result = kiv_io_testing::runAsNobody([&]() -> std::string {
                auto a = valuesOf(all, c.mode, false, c.mtime, 10, c.uid, 0);
                a->setModificationMode(1);
                bool changed = false;
                const int fd = onDescriptor ? ::open(owned.c_str(), O_RDONLY | O_CLOEXEC) : -1;
                try {
                    struct stat status {};
                    if (way == Way::DESCRIPTOR_AND_STATUS && ::fstat(fd, &status) == 0) {
                        a->save(fd, owned, changed, status);
                    } else if (way == Way::PATH_AND_STATUS && ::lstat(owned.c_str(), &status) == 0) {
                        a->save(owned, changed, status);
                    } else if (onDescriptor) {
                        a->save(fd, owned, changed);
                    } else {
                        a->save(owned, changed);
                    }
                } catch (const luzo::_rt::LuzoException& e) {
                    ::close(fd);
                    return e.getMessage();
                }
                ::close(fd);
                return "";
            });
            if (c.refused == nullptr) {
                EXPECT_EQ("", result);
            } else {
                const std::string call = onDescriptor ? std::string("f") + c.refused : std::string(c.refused);
                EXPECT_NE(std::string::npos, result.find("calling " + call)) << result;
            }
        }
    }
    EXPECT_EQ(0644, modeOf(owned));
    EXPECT_EQ(20, statOf(owned).st_mtim.tv_sec);
}

// On a descriptor the file that was opened is changed, whatever its name leads to by now.
TEST_F(ApplyAttributesTest, OnADescriptorTheOpenedFileIsChanged) {
    const std::string opened = fileWithMode("opened", 0600);
    const int fd = ::open(opened.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_LE(0, fd);
    const std::string moved = tmp.file("moved");
    ASSERT_EQ(0, ::rename(opened.c_str(), moved.c_str()));
    const std::string other = fileWithMode("opened", 0600);
    const uid_t owner = ::geteuid() == 0 ? 4321 : ::geteuid();
    // Set-id bits survive the new owner as by path.
    const uint16_t mode = ::geteuid() == 0 ? 06750 : 0750;
    auto a = valuesOf(A::FLAG_MODE | A::FLAG_UID | A::FLAG_GID | A::FLAG_MTIME | A::FLAG_ATIME, mode, false, 1000,
                      2000, owner, ::getegid());
    a->setModificationMode(1);
    bool changed = false;
    a->save(fd, opened, changed);
    ::close(fd);
    EXPECT_TRUE(changed);
    EXPECT_EQ(mode, modeOf(moved));
    EXPECT_EQ(owner, statOf(moved).st_uid);
    EXPECT_EQ(1000, statOf(moved).st_mtim.tv_sec);
    EXPECT_EQ(2000, statOf(moved).st_atim.tv_sec);
    EXPECT_EQ(0600, modeOf(other));
    EXPECT_THROW(a->save(-1, opened, changed), luzo::_rt::LuzoIllegalArgumentException);
}

TEST_F(ApplyAttributesTest, PathAndTypeChecks) {
    auto a = valuesOf(A::FLAG_MTIME, 0);
    try {
        a->save("");
        ADD_FAILURE();
    } catch (const luzo::_rt::LuzoIllegalStateException& e) {
        EXPECT_EQ("The path length is empty where to read attributes of a file.", e.getMessage());
    }
    A empty;
    try {
        empty.save(tmp.path());
        ADD_FAILURE();
    } catch (const luzo::_rt::LuzoIllegalStateException& e) {
        EXPECT_EQ("A type of file attributes is unknown.", e.getMessage());
    }
    // A record loaded from bytes is in modification mode 0.
    std::unique_ptr<A> copy(A::createInstance(0, a->getBufferPtr(), a->getLength()));
    copy->setModificationMode(1);
    copy->load(0, a->getBufferPtr(), a->getLength());
    EXPECT_EQ(0, copy->getModificationMode());
}
