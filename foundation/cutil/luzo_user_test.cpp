#include "foundation/cutil/luzo_user.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "foundation/log/luzo_log.h"
#include "testing/capture_output.h"
#include "testing/kiv_fork.h"
#include "testing/temp_dir.h"

namespace {

constexpr uid_t UNUSED_UID = 3999999;
constexpr gid_t UNUSED_GID = 3999999;
const char* const UNKNOWN_USER = "kiv-no-such-user";
const char* const UNKNOWN_GROUP = "kiv-no-such-group";

std::vector<std::string> g_messages;
void recordMessage(const char*, intptr_t, int32_t, const char* m, uint8_t) { g_messages.emplace_back(m); }
const LUZOLogging RECORDING = {recordMessage, recordMessage, recordMessage, recordMessage, recordMessage,
                               recordMessage, recordMessage, recordMessage, recordMessage};

std::string text(int (*fn)(uid_t, char*, size_t*), uid_t id, int* rc) {
    char buffer[256];
    size_t size = sizeof(buffer);
    *rc = fn(id, buffer, &size);
    return *rc == 0 ? std::string(buffer, size) : std::string();
}

TEST(UserLookupTest, TextLookupsForRootAndForUnusedIds) {
    struct Case {
        const char* name;
        int (*fn)(uid_t, char*, size_t*);
        uid_t id;
        int result;
        std::string value;
    } cases[] = {
        {"username root", Luzo_uprof_get_username, 0, 0, "root"},
        {"home root", Luzo_uprof_get_home_dir_by_uid, 0, 0, "/root"},
        {"groupname root", Luzo_uprof_get_groupname, 0, 0, "root"},
        {"username unused", Luzo_uprof_get_username, UNUSED_UID, -1, ""},
        {"home unused", Luzo_uprof_get_home_dir_by_uid, UNUSED_UID, -1, ""},
        {"groupname unused", Luzo_uprof_get_groupname, UNUSED_GID, -1, ""},
    };
    for (const Case& c : cases) {
        int rc = 99;
        std::string value = text(c.fn, c.id, &rc);
        EXPECT_EQ(rc, c.result) << c.name;
        EXPECT_EQ(value, c.value) << c.name;
    }
    size_t size = 17;
    EXPECT_EQ(Luzo_uprof_get_username(UNUSED_UID, nullptr, &size), -1);
    EXPECT_EQ(size, 17u) << "a failed lookup leaves the size alone";
    EXPECT_EQ(Luzo_uprof_get_username(0, nullptr, nullptr), -1);
}

TEST(UserLookupTest, CopyProtocol) {
    struct Case {
        bool buffer;
        size_t size;
        int result;
        size_t sizeAfter;
    } cases[] = {{false, 0, 1, 5}, {false, 100, 1, 5}, {true, 4, 1, 5}, {true, 5, 0, 4}, {true, 64, 0, 4}};
    for (const Case& c : cases) {
        char buffer[64];
        memset(buffer, 'x', sizeof(buffer));
        size_t size = c.size;
        EXPECT_EQ(Luzo_uprof_get_username(0, c.buffer ? buffer : nullptr, &size), c.result) << c.size;
        EXPECT_EQ(size, c.sizeAfter) << c.size;
        if (c.result == 0) {
            EXPECT_STREQ(buffer, "root");
        } else {
            EXPECT_EQ(buffer[0], 'x') << "nothing copied";
        }
    }
}

TEST(UserLookupTest, PresenceAndIdsForKnownAndUnknownNames) {
    uint8_t found = 7;
    EXPECT_EQ(Luzo_uprof_has_passwd(0, &found), 0);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(Luzo_uprof_has_passwd(UNUSED_UID, &found), 0);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(Luzo_uprof_has_passwd_by_uname("root", &found), 0);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(Luzo_uprof_has_passwd_by_uname(UNKNOWN_USER, &found), 0);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(Luzo_uprof_has_group(0, &found), 0);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(Luzo_uprof_has_group(UNUSED_GID, &found), 0);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(Luzo_uprof_has_passwd(0, nullptr), -1);

    uid_t uid = 1234;
    gid_t gid = 5678;
    EXPECT_EQ(Luzo_uprof_get_uid("root", &uid, &gid), 0);
    EXPECT_EQ(uid, 0u);
    EXPECT_EQ(gid, 0u);
    uid = 1234;
    gid = 5678;
    EXPECT_EQ(Luzo_uprof_get_uid(UNKNOWN_USER, &uid, &gid), -1);
    EXPECT_EQ(uid, 1234u);
    EXPECT_EQ(gid, 5678u);
    EXPECT_EQ(Luzo_uprof_get_gid("root", &gid), 0);
    EXPECT_EQ(gid, 0u);
    gid = 5678;
    EXPECT_EQ(Luzo_uprof_get_gid(UNKNOWN_GROUP, &gid), -1);
    EXPECT_EQ(gid, 5678u);
    EXPECT_EQ(Luzo_uprof_get_gid_by_uid(0, &gid), 0);
    EXPECT_EQ(gid, 0u);
    gid = 5678;
    EXPECT_EQ(Luzo_uprof_get_gid_by_uid(UNUSED_UID, &gid), -1);
    EXPECT_EQ(gid, 5678u);
    EXPECT_EQ(Luzo_uprof_get_uid(nullptr, &uid, &gid), -1);

    char buffer[256];
    size_t size = sizeof(buffer);
    EXPECT_EQ(Luzo_get_uprof_home_dir("root", buffer, &size), 0);
    EXPECT_STREQ(buffer, "/root");
    size = sizeof(buffer);
    EXPECT_EQ(Luzo_get_uprof_home_dir(UNKNOWN_USER, buffer, &size), -1);
}

TEST(UserLookupTest, CurrentUserIsTheRealUser) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to change the effective user";
    struct passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr) GTEST_SKIP() << "no nobody account";
    ASSERT_EQ(seteuid(nobody->pw_uid), 0);
    char home[256], name[256];
    size_t homeSize = sizeof(home), nameSize = sizeof(name), emptySize = sizeof(home);
    char viaEmpty[256];
    int homeRc = Luzo_get_uprof_home_dir(nullptr, home, &homeSize);
    int emptyRc = Luzo_get_uprof_home_dir("", viaEmpty, &emptySize);
    int nameRc = Luzo_get_uprof_cur_uname(name, &nameSize);
    ASSERT_EQ(seteuid(0), 0);
    EXPECT_EQ(homeRc, 0);
    EXPECT_STREQ(home, "/root");
    EXPECT_EQ(emptyRc, 0);
    EXPECT_STREQ(viaEmpty, "/root");
    EXPECT_EQ(nameRc, 0);
    EXPECT_STREQ(name, "root");
}

TEST(UserLookupTest, NobodyLookupOnlyWhenTheSelectedIdIsUnset) {
    struct passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr) GTEST_SKIP() << "no nobody account";
    struct Case {
        uint8_t selectUid;
        uid_t uid;
        gid_t gid;
        uid_t uidAfter;
        gid_t gidAfter;
    } cases[] = {
        {1, 5, 0, 5, 0},
        {0, 0, 7, 0, 7},
        {1, 0, 7, nobody->pw_uid, nobody->pw_gid},
        {0, 9, 0, nobody->pw_uid, nobody->pw_gid},
    };
    for (const Case& c : cases) {
        uid_t uid = c.uid;
        gid_t gid = c.gid;
        EXPECT_EQ(Luzo_uprof_lookup_nobody(c.selectUid, &uid, &gid), 0);
        EXPECT_EQ(uid, c.uidAfter);
        EXPECT_EQ(gid, c.gidAfter);
    }
    gid_t gid = 0;
    EXPECT_EQ(Luzo_uprof_lookup_nobody(1, nullptr, &gid), -1);
}

TEST(UserLookupTest, GroupList) {
    gid_t groups[64];
    int count = 64;
    int rc = Luzo_uprof_get_groups("root", 0, groups, &count);
    ASSERT_GE(rc, 1);
    ASSERT_GE(count, 1);
    EXPECT_EQ(groups[0], 0u);
    EXPECT_EQ(Luzo_uprof_get_groups(nullptr, 0, groups, &count), -1);
    EXPECT_EQ(Luzo_uprof_get_groups("root", 0, groups, nullptr), -1);
}

TEST(UserLookupTest, MaximumBufferSizesBelowTheInitialOneAreRefused) {
    uint64_t pw = Luzo_uprof_get_getpwr_max_bufsize();
    uint64_t gr = Luzo_uprof_get_getgrr_max_bufsize();
    kiv_testing::CaptureFd out(1);
    EXPECT_EQ(Luzo_uprof_set_getpwr_max_bufsize(4096), 0);
    EXPECT_EQ(Luzo_uprof_set_getgrr_max_bufsize(100), 0);
    std::string printed = out.finish();
    EXPECT_EQ(Luzo_uprof_get_getpwr_max_bufsize(), pw);
    EXPECT_EQ(Luzo_uprof_get_getgrr_max_bufsize(), gr);
    EXPECT_NE(printed.find("The given max buffer size for getpwxxx_r is less than the initial one (4096 < 8192 as "
                           "max < init). So that given size will be ignored."),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find("for getgrxxx_r is less than the initial one (100 < 8192"), std::string::npos);
    EXPECT_EQ(Luzo_uprof_set_getpwr_max_bufsize(8192), 0);
    EXPECT_EQ(Luzo_uprof_get_getpwr_max_bufsize(), 8192u);
    Luzo_uprof_set_getpwr_max_bufsize(pw);
}

// Runs `body` in a child that sees `groupFile` as /etc/group (a private mount namespace); returns its exit status,
// or -1 when the namespace cannot be made here.
int withGroupFile(const std::string& groupFile, const std::function<int()>& body) {
    pid_t child = kiv_testing::forkQuietly();
    if (child == 0) {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount(groupFile.c_str(), "/etc/group", nullptr, MS_BIND, nullptr) != 0) {
            _exit(200);
        }
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status)) return 201;
    return WEXITSTATUS(status) == 200 ? -1 : WEXITSTATUS(status);
}

TEST(UserLookupTest, LargeGroupGrowsTheBufferUpToTheLimit) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a group file";
    kiv_testing::TempDir dir;
    std::string members;
    for (int i = 0; i < 3000; ++i) members += (i ? "," : "") + std::string("member") + std::to_string(i);
    std::string file = dir.write("group", "bigkiv:x:4242:" + members + "\n" + kiv_testing::TempDir::read("/etc/group"));

    int grown = withGroupFile(file, [] {
        char name[64];
        size_t size = sizeof(name);
        gid_t gid = 0;
        if (Luzo_uprof_get_groupname(4242, name, &size) != 0 || std::string(name) != "bigkiv") return 1;
        if (Luzo_uprof_get_gid("bigkiv", &gid) != 0 || gid != 4242) return 2;
        return 0;
    });
    if (grown == -1) GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(grown, 0);

    int limited = withGroupFile(file, [] {
        LUZOLogSetCallbackLogging(&RECORDING);
        LUZOLogSetLevel(2);
        Luzo_uprof_set_getgrr_max_bufsize(8192);
        char name[64];
        size_t size = sizeof(name);
        if (Luzo_uprof_get_groupname(4242, name, &size) != -1 || size != sizeof(name)) return 1;
        bool limitMessage = false, stepRecord = false;
        for (const std::string& m : g_messages) {
            limitMessage |= m == "Error on _getgrgid_r in get_groupname : 34.";
            stepRecord |= m.rfind("get_groupname _getgrgid_r err=1, buf_len=8192, buf_m=(nil), found=0, "
                                  "init/max=8192/8192",
                                  0) == 0;
        }
        if (!limitMessage) return 2;
        if (!stepRecord) return 3;
        return 0;
    });
    EXPECT_EQ(limited, 0);
}

}  // namespace
