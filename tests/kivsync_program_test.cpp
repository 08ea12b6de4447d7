#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "testing/temp_dir.h"
#include "tests/kiv_test_server_process.h"
#include "tests/kiv_tree_test_support.h"
#include "tests/kivsync_run.h"

namespace {

namespace fs = std::filesystem;

const std::string USAGE = "kivsync error: syntax or usage error (code 1) [protocol=2.4.0]";
const std::string NOT_TRANSFERED =
    "kivsync error: some files/attrs were not transfered (see previous errors) (code 23) [protocol=2.4.0]";

using Outcome = kiv_testing::KivsyncOutcome;
using kiv_testing::lastLine;

Outcome runKivsync(const kiv_testing::TempDir& dir, const std::vector<std::string>& arguments,
                   const std::vector<std::pair<std::string, std::string>>& environment = {}) {
    return kiv_testing::runKivsync(dir.path(), arguments, environment);
}

using kiv_testing::tree::expectSameTree;
using kiv_testing::tree::makeSource;
using kiv_testing::tree::treeOf;

class KivsyncProgram : public kiv_testing::TempDirTest {};

TEST_F(KivsyncProgram, CopiesATreeLocally) {
    makeSource(tmp);
    const Outcome first = runKivsync(tmp, {"-a", "src/", "dst/"});
    ASSERT_EQ(first.status, 0) << first.err;
    expectSameTree(tmp.file("src"), tmp.file("dst"));
    EXPECT_NE(lastLine(kiv_testing::TempDir::read(tmp.file(".kiv.out"))).find("EXIT 0 REASON 0000"),
              std::string::npos);

    // A second run finds nothing to do and rewrites nothing.
    const auto before = treeOf(tmp.file("dst"));
    const Outcome second = runKivsync(tmp, {"-a", "src/", "dst/"});
    ASSERT_EQ(second.status, 0) << second.err;
    const auto after = treeOf(tmp.file("dst"));
    for (const auto& [path, entry] : before) {
        SCOPED_TRACE(path);
        EXPECT_EQ(after.at(path).inode, entry.inode);
    }
}

// A run from a working directory deeper than 2,047 characters copies its relative sources, as
// rsync does: the run's working directory is one, whatever its length below the system's limit.
TEST_F(KivsyncProgram, ARunFromADeepWorkingDirectoryCopiesItsTree) {
    std::string deep = tmp.path();
    while (deep.size() < 3000) deep += "/" + std::string(200, 'w');
    tmp.write(deep.substr(tmp.path().size() + 1) + "/src/f", "f\n");
    const Outcome outcome = kiv_testing::runKivsync(deep, {"-a", "src/", "dst/"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(kiv_testing::TempDir::read(deep + "/dst/f"), "f\n");
}

// A resync sets no time an entry already has: each set would move its change time, and a link,
// whose access time moves when it is read, was once set again on every run. An entry whose time
// differs still gets the source's.
TEST_F(KivsyncProgram, AResyncLeavesRightTimesAloneAndMendsWrongOnes) {
    const std::string src = tmp.file("src");
    fs::create_directories(src + "/d/e");
    tmp.write("src/f", "file");
    tmp.write("src/d/g", "inner");
    fs::create_symlink("f", src + "/l");
    fs::create_symlink("../f", src + "/d/m");
    fs::create_symlink("gone", src + "/d/dangling");
    const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    for (const char* name : {"/l", "/d/m", "/d/dangling", "/f", "/d/e"}) {
        ASSERT_EQ(0, ::utimensat(AT_FDCWD, (src + name).c_str(), old, AT_SYMLINK_NOFOLLOW)) << name;
    }
    ASSERT_EQ(runKivsync(tmp, {"-a", "src/", "dst/"}).status, 0);
    // A wrong time on one link, to be mended by the next run.
    const std::string dst = tmp.file("dst");
    const struct timespec wrong[2] = {{1200000000, 0}, {1200000000, 0}};
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, (dst + "/d/m").c_str(), wrong, AT_SYMLINK_NOFOLLOW));
    const std::vector<std::string> kept = {"/l", "/d/dangling", "/f", "/d/g", "/d/e"};
    auto changeTimes = [&] {
        std::map<std::string, std::pair<time_t, long>> times;
        for (const std::string& name : kept) {
            struct stat status {};
            EXPECT_EQ(0, ::lstat((dst + name).c_str(), &status)) << name;
            times[name] = {status.st_ctim.tv_sec, status.st_ctim.tv_nsec};
        }
        return times;
    };
    // Twice: the first resync reads each link, which may move its access time.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE("resync " + std::to_string(run));
        const auto before = changeTimes();
        ASSERT_EQ(runKivsync(tmp, {"-a", "src/", "dst/"}).status, 0);
        EXPECT_EQ(before, changeTimes());
        struct stat mended {};
        ASSERT_EQ(0, ::lstat((dst + "/d/m").c_str(), &mended));
        EXPECT_EQ(1000000000, mended.st_mtim.tv_sec);
    }
    expectSameTree(src, dst);
}

TEST_F(KivsyncProgram, SourceWithoutSlashCopiesTheDirectoryItself) {
    makeSource(tmp);
    fs::create_directories(tmp.file("dst"));
    const Outcome outcome = runKivsync(tmp, {"-a", "src", "dst/"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    expectSameTree(tmp.file("src"), tmp.file("dst/src"));
}

TEST_F(KivsyncProgram, DeleteRemovesWhatTheSourceLacks) {
    makeSource(tmp);
    ASSERT_EQ(runKivsync(tmp, {"-a", "src/", "dst/"}).status, 0);
    tmp.write("dst/extra.txt", "extra\n");
    tmp.write("dst/extradir/inner.txt", "inner\n");

    const Outcome keep = runKivsync(tmp, {"-a", "src/", "dst/"});
    ASSERT_EQ(keep.status, 0) << keep.err;
    EXPECT_TRUE(fs::exists(tmp.file("dst/extra.txt")));
    EXPECT_TRUE(fs::exists(tmp.file("dst/extradir/inner.txt")));

    const Outcome removed = runKivsync(tmp, {"-a", "--delete", "src/", "dst/"});
    ASSERT_EQ(removed.status, 0) << removed.err;
    EXPECT_FALSE(fs::exists(tmp.file("dst/extra.txt")));
    EXPECT_FALSE(fs::exists(tmp.file("dst/extradir")));
    expectSameTree(tmp.file("src"), tmp.file("dst"));
}

TEST_F(KivsyncProgram, ExcludeLeavesMatchingFilesBehind) {
    makeSource(tmp);
    tmp.write("src/scratch.tmp", "scratch\n");
    tmp.write("src/a/more.tmp", "more\n");
    const Outcome outcome = runKivsync(tmp, {"-a", "--exclude=*.tmp", "src/", "dst/"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_TRUE(fs::exists(tmp.file("dst/top.txt")));
    EXPECT_FALSE(fs::exists(tmp.file("dst/scratch.tmp")));
    EXPECT_FALSE(fs::exists(tmp.file("dst/a/more.tmp")));
}

TEST_F(KivsyncProgram, RefusalsAndFailures) {
    makeSource(tmp);
    tmp.write("f", "plain file\n");
    const std::string unknown = tmp.write("unknown.conf", "NoSuchKey 1\n");
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::vector<std::string> lines;  // in this order, the last one last on stderr
    };
    const std::vector<Case> cases = {
        {{"--no-such-option", "src/", "dst/"}, 1, {USAGE}},
        {{"-s", "src/", "dst/"}, 1, {USAGE}},
        {{}, 1, {"kivsync: missing operands of sources and destination", USAGE}},
        {{"--config-file=" + unknown, "src/", "dst/"},
         1,
         {unknown + ": [052] Configuration file parse error in line 1 : ", USAGE}},
        // A pattern that is no valid expression once translated is refused as bad input, never an abort.
        {{"-a", "--exclude=k[ep", "src/", "dst/"}, 1, {"kivsync: --exclude: invalid pattern \"k[ep\"", USAGE}},
        {{"-a", "--include=*.tm[", "src/", "dst/"}, 1, {"kivsync: --include: invalid pattern \"*.tm[\"", USAGE}},
        {{"-a", "--filter=- a/[b", "src/", "dst/"}, 1, {"kivsync: --filter: invalid rule \"- a/[b\"", USAGE}},
        // Names that would climb out of their base are refused before anything is made, also after a "/./".
        {{"-aR", "src/../f", "dst/"}, 1, {"kivsync: found \"..\" dir in relative path: src/../f", USAGE}},
        {{"-aR", "src/./..", "dst/"}, 1, {"kivsync: found \"..\" dir in relative path: src/./..", USAGE}},
        // Each missing source is named once, and the run's reason is not said bare after them.
        {{"-a", "missing/", "gone", "dst/"},
         23,
         {"No such file or directory \"", "/missing/\"", "No such file or directory \"", "/gone\"\n" + NOT_TRANSFERED}},
        // A pattern that matches nothing is a missing source too, whatever the others copy.
        {{"-a", "src/*.jgp", "src/", "dst/"},
         23,
         {"No such file or directory \"", "/src/*.jgp\"\n" + NOT_TRANSFERED}},
        // Fails as root too: a regular file is no directory to create dst in.
        {{"-a", "src/", "f/dst"}, 23, {"kivsync: File is not directory", NOT_TRANSFERED}},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const auto& a : c.arguments) joined += " " + a;
        SCOPED_TRACE(joined);
        const Outcome outcome = runKivsync(tmp, c.arguments);
        EXPECT_EQ(outcome.status, c.status) << outcome.err;
        size_t at = 0;
        for (const std::string& line : c.lines) {
            const size_t found = outcome.err.find(line, at);
            EXPECT_NE(found, std::string::npos) << line << "\n" << outcome.err;
            if (found != std::string::npos) at = found + line.size();
        }
        EXPECT_EQ(lastLine(outcome.err), lastLine(c.lines.back()));
        if (c.status == 1) {
            EXPECT_FALSE(fs::exists(tmp.file("dst")));
        }
    }
    EXPECT_EQ(kiv_testing::TempDir::read(tmp.file("f")), "plain file\n");
}

TEST_F(KivsyncProgram, HelpTexts) {
    const Outcome brief = runKivsync(tmp, {"-h"});
    EXPECT_EQ(brief.status, 0);
    const Outcome detailed = runKivsync(tmp, {"-hh"});
    EXPECT_EQ(detailed.status, 0);
    EXPECT_FALSE(brief.out.empty());
    EXPECT_GT(detailed.out.size(), brief.out.size());
    EXPECT_EQ(brief.err, "");
    // -S keeps the holes a source has and writes the nulls a file holds as they are: its line says
    // no more than that.
    EXPECT_NE(brief.out.find("\n  -S, --sparse                keep the holes of sparse files as holes\n"),
              std::string::npos)
        << brief.out;
}

// kivsync against the test serving process: the user's home and working directory are the
// document area "area" in the test's directory, so relative remote paths lie in it; the client
// keeps its default settings and trusts the serving process's certificate authority.
class KivsyncServed : public kiv_testing::TempDirTest {
protected:
    void SetUp() override {
        area = tmp.file("area");
        fs::create_directories(area);
        // "user:<hex SHA-256 of s3cret>:home".
        users = tmp.write("users", kiv_testing::testServerUserLine(area));
        keys = kiv_testing::makeTestServerKeys(tmp);
        config = tmp.write("kivsync.conf",
                           kiv_testing::servedClientConfiguration(keys));
    }
    // One connection served; REMOTE: in an operand becomes the server's USER@127.0.0.1:PORT:.
    Outcome run(std::vector<std::string> operands, const char* password = "s3cret") {
        kiv_testing::TestServerProcess server("transfer", area, users, 1, keys.arguments());
        const std::string remote = "alice@127.0.0.1:" + std::to_string(server.port()) + ":";
        std::vector<std::string> arguments = {"--config-file=" + config};
        for (std::string& operand : operands) {
            if (operand.rfind("REMOTE:", 0) == 0) operand = remote + operand.substr(7);
            arguments.push_back(operand);
        }
        Outcome outcome = runKivsync(tmp, arguments, {{"KIV_PASSWORD", password}});
        serverStatus = server.wait();
        return outcome;
    }
    std::string record() const { return kiv_testing::TempDir::read(tmp.file(".kiv.out")); }

    std::string area;
    std::string users;
    std::string config;
    kiv_testing::TestServerKeys keys;
    int serverStatus = -1;
};

TEST_F(KivsyncServed, PushesATreeAndPullsItBack) {
    makeSource(tmp);
    const Outcome push = run({"-a", "src/", "REMOTE:dst/"});
    ASSERT_EQ(push.status, 0) << push.err;
    EXPECT_EQ(serverStatus, 0);
    expectSameTree(tmp.file("src"), area + "/dst");
    EXPECT_NE(lastLine(record()).find("EXIT 0 REASON 0000"), std::string::npos) << record();

    // Pushed again, nothing differs and nothing is rewritten.
    const auto before = treeOf(area + "/dst");
    const Outcome again = run({"-a", "src/", "REMOTE:dst/"});
    ASSERT_EQ(again.status, 0) << again.err;
    const auto after = treeOf(area + "/dst");
    for (const auto& [path, entry] : before) {
        SCOPED_TRACE(path);
        EXPECT_EQ(after.at(path).inode, entry.inode);
    }

    fs::create_directories(tmp.file("back"));
    const Outcome pull = run({"-a", "REMOTE:dst/", "back/"});
    ASSERT_EQ(pull.status, 0) << pull.err;
    EXPECT_EQ(serverStatus, 0);
    expectSameTree(tmp.file("src"), tmp.file("back"));
    EXPECT_NE(lastLine(record()).find("EXIT 0 REASON 0000"), std::string::npos) << record();
}

TEST_F(KivsyncServed, APushOverAnEarlierOneChangesExactlyWhatChanged) {
    // Enough files in one directory that the serving side judges them in batches, looking at
    // their destinations ahead; a stale look would leave a change out.
    makeSource(tmp);
    auto name = [](int i) { return "src/many/f" + std::to_string(100 + i); };
    for (int i = 0; i < 40; ++i) {
        tmp.write(name(i), "file " + std::to_string(i) + "\n");
        kiv_testing::tree::setMtime(tmp.file(name(i)), 1700000000 + i);
    }
    ASSERT_EQ(run({"-a", "src/", "REMOTE:dst/"}).status, 0);
    const auto before = treeOf(area + "/dst");

    ASSERT_EQ(::chmod(tmp.file(name(3)).c_str(), 0600), 0);
    ASSERT_EQ(::chmod(tmp.file(name(17)).c_str(), 0751), 0);
    kiv_testing::tree::setMtime(tmp.file(name(5)), 1600000000);
    kiv_testing::tree::setMtime(tmp.file(name(21)), 1800000000);
    tmp.write(name(8), "FILE 8\n");
    kiv_testing::tree::setMtime(tmp.file(name(8)), 1700000108);
    tmp.write(name(30), "a longer file thirty\n");
    const std::vector<int> changed = {3, 5, 8, 17, 21, 30};

    const Outcome again = run({"-a", "src/", "REMOTE:dst/"});
    ASSERT_EQ(again.status, 0) << again.err;
    expectSameTree(tmp.file("src"), area + "/dst");
    const auto after = treeOf(area + "/dst");
    for (int i = 0; i < 40; ++i) {
        if (std::find(changed.begin(), changed.end(), i) == changed.end()) {
            const std::string path = "many/f" + std::to_string(100 + i);
            EXPECT_EQ(after.at(path).inode, before.at(path).inode) << path << " was rewritten";
        }
    }
}

TEST_F(KivsyncServed, AWrongPasswordWritesNothing) {
    makeSource(tmp);
    const Outcome outcome = run({"-a", "src/", "REMOTE:dst/"}, "wrong");
    EXPECT_EQ(outcome.status, 255) << outcome.err;
    EXPECT_NE(outcome.err.find("kivsync: Authentication failed"), std::string::npos) << outcome.err;
    EXPECT_EQ(serverStatus, 3);
    EXPECT_FALSE(fs::exists(area + "/dst"));
    EXPECT_TRUE(fs::is_empty(area));
}

// What a hostile client tries: a destination or a source outside the document area, by "..", by
// an absolute path and through a link inside the area. The server refuses each before it
// touches anything.
TEST_F(KivsyncServed, PathsOutOfTheDocumentAreaAreRefused) {
    makeSource(tmp);
    const std::string outside = tmp.file("outside");
    fs::create_directories(outside);
    tmp.write("outside/secret.txt", "secret\n");
    fs::create_symlink(outside, area + "/out");
    fs::create_directories(tmp.file("back"));
    const std::vector<std::vector<std::string>> cases = {
        {"-a", "src/", "REMOTE:../x/"},
        {"-a", "src/", "REMOTE:" + outside + "/"},
        {"-a", "src/", "REMOTE:out/"},
        {"-a", "REMOTE:../outside/", "back/"},
        {"-a", "REMOTE:" + outside + "/", "back/"},
        {"-a", "REMOTE:out/", "back/"},
    };
    for (const auto& operands : cases) {
        SCOPED_TRACE(operands[1] + " " + operands[2]);
        const Outcome outcome = run(operands);
        EXPECT_EQ(outcome.status, 23) << outcome.err;
        EXPECT_NE(outcome.err.find("kivsync: Permission denied out of server document area"), std::string::npos)
            << outcome.err;
        EXPECT_EQ(lastLine(outcome.err), NOT_TRANSFERED);
        EXPECT_FALSE(fs::exists(tmp.file("x")));
        EXPECT_EQ(treeOf(outside).size(), 1u);
        EXPECT_TRUE(fs::is_empty(tmp.file("back")));
    }
    EXPECT_EQ(kiv_testing::TempDir::read(outside + "/secret.txt"), "secret\n");
}

// A link in the area whose target lies outside it is only text while it travels as a link: a
// pull copies it and a push replaces it or leaves it as it is, but what it leads to is never
// read or written. Followed (-L), it is still refused.
TEST_F(KivsyncServed, ALinkLeadingOutOfTheAreaTravelsOnlyAsALink) {
    const std::string secret = tmp.write("outside/secret.txt", "secret\n");
    tmp.write("back/.keep", "");
    fs::create_directories(area + "/src");
    fs::create_symlink(secret, area + "/src/out");

    const Outcome pulled = run({"-rl", "REMOTE:src/", "back/"});
    EXPECT_EQ(pulled.status, 0) << pulled.err;
    EXPECT_EQ(fs::read_symlink(tmp.file("back/out")), secret);
    // Without -l the link is passed over, as a local copy passes it over.
    const Outcome skipped = run({"-r", "REMOTE:src/", "skipped/"});
    EXPECT_EQ(skipped.status, 0) << skipped.err;
    EXPECT_FALSE(fs::is_symlink(tmp.file("skipped/out")));
    EXPECT_FALSE(fs::exists(tmp.file("skipped/out")));
    const Outcome followed = run({"-rL", "REMOTE:src/", "followed/"});
    EXPECT_EQ(followed.status, 23) << followed.err;
    EXPECT_NE(followed.err.find("Permission denied out of server document area"), std::string::npos)
        << followed.err;
    EXPECT_FALSE(fs::exists(tmp.file("followed/out")));

    // The same link pushed again is left as it is; a file under its name replaces it, in place
    // or not, and the target keeps what it held.
    fs::create_directories(tmp.file("links"));
    fs::create_symlink(secret, tmp.file("links/out"));
    for (int round = 0; round < 2; ++round) {
        const Outcome pushed = run({"-rl", "links/", "REMOTE:dst/"});
        EXPECT_EQ(pushed.status, 0) << round << pushed.err;
        EXPECT_EQ(fs::read_symlink(area + "/dst/out"), secret) << round;
    }
    tmp.write("files/out", "new\n");
    for (const char* option : {"-r", "--inplace", "-c"}) {
        SCOPED_TRACE(option);
        fs::remove(area + "/dst/out");
        fs::create_symlink(secret, area + "/dst/out");
        const Outcome pushed = run({"-r", option, "files/", "REMOTE:dst/"});
        EXPECT_EQ(pushed.status, 0) << pushed.err;
        EXPECT_FALSE(fs::is_symlink(area + "/dst/out"));
        EXPECT_EQ(kiv_testing::TempDir::read(area + "/dst/out"), "new\n");
    }
    EXPECT_EQ(kiv_testing::TempDir::read(secret), "secret\n");
}

}  // namespace
