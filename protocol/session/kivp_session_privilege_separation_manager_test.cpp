#include "protocol/session/kivp_session_privilege_separation_manager.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "protocol/session/kivp_environment_variable_modifier.h"
#include "protocol/session/kivp_session_handler.h"
#include "protocol/session/kivp_session_properties.h"
#include "runtime/kiv_system.h"
#include "security/auth/kivsa_auth_exception.h"
#include "testing/kiv_fork.h"
#include "testing/kivp_log_capture.h"

namespace {

using _kiv::_rt::KivSystem;
using _kiv::proto::KivpSessionHandler;
using _kiv::proto::KivpSessionPrivilegeSeparationManager;
using _kiv::proto::KivpSessionProperties;

// A manager whose switch step can be made to fail.
class SteppedManager : public KivpSessionPrivilegeSeparationManager {
public:
    int failAt = 0;

protected:
    void _onSwitchStep(int step) override {
        if (step == failAt) {
            throw ::luzo::_rt::LuzoSecurityException("test", __LINE__, "step failed");
        }
    }
};

// The process identity the switch must leave or restore.
struct Identity {
    uid_t euid;
    gid_t egid;
    std::vector<gid_t> groups;
    mode_t mask;

    static Identity now() {
        Identity id {::geteuid(), ::getegid(), {}, 0};
        const int n = ::getgroups(0, nullptr);
        id.groups.resize(n > 0 ? static_cast<size_t>(n) : 0);
        if (n > 0) {
            id.groups.resize(static_cast<size_t>(::getgroups(n, id.groups.data())));
        }
        std::sort(id.groups.begin(), id.groups.end());
        id.mask = ::umask(0);
        ::umask(id.mask);
        return id;
    }
    bool operator==(const Identity& o) const {
        return euid == o.euid && egid == o.egid && groups == o.groups && mask == o.mask;
    }
};

// A session whose handler the manager is bound to; the manager under test has its own copy.
struct Session {
    Session()
        : handler(KivpSessionHandler::createInstanceAsLocalLoopbackServer(new KivpSessionProperties, nullptr)),
          properties(*handler->getProperties()) {}
    std::unique_ptr<KivpSessionHandler> handler;
    KivpSessionProperties& properties;
};

void serveAsDaemon(unsigned minimumId) {
    KivSystem::__init(true);
    KivSystem::_setup(4, 0, false, minimumId, minimumId, false, false, true, false, "", "", -1, false, 0, false,
                      8192, 8192);
}

bool isRoot() { return ::geteuid() == 0; }

TEST(KivpSessionPrivilegeSeparationManagerTest, UnauthenticatedWithoutUserChangesNothing) {
    // LANG is cleared in a process of its own: this program's other tests may leave threads running.
    const int code = kiv_testing::runInChild([] {
        Session session;
        session.properties.setRequireAuth(false);
        auto* modifiers = session.properties.getEnvironmentVariableModifierSet();
        modifiers->init(false);
        modifiers->add(1, true, "LANG", "xx", 0);
        modifiers->fix();
        ::unsetenv("LANG");
        KivpSessionPrivilegeSeparationManager manager;
        manager.init(&session.properties, session.handler.get());
        EXPECT_THROW(manager.init(&session.properties, session.handler.get()), ::luzo::_rt::LuzoIllegalStateException);

        kiv_testing::KivpLogCapture capture;
        const Identity before = Identity::now();
        manager.applyAccessRights();
        EXPECT_TRUE(capture.contains("apply_access_rights skipped [no_euid_egid_changed]."));
        EXPECT_TRUE(Identity::now() == before);
        EXPECT_EQ(::getenv("LANG"), nullptr);
        EXPECT_FALSE(manager.revertAccessRights());
        EXPECT_THROW(manager.waitForProcessTerminated(), ::luzo::_rt::LuzoUnsupportedOperationException);
        int child = 0;
        EXPECT_THROW(manager.createPerformProcessSeparation(child, 0, 0, 0, false, false),
                     ::luzo::_rt::LuzoStdException);
        return ::testing::Test::HasFailure() ? 1 : 0;
    });
    EXPECT_EQ(code, 0) << "the child's failures are above";
}

TEST(KivpSessionPrivilegeSeparationManagerTest, AuthenticatedWithoutUnixPermissionIsRefused) {
    Session session;
    session.properties.setRequireAuth(true);
    KivpSessionPrivilegeSeparationManager manager;
    manager.init(&session.properties, session.handler.get());
    EXPECT_THROW(manager.applyAccessRights(), _kiv::auth::KivsaAuthException);
}

TEST(KivpSessionPrivilegeSeparationManagerTest, UidBelowTheMinimumIsRefusedBeforeAnyChange) {
    const int code = kiv_testing::runInChild([] {
        serveAsDaemon(1000000);
        Session session;
        session.properties.setRequireAuth(true);
        session.properties.setUnixUserPermission(0, 0, 0, nullptr, false, "root");
        KivpSessionPrivilegeSeparationManager manager;
        manager.init(&session.properties, session.handler.get());
        const Identity before = Identity::now();
        try {
            manager.applyAccessRights();
            return 1;
        } catch (const ::luzo::_rt::LuzoSecurityException& e) {
            if (std::string(e.what()).find(
                    "The target user is a UID less than minimum one which are permitted (UID : 0).") ==
                std::string::npos) {
                return 2;
            }
        }
        return Identity::now() == before ? 0 : 3;
    });
    EXPECT_EQ(code, 0);
}

TEST(KivpSessionPrivilegeSeparationManagerTest, SameIdsKeepTheIdsAndApplyTheDefaultMask) {
    if (!isRoot()) {
        GTEST_SKIP() << "needs root: the switch is checked against the root account";
    }
    struct Case {
        bool authenticated;
        mode_t mask;
    };
    for (const Case& c : {Case {true, 022}, Case {false, 002}}) {
        const int code = kiv_testing::runInChild([&c] {
            serveAsDaemon(0);
            ::umask(077);
            Session session;
            session.properties.setRequireAuth(c.authenticated);
            session.properties.setUnixUserPermission(0, 0, 0, nullptr, false, "root");
            session.properties.setPrivilegeSeparationUser("root");
            KivpSessionPrivilegeSeparationManager manager;
            manager.init(&session.properties, session.handler.get());
            kiv_testing::KivpLogCapture capture;
            manager.applyAccessRights();
            if (!capture.contains("perform_psep no_change.")) {
                return 1;
            }
            if (::geteuid() != 0 || Identity::now().mask != c.mask) {
                return 2;
            }
            if (!manager.isPrivileged()) {
                return 3;
            }
            manager.revertAccessRights();
            return Identity::now().mask == 077 ? 0 : 4;
        });
        EXPECT_EQ(code, 0) << (c.authenticated ? "user" : "anonymous");
    }
}

TEST(KivpSessionPrivilegeSeparationManagerTest, EnvironmentModifiersTouchOnlyLocaleAndTimeZone) {
    if (!isRoot()) {
        GTEST_SKIP() << "needs root: modifiers are applied after the switch";
    }
    const int code = kiv_testing::runInChild([] {
        serveAsDaemon(0);
        ::setenv("TZ", "UTC", 1);
        ::setenv("LC_ALL", "C", 1);
        ::unsetenv("LANG");
        ::unsetenv("LD_PRELOAD");
        Session session;
        session.properties.setRequireAuth(true);
        session.properties.setUnixUserPermission(0, 0, 0, nullptr, false, "root");
        auto* modifiers = session.properties.getEnvironmentVariableModifierSet();
        modifiers->init(false);
        modifiers->add(1, true, "LANG", "ja_JP.UTF-8", 0);
        modifiers->add(2, false, "TZ", "", 0);
        modifiers->add(3, false, "LC_ALL", "", 0);
        modifiers->add(1, true, "LD_PRELOAD", "/tmp/evil.so", 0);
        modifiers->fix();
        KivpSessionPrivilegeSeparationManager manager;
        manager.init(&session.properties, session.handler.get());
        manager.applyAccessRights();

        auto* response = session.properties.getEnvironmentVariableModifierSetAsResponse();
        struct Entry {
            uint8_t command;
            std::string name;
            std::string value;
            uint16_t error;
        };
        std::vector<Entry> entries;
        response->resetIterator();
        while (response->hasNext()) {
            Entry e {};
            bool overwrite = false;
            response->next(e.command, overwrite, e.name, e.value, e.error);
            entries.push_back(e);
        }
        if (entries.size() != 4) {
            return 1;
        }
        if (entries[0].name != "LANG" || entries[0].error != 0 || !entries[0].value.empty() ||
            entries[1].name != "TZ" || entries[1].error != 0 || entries[2].name != "LC_ALL" ||
            entries[2].value != "C") {
            return 2;
        }
        if (entries[3].name != "LD_PRELOAD" || entries[3].error != EPERM || ::getenv("LD_PRELOAD") != nullptr) {
            return 3;
        }
        if (std::string(::getenv("LANG") != nullptr ? ::getenv("LANG") : "") != "ja_JP.UTF-8" ||
            ::getenv("TZ") != nullptr) {
            return 4;
        }
        manager.revertAccessRights();
        if (::getenv("LANG") != nullptr || std::string(::getenv("TZ") != nullptr ? ::getenv("TZ") : "") != "UTC" ||
            std::string(::getenv("LC_ALL")) != "C") {
            return 5;
        }
        return 0;
    });
    EXPECT_EQ(code, 0);
}

// With another thread running, as a serving side's sessions always have, a change of the
// environment could move it under that thread's getenv: set and remove are answered as not done
// and change nothing; a read is still answered.
TEST(KivpSessionPrivilegeSeparationManagerTest, EnvironmentStaysAsItIsWhileOtherThreadsRun) {
    if (!isRoot()) {
        GTEST_SKIP() << "needs root: modifiers are applied after the switch";
    }
    const int code = kiv_testing::runInChild([] {
        serveAsDaemon(0);
        ::setenv("TZ", "UTC", 1);
        ::setenv("LC_ALL", "C", 1);
        ::unsetenv("LANG");
        std::mutex mutex;
        std::condition_variable released;
        bool release = false;
        std::thread reader([&] {
            std::unique_lock<std::mutex> lock(mutex);
            released.wait_for(lock, std::chrono::seconds(30), [&] { return release; });
        });
        Session session;
        session.properties.setRequireAuth(true);
        session.properties.setUnixUserPermission(0, 0, 0, nullptr, false, "root");
        auto* modifiers = session.properties.getEnvironmentVariableModifierSet();
        modifiers->init(false);
        modifiers->add(1, true, "LANG", "ja_JP.UTF-8", 0);
        modifiers->add(2, false, "TZ", "", 0);
        modifiers->add(3, false, "LC_ALL", "", 0);
        modifiers->fix();
        KivpSessionPrivilegeSeparationManager manager;
        manager.init(&session.properties, session.handler.get());
        manager.applyAccessRights();
        std::vector<std::pair<std::string, uint16_t>> answers;
        std::string read;
        auto* response = session.properties.getEnvironmentVariableModifierSetAsResponse();
        response->resetIterator();
        while (response->hasNext()) {
            uint8_t command = 0;
            bool overwrite = false;
            std::string name;
            std::string value;
            uint16_t error = 0;
            response->next(command, overwrite, name, value, error);
            answers.emplace_back(name, error);
            if (command == 3) read = value;
        }
        const bool unchanged = ::getenv("LANG") == nullptr && ::getenv("TZ") != nullptr &&
                               std::string(::getenv("TZ")) == "UTC";
        manager.revertAccessRights();
        {
            std::lock_guard<std::mutex> lock(mutex);
            release = true;
        }
        released.notify_all();
        reader.join();
        const std::vector<std::pair<std::string, uint16_t>> expected = {
            {"LANG", static_cast<uint16_t>(ENOTSUP)}, {"TZ", static_cast<uint16_t>(ENOTSUP)}, {"LC_ALL", 0}};
        if (answers != expected) {
            return 1;
        }
        if (read != "C") {
            return 2;
        }
        return unchanged ? 0 : 3;
    });
    EXPECT_EQ(code, 0);
}

TEST(KivpSessionPrivilegeSeparationManagerTest, SwitchToNobodyIsRestoredAfterAFailedStepAndAfterTheRevert) {
    if (!isRoot()) {
        GTEST_SKIP() << "needs root: switches the effective user";
    }
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr) {
        GTEST_SKIP() << "no user nobody on this machine";
    }
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    for (int failAt : {1, 2, 0}) {
        const int code = kiv_testing::runInChild([&] {
            serveAsDaemon(1);
            ::umask(027);
            const Identity before = Identity::now();
            Session session;
            session.properties.setRequireAuth(true);
            session.properties.setUnixUserPermission(uid, gid, 0, nullptr, false, "nobody");
            SteppedManager manager;
            manager.failAt = failAt;
            manager.init(&session.properties, session.handler.get());
            if (failAt != 0) {
                try {
                    manager.applyAccessRights();
                    return 1;
                } catch (const ::luzo::_rt::LuzoSecurityException&) {
                }
                return Identity::now() == before ? 0 : 2;
            }
            manager.applyAccessRights();
            if (::geteuid() != uid || ::getegid() != gid || Identity::now().mask != 022) {
                return 3;
            }
            manager.revertAccessRights();
            return Identity::now() == before ? 0 : 4;
        });
        EXPECT_EQ(code, 0) << "failing step " << failAt;
    }
}

}  // namespace
