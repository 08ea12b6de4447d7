// kiv-ls as its own process: usage errors, help, and listings against the test serving process
// whose document area holds the user's home and working directory.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "testing/temp_dir.h"
#include "tests/kiv_area_rows_test_support.h"
#include "tests/kiv_change_attribute_program_test_support.h"
#include "tests/kiv_test_server_process.h"

namespace {

struct Outcome {
    int status = -1;
    std::string out, err;
};

// Runs kiv-ls, named "kiv-ls", in dir with HOME there too, so no configuration of the machine is
// read.
Outcome runKivLs(const kiv_testing::TempDir& dir, const std::vector<std::string>& arguments,
                 const std::vector<std::pair<std::string, std::string>>& environment = {}) {
    const auto run = kiv_testing::chattr_program::runProgram(KIV_LS_PROGRAM, "kiv-ls", dir.path(), arguments, environment);
    return Outcome {run.status, run.out, run.err};
}

class KivLsProgram : public kiv_testing::TempDirTest {};

TEST_F(KivLsProgram, ExitsBeforeTheCommand) {
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string err;
    };
    const std::vector<Case> cases = {
        {{}, 181, "kiv-ls: missing operands of files and host\n"},
        {{"--no-such"}, 181, ""},
        {{"--access-hash=x", "srv:a"}, 181, ""},
        {{"--port=70000", "srv:a"}, 181, "kiv-ls: --port=70000: not a port number\n"},
        // A path without its server (ls: the local file).
        {{"dst/a"}, 181, "kiv-ls: path must be written [USER@]HOST[:PORT]:PATH : 'dst/a'\n"},
    };
    for (const auto& c : cases) {
        const Outcome outcome = runKivLs(tmp, c.arguments);
        const std::string label = c.arguments.empty() ? "(none)" : c.arguments.front();
        EXPECT_EQ(outcome.status, c.status) << label << "\n" << outcome.err;
        EXPECT_NE(outcome.err.find(c.err), std::string::npos) << label << "\n" << outcome.err;
    }
    const Outcome help = runKivLs(tmp, {"-h"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: kiv-ls [OPTION]... [USER@]HOST[:PORT][:FILE] [:FILE]...\n", 0), 0u);
}

// kiv-ls against the test serving process; the client keeps its default settings and trusts the
// serving process's certificate authority.
class KivLsServed : public kiv_testing::TempDirTest {
protected:
    void SetUp() override {
        area = tmp.file("area");
        ::mkdir(area.c_str(), 0755);
        tmp.write("area/a", "a\n");
        // "user:<hex SHA-256 of s3cret>:home".
        users = tmp.write("users", kiv_testing::testServerUserLine(area));
        keys = kiv_testing::makeTestServerKeys(tmp);
        config = tmp.write("kiv-ls.conf",
                           kiv_testing::servedClientConfiguration(keys));
    }
    Outcome run(const std::vector<std::string>& options, const std::string& path) {
        kiv_testing::TestServerProcess server("listraw", area, users, 1, keys.arguments());
        std::vector<std::string> arguments = {"--config-file=" + config};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.push_back("alice@127.0.0.1:" + std::to_string(server.port()) + ":" + path);
        Outcome outcome = runKivLs(tmp, arguments, {{"KIV_PASSWORD", "s3cret"}});
        server.wait();
        return outcome;
    }
    std::string record() const { return record(tmp.file(".kiv.out")); }
    static std::string record(const std::string& path) { return kiv_testing::TempDir::read(path); }

    std::string area;
    std::string users;
    std::string config;
    kiv_testing::TestServerKeys keys;
};

TEST_F(KivLsServed, AnAdmittedPathEndsWithExitCodeZero) {
    const Outcome outcome = run({"--kiv-out=" + tmp.file(".kiv.out")}, "a");
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "\nExitCode : 0\n");
    const std::string text = record();
    EXPECT_NE(text.find("FILE 127.0.0.1:"), std::string::npos) << text;
    EXPECT_NE(text.find("EXIT 0 REASON 0000\n"), std::string::npos) << text;
}

TEST_F(KivLsServed, PathsOutOfTheAreaAreRefusedAndNothingOutsideIsListed) {
    const std::string outside = tmp.file("outside");
    ::mkdir(outside.c_str(), 0755);
    tmp.write("outside/secret", "s\n");
    ::symlink(outside.c_str(), (area + "/out").c_str());
    const struct {
        std::string path;
        std::string shown;
    } cases[] = {{"../x", "../x"}, {outside, outside}, {"out", "out"}};
    for (const auto& c : cases) {
        const Outcome outcome = run({}, c.path);
        // The listing failed: a script sees it in the exit status, the user in the reason line.
        EXPECT_EQ(outcome.status, 90) << c.path << "\n" << outcome.err;
        // The refusal is a failure: one line on standard error naming the program, the path and the cause.
        EXPECT_EQ(outcome.err,
                  "kiv-ls: cannot access \"" + c.shown + "\": Permission denied out of server document area\n")
            << c.path;
        EXPECT_EQ(outcome.out, "kiv-ls starts :\n\nExitCode : 2\n")
            << c.path;
        EXPECT_EQ(outcome.out.find("secret"), std::string::npos);
    }
}

// Whole runs against the serving process: the area's links, the operands, and the status, the
// standard error and the record's EXIT line. Where ls does the same on a local copy, the row's
// name gives its result.
TEST_F(KivLsServed, RunsAsLsWouldRunThem) {
    const std::string outside = tmp.file("outside");
    ::mkdir(outside.c_str(), 0755);
    tmp.write("outside/secret", "s\n");
    ASSERT_EQ(::symlink((outside + "/secret").c_str(), (area + "/p1").c_str()), 0);
    ASSERT_EQ(::symlink((outside + "/nonexistent").c_str(), (area + "/p2").c_str()), 0);
    ASSERT_EQ(::symlink("a", (area + "/p3").c_str()), 0);
    ASSERT_EQ(::symlink("nosuch", (area + "/p4").c_str()), 0);
    const std::string refused = "\": Permission denied out of server document area\n";
    struct Row {
        std::string name;
        std::vector<std::string> paths;
        int status;
        std::string err;
        std::string exit;  // the record's EXIT line
        bool servedAsNobody = false;  // needs root
    };
    const std::vector<Row> rows = {
        // A link to a file outside is refused as a link to a directory outside is, and the same
        // whether the file outside exists or not: no answer tells which.
        {"a link to an outside file", {"p1"}, 90, "kiv-ls: cannot access \"p1" + refused,
         "EXIT 90 REASON 9005"},
        {"a link to a missing outside file", {"p2"}, 90, "kiv-ls: cannot access \"p2" + refused,
         "EXIT 90 REASON 9005"},
        {"a link to a file inside (ls: p3)", {"p3"}, 0, "", "EXIT 0 REASON 0000"},
        {"a missing path (ls: cannot access 'nosuch': No such file or directory)", {"nosuch"}, 90,
         "kiv-ls: cannot access \"nosuch\": No such file or directory\n", "EXIT 90 REASON 9005"},
        {"a dangling link inside (ls -L: cannot access 'p4': No such file or directory)", {"p4"}, 90,
         "kiv-ls: cannot access \"p4\": No such file or directory\n", "EXIT 90 REASON 9005"},
        {"two missing paths (ls: a line for each)", {"nosuch", "gone"}, 90,
         "kiv-ls: cannot access \"gone\": No such file or directory\n"
         "kiv-ls: cannot access \"nosuch\": No such file or directory\n",
         "EXIT 90 REASON 9005"},
        {"an empty operand", {"a", ""}, 181, "kiv-ls: empty operand\n", ""},
        // A directory of the area the serving side may not search is no place outside the area.
        {"a file in a directory it may not search (ls: cannot access 'locked/f': Permission denied)", {"locked/f"},
         90, "kiv-ls: cannot access \"locked/f\": Permission denied\n", "EXIT 90 REASON 9005", true},
        {"a name of 256 bytes (ls: cannot access 'nnn...': File name too long)", {std::string(256, 'n')}, 90,
         "kiv-ls: cannot access \"" + std::string(256, 'n') + "\": File name too long\n", "EXIT 90 REASON 9005"},
        // Escaped as every program names a file: the name's newline starts no line of its own.
        {"a name holding a newline (ls: cannot access 'a'$'\\n''b': No such file or directory)", {"a\nb"}, 90,
         "kiv-ls: cannot access \"a\\x0ab\": No such file or directory\n", "EXIT 90 REASON 9005"},
        // A ".." is taken where the names before it led: e/ls leads to d/sub, so e/ls/.. is d.
        {"e/ls/../x (ls: e/ls/../x, which is d/x)", {"e/ls/../x"}, 0, "", "EXIT 0 REASON 0000"},
        {"e/ls/../y where only e/y exists (ls: cannot access 'e/ls/../y': No such file or directory)",
         {"e/ls/../y"}, 90, "kiv-ls: cannot access \"e/ls/../y\": No such file or directory\n",
         "EXIT 90 REASON 9005"},
        {"nosuch/.. (ls: cannot access 'nosuch/..': No such file or directory)", {"nosuch/.."}, 90,
         "kiv-ls: cannot access \"nosuch/..\": No such file or directory\n", "EXIT 90 REASON 9005"},
        // "NAME/" names a directory, or a link to one.
        {"a/ (ls: cannot access 'a/': Not a directory)", {"a/"}, 90,
         "kiv-ls: cannot access \"a/\": Not a directory\n", "EXIT 90 REASON 9005"},
        {"d/x/ (ls: cannot access 'd/x/': Not a directory)", {"d/x/"}, 90,
         "kiv-ls: cannot access \"d/x/\": Not a directory\n", "EXIT 90 REASON 9005"},
        {"a link to a file, p3/ (ls: cannot access 'p3/': Not a directory)", {"p3/"}, 90,
         "kiv-ls: cannot access \"p3/\": Not a directory\n", "EXIT 90 REASON 9005"},
        {"a FIFO, fifo/ (ls: cannot access 'fifo/': Not a directory)", {"fifo/"}, 90,
         "kiv-ls: cannot access \"fifo/\": Not a directory\n", "EXIT 90 REASON 9005"},
        {"a/. (ls: cannot access 'a/.': Not a directory)", {"a/."}, 90,
         "kiv-ls: cannot access \"a/.\": Not a directory\n", "EXIT 90 REASON 9005"},
        {"d/ and a link to it, e/ls/ (ls: d/ e/ls/)", {"d/", "e/ls/"}, 0, "", "EXIT 0 REASON 0000"},
    };
    ASSERT_EQ(::mkdir((area + "/locked").c_str(), 0700), 0);
    tmp.write("area/locked/f", "f\n");
    tmp.write("area/d/sub/s", "s\n");
    tmp.write("area/d/x", "x\n");
    tmp.write("area/e/y", "y\n");
    ASSERT_EQ(::symlink("../d/sub", (area + "/e/ls").c_str()), 0);
    ASSERT_EQ(::mkfifo((area + "/fifo").c_str(), 0644), 0);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.servedAsNobody && ::geteuid() != 0) {
            std::cout << "[ SKIPPED  ] " << row.name << ": needs root to serve as nobody\n";
            continue;
        }
        if (row.servedAsNobody) {
            // Nobody reaches the area and writes its logs in the test's directory.
            ASSERT_EQ(::chmod(tmp.path().c_str(), 0755), 0);
            ASSERT_EQ(::lchown(tmp.path().c_str(), kiv_testing::chattr_program::NOBODY,
                               kiv_testing::chattr_program::NOGROUP), 0);
        }
        kiv_testing::TestServerProcess server(
            "listraw", area, users, 1, keys.arguments(), row.servedAsNobody ? kiv_testing::chattr_program::NOBODY : 0,
            row.servedAsNobody ? kiv_testing::chattr_program::NOGROUP : 0,
            row.servedAsNobody ? tmp.path() : std::string());
        std::vector<std::string> arguments = {"--config-file=" + config, "--kiv-out=" + tmp.file("run.out")};
        for (size_t i = 0; i < row.paths.size(); ++i) {
            arguments.push_back(i == 0 ? "alice@127.0.0.1:" + std::to_string(server.port()) + ":" + row.paths[i]
                                       : row.paths[i].empty() ? std::string() : ":" + row.paths[i]);
        }
        ::unlink(tmp.file("run.out").c_str());
        const Outcome outcome = runKivLs(tmp, arguments, {{"KIV_PASSWORD", "s3cret"}});
        server.stop();
        EXPECT_EQ(outcome.status, row.status) << outcome.err;
        // Lines of several refusals come in the serving side's order; compare them sorted.
        std::vector<std::string> lines;
        for (size_t start = 0; start < outcome.err.size();) {
            const size_t end = outcome.err.find('\n', start);
            lines.push_back(outcome.err.substr(start, end - start + 1));
            start = end == std::string::npos ? outcome.err.size() : end + 1;
        }
        std::sort(lines.begin(), lines.end());
        std::string sorted;
        for (const std::string& line : lines) sorted += line;
        EXPECT_EQ(sorted, row.err);
        std::string exit;
        if (::access(tmp.file("run.out").c_str(), R_OK) == 0) {
            const std::string text = record(tmp.file("run.out"));
            const size_t at = text.rfind("EXIT ");
            if (at != std::string::npos) exit = text.substr(at, text.find('\n', at) - at);
        }
        EXPECT_EQ(exit, row.exit);
        EXPECT_EQ(outcome.out.find("secret"), std::string::npos);
    }
}

// A directory of the area swapped over and over with a link to a folder outside that holds the
// name: the run answers as it answers for a name that is nowhere (not there, or refused as outside),
// never with a success that tells the name exists outside.
TEST_F(KivLsServed, NoNameOutsideIsFoundUnderARace) {
    constexpr int RUNS = 60;
    kiv_testing::TestServerProcess server("listraw", area, users, RUNS, keys.arguments());
    const bool raced = kiv_testing::area_rows::raceForNamesOutside(
        area, tmp.file("outside"), RUNS,
        [&](int, const std::string& name) {
            const Outcome outcome = runKivLs(
                tmp, {"--config-file=" + config, "alice@127.0.0.1:" + std::to_string(server.port()) + ":" + name},
                {{"KIV_PASSWORD", "s3cret"}});
            const bool nowhere =
                outcome.status == 90 &&
                (outcome.err == "kiv-ls: cannot access \"" + name + "\": No such file or directory\n" ||
                 outcome.err ==
                     "kiv-ls: cannot access \"" + name + "\": Permission denied out of server document area\n");
            return nowhere ? std::string() : std::to_string(outcome.status) + " " + outcome.err;
        },
        0);
    server.stop();
    if (!raced) {
        GTEST_SKIP() << "the system cannot exchange two names";
    }
}

TEST_F(KivLsServed, QueryModeAnswersOneEmptyText) {
    const Outcome outcome = run({"-q"}, "a");
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "kiv-ls starts :\n\n");
}

}  // namespace
