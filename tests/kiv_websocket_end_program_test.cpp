#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "testing/temp_dir.h"
#include "tests/kiv_change_attribute_program_test_support.h"
#include "tests/kiv_test_server_process.h"

namespace {

namespace fs = std::filesystem;
using kiv_testing::chattr_program::finishProgramWithin;
using kiv_testing::chattr_program::Outcome;
using kiv_testing::chattr_program::runProgram;
using kiv_testing::chattr_program::startProgram;

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) {
        ++n;
    }
    return n;
}

class WebSocketEnd : public kiv_testing::TempDirTest {
protected:
    void SetUp() override {
        area = tmp.file("area");
        ::mkdir(area.c_str(), 0755);
        tmp.write("area/f", "f\n");
        tmp.write("src/a", "a\n");
        users = tmp.write("users", kiv_testing::testServerUserLine(area));
        keys = kiv_testing::makeTestServerKeys(tmp);
        tls = kiv_testing::makeTestTlsCertificate(tmp, kiv_testing::pki::KeyKind::EC_P256);
        config = tmp.write("client.conf", kiv_testing::servedClientConfiguration(keys) + "WSSCACertificateFile " +
                                              tls.caCertificate + "\n");
        serverLog = tmp.file("serving.log");
    }
    std::vector<std::string> serverOptions() const { return kiv_testing::servingOptions(keys, tls, "tcp,ws,wss"); }

    std::string area, users, config, serverLog;
    kiv_testing::TestServerKeys keys;
    kiv_testing::TestTlsCertificate tls;
};

// Sessions over WS and WSS that end as they should leave no transport failure in the serving log.
TEST_F(WebSocketEnd, ASessionThatEndsNormallyLeavesNoTransportFailure) {
    struct Run {
        const char* program;
        const char* path;
        std::vector<std::string> arguments;  // after the transport option; {port} is the server's
    };
    const std::vector<Run> runs = {
        {"kiv-ls", KIV_LS_PROGRAM, {"alice@127.0.0.1:{port}:f"}},
        {"kivpwd", KIVPWD_PROGRAM, {"alice@127.0.0.1:{port}"}},
        {"kivsync", KIVSYNC_PROGRAM, {"-a", "src/", "alice@127.0.0.1:{port}:dst/"}},
    };
    kiv_testing::TestServerProcess server("requested", area, users, static_cast<int>(2 * runs.size()), serverOptions(),
                                          0, 0, "", serverLog);
    for (const bool secure : {false, true}) {
        for (const Run& run : runs) {
            SCOPED_TRACE(std::string(run.program) + (secure ? " --wss" : " --ws"));
            const std::string port = std::to_string(secure ? server.wssPort() : server.wsPort());
            std::vector<std::string> arguments = {"--config-file=" + config, secure ? "--wss" : "--ws"};
            for (std::string argument : run.arguments) {
                const size_t at = argument.find("{port}");
                if (at != std::string::npos) argument.replace(at, 6, port);
                arguments.push_back(argument);
            }
            const Outcome outcome =
                runProgram(run.path, run.program, tmp.path(), arguments, {{"KIV_PASSWORD", "s3cret"}});
            EXPECT_EQ(outcome.status, 0) << outcome.err;
        }
    }
    EXPECT_EQ(server.waitAtMost(30), 0);
    const std::string log = kiv_testing::TempDir::read(serverLog);
    EXPECT_EQ(count(log, "just_close ws["), 2 * runs.size()) << "every session's close is in the log:\n" << log;
    EXPECT_EQ(count(log, "Failure in transport was detected."), 0u) << log;
    EXPECT_EQ(count(log, "No socket is bound."), 0u) << log;
}

// A client that dies mid-transfer is still a failed transport for the serving side.
TEST_F(WebSocketEnd, AConnectionLostMidSessionIsStillAFailure) {
    tmp.write("big/b", std::string(4 << 20, 'b'));
    kiv_testing::TestServerProcess server("requested", area, users, 1, serverOptions(), 0, 0, "", serverLog);
    const pid_t client = startProgram(
        KIVSYNC_PROGRAM, "kivsync", tmp.path(),
        {"--config-file=" + config, "--ws", "-a", "--bwlimit=200", "big/",
         "alice@127.0.0.1:" + std::to_string(server.wsPort()) + ":dst/"},
        {{"KIV_PASSWORD", "s3cret"}});
    // Killed once the file is partly written at the serving side.
    bool writing = false;
    for (int tenth = 0; !writing && tenth < 300; ++tenth) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(area + "/dst", error)) {
            writing = writing || (entry.path().filename().string().rfind(".b.", 0) == 0 && entry.file_size(error) > 0);
        }
        if (!writing) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ::kill(client, SIGKILL);
    (void)finishProgramWithin(client, tmp.path(), 10);
    ASSERT_TRUE(writing) << "the push never began writing";
    server.waitAtMost(30);
    const std::string log = kiv_testing::TempDir::read(serverLog);
    EXPECT_GE(count(log, "Failure in transport was detected."), 1u) << log;
}

}  // namespace
