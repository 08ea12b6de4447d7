#include "runtime/std/kiv_std_setuid.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "testing/kiv_fork.h"

namespace {

template <class F>
int inChild(F body) {
    fflush(stdout);
    fflush(stderr);
    const pid_t pid = kiv_testing::forkQuietly();
    if (pid == 0) {
        _exit(body());
    }
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
}

std::vector<gid_t> currentGroups() {
    std::vector<gid_t> groups(static_cast<size_t>(getgroups(0, nullptr)));
    groups.resize(static_cast<size_t>(getgroups(static_cast<int>(groups.size()), groups.data())));
    std::sort(groups.begin(), groups.end());
    return groups;
}

class KivStdSetuidTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0) {
            GTEST_SKIP() << "switching users needs root";
        }
        const struct passwd* pw = getpwnam("nobody");
        if (pw == nullptr) {
            GTEST_SKIP() << "no user nobody";
        }
        uid = pw->pw_uid;
        gid = pw->pw_gid;
    }
    uid_t uid = 0;
    gid_t gid = 0;
};

TEST_F(KivStdSetuidTest, SwitchSetsGroupsThenUser) {
    const uid_t u = uid;
    const gid_t g = gid;
    EXPECT_EQ(inChild([&] {
                  if (_kiv_std_setuid_to_process_from_username("nobody") != 0) {
                      return 1;
                  }
                  if (getuid() != u || geteuid() != u || getgid() != g || getegid() != g) {
                      return 2;
                  }
                  // Root's supplementary groups are gone; what is left is the user's own.
                  const std::vector<gid_t> groups = currentGroups();
                  if (std::find(groups.begin(), groups.end(), 0) != groups.end() && g != 0) {
                      return 3;
                  }
                  if (groups.empty()) {
                      return 4;
                  }
                  return setuid(0) == 0 ? 5 : 0;
              }),
              0);
}

TEST_F(KivStdSetuidTest, WithoutRootOnlyTheSameUserSucceeds) {
    const uid_t u = uid;
    const gid_t g = gid;
    EXPECT_EQ(inChild([&] {
                  if (setgroups(1, &g) != 0 || setgid(g) != 0 || setuid(u) != 0) {
                      return 1;
                  }
                  errno = 0;
                  if (_kiv_std_setuid_to_process_from_username("root") != -1 || errno != EPERM) {
                      return 2;
                  }
                  if (_kiv_std_setuid_to_process_from_username("nobody") != 0) {
                      return 3;
                  }
                  if (_kiv_std_setuid_to_process_from_username("no-such-user-kiv") == 0) {
                      return 4;
                  }
                  return _kiv_std_seteuid_to_process() == 0 ? 0 : 5;
              }),
              0);
}

TEST_F(KivStdSetuidTest, AssumedEffectiveUserBecomesPermanent) {
    const uid_t u = uid;
    const gid_t g = gid;
    EXPECT_EQ(inChild([&] {
                  if (_kiv_std_seteuid_to_process() != 0) {  // root as root: nothing to make permanent
                      return 1;
                  }
                  if (setegid(g) != 0 || seteuid(u) != 0) {
                      return 2;
                  }
                  if (_kiv_std_seteuid_to_process() != 0) {
                      return 3;
                  }
                  if (getuid() != u || geteuid() != u || getgid() != g) {
                      return 4;
                  }
                  const std::vector<gid_t> groups = currentGroups();
                  if (std::find(groups.begin(), groups.end(), 0) != groups.end() && g != 0) {
                      return 5;
                  }
                  return seteuid(0) == 0 ? 6 : 0;
              }),
              0);
}

TEST_F(KivStdSetuidTest, UnknownUserIsTheLookupsFailure) {
    EXPECT_NE(_kiv_std_setuid_to_process_from_username("no-such-user-kiv"), 0);
    EXPECT_EQ(getuid(), 0u);
}

}  // namespace
