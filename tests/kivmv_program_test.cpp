/*
 * Runs the kivmv program as a child process and checks its exit status, its messages, the record
 * it leaves and where the files are afterwards. Apart from the command line cases, a serving
 * process in "rename" mode works on a document area and the client is given its port in the first
 * source operand. A rename uses up its source, so KivmvServed has fresh() build a new area for
 * each case, and KivmvRows makes a numbered directory for each table row. After a run the status
 * decides whether the server is waited for or stopped, since a client that ended too early never
 * reached it.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "testing/kiv_prompt_terminal.h"
#include "testing/temp_dir.h"
#include "tests/kiv_area_rows_test_support.h"
#include "tests/kiv_change_attribute_program_test_support.h"
#include "tests/kiv_test_server_process.h"

namespace {

// What a finished run leaves for the checks. The -1 at the start lies outside the range of exit
// statuses, so a forgotten assignment shows up as a failure.
struct Outcome {
    int status = -1;
    std::string out, err;
};

// Runs kivmv, named "kivmv", in dir with HOME there too, so no configuration of the machine is read.
Outcome runKivmv(const std::string& dir, const std::vector<std::string>& arguments,
                 const std::vector<std::pair<std::string, std::string>>& environment = {}) {
    // The directory is passed as a plain path, because the runs here take place in the directory
    // of the current case or row, which lies below the test's temporary directory and has to exist
    // by now.
    const auto run = kiv_testing::chattr_program::runProgram(KIVMV_PROGRAM, "kivmv", dir, arguments, environment);
    return Outcome {run.status, run.out, run.err};
}

// The command line cases have no server and no area; the temporary directory holds the one
// configuration file they need and is where the client runs.
class KivmvProgram : public kiv_testing::TempDirTest {};

TEST_F(KivmvProgram, ExitsBeforeTheCommand) {
    // The case that uses this file expects the message to give the file's path, a colon and
    // "[052]", so it also checks that the error says which file is at fault.
    const std::string include = tmp.write("include.conf", "Include a b\n");
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string err;
    };
    // Where both operands are wrong, as in "/tmp/a" with "/tmp/b", the message is about the
    // source, so the source is judged first. "/b" after a good source gets the message for the
    // destination. A destination with a user and host, "u@srv:b", is called invalid rather than
    // badly written. The port 70000 is beyond the highest possible, 65535.
    const std::vector<Case> cases = {
        {{}, 181, "kivmv: missing source operand\n"},
        {{"srv:a"}, 181, "kivmv: missing destination operand\n"},
        {{"--port=70000", "srv:a", ":b"}, 181, "kivmv: --port=70000: not a port number\n"},
        {{"--access-hash=x", "srv:a", ":b"}, 181, ""},
        {{"--config-file=" + include, "srv:a", ":b"}, 182, include + ": [052]"},
        {{"/tmp/a", "/tmp/b"}, 181, "kivmv: source path must be written [USER@]HOST[:PORT]:PATH : '/tmp/a'\n"},
        {{"a", ":b"}, 181, "kivmv: source path must be written [USER@]HOST[:PORT]:PATH : 'a'\n"},
        {{"srv:a", "/b"}, 181, "kivmv: destination path must be written :PATH on the host of the source : '/b'\n"},
        {{"srv:a", "u@srv:b"}, 181, "kivmv: invalid destination path : 'u@srv:b'\n"},
    };
    for (const auto& c : cases) {
        const Outcome outcome = runKivmv(tmp.path(), c.arguments);
        // The first case has no arguments and front() needs at least one, so the label is chosen
        // here. It is printed with each failure, as the checks are the same for all cases.
        const std::string label = c.arguments.empty() ? "(none)" : c.arguments.front();
        EXPECT_EQ(outcome.status, c.status) << label << "\n" << outcome.err;
        EXPECT_NE(outcome.err.find(c.err), std::string::npos) << label << "\n" << outcome.err;
    }
    const Outcome help = runKivmv(tmp.path(), {"-h"});
    EXPECT_EQ(help.status, 0);
    // Searching backwards from position 0 can only succeed at the start of the text, so this
    // demands that the help opens with the usage line.
    EXPECT_EQ(help.out.rfind("Usage: kivmv [OPTION]... [USER@]HOST[:PORT]:SOURCE :DEST\n", 0), 0u) << help.out;
    // The operands are well formed but no server has been started for them: the run has to print
    // the settings and end with 0 by itself. With no option given, force is shown as disabled.
    const Outcome dump = runKivmv(tmp.path(), {"--config-test", "srv:a", ":b"});
    EXPECT_EQ(dump.status, 0) << dump.err;
    EXPECT_NE(dump.out.find(" force          : disable\n"), std::string::npos) << dump.out;
}

// kivmv against the test serving process: each case has a fresh document area "area" in a
// directory of its own, which is the user's home and working directory too; the client keeps its
// default settings and trusts the serving process's certificate authority.
class KivmvServed : public kiv_testing::TempDirTest {
protected:
    // A fresh tree for one case: the area holds a ("alpha\n") and c ("gamma\n").
    void fresh() {
        // Gives case0/, case1/ and so on. The slash at the end lets the prefix be put straight in
        // front of a name in the writes below.
        const std::string prefix = "case" + std::to_string(cases_++) + "/";
        // No mkdir comes before this, so fresh() relies on tmp.write to make the case's directory
        // and the area in it.
        tmp.write(prefix + "area/a", "alpha\n");
        tmp.write(prefix + "area/c", "gamma\n");
        // Cuts the slash off again, so "case0/" becomes "case0" and the paths built from dir don't
        // get two slashes.
        dir = tmp.file(prefix.substr(0, prefix.size() - 1));
        area = dir + "/area";
        // "user:<hex SHA-256 of s3cret>:home".
        users = tmp.write(prefix + "users", kiv_testing::testServerUserLine(area));
        // The keys are made for the first case only and serve all later ones of the test. The
        // configuration is written for each case, after the keys it is made from.
        if (keys.caCertificate.empty()) keys = kiv_testing::makeTestServerKeys(tmp);
        config = tmp.write(prefix + "kivmv.conf",
                           kiv_testing::servedClientConfiguration(keys));
    }
    // Writes name under the case's directory.
    void write(const std::string& name, const std::string& content) const {
        // tmp.write takes names below tmp, while dir is a full path, so the part for tmp and the
        // slash after it are cut off. With tmp at /tmp/x and dir at /tmp/x/case0, "area/b" becomes
        // "case0/area/b". Before the first fresh() dir is empty and substr would throw.
        tmp.write(dir.substr(tmp.path().size() + 1) + "/" + name, content);
    }
    std::vector<std::string> arguments(uint16_t port, const std::vector<std::string>& options,
                                       const std::vector<std::string>& sources, const std::string& destination) const {
        std::vector<std::string> out = {"--config-file=" + config};
        out.insert(out.end(), options.begin(), options.end());
        for (size_t i = 0; i < sources.size(); ++i) {
            // Only the first source carries user, address and port; the others are on the same
            // host and have a bare colon. With port 5000 and the sources "a" and "c", the
            // arguments end in ":5000:a" and ":c", followed by the destination, such as ":dir".
            out.push_back(i == 0 ? "alice@127.0.0.1:" + std::to_string(port) + ":" + sources[i] : ":" + sources[i]);
        }
        out.push_back(":" + destination);
        return out;
    }
    // Needs a fresh() before it, which sets the area, the user file and the configuration used
    // here. One server is started for one client, ahead of the client because the port goes into
    // its arguments.
    Outcome run(const std::vector<std::string>& options, const std::vector<std::string>& sources,
                const std::string& destination, const char* password = "s3cret") {
        kiv_testing::TestServerProcess server("rename", area, users, 1, keys.arguments());
        Outcome outcome = runKivmv(dir, arguments(server.port(), options, sources, destination),
                                   {{"KIV_PASSWORD", password}});
        // The status decides how the server is ended, so the client must be done before this call.
        finish(server, outcome.status);
        return outcome;
    }
    // A client that ended before it could have connected leaves the serving process waiting.
    static void finish(kiv_testing::TestServerProcess& server, int status) {
        // From 181 up the client gave up on its command line or configuration. Other statuses
        // count as those of a client that connected, including 72 for a failed login and 99 for an
        // interrupted question, and the server then ends by itself.
        if (status < 0 || status >= 181) {
            server.stop();
        } else {
            server.wait();
        }
    }
    // The client runs in the case's directory, so its record is there and not in the area. A new
    // fresh() moves dir on, and with it the place this reads from.
    std::string record() const { return kiv_testing::TempDir::read(dir + "/.kiv.out"); }
    std::string read(const std::string& name) const { return kiv_testing::TempDir::read(area + "/" + name); }
    // access follows symbolic links, so a link that leads nowhere counts as not there.
    bool exists(const std::string& path) const { return ::access(path.c_str(), F_OK) == 0; }

    // Set by fresh() and set anew at each call, so they always belong to the latest case. They are
    // empty until the first call.
    std::string dir, area, users, config;
    // Unlike the paths above, the keys stay the same across calls of fresh().
    kiv_testing::TestServerKeys keys;

private:
    // Only counts up, so no two cases of a test get the same directory.
    int cases_ = 0;
};

TEST_F(KivmvServed, RenamesAFile) {
    fresh();
    const Outcome outcome = run({}, {"a"}, "b");
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    // The contents under the new name and the absence of the old one belong together: the first
    // alone would also hold for a copy.
    EXPECT_EQ(read("b"), "alpha\n");
    EXPECT_FALSE(exists(area + "/a"));
    const std::string text = record();
    EXPECT_NE(text.find("SRC 127.0.0.1:"), std::string::npos) << text;
    // The text runs over a line end: it asks that the SRC line end in ":a" and that the DST line
    // come right after it. The port between the two parts is left out, since it is known only at
    // run time.
    EXPECT_NE(text.find(":a\nDST 127.0.0.1:"), std::string::npos) << text;
    EXPECT_NE(text.find("OK 0000 FM 00000001 a\n"), std::string::npos) << text;
    EXPECT_NE(text.find("EXIT 0 REASON 0000\n"), std::string::npos) << text;
}

TEST_F(KivmvServed, MovesTwoFilesIntoADirectory) {
    fresh();
    ::mkdir((area + "/dir").c_str(), 0755);
    const Outcome outcome = run({}, {"a", "c"}, "dir");
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(read("dir/a"), "alpha\n");
    EXPECT_EQ(read("dir/c"), "gamma\n");
    EXPECT_FALSE(exists(area + "/a"));
    EXPECT_FALSE(exists(area + "/c"));
    const std::string text = record();
    // With more than one source the labels carry a number that starts at 0. A single source is
    // plain SRC, as in RenamesAFile.
    EXPECT_NE(text.find("SRC0 127.0.0.1:"), std::string::npos) << text;
    EXPECT_NE(text.find("SRC1 127.0.0.1:"), std::string::npos) << text;
}

TEST_F(KivmvServed, NoOverwriteKeepsBothFiles) {
    fresh();
    write("area/b", "keep\n");
    // With -N an existing destination is a refusal with status 1. Both files are read afterwards,
    // because a refusal that came too late could have cost either of them.
    const Outcome outcome = run({"-N"}, {"a"}, "b");
    EXPECT_EQ(outcome.status, 1) << outcome.err;
    EXPECT_NE(outcome.err.find("kivmv: File already exists"), std::string::npos) << outcome.err;
    EXPECT_NE(record().find("NG A002 FM 00000001 a\n"), std::string::npos) << record();
    EXPECT_EQ(read("a"), "alpha\n");
    EXPECT_EQ(read("b"), "keep\n");
}

TEST_F(KivmvServed, RefusalsOutOfTheDocumentArea) {
    struct Case {
        std::string source;  // "/" stands for the outside file's absolute path
        std::string destination;
    };
    // The first three cases leave the area by the source: with "..", by an absolute path, and
    // through the link "out", which is made for each case below. The last leaves it by the
    // destination.
    const std::vector<Case> cases = {{"../outside/x", "y"}, {"/", "y"}, {"out/x", "y"}, {"a", "../y"}};
    for (const auto& c : cases) {
        // Each case gets its own area, so that a move which went through by mistake could not take
        // away the file that the next case needs.
        fresh();
        // The file really exists beside the area, so a refusal can't be explained by a missing
        // source.
        write("outside/x", "x\n");
        const std::string outside = dir + "/outside";
        ::symlink(outside.c_str(), (area + "/out").c_str());
        const std::string source = c.source == "/" ? outside + "/x" : c.source;
        const Outcome outcome = run({}, {source}, c.destination);
        EXPECT_EQ(outcome.status, 90) << source << " " << c.destination << "\n" << outcome.err;
        EXPECT_NE(outcome.err.find("kivmv: Permission denied out of server document area"), std::string::npos)
            << outcome.err;
        // Neither the outside file nor the one in the area may have moved, and y may not have
        // appeared in the area, above it or in the outside folder. Together these checks cover
        // both ends of the rename.
        EXPECT_EQ(kiv_testing::TempDir::read(outside + "/x"), "x\n") << source;
        EXPECT_EQ(read("a"), "alpha\n") << source;
        EXPECT_FALSE(exists(area + "/y")) << source;
        EXPECT_FALSE(exists(dir + "/y")) << source;
        EXPECT_FALSE(exists(outside + "/y")) << source;
    }
}

TEST_F(KivmvServed, AWrongPassword) {
    fresh();
    const Outcome outcome = run({}, {"a"}, "b", "wrong");
    // Status 72 belongs to a failed login. The file must still be at a, since a request without a
    // valid login may not touch the area.
    EXPECT_EQ(outcome.status, 72);
    EXPECT_NE(outcome.err.find("kivmv: Authentication failed"), std::string::npos) << outcome.err;
    EXPECT_EQ(read("a"), "alpha\n");
    EXPECT_FALSE(exists(area + "/b"));
}

// -i asks on the terminal before an existing target is overwritten; a SIGINT while it waits ends
// the run.
TEST_F(KivmvServed, InteractiveOverwrite) {
    struct Case {
        const char* typed;
        int status;
        const char* line;  // in the record, or among the messages for the interrupt
        bool replaced;
    };
    // "n" and "y" both end with 0 and differ in the record's code and in the files. The third
    // entry is the character that Ctrl-C sends, which the terminal turns into a SIGINT; that run
    // ends with 99 and leaves both files as they were.
    const std::vector<Case> cases = {{"n\n", 0, "OK 2C03 FM 00000001 a\n", false},
                                     {"y\n", 0, "OK 0000 FM 00000001 a\n", true},
                                     {"\x03", 99, "kivmv: Application aborted", false}};
    for (const auto& c : cases) {
        fresh();
        write("area/b", "keep\n");
        kiv_testing::TestServerProcess server("rename", area, users, 1, keys.arguments());
        std::vector<std::string> args = arguments(server.port(), {"-i"}, {"a"}, "b");
        kiv_testing::PromptTerminal terminal;
        const std::string home = dir;
        const std::string errPath = dir + "/stderr.txt";
        // Inside the callback the process is set up as runKivmv would do it and then replaced by
        // the client. The values 250, 251 and 252 tell which step failed and are returned only if
        // the client was not started.
        ASSERT_TRUE(terminal.start([&](kiv_testing::PromptTerminal&) {
            if (::chdir(home.c_str()) != 0) return 250;
            // The messages apart from the question, which is on the terminal.
            const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            // dup2 makes the file the standard error of this process, and execv keeps that
            // descriptor, so the client's messages go to stderr.txt.
            if (err < 0 || ::dup2(err, 2) < 0) return 251;
            ::setenv("HOME", home.c_str(), 1);
            ::setenv("KIV_PASSWORD", "s3cret", 1);
            // The pointers refer to the characters of name and args and end with a null pointer,
            // as execv requires. Both must stay unchanged until the call is made.
            std::vector<char*> argv;
            std::string name = "kivmv";
            argv.push_back(name.data());
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(KIVMV_PROGRAM, argv.data());
            return 252;
        }));
        const std::string shown = terminal.readUntil("Overwrite file : b ? [yes/no] ");
        // A fatal check, because without the question there is nothing to answer and the checks
        // after it would have no meaning.
        ASSERT_NE(shown.find("Overwrite file : b ? [yes/no] "), std::string::npos) << shown;
        // The clock starts just before the answer is typed, so the time for starting the client
        // and logging in isn't counted.
        const auto typedAt = std::chrono::steady_clock::now();
        terminal.type(c.typed);
        const int status = terminal.wait();
        EXPECT_EQ(status, c.status) << terminal.output();
        // Bounded by the terminal's guard, far below it in practice.
        EXPECT_LT(std::chrono::steady_clock::now() - typedAt,
                  std::chrono::milliseconds(kiv_testing::PromptTerminal::GUARD_MILLISECONDS));
        // This goes through finish and not straight to wait: if the callback failed, the status
        // would be one of 250 to 252, no client would have connected, and the server has to be
        // stopped.
        finish(server, status);
        EXPECT_EQ(read("b"), c.replaced ? "alpha\n" : "keep\n") << c.typed;
        // The source is gone exactly when the target was replaced. After "n" and after the
        // interrupt both names must still be there.
        EXPECT_EQ(exists(area + "/a"), !c.replaced) << c.typed;
        // The interrupted run is judged by the message in stderr.txt, the other two by their line
        // in the record.
        if (c.status == 99) {
            const std::string err = kiv_testing::TempDir::read(errPath);
            EXPECT_NE(err.find(c.line), std::string::npos) << err;
            EXPECT_EQ(read("a"), "alpha\n");
        } else {
            EXPECT_NE(record().find(c.line), std::string::npos) << record();
        }
    }
}

// Whole runs against the test serving process, each on a fresh area beside `mv` on an identical
// local tree: the row's name says what `mv` does where it agrees. Every refusal comes before
// anything is touched.
class KivmvRows : public kiv_testing::TempDirTest {
protected:
    // With `locked` the serving side is the user nobody, and the area's directories named there
    // are root's alone.
    void runRows(const std::vector<kiv_testing::area_rows::Row>& rows, const std::vector<std::string>& locked = {}) {
        namespace ar = kiv_testing::area_rows;
        // Only the first call finds caCertificate empty and makes the keys; rows and later calls
        // in the same test go on with them.
        if (keys.caCertificate.empty()) keys = kiv_testing::makeTestServerKeys(tmp);
        for (const ar::Row& row : rows) {
            SCOPED_TRACE(row.name);
            // The number goes on across calls of runRows within a test, giving row0, row1 and so
            // on. The mkdir checks below would fail if a name came up twice.
            const std::string name = "row" + std::to_string(rows_++);
            const std::string dir = tmp.file(name);
            const std::string area = dir + "/area";
            ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
            ASSERT_EQ(::mkdir(area.c_str(), 0755), 0);
            // The area has to exist before it is filled, and the tree has to be complete before
            // ownedByNobody changes whose directories these are. A tree may also have entries that
            // begin with "../", which lie beside the area in the row's directory.
            ar::makeTree(area, row.before);
            const std::string users = tmp.write(name + "/users", kiv_testing::testServerUserLine(area));
            const std::string config = tmp.write(name + "/kivmv.conf", kiv_testing::servedClientConfiguration(keys));
            if (!locked.empty()) {
                ar::ownedByNobody(tmp.path(), dir, area, locked);
                // An ASSERT that fails in a called function ends only that function. Without this
                // line the row would go on with an area that was not set up as asked.
                if (HasFatalFailure()) return;
            }
            kiv_testing::TestServerProcess server("rename", area, users, 1, keys.arguments(),
                                                  locked.empty() ? 0 : ar::NOBODY, ar::NOGROUP, dir);
            std::vector<std::string> arguments = {"--config-file=" + config};
            // Puts the real port and area path in place of the H: and AREA of the row, which can't
            // know them in advance.
            for (const std::string& a : ar::typed(row.arguments, server.port(), area)) arguments.push_back(a);
            const Outcome outcome = runKivmv(dir, arguments, {{"KIV_PASSWORD", "s3cret"}});
            // Some rows are meant to end at the command line, such as the one with a single
            // operand and status 181. Their client never connects, and waiting for the server
            // would not end.
            if (outcome.status < 0 || outcome.status >= 181) {
                server.stop();
            } else {
                server.wait();
            }
            EXPECT_EQ(outcome.status, row.status) << outcome.err;
            // The first line is compared in full, so a row has to give the operands and the cause
            // exactly; lines after it are not looked at.
            EXPECT_EQ(ar::firstLine(outcome.err), row.error);
            // describeTree covers the whole area, so a source that vanished or a name that should
            // not be there shows up without being listed in the row.
            EXPECT_EQ(ar::describeTree(area), row.after);
            if (!row.record.empty()) {
                const std::string record = kiv_testing::TempDir::read(dir + "/.kiv.out");
                // Both sides are sorted in the same way, so a row may give the lines for single
                // files in any order. Only their contents have to agree.
                EXPECT_EQ(ar::withFileLinesSorted(ar::recordLines(record, server.port(), area)),
                          ar::withFileLinesSorted(row.record));
            }
        }
    }

    // Shared by the rows of a test, since only the area and the files around it need to be new for
    // each row.
    kiv_testing::TestServerKeys keys;

private:
    int rows_ = 0;
};

// A rename that would lose the only copy of a file is refused as the same file or as a directory
// over a non-directory, before anything is touched.
TEST_F(KivmvRows, NoRenameLosesAFile) {
    // The fields of a row are its name, the tree before, the arguments, the tree after, the
    // status, the first error line and the record. On two hard links of one file the system's
    // rename does nothing and reports success, so the row with "g==f" can get its A00D only from a
    // check made beforehand. In the last row the destination is a link to the source: the link is
    // replaced, and {"f=F", "l->f"} becomes {"l=F"}.
    runRows({
        {"a link over the file it leads to; mv: 'lnk' and 'f' are the same file",
         {"f=F", "lnk->f"}, {"H:lnk", ":f"}, {"f=F", "lnk->f"}, 1,
         "kivmv: Files are same (ident) \"lnk\" to \"f\"",
         {"SRC H:lnk", "DST H:f", "NG A00D FM 00000001 lnk", "EXIT 1 REASON A00D"}},
        {"f to ./f; mv: the same file", {"f=F"}, {"H:f", ":./f"}, {"f=F"}, 1,
         "kivmv: Files are same (ident) \"f\" to \"./f\"",
         {"SRC H:f", "DST H:./f", "NG A00D FM 00000001 f", "EXIT 1 REASON A00D"}},
        {"f to d/../f; mv: the same file", {"d/", "f=F"}, {"H:f", ":d/../f"}, {"d/", "f=F"}, 1,
         "kivmv: Files are same (ident) \"f\" to \"d/../f\"",
         {"SRC H:f", "DST H:d/../f", "NG A00D FM 00000001 f", "EXIT 1 REASON A00D"}},
        {"f over a hard link of itself; mv: the same file", {"f=F", "g==f"}, {"H:f", ":g"}, {"f=F", "g=F"}, 1,
         "kivmv: Files are same (ident) \"f\" to \"g\"",
         {"SRC H:f", "DST H:g", "NG A00D FM 00000001 f", "EXIT 1 REASON A00D"}},
        {"a directory over a file; mv: cannot overwrite non-directory", {"d/", "d/x=X", "g=G"}, {"H:d", ":g"},
         {"d/", "d/x=X", "g=G"}, 1, "kivmv: cannot rename file \"d\" to \"g\": File is not directory",
         {"SRC H:d", "DST H:g", "NG A00A FM 00000001 d", "EXIT 1 REASON A00A"}},
        {"a directory into one holding a file of its name; mv: cannot overwrite non-directory",
         {"d/", "e/", "e/d=E"}, {"H:d", ":e"}, {"d/", "e/", "e/d=E"}, 1,
         "kivmv: cannot rename file \"d\" to \"e\": File is not directory",
         {"SRC H:d", "DST H:e", "NG A00A FM 00000001 d", "EXIT 1 REASON A00A"}},
        {"a directory over a dangling link; mv: cannot overwrite non-directory", {"d/", "g->nowhere"},
         {"H:d", ":g"}, {"d/", "g->nowhere"}, 1, "kivmv: cannot rename file \"d\" to \"g\": File is not directory",
         {"SRC H:d", "DST H:g", "NG A00A FM 00000001 d", "EXIT 1 REASON A00A"}},
        {"two sources of one name into a directory; mv: will not overwrite just-created 'e/x'",
         {"d/", "d/x=1", "dd/", "dd/x=2", "e/"}, {"H:d/x", ":dd/x", ":e"}, {"d/", "dd/", "dd/x=2", "e/", "e/x=1"}, 1,
         "kivmv: File already exists \"dd/x\"",
         {"SRC0 H:d/x", "SRC1 H:dd/x", "DST H:e", "NG A002 FM 00000002 dd/x", "OK 0000 FM 00000001 d/x",
          "EXIT 1 REASON A002"}},
        {"a file over a link to itself replaces the link; mv: the same", {"f=F", "l->f"}, {"H:f", ":l"}, {"l=F"}, 0,
         "", {"SRC H:f", "DST H:l", "OK 0000 FM 00000001 f", "EXIT 0 REASON 0000"}},
    });
}

// A name written with a trailing '/' is a directory's.
TEST_F(KivmvRows, TrailingSeparators) {
    // The slash is not part of the name that a moved directory keeps: "d/" into e arrives as e/d.
    // On a new name it asks for a directory, so d may become "e/" but the file a may not become
    // "b/". "dlnk/" is refused even though the link leads to a directory. The refusals share the
    // code A00A and status 1.
    runRows({
        {"d/ into a directory moves d; mv: the same", {"d/", "d/x=X", "e/"}, {"H:d/", ":e"},
         {"e/", "e/d/", "e/d/x=X"}, 0, "", {"SRC H:d/", "DST H:e", "OK 0000 FM 00000001 d/", "EXIT 0 REASON 0000"}},
        {"d to a new name e/; mv: the same", {"d/"}, {"H:d", ":e/"}, {"e/"}, 0, "",
         {"SRC H:d", "DST H:e/", "OK 0000 FM 00000001 d", "EXIT 0 REASON 0000"}},
        {"a link to a directory written dlnk/; mv: Not a directory", {"d/", "dlnk->d"}, {"H:dlnk/", ":x"},
         {"d/", "dlnk->d"}, 1, "kivmv: cannot rename file \"dlnk/\" to \"x\": File is not directory",
         {"SRC H:dlnk/", "DST H:x", "NG A00A FM 00000001 dlnk/", "EXIT 1 REASON A00A"}},
        {"a file to b/; mv: Not a directory", {"a=A"}, {"H:a", ":b/"}, {"a=A"}, 1,
         "kivmv: cannot rename file \"a\" to \"b/\": File is not directory",
         {"SRC H:a", "DST H:b/", "NG A00A FM 00000001 a", "EXIT 1 REASON A00A"}},
        {"a file written a/; mv: Not a directory", {"a=A"}, {"H:a/", ":b"}, {"a=A"}, 1,
         "kivmv: cannot rename file \"a/\" to \"b\": File is not directory",
         {"SRC H:a/", "DST H:b", "NG A00A FM 00000001 a/", "EXIT 1 REASON A00A"}},
    });
}

// The first error line names the operand a refusal concerns and gives its cause.
TEST_F(KivmvRows, LinesNameTheOperand) {
    // A move that fails on its own, like d below itself, has a line with its code in the record.
    // An operand outside the area ends the run without such a line. The message for a bad
    // destination names it alone, while the one for a bad source goes on with "to" and the
    // destination.
    runRows({
        {"a directory below itself; mv: cannot move 'd' to a subdirectory of itself", {"d/"}, {"H:d", ":d/sub"},
         {"d/"}, 90, "kivmv: cannot rename file \"d\" to \"d/sub\": the destination is a subdirectory of the source",
         {"SRC H:d", "DST H:d/sub", "NG A00B FM 00000001 d", "EXIT 90 REASON A00B"}},
        {"a destination out of the area", {"f=F"}, {"H:f", ":../x"}, {"f=F"}, 90,
         "kivmv: Permission denied out of server document area \"../x\"",
         {"SRC H:f", "DST H:../x", "EXIT 90 REASON AFFE"}},
        {"a source out of the area", {"f=F"}, {"H:/etc/passwd", ":x"}, {"f=F"}, 90,
         "kivmv: Permission denied out of server document area \"/etc/passwd\" to \"x\"",
         {"SRC H:/etc/passwd", "DST H:x", "EXIT 90 REASON AFFE"}},
        {"two sources into a missing directory; mv: target 'nodir': No such file or directory", {"f=F", "g=G"},
         {"H:f", ":g", ":nodir"}, {"f=F", "g=G"}, 90, "kivmv: No such file or directory \"nodir\"",
         {"SRC0 H:f", "SRC1 H:g", "DST H:nodir", "EXIT 90 REASON A001"}},
        {"one operand; mv: missing destination file operand", {"a=A"}, {"H:a"}, {"a=A"}, 181,
         "kivmv: missing destination operand", {}},
        {"a destination without ':'", {"a=A"}, {"H:a", "b"}, {"a=A"}, 181,
         "kivmv: destination path must be written :PATH on the host of the source : 'b'", {}},
    });
}

// Several sources, written out or matched by a pattern, are moved only into an existing
// directory; otherwise the run is refused before anything is renamed.
TEST_F(KivmvRows, SeveralSourcesNeedADirectory) {
    // The pattern is a single operand, yet it matches a and b and so counts as two sources. The
    // destination is refused before any source is taken up, which is why the record has no line
    // for a or b. A file as destination gives status 1, a missing one status 90.
    runRows({
        {"d2/* g where g is a file; mv: target 'g': Not a directory", {"d2/", "d2/a=A", "d2/b=B", "g=keep"},
         {"H:d2/*", ":g"}, {"d2/", "d2/a=A", "d2/b=B", "g=keep"}, 1, "kivmv: File is not directory \"g\"",
         {"SRC H:d2/*", "DST H:g", "EXIT 1 REASON A00A"}},
        {"d2/* nodir; mv: target 'nodir': No such file or directory", {"d2/", "d2/a=A", "d2/b=B"},
         {"H:d2/*", ":nodir"}, {"d2/", "d2/a=A", "d2/b=B"}, 90, "kivmv: No such file or directory \"nodir\"",
         {"SRC H:d2/*", "DST H:nodir", "EXIT 90 REASON A001"}},
    });
}

// A directory of the area the serving side may not search refuses what lies in it as mv refuses
// it: Permission denied, naming the path.
TEST_F(KivmvRows, ADirectoryThatMayNotBeSearched) {
    // In both rows the source is what can't be reached, so the message names source and
    // destination and the record has a line with A003. The pattern appears as it was typed,
    // because the names it would match can't be read. locked/f must still be there afterwards.
    runRows({
        {"locked/f open/; mv: cannot stat 'locked/f': Permission denied", {"locked/", "locked/f=F", "open/"},
         {"H:locked/f", ":open/"}, {"locked/", "locked/f=F", "open/"}, 90,
         "kivmv: cannot rename file \"locked/f\" to \"open/\": Permission denied",
         {"SRC H:locked/f", "DST H:open/", "NG A003 FM 00000001 locked/f", "EXIT 90 REASON A003"}},
        {"locked/* open; mv: cannot stat 'locked/*': Permission denied", {"locked/", "locked/f=F", "open/"},
         {"H:locked/*", ":open"}, {"locked/", "locked/f=F", "open/"}, 90,
         "kivmv: cannot rename file \"locked/*\" to \"open\": Permission denied",
         {"SRC H:locked/*", "DST H:open", "NG A003 FM 00000001 locked/*", "EXIT 90 REASON A003"}},
    }, {"locked"});
}

// A pattern that cannot be used fails alone, under its own name; the other sources go on.
TEST_F(KivmvRows, APatternThatCannotBeUsed) {
    // In the first row f and g leave the area's top and arrive in d, and the run still ends with
    // 90 because one source failed. The record numbers the sources as they were typed, so "[*" is
    // 00000002 and g stays 00000003. With a single source the message also names the destination.
    runRows({
        {"f [* g d; mv: cannot stat '[*': No such file or directory", {"d/", "f=F", "g=G"},
         {"H:f", ":[*", ":g", ":d"}, {"d/", "d/f=F", "d/g=G"}, 90,
         "kivmv: cannot rename file \"[*\": No such file or directory",
         {"SRC0 H:f", "SRC1 H:[*", "SRC2 H:g", "DST H:d", "NG A001 FM 00000002 [*", "OK 0000 FM 00000001 f",
          "OK 0000 FM 00000003 g", "EXIT 90 REASON A001"}},
        {"*[z-a] d; mv: cannot stat '*[z-a]': No such file or directory", {"d/", "f=F"}, {"H:*[z-a]", ":d"},
         {"d/", "f=F"}, 90, "kivmv: cannot rename file \"*[z-a]\" to \"d\": No such file or directory",
         {"SRC H:*[z-a]", "DST H:d", "NG A001 FM 00000001 *[z-a]", "EXIT 90 REASON A001"}},
    });
}

// A ".." is taken where the names before it led, as the system takes it: after e/ls, a link to
// d/sub, "e/ls/.." is d, never e. What is looked at and what is moved is the file the path names.
TEST_F(KivmvRows, ADotDotAfterALinkIsWhereTheLinkLed) {
    // d/x holds "x" and e/x holds "ex", so a wrong reading of ".." can't go unnoticed. If
    // e/ls/../x were shortened to e/x, the first row would overwrite "ex"; instead d/x becomes "F"
    // and e/x stays as it was.
    const kiv_testing::area_rows::Tree tree = {"d/", "d/sub/", "d/x=x", "e/", "e/ls->../d/sub", "e/x=ex", "f=F"};
    // A source that ends in ".." or "." names a directory without giving an entry that could be
    // renamed, and it is refused with A00B. The last two rows differ in what stands before "..":
    // nosuch doesn't exist and gives A001 with status 90, while e/x is a file and gives A00A with
    // status 1.
    runRows({
        {"f to e/ls/../x overwrites d/x; mv: the same", tree, {"H:f", ":e/ls/../x"},
         {"d/", "d/sub/", "d/x=F", "e/", "e/ls->../d/sub", "e/x=ex"}, 0, "",
         {"SRC H:f", "DST H:e/ls/../x", "OK 0000 FM 00000001 f", "EXIT 0 REASON 0000"}},
        {"e/ls/../x to e/in moves d/x; mv: the same", tree, {"H:e/ls/../x", ":e/in"},
         {"d/", "d/sub/", "e/", "e/in=x", "e/ls->../d/sub", "e/x=ex", "f=F"}, 0, "",
         {"SRC H:e/ls/../x", "DST H:e/in", "OK 0000 FM 00000001 e/ls/../x", "EXIT 0 REASON 0000"}},
        {"f into e/ls/.. moves it into d; mv: the same", tree, {"H:f", ":e/ls/.."},
         {"d/", "d/f=F", "d/sub/", "d/x=x", "e/", "e/ls->../d/sub", "e/x=ex"}, 0, "",
         {"SRC H:f", "DST H:e/ls/..", "OK 0000 FM 00000001 f", "EXIT 0 REASON 0000"}},
        {"e/ls/.. to n; mv: cannot move 'e/ls/..' to 'n': Device or resource busy", tree, {"H:e/ls/..", ":n"}, tree,
         90, "kivmv: cannot rename file \"e/ls/..\" to \"n\"",
         {"SRC H:e/ls/..", "DST H:n", "NG A00B FM 00000001 e/ls/..", "EXIT 90 REASON A00B"}},
        {"e/. to n; mv: cannot move 'e/.' to 'n': Device or resource busy", tree, {"H:e/.", ":n"}, tree, 90,
         "kivmv: cannot rename file \"e/.\" to \"n\"",
         {"SRC H:e/.", "DST H:n", "NG A00B FM 00000001 e/.", "EXIT 90 REASON A00B"}},
        {"f to nosuch/../n; mv: No such file or directory", tree, {"H:f", ":nosuch/../n"}, tree, 90,
         "kivmv: cannot rename file \"f\" to \"nosuch/../n\": No such file or directory",
         {"SRC H:f", "DST H:nosuch/../n", "NG A001 FM 00000001 f", "EXIT 90 REASON A001"}},
        {"f to e/x/../n; mv: Not a directory", tree, {"H:f", ":e/x/../n"}, tree, 1,
         "kivmv: cannot rename file \"f\" to \"e/x/../n\": File is not directory",
         {"SRC H:f", "DST H:e/x/../n", "NG A00A FM 00000001 f", "EXIT 1 REASON A00A"}},
    });
}

// A destination link that leads out of the area and back into a directory of it is that
// directory, as the system takes it: what is moved goes into it, and the link stays.
TEST_F(KivmvRows, ADestinationLinkOutAndBackInIsItsDirectory) {
    // ob -> ../outside/back, and back -> ../area/e beside the area.
    const kiv_testing::area_rows::Tree tree = {"../outside/", "../outside/back->../area/e", "e/", "f=F", "g=G",
                                               "l->nowhere", "ob->../outside/back"};
    // The "../" entries stand beside the area, so they are missing from the trees after, which
    // describe the area alone. ob leads to outside/back, and that leads to ../area/e, seen from
    // outside, so ob is the directory e. The dangling link l is moved as a link and arrives as
    // e/l->nowhere. "f*" matches just f, and the record names the match and not the pattern.
    runRows({
        {"f to ob moves f into e; mv: the same", tree, {"H:f", ":ob"},
         {"e/", "e/f=F", "g=G", "l->nowhere", "ob->../outside/back"}, 0, "",
         {"SRC H:f", "DST H:ob", "OK 0000 FM 00000001 f", "EXIT 0 REASON 0000"}},
        {"-f f to ob; mv -f: the same", tree, {"-f", "H:f", ":ob"},
         {"e/", "e/f=F", "g=G", "l->nowhere", "ob->../outside/back"}, 0, "",
         {"SRC H:f", "DST H:ob", "OK 0000 FM 00000001 f", "EXIT 0 REASON 0000"}},
        {"a dangling link to ob; mv: the same", tree, {"H:l", ":ob"},
         {"e/", "e/l->nowhere", "f=F", "g=G", "ob->../outside/back"}, 0, "",
         {"SRC H:l", "DST H:ob", "OK 0000 FM 00000001 l", "EXIT 0 REASON 0000"}},
        {"f g to ob; mv: the same", tree, {"H:f", ":g", ":ob"},
         {"e/", "e/f=F", "e/g=G", "l->nowhere", "ob->../outside/back"}, 0, "",
         {"SRC0 H:f", "SRC1 H:g", "DST H:ob", "OK 0000 FM 00000001 f", "OK 0000 FM 00000002 g",
          "EXIT 0 REASON 0000"}},
        {"a one-match pattern to ob; mv: the same", tree, {"H:f*", ":ob"},
         {"e/", "e/f=F", "g=G", "l->nowhere", "ob->../outside/back"}, 0, "",
         {"SRC H:f*", "DST H:ob", "OK 0000 FM 00000001 f", "EXIT 0 REASON 0000"}},
    });
}

// While a directory of the area is swapped, over and over, with a link to a folder outside that
// holds the names asked for, no answer tells whether a name exists out there: each run moves its
// file inside, or is refused, but never finds its name already there.
TEST_F(KivmvServed, NoNameOutsideIsProbedUnderARace) {
    // One serving process takes all the runs, so the same count goes to it, to the race and to the
    // files made below.
    constexpr int RUNS = 60;
    fresh();
    // A run that succeeds moves its file away, so each run needs one of its own: run 7 moves x7.
    for (int run = 0; run < RUNS; ++run) {
        write("area/x" + std::to_string(run), "inside\n");
    }
    kiv_testing::TestServerProcess server("rename", area, users, RUNS, keys.arguments());
    // With -N a destination that exists is refused with a message instead of being overwritten.
    // Had the server found the name in the outside folder, this would show in the error output,
    // which is what the callback passes on.
    const bool raced = kiv_testing::area_rows::raceForNamesOutside(
        area, dir + "/outside", RUNS, [&](int run, const std::string& name) {
            return kiv_testing::area_rows::foundThere(
                runKivmv(dir, arguments(server.port(), {"-N"}, {"x" + std::to_string(run)}, name),
                         {{"KIV_PASSWORD", "s3cret"}})
                    .err);
        });
    // Stopping works however many clients came, also when the exchange was not possible and the
    // race ended early. It has to come before the skip, which leaves the test at once.
    server.stop();
    if (!raced) {
        GTEST_SKIP() << "the system cannot exchange two names";
    }
}

// A name or a path no system takes fails alone, named, with that cause; the other sources go on.
TEST_F(KivmvRows, NamesTooLong) {
    // A single name on Linux may have 255 bytes, so 256 is the shortest that is refused. The code
    // is A001, as for a missing file, and the words "File name too long" are what shows the real
    // cause. As the only source or as the destination the name fails the run; among several
    // sources it fails alone, and f and g still reach d.
    const std::string n(256, 'n');
    // Tests the limit for a whole path, which is 4,096 bytes on Linux; the row below speaks of
    // 4,220. It is used once as a source and once as a destination, and the file or directory at
    // the other end must stay as it was.
    const std::string deep = kiv_testing::area_rows::pathTooLong();
    // The record is not compared where a path is this long.
    runRows({
        {"NNN d; mv: cannot stat 'NNN': File name too long", {"d/"}, {"H:" + n, ":d"}, {"d/"}, 90,
         "kivmv: cannot rename file \"" + n + "\" to \"d\": File name too long",
         {"SRC H:" + n, "DST H:d", "NG A001 FM 00000001 " + n, "EXIT 90 REASON A001"}},
        {"f NNN; mv: cannot stat 'NNN': File name too long", {"f=F"}, {"H:f", ":" + n}, {"f=F"}, 90,
         "kivmv: cannot rename file \"f\" to \"" + n + "\": File name too long",
         {"SRC H:f", "DST H:" + n, "NG A001 FM 00000001 f", "EXIT 90 REASON A001"}},
        {"f NNN g d; mv: cannot stat 'NNN': File name too long", {"d/", "f=F", "g=G"}, {"H:f", ":" + n, ":g", ":d"},
         {"d/", "d/f=F", "d/g=G"}, 90, "kivmv: cannot rename file \"" + n + "\": File name too long",
         {"SRC0 H:f", "SRC1 H:" + n, "SRC2 H:g", "DST H:d", "NG A001 FM 00000002 " + n, "OK 0000 FM 00000001 f",
          "OK 0000 FM 00000003 g", "EXIT 90 REASON A001"}},
        {"NNN/* d; mv: cannot stat 'NNN/*': File name too long", {"d/"}, {"H:" + n + "/*", ":d"}, {"d/"}, 90,
         "kivmv: cannot rename file \"" + n + "/*\" to \"d\": File name too long",
         {"SRC H:" + n + "/*", "DST H:d", "NG A001 FM 00000001 " + n + "/*", "EXIT 90 REASON A001"}},
        {"f g NNN; mv: target 'NNN': File name too long", {"f=F", "g=G"}, {"H:f", ":g", ":" + n}, {"f=F", "g=G"}, 90,
         "kivmv: File name too long \"" + n + "\"",
         {"SRC0 H:f", "SRC1 H:g", "DST H:" + n, "EXIT 90 REASON A001"}},
        {"DEEP of 4,220 bytes d; mv: cannot stat 'DEEP': File name too long", {"d/"}, {"H:" + deep, ":d"}, {"d/"},
         90, "kivmv: cannot rename file \"" + deep + "\" to \"d\": File name too long", {}},
        {"f DEEP; mv: cannot stat 'DEEP': File name too long", {"f=F"}, {"H:f", ":" + deep}, {"f=F"}, 90,
         "kivmv: cannot rename file \"f\" to \"" + deep + "\": File name too long", {}},
    });
}

}  // namespace
