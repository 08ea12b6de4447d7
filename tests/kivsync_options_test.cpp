// kivsync's options on small real trees: what it refuses before a run (and that such a run then
// copies and deletes nothing), and the trees and lines of the options it takes, each written as
// rsync gives them on the same tree.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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
#include "tests/kiv_change_attribute_program_test_support.h"
#include "tests/kiv_test_server_process.h"
#include "tests/kivsync_run.h"

namespace {

namespace fs = std::filesystem;

using Outcome = kiv_testing::KivsyncOutcome;

// Searched for in stderr together with a case's own line, so a refusal has to give both: the
// reason and this closing error with code 1.
const std::string USAGE = "kivsync error: syntax or usage error (code 1) [protocol=2.4.0]";
// Starts with the colon, so it is joined straight to a quoted rule or file name. Seven refusal
// cases share it, and a change of the program's wording is followed here once.
const std::string FROM_FILE = ": rules read from a file are not supported here; use --exclude-from or --include-from";

// One line per entry under root, sorted: "d name 0755", "f name 0644 =content", "l name -> target",
// "c name 0644 MAJOR,MINOR"; "(no directory)" when root is none.
std::vector<std::string> describe(const std::string& root) {
    // symlink_status does not follow links, so a root that is itself a link to a directory also
    // counts as none. The marker line keeps a root that is absent apart from an empty directory,
    // which gives an empty list.
    if (!fs::is_directory(fs::symlink_status(root))) return {"(no directory)"};
    // Keyed by relative path, so the order is that of the names and not of the type letters: "l
    // lnk -> f" stands between "f keep-me" and "f stale". Expected trees must be written in that
    // order, or the comparison of whole vectors fails.
    std::map<std::string, std::string> lines;
    // By default the iterator does not descend through links to directories, so a link gives one
    // entry and nothing of what lies behind it.
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().lexically_relative(root).string();
        struct stat st {};
        // lstat looks at the link itself, where stat would describe its target. An entry that
        // cannot be examined is left out of the list.
        if (::lstat(it->path().c_str(), &st) != 0) continue;
        char mode[16];
        // The mask drops the type bits and keeps setuid, setgid and sticky with the permissions,
        // so the result has at most four octal digits: 0100640 becomes " 0640".
        std::snprintf(mode, sizeof(mode), " %04o", static_cast<unsigned>(st.st_mode & 07777));
        // A link's line carries no mode, only the target text as stored, whether or not that
        // target exists.
        if (S_ISLNK(st.st_mode)) {
            lines[name] = "l " + name + " -> " + fs::read_symlink(it->path()).string();
        } else if (S_ISDIR(st.st_mode)) {
            lines[name] = "d " + name + mode;
        } else if (S_ISREG(st.st_mode)) {
            // The content is part of the line, so a file left with old bytes under the right name
            // and mode still makes the trees differ. Times are not shown, and a tree comparison
            // says nothing about them.
            lines[name] = "f " + name + mode + " =" + kiv_testing::TempDir::read(it->path().string());
        } else if (S_ISCHR(st.st_mode)) {
            // st_rdev is the device that the node stands for; st_dev would be the file system
            // holding it. A node made with makedev(1, 3) and mode 0644 gives "c dev 0644 1,3".
            lines[name] = "c " + name + mode + " " + std::to_string(major(st.st_rdev)) + "," +
                          std::to_string(minor(st.st_rdev));
        } else {
            lines[name] = "? " + name;
        }
    }
    std::vector<std::string> sorted;
    for (const auto& [name, line] : lines) sorted.push_back(line);
    return sorted;
}

// Puts a space before each word, the first included, and gives an empty string for no words. The
// result only labels failures; no command line is built from it.
std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& w : words) text += " " + w;
    return text;
}

// The temporary directory lasts for one test, not for one case of a table. Tests that loop over
// cases therefore clear src and dst themselves before each round.
class KivsyncOptions : public kiv_testing::TempDirTest {
protected:
    // src: f, d/g, x-y1, d/x-y2 and lnk -> f, all 0644 (the directories 0755); dst: keep-me and
    // stale, which the source lacks.
    void makeTrees() {
        tmp.write("src/f", "F");
        tmp.write("src/d/g", "G");
        tmp.write("src/x-y1", "X1");
        tmp.write("src/d/x-y2", "X2");
        // symlink fails when the name exists, so callers must remove src before calling this
        // again. A failed ASSERT here leaves only makeTrees, which is why callers ask
        // HasFatalFailure afterwards.
        ASSERT_EQ(::symlink("f", tmp.file("src/lnk").c_str()), 0);
        tmp.write("dst/keep-me", "K");
        tmp.write("dst/stale", "S");
        // The modes are set outright because those of new files depend on the umask, and the
        // expected trees spell them out. lnk is not in the list: chmod follows links and would act
        // on f.
        for (const char* path : {"src/f", "src/d/g", "src/x-y1", "src/d/x-y2", "dst/keep-me", "dst/stale"}) {
            ASSERT_EQ(::chmod(tmp.file(path).c_str(), 0644), 0);
        }
        for (const char* path : {"src", "src/d", "dst"}) ASSERT_EQ(::chmod(tmp.file(path).c_str(), 0755), 0);
    }
    // The program runs in the test's directory, so "src/", "dst/" and rule files such as "ex" can
    // be given as relative names.
    Outcome run(const std::vector<std::string>& arguments,
                const std::vector<std::pair<std::string, std::string>>& environment = {}) {
        return kiv_testing::runKivsync(tmp.path(), arguments, environment);
    }
};

// A refused option ends the run before anything is copied or deleted (exit 1), with one line that
// names the option and its text.
TEST_F(KivsyncOptions, RefusedBeforeTheRunByName) {
    // The rule files lie beside src and dst, so they outlast the clearing before each case and are
    // not part of the copied tree.
    tmp.write("prot", "P keep*\n");
    // The first rule is an ordinary one and the second, in short form, asks for another file. The
    // refusal names it in its long form, "merge prot", while a rule given by --filter is quoted as
    // typed.
    tmp.write("merging", "- *.o\n. prot\n");
    struct Case {
        std::vector<std::string> arguments;
        std::string line;
    };
    const std::vector<Case> cases = {
        // Rules read from a file would be loaded and never match: the protected file would go.
        {{"--filter=merge prot"}, "kivsync: --filter 'merge prot'" + FROM_FILE},
        {{"--filter=. prot"}, "kivsync: --filter '. prot'" + FROM_FILE},
        {{"--filter=dir-merge .rules"}, "kivsync: --filter 'dir-merge .rules'" + FROM_FILE},
        {{"--filter=: .rules"}, "kivsync: --filter ': .rules'" + FROM_FILE},
        {{"--filter=dir-merge,- .ex"}, "kivsync: --filter 'dir-merge,- .ex'" + FROM_FILE},
        {{"-f", "merge,- rules"}, "kivsync: --filter 'merge,- rules'" + FROM_FILE},
        {{"--exclude-from=merging"}, "kivsync: --exclude-from merging: \"merge prot\"" + FROM_FILE},
        {{"--filter=bogus x"}, "kivsync: --filter: unknown rule \"bogus x\""},
        {{"--filter=- a/[b"}, "kivsync: --filter: invalid rule \"- a/[b\""},
        {{"--exclude=k[ep"}, "kivsync: --exclude: invalid pattern \"k[ep\""},
        {{"--chmod=Fz+q"}, "kivsync: --chmod: invalid mode \"Fz+q\""},
        {{"--stop-at=yesterday"}, "kivsync: --stop-at: invalid or past date and time \"yesterday\""},
        {{"--max-size=lots"}, "kivsync: --max-size=lots: not a size"},
        {{"--bwlimit=fast"}, "kivsync: --bwlimit=fast: not a size"},
        // Numbers that are no numbers in their range, never read as 0 or as their first digits.
        {{"--compress-level=99"}, "kivsync: --compress-level=99: not a number from -1 to 9"},
        {{"--modify-window=abc"}, "kivsync: --modify-window=abc: not a number of seconds from 0 to 2147483647"},
        {{"-@", "2s"}, "kivsync: --modify-window=2s: not a number of seconds from 0 to 2147483647"},
        {{"--max-delete=-2"}, "kivsync: --max-delete=-2: not a number from -1 to 2147483647"},
        {{"--max-delete=3x"}, "kivsync: --max-delete=3x: not a number from -1 to 2147483647"},
        {{"--stop-after=abc"},
         "kivsync: --stop-after=abc: not a number of minutes from 1 to 35791394, or -1 for no limit"},
        {{"--stop-after=0"}, "kivsync: --stop-after=0: not a number of minutes from 1 to 35791394, or -1 for no limit"},
        {{"--time-limit=5m"},
         "kivsync: --time-limit=5m: not a number of minutes from 1 to 35791394, or -1 for no limit"},
        {{"--mcd=many"}, "kivsync: --mcd=many: not a number from 1 to 65535"},
        {{"--udp=abc:D:D:D:D"}, "kivsync: invalid value of option -- udp"},
        {{"--qwtp-mss=big"}, "kivsync: invalid value of option -- qwtp-mss"},
        // Numeric configuration keys are named by the configuration reader.
        {{"--config-option=TransportTimeout abc"}, "-: [054] Configuration parse error by --config-option : TransportTimeout"},
        {{"--config-option=MaxBufferSize much"}, "-: [054] Configuration parse error by --config-option : MaxBufferSize"},
        {{"--config-option=AutoRerunTrials often"},
         "-: [054] Configuration parse error by --config-option : AutoRerunTrials"},
        // An info item the program does not know would show nothing in silence.
        {{"--info=bogus"}, "kivsync: Unknown --info item: \"bogus\""},
        {{"--info=name,progres2"}, "kivsync: Unknown --info item: \"progres2\""},
        {{"--info=name", "--info=v"}, "kivsync: Unknown --info item: \"v\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.arguments));
        // A fresh start for each case keeps a run that wrongly changed dst from spoiling the
        // snapshot of the next one.
        fs::remove_all(tmp.file("src"));
        fs::remove_all(tmp.file("dst"));
        makeTrees();
        if (HasFatalFailure()) return;
        const std::vector<std::string> before = describe(tmp.file("dst"));
        // With --delete, a run that was not refused would remove keep-me and stale and add the
        // source's entries, so a missed refusal shows in dst.
        std::vector<std::string> arguments = {"-a", "--delete"};
        // The case's words go in before the operands and stay in sequence, so a pair such as "-f"
        // and "merge,- rules" remains an option with its value.
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        arguments.insert(arguments.end(), {"src/", "dst/"});
        const Outcome outcome = run(arguments);
        EXPECT_EQ(outcome.status, 1) << outcome.err;
        // The added newline makes the message end where the case ends; a longer text with the same
        // beginning does not pass.
        EXPECT_NE(outcome.err.find(c.line + "\n"), std::string::npos) << outcome.err;
        EXPECT_NE(outcome.err.find(USAGE), std::string::npos) << outcome.err;
        EXPECT_EQ(describe(tmp.file("dst")), before);
    }
}

// The options taken: each tree is rsync's on the same source and destination.
TEST_F(KivsyncOptions, TreesOfTheOptionsTaken) {
    tmp.write("ex", "x-y*\n");
    tmp.write("in", "f\n");
    // Puts older files under both excluded names into dst, one at the top and one in d, so that
    // --delete-excluded has something to delete at each depth.
    const auto excludedInDestination = [this] {
        tmp.write("dst/x-y1", "old");
        tmp.write("dst/d/x-y2", "old");
    };
    struct Case {
        std::string label;
        std::vector<std::string> arguments;
        std::vector<std::string> tree;
        // Most cases need no extra step and leave this out; an empty function tests as false in
        // the loop.
        std::function<void()> prepare = nullptr;
    };
    // Entries of dst that the source lacks stay unless a deleting option is given, and --chmod
    // does not touch them: keep-me remains 0644. F600 followed by Fg+r gives 0600 and then 0640;
    // D700 followed by Do+x gives 0700 and then 0701. With --include-from, f meets its include
    // first, while d, lnk and x-y1 fall to the exclude of "*".
    const std::vector<Case> cases = {
        {"the rules of --exclude-from apply", {"-a", "--exclude-from=ex"},
         {"d d 0755", "f d/g 0644 =G", "f f 0644 =F", "f keep-me 0644 =K", "l lnk -> f", "f stale 0644 =S"}},
        {"the rules of --include-from come before a later exclude", {"-a", "--include-from=in", "--exclude=*"},
         {"f f 0644 =F", "f keep-me 0644 =K", "f stale 0644 =S"}},
        {"an inline protect rule keeps what --delete would take", {"-a", "--delete", "--filter=P keep*"},
         {"d d 0755", "f d/g 0644 =G", "f d/x-y2 0644 =X2", "f f 0644 =F", "f keep-me 0644 =K", "l lnk -> f",
          "f x-y1 0644 =X1"}},
        {"several --chmod apply in order", {"-a", "--chmod=F600", "--chmod=Fg+r"},
         {"d d 0755", "f d/g 0640 =G", "f d/x-y2 0640 =X2", "f f 0640 =F", "f keep-me 0644 =K", "l lnk -> f",
          "f stale 0644 =S", "f x-y1 0640 =X1"}},
        {"a later --chmod of directories adds to an earlier one", {"-a", "--chmod=D700", "--chmod=Do+x"},
         {"d d 0701", "f d/g 0644 =G", "f d/x-y2 0644 =X2", "f f 0644 =F", "f keep-me 0644 =K", "l lnk -> f",
          "f stale 0644 =S", "f x-y1 0644 =X1"}},
        {"a leading **/ matches no directory too", {"-a", "--exclude=**/x-y*"},
         {"d d 0755", "f d/g 0644 =G", "f f 0644 =F", "f keep-me 0644 =K", "l lnk -> f", "f stale 0644 =S"}},
        {"a leading **/ with --delete-excluded deletes the matches at the top too",
         {"-a", "--delete-excluded", "--exclude=**/x-y*"},
         {"d d 0755", "f d/g 0644 =G", "f f 0644 =F", "l lnk -> f"},
         excludedInDestination},
        {"d/**/ needs a directory between", {"-a", "--exclude=d/**/x-y*"},
         {"d d 0755", "f d/g 0644 =G", "f d/x-y2 0644 =X2", "f f 0644 =F", "f keep-me 0644 =K", "l lnk -> f",
          "f stale 0644 =S", "f x-y1 0644 =X1"}},
        {"/**/ needs a directory between", {"-a", "--exclude=/**/x-y*"},
         {"d d 0755", "f d/g 0644 =G", "f f 0644 =F", "f keep-me 0644 =K", "l lnk -> f", "f stale 0644 =S",
          "f x-y1 0644 =X1"}},
        {"valid numbers keep their meaning",
         {"-a", "--max-delete=-1", "--compress-level=-1", "--stop-after=-1", "--modify-window=0", "--stop-after=+5"},
         {"d d 0755", "f d/g 0644 =G", "f d/x-y2 0644 =X2", "f f 0644 =F", "f keep-me 0644 =K", "l lnk -> f",
          "f stale 0644 =S", "f x-y1 0644 =X1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(tmp.file("src"));
        fs::remove_all(tmp.file("dst"));
        makeTrees();
        if (HasFatalFailure()) return;
        // Runs after the clearing and makeTrees; any earlier and remove_all would take its files
        // away again.
        if (c.prepare) c.prepare();
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {"src/", "dst/"});
        const Outcome outcome = run(arguments);
        // A failed run ends the whole test, since its tree would tell nothing; the cases after it
        // are not tried.
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(describe(tmp.file("dst")), c.tree);
    }
}

// Lines that rsync's own tests read. -v shows a link as "name -> target"; -i keeps the item field's
// first letter and "%L" as they are fixed ("<f" for a file received, "-> target" right after the
// name).
TEST_F(KivsyncOptions, LinesOfVerboseAndItemizedRuns) {
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    // Where a text begins with a newline it must fill a whole line, so "\nf\n" is not met by a
    // longer name ending in f. The absent texts are the link's other spelling, with or without the
    // space before the arrow.
    const std::vector<Case> cases = {
        {{"-av"}, {"\nlnk -> f\n", "\nf\n", "\nd/g\n"}, {"lnk-> f"}},
        {{"-ai"}, {"cL+++++++++ lnk-> f\n", "<f+++++++++ f\n", "cd+++++++++ d/\n"}, {}},
        {{"-a", "--out-format=%n%L"}, {"lnk-> f\n"}, {"lnk -> f"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.arguments));
        fs::remove_all(tmp.file("src"));
        fs::remove_all(tmp.file("dst"));
        makeTrees();
        if (HasFatalFailure()) return;
        // makeTrees also made dst; it goes again so that the run creates its destination and finds
        // nothing there beforehand.
        fs::remove_all(tmp.file("dst"));
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {"src/", "dst/"});
        const Outcome outcome = run(arguments);
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        // The newline in front lets a text that begins with one match the first line of the output
        // too.
        const std::string out = "\n" + outcome.out;
        for (const std::string& line : c.present) EXPECT_NE(out.find(line), std::string::npos) << line << out;
        for (const std::string& line : c.absent) EXPECT_EQ(out.find(line), std::string::npos) << line << out;
    }
}

// A device made again in place of another device is itemized as changed (its number, and its time
// set or taken from the source), as rsync does; a new one stays all "+".
TEST_F(KivsyncOptions, AReplacedDeviceIsItemizedAsChanged) {
    // Making a character device takes privilege, so without root the test is reported as skipped
    // and not as failed.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "device nodes need root";
    }
    struct Case {
        std::vector<std::string> arguments;
        bool existing;
        std::string line;
    };
    // The third place of the field is "c" for the changed device number and the fifth is the time.
    // -a takes the time from the source, shown as "t"; -rlpgoD is the same set without -t, shown
    // as "T". The mode is 0644 on both sides, so its place stays a dot.
    const std::vector<Case> cases = {
        {{"-ai"}, true, "cDc.t...... dev\n"},
        {{"-i", "-rlpgoD"}, true, "cDc.T...... dev\n"},
        {{"-ai"}, false, "cD+++++++++ dev\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.arguments) + (c.existing ? " over a device" : " new"));
        fs::remove_all(tmp.file("src"));
        fs::remove_all(tmp.file("dst"));
        fs::create_directories(tmp.file("src"));
        fs::create_directories(tmp.file("dst"));
        ASSERT_EQ(::mknod(tmp.file("src/dev").c_str(), S_IFCHR | 0644, makedev(1, 3)), 0);
        // A time well in the past, while dst/dev gets the present one when it is made, so the two
        // differ and the time's place has to show it.
        const struct timespec times[2] = {{1600000000, 0}, {1600000000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, tmp.file("src/dev").c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
        if (c.existing) {
            // Same type and mode as the source's node, with only the minor number different: 5
            // here against 3 there.
            ASSERT_EQ(::mknod(tmp.file("dst/dev").c_str(), S_IFCHR | 0644, makedev(1, 5)), 0);
        }
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {"src/", "dst/"});
        const Outcome outcome = run(arguments);
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_NE(outcome.out.find(c.line), std::string::npos) << outcome.out;
        // The itemized line alone would not prove the replacement; the node in dst must now carry
        // the source's number.
        EXPECT_EQ(describe(tmp.file("dst")), std::vector<std::string>{"c dev 0644 1,3"});
    }
}

// Pushed, the serving side applies the same modes and the same rules.
TEST_F(KivsyncOptions, PushedTreesOfChmodAndALeadingDoubleStar) {
    const std::string area = tmp.file("area");
    fs::create_directories(area);
    // The user's line names the area as home, so a remote path without a leading slash, such as
    // "push0/", lies inside it.
    const std::string users = tmp.write("users", kiv_testing::testServerUserLine(area));
    const kiv_testing::TestServerKeys keys = kiv_testing::makeTestServerKeys(tmp);
    const std::string config = tmp.write("kivsync.conf", kiv_testing::servedClientConfiguration(keys));
    std::vector<std::string> options = keys.arguments();
    options.push_back("--listen=tcp");
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> tree;
    };
    // Neither keep-me nor stale appears in these trees: each push goes to a new directory in the
    // area, and the dst that makeTrees fills is not used.
    const std::vector<Case> cases = {
        {{"--chmod=F600", "--chmod=Fg+r"},
         {"d d 0755", "f d/g 0640 =G", "f d/x-y2 0640 =X2", "f f 0640 =F", "l lnk -> f", "f x-y1 0640 =X1"}},
        {{"--exclude=**/x-y*"}, {"d d 0755", "f d/g 0644 =G", "f f 0644 =F", "l lnk -> f"}},
    };
    // One connection for each case.
    kiv_testing::TestServerProcess server("transfer", area, users, static_cast<int>(cases.size()), options);
    // The port is asked of the running server, so the address can only be put together after it
    // has been started.
    const std::string remote = "alice@127.0.0.1:" + std::to_string(server.port()) + ":";
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.arguments));
        fs::remove_all(tmp.file("src"));
        fs::remove_all(tmp.file("dst"));
        makeTrees();
        if (HasFatalFailure()) return;
        // A target of its own for each case, push0 and then push1, keeps the first result from
        // counting as the second one's destination.
        const std::string target = "push" + std::to_string(n++);
        std::vector<std::string> arguments = {"--config-file=" + config, "-a"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        arguments.insert(arguments.end(), {"src/", remote + target + "/"});
        // The password is handed over in the environment, so the run needs no prompt.
        const Outcome outcome = run(arguments, {{"KIV_PASSWORD", "s3cret"}});
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        // Reads the area directly on disk, so what is checked is what the serving side wrote,
        // without a pull in between.
        EXPECT_EQ(describe(area + "/" + target), c.tree);
    }
}

// The single-operation programs name a port that is no port number, as kivsync names its numbers.
TEST_F(KivsyncOptions, SingleOperationProgramsNameARefusedPort) {
    struct Case {
        const char* program;
        const char* name;
        std::vector<std::string> arguments;
        std::string line;
    };
    // Three ways to be no port: no digits at all, a number above 65535, and digits followed by
    // other text, which must not be taken as port 80.
    const std::vector<Case> cases = {
        {KIVLN_PROGRAM, "kivln", {"--port=abc", "LOCAL:a", ":l"}, "kivln: --port=abc: not a port number\n"},
        {KIVLN_PROGRAM, "kivln", {"--port=70000", "LOCAL:a", ":l"}, "kivln: --port=70000: not a port number\n"},
        {KIVLN_PROGRAM, "kivln", {"--port=80x", "LOCAL:a", ":l"}, "kivln: --port=80x: not a port number\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.arguments));
        const Outcome outcome = kiv_testing::chattr_program::runProgram(c.program, c.name, tmp.path(), c.arguments);
        // These programs end with 181 for a refused option value, where kivsync ends with 1.
        EXPECT_EQ(outcome.status, 181) << outcome.err;
        // The expected lines carry their own newline here, so none is added to the search.
        EXPECT_NE(outcome.err.find(c.line), std::string::npos) << outcome.err;
    }
}

}  // namespace
