#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "operations/chattr/initiator/kivdi_chattr_manager.h"
#include "operations/chattr/initiator/kivdi_chattr_modules.h"
#include "protocol/session/records/kivd_exception.h"
#include "protocol/session/records/kivn_responder_properties.h"
#include "runtime/kiv_file.h"
#include "testing/operations/chattr/kivd_chattr_test_support.h"
#include "testing/temp_dir.h"

namespace {

using namespace kivd_chattr_test;
using ::_kiv::driver::chattr::initiator::KivdiChangeAttributeFile;
using ::_kiv::driver::chattr::initiator::KivdiChangeAttributeManager;
using ::_kiv::driver::chattr::initiator::KivdiChangeAttributeModifier;

// The serving side's manager with a hook that runs before each area check of a path.
class HookedManager : public KivdiChangeAttributeManager {
public:
    std::function<void(const std::string&)> beforeCheck;
    bool acquire(::_kiv::_rt::KivFile& file, DOC_ACC access, DOC_RJT_REASON& reason) override {
        if (beforeCheck) {
            beforeCheck(file.getPath());
        }
        return KivdiChangeAttributeManager::acquire(file, access, reason);
    }
};

mode_t modeOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

uid_t ownerOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_uid;
}

class ChattrWalkTest : public ::testing::Test {
protected:
    void SetUp() override {
        srv = tmp.path() + "/srv";
        outside = tmp.path() + "/outside";
        ASSERT_EQ(::mkdir(srv.c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(outside.c_str(), 0755), 0);
    }

    // A manager and a modifier over one area of the temporary tree.
    void load(ChattrSettings settings) {
        settings.initiator = true;
        if (settings.documentRoot.empty()) {
            settings.documentRoot = srv;
        }
        settings.workingDirectory = srv;
        sessionManager.reset(SessionManager::create(settings));
        adapter.reset(new InitiatorAdapter());
        manager = std::make_unique<HookedManager>();
        modifier = std::make_unique<KivdiChangeAttributeModifier>();
        manager->setSessionInitiator(adapter.get());
        manager->setup(sessionManager.get(), node, nullptr);
        modifier->setManager(manager.get());
    }

    // Changes one target; the first failure's reason among the files it reaches, 0 when none.
    // reports holds each file's result: the name shown and the reason.
    uint16_t modify(const std::string& path, const std::string& shown = "") {
        ::_kiv::_rt::KivFile engine(path);
        std::unique_ptr<KivdiChangeAttributeFile> file(
            KivdiChangeAttributeFile::createInstance(&engine, 1, shown.empty() ? path : shown, 0));
        reports.clear();
        modifier->_modify(file.get(), [this](const std::string& name, const std::string&, uint16_t reason) {
            reports.emplace_back(name, reason);
        });
        for (const auto& report : reports) {
            if (report.second != 0) return report.second;
        }
        return 0;
    }
    std::vector<std::pair<std::string, uint16_t>> reports;

    kiv_testing::TempDir tmp;
    std::string srv;
    std::string outside;
    ::_kiv::node::KivnResponderProperties node;
    std::unique_ptr<SessionManager> sessionManager;
    std::unique_ptr<InitiatorAdapter> adapter;
    std::unique_ptr<HookedManager> manager;
    std::unique_ptr<KivdiChangeAttributeModifier> modifier;
};

// Target L, a link to D holding F and a link M to G: which files each option set changes.
TEST_F(ChattrWalkTest, LinkRulesPerOptionSet) {
    const bool root = ::geteuid() == 0;
    struct Row {
        const char* name;
        bool noDereference, ignoreLink, recursive, followCmdLinkDir, followAll, noFollow;
        std::set<std::string> changed;
    };
    const std::vector<Row> rows = {
        {"none", false, false, false, false, false, false, {"D"}},
        {"no-dereference", true, false, false, false, false, false, {"L"}},
        {"recursive", false, false, true, false, false, false, {"D"}},
        {"recursive, follow-cmd-link-dir", false, false, true, true, false, false, {"D", "D/F", "G"}},
        {"recursive, no-follow", false, false, true, false, false, true, {"L"}},
        {"ignore-link", false, true, false, false, false, false, {"D"}},
        {"ignore-link, recursive", false, true, true, false, false, false, {"D", "D/F"}},
        {"recursive, follow-all", false, false, true, false, true, false, {"D", "D/F", "G"}},
    };
    int round = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string base = srv + "/t" + std::to_string(round++);
        ASSERT_EQ(::mkdir(base.c_str(), 0755), 0);
        ASSERT_EQ(::mkdir((base + "/D").c_str(), 0755), 0);
        tmp.write(base.substr(tmp.path().size() + 1) + "/D/F", "f");
        tmp.write(base.substr(tmp.path().size() + 1) + "/G", "g");
        ASSERT_EQ(::chmod((base + "/D/F").c_str(), 0644), 0);
        ASSERT_EQ(::chmod((base + "/G").c_str(), 0644), 0);
        ASSERT_EQ(::symlink("../G", (base + "/D/M").c_str()), 0);
        ASSERT_EQ(::symlink("D", (base + "/L").c_str()), 0);
        ChattrSettings settings;
        settings.noDereference = row.noDereference;
        settings.ignoreLink = row.ignoreLink;
        settings.recursive = row.recursive;
        settings.followCmdLinkDir = row.followCmdLinkDir;
        settings.followAll = row.followAll;
        settings.noFollow = row.noFollow;
        settings.substitute = true;
        settings.substituteMode = 0700;
        if (root) {
            settings.uidNumber = true;
            settings.uid = 4321;
        }
        load(settings);
        ASSERT_EQ(modify(base + "/L"), 0);
        for (const std::string name : {"D", "D/F", "G"}) {
            const bool changed = row.changed.count(name) != 0;
            EXPECT_EQ(modeOf(base + "/" + name), changed ? 0700u : (name == "D" ? 0755u : 0644u)) << name;
            if (root) {
                EXPECT_EQ(ownerOf(base + "/" + name) == 4321u, changed) << name;
            }
        }
        if (root) {
            EXPECT_EQ(ownerOf(base + "/L") == 4321u, row.changed.count("L") != 0) << "L itself";
            EXPECT_NE(ownerOf(base + "/D/M"), 4321u) << "M itself is never changed here";
        }
    }
}

TEST_F(ChattrWalkTest, ModeArithmetic) {
    ASSERT_EQ(::mkdir((srv + "/dir").c_str(), 0711), 0);
    tmp.write("srv/file", "x");
    ASSERT_EQ(::chmod((srv + "/file").c_str(), 0666), 0);
    ChattrSettings substitute;
    substitute.substitute = true;
    substitute.substituteMode = 0100644;  // type bits of the request are not taken
    load(substitute);
    ASSERT_EQ(modify(srv + "/dir"), 0);
    struct stat status {};
    ASSERT_EQ(::stat((srv + "/dir").c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    EXPECT_EQ(status.st_mode & 07777, 0644u);

    ChattrSettings plusMinus;
    plusMinus.plus = true;
    plusMinus.plusMode = 0100;
    plusMinus.minus = true;
    plusMinus.minusMode = 022;
    load(plusMinus);
    ASSERT_EQ(modify(srv + "/file"), 0);
    EXPECT_EQ(modeOf(srv + "/file"), 0744u);
}

TEST_F(ChattrWalkTest, OwnerNameAloneKeepsTheGroup) {
    tmp.write("srv/file", "x");
    const passwd* user = ::getpwuid(::geteuid());
    ASSERT_NE(user, nullptr);
    struct stat before {};
    ASSERT_EQ(::stat((srv + "/file").c_str(), &before), 0);
    ChattrSettings settings;
    settings.uidString = true;
    settings.uidText = user->pw_name;
    load(settings);
    ASSERT_EQ(modify(srv + "/file"), 0);
    struct stat after {};
    ASSERT_EQ(::stat((srv + "/file").c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, ::geteuid());
    EXPECT_EQ(after.st_gid, before.st_gid);

    ChattrSettings unknown;
    unknown.uidString = true;
    unknown.uidText = "no-such-user-of-kiv";
    load(unknown);
    EXPECT_EQ(modify(srv + "/file"), 0xA00F);
}

TEST_F(ChattrWalkTest, AreaRulesAtEveryDepth) {
    tmp.write("outside/secret", "s");
    ASSERT_EQ(::chmod((outside + "/secret").c_str(), 0600), 0);
    ChattrSettings settings;
    settings.substitute = true;
    settings.substituteMode = 0777;
    load(settings);
    EXPECT_EQ(modify(outside + "/secret"), 0xAFFE) << "a target outside every area";
    EXPECT_EQ(modeOf(outside + "/secret"), 0600u);

    // A recursive walk that reaches a link out of the area: earlier changes stay.
    ASSERT_EQ(::mkdir((srv + "/tree").c_str(), 0755), 0);
    tmp.write("srv/tree/a", "a");
    ASSERT_EQ(::symlink((outside + "/secret").c_str(), (srv + "/tree/out").c_str()), 0);
    ChattrSettings recursive = settings;
    recursive.recursive = true;
    load(recursive);
    EXPECT_EQ(modify(srv + "/tree"), 0xAFFE);
    EXPECT_EQ(modeOf(srv + "/tree"), 0777u) << "the target itself was changed before";
    EXPECT_EQ(modeOf(outside + "/secret"), 0600u);

    // An area that does not grant write.
    ChattrSettings readOnly = settings;
    readOnly.areaWrite = false;
    load(readOnly);
    tmp.write("srv/plain", "p");
    ASSERT_EQ(::chmod((srv + "/plain").c_str(), 0600), 0);
    EXPECT_EQ(modify(srv + "/plain"), 0xA003);
    EXPECT_EQ(modeOf(srv + "/plain"), 0600u);
}

// A file swapped for a link to a file outside the area after its check is not followed.
TEST_F(ChattrWalkTest, ASwappedInLinkIsNeverFollowed) {
    tmp.write("outside/secret", "s");
    ASSERT_EQ(::chmod((outside + "/secret").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir((srv + "/d").c_str(), 0755), 0);
    tmp.write("srv/d/victim", "v");
    ChattrSettings settings;
    settings.recursive = true;
    settings.substitute = true;
    settings.substituteMode = 0777;
    load(settings);
    bool swapped = false;
    manager->beforeCheck = [&](const std::string& path) {
        if (!swapped && path == srv + "/d/victim") {
            swapped = true;
            ASSERT_EQ(::unlink(path.c_str()), 0);
            ASSERT_EQ(::symlink((outside + "/secret").c_str(), path.c_str()), 0);
        }
    };
    EXPECT_NE(modify(srv + "/d"), 0) << "the change through the swapped name fails";
    EXPECT_TRUE(swapped);
    EXPECT_EQ(modeOf(outside + "/secret"), 0600u);

    // A directory of the target's path swapped for a link after the directories were opened.
    ASSERT_EQ(::mkdir((srv + "/e").c_str(), 0755), 0);
    tmp.write("srv/e/x", "x");
    ASSERT_EQ(::chmod((srv + "/e/x").c_str(), 0644), 0);
    tmp.write("outside/x", "o");
    ASSERT_EQ(::chmod((outside + "/x").c_str(), 0600), 0);
    load(settings);
    int checks = 0;
    manager->beforeCheck = [&](const std::string& path) {
        if (path == srv + "/e/x" && ++checks == 2) {
            ASSERT_EQ(::rename((srv + "/e").c_str(), (srv + "/e.old").c_str()), 0);
            ASSERT_EQ(::symlink(outside.c_str(), (srv + "/e").c_str()), 0);
        }
    };
    EXPECT_EQ(modify(srv + "/e/x"), 0xAFFE) << "the path now leads out of the area";
    EXPECT_EQ(checks, 2);
    EXPECT_EQ(modeOf(outside + "/x"), 0600u);
    EXPECT_EQ(modeOf(srv + "/e.old/x"), 0644u);
}

TEST_F(ChattrWalkTest, DanglingLinksAndCycles) {
    ASSERT_EQ(::mkdir((srv + "/d").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("gone", (srv + "/d/dangling").c_str()), 0);
    tmp.write("srv/d/f", "f");
    ChattrSettings ignore;
    ignore.ignoreLink = true;
    ignore.recursive = true;
    ignore.substitute = true;
    ignore.substituteMode = 0700;
    load(ignore);
    EXPECT_EQ(modify(srv + "/d"), 0) << "a dangling link below the top is left alone";
    EXPECT_EQ(modeOf(srv + "/d/f"), 0700u);

    ChattrSettings through;
    through.substitute = true;
    through.substituteMode = 0700;
    load(through);
    EXPECT_EQ(modify(srv + "/d/dangling"), 0xA001) << "a change through a dangling link fails: nothing is there";


    // A link to an ancestor: the walk ends instead of going round.
    ASSERT_EQ(::mkdir((srv + "/c").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((srv + "/c/sub").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("..", (srv + "/c/sub/up").c_str()), 0);
    ChattrSettings all;
    all.recursive = true;
    all.followAll = true;
    all.substitute = true;
    all.substituteMode = 0750;
    load(all);
    EXPECT_EQ(modify(srv + "/c"), 0);
    EXPECT_EQ(modeOf(srv + "/c/sub"), 0750u);
}

TEST_F(ChattrWalkTest, ADanglingLinkItselfTakesItsNewOwner) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "giving a link to another user needs root";
    }
    ASSERT_EQ(::symlink("gone", (srv + "/dangling").c_str()), 0);
    ChattrSettings itself;
    itself.noDereference = true;
    itself.uidNumber = true;
    itself.uid = 4321;
    load(itself);
    EXPECT_EQ(modify(srv + "/dangling"), 0);
    EXPECT_EQ(ownerOf(srv + "/dangling"), 4321u);
}

}  // namespace
