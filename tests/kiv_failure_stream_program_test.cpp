// Whole programs as a user meets their failures: each failure said once with its cause, in one
// form; notices on standard error and results alone on standard output; nothing the user typed
// or a name from a file or a peer reaching the terminal raw. Against the test serving process,
// which serves as another user where the test may switch users, so that it can be refused files.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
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

std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// Raw C0, DEL or C1 bytes (UTF-8 U+0080 to U+009F) other than line ends: what a terminal acts on.
bool holdsRawControls(const std::string& text) {
    for (size_t at = 0; at < text.size(); ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if ((byte < 0x20 && byte != '\n' && byte != '\t') || byte == 0x7F) return true;
        if (byte == 0xC2 && at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) <= 0x9F &&
            static_cast<unsigned char>(text[at + 1]) >= 0x80) {
            return true;
        }
    }
    return false;
}

// The document area served over TCP as another user where the test runs as root (as itself
// otherwise), the login alice (s3cret), and a client configuration trusting the server.
class FailureStreams : public kiv_testing::TempDirTest {
protected:
    void SetUp() override {
        area = tmp.file("area");
        work = tmp.file("work");
        fs::create_directories(area + "/dst");
        fs::create_directories(work + "/src");
        tmp.write("work/src/a", "a\n");
        tmp.write("area/dst/a", "a\n");
        keys = kiv_testing::makeTestServerKeys(tmp);
        users = tmp.write("users", kiv_testing::testServerUserLine(area));
        trusted = tmp.write("trusted.conf", "CACertificateFile " + keys.caCertificate + "\n");
        user = kiv_testing::HomelessUser::get();
        if (user != nullptr) user->own(tmp.path(), tmp.path());
        // Made after the area was handed over: the serving user may neither read nor write them.
        tmp.write("area/secret.txt", "s\n");
        ::chmod((area + "/secret.txt").c_str(), 0);
        fs::create_directories(area + "/closed");
        if (user == nullptr) ::chmod((area + "/closed").c_str(), 0555);
    }
    std::unique_ptr<kiv_testing::TestServerProcess> serve() const {
        return std::make_unique<kiv_testing::TestServerProcess>(
            "requested", area, users, 1000, keys.arguments(), user != nullptr ? user->uid : 0,
            user != nullptr ? user->gid : 0, tmp.path());
    }
    std::vector<std::pair<std::string, std::string>> environment(const kiv_testing::TestServerProcess& server) const {
        return {{"KIV_TCP_PORT", std::to_string(server.port())}, {"KIV_PASSWORD", "s3cret"}, {"SSH_AUTH_SOCK", ""}};
    }

    std::string area, work, users, trusted;
    kiv_testing::TestServerKeys keys;
    const kiv_testing::HomelessUser* user = nullptr;
};

struct FailureCase {
    const char* label;
    const char* program;
    // "H:" stands for "alice@127.0.0.1:", "WORK" for the working directory.
    std::vector<std::string> arguments;
    // The first line on standard error, exactly (the program named as run).
    std::string line;
    // Standard output, exactly: empty for a failure.
    std::string out;
    int status;
    // A text standard error must not hold: the cause said a second time, bare.
    std::string absent;
};

std::string expanded(const std::string& text, const std::string& work) {
    std::string out = text;
    for (size_t at = out.find("WORK"); at != std::string::npos; at = out.find("WORK", at + work.size())) {
        out.replace(at, 4, work);
    }
    if (out.rfind("H:", 0) == 0) out = "alice@127.0.0.1:" + out.substr(2);
    if (out == "alice@127.0.0.1:") out = "alice@127.0.0.1";
    return out;
}

TEST_F(FailureStreams, EachFailureIsSaidOnceOnStandardErrorWithItsCause) {
    tmp.write("work/rules", "- ok\n- k[\x1b[31m\n");
    const std::string served = fs::canonical(area).string();
    const std::vector<FailureCase> cases = {
        // Causes, once, in one form.
        {"a file the serving side cannot read", "kivsync", {"-a", "H:secret.txt", "got/"},
         "kivsync: Permission denied \"secret.txt\"", "", 23, "kivsync: cannot read file"},
        {"a missing source", "kivsync", {"-a", "nosuch", "got/"}, "kivsync: No such file or directory \"WORK/nosuch\"",
         "", 23, "kivsync: No such file or directory\n"},
        {"a missing served source", "kivsync", {"-a", "H:nosuch", "got/"},
         "kivsync: No such file or directory \"nosuch\"", "", 23, "kivsync: No such file or directory\n"},
        {"a pull into a missing directory", "kivsync", {"-a", "H:dst/", "none/deeper/"},
         "kivsync: No such file or directory \"none/deeper/\"", "", 23, "kivsync: No such file or directory\n"},
        {"a link in a directory the serving user may not write", "kivln", {"-s", "H:x", ":closed/x.link"},
         "kivln: cannot create link \"closed/x.link\" to \"x\": Permission denied", "", 90, ""},
        {"a rename into a missing directory", "kivmv", {"H:dst/a", ":dst/none/x"},
         "kivmv: cannot rename file \"dst/a\" to \"dst/none/x\": No such file or directory", "", 90, ""},
        // Notices on standard error, results alone on standard output.
        {"--multi-run's notice", "kivpwd", {"--multi-run=mr", "H:"}, "Logging on multi-running is configured (ID=",
         served + "\n\n", 0, ""},
        {"kiv-ls of a missing path", "kiv-ls", {"H:nosuch"}, "kiv-ls: cannot access \"nosuch\": No such file or directory",
         "kiv-ls starts :\n\nExitCode : 2\n", 90, ""},
        {"--auto-rerun's warning", "kivsync", {"--auto-rerun", "-a", "src/", "copy/"},
         "You might encounter cyclic re-running on huge files since resuming partial files is disabled.", "", 0, ""},
        // What the user typed comes back escaped.
        {"an unknown option", "kivsync", {"--x\x1b[31my", "src/", "copy/"},
         "kivsync: unrecognized option '--x\\x1b[31my'", "", 1, ""},
        {"an unknown option with a C1 control", "kivchmod", {"--\xc2\x9bx", "644", "H:dst/a"},
         "kivchmod: unrecognized option '--\\xc2\\x9bx'", "", 181, ""},
        {"a refused pattern", "kivsync", {"-a", "--exclude=k[\x1b[31m", "src/", "copy/"},
         "kivsync: --exclude: invalid pattern \"k[\\x1b[31m\"", "", 1, ""},
        {"a missing --files-from list", "kivsync", {"-a", "--files-from=li\x1bst", "src/", "copy/"},
         "kivsync: failed to open files-from file li\\x1bst: No such file or directory", "", 1, ""},
        {"a refused line of an --exclude-from file", "kivsync", {"-a", "--exclude-from=rules", "src/", "copy/"},
         "kivsync: --exclude-from rules: \"exclude k[\\x1b[31m\": invalid rule or pattern", "", 1, ""},
    };
    const std::unique_ptr<kiv_testing::TestServerProcess> server = serve();
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<std::string> arguments = {"--config-file=" + trusted};
        for (const std::string& argument : c.arguments) arguments.push_back(expanded(argument, work));
        const Outcome outcome = kiv_testing::chattr_program::runProgram(kiv_testing::programPaths().at(c.program), c.program, work,
                                                                        arguments, environment(*server));
        EXPECT_EQ(outcome.status, c.status) << outcome.err;
        const std::string line = expanded(c.line, work);
        if (c.line.back() == '(' || c.line.back() == '=') {
            EXPECT_EQ(firstLine(outcome.err).rfind(line, 0), 0u) << outcome.err;
        } else {
            EXPECT_EQ(firstLine(outcome.err), line) << outcome.err;
        }
        EXPECT_EQ(outcome.out, c.out);
        if (!c.absent.empty()) {
            EXPECT_EQ(outcome.err.find(c.absent), std::string::npos) << outcome.err;
        }
        EXPECT_FALSE(holdsRawControls(outcome.err)) << outcome.err;
        fs::remove_all(work + "/got");
        fs::remove_all(work + "/copy");
    }
}

// A run that fails a file and a directory says both in the one form, each once; a write refused
// by a read-only file system says so. As another user, so that the files can be refused.
TEST_F(FailureStreams, OneRunSaysEveryFailedFileInOneForm) {
    if (user == nullptr && ::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    tmp.write("work/src/f1.txt", "f\n");
    fs::create_directories(work + "/src/sub");
    tmp.write("work/src/sub/g", "g\n");
    if (user != nullptr) user->own(work, tmp.path());
    ::chmod((work + "/src/f1.txt").c_str(), 0);
    ::chmod((work + "/src/sub").c_str(), 0);
    const pid_t pid = kiv_testing::chattr_program::startProgram(KIVSYNC_PROGRAM, "kivsync", work,
                                                                 {"-r", "src/", "copy/"}, {}, "",
                                                                 user != nullptr ? user->uid : 0);
    const Outcome outcome = kiv_testing::chattr_program::finishProgram(pid, work);
    ::chmod((work + "/src/sub").c_str(), 0755);
    EXPECT_EQ(outcome.status, 23) << outcome.err;
    EXPECT_NE(outcome.err.find("kivsync: Permission denied \"f1.txt\"\n"), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find("kivsync: Permission denied \"" + work + "/src/sub\"\n"), std::string::npos)
        << outcome.err;
    EXPECT_EQ(outcome.err.find(" failed : "), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.err.find("kivsync: Permission denied\n"), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.out, "");
}

TEST_F(FailureStreams, AReadOnlyFileSystemIsSaidAsSuch) {
    if (::geteuid() != 0 || ::access("/usr/bin/unshare", X_OK) != 0) {
        GTEST_SKIP() << "a read-only mount of its own needs root and unshare";
    }
    fs::create_directories(work + "/ro");
    // The copy runs in a mount namespace of its own, into a read-only file system mounted there.
    const Outcome outcome = kiv_testing::chattr_program::runProgram(
        "/usr/bin/unshare", "unshare", work,
        {"-m", "/bin/sh", "-c", "mount -t tmpfs -o ro none ro || exit 99; exec \"$0\" -a src/ ro/", KIVSYNC_PROGRAM});
    // unshare's own complaint (no namespaces here) or the mount's.
    if (outcome.status == 99 || outcome.err.rfind("unshare:", 0) == 0) {
        GTEST_SKIP() << "no mount here: " << outcome.err;
    }
    EXPECT_EQ(outcome.status, 23) << outcome.err;
    // The file that could not be written, and the destination whose times could not be given.
    EXPECT_NE(outcome.err.find(std::string(KIVSYNC_PROGRAM) + ": Operation not permitted \"a\": Read-only file system\n"),
              std::string::npos)
        << outcome.err;
    EXPECT_NE(outcome.err.find(std::string(KIVSYNC_PROGRAM) +
                               ": cannot modify file attribute \".\": Read-only file system\n"),
              std::string::npos)
        << outcome.err;
    EXPECT_EQ(outcome.out, "");
}

// A name holding a C1 control (U+009B, the 8-bit CSI) is escaped in every name line: -v, -i and
// --out-format=%n, of a local copy, a push and a pull.
TEST_F(FailureStreams, AC1ControlInANameIsEscapedInEveryNameLine) {
    const std::string name = "a\xc2\x9b" "31mb";
    const std::string shown = "a\\xc2\\x9b31mb";
    tmp.write("work/c1/" + name, "c\n");
    tmp.write("area/c1/" + name, "c\n");
    if (user != nullptr) user->own(area, tmp.path());
    const std::unique_ptr<kiv_testing::TestServerProcess> server = serve();
    const std::vector<std::vector<std::string>> lines = {{"-v"}, {"-i"}, {"--out-format=%n"}};
    const std::vector<std::pair<std::string, std::string>> ends = {
        {"c1/", "local"}, {"c1/", "alice@127.0.0.1:pushed"}, {"alice@127.0.0.1:c1/", "pulled"}};
    int n = 0;
    for (const auto& form : lines) {
        for (const auto& [source, destination] : ends) {
            SCOPED_TRACE(form.front() + " " + source + " " + destination);
            std::vector<std::string> arguments = {"--config-file=" + trusted, "-a"};
            arguments.insert(arguments.end(), form.begin(), form.end());
            arguments.push_back(source);
            arguments.push_back(destination + std::to_string(n++) + "/");
            const Outcome outcome = kiv_testing::chattr_program::runProgram(KIVSYNC_PROGRAM, "kivsync", work,
                                                                            arguments, environment(*server));
            EXPECT_EQ(outcome.status, 0) << outcome.err;
            EXPECT_NE(outcome.out.find(shown), std::string::npos) << outcome.out;
            EXPECT_FALSE(holdsRawControls(outcome.out)) << outcome.out;
            EXPECT_FALSE(holdsRawControls(outcome.err)) << outcome.err;
        }
    }
}

}  // namespace
