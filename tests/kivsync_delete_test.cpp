// kivsync's deletions and followed links against what rsync gives on the same trees: each row
// builds a source and the destination as it stands before the run, runs kivsync (locally, pushing
// to or pulling from the test serving side under the user's default encrypted settings) and
// compares the whole destination, the exit status and the lines the run prints: the deletion
// lines rsync prints, each in the order of the deletions (an entry before the directory that
// held it), and the lines rsync does not print.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "testing/temp_dir.h"
#include "tests/kiv_test_server_process.h"
#include "tests/kiv_tree_test_support.h"
#include "tests/kivsync_run.h"

namespace {

namespace fs = std::filesystem;
using kiv_testing::tree::Place;

// One line per entry under root, sorted by path: "d name 0755", "f name 0644 =content" or
// "l name -> target"; a name longer than 60 characters is shown as its length and last
// component. With ranHere, the run's own files at the top (its logs, its caught outputs) are left
// out. "(no directory)" when root is none.
std::vector<std::string> describe(const std::string& root, bool ranHere) {
    std::map<std::string, std::string> lines;
    if (!fs::is_directory(fs::symlink_status(root))) return {"(no directory)"};
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = kiv_testing::tree::relativeKey(it->path(), root);
        const std::string leaf = it->path().filename().string();
        if (ranHere && it.depth() == 0 &&
            (leaf.rfind(".kiv.", 0) == 0 || leaf == "stdout.txt" || leaf == "stderr.txt")) {
            if (it->is_directory()) it.disable_recursion_pending();
            continue;
        }
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0) continue;
        const std::string shown = name.size() > 60 ? "<" + std::to_string(name.size()) + ">/" + leaf : name;
        char mode[16];
        std::snprintf(mode, sizeof(mode), " %04o", static_cast<unsigned>(st.st_mode & 07777));
        if (S_ISLNK(st.st_mode)) {
            lines[name] = "l " + shown + " -> " + fs::read_symlink(it->path()).string();
        } else if (S_ISDIR(st.st_mode)) {
            lines[name] = "d " + shown + mode;
        } else if (S_ISREG(st.st_mode)) {
            lines[name] = "f " + shown + mode + " =" + kiv_testing::TempDir::read(it->path().string());
        } else {
            lines[name] = "? " + shown;
        }
    }
    std::vector<std::string> sorted;
    for (const auto& [name, line] : lines) sorted.push_back(line);
    return sorted;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

enum Needs : unsigned {
    LOCAL = 0,
    PUSH = 1,  // "DST" is a destination in the serving side's area
    PULL = 2,  // "src/" is a source in the serving side's area
    // The receiving side removes a directory whole while the deletion walk asks about its
    // entries: which of the two names an entry depends on which comes first, so the row's
    // printed lines are looked for, and its other deletion lines are not judged.
    RACED = 4,
};

struct Row {
    const char* name;
    std::function<void(const Place&)> build;
    // "src/" begins a source operand, "DST" the destination operand.
    std::vector<std::string> arguments;
    std::vector<std::string> tree;
    int status;
    unsigned needs;
    // Lines the run prints, each whole, in any order; its "deleting NAME" lines are all of these
    // and come in the order of the deletions (a directory's entries before the directory).
    std::vector<std::string> printed;
    // Texts no line of the run holds.
    std::vector<std::string> absent;
    // Texts the run prints, within a line.
    std::vector<std::string> contained = {};
};

class KivsyncDeletion : public kiv_testing::TempDirTest {
protected:
    void SetUp() override {
        keys = kiv_testing::makeTestServerKeys(tmp);
        config = tmp.write("kivsync.conf", kiv_testing::servedClientConfiguration(keys));
    }

    void run(const Row& row, size_t index) {
        SCOPED_TRACE(row.name);
        const std::string base = tmp.file("row" + std::to_string(index));
        Place place{base, base + "/src", base + "/dst", base + "/area"};
        if ((row.needs & PUSH) != 0) place.dst = place.area + "/dst";
        if ((row.needs & PULL) != 0) place.src = place.area + "/src";
        fs::create_directories(place.area);
        row.build(place);
        if (::testing::Test::HasFatalFailure()) return;
        std::unique_ptr<kiv_testing::TestServerProcess> server;
        std::string source = "src/";
        std::string destination = "dst/";
        std::vector<std::string> arguments;
        if ((row.needs & (PUSH | PULL)) != 0) {
            const std::string users = base + "/users";
            Place::file(users, kiv_testing::testServerUserLine(place.area));
            server =
                std::make_unique<kiv_testing::TestServerProcess>("transfer", place.area, users, 1, keys.arguments());
            const std::string host = "alice@127.0.0.1:" + std::to_string(server->port()) + ":";
            if ((row.needs & PUSH) != 0) destination = host + destination;
            if ((row.needs & PULL) != 0) source = host + source;
            arguments.push_back("--config-file=" + config);
        }
        for (const std::string& argument : row.arguments) {
            arguments.push_back(argument.rfind("DST", 0) == 0    ? destination + argument.substr(3)
                                : argument.rfind("src/", 0) == 0 ? source + argument.substr(4)
                                                                 : argument);
        }
        const kiv_testing::KivsyncOutcome outcome =
            kiv_testing::runKivsync(base, arguments, {{"KIV_PASSWORD", "s3cret"}});
        if (server) {
            EXPECT_NE(server->waitAtMost(30), -1) << "the serving side did not end after the run";
        }
        const std::string said = outcome.out + outcome.err;
        EXPECT_EQ(outcome.status, row.status) << said;
        EXPECT_EQ(describe(place.dst, false), row.tree) << said;
        const std::vector<std::string> lines = linesOf(said);
        for (const std::string& line : row.printed) {
            EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << "no line \"" << line << "\"\n"
                                                                                << said;
        }
        for (const std::string& text : row.absent) {
            EXPECT_EQ(said.find(text), std::string::npos) << "\"" << text << "\" was printed\n" << said;
        }
        for (const std::string& text : row.contained) {
            EXPECT_NE(said.find(text), std::string::npos) << "\"" << text << "\" was not printed\n" << said;
        }
        if ((row.needs & RACED) == 0) {
            expectDeletionsInOrder(row, lines, said);
        }
    }

    // Every deletion line is one the row names, once, and none comes after its directory's.
    static void expectDeletionsInOrder(const Row& row, const std::vector<std::string>& lines, const std::string& said) {
        static const std::string DELETING = "deleting ";
        std::vector<std::string> deleted;
        for (const std::string& line : lines) {
            if (line.rfind(DELETING, 0) != 0) continue;
            EXPECT_NE(std::find(row.printed.begin(), row.printed.end(), line), row.printed.end())
                << "a deletion rsync does not make: " << line << "\n"
                << said;
            EXPECT_EQ(std::find(deleted.begin(), deleted.end(), line.substr(DELETING.size())), deleted.end())
                << "said twice: " << line;
            deleted.push_back(line.substr(DELETING.size()));
        }
        for (size_t i = 0; i < deleted.size(); ++i) {
            for (size_t j = 0; j < i; ++j) {
                EXPECT_FALSE(deleted[j].back() == '/' && deleted[i].rfind(deleted[j], 0) == 0)
                    << deleted[i] << " was deleted after the directory " << deleted[j] << " that held it\n"
                    << said;
            }
        }
    }

    // Each row's trees go when the row is done.
    void remove(size_t index) const {
        std::error_code ignored;
        fs::remove_all(tmp.file("row" + std::to_string(index)), ignored);
    }

    kiv_testing::TestServerKeys keys;
    std::string config;
};

// Extraneous entries at the destination's top: a file, an empty directory and a directory holding
// a file and a directory chain with a file at its end. The source holds one file.
void extraneousTop(const Place& p) {
    Place::file(p.src + "/f", "f\n");
    Place::file(p.dst + "/old/a/b/x", "x\n");
    Place::file(p.dst + "/old/y", "y\n");
    Place::directory(p.dst + "/old2");
    Place::file(p.dst + "/stray", "s\n");
}
const std::vector<std::string> EXTRANEOUS_TOP_DELETED = {"deleting old2/",  "deleting old/a/b/x", "deleting old/a/b/",
                                                         "deleting old/a/", "deleting old/y",     "deleting old/",
                                                         "deleting stray"};

// The destination of extraneousTop after a run that deletes nothing.
const std::vector<std::string> EXTRANEOUS_TOP_KEPT = {"f f 0644 =f\n",      "d old 0755",         "d old/a 0755",
                                                      "d old/a/b 0755",     "f old/a/b/x 0644 =x\n", "f old/y 0644 =y\n",
                                                      "d old2 0755",        "f stray 0644 =s\n"};

// One extraneous chain of directories with a file at its end.
void extraneousChain(const Place& p) {
    Place::file(p.src + "/f", "f\n");
    Place::file(p.dst + "/old/a/b/x", "x\n");
}
const std::vector<std::string> EXTRANEOUS_CHAIN_KEPT = {"f f 0644 =f\n", "d old 0755", "d old/a 0755", "d old/a/b 0755",
                                                        "f old/a/b/x 0644 =x\n"};

// A destination with an extraneous file, an extraneous directory holding a file, a file the
// source has in another content and one that is up to date.
void staleAndExtraneous(const Place& p) {
    Place::file(p.src + "/a", "a\n");
    Place::file(p.src + "/b", "b\n");
    Place::file(p.src + "/same", "same\n");
    Place::file(p.dst + "/a", "old a\n", 0644, kiv_testing::tree::MTIME - 100);
    Place::file(p.dst + "/extra", "x\n");
    Place::file(p.dst + "/old/z", "z\n");
    Place::file(p.dst + "/same", "same\n");
}
const std::vector<std::string> STALE_AND_EXTRANEOUS_TREE = {"f a 0644 =old a\n", "f extra 0644 =x\n", "d old 0755",
                                                            "f old/z 0644 =z\n", "f same 0644 =same\n"};

// A file and a link to the directory the link stands in: followed, the link leads down for ever.
void linkLoop(const Place& p) {
    Place::file(p.src + "/f", "f\n");
    Place::link(".", p.src + "/loop");
}
// The tree -k leaves of it: the directory followed down as long as its path can be followed (40
// links on the way), a copy of the file at each level, and no link.
std::vector<std::string> loopTree() {
    std::map<std::string, std::string> lines;
    std::string relative;
    const auto shown = [](const std::string& name, const std::string& leaf) {
        return name.size() > 60 ? "<" + std::to_string(name.size()) + ">/" + leaf : name;
    };
    lines["f"] = "f f 0644 =f\n";
    for (int level = 1; level <= 40; ++level) {
        relative += (relative.empty() ? "" : "/") + std::string("loop");
        lines[relative] = "d " + shown(relative, "loop") + " 0755";
        lines[relative + "/f"] = "f " + shown(relative + "/f", "f") + " 0644 =f\n";
    }
    std::vector<std::string> sorted;
    for (const auto& [name, line] : lines) sorted.push_back(line);
    return sorted;
}

// An excluded directory the source also has, with a file and a directory of a file at the
// destination: --delete-excluded takes it whole.
void excludedDirectory(const Place& p) {
    Place::file(p.src + "/a", "a\n");
    Place::file(p.src + "/sub/s", "s\n");
    Place::file(p.dst + "/sub/x", "x\n");
    Place::file(p.dst + "/sub/deep/y", "y\n");
}
// The receiving side takes the excluded directory whole.
const std::vector<std::string> EXCLUDED_DIRECTORY_DELETED = {};

// A source link where the destination has a directory of entries the run excludes.
void linkOverExcludedEntries(const Place& p) {
    Place::file(p.src + "/a", "a\n");
    Place::link("realdir", p.src + "/L");
    Place::file(p.dst + "/L/f1.log", "1\n");
    Place::file(p.dst + "/L/deep/g.log", "g\n");
}
const std::vector<std::string> LINK_OVER_EXCLUDED_DELETED = {};

// A source file where the destination has a directory holding a file and a directory of a file.
void directoryInTheWay(const Place& p) {
    Place::file(p.src + "/b", "b\n");
    Place::file(p.dst + "/b/inside/q", "q\n");
    Place::file(p.dst + "/b/r", "r\n");
}
const std::vector<std::string> DIRECTORY_IN_THE_WAY_DELETED = {"deleting b/inside/q", "deleting b/inside/",
                                                               "deleting b/r", "deleting conflicted b"};

// An excluded file the source has too, at the destination in a directory the source has.
void excludedFileBothHave(const Place& p) {
    Place::file(p.src + "/sub/a", "a\n");
    Place::file(p.src + "/sub/e.log", "e\n");
    Place::file(p.dst + "/sub/e.log", "e\n");
}

// Sets or clears the file's immutable flag; false where the file system keeps none.
bool setImmutable(const std::string& path, bool on) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

}  // namespace

TEST_F(KivsyncDeletion, SaysEveryDeletionAndGivesTheTreeRsyncGives) {
    const std::vector<std::string> onlyF = {"f f 0644 =f\n"};
    // rsync names the directory it cannot open ("opendir ... failed: Too many levels of symbolic
    // links"); this side names the link it cannot follow, with the same cause where the walk runs
    // in this process. Pulled, the cause stays with the serving side: the reason alone travels.
    const std::vector<std::string> loopFailed = {"cannot search for file to process \"loop/loop/loop",
                                                 "/loop\": Too many levels of symbolic links"};
    const std::vector<Row> rows = {
        {"-dv --delete names each entry of a directory it removes whole",
         extraneousTop,
         {"-dv", "--delete", "src/", "DST"},
         onlyF,
         0,
         LOCAL,
         EXTRANEOUS_TOP_DELETED,
         {}},
        {"-dv --delete names each entry, pushed",
         extraneousTop,
         {"-dv", "--delete", "src/", "DST"},
         onlyF,
         0,
         PUSH,
         EXTRANEOUS_TOP_DELETED,
         {}},
        {"-dv --delete names each entry, pulled",
         extraneousTop,
         {"-dv", "--delete", "src/", "DST"},
         onlyF,
         0,
         PULL,
         EXTRANEOUS_TOP_DELETED,
         {}},
        {"-dv --delete-after names each entry",
         extraneousTop,
         {"-dv", "--delete-after", "src/", "DST"},
         onlyF,
         0,
         LOCAL,
         EXTRANEOUS_TOP_DELETED,
         {}},
        {"-dv --delete-delay names each entry, pushed",
         extraneousTop,
         {"-dv", "--delete-delay", "src/", "DST"},
         onlyF,
         0,
         PUSH,
         EXTRANEOUS_TOP_DELETED,
         {}},
        {"-dv --delete-before names each entry, pulled",
         extraneousTop,
         {"-dv", "--delete-before", "src/", "DST"},
         onlyF,
         0,
         PULL,
         EXTRANEOUS_TOP_DELETED,
         {}},
        {"-dv --delete --max-delete=4 deletes a chain of four",
         extraneousChain,
         {"-dv", "--delete", "--max-delete=4", "src/", "DST"},
         onlyF,
         0,
         LOCAL,
         {"deleting old/a/b/x", "deleting old/a/b/", "deleting old/a/", "deleting old/"},
         {"skipped"}},
        {"-dv --delete --max-delete=0 counts every entry it leaves",
         extraneousTop,
         {"-dv", "--delete", "--max-delete=0", "src/", "DST"},
         EXTRANEOUS_TOP_KEPT,
         25,
         LOCAL,
         {},
         {},
         {"(7 skipped)"}},
        {"-dv --delete --max-delete=0 counts every entry it leaves, pushed",
         extraneousTop,
         {"-dv", "--delete", "--max-delete=0", "src/", "DST"},
         EXTRANEOUS_TOP_KEPT,
         25,
         PUSH,
         {},
         {},
         {"(7 skipped)"}},
        {"-dv --delete --max-delete=0 counts every entry it leaves, pulled",
         extraneousTop,
         {"-dv", "--delete", "--max-delete=0", "src/", "DST"},
         EXTRANEOUS_TOP_KEPT,
         25,
         PULL,
         {},
         {},
         {"(7 skipped)"}},
        {"-dv --delete --max-delete=1 keeps a directory the limit stops beneath, counted",
         extraneousChain,
         {"-dv", "--delete", "--max-delete=1", "src/", "DST"},
         EXTRANEOUS_CHAIN_KEPT,
         25,
         LOCAL,
         {},
         {"cannot delete"},
         {"(4 skipped)"}},
        {"-dv --delete --max-delete=1 keeps a directory the limit stops beneath, pulled",
         extraneousChain,
         {"-dv", "--delete", "--max-delete=1", "src/", "DST"},
         EXTRANEOUS_CHAIN_KEPT,
         25,
         PULL,
         {},
         {"cannot delete"},
         {"(4 skipped)"}},
        {"-dnv --delete names what it would delete and touches nothing",
         extraneousTop,
         {"-dnv", "--delete", "src/", "DST"},
         {"d old 0755", "d old/a 0755", "d old/a/b 0755", "f old/a/b/x 0644 =x\n", "f old/y 0644 =y\n", "d old2 0755",
          "f stray 0644 =s\n"},
         0,
         LOCAL,
         EXTRANEOUS_TOP_DELETED,
         {}},
        {"-anv --delete names the deletions and only the files a run sends",
         staleAndExtraneous,
         {"-anv", "--delete", "src/", "DST"},
         STALE_AND_EXTRANEOUS_TREE,
         0,
         LOCAL,
         {"deleting old/z", "deleting old/", "deleting extra", "a", "b"},
         {"deleting a", "same"}},
        {"-anv --delete, pushed",
         staleAndExtraneous,
         {"-anv", "--delete", "src/", "DST"},
         STALE_AND_EXTRANEOUS_TREE,
         0,
         PUSH,
         {"deleting old/z", "deleting old/", "deleting extra", "a", "b"},
         {"deleting a", "same"}},
        {"-anv --delete, pulled",
         staleAndExtraneous,
         {"-anv", "--delete", "src/", "DST"},
         STALE_AND_EXTRANEOUS_TREE,
         0,
         PULL,
         {"deleting old/z", "deleting old/", "deleting extra", "a", "b"},
         {"deleting a", "same"}},
        {"-anv --delete-excluded names an excluded file it would delete once",
         excludedFileBothHave,
         {"-anv", "--delete", "--delete-excluded", "--exclude=*.log", "src/", "DST"},
         {"d sub 0755", "f sub/e.log 0644 =e\n"},
         0,
         LOCAL,
         {"deleting sub/e.log"},
         {}},
        {"-anv --delete-excluded names an excluded file once, pushed",
         excludedFileBothHave,
         {"-anv", "--delete", "--delete-excluded", "--exclude=*.log", "src/", "DST"},
         {"d sub 0755", "f sub/e.log 0644 =e\n"},
         0,
         PUSH,
         {"deleting sub/e.log"},
         {}},
        {"-anv --delete-excluded names an excluded file once, pulled",
         excludedFileBothHave,
         {"-anv", "--delete", "--delete-excluded", "--exclude=*.log", "src/", "DST"},
         {"d sub 0755", "f sub/e.log 0644 =e\n"},
         0,
         PULL,
         {"deleting sub/e.log"},
         {}},
        {"-av --delete names each entry of a directory removed for a source file",
         directoryInTheWay,
         {"-av", "--delete", "src/", "DST"},
         {"f b 0644 =b\n"},
         0,
         LOCAL,
         DIRECTORY_IN_THE_WAY_DELETED,
         {}},
        {"-av --delete names each entry of a directory removed for a source file, pulled",
         directoryInTheWay,
         {"-av", "--delete", "src/", "DST"},
         {"f b 0644 =b\n"},
         0,
         PULL,
         DIRECTORY_IN_THE_WAY_DELETED,
         {}},
        {"-anv --delete names each entry of a directory it would remove for a source file",
         directoryInTheWay,
         {"-anv", "--delete", "src/", "DST"},
         {"d b 0755", "d b/inside 0755", "f b/inside/q 0644 =q\n", "f b/r 0644 =r\n"},
         0,
         LOCAL,
         DIRECTORY_IN_THE_WAY_DELETED,
         {}},
        {"-a -k over a link loop fails the entry with its cause",
         linkLoop,
         {"-a", "-k", "src/", "DST"},
         loopTree(),
         23,
         LOCAL,
         {},
         {},
         loopFailed},
        {"-a -k over a link loop, pushed",
         linkLoop,
         {"-a", "-k", "src/", "DST"},
         loopTree(),
         23,
         PUSH,
         {},
         {},
         loopFailed},
        {"-a -k over a link loop, pulled",
         linkLoop,
         {"-a", "-k", "src/", "DST"},
         loopTree(),
         23,
         PULL,
         {},
         {},
         {"cannot search for file to process \"loop/loop/loop"}},
        {"-av --delete --delete-excluded takes an excluded directory whole, pushed",
         excludedDirectory,
         {"-av", "--delete", "--delete-excluded", "--exclude=sub", "src/", "DST"},
         {"f a 0644 =a\n"},
         0,
         PUSH | RACED,
         EXCLUDED_DIRECTORY_DELETED,
         {"Permission denied", "cannot delete"}},
        {"-av --delete --delete-excluded takes an excluded directory whole, pulled",
         excludedDirectory,
         {"-av", "--delete", "--delete-excluded", "--exclude=sub", "src/", "DST"},
         {"f a 0644 =a\n"},
         0,
         PULL | RACED,
         EXCLUDED_DIRECTORY_DELETED,
         {"Permission denied", "cannot delete"}},
        {"-av --delete-during --delete-excluded, pushed",
         excludedDirectory,
         {"-av", "--delete-during", "--delete-excluded", "--exclude=sub", "src/", "DST"},
         {"f a 0644 =a\n"},
         0,
         PUSH | RACED,
         EXCLUDED_DIRECTORY_DELETED,
         {"Permission denied", "cannot delete"}},
        {"-av --delete-delay --delete-excluded, pushed",
         excludedDirectory,
         {"-av", "--delete-delay", "--delete-excluded", "--exclude=sub", "src/", "DST"},
         {"f a 0644 =a\n"},
         0,
         PUSH | RACED,
         EXCLUDED_DIRECTORY_DELETED,
         {"Permission denied", "cannot delete"}},
        {"-av --delete --delete-excluded with a source link over a directory of excluded entries, pushed",
         linkOverExcludedEntries,
         {"-av", "--delete", "--delete-excluded", "--exclude=*.log", "src/", "DST"},
         {"l L -> realdir", "f a 0644 =a\n"},
         0,
         PUSH | RACED,
         LINK_OVER_EXCLUDED_DELETED,
         {"Permission denied", "cannot delete"}},
        {"-av --delete --delete-excluded with a source link over a directory of excluded entries, pulled",
         linkOverExcludedEntries,
         {"-av", "--delete", "--delete-excluded", "--exclude=*.log", "src/", "DST"},
         {"l L -> realdir", "f a 0644 =a\n"},
         0,
         PULL | RACED,
         LINK_OVER_EXCLUDED_DELETED,
         {"Permission denied", "cannot delete"}},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        run(rows[i], i);
        remove(i);
    }
}

// Pushes at once into one serving process, each over a destination where the receiving side
// removes a directory while the deletion walk still asks about its entries: none may end in a
// failure for an entry that went with its directory.
TEST_F(KivsyncDeletion, PushesAtOnceOverDirectoriesTheRunTakesWholeEachEndWell) {
    constexpr size_t RUNS = 12;
    const std::string area = tmp.file("area");
    fs::create_directories(area);
    std::vector<std::string> bases;
    for (size_t i = 0; i < RUNS; ++i) {
        const std::string base = tmp.file("run" + std::to_string(i));
        Place place{base, base + "/src", area + "/dst" + std::to_string(i), area};
        (i % 2 == 0 ? excludedDirectory : linkOverExcludedEntries)(place);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        bases.push_back(base);
    }
    const std::string users = tmp.file("users");
    Place::file(users, kiv_testing::testServerUserLine(area));
    kiv_testing::TestServerProcess server("transfer", area, users, static_cast<int>(RUNS), keys.arguments());
    const std::string host = "alice@127.0.0.1:" + std::to_string(server.port()) + ":";
    std::vector<std::unique_ptr<kiv_testing::KivsyncProcess>> runs;
    for (size_t i = 0; i < RUNS; ++i) {
        runs.push_back(std::make_unique<kiv_testing::KivsyncProcess>(
            bases[i],
            std::vector<std::string>{"--config-file=" + config, "-a", "--delete", "--delete-excluded",
                                     i % 2 == 0 ? "--exclude=sub" : "--exclude=*.log", "src/",
                                     host + "dst" + std::to_string(i) + "/"},
            std::vector<std::pair<std::string, std::string>>{{"KIV_PASSWORD", "s3cret"}}));
    }
    for (size_t i = 0; i < RUNS; ++i) {
        SCOPED_TRACE("run " + std::to_string(i));
        const kiv_testing::Ended ended = runs[i]->wait();
        EXPECT_EQ(ended.status, 0) << ended.err;
        const std::vector<std::string> expected =
            i % 2 == 0 ? std::vector<std::string>{"f a 0644 =a\n"}
                       : std::vector<std::string>{"l L -> realdir", "f a 0644 =a\n"};
        EXPECT_EQ(describe(area + "/dst" + std::to_string(i), false), expected) << ended.err;
    }
    EXPECT_NE(server.waitAtMost(30), -1) << "the serving side did not end after the runs";
}

// A file the run cannot delete is named with the cause, where the deleting side prints.
TEST_F(KivsyncDeletion, AFileThatCannotBeDeletedIsNamedWithItsCause) {
    const std::string probe = tmp.write("probe", "p");
    if (!setImmutable(probe, true)) {
        GTEST_SKIP() << "the file system keeps no immutable flag";
    }
    setImmutable(probe, false);
    const auto immutableExtra = [](const Place& p) {
        Place::file(p.src + "/f", "f\n");
        Place::file(p.dst + "/x", "x\n");
        ASSERT_TRUE(setImmutable(p.dst + "/x", true));
    };
    const std::vector<Row> rows = {
        {"-a --delete over an immutable file", immutableExtra, {"-a", "--delete", "src/", "DST"},
         {"f f 0644 =f\n", "f x 0644 =x\n"}, 23, LOCAL, {}, {}, {"cannot delete file: x: Operation not permitted"}},
        {"-a --delete over an immutable file, pulled", immutableExtra, {"-a", "--delete", "src/", "DST"},
         {"f f 0644 =f\n", "f x 0644 =x\n"}, 23, PULL, {}, {}, {"cannot delete file: x: Operation not permitted"}},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        run(rows[i], i);
        setImmutable(tmp.file("row" + std::to_string(i) + "/dst/x"), false);
        remove(i);
    }
}
