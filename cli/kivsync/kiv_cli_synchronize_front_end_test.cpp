/*
 * Drives the synchronize front end from an argument vector to an exit status, with a scripted
 * command runner and a counting runtime standing in for the transfer library. A test sets the
 * script, calls the fixture's run, and compares the returned status, captured output, requested
 * waits and call counts. The runtime writes a small record file on each acquire, because the rerun
 * logic moves that file aside before it creates the next command. Working directory, HOME, the
 * compatible log and the recorded signal belong to the whole process, so the fixture sets them
 * before a test and restores or clears them afterwards. The exit mapping and the authentication
 * listener are also tested directly, without a run.
 */
#include "cli/kivsync/kiv_cli_synchronize_front_end.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cli/kivsync/kiv_cli_synchronize_command_properties.h"
#include "foundation/rt/exceptions.h"
#include "library/command/kiv_transfer_command_properties.h"
#include "library/mod/kiv_event_apis.h"
#include "runtime/log/kiv_log.h"
#include "runtime/std/kiv_std_signal.h"
#include "testing/cli/common/kiv_cli_utility_test_support.h"
#include "testing/temp_dir.h"
#include "transfer/kivd_transfer_rsync_compatible_log.h"

namespace {

using _kiv::_cli::_common::KivCLIConnectionRecord;
using _kiv::_cli::_common::KivCLILoggingSettings;
using _kiv::_cli::_common::KivCLIRecordSettings;
using _kiv::_cli::_common::KivCLIRuntime;
using _kiv::_cli::_common::KivCLIStartUpSettings;
using _kiv::_cli::kivsync::KivCLISynchronizeCommandProperties;
using _kiv::_cli::kivsync::KivCLISynchronizeCommandRunner;
using _kiv::_cli::kivsync::KivCLISynchronizeFrontEnd;
using _kiv::_cli::kivsync::KivCLITransferAuthenticationEventListener;
using kiv::command::KivTransferCommandProperties;

// The closing line expected with status 1. It is compared as a whole line, so a change in the
// printed protocol number breaks these tests too.
const std::string USAGE = "kivsync error: syntax or usage error (code 1) [protocol=2.4.0]";
// The closing line expected with status 255. Unlike the other summary lines, it carries the client
// version next to the protocol version.
const std::string UNEXPLAINED = "kivsync error: unexplained error (code 255) [client=1.6.2, protocol=2.4.0]";

// Uses lstat, so a symbolic link counts as existing even when its target is gone. Any failure of
// the call reads as absent.
bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// Drops trailing newlines first, since otherwise the text after the last newline would be empty:
// "a\nb\n" is cut to "a\nb" and gives "b". Text of a single line is returned whole, and empty text
// stays empty.
std::string lastLine(const std::string& text) {
    std::string trimmed = text;
    while (!trimmed.empty() && trimmed.back() == '\n') trimmed.pop_back();
    const size_t at = trimmed.rfind('\n');
    return at == std::string::npos ? trimmed : trimmed.substr(at + 1);
}

// Records the library calls. Like the library, a start writes the output record file of the run;
// startUp fails from the given start on (counting from 1, 0 for never).
class RecordingRuntime : public KivCLIRuntime {
public:
    void init() override {}
    void validateDisableOutputLogging(bool, const std::string&) override {}
    // Counts before it writes, so the first start leaves "run 1". The file is opened for
    // appending: a second start without a rename in between would show up as two lines in one
    // file. The stream is a temporary that closes at the end of the statement, so the content is
    // complete before anyone renames the file.
    void acquireRecordContext(const KivCLIRecordSettings& settings) override {
        ++acquired;
        std::ofstream(settings.kivOutGiven ? settings.kivOutPath : ".kiv.out", std::ios::app) << "run " << acquired
                                                                                              << "\n";
    }
    void configureApplicationLogging(const KivCLILoggingSettings&) override {}
    void startUp(const KivCLIStartUpSettings&) override {
        // Compares with the number of acquires, so it relies on acquireRecordContext being called
        // before startUp. With failFrom 2 the first start passes (1 >= 2 is false) and the second
        // throws. The throw comes before the increment, so startUps counts successful starts only
        // and can be compared with cleanUps.
        if (failFrom != 0 && acquired >= failFrom) {
            throw luzo::_rt::LuzoIllegalStateException("kiv::KivLibrary", __LINE__, "no runtime here");
        }
        ++startUps;
    }
    void releaseRecordContext() override { ++released; }
    void cleanUp() override { ++cleanUps; }

    // Set by a test before the run. It is compared with acquired, which goes on counting over
    // several runs of one test unless the runtime is replaced.
    int failFrom = 0;
    int acquired = 0, startUps = 0, released = 0, cleanUps = 0;
};

// Plays (exit code, reason) results one per command; what each creation saw is kept.
class ScriptedRunner : public KivCLISynchronizeCommandRunner {
public:
    // Selects what createCommand throws. The front end is expected to tell the two failures apart
    // by exception type: an illegal argument ends with status 1, a runtime exception with 255.
    enum class Creation { OK, INVALID_INPUT, FAILED };
    struct Result {
        int exitCode;
        uint16_t reason;
    };

    void createCommand(const KivTransferCommandProperties& properties,
                       kiv::evt::session::KivAuthenticationEventListener* authentication,
                       KivCLIConnectionRecord& connection) override {
        // Both throws come before anything is counted or kept, so after a failed creation created
        // is still 0 and listener is still null.
        if (creation == Creation::INVALID_INPUT) throw luzo::_rt::LuzoIllegalArgumentException("cmd", __LINE__, "bad");
        if (creation == Creation::FAILED) throw luzo::_rt::LuzoRuntimeException("cmd", __LINE__, "Internal error.");
        ++created;
        // Looks at the disk at the moment of creation, because the order matters: the old record
        // file must already be moved aside when a rerun's command comes into being.
        previousAtCreation.push_back(exists(".kiv.prev"));
        recursive = properties.isCopyInRecursive();
        preserveModified = properties.isPreserveModified();
        listener = authentication;
        // Reports a connection attempt as a real command would, which gives the front end a host
        // and port to name in its reason line.
        connection.onConnecting("server.example", 874);
    }
    void execute() override {
        if (executeThrows) throw luzo::_rt::LuzoRuntimeException("cmd", __LINE__, "stopped");
    }
    // Answers for the command created last, so the value changes with the next createCommand and
    // not with execute.
    int getExitCode() const override { return current().exitCode; }
    uint16_t getReason() const override { return current().reason; }
    void abortCommand(uint16_t reason) override { aborted = reason; }
    void deleteCommand() override { ++deletions; }

    Creation creation = Creation::OK;
    bool executeThrows = false;
    // Must not be empty: current() indexes from size() - 1, which would wrap around for an empty
    // list. The default lets a test that sets nothing see one successful transfer.
    std::vector<Result> results{{0, 0}};

    int created = 0, deletions = 0;
    // Wider than the 16-bit reason on purpose of range: -1 means no abort and cannot collide with
    // a real reason, not even 0xFFFF.
    int aborted = -1;
    bool recursive = false, preserveModified = false;
    kiv::evt::session::KivAuthenticationEventListener* listener = nullptr;
    std::vector<bool> previousAtCreation;

private:
    // Picks the result by creation count and repeats the last one when the script runs out. With
    // one result and created at 3, index 2 is out of range and result 0 is used, so a single entry
    // describes a failure that never goes away. Before the first creation it gives the first
    // result.
    const Result& current() const {
        const size_t index = static_cast<size_t>(created > 0 ? created - 1 : 0);
        return results[index < results.size() ? index : results.size() - 1];
    }
};

// What a run left behind. The status starts at -1, which none of the tests expects, and argvAfter
// holds the arguments as the front end left them in memory.
struct Outcome {
    int status = -1;
    std::string out, err;
    std::vector<std::string> argvAfter;
    std::vector<uint32_t> sleeps;
};

// Each test runs in a temporary working and home directory, with the compatible log set up as
// a transfer leaves it.
class KivsyncFrontEnd : public kiv_testing::TempDirTest {
protected:
    // Saves the old directory and HOME before changing either, as TearDown needs both. HOME points
    // into the temporary directory so that a lookup below the home directory does not reach the
    // user's own files.
    void SetUp() override {
        // With a null buffer and size 0 the C library allocates the result, which is why it is
        // copied and then freed.
        char* cwd = ::getcwd(nullptr, 0);
        ASSERT_NE(cwd, nullptr);
        cwd_ = cwd;
        std::free(cwd);
        const char* home = std::getenv("HOME");
        if (home != nullptr) home_ = home;
        ASSERT_EQ(::setenv("HOME", tmp.path().c_str(), 1), 0);
        ASSERT_EQ(::chdir(tmp.path().c_str()), 0);
        ASSERT_TRUE(KIVRsyncCompatLogHandlerSetup("", false, 0, 0, false, false));
        // The recorded signal outlives a single front end. One left over from an earlier test
        // could end a rerun loop here before it has begun.
        _kiv_std_signal_manager_clear_recorded_signal();
    }
    void TearDown() override {
        KIVRsyncCompatLogHandlerTeardown();
        KIVLogEnableOutput(0);  // lets go of a record file the reruns opened
        // Forgets a signal a test recorded and puts the default handling back, so that the test
        // process reacts to an interrupt as usual between tests.
        _kiv_std_signal_manager_clear_recorded_signal();
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGTERM, SIG_DFL);
        ASSERT_EQ(::chdir(cwd_.c_str()), 0);
        // home_ is empty both when HOME was unset and when it was set to nothing; either way the
        // variable is removed.
        if (home_.empty()) {
            ::unsetenv("HOME");
        } else {
            ::setenv("HOME", home_.c_str(), 1);
        }
    }

    // Runs the front end on a private, writable copy of the arguments and gathers what can be
    // observed. The copy has to be writable because secret option values are overwritten in place.
    // The optional callback acts while the front end believes it is waiting, which is how a test
    // makes something happen between two commands.
    Outcome run(const std::vector<std::string>& arguments,
                const std::function<void(uint32_t)>& duringSleep = nullptr) {
        std::vector<std::string> all{"kivsync"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<std::vector<char>> storage;
        // Copies the characters and then adds the terminator to the same element. The pointers are
        // taken in a later loop, since adding the terminator may move an element's buffer.
        for (const auto& a : all) storage.emplace_back(a.begin(), a.end()), storage.back().push_back('\0');
        std::vector<char*> argv;
        for (auto& s : storage) argv.push_back(s.data());
        // Ends the vector with a null pointer as the language does for main. The count passed to
        // run does not include it.
        argv.push_back(nullptr);
        Outcome outcome;
        {
            // Declared before the front end and so destroyed after it. The output is read only
            // after finish, inside the block, while the terminal still exists.
            kiv_cli_testing::Terminal terminal;
            // Notes the requested seconds and returns at once, so a test with an interval of two
            // hours takes no time.
            KivCLISynchronizeFrontEnd frontEnd(runner, runtime, [&](uint32_t seconds) {
                outcome.sleeps.push_back(seconds);
                if (duringSleep) duringSleep(seconds);
            });
            outcome.status = frontEnd.run(static_cast<int>(all.size()), argv.data());
            terminal.finish();
            outcome.out = terminal.out;
            outcome.err = terminal.err;
        }
        // Copies by the stored length and not up to the first zero byte. If only the start of a
        // secret were zeroed, the rest would still appear in argvAfter and the search for it would
        // find it.
        for (auto& s : storage) outcome.argvAfter.emplace_back(s.data(), s.size() - 1);
        return outcome;
    }

    // Returns a ready option, so a test can place the configuration inside its argument list. The
    // file has to be written before run is called, which evaluating the argument takes care of.
    std::string conf(const std::string& text) { return "--config-file=" + tmp.write("rerun.conf", text); }

    RecordingRuntime runtime;
    ScriptedRunner runner;

private:
    std::string cwd_;
    std::string home_;
};

// Calls the mapping directly, with no run before it. The reason chooses the first line, while the
// status comes mainly from the exit code: 0xBFFA gives the same reason line with 79 and 181, but
// status 2 and 1. Code 79 also depends on the reason, as 0x9009 turns it into 4. With exit code 0
// the reason is ignored and nothing is printed.
TEST_F(KivsyncFrontEnd, ExitMappingPrintsTheReasonAndTheSummaryLine) {
    struct Case {
        int exitCode;
        uint16_t reason;
        int status;
        std::vector<std::string> lines;
    };
    // Expected for a refused and a busy server, where the reason line names the peer. The line for
    // 0xBFFC does not name it, although the same connection was recorded.
    const std::string host = "connect to host server.example port 874";
    const Case cases[] = {
        {0, 0xA013, 0, {}},
        {0, 0xB002, 0, {}},
        // Skipped by a size limit: nothing failed.
        {21, 0xAFFF, 0, {}},
        // Deletions the --max-delete limit left undone: rsync's own status, no reason line.
        {25, 0x2FFE, 25, {"kivsync error: the --max-delete limit stopped deletions (code 25) [protocol=2.4.0]"}},
        {90, 0xA013, 23,
         {"kivsync: Directories omitted",
          "kivsync error: some files/attrs were not transfered (see previous errors) (code 23) [protocol=2.4.0]"}},
        {99, 0x9FFD, 255, {"kivsync: Application aborted", UNEXPLAINED}},
        {71, 0xB002, 10,
         {"kivsync: " + host + " : Connection refused", "kivsync error: error in socket IO (code 10) [protocol=2.4.0]"}},
        {71, 0xB001, 10,
         {"kivsync: " + host + " : Server busy", "kivsync error: error in socket IO (code 10) [protocol=2.4.0]"}},
        {73, 0xBFFC, 10,
         {"kivsync: Connection unavailable", "kivsync error: error in socket IO (code 10) [protocol=2.4.0]"}},
        {79, 0xBFFA, 2,
         {"kivsync: Protocol version incompatible",
          "kivsync error: incompatible protocol version error (code 2) [protocol=2.4.0]"}},
        {181, 0xBFFA, 1, {"kivsync: Protocol version incompatible", USAGE}},
        {79, 0x9009, 4,
         {"kivsync: Negotiation failed about running configuration",
          "kivsync error: client-server negotiation error (code 4) [protocol=2.4.0]"}},
        {181, 0, 1, {USAGE}},
        {182, 0, 1, {USAGE}},
        {72, 0x9008, 255, {"kivsync: Authentication failed", UNEXPLAINED}},
        {189, 0xB7FF, 255, {"kivsync: Unexplained failure (B7FF)", UNEXPLAINED}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.exitCode) + "/" + std::to_string(c.reason));
        // A new front end per case, so no connection record carries over. The sleep function may
        // be null here because the mapping does not wait.
        KivCLISynchronizeFrontEnd frontEnd(runner, runtime, nullptr);
        frontEnd.getConnectionRecord().onConnecting("server.example", 874);
        kiv_cli_testing::Terminal terminal;
        EXPECT_EQ(frontEnd.toRsyncExitCodeLogging(c.exitCode, c.reason), c.status);
        terminal.finish();
        // Built as the full text of standard error, so an extra line fails the case as well. An
        // empty list demands complete silence.
        std::string expected;
        for (const std::string& line : c.lines) expected += line + "\n";
        EXPECT_EQ(terminal.err, expected);
        EXPECT_EQ(terminal.out, "");
    }
}

// Checks that a reason is not said twice. When the transfer has already logged an entry with its
// error, only the summary follows; when no entry was logged, the front end has to print the reason
// itself or the user would see none.
TEST_F(KivsyncFrontEnd, ExitLeavesOutAReasonTheTransferNamedButNotOneNothingNamed) {
    const std::string summary =
        "kivsync error: some files/attrs were not transfered (see previous errors) (code 23) [protocol=2.4.0]";
    struct Case {
        uint16_t reason;
        bool entryNamed;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {0xA003, true, {"kivsync: Permission denied \"a\"", summary}},
        {0xB802, true, {"kivsync: Operation not permitted \"a\"", summary}},
        // The run ended before any entry was named (a destination it may not list): the reason is all there is.
        {0xA003, false, {"kivsync: Permission denied", summary}},
        {0xA00C, false, {"kivsync: cannot delete file", summary}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.reason) + (c.entryNamed ? " named" : " unnamed"));
        // Sets the log up again for each case, so that an entry logged in one case is not taken
        // for an entry of the next.
        ASSERT_TRUE(KIVRsyncCompatLogHandlerSetup("", false, 0, 0, false, false));
        KivCLISynchronizeFrontEnd frontEnd(runner, runtime, nullptr);
        kiv_cli_testing::Terminal terminal;
        if (c.entryNamed) {
            // Here the test itself writes the first expected line, playing the transfer, and the
            // front end must add just the summary. In the unnamed cases the first line has to come
            // from the front end.
            _KIV_RsyncCompatLog(0, 0, 0, "%s", c.lines.front().c_str());
        }
        EXPECT_EQ(frontEnd.toRsyncExitCodeLogging(90, c.reason), 23);
        terminal.finish();
        std::string expected;
        for (const std::string& line : c.lines) expected += line + "\n";
        EXPECT_EQ(terminal.err, expected);
    }
}

TEST_F(KivsyncFrontEnd, EarlyEndsAndRefusals) {
    const std::string unknown = tmp.write("unknown.conf", "NoSuchKey 1\n");
    const std::string list = tmp.write("list", "a\n");
    struct Case {
        std::vector<std::string> arguments;
        int status;
        // Searched for as a part of standard error, so it may be a fragment such as ": [200] ..."
        // without its beginning. Empty means that only the status and the last line are checked.
        std::string errorLine;  // a line stderr holds
        std::string last;       // stderr's last line
    };
    const Case cases[] = {
        {{}, 1, "kivsync: missing operands of sources and destination", USAGE},
        {{"src/"}, 1, "kivsync: missing destination operand after 'src/'", USAGE},
        {{"--no-such-option", "src/", "dst/"}, 1, "", USAGE},
        {{"-s", "src/", "dst/"}, 1, "", USAGE},
        {{"-8", "src/", "dst/"}, 1, "", USAGE},
        {{"--max-size=lots", "src/", "dst/"}, 1, "kivsync: --max-size=lots: not a size", USAGE},
        {{"--compress-level=99", "src/", "dst/"}, 1, "kivsync: --compress-level=99: not a number from -1 to 9", USAGE},
        {{"-@", "abc", "src/", "dst/"},
         1,
         "kivsync: --modify-window=abc: not a number of seconds from 0 to 2147483647",
         USAGE},
        {{"-f", "merge rules", "src/", "dst/"},
         1,
         "kivsync: --filter 'merge rules': rules read from a file are not supported here; use --exclude-from or "
         "--include-from",
         USAGE},
        {{"--config-file=" + unknown, "src/", "dst/"},
         1,
         unknown + ": [052] Configuration file parse error in line 1 : ",
         USAGE},
        {{"--config-file=" + tmp.file("none.conf"), "src/", "dst/"},
         1,
         ": [200] Specified config file does not exist.",
         USAGE},
        {{"h1:src/", "h2:dst/"}, 1, "kivsync: The source and destination cannot both be remote.", USAGE},
        {{"-a", "--files-from=" + list, "--no-d", "--delete", "src/", "dst/"},
         1,
         "kivsync: --delete does not work without --recursive (-r) or --dirs (-d).",
         USAGE},
        {{"--delete", "src/", "dst/"},
         1,
         "kivsync: --delete does not work without --recursive (-r) or --dirs (-d).",
         USAGE},
        {{"-a", "--exclude-from=" + tmp.file("no-rules"), "src/", "dst/"},
         1,
         "kivsync: failed to open exclude file " + tmp.file("no-rules") + ": No such file or directory",
         USAGE},
        {{"-a", "--include-from=" + tmp.file("no-rules"), "src/", "dst/"},
         1,
         "kivsync: failed to open include file " + tmp.file("no-rules") + ": No such file or directory",
         USAGE},
        {{"-a", "src/", "rsync://127.0.0.1:1/x/"},
         1,
         "kivsync: invalid destination path : 'rsync://127.0.0.1:1/x/': the rsync:// URL form is not supported; "
         "use [USER@]HOST[:PORT]:PATH",
         USAGE},
        {{"-a", "RSYNC://h/x/", "dst/"},
         1,
         "kivsync: invalid source path : 'RSYNC://h/x/': the rsync:// URL form is not supported; use "
         "[USER@]HOST[:PORT]:PATH",
         USAGE},
        {{"-a", "--files-from=" + tmp.file("no-list"), "src/", "dst/"},
         1,
         "kivsync: failed to open files-from file " + tmp.file("no-list") + ": No such file or directory",
         USAGE},
        {{"-a", "--files-from=" + tmp.path(), "src/", "dst/"},
         1,
         "kivsync: failed to open files-from file " + tmp.path() + ": Is a directory",
         USAGE},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const auto& a : c.arguments) joined += " " + a;
        SCOPED_TRACE(joined);
        ScriptedRunner fresh;
        // The runner belongs to the fixture and is shared by all cases; assigning a fresh one sets
        // its counters back, so the check for no creation speaks of this case alone.
        runner = fresh;
        const Outcome outcome = run(c.arguments);
        EXPECT_EQ(outcome.status, c.status);
        if (!c.errorLine.empty()) {
            EXPECT_NE(outcome.err.find(c.errorLine), std::string::npos) << outcome.err;
        }
        EXPECT_EQ(lastLine(outcome.err), c.last);
        EXPECT_EQ(runner.created, 0);
    }
    // The path is relative to the temporary working directory. A refused run must not have made
    // the destination directory either.
    EXPECT_FALSE(exists("dst"));
}

TEST_F(KivsyncFrontEnd, HelpTexts) {
    // The newline is the one the front end adds when it prints the text.
    const std::string brief = KivCLISynchronizeCommandProperties::getHelpText(false) + "\n";
    const std::string detailed = KivCLISynchronizeCommandProperties::getHelpText(true) + "\n";
    ASSERT_NE(brief, detailed);
    struct Case {
        std::vector<std::string> arguments;
        // A reference, so the two texts above have to outlive the table.
        const std::string& text;
    };
    // The option -h stands for help only when nothing else is asked for. Giving it or --help twice
    // selects the detailed text, whether as -hh or as two words.
    const Case cases[] = {
        {{"-h"}, brief},
        {{"--human-readable"}, brief},
        {{"--help"}, brief},
        {{"-hh"}, detailed},
        {{"--help", "--help"}, detailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        const Outcome outcome = run(c.arguments);
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.out, c.text);
    }
    // -h with operands is a transfer with human-readable numbers.
    EXPECT_EQ(run({"-h", "src/", "dst/"}).status, 0);
    // The runner is not reset between the runs of this test, so a count of one also proves that
    // none of the help runs created a command.
    EXPECT_EQ(runner.created, 1);
}

TEST_F(KivsyncFrontEnd, RunsOneTransferAndCleansUpOnce) {
    const Outcome outcome = run({"-a", "--password=hunter2", "--access-hash=abcdef", "src/", "dst/"});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(runner.created, 1);
    EXPECT_EQ(runner.deletions, 1);
    EXPECT_TRUE(runner.recursive);
    EXPECT_TRUE(runner.preserveModified);
    EXPECT_NE(runner.listener, nullptr);
    EXPECT_EQ(runtime.startUps, 1);
    EXPECT_EQ(runtime.cleanUps, 1);
    // A lower bound only: releasing the record context more than once is allowed, whereas the
    // clean-up must happen exactly once.
    EXPECT_GE(runtime.released, 1);
    // No byte of a secret value stays in the argument vector.
    for (const std::string& argument : outcome.argvAfter) {
        EXPECT_EQ(argument.find("hunter2"), std::string::npos) << argument;
        EXPECT_EQ(argument.find("abcdef"), std::string::npos) << argument;
    }
    // The other arguments must survive the overwriting. Index 0 is the program name, 2 and 3 hold
    // the two secrets, and so "src/" is at 4.
    EXPECT_EQ(outcome.argvAfter[1], "-a");
    EXPECT_EQ(outcome.argvAfter[4], "src/");
}

// Names this machine does not know would leave the files with their ids, unsaid; a serving side
// knows its own users, so a push names none of them.
TEST_F(KivsyncFrontEnd, UnknownMappedNamesAreNamedAndTheRunGoesOn) {
    const std::string nobody = "kiv-no-such-name-3f9a";
    struct Case {
        std::vector<std::string> arguments;
        std::string err;
    };
    // A name is reported once per option, however often it occurs: --chown has it as user and
    // group, --usermap in two rules, and each yields one line. Known names and plain numbers such
    // as 4711 yield none. The last case is a push, where the same unknown name passes without a
    // word.
    const Case cases[] = {
        {{"-a", "--chown=" + nobody + ":" + nobody, "src/", "dst/"},
         "Unknown --chown name on receiver: " + nobody + "\n"},
        {{"-a", "--usermap=*:" + nobody + ",0:" + nobody + ",1:root,2:4711", "--groupmap=*:" + nobody, "src/",
          "dst/"},
         "Unknown --usermap name on receiver: " + nobody + "\nUnknown --groupmap name on receiver: " + nobody + "\n"},
        {{"-a", "--chown=root:0", "src/", "dst/"}, ""},
        {{"-a", "--chown=" + nobody, "src/", "host.example.com:dst/"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[1]);
        ScriptedRunner fresh;
        runner = fresh;
        const Outcome outcome = run(c.arguments);
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.err, c.err);
        EXPECT_EQ(runner.created, 1);
    }
}

TEST_F(KivsyncFrontEnd, CommandFailuresEndTheLoop) {
    struct Case {
        ScriptedRunner::Creation creation;
        bool executeThrows;
        int status;
        std::string line;
        int aborted;
    };
    // A creation that fails ends as a setup failure and has no command to abort, hence -1. An
    // exception from execute ends as a partial transfer, status 23, after the command was aborted
    // with 0xFFFF.
    const Case cases[] = {
        {ScriptedRunner::Creation::INVALID_INPUT, false, 1, "kivsync: application setup failed : Invalid input", -1},
        {ScriptedRunner::Creation::FAILED, false, 255, "kivsync: application setup failed", -1},
        {ScriptedRunner::Creation::OK, true, 23, "kivsync: application unexpectedly stopped", 0xFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ScriptedRunner fresh;
        runner = fresh;
        // The script is set after the reset above; in the other order the assignment would wipe it
        // out.
        runner.creation = c.creation;
        runner.executeThrows = c.executeThrows;
        const Outcome outcome = run({"--auto-rerun", "-a", "src/", "dst/"});
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_NE(outcome.err.find(c.line + "\n"), std::string::npos) << outcome.err;
        EXPECT_EQ(runner.aborted, c.aborted);
    }
    // The runtime is not reset in this test, so this compares the totals of all three runs: a
    // start is cleaned up on each of the failure paths.
    EXPECT_EQ(runtime.cleanUps, runtime.startUps);
}

// The retry counts of the "Retrying" notices on standard error, in order (the log's copies of
// them go to standard output here).
std::vector<int> retriesShown(const std::string& err) {
    std::vector<int> shown;
    const std::string mark = "Retrying by --auto-rerun (retries=";
    for (size_t at = err.find(mark); at != std::string::npos; at = err.find(mark, at + 1)) {
        shown.push_back(std::atoi(err.c_str() + at + mark.size()));
    }
    return shown;
}

// Checks what counts against AutoRerunTrials. An unavailable connection uses up a trial; a busy or
// refusing server is tried again without using one.
TEST_F(KivsyncFrontEnd, OnlyUnavailableConnectionsUseUpTrials) {
    using Result = ScriptedRunner::Result;
    struct Case {
        const char* name;
        std::vector<Result> results;
        std::string trials;
        int commands;
        int status;
        std::vector<int> retries;
    };
    // With one trial and the results busy, busy, unavailable, unavailable, the first two reruns
    // show 0, the third shows 1, and the fourth command fails with no trial left: four commands,
    // status 10. Zero trials turn reruns off altogether, for a busy server too. The single result
    // of the first case repeats for all three commands.
    const Case cases[] = {
        {"unavailable connections", {{73, 0xBFFC}}, "2", 3, 10, {1, 2}},
        {"a busy server is waited out", {{71, 0xB001}, {71, 0xB001}, {73, 0xBFFC}, {73, 0xBFFC}}, "1", 4, 10,
         {0, 0, 1}},
        {"a refusing server is waited out", {{71, 0xB002}, {71, 0xB002}, {71, 0xB002}, {0, 0}}, "1", 4, 0, {0, 0, 0}},
        {"no trials", {{73, 0xBFFC}}, "0", 1, 10, {}},
        {"no trials for a busy server either", {{71, 0xB001}}, "0", 1, 10, {}},
        {"not a network failure: never rerun", {{90, 0xA001}}, "2", 1, 23, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedRunner fresh;
        runner = fresh;
        RecordingRuntime freshRuntime;
        // Sets the counts back, so that starts and clean-ups can be compared with the number of
        // commands of this case.
        runtime = freshRuntime;
        runner.results = c.results;
        const Outcome outcome =
            run({"--auto-rerun", conf("AutoRerunTrials " + c.trials + "\nAutoRerunTrialInterval 0\n"), "src/", "dst/"});
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(runner.created, c.commands);
        // Notices, not results: on standard error.
        EXPECT_EQ(retriesShown(outcome.err), c.retries) << outcome.err;
        if (!c.retries.empty()) {
            EXPECT_NE(outcome.err.find("max=" + c.trials + ") ..."), std::string::npos) << outcome.err;
        }
        EXPECT_EQ(outcome.err.find("Waiting"), std::string::npos);
        // One wait before each rerun and none after the last command. The sleep function is called
        // even for an interval of 0; just the "Waiting" notice is left out.
        EXPECT_EQ(outcome.sleeps, std::vector<uint32_t>(static_cast<size_t>(c.commands - 1), 0u));
        // The record file moved aside before every rerun, and each start was cleaned up once.
        std::vector<bool> previous(static_cast<size_t>(c.commands), true);
        // The first command must find no .kiv.prev. The cases share one working directory, so this
        // holds only because both record files are removed at the end of the loop body.
        previous[0] = false;
        EXPECT_EQ(runner.previousAtCreation, previous);
        EXPECT_EQ(runtime.startUps, c.commands);
        EXPECT_EQ(runtime.cleanUps, c.commands);
        ::unlink(".kiv.prev");
        ::unlink(".kiv.out");
    }
}

TEST_F(KivsyncFrontEnd, UnlimitedReruns) {
    // The notices follow as 0, 0, 1, 1: the unavailable connection in third place raises the
    // count, and the refusing server after it leaves the count as it is. Five results mean five
    // commands and four waits.
    runner.results = {{71, 0xB001}, {71, 0xB001}, {73, 0xBFFC}, {71, 0xB002}, {0, 0}};
    const Outcome outcome = run({"--auto-rerun", conf("AutoRerunTrials -1\nAutoRerunTrialInterval 7200\n"), "src/", "dst/"});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(runner.created, 5);
    EXPECT_NE(outcome.err.find("Retrying by --auto-rerun (retries=1, max=unlimited) ..."), std::string::npos);
    EXPECT_EQ(retriesShown(outcome.err), (std::vector<int> {0, 0, 1, 1})) << outcome.err;
    EXPECT_NE(outcome.err.find("Waiting for starting a retry by --auto-rerun about 7200 seconds ..."),
              std::string::npos);
    EXPECT_EQ(outcome.sleeps, std::vector<uint32_t>(4, 7200u));
    // The warning about resuming huge files comes with unlimited trials and no resumable writes, on
    // standard error with the other notices.
    EXPECT_NE(outcome.err.find("You might encounter cyclic re-running"), std::string::npos);
}

TEST_F(KivsyncFrontEnd, ARunRecordedElsewhereIsNotRerun) {
    // The second result is a success, so a rerun by mistake would show as status 0 instead of 10.
    runner.results = {{73, 0xBFFC}, {0, 0}};
    const Outcome outcome =
        run({"--auto-rerun", "--kiv-out=run.out", conf("AutoRerunTrials 3\nAutoRerunTrialInterval 0\n"), "src/", "dst/"});
    // The working directory holds no .kiv.out to resume from: the last run's status stands.
    EXPECT_EQ(outcome.status, 10);
    EXPECT_EQ(runner.created, 1);
    EXPECT_NE(outcome.err.find("kivsync: .kiv.out dose not exist or could not rename the .kiv.out to .kiv.in to "
                               "setup an auto resuming.\n"),
              std::string::npos)
        << outcome.err;
    // One line means one start, and the content shows that the user's own record file was left in
    // place and not moved aside.
    EXPECT_EQ(kiv_testing::TempDir::read(tmp.file("run.out")), "run 1\n");
    EXPECT_FALSE(exists("run.out.prev"));
    EXPECT_FALSE(exists(".kiv.prev"));
}

TEST_F(KivsyncFrontEnd, RerunStopsWithoutARecordFileOrARuntime) {
    runner.results = {{73, 0xBFFC}};
    // The record file went elsewhere: nothing to resume from.
    runtime.failFrom = 0;
    {
        // Counts the acquire but writes no file, so the rename before the rerun has nothing to
        // move. The test cannot use the fixture's run for this: run is bound to the member
        // runtime, and assigning this type to it would lose the override.
        struct NoRecordRuntime : RecordingRuntime {
            void acquireRecordContext(const KivCLIRecordSettings&) override { ++acquired; }
        } quiet;
        kiv_cli_testing::Terminal terminal;
        KivCLISynchronizeFrontEnd frontEnd(runner, quiet, [](uint32_t) {});
        std::vector<std::string> words{"kivsync", "--auto-rerun", conf("AutoRerunTrials 2\nAutoRerunTrialInterval 0\n"),
                                       "src/", "dst/"};
        std::vector<char*> argv;
        // The pointers lead into the strings themselves, so the list must not be changed once they
        // are taken.
        for (auto& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        // The status is that of the last command that ran, not one for the failed preparation of
        // the rerun.
        EXPECT_EQ(frontEnd.run(static_cast<int>(words.size()), argv.data()), 10);
        terminal.finish();
        EXPECT_NE(terminal.err.find("kivsync: .kiv.out dose not exist or could not rename the .kiv.out to .kiv.in to "
                                    "setup an auto resuming.\n"),
                  std::string::npos);
        EXPECT_EQ(runner.created, 1);
        EXPECT_EQ(quiet.cleanUps, 1);
    }
    // The second start fails: the loop ends, and no clean-up follows a start that did not happen.
    ScriptedRunner fresh;
    runner = fresh;
    runner.results = {{73, 0xBFFC}};
    // The first half used its own runtime, so acquired is still 0 here: the start of the run is
    // number 1 and succeeds, the start for the rerun is number 2 and throws.
    runtime.failFrom = 2;
    const Outcome outcome = run({"--auto-rerun", conf("AutoRerunTrials 2\nAutoRerunTrialInterval 0\n"), "src/", "dst/"});
    EXPECT_EQ(outcome.status, 10);
    EXPECT_NE(outcome.err.find("kivsync: runtime setup failed: "), std::string::npos);
    EXPECT_EQ(runner.created, 1);
    EXPECT_EQ(runtime.startUps, 1);
    EXPECT_EQ(runtime.cleanUps, 1);
}

TEST_F(KivsyncFrontEnd, SignalDuringTheWaitEndsTheLoop) {
    runner.results = {{73, 0xBFFC}};
    // The signal is recorded from inside the wait, with one command finished and the next not yet
    // created. The loop has to look for it after waiting. The status then is that of an aborted
    // run, 255, and no longer the 10 of the failed connection.
    const Outcome outcome =
        run({"--auto-rerun", conf("AutoRerunTrials -1\nAutoRerunTrialInterval 30\n"), "--inplace", "src/", "dst/"},
            [](uint32_t) { _kiv_std_signal_manager_record_signal(SIGINT); });
    EXPECT_EQ(outcome.status, 255);
    EXPECT_EQ(runner.created, 1);
    EXPECT_EQ(outcome.sleeps, std::vector<uint32_t>{30u});
    EXPECT_NE(outcome.err.find("kivsync: Application aborted\n" + UNEXPLAINED), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.out.find("Retrying"), std::string::npos);
    EXPECT_EQ(outcome.out.find("You might encounter"), std::string::npos);
}

TEST_F(KivsyncFrontEnd, ChecksBeforeTheTransfer) {
    // One listed MM32 is enough for the refusal together with -c, even though XXH3 is listed
    // beside it.
    const std::string deprecated = tmp.write("digest.conf", "AcceptableDigestMethod MM32 XXH3\n");
    const Outcome checksum = run({"-c", "--config-file=" + deprecated, "src/", "dst/"});
    EXPECT_EQ(checksum.status, 1);
    EXPECT_NE(checksum.err.find("kivsync: MM32 or MM128 digest algorithms are found with --checksum option."),
              std::string::npos)
        << checksum.err;
    // Refused for the combination: --ignore-times with a trial count of -1. The check runs before
    // any transfer, so no result has to be scripted.
    const Outcome unlimited = run({"--auto-rerun", "-I", conf("AutoRerunTrials -1\n"), "src/", "dst/"});
    EXPECT_EQ(unlimited.status, 1);
    EXPECT_NE(unlimited.err.find("kivsync: you cannot use --auto-rerun with --ignore-times and unlimited trials set "
                                 "on AutoRerunTrials\n"),
              std::string::npos);
    // Covers both runs, since the runner is not reset between them.
    EXPECT_EQ(runner.created, 0);
}

TEST(KivsyncAuthenticationListener, KeepsTheLoginForTheRerun) {
    // The listener keeps plain pointers to both objects and owns neither, so they are held here
    // for the length of the test.
    std::unique_ptr<KivCLISynchronizeCommandProperties> options(KivCLISynchronizeCommandProperties::createInstance());
    std::unique_ptr<KivTransferCommandProperties> properties(KivTransferCommandProperties::createInstance());
    kiv::_mod::evt::KivAuthenticationEventAPI event;
    event.setValues("server", "alice", "s3cret", 0);

    // Without --auto-rerun nothing is kept.
    KivCLITransferAuthenticationEventListener(properties.get(), options.get()).authenticationCompleted(event);
    EXPECT_EQ(properties->getUsername(), "");

    // Switches the option on in the same object. The listener consults the options it was given,
    // and without this one a login is not stored.
    options->update("auto-rerun", nullptr);
    KivCLITransferAuthenticationEventListener listener(properties.get(), options.get());
    listener.authenticationCompleted(event);
    EXPECT_EQ(properties->getUsername(), "alice");
    EXPECT_EQ(properties->getPassphrase(), "s3cret");

    kiv::_mod::evt::KivAuthenticationEventAPI anonymous;
    anonymous.setValues("server", "", nullptr, 0);
    // An empty user name leaves the stored login alone, so a login without a name does not wipe
    // out what a rerun needs.
    listener.authenticationCompleted(anonymous);
    EXPECT_EQ(properties->getUsername(), "alice");

    kiv::_mod::evt::KivAuthenticationEventAPI withoutPassphrase;
    withoutPassphrase.setValues("server", "bob", nullptr, 0);
    listener.authenticationCompleted(withoutPassphrase);
    // A login without a pass phrase replaces the name and clears the stored pass phrase. Were the
    // old one kept, a rerun would pair bob with the pass phrase of alice.
    EXPECT_EQ(properties->getUsername(), "bob");
    EXPECT_EQ(properties->getPassphrase(), "");

    // No properties: nothing to write to.
    KivCLITransferAuthenticationEventListener(nullptr, options.get()).authenticationCompleted(event);
}

}  // namespace
