#pragma once

// The programs against the test serving process with a user's default settings, over each
// transport, and what they record of the session they had: the application statistics row
// (cipher, compression, transports) and, through the proxy, squid's access log. Header-only; the
// including test defines the program macros it runs (KIVSYNC_PROGRAM and the others).

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "testing/kiv_squid_proxy.h"
#include "testing/temp_dir.h"
#include "tests/kiv_change_attribute_program_test_support.h"
#include "tests/kiv_terminal_run.h"
#include "tests/kiv_test_server_process.h"
#include "tests/kiv_tree_test_support.h"

namespace kiv_testing::road {

using chattr_program::Outcome;
using Environment = std::vector<std::pair<std::string, std::string>>;

inline const char* const PASSWORD = "s3cret";
inline const char* const PROXY_USER = "proxyuser";
inline const char* const PROXY_PASSWORD = "proxy-pw";

inline std::string lastLine(const std::string& text) {
    std::string trimmed = text;
    while (!trimmed.empty() && trimmed.back() == '\n') trimmed.pop_back();
    const size_t at = trimmed.rfind('\n');
    return at == std::string::npos ? trimmed : trimmed.substr(at + 1);
}

enum class Transport { TCP, WS, WSS, WSS_PROXY_BASIC, WSS_PROXY_DIGEST, QWTP };

inline const char* listenOption(Transport transport) {
    switch (transport) {
        case Transport::TCP:
            return "--listen=tcp";
        case Transport::WS:
            return "--listen=ws";
        case Transport::QWTP:
            return "--listen=qwtp";
        default:
            return "--listen=wss";
    }
}

inline bool throughProxy(Transport transport) {
    return transport == Transport::WSS_PROXY_BASIC || transport == Transport::WSS_PROXY_DIGEST;
}

// The columns of the last row of the application statistics file a program wrote in dir; all
// empty when there is none.
struct StatisticsRow {
    std::string line;
    std::string exit;
    std::string application;
    std::string security;
    std::string compression;
    std::string proto;
};

inline StatisticsRow lastStatisticsRow(const std::string& dir) {
    StatisticsRow row;
    const std::string path = dir + "/.kiv.statistics.application";
    if (!std::filesystem::exists(path)) return row;
    row.line = lastLine(TempDir::read(path));
    std::vector<std::string> columns;
    for (size_t start = 0;;) {
        const size_t comma = row.line.find(", ", start);
        columns.push_back(row.line.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 2;
    }
    // Start, End, Exit, Remote Host, User, Application, Total, Payload, Files, Directories,
    // Average Throughput, Encoding, Security, Compression, Proto, Local, Foreign, PID.
    if (columns.size() != 18) return row;
    row.exit = columns[2];
    row.application = columns[5];
    row.security = columns[12];
    row.compression = columns[13];
    row.proto = columns[14];
    return row;
}

// What a session negotiated, as its statistics row shows it; an empty field is not compared, and
// a proto ending in '[' is the start of the column (QwTP names its congestion control after it).
struct Negotiated {
    std::string security;
    std::string compression;
    std::string proto;
};

// The run in dir that ended last negotiated what was asked: a setting the programs ignored
// shows here even when the files arrived.
inline void expectNegotiated(const std::string& dir, const Negotiated& expected) {
    const StatisticsRow row = lastStatisticsRow(dir);
    ASSERT_FALSE(row.exit.empty()) << "no statistics row in " << dir << ": " << row.line;
    EXPECT_EQ(row.exit, "0000") << row.line;
    if (!expected.security.empty()) {
        EXPECT_EQ(row.security, expected.security) << row.line;
    }
    if (!expected.compression.empty()) {
        EXPECT_EQ(row.compression, expected.compression) << row.line;
    }
    if (!expected.proto.empty() && expected.proto.back() == '[') {
        EXPECT_EQ(row.proto.substr(0, expected.proto.size()), expected.proto) << row.line;
    } else if (!expected.proto.empty()) {
        EXPECT_EQ(row.proto, expected.proto) << row.line;
    }
}

// The Proto column of a session over one connection of the transport.
inline std::string protoOf(Transport transport) {
    switch (transport) {
        case Transport::TCP:
            return "TCP";
        case Transport::WS:
            return "WS";
        case Transport::QWTP:
            return "QwTP [";
        default:
            return "WSS";
    }
}

// squid tunnelled the given number of CONNECTs to 127.0.0.1:port, one per connection of the runs
// through it; with 0, a short while after the runs it still has tunnelled none.
inline void expectProxied(const SquidProxy& proxy, uint16_t port, size_t tunnels = 1) {
    EXPECT_EQ(proxy.tunnelsServed(port, tunnels), tunnels) << "squid's log:\n" << proxy.log();
}

// The user's default settings in a home of the test's own; the serving process holds a server key
// and a WebSocket TLS certificate, each under an authority the configuration trusts.
class ServedPrograms : public TempDirTest {
protected:
    void SetUp() override {
        area = tmp.file("area");
        std::filesystem::create_directories(area);
        users = tmp.write("users", testServerUserLine(area));
        keys = makeTestServerKeys(tmp);
        // OpenSSL keeps an error queue and random generators per thread; a WebSocket service thread
        // still ending while the program exits leaves them to the leak check, with stacks that end
        // in libcrypto. Leaks of the engine's own OpenSSL objects are the unit tests' to find.
        suppressions = tmp.write("lsan.supp", "leak:libcrypto.so\n");
        tls = makeTestTlsCertificate(tmp, pki::KeyKind::RSA_2048);
        writeConfiguration("");
    }
    // The configuration of every program: the default settings, the two authorities, then more.
    void writeConfiguration(const std::string& more, bool trustTls = true) {
        std::string text = servedClientConfiguration(keys);
        if (trustTls) text += "WSSCACertificateFile " + tls.caCertificate + "\n";
        for (const char* name : {"kivsync", "kivpwd", "kiv-ls", "kivln", "kivmv", "kivchmod", "kivchown"}) {
            config[name] = tmp.write(std::string(name) + ".conf", text + more);
        }
    }
    // A tree with the kinds of entries a transfer carries and one file of several MiB.
    void makeTree() {
        tree::makeSource(tmp);
        tmp.write("src/a/large.bin", tree::pseudoRandomBytes(3 * 1048576 + 12345, 7));
    }
    std::unique_ptr<TestServerProcess> serve(const std::string& operation, Transport transport, int connections = 1,
                                             std::vector<std::string> more = {}) {
        std::vector<std::string> options = keys.arguments();
        options.push_back(listenOption(transport));
        const std::vector<std::string> certificate = tls.arguments();
        options.insert(options.end(), certificate.begin(), certificate.end());
        options.insert(options.end(), more.begin(), more.end());
        return std::make_unique<TestServerProcess>(operation, area, users, connections, options);
    }
    // The port a client of the transport reaches.
    static uint16_t portOf(Transport transport, const TestServerProcess& server) {
        switch (transport) {
            case Transport::TCP:
                return server.port();
            case Transport::WS:
                return server.wsPort();
            case Transport::QWTP:
                return server.qwtpPort();
            default:
                return server.wssPort();
        }
    }
    // The options that reach the server over the transport, and the operand's host part.
    void reach(Transport transport, const TestServerProcess& server, std::vector<std::string>& options,
               std::string& remote) const {
        switch (transport) {
            case Transport::TCP:
                break;
            case Transport::WS:
                options.push_back("--ws");
                break;
            case Transport::WSS:
            case Transport::WSS_PROXY_BASIC:
            case Transport::WSS_PROXY_DIGEST:
                options.push_back("--wss");
                if (proxy) options.push_back("--ws-proxy=" + proxy->url(PROXY_USER, PROXY_PASSWORD));
                break;
            case Transport::QWTP:
                options.push_back("--qwtp");
                break;
        }
        remote = "alice@127.0.0.1:" + std::to_string(portOf(transport, server));
    }
    void startProxy(Transport transport) {
        if (!throughProxy(transport)) return;
        proxy = std::make_unique<SquidProxy>(
            transport == Transport::WSS_PROXY_BASIC ? SquidProxy::Scheme::BASIC : SquidProxy::Scheme::DIGEST,
            PROXY_USER, PROXY_PASSWORD);
    }
    // A program's arguments with its configuration; REMOTE in an operand becomes the server's
    // USER@HOST:PORT. The environment gets the password, unless it names KIV_PASSWORD itself or
    // givePassword is off, and no agent, unless it names one.
    std::vector<std::string> arguments(const char* name, Transport transport, const TestServerProcess& server,
                                       std::vector<std::string> operands, std::vector<std::string> options,
                                       Environment& environment) const {
        bool password = false;
        bool agent = false;
        for (const auto& variable : environment) {
            password = password || variable.first == "KIV_PASSWORD";
            agent = agent || variable.first == "SSH_AUTH_SOCK";
        }
        if (!password && givePassword) environment.emplace_back("KIV_PASSWORD", PASSWORD);
        if (!agent) environment.emplace_back("SSH_AUTH_SOCK", "");
        environment.emplace_back("LSAN_OPTIONS", "suppressions=" + suppressions);
        std::string remote;
        reach(transport, server, options, remote);
        std::vector<std::string> out = {"--config-file=" + config.at(name)};
        out.insert(out.end(), options.begin(), options.end());
        for (std::string& operand : operands) {
            if (operand.rfind("REMOTE", 0) == 0) operand = remote + operand.substr(6);
            out.push_back(operand);
        }
        return out;
    }
    Outcome run(const char* program, const char* name, Transport transport, const TestServerProcess& server,
                std::vector<std::string> operands, std::vector<std::string> options = {},
                Environment environment = {}) const {
        const std::vector<std::string> all =
            arguments(name, transport, server, std::move(operands), std::move(options), environment);
        if (transport != Transport::WSS_PROXY_DIGEST) {
            return chattr_program::finishProgram(chattr_program::startProgram(program, name, tmp.path(), all, environment),
                                                 tmp.path());
        }
        // A Digest proxy's challenge is answered at the prompt, whatever the proxy text carries, and
        // its questions are asked only on a terminal: standard and error output are its screen.
        TerminalRun terminal(program, name, tmp.path(), all, environment);
        Outcome outcome;
        if (terminal.waitFor("Login as for an HTTP proxy")) {
            terminal.type(std::string(PROXY_USER) + "\n");
            if (terminal.waitFor("Password for the proxy:")) terminal.type(std::string(PROXY_PASSWORD) + "\n");
        }
        outcome.status = terminal.finish();
        std::string shown = terminal.screen();
        for (size_t at = shown.find("\r\n"); at != std::string::npos; at = shown.find("\r\n", at)) shown.erase(at, 1);
        outcome.out = outcome.err = shown;
        return outcome;
    }
    Outcome kivsync(Transport transport, const TestServerProcess& server, std::vector<std::string> operands,
                    std::vector<std::string> options = {}, Environment environment = {}) const {
        options.insert(options.begin(), "-a");
        return run(KIVSYNC_PROGRAM, "kivsync", transport, server, std::move(operands), std::move(options),
                   std::move(environment));
    }
    std::string record() const { return TempDir::read(tmp.file(".kiv.out")); }
    void expectSucceeded(const Outcome& outcome) const {
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_NE(lastLine(record()).find("EXIT 0 REASON 0000"), std::string::npos) << record();
    }
    // Pushes the tree, pulls it back into "back", each compared with the source and, where given,
    // with what the session negotiated.
    void pushAndPull(Transport transport, const std::vector<std::string>& options = {},
                     const std::vector<std::string>& serving = {}, const Negotiated* negotiated = nullptr) {
        auto server = serve("transfer", transport, 2, serving);
        const Outcome push = kivsync(transport, *server, {"src/", "REMOTE:dst/"}, options);
        expectSucceeded(push);
        tree::expectSameTree(tmp.file("src"), area + "/dst");
        if (negotiated != nullptr) expectNegotiated(tmp.path(), *negotiated);
        std::filesystem::create_directories(tmp.file("back"));
        const Outcome pull = kivsync(transport, *server, {"REMOTE:dst/", "back/"}, options);
        expectSucceeded(pull);
        tree::expectSameTree(tmp.file("src"), tmp.file("back"));
        if (negotiated != nullptr) expectNegotiated(tmp.path(), *negotiated);
        EXPECT_EQ(server->wait(), 0);
    }

    std::string area;
    std::string users;
    std::string suppressions;
    TestServerKeys keys;
    TestTlsCertificate tls;
    std::map<std::string, std::string> config;
    std::unique_ptr<SquidProxy> proxy;
    bool givePassword = true;
};

}  // namespace kiv_testing::road
