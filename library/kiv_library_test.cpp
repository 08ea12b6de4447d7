#include "library/kiv_library.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <functional>
#include <string>
#include <vector>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"

#include "library/command/kiv_command.h"
#include "library/kiv_log_rolling_configuration.h"
#include "library/mod/kiv_library_manager.h"
#include "library/spi/kiv_record_context.h"
#include "runtime/kiv_system.h"
#include "runtime/log/kiv_log.h"
#include "testing/kiv_fork.h"
#include "testing/kivp_log_capture.h"
#include "testing/temp_dir.h"

namespace {

using ::kiv::KivLibrary;
using ::kiv::_mod::KivLibraryManager;

void startUp() { KivLibrary::startUp(4, 0, false, false, false, "", 16384, 16384); }

// A provider that records how it was asked to abort, and whether the runtime still existed
// when it was deleted.
struct ProviderLog {
    int onAborts = 0;
    int aborts = 0;
    uint16_t reason = 0;
    bool immediately = true;
    bool deleted = false;
    bool runtimeAliveAtDeletion = false;
};

class RecordingProvider : public ::kiv::_spi::KivOperationSpi {
public:
    RecordingProvider(ProviderLog& log, bool raise) : log_(log), raise_(raise) {}
    ~RecordingProvider() override {
        log_.deleted = true;
        log_.runtimeAliveAtDeletion = ::_kiv::_rt::KivSystem::SYSTEM_ != nullptr;
    }
    uint16_t getSequence() const override { return 0; }
    void execute() override {}
    void start() override {}
    void shutdown() override {}
    bool isWorking() override { return false; }
    bool isFinished() override { return false; }
    uint8_t getExitCode() override { return 0; }
    uint16_t getReason() override { return 0; }
    void onAbort(uint16_t reason, const ::kiv::_spi::KivAbortOptionsSpi& options) override {
        ++log_.onAborts;
        record(reason, options);
    }
    void abort(uint16_t reason, const ::kiv::_spi::KivAbortOptionsSpi& options) override {
        ++log_.aborts;
        record(reason, options);
    }
    void setSecurityInteractionHandler(::kiv::interaction::KivSecurityInteractionHandler*) override {}
    void setAuthenticationEventListener(::kiv::evt::session::KivAuthenticationEventListener*) override {}
    void setConnectionEventListener(::kiv::evt::session::KivConnectionEventListener*) override {}
    void setSessionEventListener(::kiv::evt::session::KivSessionEventListener*) override {}
    void setOperationEventListener(::kiv::evt::session::KivOperationEventListener*) override {}
    void setTcpStatisticsListener(::kiv::stat::KivTcpStatisticsListener*) override {}
    void setQwtpStatisticsListener(::kiv::stat::KivQwtpStatisticsListener*) override {}
    void setWsStatisticsListener(::kiv::stat::KivWsStatisticsListener*) override {}
    void setApplicationStatisticsListener(::kiv::stat::KivApplicationStatisticsListener*) override {}

private:
    void record(uint16_t reason, const ::kiv::_spi::KivAbortOptionsSpi& options) {
        log_.reason = reason;
        log_.immediately = options.isImmediately();
        if (raise_) {
            throw ::luzo::_rt::LuzoIllegalStateException("test", __LINE__, "refused");
        }
    }

    ProviderLog& log_;
    bool raise_;
};

class RegisteredCommand : public ::kiv::command::KivCommand {
public:
    RegisteredCommand(ProviderLog& log, bool raise) : KivCommand(new RecordingProvider(log, raise)) {
        KivLibraryManager::s_register(this);
    }
    ~RegisteredCommand() override { KivLibraryManager::s_unregister(this); }
};

class KivLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        KivLibrary::init();
        ASSERT_EQ(KivLibrary::START_UP_COUNT_, 0);
    }
    void TearDown() override { EXPECT_EQ(KivLibrary::START_UP_COUNT_, 0); }
};

TEST(KivLibraryUninitializedTest, CountedCallsNeedInit) {
    // In a process of its own: every other test has initialised the library for good.
    const int result = ::kiv_testing::runInChild([] {
        // A fresh process as far as the library knows, whatever ran before the fork.
        KivLibrary::INITIALIZED_ = false;
        int failures = 0;
        const auto refused = [&failures](const std::function<void()>& call) {
            try {
                call();
                ++failures;
            } catch (const ::luzo::_rt::LuzoIllegalStateException& e) {
                failures += e.getMessage() == "KIV library is not initialized yet." ? 0 : 1;
            }
        };
        refused([] { startUp(); });
        refused([] { KivLibrary::cleanUp(); });
        refused([] { KivLibrary::validateDisableOutputLogging(false, "x"); });
        refused([] {
            std::string name;
            KivLibrary::queryHostEncoding(name);
        });
        refused([] { KivLibrary::setHostEncoding("UTF-8"); });
        KivLibrary::abortTransactions(0x9FFD);
        failures += KivLibrary::START_UP_COUNT_ != 0 || KivLibrary::LIB_ != nullptr ? 1 : 0;
        return failures;
    });
    EXPECT_EQ(result, 0);
}

TEST_F(KivLibraryTest, SecondInitKeepsTheHostEncoding) {
    KivLibrary::setHostEncoding("US-ASCII");
    KivLibrary::init();
    std::string name;
    KivLibrary::queryHostEncoding(name);
    EXPECT_EQ(name, "US-ASCII");
    KivLibrary::setHostEncoding("UTF-8");
}

TEST_F(KivLibraryTest, CountedStartUpAndCleanUp) {
    startUp();
    KivLibrary* first = KivLibrary::LIB_;
    ASSERT_NE(first, nullptr);
    EXPECT_NE(KivLibraryManager::MAN_, nullptr);
    EXPECT_NE(::_kiv::_rt::KivSystem::SYSTEM_, nullptr);
    startUp();
    EXPECT_EQ(KivLibrary::START_UP_COUNT_, 2);
    EXPECT_EQ(KivLibrary::LIB_, first);

    EXPECT_FALSE(KivLibrary::cleanUp());
    EXPECT_NE(KivLibrary::LIB_, nullptr);
    EXPECT_NE(::_kiv::_rt::KivSystem::SYSTEM_, nullptr);
    EXPECT_TRUE(KivLibrary::cleanUp());
    EXPECT_EQ(KivLibrary::LIB_, nullptr);
    EXPECT_EQ(KivLibraryManager::MAN_, nullptr);
    EXPECT_EQ(::_kiv::_rt::KivSystem::SYSTEM_, nullptr);

    startUp();
    EXPECT_NE(KivLibrary::LIB_, nullptr);
    EXPECT_NE(KivLibraryManager::MAN_, nullptr);
    EXPECT_NE(::_kiv::_rt::KivSystem::SYSTEM_, nullptr);
    EXPECT_TRUE(KivLibrary::cleanUp());
}

TEST_F(KivLibraryTest, CleanUpWithoutStartUpKeepsTheCountAtZero) {
    EXPECT_FALSE(KivLibrary::cleanUp());
    EXPECT_FALSE(KivLibrary::cleanUp());
    EXPECT_EQ(KivLibrary::START_UP_COUNT_, 0);
    startUp();
    EXPECT_EQ(KivLibrary::START_UP_COUNT_, 1);
    EXPECT_NE(KivLibrary::LIB_, nullptr);
    EXPECT_NE(KivLibraryManager::MAN_, nullptr);
    EXPECT_TRUE(KivLibrary::cleanUp());
}

TEST_F(KivLibraryTest, AbortReachesEveryCommandWhenOneRefuses) {
    startUp();
    ProviderLog refusing;
    ProviderLog taking;
    {
        RegisteredCommand first(refusing, true);
        RegisteredCommand second(taking, false);
        ::kiv_testing::KivpLogCapture log;
        KivLibrary::abortTransactions(0x9FFD);
        EXPECT_TRUE(log.contains("refused"));
    }
    for (const ProviderLog* logged : {&refusing, &taking}) {
        EXPECT_EQ(logged->onAborts, 1);
        EXPECT_EQ(logged->aborts, 0);
        EXPECT_EQ(logged->reason, 0x9FFD);
        EXPECT_FALSE(logged->immediately);
    }
    EXPECT_TRUE(KivLibrary::cleanUp());
    // Outside a start-up nothing is asked.
    ProviderLog idle;
    KivLibrary::abortTransactions(0x9FFD);
    EXPECT_EQ(idle.onAborts, 0);
}

TEST_F(KivLibraryTest, LastCleanUpAbortsAndDeletesTheCommandsLeftAlive) {
    startUp();
    ProviderLog left;
    ProviderLog deleted;
    new RegisteredCommand(left, false);  // the library deletes it
    delete new RegisteredCommand(deleted, false);
    ASSERT_TRUE(deleted.deleted);
    EXPECT_TRUE(KivLibrary::cleanUp());
    EXPECT_EQ(left.aborts, 1);
    EXPECT_EQ(left.onAborts, 0);
    EXPECT_EQ(left.reason, 0xFFFD);
    EXPECT_TRUE(left.deleted);
    EXPECT_TRUE(left.runtimeAliveAtDeletion);
    EXPECT_EQ(deleted.aborts, 0);
}

TEST_F(KivLibraryTest, RegistrationNeedsAStartedLibrary) {
    ProviderLog log;
    EXPECT_THROW(RegisteredCommand(log, false), ::luzo::_rt::LuzoIllegalStateException);
    EXPECT_TRUE(log.deleted);
    EXPECT_NO_THROW(KivLibraryManager::s_unregister(nullptr));
}

TEST_F(KivLibraryTest, ResumeFileMustNotBeTheOutputRecord) {
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof(cwd)), nullptr);
    for (const std::string& conflicting : {std::string(".kiv.out"), std::string("./.kiv.out"), std::string("./.KIV.OUT"),
                                           std::string(cwd) + "/.kiv.out"}) {
        try {
            KivLibrary::validateDisableOutputLogging(false, conflicting);
            ADD_FAILURE() << conflicting << " passed";
        } catch (const ::luzo::_rt::LuzoIllegalArgumentException& e) {
            EXPECT_EQ(e.getMessage(),
                      "The specified file for resuming and .kiv.out for logging the current session output will be "
                      "conflicted. So please rename it like .kiv.in.");
        }
    }
    EXPECT_NO_THROW(KivLibrary::validateDisableOutputLogging(true, ".kiv.out"));
    EXPECT_NO_THROW(KivLibrary::validateDisableOutputLogging(false, ""));
    EXPECT_NO_THROW(KivLibrary::validateDisableOutputLogging(false, ".kiv.in"));
}

TEST_F(KivLibraryTest, VersionAndRecordContexts) {
    uint8_t a = 0, b = 0, c = 0, d = 0;
    KivLibrary::queryVersion(a, b, c, d);
    EXPECT_EQ((std::vector<int> {a, b, c, d}), (std::vector<int> {1, 6, 2, 18}));

    ::kiv::KivRecordContext* context =
        KivLibrary::acquireRecordContext(false, "", "", "/stats", true, false, 9, true, "/out", true);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->getRecordPath(), "/stats");
    EXPECT_EQ(context->getStatTransportAmountOfCache(), 9u);
    KivLibrary::releaseRecordContext(context);
    KivLibrary::releaseRecordContext(nullptr);
}

TEST_F(KivLibraryTest, MultiRunDiagnosticLogGoesToTheRecordDirectory) {
    ::kiv_testing::TempDir tmp;
    ::kiv::_spi::KivRecordContextImpl::setIdentifierSeam([](const std::string&) { return std::string("kiv.mr.log"); },
                                                         [](unsigned) {});
    std::unique_ptr<::kiv::KivRecordContext> context(
        KivLibrary::acquireRecordContext(true, tmp.path(), "", "", false, false, 0, false, "", false));
    ::kiv::_spi::KivRecordContextImpl::resetIdentifierSeam();
    // A pattern longer than the log library takes leaves the log without rolling, not failing.
    const ::kiv::KivLogRollingConfiguration rolling(std::string(40, 'y'));
    {
        ::kiv_testing::KivpLogCapture log;
        KivLibrary::configureApplicationLogging("", 3, &rolling, false, context.get(), false, true);
        EXPECT_TRUE(log.contains("Logging on multi-running is configured (ID=kiv.mr.log, dir=" + tmp.path() +
                                 ", path=" + tmp.path() + "/kiv.mr.log.log)."));
    }
    _LUZOLogInfo("test", 0, __LINE__, "into the record directory");
    KivLibrary::configureApplicationLogging("", 3, nullptr, false, nullptr, false, false);
    EXPECT_NE(::kiv_testing::TempDir::read(tmp.file("kiv.mr.log.log")).find("into the record directory"),
              std::string::npos);

    // Without a record directory the log lands in the working directory.
    ::kiv::_spi::KivRecordContextImpl::setIdentifierSeam([](const std::string&) { return std::string("kiv.mr.cwd"); },
                                                         [](unsigned) {});
    std::unique_ptr<::kiv::KivRecordContext> here(
        KivLibrary::acquireRecordContext(true, "", "", "", false, false, 0, false, "", false));
    ::kiv::_spi::KivRecordContextImpl::resetIdentifierSeam();
    {
        ::kiv_testing::KivpLogCapture log;
        KivLibrary::configureApplicationLogging("", 3, nullptr, false, here.get(), true, false);
        // Through-logging needs a path of the caller's: none here, so the log stays where it was.
        EXPECT_FALSE(log.contains("Logging on multi-running"));
    }
    {
        ::kiv_testing::KivpLogCapture log;
        KivLibrary::configureApplicationLogging(tmp.file("given.log"), 3, nullptr, false, here.get(), false, true);
        EXPECT_TRUE(log.contains("path=./kiv.mr.cwd.log)."));
    }
    KivLibrary::configureApplicationLogging("", 3, nullptr, false, nullptr, false, false);
    ::unlink("kiv.mr.cwd.log");
}

}  // namespace
