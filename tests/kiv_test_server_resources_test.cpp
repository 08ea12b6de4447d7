// The test serving process over many connections: further connections of bonded sessions that
// are refused (hellos naming session identifiers nobody has), negotiations that fail, and honest
// bonded pushes. What it holds (descriptors, threads, mappings) comes back to where it was, and
// output pipes nobody reads hold no session.

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "protocol/messages/kivp_hello_message.h"
#include "protocol/messages/kivp_response_message.h"
#include "protocol/messages/kivp_welcome_message.h"
#include "testing/temp_dir.h"
#include "tests/kiv_test_server_process.h"
#include "tests/kivsync_run.h"
#include "transport/kivt_tx_ctrl_end_point.h"

namespace {

using ::_kiv::transport::KivtTxCtrlEndPoint;
namespace msg = ::_kiv::proto::msg;

// Further connections a served session is offered, and connections a bonded push makes.
constexpr int FURTHER = 3;
// A pipe holds one page at least: a few dozen log lines fill it.
constexpr int SMALL_PIPE = 4096;

// The serving process with both outputs on pipes of its own: read by a thread, or left unread
// (and shrunk) once the listeners' lines are in.
class ServingProcess {
public:
    ServingProcess(const std::vector<std::string>& options, bool readOutputs) {
        std::vector<std::string> arguments = {"kiv_test_server"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (std::string& a : arguments) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        int out[2];
        int err[2];
        if (::pipe(out) != 0 || ::pipe(err) != 0) {
            throw std::runtime_error("pipe");
        }
        if (!readOutputs) {
            ::fcntl(out[1], F_SETPIPE_SZ, SMALL_PIPE);
            ::fcntl(err[1], F_SETPIPE_SZ, SMALL_PIPE);
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::umask(022);
            ::dup2(out[1], 1);
            ::dup2(err[1], 2);
            ::close(out[0]);
            ::close(out[1]);
            ::close(err[0]);
            ::close(err[1]);
            ::execv(KIV_TEST_SERVER, argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(err[1]);
        out_ = out[0];
        err_ = err[0];
        // The listeners' lines, byte by byte: nothing beyond READY is taken from the pipe.
        std::string line;
        char c = 0;
        while (::read(out_, &c, 1) == 1) {
            if (c != '\n') {
                line += c;
                continue;
            }
            unsigned port = 0;
            if (std::sscanf(line.c_str(), "PORT %u", &port) == 1) {
                port_ = static_cast<uint16_t>(port);
            }
            if (line == "READY") {
                break;
            }
            line.clear();
        }
        if (port_ == 0) {
            stop();
            throw std::runtime_error("the serving process did not start listening");
        }
        if (readOutputs) {
            readers_.emplace_back([fd = out_] { drain(fd); });
            readers_.emplace_back([fd = err_] { drain(fd); });
        }
    }
    ServingProcess(const ServingProcess&) = delete;
    ServingProcess& operator=(const ServingProcess&) = delete;
    ~ServingProcess() { stop(); }

    uint16_t port() const { return port_; }
    pid_t pid() const { return pid_; }

    void stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        // The readers end at the pipes' end, now that the process is gone.
        for (std::thread& reader : readers_) {
            reader.join();
        }
        readers_.clear();
        for (int* fd : {&out_, &err_}) {
            if (*fd >= 0) {
                ::close(*fd);
                *fd = -1;
            }
        }
    }

private:
    static void drain(int fd) {
        char buffer[4096];
        while (::read(fd, buffer, sizeof(buffer)) > 0) {
        }
    }

    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    uint16_t port_ = 0;
    std::vector<std::thread> readers_;
};

struct Held {
    size_t descriptors = 0;
    size_t threads = 0;
    size_t mappings = 0;
};

size_t entries(const std::string& directory) {
    size_t count = 0;
    DIR* dir = ::opendir(directory.c_str());
    if (dir == nullptr) {
        return 0;
    }
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            ++count;
        }
    }
    ::closedir(dir);
    return count;
}

Held heldBy(pid_t pid) {
    const std::string proc = "/proc/" + std::to_string(pid);
    Held held;
    held.descriptors = entries(proc + "/fd");
    held.threads = entries(proc + "/task");
    std::ifstream maps(proc + "/maps");
    std::string line;
    while (std::getline(maps, line)) {
        ++held.mappings;
    }
    return held;
}

// Mappings come and go with the allocator's pools (a few dozen over thousands of connections
// under the address sanitizer); a stack and its guard for each ended connection's thread are far
// more over the connections of a run (over 400 here).
constexpr size_t MAPPING_SLACK = 64;

bool within(const Held& now, const Held& before) {
    return now.descriptors <= before.descriptors && now.threads <= before.threads &&
           now.mappings <= before.mappings + MAPPING_SLACK;
}

// Polls (bounded) until the process holds no more than before: the last connections' threads
// may still be ending.
Held settled(pid_t pid, const Held& before) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    Held now = heldBy(pid);
    while (!within(now, before) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        now = heldBy(pid);
    }
    return now;
}

int connectTo(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        if (fd >= 0) {
            ::close(fd);
        }
        return -1;
    }
    timeval bound {10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof(bound));
    return fd;
}

// A further connection naming a session nobody has: the serving side's answer (its reason).
uint16_t refusedJoin(uint16_t port, std::mt19937& random) {
    const int fd = connectTo(port);
    if (fd < 0) {
        return 0xFFFF;
    }
    uint16_t reason = 0xFFFF;
    {
        std::unique_ptr<KivtTxCtrlEndPoint> peer(KivtTxCtrlEndPoint::createWithSocket(fd, true));
        peer->setTimeout(10, 10);
        msg::KivpWelcomeMessage* welcome = nullptr;
        peer->receiveWelcome(&welcome);
        delete welcome;
        std::vector<uint8_t> identifier(16);
        for (uint8_t& byte : identifier) {
            byte = static_cast<uint8_t>(random());
        }
        const std::vector<uint8_t> proof(48, 9);
        std::unique_ptr<msg::KivpHelloMessage> hello(msg::KivpHelloMessage::createInstance(true));
        hello->setSecondaryChannelRequestChannelIndex(1);
        hello->setSecondaryChannelRequestIdEncoded(static_cast<uint16_t>(identifier.size()), identifier.data());
        hello->setSecondaryChannelRequestEncrypted(48, proof.data());
        hello->setSecondaryChannelRequestMac(32, proof.data());
        hello->_fix2send();
        peer->sendHello(hello.get());
        msg::KivpResponseMessage* response = nullptr;
        bool end = false;
        peer->receiveNextMessage({.response = &response}, &end);
        if (response != nullptr) {
            reason = response->getErrorReason();
            delete response;
        }
    }
    ::close(fd);
    return reason;
}

// A connection that sends no Hello but bytes no negotiation takes; true once the serving side
// closed it.
bool failedNegotiation(uint16_t port) {
    const int fd = connectTo(port);
    if (fd < 0) {
        return false;
    }
    const std::vector<uint8_t> garbage(64, 0xFF);
    bool closed = ::write(fd, garbage.data(), garbage.size()) == static_cast<ssize_t>(garbage.size());
    char buffer[4096];
    ssize_t n = 0;
    while (closed && (n = ::read(fd, buffer, sizeof(buffer))) > 0) {
    }
    // A reset also ends it: the serving side closed with the garbage unread.
    closed = closed && (n == 0 || (n < 0 && errno == ECONNRESET));
    ::close(fd);
    return closed;
}

class ServingResources : public kiv_testing::TempDirTest {
protected:
    void SetUp() override {
        area = tmp.file("area");
        std::filesystem::create_directories(area);
        users = tmp.write("users", kiv_testing::testServerUserLine(area));
        keys = kiv_testing::makeTestServerKeys(tmp);
        config = tmp.write("kivsync.conf", kiv_testing::servedClientConfiguration(keys));
        for (int i = 0; i < 4; ++i) {
            tmp.write("src/file-" + std::to_string(i), "pushed " + std::to_string(i) + "\n");
        }
    }

    std::vector<std::string> serverOptions() const {
        std::vector<std::string> options = {"--operation=requested", "--area=" + area, "--users=" + users,
                                            "--connections=1000000", "--bonded=" + std::to_string(FURTHER)};
        for (const std::string& key : keys.arguments()) {
            options.push_back(key);
        }
        return options;
    }

    // A push over the first connection and FURTHER more; its exit status (-2 when it hung).
    int bondedPush(uint16_t port, int round) {
        kiv_testing::KivsyncProcess push(
            tmp.path(),
            {"--config-file=" + config, "--mcd=" + std::to_string(FURTHER + 1), "-a", "src/",
             "alice@127.0.0.1:" + std::to_string(port) + ":pushed-" + std::to_string(round) + "/"},
            {{"KIV_PASSWORD", "s3cret"}});
        return push.wait(60).status;
    }

    // One mix of connections: refused joins, failed negotiations and bonded pushes.
    void connections(uint16_t port, int refused, int failed, int pushes, std::mt19937& random) {
        for (int i = 0; i < refused; ++i) {
            ASSERT_EQ(refusedJoin(port, random), 0xBFFE) << "join " << i;
        }
        for (int i = 0; i < failed; ++i) {
            ASSERT_TRUE(failedNegotiation(port)) << "negotiation " << i;
        }
        for (int i = 0; i < pushes; ++i) {
            ASSERT_EQ(bondedPush(port, pushRound++), 0) << "push " << i;
        }
    }

    std::string area;
    std::string users;
    std::string config;
    kiv_testing::TestServerKeys keys;
    int pushRound = 0;
};

// 200 connections after a first round: every one closed once refused, failed or ended, every
// thread joined. A descriptor kept per refused join, or a stack per ended thread, shows at once.
TEST_F(ServingResources, DescriptorsThreadsAndMappingsStayFlatOverManyConnections) {
    ServingProcess server(serverOptions(), true);
    std::mt19937 random(169);
    // The first round makes what the process keeps for good (pools, the log writer).
    connections(server.port(), 10, 10, 2, random);
    const Held before = settled(server.pid(), heldBy(server.pid()));
    // 100 refused, 60 failed and 10 pushes of 4 connections each.
    connections(server.port(), 100, 60, 10, random);
    const Held after = settled(server.pid(), before);
    std::printf("descriptors %zu -> %zu, threads %zu -> %zu, mappings %zu -> %zu\n", before.descriptors,
                after.descriptors, before.threads, after.threads, before.mappings, after.mappings);
    EXPECT_LE(after.descriptors, before.descriptors);
    EXPECT_LE(after.threads, before.threads);
    EXPECT_LE(after.mappings, before.mappings + MAPPING_SLACK);
}

// Both outputs on small pipes nobody reads after the listeners' lines: the failed negotiations'
// lines fill them many times over, and the pushes still end.
TEST_F(ServingResources, OutputPipesNobodyReadsHoldNoSession) {
    ServingProcess server(serverOptions(), false);
    std::mt19937 random(170);
    connections(server.port(), 20, 120, 3, random);
}

}  // namespace
