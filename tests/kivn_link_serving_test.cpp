// The link client against the test serving process over TCP on 127.0.0.1 with a password: the
// end point and the library's provider make, refuse and report links in a real document area.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "library/command/kiv_operation_command_properties.h"
#include "library/spi/kiv_link_spi_impl.h"
#include "operations/link/point/kivn_end_point_link.h"
#include "protocol/messages/kivp_exception.h"
#include "protocol/session/kivn_exception.h"
#include "runtime/kiv_system.h"
#include "runtime/log/kiv_log.h"
#include "runtime/std/kiv_std_signal.h"
#include "security/kivs_utility.h"
#include "testing/temp_dir.h"
#include "tests/kiv_serving_test_support.h"
#include "tests/kiv_test_server_process.h"
#include "transport/kivt_clock.h"

namespace {

using namespace ::kiv_testing::serving_test;

using ::_kiv::node::KivnEndPointLink;
using ::_kiv::node::KivnInitiatorLinkProperties;

// readlink writes no terminating zero, so the text is built from the returned length. A missing
// path, or one that is not a link, gives an empty string, which fails a comparison with "t"
// instead of stopping the test.
std::string linkContent(const std::string& path) {
    char buffer[4096];
    const ssize_t n = ::readlink(path.c_str(), buffer, sizeof(buffer));
    return n < 0 ? std::string() : std::string(buffer, static_cast<size_t>(n));
}

// lstat examines the entry itself; stat would follow the link and report the target's type. A path
// that cannot be examined also gives false, so a false result alone does not show that a file was
// made.
bool isSymbolicLink(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Two names of one file share an inode number, which is how a hard link is recognised. A failed
// lstat gives 0, so a link that was not made does not match the number of an existing target.
ino_t inodeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

class LinkServingTest : public ::kiv_testing::serving_test::ServingTest {
protected:
    // The client's settings: plain messages, the password of the users file.
    KivnInitiatorLinkProperties node(uint16_t port, const std::vector<std::string>& targets, const std::string& name,
                                     const char* password = PASSWORD) {
        // The base fixture's client() fills in the connection first, then the targets go in by
        // their given order and the link name last. The properties come back by value, so a test
        // can still change them, for example with setSymbolic, before it builds a point.
        KivnInitiatorLinkProperties p;
        client(p, port, password);
        for (const std::string& target : targets) {
            p.addSource(target);
        }
        p.setDestination(name);
        return p;
    }
};

TEST_F(LinkServingTest, LinksAreMadeInTheDocumentArea) {
    const struct {
        const char* label;
        bool symbolic;
    } cases[] = {{"symbolic", true}, {"hard", false}};
    for (const auto& c : cases) {
        // Both rounds share one document area, so each needs its own name: "l-symbolic" and
        // "l-hard". With a single name the second round would meet the first round's link.
        const std::string name = std::string("l-") + c.label;
        ::kiv_testing::TestServerProcess server("link", area, users, 1, keys.arguments());
        KivnInitiatorLinkProperties p = node(server.port(), {"t"}, name);
        p.setSymbolic(c.symbolic);
        std::unique_ptr<KivnEndPointLink> point(KivnEndPointLink::build(p, nullptr, nullptr));
        ASSERT_TRUE(point);
        EXPECT_EQ(point->getType(), 11);
        point->execute();
        EXPECT_EQ(point->getExitCode(), 0) << c.label;
        EXPECT_EQ(server.wait(), 0) << c.label;
        const std::string made = area + "/" + name;
        if (c.symbolic) {
            EXPECT_TRUE(isSymbolicLink(made));
            // The link stores the target text as the client wrote it, the relative "t", and not a
            // path expanded to the document area.
            EXPECT_EQ(linkContent(made), "t");
        } else {
            EXPECT_FALSE(isSymbolicLink(made));
            // A symbolic link or a copy would have an inode of its own, so equal numbers show a
            // second name for the same file.
            EXPECT_EQ(inodeOf(made), inodeOf(area + "/t"));
        }
    }
}

// The library's provider over the same road: the record file of one run.
TEST_F(LinkServingTest, TheProvidersRecordOfARun) {
    ::kiv_testing::TestServerProcess server("link", area, users, 1, keys.arguments());
    std::unique_ptr<::kiv::command::KivLinkCommandProperties> command(
        ::kiv::command::KivLinkCommandProperties::createInstance());
    const std::string out = tmp.file("run.out");
    command->setOutputLogging(true, out);
    command->setHost("127.0.0.1", server.port());
    command->addTarget("t");
    command->setLinkNameOrDirectory("l");
    command->setSymbolic(true);
    // The method lists are cleared before each add, so the command offers exactly one crypt and
    // one digest method whatever createInstance put there.
    command->clearCryptMethods();
    command->addCryptMethod(AES256_GCM_METHOD);
    command->clearDigestMethods();
    command->addDigestMethod(SHA256_METHOD);
    command->setUsername("alice");
    command->setPassphrase(PASSWORD);
    command->setLocalPasswordAuthentication(true);
    command->setRequireServerCertSecurity(true);
    std::unique_ptr<::kiv::_spi::KivLinkSpiImpl> provider(::kiv::_spi::KivLinkSpiImpl::createInstance(*command, nullptr));
    provider->execute();
    EXPECT_EQ(provider->getExitCode(), 0);
    EXPECT_EQ(provider->getReason(), 0);
    EXPECT_EQ(server.wait(), 0);
    const std::string p = ":" + std::to_string(server.port()) + ":";
    // The whole file is compared, so an additional, missing or reordered line fails the test as
    // well as a wrong one.
    EXPECT_EQ(lines(::kiv_testing::TempDir::read(out)),
              (std::vector<std::string> {"TARGET 127.0.0.1" + p + "t", "LINK_NAME/DIR 127.0.0.1" + p + "l",
                                         "OK 0000 FL 00000001 t", "EXIT 0 REASON 0000"}));
    EXPECT_EQ(linkContent(area + "/l"), "t");
}

// The reason a client run ends with: the end point's, or the one its build or run failed with.
uint16_t reasonOf(KivnInitiatorLinkProperties& p, ::_kiv::node::KivnLinkHandlers* handlers = nullptr) {
    // A refused run can end in two ways, and both lead to one number here: execute returns and the
    // point holds the reason, or build or execute throws and the reason is taken from the
    // exception's cause.
    try {
        // The bundle's wrapper of the client's events keeps the first failed file's reason.
        auto* listeners = ::_kiv::node::KivnLinkListeners::createInstance(
            nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
            nullptr);
        std::unique_ptr<KivnEndPointLink> point(KivnEndPointLink::build(p, listeners, handlers));
        point->execute();
        return point->getExitCode();
    } catch (const ::_kiv::node::KivnException& e) {
        // Only a protocol exception as the cause carries a reason of its own. Any other cause
        // becomes 0xBFFB, the value a point also reports in the test whose driver fails to load.
        if (const auto* protocol = dynamic_cast<const ::_kiv::proto::KivpException*>(&e.getCause())) {
            return protocol->getReason();
        }
        return 0xBFFB;
    }
}

TEST_F(LinkServingTest, RefusalsLeaveEverythingAsItWas) {
    const std::string outside = tmp.file("outside");
    ::mkdir(outside.c_str(), 0755);
    // The file outside really exists, so a refusal of "../outside/x" cannot come from a missing
    // target. The directory lies beside the area, which makes that relative path lead to it.
    tmp.write("outside/x", "x\n");
    ::symlink(outside.c_str(), (area + "/out").c_str());
    tmp.write("area/existing", "keep\n");
    const struct {
        const char* label;
        std::vector<std::string> targets;
        std::string name;
        // A name already taken has its own reason, 0xA002; the four ways of leaving the area, by
        // target or by link name, share 0xAFFE.
        uint16_t reason;
    } cases[] = {
        {"existing name", {"t"}, "existing", 0xA002},
        {"relative target out of the area", {"../outside/x"}, "l", 0xAFFE},
        {"absolute target out of the area", {outside + "/x"}, "l", 0xAFFE},
        {"target through a link pointing out", {"out/x"}, "l", 0xAFFE},
        {"link name out of the area", {"t"}, "../l", 0xAFFE},
    };
    for (const auto& c : cases) {
        ::kiv_testing::TestServerProcess server("link", area, users, 1, keys.arguments());
        KivnInitiatorLinkProperties p = node(server.port(), c.targets, c.name);
        p.setSymbolic(true);
        EXPECT_EQ(reasonOf(p), c.reason) << c.label;
        // The server is waited for before the directories are examined, so that it can no longer
        // change them. Its exit status is not compared here, unlike in the runs that succeed.
        server.wait();
        EXPECT_EQ(::access((area + "/l").c_str(), F_OK), -1) << c.label;
        EXPECT_EQ(::access(tmp.file("l").c_str(), F_OK), -1) << c.label;
        EXPECT_EQ(::access((outside + "/l").c_str(), F_OK), -1) << c.label;
        // This entry exists before the run, so its text is compared: its mere presence would not
        // show whether it had been replaced.
        EXPECT_EQ(::kiv_testing::TempDir::read(area + "/existing"), "keep\n") << c.label;
    }
}

// A hard link's target outside the document area gets one answer whatever lies there.
TEST_F(LinkServingTest, EveryHardLinkTargetOutsideTheAreaGetsTheSameRefusal) {
    const std::string outside = tmp.file("outside");
    ::mkdir(outside.c_str(), 0755);
    ::mkdir((outside + "/directory").c_str(), 0755);
    tmp.write("outside/x", "x\n");
    // The four targets are a file, a directory, nothing at all and a path that runs through a
    // plain file. The system's link call fails differently for the last three, so one common
    // reason keeps the client from learning what lies outside.
    for (const std::string& target : {outside + "/x", outside + "/directory", outside + "/none", outside + "/x/below"}) {
        ::kiv_testing::TestServerProcess server("link", area, users, 1, keys.arguments());
        KivnInitiatorLinkProperties p = node(server.port(), {target}, "l");
        p.setSymbolic(false);
        EXPECT_EQ(reasonOf(p), 0xAFFE) << target;
        server.wait();
        EXPECT_EQ(::access((area + "/l").c_str(), F_OK), -1) << target;
    }
}

TEST_F(LinkServingTest, AWrongPasswordIsAnAuthenticationFailure) {
    ::kiv_testing::TestServerProcess server("link", area, users, 1, keys.arguments());
    KivnInitiatorLinkProperties p = node(server.port(), {"t"}, "l", "wrong");
    EXPECT_EQ(reasonOf(p), 0x9008);
    server.wait();
    EXPECT_EQ(::access((area + "/l").c_str(), F_OK), -1);
}

// Records the sleeps of the runtime's time source and otherwise keeps the system's time.
class RecordingTimeSource : public ::_kiv::transport::KivtTimeSource {
public:
    // The object is the installed time source for exactly its own lifetime. Two of them must not
    // overlap, since the first to be destroyed installs null and so removes the other as well.
    RecordingTimeSource() { install(this); }
    ~RecordingTimeSource() override { install(nullptr); }
    int now(struct timeval* tv) override { return system().now(tv); }
    void sleep(long long microseconds) override {
        {
            // The lock covers only the append, not the sleep that follows, so a sleeping thread
            // does not hold up other sleepers or a reader of the list.
            std::lock_guard<std::mutex> lock(mutex_);
            sleeps_.push_back(microseconds);
        }
        system().sleep(microseconds);
    }
    // Waits on a condition are passed on without a record, so sleeps_ holds nothing but calls of
    // sleep.
    bool waitFor(std::condition_variable& condition, std::unique_lock<std::mutex>& lock,
                 long long microseconds) override {
        return system().waitFor(condition, lock, microseconds);
    }
    // Returns a copy made under the lock, so the caller can walk through it while other threads
    // still sleep and append.
    std::vector<long long> sleeps() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return sleeps_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<long long> sleeps_;
};

// An end point that counts the aborts a caught signal asks for and the statistics queries.
class CountingPoint : public KivnEndPointLink {
public:
    using KivnEndPointLink::KivnEndPointLink;
    using KivnEndPointLink::onAbort;
    // The reason is stored and the waiters are woken before the base class acts. The base call
    // runs without the mutex, because the confirmation handler needs that mutex to wake up and let
    // its thread go on.
    void onAbort(uint16_t reason, const ::_kiv::node::KivnAbortOptions& options) override {
        {
            std::lock_guard<std::mutex> lock(mutex);
            aborts.push_back(reason);
        }
        aborted.notify_all();
        KivnEndPointLink::onAbort(reason, options);
    }
    void queryStatistics(::_kiv::node::KivnPointStatistics& statistics) override {
        ++queries;
        KivnEndPointLink::queryStatistics(statistics);
    }
    // Guards aborts and is public because the confirmation handler waits on it together with the
    // condition. The counter queries is not covered by it.
    std::mutex mutex;
    std::condition_variable aborted;
    std::vector<uint16_t> aborts;
    int queries = 0;
};

// The replace question arrives while the main thread polls: it records SIGINT and holds the
// file until the point was asked to abort.
class SignallingConfirmation : public ::_kiv::driver::link::interaction::KivdrLinkConfirmationEventHandler {
public:
    // Borrowed, and used without a null check, so it must be set before the point runs. The
    // constructor cannot take it, because the handler has to exist before the point is built.
    CountingPoint* point = nullptr;

protected:
    ::luzo::util::interaction::LuzoInteractiveEventResponse* _createPerform(
        const ::_kiv::driver::link::interaction::KivdrLinkConfirmationEvent&) override {
        // The signal is entered directly in the signal manager's record and not raised, so no
        // default action can end the test process.
        _kiv_std_signal_manager_record_signal(SIGINT);
        std::unique_lock<std::mutex> lock(point->mutex);
        // The predicate catches an abort that came before the wait began and ignores spurious
        // wakeups. After 20 seconds the handler returns anyway, and the test then fails on the
        // empty abort list instead of hanging.
        point->aborted.wait_for(lock, std::chrono::seconds(20), [this] { return !point->aborts.empty(); });
        return nullptr;
    }
};

TEST_F(LinkServingTest, ACaughtSignalAbortsTheModuleOnce) {
    // The name is already taken, and together with setInteractive(true) this leads to the replace
    // question that sets off the signal.
    tmp.write("area/l", "keep\n");
    ::kiv_testing::TestServerProcess server("link", area, users, 1, keys.arguments());
    KivnInitiatorLinkProperties p = node(server.port(), {"t"}, "l");
    p.setInteractive(true);
    SignallingConfirmation confirmation;
    // Declared before the point, as the handler is, so that both are destroyed after it and
    // outlive any use the point makes of them.
    RecordingTimeSource time;
    std::unique_ptr<CountingPoint> point(KivnEndPointLink::buildPoint<CountingPoint>(
        p, nullptr, ::_kiv::node::KivnLinkHandlers::createInstance(&confirmation, nullptr, nullptr, nullptr)));
    confirmation.point = point.get();
    point->execute();
    // The signal stays recorded through the rest of the poll; only the first one passes.
    EXPECT_EQ(point->aborts, std::vector<uint16_t> {0x9FFD});
    EXPECT_EQ(point->getExitCode(), 0x9FFD);
    EXPECT_EQ(::kiv_testing::TempDir::read(area + "/l"), "keep\n");
    // The poll slept through the runtime's time source, never longer than its step.
    const std::vector<long long> sleeps = time.sleeps();
    // Without this check an empty list would pass the loop below, which then would have tested
    // nothing.
    EXPECT_FALSE(sleeps.empty());
    for (const long long sleep : sleeps) {
        EXPECT_LE(sleep, KivnEndPointLink::MONITOR_SLEEP_MICROSECONDS_);
    }
    server.wait();

    // Statistics are asked for only when they are printed.
    KIVLogDisableVerbose();
    point->printStatistics();
    EXPECT_EQ(point->queries, 0);
    KIVLogEnableVerbose();
    point->printStatistics();
    // The counter adds up over both calls, so 1 means that the quiet call asked for nothing and
    // the verbose one asked once.
    EXPECT_EQ(point->queries, 1);
    // The verbose setting belongs to the process and not to this test, so it is switched off again
    // for the tests that follow.
    KIVLogDisableVerbose();
}

// A link whose driver cannot be loaded.
struct NoDriverTraits : ::_kiv::node::KivnLinkPointTraits {
    static void load(SessionManager* manager, const ::_kiv::node::KivnProperties&, ::_kiv::driver::KivdStringConverter*,
                     Initiator**, Responder**) {
        // load takes over the raw pointer, so the manager is deleted before the throw, after which
        // nothing here would run. Neither output pointer is written, which leaves the point with
        // no initiator and no responder.
        delete manager;
        throw ::luzo::_rt::LuzoIllegalStateException("kiv_testing::NoDriverTraits", __LINE__);
    }
};
class NoDriverPoint : public ::_kiv::node::KivnEndPointSingleOperation<NoDriverTraits> {
public:
    using KivnEndPointSingleOperation::KivnEndPointSingleOperation;
};

TEST_F(LinkServingTest, WithoutAModuleTheExitCodeIsThePointsReason) {
    ::kiv_testing::TestServerProcess server("link", area, users, 1, keys.arguments());
    KivnInitiatorLinkProperties p = node(server.port(), {"t"}, "l");
    std::unique_ptr<NoDriverPoint> point(
        NoDriverPoint::buildPoint<NoDriverPoint>(p, nullptr, nullptr));
    // load throws an illegal-state exception, but the caller sees a KivnException: the failure is
    // wrapped on its way out of execute.
    EXPECT_THROW(point->execute(), ::_kiv::node::KivnException);
    EXPECT_FALSE(point->isInitiator());
    EXPECT_FALSE(point->isResponder());
    EXPECT_EQ(point->getExitCode(), 0xBFFB);
    server.wait();
}

TEST_F(LinkServingTest, AStartedRunEndsWithShutdownAndWritesTheApplicationRow) {
    ::kiv_testing::TestServerProcess server("link", area, users, 1, keys.arguments());
    KivnInitiatorLinkProperties p = node(server.port(), {"t"}, "l");
    p.setSymbolic(true);
    p.setStatisticsLogPath(tmp.file("stats"));
    p.setStatisticsLogApplication(true);
    std::unique_ptr<KivnEndPointLink> point(KivnEndPointLink::build(p, nullptr, nullptr));
    // Unlike execute, start returns while the run may still be going on, so the loop below polls
    // isWorking. Its limit is 2000 sleeps of 10000 microseconds, about 20 seconds; shutdown
    // follows in either case, and the exit code decides.
    point->start();
    EXPECT_TRUE(point->isResponder());
    // A guard against a hang, not a timing the test relies on.
    for (int i = 0; i < 2000 && point->isWorking(); ++i) {
        ::_kiv::transport::KivtTimeSource::current().sleep(10000);
    }
    point->shutdown();
    EXPECT_EQ(point->getExitCode(), 0);
    EXPECT_EQ(server.wait(), 0);
    EXPECT_EQ(linkContent(area + "/l"), "t");
    std::string rows;
    for (const auto& entry : std::filesystem::directory_iterator(tmp.path())) {
        // rfind with position 0 is a test for a prefix: "stats.1" would match and "mystats" would
        // not. The configured path is thus treated as the start of a file name, and the text of
        // all matching files is joined.
        if (entry.path().filename().string().rfind("stats", 0) == 0) {
            rows += ::kiv_testing::TempDir::read(entry.path().string());
        }
    }
    EXPECT_NE(rows.find("kivln"), std::string::npos) << rows;
}

TEST_F(LinkServingTest, AnAbortBeforeTheModuleIsLoadedAbortsTheSessionWithItsReason) {
    ::kiv_testing::TestServerProcess server("link", area, users, 1, keys.arguments());
    KivnInitiatorLinkProperties p = node(server.port(), {"t"}, "l");
    std::unique_ptr<KivnEndPointLink> point(KivnEndPointLink::build(p, nullptr, nullptr));
    // The point is never executed, so no module exists to take the abort. The reason has to be
    // kept by the point itself, and the session has to be marked as aborted.
    point->abort(0x9FFE);
    EXPECT_EQ(point->getExitCode(), 0x9FFE);
    EXPECT_TRUE(point->_getSession()->isAborted());
    server.wait();
    EXPECT_EQ(::access((area + "/l").c_str(), F_OK), -1);
}

}  // namespace
