/*
 * Runs whole kivchmod command lines through a scripted program and checks the exit status, the
 * output and what reached the command. One table holds lines that must be refused before a command
 * exists, another holds accepted lines with the mode, recursion flag and paths they must yield.
 * The other tests pin the two help texts and the dump of --config-test. The program's seen record
 * links a run to its checks, so it is read after run returns.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/kivchmod/kiv_cli_change_mode_program.h"
#include "testing/cli/kivchown/kiv_cli_change_attribute_test_support.h"
#include "testing/temp_dir.h"

namespace {

using Program = kiv_cli_testing::ScriptedChangeAttributeProgram<_kiv::_cli::kivchmod::KivCLIChangeModeProgram>;
using Outcome = kiv_cli_testing::FrontEndOutcome;

Outcome run(Program& program, const std::vector<std::string>& arguments) {
    return kiv_cli_testing::runChangeAttribute(program, "kivchmod", arguments);
}

// Splits at line breaks without an extra entry for a final one: "a\n" gives one line, "a\n\n"
// gives two, the second empty. The line counts in the help test depend on this.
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

class KivchmodFrontEnd : public kiv_testing::TempDirTest {};

TEST_F(KivchmodFrontEnd, RefusedCommandLines) {
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string err;  // a part of standard error
    };
    // With -x alone the letter supplies the mode, so what is missing is the FILE. With -w 644
    // srv:/f the mode is taken too, 644 becomes the first FILE, and the refusal falls on srv:/f.
    // Port 65536 is one above the largest 16-bit port number, 65535. The local path /tmp/f is
    // refused after the operand loop, because the first FILE must name the server.
    const std::vector<Case> cases = {
        {{}, 181, "kivchmod: missing mode operand\n"},
        {{"755"}, 181, "kivchmod: missing file operand\n"},
        {{"-x"}, 181, "kivchmod: missing file operand\n"},
        {{"u+q", "srv:/f"}, 181, "kivchmod: invalid mode : 'u+q'\n"},
        {{",", "srv:/f"}, 181, "kivchmod: invalid mode : ','\n"},
        {{"u+r,,g+w", "srv:/f"}, 181, "kivchmod: invalid mode : 'u+r,,g+w'\n"},
        {{"u+-+-+-+-+r", "srv:/f"}, 181, "kivchmod: invalid mode : 'u+-+-+-+-+r'\n"},
        {{"-w", "644", "srv:/f"}, 181, "kivchmod: invalid path : 'srv:/f'\n"},
        {{"-z", "srv:/f"}, 181, ""},
        {{"--no-dereference", "755", "srv:/f"}, 181, ""},
        {{"--port=65536", "755", "srv:/f"}, 181, "kivchmod: --port=65536: not a port number\n"},
        {{"755", "srv:/f", "other:/g"}, 181, "kivchmod: invalid path : 'other:/g'\n"},
        {{"755", "/tmp/f"}, 181, "kivchmod: path must be written [USER@]HOST[:PORT]:PATH : '/tmp/f'\n"},
    };
    for (const auto& c : cases) {
        Program program;
        const Outcome outcome = run(program, c.arguments);
        const std::string label = c.arguments.empty() ? "(none)" : c.arguments.front();
        EXPECT_EQ(outcome.status, c.status) << label << "\n" << outcome.err;
        EXPECT_NE(outcome.err.find(c.err), std::string::npos) << label << "\n" << outcome.err;
        // A refusal has to come before a command is created, whichever step refuses.
        EXPECT_FALSE(program.seen.created) << label;
    }
}

TEST_F(KivchmodFrontEnd, ModesLettersAndTargetsReachTheCommand) {
    struct Case {
        std::vector<std::string> arguments;
        std::string modes;
        bool recursive;
        std::vector<std::string> paths;
    };
    // Letters join in command-line order, so -X -s -t gives "-X-s-t", and the first operand is
    // then already a FILE. Without letters the first operand is the mode. A later FILE such as :/g
    // stays on the first one's server, and with --host=srv plain words like f and g are paths
    // there.
    const std::vector<Case> cases = {
        {{"-rwx", "srv:/f"}, "-r-w-x", false, {"/f"}},
        {{"-R", "-x", "srv:/f"}, "-x", true, {"/f"}},
        {{"-X", "-s", "-t", "srv:/f", ":/g"}, "-X-s-t", false, {"/f", "/g"}},
        {{"755", "srv:/f"}, "755", false, {"/f"}},
        {{"u+rwx,go-w", "srv:/f"}, "u+rwx,go-w", false, {"/f"}},
        {{"--recursive", "=644", "srv:f", ":g"}, "=644", true, {"f", "g"}},
        {{"--host=srv", "go+r", "f", "g"}, "go+r", false, {"f", "g"}},
    };
    for (const auto& c : cases) {
        Program program;
        const Outcome outcome = run(program, c.arguments);
        // The label reads arguments[1], so each case here needs at least two arguments.
        const std::string label = c.arguments.front() + " " + c.arguments[1];
        ASSERT_EQ(outcome.status, 0) << label << "\n" << outcome.err;
        const auto& seen = program.seen;
        ASSERT_TRUE(seen.created) << label;
        EXPECT_EQ(seen.modes, c.modes) << label;
        EXPECT_EQ(seen.recursive, c.recursive) << label;
        EXPECT_EQ(seen.paths, c.paths) << label;
        EXPECT_EQ(seen.host, "srv") << label;
        // A mode change follows a link named as a target and changes no owner.
        EXPECT_TRUE(seen.ignoreLink) << label;
        EXPECT_TRUE(seen.noFollow) << label;
        EXPECT_FALSE(seen.noDereference || seen.followAll || seen.followCmdLinkDir) << label;
        EXPECT_FALSE(seen.uidNumberUsed || seen.gidNumberUsed || seen.uidStringUsed || seen.gidStringUsed) << label;
    }
}

TEST_F(KivchmodFrontEnd, HelpTexts) {
    Program program;
    const Outcome shortHelp = run(program, {"-h"});
    EXPECT_EQ(shortHelp.status, 0);
    const std::vector<std::string> shortLines = lines(shortHelp.out);
    ASSERT_EQ(shortLines.size(), 22u) << shortHelp.out;
    EXPECT_EQ(shortLines[0], "Usage: kivchmod [OPTION]... MODE[,MODE...] [USER@]HOST[:PORT]:FILE [:FILE]...");
    EXPECT_EQ(shortLines[12], "Each MODE is of the form '[ugoa]*([-+=]([rwxXst]*|[ugo]))+|[-+=][0-7]+'.");
    EXPECT_EQ(shortLines[20], "Please type '-hh' for more details of transport options and other options.");
    EXPECT_EQ(shortLines[21], "");
    // The exact byte count catches a change in blanks that the line checks above miss, so an edit
    // to the help text has to update it too.
    EXPECT_EQ(shortHelp.out.size(), 1089u);

    Program detailed;
    const Outcome longHelp = run(detailed, {"-hh"});
    EXPECT_EQ(longHelp.status, 0);
    const std::vector<std::string> longLines = lines(longHelp.out);
    // The 20 lines of the common head come first, so the transport sections start at index 20.
    ASSERT_EQ(longLines.size(), 82u) << longHelp.out;
    EXPECT_EQ(longLines[19], "");
    EXPECT_EQ(longLines[20], "QwTP options:                         ");
    EXPECT_EQ(longLines[59], "  --run-host-benchmark-categories\tcategories of the benchmark");
    EXPECT_EQ(longLines[80], "  --no-earlier-serv-compat    Don't try earlier server compatibility");
    EXPECT_EQ(longLines[81], "");
    EXPECT_EQ(longHelp.out.size(), 4606u);
}

TEST_F(KivchmodFrontEnd, ConfigurationTestDump) {
    Program program;
    const Outcome outcome = run(program, {"--config-test", "755", "srv:/f"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    // The target shows port 874 though the operand names none, while host and port among the
    // options stay "-" because neither --host nor --port was given.
    EXPECT_NE(outcome.out.find("-- [Targets] ---------------------------------------------------------------\n"
                               " srv:874:/f\n"
                               "-- [Command Options] -------------------------------------------------------\n"
                               " modes          : 755\n"
                               " recursive      : disable\n"
                               " host           : -\n"
                               " port           : -\n"),
              std::string::npos)
        << outcome.out;
    EXPECT_NE(outcome.out.find("kivchmod client (kivchmod)"), std::string::npos) << outcome.out;
    EXPECT_FALSE(program.seen.created);
}

}  // namespace
