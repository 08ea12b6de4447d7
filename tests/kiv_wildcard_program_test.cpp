// Server-side wildcards of the programs that take them (kivchmod, kivchown, kivln, kivmv), run
// whole against the test serving process: a pattern that matches nothing, a pattern outside the
// document area, and a match whose name the transfer encoding cannot carry.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/kiv_area_rows_test_support.h"
#include "tests/kiv_change_attribute_program_test_support.h"

namespace {

namespace fs = std::filesystem;
using kiv_testing::chattr_program::modeOf;
using kiv_testing::chattr_program::Outcome;
using kiv_testing::chattr_program::runProgram;

struct Program {
    const char* path;
    const char* name;
    const char* operation;  // of the test serving process
};

const Program KIVCHMOD {KIVCHMOD_PROGRAM, "kivchmod", "chattr"};
const Program KIVCHOWN {KIVCHOWN_PROGRAM, "kivchown", "chattr"};
const Program KIVLN {KIVLN_PROGRAM, "kivln", "link"};
const Program KIVMV {KIVMV_PROGRAM, "kivmv", "rename"};

// "OK", "NG" and "EXIT" lines of a record, each entry's sequence left out and sorted: the order
// of a directory's entries is the file system's.
std::vector<std::string> resultLines(const std::string& record) {
    std::vector<std::string> out;
    std::istringstream text(record);
    for (std::string line; std::getline(text, line);) {
        if (line.rfind("OK ", 0) != 0 && line.rfind("NG ", 0) != 0 && line.rfind("EXIT ", 0) != 0) continue;
        std::string kept = line;
        if (line.rfind("EXIT ", 0) != 0 && line.size() > 20) kept = line.substr(0, 11) + line.substr(20);
        out.push_back(kept);
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// Each row has a fresh document area "area" holding the files "f" (mode 0600) and the directory
// "d", in a directory of its own (the user's home and working directory), with "outside/x" beside
// the area and the link "area/out" to it.
class KivWildcardProgram : public kiv_testing::TempDirTest {
protected:
    struct Row {
        const char* label;  // with what coreutils in a shell say where they agree
        Program program;
        std::vector<std::string> arguments;  // "@" at the start of one stands for HOST:PORT:
        std::vector<std::string> files;      // made in the area beside f, mode 0600
        int status;
        std::string firstErrLine;  // after the program name and ": "
        std::vector<std::string> results;
    };

    void fresh() {
        const std::string prefix = "case" + std::to_string(cases_++) + "/";
        tmp.write(prefix + "area/f", "f\n");
        tmp.write(prefix + "outside/x", "x\n");
        dir = tmp.file(prefix.substr(0, prefix.size() - 1));
        area = dir + "/area";
        outside = dir + "/outside";
        fs::create_directories(area + "/d");
        ::chmod((area + "/f").c_str(), 0600);
        ::chmod((outside + "/x").c_str(), 0600);
        ASSERT_EQ(::symlink(outside.c_str(), (area + "/out").c_str()), 0);
        users = tmp.write(prefix + "users", kiv_testing::testServerUserLine(area));
        if (keys.caCertificate.empty()) keys = kiv_testing::makeTestServerKeys(tmp);
        config = tmp.write(prefix + "client.conf", kiv_testing::servedClientConfiguration(keys));
    }

    Outcome run(const Row& row) {
        for (const std::string& name : row.files) {
            tmp.write(fs::relative(area, tmp.path()).string() + "/" + name, name + "\n");
            ::chmod((area + "/" + name).c_str(), 0600);
        }
        kiv_testing::TestServerProcess server(row.program.operation, area, users, 1, keys.arguments());
        std::vector<std::string> arguments = {"--config-file=" + config, "--user=alice",
                                              "--kiv-out=" + dir + "/run.out"};
        for (const std::string& a : row.arguments) {
            arguments.push_back(!a.empty() && a[0] == '@'
                                    ? "127.0.0.1:" + std::to_string(server.port()) + ":" + a.substr(1)
                                    : a);
        }
        Outcome outcome = runProgram(row.program.path, row.program.name, dir, arguments, {{"KIV_PASSWORD", "s3cret"}});
        server.stop();
        return outcome;
    }

    void check(const Row& row, const Outcome& outcome) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(outcome.status, row.status) << outcome.err;
        // A run that succeeds says nothing.
        EXPECT_EQ(firstLine(outcome.err),
                  row.firstErrLine.empty() ? std::string() : std::string(row.program.name) + ": " + row.firstErrLine)
            << outcome.err;
        EXPECT_EQ(resultLines(kiv_testing::TempDir::read(dir + "/run.out")), row.results)
            << kiv_testing::TempDir::read(dir + "/run.out");
    }

    std::string dir, area, outside, users, config;
    kiv_testing::TestServerKeys keys;

private:
    int cases_ = 0;
};

const std::string OWNER = std::to_string(::geteuid());

TEST_F(KivWildcardProgram, APatternThatMatchesNothingFailsAsAMissingFileDoes) {
    const std::vector<Row> rows = {
        {"kivchmod, as chmod: cannot access 'zz*'", KIVCHMOD, {"600", "@zz*"}, {}, 90,
         "cannot modify file attribute of \"zz*\": No such file or directory",
         {"EXIT 90 REASON A001", "NG A001 CA zz*"}},
        {"kivchown, as chown: cannot access 'zz*'", KIVCHOWN, {OWNER, "@zz*"}, {}, 90,
         "cannot modify file attribute of \"zz*\": No such file or directory",
         {"EXIT 90 REASON A001", "NG A001 CA zz*"}},
        {"kivchmod, a class that matches nothing in a directory of files", KIVCHMOD, {"600", "@d/[xy]*"}, {}, 90,
         "cannot modify file attribute of \"d/[xy]*\": No such file or directory",
         {"EXIT 90 REASON A001", "NG A001 CA d/[xy]*"}},
        {"kivchmod, the other operands still changed", KIVCHMOD, {"640", "@zz*", ":f"}, {}, 90,
         "cannot modify file attribute of \"zz*\": No such file or directory",
         {"EXIT 90 REASON A001", "NG A001 CA zz*", "OK 0000 CA f"}},
        {"kivln -s, as ln: failed to access 'zz*'", KIVLN, {"-s", "@zz*", ":d"}, {}, 90,
         "cannot create link \"d\" to \"zz*\": No such file or directory",
         {"EXIT 90 REASON A001", "NG A001 FL zz*"}},
        {"kivmv, as mv: cannot stat 'zz*'", KIVMV, {"@zz*", ":d"}, {}, 90,
         "cannot rename file \"zz*\" to \"d\": No such file or directory",
         {"EXIT 90 REASON A001", "NG A001 FM zz*"}},
        {"kivmv, the other sources still moved", KIVMV, {"@zz*", ":f", ":d"}, {}, 90,
         "cannot rename file \"zz*\": No such file or directory",
         {"EXIT 90 REASON A001", "NG A001 FM zz*", "OK 0000 FM f"}},
    };
    for (const Row& row : rows) {
        fresh();
        const Outcome outcome = run(row);
        check(row, outcome);
    }
    // The last row moved f; the one before changed its mode.
    EXPECT_TRUE(fs::exists(area + "/d/f"));
}

// A pattern that is no valid expression fails alone, named; the operands beside it are changed,
// as the shell leaves such a word to chmod and chown as it stands.
TEST_F(KivWildcardProgram, APatternThatIsNoValidExpressionFailsAlone) {
    const std::string cause = "cannot modify file attribute of \"";
    const std::string missing = "\": No such file or directory";
    const std::vector<Row> rows = {
        {"kivchmod, an unclosed class (chmod: cannot access '[*', f and g changed)", KIVCHMOD,
         {"640", "@f", ":[*", ":g"}, {"g"}, 90, cause + "[*" + missing,
         {"EXIT 90 REASON A001", "NG A001 CA [*", "OK 0000 CA f", "OK 0000 CA g"}},
        {"kivchmod, a range upside down (chmod: cannot access '*[z-a]', f changed)", KIVCHMOD, {"640", "@*[z-a]", ":f"},
         {}, 90, cause + "*[z-a]" + missing, {"EXIT 90 REASON A001", "NG A001 CA *[z-a]", "OK 0000 CA f"}},
        {"kivchown, an unclosed class (chown: cannot access 'd/[*', f and g changed)", KIVCHOWN,
         {OWNER, "@f", ":d/[*", ":g"}, {"g"}, 90, cause + "d/[*" + missing,
         {"EXIT 90 REASON A001", "NG A001 CA d/[*", "OK 0000 CA f", "OK 0000 CA g"}},
    };
    for (const Row& row : rows) {
        fresh();
        const Outcome outcome = run(row);
        check(row, outcome);
        if (row.program.name == KIVCHMOD.name) {
            EXPECT_EQ(modeOf(area + "/f"), 0640u) << row.label;
        }
    }
}

// "PATTERN/" matches the directories PATTERN matches, as the shell expands it, a link to one
// included; each is named with its slash.
TEST_F(KivWildcardProgram, APatternWithASlashMatchesDirectoriesAlone) {
    const std::vector<Row> rows = {
        {"kivchmod d*/ beside the file dx (chmod: d/)", KIVCHMOD, {"700", "@d*/"}, {"dx"}, 0, "",
         {"EXIT 0 REASON 0000", "OK 0000 CA d/"}},
        // The file f is no match; the link out, a match, is refused as out/ is.
        {"kivchmod */ over d, f and the link out", KIVCHMOD, {"700", "@*/"}, {}, 90,
         "Permission denied out of server document area \"out/\"",
         {"EXIT 90 REASON AFFE", "NG AFFE CA out/", "OK 0000 CA d/"}},
    };
    for (const Row& row : rows) {
        fresh();
        ASSERT_EQ(::chmod((area + "/d").c_str(), 0755), 0);
        const Outcome outcome = run(row);
        check(row, outcome);
        EXPECT_EQ(modeOf(area + "/d"), 0700u) << row.label;
        EXPECT_EQ(modeOf(area + "/f"), 0600u) << row.label;
        EXPECT_EQ(modeOf(outside), 0755u) << row.label;
        if (!row.files.empty()) {
            EXPECT_EQ(modeOf(area + "/dx"), 0600u) << row.label;
        }
    }
}

// While a directory of the area is swapped, over and over, with a link to a folder outside, a
// pattern in it is listed beneath the area alone: no run names an entry of the folder outside, and
// nothing there changes.
TEST_F(KivWildcardProgram, NoNameOutsideIsListedUnderARace) {
    constexpr int RUNS = 40;
    struct Case {
        const char* label;
        Program program;
        std::vector<std::string> leading;  // options and the mode or owner
    };
    const std::vector<Case> cases = {
        {"kivchmod 700", KIVCHMOD, {"700"}},
        {"kivchown -R 65534", KIVCHOWN, {"-R", "65534"}},
        {"kivchmod -R 700", KIVCHMOD, {"-R", "700"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fresh();
        // The folder outside holds only what the race puts there.
        fs::remove(outside + "/x");
        tmp.write(fs::relative(area, tmp.path()).string() + "/top/D/sub/inside", "inside\n");
        kiv_testing::TestServerProcess server(c.program.operation, area, users, RUNS, keys.arguments());
        std::vector<std::string> arguments = {"--config-file=" + config, "--user=alice",
                                              "--kiv-out=" + dir + "/run.out"};
        arguments.insert(arguments.end(), c.leading.begin(), c.leading.end());
        arguments.push_back("127.0.0.1:" + std::to_string(server.port()) + ":top/D/sub/*");
        // Each entry outside as "NAME MODE UID", taken before the first run and after the last.
        const auto outsideState = [&] {
            std::vector<std::string> state;
            for (const auto& entry : fs::recursive_directory_iterator(outside)) {
                uid_t uid = 0;
                gid_t gid = 0;
                kiv_testing::chattr_program::ownerOf(entry.path().string(), uid, gid);
                state.push_back(entry.path().string() + " " + std::to_string(modeOf(entry.path().string())) + " " +
                                std::to_string(uid));
            }
            std::sort(state.begin(), state.end());
            return state;
        };
        std::vector<std::string> before;
        const bool raced =
            kiv_testing::area_rows::raceForNamesOutside(area, outside, RUNS, [&](int, const std::string&) {
                if (before.empty()) before = outsideState();
                const Outcome outcome =
                    runProgram(c.program.path, c.program.name, dir, arguments, {{"KIV_PASSWORD", "s3cret"}});
                const std::string seen = outcome.err + kiv_testing::TempDir::read(dir + "/run.out");
                return seen.find("sub/n") != std::string::npos ? seen : std::string();
            });
        server.stop();
        if (!raced) GTEST_SKIP() << "the system cannot exchange two names";
        EXPECT_EQ(outsideState(), before);
    }
}

// Whatever the outside directory holds, the answer is the same and names the pattern: the
// directory is not listed.
TEST_F(KivWildcardProgram, APatternOutsideTheAreaIsRefusedWithoutListingItsDirectory) {
    struct Case {
        const char* label;
        std::string pattern;  // {OUT} stands for the outside directory's absolute path
    };
    const std::vector<Case> cases = {
        {"absolute, a match there", "{OUT}/x*"},
        {"absolute, nothing there", "{OUT}/nosuch*"},
        {"relative, a match there", "../outside/x*"},
        {"relative, nothing there", "../outside/nosuch*"},
        {"through a link out of the area", "out/x*"},
    };
    for (const Program& program : {KIVCHMOD, KIVCHOWN, KIVMV}) {
        for (const Case& c : cases) {
            fresh();
            std::string pattern = c.pattern;
            if (pattern.rfind("{OUT}", 0) == 0) pattern = outside + pattern.substr(5);
            const bool change = std::string(program.name) != "kivmv";
            const std::vector<std::string> arguments =
                change ? std::vector<std::string> {std::string(program.name) == "kivchmod" ? "666" : OWNER,
                                                   "@" + pattern}
                       : std::vector<std::string> {"@" + pattern, ":d"};
            std::string refusal = "Permission denied out of server document area \"" + pattern + "\"";
            if (!change) refusal += " to \"d\"";
            // kivchmod and kivchown record every entry they refuse; kivmv's record leaves out a
            // refusal out of the area.
            std::vector<std::string> results = {"EXIT 90 REASON AFFE"};
            if (change) results.push_back("NG AFFE CA " + pattern);
            const Row row {c.label, program, arguments, {}, 90, refusal, results};
            const Outcome outcome = run(row);
            SCOPED_TRACE(program.name);
            check(row, outcome);
            EXPECT_EQ(modeOf(outside + "/x"), 0600u);
            EXPECT_TRUE(fs::exists(outside + "/x"));
        }
    }
}

// A match whose name is not UTF-8 cannot be asked about in the session's encoding: it is named,
// escaped, with the cause, and the other matches are changed, moved or linked and recorded.
TEST_F(KivWildcardProgram, AMatchTheEncodingCannotCarryIsNamedAndTheOthersGoOn) {
    const std::vector<std::string> files = {"cafe", "caf\xe9"};
    const std::vector<Row> rows = {
        {"kivchmod", KIVCHMOD, {"644", "@caf*"}, files, 90, "Unknown character encoding \"caf\\xe9\"",
         {"EXIT 90 REASON 9001", "NG 9001 CA caf\\xe9", "OK 0000 CA cafe"}},
        {"kivchown", KIVCHOWN, {OWNER, "@caf*"}, files, 90, "Unknown character encoding \"caf\\xe9\"",
         {"EXIT 90 REASON 9001", "NG 9001 CA caf\\xe9", "OK 0000 CA cafe"}},
        {"kivmv", KIVMV, {"@caf*", ":d"}, files, 90, "Unknown character encoding \"caf\\xe9\" to \"d\"",
         {"EXIT 90 REASON 9001", "NG 9001 FM caf\\xe9", "OK 0000 FM cafe"}},
    };
    for (const Row& row : rows) {
        fresh();
        const Outcome outcome = run(row);
        check(row, outcome);
        EXPECT_TRUE(fs::exists(area + "/caf\xe9")) << row.label;
        EXPECT_EQ(modeOf(area + "/caf\xe9"), 0600u) << row.label;
        if (std::string(row.program.name) == "kivchmod") {
            EXPECT_EQ(modeOf(area + "/cafe"), 0644u);
        }
        if (std::string(row.program.name) == "kivmv") {
            EXPECT_TRUE(fs::exists(area + "/d/cafe"));
        }
    }
}

// An operand that is not UTF-8 cannot be sent in the session's encoding: the run ends before
// anything is done, naming the operand, escaped, and the cause.
TEST_F(KivWildcardProgram, AnOperandTheEncodingCannotCarryIsNamed) {
    const std::string cause = "\": not a text of the transfer encoding UTF8";
    const std::vector<Row> rows = {
        {"kivchmod, the file", KIVCHMOD, {"644", "@f", ":caf\xe9"}, {}, 90,
         "Unknown character encoding \"caf\\xe9" + cause, {"EXIT 90 REASON 9001"}},
        {"kivchown, the owner", KIVCHOWN, {"caf\xe9", "@f"}, {}, 90, "Unknown character encoding \"caf\\xe9" + cause,
         {"EXIT 90 REASON 9001"}},
        {"kivln -s, the target", KIVLN, {"-s", "@caf\xe9", ":x"}, {}, 90,
         "Unknown character encoding \"caf\\xe9" + cause, {"EXIT 90 REASON 9001"}},
        {"kivmv, the destination", KIVMV, {"@f", ":caf\xe9x"}, {}, 90, "Unknown character encoding \"caf\\xe9x" + cause,
         {"EXIT 90 REASON 9001"}},
    };
    for (const Row& row : rows) {
        fresh();
        const Outcome outcome = run(row);
        check(row, outcome);
        EXPECT_EQ(modeOf(area + "/f"), 0600u) << row.label;
        EXPECT_FALSE(fs::exists(fs::symlink_status(area + "/x"))) << row.label;
        EXPECT_FALSE(fs::exists(area + "/caf\xe9x")) << row.label;
    }
}

// An operand past what the first request can hold goes in a later one; one that is not UTF-8 ends
// the run there as in the first, named and with its cause, instead of as a failed set-up. The
// operands before it may or may not have been changed by then.
TEST_F(KivWildcardProgram, AnOperandOfALaterRequestTheEncodingCannotCarryIsNamed) {
    std::string deep;
    for (int i = 0; i < 15; ++i) deep += std::string(250, static_cast<char>('a' + i)) + "/";
    deep += "f";
    for (const Program& program : {KIVCHMOD, KIVCHOWN}) {
        SCOPED_TRACE(program.name);
        fresh();
        tmp.write(fs::relative(area, tmp.path()).string() + "/" + deep, "f\n");
        // Twenty operands of some 3800 bytes each: more than the 64 KiB of one request's paths.
        std::vector<std::string> arguments = {std::string(program.name) == "kivchmod" ? "644" : OWNER, "@" + deep};
        for (int i = 1; i < 20; ++i) arguments.push_back(":" + deep);
        arguments.push_back(":caf\xe9");
        const Outcome outcome = run({program.name, program, arguments, {}, 90, "", {}});
        EXPECT_EQ(outcome.status, 90) << outcome.err;
        EXPECT_EQ(firstLine(outcome.err), std::string(program.name) +
                                              ": Unknown character encoding \"caf\\xe9\": not a text of the "
                                              "transfer encoding UTF8")
            << outcome.err;
        const std::vector<std::string> results = resultLines(kiv_testing::TempDir::read(dir + "/run.out"));
        EXPECT_EQ(std::count(results.begin(), results.end(), "EXIT 90 REASON 9001"), 1) << outcome.err;
        EXPECT_EQ(std::count_if(results.begin(), results.end(),
                                [](const std::string& line) { return line.rfind("EXIT", 0) == 0; }),
                  1);
    }
}

}  // namespace
