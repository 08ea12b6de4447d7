/*
 * Runs the kivchown command as a whole program and checks the owner and group of files afterwards,
 * along with the exit status, the error text and the record. Giving files to other owners takes
 * root, so the tests split: the argument checks, the group change and the refusals work for an
 * ordinary user, while the tree and the large table are skipped without root. For ordinary users
 * the fixture picks a group that the caller may really assign. The tests that change files lay out
 * an area after fresh(), run the command against it and read the owners back.
 */
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/kiv_change_attribute_program_test_support.h"

namespace {

using kiv_testing::chattr_program::firstLines;
using kiv_testing::chattr_program::ownerOf;
using kiv_testing::chattr_program::Outcome;

// Adds what ownership needs to the inherited fixture: a choice of group that works with and
// without root, and a reader for a file's group. Fixed group numbers would not do for an ordinary
// user, as the groups differ from account to account.
class KivchownProgram : public kiv_testing::chattr_program::ServedProgramTest {
protected:
    KivchownProgram() : ServedProgramTest(KIVCHOWN_PROGRAM, "kivchown") {}

    // A group the user may give its files other than the one they have, else the one they have.
    static gid_t anotherGroup(gid_t current) {
        // Root may set a group id that has no entry in the group database, so a fixed number
        // serves. It is returned without a look at current.
        if (::geteuid() == 0) return 4343;
        // Called with 0, getgroups only tells how many supplementary groups there are. The extra
        // element keeps the vector from being empty for a user who has none.
        std::vector<gid_t> groups(static_cast<size_t>(::getgroups(0, nullptr)) + 1);
        const int count = ::getgroups(static_cast<int>(groups.size()), groups.data());
        // The first group that differs is taken: with groups 1000 and 27 and current 1000, the
        // result is 27. If the second getgroups call fails it returns -1, the loop does not run
        // and current comes back, so callers cannot rely on the result being different.
        for (int i = 0; i < count; ++i) {
            if (groups[static_cast<size_t>(i)] != current) return groups[static_cast<size_t>(i)];
        }
        return current;
    }
    gid_t groupOf(const std::string& path) const {
        uid_t uid = 0;
        gid_t gid = 0;
        // ownerOf hands both ids back through references, so the uid needs a variable although
        // only the group is wanted.
        ownerOf(path, uid, gid);
        return gid;
    }
};

TEST_F(KivchownProgram, ExitsBeforeTheCommand) {
    fresh();
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string err;
    };
    // The first word is read as the owner and the rest as files, so {"alice"} lacks its file.
    // 65536 is one more than the highest port number, 65535. The unknown configuration key is the
    // only case with status 182; the other refusals here end in 181.
    const std::vector<Case> cases = {
        {{}, 181, "kivchown: missing UID operand\n"},
        {{"alice"}, 181, "kivchown: missing file operand\n"},
        // A path without its server (chown: the local file).
        {{"daemon", "dst/a"}, 181, "kivchown: path must be written [USER@]HOST[:PORT]:PATH : 'dst/a'\n"},
        {{"::", "srv:f"}, 181, "kivchown: invalid UID/GID description : '::'\n"},
        {{"--port=65536", "alice", "srv:f"}, 181, "kivchown: --port=65536: not a port number\n"},
        {{"--config-option=NoSuchKey 1", "alice", "srv:f"}, 182, "[052]"},
    };
    for (const auto& c : cases) {
        const Outcome outcome = runWithoutServer(c.arguments);
        const std::string label = c.arguments.empty() ? "(none)" : c.arguments.front();
        EXPECT_EQ(outcome.status, c.status) << label << "\n" << outcome.err;
        // A part of the text is enough, which the configuration case uses: it looks for the
        // bracketed number alone and leaves the wording open.
        EXPECT_NE(outcome.err.find(c.err), std::string::npos) << label << "\n" << outcome.err;
    }
    const Outcome help = runWithoutServer({"-h"});
    EXPECT_EQ(help.status, 0);
    // rfind with position 0 can match only at the start, so this asks whether the help begins with
    // the usage line.
    EXPECT_EQ(help.out.rfind("Usage: kivchown [OPTION]... OWNER[:[GROUP]] [USER@]HOST[:PORT]:FILE [:FILE]...\n", 0), 0u)
        << help.out;
    const Outcome detailed = runWithoutServer({"-hh"});
    EXPECT_EQ(detailed.status, 0);
    // The longer help is judged by a single option's line. The tab before the description and the
    // newline at the end are part of the text searched for, so a change in layout fails here as
    // well as a change in words.
    EXPECT_NE(detailed.out.find("  --run-host-benchmark-categories\tcategories of the benchmark\n"), std::string::npos);
}

TEST_F(KivchownProgram, AGroupChangesOnEveryTargetAndTheRecordTellsIt) {
    fresh();
    // Chosen only after fresh(), since the choice depends on the group that the new file a has.
    const gid_t group = anotherGroup(groupOf(area + "/a"));
    // With nothing before the colon the owner stays as it is. An ordinary user may make this
    // change to its own files, provided it belongs to the new group, so the test needs no root.
    const Outcome outcome = run({}, ":" + std::to_string(group), {"a", "b"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(groupOf(area + "/a"), group);
    EXPECT_EQ(groupOf(area + "/b"), group);
    // Equality with a one-element vector asks for exactly one HOST line as well as for its text.
    // The port comes from the fixture and is not a fixed number.
    EXPECT_EQ(recordLines("HOST"), std::vector<std::string> {"HOST 127.0.0.1:" + std::to_string(port)});
    const std::vector<std::string> files = recordLines("OK 0000 CA ");
    // Each target has a line of its own. On failure the whole record is printed, as the count
    // alone would not tell which file is absent.
    EXPECT_EQ(files.size(), 2u) << record();
    EXPECT_EQ(recordLines("EXIT"), std::vector<std::string> {"EXIT 0 REASON 0000"});
}

// A recursive run over a real tree comes first, then -d on a link. The ids need no accounts,
// because they are given and compared as numbers. The link gets other ids than the tree, so
// neither step can pass on what the other left behind.
TEST_F(KivchownProgram, AsRootATreeChangesOwnerAndGroupAndALinkOnlyItself) {
    // GTEST_SKIP returns from the test, so nothing is laid out for a user who could not finish it.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: it gives files to other owners";
    fresh();
    ASSERT_EQ(::mkdir((area + "/tree").c_str(), 0755), 0);
    // tmp.write wants a path below tmp, so tmp's own path and the slash after it are cut from
    // area.
    tmp.write(area.substr(tmp.path().size() + 1) + "/tree/x", "x\n");
    ASSERT_EQ(run({"-R"}, "4242:4343", {"tree"}).status, 0);
    // The directory named as the target and the file in it are both checked: -R has to change the
    // starting point and not just its contents.
    for (const std::string& path : {area + "/tree", area + "/tree/x"}) {
        uid_t uid = 0;
        gid_t gid = 0;
        ASSERT_TRUE(ownerOf(path, uid, gid)) << path;
        EXPECT_EQ(uid, 4242u) << path;
        EXPECT_EQ(gid, 4343u) << path;
    }
    ASSERT_EQ(::symlink("a", (area + "/link").c_str()), 0);
    ASSERT_EQ(run({"-d"}, "4444:4545", {"link"}).status, 0);
    uid_t uid = 0;
    gid_t gid = 0;
    // For the link to show 4444 while a does not, ownerOf has to read the link itself. A reader
    // that followed links would return a's ids for both.
    ASSERT_TRUE(ownerOf(area + "/link", uid, gid));
    EXPECT_EQ(uid, 4444u);
    EXPECT_EQ(gid, 4545u);
    ASSERT_TRUE(ownerOf(area + "/a", uid, gid));
    EXPECT_NE(uid, 4444u) << "the link's target stays";
}

TEST_F(KivchownProgram, RefusedRunsChangeNothing) {
    struct Case {
        const char* label;
        std::vector<std::string> options;
        std::vector<std::string> targets;
        const char* password;
        int status;
        std::string err;
    };
    // Three targets try three ways out of the area: .. components, an absolute path and a link
    // that lies inside. They end in 90, the failed login in 72 and the option that does not exist
    // in 181, so the status tells how far a run came.
    const std::vector<Case> cases = {
        {"relative path out", {}, {"../outside/x"}, "s3cret", 90,
         "kivchown: Permission denied out of server document area "},
        {"absolute path out", {}, {"<outside>/x"}, "s3cret", 90,
         "kivchown: Permission denied out of server document area "},
        {"link pointing out", {}, {"out/x"}, "s3cret", 90, "kivchown: Permission denied out of server document area "},
        {"wrong password", {}, {"a"}, "wrong", 72,
         "kivchown: Authentication failed for alice@127.0.0.1: the client had no further key or password to offer "
         "after 1 refused answer\n"},
        {"unknown option", {"--no-such"}, {"a"}, "s3cret", 181, ""},
    };
    for (const auto& c : cases) {
        fresh();
        ASSERT_EQ(::symlink(outside.c_str(), (area + "/out").c_str()), 0);
        // Read before the run, as the group of a new file depends on who makes it and where. The
        // group to ask for is chosen against this value, so a change let through to outside/x
        // shows wherever the user has another group to give.
        const gid_t before = groupOf(outside + "/x");
        const gid_t group = anotherGroup(before);
        std::vector<std::string> targets;
        for (const std::string& target : c.targets) {
            // The table is built before fresh() runs, so it holds a placeholder for the outside
            // path. <outside> is nine characters long, so substr(9) keeps "/x", and with outside
            // at /t/o the target becomes /t/o/x. rfind(..., 0) == 0 means "begins with", so a
            // target with the word further in stays as it is.
            targets.push_back(target.rfind("<outside>", 0) == 0 ? outside + target.substr(9) : target);
        }
        const Outcome outcome = run(c.options, ":" + std::to_string(group), targets, c.password);
        EXPECT_EQ(outcome.status, c.status) << c.label << "\n" << outcome.err;
        EXPECT_NE(outcome.err.find(c.err), std::string::npos) << c.label << "\n" << outcome.err;
        EXPECT_EQ(groupOf(outside + "/x"), before) << c.label;
        if (group != groupOf(area + "/a") && c.status != 90) {
            EXPECT_NE(groupOf(area + "/a"), group) << c.label;
        }
    }
}

// Whole runs against the serving process: the area before, the command, and the status, the
// first line of standard error, the record's results and the owners after. Where chown does the
// same on a local copy of the tree, the row's name gives its result.
TEST_F(KivchownProgram, RunsAsChownWouldRunThem) {
    // The rows expect untouched entries to read 0:0, which fits files made by root, so the whole
    // test is skipped without root and not single rows.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: it gives files to other owners";
    // getpwnam returns null when there is no such user, and otherwise a pointer to storage that a
    // later call may overwrite. Hence the check and then the copy of the id into a string. The
    // number of daemon is looked up, while the rows expect nobody to be 65534.
    const struct passwd* daemon = ::getpwnam("daemon");
    if (daemon == nullptr) GTEST_SKIP() << "needs the user daemon";
    const std::string uid = std::to_string(daemon->pw_uid);
    struct Row {
        std::string name;
        // An entry's last word may name its owner, here also with a group, as in "f t/a 0644
        // nobody:root"; without one the entry is expected to be root's, 0:0. The group root lets
        // the change to 65534 be seen. A link may point to <outside>, which make() is given as
        // written.
        std::vector<std::string> area;
        // -d works on a link named as the target, and -D leaves links met in a tree unfollowed; in
        // both cases the link's own owner changes, even if it points outside. -S follows links in
        // a tree, so t/out is refused and keeps 0:0 while t and t/a change.
        std::vector<std::string> options;
        // An owner, an owner with a group, or a group after a colon, by name or by number.
        // 4294967295 is 2^32 - 1, the 32-bit form of -1, which the chown system call takes as
        // "leave this id alone". Accepted as a user, it would report a change that was never made.
        std::string owner;
        std::vector<std::string> targets;
        // Two ways to the same lack of rights: here the serving process itself is nobody's, while
        // with loginAs it is the login that takes on the user. The recursive run past t/theirs is
        // in the table in both forms, with the same results expected.
        bool servedAsNobody;
        int status;
        std::string err;  // the first line of standard error
        // The reason alone does not settle the message: A00F is expected both for a user the
        // server does not know and for a name of 256 bytes, with different texts in err. A change
        // to one of the two messages must keep the other apart.
        std::vector<std::string> results;
        std::vector<std::string> after;
        const char* loginAs = nullptr;  // the system user of the login
    };
    // Shared by the rows that change the single target f and succeed: one EXIT line and one OK
    // line.
    const std::vector<std::string> ok = {"EXIT 0 REASON 0000", "OK 0000 CA * f"};
    const std::string longName(256, 'n');
    // The expected pairs show what was asked for and what was not: "daemon:" sets the owner and
    // leaves group 0, "+4242:+4343" sets both, and ":65534" moves the group alone, which nobody
    // may do for its own files. With a slash at the end, dlnk/ stands for the directory, so d
    // changes and the link dlnk stays 0:0, even under -d.
    const std::vector<Row> rows = {
        // chown gives daemon its login group too; the request has no way to ask for it.
        {"daemon: (the owner alone)", {"f f 0644"}, {}, "daemon:", {"f"}, false, 0, "", ok, {"f " + uid + ":0"}},
        {"daemon (chown: daemon, the group kept)", {"f f 0644"}, {}, "daemon", {"f"}, false, 0, "", ok,
         {"f " + uid + ":0"}},
        {"+4242:+4343 (chown: 4242:4343)", {"f f 0644"}, {}, "+4242:+4343", {"f"}, false, 0, "", ok, {"f 4242:4343"}},
        {"4294967295, the id -1 (chown: invalid user)", {"f f 0644"}, {}, "4294967295", {"f"}, false, 181,
         "kivchown: invalid UID/GID description : '4294967295'", {}, {"f 0:0"}},
        {"daemon::bin (chown: invalid group)", {"f f 0644"}, {}, "daemon::bin", {"f"}, false, 181,
         "kivchown: invalid UID/GID description : 'daemon::bin'", {}, {"f 0:0"}},
        {"daemon:bin:x (chown: invalid group)", {"f f 0644"}, {}, "daemon:bin:x", {"f"}, false, 181,
         "kivchown: invalid UID/GID description : 'daemon:bin:x'", {}, {"f 0:0"}},
        {"1: (chown: invalid spec)", {"f f 0644"}, {}, "1:", {"f"}, false, 181,
         "kivchown: invalid UID/GID description : '1:'", {}, {"f 0:0"}},
        {"an empty operand", {"f f 0644"}, {""}, "4242", {"f"}, false, 181, "kivchown: empty operand", {},
         {"f 0:0"}},
        // Only a reason travels per file: the line names what the request asked for.
        {"an unknown user (chown: invalid user)", {"f f 0644"}, {}, "no-such-user-of-kiv", {"f"}, false, 90,
         "kivchown: cannot modify file attribute of \"f\": the server may not know the user \"no-such-user-of-kiv\"",
         {"EXIT 90 REASON A00F", "NG A00F CA * f"}, {"f 0:0"}},
        // Refused before anything of the target is touched, as chown refuses it before it starts.
        {"-R with an unknown group (chown: invalid group)", {"d t 0755", "f t/a 0644"}, {"-R"},
         "daemon:no-such-group-of-kiv", {"t"}, false, 90,
         "kivchown: cannot modify file attribute of \"t\": the server may not know the user \"daemon\" or the "
         "group \"no-such-group-of-kiv\"",
         {"EXIT 90 REASON A00F", "NG A00F CA * t"}, {"t 0:0", "t/a 0:0"}},
        // Each entry of a recursive run has its line; one it cannot change is named and the run
        // goes on with the others and fails.
        {"-R past an entry it may not change (chown -R: Operation not permitted, the others changed)",
         {"d t 0755 nobody:root", "f t/a 0644 nobody:root", "f t/theirs 0644", "d t/s 0755 nobody:root",
          "f t/s/b 0644 nobody:root"},
         {"-R"}, ":65534", {"t"}, true, 90,
         "kivchown: cannot modify file attribute of \"t/theirs\": Operation not permitted",
         {"EXIT 90 REASON B802", "NG B802 CA * t/theirs", "OK 0000 CA * t", "OK 0000 CA * t/a", "OK 0000 CA * t/s",
          "OK 0000 CA * t/s/b"},
         {"t 65534:65534", "t/a 65534:65534", "t/theirs 0:0", "t/s 65534:65534", "t/s/b 65534:65534"}},
        // A login that takes on nobody changes what nobody may, as a serving process of nobody's.
        {"-R past an entry it may not change, the login nobody's (chown -R: Operation not permitted, the others "
         "changed)",
         {"d t 0755 nobody:root", "f t/a 0644 nobody:root", "f t/theirs 0644", "d t/s 0755 nobody:root",
          "f t/s/b 0644 nobody:root"},
         {"-R"}, ":65534", {"t"}, false, 90,
         "kivchown: cannot modify file attribute of \"t/theirs\": Operation not permitted",
         {"EXIT 90 REASON B802", "NG B802 CA * t/theirs", "OK 0000 CA * t", "OK 0000 CA * t/a", "OK 0000 CA * t/s",
          "OK 0000 CA * t/s/b"},
         {"t 65534:65534", "t/a 65534:65534", "t/theirs 0:0", "t/s 65534:65534", "t/s/b 65534:65534"}, "nobody"},
        {"a file of its own given to daemon, the login nobody's (chown: Operation not permitted)",
         {"f f 0644 nobody"}, {}, "daemon", {"f"}, false, 90,
         "kivchown: cannot modify file attribute of \"f\": Operation not permitted",
         {"EXIT 90 REASON B802", "NG B802 CA * f"}, {"f 65534:65534"}, "nobody"},
        // A link out of the area that -D does not follow is an entry like another: the link changes.
        {"-R -D over a link out of the area (chown -R -P: the link itself)",
         {"d t 0755", "f t/a 0644", "l t/out <outside>/x"}, {"-R", "-D"}, "4242", {"t"}, false, 0, "",
         {"EXIT 0 REASON 0000", "OK 0000 CA * t", "OK 0000 CA * t/a", "OK 0000 CA * t/out"},
         {"t 4242:0", "t/a 4242:0", "t/out 4242:0", "<outside>/x 0:0"}},
        {"-d on a link out of the area (chown -h: the link itself)", {"l pw <outside>/x"}, {"-d"}, "4242", {"pw"},
         false, 0, "", {"EXIT 0 REASON 0000", "OK 0000 CA * pw"}, {"pw 4242:0", "<outside>/x 0:0"}},
        {"-d on a link to a missing file out of the area (chown -h: the link itself)", {"l pw <outside>/gone"},
         {"-d"}, "4242", {"pw"}, false, 0, "", {"EXIT 0 REASON 0000", "OK 0000 CA * pw"}, {"pw 4242:0"}},
        {"a link out of the area, followed", {"l pw <outside>/x"}, {}, "4242", {"pw"}, false, 90,
         "kivchown: Permission denied out of server document area \"pw\"", {"EXIT 90 REASON AFFE", "NG AFFE CA * pw"},
         {"pw 0:0", "<outside>/x 0:0"}},
        {"a link to a missing file out of the area, followed: refused alike", {"l pw <outside>/gone"}, {}, "4242",
         {"pw"}, false, 90, "kivchown: Permission denied out of server document area \"pw\"",
         {"EXIT 90 REASON AFFE", "NG AFFE CA * pw"}, {"pw 0:0"}},
        // chown -R -L would follow it out; here it is named and the others change.
        {"-R -S over a link out of the area", {"d t 0755", "f t/a 0644", "l t/out <outside>/x"}, {"-R", "-S"},
         "4242", {"t"}, false, 90, "kivchown: Permission denied out of server document area \"t/out\"",
         {"EXIT 90 REASON AFFE", "NG AFFE CA * t/out", "OK 0000 CA * t", "OK 0000 CA * t/a"},
         {"t 4242:0", "t/a 4242:0", "t/out 0:0", "<outside>/x 0:0"}},
        // Named once, and nothing in it listed: the names of files outside are not told.
        {"-R -S over a link to a directory out of the area", {"d t 0755", "l t/outd <outside>"}, {"-R", "-S"},
         "4242", {"t"}, false, 90, "kivchown: Permission denied out of server document area \"t/outd\"",
         {"EXIT 90 REASON AFFE", "NG AFFE CA * t/outd", "OK 0000 CA * t"}, {"t 4242:0", "<outside>/x 0:0"}},
        {"-R -S over a dangling link (chown -R -L: cannot dereference 't/gone': No such file or directory)",
         {"d t 0755", "f t/a 0644", "l t/gone nosuch"}, {"-R", "-S"}, "4242", {"t"}, false, 90,
         "kivchown: cannot modify file attribute of \"t/gone\": No such file or directory",
         {"EXIT 90 REASON A001", "NG A001 CA * t/gone", "OK 0000 CA * t", "OK 0000 CA * t/a"},
         {"t 4242:0", "t/a 4242:0", "t/gone 0:0"}},
        {"-R past two entries it may not change (chown -R: a line for each)",
         {"d t 0755 nobody:root", "f t/a 0644 nobody:root", "f t/mine 0644", "f t/theirs 0644"}, {"-R"}, ":65534",
         {"t"}, true, 90,
         "kivchown: cannot modify file attribute of \"t/mine\": Operation not permitted\n"
         "kivchown: cannot modify file attribute of \"t/theirs\": Operation not permitted",
         {"EXIT 90 REASON B802", "NG B802 CA * t/mine", "NG B802 CA * t/theirs", "OK 0000 CA * t",
          "OK 0000 CA * t/a"},
         {"t 65534:65534", "t/a 65534:65534", "t/mine 0:0", "t/theirs 0:0"}},
        // A directory of the area the serving side may not search is no place outside the area.
        {"a file in a directory it may not search (chown: cannot access 'locked/f': Permission denied)",
         {"d locked 0700", "f locked/f 0644"}, {}, ":65534", {"locked/f"}, true, 90,
         "kivchown: cannot modify file attribute of \"locked/f\": Permission denied",
         {"EXIT 90 REASON A003", "NG A003 CA * locked/f"}, {"locked/f 0:0"}},
        // A pattern in a directory the login may not list fails alone, named; the other operands change.
        {"f locked/* g, the login nobody's (chown: cannot access 'locked/*': Permission denied, f and g changed)",
         {"f f 0644 nobody", "d locked 0700", "f locked/x 0644", "f g 0644 nobody"}, {}, ":65534",
         {"f", "locked/*", "g"}, false, 90, "kivchown: cannot modify file attribute of \"locked/*\": Permission denied",
         {"EXIT 90 REASON A003", "NG A003 CA * locked/*", "OK 0000 CA * f", "OK 0000 CA * g"},
         {"f 65534:65534", "g 65534:65534", "locked/x 0:0"}, "nobody"},
        // "PATTERN/" matches what leads to a directory: a link to a file and a dangling link are no matches.
        {"*/ over d, a file, a link to it, a dangling link and a link to d (chown 4242 */: d/ dl/)",
         {"d d 0755", "f f 0644", "l lnk f", "l dang nosuch", "l dl d"}, {}, "4242", {"*/"}, false, 0, "",
         {"EXIT 0 REASON 0000", "OK 0000 CA * d/", "OK 0000 CA * dl/"},
         {"d 4242:0", "f 0:0", "lnk 0:0", "dang 0:0", "dl 0:0"}},
        {"a name of 256 bytes (chown: cannot access 'nnn...': File name too long)", {"f f 0644"}, {}, "4242",
         {longName, "f"}, false, 90, "kivchown: cannot modify file attribute of \"" + longName + "\": File name too long",
         {"EXIT 90 REASON A00F", "NG A00F CA * " + longName, "OK 0000 CA * f"}, {"f 4242:0"}},
        // "NAME/" names the directory NAME resolves to.
        {"-R dlnk/ (chown -R: d's tree, not the link)", {"d d 0755", "f d/a 0644", "l dlnk d"}, {"-R"}, "4242",
         {"dlnk/"}, false, 0, "", {"EXIT 0 REASON 0000", "OK 0000 CA * dlnk/", "OK 0000 CA * dlnk/a"},
         {"d 4242:0", "d/a 4242:0", "dlnk 0:0"}},
        {"-d dlnk/ (chown -h: d)", {"d d 0755", "l dlnk d"}, {"-d"}, "4242", {"dlnk/"}, false, 0, "",
         {"EXIT 0 REASON 0000", "OK 0000 CA * dlnk/"}, {"d 4242:0", "dlnk 0:0"}},
        // A ".." is taken where the names before it led: e/ls leads to d/sub, so e/ls/.. is d.
        {"4242 e/ls/../* (the shell: e/ls/../sub e/ls/../x; chown: d/sub and d/x changed)",
         {"d d 0755", "d d/sub 0755", "f d/x 0644", "d e 0755", "f e/x 0644", "f e/y 0644", "l e/ls ../d/sub"}, {},
         "4242", {"e/ls/../*"}, false, 0, "",
         {"EXIT 0 REASON 0000", "OK 0000 CA * e/ls/../sub", "OK 0000 CA * e/ls/../x"},
         {"d/sub 4242:0", "d/x 4242:0", "e/x 0:0", "e/y 0:0"}},
        {"f/ (chown: cannot access 'f/': Not a directory)", {"f f 0644"}, {}, "4242", {"f/"}, false, 90,
         "kivchown: cannot modify file attribute of \"f/\": File is not directory",
         {"EXIT 90 REASON A00A", "NG A00A CA * f/"}, {"f 0:0"}},
        {"-d lnk/ (chown -h: cannot access 'lnk/': Not a directory)", {"f f 0644", "l lnk f"}, {"-d"}, "4242",
         {"lnk/"}, false, 90, "kivchown: cannot modify file attribute of \"lnk/\": File is not directory",
         {"EXIT 90 REASON A00A", "NG A00A CA * lnk/"}, {"f 0:0", "lnk 0:0"}},
        // A name the session's encoding cannot carry fails alone, named escaped; the others change.
        {"-R over a name that is not UTF-8 (chown -R: t, t/b\\xfe, t/k)", {"d t 0755", "f t/b\xfe 0644", "f t/k 0644"},
         {"-R"}, "4242", {"t"}, false, 90, "kivchown: Unknown character encoding \"t/b\\xfe\"",
         {"EXIT 90 REASON 9001", "NG 9001 CA * t/b\\xfe", "OK 0000 CA * t", "OK 0000 CA * t/k"},
         {"t 4242:0", "t/b\xfe 0:0", "t/k 4242:0"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Set up anew for each row, as rows use the same names, f and t above all, and the run
        // before has changed their owners.
        fresh();
        make(row.area);
        // A fatal failure inside make() ends make() but not this test. Going on would judge the
        // command by an unfinished tree.
        if (::testing::Test::HasFatalFailure()) return;
        const Outcome outcome = run(row.options, row.owner, row.targets, "s3cret", row.servedAsNobody, row.loginAs);
        EXPECT_EQ(outcome.status, row.status) << outcome.err;
        EXPECT_EQ(firstLines(outcome.err, row.err), row.err);
        // The whole list has to be equal, so an entry reported twice fails as surely as a missing
        // one. For the link to a directory outside, this also shows that no name from inside that
        // directory was recorded.
        EXPECT_EQ(resultLines(), row.results);
        std::vector<std::string> after;
        // Only the word before the first space is taken from the expected line, and the ids are
        // read anew: for "t/a 4242:0" ownerLine gets t/a. <outside>/x is passed on as written, so
        // the line that comes back must start with that same word to match.
        for (const std::string& line : row.after) after.push_back(ownerLine(line.substr(0, line.find(' '))));
        EXPECT_EQ(after, row.after);
    }
}

}  // namespace
