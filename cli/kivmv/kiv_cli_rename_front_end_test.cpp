#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/kivmv/kiv_cli_rename_program.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/failure_detail.h"
#include "foundation/rt/reasons.h"
#include "testing/cli/common/front/kiv_cli_single_operation_test_support.h"
#include "testing/temp_dir.h"

namespace {

using _kiv::_cli::_common::KivCLIConnectionRecord;
using _kiv::_cli::_common::KivCLIRuntime;
using _kiv::_cli::kivmv::KivCLIRenameProgram;
using kiv_cli_testing::RecordingRuntime;
using Outcome = kiv_cli_testing::FrontEndOutcome;

// kivmv's own part with a scripted command in place of the library's rename command: it keeps
// what the command would have been given.
class ScriptedRenameProgram : public KivCLIRenameProgram {
public:
    void createCommand(KivCLIRuntime&, KivCLIConnectionRecord&) override {
        const auto* properties = getCommandProperties();
        ASSERT_NE(properties, nullptr);
        host = properties->getHost();
        port = properties->getPort();
        for (uint64_t i = 0; i < properties->getNumberOfSources(); ++i) sources.push_back(properties->getSource(i));
        destination = properties->getDestination();
        force = properties->isForce();
        interactive = properties->isInteractive();
        noOverwrite = properties->isNoOverwrite();
        user = properties->getUsername();
        created = true;
    }
    void execute() override {}
    int getExitCode() const override { return reason == 0 ? 0 : 90; }
    uint16_t getReason() const override { return reason; }
    void abortCommand(uint16_t) override {}
    void deleteCommand() override {}

    bool created = false;
    uint16_t reason = 0;  // the run's failure, 0 for none
    std::string host, destination, user;
    uint16_t port = 0;
    std::vector<std::string> sources;
    bool force = false, interactive = false, noOverwrite = false;
};

Outcome run(ScriptedRenameProgram& program, const std::vector<std::string>& arguments) {
    RecordingRuntime runtime;
    std::vector<std::string> withName = {"kivmv"};
    withName.insert(withName.end(), arguments.begin(), arguments.end());
    return kiv_cli_testing::runFrontEnd(program, runtime, withName);
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        out.push_back(text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

class KivmvFrontEnd : public kiv_testing::TempDirTest {};

TEST_F(KivmvFrontEnd, RefusedCommandLines) {
    const std::string include = tmp.write("include.conf", "Include a b\n");
    const std::string unknown = tmp.write("unknown.conf", "NoSuchKey 1\n");
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string err;  // a part of standard error
    };
    const std::vector<Case> cases = {
        {{}, 181, "kivmv: missing source operand\n"},
        {{"srv:a"}, 181, "kivmv: missing destination operand\n"},
        {{"--port=70000", "srv:a", ":b"}, 181, "kivmv: --port=70000: not a port number\n"},
        {{"--port=-1", "srv:a", ":b"}, 181, "kivmv: --port=-1: not a port number\n"},
        {{"-n", "srv:a", ":b"}, 181, ""},
        {{"--access-hash=x", "srv:a", ":b"}, 181, ""},
        {{"--mcd=2", "srv:a", ":b"}, 181, ""},
        {{"srv:a", "/b"}, 181, "kivmv: destination path must be written :PATH on the host of the source : '/b'\n"},
        {{"srv:a", "other:b"}, 181, "kivmv: destination path is on another host than the source : 'other:b'\n"},
        {{"--host=srv", "LOCAL:a", "b"}, 181, "kivmv: application of host and port failed\n"},
        {{"srv:a", "u@srv:b"}, 181, "kivmv: invalid destination path : 'u@srv:b'\n"},
        {{"u@srv:a", "v@srv:c", ":b"}, 181, "kivmv: invalid source path : 'v@srv:c'\n"},
        {{"/tmp/a", "/tmp/b"}, 181, "kivmv: source path must be written [USER@]HOST[:PORT]:PATH : '/tmp/a'\n"},
        {{"--config-file=" + include, "srv:a", ":b"}, 182, include + ": [052] "},
        {{"--config-file=" + unknown, "srv:a", ":b"}, 182, unknown + ": [052] "},
    };
    for (const auto& c : cases) {
        ScriptedRenameProgram program;
        const Outcome outcome = run(program, c.arguments);
        const std::string label = c.arguments.empty() ? "(none)" : c.arguments.front();
        EXPECT_EQ(outcome.status, c.status) << label << "\n" << outcome.err;
        EXPECT_NE(outcome.err.find(c.err), std::string::npos) << label << "\n" << outcome.err;
        EXPECT_FALSE(program.created) << label;
    }
}

TEST_F(KivmvFrontEnd, SwitchesOperandsAndServerReachTheCommand) {
    struct Case {
        std::vector<std::string> arguments;
        bool force, interactive, noOverwrite;
        std::string host;
        int port;  // -1: the default port
        std::vector<std::string> sources;
        std::string destination, user;
    };
    const std::vector<Case> cases = {
        {{"-f", "-i", "-N", "srv:a", ":b"}, false, false, true, "srv", -1, {"a"}, "b", ""},
        {{"-N", "-f", "srv:a", ":b"}, true, false, false, "srv", -1, {"a"}, "b", ""},
        {{"-N", "--interactive", "srv:a", ":c", ":dir"}, false, true, false, "srv", -1, {"a", "c"}, "dir", ""},
        {{"srv:2000:a", ":b"}, false, false, false, "srv", 2000, {"a"}, "b", ""},
        {{"--host=srv", "a", "b"}, false, false, false, "srv", -1, {"a"}, "b", ""},
        {{"--remotehost=x", "--host=srv", "--port=2100", "a", "b"}, false, false, false, "srv", 2100, {"a"}, "b", ""},
        {{"--host=srv", "--port=0", "a", "b"}, false, false, false, "srv", 0, {"a"}, "b", ""},
        {{"--user=w", "u@srv:a", ":b"}, false, false, false, "srv", -1, {"a"}, "b", "u"},
    };
    for (const auto& c : cases) {
        ScriptedRenameProgram program;
        const Outcome outcome = run(program, c.arguments);
        const std::string label = c.arguments.front() + " " + c.arguments[1];
        ASSERT_EQ(outcome.status, 0) << label << "\n" << outcome.err;
        ASSERT_TRUE(program.created) << label;
        EXPECT_EQ(program.force, c.force) << label;
        EXPECT_EQ(program.interactive, c.interactive) << label;
        EXPECT_EQ(program.noOverwrite, c.noOverwrite) << label;
        EXPECT_EQ(program.host, c.host) << label;
        const uint16_t port = c.port < 0 ? program.getOptions()->getDefaultPort() : static_cast<uint16_t>(c.port);
        EXPECT_EQ(program.port, port) << label;
        EXPECT_EQ(program.sources, c.sources) << label;
        EXPECT_EQ(program.destination, c.destination) << label;
        if (!c.user.empty()) {
            EXPECT_EQ(program.user, c.user) << label;
        }
    }
}

// A refused destination is too long by the bytes the system is given, not by its escaped form in
// the line: a name of escaped bytes may be shown longer than any name while the system keeps it.
TEST_F(KivmvFrontEnd, ADestinationIsTooLongByTheNameAsSent) {
    struct Case {
        std::string name;
        bool tooLong;
    };
    const std::vector<Case> cases = {
        {std::string(100, '\x01'), false},
        {std::string(300, 'b'), true},
        {"b", false},
    };
    for (const auto& c : cases) {
        ::_kiv::reason::clearFailureDetail();
        ScriptedRenameProgram program;
        program.reason = ::_kiv::reason::FILE_ACCESS_DENIED;
        const Outcome outcome = run(program, {"srv:a", ":" + c.name});
        EXPECT_EQ(outcome.status, 90) << outcome.err;
        EXPECT_EQ(outcome.err.find("File name too long") != std::string::npos, c.tooLong) << outcome.err;
    }
    ::_kiv::reason::clearFailureDetail();
}

TEST_F(KivmvFrontEnd, HelpTexts) {
    ScriptedRenameProgram shortProgram;
    const Outcome shortHelp = run(shortProgram, {"-h"});
    EXPECT_EQ(shortHelp.status, 0);
    const std::vector<std::string> shortLines = lines(shortHelp.out);
    // Lines 1 to 21, the line asking for -hh and an empty line.
    ASSERT_EQ(shortLines.size(), 23u) << shortHelp.out;
    EXPECT_EQ(shortLines[0], "Usage: kivmv [OPTION]... [USER@]HOST[:PORT]:SOURCE :DEST");
    EXPECT_EQ(shortLines[9], "If you specify more than one of -i, -f, -N, only the final one takes effect.");
    EXPECT_EQ(shortLines[20], "");
    EXPECT_EQ(shortLines[21], "Please type '-hh' for more details of transport options and other options.");
    EXPECT_EQ(shortLines[22], "");

    for (const std::vector<std::string>& arguments :
         {std::vector<std::string> {"-hh"}, std::vector<std::string> {"--help", "--help"}}) {
        ScriptedRenameProgram program;
        const Outcome longHelp = run(program, arguments);
        EXPECT_EQ(longHelp.status, 0);
        const std::vector<std::string> longLines = lines(longHelp.out);
        ASSERT_EQ(longLines.size(), 82u) << longHelp.out;
        EXPECT_EQ(longLines[21], "QwTP options:                         ");
        EXPECT_EQ(longLines[33], "                              D(DEFAULT).");
        EXPECT_EQ(longLines[59], "  --run-host-benchmark-categories\tcategories of the benchmark");
        EXPECT_EQ(longLines[80], "  --no-earlier-serv-compat    Don't try earlier server compatibility");
        EXPECT_EQ(longLines[81], "");
        EXPECT_EQ(longHelp.out.find("Please type '-hh'"), std::string::npos);
    }
}

TEST_F(KivmvFrontEnd, ConfigurationTestDump) {
    ScriptedRenameProgram program;
    const Outcome outcome = run(program, {"--config-test", "srv:a", ":c", ":dir"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(outcome.out.find("-- [Sources] ---------------------------------------------------------------\n"
                               " srv:874:a\n srv:874:c\n"
                               "-- [Destination] -----------------------------------------------------------\n"
                               " srv:874:dir\n"
                               "-- [Command Options] -------------------------------------------------------\n"
                               " force          : disable\n"
                               " interactive    : disable\n"
                               " no-overwrite   : disable\n"
                               " host           : -\n"
                               " port           : -\n"),
              std::string::npos)
        << outcome.out;
    EXPECT_NE(outcome.out.find("kivmv client (kivmv)"), std::string::npos) << outcome.out;
    EXPECT_FALSE(program.created);

    // A given server shows as given; the operands take it.
    ScriptedRenameProgram given;
    const Outcome server = run(given, {"--config-test", "-i", "--host=srv", "--port=2000", "a", "b"});
    EXPECT_EQ(server.status, 0) << server.err;
    EXPECT_NE(server.out.find(" srv:2000:a\n"), std::string::npos) << server.out;
    EXPECT_NE(server.out.find(" interactive    : enable\n"), std::string::npos) << server.out;
    EXPECT_NE(server.out.find(" host           : srv\n port           : 2000\n"), std::string::npos) << server.out;
}

TEST_F(KivmvFrontEnd, APasswordLeavesNoByteInTheArguments) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string> {"--password=s3cret", "srv:a", ":b"},
          std::vector<std::string> {"--password", "s3cret", "srv:a", ":b"},
          std::vector<std::string> {"--pass=s3cret", "srv:a", ":b"}}) {
        ScriptedRenameProgram program;
        const Outcome outcome = run(program, arguments);
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        for (const auto& argument : outcome.argvAfter) {
            for (const char* part : {"s3", "3c", "cr", "re", "et"}) {
                EXPECT_EQ(argument.find(part), std::string::npos) << argument;
            }
        }
    }
}

}  // namespace
