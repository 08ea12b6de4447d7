#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/kiv_change_attribute_program_test_support.h"

namespace {

using kiv_testing::chattr_program::modeOf;
using kiv_testing::chattr_program::Outcome;

class KivchmodProgram : public kiv_testing::chattr_program::ServedProgramTest {
protected:
    KivchmodProgram() : ServedProgramTest(KIVCHMOD_PROGRAM, "kivchmod") {}
};

TEST_F(KivchmodProgram, ExitsBeforeTheCommand) {
    fresh();
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string err;
    };
    const std::vector<Case> cases = {
        {{}, 181, "kivchmod: missing mode operand\n"},
        {{"755"}, 181, "kivchmod: missing file operand\n"},
        {{"u+q", "srv:/f"}, 181, "kivchmod: invalid mode : 'u+q'\n"},
        {{"-w", "644", "srv:/f"}, 181, "kivchmod: invalid path : 'srv:/f'\n"},
    };
    for (const auto& c : cases) {
        const Outcome outcome = runWithoutServer(c.arguments);
        const std::string label = c.arguments.empty() ? "(none)" : c.arguments.front();
        EXPECT_EQ(outcome.status, c.status) << label << "\n" << outcome.err;
        EXPECT_NE(outcome.err.find(c.err), std::string::npos) << label << "\n" << outcome.err;
    }
    const Outcome dump = runWithoutServer({"--config-test", "755", "srv:/f"});
    EXPECT_EQ(dump.status, 0) << dump.err;
    EXPECT_NE(dump.out.find(" modes          : 755\n"), std::string::npos) << dump.out;
}

TEST_F(KivchmodProgram, ModesChangeAsAsked) {
    struct Case {
        std::vector<std::string> options;
        std::string mode;
        mode_t before, after;
    };
    const std::vector<Case> cases = {
        {{}, "640", 0600, 0640},
        {{}, "u+x,go-w", 0666, 0744},
        // Without a class, as with chmod, the bits the serving side's umask (022) holds stay.
        {{"-R", "-w"}, "", 0666, 0466},
        {{"-R"}, "a-w", 0666, 0444},
    };
    for (const auto& c : cases) {
        fresh();
        ASSERT_EQ(::chmod((area + "/a").c_str(), c.before), 0);
        ASSERT_EQ(::chmod((area + "/b").c_str(), c.before), 0);
        const Outcome outcome = run(c.options, c.mode, {"a", "b"});
        ASSERT_EQ(outcome.status, 0) << c.mode << "\n" << outcome.err;
        EXPECT_EQ(modeOf(area + "/a"), c.after) << c.mode;
        EXPECT_EQ(modeOf(area + "/b"), c.after) << c.mode;
        EXPECT_EQ(recordLines("OK 0000 CA ").size(), 2u) << record();
        EXPECT_EQ(recordLines("EXIT"), std::vector<std::string> {"EXIT 0 REASON 0000"});
    }
}

TEST_F(KivchmodProgram, AFileReachedOnlyThroughALinkBelowARecursiveTargetKeepsItsMode) {
    fresh();
    ASSERT_EQ(::mkdir((area + "/tree").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((area + "/elsewhere").c_str(), 0755), 0);
    tmp.write(area.substr(tmp.path().size() + 1) + "/tree/in", "in\n");
    tmp.write(area.substr(tmp.path().size() + 1) + "/elsewhere/kept", "kept\n");
    ASSERT_EQ(::chmod((area + "/tree/in").c_str(), 0600), 0);
    ASSERT_EQ(::chmod((area + "/elsewhere/kept").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("../elsewhere", (area + "/tree/link").c_str()), 0);
    const Outcome outcome = run({"-R"}, "go+r", {"tree"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(modeOf(area + "/tree/in"), 0644u);
    EXPECT_EQ(modeOf(area + "/elsewhere/kept"), 0600u);
}

TEST_F(KivchmodProgram, RefusedRunsChangeNothing) {
    struct Case {
        const char* label;
        std::vector<std::string> targets;
        const char* password;
        int status;
        std::string err;
    };
    const std::vector<Case> cases = {
        {"relative path out", {"../outside/x"}, "s3cret", 90,
         "kivchmod: Permission denied out of server document area "},
        {"link pointing out", {"out/x"}, "s3cret", 90, "kivchmod: Permission denied out of server document area "},
        {"wrong password", {"a"}, "wrong", 72, "kivchmod: Authentication failed for alice@127.0.0.1\n"},
    };
    for (const auto& c : cases) {
        fresh();
        ASSERT_EQ(::symlink(outside.c_str(), (area + "/out").c_str()), 0);
        const Outcome outcome = run({}, "777", c.targets, c.password);
        EXPECT_EQ(outcome.status, c.status) << c.label << "\n" << outcome.err;
        EXPECT_NE(outcome.err.find(c.err), std::string::npos) << c.label << "\n" << outcome.err;
        EXPECT_EQ(modeOf(outside + "/x"), 0600u) << c.label;
        EXPECT_EQ(modeOf(area + "/a"), 0600u) << c.label;
    }
}

}  // namespace
