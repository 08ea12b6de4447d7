// What a user reads names what it is about: a bad value in the environment or on the command line
// is refused or warned about by its name, a failure names the operand, option or directory it
// concerns, and a notice goes to standard error. One row per case, run as the user runs it, against
// the test serving process where the case is remote; and progress that reaches a pipe while a file
// is on its way.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "testing/temp_dir.h"
#include "tests/kiv_change_attribute_program_test_support.h"
#include "tests/kiv_program_paths.h"
#include "tests/kiv_terminal_run.h"
#include "tests/kiv_test_server_process.h"

namespace {

namespace fs = std::filesystem;
using kiv_testing::chattr_program::Outcome;
using Environment = std::vector<std::pair<std::string, std::string>>;

std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

constexpr const char* PORT_TAIL = ": not a port number (a plain decimal from 0 to 65535)";
constexpr const char* PROGRESS2_NOTICE =
    "'ahead-listing' will be performed in deepest way for kivsync's --progress2 option.";

// One run. In the arguments "H:" stands for "alice@127.0.0.1:" and "H" for "alice@127.0.0.1";
// WORK for the working directory and {port} for the serving process's TCP port.
struct LineRow {
    const char* label;
    const char* program;
    std::vector<std::string> arguments;
    // Replaces the run's variables of the same names; an empty value unsets KIV_PASSWORD.
    Environment environment;
    // Standard input's text; none (/dev/null) when empty.
    std::string input;
    int status;
    // The first line on standard error, exactly; empty for none.
    std::string line;
    // A text standard output must not hold.
    std::string notOnOut = std::string();
    // Only where the serving side can be refused a directory (as another user).
    bool needsRefusal = false;
};

std::string expanded(const std::string& text, const std::string& work, uint16_t port = 0) {
    std::string out = text;
    const std::string shownPort = std::to_string(port);
    for (size_t at = out.find("{port}"); at != std::string::npos; at = out.find("{port}", at + shownPort.size())) {
        out.replace(at, 6, shownPort);
    }
    for (size_t at = out.find("WORK"); at != std::string::npos; at = out.find("WORK", at + work.size())) {
        out.replace(at, 4, work);
    }
    if (out == "H") return "alice@127.0.0.1";
    if (out.rfind("H:", 0) == 0) out = "alice@127.0.0.1:" + out.substr(2);
    return out;
}

// The document area served over TCP as another user where the test runs as root (as itself
// otherwise), the login alice (s3cret), and a client configuration trusting the server.
class NamedLines : public kiv_testing::TempDirTest {
protected:
    void SetUp() override {
        area = tmp.file("area");
        work = tmp.file("work");
        fs::create_directories(area + "/dst");
        fs::create_directories(area + "/pub/lockdir");
        fs::create_directories(work + "/src");
        tmp.write("work/src/a", "a\n");
        tmp.write("work/plain", "p\n");
        fs::create_directories(work + "/there");
        tmp.write("area/pub/lockdir/x", "x\n");
        keys = kiv_testing::makeTestServerKeys(tmp);
        users = tmp.write("users", kiv_testing::testServerUserLine(area));
        trusted = tmp.write("trusted.conf", "CACertificateFile " + keys.caCertificate + "\n");
        user = kiv_testing::HomelessUser::get();
        if (user != nullptr) user->own(tmp.path(), tmp.path());
        // After the area was handed over: the serving user may not list it.
        ::chmod((area + "/pub/lockdir").c_str(), 0);
    }
    void TearDown() override { ::chmod((area + "/pub/lockdir").c_str(), 0755); }
    std::unique_ptr<kiv_testing::TestServerProcess> serve() const {
        return std::make_unique<kiv_testing::TestServerProcess>(
            "requested", area, users, 1000, keys.arguments(), user != nullptr ? user->uid : 0,
            user != nullptr ? user->gid : 0, tmp.path());
    }
    // The serving user cannot list a directory of mode 0 unless it is root.
    bool refusesDirectories() const { return user != nullptr || ::geteuid() != 0; }

    std::string area, work, users, trusted;
    kiv_testing::TestServerKeys keys;
    const kiv_testing::HomelessUser* user = nullptr;
};

TEST_F(NamedLines, EachLineNamesWhatItIsAbout) {
    const std::string tail = PORT_TAIL;
    const std::vector<LineRow> rows = {
        // A port in the environment that is no port: refused by name where the run would use it.
        {"KIV_TCP_PORT=abc", "kivpwd", {"H"}, {{"KIV_TCP_PORT", "abc"}}, "", 181, "kivpwd: KIV_TCP_PORT=abc" + tail},
        {"KIV_TCP_PORT=99999 in a push", "kivsync", {"-a", "src/", "H:dst/"}, {{"KIV_TCP_PORT", "99999"}}, "", 1,
         "kivsync: KIV_TCP_PORT=99999" + tail},
        {"KIV_WS_PORT=8o", "kivpwd", {"--ws", "H"}, {{"KIV_WS_PORT", "8o"}}, "", 181, "kivpwd: KIV_WS_PORT=8o" + tail},
        {"KIV_WSS_PORT=70000", "kiv-ls", {"--wss", "H:x"}, {{"KIV_WSS_PORT", "70000"}}, "", 181,
         "kiv-ls: KIV_WSS_PORT=70000" + tail},
        {"a local copy takes no port", "kivsync", {"-a", "src/", "copy/"}, {{"KIV_TCP_PORT", "abc"}}, "", 0, ""},
        {"a push naming its port takes none", "kivsync", {"-a", "src/", "H:{port}:dst/"}, {{"KIV_TCP_PORT", "abc"}}, "",
         0, ""},
        // A text after the host that is no port.
        {"kivpwd H:abc", "kivpwd", {"H:abc"}, {}, "", 181, "kivpwd: invalid host and port : 'alice@127.0.0.1:abc'"},
        // Log files that cannot be written are said, as the record file is; the run goes on.
        {"an unwritable statistics log", "kivsync", {"-a", "--kiv-stat-log-file=WORK/plain/dir/x", "src/", "H:dst/"},
         {}, "", 0,
         "kivsync: failed to open statistics log file WORK/plain/dir/x: Not a directory; no statistics are recorded"},
        {"an unwritable diagnostic log", "kivsync", {"-a", "--kiv-diag=WORK/none/d", "src/", "copy/"}, {}, "", 0,
         "kivsync: failed to open diagnostic log file WORK/none/d: No such file or directory; no diagnostic lines "
         "are written"},
        // The password on a pipe is read; without one nobody is asked.
        {"a password on standard input", "kivpwd", {"H"}, {{"KIV_PASSWORD", ""}}, "s3cret\n", 0, ""},
        {"nothing on standard input", "kivpwd", {"H"}, {{"KIV_PASSWORD", ""}}, "", 72,
         "kivpwd: Authentication failed: no terminal to ask for alice@127.0.0.1's password; set KIV_PASSWORD"},
        {"a list on standard input is no password", "kivsync", {"-a", "--files-from=-", "src/", "H:dst/"},
         {{"KIV_PASSWORD", ""}}, "a\n", 255,
         "kivsync: Authentication failed: no terminal to ask for alice@127.0.0.1's password; set KIV_PASSWORD"},
        // Refusals of the command line name their cause (rsync's words where it has the case).
        {"one operand", "kivsync", {"src/"}, {}, "", 1, "kivsync: missing destination operand after 'src/'"},
        {"both ends remote", "kivsync", {"-a", "H:dst/", "H:x/"}, {}, "", 1,
         "kivsync: The source and destination cannot both be remote."},
        {"--delete without -r", "kivsync", {"--delete", "src/", "copy/"}, {}, "", 1,
         "kivsync: --delete does not work without --recursive (-r) or --dirs (-d)."},
        {"a missing --exclude-from list", "kivsync", {"-a", "--exclude-from=nosuch.txt", "src/", "copy/"}, {}, "", 1,
         "kivsync: failed to open exclude file nosuch.txt: No such file or directory"},
        {"an rsync:// URL", "kivsync", {"-a", "src/", "rsync://127.0.0.1:1/x/"}, {}, "", 1,
         "kivsync: invalid destination path : 'rsync://127.0.0.1:1/x/': the rsync:// URL form is not supported; use "
         "[USER@]HOST[:PORT]:PATH"},
        {"a missing local --temp-dir", "kivsync", {"-a", "--temp-dir=WORK/none", "src/", "copy/"}, {}, "", 1,
         "kivsync: The temp-dir does not exist: WORK/none"},
        // A relative one lies in the destination directory; in one the run is to make it may come to be.
        {"a missing relative --temp-dir", "kivsync", {"-a", "--temp-dir=none", "src/", "there/"}, {}, "", 1,
         "kivsync: The temp-dir does not exist: none"},
        {"--temp-dir=. in a new destination", "kivsync", {"-a", "--temp-dir=.", "src/", "copy/"}, {}, "", 0, ""},
        // The server's refusals name what the client sent.
        {"a pushed --temp-dir outside the area", "kivsync", {"-a", "--temp-dir=/", "src/", "H:dst/"}, {}, "", 23,
         "kivsync: Permission denied out of server document area for --temp-dir \"/\""},
        {"a push below a missing directory", "kivsync", {"-a", "src/", "H:nodir/."}, {}, "", 23,
         "kivsync: No such file or directory \"nodir/.\""},
        {"an unreadable served directory", "kivsync", {"-a", "H:pub/", "got/"}, {}, "", 23,
         "kivsync: Permission denied \"pub/lockdir\"", "", true},
        // A notice is no result: on standard error.
        {"--info=progress2's notice", "kivsync", {"-a", "--info=progress2", "src/", "copy/"}, {}, "", 0,
         PROGRESS2_NOTICE, PROGRESS2_NOTICE},
    };
    const std::unique_ptr<kiv_testing::TestServerProcess> server = serve();
    for (const LineRow& row : rows) {
        SCOPED_TRACE(row.label);
        if (row.needsRefusal && !refusesDirectories()) continue;
        std::vector<std::string> arguments = {"--config-file=" + trusted};
        for (const std::string& argument : row.arguments) {
            arguments.push_back(expanded(argument, work, server->port()));
        }
        Environment environment = {
            {"KIV_TCP_PORT", std::to_string(server->port())}, {"KIV_PASSWORD", "s3cret"}, {"SSH_AUTH_SOCK", ""}};
        std::vector<std::string> removed;
        for (const auto& [name, value] : row.environment) {
            for (auto& variable : environment) {
                if (variable.first == name) variable.second = value;
            }
            if (name == "KIV_PASSWORD" && value.empty()) removed.push_back(name);
            if (name != "KIV_TCP_PORT" && name != "KIV_PASSWORD") environment.emplace_back(name, value);
        }
        for (const std::string& gone : removed) {
            std::erase_if(environment, [&](const auto& variable) { return variable.first == gone; });
        }
        const Outcome outcome = kiv_testing::chattr_program::finishProgram(
            kiv_testing::chattr_program::startProgram(kiv_testing::programPaths().at(row.program), row.program, work,
                                                      arguments, environment, row.input),
            work);
        EXPECT_EQ(outcome.status, row.status) << outcome.err;
        EXPECT_EQ(firstLine(outcome.err), expanded(row.line, work)) << outcome.err;
        if (!row.notOnOut.empty()) {
            EXPECT_EQ(outcome.out.find(row.notOnOut), std::string::npos) << outcome.out;
        }
        fs::remove_all(work + "/copy");
        fs::remove_all(work + "/got");
    }
}

// The output of a run read through a pipe while it runs, until its end or a bound.
struct PipedRun {
    std::string out;
    std::string seenWhenPercent;  // what had arrived when the first "%" came
    int status = -1;
};

PipedRun runThroughAPipe(const char* path, const std::string& name, const std::string& dir,
                         const std::vector<std::string>& arguments) {
    PipedRun run;
    kiv_testing::chattr_program::ProgramLaunch launch(name, arguments, {{"HOME", dir}});
    const std::string errPath = dir + "/stderr.txt";
    int out[2];
    if (::pipe(out) != 0) return run;
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = ::open("/dev/null", O_RDONLY);
        if (::chdir(dir.c_str()) != 0 || err < 0 || in < 0) ::_exit(250);
        ::dup2(out[1], 1);
        ::dup2(err, 2);
        ::dup2(in, 0);
        ::close(out[0]);
        ::execve(path, launch.argv.data(), launch.envp.data());
        ::_exit(252);
    }
    ::close(out[1]);
    // A generous bound: the run takes a few seconds; a stuck one fails the test instead of hanging it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    char buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd ready{out[0], POLLIN, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
        if (polled < 0 && errno == EINTR) continue;
        if (polled <= 0) break;
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        run.out.append(buffer, static_cast<size_t>(n));
        if (run.seenWhenPercent.empty() && run.out.find('%') != std::string::npos) run.seenWhenPercent = run.out;
    }
    ::close(out[0]);
    if (pid > 0) {
        if (std::chrono::steady_clock::now() >= deadline) ::kill(pid, SIGKILL);
        int status = 0;
        if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    }
    return run;
}

// --progress into a pipe or file shows how far a file has come while it is on its way, as on a
// terminal: a slowed copy of a few MiB shows a frame below 100% before its last line.
TEST(ProgressThroughAPipe, AFrameArrivesWhileTheFileIsOnItsWay) {
    kiv_testing::TempDir tmp;
    fs::create_directories(tmp.file("big"));
    {
        std::ofstream file(tmp.file("big/big.bin"), std::ios::binary);
        std::string block(1 << 16, '\0');
        for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 131) & 0xFF);
        for (int i = 0; i < 32; ++i) file << block;  // 2 MiB
    }
    const PipedRun run = runThroughAPipe(KIVSYNC_PROGRAM, "kivsync", tmp.path(),
                                         {"-a", "--progress", "--bwlimit=512K", "big/", "dst/"});
    EXPECT_EQ(run.status, 0) << kiv_testing::TempDir::read(tmp.file("stderr.txt"));
    ASSERT_FALSE(run.seenWhenPercent.empty()) << run.out;
    // The first frame, as it arrived: the file was not done yet.
    const std::string& early = run.seenWhenPercent;
    const size_t percent = early.find('%');
    const size_t start = early.find_last_of(" \r\n", percent - 1) + 1;
    EXPECT_NE(early.substr(start, percent - start), "100") << early;
    EXPECT_NE(run.out.find("2,097,152 100%"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.back(), '\n') << run.out;
}

}  // namespace
