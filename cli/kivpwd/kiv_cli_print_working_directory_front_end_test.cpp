#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cli/kivpwd/kiv_cli_print_working_directory_program.h"
#include "foundation/rt/exceptions.h"
#include "testing/cli/common/kiv_cli_utility_test_support.h"
#include "testing/kiv_scoped_working_directory.h"
#include "testing/temp_dir.h"

namespace {

using _kiv::_cli::_common::KivCLIConnectionRecord;
using _kiv::_cli::_common::KivCLILoggingSettings;
using _kiv::_cli::_common::KivCLIRecordSettings;
using _kiv::_cli::_common::KivCLIRuntime;
using _kiv::_cli::_common::KivCLIStartUpSettings;
using _kiv::_cli::kivpwd::KivCLIPrintWorkingDirectoryProgram;

// Counts the library calls that matter here.
class RecordingRuntime : public KivCLIRuntime {
public:
    void init() override {}
    void validateDisableOutputLogging(bool, const std::string&) override {}
    void acquireRecordContext(const KivCLIRecordSettings&) override { ++acquired; }
    void configureApplicationLogging(const KivCLILoggingSettings&) override {}
    void startUp(const KivCLIStartUpSettings&) override { ++startUps; }
    void releaseRecordContext() override { ++released; }
    void cleanUp() override { ++cleanUps; }

    int acquired = 0, startUps = 0, released = 0, cleanUps = 0;
};

// kivpwd's own part with a recording command in place of the library's.
class ScriptedProgram : public KivCLIPrintWorkingDirectoryProgram {
public:
    void createCommand(KivCLIRuntime&, KivCLIConnectionRecord&) override {
        const auto* properties = getCommandProperties();
        ASSERT_NE(properties, nullptr);
        host = properties->getHost();
        port = properties->getPort();
        user = properties->getUsername();
        logical = properties->isLogical();
        physical = properties->isPhysical();
        created = true;
    }
    void execute() override { ++executions; }
    int getExitCode() const override { return 0; }
    uint16_t getReason() const override { return 0; }
    void abortCommand(uint16_t) override {}
    void deleteCommand() override {}

    bool created = false;
    int executions = 0;
    std::string host, user;
    uint16_t port = 0;
    bool logical = false, physical = false;
};

struct Outcome {
    int status = -1;
    std::string out, err;
};

Outcome runWith(ScriptedProgram& program, RecordingRuntime& runtime, const std::vector<std::string>& arguments) {
    std::vector<std::vector<char>> storage;
    for (const auto& a : arguments) storage.emplace_back(a.begin(), a.end()), storage.back().push_back('\0');
    std::vector<char*> argv;
    for (auto& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    Outcome run;
    kiv_cli_testing::Terminal terminal;
    const kiv_testing::ScopedWorkingDirectory ownDirectory;
    ::_kiv::_cli::_common::KivCLISingleOperationFrontEnd frontEnd(program, runtime);
    run.status = frontEnd.run(static_cast<int>(arguments.size()), argv.data());
    terminal.finish();
    run.out = terminal.out;
    run.err = terminal.err;
    return run;
}

std::string label(const std::vector<std::string>& arguments) {
    std::string text;
    for (size_t i = 1; i < arguments.size(); ++i) text += arguments[i] + " ";
    return text;
}

class KivpwdFrontEnd : public kiv_testing::TempDirTest {};

TEST_F(KivpwdFrontEnd, OperandAndOptionErrorsEndBeforeTheCommand) {
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string err;  // the whole of standard error; "*" when getopt words it
    };
    const std::vector<Case> cases = {
        {{"kivpwd", "a", "b"}, 181, "kivpwd: Unnecessary further parameter found.\n"},
        {{"kivpwd", "--config-test", "a", "b"}, 181, "kivpwd: Unnecessary further parameter found.\n"},
        {{"kivpwd", "srv", "srv2", "srv3"}, 181, "kivpwd: Unnecessary further parameter found.\n"},
        {{"kivpwd"}, 181, "kivpwd: Neither host and port specified.\n"},
        {{"kivpwd", "-L"}, 181, "kivpwd: Neither host and port specified.\n"},
        // Not a server: kept as a local path and refused once the command is filled.
        {{"kivpwd", "LOCAL:dir"}, 181, "kivpwd: setup input properties : Invalid input\n"},
        {{"kivpwd", "my.host.123"}, 181, "kivpwd: setup input properties : Invalid input\n"},
        {{"kivpwd", "u@srv", "v@srv"}, 181, "kivpwd: Unnecessary further parameter found.\n"},
        // What follows the host is a port or nothing: a text there is not dropped for the default port.
        {{"kivpwd", "u@srv:abc"}, 181, "kivpwd: invalid host and port : 'u@srv:abc'\n"},
        {{"kivpwd", "srv:2222:/x"}, 181, "kivpwd: invalid host and port : 'srv:2222:/x'\n"},
        {{"kivpwd", "srv::22"}, 181, "kivpwd: invalid host and port : 'srv::22'\n"},
        {{"kivpwd", "--host=h", "srv"}, 181, "*"},
        {{"kivpwd", "--port=1", "srv"}, 181, "*"},
        {{"kivpwd", "--kiv-out=f", "srv"}, 181, "*"},
        {{"kivpwd", "--access-hash=x", "srv"}, 181, "*"},
        {{"kivpwd", "-q", "srv"}, 181, "*"},
    };
    for (const auto& c : cases) {
        ScriptedProgram program;
        RecordingRuntime runtime;
        const Outcome run = runWith(program, runtime, c.arguments);
        EXPECT_EQ(run.status, c.status) << label(c.arguments) << "\n" << run.err;
        if (c.err != "*") {
            EXPECT_EQ(run.err, c.err) << label(c.arguments);
        }
        EXPECT_FALSE(program.created) << label(c.arguments);
    }
}

TEST_F(KivpwdFrontEnd, ConfigurationTestShowsTheChoice) {
    struct Case {
        std::vector<std::string> arguments;
        std::string logicalLine, physicalLine;
    };
    const std::vector<Case> cases = {
        {{"kivpwd", "--config-test"}, " logical        : disable\n", " physical       : enable (implicit)\n"},
        {{"kivpwd", "--config-test", "srv"}, " logical        : disable\n", " physical       : enable (implicit)\n"},
        {{"kivpwd", "--config-test", "-P", "srv"}, " logical        : disable\n", " physical       : enable\n"},
        {{"kivpwd", "--config-test", "-I", "srv"}, " logical        : enable\n", " physical       : disable\n"},
    };
    for (const auto& c : cases) {
        ScriptedProgram program;
        RecordingRuntime runtime;
        const Outcome run = runWith(program, runtime, c.arguments);
        EXPECT_EQ(run.status, 0) << label(c.arguments) << "\n" << run.err;
        EXPECT_NE(run.out.find("-- [Command Options] -------------------------------------------------------\n" +
                               c.logicalLine + c.physicalLine),
                  std::string::npos)
            << label(c.arguments) << "\n" << run.out;
        // No targets section, no host or port line.
        EXPECT_EQ(run.out.find("[Targets]"), std::string::npos) << label(c.arguments);
        EXPECT_EQ(run.out.find(" host           :"), std::string::npos) << label(c.arguments);
        EXPECT_FALSE(program.created);
    }
}

TEST_F(KivpwdFrontEnd, HelpTexts) {
    ScriptedProgram program;
    RecordingRuntime runtime;
    const Outcome shortHelp = runWith(program, runtime, {"kivpwd", "-h"});
    EXPECT_EQ(shortHelp.status, 0);
    EXPECT_EQ(shortHelp.out, program.getHelpText(false) + "\n");
    EXPECT_EQ(shortHelp.out.rfind("Usage: kivpwd [OPTION]... [USER@]HOST[:PORT]\n\n  -L, --logical ", 0), 0u);

    ScriptedProgram again;
    const Outcome longHelp = runWith(again, runtime, {"kivpwd", "-hh"});
    EXPECT_EQ(longHelp.status, 0);
    const std::string& text = longHelp.out;
    EXPECT_NE(text.find("100MB, or \n                              D(DEFAULT).\n"), std::string::npos);
    EXPECT_NE(text.find("200MB, or \n                              D(DEFAULT).\n"), std::string::npos);
    EXPECT_EQ(text.find("--access-hash"), std::string::npos);
    EXPECT_EQ(text.find("--kiv-out"), std::string::npos);
    EXPECT_EQ(text.find("Please type '-hh'"), std::string::npos);
    EXPECT_NE(text.find("  --no-earlier-serv-compat    Don't try earlier server compatibility\n"), std::string::npos);
}

TEST_F(KivpwdFrontEnd, ChoiceServerAndUserReachTheCommand) {
    struct Case {
        std::vector<std::string> arguments;
        bool logical, physical;
        std::string host, user;
        uint16_t port;  // 0: the default port
    };
    const std::vector<Case> cases = {
        {{"kivpwd", "srv"}, false, true, "srv", "", 0},
        {{"kivpwd", "-L", "srv:2000"}, true, false, "srv", "", 2000},
        {{"kivpwd", "-I", "srv"}, true, false, "srv", "", 0},
        {{"kivpwd", "--logical", "srv"}, true, false, "srv", "", 0},
        {{"kivpwd", "-L", "-P", "srv"}, false, true, "srv", "", 0},
        {{"kivpwd", "-P", "-L", "srv"}, true, false, "srv", "", 0},
        {{"kivpwd", "--user=bob", "alice@srv"}, false, true, "srv", "alice", 0},
        {{"kivpwd", "alice@srv", "--user=bob"}, false, true, "srv", "alice", 0},
        {{"kivpwd", "--user=bob", "srv"}, false, true, "srv", "bob", 0},
    };
    for (const auto& c : cases) {
        ScriptedProgram program;
        RecordingRuntime runtime;
        const Outcome run = runWith(program, runtime, c.arguments);
        ASSERT_EQ(run.status, 0) << label(c.arguments) << "\n" << run.err;
        ASSERT_TRUE(program.created) << label(c.arguments);
        EXPECT_EQ(program.logical, c.logical) << label(c.arguments);
        EXPECT_EQ(program.physical, c.physical) << label(c.arguments);
        EXPECT_EQ(program.host, c.host) << label(c.arguments);
        EXPECT_EQ(program.user, c.user) << label(c.arguments);
        const uint16_t port = c.port == 0 ? program.getOptions()->getDefaultPort() : c.port;
        EXPECT_EQ(program.port, port) << label(c.arguments);
        EXPECT_EQ(program.executions, 1) << label(c.arguments);
        EXPECT_EQ(runtime.cleanUps, 1) << label(c.arguments);
    }
}

}  // namespace
