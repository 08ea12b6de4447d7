// The operands of the six single-operation programs, run whole against the test serving process:
// a remote operand that names no file (":", "HOST:") is refused before anything runs, named, as
// an empty word is, rather than dropped or sent.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/kiv_area_rows_test_support.h"
#include "tests/kiv_change_attribute_program_test_support.h"
#include "tests/kiv_test_server_process.h"

namespace {

namespace fs = std::filesystem;
using kiv_testing::area_rows::Tree;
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
const Program KIV_LS {KIV_LS_PROGRAM, "kiv-ls", "listraw"};
const Program KIVLN {KIVLN_PROGRAM, "kivln", "link"};
const Program KIVMV {KIVMV_PROGRAM, "kivmv", "rename"};
const Program KIVPWD {KIVPWD_PROGRAM, "kivpwd", "pwd"};

const std::string OWNER = std::to_string(::geteuid());

// Each row has a fresh document area holding the file f (mode 0600) and the directory d, the
// user's home and working directory.
class KivOperandProgram : public kiv_testing::TempDirTest {
protected:
    struct Row {
        const char* label;  // with what coreutils say where they have the same case
        Program program;
        std::vector<std::string> arguments;  // "@" at the start of one stands for 127.0.0.1:PORT:
        int status;
        std::string err;  // the first line after the program name and ": "; "H:" for 127.0.0.1:PORT:
        Tree area;        // after the run
    };

    void check(const Row& row) {
        SCOPED_TRACE(row.label);
        const std::string prefix = "case" + std::to_string(cases_++);
        tmp.write(prefix + "/area/f", "f\n");
        const std::string dir = tmp.file(prefix);
        const std::string area = dir + "/area";
        fs::create_directories(area + "/d");
        ASSERT_EQ(::chmod((area + "/f").c_str(), 0600), 0);
        const std::string users = tmp.write(prefix + "/users", kiv_testing::testServerUserLine(area));
        if (keys.caCertificate.empty()) keys = kiv_testing::makeTestServerKeys(tmp);
        const std::string config = tmp.write(prefix + "/client.conf", kiv_testing::servedClientConfiguration(keys));
        kiv_testing::TestServerProcess server(row.program.operation, area, users, 1, keys.arguments());
        const std::string host = "127.0.0.1:" + std::to_string(server.port()) + ":";
        std::vector<std::string> arguments = {"--config-file=" + config, "--user=alice"};
        for (const std::string& a : row.arguments) {
            arguments.push_back(!a.empty() && a[0] == '@' ? host + a.substr(1) : a);
        }
        const Outcome outcome =
            runProgram(row.program.path, row.program.name, dir, arguments, {{"KIV_PASSWORD", "s3cret"}});
        server.stop();
        EXPECT_EQ(outcome.status, row.status) << outcome.err;
        const std::string first =
            kiv_testing::area_rows::replaceAll(outcome.err.substr(0, outcome.err.find('\n')), host, "H:");
        EXPECT_EQ(first, row.err.empty() ? std::string() : std::string(row.program.name) + ": " + row.err)
            << outcome.err;
        EXPECT_EQ(kiv_testing::area_rows::describeTree(area), row.area);
        // Nothing changed f's mode, where it still is.
        if (fs::exists(area + "/f")) {
            EXPECT_EQ(modeOf(area + "/f"), 0600u);
        }
    }

    kiv_testing::TestServerKeys keys;

private:
    int cases_ = 0;
};

TEST_F(KivOperandProgram, ARemoteOperandThatNamesNoFileIsRefusedBeforeTheRun) {
    const Tree untouched = {"d/", "f=f"};
    const std::vector<Row> rows = {
        {"kivchmod 600 H:f : (chmod 600 f '': cannot access '')", KIVCHMOD, {"600", "@f", ":"}, 181,
         "empty path : ':'", untouched},
        {"kivchmod 600 H:f H:", KIVCHMOD, {"600", "@f", "@"}, 181, "empty path : 'H:'", untouched},
        {"kivchmod 600 H:f : g: the operands after it are not taken either", KIVCHMOD, {"600", "@f", ":", ":g"},
         181, "empty path : ':'", untouched},
        {"kivchown OWNER H:f :", KIVCHOWN, {OWNER, "@f", ":"}, 181, "empty path : ':'", untouched},
        {"kiv-ls H:f :", KIV_LS, {"@f", ":"}, 181, "empty path : ':'", untouched},
        {"kivmv H:f : (mv f '': cannot stat '')", KIVMV, {"@f", ":"}, 181, "empty destination path : ':'",
         untouched},
        {"kivmv H:f : :d", KIVMV, {"@f", ":", ":d"}, 181, "empty source path : ':'", untouched},
        {"kivmv H: :d", KIVMV, {"@", ":d"}, 181, "empty source path : 'H:'", untouched},
        {"kivln -s H:f :", KIVLN, {"-s", "@f", ":"}, 181, "empty destination path : ':'", untouched},
        {"kivln -s H:f : :d", KIVLN, {"-s", "@f", ":", ":d"}, 181, "empty target path : ':'", untouched},
        // kivpwd takes a server, never a path: an operand that names none is refused, named.
        {"kivpwd :", KIVPWD, {":"}, 181, "invalid host and port : ':'", untouched},
    };
    for (const Row& row : rows) {
        check(row);
    }
}

// Each operand kivmv or kivln refuses while the run goes on gets its own line, as mv and ln give
// one to each; the others are still renamed or linked.
TEST_F(KivOperandProgram, EachRefusedOperandIsNamed) {
    struct Case {
        const char* label;
        Program program;
        std::vector<std::string> arguments;  // as in a row
        Tree before;                         // beside f and d
        int status;
        std::vector<std::string> lines;  // of standard error, sorted; "H:" for 127.0.0.1:PORT:
        Tree after;
    };
    const std::vector<Case> cases = {
        {"kivmv -N f g lnk e, e/f and e/g there (mv -n: each not replaced)", KIVMV, {"-N", "@f", ":g", ":lnk", ":e"},
         {"e/", "e/f=old", "e/g=old", "g=g", "lnk->f"}, 1,
         {"kivmv: File already exists \"f\"", "kivmv: File already exists \"g\""},
         {"d/", "e/", "e/f=old", "e/g=old", "e/lnk->f", "f=f", "g=g"}},
        {"kivmv x f y d, x and y missing (mv: cannot stat 'x', cannot stat 'y')", KIVMV, {"@x", ":f", ":y", ":d"},
         {}, 90,
         {"kivmv: cannot rename file \"x\": No such file or directory",
          "kivmv: cannot rename file \"y\": No such file or directory"},
         {"d/", "d/f=f"}},
        {"kivln f g e, e/f and e/g there (ln: failed to create hard link, each)", KIVLN, {"@f", ":g", ":e"},
         {"e/", "e/f=old", "e/g=old", "g=g"}, 1,
         {"kivln: File already exists \"f\"", "kivln: File already exists \"g\""},
         {"d/", "e/", "e/f=old", "e/g=old", "f=f", "g=g"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string prefix = "each" + std::to_string(&c - cases.data());
        tmp.write(prefix + "/area/f", "f\n");
        const std::string dir = tmp.file(prefix);
        const std::string area = dir + "/area";
        fs::create_directories(area + "/d");
        kiv_testing::area_rows::makeTree(area, c.before);
        const std::string users = tmp.write(prefix + "/users", kiv_testing::testServerUserLine(area));
        if (keys.caCertificate.empty()) keys = kiv_testing::makeTestServerKeys(tmp);
        const std::string config = tmp.write(prefix + "/client.conf", kiv_testing::servedClientConfiguration(keys));
        kiv_testing::TestServerProcess server(c.program.operation, area, users, 1, keys.arguments());
        const std::string host = "127.0.0.1:" + std::to_string(server.port()) + ":";
        std::vector<std::string> arguments = {"--config-file=" + config, "--user=alice"};
        for (const std::string& a : c.arguments) {
            arguments.push_back(!a.empty() && a[0] == '@' ? host + a.substr(1) : a);
        }
        const Outcome outcome =
            runProgram(c.program.path, c.program.name, dir, arguments, {{"KIV_PASSWORD", "s3cret"}});
        server.waitAtMost(30);
        EXPECT_EQ(outcome.status, c.status) << outcome.err;
        std::vector<std::string> lines;
        std::istringstream text(kiv_testing::area_rows::replaceAll(outcome.err, host, "H:"));
        for (std::string line; std::getline(text, line);) {
            lines.push_back(line);
        }
        std::sort(lines.begin(), lines.end());
        EXPECT_EQ(lines, c.lines) << outcome.err;
        EXPECT_EQ(kiv_testing::area_rows::describeTree(area), c.after);
    }
}

// A first operand that names the server alone still names it where the program takes that.
TEST_F(KivOperandProgram, AFirstOperandMayNameTheServerAlone) {
    const std::vector<Row> rows = {
        {"kiv-ls H: lists the working directory", KIV_LS, {"@"}, 0, "", {"d/", "f=f"}},
        {"kivpwd H:", KIVPWD, {"@"}, 0, "", {"d/", "f=f"}},
        {"kivmv H:f :d", KIVMV, {"@f", ":d"}, 0, "", {"d/", "d/f=f"}},
    };
    for (const Row& row : rows) {
        check(row);
    }
}

}  // namespace
