// The programs against the test serving process over every transport, compression and bonding,
// with the settings a user has by default: encryption under the server's certificate, trusted
// through the configured authority. Each case compares the trees byte for byte, reads the output
// record and what the statistics row says was negotiated; the failure cases check the message and
// the exit status. The ciphers are crossed with push and pull in the road matrix.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "testing/kiv_loopback_port.h"
#include "testing/kiv_squid_proxy.h"
#include "testing/temp_dir.h"
#include "tests/kiv_change_attribute_program_test_support.h"
#include "tests/kiv_road_test_support.h"
#include "tests/kiv_test_server_process.h"
#include "tests/kiv_tree_test_support.h"

namespace {

namespace fs = std::filesystem;
using kiv_testing::TestServerProcess;
using kiv_testing::chattr_program::Outcome;
using kiv_testing::chattr_program::runProgram;

using kiv_testing::road::lastLine;
using kiv_testing::road::Negotiated;
using kiv_testing::road::PASSWORD;
using kiv_testing::road::PROXY_PASSWORD;
using kiv_testing::road::PROXY_USER;
using kiv_testing::road::Transport;
using kiv_testing::road::expectNegotiated;
using kiv_testing::road::expectProxied;
using kiv_testing::road::protoOf;
using kiv_testing::road::throughProxy;
using Environment = kiv_testing::road::Environment;
// The summary of a connection that did not come about.
const char* const SOCKET_IO_FAILED = "kivsync error: error in socket IO (code 10) [protocol=2.4.0]";

struct TransportCase {
    const char* name;
    Transport transport;
};

using EndToEnd = kiv_testing::road::ServedPrograms;

class EveryTransport : public EndToEnd, public ::testing::WithParamInterface<TransportCase> {
protected:
    void SetUp() override {
        EndToEnd::SetUp();
        if (throughProxy(GetParam().transport) && !kiv_testing::SquidProxy::available()) {
            GTEST_SKIP() << "squid is not installed (scripts/install-deps installs it)";
        }
        startProxy(GetParam().transport);
    }
    void TearDown() override {
        if (HasFailure() && proxy) std::fprintf(stderr, "squid's log:\n%s", proxy->log().c_str());
    }
};

TEST_P(EveryTransport, PushesAndPullsATreeAndPrintsTheWorkingDirectory) {
    const Transport transport = GetParam().transport;
    makeTree();
    // A squid that no setting names sees nothing of the direct secure WebSocket runs.
    std::unique_ptr<kiv_testing::SquidProxy> unnamed;
    if (transport == Transport::WSS && kiv_testing::SquidProxy::available()) {
        unnamed = std::make_unique<kiv_testing::SquidProxy>(kiv_testing::SquidProxy::Scheme::BASIC, PROXY_USER,
                                                            PROXY_PASSWORD);
    }
    const Negotiated negotiated {"", "", protoOf(transport)};
    {
        auto server = serve("transfer", transport, 2);
        const Outcome push = kivsync(transport, *server, {"src/", "REMOTE:dst/"});
        expectSucceeded(push);
        kiv_testing::tree::expectSameTree(tmp.file("src"), area + "/dst");
        expectNegotiated(tmp.path(), negotiated);
        fs::create_directories(tmp.file("back"));
        const Outcome pull = kivsync(transport, *server, {"REMOTE:dst/", "back/"});
        expectSucceeded(pull);
        kiv_testing::tree::expectSameTree(tmp.file("src"), tmp.file("back"));
        expectNegotiated(tmp.path(), negotiated);
        EXPECT_EQ(server->wait(), 0);
        if (proxy) expectProxied(*proxy, server->wssPort(), 2);
        if (unnamed) expectProxied(*unnamed, server->wssPort(), 0);
    }

    auto server = serve("pwd", transport);
    const Outcome pwd = run(KIVPWD_PROGRAM, "kivpwd", transport, *server, {"REMOTE"});
    EXPECT_EQ(pwd.status, 0) << pwd.err;
    expectNegotiated(tmp.path(), negotiated);
    if (proxy) expectProxied(*proxy, server->wssPort());
    // After the proxy prompts, where there are any, the directory and an empty line.
    const std::string printed = fs::canonical(area).string() + "\n\n";
    ASSERT_GE(pwd.out.size(), printed.size()) << pwd.out;
    EXPECT_EQ(pwd.out.substr(pwd.out.size() - printed.size()), printed);
    if (transport != Transport::WSS_PROXY_DIGEST) {
        EXPECT_EQ(pwd.out, printed);
    }
    EXPECT_EQ(server->wait(), 0);
}

INSTANTIATE_TEST_SUITE_P(Transports, EveryTransport,
                         ::testing::Values(TransportCase {"Tcp", Transport::TCP}, TransportCase {"Ws", Transport::WS},
                                           TransportCase {"Wss", Transport::WSS},
                                           TransportCase {"WssThroughBasicProxy", Transport::WSS_PROXY_BASIC},
                                           TransportCase {"WssThroughDigestProxy", Transport::WSS_PROXY_DIGEST},
                                           TransportCase {"Qwtp", Transport::QWTP}),
                         [](const ::testing::TestParamInfo<TransportCase>& info) { return info.param.name; });

// The WebSocket TLS certificate with a key of each kind the serving side can present.
class EveryTlsKey : public EndToEnd, public ::testing::WithParamInterface<kiv_testing::pki::KeyKind> {};

TEST_P(EveryTlsKey, PushesATreeOverWss) {
    tls = kiv_testing::makeTestTlsCertificate(tmp, GetParam(), "kind-");
    writeConfiguration("");
    kiv_testing::tree::makeSource(tmp);
    auto server = serve("transfer", Transport::WSS);
    expectSucceeded(kivsync(Transport::WSS, *server, {"src/", "REMOTE:dst/"}));
    kiv_testing::tree::expectSameTree(tmp.file("src"), area + "/dst");
    EXPECT_EQ(server->wait(), 0);
}

INSTANTIATE_TEST_SUITE_P(TlsKeys, EveryTlsKey,
                         ::testing::Values(kiv_testing::pki::KeyKind::RSA_2048, kiv_testing::pki::KeyKind::EC_P256,
                                           kiv_testing::pki::KeyKind::ED25519),
                         [](const ::testing::TestParamInfo<kiv_testing::pki::KeyKind>& info) {
                             switch (info.param) {
                                 case kiv_testing::pki::KeyKind::RSA_2048:
                                     return std::string("Rsa");
                                 case kiv_testing::pki::KeyKind::EC_P256:
                                     return std::string("Ecdsa");
                                 case kiv_testing::pki::KeyKind::ED25519:
                                     return std::string("Ed25519");
                             }
                             return std::string("Unknown");
                         });

// Compression and bonded connections over TCP. A bonded case is served with three further
// connections on offer and asks for some of them with --mcd.
struct TcpOptionsCase {
    const char* name;
    std::vector<std::string> options;
    // The further connections each session bonds; 0 offers none.
    unsigned further;
    // The Compression and Proto columns of each session's statistics row.
    const char* compression;
    const char* proto;
};

void PrintTo(const TcpOptionsCase& param, std::ostream* out) { *out << param.name; }

// What the serving process reported of each connection: session, then channel index, then the
// bytes it received and sent.
using ChannelReport = std::map<unsigned, std::map<unsigned, std::pair<uint64_t, uint64_t>>>;

ChannelReport channelsOf(const std::string& text) {
    ChannelReport sessions;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        unsigned session = 0;
        unsigned index = 0;
        unsigned long long received = 0;
        unsigned long long sent = 0;
        if (std::sscanf(line.c_str(), "SESSION %u CHANNEL %u RX %llu TX %llu", &session, &index, &received, &sent) ==
            4) {
            sessions[session][index] = {received, sent};
        }
    }
    return sessions;
}

class TcpOptions : public EndToEnd, public ::testing::WithParamInterface<TcpOptionsCase> {};

TEST_P(TcpOptions, PushAndPull) {
    const TcpOptionsCase& param = GetParam();
    const Negotiated negotiated {"", param.compression, param.proto};
    makeTree();
    if (param.further == 0) {
        pushAndPull(Transport::TCP, param.options, {}, &negotiated);
        return;
    }
    // The further connections join while the session already runs, and what the first connection
    // has taken ahead of its sender stays on it: with more data than that, sent at a limited rate,
    // the data has to cross the further connections too, if they join before the rest has been
    // taken as well. What a connection takes ahead grows with the session's buffer size: at the
    // default (512 KiB) it is 16 MiB, which left a further connection about a second to join in a
    // pull, and one slowed by a busy machine carried nothing; with 64 KiB buffers it is far less.
    // At 4 MB/s the data takes about six seconds each way, twice the time to join it had at 8 MB/s,
    // where a further connection still carried nothing once on a machine running every test at once.
    writeConfiguration("MaxBufferSize 65536\n");
    tmp.write("src/a/larger.bin", kiv_testing::tree::pseudoRandomBytes(24 * 1048576, 11));
    std::vector<std::string> options = param.options;
    options.push_back("--bwlimit=4M");
    const std::string report = tmp.file("channels");
    pushAndPull(Transport::TCP, options, {"--bonded=3", "--report=" + report}, &negotiated);
    const std::string text = kiv_testing::TempDir::read(report);
    const ChannelReport sessions = channelsOf(text);
    // The push, then the pull, each over the first connection and the further ones asked for.
    ASSERT_EQ(sessions.size(), 2u) << text;
    bool pull = false;
    for (const auto& [session, channels] : sessions) {
        ASSERT_EQ(channels.size(), param.further + 1) << text;
        EXPECT_EQ(channels.rbegin()->first, param.further) << text;
        // The data goes to the serving side in a push and comes from it in a pull.
        uint64_t carriedFurther = 0;
        for (const auto& [index, bytes] : channels) {
            if (index != 0) carriedFurther += pull ? bytes.second : bytes.first;
        }
        EXPECT_GE(carriedFurther, 1048576u) << (pull ? "pull\n" : "push\n") << text;
        pull = true;
    }
}

INSTANTIATE_TEST_SUITE_P(Options, TcpOptions,
                         ::testing::Values(TcpOptionsCase {"z", {"-z"}, 0, "5 [Header Content]", "TCP"},
                                           TcpOptionsCase {"mcd2", {"--mcd=2"}, 1, "None", "TCP(2)"},
                                           TcpOptionsCase {"mcd4", {"--mcd=4"}, 3, "None", "TCP(4)"},
                                           TcpOptionsCase {"zmcd2", {"-z", "--mcd=2"}, 1,
                                                           "5 [Header Content]", "TCP(2)"}),
                         [](const ::testing::TestParamInfo<TcpOptionsCase>& info) { return info.param.name; });

// Two clients push at the same time to one serving process, each its own tree.
TEST_F(EndToEnd, TwoClientsAtOnce) {
    makeTree();
    auto server = serve("transfer", Transport::TCP, 2);
    std::vector<std::pair<pid_t, std::string>> clients;
    for (const char* name : {"one", "two"}) {
        const std::string dir = tmp.file(name);
        fs::create_directories(dir);
        Environment environment;
        const std::vector<std::string> all = arguments(
            "kivsync", Transport::TCP, *server, {"-a", tmp.file("src") + "/", std::string("REMOTE:") + name + "/"}, {},
            environment);
        clients.emplace_back(kiv_testing::chattr_program::startProgram(KIVSYNC_PROGRAM, "kivsync", dir, all, environment),
                             dir);
    }
    for (const auto& [pid, dir] : clients) {
        const Outcome outcome = kiv_testing::chattr_program::finishProgram(pid, dir);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_NE(lastLine(kiv_testing::TempDir::read(dir + "/.kiv.out")).find("EXIT 0 REASON 0000"),
                  std::string::npos);
    }
    EXPECT_EQ(server->wait(), 0);
    kiv_testing::tree::expectSameTree(tmp.file("src"), area + "/one");
    kiv_testing::tree::expectSameTree(tmp.file("src"), area + "/two");
}

// One serving process, started for no operation of its own, serves each client the operation it
// asks for, one client after another.
TEST_F(EndToEnd, OneServingProcessServesTheOperationEachClientAsksFor) {
    kiv_testing::tree::makeSource(tmp);
    auto server = serve("requested", Transport::TCP, 6);
    const std::string dst = area + "/dst";
    struct Step {
        const char* program;
        const char* name;
        std::vector<std::string> operands;
        std::function<void(const Outcome&)> check;
    };
    const std::vector<Step> steps = {
        {KIVSYNC_PROGRAM, "kivsync", {"-a", "src/", "REMOTE:dst/"},
         [&](const Outcome&) { kiv_testing::tree::expectSameTree(tmp.file("src"), dst); }},
        {KIVLN_PROGRAM, "kivln", {"-s", "REMOTE:dst/top.txt", ":dst/top.link"},
         [&](const Outcome&) {
             std::error_code missing;
             EXPECT_EQ(fs::read_symlink(dst + "/top.link", missing), "dst/top.txt");
         }},
        {KIVMV_PROGRAM, "kivmv", {"REMOTE:dst/old.txt", ":dst/moved.txt"},
         [&](const Outcome&) {
             EXPECT_FALSE(fs::exists(dst + "/old.txt"));
             EXPECT_EQ(kiv_testing::TempDir::read(dst + "/moved.txt"), "old\n");
         }},
        {KIVCHMOD_PROGRAM, "kivchmod", {"0604", "REMOTE:dst/tool.sh"},
         [&](const Outcome&) { EXPECT_EQ(kiv_testing::chattr_program::modeOf(dst + "/tool.sh"), 0604u); }},
        {KIV_LS_PROGRAM, "kiv-ls", {"REMOTE:dst"},
         [&](const Outcome& outcome) { EXPECT_NE(outcome.out.find("ExitCode : 0\n"), std::string::npos) << outcome.out; }},
        {KIVPWD_PROGRAM, "kivpwd", {"REMOTE"},
         [&](const Outcome& outcome) { EXPECT_EQ(outcome.out, fs::canonical(area).string() + "\n\n"); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const Outcome outcome = run(step.program, step.name, Transport::TCP, *server, step.operands);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        step.check(outcome);
    }
    EXPECT_EQ(server->wait(), 0);
}

// A connection beyond the serving side's limit is closed unanswered: that client fails at once
// while the one in the limit goes on. The first push is held to about two seconds, so that it is
// still under way when the second client connects on a loaded machine.
TEST_F(EndToEnd, AConnectionBeyondTheLimitIsRefused) {
    tmp.write("src/large.bin", kiv_testing::tree::pseudoRandomBytes(4 * 1048576, 5));
    auto server = serve("transfer", Transport::TCP, 1, {"--max-connections=1"});
    Environment environment;
    const std::vector<std::string> all =
        arguments("kivsync", Transport::TCP, *server, {"-a", "src/", "REMOTE:dst/"}, {"--bwlimit=2M"}, environment);
    const pid_t first = kiv_testing::chattr_program::startProgram(KIVSYNC_PROGRAM, "kivsync", tmp.path(), all, environment);
    // The first session is under way once its destination exists.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(area + "/dst") && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const std::string other = tmp.file("other");
    fs::create_directories(other);
    Environment otherEnvironment;
    const std::vector<std::string> second = arguments(
        "kivsync", Transport::TCP, *server, {"-a", tmp.file("src") + "/", "REMOTE:second/"}, {}, otherEnvironment);
    const Outcome refused = kiv_testing::chattr_program::finishProgram(
        kiv_testing::chattr_program::startProgram(KIVSYNC_PROGRAM, "kivsync", other, second, otherEnvironment), other);
    EXPECT_EQ(refused.status, 10) << refused.err;
    EXPECT_EQ(lastLine(refused.err), SOCKET_IO_FAILED);
    EXPECT_FALSE(fs::exists(area + "/second"));
    const Outcome served = kiv_testing::chattr_program::finishProgram(first, tmp.path());
    expectSucceeded(served);
    kiv_testing::tree::expectSameTree(tmp.file("src"), area + "/dst");
    EXPECT_EQ(server->wait(), 0);
}

// A server certificate under an authority the client does not trust ends the session before
// anything is sent, as RequireServerCertificateSecurity yes (the default) asks.
TEST_F(EndToEnd, AnUntrustedServerCertificateIsRefused) {
    const kiv_testing::TestServerKeys other = kiv_testing::makeTestServerKeys(tmp, kiv_testing::pki::KeyKind::RSA_2048, "other-");
    for (const char* name : {"kivsync"}) {
        config[name] = tmp.write(std::string(name) + ".conf", kiv_testing::servedClientConfiguration(other) +
                                                                  "RequireServerCertificateSecurity yes\n");
    }
    kiv_testing::tree::makeSource(tmp);
    auto server = serve("transfer", Transport::TCP);
    const Outcome push = kivsync(Transport::TCP, *server, {"src/", "REMOTE:dst/"});
    EXPECT_EQ(push.status, 4) << push.err;
    EXPECT_NE(push.err.find("kivsync: Key exchange required: the server certificate could not be verified ("), std::string::npos) << push.err;
    EXPECT_EQ(lastLine(push.err), "kivsync error: client-server negotiation error (code 4) [protocol=2.4.0]");
    EXPECT_EQ(server->wait(), 3);
    EXPECT_FALSE(fs::exists(area + "/dst"));
}

// A WebSocket TLS certificate the client cannot verify ends the connection, unless
// --wss-no-check-certificate says not to check it.
TEST_F(EndToEnd, AWssCertificateThatDoesNotVerify) {
    writeConfiguration("", false);
    kiv_testing::tree::makeSource(tmp);
    auto server = serve("transfer", Transport::WSS, 1, {"--max-connections=4"});
    const Outcome refused = kivsync(Transport::WSS, *server, {"src/", "REMOTE:dst/"});
    EXPECT_EQ(refused.status, 10) << refused.err;
    EXPECT_EQ(lastLine(refused.err), SOCKET_IO_FAILED);
    EXPECT_FALSE(fs::exists(area + "/dst"));
    const Outcome unchecked = kivsync(Transport::WSS, *server, {"src/", "REMOTE:dst/"}, {"--wss-no-check-certificate"});
    expectSucceeded(unchecked);
    kiv_testing::tree::expectSameTree(tmp.file("src"), area + "/dst");
    EXPECT_EQ(server->wait(), 0);
}

// A proxy that refuses the credentials, and a proxy that is not there.
TEST_F(EndToEnd, AProxyThatRefusesOrIsAbsent) {
    if (!kiv_testing::SquidProxy::available()) GTEST_SKIP() << "squid is not installed";
    kiv_testing::tree::makeSource(tmp);
    auto server = serve("transfer", Transport::WSS);
    kiv_testing::SquidProxy squid(kiv_testing::SquidProxy::Scheme::BASIC, PROXY_USER, PROXY_PASSWORD);
    const uint16_t absent = [] {
        kiv_testing::SquidProxy gone(kiv_testing::SquidProxy::Scheme::BASIC, PROXY_USER, PROXY_PASSWORD);
        return gone.port();
    }();
    for (const std::string& url : {squid.url(PROXY_USER, "wrong"), "http://127.0.0.1:" + std::to_string(absent)}) {
        SCOPED_TRACE(url);
        const Outcome outcome = kivsync(Transport::WSS, *server, {"src/", "REMOTE:dst/"}, {"--ws-proxy=" + url});
        EXPECT_EQ(outcome.status, 10) << outcome.err;
        EXPECT_EQ(lastLine(outcome.err), SOCKET_IO_FAILED);
        EXPECT_FALSE(fs::exists(area + "/dst"));
    }
    // The client asked squid, which refused the credentials and tunnelled nothing.
    EXPECT_GE(squid.connects(server->wssPort(), "407", 1), 1u) << squid.log();
    expectProxied(squid, server->wssPort(), 0);
}

// A QwTP port where nothing answers: the client gives up after its transport time-out.
TEST_F(EndToEnd, AQwtpPortWhereNothingAnswers) {
    writeConfiguration("TransportTimeout 2\n");
    kiv_testing::tree::makeSource(tmp);
    const Outcome outcome = runProgram(KIVSYNC_PROGRAM, "kivsync", tmp.path(),
                                       {"--config-file=" + config.at("kivsync"), "-a", "--qwtp", "src/",
                                        "alice@127.0.0.1:" + std::to_string(kiv_testing::freeLoopbackPort(SOCK_DGRAM)) + ":dst/"},
                                       {{"KIV_PASSWORD", PASSWORD}, {"LSAN_OPTIONS", "suppressions=" + suppressions}});
    EXPECT_EQ(outcome.status, 10) << outcome.err;
    EXPECT_NE(outcome.err.find("Connection refused"), std::string::npos) << outcome.err;
    EXPECT_EQ(lastLine(outcome.err), SOCKET_IO_FAILED);
}

// The serving side goes away in the middle of a push: the client ends with a failure, not a hang.
TEST_F(EndToEnd, TheServingSideDiesInTheMiddleOfAPush) {
    tmp.write("src/huge.bin", kiv_testing::tree::pseudoRandomBytes(16 * 1048576, 3));
    auto server = serve("transfer", Transport::TCP);
    Environment environment;
    const std::vector<std::string> all =
        arguments("kivsync", Transport::TCP, *server, {"-a", "src/", "REMOTE:dst/"}, {"--bwlimit=4M"}, environment);
    const pid_t client = kiv_testing::chattr_program::startProgram(KIVSYNC_PROGRAM, "kivsync", tmp.path(), all, environment);
    // Bytes have arrived once the destination holds a file of its own.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool arrived = false;
    while (!arrived && std::chrono::steady_clock::now() < until) {
        std::error_code ignored;
        for (auto it = fs::recursive_directory_iterator(area, ignored); it != fs::recursive_directory_iterator();
             it.increment(ignored)) {
            if (it->is_regular_file(ignored) && it->file_size(ignored) > 0) arrived = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(arrived);
    server->kill();
    const Outcome outcome = kiv_testing::chattr_program::finishProgram(client, tmp.path());
    EXPECT_NE(outcome.status, 0) << outcome.err;
    EXPECT_FALSE(outcome.err.empty());
}

}  // namespace
