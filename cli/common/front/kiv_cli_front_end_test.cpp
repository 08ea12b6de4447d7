#include "cli/common/front/kiv_cli_front_end.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cli/common/prop/kiv_cli_client_command_properties.h"
#include "cli/common/prop/kiv_cli_including_configuration_properties.h"
#include "foundation/rt/exceptions.h"
#include "runtime/log/kiv_log.h"
#include "runtime/std/kiv_std_signal.h"
#include "testing/cli/common/kiv_cli_utility_test_support.h"
#include "testing/kivp_log_capture.h"
#include "testing/temp_dir.h"

namespace {

using _kiv::_cli::_common::KivCLIConnectionRecord;
using _kiv::_cli::_common::KivCLIFrontEnd;
using _kiv::_cli::_common::KivCLILoggingSettings;
using _kiv::_cli::_common::KivCLIRecordSettings;
using _kiv::_cli::_common::KivCLIRuntime;
using _kiv::_cli::_common::KivCLIStartUpSettings;

class Options : public _kiv::_cli::_common::prop::KivCLIClientCommandProperties {
public:
    Options() : KivCLIClientCommandProperties(0) {}
    void print(const std::string&) const override {}
    void give(const char* name, const char* value) { ASSERT_TRUE(_update(name, value)) << name; }
};

class Configuration : public _kiv::_cli::_common::prop::KivCLIIncludingConfigurationProperties {
public:
    bool update(const char* key, const char** values) override { return _update(key, values); }
    void validate() override { _validate(); }
    void print(int) const override {}
};

std::unique_ptr<Configuration> configured(const std::vector<const char*>& lines) {
    auto configuration = std::make_unique<Configuration>();
    for (const char* line : lines) configuration->updateOption(line);
    EXPECT_EQ(configuration->getErrorCode(), 0);
    return configuration;
}

class RecordingRuntime : public KivCLIRuntime {
public:
    void init() override {}
    void validateDisableOutputLogging(bool given, const std::string& path) override {
        calls.push_back("validate " + std::to_string(given) + " '" + path + "'");
    }
    void acquireRecordContext(const KivCLIRecordSettings& settings) override {
        record = settings;
        calls.push_back("acquire");
    }
    void configureApplicationLogging(const KivCLILoggingSettings& settings) override {
        logging = settings;
        rollingGiven = settings.rolling != nullptr;
        calls.push_back("logging");
        if (failLogging) throw luzo::_rt::LuzoIllegalArgumentException("x", __LINE__, "bad log");
    }
    void startUp(const KivCLIStartUpSettings& settings) override {
        startUpSettings = settings;
        calls.push_back("startUp");
    }
    void releaseRecordContext() override {}
    void cleanUp() override {}

    bool failLogging = false;
    bool rollingGiven = false;
    std::vector<std::string> calls;
    KivCLIRecordSettings record;
    KivCLILoggingSettings logging;
    KivCLIStartUpSettings startUpSettings;
};

TEST(KivCLIFrontEnd, DiagnosticLogPath) {
    struct Case {
        std::vector<const char*> lines;
        const char* logFile;
        std::string path;
    };
    const std::vector<Case> cases = {
        {{"DiagnosticLog INFO no /var/d"}, "opt.diag", ""},
        {{"DiagnosticLog INFO yes /var/d"}, nullptr, "/var/d"},
        {{"DiagnosticLog INFO yes /var/d"}, "opt.diag", "opt.diag"},
        {{"ApplicationLogLevel DEBUG"}, nullptr, ".kiv.diag"},
    };
    for (const auto& c : cases) {
        Options options;
        if (c.logFile != nullptr) options.give("kiv-diag", c.logFile);
        const auto configuration = configured(c.lines);
        EXPECT_EQ(KivCLIFrontEnd::getDiagnosticLogPath(options, *configuration), c.path) << c.lines.front();
    }
}

TEST(KivCLIFrontEnd, RuntimeStartHandsOverTheSettings) {
    Options options;
    options.give("kiv-out", "run.out");
    options.give("stat-log-file", "stat.log");
    options.give("investigation", nullptr);
    const auto configuration = configured({"DiagnosticLog INFO yes /var/d", "ApplicationLog ERR FileSize 2M 4",
                                           "ApplicationStatLog yes", "KivOutTimestamp yes"});
    RecordingRuntime runtime;
    ASSERT_TRUE(KivCLIFrontEnd::startupRuntime(runtime, "kivln", options, *configuration, true));
    EXPECT_EQ(runtime.calls, (std::vector<std::string>{"validate 1 ''", "acquire", "logging", "startUp"}));
    EXPECT_FALSE(runtime.record.multiRun);
    EXPECT_EQ(runtime.record.statLogPath, "stat.log");
    EXPECT_TRUE(runtime.record.applicationStatLog);
    EXPECT_TRUE(runtime.record.kivOutGiven);
    EXPECT_EQ(runtime.record.kivOutPath, "run.out");
    EXPECT_TRUE(runtime.record.kivOutTimestamp);
    EXPECT_EQ(runtime.logging.path, "/var/d");
    EXPECT_TRUE(runtime.rollingGiven);
    EXPECT_TRUE(runtime.logging.investigation);
    EXPECT_EQ(runtime.startUpSettings.logPath, "/var/d");
    EXPECT_TRUE(runtime.startUpSettings.kivOutGiven);

    // kivsync does not validate the output record here.
    Options plain;
    RecordingRuntime second;
    ASSERT_TRUE(KivCLIFrontEnd::startupRuntime(second, "kivsync", plain, *configured({}), false));
    EXPECT_EQ(second.calls, (std::vector<std::string>{"acquire", "logging", "startUp"}));
    EXPECT_FALSE(second.record.kivOutGiven);
    EXPECT_FALSE(second.rollingGiven);
}

// A record file that cannot be written would take every result line with it, unsaid.
TEST(KivCLIFrontEnd, ARecordFileThatCannotBeWrittenIsNamedAndTheStartGoesOn) {
    kiv_testing::TempDir tmp;
    const struct {
        std::string path;
        std::string err;
    } cases[] = {
        {tmp.path() + "/missing/run.out",
         "kivln: failed to open kiv-out file " + tmp.path() + "/missing/run.out: No such file or directory; no "
         "results are recorded\n"},
        {tmp.path(), "kivln: failed to open kiv-out file " + tmp.path() + ": Is a directory; no results are recorded\n"},
        {tmp.path() + "/run.out", ""},
        // The writer does not follow a link in the record's place, to a file or to nothing.
        {tmp.path() + "/r.log", "kivln: failed to open kiv-out file " + tmp.path() +
                                    "/r.log: a symbolic link, which is not followed; no results are recorded\n"},
        {tmp.path() + "/.kiv.out", "kivln: failed to open kiv-out file " + tmp.path() +
                                       "/.kiv.out: a symbolic link, which is not followed; no results are recorded\n"},
    };
    tmp.write("X/rec.log", "");
    ASSERT_EQ(::symlink("X/rec.log", (tmp.path() + "/r.log").c_str()), 0);
    ASSERT_EQ(::symlink("X/nothing", (tmp.path() + "/.kiv.out").c_str()), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Options options;
        options.give("kiv-out", c.path.c_str());
        RecordingRuntime runtime;
        kiv_cli_testing::Terminal terminal;
        EXPECT_TRUE(KivCLIFrontEnd::startupRuntime(runtime, "kivln", options, *configured({}), true));
        terminal.finish();
        EXPECT_EQ(terminal.err, c.err);
        EXPECT_EQ(runtime.record.kivOutPath, c.path);
    }
    // Only looked at, never made before the run.
    EXPECT_NE(::access((tmp.path() + "/run.out").c_str(), F_OK), 0);
    EXPECT_NE(::access((tmp.path() + "/X/nothing").c_str(), F_OK), 0);
}

// The diagnostic and statistics logs the user named write nothing where they cannot be opened:
// said as the record's file is, and the start goes on.
TEST(KivCLIFrontEnd, LogFilesThatCannotBeWrittenAreNamedAndTheStartGoesOn) {
    kiv_testing::TempDir tmp;
    const std::string missing = tmp.path() + "/missing/x";
    // Below a plain file: no directory can be made there.
    const std::string underFile = tmp.write("plain", "p\n") + "/dir/x";
    const auto diagnostic = [](const std::string& path, const char* cause) {
        return "kivln: failed to open diagnostic log file " + path + ": " + cause +
               "; no diagnostic lines are written\n";
    };
    const auto statistics = [](const std::string& path, const char* cause) {
        return "kivln: failed to open statistics log file " + path + ": " + cause + "; no statistics are recorded\n";
    };
    const struct {
        const char* option;
        std::string path;
        std::vector<const char*> configuration;
        std::string err;
    } cases[] = {
        {"kiv-diag", missing, {}, diagnostic(missing, "No such file or directory")},
        {"kiv-diag", tmp.path(), {}, diagnostic(tmp.path(), "Is a directory")},
        // A diagnostic log the configuration turns off is not written anywhere: nothing to say.
        {"kiv-diag", missing, {"DiagnosticLog INFO no /var/d"}, ""},
        {"kiv-diag", tmp.path() + "/d", {}, ""},
        {"stat-log-file", underFile, {}, statistics(underFile, "Not a directory")},
        // The statistics writer makes missing directories where it may.
        {"stat-log-file", missing, {}, ""},
        {"stat-log-file", tmp.path() + "/s", {}, ""},
        // The files are the path with the kind after it: a directory there is only their prefix.
        {"stat-log-file", tmp.path(), {}, ""},
        {"stat-log-file", underFile, {"ApplicationStatLog no", "TransportStatLog no"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.option) + "=" + c.path);
        Options options;
        options.give(c.option, c.path.c_str());
        RecordingRuntime runtime;
        kiv_cli_testing::Terminal terminal;
        EXPECT_TRUE(KivCLIFrontEnd::startupRuntime(runtime, "kivln", options, *configured(c.configuration), true));
        terminal.finish();
        EXPECT_EQ(terminal.err, c.err);
        EXPECT_EQ(runtime.calls.back(), "startUp");
    }
}

TEST(KivCLIFrontEnd, FailedRuntimeStartWritesOneLine) {
    Options options;
    RecordingRuntime runtime;
    runtime.failLogging = true;
    kiv_cli_testing::Terminal terminal;
    EXPECT_FALSE(KivCLIFrontEnd::startupRuntime(runtime, "kivln", options, *configured({}), true));
    terminal.finish();
    EXPECT_EQ(terminal.err, "kivln: runtime setup failed: bad log\n");
    EXPECT_EQ(runtime.calls.back(), "logging");
}

TEST(KivCLIFrontEnd, ExceptionRuleByLogLevel) {
    const luzo::_rt::LuzoIllegalArgumentException cause("some::Clazz", 12, "the message");
    {
        kiv_testing::KivpLogCapture capture;
        KIVLogSetLevel(LUZO_LOG_LEVEL_DEBUG);
        KivCLIFrontEnd::logException("kivln", "kivln: failed ", cause);
        EXPECT_TRUE(capture.contains(std::string("kivln: failed ") + cause.what()));
    }
    {
        kiv_testing::KivpLogCapture capture;
        KIVLogSetLevel(LUZO_LOG_LEVEL_INFO);
        KivCLIFrontEnd::logException("kivln", "kivln: failed ", cause);
        EXPECT_TRUE(capture.contains("kivln: failed the message"));
        EXPECT_FALSE(capture.contains("some::Clazz"));
    }
}

TEST(KivCLIFrontEnd, TerminationHandlerOnlyRecordsTheSignal) {
    _kiv_std_signal_manager_clear_recorded_signal();
    KivCLIFrontEnd::terminationHandler(SIGTERM);
    EXPECT_EQ(_kiv_std_signal_manager_recorded_signal(), SIGTERM);
    _kiv_std_signal_manager_clear_recorded_signal();

    char secret[] = "s3cret";
    KivCLIFrontEnd::wipeArgument(secret);
    EXPECT_EQ(std::string(secret, sizeof(secret) - 1), std::string(sizeof(secret) - 1, '\0'));
    KivCLIFrontEnd::wipeArgument(nullptr);
}

// What another process may read of the arguments: the secrets are gone, the rest stands.
TEST(KivCLIFrontEnd, OnlySecretsAreWipedFromTheArguments) {
    const struct {
        const char* option;
        std::string value;
        std::string after;
    } cases[] = {
        {"password", "s3cret", std::string(6, '\0')},
        {"access-hash", "abcd", std::string(4, '\0')},
        {"ws-proxy", "http://puser:SECRETPW7@127.0.0.1:9", "http://puser:" + std::string(9, '\0') + "@127.0.0.1:9"},
        {"ws-proxy", "u:p@ss@h:9", "u:" + std::string(4, '\0') + "@h:9"},
        {"ws-proxy", "http://127.0.0.1:9", "http://127.0.0.1:9"},
        {"user", "alice", "alice"},
        {"kiv-out", "a:b@c", "a:b@c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " " + c.value);
        std::vector<char> argument(c.value.begin(), c.value.end());
        argument.push_back('\0');
        KivCLIFrontEnd::wipeSecretOf(c.option, argument.data());
        EXPECT_EQ(std::string(argument.data(), c.value.size()), c.after);
    }
    KivCLIFrontEnd::wipeSecretOf("ws-proxy", nullptr);
}

}  // namespace

namespace {

// The channels of one session connect each on its own thread and tell the same record; a name
// longer than a string keeps in place makes each assignment replace the buffer the others read.
TEST(KivCLIConnectionRecordTest, ChannelsConnectingAtOnceLeaveOneWholeHostName) {
    KivCLIConnectionRecord record;
    const std::string shortName = "127.0.0.1";
    const std::string longName(200, 'h');
    std::vector<std::thread> channels;
    for (int t = 0; t < 4; ++t) {
        channels.emplace_back([&record, &shortName, &longName, t] {
            for (int i = 0; i < 5000; ++i) {
                record.onConnecting((i + t) % 2 == 0 ? shortName : longName, 8022);
                const std::string seen = record.getHostname();
                EXPECT_TRUE(seen == shortName || seen == longName);
            }
        });
    }
    for (std::thread& channel : channels) channel.join();
    const std::string last = record.getHostname();
    EXPECT_TRUE(last == shortName || last == longName);
    EXPECT_EQ(record.getPort(), 8022);
}

}  // namespace
