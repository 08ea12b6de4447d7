/*
 * Runs the kivln program as a child process and checks its exit status, its messages, the record
 * it leaves and the file tree that results. Cases that end at the command line need only a
 * temporary directory; the others start a serving process in "link" mode over a document area, put
 * its port into the target operand, and wait for or stop that process before the results are
 * judged. KivlnServed prepares one area for a whole test, while KivlnRows builds a new one for
 * each table row and keeps only the server keys between rows. The race tests swap a directory of
 * the area with a link to an outside folder while clients run, and look for answers that give away
 * what the folder holds.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "testing/kiv_name_exchanger.h"
#include "testing/kiv_prompt_terminal.h"
#include "testing/temp_dir.h"
#include "tests/kiv_area_rows_test_support.h"
#include "tests/kiv_change_attribute_program_test_support.h"
#include "tests/kiv_test_server_process.h"

namespace {

// The result of one finished run, with the two output streams kept apart so that a test can tell a
// message from ordinary output. The status starts at -1, which is no exit status, so an Outcome
// that was not filled in can't pass for success.
struct Outcome {
    int status = -1;
    std::string out, err;
};

// Runs kivln, named "kivln", in dir with HOME there too, so no configuration of the machine is read.
Outcome runKivln(const kiv_testing::TempDir& dir, const std::vector<std::string>& arguments,
                 const std::vector<std::pair<std::string, std::string>>& environment = {}) {
    const auto run = kiv_testing::chattr_program::runProgram(KIVLN_PROGRAM, "kivln", dir.path(), arguments, environment);
    // The members are filled by position, so status, out and err must stay in the order in which
    // Outcome declares them. A swap of the two strings would still compile, and the tests would
    // then look for messages in the wrong stream.
    return Outcome {run.status, run.out, run.err};
}

// For tests that start no serving process: a temporary directory, tmp, is all they need, both for
// files they write and as the place where the client runs.
class KivlnProgram : public kiv_testing::TempDirTest {};

// No serving process is started here, so each case has to end before a connection is needed. In
// the table 181 goes with a command line that can't be used and 182 with a configuration file that
// can't.
TEST_F(KivlnProgram, ExitsBeforeTheCommand) {
    // An Include line with two arguments; the case that passes this file expects status 182 and a
    // message with "[052]" in it.
    const std::string include = tmp.write("include.conf", "Include a b\n");
    struct Case {
        std::vector<std::string> arguments;
        int status;
        // Text that has to occur somewhere in the error output. It is not compared with the whole
        // output, so other text before or after it doesn't fail the case.
        std::string err;
    };
    // Some cases differ only in which message they get. 70000 is above 65535, the highest port
    // number. "LOCAL:a" has a host part and "a" has none, yet both are refused with the form a
    // target must have. Of the two bad link names, "dir" has no colon and is answered with the
    // form to use, while "u@srv:l" names a user and host of its own and is called invalid.
    const std::vector<Case> cases = {
        {{}, 181, "kivln: missing target operand\n"},
        {{"a"}, 181, "kivln: missing destination operand\n"},
        {{"--port=70000", "srv:t", ":l"}, 181, "kivln: --port=70000: not a port number\n"},
        {{"--bogus"}, 181, ""},
        {{"--no-such-option", "srv:t", ":l"}, 181, ""},
        {{"--config-file=" + include, "srv:t", ":l"}, 182, "[052]"},
        {{"LOCAL:a", ":l"}, 181, "kivln: target path must be written [USER@]HOST[:PORT]:PATH : 'LOCAL:a'\n"},
        {{"-s", "a", ":b"}, 181, "kivln: target path must be written [USER@]HOST[:PORT]:PATH : 'a'\n"},
        {{"srv:t1", "dir"}, 181, "kivln: destination path must be written :PATH on the host of the target : 'dir'\n"},
        {{"srv:t1", "u@srv:l"}, 181, "kivln: invalid destination path : 'u@srv:l'\n"},
    };
    for (const auto& c : cases) {
        const Outcome outcome = runKivln(tmp, c.arguments);
        // The label tells which case failed. Calling front() on an empty vector is undefined, so
        // the case with no arguments gets a label of its own.
        const std::string label = c.arguments.empty() ? "(none)" : c.arguments.front();
        EXPECT_EQ(outcome.status, c.status) << label << "\n" << outcome.err;
        EXPECT_NE(outcome.err.find(c.err), std::string::npos) << label << "\n" << outcome.err;
    }
}

TEST_F(KivlnProgram, HelpTexts) {
    const Outcome shortHelp = runKivln(tmp, {"-h"});
    EXPECT_EQ(shortHelp.status, 0);
    // With a start position of 0, rfind can match only at the very beginning, so the result is 0
    // just when the output opens with the usage line. A plain find would also accept the line
    // further down.
    EXPECT_EQ(shortHelp.out.rfind("Usage: kivln [OPTION]... [USER@]HOST[:PORT]:TARGET :LINK_NAME\n", 0), 0u);
    EXPECT_NE(shortHelp.out.find("Please type '-hh'"), std::string::npos);
    EXPECT_EQ(shortHelp.err, "");

    const Outcome longHelp = runKivln(tmp, {"-hh"});
    EXPECT_EQ(longHelp.status, 0);
    EXPECT_NE(longHelp.out.find("QwTP options:"), std::string::npos);
    // The pointer to "-hh" belongs to the short text, so the long one must not contain it; this
    // tells the two texts apart even if they share their first lines.
    EXPECT_EQ(longHelp.out.find("Please type '-hh'"), std::string::npos);
}

// kivln against the test serving process: the user's home and working directory are the
// document area "area" in the test's directory; the client keeps its default settings and
// trusts the serving process's certificate authority.
class KivlnServed : public kiv_testing::TempDirTest {
protected:
    // The steps build on each other: the user line takes the area's path, and the client
    // configuration is made from the keys. So area has to be set before users, and keys before
    // config.
    void SetUp() override {
        area = tmp.file("area");
        ::mkdir(area.c_str(), 0755);
        tmp.write("area/t", "target\n");
        // "user:<hex SHA-256 of s3cret>:home".
        users = tmp.write("users", kiv_testing::testServerUserLine(area));
        keys = kiv_testing::makeTestServerKeys(tmp);
        config = tmp.write("kivln.conf",
                           kiv_testing::servedClientConfiguration(keys));
    }
    // Builds the command line in the order configuration, options, target, link name. Only the
    // target carries user, address and port; the link name has a bare colon in front. With port
    // 5000, target "t" and name "l", the last two arguments end in ":5000:t" and ":l".
    std::vector<std::string> arguments(uint16_t port, const std::vector<std::string>& options, const std::string& target,
                                       const std::string& name) const {
        std::vector<std::string> out = {"--config-file=" + config};
        out.insert(out.end(), options.begin(), options.end());
        out.push_back("alice@127.0.0.1:" + std::to_string(port) + ":" + target);
        out.push_back(":" + name);
        return out;
    }
    // Starts a server for one client, runs the client to its end and then waits for the server.
    // The server comes first because its port is part of the client's arguments. The wait counts
    // on the client having connected, so a run that is meant to end at the command line should go
    // through runKivln without a server.
    Outcome run(const std::vector<std::string>& options, const std::string& target, const std::string& name,
                const char* password = "s3cret") {
        kiv_testing::TestServerProcess server("link", area, users, 1, keys.arguments());
        // The password reaches the client through the environment, so no terminal is needed. The
        // default is the one in the user file; a test of a failed login passes another.
        Outcome outcome = runKivln(tmp, arguments(server.port(), options, target, name), {{"KIV_PASSWORD", password}});
        server.wait();
        return outcome;
    }
    // The record lies in the directory where the client runs, not in the area. Runs of one test
    // share that path, so a test with several runs should look for text that tells them apart, as
    // InteractiveReplacement does with a different line for each answer.
    std::string record() const { return kiv_testing::TempDir::read(tmp.file(".kiv.out")); }

    std::string area;
    std::string users;
    std::string config;
    // Both sides depend on this one set: the server gets keys.arguments() and the client
    // configuration is made from the same keys. Making new keys without writing the configuration
    // again would leave the two with different certificates.
    kiv_testing::TestServerKeys keys;
};

// readlink doesn't end the text with a zero byte, so the string is built from the length it
// returns. A missing name, or one that is not a symbolic link, makes the call fail and gives an
// empty string, which then fails the comparison with the expected target.
std::string readLink(const std::string& path) {
    char buffer[4096];
    const ssize_t n = ::readlink(path.c_str(), buffer, sizeof(buffer));
    return n < 0 ? std::string() : std::string(buffer, static_cast<size_t>(n));
}

// lstat looks at the name itself, so a symbolic link gives its own number and not that of the file
// it leads to. Equal numbers for two names in the area therefore mean a hard link. A name that
// can't be looked up gives 0.
ino_t inodeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST_F(KivlnServed, MakesASymbolicLink) {
    const Outcome outcome = run({"-s"}, "t", "l");
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    // The link holds the target as it was typed, relative to the area, and not a full path.
    EXPECT_EQ(readLink(area + "/l"), "t");
    const std::string text = record();
    EXPECT_NE(text.find("TARGET 127.0.0.1:"), std::string::npos) << text;
    // The newline inside the text ties the end of the TARGET line, ":t", to the start of the line
    // after it. One search thus checks the target's path and the order of the two lines, without
    // the port, which is known only once the server runs.
    EXPECT_NE(text.find(":t\nLINK_NAME/DIR 127.0.0.1:"), std::string::npos) << text;
    EXPECT_NE(text.find("OK 0000 FL 00000001 t\n"), std::string::npos) << text;
    EXPECT_NE(text.find("EXIT 0 REASON 0000\n"), std::string::npos) << text;
}

TEST_F(KivlnServed, MakesAHardLink) {
    const Outcome outcome = run({}, "t", "l");
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    // Without -s both names must be the same file, which the inode shows; equal contents would
    // also be found in a copy.
    EXPECT_EQ(inodeOf(area + "/l"), inodeOf(area + "/t"));
}

TEST_F(KivlnServed, AnExistingNameStaysWithoutForce) {
    tmp.write("area/l", "keep\n");
    const Outcome outcome = run({"-s"}, "t", "l");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.err.find("kivln: File already exists"), std::string::npos) << outcome.err;
    // The record gives the cause as a code, A002, beside the words in the error output. Both are
    // checked, and the untouched contents below show that the refusal came before any replacement.
    EXPECT_NE(record().find("NG A002 FL 00000001 t\n"), std::string::npos) << record();
    EXPECT_EQ(kiv_testing::TempDir::read(area + "/l"), "keep\n");
}

TEST_F(KivlnServed, RefusalsOutOfTheDocumentArea) {
    // The outside folder lies beside the area, so "../outside/x" leads from the area to a file
    // that really exists. A refusal is then due to where the file lies and not to its absence.
    const std::string outside = tmp.file("outside");
    ::mkdir(outside.c_str(), 0755);
    tmp.write("outside/x", "x\n");
    ::symlink(outside.c_str(), (area + "/out").c_str());
    // Four ways out of the area: up with "..", by an absolute path, through a link inside the area
    // that leads out, and by a link name that goes up. The first three concern the target and the
    // last the link name.
    const struct {
        const char* target;
        std::string name;
    } cases[] = {{"../outside/x", "l"}, {"/", "l"}, {"out/x", "l"}, {"t", "../l"}};
    for (const auto& c : cases) {
        // The absolute path of the outside file depends on the temporary directory, so the table
        // writes "/" for it and the real path is put in here. Other targets are used as they
        // stand.
        const std::string target = std::string(c.target) == "/" ? outside + "/x" : c.target;
        const Outcome outcome = run({"-s"}, target, c.name);
        EXPECT_EQ(outcome.status, 90) << target << " " << c.name << "\n" << outcome.err;
        EXPECT_NE(outcome.err.find("kivln: Permission denied out of server document area"), std::string::npos)
            << outcome.err;
        // The link must not turn up in any of the places it could have landed: in the area, in the
        // directory above it, which is what "../l" names, or in the outside folder. The cases
        // share one area, so a link left by one of them would also be noticed after the next.
        EXPECT_EQ(::access((area + "/l").c_str(), F_OK), -1) << target;
        EXPECT_EQ(::access(tmp.file("l").c_str(), F_OK), -1) << target;
        EXPECT_EQ(::access((outside + "/l").c_str(), F_OK), -1) << target;
    }
}

TEST_F(KivlnServed, AWrongPassword) {
    const Outcome outcome = run({"-s"}, "t", "l", "wrong");
    // A failed login has a status of its own, 72, apart from the 1 and the 90 that the refused
    // links in these tests end with.
    EXPECT_EQ(outcome.status, 72);
    EXPECT_NE(outcome.err.find("kivln: Authentication failed"), std::string::npos) << outcome.err;
    EXPECT_EQ(::access((area + "/l").c_str(), F_OK), -1);
}

// -i asks on the terminal before an existing name is replaced.
TEST_F(KivlnServed, InteractiveReplacement) {
    // Declining is no error: "n" ends with status 0 just as "y" does. What tells the two apart is
    // the code in the record, 2C03 against 0000, and what is found at the name afterwards.
    const struct {
        const char* answer;
        int status;
        const char* line;
        bool replaced;
    } cases[] = {{"n\n", 0, "OK 2C03 FL 00000001 t\n", false}, {"y\n", 0, "OK 0000 FL 00000001 t\n", true}};
    for (const auto& c : cases) {
        ::unlink((area + "/l").c_str());
        // Each case needs a plain file at l. The old name is removed first, because opening a name
        // that is still a symbolic link follows it, and the text could then end up in t.
        tmp.write("area/l", "keep\n");
        kiv_testing::TestServerProcess server("link", area, users, 1, keys.arguments());
        std::vector<std::string> args = arguments(server.port(), {"-s", "-i"}, "t", "l");
        kiv_testing::PromptTerminal terminal;
        const std::string home = tmp.path();
        // The callback becomes the client: it sets the directory, HOME and password that runKivln
        // would pass, and execv then replaces the process. The values 250 and 252 are therefore
        // returned only when chdir or execv fails, and they show up as the status checked below.
        ASSERT_TRUE(terminal.start([&](kiv_testing::PromptTerminal&) {
            if (::chdir(home.c_str()) != 0) return 250;
            ::setenv("HOME", home.c_str(), 1);
            ::setenv("KIV_PASSWORD", "s3cret", 1);
            // execv wants an array of pointers to writable characters with a null pointer at its
            // end. The entries point into name and args, so neither string nor vector may change
            // between here and the call.
            std::vector<char*> argv;
            std::string name = "kivln";
            argv.push_back(name.data());
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(KIVLN_PROGRAM, argv.data());
            return 252;
        }));
        // The answer is typed only once the question has appeared, which shows that the client
        // asked before it replaced anything.
        const std::string shown = terminal.readUntil("Replace file as link : l ? [yes/no] ");
        EXPECT_NE(shown.find("Replace file as link : l ? [yes/no] "), std::string::npos) << shown;
        terminal.type(c.answer);
        EXPECT_EQ(terminal.wait(), c.status) << terminal.output();
        server.wait();
        if (c.replaced) {
            EXPECT_EQ(readLink(area + "/l"), "t");
        } else {
            EXPECT_EQ(kiv_testing::TempDir::read(area + "/l"), "keep\n");
        }
        EXPECT_NE(record().find(c.line), std::string::npos) << record();
    }
}

// Whole runs against the test serving process, each on a fresh area beside `ln` on an identical
// local tree: the row's name says what `ln` does where it agrees. Every refusal comes before
// anything is removed.
class KivlnRows : public kiv_testing::TempDirTest {
protected:
    // With `locked` the serving side is the user nobody, and the area's directories named there
    // are root's alone.
    void runRows(const std::vector<kiv_testing::area_rows::Row>& rows, const std::vector<std::string>& locked = {}) {
        namespace ar = kiv_testing::area_rows;
        // The first call makes the keys and later calls reuse them; an empty caCertificate is the
        // sign that there are none yet.
        if (keys.caCertificate.empty()) keys = kiv_testing::makeTestServerKeys(tmp);
        for (const ar::Row& row : rows) {
            SCOPED_TRACE(row.name);
            // With a directory for each row, neither the tree nor the .kiv.out of one row can be
            // mistaken for that of another.
            kiv_testing::TempDir dir;
            const std::string area = dir.file("area");
            ASSERT_EQ(::mkdir(area.c_str(), 0755), 0);
            ar::makeTree(area, row.before);
            const std::string users = dir.write("users", kiv_testing::testServerUserLine(area));
            const std::string config = dir.write("kivln.conf", kiv_testing::servedClientConfiguration(keys));
            if (!locked.empty()) {
                ar::ownedByNobody(tmp.path(), dir.path(), area, locked);
                // A fatal check that fails inside ownedByNobody returns only from that function,
                // so the loop has to ask for it and stop here. Otherwise the row would run with
                // directories that are not locked as it expects.
                if (HasFatalFailure()) return;
            }
            kiv_testing::TestServerProcess server("link", area, users, 1, keys.arguments(),
                                                  locked.empty() ? 0 : ar::NOBODY, ar::NOGROUP, dir.path());
            std::vector<std::string> arguments = {"--config-file=" + config};
            // Rows write H: for the host and AREA for the area's path, because the port and the
            // directory are known only now. recordLines below gets the same two values, so that
            // the record can be compared in the same short form.
            for (const std::string& a : ar::typed(row.arguments, server.port(), area)) arguments.push_back(a);
            const Outcome outcome = runKivln(dir, arguments, {{"KIV_PASSWORD", "s3cret"}});
            // A status from 181 up, such as the 181 for a missing operand, comes from a client
            // that ended before it connected. The server would go on waiting for it, so it is
            // stopped. After any other status the server has had its client and ends by itself.
            if (outcome.status < 0 || outcome.status >= 181) {
                server.stop();
            } else {
                server.wait();
            }
            EXPECT_EQ(outcome.status, row.status) << outcome.err;
            EXPECT_EQ(ar::firstLine(outcome.err), row.error);
            // The whole area is compared, not just the names in the arguments, so a lost file or a
            // name left behind fails the row even where a refusal was expected.
            EXPECT_EQ(ar::describeTree(area), row.after);
            // An empty list means that the record is not looked at. Rows that end at the command
            // line use this, and so do those whose paths are too long to compare.
            if (!row.record.empty()) {
                const std::string record = kiv_testing::TempDir::read(dir.file(".kiv.out"));
                // The lines about single files are put into one order on both sides, so a row
                // doesn't depend on the order in which the answers came in. A row may then list a
                // failed second target ahead of the first that went through.
                EXPECT_EQ(ar::withFileLinesSorted(ar::recordLines(record, server.port(), area)),
                          ar::withFileLinesSorted(row.record));
            }
        }
    }

    // Kept for all rows of one test. GoogleTest makes a new fixture object for each test, so keys
    // don't pass from one test to the next.
    kiv_testing::TestServerKeys keys;
};

// A link whose name is the file it is to lead to is refused as the same file before anything is
// removed, however the two are written.
TEST_F(KivlnRows, NoLinkRemovesItsOwnTarget) {
    // A row holds its name, the tree before, the arguments, the tree after, the status, the first
    // error line and the record. In a tree "d/" is a directory, "f=F" a file f holding F, "l->f" a
    // symbolic link and "g==f" a hard link; the tree after shows that one as a plain file, "g=F".
    // In the record the eight digits count targets from 1 while TARGET0 counts from 0, so dd/x,
    // the second target, is TARGET1 and 00000002.
    runRows({
        {"-f f ./f; ln: 'f' and './f' are the same file", {"f=F"}, {"-f", "H:f", ":./f"}, {"f=F"}, 1,
         "kivln: Files are same (ident) \"./f\"",
         {"TARGET H:f", "LINK_NAME/DIR H:./f", "NG A00D FL 00000001 f", "EXIT 1 REASON A00D"}},
        {"-f f d/../f; ln: the same file", {"d/", "f=F"}, {"-f", "H:f", ":d/../f"}, {"d/", "f=F"}, 1,
         "kivln: Files are same (ident) \"d/../f\"",
         {"TARGET H:f", "LINK_NAME/DIR H:d/../f", "NG A00D FL 00000001 f", "EXIT 1 REASON A00D"}},
        {"-f f .//f; ln: the same file", {"f=F"}, {"-f", "H:f", ":.//f"}, {"f=F"}, 1,
         "kivln: Files are same (ident) \".//f\"",
         {"TARGET H:f", "LINK_NAME/DIR H:.//f", "NG A00D FL 00000001 f", "EXIT 1 REASON A00D"}},
        {"-f d/x dlnk/x through a linked directory; ln: the same file", {"d/", "d/x=X", "dlnk->d"},
         {"-f", "H:d/x", ":dlnk/x"}, {"d/", "d/x=X", "dlnk->d"}, 1, "kivln: Files are same (ident) \"dlnk/x\"",
         {"TARGET H:d/x", "LINK_NAME/DIR H:dlnk/x", "NG A00D FL 00000001 d/x", "EXIT 1 REASON A00D"}},
        {"-sf AREA/f ./f; ln: the same file", {"f=F"}, {"-sf", "H:AREA/f", ":./f"}, {"f=F"}, 1,
         "kivln: Files are same (ident) \"./f\"",
         {"TARGET H:AREA/f", "LINK_NAME/DIR H:./f", "NG A00D FL 00000001 AREA/f", "EXIT 1 REASON A00D"}},
        // Without -f the name is not to be replaced at all: it exists, whatever it is.
        {"-s f over f without -f; ln: File exists", {"f=F"}, {"-s", "H:f", ":f"}, {"f=F"}, 1,
         "kivln: File already exists \"f\"",
         {"TARGET H:f", "LINK_NAME/DIR H:f", "NG A002 FL 00000001 f", "EXIT 1 REASON A002"}},
        {"-sf lnk f where lnk leads to f; ln: 'lnk' and 'f' are the same file", {"f=F", "lnk->f"},
         {"-sf", "H:lnk", ":f"}, {"f=F", "lnk->f"}, 1, "kivln: Files are same (ident) \"f\"",
         {"TARGET H:lnk", "LINK_NAME/DIR H:f", "NG A00D FL 00000001 lnk", "EXIT 1 REASON A00D"}},
        {"-L -f l f where l leads to f; ln: 'l' and 'f' are the same file", {"f=F", "l->f"},
         {"-L", "-f", "H:l", ":f"}, {"f=F", "l->f"}, 1, "kivln: Files are same (ident) \"f\"",
         {"TARGET H:l", "LINK_NAME/DIR H:f", "NG A00D FL 00000001 l", "EXIT 1 REASON A00D"}},
        // ln makes f a link to itself here.
        {"-f l f where l leads to f: a hard link to the link would replace the file it leads to", {"f=F", "l->f"},
         {"-f", "H:l", ":f"}, {"f=F", "l->f"}, 1, "kivln: Files are same (ident) \"f\"",
         {"TARGET H:l", "LINK_NAME/DIR H:f", "NG A00D FL 00000001 l", "EXIT 1 REASON A00D"}},
        {"-f f g where g is a hard link of f is made again; ln: the same", {"f=F", "g==f"}, {"-f", "H:f", ":g"},
         {"f=F", "g=F"}, 0, "", {"TARGET H:f", "LINK_NAME/DIR H:g", "OK 0000 FL 00000001 f", "EXIT 0 REASON 0000"}},
        {"-f d/x dd/x e; ln: will not overwrite just-created 'e/x'", {"d/", "d/x=1", "dd/", "dd/x=2", "e/"},
         {"-f", "H:d/x", ":dd/x", ":e"}, {"d/", "d/x=1", "dd/", "dd/x=2", "e/", "e/x=1"}, 1,
         "kivln: File already exists \"dd/x\"",
         {"TARGET0 H:d/x", "TARGET1 H:dd/x", "LINK_NAME/DIR H:e", "NG A002 FL 00000002 dd/x",
          "OK 0000 FL 00000001 d/x", "EXIT 1 REASON A002"}},
        {"-sf f l where l leads to f replaces the link; ln: the same", {"f=F", "l->f"}, {"-sf", "H:f", ":l"},
         {"f=F", "l->f"}, 0, "", {"TARGET H:f", "LINK_NAME/DIR H:l", "OK 0000 FL 00000001 f", "EXIT 0 REASON 0000"}},
        {"a name written b/; ln: No such file or directory", {"a=A"}, {"H:a", ":b/"}, {"a=A"}, 90,
         "kivln: cannot create link \"b/\" to \"a\": No such file or directory",
         {"TARGET H:a", "LINK_NAME/DIR H:b/", "NG A001 FL 00000001 a", "EXIT 90 REASON A001"}},
    });
}

// A ".." is taken where the names before it led, as the system takes it: after e/ls, a link to
// d/sub, "e/ls/.." is d, never e. The link is made, and replaces, where the path names.
TEST_F(KivlnRows, ADotDotAfterALinkIsWhereTheLinkLed) {
    // The two files named x hold different text, "x" in d and "ex" in e, so the result shows which
    // way ".." was taken. Shortened as mere text, e/ls/../x would be e/x; through the link it is
    // d/x. In the first row d/x turns into a link and e/x keeps "ex".
    const kiv_testing::area_rows::Tree tree = {"d/", "d/sub/", "d/x=x", "e/", "e/ls->../d/sub", "e/x=ex", "g=G"};
    // Rows that expect a refusal give tree as the state after, too, so they check that nothing
    // changed. "nosuch/../n" is refused although it would shorten to "n": nosuch has to be found
    // before its ".." can be taken.
    runRows({
        {"-sf g e/ls/../x replaces d/x; ln -sf: the same", tree, {"-sf", "H:g", ":e/ls/../x"},
         {"d/", "d/sub/", "d/x->g", "e/", "e/ls->../d/sub", "e/x=ex", "g=G"}, 0, "",
         {"TARGET H:g", "LINK_NAME/DIR H:e/ls/../x", "OK 0000 FL 00000001 g", "EXIT 0 REASON 0000"}},
        {"e/ls/../x e/h links d/x; ln: the same", tree, {"H:e/ls/../x", ":e/h"},
         {"d/", "d/sub/", "d/x=x", "e/", "e/h=x", "e/ls->../d/sub", "e/x=ex", "g=G"}, 0, "",
         {"TARGET H:e/ls/../x", "LINK_NAME/DIR H:e/h", "OK 0000 FL 00000001 e/ls/../x", "EXIT 0 REASON 0000"}},
        {"g into e/ls/.. links it in d; ln: the same", tree, {"H:g", ":e/ls/.."},
         {"d/", "d/g=G", "d/sub/", "d/x=x", "e/", "e/ls->../d/sub", "e/x=ex", "g=G"}, 0, "",
         {"TARGET H:g", "LINK_NAME/DIR H:e/ls/..", "OK 0000 FL 00000001 g", "EXIT 0 REASON 0000"}},
        {"-s g nosuch/../n; ln: No such file or directory", tree, {"-s", "H:g", ":nosuch/../n"}, tree, 90,
         "kivln: cannot create link \"nosuch/../n\" to \"g\": No such file or directory",
         {"TARGET H:g", "LINK_NAME/DIR H:nosuch/../n", "NG A001 FL 00000001 g", "EXIT 90 REASON A001"}},
        // Refused as a hard link to the directory d itself is.
        {"e/ls/.. n; ln: hard link not allowed for directory", tree, {"H:e/ls/..", ":n"}, tree, 1,
         "kivln: File is directory \"n\"",
         {"TARGET H:e/ls/..", "LINK_NAME/DIR H:n", "NG A009 FL 00000001 e/ls/..", "EXIT 1 REASON A009"}},
    });
}

// The first error line names the operand a refusal concerns.
TEST_F(KivlnRows, LinesNameTheOperand) {
    // An operand outside the area ends the whole run with AFFE, so the record goes from the
    // operands straight to EXIT, without a line for a single file. The last two rows end with 181
    // at the command line; they have no record to compare, and their server is stopped.
    runRows({
        {"a symbolic link to a target out of the area names the target", {"ops/"}, {"-s", "H:/etc/passwd",
         ":ops/pw.link"}, {"ops/"}, 90, "kivln: Permission denied out of server document area \"/etc/passwd\"",
         {"TARGET H:/etc/passwd", "LINK_NAME/DIR H:ops/pw.link", "EXIT 90 REASON AFFE"}},
        {"a hard link to a target out of the area names the target", {}, {"H:../x", ":l"}, {}, 90,
         "kivln: Permission denied out of server document area \"../x\"",
         {"TARGET H:../x", "LINK_NAME/DIR H:l", "EXIT 90 REASON AFFE"}},
        {"a link name out of the area names it", {"f=F"}, {"-s", "H:f", ":../l"}, {"f=F"}, 90,
         "kivln: Permission denied out of server document area \"../l\"",
         {"TARGET H:f", "LINK_NAME/DIR H:../l", "EXIT 90 REASON AFFE"}},
        {"one operand", {"a=A"}, {"H:a"}, {"a=A"}, 181, "kivln: missing destination operand", {}},
        {"a link name without ':'", {"a=A"}, {"H:a", "b"}, {"a=A"}, 181,
         "kivln: destination path must be written :PATH on the host of the target : 'b'", {}},
    });
}

// Several targets, written out or matched by a pattern, are linked only into an existing
// directory; otherwise the run is refused before anything is linked.
TEST_F(KivlnRows, SeveralTargetsNeedADirectory) {
    runRows({
        {"-f d2/* g where g is a file; ln: target 'g': Not a directory", {"d2/", "d2/a=A", "d2/b=B", "g=keep"},
         {"-f", "H:d2/*", ":g"}, {"d2/", "d2/a=A", "d2/b=B", "g=keep"}, 1, "kivln: File is not directory \"g\"",
         {"TARGET H:d2/*", "LINK_NAME/DIR H:g", "EXIT 1 REASON A00A"}},
        {"-sf d2/* g where g is a file; ln: target 'g': Not a directory", {"d2/", "d2/a=A", "d2/b=B", "g=keep"},
         {"-sf", "H:d2/*", ":g"}, {"d2/", "d2/a=A", "d2/b=B", "g=keep"}, 1, "kivln: File is not directory \"g\"",
         {"TARGET H:d2/*", "LINK_NAME/DIR H:g", "EXIT 1 REASON A00A"}},
        {"-sf d/* one where one is new; ln: target 'one': No such file or directory", {"d/", "d/a=A", "d/b=B"},
         {"-sf", "H:d/*", ":one"}, {"d/", "d/a=A", "d/b=B"}, 90, "kivln: No such file or directory \"one\"",
         {"TARGET H:d/*", "LINK_NAME/DIR H:one", "EXIT 90 REASON A001"}},
    });
}

// With -L a target is linked as what it leads to; one that leads nowhere fails, and nothing is replaced.
TEST_F(KivlnRows, LogicalTargetsAreFollowed) {
    // Following dang fails before the link name is touched, so g keeps its contents although -f
    // would allow it to be replaced. The error line shows the link name as it was typed: for the
    // directory e it says "e" and not "e/dang".
    runRows({
        {"-fL dang g; ln: failed to access 'dang': No such file or directory", {"dang->nowhere", "g=keep"},
         {"-fL", "H:dang", ":g"}, {"dang->nowhere", "g=keep"}, 90,
         "kivln: cannot create link \"g\" to \"dang\": No such file or directory",
         {"TARGET H:dang", "LINK_NAME/DIR H:g", "NG A001 FL 00000001 dang", "EXIT 90 REASON A001"}},
        {"-L dang hl; ln: failed to access 'dang': No such file or directory", {"dang->nowhere"},
         {"-L", "H:dang", ":hl"}, {"dang->nowhere"}, 90,
         "kivln: cannot create link \"hl\" to \"dang\": No such file or directory",
         {"TARGET H:dang", "LINK_NAME/DIR H:hl", "NG A001 FL 00000001 dang", "EXIT 90 REASON A001"}},
        {"-L dang into a directory; ln: failed to access 'dang': No such file or directory",
         {"dang->nowhere", "e/"}, {"-L", "H:dang", ":e"}, {"dang->nowhere", "e/"}, 90,
         "kivln: cannot create link \"e\" to \"dang\": No such file or directory",
         {"TARGET H:dang", "LINK_NAME/DIR H:e", "NG A001 FL 00000001 dang", "EXIT 90 REASON A001"}},
    });
}

// While a directory of the area is swapped, over and over, with a link to a folder outside that
// holds the names asked for, no answer tells whether a name exists out there: each run makes its
// link inside, or is refused, but never finds its name already there.
TEST_F(KivlnServed, NoNameOutsideIsProbedUnderARace) {
    // The count goes both to the server and to the race, so that one serving process lasts for all
    // the client runs.
    constexpr int RUNS = 60;
    kiv_testing::TestServerProcess server("link", area, users, RUNS, keys.arguments());
    // This test creates no file called "pointless". A symbolic link may lead to a name that
    // doesn't exist, so what the client reports here turns on the link name. The callback hands
    // back what the error output tells about that name.
    const bool raced = kiv_testing::area_rows::raceForNamesOutside(
        area, tmp.file("outside"), RUNS, [&](int, const std::string& name) {
            return kiv_testing::area_rows::foundThere(
                runKivln(tmp, arguments(server.port(), {"-s"}, "pointless", name), {{"KIV_PASSWORD", "s3cret"}})
                    .err);
        });
    // The server is stopped, not waited for: if the names could not be exchanged, fewer clients
    // than it expects may have come. This has to happen before GTEST_SKIP, which returns from the
    // test.
    server.stop();
    if (!raced) {
        GTEST_SKIP() << "the system cannot exchange two names";
    }
}

// A link named in a directory swapped over and over with a link to a folder outside, where a
// directory of that name exists: the name is never taken for that directory, so no answer tells
// which directories exist outside, and nothing is made there.
TEST_F(KivlnServed, NoDirectoryOutsideIsTakenForTheLinkNameUnderARace) {
    constexpr int RUNS = 100;
    const std::string outside = tmp.file("outside");
    ASSERT_TRUE(std::filesystem::create_directories(area + "/top/D"));
    for (int i = 0; i < RUNS; ++i) {
        // Each run asks for a name of its own. A link that one run makes inside D would otherwise
        // already exist for the next run and change its answer.
        ASSERT_TRUE(std::filesystem::create_directories(outside + "/secretdir" + std::to_string(i)));
    }
    // The link is read from the directory it stands in, area/top, so two steps up lead to the
    // test's directory and then to outside. D and L stand in the same directory, so the link leads
    // to the same place under either name.
    ASSERT_EQ(::symlink("../../outside", (area + "/top/L").c_str()), 0);
    const std::string directory = area + "/top/D";
    const std::string link = area + "/top/L";
    // The first exchange finds out whether the system can do it and the second puts the names
    // back, so top/D starts as the real directory. Neither the server nor the racer runs yet, so a
    // skip leaves nothing to stop.
    if (!kiv_testing::exchangeNames(directory, link) || !kiv_testing::exchangeNames(directory, link)) {
        GTEST_SKIP() << "the system cannot exchange two names";
    }
    kiv_testing::TestServerProcess server("link", area, users, RUNS, keys.arguments());
    // From here until racer.stop() the names change places while clients run, so two looks at
    // top/D during one request may meet the directory once and the link the other time.
    kiv_testing::NameExchanger racer(directory, link, 700);
    int told = 0;
    std::string first;
    for (int i = 0; i < RUNS; ++i) {
        const Outcome outcome =
            runKivln(tmp, arguments(server.port(), {"-s"}, "pointless", "top/D/secretdir" + std::to_string(i)),
                     {{"KIV_PASSWORD", "s3cret"}});
        // The answer of a name taken for a directory that is not in the area.
        if (outcome.err.find("No such file or directory") != std::string::npos) {
            ++told;
            // All such answers are counted, but only the first is kept to be shown if the test
            // fails.
            first = first.empty() ? outcome.err : first;
        }
    }
    racer.stop();
    server.stop();
    // If nothing had been swapped, the checks below would hold without any race, so at least one
    // swap is required.
    EXPECT_GT(racer.swaps(), 0);
    EXPECT_EQ(told, 0) << first;
    for (int i = 0; i < RUNS; ++i) {
        EXPECT_TRUE(std::filesystem::is_empty(outside + "/secretdir" + std::to_string(i))) << i;
    }
    // The loop above finds anything made inside one of the outside directories; this count finds
    // anything made beside them. The empty braces stand for the end iterator.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(outside), {}), RUNS);
}

// The same race met by a pattern: its matches are never the names of the folder outside.
TEST_F(KivlnServed, NoNameOutsideIsListedUnderARace) {
    constexpr int RUNS = 60;
    // This is the one file inside the area that the pattern may match, so its name is the one
    // expected in dest at the end.
    tmp.write("area/top/D/sub/inside", "inside\n");
    ::mkdir((area + "/dest").c_str(), 0755);
    kiv_testing::TestServerProcess server("link", area, users, RUNS, keys.arguments());
    const bool raced = kiv_testing::area_rows::raceForNamesOutside(
        area, tmp.file("outside"), RUNS, [&](int, const std::string&) {
            // With -f a run can replace the dest/inside that an earlier run made; without it the
            // later runs would be refused because the name exists.
            const Outcome outcome = runKivln(tmp, arguments(server.port(), {"-sf"}, "top/D/sub/*", "dest"),
                                             {{"KIV_PASSWORD", "s3cret"}});
            // A link that is made gives no message, but its target is named in the record. Both
            // texts are searched, so a name from outside is noticed whether linking it worked or
            // failed.
            const std::string seen = outcome.err + record();
            // "sub/n" doesn't occur in "sub/inside", so the file of the area can't set this off.
            // The whole text is handed back as evidence, and an empty string when there is nothing
            // to report.
            return seen.find("sub/n") != std::string::npos ? seen : std::string();
        });
    server.stop();
    if (!raced) {
        GTEST_SKIP() << "the system cannot exchange two names";
    }
    // The comparison asks for two things: that at least one run matched the inner file, and that
    // no run added another link to dest.
    EXPECT_EQ(kiv_testing::area_rows::describeTree(area + "/dest"),
              kiv_testing::area_rows::Tree({"inside->top/D/sub/inside"}));
}

// A directory of the area the serving side may not search refuses what lies in it as ln refuses
// it: Permission denied, naming the path.
TEST_F(KivlnRows, ADirectoryThatMayNotBeSearched) {
    runRows({
        {"locked/f l; ln: failed to access 'locked/f': Permission denied", {"locked/", "locked/f=F"},
         {"H:locked/f", ":l"}, {"locked/", "locked/f=F"}, 90,
         "kivln: cannot create link \"l\" to \"locked/f\": Permission denied",
         {"TARGET H:locked/f", "LINK_NAME/DIR H:l", "NG A003 FL 00000001 locked/f", "EXIT 90 REASON A003"}},
        {"-s f locked/l; ln: failed to create symbolic link 'locked/l': Permission denied", {"locked/", "f=F"},
         {"-s", "H:f", ":locked/l"}, {"f=F", "locked/"}, 90, "kivln: Permission denied \"locked/l\"",
         {"TARGET H:f", "LINK_NAME/DIR H:locked/l", "EXIT 90 REASON A003"}},
        {"f locked/l; ln: failed to create hard link 'locked/l': Permission denied", {"locked/", "f=F"},
         {"H:f", ":locked/l"}, {"f=F", "locked/"}, 90, "kivln: Permission denied \"locked/l\"",
         {"TARGET H:f", "LINK_NAME/DIR H:locked/l", "EXIT 90 REASON A003"}},
        {"locked/* e; ln: failed to access 'locked/*': Permission denied", {"locked/", "locked/f=F", "e/"},
         {"H:locked/*", ":e"}, {"e/", "locked/", "locked/f=F"}, 90,
         "kivln: cannot create link \"e\" to \"locked/*\": Permission denied",
         {"TARGET H:locked/*", "LINK_NAME/DIR H:e", "NG A003 FL 00000001 locked/*", "EXIT 90 REASON A003"}},
    }, {"locked"});
}

// A pattern that cannot be used fails alone, under its own name; the other targets go on.
TEST_F(KivlnRows, APatternThatCannotBeUsed) {
    // In the first row "[*" keeps its number, 00000002, while f and g are linked as 1 and 3, and
    // the run still ends with 90. With several targets the message names only the failed one; with
    // a single target, as in the second row, it names the link name as well.
    runRows({
        {"f [* g d; ln: failed to access '[*': No such file or directory", {"d/", "f=F", "g=G"},
         {"H:f", ":[*", ":g", ":d"}, {"d/", "d/f=F", "d/g=G", "f=F", "g=G"}, 90,
         "kivln: cannot create link \"[*\": No such file or directory",
         {"TARGET0 H:f", "TARGET1 H:[*", "TARGET2 H:g", "LINK_NAME/DIR H:d", "NG A001 FL 00000002 [*",
          "OK 0000 FL 00000001 f", "OK 0000 FL 00000003 g", "EXIT 90 REASON A001"}},
        {"*[z-a] d; ln: failed to access '*[z-a]': No such file or directory", {"d/", "f=F"},
         {"H:*[z-a]", ":d"}, {"d/", "f=F"}, 90,
         "kivln: cannot create link \"d\" to \"*[z-a]\": No such file or directory",
         {"TARGET H:*[z-a]", "LINK_NAME/DIR H:d", "NG A001 FL 00000001 *[z-a]", "EXIT 90 REASON A001"}},
    });
}

// A name or a path no system takes fails alone, named, with that cause; the other targets go on.
TEST_F(KivlnRows, NamesTooLong) {
    // One byte more than the 255 that Linux allows for a single name. The record gives A001 for
    // it, the same code as for a missing file, so only the words of the error line tell the two
    // causes apart.
    const std::string n(256, 'n');
    // This one is about the length of a whole path: the 4,220 bytes given in the row names are
    // above the 4,096 that Linux takes.
    const std::string deep = kiv_testing::area_rows::pathTooLong();
    // The record is not compared where a path is this long.
    runRows({
        {"-s f NNN; ln: failed to create symbolic link 'NNN' -> 'f': File name too long", {"f=F"},
         {"-s", "H:f", ":" + n}, {"f=F"}, 90, "kivln: cannot create link \"" + n + "\" to \"f\": File name too long",
         {"TARGET H:f", "LINK_NAME/DIR H:" + n, "NG A001 FL 00000001 f", "EXIT 90 REASON A001"}},
        {"f NNN; ln: failed to create hard link 'NNN' => 'f': File name too long", {"f=F"}, {"H:f", ":" + n},
         {"f=F"}, 90, "kivln: cannot create link \"" + n + "\" to \"f\": File name too long",
         {"TARGET H:f", "LINK_NAME/DIR H:" + n, "NG A001 FL 00000001 f", "EXIT 90 REASON A001"}},
        {"NNN d; ln: failed to access 'NNN': File name too long", {"d/"}, {"H:" + n, ":d"}, {"d/"}, 90,
         "kivln: cannot create link \"d\" to \"" + n + "\": File name too long",
         {"TARGET H:" + n, "LINK_NAME/DIR H:d", "NG A001 FL 00000001 " + n, "EXIT 90 REASON A001"}},
        {"f NNN g d; ln: failed to access 'NNN': File name too long", {"d/", "f=F", "g=G"},
         {"H:f", ":" + n, ":g", ":d"}, {"d/", "d/f=F", "d/g=G", "f=F", "g=G"}, 90,
         "kivln: cannot create link \"" + n + "\": File name too long",
         {"TARGET0 H:f", "TARGET1 H:" + n, "TARGET2 H:g", "LINK_NAME/DIR H:d", "NG A001 FL 00000002 " + n,
          "OK 0000 FL 00000001 f", "OK 0000 FL 00000003 g", "EXIT 90 REASON A001"}},
        {"NNN/* d; ln: failed to access 'NNN/*': File name too long", {"d/"}, {"H:" + n + "/*", ":d"}, {"d/"}, 90,
         "kivln: cannot create link \"d\" to \"" + n + "/*\": File name too long",
         {"TARGET H:" + n + "/*", "LINK_NAME/DIR H:d", "NG A001 FL 00000001 " + n + "/*", "EXIT 90 REASON A001"}},
        {"f g NNN; ln: target 'NNN': File name too long", {"f=F", "g=G"}, {"H:f", ":g", ":" + n}, {"f=F", "g=G"}, 90,
         "kivln: File name too long \"" + n + "\"",
         {"TARGET0 H:f", "TARGET1 H:g", "LINK_NAME/DIR H:" + n, "EXIT 90 REASON A001"}},
        {"-s f DEEP of 4,220 bytes; ln: failed to create symbolic link 'DEEP' -> 'f': File name too long", {"f=F"},
         {"-s", "H:f", ":" + deep}, {"f=F"}, 90,
         "kivln: cannot create link \"" + deep + "\" to \"f\": File name too long", {}},
        {"DEEP d; ln: failed to access 'DEEP': File name too long", {"d/"}, {"H:" + deep, ":d"}, {"d/"}, 90,
         "kivln: cannot create link \"d\" to \"" + deep + "\": File name too long", {}},
    });
}

}  // namespace
