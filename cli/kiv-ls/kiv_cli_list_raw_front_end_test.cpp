// kiv-ls's front end with a scripted command: the usage errors, help, the configuration dump, and
// what reaches the listing command's properties.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cli/common/front/kiv_cli_single_operation_front_end.h"
#include "cli/kiv-ls/kiv_cli_list_raw_program.h"
#include "foundation/rt/exceptions.h"
#include "testing/cli/common/kiv_cli_utility_test_support.h"
#include "testing/kiv_scoped_working_directory.h"
#include "testing/temp_dir.h"

namespace {

using _kiv::_cli::_common::KivCLIConnectionRecord;
using _kiv::_cli::_common::KivCLILoggingSettings;
using _kiv::_cli::_common::KivCLIRecordSettings;
using _kiv::_cli::_common::KivCLIRuntime;
using _kiv::_cli::_common::KivCLISingleOperationFrontEnd;
using _kiv::_cli::_common::KivCLIStartUpSettings;
using _kiv::_cli::kiv_ls::KivCLIListRawCommandProperties;
using _kiv::_cli::kiv_ls::KivCLIListRawProgram;

class QuietRuntime : public KivCLIRuntime {
public:
    void init() override {}
    void validateDisableOutputLogging(bool, const std::string&) override {}
    void acquireRecordContext(const KivCLIRecordSettings&) override {}
    void configureApplicationLogging(const KivCLILoggingSettings&) override {}
    void startUp(const KivCLIStartUpSettings&) override {}
    void releaseRecordContext() override {}
    void cleanUp() override {}
};

// kiv-ls's own part with a scripted command in place of the library's listing command.
class ScriptedListRawProgram : public KivCLIListRawProgram {
public:
    void createCommand(KivCLIRuntime&, KivCLIConnectionRecord&) override {
        const auto* properties = getCommandProperties();
        ASSERT_NE(properties, nullptr);
        host = properties->getHost();
        port = properties->getPort();
        for (uint64_t i = 0; i < properties->getNumberOfPaths(); ++i) paths.push_back(properties->getPath(i));
        query = properties->isQueryCommandName();
        options = properties->getCommandOptions();
        created = true;
    }
    void execute() override {}
    int getExitCode() const override { return 0; }
    uint16_t getReason() const override { return 0; }
    void abortCommand(uint16_t) override {}
    void deleteCommand() override {}

    bool created = false;
    std::string host, options;
    uint16_t port = 0;
    std::vector<std::string> paths;
    bool query = false;
};

struct Outcome {
    int status = -1;
    std::string out, err;
};

Outcome runWith(ScriptedListRawProgram& program, const std::vector<std::string>& arguments) {
    std::vector<std::vector<char>> storage;
    for (const auto& a : arguments) storage.emplace_back(a.begin(), a.end()), storage.back().push_back('\0');
    std::vector<char*> argv;
    for (auto& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    QuietRuntime runtime;
    Outcome run;
    kiv_cli_testing::Terminal terminal;
    const kiv_testing::ScopedWorkingDirectory ownDirectory;
    KivCLISingleOperationFrontEnd frontEnd(program, runtime);
    run.status = frontEnd.run(static_cast<int>(arguments.size()), argv.data());
    terminal.finish();
    run.out = terminal.out;
    run.err = terminal.err;
    return run;
}

class KivLsFrontEnd : public kiv_testing::TempDirTest {};

TEST_F(KivLsFrontEnd, UsageErrorsEndBeforeTheCommand) {
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string err;  // a part of standard error
    };
    const std::vector<Case> cases = {
        {{"kiv-ls"}, 181, "kiv-ls: missing operands of files and host\n"},
        {{"kiv-ls", "--host="}, 181, "kiv-ls: missing operands of files and host\n"},
        {{"kiv-ls", "--access-hash=x", "srv:a"}, 181, ""},
        {{"kiv-ls", "--no-such", "srv:a"}, 181, ""},
        {{"kiv-ls", "--port=70000", "srv:a"}, 181, "kiv-ls: --port=70000: not a port number\n"},
        {{"kiv-ls", "LOCAL:a"}, 181, "kiv-ls: path must be written [USER@]HOST[:PORT]:PATH : 'LOCAL:a'\n"},
        // A refused FILE reads the same wherever it stands.
        {{"kiv-ls", "u@srv:a", "v@srv:b"}, 181, "kiv-ls: invalid path : 'v@srv:b'\n"},
        {{"kiv-ls", "u@srv:a", "v@srv:b", "srv:c"}, 181, "kiv-ls: invalid path : 'v@srv:b'\n"},
    };
    for (const auto& c : cases) {
        ScriptedListRawProgram program;
        const Outcome run = runWith(program, c.arguments);
        const std::string label = c.arguments.size() > 1 ? c.arguments[1] : c.arguments[0];
        EXPECT_EQ(run.status, c.status) << label << "\n" << run.err;
        EXPECT_NE(run.err.find(c.err), std::string::npos) << label << "\n" << run.err;
        EXPECT_FALSE(program.created) << label;
    }
}

TEST_F(KivLsFrontEnd, TheHelpTextsAndTheDump) {
    ScriptedListRawProgram shortHelp;
    const Outcome brief = runWith(shortHelp, {"kiv-ls", "-h"});
    EXPECT_EQ(brief.status, 0);
    EXPECT_EQ(brief.out.rfind("Usage: kiv-ls [OPTION]... [USER@]HOST[:PORT][:FILE] [:FILE]...\n", 0), 0u) << brief.out;
    EXPECT_NE(brief.out.find("Please type '-hh' for more details of transport options and other options.\n"),
              std::string::npos);
    EXPECT_EQ(brief.out.find("QwTP options:"), std::string::npos);
    ScriptedListRawProgram longHelp;
    const Outcome detailed = runWith(longHelp, {"kiv-ls", "-hh"});
    EXPECT_NE(detailed.out.find("QwTP options:"), std::string::npos);
    EXPECT_EQ(detailed.out.find("--access-hash"), std::string::npos);
    EXPECT_EQ(detailed.out.find("Please type '-hh'"), std::string::npos);

    ScriptedListRawProgram dump;
    const Outcome test = runWith(dump, {"kiv-ls", "--config-test", "-q", "-o", "-l -a", "srv:a"});
    EXPECT_EQ(test.status, 0) << test.err;
    EXPECT_NE(test.out.find(" srv:874:a\n"), std::string::npos) << test.out;
    EXPECT_NE(test.out.find(" query-cmdname  : enable\n"), std::string::npos) << test.out;
    EXPECT_NE(test.out.find(" cmd-options    : -l -a\n"), std::string::npos) << test.out;
    EXPECT_NE(test.out.find(" host           : -\n"), std::string::npos) << test.out;
}

TEST_F(KivLsFrontEnd, OptionsOperandsAndServerReachTheCommand) {
    struct Case {
        std::vector<std::string> arguments;
        std::string host;
        uint16_t port;  // 0: the default port
        std::vector<std::string> paths;
        bool query;
        std::string options;
    };
    const std::vector<Case> cases = {
        {{"kiv-ls", "srv:a", ":b"}, "srv", 0, {"a", "b"}, false, ""},
        {{"kiv-ls", "srv"}, "srv", 0, {}, false, ""},
        {{"kiv-ls", "--host=h"}, "h", 0, {}, false, ""},
        {{"kiv-ls", "--remotehost=h", "--remoteport=2000", "a"}, "h", 2000, {"a"}, false, ""},
        {{"kiv-ls", "-q", "-o", "-l -a", "srv:a"}, "srv", 0, {"a"}, true, "-l -a"},
        {{"kiv-ls", "--querycmdname", "--cmdoptions=-R", "srv:a"}, "srv", 0, {"a"}, true, "-R"},
        {{"kiv-ls", "--query-cmdname", "--cmd-options", "-d", "srv:a"}, "srv", 0, {"a"}, true, "-d"},
    };
    for (const auto& c : cases) {
        ScriptedListRawProgram program;
        const Outcome run = runWith(program, c.arguments);
        const std::string label = c.arguments[1];
        ASSERT_EQ(run.status, 0) << label << "\n" << run.err;
        ASSERT_TRUE(program.created) << label;
        EXPECT_EQ(program.host, c.host) << label;
        EXPECT_EQ(program.port, c.port == 0 ? program.getOptions()->getDefaultPort() : c.port) << label;
        EXPECT_EQ(program.paths, c.paths) << label;
        EXPECT_EQ(program.query, c.query) << label;
        EXPECT_EQ(program.options, c.options) << label;
    }
}

TEST(KivCLIListRawCommandProperties, TheOptionTableAndItsNames) {
    int entries = 0;
    for (const struct option* o = KivCLIListRawCommandProperties::getLongOptions(); o->name != nullptr; ++o) entries++;
    EXPECT_EQ(entries + 1, 47);
    std::unique_ptr<KivCLIListRawCommandProperties> options(KivCLIListRawCommandProperties::createInstance());
    EXPECT_THROW(options->update("cmd-options", nullptr), luzo::_rt::LuzoNullPointerException);
    const std::list<std::string> names = KivCLIListRawCommandProperties::getOptionNames();
    std::vector<std::string> last(std::prev(names.end(), 4), names.end());
    EXPECT_EQ(last, (std::vector<std::string> {"query-cmdname", "cmd-options", "host", "port"}));
}

TEST_F(KivLsFrontEnd, FailedFillEndsWithTheSetUpStatus) {
    // Only invalid input keeps the usage status; kiv-ls ends any other failure with 189.
    class FillFailingProgram : public ScriptedListRawProgram {
    public:
        void setupCommandProperties() override {
            throw luzo::_rt::LuzoRuntimeException("test", __LINE__, "no store");
        }
    };
    FillFailingProgram program;
    const Outcome run = runWith(program, {"kiv-ls", "srv:a"});
    EXPECT_EQ(run.status, 189);
    EXPECT_NE(run.err.find("kiv-ls: setting up input properties failed\n"), std::string::npos) << run.err;
    EXPECT_FALSE(program.created);
}

}  // namespace
