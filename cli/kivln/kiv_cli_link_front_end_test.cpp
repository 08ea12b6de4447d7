/*
 * Drives kivln's front end from an argument list to its exit status while the command steps are
 * scripted, so no link command of the library runs. ScriptedLinkProgram keeps the real handling of
 * options, operands and configuration, and copies what the command would have received.
 * RecordingRuntime counts the start, release and clean-up of the run time. The cases therefore
 * cover three things: what is refused before a command exists, what reaches the command, and how
 * its outcome becomes a status and a message.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "cli/kivln/kiv_cli_link_program.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/failure_detail.h"
#include "foundation/rt/reasons.h"
#include "testing/cli/common/front/kiv_cli_single_operation_test_support.h"
#include "testing/temp_dir.h"

namespace {

using _kiv::_cli::_common::KivCLIConnectionRecord;
using _kiv::_cli::_common::KivCLIRuntime;
using _kiv::_cli::kivln::KivCLILinkProgram;

using kiv_cli_testing::RecordingRuntime;

// kivln's own part with a scripted command in place of the library's link command.
class ScriptedLinkProgram : public KivCLILinkProgram {
public:
    // Selects how createCommand ends; the two failing values throw different exception types,
    // which the front end maps to different exit statuses.
    enum class Creation { OK, INVALID_INPUT, FAILED };

    // Copies the settings into plain members because the command properties are already gone when
    // a test looks: after a run getCommandProperties() is null. The scripted failures throw first,
    // so in those cases the copies and created keep their initial values.
    void createCommand(KivCLIRuntime&, KivCLIConnectionRecord& connection) override {
        if (creation == Creation::INVALID_INPUT) throw luzo::_rt::LuzoIllegalArgumentException("cmd", __LINE__, "bad");
        if (creation == Creation::FAILED) throw luzo::_rt::LuzoRuntimeException("cmd", __LINE__, "Internal error.");
        const auto* properties = getCommandProperties();
        // A fatal assertion leaves only this function, not the test; created then stays false, and
        // the tests that need a command see that too.
        ASSERT_NE(properties, nullptr);
        host = properties->getHost();
        port = properties->getPort();
        for (uint64_t i = 0; i < properties->getNumberOfTargets(); ++i) targets.push_back(properties->getTarget(i));
        link = properties->getLinkNameOrDirectory();
        force = properties->isForce();
        interactive = properties->isInteractive();
        logical = properties->isLogical();
        physical = properties->isPhysical();
        connection.onConnecting(host, port);
        created = true;
    }
    void execute() override {
        // Counted before the scripted throw, so a run that fails half-way still counts as one
        // execution.
        ++executions;
        if (executeThrows) throw luzo::_rt::LuzoRuntimeException("cmd", __LINE__, "stopped");
    }
    int getExitCode() const override { return exitCode; }
    uint16_t getReason() const override { return reason; }
    void abortCommand(uint16_t r) override { aborted = r; }
    void deleteCommand() override { ++deletions; }

    Creation creation = Creation::OK;
    bool executeThrows = false;
    int exitCode = 0;
    uint16_t reason = 0;

    bool created = false;
    int executions = 0, deletions = 0;
    // Wider than the uint16_t it stores, so that -1 can mean "never aborted" and stay distinct
    // from the reason 0xFFFF, which is kept as 65535.
    int aborted = -1;
    std::string host, link;
    uint16_t port = 0;
    std::vector<std::string> targets;
    bool force = false, interactive = false, logical = false, physical = false;
};

using Outcome = kiv_cli_testing::FrontEndOutcome;

Outcome runWith(ScriptedLinkProgram& program, RecordingRuntime& runtime, const std::vector<std::string>& arguments) {
    return kiv_cli_testing::runFrontEnd(program, runtime, arguments);
}

class KivlnFrontEnd : public kiv_testing::TempDirTest {};

// Covers runs that end before a command is created: bad options and operands give 181, and an
// unusable configuration file gives 182 with its error code in brackets. Missing or mismatching
// operands count as usage errors too, so they need no connection to be noticed.
TEST_F(KivlnFrontEnd, ExitsBeforeTheCommand) {
    const std::string include = tmp.write("include.conf", "Include a b\n");
    const std::string unknown = tmp.write("unknown.conf", "NoSuchKey 1\n");
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string err;  // a part of standard error
    };
    // The operand rows pin down what may be left out. A later path may drop the host, as ":t2"
    // does after "srv:t1", but a user or host that differs from the first target is refused. For
    // example "u@srv:l" after "srv:t1" is an invalid destination, although the host is the same.
    const std::vector<Case> cases = {
        {{"kivln"}, 181, "kivln: missing target operand\n"},
        {{"kivln", "a"}, 181, "kivln: missing destination operand\n"},
        {{"kivln", "--port=70000", "srv:t", ":l"}, 181, "kivln: --port=70000: not a port number\n"},
        {{"kivln", "--run-host-benchmark-categories=cpu"}, 181,
         "kivln: invalid value of option -- run-host-benchmark-categories\n"},
        {{"kivln", "--host"}, 181, ""},
        {{"kivln", "--no-such-option"}, 181, ""},
        {{"kivln", "-x", "srv:t", ":l"}, 181, ""},
        {{"kivln", "--config-file=" + include, "srv:t", ":l"}, 182, "[052]"},
        {{"kivln", "--config-file=" + unknown, "srv:t", ":l"}, 182, "[052]"},
        {{"kivln", "--config-file=" + tmp.file("missing.conf"), "srv:t", ":l"}, 182, "[200]"},
        {{"kivln", "LOCAL:a", ":l"}, 181, "kivln: target path must be written [USER@]HOST[:PORT]:PATH : 'LOCAL:a'\n"},
        {{"kivln", "srv:t1", "dir"}, 181,
         "kivln: destination path must be written :PATH on the host of the target : 'dir'\n"},
        {{"kivln", "srv:t1", "other:l"}, 181,
         "kivln: destination path is on another host than the target : 'other:l'\n"},
        {{"kivln", "srv:t1", "u@srv:l"}, 181, "kivln: invalid destination path : 'u@srv:l'\n"},
        {{"kivln", "srv:t1", ":t2", "u@srv:l"}, 181, "kivln: invalid destination path : 'u@srv:l'\n"},
        {{"kivln", "u@srv:t1", "v@srv:t2", ":l"}, 181, "kivln: invalid target path : 'v@srv:t2'\n"},
        {{"kivln", "srv:t1", ":t2", "LOCAL:t3", ":l"}, 181, "kivln: invalid target path : 'LOCAL:t3'\n"},
    };
    for (const auto& c : cases) {
        ScriptedLinkProgram program;
        RecordingRuntime runtime;
        const Outcome run = runWith(program, runtime, c.arguments);
        // The first row has the program name alone, so there is no argument 1 to use as its label.
        const std::string label = c.arguments.size() > 1 ? c.arguments[1] : c.arguments[0];
        EXPECT_EQ(run.status, c.status) << label << "\n" << run.err;
        // An empty expected text is found at position 0 of any string, so rows with "" check the
        // status only.
        EXPECT_NE(run.err.find(c.err), std::string::npos) << label << "\n" << run.err;
        EXPECT_FALSE(program.created) << label;
        // No clean-up is expected, as these runs stop before there is a command to clean up after.
        EXPECT_EQ(runtime.cleanUps, 0) << label;
    }
}

// Asking for help once gives the short text and asking twice the long one, whether by "-hh" or by
// two "--help". Help wins over "-V" and over operands, and none of these runs may acquire the run
// time.
TEST_F(KivlnFrontEnd, HelpVersionAndOptionNames) {
    struct Case {
        std::vector<std::string> arguments;
        std::string outStart;
        bool longHelp;
    };
    const std::string usage = "Usage: kivln [OPTION]...";
    const std::vector<Case> cases = {
        {{"kivln", "-h"}, usage, false},
        {{"kivln", "-hh"}, usage, true},
        {{"kivln", "--help", "--help"}, usage, true},
        {{"kivln", "-V", "-h"}, usage, false},
        {{"kivln", "-h", "srv:t", ":l"}, usage, false},
        {{"kivln", "-V"}, "kivln client (kivln)", false},
    };
    for (const auto& c : cases) {
        ScriptedLinkProgram program;
        RecordingRuntime runtime;
        const Outcome run = runWith(program, runtime, c.arguments);
        const std::string label = c.arguments[1] + (c.arguments.size() > 2 ? " " + c.arguments[2] : "");
        EXPECT_EQ(run.status, 0) << label;
        // rfind with position 0 can match only at the start, so this tests for a prefix without
        // searching the whole output.
        EXPECT_EQ(run.out.rfind(c.outStart, 0), 0u) << label << "\n" << run.out;
        const bool hasLongPart = run.out.find("QwTP options:") != std::string::npos;
        // The version row prints no usage text, so the question of a long part does not arise for
        // it.
        if (c.outStart == usage) {
            EXPECT_EQ(hasLongPart, c.longHelp) << label;
        }
        EXPECT_EQ(runtime.acquired, 0) << label;
    }
    ScriptedLinkProgram program;
    RecordingRuntime runtime;
    const Outcome run = runWith(program, runtime, {"kivln", "--show-config-options"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("CompressLevel"), std::string::npos);
}

// With --config-test the settings are printed and the run ends with status 0 without creating a
// command. Repeating the option adds detail: the symlink-target rows are absent with one and
// present with three.
TEST_F(KivlnFrontEnd, ConfigurationTestDump) {
    ScriptedLinkProgram once;
    RecordingRuntime runtime;
    const Outcome one = runWith(once, runtime, {"kivln", "--config-test", "srv:t", ":l"});
    EXPECT_EQ(one.status, 0) << one.err;
    // The operand was "srv:t", so the port 874 in the dump is the default filled in.
    EXPECT_NE(one.out.find(" srv:874:t\n"), std::string::npos) << one.out;
    // Neither -L nor -P was given, so physical is on by default and marked as implicit; the second
    // run passes -P and expects the same row without the mark.
    EXPECT_NE(one.out.find(" physical       : enable (implicit)\n"), std::string::npos) << one.out;
    EXPECT_NE(one.out.find(" host           : -\n"), std::string::npos) << one.out;
    EXPECT_EQ(one.out.find("symlink-target-expand-relative :"), std::string::npos) << one.out;
    EXPECT_FALSE(once.created);

    ScriptedLinkProgram thrice;
    const Outcome three =
        runWith(thrice, runtime, {"kivln", "--config-test", "--config-test", "--config-test", "-P", "srv:t", ":l"});
    EXPECT_EQ(three.status, 0) << three.err;
    EXPECT_NE(three.out.find(" physical       : enable\n"), std::string::npos) << three.out;
    EXPECT_NE(three.out.find(" symlink-target-expand-relative : disable\n"
                             " symlink-target-accept-expand-relative : disable\n"),
              std::string::npos)
        << three.out;
}

// Follows options and operands all the way into the command properties. Of two opposing flags the
// last one wins, and the run time must be started, released and cleaned up once for each run.
TEST_F(KivlnFrontEnd, FlagsOperandsAndServerReachTheCommand) {
    struct Case {
        std::vector<std::string> arguments;
        bool force, interactive, logical, physical;
        std::string host;
        // Two values are markers, not ports: 0 expects the default port, and 65535 expects port 0,
        // since 0 itself is already taken.
        uint16_t port;  // 0: the default port
        std::vector<std::string> targets;
        std::string link;
    };
    // In the first row "-f -i" leaves force off and interactive on, and the reversed order in the
    // second row gives the opposite. The last operand is the link name or directory and the ones
    // before it are targets, so "srv:t1 :t2 :dir" yields t1 and t2 with dir. With --host the
    // operands are plain paths without a colon.
    const std::vector<Case> cases = {
        {{"kivln", "-f", "-i", "srv:t1", ":t2", ":dir"}, false, true, false, true, "srv", 0, {"t1", "t2"}, "dir"},
        {{"kivln", "-i", "-f", "srv:t1", ":l"}, true, false, false, true, "srv", 0, {"t1"}, "l"},
        {{"kivln", "-L", "-P", "srv:t1", ":l"}, false, false, false, true, "srv", 0, {"t1"}, "l"},
        {{"kivln", "-I", "srv:t1", ":l"}, false, false, true, false, "srv", 0, {"t1"}, "l"},
        {{"kivln", "-I", "-B", "srv:t1", ":l"}, false, false, false, true, "srv", 0, {"t1"}, "l"},
        {{"kivln", "--host=srv", "t1", "link"}, false, false, false, true, "srv", 0, {"t1"}, "link"},
        {{"kivln", "--host=srv", "--port=2000", "t1", "link"}, false, false, false, true, "srv", 2000, {"t1"}, "link"},
        {{"kivln", "--port=0", "--host=srv", "t1", "link"}, false, false, false, true, "srv", 65535, {"t1"}, "link"},
    };
    for (const auto& c : cases) {
        ScriptedLinkProgram program;
        RecordingRuntime runtime;
        const Outcome run = runWith(program, runtime, c.arguments);
        const std::string label = c.arguments[1] + " " + c.arguments[2];
        // Fatal on purpose: after a failed run the copied members hold only their initial values,
        // and the checks below would add noise.
        ASSERT_EQ(run.status, 0) << label << "\n" << run.err;
        ASSERT_TRUE(program.created) << label;
        EXPECT_EQ(program.force, c.force) << label;
        EXPECT_EQ(program.interactive, c.interactive) << label;
        EXPECT_EQ(program.logical, c.logical) << label;
        EXPECT_EQ(program.physical, c.physical) << label;
        EXPECT_EQ(program.host, c.host) << label;
        // "--port=x" reads as port 0.
        const uint16_t port = c.port == 0 ? program.getOptions()->getDefaultPort() : c.port == 65535 ? 0 : c.port;
        EXPECT_EQ(program.port, port) << label;
        EXPECT_EQ(program.targets, c.targets) << label;
        EXPECT_EQ(program.link, c.link) << label;
        EXPECT_EQ(program.executions, 1) << label;
        EXPECT_EQ(program.deletions, 1) << label;
        // The front end must have called deleteCommandProperties by now; only the copies made in
        // createCommand outlive the run.
        EXPECT_EQ(program.getCommandProperties(), nullptr) << label;
        EXPECT_EQ(runtime.startUps, 1) << label;
        EXPECT_EQ(runtime.released, 1) << label;
        EXPECT_EQ(runtime.cleanUps, 1) << label;
    }
}

// Maps the end of a command to the exit status. A command that ran passes on its own exit code,
// such as 71. An illegal argument during creation gives 181, another creation failure 189, and an
// exception out of execute 90.
TEST_F(KivlnFrontEnd, CommandOutcomes) {
    using Creation = ScriptedLinkProgram::Creation;
    struct Case {
        Creation creation;
        bool executeThrows;
        int exitCode;
        uint16_t reason;
        int status;
        std::string err;
        int aborted;
    };
    // Only the last row expects an abort, with reason 0xFFFF: there the command was created and
    // then threw. When creation itself fails nothing is running, so aborted stays -1.
    const std::vector<Case> cases = {
        {Creation::OK, false, 0, 0, 0, "", -1},
        {Creation::OK, false, 71, 0xB002, 71, "kivln: connect to host srv port 874 : Connection refused\n", -1},
        {Creation::INVALID_INPUT, false, 0, 0, 181, "kivln: application setup failed : Invalid input\n", -1},
        {Creation::FAILED, false, 0, 0, 189, "kivln: application setup failed\n", -1},
        {Creation::OK, true, 0, 0, 90, "kivln: application unexpectedly stopped\n", 0xFFFF},
    };
    for (const auto& c : cases) {
        ScriptedLinkProgram program;
        program.creation = c.creation;
        program.executeThrows = c.executeThrows;
        program.exitCode = c.exitCode;
        program.reason = c.reason;
        RecordingRuntime runtime;
        const Outcome run = runWith(program, runtime, {"kivln", "srv:t", ":l"});
        EXPECT_EQ(run.status, c.status) << c.status;
        EXPECT_NE(run.err.find(c.err), std::string::npos) << c.status << "\n" << run.err;
        // The search above accepts any output when the expected text is empty, so a successful run
        // needs this stricter check that nothing was written.
        if (c.err.empty()) {
            EXPECT_EQ(run.err, "");
        }
        EXPECT_EQ(program.aborted, c.aborted) << c.status;
        // deleteCommand is expected once even when createCommand threw, so an implementation must
        // cope with a command that was never made.
        EXPECT_EQ(program.deletions, 1) << c.status;
        EXPECT_EQ(runtime.released, 1) << c.status;
        EXPECT_EQ(runtime.cleanUps, 1) << c.status;
    }
}

// A refused link name is too long by the bytes the system is given, not by its escaped form in
// the line: a name of escaped bytes may be shown longer than any name while the system keeps it.
TEST_F(KivlnFrontEnd, ALinkNameIsTooLongByTheNameAsSent) {
    struct Case {
        std::string name;
        bool tooLong;
    };
    // The first name is 100 control bytes, which grow when escaped for display but are short as
    // sent, so no length message may appear. The second is 300 bytes as sent and must be reported
    // as too long.
    const std::vector<Case> cases = {
        {std::string(100, '\x01'), false},
        {std::string(300, 'l'), true},
        {"l", false},
    };
    for (const auto& c : cases) {
        ::_kiv::reason::clearFailureDetail();
        // The failure detail is not part of the program object, so it is cleared before each case
        // and after the last; otherwise a name or text from one run could show up in the next.
        ScriptedLinkProgram program;
        program.exitCode = 90;
        // The scripted command sets no failure detail, so only the reason is known. The link name
        // and the length message therefore have to be added on the client's side, in
        // renameFailedFile.
        program.reason = ::_kiv::reason::FILE_ACCESS_DENIED;
        RecordingRuntime runtime;
        const Outcome run = runWith(program, runtime, {"kivln", "srv:t", ":" + c.name});
        EXPECT_EQ(run.status, 90) << run.err;
        // Compares two booleans, so a length message that appears for a short name fails just like
        // one that is missing for a long name.
        EXPECT_EQ(run.err.find("File name too long") != std::string::npos, c.tooLong) << run.err;
    }
    ::_kiv::reason::clearFailureDetail();
}

// A run time that cannot start ends the run with status 201 and its own message, after one
// validation and before any command is created.
TEST_F(KivlnFrontEnd, FailedRuntimeStart) {
    ScriptedLinkProgram program;
    RecordingRuntime runtime;
    runtime.failStartUp = true;
    const Outcome run = runWith(program, runtime, {"kivln", "srv:t", ":l"});
    EXPECT_EQ(run.status, 201);
    EXPECT_NE(run.err.find("kivln: runtime setup failed: no runtime here\n"), std::string::npos) << run.err;
    EXPECT_EQ(runtime.validations, 1);
    EXPECT_FALSE(program.created);
}

// Other processes can often read a program's arguments, so a password given there must be gone
// from argv after the run. Both spellings are covered: "--password=VALUE" in one argument and
// "--password VALUE" in two.
TEST_F(KivlnFrontEnd, SecretValuesAreOverwrittenInTheArguments) {
    ScriptedLinkProgram program;
    RecordingRuntime runtime;
    const Outcome run = runWith(program, runtime, {"kivln", "--password=s3cret", "--user", "bob", "srv:t", ":l"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Looks through every argument, not just the password's own, so a copy left elsewhere in argv
    // would be noticed too.
    for (const auto& argument : run.argvAfter) EXPECT_EQ(argument.find("s3cret"), std::string::npos) << argument;
    // The option name stays readable; only its value is gone.
    bool nameKept = false;
    // Matches at position 0 only, so the option must still begin its argument, with the equals
    // sign in place.
    for (const auto& argument : run.argvAfter) nameKept = nameKept || argument.rfind("--password=", 0) == 0;
    EXPECT_TRUE(nameKept);

    ScriptedLinkProgram separate;
    const Outcome apart = runWith(separate, runtime, {"kivln", "--password", "an0ther", "srv:t", ":l"});
    ASSERT_EQ(apart.status, 0) << apart.err;
    for (const auto& argument : apart.argvAfter) EXPECT_EQ(argument.find("an0ther"), std::string::npos) << argument;
}

}  // namespace
