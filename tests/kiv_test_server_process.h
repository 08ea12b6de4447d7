#pragma once

// Starts the test serving process for one test and stops it again. The process tells its port
// on its standard output before it accepts, so the test reads it from a pipe instead of waiting.
// Header-only.

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace kiv_testing {

// The users-file line of the one login the program tests use: "alice", pass phrase "s3cret"
// (its SHA-256 digest as the file keeps it), with the given home.
inline std::string testServerUserLine(const std::string& home) {
    return "alice:1ec1c26b50d5d3c58d9583181af8076655fe00756bf7285940ba3670f99fcba0:" + home + "\n";
}

class TestServerProcess {
public:
    // KIV_TEST_SERVER names the built program.
    TestServerProcess(const std::string& operation, const std::string& area, const std::string& users,
                      int connections = 1) {
        int out[2];
        if (::pipe(out) != 0) {
            throw std::runtime_error("pipe");
        }
        pid_ = ::fork();
        if (pid_ < 0) {
            throw std::runtime_error("fork");
        }
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            ::close(out[1]);
            std::vector<std::string> arguments = {"kiv_test_server", "--operation=" + operation, "--area=" + area,
                                                  "--users=" + users,
                                                  "--connections=" + std::to_string(connections)};
            std::vector<char*> argv;
            for (std::string& a : arguments) {
                argv.push_back(a.data());
            }
            argv.push_back(nullptr);
            ::execv(KIV_TEST_SERVER, argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        FILE* reader = ::fdopen(out[0], "r");
        unsigned port = 0;
        const bool told = reader != nullptr && std::fscanf(reader, "PORT %u", &port) == 1;
        if (reader != nullptr) {
            std::fclose(reader);
        } else {
            ::close(out[0]);
        }
        if (!told || port == 0 || port > 65535) {
            stop();
            throw std::runtime_error("the serving process told no port");
        }
        port_ = static_cast<uint16_t>(port);
    }
    TestServerProcess(const TestServerProcess&) = delete;
    TestServerProcess& operator=(const TestServerProcess&) = delete;
    ~TestServerProcess() { stop(); }

    uint16_t port() const { return port_; }
    // The process, for a test that kills it in the middle of an operation.
    pid_t pid() const { return pid_; }

    // Waits for the process to end by itself; its exit status, -1 when it did not exit.
    int wait() {
        if (pid_ <= 0) {
            return status_;
        }
        int status = 0;
        if (::waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status)) {
            status_ = WEXITSTATUS(status);
        }
        pid_ = -1;
        return status_;
    }
    // Ends the process if it still runs.
    void stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            wait();
        }
    }

private:
    pid_t pid_ = -1;
    uint16_t port_ = 0;
    int status_ = -1;
};

}  // namespace kiv_testing
