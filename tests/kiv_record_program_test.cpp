// The output record of a directory is one run's at a time: every program is refused in the
// directory of a running kivsync, and the running one's record stays whole.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/kiv_change_attribute_program_test_support.h"
#include "tests/kivsync_run.h"

namespace {

namespace fs = std::filesystem;
using kiv_testing::chattr_program::Outcome;
using kiv_testing::chattr_program::runProgram;

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Runs the program in workDir (also its HOME) with its standard output and error in files of
// outputDir, so that they do not mix with those of the run already going there.
Outcome runIn(const char* path, const std::string& name, const std::string& workDir, const std::string& outputDir,
              const std::vector<std::string>& arguments) {
    namespace cp = kiv_testing::chattr_program;
    return cp::finishProgram(
        cp::startProgram(path, name, workDir, arguments, {{"KIV_PASSWORD", "s3cret"}}, "", 0, outputDir), outputDir);
}

// kivpwd has no --kiv-out: it is not offered.
std::string refusal(const std::string& program, const std::string& record) {
    return program + ": the output record file \"" + record + "\" is being written by another run in this directory; " +
           (program == "kivpwd" ? "use --multi-run" : "use --multi-run or --kiv-out") + " to run side by side";
}

struct Program {
    const char* path;
    const char* name;
    std::vector<std::string> operands;  // a server that is never reached: the refusal comes first
    int refusedStatus;
};

const std::vector<Program> PROGRAMS = {
    {KIVPWD_PROGRAM, "kivpwd", {"--user=alice", "127.0.0.1:1"}, 181},
    {KIVLN_PROGRAM, "kivln", {"--user=alice", "-s", "127.0.0.1:1:a", ":b"}, 181},
    {KIVMV_PROGRAM, "kivmv", {"--user=alice", "127.0.0.1:1:a", ":b"}, 181},
    {KIVCHMOD_PROGRAM, "kivchmod", {"--user=alice", "600", "127.0.0.1:1:a"}, 181},
    {KIVCHOWN_PROGRAM, "kivchown", {"--user=alice", "0", "127.0.0.1:1:a"}, 181},
    {KIV_LS_PROGRAM, "kiv-ls", {"--user=alice", "127.0.0.1:1:a"}, 181},
    {KIVSYNC_PROGRAM, "kivsync", {"-a", "src/", "second/"}, 1},
};

class KivRecordProgram : public kiv_testing::TempDirTest {};

TEST_F(KivRecordProgram, EveryProgramIsRefusedWhereARunningKivsyncWritesItsRecord) {
    tmp.write("src/big.bin", kiv_testing::patterned(6 << 20));
    kiv_testing::KivsyncProcess first(tmp.path(), {"-a", "--bwlimit=1024", "src/", "first/"});
    ASSERT_TRUE(kiv_testing::waitUntilPartlyWritten(tmp.file("first"), "big.bin"));
    for (const Program& program : PROGRAMS) {
        SCOPED_TRACE(program.name);
        // Its standard output and error go to a directory of its own; it runs in the first run's.
        const std::string own = tmp.file(std::string("own-") + program.name);
        fs::create_directories(own);
        const Outcome outcome = runIn(program.path, program.name, tmp.path(), own, program.operands);
        EXPECT_EQ(outcome.status, program.refusedStatus) << outcome.err;
        EXPECT_EQ(outcome.err.substr(0, outcome.err.find('\n')), refusal(program.name, ".kiv.out")) << outcome.err;
    }
    EXPECT_FALSE(fs::exists(tmp.file("second")));

    const kiv_testing::Ended ended = first.wait();
    EXPECT_EQ(ended.status, 0) << ended.err;
    const std::vector<std::string> lines = linesOf(kiv_testing::TempDir::read(tmp.file(".kiv.out")));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "SRC src/");
    EXPECT_EQ(lines.back(), "EXIT 0 REASON 0000");
    size_t exits = 0;
    bool file = false;
    for (const std::string& line : lines) {
        exits += line.rfind("EXIT ", 0) == 0 ? 1 : 0;
        file = file || (line.rfind("OK 0000 FT ", 0) == 0 && line.find("big.bin") != std::string::npos);
    }
    EXPECT_EQ(exits, 1u);
    EXPECT_TRUE(file) << "the record of big.bin";
}

// A record named with --kiv-out is claimed through the file itself, wherever the runs start; a run
// whose record is another file goes ahead (here to a server that is not there).
TEST_F(KivRecordProgram, ARecordNamedElsewhereIsClaimedThroughTheFile) {
    tmp.write("src/big.bin", kiv_testing::patterned(6 << 20));
    const std::string record = tmp.file("shared.out");
    kiv_testing::KivsyncProcess first(tmp.path(), {"-a", "--bwlimit=1024", "--kiv-out=" + record, "src/", "first/"});
    ASSERT_TRUE(kiv_testing::waitUntilPartlyWritten(tmp.file("first"), "big.bin"));
    const std::string elsewhere = tmp.file("elsewhere");
    fs::create_directories(elsewhere);
    const Outcome refused = runProgram(KIVCHMOD_PROGRAM, "kivchmod", elsewhere,
                                       {"--user=alice", "--kiv-out=" + record, "600", "127.0.0.1:1:a"},
                                       {{"KIV_PASSWORD", "s3cret"}});
    EXPECT_EQ(refused.status, 181) << refused.err;
    EXPECT_EQ(refused.err.substr(0, refused.err.find('\n')), refusal("kivchmod", record)) << refused.err;
    // The default record of the first run's directory is not the one it writes.
    const Outcome other = runIn(KIVPWD_PROGRAM, "kivpwd", tmp.path(), elsewhere, {"--user=alice", "127.0.0.1:1"});
    EXPECT_NE(other.status, 181) << other.err;
    EXPECT_EQ(other.err.find("is being written by another run"), std::string::npos) << other.err;

    const kiv_testing::Ended ended = first.wait();
    EXPECT_EQ(ended.status, 0) << ended.err;
    const std::vector<std::string> lines = linesOf(kiv_testing::TempDir::read(record));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "SRC src/");
    EXPECT_EQ(lines.back(), "EXIT 0 REASON 0000");
}

// A record of the default name is one record, whether a run writes it by default or names it with
// --kiv-out from another directory: the second of two such runs is refused, and the first's record
// stays whole.
TEST_F(KivRecordProgram, ARecordOfTheDefaultNameIsClaimedWhereverItIsNamedFrom) {
    tmp.write("src/big.bin", kiv_testing::patterned(6 << 20));
    const std::string elsewhere = tmp.file("elsewhere");
    fs::create_directories(elsewhere);
    const std::string named = "--kiv-out=" + tmp.file(".kiv.out");
    struct Row {
        const char* label;
        std::string firstDir;
        std::vector<std::string> first;
        std::string secondDir;
        std::vector<std::string> second;
        std::string shown;  // the record as the refusal names it
    };
    const std::vector<Row> rows = {
        {"named from elsewhere while a run writes it by default", tmp.path(),
         {"-a", "--bwlimit=1024", "src/", "first/"}, elsewhere,
         {named, "-a", tmp.file("src") + "/", tmp.file("second") + "/"}, tmp.file(".kiv.out")},
        {"written by default while a run from elsewhere names it", elsewhere,
         {"-a", "--bwlimit=1024", named, tmp.file("src") + "/", tmp.file("first") + "/"}, tmp.path(),
         {"-a", "src/", "second/"}, ".kiv.out"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        fs::remove_all(tmp.file("first"));
        fs::remove(tmp.file(".kiv.out"));
        kiv_testing::KivsyncProcess first(row.firstDir, row.first);
        ASSERT_TRUE(kiv_testing::waitUntilPartlyWritten(tmp.file("first"), "big.bin"));
        const std::string own = tmp.file("own");
        fs::create_directories(own);
        const Outcome refused = runIn(KIVSYNC_PROGRAM, "kivsync", row.secondDir, own, row.second);
        EXPECT_EQ(refused.status, 1) << refused.err;
        EXPECT_EQ(refused.err.substr(0, refused.err.find('\n')), refusal("kivsync", row.shown)) << refused.err;
        EXPECT_FALSE(fs::exists(tmp.file("second")));

        const kiv_testing::Ended ended = first.wait();
        EXPECT_EQ(ended.status, 0) << ended.err;
        const std::vector<std::string> lines = linesOf(kiv_testing::TempDir::read(tmp.file(".kiv.out")));
        ASSERT_FALSE(lines.empty());
        size_t exits = 0;
        for (const std::string& line : lines) exits += line.rfind("EXIT ", 0) == 0 ? 1 : 0;
        EXPECT_EQ(exits, 1u);
        EXPECT_EQ(lines.back(), "EXIT 0 REASON 0000");
    }
}

// A run from a directory where its record cannot be written goes on and says so once, as a
// --kiv-out that cannot be written does.
TEST_F(KivRecordProgram, ARunWhereItsRecordCannotBeWrittenSaysSoOnce) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "the run drops to nobody, whom the directory refuses";
    }
    ASSERT_EQ(::chmod(tmp.path().c_str(), 0755), 0);
    tmp.write("here/src/f", "f\n");
    const std::string outputs = tmp.file("outputs");
    fs::create_directories(outputs);
    ASSERT_EQ(::chmod(outputs.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(tmp.file("here").c_str(), 0555), 0);
    namespace cp = kiv_testing::chattr_program;
    const Outcome outcome =
        cp::finishProgram(cp::startProgram(KIVSYNC_PROGRAM, "kivsync", tmp.file("here"),
                                           {"-r", "src/", outputs + "/dst/"}, {}, "", cp::NOBODY, outputs),
                          outputs);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(kiv_testing::TempDir::read(outputs + "/dst/f"), "f\n");
    const std::string notice = "kivsync: failed to open kiv-out file .kiv.out: Permission denied; no results are recorded\n";
    const size_t at = outcome.err.find(notice);
    EXPECT_NE(at, std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.err.find(notice, at + 1), std::string::npos) << outcome.err;
    EXPECT_FALSE(fs::exists(tmp.file("here/.kiv.out")));
}

// A record named by a link is not written through it: the run goes on and says so once, as for a
// directory where the record cannot be written, and the file the link names stays as it was.
TEST_F(KivRecordProgram, ARecordNamedByALinkIsNotWrittenAndSaidOnce) {
    const struct Row {
        const char* label;
        std::vector<std::string> options;
        const char* linkName;
    } rows[] = {
        {"--kiv-out names a link", {"--kiv-out=r.log"}, "r.log"},
        {"the default record is a link", {}, ".kiv.out"},
    };
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        const std::string dir = tmp.file("case" + std::to_string(index++));
        tmp.write(fs::path(dir).filename().string() + "/run/src/f", "f\n");
        const std::string target = tmp.write(fs::path(dir).filename().string() + "/X/rec.log", "kept\n");
        ASSERT_EQ(::symlink("../X/rec.log", (dir + "/run/" + row.linkName).c_str()), 0);
        std::vector<std::string> arguments = row.options;
        for (const char* a : {"-r", "src/", "dst/"}) arguments.emplace_back(a);
        const Outcome outcome = runProgram(KIVSYNC_PROGRAM, "kivsync", dir + "/run", arguments, {});
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(kiv_testing::TempDir::read(dir + "/run/dst/f"), "f\n");
        const std::string notice = std::string("kivsync: failed to open kiv-out file ") + row.linkName +
                                   ": a symbolic link, which is not followed; no results are recorded\n";
        const size_t at = outcome.err.find(notice);
        EXPECT_NE(at, std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.err.find(notice, at + 1), std::string::npos) << outcome.err;
        EXPECT_EQ(kiv_testing::TempDir::read(target), "kept\n");
        EXPECT_TRUE(fs::is_symlink(dir + "/run/" + row.linkName));
    }
}

// A name cannot end a record line: operands in the header lines and the names of kivln's and
// kivmv's file lines are written escaped as the terminal shows them, and the record keeps one
// EXIT line, its last.
TEST_F(KivRecordProgram, ANameCannotEndARecordLine) {
    const std::string forged = "x\nEXIT 0 REASON 0000\ny";
    struct Row {
        const char* label;
        const char* path;
        const char* name;
        const char* operation;
        std::vector<std::string> arguments;  // "@" at the start of one stands for HOST:PORT:
        std::string made;                    // in the area afterwards
        std::vector<std::string> lines;      // the record's lines, "@" for HOST:PORT:
    };
    const std::vector<Row> rows = {
        {"kivln -s, as ln -s makes the link", KIVLN_PROGRAM, "kivln", "link", {"-s", "@f", ":" + forged}, forged,
         {"TARGET @f", "LINK_NAME/DIR @x\\x0aEXIT 0 REASON 0000\\x0ay", "OK 0000 FL 00000001 f",
          "EXIT 0 REASON 0000"}},
        {"kivmv, as mv renames", KIVMV_PROGRAM, "kivmv", "rename", {"@" + forged, ":g"}, "g",
         {"SRC @x\\x0aEXIT 0 REASON 0000\\x0ay", "DST @g", "OK 0000 FM 00000001 x\\x0aEXIT 0 REASON 0000\\x0ay",
          "EXIT 0 REASON 0000"}},
        {"kivchmod, as chmod changes", KIVCHMOD_PROGRAM, "kivchmod", "chattr", {"600", "@" + forged}, forged,
         {"HOST 127.0.0.1:PORT", "OK 0000 CA 00000001 x?EXIT 0 REASON 0000?y", "EXIT 0 REASON 0000"}},
    };
    const kiv_testing::TestServerKeys keys = kiv_testing::makeTestServerKeys(tmp);
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        const std::string prefix = "case" + std::to_string(index++) + "/";
        const std::string dir = tmp.file(prefix.substr(0, prefix.size() - 1));
        const std::string area = dir + "/area";
        tmp.write(prefix + "area/f", "f\n");
        if (row.made != forged || std::string(row.name) == "kivchmod") tmp.write(prefix + "area/" + forged, "forged\n");
        const std::string users = tmp.write(prefix + "users", kiv_testing::testServerUserLine(area));
        const std::string config = tmp.write(prefix + "client.conf", kiv_testing::servedClientConfiguration(keys));
        kiv_testing::TestServerProcess server(row.operation, area, users, 1, keys.arguments());
        const std::string hostPort = "127.0.0.1:" + std::to_string(server.port()) + ":";
        std::vector<std::string> arguments = {"--config-file=" + config, "--user=alice",
                                              "--kiv-out=" + dir + "/run.out"};
        for (const std::string& a : row.arguments) arguments.push_back(a[0] == '@' ? hostPort + a.substr(1) : a);
        const Outcome outcome = runProgram(row.path, row.name, dir, arguments, {{"KIV_PASSWORD", "s3cret"}});
        server.stop();
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_TRUE(fs::exists(fs::symlink_status(area + "/" + row.made)));
        std::vector<std::string> expected;
        for (const std::string& line : row.lines) {
            std::string filled = line;
            const size_t at = filled.find('@');
            if (at != std::string::npos) filled.replace(at, 1, hostPort);
            const size_t port = filled.find(":PORT");
            if (port != std::string::npos) filled.replace(port, 5, ":" + std::to_string(server.port()));
            expected.push_back(filled);
        }
        EXPECT_EQ(linesOf(kiv_testing::TempDir::read(dir + "/run.out")), expected);
    }
}

// A record line holds its whole name however long: two names of over 2,048 bytes that differ only
// in their last byte have lines that tell them apart, in kivchmod's record and in kivsync's, and
// in the lines kivsync shows.
TEST_F(KivRecordProgram, ARecordLineHoldsItsWholeNameHoweverLong) {
    std::string deep;
    for (int i = 0; i < 9; ++i) deep += std::string(250, static_cast<char>('a' + i)) + "/";
    const auto endingWith = [](const std::vector<std::string>& lines, const std::string& tail) {
        size_t n = 0;
        for (const std::string& line : lines) {
            n += line.size() >= tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
        }
        return n;
    };
    {
        SCOPED_TRACE("kivchmod, as chmod changes both");
        const std::string dir = tmp.file("chmod");
        const std::string area = dir + "/area";
        tmp.write("chmod/area/" + deep + "f1", "1\n");
        tmp.write("chmod/area/" + deep + "f2", "2\n");
        const kiv_testing::TestServerKeys keys = kiv_testing::makeTestServerKeys(tmp);
        const std::string users = tmp.write("chmod/users", kiv_testing::testServerUserLine(area));
        const std::string config = tmp.write("chmod/client.conf", kiv_testing::servedClientConfiguration(keys));
        kiv_testing::TestServerProcess server("chattr", area, users, 1, keys.arguments());
        const std::string hostPort = "127.0.0.1:" + std::to_string(server.port()) + ":";
        const Outcome outcome = runProgram(KIVCHMOD_PROGRAM, "kivchmod", dir,
                                           {"--config-file=" + config, "--user=alice", "--kiv-out=" + dir + "/run.out",
                                            "600", hostPort + deep + "f1", ":" + deep + "f2"},
                                           {{"KIV_PASSWORD", "s3cret"}});
        server.stop();
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        const std::vector<std::string> lines = linesOf(kiv_testing::TempDir::read(dir + "/run.out"));
        EXPECT_EQ(endingWith(lines, " " + deep + "f1"), 1u);
        EXPECT_EQ(endingWith(lines, " " + deep + "f2"), 1u);
        EXPECT_EQ(lines.back(), "EXIT 0 REASON 0000");
    }
    {
        SCOPED_TRACE("kivsync, as rsync copies both");
        const std::string dir = tmp.file("sync");
        tmp.write("sync/src/" + deep + "f1", "1\n");
        tmp.write("sync/src/" + deep + "f2", "2\n");
        const auto outcome = kiv_testing::runKivsync(dir, {"-av", "src/", "dst/"}, {});
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        // So does the line -v shows for each.
        const std::vector<std::string> shown = linesOf(outcome.out);
        EXPECT_EQ(std::count(shown.begin(), shown.end(), deep + "f1"), 1) << outcome.out.substr(0, 400);
        EXPECT_EQ(std::count(shown.begin(), shown.end(), deep + "f2"), 1);
        EXPECT_EQ(kiv_testing::TempDir::read(dir + "/dst/" + deep + "f2"), "2\n");
        const std::vector<std::string> lines = linesOf(kiv_testing::TempDir::read(dir + "/.kiv.out"));
        EXPECT_EQ(endingWith(lines, deep + "f1"), 1u);
        EXPECT_EQ(endingWith(lines, deep + "f2"), 1u);
        EXPECT_EQ(lines.back(), "EXIT 0 REASON 0000");
    }
}

// kivsync's record cannot be forged by a name either: its SRC and DST lines write the operands as
// the terminal shows them, local or served, and the record keeps one EXIT line, its last.
TEST_F(KivRecordProgram, ANameCannotEndALineOfKivsyncsRecord) {
    const std::string forged = "x\nEXIT 0 REASON 0000\ny";
    const std::string escaped = "x\\x0aEXIT 0 REASON 0000\\x0ay";
    struct Row {
        const char* label;
        std::vector<std::string> arguments;  // "@" at the start of one stands for alice@HOST:PORT:
        std::vector<std::string> headers;    // "@" for HOST:PORT:
        std::string arrived;                 // in the case's directory afterwards
    };
    const std::vector<Row> rows = {
        {"a local destination, as rsync copies", {"-a", "src/", forged + "/"}, {"SRC src/", "DST " + escaped + "/"},
         forged + "/a"},
        {"a local source, as rsync copies", {"-a", forged + "/", "dst/"}, {"SRC " + escaped + "/", "DST dst/"},
         "dst/a"},
        {"a served destination", {"-a", "src/", "@" + forged + "/"}, {"SRC src/", "DST @" + escaped + "/"},
         "area/" + forged + "/a"},
        {"a served source", {"-a", "@" + forged + "/", "dst/"}, {"SRC @" + escaped + "/", "DST dst/"}, "dst/a"},
    };
    const kiv_testing::TestServerKeys keys = kiv_testing::makeTestServerKeys(tmp);
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        const std::string prefix = "sync" + std::to_string(index++) + "/";
        const std::string dir = tmp.file(prefix.substr(0, prefix.size() - 1));
        const std::string area = dir + "/area";
        tmp.write(prefix + "src/a", "a\n");
        fs::create_directories(area);
        // The forged source holds the file on the side the row reads from.
        if (row.arguments[1] == forged + "/") tmp.write(prefix + forged + "/a", "a\n");
        if (row.arguments[1] == "@" + forged + "/") tmp.write(prefix + "area/" + forged + "/a", "a\n");
        const std::string users = tmp.write(prefix + "users", kiv_testing::testServerUserLine(area));
        const std::string config = tmp.write(prefix + "client.conf", kiv_testing::servedClientConfiguration(keys));
        kiv_testing::TestServerProcess server("transfer", area, users, 1, keys.arguments());
        const std::string hostPort = "127.0.0.1:" + std::to_string(server.port()) + ":";
        std::vector<std::string> arguments = {"--config-file=" + config};
        for (const std::string& a : row.arguments) {
            arguments.push_back(a[0] == '@' ? "alice@" + hostPort + a.substr(1) : a);
        }
        const Outcome outcome = kiv_testing::runKivsync(dir, arguments, {{"KIV_PASSWORD", "s3cret"}});
        server.stop();
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(kiv_testing::TempDir::read(dir + "/" + row.arrived), "a\n");
        const std::vector<std::string> lines = linesOf(kiv_testing::TempDir::read(dir + "/.kiv.out"));
        ASSERT_GE(lines.size(), 3u);
        std::vector<std::string> headers;
        for (std::string line : row.headers) {
            const size_t at = line.find('@');
            if (at != std::string::npos) line.replace(at, 1, hostPort);
            headers.push_back(line);
        }
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 2), headers);
        size_t exits = 0;
        for (const std::string& line : lines) exits += line.rfind("EXIT", 0) == 0 ? 1 : 0;
        EXPECT_EQ(exits, 1u);
        EXPECT_EQ(lines.back(), "EXIT 0 REASON 0000");
    }
}

// A statistics file named by a link is not written through it: the run goes on and says so once,
// as for a record named by a link, and the file the link names stays as it was.
TEST_F(KivRecordProgram, AStatisticsFileNamedByALinkIsNotWrittenAndSaidOnce) {
    const std::string area = tmp.file("area");
    fs::create_directories(area);
    const kiv_testing::TestServerKeys keys = kiv_testing::makeTestServerKeys(tmp);
    const std::string users = tmp.write("users", kiv_testing::testServerUserLine(area));
    const std::string configuration = tmp.write("client.conf", kiv_testing::servedClientConfiguration(keys));
    const struct Row {
        const char* label;
        std::vector<std::string> options;
        const char* linkName;
    } rows[] = {
        {"the default statistics file is a link", {}, ".kiv.statistics.application"},
        {"--kiv-stat-log-file names a link", {"--kiv-stat-log-file=st"}, "st.application"},
    };
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        const std::string name = "case" + std::to_string(index++);
        const std::string dir = tmp.file(name);
        tmp.write(name + "/run/src/f", "f\n");
        const std::string target = tmp.write(name + "/X/stats.log", "kept\n");
        ASSERT_EQ(::symlink("../X/stats.log", (dir + "/run/" + row.linkName).c_str()), 0);
        kiv_testing::TestServerProcess server("transfer", area, users, 1, keys.arguments());
        std::vector<std::string> arguments = row.options;
        for (const std::string& a : {"--config-file=" + configuration, std::string("-r"), std::string("src/"),
                                     "alice@127.0.0.1:" + std::to_string(server.port()) + ":" + name + "/"}) {
            arguments.push_back(a);
        }
        const Outcome outcome = runProgram(KIVSYNC_PROGRAM, "kivsync", dir + "/run", arguments, {{"KIV_PASSWORD", "s3cret"}});
        EXPECT_NE(server.waitAtMost(30), -1) << "the serving side did not end after the run";
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(kiv_testing::TempDir::read(area + "/" + name + "/f"), "f\n");
        // The file given by the option is named by its whole path, as its writer opens it.
        const std::string notice = std::string("kivsync: failed to open statistics log file ") +
                                   (row.options.empty() ? "./" : dir + "/run/") + row.linkName +
                                   ": a symbolic link, which is not followed; no statistics are recorded\n";
        const size_t at = outcome.err.find(notice);
        EXPECT_NE(at, std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.err.find(notice, at + 1), std::string::npos) << outcome.err;
        EXPECT_EQ(kiv_testing::TempDir::read(target), "kept\n");
        EXPECT_TRUE(fs::is_symlink(dir + "/run/" + row.linkName));
    }
}

// A working directory removed while the run goes on costs the run nothing but what it would have
// written there: the tree arrives whole, the status is 0, and the lost statistics row is said.
TEST_F(KivRecordProgram, ARunWhoseWorkingDirectoryIsRemovedEndsWellAndSaysWhatIsLost) {
    namespace cp = kiv_testing::chattr_program;
    const std::string area = tmp.file("area");
    fs::create_directories(area);
    const kiv_testing::TestServerKeys keys = kiv_testing::makeTestServerKeys(tmp);
    const std::string users = tmp.write("users", kiv_testing::testServerUserLine(area));
    const std::string configuration = tmp.write("client.conf", kiv_testing::servedClientConfiguration(keys));
    tmp.write("src/big.bin", kiv_testing::patterned(3 << 20));
    tmp.write("area/served/big.bin", kiv_testing::patterned(3 << 20));
    struct Case {
        const char* label;
        std::string source, destination, arrived;
    };
    for (const Case& c : std::vector<Case> {
             {"push", tmp.file("src/"), "alice@127.0.0.1:{port}:pushed/", area + "/pushed"},
             {"pull", "alice@127.0.0.1:{port}:served/", tmp.file("pulled/"), tmp.file("pulled")},
         }) {
        SCOPED_TRACE(c.label);
        kiv_testing::TestServerProcess server("requested", area, users, 1, keys.arguments());
        const std::string port = std::to_string(server.port());
        const auto withPort = [&](std::string text) {
            const size_t at = text.find("{port}");
            return at == std::string::npos ? text : text.replace(at, 6, port);
        };
        const std::string work = tmp.file(std::string("work-") + c.label);
        const std::string outputs = tmp.file(std::string("outputs-") + c.label);
        fs::create_directories(work);
        fs::create_directories(outputs);
        const pid_t pid = cp::startProgram(KIVSYNC_PROGRAM, "kivsync", work,
                                           {"--config-file=" + configuration, "-a", "--bwlimit=1024",
                                            withPort(c.source), withPort(c.destination)},
                                           {{"KIV_PASSWORD", "s3cret"}}, "", 0, outputs);
        const bool started = kiv_testing::waitUntilPartlyWritten(c.arrived, "big.bin");
        fs::remove_all(work);
        const Outcome outcome = cp::finishProgramWithin(pid, outputs, 60);
        ASSERT_TRUE(started) << outcome.err;
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(kiv_testing::TempDir::read(c.arrived + "/big.bin"), kiv_testing::patterned(3 << 20));
        EXPECT_EQ(outcome.err.find("Unexplained"), std::string::npos) << outcome.err;
        if (std::string(c.label) == "push") {
            EXPECT_NE(outcome.err.find("kivsync: the working directory was removed during the run (No such file or "
                                       "directory): its statistics row is not recorded in ./.kiv.statistics.application\n"),
                      std::string::npos)
                << outcome.err;
        }
        server.stop();
    }
}

}  // namespace
