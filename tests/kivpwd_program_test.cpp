#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "testing/temp_dir.h"
#include "tests/kiv_change_attribute_program_test_support.h"
#include "tests/kiv_test_server_process.h"

namespace {

struct Outcome {
    int status = -1;
    std::string out, err;
};

// Runs kivpwd, named "kivpwd", in dir with HOME there too, so no configuration of the machine is
// read; standard output is a file, so the text comes as the server sent it.
Outcome runKivpwd(const kiv_testing::TempDir& dir, const std::vector<std::string>& arguments,
                  const std::vector<std::pair<std::string, std::string>>& environment = {}) {
    const auto run = kiv_testing::chattr_program::runProgram(KIVPWD_PROGRAM, "kivpwd", dir.path(), arguments, environment);
    return Outcome {run.status, run.out, run.err};
}

class KivpwdProgram : public kiv_testing::TempDirTest {};

TEST_F(KivpwdProgram, ExitsBeforeTheCommand) {
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string err;
    };
    const std::vector<Case> cases = {
        {{}, 181, "kivpwd: Neither host and port specified.\n"},
        {{"a", "b"}, 181, "kivpwd: Unnecessary further parameter found.\n"},
        {{"--config-test", "a", "b"}, 181, "kivpwd: Unnecessary further parameter found.\n"},
        {{"--no-such"}, 181, ""},
        {{"--host=h", "srv"}, 181, ""},
        {{"LOCAL:a"}, 181, "kivpwd: setup input properties : Invalid input\n"},
    };
    for (const auto& c : cases) {
        const Outcome outcome = runKivpwd(tmp, c.arguments);
        const std::string label = c.arguments.empty() ? "(none)" : c.arguments.front();
        EXPECT_EQ(outcome.status, c.status) << label << "\n" << outcome.err;
        EXPECT_NE(outcome.err.find(c.err), std::string::npos) << label << "\n" << outcome.err;
    }
    const Outcome dump = runKivpwd(tmp, {"--config-test"});
    EXPECT_EQ(dump.status, 0) << dump.err;
    EXPECT_NE(dump.out.find(" physical       : enable (implicit)\n"), std::string::npos) << dump.out;
    const Outcome help = runKivpwd(tmp, {"-h"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: kivpwd [OPTION]... [USER@]HOST[:PORT]\n", 0), 0u) << help.out;
}

// kivpwd against the test serving process: the user's home, and so the session's working
// directory, is a link to a directory of the document area. The client keeps its default
// settings and trusts the serving process's certificate authority.
class KivpwdServed : public kiv_testing::TempDirTest {
protected:
    void SetUp() override {
        area = tmp.file("area");
        ::mkdir(area.c_str(), 0755);
        ::mkdir((area + "/real").c_str(), 0755);
        home = area + "/home";
        ::symlink((area + "/real").c_str(), home.c_str());
        // "user:<hex SHA-256 of s3cret>:home".
        users = tmp.write("users", kiv_testing::testServerUserLine(home));
        keys = kiv_testing::makeTestServerKeys(tmp);
        config = tmp.write("kivpwd.conf",
                           kiv_testing::servedClientConfiguration(keys));
    }
    Outcome run(const std::vector<std::string>& options, const char* password = "s3cret") {
        kiv_testing::TestServerProcess server("pwd", area, users, 1, keys.arguments());
        std::vector<std::string> arguments = {"--config-file=" + config};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.push_back("alice@127.0.0.1:" + std::to_string(server.port()));
        Outcome outcome = runKivpwd(tmp, arguments, {{"KIV_PASSWORD", password}});
        server.wait();
        return outcome;
    }

    std::string area, home, users, config;
    kiv_testing::TestServerKeys keys;
};

TEST_F(KivpwdServed, PrintsTheWorkingDirectoryAndAnEmptyLine) {
    const std::string canonical = std::filesystem::canonical(home).string();
    struct Case {
        std::vector<std::string> options;
        std::string printed;
    };
    const std::vector<Case> cases = {
        {{}, canonical + "\n\n"},
        {{"-P"}, canonical + "\n\n"},
        {{"-L"}, home + "\n\n"},
        {{"-I"}, home + "\n\n"},
    };
    for (const auto& c : cases) {
        const Outcome outcome = run(c.options);
        const std::string label = c.options.empty() ? "(none)" : c.options.front();
        EXPECT_EQ(outcome.status, 0) << label << "\n" << outcome.err;
        EXPECT_EQ(outcome.out, c.printed) << label;
    }
}

TEST_F(KivpwdServed, AWrongPasswordPrintsNothing) {
    const Outcome outcome = run({"-L"}, "wrong");
    EXPECT_EQ(outcome.status, 72) << outcome.err;
    EXPECT_NE(outcome.err.find("kivpwd: Authentication failed"), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.out, "");
}

// Whole runs against the serving process: the home before, the operand, and the status, the
// standard output, the first line of standard error and the record's EXIT line. Where pwd does
// the same, the row's name gives its result.
TEST_F(KivpwdServed, RunsAsPwdWouldRunThem) {
    const std::string canonical = std::filesystem::canonical(home).string();
    struct Row {
        std::string name;
        std::string home;  // replaces the link home when not empty
        std::string operand;
        int status;
        std::string out;
        std::string err;  // the first line of standard error
        std::string exit;  // the record's EXIT line
        bool recordHeld = false;  // another run holds the record of the working directory
    };
    const std::string held = "kivpwd: the output record file \".kiv.out\" is being written by another run in this "
                             "directory; use --multi-run to run side by side";
    const std::vector<Row> rows = {
        {"an existing home (pwd: the directory)", "", "", 0, canonical + "\n\n", "", "EXIT 0 REASON 0000"},
        // Nothing is there to print: the run fails with the cause, as pwd fails in a removed directory.
        {"a home that does not exist", "gone", "", 90, "", "kivpwd: No such file or directory",
         "EXIT 90 REASON A001"},
        {"a home that is a file", "file", "", 90, "", "kivpwd: File is not directory", "EXIT 90 REASON A00A"},
        {"an empty operand", "", "<empty>", 181, "", "kivpwd: empty operand", ""},
        // Told what kivpwd itself takes to run beside the other run.
        {"a record another run writes", "", "", 181, "", held, "", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ::unlink(home.c_str());
        ::unlink((area + "/file").c_str());
        if (row.home == "file") {
            tmp.write("area/file", "f\n");
            ASSERT_EQ(::symlink((area + "/file").c_str(), home.c_str()), 0);
        } else if (row.home == "gone") {
            ASSERT_EQ(::symlink((area + "/gone").c_str(), home.c_str()), 0);
        } else {
            ASSERT_EQ(::symlink((area + "/real").c_str(), home.c_str()), 0);
        }
        ::unlink(tmp.file(".kiv.out").c_str());
        kiv_testing::TestServerProcess server("pwd", area, users, 1, keys.arguments());
        const std::string operand = row.operand == "<empty>" ? std::string()
                                                             : "alice@127.0.0.1:" + std::to_string(server.port());
        // The claim another run holds: a lock on the working directory.
        const int claim = row.recordHeld ? ::open(tmp.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
        if (row.recordHeld) {
            ASSERT_EQ(::flock(claim, LOCK_EX | LOCK_NB), 0);
        }
        const Outcome outcome = runKivpwd(tmp, {"--config-file=" + config, operand}, {{"KIV_PASSWORD", "s3cret"}});
        if (claim >= 0) ::close(claim);
        server.stop();
        EXPECT_EQ(outcome.status, row.status) << outcome.err;
        EXPECT_EQ(outcome.out, row.out);
        EXPECT_EQ(outcome.err.substr(0, outcome.err.find('\n')), row.err);
        std::string exit;
        if (::access(tmp.file(".kiv.out").c_str(), R_OK) == 0) {
            const std::string text = kiv_testing::TempDir::read(tmp.file(".kiv.out"));
            const size_t at = text.rfind("EXIT ");
            if (at != std::string::npos) exit = text.substr(at, text.find('\n', at) - at);
        }
        EXPECT_EQ(exit, row.exit);
    }
}

}  // namespace
