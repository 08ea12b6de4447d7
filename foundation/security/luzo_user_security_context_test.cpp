/*
 * Checks what a user security context keeps from its construction and which process identity it
 * sets when applied. The construction tests read the getters in the test process itself. The apply
 * tests hand a context and the expected identity to applyInChild and get back one number, where 0
 * means that everything matched. The fixture skips them unless the effective user is root.
 */
#include "foundation/security/luzo_user_security_context.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "testing/kiv_fork.h"

namespace {

using luzo::_rt::LuzoUserSecurityContext;
using luzo::_rt::_security::posix::LuzoPosixUserSecurityContext;

// Takes ownership: the raw pointer from createInstance ends up in the returned unique_ptr, so the
// caller must not delete it as well.
std::unique_ptr<LuzoPosixUserSecurityContext> posixOf(LuzoUserSecurityContext* context) {
    auto* posix = dynamic_cast<LuzoPosixUserSecurityContext*>(context);
    EXPECT_NE(posix, nullptr);
    return std::unique_ptr<LuzoPosixUserSecurityContext>(posix);
}

TEST(LuzoUserSecurityContextTest, GroupCountsOutsideTheRangeGiveNoGroups) {
    unsigned groups[1001];
    for (unsigned i = 0; i < 1001; ++i) {
        groups[i] = 100 + i;
    }
    struct Case {
        int count;
        int kept;
    };
    // Both edges are covered: 1 and 1000 are kept whole, while 1001 gives no groups at all and is
    // not cut down to 1000. The ids, the lookup flag and the name must survive a refused count.
    for (const Case c : {Case{0, 0}, Case{-1, 0}, Case{1001, 0}, Case{1, 1}, Case{3, 3}, Case{1000, 1000}}) {
        auto context = posixOf(LuzoUserSecurityContext::createInstance(7, 8, c.count, groups, true, "someone"));
        EXPECT_EQ(context->getNumberOfGroups(), c.kept) << c.count;
        EXPECT_EQ(context->getUID(), 7u);
        EXPECT_EQ(context->getGID(), 8u);
        EXPECT_TRUE(context->isLookUpGroups());
        EXPECT_EQ(context->getUserName(), "someone");
    }
    EXPECT_EQ(LuzoUserSecurityContext::createInstance(), nullptr);
}

TEST(LuzoUserSecurityContextTest, HomeDirectoryIsFoundAtConstruction) {
    struct passwd* root = ::getpwuid(0);
    ASSERT_NE(root, nullptr);
    std::unique_ptr<LuzoUserSecurityContext> known(LuzoUserSecurityContext::createInstance(0, 0));
    EXPECT_EQ(known->getHomeDirectory(), std::string(root->pw_dir));

    // No password entry: an empty home directory and a context that still works.
    uid_t unused = 3999999;
    // Ids in use are stepped over: if 3999999 has an entry, 4000000 is tried next.
    while (::getpwuid(unused) != nullptr) {
        ++unused;
    }
    std::unique_ptr<LuzoUserSecurityContext> unknown(LuzoUserSecurityContext::createInstance(unused, unused));
    EXPECT_EQ(unknown->getHomeDirectory(), "");
    std::unique_ptr<LuzoUserSecurityContext> clone(unknown->createClone());
    EXPECT_EQ(clone->getHomeDirectory(), "");
}

// Identity changes belong to the whole process, so each one runs in a child.
struct Identity {
    uid_t euid;
    gid_t egid;
    std::set<gid_t> groups;
};

// The child's exit status names each mismatch: 2 effective user, 4 effective group, 8
// supplementary groups, 16 real user, added up when several differ, so 10 means wrong user and
// wrong groups. An exception gives 1, which no sum of those can equal, and a child that did not
// exit normally gives 100.
int applyInChild(const LuzoUserSecurityContext& context, const Identity& expected) {
    pid_t child = kiv_testing::forkQuietly();
    if (child == 0) {
        int code = 0;
        try {
            context.applyToProcess();
            gid_t list[1000];
            int count = ::getgroups(1000, list);
            // getgroups returns -1 on failure; taking 0 instead keeps the range valid and gives an
            // empty set.
            std::set<gid_t> groups(list, list + std::max(count, 0));
            if (::geteuid() != expected.euid) code |= 2;
            if (::getegid() != expected.egid) code |= 4;
            if (groups != expected.groups) code |= 8;
            // Only the effective ids may change; the real user must still be root afterwards.
            if (::getuid() != 0) code |= 16;
        } catch (...) {
            code = 1;
        }
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

class LuzoUserSecurityContextApplyTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "changing the process identity needs root";
        }
    }
};

TEST_F(LuzoUserSecurityContextApplyTest, GivenGroupsOrNone) {
    unsigned groups[] = {20, 30};
    std::unique_ptr<LuzoUserSecurityContext> none(LuzoUserSecurityContext::createInstance(65534, 65534));
    EXPECT_EQ(applyInChild(*none, {65534, 65534, {}}), 0);

    // The array holds two elements, so a count of 1001 has to be refused before any element is
    // read.
    std::unique_ptr<LuzoUserSecurityContext> tooMany(
        LuzoUserSecurityContext::createInstance(65534, 65534, 1001, groups, false, ""));
    EXPECT_EQ(applyInChild(*tooMany, {65534, 65534, {}}), 0);

    std::unique_ptr<LuzoUserSecurityContext> given(
        LuzoUserSecurityContext::createInstance(65534, 65534, 2, groups, false, ""));
    EXPECT_EQ(applyInChild(*given, {65534, 65534, {20, 30}}), 0);
    std::unique_ptr<LuzoUserSecurityContext> clone(given->createClone());
    EXPECT_EQ(applyInChild(*clone, {65534, 65534, {20, 30}}), 0);
}

TEST_F(LuzoUserSecurityContextApplyTest, LookedUpGroups) {
    unsigned groups[] = {20};
    // No name to look up: no supplementary groups, the given list ignored.
    std::unique_ptr<LuzoUserSecurityContext> anonymous(
        LuzoUserSecurityContext::createInstance(65534, 65534, 1, groups, true, ""));
    EXPECT_EQ(applyInChild(*anonymous, {65534, 65534, {}}), 0);

    struct passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr) {
        GTEST_SKIP() << "no user nobody on this host";
    }
    // The lookup answers the base group, which is then taken out of the list.
    int count = 1000;
    std::vector<gid_t> expectedList(1000);
    // A negative result means that 1000 entries were too few; otherwise count now holds the number
    // filled in, which bounds the range copied below.
    ASSERT_GE(::getgrouplist("nobody", nobody->pw_gid, expectedList.data(), &count), 0);
    std::set<gid_t> expected(expectedList.begin(), expectedList.begin() + count);
    expected.erase(nobody->pw_gid);
    std::unique_ptr<LuzoUserSecurityContext> looked(
        LuzoUserSecurityContext::createInstance(nobody->pw_uid, nobody->pw_gid, 0, nullptr, true, "nobody"));
    EXPECT_EQ(applyInChild(*looked, {nobody->pw_uid, nobody->pw_gid, expected}), 0);
}

}  // namespace
