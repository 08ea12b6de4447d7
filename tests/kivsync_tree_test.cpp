// kivsync on small real trees: each case builds a source and the destination as it stands before
// the run, runs kivsync once and compares the destination, the exit status and, where the case
// names them, a printed line and the output record's last line with what rsync gives on the
// same tree.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "testing/kiv_fork.h"
#include "testing/temp_dir.h"
#include "tests/kiv_test_server_process.h"
#include "tests/kiv_tree_test_support.h"
#include "tests/kivsync_run.h"

namespace {

namespace fs = std::filesystem;
using kiv_testing::tree::MTIME;
using kiv_testing::tree::Place;

constexpr uid_t NOBODY = 65534;
constexpr gid_t NOGROUP = 65534;

using Outcome = kiv_testing::KivsyncOutcome;
using kiv_testing::lastLine;

// One line per entry under root, sorted by path: "d name 0755", "f name 0644 =content",
// "l name -> target", "p name 0644" (a FIFO) or "c name 0600 MAJOR,MINOR" (a character device),
// with " u=UID g=GID" after the mode when owners are compared and " t=SECONDS" (from the fixtures'
// time) when times are; "(no directory)" when root is none.
std::vector<std::string> describe(const std::string& root, bool owners, bool times) {
    std::map<std::string, std::string> lines;
    if (!fs::is_directory(fs::symlink_status(root))) return {"(no directory)"};
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string path = it->path().string();
        const std::string name = it->path().lexically_relative(root).string();
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) continue;
        char mode[16];
        std::snprintf(mode, sizeof(mode), " %04o", static_cast<unsigned>(st.st_mode & 07777));
        std::string who =
            owners ? " u=" + std::to_string(st.st_uid) + " g=" + std::to_string(st.st_gid) : std::string();
        if (times) who += " t=" + std::to_string(st.st_mtime - MTIME);
        if (S_ISLNK(st.st_mode)) {
            lines[name] = "l " + name + " -> " + fs::read_symlink(it->path()).string();
        } else if (S_ISDIR(st.st_mode)) {
            lines[name] = "d " + name + mode + who;
        } else if (S_ISREG(st.st_mode)) {
            lines[name] = "f " + name + mode + who + " =" + kiv_testing::TempDir::read(path);
        } else if (S_ISFIFO(st.st_mode)) {
            lines[name] = "p " + name + mode + who;
        } else if (S_ISCHR(st.st_mode)) {
            lines[name] = "c " + name + mode + who + " " + std::to_string(major(st.st_rdev)) + "," +
                          std::to_string(minor(st.st_rdev));
        } else {
            lines[name] = "? " + name;
        }
    }
    std::vector<std::string> sorted;
    for (const auto& [name, line] : lines) sorted.push_back(line);
    return sorted;
}

enum Needs : unsigned {
    LOCAL = 0,
    ROOT = 1,      // changes owners or special bits
    PUSH = 2,      // DST is a destination in the serving side's document area
    OWNERS = 4,    // the described tree shows owners
    SECOND_FS = 8,  // TMPFS names an empty directory on another file system
    REPEATED = 16,  // a fault that showed in most runs but not all: run five times
    PULL = 32,      // "src/" is a source in the serving side's document area
    TIMES = 64,     // the described tree shows modification times
    AS_NOBODY = 128,  // kivsync runs as the user nobody, who owns what root owned of the case's trees (needs ROOT)
    SERVED_AS_NOBODY = 256  // with AS_NOBODY, the serving side of a push or pull serves as nobody too
};

struct TreeCase {
    TreeCase(const char* caseName, std::function<void(const Place&)> builder, std::vector<std::string> given,
             std::vector<std::string> tree, int exitStatus, unsigned needed = LOCAL, std::string line = "",
             std::string end = "")
        : name(caseName), build(std::move(builder)), arguments(std::move(given)), expected(std::move(tree)),
          status(exitStatus), needs(needed), printed(std::move(line)), recordEnd(std::move(end)) {}

    const char* name;
    std::function<void(const Place&)> build;
    // "DST" is the destination operand ("DSTx/" names x in it); "TMPFS" in an argument is the directory on another file
    // system, "BASE" the case's directory.
    std::vector<std::string> arguments;
    std::vector<std::string> expected;
    int status;
    unsigned needs;
    // A line the run prints, when not empty; after a "!", a text it must not print.
    std::string printed;
    // What the output record's last line holds, when not empty.
    std::string recordEnd;
};

class KivsyncTree : public kiv_testing::TempDirTest {
protected:
    // Each case has its own directory, named by its place in the table.
    std::string caseDirectory(size_t index) const { return tmp.file("case" + std::to_string(index)); }

    void run(const TreeCase& c, size_t index) {
        SCOPED_TRACE(c.name);
        if ((c.needs & (ROOT | SECOND_FS)) != 0 && ::geteuid() != 0) {
            std::printf("[ SKIPPED  ] %s: needs root: it changes owners or mounts a file system\n", c.name);
            return;
        }
        const std::string base = caseDirectory(index);
        Place place {base, base + "/src", base + "/dst", base + "/area"};
        if ((c.needs & PUSH) != 0) place.dst = place.area + "/dst";
        if ((c.needs & PULL) != 0) place.src = place.area + "/src";
        fs::create_directories(place.area);
        const std::string second = base + "/tmpfs";
        struct Unmount {
            std::string path;
            ~Unmount() {
                if (!path.empty()) ::umount2(path.c_str(), MNT_DETACH);
            }
        } unmount;
        if ((c.needs & SECOND_FS) != 0) {
            fs::create_directories(second);
            if (::mount("tmpfs", second.c_str(), "tmpfs", 0, "size=4m") != 0) {
                std::printf("[ SKIPPED  ] %s: needs a second file system: tmpfs cannot be mounted\n", c.name);
                return;
            }
            unmount.path = second;
        }
        c.build(place);
        if (::testing::Test::HasFatalFailure()) return;

        uid_t runAs = 0;
        const auto nobodyOwns = [&] { nobodyOwnsCase(base); };
        std::unique_ptr<kiv_testing::TestServerProcess> server;
        std::string destination = "dst/";
        std::string source = "src/";
        std::vector<std::string> arguments;
        if ((c.needs & (PUSH | PULL)) != 0) {
            const std::string users = base + "/users";
            const std::string config = base + "/kivsync.conf";
            if (keys.caCertificate.empty()) keys = kiv_testing::makeTestServerKeys(tmp);
            Place::file(users, kiv_testing::testServerUserLine(place.area));
            Place::file(config, kiv_testing::servedClientConfiguration(keys));
            if ((c.needs & SERVED_AS_NOBODY) != 0) {
                nobodyOwns();
                if (::testing::Test::HasFatalFailure()) return;
                server = std::make_unique<kiv_testing::TestServerProcess>("transfer", place.area, users, 1,
                                                                        keys.arguments(), NOBODY, NOGROUP, base);
            } else {
                server = std::make_unique<kiv_testing::TestServerProcess>("transfer", place.area, users, 1,
                                                                        keys.arguments());
            }
            const std::string remote = "alice@127.0.0.1:" + std::to_string(server->port()) + ":";
            if ((c.needs & PUSH) != 0) destination = remote + "dst/";
            if ((c.needs & PULL) != 0) source = remote + "src/";
            arguments.push_back("--config-file=" + config);
        }
        bool sourceGiven = false;
        for (const std::string& argument : c.arguments) {
            // "src" alone names the source directory without its trailing separator. A pull's
            // further sources name no host: ":src/...".
            const bool further = sourceGiven && (c.needs & PULL) != 0;
            std::string a = argument.rfind("DST", 0) == 0   ? destination + argument.substr(3)
                            : argument.rfind("src/", 0) == 0 && further ? ":src/" + argument.substr(4)
                            : argument.rfind("src/", 0) == 0 ? source + argument.substr(4)
                            : argument == "src"              ? source.substr(0, source.size() - 1)
                                                             : argument;
            sourceGiven = sourceGiven || argument.rfind("src/", 0) == 0 || argument == "src";
            for (const auto& [word, value] :
                 {std::pair<std::string, std::string> {"TMPFS", second}, {"BASE", base}}) {
                const size_t at = a.find(word);
                if (at != std::string::npos) a.replace(at, word.size(), value);
            }
            arguments.push_back(a);
        }
        if ((c.needs & AS_NOBODY) != 0) {
            nobodyOwns();
            if (::testing::Test::HasFatalFailure()) return;
            runAs = NOBODY;
        }
        const Outcome outcome = kiv_testing::runKivsync(base, arguments, {{"KIV_PASSWORD", "s3cret"}}, runAs);
        if (server) {
            EXPECT_NE(server->waitAtMost(30), -1) << "the serving side did not end after the run";
        }
        EXPECT_EQ(outcome.status, c.status) << outcome.out << outcome.err;
        EXPECT_EQ(describe(place.dst, (c.needs & OWNERS) != 0, (c.needs & TIMES) != 0), c.expected) << outcome.err;
        if (!c.printed.empty() && c.printed[0] == '!') {
            EXPECT_EQ((outcome.out + outcome.err).find(c.printed.substr(1)), std::string::npos)
                << outcome.out << outcome.err;
        } else if (!c.printed.empty()) {
            EXPECT_NE((outcome.out + outcome.err).find(c.printed), std::string::npos) << outcome.out << outcome.err;
        }
        if (!c.recordEnd.empty()) {
            const std::string record = kiv_testing::TempDir::read(base + "/.kiv.out");
            EXPECT_NE(lastLine(record).find(c.recordEnd), std::string::npos) << record;
        }
        if ((c.needs & SECOND_FS) != 0) {
            EXPECT_TRUE(fs::is_empty(second)) << "a temporary file stayed behind";
        }
    }

    // Nobody reaches the case's directory, and owns what is in it but what the case gave
    // another owner.
    void nobodyOwnsCase(const std::string& base) const {
        ASSERT_EQ(::chmod(tmp.path().c_str(), 0755), 0);
        for (const auto& entry : fs::recursive_directory_iterator(base)) {
            struct stat status {};
            ASSERT_EQ(::lstat(entry.path().c_str(), &status), 0) << entry.path();
            if (status.st_uid != 0) continue;
            ASSERT_EQ(::lchown(entry.path().c_str(), NOBODY, NOGROUP), 0) << entry.path();
        }
        ASSERT_EQ(::lchown(base.c_str(), NOBODY, NOGROUP), 0);
    }

    kiv_testing::TestServerKeys keys;
};

// A file only its owner may read, on both sides.
void privateFileReplaced(const Place& p) {
    Place::file(p.src + "/y", "newer\n", 0600);
    Place::file(p.dst + "/y", "old\n", 0600);
}

// A file readable by all in a directory only its owner may enter, on both sides.
void privateDirectoryReplaced(const Place& p) {
    Place::file(p.src + "/p/f", "newer\n");
    Place::file(p.dst + "/p/f", "old\n");
    Place::directory(p.src + "/p", 0700);
    Place::directory(p.dst + "/p", 0700);
}

// A link and a FIFO in the source, listed with a leading "./".
void linkAndFifoListedWithDot(const Place& p) {
    Place::link("f", p.src + "/l");
    ASSERT_EQ(::mkfifo((p.src + "/p").c_str(), 0644), 0);
    Place::file(p.base + "/list", "./l\n./p\n");
}

// A lone link source, one that leads nowhere, and a file where the destination is named.
void aLinkSourceAndAFileInTheWay(const Place& p) {
    Place::file(p.src + "/f", "f\n");
    Place::link("f", p.src + "/l");
    Place::link("missing", p.src + "/dead");
    Place::file(p.dst + "/x", "in the way\n");
}
// Two files in the source, a list naming both, and a file where the destination is named.
void twoFilesAndAFileInTheWay(const Place& p) {
    Place::file(p.src + "/f", "f\n");
    Place::file(p.src + "/g", "g\n");
    Place::file(p.dst + "/x", "in the way\n");
    Place::file(p.base + "/list", "f\ng\n");
}

// An empty directory in a directory only its owner may enter, both with the fixtures' time; the
// list names the empty one.
void emptyDirectoryInAPrivateOne(const Place& p) {
    Place::directory(p.src + "/p/e");
    Place::directory(p.src + "/p", 0700);
    Place::times(p.src + "/p/e", MTIME);
    Place::times(p.src + "/p", MTIME);
    Place::file(p.base + "/list", "p/e\n");
}

// Two links in the source that lead out of it and out of the serving side's area.
void linksLeadingOutOfTheArea(const Place& p) {
    Place::link("/etc/hostname", p.src + "/out");
    Place::link("../../../elsewhere", p.src + "/up");
}

// The same data and time on both sides; the destination's mode differs, which a run without -p keeps.
void unchangedFileWithOtherMode(const Place& p) {
    Place::file(p.src + "/a", "same\n");
    Place::file(p.dst + "/a", "same\n", 0600);
}

const std::vector<std::string> PRIVATE_DIRECTORY_BACKED_UP = {"d bk 0755", "d bk/p 0700", "f bk/p/f 0644 =old\n",
                                                              "d p 0700", "f p/f 0644 =newer\n"};

// a/f1, a/b/f2 and a/b/c/f3 in the source; in the destination a/b is a link to a directory
// outside it.
void linkedAwayBelowA(const Place& p) {
    Place::file(p.src + "/a/f1", "1\n");
    Place::file(p.src + "/a/b/f2", "2\n");
    Place::file(p.src + "/a/b/c/f3", "3\n");
    Place::file(p.base + "/elsewhere/e", "e\n");
    Place::link("../../elsewhere", p.dst + "/a/b");
}

// Backups of earlier runs in bk, inside the destination: a changed file x with three generations
// kept, and an extraneous file y with one.
void earlierBackupsInside(const Place& p) {
    Place::file(p.src + "/k", "keep\n");
    Place::file(p.src + "/x", "newest\n");
    Place::file(p.dst + "/x", "old\n");
    Place::file(p.dst + "/y", "gone\n");
    Place::file(p.dst + "/bk/x", "older\n");
    Place::file(p.dst + "/bk/y", "older-y\n");
    Place::file(p.dst + "/bk/bk/x", "oldest\n");
}
// Each earlier backup went one level down, as its own deletion backs it up.
const std::vector<std::string> EARLIER_BACKUPS_KEPT = {
    "d bk 0755",          "d bk/bk 0755",          "d bk/bk/bk 0755",         "f bk/bk/bk/x 0644 =oldest\n",
    "f bk/bk/x 0644 =older\n", "f bk/bk/y 0644 =older-y\n", "f bk/x 0644 =old\n",         "f bk/y 0644 =gone\n",
    "f k 0644 =keep\n",    "f x 0644 =newest\n"};

// The earlier backups in bk, and the destination named by a link dl beside it.
void earlierBackupsInsideAndALinkToTheDestination(const Place& p) {
    earlierBackupsInside(p);
    Place::link("dst", p.base + "/dl");
}

// The source holds bk/x, the backup directory's entry of x's name, already up to date in the
// destination; x changed, and earlier runs left two generations of x's backups below bk/x.
void sourceHoldsTheBackupDirectory(const Place& p) {
    Place::file(p.src + "/bk/x", "src-bk-x\n");
    Place::file(p.src + "/x", "newest\n");
    Place::file(p.dst + "/x", "old\n", 0644, MTIME - 100);
    Place::file(p.dst + "/bk/x", "src-bk-x\n");
    Place::file(p.dst + "/bk/bk/x", "older\n");
    Place::file(p.dst + "/bk/bk/bk/x", "oldest\n");
}
// Each generation of x's backups went one level below the source's bk/x, which stays.
const std::vector<std::string> SOURCE_BACKUP_DIRECTORY_KEPT = {
    "d bk 0755",       "d bk/bk 0755",         "d bk/bk/bk 0755",          "d bk/bk/bk/bk 0755",
    "f bk/bk/bk/bk/x 0644 =oldest\n", "f bk/bk/bk/x 0644 =older\n", "f bk/bk/x 0644 =old\n",
    "f bk/x 0644 =src-bk-x\n",  "f x 0644 =newest\n"};

// An earlier backup of x in bk that is a directory holding a file, and below it an older one
// that is a file.
void earlierBackupOfAnotherKind(const Place& p) {
    Place::file(p.src + "/x", "new\n");
    Place::file(p.dst + "/x", "old-x\n", 0644, MTIME - 100);
    Place::file(p.dst + "/bk/x/in/f", "older-x\n");
    Place::file(p.dst + "/bk/bk/x", "oldest\n");
}
const std::vector<std::string> EARLIER_BACKUP_OF_ANOTHER_KIND_KEPT = {
    "d bk 0755", "d bk/bk 0755", "d bk/bk/bk 0755", "f bk/bk/bk/x 0644 =oldest\n", "d bk/bk/x 0755",
    "d bk/bk/x/in 0755", "f bk/bk/x/in/f 0644 =older-x\n", "f bk/x 0644 =old-x\n", "f x 0644 =new\n"};

// The source's file and the destination's differ in data, their times by one second.
void timesWithinAWindow(const Place& p) {
    Place::file(p.src + "/f", "aaaa\n");
    Place::file(p.dst + "/f", "bbbb\n", 0644, MTIME + 1);
}

// A file, a FIFO and a character device in the source, and the destination directory.
void fileFifoAndDevice(const Place& p) {
    Place::file(p.src + "/a", "a\n");
    ASSERT_EQ(::mkfifo((p.src + "/p").c_str(), 0640), 0);
    ASSERT_EQ(::mknod((p.src + "/c").c_str(), S_IFCHR | 0600, makedev(1, 3)), 0);
    Place::directory(p.dst);
}

// An empty source directory, and a link that leads nowhere where the destination is named.
void danglingLinkNamedAsDestination(const Place& p) {
    Place::directory(p.src + "/empty");
    Place::link("nowhere", p.dst + "/dlink");
}

// The source most cases start from: a file, a nested file and a directory, all 0644/0755.
void plainSource(const Place& p) {
    Place::file(p.src + "/a", "a\n");
    Place::file(p.src + "/d/b", "b\n");
}

// The plain source, and the destination directory named by a link beside it.
void linkedDestination(const Place& p) {
    plainSource(p);
    Place::directory(p.dst);
    Place::link("dst", p.base + "/to-dst");
}

// Names made in an order that neither a listing by creation nor one in reverse shows sorted.
void unsortedSource(const Place& p) {
    Place::file(p.src + "/c", "c\n");
    Place::file(p.src + "/a/x", "x\n");
    Place::file(p.src + "/d", "d\n");
    Place::file(p.src + "/b/sub/f", "f\n");
}
const std::vector<std::string> UNSORTED_TREE = {"d a 0755",         "f a/x 0644 =x\n", "d b 0755", "d b/sub 0755",
                                                "f b/sub/f 0644 =f\n", "f c 0644 =c\n",   "f d 0644 =d\n"};

// The destination has a directory, holding backups already, where the source has a file: the
// directory stays, each entry is backed up once and no backup is backed up again.
// Files enough beside the subdirectory that whatever order the directory lists them in, most
// come after it.
const std::vector<std::string> BESIDE_SUB = {"a", "b", "c", "d", "e", "g", "h", "i", "j", "k", "m", "p"};
void backupsUnderADirectoryInTheWay(const Place& p) {
    Place::file(p.src + "/w", "f\n");
    Place::file(p.dst + "/w/n", "n\n");
    Place::file(p.dst + "/w/old~", "o\n");
    Place::file(p.dst + "/w/old~~", "oo\n");
    Place::file(p.dst + "/w/sub/s~", "s\n");
    Place::file(p.dst + "/w/sub/t", "t\n");
    for (const std::string& name : BESIDE_SUB) Place::file(p.dst + "/w/" + name, name + "\n");
}
const std::vector<std::string> backupsUnderADirectoryInTheWayKept = [] {
    std::map<std::string, std::string> kept = {
        {"w", "d w 0755"},           {"w/n~", "f w/n~ 0644 =n\n"},         {"w/old~", "f w/old~ 0644 =o\n"},
        {"w/old~~", "f w/old~~ 0644 =oo\n"}, {"w/sub", "d w/sub 0755"}, {"w/sub/s~", "f w/sub/s~ 0644 =s\n"},
        {"w/sub/t~", "f w/sub/t~ 0644 =t\n"}};
    for (const std::string& name : BESIDE_SUB) kept["w/" + name + "~"] = "f w/" + name + "~ 0644 =" + name + "\n";
    std::vector<std::string> lines;
    for (const auto& [name, line] : kept) lines.push_back(line);
    return lines;
}();

// A directory closed to writing on both sides, with a file only the destination has.
void extraInAReadOnlyDirectory(const Place& p) {
    Place::file(p.src + "/d/e/b", "b\n");
    Place::file(p.dst + "/d/e/x", "x\n");
    Place::directory(p.src + "/d/e", 0555);
    Place::directory(p.dst + "/d/e", 0555);
}
const std::vector<std::string> extraInAReadOnlyDirectoryDeleted = {"d d 0755", "d d/e 0555", "f d/e/b 0644 =b\n"};

// g/a is unreadable to its owner; the destination's g/a has its size and time, so only its
// content tells them apart.
void unreadableSourceFile(const Place& p) {
    Place::file(p.src + "/g/a", "a\n", 0);
    Place::file(p.src + "/g/b", "b\n");
    Place::file(p.src + "/h/f", "f\n");
    Place::file(p.dst + "/g/a", "z\n");
}
const std::vector<std::string> unreadableSourceFileSkipped = {"d g 0755", "f g/a 0644 =z\n", "f g/b 0644 =b\n",
                                                              "d h 0755", "f h/f 0644 =f\n"};
// x is a directory of the user's that the user may not read.
void unreadableNamedDirectory(const Place& p) {
    Place::file(p.src + "/x/f", "f\n");
    Place::directory(p.src + "/x", 0);
}
// A list that names nothing, beside a source with a file in it.
void emptyListBeside(const Place& p) {
    Place::file(p.src + "/a", "a\n");
    Place::file(p.base + "/list", "");
}
// The same list beside a base of the user's that the user may not search.
void emptyListBesideAClosedBase(const Place& p) {
    emptyListBeside(p);
    Place::directory(p.src, 0);
}
// s can be listed but not searched: its names are there, its entries out of reach.
void unsearchableSourceDirectory(const Place& p) {
    Place::file(p.src + "/a", "a\n");
    Place::file(p.src + "/s/b", "b\n");
    Place::directory(p.src + "/s/t");
    Place::directory(p.src + "/s", 0600);
}
const std::vector<std::string> unsearchableSourceDirectorySkipped = {"f a 0644 =a\n"};
// u is a directory of the user's that the user may not read; k/extra is extraneous.
void unreadableDestinationDirectory(const Place& p) {
    Place::file(p.src + "/k/a", "a\n");
    Place::directory(p.src + "/u");
    Place::file(p.dst + "/k/extra", "x\n");
    Place::file(p.dst + "/u/y", "y\n");
    Place::directory(p.dst + "/u", 0);
}
const std::vector<std::string> unreadableDestinationDirectoryKept = {"d k 0755", "f k/a 0644 =a\n", "d u 0000",
                                                                     "f u/y 0644 =y\n"};
// The same directory listed but not searched (mode 0600).
void unsearchableDestinationDirectory(const Place& p) {
    unreadableDestinationDirectory(p);
    Place::directory(p.dst + "/u", 0600);
}
// A destination the user may write and search but not list (mode 0311), with an extraneous file.
void unlistableDestination(const Place& p) {
    Place::file(p.src + "/a", "a\n");
    Place::file(p.src + "/d/b", "b\n");
    Place::file(p.dst + "/extra", "x\n");
    Place::directory(p.dst, 0311);
}
// What the source has arrives; the destination's own entries stay, as they cannot be listed.
const std::vector<std::string> unlistableDestinationKept = {"f a 0644 =a\n", "d d 0755", "f d/b 0644 =b\n",
                                                            "f extra 0644 =x\n"};
// A destination directory of the user's that its mode closes to them (k), with a stale file and an
// extraneous one inside; its source gives it 0755.
std::function<void(const Place&)> closedDestinationDirectory(mode_t mode) {
    return [mode](const Place& p) {
        Place::file(p.src + "/k/a", "a\n");
        Place::file(p.dst + "/k/a", "z\n", 0644, MTIME - 100);
        Place::file(p.dst + "/k/extra", "x\n");
        Place::directory(p.dst + "/k", mode);
    };
}
// A destination of the user's that its mode closes to them, holding a file its source has too.
void closedDestination(const Place& p) {
    Place::file(p.src + "/k/a", "a\n");
    Place::file(p.dst + "/a", "z\n");
    Place::directory(p.dst, 0);
}
// A list of a file in a subdirectory and one beside it, from a source whose mode (0555) closes the
// new destination it gives its mode to.
void closingSourceListed(const Place& p) {
    Place::file(p.src + "/sub1/a", "s\n");
    Place::file(p.src + "/a", "a\n");
    Place::directory(p.src, 0555);
    Place::directory(p.dst);
    Place::file(p.base + "/list", "./sub1/a\na\n");
}
void unreadableDestinationFile(const Place& p) {
    Place::file(p.src + "/g/a", "a\n");
    Place::file(p.src + "/h/f", "f\n");
    Place::file(p.dst + "/g/a", "z\n", 0);
}
const std::vector<std::string> unreadableDestinationFileReplaced = {"d g 0755", "f g/a 0000 =a\n", "d h 0755",
                                                                    "f h/f 0644 =f\n"};

// Protected files --delete-excluded would otherwise delete: an extraneous one (a/k.o), one the
// source has but the filter excludes (a/s.o), one in an excluded directory (ex/k.o).
void deleteExcludedAndProtected(const Place& p) {
    Place::file(p.src + "/a/f1", "one\n");
    Place::file(p.src + "/a/s.o", "s\n");
    Place::file(p.src + "/ex/i", "i\n");
    for (const char* name : {"a/k.o", "a/d", "a/e.o", "ex/k.o", "ex/q"}) Place::file(p.dst + "/" + name, "old\n");
    Place::file(p.dst + "/a/s.o", "kept\n");
}
const std::vector<std::string> DELETE_EXCLUDED_AND_PROTECTED_ARGUMENTS = {
    "-a", "--delete-excluded", "--filter=P k.o", "--filter=P s.o", "--exclude=*.o", "--exclude=ex/", "src/", "DST"};
const std::vector<std::string> DELETE_EXCLUDED_AND_PROTECTED_TREE = {
    "d a 0755",  "f a/f1 0644 =one\n", "f a/k.o 0644 =old\n", "f a/s.o 0644 =kept\n",
    "d ex 0755", "f ex/k.o 0644 =old\n"};

void setGroupIdParent(const Place& p) {
    Place::file(p.src + "/d/f", "f\n");
    Place::file(p.src + "/t/f", "f\n");
    ASSERT_EQ(::chmod((p.src + "/t").c_str(), 01777), 0);
    Place::directory(p.dst, 02755);
}
const std::vector<std::string> SET_GROUP_ID_PARENT_TREE = {"d d 2755", "f d/f 0644 =f\n", "d t 2755",
                                                           "f t/f 0644 =f\n"};

// With --relative the source's entries land under dst/src/a: what the destination has beside
// them is no extraneous entry of theirs.
void relativeBesideOtherEntries(const Place& p) {
    Place::file(p.src + "/a/f1", "one\n");
    Place::file(p.src + "/a/sub/s", "s\n");
    for (const char* name : {"a/f1", "a/extra", "top", "src/a/x", "src/z"}) Place::file(p.dst + "/" + name, "old\n");
}
const std::vector<std::string> RELATIVE_BESIDE_OTHER_ENTRIES_TREE = {
    "d a 0755",         "f a/extra 0644 =old\n",   "f a/f1 0644 =old\n",  "d src 0755",
    "d src/a 0755",     "f src/a/f1 0644 =one\n",  "d src/a/sub 0755",     "f src/a/sub/s 0644 =s\n",
    "f src/z 0644 =old\n", "f top 0644 =old\n"};

// A list naming a directory and a nested one, with an unrelated directory "a" in the working
// directory (and the serving side's area): the list's names stand in the source directory only.
void filesFromListedDirectories(const Place& p) {
    Place::file(p.src + "/a/f1", "one\n");
    Place::file(p.src + "/a/sub/s", "s\n");
    Place::file(p.src + "/n/m/g", "g\n");
    Place::file(p.src + "/b/k", "k\n");
    Place::file(p.base + "/list", "a\nn/m\n");
    Place::directory(p.base + "/a");
    Place::directory(p.area + "/a");
    Place::file(p.dst + "/a/f1", "one\n");
    for (const char* name : {"a/extra", "a/sub/old", "n/m/x", "n/beside", "b/k2", "top"}) {
        Place::file(p.dst + "/" + name, "old\n");
    }
}
const std::vector<std::string> FILES_FROM_LISTED_DIRECTORIES_ARGUMENTS = {"-r", "--delete", "--files-from=BASE/list",
                                                                           "src/", "DST"};
const std::vector<std::string> FILES_FROM_LISTED_DIRECTORIES_TREE = {
    "d a 0755",         "f a/f1 0644 =one\n", "d a/sub 0755",        "f a/sub/s 0644 =s\n", "d b 0755",
    "f b/k2 0644 =old\n", "d n 0755",           "f n/beside 0644 =old\n", "d n/m 0755",          "f n/m/g 0644 =g\n",
    "f top 0644 =old\n"};

const std::vector<std::string> RELATIVE_WITH_DOUBLED_SEPARATOR_TREE = {
    "d a 0755",         "f a/extra 0644 =old\n", "f a/f1 0644 =old\n",     "d src 0755",
    "d src/a 0755",     "d src/a/sub 0755",      "f src/a/sub/s 0644 =s\n", "f src/a/x 0644 =old\n",
    "f src/z 0644 =old\n", "f top 0644 =old\n"};

void newDestinationDirectory(const Place& p) {
    Place::file(p.src + "/a/f", "f\n");
    Place::directory(p.dst);
}
const std::vector<std::string> NEW_DESTINATION_DIRECTORY_TREE = {"d new 0755", "d new/a 0755", "f new/a/f 0644 =f\n"};

void climbingListLine(const Place& p) {
    Place::directory(p.src + "/a");
    Place::file(p.src + "/c/g", "g\n");
    Place::file(p.base + "/list", "a/../c\n");
    Place::directory(p.dst);
}

// A file two directories down, named in a list too, with -m pruning what stays empty.
void prunedRelative(const Place& p) {
    Place::file(p.src + "/b/sub/f", "x\n");
    Place::file(p.src + "/b/e/keep", "k\n");
    Place::file(p.base + "/list", "b/sub/f\n");
}
const std::vector<std::string> PRUNED_RELATIVE_TREE = {"d b 0755", "d b/sub 0755", "f b/sub/f 0644 =x\n"};

// A list whose lines name nothing (an empty line, a lone "/"); the destination is not there yet.
void emptyFilesFromList(const Place& p) {
    Place::file(p.src + "/d/f", "f\n");
    Place::file(p.base + "/list", "\n/\n");
}

// Links below implied directories: one climbs to a file inside the tree, one past its top.
void linksBelowImpliedDirectories(const Place& p) {
    Place::file(p.src + "/top", "t\n");
    Place::link("../../top", p.src + "/a/b/up");
    Place::link("../../../out", p.src + "/a/b/out");
    Place::file(p.base + "/list", "a/b/up\na/b/out\n");
}
const std::vector<std::string> LINK_BELOW_IMPLIED_DIRECTORIES_KEPT = {"d a 0755", "d a/b 0755", "l a/b/up -> ../../top"};

// A link and a FIFO on both sides, which a copy without -l and -D passes over.
void passedOverOnBothSides(const Place& p) {
    Place::file(p.src + "/a", "a\n");
    Place::link("nowhere", p.src + "/l");
    Place::link("nowhere", p.dst + "/l");
    ASSERT_EQ(::mkfifo((p.src + "/p").c_str(), 0640), 0);
    ASSERT_EQ(::mkfifo((p.dst + "/p").c_str(), 0640), 0);
}

// A file to copy under a new name into a destination directory that is there, with an old "x".
void fileUnderANewName(const Place& p) {
    Place::file(p.src + "/a", "a\n");
    Place::file(p.dst + "/x", "old\n");
}

// A link to a directory, to copy alone under a new name into a destination directory that is there.
void linkToADirectoryAlone(const Place& p) {
    Place::file(p.src + "/d/f", "f\n");
    Place::link("d", p.src + "/l");
    Place::directory(p.dst);
}

// A link to nothing beside a file, the link excluded by name.
void excludedDeadLink(const Place& p) {
    Place::file(p.src + "/a", "a\n");
    Place::link("nowhere", p.src + "/broken");
}
const std::vector<std::string> EXCLUDED_DEAD_LINK_ARGUMENTS = {"-aL", "--exclude=broken", "src/", "DST"};

// A link to nothing two directories down, beside a file.
void deadLinkInExcludedDirectory(const Place& p) {
    Place::file(p.src + "/a", "a\n");
    Place::link("nowhere", p.src + "/d/deep/broken");
}

// Names the transfer encoding cannot carry, a file's and a directory's, both excluded by the rules.
void excludedNamesNotCarried(const Place& p) {
    Place::file(p.src + "/a", "a\n");
    Place::file(p.src + "/bad\xff.o", "b\n");
    Place::file(p.src + "/dir\xfe/c", "c\n");
}
const std::vector<std::string> EXCLUDED_NAMES_NOT_CARRIED_ARGUMENTS = {"-a", "--exclude=*.o", "--exclude=dir*", "src/",
                                                                       "DST"};

// A directory no one but root may read, beside a file.
void unreadableDirectory(const Place& p) {
    Place::file(p.src + "/a", "a\n");
    Place::file(p.src + "/locked/s", "s\n");
    Place::directory(p.src + "/locked", 0);
}

// Entries whose modes a umask would take bits from.
void openModes(const Place& p) {
    Place::file(p.src + "/g", "g\n", 0666);
    Place::file(p.src + "/d/f", "f\n", 0666);
    ASSERT_EQ(::chmod((p.src + "/d").c_str(), 0777), 0);
}

// Files of root's and one of another owner's, for maps that name root.
void rootAndAnotherOwner(const Place& p) {
    Place::file(p.src + "/r", "r\n");
    Place::file(p.src + "/d/s", "s\n");
    Place::file(p.src + "/o", "o\n");
    Place::owner(p.src + "/o", 1, 1);
}
const std::vector<std::string> ROOT_MAPPED_TREE = {"d d 0755 u=65534 g=65534", "f d/s 0644 u=65534 g=65534 =s\n",
                                                   "f o 0644 u=1 g=1 =o\n", "f r 0644 u=65534 g=65534 =r\n"};

// A directory whose only entry is left out, and a directory after it.
void hiddenOnlyDirectory(const Place& p) {
    Place::file(p.src + "/a", "a\n");
    Place::file(p.src + "/h/x.o", "x\n");
    Place::file(p.src + "/z/f", "f\n");
}
void deadLinkOnlyDirectory(const Place& p) {
    Place::file(p.src + "/a", "a\n");
    Place::link("b/c", p.src + "/l/dead");
    Place::file(p.src + "/z/f", "f\n");
}
const std::vector<std::string> HIDDEN_ONLY_DIRECTORY_PRUNED = {"f a 0644 =a\n", "d z 0755", "f z/f 0644 =f\n"};

void safeLinkToNothing(const Place& p) {
    Place::link("d", p.src + "/a");
    Place::file(p.src + "/c/e", "e\n");
    Place::directory(p.dst);
}
const std::vector<std::string> SAFE_LINK_TO_NOTHING_KEPT = {"l a -> d", "d c 0755", "f c/e 0644 =e\n"};

void extraEmptyDirectories(const Place& p) {
    Place::file(p.src + "/f", "f\n");
    Place::directory(p.dst + "/c");
    Place::directory(p.dst + "/e/d");
}

void linkToNothingOverADirectory(const Place& p) {
    Place::link("nowhere", p.src + "/c");
    Place::file(p.src + "/d", "d\n");
    Place::file(p.dst + "/c/x", "x\n");
}
const std::vector<std::string> LINK_TO_NOTHING_OVER_A_DIRECTORY_KEPT = {"d c 0755", "f c/x 0644 =x\n",
                                                                        "f d 0644 =d\n"};

void existingOnly(const Place& p) {
    Place::file(p.src + "/a", "new a\n");
    Place::file(p.src + "/e/f", "new f\n");
    Place::file(p.src + "/n/f", "n\n");
    Place::file(p.dst + "/a", "a\n");
    Place::file(p.dst + "/e/f", "f\n");
}
const std::vector<std::string> EXISTING_ONLY_UPDATED = {"f a 0644 =new a\n", "d e 0755", "f e/f 0644 =new f\n"};

void emptySourceDirectory(const Place& p) {
    Place::directory(p.src);
    Place::times(p.src, MTIME);
    Place::directory(p.dst);
}

// A link to a directory on both sides, which -k makes a directory in the destination.
void directoryLinkOnBothSides(const Place& p) {
    Place::file(p.src + "/sub/f", "f\n");
    Place::link("sub", p.src + "/b");
    Place::file(p.dst + "/sub/f", "f\n");
    Place::link("sub", p.dst + "/b");
}
const std::vector<std::string> DIRECTORY_LINK_UNTOUCHED = {"l b -> sub", "d sub 0755", "f sub/f 0644 =f\n"};

// A FIFO the destination has already, a device it has with another number, and a FIFO where the
// source has a file.
void specialsAlreadyThere(const Place& p) {
    Place::file(p.src + "/q", "q\n");
    ASSERT_EQ(::mkfifo((p.src + "/p").c_str(), 0640), 0);
    ASSERT_EQ(::mknod((p.src + "/c").c_str(), S_IFCHR | 0600, makedev(1, 3)), 0);
    Place::directory(p.dst);
    ASSERT_EQ(::mkfifo((p.dst + "/p").c_str(), 0640), 0);
    ASSERT_EQ(::mknod((p.dst + "/c").c_str(), S_IFCHR | 0600, makedev(1, 5)), 0);
    ASSERT_EQ(::mkfifo((p.dst + "/q").c_str(), 0640), 0);
}
const std::vector<std::string> SPECIALS_BACKED_UP_WHEN_REPLACED = {"c c 0600 1,3", "c c~ 0600 1,5", "p p 0640",
                                                                   "f q 0644 =q\n", "p q~ 0640"};

// Names with a blank as their second character, beside a plain file.
void blankInNames(const Place& p) {
    Place::file(p.src + "/a", "a\n");
    Place::file(p.src + "/z z", "z\n");
    Place::file(p.src + "/d/z z", "z\n");
    Place::directory(p.dst);
}

// Two links that lead to each other, and a file.
void loopingLinks(const Place& p) {
    Place::file(p.src + "/f", "f\n");
    Place::link("loop2", p.src + "/loop1");
    Place::link("loop1", p.src + "/loop2");
    Place::directory(p.dst);
}
const std::vector<std::string> LOOPING_LINKS_KEPT = {"f f 0644 =f\n", "l loop1 -> loop2", "l loop2 -> loop1"};

// Links to a FIFO and to a file, the FIFO itself never sent without -D.
void linkToAFifo(const Place& p) {
    Place::file(p.src + "/f", "f\n");
    ASSERT_EQ(::mkfifo((p.src + "/p").c_str(), 0640), 0);
    Place::link("p", p.src + "/l");
    Place::link("f", p.src + "/lf");
}

const std::vector<std::string> LINK_TO_A_FIFO_COPIED = {"f f 0644 =f\n", "l l -> p", "l lf -> f"};

void startOfTheSourceAsTheDestination(const Place& p) {
    Place::file(p.src + "/f", "start and the rest\n");
    Place::file(p.dst + "/f", "start");
}

const std::vector<std::string> START_BACKED_UP_AND_COMPLETED = {"f f 0644 =start and the rest\n", "f f~ 0644 =start"};

void aFifo(const Place& p) {
    Place::directory(p.src);
    Place::directory(p.dst);
    ASSERT_EQ(::mkfifo((p.src + "/p").c_str(), 0640), 0);
}

void sameFileOnBothSides(const Place& p) {
    Place::file(p.src + "/f", "same\n");
    Place::file(p.dst + "/f", "same\n");
}

const std::vector<std::string> SAME_FILE_KEPT = {"f f 0644 =same\n"};

// A destination file, or a kept partial one, that holds the start of the source.
void startOfTheSourceInTheDestination(const Place& p) {
    Place::file(p.src + "/f", "start and the rest\n");
    Place::file(p.dst + "/f", "start");
    Place::file(p.dst + "/g", "old\n");
    Place::file(p.src + "/g", "start of g and the rest\n");
    Place::file(p.dst + "/.pd/g", "start of g");
}

const std::vector<std::string> START_COMPLETED = {"f f 0644 =start and the rest\n", "f g 0644 =start of g and the rest\n"};
const std::vector<std::string> START_COMPLETED_IN_PLACE = {"d .pd 0755", "f .pd/g 0644 =start of g",
                                                           "f f 0644 =start and the rest\n",
                                                           "f g 0644 =start of g and the rest\n"};

// Single sources that are links, beside a directory's content copied into the destination.
void linkSourcesBesideContent(const Place& p) {
    Place::file(p.src + "/d/g", "g\n");
    Place::link("nowhere", p.src + "/dead");
    Place::link("d", p.src + "/ldir");
    Place::link("nowhere", p.dst + "/dead");
    Place::file(p.dst + "/extra", "x\n");
}

const std::vector<std::string> LINK_SOURCES_COPIED = {"l dead -> nowhere", "f g 0644 =g\n", "l ldir -> d"};
const std::vector<std::string> SKIPPED_LINK_SOURCE_KEPT = {"l dead -> nowhere", "f g 0644 =g\n"};

void safeLinkOverADirectory(const Place& p) {
    Place::directory(p.src + "/t/u");
    Place::link("t", p.src + "/c");
    Place::file(p.src + "/d", "d\n");
    Place::file(p.dst + "/c/u/x", "x\n");
    Place::file(p.dst + "/c/y", "y\n");
}
const std::vector<std::string> SAFE_LINK_OVER_A_DIRECTORY_KEPT = {
    "d c 0755", "d c/u 0755", "f c/u/x 0644 =x\n", "f c/y 0644 =y\n", "f d 0644 =d\n", "d t 0755", "d t/u 0755"};

// Entries only the destination has, beside and below what the source's content holds.
void extraBesideContent(const Place& p) {
    Place::file(p.src + "/a/f", "f\n");
    for (const char* name : {"a/y", "b/x", "top"}) Place::file(p.dst + "/" + name, "old\n");
}

// A file only the destination has, in a directory of another user's.
void extraInSomebodyElsesDirectory(const Place& p) {
    Place::file(p.src + "/a", "a\n");
    Place::directory(p.src + "/d");
    Place::file(p.dst + "/d/x", "x\n");
    Place::owner(p.dst + "/d", 1, 1);
}
const std::vector<std::string> extraInSomebodyElsesDirectoryKept = {"f a 0644 =a\n", "d d 0755", "f d/x 0644 =x\n"};

// A file only the destination has, in a directory the source has with the fixtures' time.
void extraInADirectoryWithItsTime(const Place& p) {
    Place::file(p.src + "/d/a", "a\n");
    Place::file(p.dst + "/d/x", "x\n");
    Place::times(p.src + "/d", MTIME);
    Place::times(p.src, MTIME);
    Place::times(p.dst + "/d", MTIME - 100);
}
// The directory already has the source's time; rewriting its file moves that time.
void rewrittenFileInADirectoryWithItsTime(const Place& p) {
    Place::file(p.src + "/d/a", "new\n");
    Place::file(p.dst + "/d/a", "old\n", 0644, MTIME - 50);
    Place::times(p.src + "/d", MTIME);
    Place::times(p.dst + "/d", MTIME);
    Place::times(p.src, MTIME);
}
void emptyDirectoryOverAnOlderOne(const Place& p) {
    Place::directory(p.src + "/e", 0750);
    Place::owner(p.src + "/e", NOBODY, NOGROUP);
    Place::times(p.src + "/e", MTIME);
    Place::file(p.src + "/f", "f\n");
    Place::directory(p.dst + "/e", 0700);
    Place::times(p.dst + "/e", MTIME - 500);
    Place::file(p.dst + "/f", "old\n", 0644, MTIME - 500);
}
// The file stays as it was: it exists.
const std::vector<std::string> emptyDirectoryAttributesTaken = {"d e 0750 u=65534 g=65534 t=0",
                                                                "f f 0644 u=0 g=0 t=-500 =old\n"};

const std::vector<std::string> extraDeletedDirectoryTimeKept = {"d d 0755 t=0", "f d/a 0644 t=0 =a\n"};

// A FIFO and a device owned by others, older than the fixtures' time.
void specialFiles(const Place& p) {
    Place::file(p.src + "/a", "a\n");
    ASSERT_EQ(::mkfifo((p.src + "/p").c_str(), 0640), 0);
    ASSERT_EQ(::mknod((p.src + "/c").c_str(), S_IFCHR | 0600, makedev(1, 3)), 0);
    Place::owner(p.src + "/p", NOBODY, NOGROUP);
    Place::owner(p.src + "/c", NOBODY, 0);
    Place::times(p.src + "/p", MTIME - 100);
    Place::times(p.src + "/c", MTIME - 200);
}
const std::vector<std::string> specialFilesKept = {"f a 0644 u=0 g=0 t=0 =a\n", "c c 0600 u=65534 g=0 t=-200 1,3",
                                                   "p p 0640 u=65534 g=65534 t=-100"};

// Links that cannot be followed, beside a file and a directory: one to itself, two to each other,
// one to a name longer than the system takes.
const std::string TOO_LONG_NAME(300, 'n');
void linksThatCannotBeFollowed(const Place& p) {
    Place::file(p.src + "/a", "a\n");
    Place::file(p.src + "/d/f", "f\n");
    Place::link("self", p.src + "/self");
    Place::link("l2", p.src + "/d/l1");
    Place::link("l1", p.src + "/d/l2");
    Place::link(TOO_LONG_NAME, p.src + "/d/long");
}
const std::vector<std::string> linksThatCannotBeFollowedCopied = {
    "f a 0644 =a\n", "d d 0755", "f d/f 0644 =f\n", "l d/l1 -> l2", "l d/l2 -> l1", "l d/long -> " + TOO_LONG_NAME,
    "l self -> self"};

// A file the copy replaces and one only the destination has.
void replacedAndExtraFile(const Place& p) {
    Place::file(p.src + "/a", "new\n");
    Place::file(p.dst + "/a", "old text\n");
    Place::file(p.dst + "/extra", "e\n");
}
const std::vector<std::string> replacedAndExtraFileBackedUp = {"f a 0644 =new\n", "d bk 0755", "f bk/a 0644 =old text\n",
                                                               "f bk/extra 0644 =e\n"};

// Directories only the destination has, one excluded and one protected by the rules.
void excludedDirectoryInTheDestination(const Place& p) {
    Place::file(p.src + "/a", "a\n");
    Place::file(p.dst + "/gone", "g\n");
    Place::file(p.dst + "/e/1", "1\n");
    Place::file(p.dst + "/e/sub/s", "s\n");
    Place::file(p.dst + "/k/kk", "k\n");
}
const std::vector<std::string> excludedDirectoryKept = {
    "f a 0644 =a\n", "d e 0755", "f e/1 0644 =1\n", "d e/sub 0755", "f e/sub/s 0644 =s\n", "d k 0755",
    "f k/kk 0644 =k\n"};

// A destination name that is not UTF-8, where the source has another file.
void untravelledNameInTheDestination(const Place& p) {
    Place::file(p.src + "/ok", "ok\n");
    Place::file(p.dst + "/odd\xfe", "odd\n");
}
const std::vector<std::string> untravelledNameKept = {"f odd\xfe 0644 =odd\n", "f ok 0644 =ok\n"};

// The table, built once; ctest runs it in groups of rows (below), each group a test of its own.
// A source directory holding only a file that the run excludes, with its own time, and a file of
// its name at the destination with another.
void fileWherePrunedDirectoryWas(const Place& p) {
    Place::file(p.src + "/b4/a.log", "x\n");
    Place::times(p.src + "/b4", MTIME - 100);
    Place::file(p.dst + "/b4", "mine\n", 0600, MTIME + 100);
    Place::times(p.src, MTIME);
    Place::times(p.dst, MTIME);
}
const std::vector<std::string> FILE_WHERE_PRUNED_DIRECTORY_WAS = {"f b4 0600 t=100 =mine\n"};

// Two source directories with their own time, one holding only a file the run excludes, the other
// a file it sends; at the destination both exist with another mode and time.
void existingDirectoriesOneToPrune(const Place& p) {
    Place::file(p.src + "/b4/a.log", "x\n");
    Place::file(p.src + "/c4/k", "y\n");
    for (const char* d : {"/b4", "/c4"}) {
        Place::times(p.src + d, MTIME - 100);
        Place::directory(p.dst + d, 0700);
        Place::times(p.dst + d, MTIME + 100);
    }
}
const std::vector<std::string> EXISTING_DIRECTORY_PRUNED = {"d b4 0700 t=100", "d c4 0755 t=-100",
                                                            "f c4/k 0644 t=0 =y\n"};

// A file beside two nested empty directories.
void nestedEmptyDirectoriesAndAFile(const Place& p) {
    Place::file(p.src + "/keep", "f\n");
    Place::directory(p.src + "/e1/e2");
    Place::directory(p.dst);
}

// A file in a directory that is new below one the destination has.
void newDirectoryBelowAnExistingOne(const Place& p) {
    Place::file(p.src + "/d1/d2/c", "c\n");
    Place::directory(p.dst + "/d1");
}

const std::vector<TreeCase>& treeCases() {
    static const std::vector<TreeCase> cases = {
        {"delete-delay on a local copy",
         [](const Place& p) {
             plainSource(p);
             Place::file(p.dst + "/a", "a\n");
             Place::file(p.dst + "/gone", "x\n");
             Place::file(p.dst + "/old/inner", "y\n");
         },
         {"-a", "--delete-delay", "src/", "DST"},
         {"f a 0644 =a\n", "d d 0755", "f d/b 0644 =b\n"},
         0},

        {"an unchanged file takes the source's mode and owner",
         [](const Place& p) {
             Place::file(p.src + "/f", "same\n", 0600);
             Place::owner(p.src + "/f", NOBODY, NOGROUP);
             Place::file(p.dst + "/f", "same\n", 0644);
         },
         {"-a", "src/", "DST"},
         {"f f 0600 u=65534 g=65534 =same\n"},
         0,
         ROOT | OWNERS},
        {"-a keeps a FIFO's and a device's mode, owner, group and time",
         specialFiles,
         {"-a", "src/", "DST"},
         specialFilesKept,
         0,
         ROOT | OWNERS | TIMES},
        {"a push with -a keeps a FIFO's and a device's mode, owner, group and time",
         specialFiles,
         {"-a", "src/", "DST"},
         specialFilesKept,
         0,
         PUSH | ROOT | OWNERS | TIMES},
        // A user's own copy, where only root could write through the modes it meets.
        {"a user's copy replaces a read-only file of theirs",
         [](const Place& p) {
             Place::file(p.src + "/f", "new\n");
             Place::file(p.dst + "/f", "old text\n", 0444);
         },
         {"-a", "src/", "DST"},
         {"f f 0644 =new\n"},
         0,
         ROOT | AS_NOBODY},
        {"a user's -a copies a FIFO and leaves out a device",
         [](const Place& p) {
             Place::file(p.src + "/a", "a\n");
             ASSERT_EQ(::mkfifo((p.src + "/p").c_str(), 0640), 0);
             ASSERT_EQ(::mknod((p.src + "/c").c_str(), S_IFCHR | 0600, makedev(1, 3)), 0);
             Place::directory(p.dst);
         },
         {"-a", "src/", "DST"},
         {"f a 0644 =a\n", "p p 0640"},
         0,
         ROOT | AS_NOBODY},
        // Only the first source may be a device, which the run reads to measure the transfer: a
        // later one is refused by its name before anything is made.
        {"a device among the later sources is refused by name",
         [](const Place& p) {
             Place::file(p.src + "/f", "f\n");
             ASSERT_EQ(::mknod((p.src + "/c").c_str(), S_IFCHR | 0600, makedev(1, 3)), 0);
         },
         {"-a", "src/f", "src/c", "DST"}, {"(no directory)"}, 1, ROOT,
         "application setup failed : 'src/c' is a character or block device: only the first source may be one, "
         "which the run reads to measure the transfer"},
        // A device the user may not make is left out as one without -D is, and said so.
        {"a user's -a names the device it leaves out", fileFifoAndDevice, {"-a", "src/", "DST"},
         {"f a 0644 =a\n", "p p 0640"}, 0, ROOT | AS_NOBODY, "skipping non-regular file \"c\""},
        {"a user's -rD names the device it leaves out", fileFifoAndDevice, {"-rD", "src/", "DST"},
         {"f a 0644 =a\n", "p p 0640"}, 0, ROOT | AS_NOBODY, "skipping non-regular file \"c\""},
        {"a push served as a user names the device it leaves out", fileFifoAndDevice, {"-a", "src/", "DST"},
         {"f a 0644 =a\n", "p p 0640"}, 0, PUSH | ROOT | AS_NOBODY | SERVED_AS_NOBODY,
         "skipping non-regular file \"c\""},
        // Entries the user does not own keep attributes the user may not give them: each is named
        // with the cause, and the run still ends well. An owner or group the user may not give
        // is left unnamed without --super.
        {"a user's -p names a file of another owner whose mode it cannot give",
         [](const Place& p) {
             Place::file(p.src + "/f", "same\n", 0600);
             Place::file(p.dst + "/f", "same\n", 0666);
             Place::owner(p.dst + "/f", 1, 1);
         },
         {"-rtp", "src/", "DST"},
         {"f f 0666 =same\n"},
         0,
         ROOT | AS_NOBODY,
         "cannot modify file attribute \"f\": Operation not permitted"},
        {"a user's -p names a directory of another owner whose mode it cannot give",
         [](const Place& p) {
             Place::directory(p.src + "/sd", 0700);
             Place::directory(p.dst + "/sd", 0777);
             Place::owner(p.dst + "/sd", 1, 1);
         },
         {"-rtp", "src/", "DST"},
         {"d sd 0777"},
         0,
         ROOT | AS_NOBODY,
         "cannot modify file attribute \"sd\": Operation not permitted"},
        {"a user's pull with -p names a file of another owner whose mode it cannot give",
         [](const Place& p) {
             Place::file(p.src + "/f", "same\n", 0600);
             Place::file(p.dst + "/f", "same\n", 0666);
             Place::owner(p.dst + "/f", 1, 1);
         },
         {"-rtp", "src/", "DST"},
         {"f f 0666 =same\n"},
         0,
         PULL | ROOT | AS_NOBODY,
         "cannot modify file attribute \"f\": Operation not permitted"},
        {"a user's -a leaves a group it may not give unnamed",
         [](const Place& p) {
             Place::file(p.src + "/f", "same\n");
             Place::owner(p.src + "/f", NOBODY, 1);
             Place::file(p.dst + "/f", "same\n");
             Place::owner(p.dst + "/f", NOBODY, NOGROUP);
         },
         {"-a", "src/", "DST"},
         {"f f 0644 u=65534 g=65534 =same\n"},
         0,
         ROOT | AS_NOBODY | OWNERS,
         "!cannot modify file attribute"},
        {"a user's -a names a file of another owner whose group and mode it cannot give",
         [](const Place& p) {
             Place::file(p.src + "/f", "same\n", 0600);
             Place::owner(p.src + "/f", NOBODY, 1);
             Place::file(p.dst + "/f", "same\n", 0666);
             Place::owner(p.dst + "/f", 1, NOGROUP);
         },
         {"-a", "src/", "DST"},
         {"f f 0666 u=1 g=65534 =same\n"},
         0,
         ROOT | AS_NOBODY | OWNERS,
         "cannot modify file attribute \"f\": Operation not permitted"},
        {"a user's -a --super names a file whose group it could not give",
         [](const Place& p) {
             Place::file(p.src + "/f", "same\n");
             Place::owner(p.src + "/f", NOBODY, 1);
             Place::file(p.dst + "/f", "same\n");
             Place::owner(p.dst + "/f", NOBODY, NOGROUP);
         },
         {"-a", "--super", "src/", "DST"},
         {"f f 0644 u=65534 g=65534 =same\n"},
         0,
         ROOT | AS_NOBODY | OWNERS,
         "cannot modify file attribute \"f\": Operation not permitted"},
        {"a user's --inplace writes into a read-only file of theirs, which keeps its mode",
         [](const Place& p) {
             Place::file(p.src + "/f", "new text\n");
             Place::file(p.dst + "/f", "old\n", 0444);
         },
         {"-r", "--inplace", "src/", "DST"},
         {"f f 0444 =new text\n"},
         0,
         ROOT | AS_NOBODY},
        {"a user's pull with -a --inplace writes into a read-only file of theirs",
         [](const Place& p) {
             Place::file(p.src + "/f", "new\n");
             Place::file(p.dst + "/f", "old text\n", 0444);
         },
         {"-a", "--inplace", "src/", "DST"},
         {"f f 0644 =new\n"},
         0,
         PULL | ROOT | AS_NOBODY},
        {"a user's copy fills a read-only directory and gives it its mode at the end",
         [](const Place& p) {
             Place::file(p.src + "/ro/g", "g\n");
             Place::directory(p.src + "/ro", 0555);
             Place::directory(p.dst);
         },
         {"-a", "src/", "DST"},
         {"d ro 0555", "f ro/g 0644 =g\n"},
         0,
         ROOT | AS_NOBODY},
        {"a user's --delete empties a read-only directory of theirs, which keeps its mode",
         extraInAReadOnlyDirectory,
         {"-a", "--delete", "src/", "DST"},
         extraInAReadOnlyDirectoryDeleted,
         0,
         ROOT | AS_NOBODY},
        {"a user's --delete-after empties a read-only directory of theirs",
         extraInAReadOnlyDirectory,
         {"-a", "--delete-after", "src/", "DST"},
         extraInAReadOnlyDirectoryDeleted,
         0,
         ROOT | AS_NOBODY},
        {"a user's -b --delete keeps what it deletes from a read-only directory of theirs",
         extraInAReadOnlyDirectory,
         {"-ab", "--delete", "src/", "DST"},
         {"d d 0755", "d d/e 0555", "f d/e/b 0644 =b\n", "f d/e/x~ 0644 =x\n"},
         0,
         ROOT | AS_NOBODY},
        {"a user's pull with -r --delete empties a read-only directory of theirs",
         extraInAReadOnlyDirectory,
         {"-r", "--delete", "src/", "DST"},
         extraInAReadOnlyDirectoryDeleted,
         0,
         PULL | ROOT | AS_NOBODY},
        // Nobody's home (/nonexistent) cannot hold the delayed deletion list.
        {"a user's --delete-delay keeps its list elsewhere when the home cannot hold it",
         extraInAReadOnlyDirectory,
         {"-a", "--delete-delay", "src/", "DST"},
         extraInAReadOnlyDirectoryDeleted,
         0,
         ROOT | AS_NOBODY},
        {"a user's pull with --delete-delay keeps its list elsewhere when the home cannot hold it",
         extraInAReadOnlyDirectory,
         {"-r", "--delete-delay", "src/", "DST"},
         extraInAReadOnlyDirectoryDeleted,
         0,
         PULL | ROOT | AS_NOBODY},
        // A source file the user may not read fails alone and is named, also when -c has to read
        // it to compare; the rest of the tree arrives.
        {"a user's -c names a source file it may not read and copies the rest",
         unreadableSourceFile,
         {"-r", "-c", "src/", "DST"},
         unreadableSourceFileSkipped,
         23,
         ROOT | AS_NOBODY,
         "kivsync: Permission denied \"g/a\""},
        {"a user's push with -c names a source file it may not read and copies the rest",
         unreadableSourceFile,
         {"-r", "-c", "src/", "DST"},
         unreadableSourceFileSkipped,
         23,
         PUSH | ROOT | AS_NOBODY,
         "kivsync: Permission denied \"g/a\""},
        // A destination file the user may not read cannot be compared: it is replaced, as rsync does.
        {"a user's -c replaces a destination file it may not read",
         unreadableDestinationFile,
         {"-r", "-c", "src/", "DST"},
         unreadableDestinationFileReplaced,
         0,
         ROOT | AS_NOBODY},
        {"a user's pull with -c replaces a destination file it may not read",
         unreadableDestinationFile,
         {"-r", "-c", "src/", "DST"},
         unreadableDestinationFileReplaced,
         0,
         PULL | ROOT | AS_NOBODY},
        // A destination directory the user may not read is kept whole and named; the run goes on
        // with the rest of the tree and its deletions.
        {"a user's --delete keeps a destination directory it may not read and goes on",
         unreadableDestinationDirectory,
         {"-r", "--delete", "src/", "DST"},
         unreadableDestinationDirectoryKept,
         23,
         ROOT | AS_NOBODY,
         "kivsync: Permission denied \"u\""},
        {"a user's --delete-delay keeps a destination directory it may not read and goes on",
         unreadableDestinationDirectory,
         {"-r", "--delete-delay", "src/", "DST"},
         unreadableDestinationDirectoryKept,
         23,
         ROOT | AS_NOBODY,
         "kivsync: Permission denied \"u\""},
        {"a user's pull with --delete keeps a destination directory it may not read",
         unreadableDestinationDirectory,
         {"-r", "--delete", "src/", "DST"},
         unreadableDestinationDirectoryKept,
         23,
         PULL | ROOT | AS_NOBODY,
         "kivsync: Permission denied \"u\""},
        {"a user's --delete keeps a destination directory it may read but not search and goes on",
         unsearchableDestinationDirectory,
         {"-r", "--delete", "src/", "DST"},
         {"d k 0755", "f k/a 0644 =a\n", "d u 0600", "f u/y 0644 =y\n"},
         23,
         ROOT | AS_NOBODY,
         "kivsync: Permission denied \"u\""},
        {"a pull with --delete keeps a destination directory it may read but not search",
         unsearchableDestinationDirectory,
         {"-r", "--delete", "src/", "DST"},
         {"d k 0755", "f k/a 0644 =a\n", "d u 0600", "f u/y 0644 =y\n"},
         23,
         PULL | ROOT | AS_NOBODY,
         "kivsync: Permission denied \"u\""},
        // -a gives a destination directory its source's mode as it enters it, before the entries
        // inside are judged: one its mode closes to its owner takes them, as rsync's does.
        {"a user's -a writes into a destination directory it may read but not search",
         closedDestinationDirectory(0600),
         {"-a", "src/", "DST"},
         {"d k 0755", "f k/a 0644 =a\n", "f k/extra 0644 =x\n"},
         0,
         ROOT | AS_NOBODY},
        {"a user's pull with -a writes into a destination directory it may read but not search",
         closedDestinationDirectory(0600),
         {"-a", "src/", "DST"},
         {"d k 0755", "f k/a 0644 =a\n", "f k/extra 0644 =x\n"},
         0,
         PULL | ROOT | AS_NOBODY},
        {"a push served as the user with -a writes into a destination directory it may read but not search",
         closedDestinationDirectory(0600),
         {"-a", "src/", "DST"},
         {"d k 0755", "f k/a 0644 =a\n", "f k/extra 0644 =x\n"},
         0,
         PUSH | ROOT | AS_NOBODY | SERVED_AS_NOBODY},
        {"a user's -a writes into a destination directory it may not read",
         closedDestinationDirectory(0),
         {"-a", "src/", "DST"},
         {"d k 0755", "f k/a 0644 =a\n", "f k/extra 0644 =x\n"},
         0,
         ROOT | AS_NOBODY},
        {"a user's pull with -a writes into a destination directory it may not read",
         closedDestinationDirectory(0),
         {"-a", "src/", "DST"},
         {"d k 0755", "f k/a 0644 =a\n", "f k/extra 0644 =x\n"},
         0,
         PULL | ROOT | AS_NOBODY},
        {"a push served as the user with -a writes into a destination directory it may not read",
         closedDestinationDirectory(0),
         {"-a", "src/", "DST"},
         {"d k 0755", "f k/a 0644 =a\n", "f k/extra 0644 =x\n"},
         0,
         PUSH | ROOT | AS_NOBODY | SERVED_AS_NOBODY},
        // Without -p the directory is opened to the run the same way and gets its own mode back
        // at its exit.
        {"a user's -r writes into a destination directory it may not read",
         closedDestinationDirectory(0),
         {"-r", "src/", "DST"},
         {"d k 0000", "f k/a 0644 =a\n", "f k/extra 0644 =x\n"},
         0,
         ROOT | AS_NOBODY},
        {"a user's -r writes into a destination directory it may read but not search",
         closedDestinationDirectory(0600),
         {"-r", "src/", "DST"},
         {"d k 0600", "f k/a 0644 =a\n", "f k/extra 0644 =x\n"},
         0,
         ROOT | AS_NOBODY},
        {"a user's pull with -r writes into a destination directory it may not read",
         closedDestinationDirectory(0),
         {"-r", "src/", "DST"},
         {"d k 0000", "f k/a 0644 =a\n", "f k/extra 0644 =x\n"},
         0,
         PULL | ROOT | AS_NOBODY},
        {"a push served as the user with -r writes into a destination directory it may not read",
         closedDestinationDirectory(0),
         {"-r", "src/", "DST"},
         {"d k 0000", "f k/a 0644 =a\n", "f k/extra 0644 =x\n"},
         0,
         PUSH | ROOT | AS_NOBODY | SERVED_AS_NOBODY},
        // The destination itself is taken as it stands: one its owner may not enter is not opened.
        {"a user's -r leaves a destination it may not enter as it is",
         closedDestination,
         {"-r", "src/", "DST"},
         {"f a 0644 =z\n"},
         23,
         ROOT | AS_NOBODY,
         "Permission denied"},
        {"a user's pull with -a leaves a destination it may not enter as it is",
         closedDestination,
         {"-a", "src/", "DST"},
         {"f a 0644 =z\n"},
         23,
         PULL | ROOT | AS_NOBODY,
         "Permission denied"},
        // A list's later sources write into the destination after the first source has left it:
        // a source mode that closes it is given to it when the run ends.
        {"-a --files-from writes every listed file into a new destination its source mode closes",
         closingSourceListed,
         {"-a", "--files-from=BASE/list", "src/", "DSTnew/"},
         {"d new 0555", "f new/a 0644 =a\n", "d new/sub1 0755", "f new/sub1/a 0644 =s\n"},
         0,
         ROOT | AS_NOBODY},
        {"a pull with -a --files-from writes every listed file into a new destination its source mode closes",
         closingSourceListed,
         {"-a", "--files-from=BASE/list", "src/", "DSTnew/"},
         {"d new 0555", "f new/a 0644 =a\n", "d new/sub1 0755", "f new/sub1/a 0644 =s\n"},
         0,
         PULL | ROOT | AS_NOBODY},
        {"a user's -a --delete-after deletes in a destination directory it may not read",
         closedDestinationDirectory(0),
         {"-a", "--delete-after", "src/", "DST"},
         {"d k 0755", "f k/a 0644 =a\n"},
         0,
         ROOT | AS_NOBODY},
        // A destination the user may not list cannot be compared for deletions: it is kept as a
        // directory it may not read is, the reason is said rather than only the summary line, and
        // the source arrives. Opening it to write in, which the transfer may do before the walk
        // or after, does not let the walk list it.
        {"a user's --delete into a destination it may not list says so",
         unlistableDestination,
         {"-r", "--delete", "src/", "DST"},
         unlistableDestinationKept,
         23,
         ROOT | AS_NOBODY,
         "kivsync: Permission denied\n"},
        {"a user's pull with --delete into a destination it may not list says so",
         unlistableDestination,
         {"-r", "--delete", "src/", "DST"},
         unlistableDestinationKept,
         23,
         PULL | ROOT | AS_NOBODY,
         "kivsync: Permission denied\n"},
        {"a push served as the user with --delete into a destination it may not list says so",
         unlistableDestination,
         {"-r", "--delete", "src/", "DST"},
         unlistableDestinationKept,
         23,
         PUSH | ROOT | AS_NOBODY | SERVED_AS_NOBODY,
         "kivsync: Permission denied\n"},
        {"a user's --delete keeps an extraneous directory it may not read",
         [](const Place& p) {
             Place::file(p.src + "/k/a", "a\n");
             Place::file(p.dst + "/k/extra", "x\n");
             Place::file(p.dst + "/u/y", "y\n");
             Place::directory(p.dst + "/u", 0);
         },
         {"-r", "--delete", "src/", "DST"},
         unreadableDestinationDirectoryKept,
         23,
         ROOT | AS_NOBODY,
         "kivsync: Permission denied \"u\""},
        // A listed name under a directory the user may not search is named with the directory,
        // and the rest of the list arrives.
        {"a user's --files-from goes on past a listed name it may not look at",
         [](const Place& p) {
             Place::file(p.src + "/b/y", "y\n");
             Place::file(p.src + "/h", "h\n");
             Place::directory(p.src + "/b", 0);
             Place::file(p.base + "/list", "b\nb/y\nh\n");
         },
         {"-r", "--files-from=BASE/list", "src/", "DST"},
         {"f h 0644 =h\n"},
         23,
         ROOT | AS_NOBODY,
         "Permission denied"},
        // A source directory the user may read but not search lists names none of which can be
        // looked at: it is named as denied, as one the user may not read, not left out in silence.
        {"a user's copy names a source directory it may read but not search",
         unsearchableSourceDirectory,
         {"-r", "src/", "DST"},
         unsearchableSourceDirectorySkipped,
         23,
         ROOT | AS_NOBODY,
         "/src/s\""},
        {"a user's push names a source directory it may read but not search",
         unsearchableSourceDirectory,
         {"-r", "src/", "DST"},
         unsearchableSourceDirectorySkipped,
         23,
         PUSH | ROOT | AS_NOBODY,
         "Permission denied"},
        // A source named under such a directory is named as denied; the next source arrives.
        {"a user's copy names a given source it may not look at and copies the next",
         unsearchableSourceDirectory,
         {"-r", "src/s/b", "src/a", "DST"},
         {"f a 0644 =a\n"},
         23,
         ROOT | AS_NOBODY,
         "/src/s/b\""},
        {"a user's push names a given source it may not look at and copies the next",
         unsearchableSourceDirectory,
         {"-r", "src/s/b", "src/a", "DST"},
         {"f a 0644 =a\n"},
         23,
         PUSH | ROOT | AS_NOBODY,
         "/src/s/b\""},
        // Without recursion a named directory is sent itself: what it holds need not be readable.
        {"a user's -d sends a directory it may not read as itself",
         unreadableNamedDirectory,
         {"-d", "src/x", "DST"},
         {"d x 0000"},
         0,
         ROOT | AS_NOBODY},
        {"a user's --files-from sends a listed directory it may not read as itself",
         [](const Place& p) {
             unreadableNamedDirectory(p);
             Place::file(p.base + "/list", "x\n");
         },
         {"--files-from=BASE/list", "src/", "DST"},
         {"d x 0000"},
         0,
         ROOT | AS_NOBODY},
        // A list that names nothing still needs its base: one that is not there, or that the user
        // may not search, is named and fails the run, as it does for a list that names entries.
        {"an empty --files-from list names a base that is not there", emptyListBeside,
         {"-r", "--files-from=BASE/list", "src/missing/", "DST"}, {"(no directory)"}, 23, LOCAL,
         "No such file or directory \""},
        {"a push of an empty --files-from list names a base that is not there", emptyListBeside,
         {"-r", "--files-from=BASE/list", "src/missing/", "DST"}, {"(no directory)"}, 23, PUSH,
         "No such file or directory \""},
        {"a pull of an empty --files-from list names a base that is not there", emptyListBeside,
         {"-r", "--files-from=BASE/list", "src/missing/", "DST"}, {"(no directory)"}, 23, PULL,
         "No such file or directory \""},
        // A list that cannot be read is not an empty one: a directory named as the list fails the
        // run, on either side, where it read as no entries and ended with 0.
        {"a pull whose --files-from list on the serving side is a directory fails",
         [](const Place& p) {
             Place::file(p.src + "/a", "a\n");
             Place::directory(p.area + "/lists");
         },
         {"-r", "--files-from=:lists", "src/", "DST"}, {"(no directory)"}, 255, PULL, "Application setup failed"},
        {"a user's empty --files-from list names a base it may not search",
         emptyListBesideAClosedBase,
         {"-r", "--files-from=BASE/list", "src/", "DST"}, {"(no directory)"}, 23, ROOT | AS_NOBODY,
         "Permission denied"},
        {"a user's pull of an empty --files-from list names a base it may not search",
         emptyListBesideAClosedBase,
         {"-r", "--files-from=BASE/list", "src/", "DST"}, {"(no directory)"}, 23,
         PULL | ROOT | AS_NOBODY | SERVED_AS_NOBODY,
         "Permission denied"},
        {"a user's -d names a directory it may not read when its contents are asked for",
         unreadableNamedDirectory,
         {"-d", "src/x/", "DST"},
         {"(no directory)"},
         23,
         ROOT | AS_NOBODY,
         "Permission denied"},
        // A serving side that runs as the user writes into the user's directory that it may pass
        // through and write in but not list, as a local copy does.
        {"a push served as the user fills a destination it may write in but not list",
         [](const Place& p) {
             Place::file(p.src + "/a", "a\n");
             Place::file(p.src + "/d/b", "b\n");
             Place::directory(p.dst, 0311);
         },
         {"-r", "src/", "DST"},
         {"f a 0644 =a\n", "d d 0755", "f d/b 0644 =b\n"},
         0,
         PUSH | ROOT | AS_NOBODY | SERVED_AS_NOBODY},
        {"a push served as the user makes its destination in a directory it may not list",
         [](const Place& p) {
             Place::file(p.src + "/a", "a\n");
             Place::directory(p.dst, 0311);
         },
         {"-rp", "src/", "DSTnew/"},
         {"d new 0755", "f new/a 0644 =a\n"},
         0,
         PUSH | ROOT | AS_NOBODY | SERVED_AS_NOBODY},
        {"a pull served as the user goes on past listed names it may not look at",
         [](const Place& p) {
             Place::file(p.src + "/h/z", "z\n");
             Place::file(p.src + "/h/b/s", "s\n");
             Place::file(p.src + "/x", "x\n");
             Place::directory(p.src + "/h", 0);
             Place::file(p.base + "/list", "./h/z\nx\nh/b/s\n");
         },
         {"-a", "--files-from=BASE/list", "src/", "DST"},
         {"f x 0644 =x\n"},
         23,
         PULL | ROOT | AS_NOBODY | SERVED_AS_NOBODY,
         "Permission denied"},
        {"a user's -I names a source file it may not read and copies the rest",
         unreadableSourceFile,
         {"-r", "-I", "src/", "DST"},
         unreadableSourceFileSkipped,
         23,
         ROOT | AS_NOBODY,
         "kivsync: Permission denied \"g/a\""},
        // A deletion the user may not make fails the run, and says so without -v.
        {"a deletion that fails is an error",
         extraInSomebodyElsesDirectory,
         {"-r", "--delete", "src/", "DST"},
         extraInSomebodyElsesDirectoryKept,
         23,
         ROOT | AS_NOBODY,
         "cannot delete file: d/x"},
        {"a deletion that fails in a pull is an error",
         extraInSomebodyElsesDirectory,
         {"-r", "--delete", "src/", "DST"},
         extraInSomebodyElsesDirectoryKept,
         23,
         PULL | ROOT | AS_NOBODY,
         "cannot delete file: d/x"},
        // A temporary directory outside the destination holds new files as well as replaced ones.
        {"--temp-dir outside the destination takes a new file and a replaced one",
         [](const Place& p) {
             Place::file(p.src + "/d/a", "newer\n");
             Place::file(p.src + "/d/n", "n\n");
             Place::file(p.dst + "/d/a", "old\n");
             Place::directory(p.base + "/tmpd");
         },
         {"-r", "--temp-dir=BASE/tmpd", "src/", "DST"},
         {"d d 0755", "f d/a 0644 =newer\n", "f d/n 0644 =n\n"},
         0},
        {"a push with --temp-dir outside the destination takes a new file",
         [](const Place& p) {
             Place::file(p.src + "/n", "n\n");
             Place::directory(p.area + "/tmpd");
             Place::directory(p.dst);
         },
         {"-r", "--temp-dir=../tmpd", "src/", "DST"},
         {"f n 0644 =n\n"},
         0,
         PUSH},
        // A deletion after the transfer leaves the directory the time -a gave it.
        {"-a --delete-after keeps the time of a directory it deletes from",
         extraInADirectoryWithItsTime,
         {"-a", "--delete-after", "src/", "DST"},
         extraDeletedDirectoryTimeKept,
         0,
         TIMES},
        {"a pull with -a --delete-delay keeps the time of a directory it deletes from",
         extraInADirectoryWithItsTime,
         {"-a", "--delete-delay", "src/", "DST"},
         extraDeletedDirectoryTimeKept,
         0,
         PULL | TIMES},
        {"--delete-after --backup-dir keeps the time of a directory an entry leaves",
         extraInADirectoryWithItsTime,
         {"-a", "--delete-after", "--backup-dir=BASE/bk", "src/", "DST"},
         extraDeletedDirectoryTimeKept,
         0,
         TIMES},
        {"a push with -rt --delete-after keeps the time of a directory it deletes from",
         extraInADirectoryWithItsTime,
         {"-rt", "--delete-after", "src/", "DST"},
         extraDeletedDirectoryTimeKept,
         0,
         PUSH | TIMES},
        // Its time as looked at before the file was rewritten is no longer the directory's.
        {"-a gives a directory whose file it rewrote the source's time again",
         rewrittenFileInADirectoryWithItsTime,
         {"-a", "src/", "DST"},
         {"d d 0755 t=0", "f d/a 0644 t=0 =new\n"},
         0,
         TIMES},
        {"a push with -a gives a directory whose file it rewrote the source's time again",
         rewrittenFileInADirectoryWithItsTime,
         {"-a", "src/", "DST"},
         {"d d 0755 t=0", "f d/a 0644 t=0 =new\n"},
         0,
         PUSH | TIMES},
        {"-rtp on an unchanged file",
         [](const Place& p) {
             Place::file(p.src + "/f", "same\n", 0640);
             Place::file(p.dst + "/f", "same\n", 0644);
         },
         {"-rtp", "src/", "DST"},
         {"f f 0640 =same\n"},
         0},
        {"-E on an unchanged file",
         [](const Place& p) {
             Place::file(p.src + "/f", "#!/bin/sh\n", 0755);
             Place::file(p.dst + "/f", "#!/bin/sh\n", 0644);
         },
         {"-rtE", "src/", "DST"},
         {"f f 0755 =#!/bin/sh\n"},
         0},

        // Without -p a new directory takes the set-group-ID bit of a shared parent, whatever
        // mode the source's directory has: a sticky one lost it.
        {"without -p a new directory keeps the set-group-ID bit of its parent", setGroupIdParent,
         {"-r", "src/", "DST"}, SET_GROUP_ID_PARENT_TREE, 0},
        {"without -p a new directory keeps the set-group-ID bit of its parent, pushed", setGroupIdParent,
         {"-r", "src/", "DST"}, SET_GROUP_ID_PARENT_TREE, 0, PUSH},
        {"without -p an unchanged file keeps the destination's mode, also under --chmod",
         [](const Place& p) {
             Place::file(p.src + "/f", "same\n", 0644);
             Place::file(p.dst + "/f", "same\n", 0600);
             Place::file(p.src + "/g", "same\n", 0666);
             Place::file(p.dst + "/g", "same\n", 0666);
         },
         {"-rt", "--chmod=go-w", "src/", "DST"},
         {"f f 0600 =same\n", "f g 0666 =same\n"},
         0},
        {"pushed without -p, an unchanged file keeps the serving side's mode",
         [](const Place& p) {
             Place::file(p.src + "/f", "same\n", 0644);
             Place::file(p.dst + "/f", "same\n", 0600);
         },
         {"-rt", "src/", "DST"},
         {"f f 0600 =same\n"},
         0,
         PUSH},
        {"-E on an unchanged file adds x where r is and takes every x away",
         [](const Place& p) {
             Place::file(p.src + "/f", "#!/bin/sh\n", 0755);
             Place::file(p.dst + "/f", "#!/bin/sh\n", 0600);
             Place::file(p.src + "/g", "g\n", 0644);
             Place::file(p.dst + "/g", "g\n", 0755);
         },
         {"-rtE", "src/", "DST"},
         {"f f 0700 =#!/bin/sh\n", "f g 0644 =g\n"},
         0},
        {"-E on an updated file",
         [](const Place& p) {
             Place::file(p.src + "/f", "#!/bin/sh\n", 0755, MTIME + 60);
             Place::file(p.dst + "/f", "old\n", 0640);
             Place::file(p.src + "/g", "new\n", 0644, MTIME + 60);
             Place::file(p.dst + "/g", "old\n", 0750);
         },
         {"-rtE", "src/", "DST"},
         {"f f 0750 =#!/bin/sh\n", "f g 0640 =new\n"},
         0},

        {"without -p an updated file keeps the destination's mode",
         [](const Place& p) {
             Place::file(p.src + "/f", "new\n", 0644, MTIME + 60);
             Place::file(p.src + "/g", "fresh\n", 0640);
             Place::file(p.dst + "/f", "old\n", 0600);
         },
         {"-rt", "src/", "DST"},
         {"f f 0600 =new\n", "f g 0640 =fresh\n"},
         0},

        {"set-user-id and set-group-id bits under a new owner",
         [](const Place& p) {
             Place::file(p.src + "/tool", "tool\n", 06450);
             Place::owner(p.src + "/tool", NOBODY, NOGROUP);
             ::chmod((p.src + "/tool").c_str(), 06450);
         },
         {"-a", "src/", "DST"},
         {"f tool 6450 u=65534 g=65534 =tool\n"},
         0,
         ROOT | OWNERS},

        {"--temp-dir on another file system",
         [](const Place& p) {
             plainSource(p);
             Place::file(p.src + "/tool", "tool\n", 0750);
         },
         {"-a", "--temp-dir=TMPFS", "src/", "DST"},
         {"f a 0644 =a\n", "d d 0755", "f d/b 0644 =b\n", "f tool 0750 =tool\n"},
         0,
         SECOND_FS},

        {"--delete -b where the source has a file for a directory keeps the backups, old and new",
         backupsUnderADirectoryInTheWay,
         {"-a", "--delete", "-b", "src/", "DST"},
         backupsUnderADirectoryInTheWayKept,
         23,
         REPEATED},
        {"--delete where the source has a file for a directory reports no failed deletion",
         [](const Place& p) {
             Place::file(p.src + "/w", "f\n");
             Place::file(p.dst + "/w/n", "n\n");
             Place::file(p.dst + "/w/sub/t", "t\n");
         },
         {"-av", "--delete", "src/", "DST"},
         {"f w 0644 =f\n"},
         0,
         LOCAL,
         "!cannot delete"},
        {"--delete-before -b backs up the entries of a directory in the way once",
         backupsUnderADirectoryInTheWay,
         {"-a", "--delete-before", "-b", "src/", "DST"},
         backupsUnderADirectoryInTheWayKept,
         23},

        {"a destination named as a directory that is a file stays and the run fails",
         [](const Place& p) {
             Place::file(p.src + "/a", "a\n");
             Place::file(p.dst + "/f", "precious\n");
         },
         {"-a", "src/", "DSTf/"},
         {"f f 0644 =precious\n"},
         23,
         REPEATED,
         "File is not directory"},
        {"a pushed destination named as a directory that is a file stays",
         [](const Place& p) {
             Place::file(p.src + "/a", "a\n");
             Place::file(p.dst + "/f", "precious\n");
         },
         {"-a", "src/", "DSTf/"},
         {"f f 0644 =precious\n"},
         23,
         PUSH | REPEATED,
         "File is not directory"},

        {"a user's file shaped like a temporary name of a copied file stays",
         [](const Place& p) {
             Place::file(p.src + "/notes", "new text\n");
             Place::file(p.dst + "/notes", "old\n");
             Place::file(p.dst + "/.notes.backup", "mine\n");
             Place::file(p.dst + "/.notes.aBcDeF", "mine too\n");
         },
         {"-a", "src/", "DST"},
         {"f .notes.aBcDeF 0644 =mine too\n", "f .notes.backup 0644 =mine\n", "f notes 0644 =new text\n"},
         0},

        {"--delete keeps what lies in an excluded directory",
         excludedDirectoryInTheDestination,
         {"-a", "--delete", "--exclude=e/", "--filter=P k/", "src/", "DST"},
         excludedDirectoryKept,
         0},
        {"a push with --delete keeps what lies in an excluded directory",
         excludedDirectoryInTheDestination,
         {"-a", "--delete", "--exclude=e/", "--filter=P k/", "src/", "DST"},
         excludedDirectoryKept,
         0,
         PUSH},

        // An empty directory where the backup goes is what an earlier run left there: it gives way.
        {"-b where the backup name is an empty directory puts the backup in its place",
         [](const Place& p) {
             Place::file(p.src + "/a", "new text\n");
             Place::file(p.dst + "/a", "old\n");
             fs::create_directories(p.dst + "/a~");
         },
         {"-a", "-b", "src/", "DST"},
         {"f a 0644 =new text\n", "f a~ 0644 =old\n"},
         0},
        // One that holds entries stays, and is named with the reason.
        {"-b where the backup name is a directory with entries fails the file and keeps it",
         [](const Place& p) {
             Place::file(p.src + "/a", "new text\n");
             Place::file(p.dst + "/a", "old\n");
             Place::file(p.dst + "/a~/kept", "k\n");
         },
         {"-a", "-b", "src/", "DST"},
         {"f a 0644 =old\n", "d a~ 0755", "f a~/kept 0644 =k\n"},
         23,
         LOCAL,
         "a~\": Directory not empty"},

        {"--backup-dir --delete moves a directory in the way into the backup and puts the file there",
         [](const Place& p) {
             Place::file(p.src + "/w", "f\n");
             Place::file(p.dst + "/w/n", "n\n");
             Place::file(p.dst + "/w/s/q", "q\n");
         },
         {"-a", "-b", "--backup-dir=bk", "--delete", "src/", "DST"},
         {"d bk 0755", "d bk/w 0755", "f bk/w/n 0644 =n\n", "d bk/w/s 0755", "f bk/w/s/q 0644 =q\n",
          "f w 0644 =f\n"},
         0,
         REPEATED},
        // A file written in place after its backup keeps the old file's permissions.
        {"--inplace -b keeps a private file private, copied locally", privateFileReplaced,
         {"-r", "--inplace", "-b", "src/", "DST"}, {"f y 0600 =newer\n", "f y~ 0600 =old\n"}, 0},
        {"--inplace -b keeps a private file private, pushed", privateFileReplaced,
         {"-r", "--inplace", "-b", "src/", "DST"}, {"f y 0600 =newer\n", "f y~ 0600 =old\n"}, 0, PUSH},
        {"--inplace --backup-dir keeps a private file private, copied locally", privateFileReplaced,
         {"-r", "--inplace", "--backup-dir=bk", "src/", "DST"},
         {"d bk 0755", "f bk/y 0600 =old\n", "f y 0600 =newer\n"}, 0},
        // A link or FIFO listed as "./name" is made in a destination the run has yet to make.
        {"--no-implied-dirs makes a link listed as ./name in a new destination", linkAndFifoListedWithDot,
         {"-a", "--no-implied-dirs", "--files-from=BASE/list", "src/", "DST"}, {"l l -> f", "p p 0644"}, 0},
        {"a push with --no-implied-dirs makes a link listed as ./name in a new destination", linkAndFifoListedWithDot,
         {"-a", "--no-implied-dirs", "--files-from=BASE/list", "src/", "DST"}, {"l l -> f", "p p 0644"}, 0, PUSH},
        // Two sources or a list of two cannot go into a file: refused with the reason, the file kept.
        {"two sources into a file are refused, copied locally", twoFilesAndAFileInTheWay,
         {"-r", "src/f", "src/g", "DSTx"}, {"f x 0644 =in the way\n"}, 23, LOCAL, "Destination is not directory"},
        {"two sources into a file are refused, pushed", twoFilesAndAFileInTheWay,
         {"-r", "src/f", "src/g", "DSTx"}, {"f x 0644 =in the way\n"}, 23, PUSH, "Destination is not directory"},
        {"two sources into a file are refused, pulled", twoFilesAndAFileInTheWay,
         {"-r", "src/f", "src/g", "DSTx"}, {"f x 0644 =in the way\n"}, 23, PULL, "Destination is not directory"},
        {"a list of two into a file is refused", twoFilesAndAFileInTheWay,
         {"-r", "--files-from=BASE/list", "src/", "DSTx"}, {"f x 0644 =in the way\n"}, 23, LOCAL,
         "Destination is not directory"},
        // A lone source that is not copied leaves a file named as the destination as it is: the
        // look below that file finds nothing, not a failure of the run.
        {"a link without -l named into a file is passed over and the file stays", aLinkSourceAndAFileInTheWay,
         {"src/l", "DSTx"}, {"f x 0644 =in the way\n"}, 0, LOCAL, "!failure"},
        {"a push of a link without -l into a file passes it over", aLinkSourceAndAFileInTheWay,
         {"src/l", "DSTx"}, {"f x 0644 =in the way\n"}, 0, PUSH, "!failure"},
        {"a pull of a link without -l into a file passes it over", aLinkSourceAndAFileInTheWay,
         {"src/l", "DSTx"}, {"f x 0644 =in the way\n"}, 0, PULL, "!failure"},
        {"-L naming a link that leads nowhere into a file names the link", aLinkSourceAndAFileInTheWay,
         {"-L", "src/dead", "DSTx"}, {"f x 0644 =in the way\n"}, 23, LOCAL, "No such file or directory"},
        {"-l naming a link into a file replaces the file", aLinkSourceAndAFileInTheWay,
         {"-l", "src/l", "DSTx"}, {"l x -> f"}, 0, LOCAL},
        // An empty directory named under -R or in a list comes with the directories that lead to it,
        // with their modes and times: the peer made them with its own, opening a private one.
        {"-R naming an empty directory keeps the mode and time of the directories above it", emptyDirectoryInAPrivateOne,
         {"-a", "-R", "src/./p/e", "DST"}, {"d p 0700 t=0", "d p/e 0755 t=0"}, 0, TIMES},
        {"a push with -R naming an empty directory keeps the directories above it", emptyDirectoryInAPrivateOne,
         {"-a", "-R", "src/./p/e", "DST"}, {"d p 0700 t=0", "d p/e 0755 t=0"}, 0, PUSH | TIMES},
        {"a pull with -R naming an empty directory keeps the directories above it", emptyDirectoryInAPrivateOne,
         {"-a", "-R", "src/./p/e", "DST"}, {"d p 0700 t=0", "d p/e 0755 t=0"}, 0, PULL | TIMES},
        {"--files-from naming an empty directory keeps the directories above it", emptyDirectoryInAPrivateOne,
         {"-a", "--files-from=BASE/list", "src/", "DST"}, {"d p 0700 t=0", "d p/e 0755 t=0"}, 0, TIMES},
        // A link named as a source travels as its text when the run keeps links; followed, what it
        // leads to is judged, and outside the area it is refused.
        {"a pull sends links named as sources as links, wherever they lead", linksLeadingOutOfTheArea,
         {"-a", "src/out", "src/up", "DST"}, {"l out -> /etc/hostname", "l up -> ../../../elsewhere"}, 0, PULL},
        {"a pull refuses a link named as a source that -L would follow out of the area", linksLeadingOutOfTheArea,
         {"-aL", "src/out", "DST"}, {"(no directory)"}, 23, PULL, "Permission denied out of server document area"},
        {"a pull refuses a link named with a trailing / that leads out of the area", linksLeadingOutOfTheArea,
         {"-a", "src/out/", "DST"}, {"(no directory)"}, 23, PULL, "Permission denied out of server document area"},
        // A file --inplace finds unchanged keeps its time: dated now, the next run sent it again.
        {"--inplace leaves the time of a file it keeps alone, copied locally", unchangedFileWithOtherMode,
         {"-r", "--inplace", "src/", "DST"}, {"f a 0600 t=0 =same\n"}, 0, TIMES},
        {"--inplace leaves the time of a file it keeps alone, pushed", unchangedFileWithOtherMode,
         {"-r", "--inplace", "src/", "DST"}, {"f a 0600 t=0 =same\n"}, 0, PUSH | TIMES},
        {"--inplace --backup-dir leaves the time of a file it keeps alone", unchangedFileWithOtherMode,
         {"-r", "--inplace", "--backup-dir=bk", "src/", "DST"}, {"f a 0600 t=0 =same\n"}, 0, TIMES},
        // What a private directory held stays private in the backup directory.
        {"--backup-dir makes a private directory's mirror private, copied locally", privateDirectoryReplaced,
         {"-a", "-b", "--backup-dir=bk", "src/", "DST"}, PRIVATE_DIRECTORY_BACKED_UP, 0},
        {"--backup-dir makes a private directory's mirror private, pushed", privateDirectoryReplaced,
         {"-a", "-b", "--backup-dir=bk", "src/", "DST"}, PRIVATE_DIRECTORY_BACKED_UP, 0, PUSH},
        // A backup directory asks for backups by itself.
        {"--backup-dir without -b keeps the replaced and the deleted file in the backup directory",
         replacedAndExtraFile,
         {"-a", "--backup-dir=bk", "--delete", "src/", "DST"},
         replacedAndExtraFileBackedUp,
         0},
        {"a push with --backup-dir without -b keeps the replaced and the deleted file",
         replacedAndExtraFile,
         {"-a", "--backup-dir=bk", "--delete", "src/", "DST"},
         replacedAndExtraFileBackedUp,
         0,
         PUSH},
        // The destination named is never replaced, an empty source's directory included.
        {"a link that leads nowhere named as the destination directory stays", danglingLinkNamedAsDestination,
         {"-r", "src/empty/", "DSTdlink/"}, {"l dlink -> nowhere"}, 23, LOCAL,
         "File is not directory \".\": File exists"},
        {"a link that leads nowhere named as the destination directory stays, pushed", danglingLinkNamedAsDestination,
         {"-r", "src/empty/", "DSTdlink/"}, {"l dlink -> nowhere"}, 23, PUSH, "File is not directory \".\""},
        // No backup is written over one the run did not make: an earlier run's is extraneous and
        // backed up first, whichever of the walk and the transfer comes to it first.
        {"--delete -b --backup-dir inside the destination keeps every earlier backup", earlierBackupsInside,
         {"-a", "--delete", "-b", "--backup-dir=bk", "src/", "DST"}, EARLIER_BACKUPS_KEPT, 0, REPEATED},
        {"--delete -b --backup-dir inside the destination keeps every earlier backup, pushed", earlierBackupsInside,
         {"-a", "--delete", "-b", "--backup-dir=bk", "src/", "DST"}, EARLIER_BACKUPS_KEPT, 0, PUSH | REPEATED},
        {"--delete-after --backup-dir inside the destination keeps every earlier backup", earlierBackupsInside,
         {"-a", "--delete-after", "--backup-dir=bk", "src/", "DST"}, EARLIER_BACKUPS_KEPT, 0},
        // However the backup directory is spelled, it is the one inside the destination.
        {"--backup-dir=bk/. inside the destination keeps every earlier backup", earlierBackupsInside,
         {"-a", "--delete-after", "--backup-dir=bk/.", "src/", "DST"}, EARLIER_BACKUPS_KEPT, 0},
        {"--backup-dir=./bk/. inside the destination keeps every earlier backup", earlierBackupsInside,
         {"-a", "--delete-after", "--backup-dir=./bk/.", "src/", "DST"}, EARLIER_BACKUPS_KEPT, 0},
        {"--backup-dir=bk/../bk inside the destination keeps every earlier backup", earlierBackupsInside,
         {"-a", "--delete-after", "--backup-dir=bk/../bk", "src/", "DST"}, EARLIER_BACKUPS_KEPT, 0},
        {"--backup-dir=../dst/bk inside the destination keeps every earlier backup", earlierBackupsInside,
         {"-a", "--delete-after", "--backup-dir=../dst/bk", "src/", "DST"}, EARLIER_BACKUPS_KEPT, 0},
        {"--backup-dir with a doubled separator keeps every earlier backup", earlierBackupsInside,
         {"-a", "--delete-after", "--backup-dir=BASE/dst//bk", "src/", "DST"}, EARLIER_BACKUPS_KEPT, 0},
        {"--backup-dir through a link to the destination keeps every earlier backup",
         earlierBackupsInsideAndALinkToTheDestination,
         {"-a", "--delete-after", "--backup-dir=BASE/dl/bk", "src/", "DST"}, EARLIER_BACKUPS_KEPT, 0},
        {"--backup-dir=bk/. inside the destination keeps every earlier backup, pushed", earlierBackupsInside,
         {"-a", "--delete-after", "--backup-dir=bk/.", "src/", "DST"}, EARLIER_BACKUPS_KEPT, 0, PUSH},
        {"--backup-dir=bk/../bk inside the destination keeps every earlier backup, pulled", earlierBackupsInside,
         {"-a", "--delete-after", "--backup-dir=bk/../bk", "src/", "DST"}, EARLIER_BACKUPS_KEPT, 0, PULL},
        // A backup never replaces an entry of the source's backup directory this run made or kept.
        {"-b --delete keeps the source's own entry in the backup directory", sourceHoldsTheBackupDirectory,
         {"-a", "-b", "--backup-dir=bk", "--delete", "src/", "DST"}, SOURCE_BACKUP_DIRECTORY_KEPT, 0},
        {"-b --delete keeps the source's own entry in the backup directory, pushed", sourceHoldsTheBackupDirectory,
         {"-a", "-b", "--backup-dir=bk", "--delete", "src/", "DST"}, SOURCE_BACKUP_DIRECTORY_KEPT, 0, PUSH},
        {"-b --delete keeps the source's own entry in the backup directory, pulled", sourceHoldsTheBackupDirectory,
         {"-a", "-b", "--backup-dir=bk", "--delete", "src/", "DST"}, SOURCE_BACKUP_DIRECTORY_KEPT, 0, PULL},
        {"-b --delete-after keeps the source's own entry in the backup directory", sourceHoldsTheBackupDirectory,
         {"-a", "-b", "--backup-dir=bk", "--delete-after", "src/", "DST"}, SOURCE_BACKUP_DIRECTORY_KEPT, 0},
        {"-b keeps the source's own entry in the backup directory", sourceHoldsTheBackupDirectory,
         {"-a", "-b", "--backup-dir=bk", "src/", "DST"},
         {"d bk 0755", "d bk/bk 0755", "d bk/bk/bk 0755", "f bk/bk/bk/x 0644 =oldest\n", "f bk/bk/x 0644 =old\n",
          "f bk/x 0644 =src-bk-x\n", "f x 0644 =newest\n"},
         0},
        {"-b keeps the source's own entry in the backup directory, pushed", sourceHoldsTheBackupDirectory,
         {"-a", "-b", "--backup-dir=bk", "src/", "DST"},
         {"d bk 0755", "d bk/bk 0755", "d bk/bk/bk 0755", "f bk/bk/bk/x 0644 =oldest\n", "f bk/bk/x 0644 =old\n",
          "f bk/x 0644 =src-bk-x\n", "f x 0644 =newest\n"},
         0, PUSH},
        // An earlier backup of any kind goes one level down before the new one takes its place.
        {"--delete -b moves an earlier backup that is a directory down a level", earlierBackupOfAnotherKind,
         {"-a", "-b", "--backup-dir=bk", "--delete", "src/", "DST"}, EARLIER_BACKUP_OF_ANOTHER_KIND_KEPT, 0},
        {"--delete-after -b moves an earlier backup that is a directory down a level", earlierBackupOfAnotherKind,
         {"-a", "-b", "--backup-dir=bk", "--delete-after", "src/", "DST"}, EARLIER_BACKUP_OF_ANOTHER_KIND_KEPT, 0},
        {"--delete -b moves an earlier backup that is a directory down a level, pushed", earlierBackupOfAnotherKind,
         {"-a", "-b", "--backup-dir=bk", "--delete", "src/", "DST"}, EARLIER_BACKUP_OF_ANOTHER_KIND_KEPT, 0, PUSH},
        {"--delete -b moves an earlier backup that is a directory down a level, pulled", earlierBackupOfAnotherKind,
         {"-a", "-b", "--backup-dir=bk", "--delete", "src/", "DST"}, EARLIER_BACKUP_OF_ANOTHER_KIND_KEPT, 0, PULL},
        // A time the window takes as the source's stays: a later run without the window copies the file.
        {"--modify-window leaves a time it took as equal, copied locally", timesWithinAWindow,
         {"-a", "--modify-window=1", "src/", "DST"}, {"f f 0644 t=1 =bbbb\n"}, 0, TIMES},
        {"--modify-window leaves a time it took as equal, pushed", timesWithinAWindow,
         {"-a", "--modify-window=1", "src/", "DST"}, {"f f 0644 t=1 =bbbb\n"}, 0, PUSH | TIMES},
        {"--modify-window leaves a time it took as equal, pulled", timesWithinAWindow,
         {"-a", "--modify-window=1", "src/", "DST"}, {"f f 0644 t=1 =bbbb\n"}, 0, PULL | TIMES},

        {"a pushed --delete keeps a destination name the transfer cannot carry and copies the rest",
         untravelledNameInTheDestination,
         {"-a", "--delete", "src/", "DST"},
         untravelledNameKept,
         23,
         PUSH},
        {"a pulled --delete keeps a destination name the transfer cannot carry and copies the rest",
         untravelledNameInTheDestination,
         {"-a", "--delete", "src/", "DST"},
         untravelledNameKept,
         23,
         PULL},

        {"-n over a named pipe writes nothing and succeeds",
         [](const Place& p) {
             Place::file(p.src + "/a", "a\n");
             ASSERT_EQ(::mkfifo((p.src + "/pipe").c_str(), 0644), 0);
             Place::file(p.dst + "/a", "old\n");
         },
         {"-an", "src/", "DST"},
         {"f a 0644 =old\n"},
         0},

        {"a link in the destination where the source has a directory",
         [](const Place& p) {
             Place::file(p.src + "/d/x", "x\n");
             Place::file(p.src + "/d/y", "y\n");
             Place::file(p.src + "/d/z", "z\n");
             Place::file(p.base + "/elsewhere/e", "e\n");
             Place::link("../elsewhere", p.dst + "/d");
         },
         {"-a", "src/", "DST"},
         {"d d 0755", "f d/x 0644 =x\n", "f d/y 0644 =y\n", "f d/z 0644 =z\n"},
         0,
         REPEATED},

        {"the same source named twice",
         [](const Place& p) {
             plainSource(p);
             Place::link("a", p.src + "/l");
         },
         {"-a", "src/", "src/", "DST"},
         {"f a 0644 =a\n", "d d 0755", "f d/b 0644 =b\n", "l l -> a"},
         0},
        {"two sources with one name: the first wins",
         [](const Place& p) {
             Place::file(p.src + "/a", "first\n");
             Place::file(p.src + "/d/b", "b\n");
             Place::file(p.base + "/other/a", "second\n");
             Place::file(p.base + "/other/d", "a file where the first source has a directory\n");
             Place::file(p.base + "/other/c", "c\n");
         },
         {"-a", "src/", "other/", "DST"},
         {"f a 0644 =first\n", "f c 0644 =c\n", "d d 0755", "f d/b 0644 =b\n"},
         0},

        {"--safe-links follows the links a target passes through",
         [](const Place& p) {
             Place::file(p.src + "/top", "top\n");
             Place::file(p.base + "/outside.txt", "secret\n");
             Place::link(".", p.src + "/x");
             Place::link("x/x/x/../../../outside.txt", p.src + "/evil");
             Place::link("x/x/top", p.src + "/fine");
             Place::link("../outside.txt", p.src + "/plain");
         },
         {"-a", "--safe-links", "src/", "DST"},
         {"l fine -> x/x/top", "f top 0644 =top\n", "l x -> ."},
         0},

        {"--files-from with an anchor at the end of an entry",
         [](const Place& p) {
             Place::file(p.src + "/top/g", "g\n");
             Place::file(p.src + "/top/sub/f", "f\n");
             Place::file(p.base + "/list", "top/./\n");
         },
         {"-a", "-r", "--files-from=BASE/list", "src/", "DST"},
         {"f g 0644 =g\n", "d sub 0755", "f sub/f 0644 =f\n"},
         0},

        {"-0 --files-from reads every entry of a NUL-separated list",
         [](const Place& p) {
             Place::file(p.src + "/a", "a\n");
             Place::file(p.src + "/d/b", "b\n");
             Place::file(p.src + "/left-out", "l\n");
             Place::file(p.base + "/list", std::string("a\0d/b\0", 6));
         },
         {"-a", "-0", "--files-from=BASE/list", "src/", "DST"},
         {"f a 0644 =a\n", "d d 0755", "f d/b 0644 =b\n"},
         0},

        {"--max-size leaves the big file out and succeeds",
         [](const Place& p) {
             Place::file(p.src + "/small", "small\n");
             Place::file(p.src + "/big", std::string(100, 'b'));
         },
         {"-a", "--max-size=50", "src/", "DST"},
         {"f small 0644 =small\n"},
         0,
         LOCAL,
         "",
         "REASON AFFF"},
        {"--min-size leaves the small file out and succeeds",
         [](const Place& p) {
             Place::file(p.src + "/small", "small\n");
             Place::file(p.src + "/big", std::string(100, 'b'));
         },
         {"-a", "--min-size=50", "src/", "DST"},
         {"f big 0644 =" + std::string(100, 'b')},
         0,
         LOCAL,
         "",
         "REASON AFFF"},

        {"--stats of a push counts regular files and directories apart",
         [](const Place& p) {
             plainSource(p);
             Place::link("a", p.src + "/l");
         },
         {"-a", "--stats", "src/", "DST"},
         {"f a 0644 =a\n", "d d 0755", "f d/b 0644 =b\n", "l l -> a"},
         0,
         PUSH,
         "Number of created files: 4 (reg: 2, dir: 2)"},

        {"links left out without --links are named",
         [](const Place& p) {
             plainSource(p);
             Place::link("a", p.src + "/l");
             Place::link("d", p.src + "/dl");
         },
         {"-r", "--info=skip", "src/", "DST"},
         {"f a 0644 =a\n", "d d 0755", "f d/b 0644 =b\n"},
         0,
         LOCAL,
         "skipping non-regular file \"dl\""},
        {"-f with the _ separator",
         [](const Place& p) {
             Place::file(p.src + "/foo/too/x", "x\n");
             Place::file(p.src + "/foo/keep", "keep\n");
         },
         {"-a", "-f", "-_foo/too/", "src/", "DST"},
         {"d foo 0755", "f foo/keep 0644 =keep\n"},
         0},

        {"--stats on a local copy prints the summary a push prints",
         plainSource,
         {"-a", "--stats", "src/", "DST"},
         {"f a 0644 =a\n", "d d 0755", "f d/b 0644 =b\n"},
         0,
         LOCAL,
         "Number of created files: 4 (reg: 2, dir: 2)"},
        {"--progress on a local copy prints the progress line",
         plainSource,
         {"-a", "--progress", "src/", "DST"},
         {"f a 0644 =a\n", "d d 0755", "f d/b 0644 =b\n"},
         0,
         LOCAL,
         " 100% "},
        {"-n marks the summary of a trial run",
         plainSource,
         {"-a", "-n", "-v", "src/", "DST"},
         {"(no directory)"},
         0,
         LOCAL,
         " (DRY RUN)"},

        // Listed in name order whatever order the directory keeps (created here out of order),
        // directories with their "/", the directory made for the destination as "./".
        {"-v lists directories and sorts by name",
         unsortedSource,
         {"-av", "src/", "DST"},
         UNSORTED_TREE,
         0,
         LOCAL,
         "./\na/\na/x\nb/\nb/sub/\nb/sub/f\nc\nd\n"},
        {"-i itemizes new directories",
         unsortedSource,
         {"-ai", "src/", "DST"},
         UNSORTED_TREE,
         0,
         LOCAL,
         "cd+++++++++ ./\ncd+++++++++ a/\n<f+++++++++ a/x\ncd+++++++++ b/\ncd+++++++++ b/sub/\n"
         "<f+++++++++ b/sub/f\n<f+++++++++ c\n<f+++++++++ d\n"},
        {"-v of a push lists directories and sorts by name",
         unsortedSource,
         {"-av", "src/", "DST"},
         UNSORTED_TREE,
         0,
         PUSH,
         "./\na/\na/x\nb/\nb/sub/\nb/sub/f\nc\nd\n"},
        // A pull goes into a destination that is there already: only what it makes is listed.
        {"-v of a pull lists directories and sorts by name",
         [](const Place& p) {
             unsortedSource(p);
             fs::create_directories(p.dst);
         },
         {"-av", "src/", "DST"},
         UNSORTED_TREE,
         0,
         PULL,
         "a/\na/x\nb/\nb/sub/\nb/sub/f\nc\nd\n"},

        // -m makes a directory before it knows whether anything lands in it: what stood in its way
        // comes back when the directory is pruned, and goes only when the directory stays.
        {"-m keeps a file where a directory of excluded files would have been",
         [](const Place& p) {
             Place::file(p.src + "/w/t", "t\n");
             Place::file(p.dst + "/w", "keep\n");
         },
         {"-a", "-m", "--exclude=t", "src/", "DST"},
         {"f w 0644 =keep\n"},
         0},
        {"-m into the serving side keeps a link where a directory of excluded files would have been",
         [](const Place& p) {
             Place::file(p.src + "/w/t", "t\n");
             Place::file(p.dst + "/keep", "keep\n");
             Place::link("keep", p.dst + "/w");
         },
         {"-a", "-m", "--exclude=t", "src/", "DST"},
         {"f keep 0644 =keep\n", "l w -> keep"},
         0,
         PUSH},
        {"-m keeps a file of the longest name where a directory of excluded files would have been",
         [](const Place& p) {
             Place::file(p.src + "/" + std::string(255, 'w') + "/t", "t\n");
             Place::file(p.dst + "/" + std::string(255, 'w'), "keep\n");
         },
         {"-a", "-m", "--exclude=t", "src/", "DST"},
         {"f " + std::string(255, 'w') + " 0644 =keep\n"},
         0},
        {"-m replaces a file in the way of a directory that receives a file",
         [](const Place& p) {
             Place::file(p.src + "/w/t", "t\n");
             Place::file(p.src + "/w/u", "u\n");
             Place::file(p.dst + "/w", "old\n");
         },
         {"-a", "-m", "--exclude=t", "src/", "DST"},
         {"d w 0755", "f w/u 0644 =u\n"},
         0},
        {"-m with --delete removes a file where a pruned directory would have been",
         [](const Place& p) {
             Place::file(p.src + "/w/t", "t\n");
             Place::file(p.src + "/a", "a\n");
             Place::file(p.dst + "/w", "old\n");
         },
         {"-a", "-m", "--delete", "--exclude=t", "src/", "DST"},
         {"f a 0644 =a\n"},
         0},
        // A directory -m prunes gives its mode and time to nothing: not to the file that stood in
        // its way and is back, nor to the name of one it never made.
        {"-m leaves the file where a pruned directory would have been as it was", fileWherePrunedDirectoryWas,
         {"-a", "-m", "--exclude=*.log", "src/", "DST"}, FILE_WHERE_PRUNED_DIRECTORY_WAS, 0, TIMES},
        {"-rt -m leaves the file where a pruned directory would have been as it was", fileWherePrunedDirectoryWas,
         {"-rt", "-m", "--exclude=*.log", "src/", "DST"}, FILE_WHERE_PRUNED_DIRECTORY_WAS, 0, TIMES},
        {"a push with -m leaves the file where a pruned directory would have been as it was",
         fileWherePrunedDirectoryWas, {"-a", "-m", "--exclude=*.log", "src/", "DST"}, FILE_WHERE_PRUNED_DIRECTORY_WAS,
         0, PUSH | TIMES},
        {"a pull with -m leaves the file where a pruned directory would have been as it was",
         fileWherePrunedDirectoryWas, {"-a", "-m", "--exclude=*.log", "src/", "DST"}, FILE_WHERE_PRUNED_DIRECTORY_WAS,
         0, PULL | TIMES},
        {"-m leaves an existing directory it prunes as it was", existingDirectoriesOneToPrune,
         {"-a", "-m", "--exclude=*.log", "src/", "DST"}, EXISTING_DIRECTORY_PRUNED, 0, TIMES},
        {"-m leaves an existing directory it prunes with its owner",
         [](const Place& p) {
             existingDirectoriesOneToPrune(p);
             for (const char* d : {"/b4", "/c4"}) Place::owner(p.dst + d, NOBODY, NOGROUP);
         },
         {"-a", "-m", "--exclude=*.log", "src/", "DST"},
         {"d b4 0700 u=65534 g=65534 t=100", "d c4 0755 u=0 g=0 t=-100", "f c4/k 0644 u=0 g=0 t=0 =y\n"}, 0,
         ROOT | OWNERS | TIMES},
        {"-rt -m leaves an existing directory it prunes as it was", existingDirectoriesOneToPrune,
         {"-rt", "-m", "--exclude=*.log", "src/", "DST"},
         {"d b4 0700 t=100", "d c4 0700 t=-100", "f c4/k 0644 t=0 =y\n"}, 0, TIMES},
        {"a push with -m leaves an existing directory it prunes as it was", existingDirectoriesOneToPrune,
         {"-a", "-m", "--exclude=*.log", "src/", "DST"}, EXISTING_DIRECTORY_PRUNED, 0, PUSH | TIMES},
        {"a pull with -m leaves an existing directory it prunes as it was", existingDirectoriesOneToPrune,
         {"-a", "-m", "--exclude=*.log", "src/", "DST"}, EXISTING_DIRECTORY_PRUNED, 0, PULL | TIMES},
        {"-m says nothing of the directories it prunes", nestedEmptyDirectoriesAndAFile, {"-a", "-m", "src/", "DST"},
         {"f keep 0644 =f\n"}, 0, LOCAL, "!cannot modify file attribute"},
        {"a pull with -m says nothing of the directories it prunes", nestedEmptyDirectoriesAndAFile,
         {"-a", "-m", "src/", "DST"}, {"f keep 0644 =f\n"}, 0, PULL, "!cannot modify file attribute"},
        {"--existing says nothing of the directory it does not make", newDirectoryBelowAnExistingOne,
         {"-a", "--existing", "src/", "DST"}, {"d d1 0755"}, 0, LOCAL, "!cannot modify file attribute"},
        {"a pull with --existing says nothing of the directory it does not make", newDirectoryBelowAnExistingOne,
         {"-a", "--existing", "src/", "DST"}, {"d d1 0755"}, 0, PULL, "!cannot modify file attribute"},

        // --ignore-existing leaves existing files alone, not directories: an empty one takes the
        // source's mode, owner and time, as one with entries does.
        {"--ignore-existing gives an existing empty directory the source's attributes",
         emptyDirectoryOverAnOlderOne,
         {"-a", "--ignore-existing", "src/", "DST"},
         emptyDirectoryAttributesTaken,
         0,
         ROOT | OWNERS | TIMES},
        {"a push with --ignore-existing gives an existing empty directory the source's attributes",
         emptyDirectoryOverAnOlderOne,
         {"-a", "--ignore-existing", "src/", "DST"},
         emptyDirectoryAttributesTaken,
         0,
         PUSH | ROOT | OWNERS | TIMES},
        {"a pull with --ignore-existing gives an existing empty directory the source's attributes",
         emptyDirectoryOverAnOlderOne,
         {"-a", "--ignore-existing", "src/", "DST"},
         emptyDirectoryAttributesTaken,
         0,
         PULL | ROOT | OWNERS | TIMES},
        // A directory where the source has a file is that file's to replace: --delete leaves what is
        // in it when the file is skipped.
        {"--delete with --ignore-existing keeps what is in a directory the source has as a file",
         [](const Place& p) {
             Place::file(p.src + "/t", "src\n");
             Place::file(p.dst + "/t/k", "keep\n");
         },
         {"-a", "--delete", "--ignore-existing", "src/", "DST"},
         {"d t 0755", "f t/k 0644 =keep\n"},
         0},
        {"--delete with --max-size, pushed, keeps what is in a directory the source has as a file",
         [](const Place& p) {
             Place::file(p.src + "/t", "source\n");
             Place::file(p.dst + "/t/k", "keep\n");
         },
         {"-a", "--delete", "--max-size=1", "src/", "DST"},
         {"d t 0755", "f t/k 0644 =keep\n"},
         0,
         PUSH},
        {"--delete with --ignore-existing, pulled, keeps what is in a directory the source has as a link",
         [](const Place& p) {
             Place::link("elsewhere", p.src + "/t");
             Place::file(p.dst + "/t/k", "keep\n");
         },
         {"-a", "--delete", "--ignore-existing", "src/", "DST"},
         {"d t 0755", "f t/k 0644 =keep\n"},
         0,
         PULL},
        {"--delete with -L and --ignore-existing, pulled, keeps what is in a directory the source has as a file",
         [](const Place& p) {
             Place::file(p.src + "/t", "src\n");
             Place::file(p.dst + "/t/k", "keep\n");
             Place::file(p.dst + "/gone/x", "x\n");
         },
         {"-aL", "--delete", "--ignore-existing", "src/", "DST"},
         {"d t 0755", "f t/k 0644 =keep\n"},
         0,
         PULL},
        {"--delete replaces a directory the source has as a file",
         [](const Place& p) {
             Place::file(p.src + "/t", "src\n");
             Place::file(p.dst + "/t/k", "keep\n");
         },
         {"-a", "--delete", "src/", "DST"},
         {"f t 0644 =src\n"},
         0},

        {"--delete into the serving side removes a link that points out of the area",
         [](const Place& p) {
             plainSource(p);
             Place::file(p.base + "/outside/secret", "secret\n");
             Place::file(p.dst + "/a", "a\n");
             Place::link(p.base + "/outside/secret", p.dst + "/bad");
             Place::link(p.base + "/outside", p.dst + "/baddir");
         },
         {"-a", "--delete", "src/", "DST"},
         {"f a 0644 =a\n", "d d 0755", "f d/b 0644 =b\n"},
         0,
         PUSH},

        // The refusal to write through a destination link comes after the filter: what is left
        // out is not an error.
        {"an excluded directory where the destination has a link is left out without an error",
         linkedAwayBelowA,
         {"-a", "--exclude=b", "src/", "DST"},
         {"d a 0755", "l a/b -> ../../elsewhere", "f a/f1 0644 =1\n"},
         0,
         LOCAL,
         "!Permission denied"},
        {"an excluded file below a kept destination link is left out, the others below it refused",
         linkedAwayBelowA,
         {"-aK", "--exclude=f2", "src/", "DST"},
         {"d a 0755", "l a/b -> ../../elsewhere", "f a/f1 0644 =1\n"},
         23,
         LOCAL,
         "!\"a/b/f2\""},
        {"an excluded directory where the serving side has a link is left out without an error",
         [](const Place& p) {
             Place::file(p.src + "/a/f1", "1\n");
             Place::file(p.src + "/a/b/f2", "2\n");
             Place::file(p.area + "/elsewhere/e", "e\n");
             Place::link("../../elsewhere", p.dst + "/a/b");
         },
         {"-a", "--delete", "--exclude=b", "src/", "DST"},
         {"d a 0755", "l a/b -> ../../elsewhere", "f a/f1 0644 =1\n"},
         0,
         PUSH,
         "!Permission denied"},

        // A source entry that replaces a destination directory empties it only of what the
        // filter does not keep: an excluded or protected entry stays, and so does the directory.
        {"--delete keeps what the filter excludes in a directory a source link would replace",
         [](const Place& p) {
             Place::link("a", p.src + "/abs");
             Place::file(p.src + "/a", "a\n");
             Place::file(p.dst + "/abs/inner/f", "in\n");
             Place::file(p.dst + "/abs/g", "g\n");
         },
         {"-a", "--delete", "--exclude=inner", "src/", "DST"},
         {"f a 0644 =a\n", "d abs 0755", "d abs/inner 0755", "f abs/inner/f 0644 =in\n"},
         23,
         LOCAL,
         "cannot delete non-empty directory"},
        {"--force into the serving side keeps a protected file in a directory a source file would replace",
         [](const Place& p) {
             Place::file(p.src + "/t", "t\n");
             Place::file(p.dst + "/t/deep/keep", "keep\n");
         },
         {"-a", "--force", "--filter=P keep", "src/", "DST"},
         {"d t 0755", "d t/deep 0755", "f t/deep/keep 0644 =keep\n"},
         23,
         PUSH},
        {"--delete keeps a directory that holds a protected file, and names it as rsync does",
         [](const Place& p) {
             Place::file(p.src + "/a", "a\n");
             Place::file(p.dst + "/x/keep", "keep\n");
         },
         {"-av", "--delete", "--filter=P keep", "src/", "DST"},
         {"f a 0644 =a\n", "d x 0755", "f x/keep 0644 =keep\n"},
         0,
         LOCAL,
         "cannot delete non-empty directory: x\n"},
        {"--delete-excluded lets a source link replace a directory of excluded entries",
         [](const Place& p) {
             Place::link("a", p.src + "/abs");
             Place::file(p.src + "/a", "a\n");
             Place::file(p.dst + "/abs/inner/f", "in\n");
         },
         {"-a", "--delete-excluded", "--exclude=inner", "src/", "DST"},
         {"f a 0644 =a\n", "l abs -> a"},
         0},

        // --max-delete holds for what the receiving side removes to make way, and for the sync
        // deletions together with it.
        {"--max-delete keeps a directory a source link would replace when its entries pass the limit",
         [](const Place& p) {
             Place::link("a", p.src + "/abs");
             Place::file(p.src + "/a", "a\n");
             Place::file(p.dst + "/abs/f1", "1\n");
             Place::file(p.dst + "/abs/f2", "2\n");
         },
         {"-a", "--force", "--max-delete=1", "src/", "DST"},
         {"f a 0644 =a\n", "d abs 0755", "f abs/f1 0644 =1\n", "f abs/f2 0644 =2\n"},
         23,
         LOCAL,
         "cannot delete non-empty directory"},
        {"--max-delete lets a source link replace a directory whose entries stay within the limit",
         [](const Place& p) {
             Place::link("a", p.src + "/abs");
             Place::file(p.src + "/a", "a\n");
             Place::file(p.dst + "/abs/sub/f", "f\n");
         },
         {"-a", "--delete", "--max-delete=2", "src/", "DST"},
         {"f a 0644 =a\n", "l abs -> a"},
         0},
        {"--max-delete into the serving side keeps a directory a source file would replace",
         [](const Place& p) {
             Place::file(p.src + "/t", "t\n");
             Place::file(p.dst + "/t/sub/f", "f\n");
         },
         {"-a", "--delete", "--max-delete=1", "src/", "DST"},
         {"d t 0755", "d t/sub 0755", "f t/sub/f 0644 =f\n"},
         23,
         PUSH},
        {"--delete-after --max-delete deletes no extraneous file once making way took the limit",
         [](const Place& p) {
             Place::link("x", p.src + "/dl");
             Place::file(p.dst + "/dl/keep", "k\n");
             Place::file(p.dst + "/extra", "e\n");
         },
         {"-a", "--delete-after", "--max-delete=1", "src/", "DST"},
         {"l dl -> x", "f extra 0644 =e\n"},
         25},
        {"a pulled --delete-before --max-delete makes no way once the extraneous file took the limit",
         [](const Place& p) {
             Place::link("x", p.src + "/dl");
             Place::file(p.dst + "/dl/keep", "k\n");
             Place::file(p.dst + "/extra", "e\n");
         },
         {"-a", "--delete-before", "--max-delete=1", "src/", "DST"},
         {"d dl 0755", "f dl/keep 0644 =k\n"},
         23,
         PULL},
        {"a pulled file list that names a file outside the source is refused by name, the rest copied",
         [](const Place& p) {
             Place::file(p.src + "/a", "a\n");
             Place::file(p.area + "/outside", "o\n");
             Place::file(p.base + "/list", "a\n../outside\n");
             Place::directory(p.dst);
         },
         {"-a", "--files-from=BASE/list", "src/", "DST"},
         {"f a 0644 =a\n"},
         23,
         PULL,
         "Permission denied \"../outside\""},
        // Every source missing: the run still names each, not only the reason (the serving side
        // names a pulled one by the client's name).
        {"a missing source is named, copied locally", [](const Place& p) { Place::directory(p.dst); },
         {"-a", "src/", "DST"}, {}, 23, LOCAL, "/src/\""},
        {"a missing source is named, pushed", [](const Place& p) { Place::directory(p.dst); },
         {"-a", "src/", "DST"}, {}, 23, PUSH, "/src/\""},
        {"a missing source is named, pulled", [](const Place& p) { Place::directory(p.dst); },
         {"-a", "src/", "DST"}, {}, 23, PULL, "No such file or directory \"src\""},
        // A destination named by a link to a directory is that directory.
        {"a destination named by a link to a directory is written into, copied locally", linkedDestination,
         {"-a", "src/", "BASE/to-dst"}, {"f a 0644 =a\n", "d d 0755", "f d/b 0644 =b\n"}, 0, LOCAL},
        {"a destination named by a link to a directory is written into, pulled", linkedDestination,
         {"-a", "src/", "BASE/to-dst"}, {"f a 0644 =a\n", "d d 0755", "f d/b 0644 =b\n"}, 0, PULL},
        {"a directory pulled into a destination named by a link to a directory goes inside it", linkedDestination,
         {"-a", "src/d", "BASE/to-dst"}, {"d d 0755", "f d/b 0644 =b\n"}, 0, PULL},
        // A missing source spelt with "." or ".." is missing, not refused as a name.
        {"a missing source spelt with . and .. is named as missing, copied locally", plainSource,
         {"-a", "src/./missing", "src/d/../gone/", "src/a", "DST"}, {"f a 0644 =a\n"}, 23, LOCAL,
         "No such file or directory \""},
        {"a missing source spelt with . and .. is named as missing, pushed", plainSource,
         {"-a", "src/./missing", "src/d/../gone/", "src/a", "DST"}, {"f a 0644 =a\n"}, 23, PUSH,
         "No such file or directory \""},
        {"a missing source spelt with . and .. is named as missing, pulled", plainSource,
         {"-a", "src/./missing", "src/d/../gone/", "src/a", "DST"}, {"f a 0644 =a\n"}, 23, PULL,
         "No such file or directory \"src/missing\""},
        {"a pulled file list names a missing file as the client named it, not by the serving side's area",
         [](const Place& p) {
             Place::file(p.src + "/a", "a\n");
             Place::file(p.base + "/list", "a\nmissing\n");
             Place::directory(p.dst);
         },
         {"-a", "--files-from=BASE/list", "src/", "DST"},
         {"f a 0644 =a\n"},
         23,
         PULL,
         "No such file or directory \"src/missing\""},
        // What a protect rule names stays, whichever way --delete-excluded would delete it: as an
        // extraneous file, as an excluded one the source has, or inside an excluded directory.
        {"--delete-excluded keeps what a protect rule names, copied locally", deleteExcludedAndProtected,
         DELETE_EXCLUDED_AND_PROTECTED_ARGUMENTS, DELETE_EXCLUDED_AND_PROTECTED_TREE, 0, LOCAL},
        {"--delete-excluded keeps what a protect rule names, pushed", deleteExcludedAndProtected,
         DELETE_EXCLUDED_AND_PROTECTED_ARGUMENTS, DELETE_EXCLUDED_AND_PROTECTED_TREE, 0, PUSH},
        {"--delete-excluded keeps what a protect rule names, pulled", deleteExcludedAndProtected,
         DELETE_EXCLUDED_AND_PROTECTED_ARGUMENTS, DELETE_EXCLUDED_AND_PROTECTED_TREE, 0, PULL},
        // -R --delete deletes only below what the source's entries travel under.
        {"-R --delete leaves what the destination has beside the source's path, copied locally",
         relativeBesideOtherEntries, {"-aR", "--delete", "src/a", "DST"}, RELATIVE_BESIDE_OTHER_ENTRIES_TREE, 0, LOCAL},
        {"-R --delete leaves what the destination has beside the source's path, pushed", relativeBesideOtherEntries,
         {"-aR", "--delete", "src/a", "DST"}, RELATIVE_BESIDE_OTHER_ENTRIES_TREE, 0, PUSH},
        {"-R --delete leaves what the destination has beside the source's path, pulled", relativeBesideOtherEntries,
         {"-aR", "--delete", "src/a", "DST"}, RELATIVE_BESIDE_OTHER_ENTRIES_TREE, 0, PULL},
        {"-R --delete with a trailing separator still names the source's path", relativeBesideOtherEntries,
         {"-aR", "--delete-after", "src/a/", "DST"}, RELATIVE_BESIDE_OTHER_ENTRIES_TREE, 0, LOCAL},
        {"-R --delete after a /./ marker deletes what the marked part does not have", relativeBesideOtherEntries,
         {"-aR", "--delete", "src/./a", "DST"},
         {"d a 0755", "f a/f1 0644 =old\n", "d a/sub 0755", "f a/sub/s 0644 =s\n", "d src 0755", "d src/a 0755",
          "f src/a/x 0644 =old\n", "f src/z 0644 =old\n", "f top 0644 =old\n"},
         0, LOCAL},
        // -r --delete with a list deletes in the listed directories what the source has not, found
        // below the source directory.
        {"-r --delete --files-from deletes in listed directories what the source lacks, copied locally",
         filesFromListedDirectories, FILES_FROM_LISTED_DIRECTORIES_ARGUMENTS, FILES_FROM_LISTED_DIRECTORIES_TREE, 0,
         LOCAL},
        {"-r --delete --files-from deletes in listed directories what the source lacks, pushed",
         filesFromListedDirectories, FILES_FROM_LISTED_DIRECTORIES_ARGUMENTS, FILES_FROM_LISTED_DIRECTORIES_TREE, 0,
         PUSH},
        {"-r --delete --files-from deletes in listed directories what the source lacks, pulled",
         filesFromListedDirectories, FILES_FROM_LISTED_DIRECTORIES_ARGUMENTS, FILES_FROM_LISTED_DIRECTORIES_TREE, 0,
         PULL},
        // -R names a source's entries by its path with each doubled separator made one.
        {"-R with a doubled separator in the source's path, copied locally", relativeBesideOtherEntries,
         {"-aR", "src/a//sub/", "DST"}, RELATIVE_WITH_DOUBLED_SEPARATOR_TREE, 0, LOCAL},
        {"-R with a doubled separator in the source's path, pushed", relativeBesideOtherEntries,
         {"-aR", ".//src/a//sub", "DST"}, RELATIVE_WITH_DOUBLED_SEPARATOR_TREE, 0, PUSH},
        {"-R with a doubled separator in the source's path, pulled", relativeBesideOtherEntries,
         {"-aR", "src/a//sub", "DST"}, RELATIVE_WITH_DOUBLED_SEPARATOR_TREE, 0, PULL},
        // A destination directory named with a trailing (or doubled) separator is made when only it
        // is missing, on either side.
        {"a missing destination directory given as dir/ is made, copied locally", newDestinationDirectory,
         {"-a", "src/", "DSTnew/"}, NEW_DESTINATION_DIRECTORY_TREE, 0, LOCAL},
        {"a missing destination directory given as dir/ is made, pushed", newDestinationDirectory,
         {"-a", "src/", "DSTnew/"}, NEW_DESTINATION_DIRECTORY_TREE, 0, PUSH},
        {"a missing destination directory given as dir/ is made, pulled", newDestinationDirectory,
         {"-a", "src/", "DSTnew/"}, NEW_DESTINATION_DIRECTORY_TREE, 0, PULL},
        {"a destination with doubled separators names the same directory, copied locally", newDestinationDirectory,
         {"-a", "src/", "DST/new//"}, NEW_DESTINATION_DIRECTORY_TREE, 0, LOCAL},
        {"a destination with doubled separators names the same directory, pushed", newDestinationDirectory,
         {"-a", "src/", "DST/new//"}, NEW_DESTINATION_DIRECTORY_TREE, 0, PUSH},
        {"a destination with doubled separators names the same directory, pulled", newDestinationDirectory,
         {"-a", "src/", "DST/new//"}, NEW_DESTINATION_DIRECTORY_TREE, 0, PULL},
        // A directory the receiving side refuses by its name is named, as a refused file is.
        {"a list line that climbs out and back names the refused directory, copied locally", climbingListLine,
         {"-a", "--files-from=BASE/list", "src/", "DST"}, {"d a 0755"}, 23, LOCAL, "Permission denied \"a/../c\""},
        {"a list line that climbs out and back names the refused directory, pushed", climbingListLine,
         {"-a", "--files-from=BASE/list", "src/", "DST"}, {"d a 0755"}, 23, PUSH, "Permission denied \"a/../c\""},
        {"a list line that climbs out and back names the refused directory, pulled", climbingListLine,
         {"-a", "--files-from=BASE/list", "src/", "DST"}, {"d a 0755"}, 23, PULL, "Permission denied \"a/../c\""},
        // A source that names a directory by a step up, "dir/sub/..", stands for the directory's
        // content, as "dir/." does.
        {"a source given as src/a/.. stands for src's content, copied locally", extraBesideContent,
         {"-a", "--delete", "src/a/..", "DST"}, {"d a 0755", "f a/f 0644 =f\n"}, 0, LOCAL},
        {"a source given as src/a/.. stands for src's content, pushed", extraBesideContent,
         {"-a", "--delete", "src/a/..", "DST"}, {"d a 0755", "f a/f 0644 =f\n"}, 0, PUSH},
        {"a source given as src/a/.. stands for src's content, pulled", extraBesideContent,
         {"-a", "--delete", "src/a/..", "DST"}, {"d a 0755", "f a/f 0644 =f\n"}, 0, PULL},
        // A record never carries the name of id 0, so a map naming root once matched nothing.
        {"--usermap and --groupmap naming root", rootAndAnotherOwner,
         {"-a", "--usermap=root:nobody", "--groupmap=root:nogroup", "src/", "DST"}, ROOT_MAPPED_TREE, 0,
         ROOT | OWNERS},
        {"a push with --usermap and --groupmap naming root", rootAndAnotherOwner,
         {"-a", "--usermap=root:nobody", "--groupmap=root:nogroup", "src/", "DST"}, ROOT_MAPPED_TREE, 0,
         PUSH | ROOT | OWNERS},
        {"a pull with --usermap and --groupmap naming root", rootAndAnotherOwner,
         {"-a", "--usermap=root:nobody", "--groupmap=root:nogroup", "src/", "DST"}, ROOT_MAPPED_TREE, 0,
         PULL | ROOT | OWNERS},
        // The serving side once created with no umask at all: the sender's 0666 stayed 0666.
        {"a push without -p gives new entries the serving side's umask", openModes, {"-r", "src/", "DST"},
         {"d d 0755", "f d/f 0644 =f\n", "f g 0644 =g\n"}, 0, PUSH},
        {"a push with -r --chmod takes the serving side's umask after the modes", openModes,
         {"-r", "--chmod=ug=rwX,o=", "src/", "DST"}, {"d d 0750", "f d/f 0640 =f\n", "f g 0640 =g\n"}, 0, PUSH},
        // A negated directory-only rule once decided nothing: everything was copied.
        {"--filter='-! */' copies the directories only", plainSource, {"-a", "--filter=-! */", "src/", "DST"},
         {"d d 0755"}, 0},
        {"a push with --filter='-! */' copies the directories only", plainSource,
         {"-a", "--filter=-! */", "src/", "DST"}, {"d d 0755"}, 0, PUSH},
        {"a pull with --filter='-! */' copies the directories only", plainSource,
         {"-a", "--filter=-! */", "src/", "DST"}, {"d d 0755"}, 0, PULL},
        // A directory whose entries were all left out once closed with no exit marker: with -m the
        // next directory's exit failed the whole run.
        {"-r -m prunes a directory whose entries are all hidden", hiddenOnlyDirectory,
         {"-r", "-m", "--filter=H *.o", "src/", "DST"}, HIDDEN_ONLY_DIRECTORY_PRUNED, 0},
        {"a push with -r -m prunes a directory whose entries are all hidden", hiddenOnlyDirectory,
         {"-r", "-m", "--filter=H *.o", "src/", "DST"}, HIDDEN_ONLY_DIRECTORY_PRUNED, 0, PUSH},
        {"a pull with -r -m prunes a directory whose entries are all hidden", hiddenOnlyDirectory,
         {"-r", "-m", "--filter=H *.o", "src/", "DST"}, HIDDEN_ONLY_DIRECTORY_PRUNED, 0, PULL},
        {"-rL -m prunes a directory whose only link leads nowhere and names the link", deadLinkOnlyDirectory,
         {"-rL", "-m", "src/", "DST"}, HIDDEN_ONLY_DIRECTORY_PRUNED, 23, LOCAL,
         "No such file or directory \"l/dead\""},
        // The deletion pass once followed a kept link to its missing target and deleted the link.
        {"--delete-after --copy-unsafe-links keeps a safe link that leads nowhere", safeLinkToNothing,
         {"-a", "--delete-after", "--copy-unsafe-links", "src/", "DST"}, SAFE_LINK_TO_NOTHING_KEPT, 0},
        {"a push with --delete-after --copy-unsafe-links keeps a safe link that leads nowhere", safeLinkToNothing,
         {"-a", "--delete-after", "--copy-unsafe-links", "src/", "DST"}, SAFE_LINK_TO_NOTHING_KEPT, 0, PUSH},
        {"a pull with --delete-after --copy-unsafe-links keeps a safe link that leads nowhere", safeLinkToNothing,
         {"-a", "--delete-after", "--copy-unsafe-links", "src/", "DST"}, SAFE_LINK_TO_NOTHING_KEPT, 0, PULL},
        // With -m the destination's walk once left empty directories out, so none was deleted.
        {"-r --delete -m deletes extraneous empty directories", extraEmptyDirectories,
         {"-r", "--delete", "-m", "src/", "DST"}, {"f f 0644 =f\n"}, 0},
        {"a push with -r --delete -m deletes extraneous empty directories", extraEmptyDirectories,
         {"-r", "--delete", "-m", "src/", "DST"}, {"f f 0644 =f\n"}, 0, PUSH},
        {"a pull with -r --delete -m deletes extraneous empty directories", extraEmptyDirectories,
         {"-r", "--delete", "-m", "src/", "DST"}, {"f f 0644 =f\n"}, 0, PULL},
        // Looked through to its missing target, a source link once made what the destination has
        // below its name count as missing, and --delete deleted it.
        {"-rk --delete keeps what lies below the name of a source link that leads nowhere", linkToNothingOverADirectory,
         {"-rk", "--delete", "src/", "DST"}, LINK_TO_NOTHING_OVER_A_DIRECTORY_KEPT, 0},
        {"a push with -rk --delete keeps what lies below the name of a source link that leads nowhere",
         linkToNothingOverADirectory, {"-rk", "--delete", "src/", "DST"}, LINK_TO_NOTHING_OVER_A_DIRECTORY_KEPT, 0,
         PUSH},
        {"a pull with -rk --delete keeps what lies below the name of a source link that leads nowhere",
         linkToNothingOverADirectory, {"-rk", "--delete", "src/", "DST"}, LINK_TO_NOTHING_OVER_A_DIRECTORY_KEPT, 0,
         PULL},
        // The exit of a directory whose enter was turned down once failed the whole run under -m.
        {"-r --existing -m updates what exists and makes no directory", existingOnly,
         {"-r", "--existing", "-m", "src/", "DST"}, EXISTING_ONLY_UPDATED, 0},
        {"a push with -r --existing -m updates what exists and makes no directory", existingOnly,
         {"-r", "--existing", "-m", "src/", "DST"}, EXISTING_ONLY_UPDATED, 0, PUSH},
        {"a pull with -r --existing -m updates what exists and makes no directory", existingOnly,
         {"-r", "--existing", "-m", "src/", "DST"}, EXISTING_ONLY_UPDATED, 0, PULL},
        // An empty source directory given without a trailing "/" was not made at all under -d.
        {"-d makes an empty source directory given by its name", emptySourceDirectory,
         {"-dt", "src", "DST"}, {"d src 0755 t=0"}, 0, TIMES},
        {"a push with -d makes an empty source directory given by its name", emptySourceDirectory,
         {"-dt", "src", "DST"}, {"d src 0755 t=0"}, 0, PUSH | TIMES},
        {"a pull with -d makes an empty source directory given by its name", emptySourceDirectory,
         {"-dt", "src", "DST"}, {"d src 0755 t=0"}, 0, PULL | TIMES},
        // In a pull the sending side once judged -d by the client's destination, not by its source.
        {"-d makes the source directory in a missing destination", newDestinationDirectory,
         {"-d", "src", "DSTnew/"}, {"d new 0755", "d new/src 0755"}, 0, LOCAL},
        {"a push with -d makes the source directory in a missing destination", newDestinationDirectory,
         {"-d", "src", "DSTnew/"}, {"d new 0755", "d new/src 0755"}, 0, PUSH},
        {"a pull with -d makes the source directory in a missing destination", newDestinationDirectory,
         {"-d", "src", "DSTnew/"}, {"d new 0755", "d new/src 0755"}, 0, PULL},
        // A trial run once refused what lies below a link it would replace by a directory.
        {"-n -k leaves a link it would replace and fails nothing below it", directoryLinkOnBothSides,
         {"-ak", "-n", "src/", "DST"}, DIRECTORY_LINK_UNTOUCHED, 0, LOCAL},
        {"a push with -n -k leaves a link it would replace and fails nothing below it", directoryLinkOnBothSides,
         {"-ak", "-n", "src/", "DST"}, DIRECTORY_LINK_UNTOUCHED, 0, PUSH},
        {"a pull with -n -k leaves a link it would replace and fails nothing below it", directoryLinkOnBothSides,
         {"-ak", "-n", "src/", "DST"}, DIRECTORY_LINK_UNTOUCHED, 0, PULL},
        // A FIFO or device already there as the source has it was made again, and backed up.
        {"-ab backs up only the special files it replaces", specialsAlreadyThere, {"-ab", "src/", "DST"},
         SPECIALS_BACKED_UP_WHEN_REPLACED, 0, ROOT},
        {"a push with -ab backs up only the special files it replaces", specialsAlreadyThere, {"-ab", "src/", "DST"},
         SPECIALS_BACKED_UP_WHEN_REPLACED, 0, PUSH | ROOT},
        {"a pull with -ab backs up only the special files it replaces", specialsAlreadyThere, {"-ab", "src/", "DST"},
         SPECIALS_BACKED_UP_WHEN_REPLACED, 0, PULL | ROOT},
        // A pattern with a blank as its second character was taken for a rule and refused.
        {"--exclude with a blank in the pattern", blankInNames, {"-r", "--exclude=z z", "src/", "DST"},
         {"f a 0644 =a\n", "d d 0755"}, 0, LOCAL},
        {"a push with --exclude with a blank in the pattern", blankInNames, {"-r", "--exclude=z z", "src/", "DST"},
         {"f a 0644 =a\n", "d d 0755"}, 0, PUSH},
        {"a pull with --exclude with a blank in the pattern", blankInNames, {"-r", "--exclude=z z", "src/", "DST"},
         {"f a 0644 =a\n", "d d 0755"}, 0, PULL},
        // -m once pruned the destination itself when nothing was sent into it.
        {"-r -m makes the destination when everything is excluded", newDestinationDirectory,
         {"-r", "-m", "--exclude=*", "src/", "DSTnew/"}, {"d new 0755"}, 0, LOCAL},
        {"a push with -r -m makes the destination when everything is excluded", newDestinationDirectory,
         {"-r", "-m", "--exclude=*", "src/", "DSTnew/"}, {"d new 0755"}, 0, PUSH},
        {"a pull with -r -m makes the destination when everything is excluded", newDestinationDirectory,
         {"-r", "-m", "--exclude=*", "src/", "DSTnew/"}, {"d new 0755"}, 0, PULL},
        {"-r -m makes the destination for an empty source", emptySourceDirectory, {"-r", "-m", "src/", "DSTnew/"},
         {"d new 0755"}, 0, LOCAL},
        {"a push with -r -m makes the destination for an empty source", emptySourceDirectory,
         {"-r", "-m", "src/", "DSTnew/"}, {"d new 0755"}, 0, PUSH},
        {"a pull with -r -m makes the destination for an empty source", emptySourceDirectory,
         {"-r", "-m", "src/", "DSTnew/"}, {"d new 0755"}, 0, PULL},
        {"-r -m prunes a source directory given by its name", newDestinationDirectory,
         {"-r", "-m", "--include=*/", "--exclude=*", "src", "DSTnew/"}, {"d new 0755"}, 0, LOCAL},
        // With -c the digests of the data a resume keeps were taken for the whole file's: equal,
        // the file was kept as it was, exit 0.
        {"--inplace -c completes a destination file that holds the start of the source",
         startOfTheSourceInTheDestination, {"-a", "--inplace", "-c", "src/", "DST"},
         START_COMPLETED_IN_PLACE, 0, LOCAL},
        {"a push with --inplace -c completes a destination file that holds the start of the source",
         startOfTheSourceInTheDestination, {"-a", "--inplace", "-c", "src/", "DST"},
         START_COMPLETED_IN_PLACE, 0, PUSH},
        {"a pull with --inplace -c completes a destination file that holds the start of the source",
         startOfTheSourceInTheDestination, {"-a", "--inplace", "-c", "src/", "DST"},
         START_COMPLETED_IN_PLACE, 0, PULL},
        {"-c --partial-dir completes a file from the start kept in the partial directory",
         startOfTheSourceInTheDestination, {"-a", "-c", "--partial-dir=.pd", "src/", "DST"}, START_COMPLETED, 0,
         LOCAL},
        {"a push with -c --partial-dir completes a file from the start kept in the partial directory",
         startOfTheSourceInTheDestination, {"-a", "-c", "--partial-dir=.pd", "src/", "DST"}, START_COMPLETED, 0,
         PUSH},
        {"a pull with -c --partial-dir completes a file from the start kept in the partial directory",
         startOfTheSourceInTheDestination, {"-a", "-c", "--partial-dir=.pd", "src/", "DST"}, START_COMPLETED, 0,
         PULL},
        // -b --inplace resumed from the destination it had just backed up: the kept part became a
        // hole of zeros, exit 0.
        {"-b --inplace completes a destination that holds the start of the source", startOfTheSourceAsTheDestination,
         {"-a", "-b", "--inplace", "src/", "DST"}, START_BACKED_UP_AND_COMPLETED, 0, LOCAL},
        {"a push with -b --inplace completes a destination that holds the start of the source",
         startOfTheSourceAsTheDestination, {"-a", "-b", "--inplace", "src/", "DST"}, START_BACKED_UP_AND_COMPLETED, 0,
         PUSH},
        {"a pull with -b --inplace completes a destination that holds the start of the source",
         startOfTheSourceAsTheDestination, {"-a", "-b", "--inplace", "src/", "DST"}, START_BACKED_UP_AND_COMPLETED, 0,
         PULL},
        // A FIFO sent alone into a destination not made yet failed: its directory was not made.
        {"-a makes the destination for a FIFO given alone", aFifo, {"-a", "src/p", "DSTnew/"},
         {"d new 0755", "p new/p 0640"}, 0, LOCAL},
        {"a push with -a makes the destination for a FIFO given alone", aFifo, {"-a", "src/p", "DSTnew/"},
         {"d new 0755", "p new/p 0640"}, 0, PUSH},
        {"a pull with -a makes the destination for a FIFO given alone", aFifo, {"-a", "src/p", "DSTnew/"},
         {"d new 0755", "p new/p 0640"}, 0, PULL},
        // A link to a FIFO was taken for the FIFO and dropped without -D, exit 0.
        {"-rl copies a link to a FIFO", linkToAFifo, {"-rl", "src/", "DST"}, LINK_TO_A_FIFO_COPIED, 0, LOCAL},
        {"a push with -rl copies a link to a FIFO", linkToAFifo, {"-rl", "src/", "DST"}, LINK_TO_A_FIFO_COPIED, 0,
         PUSH},
        {"a pull with -rl copies a link to a FIFO", linkToAFifo, {"-rl", "src/", "DST"}, LINK_TO_A_FIFO_COPIED, 0,
         PULL},
        {"-rL leaves out a link to a FIFO as the FIFO", linkToAFifo, {"-rL", "src/", "DST"},
         {"f f 0644 =f\n", "f lf 0644 =f\n"}, 0, LOCAL},
        // -c with a partial directory read the partial file for the whole-file comparison too, and
        // failed a file already complete when there was none.
        {"-c --partial-dir keeps a complete file", sameFileOnBothSides, {"-a", "-c", "--partial-dir=.pd", "src/", "DST"},
         SAME_FILE_KEPT, 0, LOCAL},
        {"a push with -c --partial-dir keeps a complete file", sameFileOnBothSides,
         {"-a", "-c", "--partial-dir=.pd", "src/", "DST"}, SAME_FILE_KEPT, 0, PUSH},
        {"a pull with -c --partial-dir keeps a complete file", sameFileOnBothSides,
         {"-a", "-c", "--partial-dir=.pd", "src/", "DST"}, SAME_FILE_KEPT, 0, PULL},
        // Implied directories are left deepest first, as entered in reverse: -m failed with an
        // internal error when the shallowest was left while the deeper one was still open.
        {"-amR leaves the implied directories of a file, copied locally", prunedRelative,
         {"-amR", "src/./b/sub/f", "DST"}, PRUNED_RELATIVE_TREE, 0, LOCAL},
        {"-amR leaves the implied directories of a file, pushed", prunedRelative, {"-amR", "src/./b/sub/f", "DST"},
         PRUNED_RELATIVE_TREE, 0, PUSH},
        {"-amR leaves the implied directories of a file, pulled", prunedRelative, {"-amR", "src/./b/sub/f", "DST"},
         PRUNED_RELATIVE_TREE, 0, PULL},
        {"-amR leaves a directory before its implied parent, copied locally", prunedRelative,
         {"-amR", "src/./b/sub", "DST"}, PRUNED_RELATIVE_TREE, 0, LOCAL},
        {"-amR leaves a directory before its implied parent, pushed", prunedRelative, {"-amR", "src/./b/sub/", "DST"},
         PRUNED_RELATIVE_TREE, 0, PUSH},
        {"-am --files-from leaves the implied directories of a listed file, pulled", prunedRelative,
         {"-am", "--files-from=BASE/list", "src/", "DST"}, PRUNED_RELATIVE_TREE, 0, PULL},
        // A list that names nothing sends nothing: a pull failed with a protocol failure, exit 23.
        {"-a --files-from with a list naming nothing, pulled", emptyFilesFromList,
         {"-a", "--files-from=BASE/list", "src/", "DST"}, {"(no directory)"}, 0, PULL},
        {"-a --files-from with a list naming nothing, copied locally", emptyFilesFromList,
         {"-a", "--files-from=BASE/list", "src/", "DST"}, {"(no directory)"}, 0, LOCAL},
        // -L follows a link to nothing into a failure, but not one the rules exclude: the run
        // failed with exit 23 for an entry the receiving side would have left out.
        {"-aL leaves out an excluded link to nothing, copied locally", excludedDeadLink, EXCLUDED_DEAD_LINK_ARGUMENTS,
         {"f a 0644 =a\n"}, 0, LOCAL},
        {"-aL leaves out an excluded link to nothing, pushed", excludedDeadLink, EXCLUDED_DEAD_LINK_ARGUMENTS,
         {"f a 0644 =a\n"}, 0, PUSH},
        {"-aL leaves out an excluded link to nothing, pulled", excludedDeadLink, EXCLUDED_DEAD_LINK_ARGUMENTS,
         {"f a 0644 =a\n"}, 0, PULL},
        // Nor one in a directory the rules exclude, by its own name or by a pattern for all.
        {"-aL leaves out a link to nothing in an excluded directory, copied locally", deadLinkInExcludedDirectory,
         {"-aL", "--exclude=deep/", "src/", "DST"}, {"f a 0644 =a\n", "d d 0755"}, 0, LOCAL},
        {"-aL leaves out a link to nothing in an excluded directory, pushed", deadLinkInExcludedDirectory,
         {"-aL", "--exclude=deep/", "src/", "DST"}, {"f a 0644 =a\n", "d d 0755"}, 0, PUSH},
        {"-aL leaves out a link to nothing in an excluded directory, pulled", deadLinkInExcludedDirectory,
         {"-aL", "--exclude=/*/*/", "src/", "DST"}, {"f a 0644 =a\n", "d d 0755"}, 0, PULL},
        {"-aL still fails on a link to nothing it does not exclude", excludedDeadLink, {"-aL", "src/", "DST"},
         {"f a 0644 =a\n"}, 23, LOCAL},
        {"-aL still fails on a link to nothing named as a source, excluded or not", excludedDeadLink,
         {"-aL", "--exclude=broken", "src/a", "src/broken", "DST"}, {"f a 0644 =a\n"}, 23, LOCAL},
        // A name that cannot travel fails the run, but not one the rules exclude.
        {"a push leaves out excluded names it cannot carry", excludedNamesNotCarried,
         EXCLUDED_NAMES_NOT_CARRIED_ARGUMENTS, {"f a 0644 =a\n"}, 0, PUSH},
        {"a pull leaves out excluded names it cannot carry", excludedNamesNotCarried,
         EXCLUDED_NAMES_NOT_CARRIED_ARGUMENTS, {"f a 0644 =a\n"}, 0, PULL},
        // A directory the user may not read fails the run, but not one the rules exclude.
        {"a user's copy passes over an excluded directory it may not read", unreadableDirectory,
         {"-r", "--exclude=locked/", "src/", "DST"}, {"f a 0644 =a\n"}, 0, ROOT | AS_NOBODY},
        {"a user's copy passes over a directory it may not read that a name rule excludes", unreadableDirectory,
         {"-r", "--exclude=locked", "src/", "DST"}, {"f a 0644 =a\n"}, 0, ROOT | AS_NOBODY},
        {"a user's copy still fails on a directory it may not read", unreadableDirectory, {"-r", "src/", "DST"},
         {"f a 0644 =a\n"}, 23, ROOT | AS_NOBODY},
        // --no-r after -a takes back its recursion: the directory was copied whole.
        {"-a --no-r copies the file named and not the directory beside it", plainSource,
         {"-a", "--no-r", "src/a", "src/d", "DST"}, {"f a 0644 =a\n"}, 0},
        // A link below implied directories was judged from its own directory: --safe-links left out
        // one that stays inside the tree the run makes.
        {"-rlR --safe-links keeps a link below implied directories that stays inside", linksBelowImpliedDirectories,
         {"-rlR", "--safe-links", "src/./a/b/up", "src/./a/b/out", "DST"}, LINK_BELOW_IMPLIED_DIRECTORIES_KEPT, 0},
        {"--files-from --safe-links keeps a listed link that stays inside", linksBelowImpliedDirectories,
         {"-rl", "--safe-links", "--files-from=BASE/list", "src/", "DST"}, LINK_BELOW_IMPLIED_DIRECTORIES_KEPT, 0,
         LOCAL | PULL},
        // An excluded entry the walk passes over at the source kept its copy under --delete-excluded.
        {"-r --delete-excluded deletes what it excludes though the source has it", passedOverOnBothSides,
         {"-r", "--exclude=l", "--exclude=p", "--delete-excluded", "src/", "DST"}, {"f a 0644 =a\n"}, 0},
        {"-r --delete-excluded keeps what it does not exclude or protects", passedOverOnBothSides,
         {"-r", "--exclude=l", "--exclude=p", "--filter=P p", "--delete-excluded", "src/", "DST"},
         {"f a 0644 =a\n", "p p 0640"}, 0},
        {"-r --delete keeps what the source has and the walk passes over", passedOverOnBothSides,
         {"-r", "--delete", "src/", "DST"}, {"f a 0644 =a\n", "l l -> nowhere", "p p 0640"}, 0},
        // A hide rule for a directory named as a source hid a file so named, not the directory.
        {"--filter='H d' hides a directory named as a source", plainSource,
         {"-r", "--filter=H d", "src/a", "src/d", "DST"}, {"f a 0644 =a\n"}, 0},
        {"--filter='H d' leaves the contents of d/ named as a source", plainSource,
         {"-r", "--filter=H d", "src/d/", "DST"}, {"f b 0644 =b\n"}, 0},
        // An absolute -R source whose "/./" stands before its last name, or at its end, failed
        // the run: no implied directory was left of it.
        {"-aR with an absolute source marked before its file", plainSource, {"-aR", "BASE/src/./a", "DST"},
         {"f a 0644 =a\n"}, 0},
        {"-aR with an absolute source marked at its end", plainSource, {"-aR", "BASE/src/./", "DST"},
         {"f a 0644 =a\n", "d d 0755", "f d/b 0644 =b\n"}, 0},
        {"-aR with an absolute source marked before its file, pushed", plainSource, {"-aR", "BASE/src/./a", "DST"},
         {"f a 0644 =a\n"}, 0, PUSH},
        {"-aR with an absolute source marked above a directory", plainSource, {"-aR", "BASE/./src/d", "DST"},
         {"d src 0755", "d src/d 0755", "f src/d/b 0644 =b\n"}, 0},
        // A file copied to the name "x" failed with "Permission denied": the writer's probe below
        // the temporary directory, "x", was taken for the destination itself.
        {"a file copied over a file named x", fileUnderANewName, {"-a", "src/a", "DST/x"}, {"f x 0644 =a\n"}, 0},
        {"a file copied to a new name beside x", fileUnderANewName, {"-a", "src/a", "DST/y"},
         {"f x 0644 =old\n", "f y 0644 =a\n"}, 0},
        // A file named alone replaced with a backup failed: the backup's name beside it lies
        // outside the tree of the file; a backup directory took the source's name.
        {"-b keeps the old file named alone beside it", fileUnderANewName, {"-ab", "src/a", "DST/x"},
         {"f x 0644 =a\n", "f x~ 0644 =old\n"}, 0},
        {"--backup-dir keeps the old file named alone under its own name", fileUnderANewName,
         {"-ab", "--backup-dir=bk", "src/a", "DST/x"}, {"d bk 0755", "f bk/x 0644 =old\n", "f x 0644 =a\n"}, 0},
        // A link to a directory named alone went inside a new directory of the destination's name.
        {"a link to a directory copied alone to a new name", linkToADirectoryAlone, {"-a", "src/l", "DST/x"},
         {"l x -> d"}, 0},
        {"a link to a directory copied alone into a directory", linkToADirectoryAlone, {"-a", "src/l", "DST/"},
         {"l l -> d"}, 0},
        // A single source that is not a regular file was extraneous to the deletion: a link copied
        // was deleted again after the transfer, one skipped lost the destination's entry.
        {"-rl --delete-after keeps the links given as sources", linkSourcesBesideContent,
         {"-rl", "--delete-after", "src/d/", "src/dead", "src/ldir", "DST"}, LINK_SOURCES_COPIED, 0, LOCAL},
        {"a push with -rl --delete-after keeps the links given as sources", linkSourcesBesideContent,
         {"-rl", "--delete-after", "src/d/", "src/dead", "src/ldir", "DST"}, LINK_SOURCES_COPIED, 0, PUSH},
        {"a pull with -rl --delete-after keeps the links given as sources", linkSourcesBesideContent,
         {"-rl", "--delete-after", "src/d/", "src/dead", "src/ldir", "DST"}, LINK_SOURCES_COPIED, 0, PULL},
        {"-r --delete keeps what the destination has under the name of a link source it skips",
         linkSourcesBesideContent, {"-r", "--delete", "src/d/", "src/dead", "DST"}, SKIPPED_LINK_SOURCE_KEPT, 0,
         LOCAL},
        {"a push with -r --delete keeps what the destination has under the name of a link source it skips",
         linkSourcesBesideContent, {"-r", "--delete", "src/d/", "src/dead", "DST"}, SKIPPED_LINK_SOURCE_KEPT, 0,
         PUSH},
        {"a pull with -r --delete keeps what the destination has under the name of a link source it skips",
         linkSourcesBesideContent, {"-r", "--delete", "src/d/", "src/dead", "DST"}, SKIPPED_LINK_SOURCE_KEPT, 0,
         PULL},
        // Links that loop open nothing and stay in the tree: once refused as leading out of the
        // serving side's area, and as unsafe.
        {"a pull keeps links that loop", loopingLinks, {"-a", "src/", "DST"}, LOOPING_LINKS_KEPT, 0, PULL},
        {"--safe-links keeps links that loop", loopingLinks, {"-a", "--safe-links", "src/", "DST"},
         LOOPING_LINKS_KEPT, 0},
        {"a push with --safe-links keeps links that loop", loopingLinks, {"-a", "--safe-links", "src/", "DST"},
         LOOPING_LINKS_KEPT, 0, PUSH},
        {"a pull with --copy-unsafe-links keeps links that loop", loopingLinks,
         {"-a", "--copy-unsafe-links", "src/", "DST"}, LOOPING_LINKS_KEPT, 0, PULL},
        // --copy-unsafe-links once had the deletion look through a safe link, which the copy
        // does not follow, and delete what the destination has below its name.
        {"-r --copy-unsafe-links --delete keeps what lies below the name of a safe source link", safeLinkOverADirectory,
         {"-r", "--copy-unsafe-links", "--delete", "src/", "DST"}, SAFE_LINK_OVER_A_DIRECTORY_KEPT, 0},
        {"a push with -r --copy-unsafe-links --delete keeps what lies below the name of a safe source link",
         safeLinkOverADirectory, {"-r", "--copy-unsafe-links", "--delete", "src/", "DST"},
         SAFE_LINK_OVER_A_DIRECTORY_KEPT, 0, PUSH},
        {"a pull with -r --copy-unsafe-links --delete keeps what lies below the name of a safe source link",
         safeLinkOverADirectory, {"-r", "--copy-unsafe-links", "--delete", "src/", "DST"},
         SAFE_LINK_OVER_A_DIRECTORY_KEPT, 0, PULL},
        // A source given as "dir/." stands for its content, as "dir/" does, for --delete too.
        {"--delete with a source given as src/. deletes what its content lacks, copied locally", extraBesideContent,
         {"-a", "--delete", "src/.", "DST"}, {"d a 0755", "f a/f 0644 =f\n"}, 0, LOCAL},
        {"--delete with a source given as src/. deletes what its content lacks, pushed", extraBesideContent,
         {"-a", "--delete", "src/.", "DST"}, {"d a 0755", "f a/f 0644 =f\n"}, 0, PUSH},
        {"--delete with a source given as src/. deletes what its content lacks, pulled", extraBesideContent,
         {"-a", "--delete-after", "src/.", "DST"}, {"d a 0755", "f a/f 0644 =f\n"}, 0, PULL},
        {"--max-delete=0 keeps the excluded files --delete-excluded would delete",
         [](const Place& p) {
             Place::file(p.src + "/a.txt", "a\n");
             Place::file(p.src + "/b", "b\n");
             Place::file(p.dst + "/a.txt", "A\n");
             Place::file(p.dst + "/e.txt", "E\n");
         },
         {"-a", "--delete", "--delete-excluded", "--exclude=*.txt", "--max-delete=0", "src/", "DST"},
         {"f a.txt 0644 =A\n", "f b 0644 =b\n", "f e.txt 0644 =E\n"},
         25},
        {"--max-delete=0 into the serving side keeps an excluded file the source also has",
         [](const Place& p) {
             Place::file(p.src + "/a.txt", "a\n");
             Place::file(p.dst + "/a.txt", "A\n");
         },
         {"-a", "--delete-excluded", "--exclude=*.txt", "--max-delete=0", "src/", "DST"},
         {"f a.txt 0644 =A\n"},
         25,
         PUSH},

        // --update skips a file only for a newer file: an entry of another kind is replaced.
        {"-u replaces a newer link, FIFO or directory where the source has an older file",
         [](const Place& p) {
             Place::file(p.src + "/l", "l\n");
             Place::file(p.src + "/p", "p\n");
             Place::file(p.src + "/d", "d\n");
             Place::file(p.src + "/f", "f\n");
             Place::file(p.dst + "/target", "target\n");
             Place::link("target", p.dst + "/l");
             ASSERT_EQ(::mkfifo((p.dst + "/p").c_str(), 0644), 0);
             Place::file(p.dst + "/d/k", "k\n", 0644, MTIME + 100);
             Place::times(p.dst + "/d", MTIME + 100);
             Place::file(p.dst + "/f", "newer\n", 0644, MTIME + 100);
         },
         {"-au", "--delete", "src/", "DST"},
         {"f d 0644 =d\n", "f f 0644 =newer\n", "f l 0644 =l\n", "f p 0644 =p\n"},
         0},

        // A link that cannot be followed is a link like any other; followed, it names nothing.
        {"-a copies links that lead round in a circle as links, with the rest of the tree",
         linksThatCannotBeFollowed,
         {"-a", "src/", "DST"},
         linksThatCannotBeFollowedCopied,
         0},
        {"a push with -a copies links that lead round in a circle as links",
         linksThatCannotBeFollowed,
         {"-a", "src/", "DST"},
         linksThatCannotBeFollowedCopied,
         0,
         PUSH},
        {"-L names a link that leads round in a circle and copies the rest",
         linksThatCannotBeFollowed,
         {"-aL", "src/", "DST"},
         {"f a 0644 =a\n", "d d 0755", "f d/f 0644 =f\n"},
         23,
         LOCAL,
         "No such file or directory \"self\""},

        // A link -L follows to nothing fails before the receiving side makes way for it.
        {"-L with dangling source links leaves what the destination has under their names",
         [](const Place& p) {
             Place::file(p.src + "/a", "a\n");
             for (const char* name : {"d", "l", "p"}) Place::link("nowhere", p.src + "/" + name);
             Place::directory(p.dst + "/d");
             Place::link("a", p.dst + "/l");
             ASSERT_EQ(::mkfifo((p.dst + "/p").c_str(), 0644), 0);
         },
         {"-aL", "src/", "DST"},
         {"f a 0644 =a\n", "d d 0755", "l l -> a", "p p 0644"},
         23,
         LOCAL,
         "No such file or directory \"l\""},
        {"-L pulled with a dangling link leaves the link the destination has",
         [](const Place& p) {
             Place::file(p.src + "/a", "a\n");
             Place::link("nowhere", p.src + "/l");
             Place::link("a", p.dst + "/l");
         },
         {"-aL", "src/", "DST"},
         {"f a 0644 =a\n", "l l -> a"},
         23,
         PULL},

        // The destination operand itself is never replaced: a link there that leads nowhere
        // stays, and the run fails instead of making a directory in its place.
        {"a destination that is a link leading nowhere stays a link",
         [](const Place& p) {
             plainSource(p);
             Place::link("nowhere", p.dst);
         },
         {"-a", "src/", "DST"},
         {"(no directory)"},
         23},
        {"a destination on the serving side that is a link leading nowhere stays a link",
         [](const Place& p) {
             plainSource(p);
             Place::link("nowhere", p.dst);
         },
         {"-a", "src/", "DST"},
         {"(no directory)"},
         23,
         PUSH},
    };
    return cases;
}

// One group of the table's rows, so that no test has to hold the whole table in its time-out.
class KivsyncTreeTable : public KivsyncTree, public ::testing::WithParamInterface<kiv_testing::tree::RowGroup> {};

TEST_P(KivsyncTreeTable, GivesTheTreeRsyncGives) {
    const std::vector<TreeCase>& cases = treeCases();
    ASSERT_LE(GetParam().end, cases.size());
    size_t index = 0;
    for (size_t row = GetParam().begin; row < GetParam().end; ++row) {
        const TreeCase& c = cases[row];
        for (int round = 0; round < ((c.needs & REPEATED) != 0 ? 5 : 1); ++round, ++index) {
            run(c, index);
            // What a replaced or deleted link pointed to stays as it was.
            if (fs::exists(caseDirectory(index) + "/outside/secret")) {
                EXPECT_EQ(kiv_testing::TempDir::read(caseDirectory(index) + "/outside/secret"), "secret\n") << c.name;
            }
            if (fs::exists(caseDirectory(index) + "/elsewhere")) {
                EXPECT_EQ(describe(caseDirectory(index) + "/elsewhere", false, false),
                          std::vector<std::string>({"f e 0644 =e\n"}))
                    << c.name;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, KivsyncTreeTable,
                         ::testing::ValuesIn(kiv_testing::tree::rowGroups(treeCases().size(), 20)),
                         kiv_testing::tree::rowGroupName);

// The directory of components below root, each opened from the one above it, so that no whole path
// passes the system's limit; made where missing when create is set. -1 when one cannot be opened.
int openBelow(const std::string& root, const std::vector<std::string>& components, bool create) {
    int at = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (const std::string& name : components) {
        if (at < 0) break;
        if (create) ::mkdirat(at, name.c_str(), 0755);
        const int next = ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(at);
        at = next;
    }
    return at;
}

// The content of name in the directory of components below root; "(none)" when it is not there.
std::string readBelow(const std::string& root, const std::vector<std::string>& components, const std::string& name) {
    const int directory = openBelow(root, components, false);
    if (directory < 0) return "(none)";
    const int fd = ::openat(directory, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    ::close(directory);
    if (fd < 0) return "(none)";
    std::string content;
    char buffer[256];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof(buffer))) > 0;) content.append(buffer, static_cast<size_t>(got));
    ::close(fd);
    return content;
}

void writeBelow(const std::string& root, const std::vector<std::string>& components, const std::string& name,
                const std::string& content) {
    const int directory = openBelow(root, components, true);
    ASSERT_GE(directory, 0) << root;
    const int fd = ::openat(directory, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ::close(directory);
    ASSERT_GE(fd, 0) << name;
    ASSERT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    const struct timespec times[2] = {{MTIME, 0}, {MTIME, 0}};
    ASSERT_EQ(::futimens(fd, times), 0);
    ::close(fd);
}

// A destination whose deepest entries pass the whole path's limit: the deletion walk names what it
// cannot reach with its cause and goes on, so the changed deep file is written and an extraneous
// entry it can reach is deleted.
TEST_F(KivsyncTree, ADeletionWalkNamesTheEntriesPastThePathLimitAndSynchronisesTheRest) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        bool pushed;
        // The cause travels only where the deleting half runs in this process.
        const char* printed;
    };
    const std::vector<Case> cases = {
        {"--delete", {"-a", "--delete"}, false, ": File name too long"},
        {"--delete-during", {"-a", "--delete-during"}, false, ": File name too long"},
        {"--delete -b", {"-a", "--delete", "-b"}, false, ": File name too long"},
        {"--delete, pushed", {"-a", "--delete"}, true, "cannot delete file: "},
    };
    const std::string E(200, 'E');
    const std::string M(250, 'M');
    std::string deep = "dst";
    for (int i = 0; i < 18; ++i) deep += "/" + E;
    deep += "/z";
    for (size_t index = 0; index < cases.size(); ++index) {
        const Case& c = cases[index];
        SCOPED_TRACE(c.name);
        const std::string base = caseDirectory(index);
        const std::string home = c.pushed ? base + "/area" : base;
        fs::create_directories(home + "/" + deep);
        ASSERT_LT(base.size() + deep.size() + M.size() + 2, static_cast<size_t>(PATH_MAX));
        ASSERT_GT(base.size() + deep.size() + 2 * M.size() + 3, static_cast<size_t>(PATH_MAX));
        Place::file(base + "/src/" + M + "/" + M + "/f", "22\n");
        Place::file(base + "/src/top", "top\n");
        ASSERT_NO_FATAL_FAILURE(writeBelow(home + "/" + deep, {M, M}, "f", "1\n"));
        ASSERT_NO_FATAL_FAILURE(writeBelow(home + "/" + deep, {M, M}, "deeper", "kept\n"));
        ASSERT_NO_FATAL_FAILURE(writeBelow(home + "/" + deep, {}, "extra", "x\n"));
        std::vector<std::string> arguments;
        std::unique_ptr<kiv_testing::TestServerProcess> server;
        std::string destination = deep + "/";
        if (c.pushed) {
            if (keys.caCertificate.empty()) keys = kiv_testing::makeTestServerKeys(tmp);
            Place::file(base + "/users", kiv_testing::testServerUserLine(home));
            Place::file(base + "/kivsync.conf", kiv_testing::servedClientConfiguration(keys));
            server = std::make_unique<kiv_testing::TestServerProcess>("transfer", home, base + "/users", 1,
                                                                    keys.arguments());
            arguments.push_back("--config-file=" + base + "/kivsync.conf");
            destination = "alice@127.0.0.1:" + std::to_string(server->port()) + ":" + destination;
        }
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.push_back("src/");
        arguments.push_back(destination);
        const Outcome outcome = kiv_testing::runKivsync(base, arguments, {{"KIV_PASSWORD", "s3cret"}});
        if (server) {
            EXPECT_NE(server->waitAtMost(30), -1) << "the serving side did not end after the run";
        }
        EXPECT_EQ(outcome.status, 23) << outcome.err;
        // The serving side checks its area by whole paths, and names the deep file it cannot write.
        EXPECT_EQ(readBelow(home + "/" + deep, {M, M}, "f"), c.pushed ? "1\n" : "22\n") << outcome.err;
        if (c.pushed) {
            EXPECT_NE(outcome.err.find("Permission denied \"" + M + "/" + M + "/f\""), std::string::npos)
                << outcome.err;
        }
        EXPECT_EQ(readBelow(home + "/" + deep, {M, M}, "deeper"), "kept\n");
        EXPECT_EQ(readBelow(home + "/" + deep, {}, "extra"), "(none)");
        EXPECT_EQ(readBelow(home + "/" + deep, {}, "top"), "top\n");
        EXPECT_NE(outcome.err.find(c.printed), std::string::npos) << outcome.err;
        EXPECT_NE(outcome.err.find(M + "/" + M), std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.err.find("Unexplained"), std::string::npos) << outcome.err;
    }
}

// Runs side by side load the machine as a whole test run does: the walk for deletions and the
// transfer beside it come in any order. Each run of the same case leaves the same tree and status.
TEST_F(KivsyncTree, GivesOneResultWhateverTheTimingOfTheDeletionWalk) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root: the runs switch to the user nobody";
    }
    struct Side {
        std::function<void(const Place&)> build;
        std::vector<std::string> arguments;
        std::vector<std::string> expected;
        std::string printed;
    };
    // The transfer opens each directory to write in, and -a gives k the source's mode.
    const std::vector<Side> sides = {
        {unlistableDestination, {"-r", "--delete", "src/", "dst/"}, unlistableDestinationKept,
         "kivsync: Permission denied\n"},
        {unreadableDestinationDirectory, {"-r", "--delete", "src/", "dst/"}, unreadableDestinationDirectoryKept,
         "kivsync: Permission denied \"u\""},
        {closedDestinationDirectory(0), {"-a", "--delete", "src/", "dst/"},
         {"d k 0755", "f k/a 0644 =a\n", "f k/extra 0644 =x\n"}, "kivsync: Permission denied \"k\""},
    };
    constexpr int RUNS_EACH = 12;
    std::vector<std::pair<size_t, std::string>> started;
    std::vector<pid_t> pids;
    for (int run = 0; run < RUNS_EACH; ++run) {
        for (size_t side = 0; side < sides.size(); ++side) {
            const std::string base = caseDirectory(started.size());
            Place place {base, base + "/src", base + "/dst", base + "/area"};
            sides[side].build(place);
            nobodyOwnsCase(base);
            if (::testing::Test::HasFatalFailure()) break;
            started.emplace_back(side, base);
        }
    }
    for (const auto& [side, base] : started) {
        pids.push_back(kiv_testing::startKivsync(base, sides[side].arguments, {}, NOBODY));
    }
    for (size_t i = 0; i < started.size(); ++i) {
        const auto& [side, base] = started[i];
        SCOPED_TRACE(base);
        const Outcome outcome = kiv_testing::chattr_program::finishProgram(pids[i], base);
        EXPECT_EQ(outcome.status, 23) << outcome.err;
        EXPECT_EQ(describe(base + "/dst", false, false), sides[side].expected) << outcome.err;
        EXPECT_NE(outcome.err.find(sides[side].printed), std::string::npos) << outcome.err;
    }
}

// An entry whose attributes the user cannot give is named once however many of them are refused
// and however often the run meets it: a directory is met as it is entered and as it is left.
TEST_F(KivsyncTree, NamesAnEntryWhoseAttributesItCannotGiveOnce) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root: the run switches to the user nobody over another owner's entries";
    }
    const std::string base = caseDirectory(0);
    Place place {base, base + "/src", base + "/dst", base + "/area"};
    Place::file(place.src + "/sd/f", "same\n", 0600);
    Place::directory(place.src + "/sd", 0700);
    Place::times(place.src + "/sd", MTIME - 100);
    Place::file(place.dst + "/sd/f", "same\n", 0666);
    Place::directory(place.dst + "/sd", 0777);
    for (const std::string& entry : {place.dst + "/sd/f", place.dst + "/sd"}) {
        Place::owner(entry, 1, 1);
    }
    nobodyOwnsCase(base);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const Outcome outcome = kiv_testing::runKivsync(base, {"-rtp", "src/", "dst/"}, {}, NOBODY);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    const auto count = [&outcome](const std::string& text) {
        size_t n = 0;
        for (size_t at = outcome.err.find(text); at != std::string::npos; at = outcome.err.find(text, at + 1)) {
            ++n;
        }
        return n;
    };
    EXPECT_EQ(count("cannot modify file attribute \"sd\": Operation not permitted"), 1u) << outcome.err;
    EXPECT_EQ(count("cannot modify file attribute \"sd/f\": Operation not permitted"), 1u) << outcome.err;
    EXPECT_EQ(count("cannot modify file attribute"), 2u) << outcome.err;
    EXPECT_EQ(describe(place.dst, false, false), std::vector<std::string>({"d sd 0777", "f sd/f 0666 =same\n"}));
}

// Without the process file system a user's own entries that grant their owner nothing, a
// directory of mode 0000 and a file of mode 0000 whose data is current, still take the source's
// modes, and the directory is entered and filled, as with it (rsync's tree).
TEST_F(KivsyncTree, AUsersClosedEntriesTakeTheirModesWithoutTheProcessFileSystem) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root: the run gets a mount namespace of its own and switches to the user nobody";
    }
    const std::string base = caseDirectory(0);
    Place place {base, base + "/src", base + "/dst", base + "/area"};
    Place::file(place.src + "/x/a", "a\n");
    Place::directory(place.src + "/x", 0755);
    Place::file(place.src + "/f", "same\n");
    Place::directory(place.dst + "/x", 0755);
    Place::file(place.dst + "/f", "same\n", 0000);
    nobodyOwnsCase(base);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    ASSERT_EQ(::chmod((place.dst + "/x").c_str(), 0000), 0);
    const std::string errPath = base + "/namespaced-err.txt";
    const int status = kiv_testing::runInChild([&]() -> int {
        // A mount namespace of the child's own, an empty file system over /proc.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("none", "/proc", "tmpfs", 0, nullptr) != 0) {
            return 99;
        }
        const Outcome outcome = kiv_testing::runKivsync(base, {"-a", "src/", "dst/"}, {}, NOBODY);
        FILE* out = std::fopen(errPath.c_str(), "w");
        if (out != nullptr) {
            std::fwrite(outcome.err.data(), 1, outcome.err.size(), out);
            std::fclose(out);
        }
        // Put back for the sanitizers' own checks as the child ends.
        ::umount2("/proc", MNT_DETACH);
        return outcome.status;
    });
    if (status == 99) {
        GTEST_SKIP() << "no mount namespace here";
    }
    const std::string err = fs::exists(errPath) ? kiv_testing::TempDir::read(errPath) : std::string();
    fs::remove(errPath);
    // A sanitized build reads its options and its threads from /proc: its leak check fails the end
    // of a run that itself went well, which it says in lines of its own.
    std::string said;
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("==", 0) != 0) said += line + "\n";
    }
    const bool sanitizerEnd = err.find("LeakSanitizer has encountered a fatal error") != std::string::npos;
    EXPECT_EQ(status, sanitizerEnd ? 1 : 0) << err;
    EXPECT_EQ(said, "");
    EXPECT_EQ(describe(place.dst, false, false),
              std::vector<std::string>({"f f 0644 =same\n", "d x 0755", "f x/a 0644 =a\n"}));
}

}  // namespace
