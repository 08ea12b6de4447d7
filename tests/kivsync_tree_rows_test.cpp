// kivsync on small trees where links, modes, directory times, reruns and deep paths decide the
// result: each row builds a source and the destination as it stands before the run, runs kivsync
// (locally, pushing to or pulling from the test serving side under the user's default encrypted
// settings) and compares the whole destination, the exit status and, where the row names one, a
// printed line with what rsync gives on the same tree.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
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


// One line per entry under root, sorted by path: "d name 0755", "f name 0644 =content" or
// "l name -> target", with " t=SECONDS" (from the fixtures' time) after a directory's or a file's
// mode when times are compared, and then root's own time first as "d . t=SECONDS". Names longer than 60 characters are shortened to their length
// and last component. "(no directory)" when root is none. With ranHere, the files a run leaves in
// its working directory (its logs, its caught outputs) are left out at the top.
std::vector<std::string> describe(const std::string& root, bool times, bool ranHere = false) {
    std::map<std::string, std::string> lines;
    if (!fs::is_directory(fs::symlink_status(root))) return {"(no directory)"};
    // The walk goes by relative names from root: a deep tree's whole paths may exceed what the
    // system takes in one name.
    const int top = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
    if (top < 0) return {"(not readable)"};
    std::function<void(int, const std::string&)> walk = [&](int directory, const std::string& prefix) {
        for (const auto& entry : fs::directory_iterator("/proc/self/fd/" + std::to_string(directory))) {
            const std::string leaf = entry.path().filename().string();
            const std::string name = prefix.empty() ? leaf : prefix + "/" + leaf;
            if (ranHere && prefix.empty() &&
                (leaf.rfind(".kiv.", 0) == 0 || leaf == "stdout.txt" || leaf == "stderr.txt")) {
                continue;
            }
            struct stat st {};
            if (::fstatat(directory, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            const std::string shown = name.size() > 60 ? "<" + std::to_string(name.size()) + ">/" + leaf : name;
            char mode[16];
            std::snprintf(mode, sizeof(mode), " %04o", static_cast<unsigned>(st.st_mode & 07777));
            const std::string when = times ? " t=" + std::to_string(st.st_mtime - MTIME) : std::string();
            if (S_ISLNK(st.st_mode)) {
                char target[PATH_MAX] = {};
                const ssize_t length = ::readlinkat(directory, leaf.c_str(), target, sizeof(target) - 1);
                lines[name] = "l " + shown + " -> " + std::string(target, length > 0 ? length : 0);
            } else if (S_ISDIR(st.st_mode)) {
                lines[name] = "d " + shown + mode + when;
                const int child = ::openat(directory, leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
                if (child >= 0) {
                    walk(child, name);
                    ::close(child);
                }
            } else if (S_ISREG(st.st_mode)) {
                std::string content;
                const int in = ::openat(directory, leaf.c_str(), O_RDONLY);
                char buffer[256];
                for (ssize_t got; in >= 0 && (got = ::read(in, buffer, sizeof(buffer))) > 0;) content.append(buffer, got);
                if (in >= 0) ::close(in);
                lines[name] = "f " + shown + mode + when + " =" + content;
            } else {
                lines[name] = "? " + shown;
            }
        }
    };
    walk(top, "");
    struct stat own {};
    if (times && ::fstat(top, &own) == 0) lines[""] = "d . t=" + std::to_string(own.st_mtime - MTIME);
    ::close(top);
    std::vector<std::string> sorted;
    for (const auto& [name, line] : lines) sorted.push_back(line);
    return sorted;
}

// Removes what lies in the directory by relative names, deepest first: the whole paths of a deep
// tree may be longer than the system takes in one name.
void removeBelow(int directory) {
    for (const auto& entry : fs::directory_iterator("/proc/self/fd/" + std::to_string(directory))) {
        const std::string leaf = entry.path().filename().string();
        const int child = ::openat(directory, leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        if (child >= 0) {
            ::fchmod(child, 0700);
            removeBelow(child);
            ::close(child);
            ::unlinkat(directory, leaf.c_str(), AT_REMOVEDIR);
        } else {
            ::unlinkat(directory, leaf.c_str(), 0);
        }
    }
}

enum Needs : unsigned {
    LOCAL = 0,
    PUSH = 1,   // "DST" is a destination in the serving side's area
    PULL = 2,   // "src/" is a source in the serving side's area
    TIMES = 4,  // the described tree shows modification times
    RERUN = 8,  // the same run a second time over what the first left, with the same status and tree
    // The operand's own directory is where its side starts: the run's working directory is "dst"
    // (locally and pulled; the program's own log files there are not part of the tree), the user's
    // home on the serving side is "dst" pushed and "src" pulled. "DST" and "src/" then stand for
    // that directory itself.
    HERE = 16,
};

struct Row {
    Row(const char* rowName, std::function<void(const Place&)> builder, std::vector<std::string> given,
        std::vector<std::string> tree, int exitStatus, unsigned needed = LOCAL, std::string text = "")
        : name(rowName), build(std::move(builder)), arguments(std::move(given)), expected(std::move(tree)),
          status(exitStatus), needs(needed), printed(std::move(text)) {}

    const char* name;
    std::function<void(const Place&)> build;
    // "src/" begins a source operand, "DST" the destination operand ("DST." is "dst/." and
    // "DSTd/." is "dst/d/."), "LINK" the name "linked" beside "dst" ("LINK/" is "linked/").
    std::vector<std::string> arguments;
    std::vector<std::string> expected;
    int status;
    unsigned needs;
    // A text the run prints, when not empty.
    std::string printed;
};

class KivsyncTreeRows : public kiv_testing::TempDirTest {
protected:
    void SetUp() override {
        keys = kiv_testing::makeTestServerKeys(tmp);
        config = tmp.write("kivsync.conf", kiv_testing::servedClientConfiguration(keys));
    }

    void run(const Row& row, size_t index) {
        SCOPED_TRACE(row.name);
        const std::string base = tmp.file("row" + std::to_string(index));
        Place place {base, base + "/src", base + "/dst", base + "/area"};
        if ((row.needs & PUSH) != 0) place.dst = place.area + "/dst";
        if ((row.needs & PULL) != 0) place.src = place.area + "/src";
        fs::create_directories(place.area);
        row.build(place);
        if (::testing::Test::HasFatalFailure()) return;
        const bool remote = (row.needs & (PUSH | PULL)) != 0;
        const bool here = (row.needs & HERE) != 0;
        if (here) fs::create_directories((row.needs & PUSH) != 0 ? place.dst : base + "/dst");
        for (int round = 1; round <= ((row.needs & RERUN) != 0 ? 2 : 1); ++round) {
            SCOPED_TRACE("run " + std::to_string(round));
            std::unique_ptr<kiv_testing::TestServerProcess> server;
            std::string source = here && !remote ? place.src + "/" : "src/";
            std::string beside;
            std::string destination = here ? "" : "dst/";
            std::string start = here && (row.needs & PUSH) == 0 ? base + "/dst" : base;
            std::vector<std::string> arguments;
            if (remote) {
                const std::string rowUsers = base + "/users";
                const std::string home = !here ? place.area : (row.needs & PUSH) != 0 ? place.dst : place.src;
                Place::file(rowUsers, kiv_testing::testServerUserLine(home));
                server = std::make_unique<kiv_testing::TestServerProcess>("transfer", place.area, rowUsers, 1,
                                                                        keys.arguments());
                const std::string host = "alice@127.0.0.1:" + std::to_string(server->port()) + ":";
                if ((row.needs & PUSH) != 0) {
                    beside = host;
                    destination = host + destination;
                }
                if ((row.needs & PULL) != 0) source = host + (here ? "" : source);
                arguments.push_back("--config-file=" + config);
            }
            for (const std::string& argument : row.arguments) {
                arguments.push_back(argument.rfind("DST", 0) == 0    ? destination + argument.substr(3)
                                    : argument.rfind("LINK", 0) == 0 ? beside + "linked" + argument.substr(4)
                                    : argument.rfind("src/", 0) == 0 ? source + argument.substr(4)
                                                                     : argument);
            }
            const kiv_testing::KivsyncOutcome outcome =
                kiv_testing::runKivsync(start, arguments, {{"KIV_PASSWORD", "s3cret"}});
            if (server) {
                EXPECT_NE(server->waitAtMost(30), -1) << "the serving side did not end after the run";
            }
            EXPECT_EQ(outcome.status, row.status) << outcome.out << outcome.err;
            EXPECT_EQ(describe(place.dst, (row.needs & TIMES) != 0, here && (row.needs & PUSH) == 0), row.expected)
                << outcome.out << outcome.err;
            if (!row.printed.empty()) {
                EXPECT_NE((outcome.out + outcome.err).find(row.printed), std::string::npos)
                    << outcome.out << outcome.err;
            }
        }
    }

    // Each row's trees go when the row is done.
    void remove(size_t index) const {
        const int directory = ::open(tmp.file("row" + std::to_string(index)).c_str(), O_RDONLY | O_DIRECTORY);
        if (directory < 0) return;
        removeBelow(directory);
        ::close(directory);
    }

    kiv_testing::TestServerKeys keys;
    std::string config;
};

// Links that climb back out of where they went down (unsafe: what they pass through may be links
// at the destination), one that climbs out of a subdirectory to the top (safe), and a plain one.
void climbingLinks(const Place& p) {
    Place::file(p.src + "/x", "x\n");
    Place::directory(p.src + "/a/a/a");
    Place::link("a/a/a/../../../x", p.src + "/down-and-up");
    Place::link("a/../x", p.src + "/in-and-out");
    Place::link("../x", p.src + "/a/up");
    Place::link("./x", p.src + "/here");
    for (const char* d : {"", "/a", "/a/a", "/a/a/a"}) Place::times(p.src + d, MTIME);
}
const std::vector<std::string> SAFE_LINKS_TREE = {"d a 0755",      "d a/a 0755", "d a/a/a 0755", "l a/up -> ../x",
                                                  "l here -> ./x", "f x 0644 =x\n"};

// An empty source directory where the destination has a link to a directory of its own.
void emptyDirectoryOverALink(const Place& p) {
    Place::directory(p.src + "/d");
    Place::file(p.dst + "/d.real/kept", "k\n");
    Place::link("d.real", p.dst + "/d");
}
const std::vector<std::string> KEPT_DIRLINK_TREE = {"l d -> d.real", "d d.real 0755", "f d.real/kept 0644 =k\n"};

// Files in two directories that the run updates; each directory has the fixtures' time on both
// sides. The older copies differ in size and time, which a run with --partial resumes after a
// digest; or only in content, which a checksum run finds by digests. Either way the files wait
// for a digest while the directories' exits go ahead.
std::function<void(const Place&)> updatesInTwoDirectories(bool contentOnly) {
    return [contentOnly](const Place& p) {
        for (const char* d : {"/a", "/b"}) {
            Place::file(p.src + d + "/f", contentOnly ? "new\n" : "new content\n");
            Place::file(p.dst + d + "/f", "old\n", 0644, contentOnly ? MTIME : MTIME - 50);
            Place::times(p.src + d, MTIME + 10);
            Place::times(p.dst + d, MTIME + 10);
        }
        Place::times(p.src, MTIME);
        Place::times(p.dst, MTIME);
    };
}
const std::vector<std::string> UPDATED_DIRECTORIES_TREE = {"d . t=0",       "d a 0755 t=10",
                                                           "f a/f 0644 t=0 =new content\n", "d b 0755 t=10",
                                                           "f b/f 0644 t=0 =new content\n"};
const std::vector<std::string> CHECKSUM_UPDATED_DIRECTORIES_TREE = {
    "d . t=0", "d a 0755 t=10", "f a/f 0644 t=0 =new\n", "d b 0755 t=10", "f b/f 0644 t=0 =new\n"};

// Directories with set-group-ID and sticky bits, and a file with set-user-ID, in a destination
// without them.
void specialBitsOnDirectories(const Place& p) {
    Place::file(p.src + "/g/f", "f\n", 04755);
    Place::directory(p.src + "/g", 02775);
    Place::directory(p.src + "/t", 01777);
}
const std::vector<std::string> SPECIAL_BITS_DROPPED_TREE = {"d g 0755", "f g/f 0755 =f\n", "d t 0755"};

// Links that lead out of the serving side's area by absolute paths, to a directory beside it that
// must stay empty and to a file in it that must stay as it is.
void absoluteLinksOutOfTheArea(const Place& p) {
    Place::file(p.src + "/f", "f\n");
    Place::directory(p.base + "/outside");
    Place::link(p.base + "/outside", p.src + "/abslink");
    Place::file(p.base + "/outside.txt", "outside\n");
    Place::link(p.base + "/outside.txt", p.src + "/absfile");
}

// Directories nested to the given number of components of 250 characters, each with a file: 15
// reach 3,765 characters below the top, 17 pass the platform's limit at the 17th.
constexpr int DEEP_LEVELS = 15;
constexpr int TOO_DEEP_LEVELS = 17;
const std::string DEEP_NAME(250, 'd');
std::function<void(const Place&)> deepDirectories(int levels) {
    return [levels](const Place& p) {
        fs::create_directories(p.src);
        std::string relative;
        for (int level = 1; level <= levels; ++level) {
            relative += (relative.empty() ? "" : "/") + DEEP_NAME;
            // Made below the source by relative names: the whole path may be longer than one name may be.
            const int top = ::open(p.src.c_str(), O_RDONLY | O_DIRECTORY);
            ASSERT_GE(top, 0);
            int at = top;
            std::string name = relative;
            // Past the limit the name itself is too long: the last level is made from its parent.
            if (relative.size() >= PATH_MAX - 8) {
                at = ::openat(top, relative.substr(0, relative.rfind('/')).c_str(), O_RDONLY | O_DIRECTORY);
                ASSERT_GE(at, 0) << level;
                name = DEEP_NAME;
            }
            ASSERT_EQ(::mkdirat(at, name.c_str(), 0755), 0) << level;
            const int out = ::openat(at, (name + "/f").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ASSERT_GE(out, 0) << level;
            const std::string content = std::to_string(level) + "\n";
            ASSERT_EQ(::write(out, content.data(), content.size()), static_cast<ssize_t>(content.size()));
            ::close(out);
            if (at != top) ::close(at);
            ::close(top);
        }
    };
}
// The relative path of the directory of the given level.
std::string deepPath(int levels) {
    std::string relative;
    for (int level = 1; level <= levels; ++level) relative += (relative.empty() ? "" : "/") + DEEP_NAME;
    return relative;
}
// The tree of the given number of levels, sorted by path as describe sorts it; with top, it lies
// in that directory and one level of an empty directory below it.
std::vector<std::string> deepTree(int levels, const std::string& top = "") {
    std::map<std::string, std::string> lines;
    std::string relative = top;
    if (!top.empty()) lines[top] = "d " + (top.size() > 60 ? "<" + std::to_string(top.size()) + ">/" : "") + top + " 0755";
    for (int level = top.empty() ? 1 : 0; level <= levels; ++level) {
        relative += (relative.empty() ? "" : "/") + DEEP_NAME;
        const auto shown = [](const std::string& name, const std::string& leaf) {
            return name.size() > 60 ? "<" + std::to_string(name.size()) + ">/" + leaf : name;
        };
        lines[relative] = "d " + shown(relative, DEEP_NAME) + " 0755";
        if (level < 1) continue;
        lines[relative + "/f"] = "f " + shown(relative + "/f", "f") + " 0644 =" + std::to_string(level) + "\n";
    }
    std::vector<std::string> sorted;
    for (const auto& [name, line] : lines) sorted.push_back(line);
    return sorted;
}

// The deep source, and at the destination the directory to copy it into: a directory of 160
// characters and one level below it. Wherever the test's directory lies (up to 160 characters
// from the root), the 14th level's file is the last within the platform's limit, and the 15th
// level's directory the last whose parent is.
const std::string DEEP_TOP(160, 'e');
void deepDirectoriesIntoDeepDestination(const Place& p) {
    deepDirectories(DEEP_LEVELS)(p);
    fs::create_directories(p.dst + "/" + DEEP_TOP + "/" + DEEP_NAME);
}

// The same tree without the file of its deepest level.
std::vector<std::string> deepTreeWithoutDeepestFile(int levels, const std::string& top) {
    std::vector<std::string> tree = deepTree(levels, top);
    const std::string deepest = " =" + std::to_string(levels) + "\n";
    std::erase_if(tree, [&](const std::string& line) { return line.ends_with(deepest); });
    return tree;
}

// A file alone, to be copied into a directory that the destination names by "." or "d/.".
void aFileAndADirectory(const Place& p) {
    Place::file(p.src + "/f", "f\n");
    Place::directory(p.dst + "/d");
}
const std::vector<std::string> FILE_AT_TOP_TREE = {"d d 0755", "f f 0644 =f\n"};
const std::vector<std::string> FILE_IN_D_TREE = {"d d 0755", "f d/f 0644 =f\n"};

// A destination reached through the link "linked" beside it, holding extraneous entries at the top,
// at depth 2 and in a directory "src" (where a source named without its slash goes), and a list
// of the source's entries for --files-from. All directories have the fixtures' time.
void linkedDestination(const Place& p) {
    Place::file(p.src + "/f", "f\n");
    Place::file(p.src + "/a/g", "g\n");
    Place::file(p.dst + "/x", "x\n");
    Place::file(p.dst + "/a/y", "y\n");
    Place::file(p.dst + "/a/b/z", "z\n");
    Place::file(p.dst + "/src/extra", "e\n");
    Place::link("dst", fs::path(p.dst).parent_path().string() + "/linked");
    Place::file(p.base + "/list", "a\nf\n");
    for (const std::string& d : {p.src, p.src + "/a", p.dst, p.dst + "/a", p.dst + "/a/b", p.dst + "/src"}) {
        Place::times(d, MTIME);
    }
}
const std::vector<std::string> LINKED_MIRROR_TREE = {"d a 0755", "f a/g 0644 =g\n", "f f 0644 =f\n"};
const std::vector<std::string> LINKED_MIRROR_TIMES_TREE = {"d . t=0", "d a 0755 t=0", "f a/g 0644 t=0 =g\n",
                                                           "f f 0644 t=0 =f\n"};
// The source named without its slash goes into "src", which alone is mirrored.
const std::vector<std::string> LINKED_NAMED_SOURCE_TREE = {"d a 0755",         "d a/b 0755",      "f a/b/z 0644 =z\n",
                                                           "f a/y 0644 =y\n", "d src 0755",      "d src/a 0755",
                                                           "f src/a/g 0644 =g\n", "f src/f 0644 =f\n", "f x 0644 =x\n"};

// The link "linked" in the serving side's area leads out of it, to the directory beside it that
// must stay empty.
void linkOutOfTheArea(const Place& p) {
    Place::file(p.src + "/f", "f\n");
    Place::directory(p.dst);
    Place::directory(p.base + "/outside");
    Place::file(p.base + "/outside.txt", "outside\n");
    Place::link(p.base + "/outside", p.area + "/linked");
}

// Extraneous directories at the destination's top, an empty one and one holding a file, a
// directory and a link; and a directory the source has too, whose content -d never sends.
void extraneousDirectories(const Place& p) {
    Place::file(p.src + "/f", "f\n");
    Place::directory(p.src + "/d");
    Place::directory(p.dst + "/emptyold");
    Place::file(p.dst + "/old/o", "o\n");
    Place::file(p.dst + "/old/deeper/p", "p\n");
    Place::link("../xfile", p.dst + "/old/ln");
    Place::file(p.dst + "/xfile", "x\n");
    Place::file(p.dst + "/d/s", "s\n");
    Place::directory(p.dst + "/d/sub");
}
const std::vector<std::string> DIRS_DELETED_TREE = {"d d 0755", "f d/s 0644 =s\n", "d d/sub 0755", "f f 0644 =f\n"};

// A picture and a FIFO in the source; nothing at the destination.
void picturesAndAFifo(const Place& p) {
    Place::file(p.src + "/a.jpg", "a\n");
    ASSERT_EQ(::mkfifo((p.src + "/fifo").c_str(), 0644), 0);
}
const std::string NO_MATCH_LINE = "No such file or directory \"";

}  // namespace

TEST_F(KivsyncTreeRows, GivesTheTreeRsyncGives) {
    const std::string unsafe = "ignoring unsafe symlink \"down-and-up\" -> \"a/a/a/../../../x\"";
    const std::vector<Row> rows = {
        {"--safe-links skips a link that climbs back out of where it went down", climbingLinks,
         {"-a", "-v", "--safe-links", "src/", "DST"}, SAFE_LINKS_TREE, 0, LOCAL, unsafe},
        {"--safe-links, pushed", climbingLinks, {"-a", "-v", "--safe-links", "src/", "DST"}, SAFE_LINKS_TREE, 0, PUSH,
         unsafe},
        {"--safe-links, pulled", climbingLinks, {"-a", "-v", "--safe-links", "src/", "DST"}, SAFE_LINKS_TREE, 0, PULL,
         unsafe},
        {"-K keeps the link to a directory where the source's directory is empty", emptyDirectoryOverALink,
         {"-r", "-K", "src/", "DST"}, KEPT_DIRLINK_TREE, 0},
        {"-K with an empty directory, pushed", emptyDirectoryOverALink, {"-r", "-K", "src/", "DST"},
         KEPT_DIRLINK_TREE, 0, PUSH},
        {"-K with an empty directory, pulled", emptyDirectoryOverALink, {"-r", "-K", "src/", "DST"},
         KEPT_DIRLINK_TREE, 0, PULL},
        {"-a --partial keeps the times of both directories it updated files in", updatesInTwoDirectories(false),
         {"-a", "--partial", "src/", "DST"}, UPDATED_DIRECTORIES_TREE, 0, TIMES},
        {"-a -c keeps the times of both directories it updated files in", updatesInTwoDirectories(true),
         {"-a", "-c", "src/", "DST"}, CHECKSUM_UPDATED_DIRECTORIES_TREE, 0, TIMES},
        {"-a --partial, pushed", updatesInTwoDirectories(false), {"-a", "--partial", "src/", "DST"},
         UPDATED_DIRECTORIES_TREE, 0, PUSH | TIMES},
        {"-r makes new directories under the umask without their special bits", specialBitsOnDirectories,
         {"-r", "src/", "DST"}, SPECIAL_BITS_DROPPED_TREE, 0},
        {"-r without special bits, pushed", specialBitsOnDirectories, {"-r", "src/", "DST"},
         SPECIAL_BITS_DROPPED_TREE, 0, PUSH},
        {"an unchanged rerun over stored absolute links succeeds", absoluteLinksOutOfTheArea, {"-a", "src/", "DST"},
         {"l absfile -> OUTSIDE.txt", "l abslink -> OUTSIDE", "f f 0644 =f\n"}, 0, PUSH | RERUN},
        {"directories deeper than 2,048 bytes below the top are copied", deepDirectories(DEEP_LEVELS),
         {"-r", "src/", "DST"}, deepTree(DEEP_LEVELS), 0},
        {"deep directories, pushed", deepDirectories(DEEP_LEVELS), {"-r", "src/", "DST"}, deepTree(DEEP_LEVELS), 0,
         PUSH},
        {"a directory past the platform's limit is named and not entered", deepDirectories(TOO_DEEP_LEVELS),
         {"-r", "src/", "DST"}, deepTree(TOO_DEEP_LEVELS - 1), 23, LOCAL,
         "cannot search for file to process \"" + DEEP_NAME},
        {"a file copied to . takes its own name", aFileAndADirectory, {"src/f", "DST."}, FILE_AT_TOP_TREE, 0, HERE},
        {"a file copied to d/. goes into d", aFileAndADirectory, {"src/f", "DSTd/."}, FILE_IN_D_TREE, 0},
        {"a file pushed to host:.", aFileAndADirectory, {"src/f", "DST."}, FILE_AT_TOP_TREE, 0, PUSH | HERE},
        {"a file pushed to host:dst/d/.", aFileAndADirectory, {"src/f", "DSTd/."}, FILE_IN_D_TREE, 0, PUSH},
        {"a file pulled to .", aFileAndADirectory, {"src/f", "DST."}, FILE_AT_TOP_TREE, 0, PULL | HERE},
        {"a file pulled to d/.", aFileAndADirectory, {"src/f", "DSTd/."}, FILE_IN_D_TREE, 0, PULL},
        {"a file pushed to host: goes into the home", aFileAndADirectory, {"src/f", "DST"}, FILE_AT_TOP_TREE, 0,
         PUSH | HERE},
        {"host: pulled is the home's content", aFileAndADirectory, {"-r", "src/", "DST."},
         {"d d 0755", "f f 0644 =f\n"}, 0, PULL | HERE},
        {"--delete through a linked destination named without its slash", linkedDestination,
         {"-a", "--delete", "src/", "LINK"}, LINKED_MIRROR_TREE, 0},
        {"--delete through a linked destination named with its slash", linkedDestination,
         {"-a", "--delete", "src/", "LINK/"}, LINKED_MIRROR_TREE, 0},
        {"--delete-before through a linked destination", linkedDestination,
         {"-a", "--delete-before", "src/", "LINK"}, LINKED_MIRROR_TREE, 0},
        {"--delete-after through a linked destination", linkedDestination, {"-a", "--delete-after", "src/", "LINK"},
         LINKED_MIRROR_TREE, 0},
        {"--delete-delay through a linked destination", linkedDestination, {"-a", "--delete-delay", "src/", "LINK"},
         LINKED_MIRROR_TREE, 0},
        {"-R --delete through a linked destination", linkedDestination, {"-aR", "--delete", "src/./", "LINK"},
         LINKED_MIRROR_TREE, 0},
        {"--files-from --delete through a linked destination", linkedDestination,
         {"-a", "-r", "--delete", "--files-from=list", "src/", "LINK"},
         {"d a 0755", "f a/g 0644 =g\n", "f f 0644 =f\n", "d src 0755", "f src/extra 0644 =e\n", "f x 0644 =x\n"},
         0},
        {"a source without its slash mirrored through a linked destination", linkedDestination,
         {"-a", "--delete", "src", "LINK"}, LINKED_NAMED_SOURCE_TREE, 0},
        {"--delete through a linked destination, pushed", linkedDestination, {"-a", "--delete", "src/", "LINK"},
         LINKED_MIRROR_TREE, 0, PUSH},
        {"-R --delete through a linked destination, pushed", linkedDestination,
         {"-aR", "--delete-after", "src/./", "LINK"}, LINKED_MIRROR_TREE, 0, PUSH},
        {"--delete through a linked destination, pulled", linkedDestination, {"-a", "--delete", "src/", "LINK"},
         LINKED_MIRROR_TREE, 0, PULL},
        {"--delete-delay through a linked destination, pulled", linkedDestination,
         {"-a", "--delete-delay", "src/", "LINK"}, LINKED_MIRROR_TREE, 0, PULL},
        {"a linked destination keeps the source's time after --delete", linkedDestination,
         {"-a", "--delete", "src/", "LINK/"}, LINKED_MIRROR_TIMES_TREE, 0, TIMES},
        {"a linked destination keeps the source's time after --delete-after", linkedDestination,
         {"-a", "--delete-after", "src/", "LINK"}, LINKED_MIRROR_TIMES_TREE, 0, TIMES},
        {"a linked destination keeps the source's time, pushed", linkedDestination,
         {"-a", "--delete", "src/", "LINK/"}, LINKED_MIRROR_TIMES_TREE, 0, PUSH | TIMES},
        {"--delete through a link out of the area is refused", linkOutOfTheArea, {"-a", "--delete", "src/", "LINK"},
         {}, 23, PUSH, "Permission denied out of server document area \"linked\""},
        {"--delete through a link out of the area with its slash is refused", linkOutOfTheArea,
         {"-a", "--delete", "src/", "LINK/"}, {}, 23, PUSH,
         "Permission denied out of server document area \"linked/\""},
        {"-d --delete deletes extraneous directories, empty and full", extraneousDirectories,
         {"-d", "--delete", "src/", "DST"}, DIRS_DELETED_TREE, 0},
        {"-d --delete --force", extraneousDirectories, {"-d", "--delete", "--force", "src/", "DST"},
         DIRS_DELETED_TREE, 0},
        {"-d --delete-before --delete-excluded", extraneousDirectories,
         {"-d", "--delete-before", "--delete-excluded", "src/", "DST"}, DIRS_DELETED_TREE, 0},
        {"-d --delete-excluded deletes an excluded directory", extraneousDirectories,
         {"-d", "--delete-after", "--delete-excluded", "--exclude=old", "src/", "DST"}, DIRS_DELETED_TREE, 0},
        {"-d --delete keeps an excluded directory", extraneousDirectories,
         {"-d", "--delete-delay", "--exclude=old", "src/", "DST"},
         {"d d 0755", "f d/s 0644 =s\n", "d d/sub 0755", "f f 0644 =f\n", "d old 0755", "d old/deeper 0755",
          "f old/deeper/p 0644 =p\n", "l old/ln -> ../xfile", "f old/o 0644 =o\n"},
         0},
        {"-d --delete, pushed", extraneousDirectories, {"-d", "--delete", "src/", "DST"}, DIRS_DELETED_TREE, 0, PUSH},
        {"-d --delete-after, pushed", extraneousDirectories, {"-d", "--delete-after", "src/", "DST"},
         DIRS_DELETED_TREE, 0, PUSH},
        {"-d --delete, pulled", extraneousDirectories, {"-d", "--delete", "src/", "DST"}, DIRS_DELETED_TREE, 0, PULL},
        {"-d --delete-delay, pulled", extraneousDirectories, {"-d", "--delete-delay", "src/", "DST"},
         DIRS_DELETED_TREE, 0, PULL},
        // A source pattern that matches nothing is a source that is not there: named, and the run
        // ends 23, whatever the other sources copy.
        {"a source pattern that matches nothing is named as missing", picturesAndAFifo,
         {"-a", "src/*.jgp", "src/a.jpg", "DST"}, {"f a.jpg 0644 =a\n"}, 23, LOCAL, NO_MATCH_LINE},
        {"a source pattern that matches nothing, pushed", picturesAndAFifo, {"-a", "src/*.jgp", "src/a.jpg", "DST"},
         {"f a.jpg 0644 =a\n"}, 23, PUSH, NO_MATCH_LINE},
        {"a source pattern that matches nothing, pulled", picturesAndAFifo, {"-a", "src/*.jgp", "DST"}, {"(no directory)"}, 23, PULL,
         NO_MATCH_LINE},
        // A relative temporary directory lies in the destination directory: one the run is still to
        // make holds none, refused once before anything is copied.
        {"a relative --temp-dir in a destination still to be made is refused", picturesAndAFifo,
         {"-r", "--temp-dir=nosuchtmp", "src/", "DST"}, {"(no directory)"}, 1, LOCAL,
         "The temp-dir does not exist: nosuchtmp"},
        // A FIFO without -D is passed over and named, as rsync names it.
        {"a FIFO without -D is named as skipped", picturesAndAFifo, {"-r", "src/", "DST"}, {"f a.jpg 0644 =a\n"}, 0,
         LOCAL, "skipping non-regular file \"fifo\""},
        {"a FIFO named as a source without -D is named as skipped", picturesAndAFifo, {"-r", "src/fifo", "DST"},
         {"(no directory)"}, 0, LOCAL, "skipping non-regular file \"fifo\""},
        {"a FIFO without -D, pushed", picturesAndAFifo, {"-r", "src/", "DST"}, {"f a.jpg 0644 =a\n"}, 0, PUSH,
         "skipping non-regular file \"fifo\""},
        {"a FIFO without -D, pulled", picturesAndAFifo, {"-r", "src/", "DST"}, {"f a.jpg 0644 =a\n"}, 0, PULL,
         "skipping non-regular file \"fifo\""},
        // A source whose whole path is longer than the system takes is named with that cause; the
        // other sources are copied.
        {"a source past the platform's limit is named, and the other sources copied", deepDirectories(TOO_DEEP_LEVELS),
         {"-r", "src/" + DEEP_NAME + "/f", "src/" + deepPath(TOO_DEEP_LEVELS) + "/", "DST"}, {"f f 0644 =1\n"}, 23,
         LOCAL, "\": File name too long"},
        {"a source past the platform's limit, pushed", deepDirectories(TOO_DEEP_LEVELS),
         {"-r", "src/" + DEEP_NAME + "/f", "src/" + deepPath(TOO_DEEP_LEVELS) + "/", "DST"}, {"f f 0644 =1\n"}, 23,
         PUSH, "\": File name too long"},
        {"a source past the platform's limit alone is named", deepDirectories(TOO_DEEP_LEVELS),
         {"-r", "src/" + deepPath(TOO_DEEP_LEVELS) + "/", "DST"}, {"(no directory)"}, 23, LOCAL,
         "\": File name too long"},
        // The serving side checks its areas by whole paths: a file whose path passes the platform's
        // limit is named as one it cannot write, and the run goes on.
        {"deep directories into a deep destination, pushed", deepDirectoriesIntoDeepDestination,
         {"-r", "src/", "DST" + DEEP_TOP + "/" + DEEP_NAME + "/"}, deepTreeWithoutDeepestFile(DEEP_LEVELS, DEEP_TOP), 23,
         PUSH, "cannot write file \"" + DEEP_NAME},
        // A relative temporary directory that is not there, pushed: the file's line says that no
        // temporary file could be made, not only that the file could not be written.
        {"a relative --temp-dir that is not there, pushed", picturesAndAFifo,
         {"-r", "--temp-dir=nosuchtmp", "src/", "DST"}, {}, 23, PUSH, "cannot allocate temporary file \"a.jpg\""},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        Row row = rows[i];
        // The link's target names the row's own directory.
        for (std::string& line : row.expected) {
            const size_t at = line.find("OUTSIDE");
            if (at != std::string::npos) line.replace(at, 7, tmp.file("row" + std::to_string(i)) + "/outside");
        }
        run(row, i);
        if (std::string(row.name).find("absolute links") != std::string::npos ||
            std::string(row.name).find("out of the area") != std::string::npos) {
            const std::string outside = tmp.file("row" + std::to_string(i)) + "/outside";
            EXPECT_TRUE(fs::is_empty(outside)) << "something was written outside the area";
            EXPECT_EQ(kiv_testing::TempDir::read(outside + ".txt"), "outside\n");
        }
        remove(i);
    }
}
