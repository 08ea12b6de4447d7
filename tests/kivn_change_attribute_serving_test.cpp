// The change-attribute client against the test serving process over TCP on 127.0.0.1 with a
// password: the end point changes modes and groups in a real document area, reports what it was
// refused, names its statistics row by what it changes and stops once on a caught signal.

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "library/command/kiv_operation_command_properties.h"
#include "library/spi/kiv_change_attribute_spi_impl.h"
#include "operations/chattr/point/kivn_end_point_change_attribute.h"
#include "protocol/messages/kivp_exception.h"
#include "protocol/session/kivn_exception.h"
#include "runtime/std/kiv_std_signal.h"
#include "testing/temp_dir.h"
#include "tests/kiv_serving_test_support.h"
#include "tests/kiv_test_server_process.h"
#include "transport/kivt_clock.h"

namespace {

using namespace ::kiv_testing::serving_test;
using ::_kiv::node::KivnChangeAttributeListeners;
using ::_kiv::node::KivnEndPointChangeAttribute;
using ::_kiv::node::KivnInitiatorChangeAttributeProperties;

// lstat looks at the entry itself and not at what a link points to. The mask drops the file type
// and keeps the permission, set-id and sticky bits. A failed lstat gives 0, which equals none of
// the modes the tests expect.
mode_t modeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// A failed lstat gives the largest gid value, the one chown takes as "leave the group alone", so
// it can't be mistaken for a real group.
gid_t groupOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_gid : static_cast<gid_t>(-1);
}

// Bundles whose client wrapper keeps the file reason the exit code falls back on.
KivnChangeAttributeListeners* listeners(::_kiv::driver::chattr::responder::KivdrChangeAttributeEventListener* outside =
                                            nullptr) {
    return KivnChangeAttributeListeners::createInstance(nullptr, outside, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Adds two helpers to the shared fixture: node() makes the client's properties for one run, and
// rows() reads back the statistics that run left in the temporary directory.
class ChangeAttributeServingTest : public ServingTest {
protected:
    KivnInitiatorChangeAttributeProperties node(uint16_t port, const std::vector<std::string>& targets,
                                                const char* password = PASSWORD) {
        KivnInitiatorChangeAttributeProperties p;
        client(p, port, password);
        // The targets keep the order given, which matters where a test expects the reason of the
        // last failed file as exit code.
        for (const std::string& target : targets) {
            p.addPath(target);
        }
        p.setNoFollow(true);
        return p;
    }
    // Joins the content of the top-level files whose name starts with the prefix. The directory
    // order is unspecified, so callers search the text and don't compare it whole. Without a
    // matching file the text is empty and a search for a program name fails.
    std::string rows(const std::string& prefix) {
        std::string text;
        for (const auto& entry : std::filesystem::directory_iterator(tmp.path())) {
            // With a start position of 0, rfind can match only at the beginning of the name.
            if (entry.path().filename().string().rfind(prefix, 0) == 0) {
                text += ::kiv_testing::TempDir::read(entry.path().string());
            }
        }
        return text;
    }
};

TEST_F(ChangeAttributeServingTest, ModesChangeInTheAreaAndTheRowNamesTheProgram) {
    // Each case gives the mode before and after. For "u+x,go-w" on 0666, u+x makes 0766 and go-w
    // then takes away 022, leaving 0744. For "-w" the umask 022 shields the group and other bits,
    // so only 0200 goes and 0466 remains, while "a-w" takes all of 0222 and leaves 0444.
    const struct {
        const char* label;
        const char* modifiers;
        mode_t before;
        mode_t after;
    } cases[] = {
        {"octal", "640", 0666, 0640},
        {"symbolic", "u+x,go-w", 0666, 0744},
        // Without a class, as with chmod, the bits the serving side's umask (022) holds stay.
        {"removal", "-w", 0666, 0466},
        {"removal from all", "a-w", 0666, 0444},
    };
    int run = 0;
    for (const auto& c : cases) {
        // The cases share one file, so each has to put back the starting mode that the case before
        // it changed. chmod isn't subject to the umask, so the bits are set exactly.
        ASSERT_EQ(::chmod((area + "/t").c_str(), c.before), 0);
        ::kiv_testing::TestServerProcess server("chattr", area, users, 1, keys.arguments());
        KivnInitiatorChangeAttributeProperties p = node(server.port(), {"t"});
        p.setModeModifiers(c.modifiers);
        // A number per run, as in "mode0-stats" and "mode1-stats", keeps rows() from picking up
        // the row of an earlier case.
        const std::string stats = "mode" + std::to_string(run++) + "-stats";
        p.setStatisticsLogPath(tmp.file(stats));
        p.setStatisticsLogApplication(true);
        std::unique_ptr<KivnEndPointChangeAttribute> point(KivnEndPointChangeAttribute::build(p, listeners(), nullptr));
        ASSERT_TRUE(point);
        EXPECT_EQ(point->getType(), 10);
        point->execute();
        EXPECT_EQ(point->getExitCode(), 0) << c.label;
        // The server is waited for before the mode is read, so the check sees the file as the
        // finished process left it.
        EXPECT_EQ(server.wait(), 0) << c.label;
        EXPECT_EQ(modeOf(area + "/t"), c.after) << c.label;
        const std::string row = rows(stats);
        EXPECT_NE(row.find("kivchmod"), std::string::npos) << row;
        // The absence is checked too: a run that changes only the mode must not be named after the
        // owner program.
        EXPECT_EQ(row.find("kivchown"), std::string::npos) << row;
    }
}

// The library's provider over the same road: the record file of one run.
TEST_F(ChangeAttributeServingTest, TheProvidersRecordOfARun) {
    tmp.write("area/u", "u\n");
    ASSERT_EQ(::chmod((area + "/t").c_str(), 0600), 0);
    ASSERT_EQ(::chmod((area + "/u").c_str(), 0600), 0);
    ::kiv_testing::TestServerProcess server("chattr", area, users, 1, keys.arguments());
    std::unique_ptr<::kiv::command::KivChangeAttributeCommandProperties> command(
        ::kiv::command::KivChangeAttributeCommandProperties::createInstance());
    const std::string out = tmp.file("run.out");
    command->setOutputLogging(true, out);
    command->setHost("127.0.0.1", server.port());
    command->addPath("t");
    command->addPath("u");
    command->setModeModifiers("go+r");
    // The lists are cleared before adding, so the run has just the one cipher and the one digest
    // named here.
    command->clearCryptMethods();
    command->addCryptMethod(AES256_GCM_METHOD);
    command->clearDigestMethods();
    command->addDigestMethod(SHA256_METHOD);
    command->setUsername("alice");
    command->setPassphrase(PASSWORD);
    command->setLocalPasswordAuthentication(true);
    command->setRequireServerCertSecurity(true);
    std::unique_ptr<::kiv::_spi::KivChangeAttributeSpiImpl> provider(
        ::kiv::_spi::KivChangeAttributeSpiImpl::createInstance(*command, nullptr));
    provider->execute();
    EXPECT_EQ(provider->getExitCode(), 0);
    EXPECT_EQ(provider->getReason(), 0);
    EXPECT_EQ(server.wait(), 0);
    const std::vector<std::string> record = lines(::kiv_testing::TempDir::read(out));
    // One HOST line, one line for each of the two files and one EXIT line make four. The assertion
    // stops the test here if the count differs, as the indexing below relies on it.
    ASSERT_EQ(record.size(), 4u) << ::kiv_testing::TempDir::read(out);
    EXPECT_EQ(record.front(), "HOST 127.0.0.1:" + std::to_string(server.port()));
    for (const size_t i : {1, 2}) {
        EXPECT_EQ(record[i].rfind("OK 0000 CA ", 0), 0u) << record[i];
    }
    EXPECT_EQ(record.back(), "EXIT 0 REASON 0000");
    // go+r adds 0044 to the starting 0600, which gives 0644 for both files.
    EXPECT_EQ(modeOf(area + "/t"), 0644u);
    EXPECT_EQ(modeOf(area + "/u"), 0644u);
}

TEST_F(ChangeAttributeServingTest, AGroupOfTheUserChangesByNumberAndByName) {
    // A process without privileges may give its file only to a group it belongs to. Its own
    // effective group therefore works without running as root.
    const gid_t gid = ::getegid();
    const struct group* entry = ::getgrgid(gid);
    ASSERT_NE(entry, nullptr);
    // getgrgid returns static storage that a later lookup may overwrite, so the name is copied out
    // at once.
    const std::string name = entry->gr_name;
    for (const bool byName : {false, true}) {
        ::kiv_testing::TestServerProcess server("chattr", area, users, 1, keys.arguments());
        KivnInitiatorChangeAttributeProperties p = node(server.port(), {"t"});
        if (byName) {
            // The flag selects which form of the group is used and goes together with its value;
            // each pass sets only one of the two forms.
            p.setUsingOwnerGidString(true);
            p.setGidString(name);
        } else {
            p.setUsingOwnerGidNumber(true);
            p.setGidNumber(gid);
        }
        // Neither "name-stats" nor "number-stats" is a prefix of the other, so rows() finds the
        // row of the current pass alone.
        const std::string stats = std::string(byName ? "name" : "number") + "-stats";
        p.setStatisticsLogPath(tmp.file(stats));
        p.setStatisticsLogApplication(true);
        std::unique_ptr<KivnEndPointChangeAttribute> point(KivnEndPointChangeAttribute::build(p, listeners(), nullptr));
        point->execute();
        EXPECT_EQ(point->getExitCode(), 0) << byName;
        EXPECT_EQ(server.wait(), 0);
        EXPECT_EQ(groupOf(area + "/t"), gid);
        EXPECT_NE(rows(stats).find("kivchown"), std::string::npos) << rows(stats);
    }
}

// A further operation over a session another end point owns is named after the operation.
TEST_F(ChangeAttributeServingTest, AnOperationInsideABorrowedSessionIsNamedChattr) {
    ::kiv_testing::TestServerProcess server("chattr", area, users, 1, keys.arguments());
    // The first point owns the session and is run to its end. The second is only built over that
    // session and never executed, so its mode change isn't carried out; just its naming and its
    // hold on the session are tested.
    KivnInitiatorChangeAttributeProperties p = node(server.port(), {"t"});
    p.setUsingOwnerGidNumber(true);
    p.setGidNumber(::getegid());
    std::unique_ptr<KivnEndPointChangeAttribute> point(KivnEndPointChangeAttribute::build(p, listeners(), nullptr));
    point->execute();
    EXPECT_EQ(point->getExitCode(), 0);
    EXPECT_EQ(point->_getApplicationStatistics().operationName(), "kivchown");
    server.wait();

    KivnInitiatorChangeAttributeProperties further = node(server.port(), {"t"});
    // A mode change like this gives "kivchmod" when the point has its own session, so the "chattr"
    // expected below can come only from being inside a borrowed one.
    further.setModeModifiers("600");
    using Handler = ::_kiv::driver::chattr::session::KivdChangeAttributeSessionOperationHandler;
    std::unique_ptr<KivnEndPointChangeAttribute> inner(KivnEndPointChangeAttribute::buildInSession(
        point->_getSession(), nullptr,
        Handler::createInstanceOverSession(1, point->_getSession()->getProperties(), nullptr, nullptr, further,
                                           nullptr, nullptr),
        further));
    EXPECT_TRUE(inner->isInSession());
    EXPECT_FALSE(inner->isServer());
    // Asked for directly because the inner point never runs; the outer point's statistics were
    // there after execute().
    inner->_generateApplicationStatistics(true);
    EXPECT_EQ(inner->_getApplicationStatistics().operationName(), "chattr");
    // Destroyed by hand while the outer point still lives, so that the next check can show the
    // session survived the borrower.
    inner.reset();
    EXPECT_NE(point->_getSession(), nullptr) << "the session stays its owner's";
}

TEST_F(ChangeAttributeServingTest, TheExitCodeIsTheLastFailedFileUnlessTheDriverFailed) {
    // This directory lies beside the area, which is why "../outside/x" seen from the area leads to
    // the same file as the absolute path and as "out/x" through the link.
    const std::string outside = tmp.file("outside");
    ::mkdir(outside.c_str(), 0755);
    tmp.write("outside/x", "x\n");
    ASSERT_EQ(::chmod((outside + "/x").c_str(), 0600), 0);
    ::symlink(outside.c_str(), (area + "/out").c_str());
    ASSERT_EQ(::chmod((area + "/t").c_str(), 0600), 0);
    // In the second case "t" is refused with 0xA003, as the first case shows on its own, and the
    // file after it with 0xAFFE. The expected exit code is 0xAFFE, the later of the two.
    const struct {
        const char* label;
        const char* operation;
        std::vector<std::string> targets;
        uint16_t reason;
    } cases[] = {
        {"no right to write", "chattr-read-only", {"t"}, 0xA003},
        {"a later file out of the area", "chattr-read-only", {"t", "../outside/x"}, 0xAFFE},
        {"relative path out of the area", "chattr", {"../outside/x"}, 0xAFFE},
        {"absolute path out of the area", "chattr", {outside + "/x"}, 0xAFFE},
        {"through a link pointing out", "chattr", {"out/x"}, 0xAFFE},
    };
    for (const auto& c : cases) {
        ::kiv_testing::TestServerProcess server(c.operation, area, users, 1, keys.arguments());
        KivnInitiatorChangeAttributeProperties p = node(server.port(), c.targets);
        p.setModeModifiers("777");
        std::unique_ptr<KivnEndPointChangeAttribute> point(KivnEndPointChangeAttribute::build(p, listeners(), nullptr));
        point->execute();
        EXPECT_EQ(point->getExitCode(), c.reason) << c.label;
        // A driver's own error code stands before every file's reason.
        EXPECT_EQ(point->_resolveResponderExitCode(0xB002), 0xB002) << c.label;
        // Zero means the driver had no error of its own, so the result falls back on the reason
        // kept from the files of the run above.
        EXPECT_EQ(point->_resolveResponderExitCode(0), c.reason) << c.label;
        server.wait();
        // Both files are checked in every case, whichever one was the target: a refused 777 must
        // leave each at 0600.
        EXPECT_EQ(modeOf(area + "/t"), 0600u) << c.label;
        EXPECT_EQ(modeOf(outside + "/x"), 0600u) << c.label;
    }
}

TEST_F(ChangeAttributeServingTest, AWrongPasswordLeavesNothingConnected) {
    ::kiv_testing::TestServerProcess server("chattr", area, users, 1, keys.arguments());
    KivnInitiatorChangeAttributeProperties p = node(server.port(), {"t"}, "wrong");
    p.setModeModifiers("777");
    try {
        // Building the point already negotiates, so the exception is expected here, before any
        // execute(). Should a point be returned after all, delete releases it and the next line
        // reports the failure.
        delete KivnEndPointChangeAttribute::build(p, listeners(), nullptr);
        ADD_FAILURE() << "negotiated with a wrong password";
    } catch (const ::_kiv::node::KivnException& e) {
        // The cast is done on a pointer so that a cause of another type gives null and a readable
        // failure, where a reference cast would throw.
        const auto* protocol = dynamic_cast<const ::_kiv::proto::KivpException*>(&e.getCause());
        ASSERT_NE(protocol, nullptr) << e.what();
        EXPECT_EQ(protocol->getReason(), 0x9008);
    }
    server.wait();
    EXPECT_NE(modeOf(area + "/t"), 0777u);
}

TEST_F(ChangeAttributeServingTest, AnAbortBeforeTheModuleIsLoadedAbortsTheSessionWithItsReason) {
    ::kiv_testing::TestServerProcess server("chattr", area, users, 1, keys.arguments());
    KivnInitiatorChangeAttributeProperties p = node(server.port(), {"t"});
    p.setModeModifiers("777");
    std::unique_ptr<KivnEndPointChangeAttribute> point(KivnEndPointChangeAttribute::build(p, listeners(), nullptr));
    // The session exists since build(), but execute() hasn't been called, so the abort has no
    // running module to go to and must reach the session itself.
    point->abort(0x9FFE);
    EXPECT_EQ(point->getExitCode(), 0x9FFE);
    EXPECT_TRUE(point->_getSession()->isAborted());
    EXPECT_FALSE(point->isResponder());
    server.wait();
}

// Records the sleeps of the runtime's time source and otherwise keeps the system's time.
class RecordingTimeSource : public ::_kiv::transport::KivtTimeSource {
public:
    // The object installs itself for the whole runtime, so only one may be in use at a time. The
    // destructor takes the pointer back out, without which the runtime would go on calling a
    // destroyed object.
    RecordingTimeSource() { install(this); }
    ~RecordingTimeSource() override { install(nullptr); }
    int now(struct timeval* tv) override { return system().now(tv); }
    void sleep(long long microseconds) override {
        {
            // The lock covers only the bookkeeping and is released before the real sleep, so a
            // sleeping thread doesn't block others that sleep or read the list.
            std::lock_guard<std::mutex> lock(mutex_);
            sleeps_.push_back(microseconds);
        }
        system().sleep(microseconds);
    }
    bool waitFor(std::condition_variable& condition, std::unique_lock<std::mutex>& lock,
                 long long microseconds) override {
        return system().waitFor(condition, lock, microseconds);
    }
    // Returns a copy made under the lock, so the caller can walk it while other threads go on
    // recording.
    std::vector<long long> sleeps() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return sleeps_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<long long> sleeps_;
};

// Counts the aborts a caught signal asks for.
class CountingPoint : public KivnEndPointChangeAttribute {
public:
    using KivnEndPointChangeAttribute::KivnEndPointChangeAttribute;
    using KivnEndPointChangeAttribute::onAbort;
    // Records the reason first, wakes the waiting listener after the lock is released, and then
    // passes the call on so that the real abort still takes place.
    void onAbort(uint16_t reason, const ::_kiv::node::KivnAbortOptions& options) override {
        {
            std::lock_guard<std::mutex> lock(mutex);
            aborts.push_back(reason);
        }
        aborted.notify_all();
        KivnEndPointChangeAttribute::onAbort(reason, options);
    }
    // Public because the listener below waits with this mutex and condition on the aborts vector;
    // each access from another thread during the run needs the lock.
    std::mutex mutex;
    std::condition_variable aborted;
    std::vector<uint16_t> aborts;
};

// On the first file the serving side notifies, SIGINT is recorded; the receiver thread holds the
// file until the polling main thread has asked the point to abort.
class SignallingListener : public ::_kiv::driver::chattr::responder::KivdrChangeAttributeEventListenerImpl {
public:
    // Not owned. It must be set after the point is built and before execute(), since the first
    // accepted file uses it without a null check.
    CountingPoint* point = nullptr;
    void fileOnAccepted(::_kiv::driver::chattr::responder::KivdrChangeAttributeFileEvent&) override {
        if (signalled_) {
            return;
        }
        // Set before the signal is recorded, so later files pass straight through and the signal
        // is recorded once.
        signalled_ = true;
        _kiv_std_signal_manager_record_signal(SIGINT);
        std::unique_lock<std::mutex> lock(point->mutex);
        // Waiting releases the mutex, which onAbort needs to add its reason. The predicate also
        // catches an abort that came before the wait began, and the time limit turns a missing
        // abort into a failed expectation instead of a hang.
        point->aborted.wait_for(lock, std::chrono::seconds(20), [this] { return !point->aborts.empty(); });
    }

private:
    bool signalled_ = false;
};

TEST_F(ChangeAttributeServingTest, ACaughtSignalAbortsTheModuleOnce) {
    for (const char* name : {"a", "b", "c"}) {
        tmp.write(std::string("area/") + name, "x\n");
    }
    ::kiv_testing::TestServerProcess server("chattr", area, users, 1, keys.arguments());
    KivnInitiatorChangeAttributeProperties p = node(server.port(), {"a", "b", "c"});
    p.setModeModifiers("700");
    // The listener and the time source are declared before the point, so they are destroyed after
    // it and stay valid for as long as it may call them.
    SignallingListener signalling;
    RecordingTimeSource time;
    // Built as a CountingPoint so that the abort caused by the signal goes through the recording
    // override.
    std::unique_ptr<CountingPoint> point(
        KivnEndPointChangeAttribute::buildPoint<CountingPoint>(p, listeners(&signalling), nullptr));
    signalling.point = point.get();
    point->execute();
    // The signal stays recorded through the rest of the poll; only the first one passes.
    EXPECT_EQ(point->aborts, std::vector<uint16_t> {0x9FFD});
    EXPECT_EQ(point->getExitCode(), 0x9FFD);
    // The limit holds for each single sleep, not their sum: a longer one would delay the moment at
    // which a recorded signal is noticed.
    for (const long long sleep : time.sleeps()) {
        EXPECT_LE(sleep, KivnEndPointChangeAttribute::MONITOR_SLEEP_MICROSECONDS_);
    }
    server.wait();
}

}  // namespace
