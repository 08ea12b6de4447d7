// What each program says when a run fails the way a newcomer's first runs fail: the first line on
// standard error names the real cause, standard output stays empty, and the exit status is the
// one the failure maps to. One row per case, run against the test serving process (TCP, WS and
// WSS), a listener of another service and a port nobody serves.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "testing/kiv_loopback_port.h"
#include "testing/kiv_other_service_listener.h"
#include "testing/temp_dir.h"
#include "tests/kiv_change_attribute_program_test_support.h"
#include "tests/kiv_program_paths.h"
#include "tests/kiv_test_server_process.h"

namespace {

namespace fs = std::filesystem;
using kiv_testing::chattr_program::Outcome;
using Environment = std::vector<std::pair<std::string, std::string>>;

// What a row's run is given besides its operands: the client configuration file's text and the
// environment. The programs run in the case's directory, which is HOME too, with standard input
// at /dev/null and so no terminal.
struct RunSetting {
    std::string configuration;
    Environment environment;
    std::string input;  // standard input's text, a file and so no terminal; /dev/null when empty
    // Started in a directory removed after the shell went into it.
    bool removedWorkingDirectory = false;
};

// One failure. In the operands and the expected line, {tcp}, {ws} and {wss} stand for the serving
// process's ports, {other} for the other service's, {closed} for a port nobody serves, {unanswered}
// for one whose connects are never answered (their SYN dropped), {dir} for the case's directory,
// {forbidding} and {asking} for HTTP proxies that answer a CONNECT with 403 and with a 407 Basic
// challenge (whatever credentials it is given), {hanging-up}, {not-http} and {silent} for proxies that
// close at once, answer what is no HTTP and never answer, {ca}, {tls-ca} for the authorities that make the server trusted and {stranger-crl} for a
// revocation list of an authority the server has nothing of. Setups
// are named in setups() below.
struct FailureRow {
    const char* program;
    std::vector<std::string> arguments;
    const char* setup;
    const char* firstErrorLine;
    int status;
};

const std::vector<FailureRow>& rows() {
    static const std::vector<FailureRow> table = {
        // A port nobody serves: the socket's cause over each transport.
        {"kivpwd", {"--ws", "alice@127.0.0.1:{closed}"}, "served", "kivpwd: connect to host 127.0.0.1 port {closed} : Connection refused", 71},
        {"kivpwd", {"--wss", "alice@127.0.0.1:{closed}"}, "served", "kivpwd: connect to host 127.0.0.1 port {closed} : Connection refused", 71},
        {"kiv-ls", {"--wss", "alice@127.0.0.1:{closed}:x"}, "served", "kiv-ls: connect to host 127.0.0.1 port {closed} : Connection refused", 71},
        {"kivsync", {"--wss", "-a", "src/", "alice@127.0.0.1:{closed}:dst/"}, "served", "kivsync: connect to host 127.0.0.1 port {closed}: Connection refused", 10},
        {"kivpwd", {"alice@127.0.0.1:{closed}"}, "served", "kivpwd: connect to host 127.0.0.1 port {closed} : Connection refused", 71},
        // The wrong port or transport: what the peer is not, at once, as a failed connection.
        {"kivpwd", {"--wss", "alice@127.0.0.1:{tcp}"}, "served", "kivpwd: connect to host 127.0.0.1 port {tcp} : the peer is not a TLS server", 71},
        {"kivpwd", {"--ws", "alice@127.0.0.1:{wss}"}, "served", "kivpwd: connect to host 127.0.0.1 port {wss} : the peer is not a Kivp server", 71},
        {"kivpwd", {"--ws", "alice@127.0.0.1:{tcp}"}, "served", "kivpwd: connect to host 127.0.0.1 port {tcp} : the peer is not a Kivp server", 71},
        {"kivpwd", {"alice@127.0.0.1:{other}"}, "served", "kivpwd: connect to host 127.0.0.1 port {other} : the peer is not a Kivp server", 71},
        {"kivsync", {"-a", "src/", "alice@127.0.0.1:{other}:dst/"}, "served", "kivsync: connect to host 127.0.0.1 port {other} : the peer is not a Kivp server", 10},
        {"kivmv", {"alice@127.0.0.1:{other}:a", ":b"}, "served", "kivmv: connect to host 127.0.0.1 port {other} : the peer is not a Kivp server", 71},
        {"kiv-ls", {"--wss", "alice@127.0.0.1:{other}:x"}, "served", "kiv-ls: connect to host 127.0.0.1 port {other} : the peer is not a TLS server", 71},
        {"kivsync", {"--ws", "-a", "src/", "alice@127.0.0.1:{other}:dst/"}, "served", "kivsync: connect to host 127.0.0.1 port {other}: the peer is not a Kivp server", 10},
        // A TLS server waits for the client and ends the silent connection after its handshake time-out.
        {"kivpwd", {"alice@127.0.0.1:{wss}"}, "served", "kivpwd: connect to host 127.0.0.1 port {wss} : Server busy, or the peer is not a Kivp server: it sent nothing and closed the connection (a WSS or WS port needs --wss or --ws)", 71},
        // A named authority file that cannot be read: its name and cause.
        {"kivpwd", {"alice@127.0.0.1:{tcp}"}, "typo CA", "kivpwd: Key exchange required: cannot read CACertificateFile \"{dir}/typo.pem\": No such file or directory", 79},
        {"kivsync", {"-a", "src/", "alice@127.0.0.1:{tcp}:dst/"}, "typo CA", "kivsync: Key exchange required: cannot read CACertificateFile \"{dir}/typo.pem\": No such file or directory", 4},
        {"kivpwd", {"alice@127.0.0.1:{tcp}"}, "CA directory", "kivpwd: Key exchange required: cannot read CACertificateFile \"{dir}\": Is a directory", 79},
        // A named revocation file that cannot serve: its name and cause, over every transport.
        {"kivpwd", {"alice@127.0.0.1:{tcp}"}, "typo CRL", "kivpwd: Key exchange required: cannot read CARevocationFile \"{dir}/typo.crl\": No such file or directory", 79},
        {"kivsync", {"-a", "src/", "alice@127.0.0.1:{tcp}:dst/"}, "typo CRL", "kivsync: Key exchange required: cannot read CARevocationFile \"{dir}/typo.crl\": No such file or directory", 4},
        {"kivpwd", {"--wss", "alice@127.0.0.1:{wss}"}, "typo CRL", "kivpwd: Key exchange required: cannot read CARevocationFile \"{dir}/typo.crl\": No such file or directory", 79},
        {"kivpwd", {"alice@127.0.0.1:{tcp}"}, "CRL directory", "kivpwd: Key exchange required: cannot read CARevocationFile \"{dir}\": Is a directory", 79},
        {"kivpwd", {"alice@127.0.0.1:{tcp}"}, "CRL file without a list", "kivpwd: Key exchange required: CARevocationFile \"{ca}\" holds no revocation list", 79},
        {"kivpwd", {"alice@127.0.0.1:{tcp}"}, "CRL directory setting", "kivpwd: Key exchange required: CARevocationPath \"{dir}\" is not read; name the revocation lists in CARevocationFile", 79},
        {"kivpwd", {"alice@127.0.0.1:{tcp}"}, "CRL of another issuer", "kivpwd: Key exchange required: the server certificate could not be verified (unable to get certificate CRL); see CACertificateFile", 79},
        {"kivpwd", {"--wss", "alice@127.0.0.1:{wss}"}, "typo WSS CA", "kivpwd: connect to host 127.0.0.1 port {wss} : cannot read WSSCACertificateFile \"{dir}/typo.pem\": No such file or directory", 71},
        // No terminal and no KIV_PASSWORD: nobody is asked, every program says how to give it.
        {"kivpwd", {"alice@127.0.0.1:{tcp}"}, "no password", "kivpwd: Authentication failed: no terminal to ask for alice@127.0.0.1's password; set KIV_PASSWORD", 72},
        {"kiv-ls", {"alice@127.0.0.1:{tcp}:x"}, "no password", "kiv-ls: Authentication failed: no terminal to ask for alice@127.0.0.1's password; set KIV_PASSWORD", 72},
        {"kivmv", {"alice@127.0.0.1:{tcp}:a", ":b"}, "no password", "kivmv: Authentication failed: no terminal to ask for alice@127.0.0.1's password; set KIV_PASSWORD", 72},
        {"kivln", {"-s", "alice@127.0.0.1:{tcp}:a", ":b"}, "no password", "kivln: Authentication failed: no terminal to ask for alice@127.0.0.1's password; set KIV_PASSWORD", 72},
        {"kivchmod", {"644", "alice@127.0.0.1:{tcp}:a"}, "no password", "kivchmod: Authentication failed: no terminal to ask for alice@127.0.0.1's password; set KIV_PASSWORD", 72},
        {"kivchown", {"0", "alice@127.0.0.1:{tcp}:a"}, "no password", "kivchown: Authentication failed: no terminal to ask for alice@127.0.0.1's password; set KIV_PASSWORD", 72},
        {"kivsync", {"-a", "src/", "alice@127.0.0.1:{tcp}:dst/"}, "no password", "kivsync: Authentication failed: no terminal to ask for alice@127.0.0.1's password; set KIV_PASSWORD", 255},
        {"kivpwd", {"--wss", "alice@127.0.0.1:{wss}"}, "no password", "kivpwd: Authentication failed: no terminal to ask for alice@127.0.0.1's password; set KIV_PASSWORD", 72},
        // No user name anywhere and no terminal: the name is not asked, and the piped password is
        // never taken for one (it would be shown and logged).
        {"kivpwd", {"127.0.0.1:{tcp}"}, "no user name, password piped", "kivpwd: Authentication required: no terminal to ask for the user name; write USER@HOST or set USER", 72},
        {"kivpwd", {"127.0.0.1:{tcp}"}, "no user name", "kivpwd: Authentication required: no terminal to ask for the user name; write USER@HOST or set USER", 72},
        {"kiv-ls", {"--wss", "127.0.0.1:{wss}:x"}, "no user name, password piped", "kiv-ls: Authentication required: no terminal to ask for the user name; write USER@HOST or set USER", 72},
        {"kivsync", {"-a", "src/", "127.0.0.1:{tcp}:dst/"}, "no user name, password piped", "kivsync: Authentication required: no terminal to ask for the user name; write USER@HOST or set USER", 255},
        // A password too long for a login answer: the limit, not a failed set-up without a cause.
        {"kivpwd", {"alice@127.0.0.1:{tcp}"}, "long password", "kivpwd: Authentication failed: the password (8191 bytes) is too long: its answer needs 8197 bytes, and a login answer holds at most 8192", 72},
        // A stored file's number with text after it is read and told; without a number it stays refused.
        {"kivsync", {"-a", "src/", "copy/"}, "stored number", "{dir}/client.conf: line 3: TransportTimeout 180s: read as 180, \"s\" after the number ignored", 0},
        {"kivpwd", {"alice@127.0.0.1:{closed}"}, "stored number", "{dir}/client.conf: line 3: TransportTimeout 180s: read as 180, \"s\" after the number ignored", 71},
        {"kivsync", {"-a", "src/", "copy/"}, "no number", "{dir}/client.conf: [054] Configuration file parse error in line 3 : TransportTimeout", 1},
        {"kivpwd", {"alice@127.0.0.1:{tcp}"}, "no number", "{dir}/client.conf: [054] Configuration file parse error in line 3 : TransportTimeout", 182},
        // A connect nobody answers (its SYN dropped) over WebSocket, plain and TLS, in every program:
        // timed out, as over TCP, not refused nor a peer that is no server.
        {"kivpwd", {"--ws", "alice@127.0.0.1:{unanswered}"}, "time-out 2", "kivpwd: connect to host 127.0.0.1 port {unanswered} : Connection timed out", 71},
        {"kivpwd", {"--wss", "alice@127.0.0.1:{unanswered}"}, "time-out 2", "kivpwd: connect to host 127.0.0.1 port {unanswered} : Connection timed out", 71},
        {"kivsync", {"--ws", "-a", "src/", "alice@127.0.0.1:{unanswered}:dst/"}, "time-out 2", "kivsync: connect to host 127.0.0.1 port {unanswered}: Connection timed out", 10},
        {"kivln", {"--wss", "-s", "alice@127.0.0.1:{unanswered}:a", ":b"}, "time-out 2", "kivln: connect to host 127.0.0.1 port {unanswered} : Connection timed out", 71},
        {"kivmv", {"--ws", "alice@127.0.0.1:{unanswered}:a", ":b"}, "time-out 2", "kivmv: connect to host 127.0.0.1 port {unanswered} : Connection timed out", 71},
        {"kivchmod", {"--wss", "644", "alice@127.0.0.1:{unanswered}:a"}, "time-out 2", "kivchmod: connect to host 127.0.0.1 port {unanswered} : Connection timed out", 71},
        {"kivchown", {"--ws", "0", "alice@127.0.0.1:{unanswered}:a"}, "time-out 2", "kivchown: connect to host 127.0.0.1 port {unanswered} : Connection timed out", 71},
        {"kiv-ls", {"--wss", "alice@127.0.0.1:{unanswered}:x"}, "time-out 2", "kiv-ls: connect to host 127.0.0.1 port {unanswered} : Connection timed out", 71},
        // A WebSocket proxy that cannot be reached is named with its port and the cause; one that is
        // not a proxy's address is refused as the option's bad value.
        {"kivpwd", {"--wss", "--ws-proxy=http://127.0.0.1:{closed}", "alice@127.0.0.1:{wss}"}, "served", "kivpwd: connect to host 127.0.0.1 port {wss} : cannot reach the proxy 127.0.0.1 port {closed}: Connection refused", 71},
        {"kivsync", {"--ws", "--ws-proxy=127.0.0.1:{closed}", "-a", "src/", "alice@127.0.0.1:{ws}:dst/"}, "served", "kivsync: connect to host 127.0.0.1 port {ws}: cannot reach the proxy 127.0.0.1 port {closed}: Connection refused", 10},
        // A proxy that refuses the tunnel, or asks for credentials nobody can give without a
        // terminal, is named with its answer, not as an invalid argument.
        {"kivpwd", {"--wss", "--ws-proxy=http://127.0.0.1:{forbidding}", "alice@127.0.0.1:{wss}"}, "served", "kivpwd: connect to host 127.0.0.1 port {wss} : the proxy 127.0.0.1 port {forbidding} refused the tunnel (403 Forbidden)", 71},
        {"kivsync", {"--ws", "--ws-proxy=127.0.0.1:{forbidding}", "-a", "src/", "alice@127.0.0.1:{ws}:dst/"}, "served", "kivsync: connect to host 127.0.0.1 port {ws}: the proxy 127.0.0.1 port {forbidding} refused the tunnel (403 Forbidden)", 10},
        {"kivpwd", {"--ws", "--ws-proxy=127.0.0.1:{asking}", "alice@127.0.0.1:{ws}"}, "served", "kivpwd: connect to host 127.0.0.1 port {ws} : the proxy asks for a user name and password; no terminal to ask them: give them in --ws-proxy", 71},
        {"kivsync", {"--wss", "--ws-proxy=http://127.0.0.1:{asking}", "-a", "src/", "alice@127.0.0.1:{wss}:dst/"}, "served", "kivsync: connect to host 127.0.0.1 port {wss}: the proxy asks for a user name and password; no terminal to ask them: give them in --ws-proxy", 10},
        {"kivpwd", {"--wss", "--ws-proxy=http://127.0.0.1:{asking}", "alice@127.0.0.1:{wss}"}, "served", "kivpwd: connect to host 127.0.0.1 port {wss} : the proxy asks for a user name and password; no terminal to ask them: give them in --ws-proxy", 71},
        // Credentials given in --ws-proxy and refused are said as the proxy's refusal, not asked for;
        // a proxy that hangs up, answers no HTTP or nothing at all is named with what it did.
        {"kivpwd", {"--ws", "--ws-proxy=http://u:wrong@127.0.0.1:{asking}", "alice@127.0.0.1:{ws}"}, "served", "kivpwd: connect to host 127.0.0.1 port {ws} : the proxy 127.0.0.1 port {asking} refused the tunnel (407 Proxy Authentication Required)", 71},
        {"kivsync", {"--wss", "--ws-proxy=u:wrong@127.0.0.1:{asking}", "-a", "src/", "alice@127.0.0.1:{wss}:dst/"}, "served", "kivsync: connect to host 127.0.0.1 port {wss}: the proxy 127.0.0.1 port {asking} refused the tunnel (407 Proxy Authentication Required)", 10},
        {"kivpwd", {"--ws", "--ws-proxy=127.0.0.1:{hanging-up}", "alice@127.0.0.1:{ws}"}, "served", "kivpwd: connect to host 127.0.0.1 port {ws} : the proxy 127.0.0.1 port {hanging-up} closed the connection", 71},
        {"kivsync", {"--wss", "--ws-proxy=127.0.0.1:{not-http}", "-a", "src/", "alice@127.0.0.1:{wss}:dst/"}, "served", "kivsync: connect to host 127.0.0.1 port {wss}: the proxy 127.0.0.1 port {not-http} sent no HTTP answer", 10},
        {"kivpwd", {"--wss", "--ws-proxy=127.0.0.1:{silent}", "alice@127.0.0.1:{wss}"}, "time-out 2", "kivpwd: connect to host 127.0.0.1 port {wss} : the proxy 127.0.0.1 port {silent} sent no HTTP answer", 71},
        {"kivpwd", {"--wss", "--ws-proxy=bad", "alice@127.0.0.1:{wss}"}, "served", "kivpwd: --ws-proxy: not a proxy of the form [http://][USER:PASSWORD@]HOST:PORT", 181},
        {"kivsync", {"--ws", "--ws-proxy=http://127.0.0.1:port", "-a", "src/", "alice@127.0.0.1:{ws}:dst/"}, "served", "kivsync: --ws-proxy: not a proxy of the form [http://][USER:PASSWORD@]HOST:PORT", 1},
        // A working directory that is gone: said at once with the setup or usage status, no abort.
        {"kivpwd", {"alice@127.0.0.1:{tcp}"}, "removed working directory", "kivpwd: cannot read the working directory: No such file or directory", 189},
        {"kiv-ls", {"alice@127.0.0.1:{tcp}:x"}, "removed working directory", "kiv-ls: cannot read the working directory: No such file or directory", 189},
        {"kivchown", {"0", "alice@127.0.0.1:{tcp}:a"}, "removed working directory", "kivchown: cannot read the working directory: No such file or directory", 201},
        {"kivsync", {"-a", "{dir}/src/", "{dir}/copy/"}, "removed working directory", "kivsync: cannot read the working directory: No such file or directory", 1},
        {"kivsync", {"-a", "{dir}/src/", "alice@127.0.0.1:{tcp}:dst/"}, "removed working directory", "kivsync: cannot read the working directory: No such file or directory", 1},
    };
    return table;
}

// The served login alice (s3cret), trusted over TCP and WSS, and the variations the rows name.
const std::map<std::string, std::function<void(RunSetting&)>>& setups() {
    static const std::map<std::string, std::function<void(RunSetting&)>> named = {
        {"served", [](RunSetting&) {}},
        {"no password", [](RunSetting& s) { s.environment.erase(s.environment.begin()); }},
        {"no user name", [](RunSetting& s) { s.environment.insert(s.environment.end(), {{"USER", ""}, {"LOGNAME", ""}}); }},
        {"no user name, password piped",
         [](RunSetting& s) {
             s.environment.erase(s.environment.begin());
             s.environment.insert(s.environment.end(), {{"USER", ""}, {"LOGNAME", ""}});
             s.input = "s3cret\n";
         }},
        {"typo CA", [](RunSetting& s) { s.configuration = "CACertificateFile {dir}/typo.pem\n"; }},
        {"CA directory", [](RunSetting& s) { s.configuration = "CACertificateFile {dir}\n"; }},
        {"typo WSS CA",
         [](RunSetting& s) { s.configuration = "CACertificateFile {ca}\nWSSCACertificateFile {dir}/typo.pem\n"; }},
        {"long password", [](RunSetting& s) { s.environment.front().second = std::string(8191, 'p'); }},
        {"typo CRL", [](RunSetting& s) { s.configuration += "CARevocationFile {dir}/typo.crl\n"; }},
        {"CRL directory", [](RunSetting& s) { s.configuration += "CARevocationFile {dir}\n"; }},
        {"CRL file without a list", [](RunSetting& s) { s.configuration += "CARevocationFile {ca}\n"; }},
        {"CRL directory setting", [](RunSetting& s) { s.configuration += "CARevocationPath {dir}\n"; }},
        {"CRL of another issuer", [](RunSetting& s) { s.configuration += "CARevocationFile {stranger-crl}\n"; }},
        {"stored number", [](RunSetting& s) { s.configuration += "TransportTimeout 180s\n"; }},
        {"no number", [](RunSetting& s) { s.configuration += "TransportTimeout s180\n"; }},
        {"removed working directory", [](RunSetting& s) { s.removedWorkingDirectory = true; }},
        {"time-out 2", [](RunSetting& s) { s.configuration += "TransportTimeout 2\n"; }},
    };
    return named;
}

std::string replaced(std::string text, const std::map<std::string, std::string>& values) {
    for (const auto& [name, value] : values) {
        for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size())) {
            text.replace(at, name.size(), value);
        }
    }
    return text;
}

std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

class FailureMessages : public kiv_testing::TempDirTest {
protected:
    void SetUp() override {
        area = tmp.file("area");
        fs::create_directories(area + "/dst");
        tmp.write("area/a", "a\n");
        keys = kiv_testing::makeTestServerKeys(tmp);
        tls = kiv_testing::makeTestTlsCertificate(tmp, kiv_testing::pki::KeyKind::RSA_2048);
        users = tmp.write("users", kiv_testing::testServerUserLine(area));
        const kiv_testing::pki::Identity stranger = kiv_testing::pki::makeCertificate(
            {{{"CN", "Stranger CA"}}, 1, {kiv_testing::pki::caConstraints()}}, nullptr);
        strangerCrl = tmp.write("stranger.crl", kiv_testing::pki::pem(kiv_testing::pki::makeCrl({}, stranger).get()));
    }
    std::vector<std::string> serverOptions() const { return kiv_testing::servingOptions(keys, tls, "tcp,ws,wss"); }

    std::string area, users, strangerCrl;
    kiv_testing::TestServerKeys keys;
    kiv_testing::TestTlsCertificate tls;
};

TEST_F(FailureMessages, EachFailureSaysItsCauseFirstOnStandardErrorWithItsStatus) {
    kiv_testing::TestServerProcess server("requested", area, users, 1000, serverOptions());
    kiv_testing::OtherServiceListener other("HTTP/1.0 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
    ASSERT_NE(other.port(), 0);
    using Listener = kiv_testing::OtherServiceListener;
    Listener forbidding("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n", Listener::Answer::AFTER_REQUEST_HEAD);
    ASSERT_NE(forbidding.port(), 0);
    Listener asking("HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"corp\"\r\n"
                    "Content-Length: 0\r\n\r\n",
                    Listener::Answer::AFTER_REQUEST_HEAD);
    ASSERT_NE(asking.port(), 0);
    Listener hangingUp("");
    ASSERT_NE(hangingUp.port(), 0);
    Listener notHttp("SSH-2.0-OpenSSH_9.2\r\n");
    ASSERT_NE(notHttp.port(), 0);
    const kiv_testing::SilentLoopbackPort silent;
    ASSERT_NE(silent.port(), 0);
    const kiv_testing::RefusingLoopbackPort refusing;
    const uint16_t closed = refusing.port();
    ASSERT_NE(closed, 0);
    const kiv_testing::UnansweredLoopbackPort unanswered;
    ASSERT_NE(unanswered.port(), 0);
    int number = 0;
    for (const FailureRow& row : rows()) {
        const std::string label = std::string(row.program) + " (" + row.setup + ") row " + std::to_string(number);
        SCOPED_TRACE(label);
        const std::string name = "case" + std::to_string(number++);
        const std::string dir = tmp.file(name);
        tmp.write(name + "/src/f", "f\n");
        const std::map<std::string, std::string> values = {
            {"{tcp}", std::to_string(server.port())}, {"{ws}", std::to_string(server.wsPort())},
            {"{wss}", std::to_string(server.wssPort())}, {"{other}", std::to_string(other.port())},
            {"{closed}", std::to_string(closed)}, {"{forbidding}", std::to_string(forbidding.port())},
            {"{asking}", std::to_string(asking.port())}, {"{unanswered}", std::to_string(unanswered.port())}, {"{dir}", dir},
            {"{hanging-up}", std::to_string(hangingUp.port())}, {"{not-http}", std::to_string(notHttp.port())},
            {"{silent}", std::to_string(silent.port())},
            {"{ca}", keys.caCertificate}, {"{tls-ca}", tls.caCertificate}, {"{stranger-crl}", strangerCrl}};

        RunSetting setting;
        setting.configuration = "CACertificateFile {ca}\nWSSCACertificateFile {tls-ca}\n";
        // The password first, where "no password" takes it away; no agent answers for a key.
        setting.environment = {{"KIV_PASSWORD", "s3cret"}, {"SSH_AUTH_SOCK", ""}};
        const auto setup = setups().find(row.setup);
        ASSERT_NE(setup, setups().end()) << "no setup named " << row.setup;
        setup->second(setting);
        const std::string configuration = tmp.write(name + "/client.conf", replaced(setting.configuration, values));

        std::vector<std::string> arguments = {"--config-file=" + configuration};
        for (const std::string& argument : row.arguments) arguments.push_back(replaced(argument, values));
        const auto program = kiv_testing::programPaths().find(row.program);
        ASSERT_NE(program, kiv_testing::programPaths().end());
        const char* path = program->second;
        if (setting.removedWorkingDirectory) {
            // A shell goes into the directory, removes it and starts the program there.
            const std::string gone = tmp.file(name + "/gone");
            fs::create_directories(gone);
            arguments.insert(arguments.begin(), {"-c", "cd \"$1\" && rmdir \"$1\" && shift && exec -a \"$0\" \"$@\"",
                                                 row.program, gone, program->second});
            path = "/bin/bash";
        }
        const Outcome outcome = kiv_testing::chattr_program::finishProgram(
            kiv_testing::chattr_program::startProgram(path, row.program, dir, arguments, setting.environment,
                                                      setting.input),
            dir);
        EXPECT_EQ(firstLine(outcome.err), replaced(row.firstErrorLine, values)) << outcome.err;
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.status, row.status) << outcome.err;
        // What was piped in is a secret: it is neither shown nor logged.
        if (!setting.input.empty()) {
            const std::string secret = firstLine(setting.input);
            EXPECT_EQ(outcome.err.find(secret), std::string::npos) << outcome.err;
            EXPECT_EQ(kiv_testing::TempDir::read(dir + "/.kiv.diag").find(secret), std::string::npos);
        }
    }
}

// A host name that does not resolve is told in the resolver's words over every transport, as TCP
// tells it: WebSocket, plain and TLS, said "Invalid argument".
TEST_F(FailureMessages, AHostNameThatDoesNotResolveIsToldAlikeOverEveryTransport) {
    const std::string host = "no-such-host.invalid";
    addrinfo* found = nullptr;
    const int code = ::getaddrinfo(host.c_str(), "1234", nullptr, &found);
    if (found != nullptr) ::freeaddrinfo(found);
    if (code == 0) GTEST_SKIP() << host << " resolves here";
    const std::string cause = ::gai_strerror(code);
    struct Run {
        const char* program;
        std::vector<std::string> arguments;
        const char* line;
        int status;
    };
    const std::vector<Run> runs = {
        {"kivpwd", {"alice@" + host + ":1234"}, "kivpwd: connect to host {host} port 1234 : {cause}", 71},
        {"kivpwd", {"--ws", "alice@" + host + ":1234"}, "kivpwd: connect to host {host} port 1234 : {cause}", 71},
        {"kivpwd", {"--wss", "alice@" + host + ":1234"}, "kivpwd: connect to host {host} port 1234 : {cause}", 71},
        {"kivsync", {"--ws", "-a", "src/", "alice@" + host + ":1234:dst/"}, "kivsync: connect to host {host} port 1234: {cause}", 10},
        {"kiv-ls", {"--wss", "alice@" + host + ":1234:x"}, "kiv-ls: connect to host {host} port 1234 : {cause}", 71},
    };
    int number = 0;
    for (const Run& run : runs) {
        const std::string name = "resolve" + std::to_string(number++);
        SCOPED_TRACE(name);
        const std::string dir = tmp.file(name);
        tmp.write(name + "/src/f", "f\n");
        const auto program = kiv_testing::programPaths().find(run.program);
        ASSERT_NE(program, kiv_testing::programPaths().end());
        // One short try of the resolver: the name is reserved never to resolve.
        const Outcome outcome = kiv_testing::chattr_program::runProgram(
            program->second, run.program, dir, run.arguments,
            {{"KIV_PASSWORD", "s3cret"}, {"SSH_AUTH_SOCK", ""}, {"RES_OPTIONS", "timeout:1 attempts:1"}});
        EXPECT_EQ(firstLine(outcome.err), replaced(run.line, {{"{host}", host}, {"{cause}", cause}})) << outcome.err;
        EXPECT_EQ(outcome.status, run.status) << outcome.err;
    }
}

}  // namespace
