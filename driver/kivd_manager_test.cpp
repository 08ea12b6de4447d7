/*
 * Checks KivdManager through TestManager, a support class that opens its protected methods and
 * records failures, abort hooks and area questions. The first tests need no session and follow the
 * lifecycle and abort state. The set-up tests build properties, handler and driver in that order
 * and pass the driver to _setup. The acquire fixture adds a real directory tree served as one
 * area, so the choice of path is tested against the disk. The last test covers the access-rights
 * token alone.
 */
#include "driver/kivd_manager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "driver/kivd_properties.h"
#include "driver/kivd_runner.h"
#include "foundation/rt/exceptions.h"
#include "foundation/security/luzo_user_security_context.h"
#include "protocol/messages/kivp_exception.h"
#include "protocol/session/kivp_session_properties.h"
#include "protocol/session/records/kivd_exception.h"
#include "protocol/session/records/kivn_initiator_properties.h"
#include "protocol/session/records/kivn_responder_properties.h"
#include "runtime/kiv_file.h"
#include "testing/driver/_session/kivd_session_test_support.h"
#include "testing/kivp_log_capture.h"
#include "testing/kivp_synthetic_clock.h"
#include "testing/temp_dir.h"

namespace {

using _kiv::_rt::KivFile;
using _kiv::driver::KivdAccessRightsToken;
using _kiv::driver::KivdDocumentRoot;
using _kiv::driver::KivdException;
using _kiv::driver::KivdManager;
using _kiv::proto::KivpSessionProperties;

using kivd_test::TestManager;

// Keeps exact matches of the four lifecycle lines, in order and with repeats, so other log output
// cannot disturb a comparison while a doubled or missing step still shows.
std::vector<std::string> lifecycleLines(const kiv_testing::KivpLogCapture& capture) {
    std::vector<std::string> lines;
    for (const std::string& line : capture.taken()) {
        if (line == "loading ..." || line == "loaded." || line == "unloading ..." || line == "unloaded.") {
            lines.push_back(line);
        }
    }
    return lines;
}

TEST(KivdManager, LifecycleGoesRoundTwiceAndRefusesEveryOtherStep) {
    TestManager manager;
    try {
        manager.notifyLoaded();
        FAIL() << "loaded a fresh manager";
    } catch (const KivdException& e) {
        EXPECT_EQ(e.getReason(), 0);
    }
    EXPECT_EQ(manager._getState(), 1);

    // Started after the refused call above. The two rounds make four more refused calls each;
    // _transition throws before it logs, so these add nothing and the capture holds eight lines,
    // four per round.
    kiv_testing::KivpLogCapture capture;
    for (int round = 0; round < 2; round++) {
        manager.notifyLoading();
        EXPECT_TRUE(manager.isLoading());
        EXPECT_THROW(manager.notifyLoading(), KivdException);
        EXPECT_THROW(manager.notifyUnloading(), KivdException);
        manager.notifyLoaded();
        EXPECT_TRUE(manager.isLoaded());
        EXPECT_THROW(manager.notifyUnloaded(), KivdException);
        manager.notifyUnloading();
        EXPECT_TRUE(manager.isUnloading());
        EXPECT_THROW(manager.notifyLoaded(), KivdException);
        manager.notifyUnloaded();
        EXPECT_TRUE(manager.isUnloaded());
    }
    const std::vector<std::string> once = {"loading ...", "loaded.", "unloading ...", "unloaded."};
    std::vector<std::string> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(lifecycleLines(capture), twice);
}

TEST(KivdManager, AFailingClockIsReportedAndTheStepStillHappens) {
    kiv_testing::KivpSyntheticClock clock;
    clock.setFailing(true);
    kiv_testing::KivpLogCapture capture;
    TestManager manager;
    manager.notifyLoading();
    manager.notifyLoaded();
    manager.notifyUnloading();
    manager.notifyUnloaded();
    EXPECT_TRUE(manager.isUnloaded());
    // The message ends in the errno value handed to the log, so finding EINVAL shows that the
    // clock's own error reached it. The four texts differ, which ties each message to its step.
    const std::string error = "(" + std::to_string(EINVAL) + ").";
    for (const char* text : {"Getting a date and time when starting to load a driver was failed ",
                             "Getting a date and time when being finished for loading a driver was failed ",
                             "Getting a date and time when starting to unload a driver was failed ",
                             "Getting a date and time when being finished for unloading a driver was failed "}) {
        EXPECT_TRUE(capture.contains(std::string(text) + error)) << text;
    }
}

TEST(KivdManager, FirstAbortWinsAndTheReasonWaitsForCompletion) {
    TestManager manager;
    EXPECT_THROW(manager.abort(0), luzo::_rt::LuzoIllegalArgumentException);
    // The reset counts as queued here, so abort returns true and merely notes 0xFFFE as the reason
    // asked for. Until completeAbort runs, getReason stays 0 and no failure is reported.
    EXPECT_TRUE(manager.abort(0xFFFE));
    EXPECT_FALSE(manager.abort(0xBFFC));
    EXPECT_EQ(manager.getReasonAborting(), 0xFFFE);
    EXPECT_EQ(manager.getReason(), 0);
    EXPECT_TRUE(manager.failures.empty());

    manager.completeAbort(0);
    EXPECT_EQ(manager.completedAborts, 0);
    // Records 0xFFFE, runs the hook and then reports with 0, which is why the failure list holds 0
    // and not 0xFFFE.
    manager.completeAbort(0xFFFE);
    EXPECT_EQ(manager.getReason(), 0xFFFE);
    EXPECT_EQ(manager.getAbortReason(), 0xFFFE);
    EXPECT_EQ(manager.completedAborts, 1);
    EXPECT_EQ(manager.failures, std::vector<unsigned short> {0});

    // A later abort set keeps the first reasons but still asks for the failure report.
    manager.setAbort(0xBFFC);
    EXPECT_EQ(manager.getReason(), 0xFFFE);
    EXPECT_EQ(manager.getAbortReason(), 0xFFFE);
    EXPECT_EQ(manager.setAborts, 1);
    EXPECT_EQ(manager.failures, (std::vector<unsigned short> {0, 0}));
}

TEST(KivdManager, SetAbortOverAnEarlierReasonKeepsThatReason) {
    TestManager manager;
    // The general slot is filled before the abort, so 0xBFFC finds only the abort slot empty:
    // getAbortReason gives 0xBFFC while getReason keeps 0xFFFE.
    manager._setReason(0xFFFE);
    manager.setAbort(0);
    EXPECT_EQ(manager.setAborts, 0);
    manager.setAbort(0xBFFC);
    EXPECT_EQ(manager.getAbortReason(), 0xBFFC);
    EXPECT_EQ(manager.getReason(), 0xFFFE);
    EXPECT_EQ(manager.failures, std::vector<unsigned short> {0});
}

TEST(KivdManager, AnAbortAfterTheOutcomeWasToldChangesNothing) {
    TestManager manager;
    // Claiming the finish sets finishingNotified_, and setAbort then returns before it records a
    // reason, runs its hook or reports.
    ASSERT_TRUE(manager._acquireToNotifyFinishing());  // completed
    manager.setAbort(0xBFFC);
    EXPECT_EQ(manager.getReason(), 0);
    EXPECT_EQ(manager.getAbortReason(), 0);
    EXPECT_EQ(manager.setAborts, 0);
    EXPECT_TRUE(manager.failures.empty());
}

TEST(KivdManager, AnAbortNoResetCanCarryIsSetAtOnce) {
    TestManager manager;
    // REFUSED makes _abortRequestReset return false, so abort itself goes on to setAbort. Both
    // reasons and the report are in place on return, without any completeAbort.
    manager.reset = TestManager::Reset::REFUSED;  // request side closed
    EXPECT_FALSE(manager.abort(0xA001));
    EXPECT_EQ(manager.getReasonAborting(), 0xA001);
    EXPECT_EQ(manager.getReason(), 0xA001);
    EXPECT_EQ(manager.getAbortReason(), 0xA001);
    EXPECT_EQ(manager.setAborts, 1);
    EXPECT_EQ(manager.failures, std::vector<unsigned short> {0});
}

TEST(KivdManager, AFailingResetRequestIsADriverExceptionAndReleasesTheLock) {
    TestManager manager;
    // RAISING makes the reset request throw a KivpException inside abort's locked block; abort
    // wraps it, so the caller gets a KivdException with reason 0 and the original as its cause.
    manager.reset = TestManager::Reset::RAISING;
    try {
        manager.abort(0xA001);
        FAIL() << "aborted";
    } catch (const KivdException& e) {
        EXPECT_EQ(e.getReason(), 0);
        EXPECT_NE(dynamic_cast<const _kiv::proto::KivpException*>(&e.getCause()), nullptr);
    }
    // The reason asked for survives the exception although none was recorded for the operation,
    // which is why the second abort below is turned down.
    EXPECT_EQ(manager.getReasonAborting(), 0xA001);
    EXPECT_EQ(manager.getReason(), 0);
    manager.notifyFinSent();  // would hang with the lock still held
    EXPECT_FALSE(manager.abort(0xA002));
}

TEST(KivdManager, OneOfManyThreadsIsToNotifyFinishing) {
    TestManager manager;
    // Atomic because the threads may add to it at the same time; it is read after the joins, so
    // the count is final. Eight callers must give one winner whatever their order.
    std::atomic<int> winners {0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; i++) {
        threads.emplace_back([&] {
            if (manager._acquireToNotifyFinishing()) {
                winners++;
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(winners.load(), 1);
    EXPECT_FALSE(manager._acquireToNotifyFinishing());
}

class KivdManagerSetupTest : public kiv_testing::TempDirTest {};

// Runs the same set-up under two versions: 0x0C has module control and 0x0A lacks it, so the
// module call's results differ while the other session facts stay the same.
TEST_F(KivdManagerSetupTest, SetupTakesTheSessionFactsAndModuleControlFollowsTheVersion) {
    struct Case {
        uint8_t version;
        bool moduleControl;
    };
    for (const Case& c : {Case {0x0C, true}, Case {0x0A, false}}) {
        // Cast to int because a uint8_t would be streamed as a character.
        SCOPED_TRACE(int(c.version));
        KivpSessionProperties properties;
        properties.setNegotiatedProtocolVersion(c.version);
        properties.setWorkingDirectory("/work");
        kivd_test::TestOperationHandler handler(false, 5, 3, false, &properties, nullptr, nullptr,
                                                _kiv::node::KivnInitiatorProperties(), nullptr, nullptr);
        kivd_test::TestSessionDriver driver(&properties, &handler);
        driver.createSessionDriverHandle();
        kiv_testing::KivpLogCapture capture;
        TestManager manager;
        _kiv::driver::KivdProperties settings;

        // moduleControl_ is still false before _setup, so the call returns early and does not
        // raise for the missing adapter.
        EXPECT_FALSE(manager.notifyModuleFinishedNormally(5));  // nothing set up, nothing asked
        manager._setup(&driver, settings, KivdDocumentRoot::DOC_ACC_READ);
        EXPECT_EQ(manager.getProtocolVersion(), c.version);
        EXPECT_EQ(manager.supportsOperationModuleControl(), c.moduleControl);
        EXPECT_EQ(manager.getCurrentDirectory(), "/work");
        EXPECT_EQ(manager.getTransportEndPointProto(), "TCP");
        EXPECT_EQ(manager.getLoginUsername(), "kiv");
        EXPECT_FALSE(manager.hasAccessRightsToken());
        EXPECT_TRUE(capture.contains("setup TCP Local 127.0.0.1:1 Foreign 127.0.0.1:2 User kiv"));
        EXPECT_TRUE(capture.contains("determine_curdir_client done /work"));

        if (c.moduleControl) {
            // With 0x0C the version test passes and the missing adapter raises; once it is bound,
            // the same call leaves one entry queued.
            EXPECT_THROW(manager.notifyModuleFinishedNormally(5), luzo::_rt::LuzoIllegalStateException);
            manager._bind(driver.adapter());
            EXPECT_TRUE(manager.notifyModuleFinishedNormally(5));
            EXPECT_EQ(driver.adapter()->queued(), 1U);
        } else {
            // With 0x0A the answer is false before any adapter is looked for. One is bound
            // afterwards so that the repeated bind below both branches finds it in place.
            EXPECT_FALSE(manager.notifyModuleFinishedNormally(5));
            manager._bind(driver.adapter());
        }
        EXPECT_THROW(manager._bind(driver.adapter()), luzo::_rt::LuzoIllegalStateException);
    }
    TestManager unbound;
    EXPECT_THROW(unbound._bind(nullptr), luzo::_rt::LuzoNullPointerException);
}

TEST_F(KivdManagerSetupTest, ServingSideTakesTheUserAndItsToken) {
    KivpSessionProperties properties;
    properties.setUsername("alice");
    properties.setUserHomeDirectory("/home/alice");
    properties.setWorkingDirectory("/home/alice/w");
    properties.setApplyUserPermission(true);
    // The session is given a 1000-entry table with a count of 1, yet the token checked below has
    // no groups, because _setup passes on UID and GID alone.
    std::vector<uint32_t> groups(1000, 0);  // the session keeps a whole table
    groups[0] = 100;
    properties.setUnixUserPermission(1000, 1001, 1, groups.data(), false, "alice");
    kivd_test::TestOperationHandler handler(false, 5, 3, true, &properties, nullptr, nullptr,
                                            _kiv::node::KivnResponderProperties());
    kivd_test::TestSessionDriver driver(&properties, &handler);
    // Set before _setup, which asks isServer to choose between the two directory methods; the
    // client one would leave user and home empty.
    driver.server = true;
    TestManager manager;
    _kiv::driver::KivdProperties settings;
    manager._setup(&driver, settings, KivdDocumentRoot::DOC_ACC_WRITE);
    EXPECT_EQ(manager.getUsername(), "alice");
    EXPECT_EQ(manager.getHomeDirectory(), "/home/alice");
    EXPECT_EQ(manager.getCurrentDirectory(), "/home/alice/w");
    ASSERT_TRUE(manager.hasAccessRightsToken());
    EXPECT_EQ(manager.getAccessRightsToken()->getUID(), 1000U);
    EXPECT_EQ(manager.getAccessRightsToken()->getGID(), 1001U);
    EXPECT_EQ(manager.getAccessRightsToken()->getNumberOfGroups(), 0);
}

// A serving side with one area /srv (all rights) in a temporary tree.
class KivdManagerAcquireTest : public kiv_testing::TempDirTest {
protected:
    // Builds srv with a file, a directory, a link to that directory and a link to nothing. The
    // area is loaded and server switched on before _setup, so that it takes the serving path. A
    // failed ASSERT here keeps the test body from running.
    void SetUp() override {
        srv = tmp.path() + "/srv";
        ASSERT_EQ(mkdir(srv.c_str(), 0755), 0);
        file = tmp.write("srv/file", "x");
        ASSERT_EQ(mkdir((srv + "/dir").c_str(), 0755), 0);
        ASSERT_EQ(symlink((srv + "/dir").c_str(), (srv + "/link").c_str()), 0);
        ASSERT_EQ(symlink((srv + "/none").c_str(), (srv + "/dangling").c_str()), 0);
        _kiv::node::KivnResponderProperties node;
        node.addDocumentRootProperty("srv", false, srv, 2, false, true, true, true, true);
        properties.loadResponderNodeProperties(node);
        driver.server = true;
        manager._setup(&driver, settings, KivdDocumentRoot::DOC_ACC_WRITE);
    }

    std::string srv;
    std::string file;
    // Members are built in declaration order, so properties must stand before handler and driver,
    // which take its address. The manager comes last and is destroyed first, while the driver it
    // points to still exists.
    KivpSessionProperties properties;
    kivd_test::TestOperationHandler handler {false, 5, 3, true, &properties, nullptr, nullptr,
                                             _kiv::node::KivnResponderProperties()};
    kivd_test::TestSessionDriver driver {&properties, &handler};
    _kiv::driver::KivdProperties settings;
    TestManager manager;
};

// Each case must lead to exactly one area question. The expected numbers are those of the access
// the method passes: 1 to read, 2 to write, 3 to overwrite and 4 to delete.
TEST_F(KivdManagerAcquireTest, EachIntentionAsksAboutTheRightPathWithItsAccess) {
    using Root = KivdDocumentRoot;
    struct Case {
        const char* name;
        std::function<bool(TestManager&, KivFile&, Root::DOC_RJT_REASON&)> call;
        std::string path;
        std::string asks;
        int access;
        bool referent;
    };
    // For srv/new/dir/file the search climbs over two missing directories to srv. The overload
    // with flags goes by what it is told and searches when both are false. Listing srv/link
    // without following it asks about srv, as the link is then no directory, and overwriting with
    // checkFile false asks about srv although the file exists. The delete case stops at the
    // dangling link, which counts as an existing parent.
    const std::vector<Case> cases = {
        {"create in new directories", [](auto& m, auto& f, auto& r) { return m.acquireCreate(f, r); },
         srv + "/new/dir/file", srv, 2, true},
        {"mkdirs", [](auto& m, auto& f, auto& r) { return m.acquireMkdirs(f, r); }, srv + "/dir/sub", srv + "/dir", 2,
         true},
        {"write an existing file", [](auto& m, auto& f, auto& r) { return m.acquireWriteFile(f, r); }, file, file, 2,
         true},
        {"write a new file", [](auto& m, auto& f, auto& r) { return m.acquireWriteFile(f, r); }, srv + "/new",
         srv, 2, true},
        {"write a file the caller saw", [](auto& m, auto& f, auto& r) { return m.acquireWriteFile(f, true, true, r); },
         file, file, 2, true},
        {"write a new file in a parent the caller saw",
         [](auto& m, auto& f, auto& r) { return m.acquireWriteFile(f, false, true, r); }, srv + "/dir/new",
         srv + "/dir", 2, true},
        {"write a new file below parents the caller did not reach",
         [](auto& m, auto& f, auto& r) { return m.acquireWriteFile(f, false, false, r); }, srv + "/new/dir/file", srv,
         2, true},
        {"refer to a missing path", [](auto& m, auto& f, auto& r) { return m.acquireReferPath(f, r); },
         srv + "/dir/missing", srv + "/dir", 1, false},
        {"list a link, links not followed", [](auto& m, auto& f, auto& r) { return m.acquireList(f, false, r); },
         srv + "/link", srv, 1, true},
        {"list a link, links followed", [](auto& m, auto& f, auto& r) { return m.acquireList(f, true, r); },
         srv + "/link", srv + "/link", 1, true},
        {"overwrite without checking the file", [](auto& m, auto& f, auto& r) { return m.acquireOverwrite(f, false, r); },
         file, srv, 3, true},
        {"overwrite checking the file", [](auto& m, auto& f, auto& r) { return m.acquireOverwrite(f, true, r); }, file,
         file, 3, true},
        {"delete under a dangling link", [](auto& m, auto& f, auto& r) { return m.acquireDelete(f, r); },
         srv + "/dangling/x", srv + "/dangling", 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied so that the size check below counts this case's questions alone.
        manager.asked.clear();
        KivFile target {c.path};
        Root::DOC_RJT_REASON reason = Root::DOC_RJT_REASON_NONE;
        EXPECT_TRUE(c.call(manager, target, reason));
        ASSERT_EQ(manager.asked.size(), 1U);
        EXPECT_EQ(manager.asked[0].path, c.asks);
        EXPECT_EQ(manager.asked[0].access, c.access);
        EXPECT_EQ(manager.asked[0].referent, c.referent);
    }
}

TEST_F(KivdManagerAcquireTest, AFileWithNoExistingParentPassesOnAClientOnly) {
    using Root = KivdDocumentRoot;
    const std::string line =
        "Acquiring to create a file (also a symlink,  adirectory or other type of a file) was rejected. Any parent "
        "directories do not exist.";
    // The serving round comes last, which leaves server true for the outside path checked after
    // the loop.
    for (bool server : {false, true}) {
        SCOPED_TRACE(server);
        driver.server = server;
        manager.asked.clear();
        kiv_testing::KivpLogCapture capture;
        // A relative path whose chain runs out: missing-kiv-dir is absent and has no parent to
        // climb to, so the server refuses and the client passes. An absolute path would end at /
        // and find a directory there.
        KivFile target {std::string("missing-kiv-dir/x")};
        // Seeded with a value other than NONE, so the check below can tell an untouched reason
        // from one set back to NONE.
        Root::DOC_RJT_REASON reason = Root::DOC_RJT_REASON_REJECTED;
        EXPECT_EQ(manager.acquireCreate(target, reason), !server);
        EXPECT_TRUE(manager.asked.empty());
        EXPECT_EQ(reason, Root::DOC_RJT_REASON_REJECTED);
        EXPECT_EQ(capture.contains(line), server);
    }
    // The area still answers for itself: outside it the file is refused with its reason.
    KivFile outside {tmp.path() + "/elsewhere"};
    Root::DOC_RJT_REASON reason = Root::DOC_RJT_REASON_NONE;
    // The file is absent, so its parent, the temporary directory, is asked about; that lies above
    // srv and so outside the area.
    EXPECT_FALSE(manager.acquireWriteFile(outside, reason));
    EXPECT_EQ(reason, Root::DOC_RJT_REASON_NOT_INCLUDED);
}

// These questions raise in _checkSessDriver before the path is looked at, so even an absolute path
// does not slip through.
TEST(KivdManagerAcquire, NothingIsAskedWithoutASessionDriver) {
    TestManager manager;
    KivFile file {std::string("/x")};
    KivdDocumentRoot::DOC_RJT_REASON reason = KivdDocumentRoot::DOC_RJT_REASON_NONE;
    EXPECT_THROW(manager.acquireCreate(file, reason), luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW(manager.acquireDelete(file, reason), luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW(manager.hasNoChildDirectoryToAcquire(), luzo::_rt::LuzoIllegalStateException);
}

TEST(KivdAccessRightsToken, GroupsAreBoundedAndTheCloneIsDeep) {
    const uint32_t groups[3] = {10, 20, 30};
    std::unique_ptr<KivdAccessRightsToken> token(KivdAccessRightsToken::createInstance(1000, 1001, 3, groups, true, "u"));
    EXPECT_EQ(token->getNumberOfGroups(), 3);
    EXPECT_EQ(token->getGroup(2), 30U);
    // Indexes run from 0 to 999 whatever the count: with three groups, 999 reads an unused 0,
    // while 1000 and -1 raise.
    EXPECT_EQ(token->getGroup(999), 0U);
    EXPECT_THROW(token->getGroup(1000), luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_THROW(token->getGroup(-1), luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_NE(token->getUserSecurityContext(), nullptr);

    std::unique_ptr<KivdAccessRightsToken> clone(token->createClone());
    // The source is destroyed first, so the reads below show that the clone holds groups, name and
    // security context of its own.
    token.reset();
    EXPECT_EQ(clone->getUID(), 1000U);
    EXPECT_EQ(clone->getGroup(1), 20U);
    EXPECT_TRUE(clone->getLookupGroups());
    EXPECT_EQ(clone->getUsername(), "u");
    EXPECT_NE(clone->getUserSecurityContext(), nullptr);

    // One entry more than the 1000 that can be indexed. The entries are 7, so reading 0 from a
    // token means that nothing was copied.
    std::vector<uint32_t> many(1001, 7);
    for (int32_t count : {0, -1}) {
        KivdAccessRightsToken bounded(1, 2, count, many.data(), false, "");
        EXPECT_EQ(bounded.getNumberOfGroups(), 0) << count;
        EXPECT_EQ(bounded.getGroup(0), 0U);
    }
    // An oversized list keeps its count, so a login can refuse it, but grants none of its groups.
    KivdAccessRightsToken oversized(1, 2, 1001, many.data(), false, "");
    EXPECT_EQ(oversized.getNumberOfGroups(), 1001);
    EXPECT_EQ(oversized.getGroup(0), 0U);
    auto* context = dynamic_cast<const luzo::_rt::_security::posix::LuzoPosixUserSecurityContext*>(
        oversized.getUserSecurityContext());
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->getNumberOfGroups(), 0);

    struct passwd record {};
    // Needs a nobody entry in the host's user database, from which the default-built token is
    // expected to take its IDs.
    ASSERT_TRUE(KivdAccessRightsToken::lookupPasswd("nobody", &record));
    KivdAccessRightsToken nobody;
    EXPECT_EQ(nobody.getUID(), record.pw_uid);
    EXPECT_EQ(nobody.getGID(), record.pw_gid);
    // A default-built token has no security context to give: asking for it raises and logs, so the
    // capture must exist before the call.
    kiv_testing::KivpLogCapture capture;
    EXPECT_THROW(nobody.getUserSecurityContext(), luzo::_rt::LuzoIllegalStateException);
    EXPECT_TRUE(capture.contains("Internal error."));
    EXPECT_FALSE(KivdAccessRightsToken::lookupPasswd("no-such-kiv-user", &record));
    EXPECT_THROW(KivdAccessRightsToken::lookupPasswd("nobody", nullptr), luzo::_rt::LuzoNullPointerException);
}

}  // namespace
