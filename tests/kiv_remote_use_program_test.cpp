// The programs as a newcomer meets them: the README's remote examples run as written against the
// test serving process, and every failure line names its file or operand and its cause.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "testing/temp_dir.h"
#include "tests/kiv_change_attribute_program_test_support.h"
#include "tests/kiv_program_paths.h"
#include "tests/kiv_served_process_status.h"
#include "tests/kiv_terminal_run.h"
#include "tests/kiv_test_server_process.h"

namespace {

namespace fs = std::filesystem;
using kiv_testing::chattr_program::Outcome;

// The lines of the README's fenced block whose first line is "# the examples", in its "Remote use"
// section; empty when the README has none.
std::vector<std::string> readmeExamples() {
    std::ifstream in(std::string(KIV_SOURCE_DIR) + "/README.md");
    std::vector<std::string> lines;
    std::string line;
    bool inSection = false;
    bool inBlock = false;
    bool wanted = false;
    while (std::getline(in, line)) {
        if (line.rfind("## ", 0) == 0) {
            inSection = line == "## Remote use";
            continue;
        }
        if (!inSection) continue;
        if (line.rfind("```", 0) == 0) {
            if (inBlock && wanted) return lines;
            inBlock = !inBlock;
            wanted = false;
            continue;
        }
        if (!inBlock) continue;
        if (line == "# the examples") {
            wanted = true;
        } else if (wanted && !line.empty()) {
            lines.push_back(line);
        }
    }
    return {};
}

// The command line with each "build/programs/NAME/NAME" replaced by the built program, given the
// configuration file: the programs take their home from the user database, which a test cannot
// point elsewhere.
std::string withBuiltPrograms(const std::string& line, const std::string& configuration) {
    static const std::regex program("build/programs/([a-z-]+)/([a-z-]+)");
    std::string out;
    auto begin = std::sregex_iterator(line.begin(), line.end(), program);
    size_t at = 0;
    for (auto match = begin; match != std::sregex_iterator(); ++match) {
        out += line.substr(at, static_cast<size_t>(match->position()) - at);
        const auto found = kiv_testing::programPaths().find((*match)[1].str());
        out += (found != kiv_testing::programPaths().end() ? std::string(found->second) : match->str()) +
               " --config-file=" + configuration;
        at = static_cast<size_t>(match->position() + match->length());
    }
    return out + line.substr(at);
}

// One document area served over TCP and WSS, the login alice (s3cret) at home in it, and client
// configurations that trust the server or leave it untrusted.
class RemoteUse : public kiv_testing::TempDirTest {
protected:
    void SetUp() override {
        area = tmp.file("area");
        work = tmp.file("work");
        fs::create_directories(area + "/dst");
        fs::create_directories(work + "/src");
        tmp.write("work/src/a", "hello\n");
        keys = kiv_testing::makeTestServerKeys(tmp);
        tls = kiv_testing::makeTestTlsCertificate(tmp, kiv_testing::pki::KeyKind::RSA_2048);
        users = tmp.write("users", kiv_testing::testServerUserLine(area));
        trusted = tmp.write("trusted.conf", "CACertificateFile " + keys.caCertificate + "\nWSSCACertificateFile " +
                                                tls.caCertificate + "\n");
        untrusted = tmp.write("untrusted.conf", "");
        tcpTrustedOnly = tmp.write("tcp-only.conf", "CACertificateFile " + keys.caCertificate + "\n");
    }
    std::vector<std::string> serverOptions() const { return kiv_testing::servingOptions(keys, tls, "tcp,wss"); }
    std::vector<std::pair<std::string, std::string>> environment(const kiv_testing::TestServerProcess& server) const {
        return {{"KIV_TCP_PORT", std::to_string(server.port())},
                {"KIV_WSS_PORT", std::to_string(server.wssPort())},
                {"KIV_PASSWORD", "s3cret"},
                {"SSH_AUTH_SOCK", ""}};
    }

    std::string area, work, users, trusted, untrusted, tcpTrustedOnly;
    kiv_testing::TestServerKeys keys;
    kiv_testing::TestTlsCertificate tls;
};

// Each example of the README runs as written and does what it shows; a README that drifts from
// the programs fails here.
TEST_F(RemoteUse, TheReadmeExamplesRunAsWritten) {
    const std::vector<std::string> examples = readmeExamples();
    ASSERT_GE(examples.size(), 8u) << "the README's remote examples were not found";
    kiv_testing::TestServerProcess server("requested", area, users, 1000, serverOptions());
    std::string pwdOut;
    for (const std::string& example : examples) {
        const std::string command = withBuiltPrograms(example, trusted);
        const Outcome outcome = kiv_testing::chattr_program::runProgram("/bin/sh", "sh", work, {"-c", command},
                                                                        environment(server));
        EXPECT_EQ(outcome.status, 0) << example << "\n" << outcome.out << outcome.err;
        if (example.find("kivpwd/kivpwd alice") != std::string::npos) pwdOut = outcome.out;
    }
    EXPECT_EQ(kiv_testing::TempDir::read(area + "/dst/a"), "hello\n");
    EXPECT_EQ(kiv_testing::chattr_program::modeOf(area + "/dst/a"), 0600u);
    std::error_code error;
    EXPECT_EQ(fs::read_symlink(area + "/dst/b.link", error), fs::path("a")) << error.message();
    EXPECT_EQ(pwdOut.substr(0, pwdOut.find('\n')), fs::canonical(area).string());
}

struct FailureCase {
    const char* label;
    const char* program;
    // "H:" stands for the served login's "alice@127.0.0.1:".
    std::vector<std::string> arguments;
    // Which client configuration the run reads: "trusted", "untrusted" or "tcp-only".
    const char* configuration;
    int status;
    // The line standard error must hold (its program name as run).
    std::string line;
};

// Every failure line names the operand and the real cause, after the reason's own text.
TEST_F(RemoteUse, FailureLinesNameTheOperandAndTheCause) {
    tmp.write("area/dst/a", "x\n");
    const std::vector<FailureCase> cases = {
        {"chmod of a missing file", "kivchmod", {"644", "H:dst/nosuch"}, "trusted", 90,
         "kivchmod: cannot modify file attribute of \"dst/nosuch\": No such file or directory"},
        {"chown to an unknown user", "kivchown", {"nosuchuser", "H:dst/a"}, "trusted", 90,
         "kivchown: cannot modify file attribute of \"dst/a\": the server may not know the user \"nosuchuser\""},
        {"rename of a missing file", "kivmv", {"H:dst/nosuch", ":dst/x"}, "trusted", 90,
         "kivmv: cannot rename file \"dst/nosuch\" to \"dst/x\": No such file or directory"},
        {"rename into a missing directory", "kivmv", {"H:dst/a", ":dst/none/x"}, "trusted", 90,
         "kivmv: cannot rename file \"dst/a\" to \"dst/none/x\": No such file or directory"},
        {"a link over an existing file", "kivln", {"-s", "H:a", ":dst/a"}, "trusted", 1,
         "kivln: File already exists \"dst/a\""},
        {"an untrusted server certificate", "kivpwd", {"H:"}, "untrusted", 79,
         "kivpwd: Key exchange required: the server certificate could not be verified (unable to get local issuer "
         "certificate); see CACertificateFile"},
        {"an untrusted WSS certificate", "kivpwd", {"--wss", "H:"}, "tcp-only", 71,
         "the server certificate could not be verified (unable to get local issuer certificate); see "
         "WSSCACertificateFile"},
        {"kivsync to an untrusted server", "kivsync", {"-a", "src/", "H:dst/"}, "untrusted", 4,
         "kivsync: Key exchange required: the server certificate could not be verified (unable to get local "
         "issuer certificate); see CACertificateFile"},
        {"kivsync outside the area", "kivsync", {"-a", "src/", "H:/etc/kiv-nowhere/"}, "trusted", 23,
         "kivsync: Permission denied out of server document area \"/etc/kiv-nowhere/\""},
    };
    kiv_testing::TestServerProcess server("requested", area, users, 1000, serverOptions());
    const std::map<std::string, std::string> configurations = {
        {"trusted", trusted}, {"untrusted", untrusted}, {"tcp-only", tcpTrustedOnly}};
    for (const FailureCase& c : cases) {
        std::vector<std::string> arguments = {"--config-file=" + configurations.at(c.configuration)};
        for (std::string argument : c.arguments) {
            if (argument.rfind("H:", 0) == 0) argument = "alice@127.0.0.1:" + argument.substr(2);
            if (argument == "alice@127.0.0.1:") argument = "alice@127.0.0.1";
            arguments.push_back(argument);
        }
        const Outcome outcome = kiv_testing::chattr_program::runProgram(kiv_testing::programPaths().at(c.program), c.program, work,
                                                                        arguments, environment(server));
        EXPECT_EQ(outcome.status, c.status) << c.label << "\n" << outcome.err;
        EXPECT_NE(outcome.err.find(c.line), std::string::npos) << c.label << "\n" << outcome.err;
    }
}

// A local copy's refusals of its destination name it with the system's reason; one the user may not
// enter was reported as a missing file, without a name.
TEST_F(RemoteUse, LocalDestinationFailuresNameTheDestination) {
    tmp.write("work/file", "x\n");
    struct Case {
        const char* label;
        std::string destination;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"a file", "file/", "kivsync: File is not directory \"file/\": Not a directory"},
        {"under a missing directory", "none/deeper", "kivsync: No such file or directory \"none/deeper\""},
    };
    for (const Case& c : cases) {
        const Outcome outcome = kiv_testing::chattr_program::runProgram(
            KIVSYNC_PROGRAM, "kivsync", work, {"--config-file=" + untrusted, "-a", "src/", c.destination});
        EXPECT_EQ(outcome.status, 23) << c.label << "\n" << outcome.err;
        EXPECT_NE(outcome.err.find(c.line), std::string::npos) << c.label << "\n" << outcome.err;
    }
    const kiv_testing::HomelessUser* user = kiv_testing::HomelessUser::get();
    if (user == nullptr) GTEST_SKIP() << "a destination closed to its user needs another user: run as root";
    fs::create_directories(work + "/locked");
    user->own(work, tmp.path());
    ::chown((work + "/locked").c_str(), 0, 0);
    ::chmod((work + "/locked").c_str(), 0700);
    const pid_t pid = kiv_testing::chattr_program::startProgram(
        KIVSYNC_PROGRAM, "kivsync", work, {"--config-file=" + untrusted, "-a", "src/", "locked/x/"}, {}, "", user->uid);
    const Outcome outcome = kiv_testing::chattr_program::finishProgram(pid, work);
    EXPECT_EQ(outcome.status, 23) << outcome.err;
    EXPECT_NE(outcome.err.find("kivsync: Permission denied \"locked/x/\""), std::string::npos) << outcome.err;
}

// A directory source without -r is named as rsync names it, and the run still succeeds; --quiet
// silences the line.
TEST_F(RemoteUse, ADirectorySourceWithoutRecursionIsNamed) {
    struct Case {
        std::vector<std::string> arguments;
        std::string out;
    };
    const std::vector<Case> cases = {
        {{"src", "copy/"}, "skipping directory src\n"},
        {{"src/", "copy/"}, "skipping directory .\n"},
        {{"-v", "src", "copy/"}, "skipping directory src\n"},
        {{"-q", "src", "copy/"}, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"--config-file=" + untrusted};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const Outcome outcome = kiv_testing::chattr_program::runProgram(KIVSYNC_PROGRAM, "kivsync", work, arguments);
        EXPECT_EQ(outcome.status, 0) << c.arguments.front() << "\n" << outcome.err;
        EXPECT_NE(outcome.out.find(c.out), std::string::npos) << c.arguments.front() << "\n" << outcome.out;
        if (c.out.empty()) {
            EXPECT_EQ(outcome.out.find("skipping"), std::string::npos) << outcome.out;
        }
        EXPECT_FALSE(fs::exists(work + "/copy/a"));
    }
}

// kiv-ls of a path that is not there fails and names it; an existing one keeps its plain success.
TEST_F(RemoteUse, ListingAMissingPathFailsAndNamesIt) {
    tmp.write("area/dst/a", "x\n");
    kiv_testing::TestServerProcess server("requested", area, users, 1000, serverOptions());
    const Outcome missing = kiv_testing::chattr_program::runProgram(
        KIV_LS_PROGRAM, "kiv-ls", work, {"--config-file=" + trusted, "alice@127.0.0.1:nosuch"}, environment(server));
    EXPECT_EQ(missing.status, 90) << missing.out << missing.err;
    // A failure, not listing: on standard error, so that standard output holds the listing alone.
    EXPECT_EQ(missing.err, "kiv-ls: cannot access \"nosuch\": No such file or directory\n");
    EXPECT_EQ(missing.out.find("cannot access"), std::string::npos) << missing.out;
    const Outcome present = kiv_testing::chattr_program::runProgram(
        KIV_LS_PROGRAM, "kiv-ls", work, {"--config-file=" + trusted, "alice@127.0.0.1:dst/a"}, environment(server));
    EXPECT_EQ(present.status, 0) << present.out << present.err;
    EXPECT_NE(present.out.find("ExitCode : 0"), std::string::npos) << present.out;
    EXPECT_EQ(present.out.find("cannot access"), std::string::npos) << present.out;
}

// With a key login, $(kivpwd H) holds the directory alone: the key's notice goes to standard error.
TEST_F(RemoteUse, KivpwdWritesOnlyTheDirectoryToStandardOutput) {
    fs::create_directories(area + "/.kiv");
    const std::string key = tmp.file("id_ed25519");
    ASSERT_EQ(std::system(("ssh-keygen -q -t ed25519 -N '' -f " + key + " >/dev/null 2>&1").c_str()), 0);
    const std::string authorized = area + "/.kiv/authorized_keys";
    tmp.write("area/.kiv/authorized_keys", kiv_testing::TempDir::read(key + ".pub"));
    ::chmod(authorized.c_str(), 0600);
    const std::string configuration = tmp.write("key.conf", "CACertificateFile " + keys.caCertificate +
                                                                "\nIdentityFile " + key + "\n");
    kiv_testing::TestServerProcess server("requested", area, users, 1000, serverOptions());
    auto variables = environment(server);
    variables.erase(variables.begin() + 2);  // no password: the key alone logs in
    const Outcome outcome = kiv_testing::chattr_program::runProgram(
        KIVPWD_PROGRAM, "kivpwd", work, {"--config-file=" + configuration, "alice@127.0.0.1"}, variables);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    std::string shown = outcome.out;
    while (!shown.empty() && shown.back() == '\n') shown.pop_back();
    EXPECT_EQ(shown, fs::canonical(area).string());
    EXPECT_NE(outcome.err.find("Authenticating with a key of " + key), std::string::npos) << outcome.err;
}

// A directory of its own for one run, so that what the run leaves there is its own.
std::string freshDirectory(kiv_testing::TempDir& tmp, const std::string& name) {
    const std::string dir = tmp.file(name);
    fs::create_directories(dir);
    return dir;
}

// The names a run left in its directory, without the test's own capture files.
std::vector<std::string> leftIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name != "stdout.txt" && name != "stderr.txt" && name != "src") names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The README's sentences on the login name, the records a run leaves, --kiv-out, the statistics
// row, a push stopped by SIGTERM, the EXIT line and the default ports, each as it runs.
TEST_F(RemoteUse, TheReadmeClaimsHold) {
    kiv_testing::TestServerProcess server("requested", area, users, 1000, serverOptions());
    const auto variables = environment(server);
    auto in = [&](const std::string& dir, const char* program, std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "--config-file=" + trusted);
        return kiv_testing::chattr_program::runProgram(kiv_testing::programPaths().at(program), program, dir, arguments, variables);
    };

    // Without USER@ the login is USER's, or LOGNAME's; with both empty the name is asked on the
    // terminal, and a failed login names the login tried.
    auto unnamed = variables;
    unnamed.insert(unnamed.end(), {{"USER", ""}, {"LOGNAME", ""}});
    for (const std::string name : {"alice", "bob"}) {
        SCOPED_TRACE(name);
        kiv_testing::TerminalRun run(KIVPWD_PROGRAM, "kivpwd", work, {"--config-file=" + trusted, "127.0.0.1"},
                                     unnamed);
        ASSERT_TRUE(run.waitFor("Login as:")) << run.screen();
        run.type(name + "\n");
        const int status = run.finish();
        if (name == "alice") {
            EXPECT_EQ(status, 0) << run.screen();
            EXPECT_NE(run.screen().find(fs::canonical(area).string()), std::string::npos) << run.screen();
        } else {
            EXPECT_EQ(status, 72) << run.screen();
            EXPECT_NE(run.screen().find("kivpwd: Authentication failed for bob@127.0.0.1"), std::string::npos)
                << run.screen();
        }
    }

    using Names = std::pair<std::string, std::string>;
    for (const auto& [variable, other] : {Names {"USER", "LOGNAME"}, Names {"LOGNAME", "USER"}}) {
        SCOPED_TRACE(variable);
        auto named = variables;
        named.insert(named.end(), {{variable, "bob"}, {other, ""}});
        kiv_testing::TerminalRun run(KIVPWD_PROGRAM, "kivpwd", work, {"--config-file=" + trusted, "127.0.0.1"},
                                     named);
        EXPECT_EQ(run.finish(), 72) << run.screen();
        EXPECT_EQ(run.screen().find("Login as:"), std::string::npos) << run.screen();
        EXPECT_NE(run.screen().find("kivpwd: Authentication failed for bob@127.0.0.1"), std::string::npos)
            << run.screen();
    }

    // A local copy leaves the record and the log, no statistics; a run against a server its row too.
    const std::string local = freshDirectory(tmp, "local");
    tmp.write("local/src/a", "a\n");
    EXPECT_EQ(in(local, "kivsync", {"-a", "src/", "copy/"}).status, 0);
    EXPECT_EQ(leftIn(local), (std::vector<std::string> {".kiv.diag", ".kiv.out", "copy"}));
    const std::string pushed = freshDirectory(tmp, "pushed");
    tmp.write("pushed/src/a", "a\n");
    EXPECT_EQ(in(pushed, "kivsync", {"-a", "src/", "alice@127.0.0.1:dst/pushed/"}).status, 0);
    EXPECT_EQ(leftIn(pushed), (std::vector<std::string> {".kiv.diag", ".kiv.out", ".kiv.statistics.application"}));
    // --kiv-stat-log-file=PATH puts the row in PATH.application: a header and one row.
    const std::string counted = freshDirectory(tmp, "counted");
    tmp.write("counted/src/a", "a\n");
    EXPECT_EQ(in(counted, "kivsync", {"--kiv-stat-log-file=stats", "-a", "src/", "alice@127.0.0.1:dst/c/"}).status, 0);
    EXPECT_EQ(leftIn(counted), (std::vector<std::string> {".kiv.diag", ".kiv.out", "stats.application"}));
    const std::string rows = kiv_testing::TempDir::read(counted + "/stats.application");
    EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 2) << rows;
    EXPECT_NE(rows.find(", alice, kivsync"), std::string::npos) << rows;

    // Five single-operation programs take --kiv-out; kivpwd refuses it and always writes .kiv.out.
    tmp.write("area/dst/k", "k\n");
    const std::vector<std::pair<const char*, std::vector<std::string>>> recorded = {
        {"kivchmod", {"644", "alice@127.0.0.1:dst/k"}},
        {"kivchown", {std::to_string(::getuid()), "alice@127.0.0.1:dst/k"}},
        {"kiv-ls", {"alice@127.0.0.1:dst/k"}},
        {"kivln", {"-s", "alice@127.0.0.1:k", ":dst/k.link"}},
        {"kivmv", {"alice@127.0.0.1:dst/k.link", ":dst/k.moved"}},
    };
    for (const auto& [program, arguments] : recorded) {
        SCOPED_TRACE(program);
        const std::string dir = freshDirectory(tmp, std::string("out-") + program);
        std::vector<std::string> all = {"--kiv-out=run.out"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        const Outcome outcome = in(dir, program, all);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_TRUE(fs::exists(dir + "/run.out"));
        EXPECT_FALSE(fs::exists(dir + "/.kiv.out"));
    }
    const std::string pwd = freshDirectory(tmp, "out-kivpwd");
    EXPECT_NE(in(pwd, "kivpwd", {"--kiv-out=run.out", "alice@127.0.0.1"}).status, 0);
    EXPECT_FALSE(fs::exists(pwd + "/run.out"));
    EXPECT_EQ(in(pwd, "kivpwd", {"alice@127.0.0.1"}).status, 0);
    EXPECT_TRUE(fs::exists(pwd + "/.kiv.out"));

    // The EXIT line holds the engine's code, not the status: a run that failed a file says 90 and
    // exits 23; kivchmod exits with the code itself.
    const std::string failed = freshDirectory(tmp, "failed");
    tmp.write("failed/src/a", "a\n");
    EXPECT_EQ(in(failed, "kivsync", {"-a", "src/", "alice@127.0.0.1:/etc/kiv-nowhere/"}).status, 23);
    EXPECT_NE(kiv_testing::TempDir::read(failed + "/.kiv.out").find("EXIT 90 REASON "), std::string::npos);
    const std::string chmodded = freshDirectory(tmp, "chmodded");
    EXPECT_EQ(in(chmodded, "kivchmod", {"644", "alice@127.0.0.1:dst/nosuch"}).status, 90);
    EXPECT_NE(kiv_testing::TempDir::read(chmodded + "/.kiv.out").find("EXIT 90 REASON "), std::string::npos);

    // A push stopped by SIGTERM does not finish the file it is sending: the run ends with the
    // signal's code (EXIT 99, status 255), and nothing of the file is left at the destination.
    const std::string stopped = freshDirectory(tmp, "stopped");
    tmp.write("stopped/src/big", std::string(64 << 20, 'b'));
    const pid_t push = kiv_testing::chattr_program::startProgram(
        KIVSYNC_PROGRAM, "kivsync", stopped,
        {"--config-file=" + trusted, "-a", "--bwlimit=4000", "src/", "alice@127.0.0.1:dst/stopped/"}, variables);
    // Sending once the client has read a part of the file (the serving side writes it unnamed).
    auto bytesRead = [](pid_t pid) {
        std::ifstream io("/proc/" + std::to_string(pid) + "/io");
        std::string key;
        unsigned long long value = 0;
        while (io >> key >> value) {
            if (key == "rchar:") return value;
        }
        return 0ull;
    };
    bool sending = false;
    for (int i = 0; i < 3000 && !sending; ++i) {
        sending = bytesRead(push) > (8ull << 20);
        if (!sending) ::usleep(10000);
    }
    ASSERT_TRUE(sending);
    ::kill(push, SIGTERM);
    const Outcome ended = kiv_testing::chattr_program::finishProgram(push, stopped);
    EXPECT_EQ(ended.status, 255) << ended.err;
    EXPECT_NE(kiv_testing::TempDir::read(stopped + "/.kiv.out").find("EXIT 99 REASON 9FFD"), std::string::npos);
    EXPECT_FALSE(fs::exists(area + "/dst/stopped/big"));

    // Without :PORT the port is the transport's default: 874, 80 with --ws, 443 with --wss.
    const std::vector<std::pair<std::vector<std::string>, std::string>> ports = {
        {{}, "127.0.0.1:874:x/"}, {{"--ws"}, "127.0.0.1:80:x/"}, {{"--wss"}, "127.0.0.1:443:x/"}};
    for (const auto& [transport, operand] : ports) {
        std::vector<std::string> arguments = {"--config-file=" + trusted, "--config-test"};
        arguments.insert(arguments.end(), transport.begin(), transport.end());
        arguments.push_back("src/");
        arguments.push_back("alice@127.0.0.1:x/");
        const Outcome outcome = kiv_testing::chattr_program::runProgram(KIVSYNC_PROGRAM, "kivsync", work, arguments);
        EXPECT_NE(outcome.out.find(" " + operand + "\n"), std::string::npos) << operand << "\n" << outcome.out;
    }
}

}  // namespace

namespace {

// "UID:GID MODE" of an entry (the link itself for a link), "-" when it is not there.
std::string ownerAndMode(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return "-";
    char mode[8];
    std::snprintf(mode, sizeof(mode), "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid) + " " + mode;
}

// Logins that map to system users act with those users' rights on the serving side, and one
// confined to its home does not reach another's: alice is nobody at home in area/alice, bob is
// daemon at home in area/bob, carol maps to no system user and is refused beside them. Each row is
// one run; the entries it names must stand as given after it. The pushed src/a and bob's
// secret.txt are of one size and one modification time: a push over it sends it all the same.
TEST_F(RemoteUse, ALoginActsWithTheRightsOfItsSystemUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: the serving side takes on other users";
    using Ids = kiv_testing::chattr_program::SystemUserIds;
    const auto idsOf = kiv_testing::chattr_program::systemUserIds;
    const Ids nobody = idsOf("nobody");
    const Ids daemon = idsOf("daemon");
    if (!nobody.found || !daemon.found) GTEST_SKIP() << "needs the users nobody and daemon";
    const std::string alice = std::to_string(nobody.uid) + ":" + std::to_string(nobody.gid);
    const std::string bob = std::to_string(daemon.uid) + ":" + std::to_string(daemon.gid);
    // The serving side's users reach their homes through the test's directory.
    ASSERT_EQ(::chmod(tmp.path().c_str(), 0755), 0);
    const std::string& hash = kiv_testing::TEST_SERVER_PASSWORD_DIGEST;
    const std::string mappedUsers =
        tmp.write("mapped-users", "alice:" + hash + ":" + area + "/alice:nobody\nbob:" + hash + ":" + area +
                                      "/bob:daemon\ncarol:" + hash + ":" + area + "/carol\n");
    // What the sources of the pushes hold: a set-user-ID program and a device, both root's.
    ASSERT_EQ(::mknod((work + "/src/dev").c_str(), S_IFCHR | 0644, makedev(1, 1)), 0);
    tmp.write("work/src/prog", "#!/bin/sh\n");
    ASSERT_EQ(::chmod((work + "/src/prog").c_str(), 04755), 0);

    struct Row {
        const char* label;
        bool isolated;  // the area narrows to each login's home
        const char* program;
        // "H:" stands for "LOGIN@127.0.0.1:".
        std::vector<std::string> arguments;
        const char* login;
        int status;
        std::string line;  // standard error holds it
        // "PATH OWNER MODE" under the test's directory, "PATH -" for an entry that is not there.
        std::vector<std::string> after;
    };
    const std::string secret = "area/bob/secret.txt " + bob + " 0600";
    const std::vector<Row> rows = {
        {"a pull of another's file by a relative path", false, "kivsync", {"H:../bob/secret.txt", "got/"}, "alice",
         23, "kivsync: Permission denied", {"work/got/secret.txt -", secret}},
        {"a pull of another's file by its absolute path", false, "kivsync",
         {"H:" + area + "/bob/secret.txt", "got/"}, "alice", 23, "kivsync: Permission denied",
         {"work/got/secret.txt -"}},
        {"a pull of another's files by a wildcard", false, "kivsync", {"H:../bob/*.txt", "got/"}, "alice", 23,
         "kivsync: Permission denied", {"work/got/secret.txt -"}},
        {"a pull through a link of hers", false, "kivsync", {"-L", "H:mine", "got/"}, "alice", 23,
         "kivsync: Permission denied", {"work/got/mine -"}},
        {"a push over another's file", false, "kivsync", {"-aI", "src/a", "H:../bob/secret.txt"}, "alice", 23,
         "Permission denied", {secret}},
        {"a push that would delete another's file", false, "kivsync", {"-r", "--delete", "src/", "H:../bob/"},
         "alice", 23, "cannot delete file: secret.txt", {secret, "area/bob/a -"}},
        {"a mode change of another's file", false, "kivchmod", {"644", "H:../bob/secret.txt"}, "alice", 90,
         "kivchmod: cannot modify file attribute of \"../bob/secret.txt\": Operation not permitted", {secret}},
        {"an owner change of another's file", false, "kivchown", {"nobody", "H:../bob/secret.txt"}, "alice", 90,
         "kivchown: cannot modify file attribute of \"../bob/secret.txt\": Operation not permitted", {secret}},
        {"a rename of another's file", false, "kivmv", {"H:../bob/secret.txt", ":../bob/taken.txt"}, "alice", 90,
         "kivmv: cannot rename file \"../bob/secret.txt\" to \"../bob/taken.txt\": Permission denied",
         {secret, "area/bob/taken.txt -"}},
        // What the login makes is its own; it makes no device and no set-user-ID file of another's.
        {"a push makes files of its own", false, "kivsync", {"-a", "src/", "H:made/"}, "alice", 0, "",
         {"area/alice/made " + alice + " 0755", "area/alice/made/a " + alice + " 0644",
          "area/alice/made/prog " + alice + " 4755", "area/alice/made/dev -"}},
        {"a push into another's home", false, "kivsync", {"-a", "src/", "H:../alice/x/"}, "bob", 23,
         "Permission denied", {"area/alice/x -"}},
        // Sessions over WebSocket share the serving process, which cannot take on one login's user:
        // refused once authenticated, before the operation is set up.
        {"a login with a system user over WebSocket", false, "kivsync", {"--wss", "-a", "src/", "H:made/"}, "alice",
         255, "Application setup failed", {"area/alice/made -"}},
        // Beside logins with system users, one without is refused on every transport rather than
        // left the serving process's own rights.
        {"a push of a login without a system user", false, "kivsync", {"-a", "src/", "H:made/"}, "carol", 255,
         "Application setup failed", {"area/carol/made -"}},
        {"a pull of another's file by a login without a system user", false, "kivsync",
         {"H:../bob/secret.txt", "got/"}, "carol", 255, "Application setup failed", {"work/got/secret.txt -"}},
        {"an owner change by a login without a system user", false, "kivchown", {"nobody", "H:../bob/secret.txt"},
         "carol", 91, "Application setup failed", {secret}},
        {"a login without a system user over WebSocket", false, "kivsync", {"--wss", "-a", "src/", "H:made/"},
         "carol", 255, "Application setup failed", {"area/carol/made -"}},
        // Confined to its home, a login does not reach even what others let everyone read.
        {"an isolated login lists another's home", true, "kiv-ls", {"H:../bob/"}, "alice", 90,
         "Permission denied out of server document area", {}},
        {"an isolated login pulls another's open file", true, "kivsync", {"H:" + area + "/bob/notes.txt", "got/"},
         "alice", 23, "Permission denied out of server document area", {"work/got/notes.txt -"}},
        {"an open file of another's without isolation", false, "kivsync", {"H:../bob/notes.txt", "got/"}, "alice",
         0, "", {"work/got/notes.txt 0:0 0644"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        fs::remove_all(area);
        fs::remove_all(work + "/got");
        for (const char* home : {"alice", "bob", "carol"}) {
            fs::create_directories(area + "/" + home);
            ASSERT_EQ(::chmod((area + "/" + home).c_str(), 0755), 0);
        }
        tmp.write("area/bob/secret.txt", "bob's\n");
        tmp.write("area/bob/notes.txt", "open\n");
        const timespec sameSecond[2] = {{1700000000, 0}, {1700000000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (area + "/bob/secret.txt").c_str(), sameSecond, 0), 0);
        ASSERT_EQ(::utimensat(AT_FDCWD, (work + "/src/a").c_str(), sameSecond, 0), 0);
        ASSERT_EQ(::chmod((area + "/bob/secret.txt").c_str(), 0600), 0);
        ASSERT_EQ(::chmod((area + "/bob/notes.txt").c_str(), 0644), 0);
        ASSERT_EQ(::symlink("../bob/secret.txt", (area + "/alice/mine").c_str()), 0);
        for (const auto& entry : fs::recursive_directory_iterator(area + "/bob")) {
            ASSERT_EQ(::lchown(entry.path().c_str(), daemon.uid, daemon.gid), 0);
        }
        ASSERT_EQ(::lchown((area + "/bob").c_str(), daemon.uid, daemon.gid), 0);
        ASSERT_EQ(::lchown((area + "/alice").c_str(), nobody.uid, nobody.gid), 0);
        ASSERT_EQ(::lchown((area + "/alice/mine").c_str(), nobody.uid, nobody.gid), 0);
        std::vector<std::string> options = serverOptions();
        if (row.isolated) options.push_back("--home-isolation");
        kiv_testing::TestServerProcess server("requested", area, mappedUsers, 1000, options);
        std::vector<std::string> arguments = {"--config-file=" + trusted};
        for (std::string argument : row.arguments) {
            if (argument.rfind("H:", 0) == 0) argument = std::string(row.login) + "@127.0.0.1:" + argument.substr(2);
            arguments.push_back(argument);
        }
        const Outcome outcome = kiv_testing::chattr_program::runProgram(
            kiv_testing::programPaths().at(row.program), row.program, work, arguments, environment(server));
        EXPECT_EQ(outcome.status, row.status) << outcome.out << outcome.err;
        EXPECT_NE(outcome.err.find(row.line), std::string::npos) << outcome.err;
        for (const std::string& expected : row.after) {
            const std::string path = expected.substr(0, expected.find(' '));
            EXPECT_EQ(path + " " + ownerAndMode(tmp.file(path)), expected);
        }
        EXPECT_EQ(kiv_testing::TempDir::read(area + "/bob/secret.txt"), "bob's\n");
    }
}

// A users line whose system user field names no system user refuses the login, as one the user
// database does not know: an empty field, too, is no login with the serving process's rights.
TEST_F(RemoteUse, ALoginWhoseSystemUserFieldNamesNobodyIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: the serving side would act as root";
    const auto daemon = kiv_testing::chattr_program::systemUserIds("daemon");
    if (!daemon.found) GTEST_SKIP() << "needs the user daemon";
    ASSERT_EQ(::chmod(tmp.path().c_str(), 0755), 0);
    const std::string& hash = kiv_testing::TEST_SERVER_PASSWORD_DIGEST;
    struct Row {
        const char* label;
        std::string field;
    };
    const std::vector<Row> rows = {
        {"an empty field", ""},
        {"a misspelt name", "daemonn"},
        {"a leading space", " daemon"},
        {"a carriage return", "daemon\r"},
        {"a bare user id", std::to_string(daemon.uid)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        fs::remove_all(area);
        fs::remove_all(work + "/got");
        fs::create_directories(area + "/frank");
        tmp.write("area/bob/secret.txt", "bob's\n");
        ASSERT_EQ(::chmod((area + "/bob/secret.txt").c_str(), 0600), 0);
        ASSERT_EQ(::lchown((area + "/bob/secret.txt").c_str(), daemon.uid, daemon.gid), 0);
        const std::string lines = tmp.write("frank-users", "frank:" + hash + ":" + area + "/frank:" + row.field + "\n");
        kiv_testing::TestServerProcess server("requested", area, lines, 1000, serverOptions());
        const Outcome outcome = kiv_testing::chattr_program::runProgram(
            KIVSYNC_PROGRAM, "kivsync", work,
            {"--config-file=" + trusted, "frank@127.0.0.1:../bob/secret.txt", "got/"}, environment(server));
        EXPECT_EQ(outcome.status, 255) << outcome.out << outcome.err;
        EXPECT_NE(outcome.err.find("Authentication failed for frank@127.0.0.1"), std::string::npos) << outcome.err;
        EXPECT_FALSE(fs::exists(work + "/got/secret.txt"));
    }
}

// The process that serves a mapped login's connection ends with the serving process, however that
// ends, though the login's system user was taken on; nor does it hold the QwTP listener's port.
TEST_F(RemoteUse, AMappedLoginsProcessEndsWithTheServingProcess) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: the serving side takes on other users";
    const auto nobody = kiv_testing::chattr_program::systemUserIds("nobody");
    if (!nobody.found) GTEST_SKIP() << "needs the user nobody";
    ASSERT_EQ(::chmod(tmp.path().c_str(), 0755), 0);
    const std::string mapped = tmp.write(
        "mapped-users", "alice:" + kiv_testing::TEST_SERVER_PASSWORD_DIGEST + ":" + area + "/alice:nobody\n");
    tmp.write("work/src/big", std::string(32 << 20, 'b'));
    // The socket inodes of the UDP sockets bound to the port.
    auto udpSocketsOn = [](uint16_t port) {
        std::vector<std::string> inodes;
        std::ifstream in("/proc/net/udp");
        std::string line;
        std::getline(in, line);
        char wanted[8];
        std::snprintf(wanted, sizeof(wanted), ":%04X", port);
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
            if (local.size() > 5 && local.substr(local.size() - 5) == wanted) inodes.push_back("socket:[" + inode + "]");
        }
        return inodes;
    };
    auto holds = [](pid_t pid, const std::vector<std::string>& links) {
        const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(fds, error)) {
            const std::string target = fs::read_symlink(entry.path(), error).string();
            if (std::find(links.begin(), links.end(), target) != links.end()) return true;
        }
        return false;
    };
    for (const int signal : {SIGKILL, SIGTERM}) {
        SCOPED_TRACE(signal == SIGKILL ? "killed" : "terminated");
        fs::remove_all(area);
        fs::create_directories(area + "/alice");
        ASSERT_EQ(::chmod((area + "/alice").c_str(), 0755), 0);
        ASSERT_EQ(::lchown((area + "/alice").c_str(), nobody.uid, nobody.gid), 0);
        std::vector<std::string> options = serverOptions();
        options.push_back("--listen=tcp,qwtp");
        kiv_testing::TestServerProcess server("requested", area, mapped, 1000, options);
        const pid_t push = kiv_testing::chattr_program::startProgram(
            KIVSYNC_PROGRAM, "kivsync", work,
            {"--config-file=" + trusted, "-a", "--bwlimit=2000", "src/big", "alice@127.0.0.1:big"}, environment(server));
        // The connection's process, once it has taken on nobody.
        pid_t served = 0;
        for (int i = 0; i < 1000 && served == 0; ++i) {
            const pid_t child = kiv_testing::childProcessOf(server.pid());
            std::istringstream ids(kiv_testing::processStatusField(child, "Uid"));
            uid_t real = 0, effective = 0;
            if (child != 0 && ids >> real >> effective && effective == nobody.uid) served = child;
            if (served == 0) ::usleep(10000);
        }
        ASSERT_NE(served, 0);
        const std::vector<std::string> udp = udpSocketsOn(server.qwtpUdpPort());
        EXPECT_FALSE(udp.empty());
        EXPECT_FALSE(holds(served, udp));
        ::kill(server.pid(), signal);
        server.wait();
        const bool ended = kiv_testing::processGoneWithin(served, 5);
        EXPECT_TRUE(ended);
        if (!ended) ::kill(served, SIGKILL);
        const Outcome outcome = kiv_testing::chattr_program::finishProgram(push, work);
        EXPECT_NE(outcome.status, 0) << outcome.err;
        EXPECT_FALSE(fs::exists(area + "/alice/big"));
    }
}

// The serving side keeps the delayed deletion list of --delete-delay in the login's home, here the
// area: a ".kiv" there that is a link out of the area is not followed, and nothing beside the
// area is written, truncated or removed; the deletions are made all the same.
TEST_F(RemoteUse, TheDelayedDeletionListStaysBeneathTheArea) {
    struct Row {
        const char* label;
        const char* link;  // what area/.kiv links to, nullptr for no .kiv
    };
    const std::vector<Row> rows = {
        {"a link out of the area", "../outside_kiv"},
        {"a link to a directory in the area", "inside"},
        {"no .kiv yet", nullptr},
    };
    const std::string outside = tmp.file("outside_kiv");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        fs::remove_all(area);
        fs::remove_all(outside);
        fs::create_directories(area + "/dd");
        fs::create_directories(area + "/inside");
        tmp.write("area/dd/extra", "gone\n");
        kiv_testing::TestServerProcess server("requested", area, users, 1000, serverOptions());
        const std::string list = ".sync.delayed_delete." + std::to_string(server.pid());
        tmp.write("outside_kiv/" + list, "keep me\n");
        if (row.link != nullptr) {
            ASSERT_EQ(::symlink(row.link, (area + "/.kiv").c_str()), 0);
        }
        const Outcome outcome = kiv_testing::chattr_program::runProgram(
            KIVSYNC_PROGRAM, "kivsync", work, {"--config-file=" + trusted, "-r", "--delete-delay", "src/", "alice@127.0.0.1:dd/"},
            environment(server));
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_FALSE(fs::exists(area + "/dd/extra"));
        EXPECT_TRUE(fs::exists(area + "/dd/a"));
        std::ifstream kept(outside + "/" + list);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep me\n");
        std::error_code error;
        EXPECT_EQ(std::distance(fs::directory_iterator(outside, error), fs::directory_iterator()), 1);
        // Where the list could be kept, it left with the run.
        EXPECT_FALSE(fs::exists(area + "/inside/" + list));
        if (row.link == nullptr) {
            EXPECT_TRUE(fs::is_directory(area + "/.kiv"));
            EXPECT_FALSE(fs::exists(area + "/.kiv/" + list));
        }
    }
}

}  // namespace

namespace {

// A home named in the area but a link out of it (the login may put one at its name) holds no keys
// for the login and is no place to work in: the login is refused alike whatever the link leads
// to, a home with keys, /etc/ssl, /root or nothing, so the answer tells nothing of what is there.
TEST_F(RemoteUse, AHomeThatLeadsOutOfTheAreaIsRefused) {
    const std::string key = tmp.file("id_ed25519");
    ASSERT_EQ(std::system(("ssh-keygen -q -t ed25519 -N '' -f " + key + " >/dev/null 2>&1").c_str()), 0);
    const std::string keyConfiguration =
        tmp.write("key.conf", "CACertificateFile " + keys.caCertificate + "\nIdentityFile " + key + "\n");
    const std::string home = area + "/h";
    const std::string homeUsers = tmp.write("home-users", kiv_testing::testServerUserLine(home));
    const std::string outside = tmp.file("outside_home");
    struct Row {
        const char* label;
        const char* link;  // what h links to, nullptr for h the home itself
    };
    const std::vector<Row> rows = {
        {"the home itself", nullptr},
        {"a link to a home with the keys", "../outside_home"},
        {"a link to /etc/ssl", "/etc/ssl"},
        {"a link to /root", "/root"},
        {"a link to a missing directory", "../no_such_home"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        fs::remove_all(area);
        fs::remove_all(outside);
        const std::string holding = row.link == nullptr ? home : outside;
        fs::create_directories(holding + "/.kiv");
        fs::create_directories(area);
        tmp.write(holding.substr(tmp.path().size() + 1) + "/.kiv/authorized_keys",
                  kiv_testing::TempDir::read(key + ".pub"));
        ASSERT_EQ(::chmod((holding + "/.kiv/authorized_keys").c_str(), 0600), 0);
        tmp.write(holding.substr(tmp.path().size() + 1) + "/secret.txt", "not for the login\n");
        if (row.link != nullptr) {
            ASSERT_EQ(::symlink(row.link, home.c_str()), 0);
        }
        const std::string got = freshDirectory(tmp, std::string("got-") + std::to_string(&row - rows.data()));
        kiv_testing::TestServerProcess server("requested", area, homeUsers, 1000, serverOptions());
        auto keyOnly = environment(server);
        std::erase_if(keyOnly, [](const auto& variable) { return variable.first == "KIV_PASSWORD"; });
        struct Run {
            const char* label;
            const char* program;
            const char* name;
            std::vector<std::string> arguments;
            std::vector<std::pair<std::string, std::string>> variables;
            int refused;  // the program's status for a refused login
        };
        const std::vector<Run> runs = {
            {"kivpwd with the key", KIVPWD_PROGRAM, "kivpwd", {"--config-file=" + keyConfiguration, "alice@127.0.0.1"},
             keyOnly, 72},
            {"kivpwd with the password", KIVPWD_PROGRAM, "kivpwd", {"--config-file=" + trusted, "alice@127.0.0.1"},
             environment(server), 72},
            {"a file relative to the home", KIVSYNC_PROGRAM, "kivsync",
             {"--config-file=" + trusted, "alice@127.0.0.1:secret.txt", got + "/"}, environment(server), 255},
            {"a listing of the home", KIV_LS_PROGRAM, "kiv-ls", {"--config-file=" + trusted, "alice@127.0.0.1:"},
             environment(server), 72},
        };
        for (const Run& run : runs) {
            SCOPED_TRACE(run.label);
            const Outcome outcome =
                kiv_testing::chattr_program::runProgram(run.program, run.name, work, run.arguments, run.variables);
            const std::string said = outcome.out + outcome.err;
            if (row.link == nullptr) {
                EXPECT_EQ(outcome.status, 0) << said;
                continue;
            }
            EXPECT_EQ(outcome.status, run.refused) << said;
            EXPECT_NE(said.find("Authentication failed"), std::string::npos) << said;
            EXPECT_EQ(said.find(row.link[0] == '/' ? row.link : "_home"), std::string::npos) << said;
            EXPECT_EQ(said.find("secret.txt\n"), std::string::npos) << said;
        }
        EXPECT_EQ(fs::exists(got + "/secret.txt"), row.link == nullptr);
    }
}

}  // namespace
