// The password inside a --ws-proxy value is for the proxy alone: no other process reads it in the
// program's arguments while it runs, in either form of the option, in any of the seven programs,
// and the diagnostic log at DEBUG does not write it. Each program waits on a proxy that accepts
// and never answers, while the test reads /proc.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "testing/kiv_loopback_port.h"
#include "testing/temp_dir.h"
#include "tests/kiv_change_attribute_program_test_support.h"
#include "tests/kiv_program_paths.h"

namespace {

constexpr const char* SECRET = "SECRETPW7";
// How long the program may take to reach the proxy; a guard against a hung run.
constexpr int GUARD_MILLISECONDS = 30000;

// A proxy on 127.0.0.1 that takes connections and never answers.
class SilentProxy {
public:
    SilentProxy() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = kiv_testing::loopbackAddress(0);
        socklen_t length = sizeof(address);
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
            ::listen(fd_, 4) == 0 && ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            port_ = ntohs(address.sin_port);
        }
    }
    SilentProxy(const SilentProxy&) = delete;
    SilentProxy& operator=(const SilentProxy&) = delete;
    ~SilentProxy() {
        if (connection_ >= 0) ::close(connection_);
        if (fd_ >= 0) ::close(fd_);
    }
    uint16_t port() const { return port_; }
    // Waits, bounded, for the program's connection and takes it.
    bool reached() {
        struct pollfd p = {fd_, POLLIN, 0};
        if (::poll(&p, 1, GUARD_MILLISECONDS) != 1) return false;
        connection_ = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        return connection_ >= 0;
    }

private:
    int fd_ = -1;
    int connection_ = -1;
    uint16_t port_ = 0;
};

struct Program {
    const char* name;
    std::vector<std::string> operands;  // "@" at the start of one stands for 127.0.0.1:PORT:
};

const std::vector<Program> PROGRAMS = {
    {"kivpwd", {"127.0.0.1:1"}},          {"kivln", {"-s", "@a", ":b"}}, {"kivmv", {"@a", ":b"}},
    {"kivchmod", {"600", "@a"}},          {"kivchown", {"0", "@a"}},     {"kiv-ls", {"@a"}},
    {"kivsync", {"-r", "src/", "@dst/"}},
};

class ProxyPasswordProgram : public kiv_testing::TempDirTest {};

TEST_F(ProxyPasswordProgram, IsNeitherInTheArgumentsNorInTheLog) {
    tmp.write("src/f", "f\n");
    for (const Program& program : PROGRAMS) {
        for (const bool joined : {true, false}) {
            SCOPED_TRACE(std::string(program.name) + (joined ? " --ws-proxy=URL" : " --ws-proxy URL"));
            SilentProxy proxy;
            ASSERT_NE(proxy.port(), 0);
            const std::string url =
                "http://puser:" + std::string(SECRET) + "@127.0.0.1:" + std::to_string(proxy.port());
            const std::string log = tmp.file(std::string(program.name) + (joined ? "-joined" : "-apart") + ".diag");
            const std::string config = tmp.write("client.conf", "DiagnosticLog DEBUG yes " + log + "\n");
            std::vector<std::string> arguments = {"--config-file=" + config, "--user=alice", "--ws"};
            if (joined) {
                arguments.push_back("--ws-proxy=" + url);
            } else {
                arguments.insert(arguments.end(), {"--ws-proxy", url});
            }
            for (const std::string& operand : program.operands) {
                arguments.push_back(operand[0] == '@' ? "127.0.0.1:1:" + operand.substr(1) : operand);
            }
            const pid_t pid = kiv_testing::chattr_program::startProgram(
                kiv_testing::programPaths().at(program.name), program.name, tmp.path(), arguments,
                {{"KIV_PASSWORD", "pw"}, {"SSH_AUTH_SOCK", ""}});
            ASSERT_GT(pid, 0);
            // Once it reaches the proxy it has read its options.
            const bool reached = proxy.reached();
            const std::string shown = kiv_testing::TempDir::read("/proc/" + std::to_string(pid) + "/cmdline");
            ::kill(pid, SIGTERM);
            const kiv_testing::chattr_program::Outcome outcome =
                kiv_testing::chattr_program::finishProgramWithin(pid, tmp.path(), 10);
            ASSERT_TRUE(reached) << outcome.err;
            EXPECT_NE(shown.find("puser:"), std::string::npos) << shown;
            EXPECT_NE(shown.find("@127.0.0.1:" + std::to_string(proxy.port())), std::string::npos) << shown;
            EXPECT_EQ(shown.find(SECRET), std::string::npos) << shown;
            const std::string diagnostic = kiv_testing::TempDir::read(log);
            EXPECT_NE(diagnostic.find("connect ws_proxy direct=0 http://puser:********@127.0.0.1:"), std::string::npos)
                << diagnostic;
            EXPECT_EQ(diagnostic.find(SECRET), std::string::npos) << diagnostic;
            EXPECT_EQ(outcome.err.find(SECRET), std::string::npos) << outcome.err;
        }
    }
}

// The configuration dump shows the proxy as the environment's dump shows KIV_WS_PROXY: the
// password masked, the rest as given.
TEST_F(ProxyPasswordProgram, IsMaskedInTheConfigurationDump) {
    for (const Program& program : PROGRAMS) {
        SCOPED_TRACE(program.name);
        std::vector<std::string> arguments = {"--config-test", "--config-test", "--user=alice", "--ws",
                                              "--ws-proxy=http://puser:" + std::string(SECRET) + "@127.0.0.1:3128"};
        for (const std::string& operand : program.operands) {
            arguments.push_back(operand[0] == '@' ? "127.0.0.1:1:" + operand.substr(1) : operand);
        }
        const kiv_testing::chattr_program::Outcome outcome = kiv_testing::chattr_program::runProgram(
            kiv_testing::programPaths().at(program.name), program.name, tmp.path(), arguments,
            {{"KIV_WS_PROXY", "http://euser:" + std::string(SECRET) + "@127.0.0.1:3129"}});
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_NE(outcome.out.find(" ws-proxy       : http://puser:********@127.0.0.1:3128\n"), std::string::npos)
            << outcome.out;
        EXPECT_NE(outcome.out.find("KIV_WS_PROXY  : http://euser:********@127.0.0.1:3129\n"), std::string::npos)
            << outcome.out;
        EXPECT_EQ((outcome.out + outcome.err).find(SECRET), std::string::npos) << outcome.out << outcome.err;
    }
}

}  // namespace
