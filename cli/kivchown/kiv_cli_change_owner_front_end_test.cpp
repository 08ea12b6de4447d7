#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/kivchown/kiv_cli_change_owner_program.h"
#include "foundation/rt/exceptions.h"
#include "testing/cli/kivchown/kiv_cli_change_attribute_test_support.h"
#include "testing/temp_dir.h"

namespace {

using Program = kiv_cli_testing::ScriptedChangeAttributeProgram<_kiv::_cli::kivchown::KivCLIChangeOwnerProgram>;
using Outcome = kiv_cli_testing::FrontEndOutcome;

Outcome run(Program& program, const std::vector<std::string>& arguments) {
    return kiv_cli_testing::runChangeAttribute(program, "kivchown", arguments);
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

class KivchownFrontEnd : public kiv_testing::TempDirTest {};

TEST_F(KivchownFrontEnd, RefusedCommandLines) {
    const std::string unknown = tmp.write("unknown.conf", "NoSuchKey 1\n");
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string err;  // a part of standard error
    };
    const std::vector<Case> cases = {
        {{}, 181, "kivchown: missing UID operand\n"},
        {{"alice"}, 181, "kivchown: missing file operand\n"},
        {{"::", "srv:f"}, 181, "kivchown: invalid UID/GID description : '::'\n"},
        {{":", "srv:f"}, 181, "kivchown: invalid UID/GID description : ':'\n"},
        {{"", "srv:f"}, 181, "kivchown: empty operand\n"},
        {{"alice", "srv:f", ""}, 181, "kivchown: empty operand\n"},
        // A later FILE that names no file is refused, not dropped.
        {{"alice", "srv:a", "srv:", ":c"}, 181, "kivchown: empty path : 'srv:'\n"},
        {{"alice", "srv:a", ":"}, 181, "kivchown: empty path : ':'\n"},
        {{"4294967296", "srv:f"}, 181, "kivchown: invalid UID/GID description : '4294967296'\n"},
        // As chown refuses them: the id -1, a group holding a colon, a numeric owner's login group.
        {{"4294967295", "srv:f"}, 181, "kivchown: invalid UID/GID description : '4294967295'\n"},
        {{"alice:4294967295", "srv:f"}, 181, "kivchown: invalid UID/GID description : 'alice:4294967295'\n"},
        {{"alice::staff", "srv:f"}, 181, "kivchown: invalid UID/GID description : 'alice::staff'\n"},
        {{"alice:staff:extra", "srv:f"}, 181, "kivchown: invalid UID/GID description : 'alice:staff:extra'\n"},
        {{"::staff", "srv:f"}, 181, "kivchown: invalid UID/GID description : '::staff'\n"},
        {{"1000:", "srv:f"}, 181, "kivchown: invalid UID/GID description : '1000:'\n"},
        {{"alice:99999999999999999999", "srv:f"}, 181, "invalid UID/GID description"},
        {{"--port=65536", "alice", "srv:f"}, 181, "kivchown: --port=65536: not a port number\n"},
        {{"--port=-1", "alice", "srv:f"}, 181, "kivchown: --port=-1: not a port number\n"},
        {{"--no-such", "alice", "srv:f"}, 181, ""},
        {{"-x", "alice", "srv:f"}, 181, ""},
        {{"alice", "u@srv:f", "v@srv:g"}, 181, "kivchown: invalid path : 'v@srv:g'\n"},
        {{"alice", "srv:f", "other:g"}, 181, "kivchown: invalid path : 'other:g'\n"},
        {{"alice", "srv:f", "/g"}, 181, "kivchown: invalid path : '/g'\n"},
        {{"--host=srv", "alice", "other:f"}, 181, "kivchown: application of host and port failed\n"},
        {{"alice", "/tmp/f"}, 181, "kivchown: path must be written [USER@]HOST[:PORT]:PATH : '/tmp/f'\n"},
        {{"alice", "srv:"}, 181, "kivchown: missing file operand\n"},
        {{"--config-file=" + unknown, "alice", "srv:f"}, 182, unknown + ": [052] "},
    };
    for (const auto& c : cases) {
        Program program;
        const Outcome outcome = run(program, c.arguments);
        const std::string label = c.arguments.empty() ? "(none)" : c.arguments.front();
        EXPECT_EQ(outcome.status, c.status) << label << "\n" << outcome.err;
        EXPECT_NE(outcome.err.find(c.err), std::string::npos) << label << "\n" << outcome.err;
        EXPECT_FALSE(program.seen.created) << label;
    }
}

TEST_F(KivchownFrontEnd, OwnerAndGroupReachTheCommandAsNumbersOrNames) {
    struct Case {
        std::string owner;
        bool uidNumber, gidNumber, uidString, gidString;
        uint32_t uid, gid;
        std::string uidName, gidName;
    };
    const std::vector<Case> cases = {
        {"1000:1000", true, true, false, false, 1000, 1000, "", ""},
        {"alice:staff", false, false, true, true, 0, 0, "alice", "staff"},
        // The owner alone: the request carries no group, as before the form was read as chown reads it.
        {"alice:", false, false, true, false, 0, 0, "alice", ""},
        {"alice", false, false, true, false, 0, 0, "alice", ""},
        {":staff", false, false, false, true, 0, 0, "", "staff"},
        {":50", false, true, false, false, 0, 50, "", ""},
        {"12abc", false, false, true, false, 0, 0, "12abc", ""},
        {"4294967294:0", true, true, false, false, 4294967294U, 0, "", ""},
        {"+7:+8", true, true, false, false, 7, 8, "", ""},
        {"007:wheel", true, false, false, true, 7, 0, "", "wheel"},
    };
    for (const auto& c : cases) {
        Program program;
        const Outcome outcome = run(program, {c.owner, "srv:f"});
        ASSERT_EQ(outcome.status, 0) << c.owner << "\n" << outcome.err;
        const auto& seen = program.seen;
        ASSERT_TRUE(seen.created) << c.owner;
        EXPECT_EQ(seen.uidNumberUsed, c.uidNumber) << c.owner;
        EXPECT_EQ(seen.gidNumberUsed, c.gidNumber) << c.owner;
        EXPECT_EQ(seen.uidStringUsed, c.uidString) << c.owner;
        EXPECT_EQ(seen.gidStringUsed, c.gidString) << c.owner;
        EXPECT_EQ(seen.uidNumber, c.uid) << c.owner;
        EXPECT_EQ(seen.gidNumber, c.gid) << c.owner;
        EXPECT_EQ(seen.uidString, c.uidName) << c.owner;
        EXPECT_EQ(seen.gidString, c.gidName) << c.owner;
        EXPECT_TRUE(seen.modes.empty()) << c.owner;
    }
}

TEST_F(KivchownFrontEnd, SwitchesTargetsAndServerReachTheCommand) {
    struct Case {
        std::vector<std::string> arguments;
        bool noDereference, recursive, followCmdLinkDir, followAll, noFollow;
        std::string host;
        int port;  // -1: the default port
        std::vector<std::string> paths;
        std::string user;
    };
    const std::vector<Case> cases = {
        {{"alice", "srv:f"}, false, false, false, false, true, "srv", -1, {"f"}, ""},
        {{"--follow-all", "--no-follow", "alice", "srv:f"}, false, false, false, false, true, "srv", -1, {"f"}, ""},
        {{"--no-follow", "--follow-cmd-link-dir", "alice", "srv:f"}, false, false, true, false, false, "srv", -1, {"f"}, ""},
        {{"-D", "-S", "-d", "-R", "alice", "srv:2000:a", ":b"}, true, true, false, true, false, "srv", 2000, {"a", "b"}, ""},
        {{"-s", "alice", "srv:a", ":c"}, false, false, true, false, false, "srv", -1, {"a", "c"}, ""},
        {{"--host=srv", "--port=2100", "alice", "a", "b"}, false, false, false, false, true, "srv", 2100, {"a", "b"}, ""},
        {{"--host=srv", "--port=0", "alice", "a"}, false, false, false, false, true, "srv", 0, {"a"}, ""},
        {{"--user=w", "alice", "u@srv:a"}, false, false, false, false, true, "srv", -1, {"a"}, "u"},
    };
    for (const auto& c : cases) {
        Program program;
        const Outcome outcome = run(program, c.arguments);
        const std::string label = c.arguments.front() + " " + c.arguments[1];
        ASSERT_EQ(outcome.status, 0) << label << "\n" << outcome.err;
        const auto& seen = program.seen;
        ASSERT_TRUE(seen.created) << label;
        EXPECT_EQ(seen.noDereference, c.noDereference) << label;
        EXPECT_EQ(seen.recursive, c.recursive) << label;
        EXPECT_EQ(seen.followCmdLinkDir, c.followCmdLinkDir) << label;
        EXPECT_EQ(seen.followAll, c.followAll) << label;
        EXPECT_EQ(seen.noFollow, c.noFollow) << label;
        EXPECT_FALSE(seen.ignoreLink) << label;
        EXPECT_EQ(seen.host, c.host) << label;
        const uint16_t port = c.port < 0 ? program.getOptions()->getDefaultPort() : static_cast<uint16_t>(c.port);
        EXPECT_EQ(seen.port, port) << label;
        EXPECT_EQ(seen.paths, c.paths) << label;
        if (!c.user.empty()) {
            EXPECT_EQ(seen.user, c.user) << label;
        }
    }
}

TEST_F(KivchownFrontEnd, HelpTexts) {
    for (const char* letter : {"-h", "--help"}) {
        Program program;
        const Outcome shortHelp = run(program, {letter, "alice"});
        EXPECT_EQ(shortHelp.status, 0);
        const std::vector<std::string> shortLines = lines(shortHelp.out);
        ASSERT_EQ(shortLines.size(), 23u) << shortHelp.out;
        EXPECT_EQ(shortLines[0], "Usage: kivchown [OPTION]... OWNER[:[GROUP]] [USER@]HOST[:PORT]:FILE [:FILE]...");
        EXPECT_EQ(shortLines[5], "  -R, --recursive             change the user ID and/or the group ID of ");
        EXPECT_EQ(shortLines[7], "  -s, --follow-cmd-link-dir   if a command line argument is a symbolic link ");
        EXPECT_EQ(shortLines[20], "");
        EXPECT_EQ(shortLines[21], "Please type '-hh' for more details of transport options and other options.");
        EXPECT_EQ(shortLines[22], "");
        EXPECT_EQ(shortHelp.out.size(), 1258u);
    }
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string> {"-hh"}, std::vector<std::string> {"--help", "-h"}}) {
        Program program;
        const Outcome longHelp = run(program, arguments);
        EXPECT_EQ(longHelp.status, 0);
        const std::vector<std::string> longLines = lines(longHelp.out);
        ASSERT_EQ(longLines.size(), 83u) << longHelp.out;
        EXPECT_EQ(longLines[20], "");
        EXPECT_EQ(longLines[21], "QwTP options:                         ");
        EXPECT_EQ(longLines[60], "  --run-host-benchmark-categories\tcategories of the benchmark");
        EXPECT_EQ(longLines[81], "  --no-earlier-serv-compat    Don't try earlier server compatibility");
        EXPECT_EQ(longLines[82], "");
        EXPECT_EQ(longHelp.out.find("Please type '-hh'"), std::string::npos);
        EXPECT_EQ(longHelp.out.size(), 4775u);
    }
    // A refused option ends the run before help is looked at.
    Program refused;
    EXPECT_EQ(run(refused, {"-h", "--port=65536"}).status, 181);
}

TEST_F(KivchownFrontEnd, ConfigurationTestDump) {
    Program program;
    const Outcome outcome = run(program, {"--config-test", "-R", "alice:50", "srv:a", ":b"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(outcome.out.find("-- [Targets] ---------------------------------------------------------------\n"
                               " srv:874:a\n srv:874:b\n"
                               "-- [Command Options] -------------------------------------------------------\n"
                               " owner          : alice\n"
                               " group          : 50\n"
                               " no-dereference : disable\n"
                               " recursive      : enable\n"
                               " follow-cmd-link-dir : disable\n"
                               " follow-all     : disable\n"
                               " no-follow      : enable\n"
                               " host           : -\n"
                               " port           : -\n"),
              std::string::npos)
        << outcome.out;
    EXPECT_NE(outcome.out.find("kivchown client (kivchown)"), std::string::npos) << outcome.out;
    EXPECT_FALSE(program.seen.created);

    // Without operands the dump still comes, with no owner.
    Program bare;
    const Outcome none = run(bare, {"--config-test"});
    EXPECT_EQ(none.status, 0) << none.err;
    EXPECT_NE(none.out.find(" owner          : -\n group          : -\n"), std::string::npos) << none.out;
}

TEST_F(KivchownFrontEnd, APasswordLeavesNoByteInTheArguments) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string> {"--password=s3cret", "alice", "srv:a"},
          std::vector<std::string> {"--password", "s3cret", "alice", "srv:a"}}) {
        Program program;
        const Outcome outcome = run(program, arguments);
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        for (const auto& argument : outcome.argvAfter) {
            EXPECT_EQ(argument.find("s3cret"), std::string::npos) << argument;
            EXPECT_EQ(argument.find("cret"), std::string::npos) << argument;
        }
    }
}

// A failure other than invalid input while the command properties are filled ends with 201, as
// only invalid input keeps the usage status.
class FillFailingProgram : public Program {
public:
    bool invalidInput = false;

protected:
    void _setupOwnProperties(::kiv::command::KivChangeAttributeCommandProperties&) const override {
        if (invalidInput) throw luzo::_rt::LuzoIllegalArgumentException("test", __LINE__, "bad");
        throw luzo::_rt::LuzoRuntimeException("test", __LINE__, "no store");
    }
};

TEST_F(KivchownFrontEnd, FailedFillEndsWithTheProgramsStatus) {
    for (const bool invalidInput : {false, true}) {
        FillFailingProgram program;
        program.invalidInput = invalidInput;
        const Outcome outcome = run(program, {"alice", "srv:f"});
        EXPECT_EQ(outcome.status, invalidInput ? 181 : 201) << outcome.err;
        const char* line = invalidInput ? "kivchown: setup input properties : Invalid input\n"
                                        : "kivchown: setting up input properties failed\n";
        EXPECT_NE(outcome.err.find(line), std::string::npos) << outcome.err;
        EXPECT_FALSE(program.seen.created);
        EXPECT_EQ(program.getCommandProperties(), nullptr);
    }
}

}  // namespace
