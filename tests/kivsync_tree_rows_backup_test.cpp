// kivsync where an earlier run left something in the way: an entry in the place a backup goes,
// or a partial file of a cut-off copy. Each row builds a source and the destination as it stands
// before the run, runs kivsync (locally, pushing to or pulling from the test serving side under
// the user's default encrypted settings) and compares the whole destination, the backup directory
// beside it, the exit status and, where the row names one, a printed line.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "testing/temp_dir.h"
#include "tests/kiv_test_server_process.h"
#include "tests/kiv_tree_test_support.h"
#include "tests/kivsync_run.h"

namespace {

namespace fs = std::filesystem;
using kiv_testing::tree::MTIME;
using kiv_testing::tree::Place;

enum Where : unsigned {
    LOCAL = 0,
    PUSH = 1,  // "DST" is a destination in the serving side's area
    PULL = 2,  // "src/" is a source in the serving side's area
};
constexpr Where EVERYWHERE[] = {LOCAL, PUSH, PULL};

std::string whereName(Where where) {
    return where == PUSH ? ", pushed" : where == PULL ? ", pulled" : "";
}

struct Row {
    std::string name;
    std::function<void(const Place&)> build;
    // "src/" is the source operand, "DST" the destination operand.
    std::vector<std::string> arguments;
    // One line per entry of the destination ("dst/...") and of the backup directory beside it
    // ("bak/..."): "d NAME", "f NAME =CONTENT", "l NAME -> TARGET" or "? NAME" (a FIFO).
    std::vector<std::string> expected;
    int status;
    Where where;
    // A text the run prints, when not empty.
    std::string printed;
};

void describeInto(const std::string& root, const std::string& prefix, std::vector<std::string>& lines) {
    if (!fs::is_directory(fs::symlink_status(root))) {
        return;
    }
    for (const auto& [path, entry] : kiv_testing::tree::treeOf(root)) {
        std::string line = std::string(1, entry.kind) + " " + prefix + "/" + path;
        if (entry.kind == 'f') {
            line += " =" + entry.data;
        } else if (entry.kind == 'l') {
            line += " -> " + entry.data;
        }
        lines.push_back(line);
    }
}

std::vector<std::string> sorted(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

class KivsyncTreeRowsBackup : public kiv_testing::TempDirTest {
protected:
    void SetUp() override {
        keys = kiv_testing::makeTestServerKeys(tmp);
        config = tmp.write("kivsync.conf", kiv_testing::servedClientConfiguration(keys));
    }

    void run(const Row& row, size_t index) {
        SCOPED_TRACE(row.name);
        const std::string base = tmp.file("row" + std::to_string(index));
        Place place {base, base + "/src", base + "/dst", base + "/area"};
        if (row.where == PUSH) place.dst = place.area + "/dst";
        if (row.where == PULL) place.src = place.area + "/src";
        fs::create_directories(place.area);
        row.build(place);
        if (::testing::Test::HasFatalFailure()) return;
        std::unique_ptr<kiv_testing::TestServerProcess> server;
        std::string source = "src/";
        std::string destination = "dst/";
        std::vector<std::string> arguments;
        if (row.where != LOCAL) {
            const std::string users = base + "/users";
            Place::file(users, kiv_testing::testServerUserLine(place.area));
            server = std::make_unique<kiv_testing::TestServerProcess>("transfer", place.area, users, 1,
                                                                    keys.arguments());
            const std::string host = "alice@127.0.0.1:" + std::to_string(server->port()) + ":";
            if (row.where == PUSH) destination = host + "dst/";
            if (row.where == PULL) source = host + "src/";
            arguments.push_back("--config-file=" + config);
        }
        for (const std::string& argument : row.arguments) {
            arguments.push_back(argument == "DST"                 ? destination
                                : argument.rfind("src/", 0) == 0 ? source + argument.substr(4)
                                                                 : argument);
        }
        const kiv_testing::KivsyncOutcome outcome =
            kiv_testing::runKivsync(base, arguments, {{"KIV_PASSWORD", "s3cret"}});
        if (server) {
            EXPECT_NE(server->waitAtMost(30), -1) << "the serving side did not end after the run";
        }
        std::vector<std::string> tree;
        describeInto(place.dst, "dst", tree);
        describeInto(fs::path(place.dst).parent_path().string() + "/bak", "bak", tree);
        EXPECT_EQ(outcome.status, row.status) << outcome.out << outcome.err;
        EXPECT_EQ(sorted(tree), sorted(row.expected)) << outcome.out << outcome.err;
        if (!row.printed.empty()) {
            EXPECT_NE((outcome.out + outcome.err).find(row.printed), std::string::npos) << outcome.out << outcome.err;
        }
    }

    void runAll(const std::vector<Row>& rows) {
        for (size_t i = 0; i < rows.size(); ++i) {
            run(rows[i], i);
        }
    }

    kiv_testing::TestServerKeys keys;
    std::string config;
};

// What an earlier run left where a backup goes; only a directory that holds entries stays in
// the new backup's way.
struct Slot {
    const char* kind;
    std::function<void(const std::string&)> make;
    bool blocks;
};
const std::vector<Slot> SLOTS = {
    {"an empty directory", [](const std::string& at) { Place::directory(at); }, false},
    {"a file", [](const std::string& at) { Place::file(at, "stale\n"); }, false},
    {"a link", [](const std::string& at) { Place::link("nowhere", at); }, false},
    {"a FIFO",
     [](const std::string& at) {
         fs::create_directories(fs::path(at).parent_path());
         ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0) << at;
     },
     false},
    {"a directory that holds an entry", [](const std::string& at) { Place::file(at + "/inner", "in\n"); }, true},
};

// The file the run backs up: dname, which the source no longer has (--delete), or f, which the
// source has anew. Its backup goes to ../bak beside the destination, or to its name with "~".
Row backupRow(const Slot& slot, bool deletion, bool directory, Where where) {
    const std::string name = deletion ? "dname" : "f";
    const std::string old = deletion ? "old\n" : "oldf\n";
    const std::string backup = directory ? "bak/" + name : "dst/" + name + "~";
    Row row;
    row.name = std::string(deletion ? "a deleted file's" : "an updated file's") + " backup " +
               (directory ? "in --backup-dir" : "by suffix") + (slot.blocks ? " is kept out by " : " replaces ") +
               slot.kind + whereName(where);
    row.build = [slot, deletion, directory, name, old](const Place& p) {
        Place::file(p.src + "/f", "a\n");
        Place::file(p.dst + "/" + name, old, 0644, deletion ? MTIME : MTIME - 100);
        slot.make(directory ? fs::path(p.dst).parent_path().string() + "/bak/" + name : p.dst + "/" + name + "~");
    };
    row.arguments = {"-a", "--delete", "-b"};
    if (directory) row.arguments.push_back("--backup-dir=../bak");
    row.arguments.push_back("src/");
    row.arguments.push_back("DST");
    row.where = where;
    if (!slot.blocks) {
        row.expected = {"f dst/f =a\n", "f " + backup + " =" + old};
        row.status = 0;
        return row;
    }
    // The directory and what it holds stay, and so does the file it was to take.
    row.expected = {"f dst/" + name + " =" + old, "d " + backup, "f " + backup + "/inner =in\n"};
    if (deletion) row.expected.push_back("f dst/f =a\n");
    row.status = 23;
    // The receiving side names the directory; a serving side's peer hears only the file's failure.
    row.printed = where != PUSH   ? backup + "\": Directory not empty"
                  : deletion ? "cannot delete file: dname"
                                  : "cannot rename file \"f\"";
    return row;
}

}  // namespace

TEST_F(KivsyncTreeRowsBackup, ABackupReplacesWhatAnEarlierRunLeftInItsPlace) {
    std::vector<Row> rows;
    for (const Slot& slot : SLOTS) {
        for (const bool deletion : {true, false}) {
            for (const bool directory : {true, false}) {
                for (const Where where : EVERYWHERE) {
                    rows.push_back(backupRow(slot, deletion, directory, where));
                }
            }
        }
    }
    runAll(rows);
}

namespace {

const std::string NEW_CONTENT(3000, 'n');
const std::string PARTIAL_OF_OLDER(1000, 'p');

// A cut-off copy kept big's first part at time 0; since then the source changed, so the partial
// file is not the new one's start, and the destination's big is an older whole copy. f is up to
// date and h new, each with a partial file an earlier run left.
void partialsOfChangedSources(const Place& p) {
    Place::file(p.src + "/big", NEW_CONTENT);
    Place::file(p.dst + "/big", "old\n", 0644, MTIME - 100);
    Place::file(p.dst + "/.p/big", PARTIAL_OF_OLDER, 0644, 0);
    Place::file(p.src + "/f", "f\n");
    Place::file(p.dst + "/f", "f\n");
    Place::file(p.dst + "/.p/f", "part\n", 0644, 0);
    Place::file(p.src + "/h", "h\n");
    Place::file(p.dst + "/.p/h", "hh\n", 0644, 0);
}

// A cut-off copy kept the source's first part: the run resumes from it.
void partialOfTheSource(const Place& p) {
    Place::file(p.src + "/big", NEW_CONTENT);
    Place::file(p.dst + "/.p/big", NEW_CONTENT.substr(0, 1000), 0644, 0);
}

// A partial file of a name the source does not have, beside one of a file the run updates.
void partialOfAnotherName(const Place& p) {
    Place::file(p.src + "/big", NEW_CONTENT);
    Place::file(p.dst + "/.p/big", PARTIAL_OF_OLDER, 0644, 0);
    Place::file(p.dst + "/.p/gone", "g\n", 0644, 0);
}

// Partial files, at the top and in a subdirectory, of files the next run would resume, and an
// extraneous file.
void partialsUnderDelete(const Place& p) {
    Place::file(p.src + "/other", "o\n");
    Place::file(p.src + "/sub/y", "y\n");
    Place::file(p.dst + "/.p/big", PARTIAL_OF_OLDER, 0644, 0);
    Place::file(p.dst + "/sub/.p/x", "x\n", 0644, 0);
    Place::file(p.dst + "/extra", "e\n");
}

}  // namespace

TEST_F(KivsyncTreeRowsBackup, APartialFileGoesOnceItsFileIsDone) {
    struct Kind {
        const char* name;
        std::function<void(const Place&)> build;
        std::vector<std::string> arguments;
        std::vector<std::string> expected;
    };
    const std::vector<Kind> kinds = {
        {"--partial-dir removes the partial files of files sent whole or up to date, and the directory",
         partialsOfChangedSources,
         {"-a", "--partial-dir=.p", "src/", "DST"},
         {"f dst/big =" + NEW_CONTENT, "f dst/f =f\n", "f dst/h =h\n"}},
        {"--partial-dir resumes from a partial file and removes it", partialOfTheSource,
         {"-a", "--partial-dir=.p", "src/", "DST"},
         {"f dst/big =" + NEW_CONTENT}},
        {"--partial-dir keeps a partial file of a name the run does not carry", partialOfAnotherName,
         {"-a", "--partial-dir=.p", "src/", "DST"},
         {"f dst/big =" + NEW_CONTENT, "d dst/.p", "f dst/.p/gone =g\n"}},
        {"--partial-dir --delete keeps the partial directories", partialsUnderDelete,
         {"-a", "--delete", "--partial-dir=.p", "src/", "DST"},
         {"d dst/.p", "f dst/.p/big =" + PARTIAL_OF_OLDER, "f dst/other =o\n", "d dst/sub", "d dst/sub/.p",
          "f dst/sub/.p/x =x\n", "f dst/sub/y =y\n"}},
    };
    std::vector<Row> rows;
    for (const Kind& kind : kinds) {
        for (const Where where : EVERYWHERE) {
            rows.push_back({kind.name + whereName(where), kind.build, kind.arguments, kind.expected, 0, where, ""});
        }
    }
    runAll(rows);
}

namespace {

// Names enough that a listing in any order puts most of them after the subdirectory.
const std::vector<std::string> IN_THE_WAY = {"a", "b", "c", "d", "e", "g", "h", "i", "j", "k", "m", "p", "q", "r", "u"};

// The source has a file w where the destination has a directory of files and a subdirectory.
void directoryInTheWayOfAFile(const Place& p) {
    Place::file(p.src + "/w", "f\n");
    for (const std::string& name : IN_THE_WAY) Place::file(p.dst + "/w/" + name, name + "\n");
    Place::file(p.dst + "/w/sub/t", "t\n");
}

}  // namespace

TEST_F(KivsyncTreeRowsBackup, EveryEntryOfADirectoryInTheWayIsBackedUp) {
    // By suffix the backups stay in the directory, which then stays in the file's way; in
    // --backup-dir every entry leaves, and the file takes the directory's place.
    std::vector<std::string> bySuffix = {"d dst/w", "d dst/w/sub", "f dst/w/sub/t~ =t\n"};
    std::vector<std::string> inBackupDir = {"f dst/w =f\n", "d bak/w", "d bak/w/sub", "f bak/w/sub/t =t\n"};
    for (const std::string& name : IN_THE_WAY) {
        bySuffix.push_back("f dst/w/" + name + "~ =" + name + "\n");
        inBackupDir.push_back("f bak/w/" + name + " =" + name + "\n");
    }
    std::vector<Row> rows;
    for (const Where where : EVERYWHERE) {
        rows.push_back({"--delete -b by suffix" + whereName(where), directoryInTheWayOfAFile,
                        {"-a", "--delete", "-b", "src/", "DST"}, bySuffix, 23, where, ""});
        rows.push_back({"--delete -b in --backup-dir" + whereName(where), directoryInTheWayOfAFile,
                        {"-a", "--delete", "-b", "--backup-dir=../bak", "src/", "DST"}, inBackupDir, 0, where, ""});
    }
    runAll(rows);
}

namespace {

// An earlier run's backup of a file a stands where the backup directory now needs a directory a:
// the run backs up a/y, which the source updates, and a/x, which it deletes.
void backupDirectoryTakenByAFile(const Place& p) {
    Place::file(p.src + "/a/y", "new y\n");
    Place::file(p.dst + "/a/x", "x\n");
    Place::file(p.dst + "/a/y", "y\n", 0644, MTIME - 100);
    Place::file(fs::path(p.dst).parent_path().string() + "/bak/a", "old\n");
}

}  // namespace

TEST_F(KivsyncTreeRowsBackup, ABackupPlaceTakenByAFileKeepsBothAndSaysWhereAndWhy) {
    // The receiving side names the backup's place and the cause; a serving side's peer hears only
    // the file's failure.
    const std::vector<std::string> kept = {"d dst/a", "f dst/a/x =x\n", "f dst/a/y =y\n", "f bak/a =old\n"};
    const std::vector<std::string> arguments = {"-a", "--delete", "-b", "--backup-dir=../bak", "src/", "DST"};
    std::vector<Row> rows;
    for (const Where where : {LOCAL, PULL}) {
        rows.push_back({"the updated file's line names its backup" + whereName(where), backupDirectoryTakenByAFile,
                        arguments, kept, 23, where, "cannot rename file \"a/y\": backup \""});
        rows.push_back({"the deleted file's line names why its backup is blocked" + whereName(where),
                        backupDirectoryTakenByAFile, arguments, kept, 23, where, "/bak/a/x\": Not a directory"});
    }
    runAll(rows);
}

namespace {

// This test process's own mount namespace, its mounts private, so a file system it mounts is
// seen by the programs it starts and by nothing else, and goes with the process at the latest.
// Empty when there is one; else why not.
std::string ownMountNamespace() {
    static const std::string why = [] {
        if (::geteuid() != 0) return std::string("needs root to mount a file system");
        if (::unshare(CLONE_NEWNS) != 0) return std::string("no mount namespace: ") + std::strerror(errno);
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            return std::string("mounts not made private: ") + std::strerror(errno);
        }
        return std::string();
    }();
    return why;
}

// The old file f, and a backup directory bak beside the destination that lies on a small file
// system of its own.
void backupDirectoryOnAnotherFileSystem(const Place& p) {
    Place::file(p.src + "/f", "NEWDATA\n");
    Place::file(p.dst + "/f", "OLD\n", 0600, MTIME - 100);
    const std::string bak = fs::path(p.dst).parent_path().string() + "/bak";
    Place::directory(bak);
    ASSERT_EQ(::mount("tmpfs", bak.c_str(), "tmpfs", 0, "size=1m"), 0) << bak << ": " << std::strerror(errno);
}

}  // namespace

TEST_F(KivsyncTreeRowsBackup, ABackupDirectoryOnAnotherFileSystemTakesTheOldFile) {
    const std::string why = ownMountNamespace();
    if (!why.empty()) GTEST_SKIP() << why;
    std::vector<Row> rows;
    for (const Where where : EVERYWHERE) {
        for (const bool inplace : {false, true}) {
            std::vector<std::string> arguments = {"-a", "-b", "--backup-dir=../bak", "src/", "DST"};
            if (inplace) arguments.insert(arguments.begin() + 1, "--inplace");
            rows.push_back({std::string("the old file is copied over and removed") + (inplace ? ", --inplace" : "") +
                                whereName(where),
                            backupDirectoryOnAnotherFileSystem, arguments,
                            {"f dst/f =NEWDATA\n", "f bak/f =OLD\n"},
                            0,
                            where,
                            ""});
        }
    }
    std::vector<std::string> mounted;
    for (size_t i = 0; i < rows.size(); ++i) {
        run(rows[i], i);
        const std::string base = tmp.file("row" + std::to_string(i));
        const std::string bak = (rows[i].where == PUSH ? base + "/area" : base) + "/bak";
        mounted.push_back(bak);
        struct stat status {};
        // Copied with its mode and time, not made anew.
        if (::lstat((bak + "/f").c_str(), &status) == 0) {
            EXPECT_EQ(status.st_mode & 07777, 0600u) << rows[i].name;
            EXPECT_EQ(status.st_mtime, MTIME - 100) << rows[i].name;
        }
    }
    for (const std::string& bak : mounted) ::umount2(bak.c_str(), MNT_DETACH);
}
