/*
 * Runs the kivchmod command as a whole program and judges each run by its exit status, its
 * standard error, the record it leaves and the modes of the files afterwards. The inherited
 * fixture does the work around a run: a test calls fresh() to set up the area, lays out files
 * there, starts the command with run() or runWithoutServer(), and then reads the tree and the
 * record. Most tests are tables walked by a loop, so a new case is mostly a new row. Files below
 * area are the ones the command may change; those below outside show that it leaves them alone.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "tests/kiv_change_attribute_program_test_support.h"

namespace {

using kiv_testing::chattr_program::firstLines;
using kiv_testing::chattr_program::modeOf;
using kiv_testing::chattr_program::Outcome;

// Google Test builds a new fixture object for each test through a constructor without arguments,
// so the program to start is fixed here and handed to the base class. The second argument is also
// the word with which the error lines expected in these tests begin. The paths area and outside,
// tmp, and helpers such as run() and record() are inherited.
class KivchmodProgram : public kiv_testing::chattr_program::ServedProgramTest {
protected:
    KivchmodProgram() : ServedProgramTest(KIVCHMOD_PROGRAM, "kivchmod") {}
};

// These command lines have to be settled by the checks on the arguments, before a server is asked
// for anything, so the host srv need not exist. Status 181 is common to the refusals, and the text
// tells which check stopped the run.
TEST_F(KivchmodProgram, ExitsBeforeTheCommand) {
    fresh();
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string err;
    };
    // The first word that is not an option is read as the mode and what follows as files. So
    // {"755"} lacks its file and not its mode, and "u+q" is refused because q is no permission
    // letter.
    const std::vector<Case> cases = {
        {{}, 181, "kivchmod: missing mode operand\n"},
        {{"755"}, 181, "kivchmod: missing file operand\n"},
        {{"u+q", "srv:/f"}, 181, "kivchmod: invalid mode : 'u+q'\n"},
        {{"-w", "644", "srv:/f"}, 181, "kivchmod: invalid path : 'srv:/f'\n"},
        // A path without its server (chmod: the local file).
        {{"644", "dst/a"}, 181, "kivchmod: path must be written [USER@]HOST[:PORT]:PATH : 'dst/a'\n"},
    };
    for (const auto& c : cases) {
        const Outcome outcome = runWithoutServer(c.arguments);
        // front() on an empty vector is undefined behaviour, and the first case has no arguments,
        // hence the substitute label.
        const std::string label = c.arguments.empty() ? "(none)" : c.arguments.front();
        EXPECT_EQ(outcome.status, c.status) << label << "\n" << outcome.err;
        // The message may stand anywhere in the text, with other lines around it, but its newline
        // is part of the search and so fixes where it ends.
        EXPECT_NE(outcome.err.find(c.err), std::string::npos) << label << "\n" << outcome.err;
    }
    // With --config-test a complete command line ends in status 0 and a printout of the settings
    // on standard output. The newline right after 755 in the expected text makes sure that the
    // mode is shown as typed, without further digits.
    const Outcome dump = runWithoutServer({"--config-test", "755", "srv:/f"});
    EXPECT_EQ(dump.status, 0) << dump.err;
    EXPECT_NE(dump.out.find(" modes          : 755\n"), std::string::npos) << dump.out;
}

TEST_F(KivchmodProgram, ModesChangeAsAsked) {
    struct Case {
        std::vector<std::string> options;
        std::string mode;
        mode_t before, after;
    };
    // Clauses apply from left to right: u+x on 0666 gives 0766, and go-w then takes 0022 away,
    // leaving 0744. A bare -w clears 0222 less the umask's 0022, that is 0200, so 0666 becomes
    // 0466, while a-w names all classes and clears the whole of 0222, giving 0444. The -w row
    // hands its mode over among the options.
    const std::vector<Case> cases = {
        {{}, "640", 0600, 0640},
        {{}, "u+x,go-w", 0666, 0744},
        // Without a class, as with chmod, the bits the serving side's umask (022) holds stay.
        {{"-R", "-w"}, "", 0666, 0466},
        {{"-R"}, "a-w", 0666, 0444},
    };
    for (const auto& c : cases) {
        fresh();
        // The starting mode is set with chmod and not left to file creation, where a umask could
        // take bits away. A failure ends the test, as the expected mode means nothing from another
        // start.
        ASSERT_EQ(::chmod((area + "/a").c_str(), c.before), 0);
        ASSERT_EQ(::chmod((area + "/b").c_str(), c.before), 0);
        const Outcome outcome = run(c.options, c.mode, {"a", "b"});
        ASSERT_EQ(outcome.status, 0) << c.mode << "\n" << outcome.err;
        EXPECT_EQ(modeOf(area + "/a"), c.after) << c.mode;
        EXPECT_EQ(modeOf(area + "/b"), c.after) << c.mode;
        // The count is tied to the two targets of run(): each changed file has a line of its own,
        // so a target passed over in silence would leave only one. Comparing EXIT with a
        // one-element vector also rules out a second EXIT line.
        EXPECT_EQ(recordLines("OK 0000 CA ").size(), 2u) << record();
        EXPECT_EQ(recordLines("EXIT"), std::vector<std::string> {"EXIT 0 REASON 0000"});
    }
}

// The recursive target is tree, and elsewhere lies beside it, reached from it through tree/link
// alone. Both files begin at 0600 and go+r adds 0044, so a file the walk reaches ends at 0644. As
// elsewhere is within the area, the rule against leaving the area cannot be what protects kept:
// the run must succeed with the link not followed.
TEST_F(KivchmodProgram, AFileReachedOnlyThroughALinkBelowARecursiveTargetKeepsItsMode) {
    fresh();
    ASSERT_EQ(::mkdir((area + "/tree").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((area + "/elsewhere").c_str(), 0755), 0);
    // tmp.write takes a path relative to tmp, while area is a full path. The substr drops tmp's
    // path and the slash after it: with tmp at /t and area at /t/area, the name becomes
    // area/tree/in. This holds only as long as area lies below tmp.
    tmp.write(area.substr(tmp.path().size() + 1) + "/tree/in", "in\n");
    tmp.write(area.substr(tmp.path().size() + 1) + "/elsewhere/kept", "kept\n");
    ASSERT_EQ(::chmod((area + "/tree/in").c_str(), 0600), 0);
    ASSERT_EQ(::chmod((area + "/elsewhere/kept").c_str(), 0600), 0);
    // A relative link target is resolved from the directory that holds the link, here area/tree,
    // so ../elsewhere means area/elsewhere whatever directory the processes run in.
    ASSERT_EQ(::symlink("../elsewhere", (area + "/tree/link").c_str()), 0);
    const Outcome outcome = run({"-R"}, "go+r", {"tree"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(modeOf(area + "/tree/in"), 0644u);
    EXPECT_EQ(modeOf(area + "/elsewhere/kept"), 0600u);
}

// Each case asks for 777 and must fail, with one file inside the area and one outside still at
// 0600 afterwards. Status 90 goes with a target the serving side refuses or cannot find, 72 with a
// login that failed.
TEST_F(KivchmodProgram, RefusedRunsChangeNothing) {
    struct Case {
        const char* label;
        std::vector<std::string> targets;
        const char* password;
        int status;
        std::string err;
        // The default lets a row leave this member out, and the loop then skips the look into the
        // record. Rows are filled by position, so a new member belongs after this one.
        std::string recordLine = "";  // a line the record holds
    };
    std::string deep;
    // Nine directories of 250 letters, from a to i, each with its slash, and the final f: 9 * 251
    // + 1 = 2260 bytes. Each component stays under the usual limit of 255 bytes for a name and the
    // whole under Linux's 4096 for a path, so the path fails because it does not exist and not
    // because it is too long.
    for (int i = 0; i < 9; ++i) deep += std::string(250, static_cast<char>('a' + i)) + "/";
    deep += "f";
    const std::vector<Case> cases = {
        {"relative path out", {"../outside/x"}, "s3cret", 90,
         "kivchmod: Permission denied out of server document area "},
        // A line naming a path of some 2,260 bytes names it whole, with its closing quote, and so
        // does its record line.
        {"a long missing path (chmod: cannot access '...': No such file or directory)", {deep}, "s3cret", 90,
         "kivchmod: cannot modify file attribute of \"" + deep + "\": No such file or directory\n",
         "NG A001 CA 00000001 " + deep},
        {"link pointing out", {"out/x"}, "s3cret", 90, "kivchmod: Permission denied out of server document area "},
        {"wrong password", {"a"}, "wrong", 72,
         "kivchmod: Authentication failed for alice@127.0.0.1: the client had no further key or password to offer "
         "after 1 refused answer\n"},
    };
    for (const auto& c : cases) {
        fresh();
        // symlink() fails if the name already exists, so this depends on fresh() having renewed
        // the area in this pass. The link leads to the outside directory, which makes out/x a name
        // that looks local and resolves to outside/x.
        ASSERT_EQ(::symlink(outside.c_str(), (area + "/out").c_str()), 0);
        const Outcome outcome = run({}, "777", c.targets, c.password);
        EXPECT_EQ(outcome.status, c.status) << c.label << "\n" << outcome.err;
        EXPECT_NE(outcome.err.find(c.err), std::string::npos) << c.label << "\n" << outcome.err;
        // A change let through would show as 0777. The same two files are read after each case,
        // whichever target it named, so a change to the wrong file shows too.
        EXPECT_EQ(modeOf(outside + "/x"), 0600u) << c.label;
        EXPECT_EQ(modeOf(area + "/a"), 0600u) << c.label;
        if (!c.recordLine.empty()) {
            // The first three characters, "NG " for the deep path, choose the lines to look
            // through, and the search then wants one equal to the whole expected line. A path cut
            // short anywhere would not compare equal.
            const std::vector<std::string> lines = recordLines(c.recordLine.substr(0, 3));
            EXPECT_NE(std::find(lines.begin(), lines.end(), c.recordLine), lines.end()) << c.label << "\n" << record();
        }
    }
}

// Whole runs against the serving process: the area before, the command, and the status, the
// first line of standard error, the record's results and the area after. Where chmod does the
// same on a local copy of the tree, the row's name gives its result.
TEST_F(KivchmodProgram, RunsAsChmodWouldRunThem) {
    // One run from layout to result. Rows are filled by position, so the order of the members is
    // part of the table. Status 181 goes with a command line refused at once, which leaves no
    // result lines, 90 with a failure on the serving side, and 0 with all entries changed.
    struct Row {
        const char* name;
        // Entries to make before the run, each a letter for the kind and then a name: f and d take
        // a mode and may take an owner, l takes what the link points to. So "f t/a 0644 nobody" is
        // a file of nobody's and "l lnk f" a link lnk to f. A directory is listed ahead of what
        // lies in it.
        std::vector<std::string> area;
        std::vector<std::string> options;
        std::string mode;
        std::vector<std::string> targets;
        bool servedAsNobody;  // needs root
        int status;
        std::string err;  // the first line of standard error
        std::vector<std::string> results;
        // Each line is a name, a space and the mode in octal. Only the entries named here are read
        // back, so a row that is to prove a file untouched has to list it.
        std::vector<std::string> after;
        const char* loginAs = nullptr;  // the system user of the login (needs root)
    };
    // One byte more than the 255 that common file systems allow for a name, so the lookup itself
    // fails; f, given after it, must still be changed.
    const std::string longName(256, 'n');
    const std::vector<Row> rows = {
        {"07777 (chmod: 7777)", {"f f 0644"}, {}, "07777", {"f"}, false, 0, "",
         {"EXIT 0 REASON 0000", "OK 0000 CA * f"}, {"f 7777"}},
        // A number above 07777 is no mode: 17777, a typo for 1777, would make the file set-user-ID,
        // set-group-ID and writable by all.
        {"17777 (chmod: invalid mode)", {"f f 0644"}, {}, "17777", {"f"}, false, 181,
         "kivchmod: invalid mode : '17777'", {}, {"f 0644"}},
        {"20000 (chmod: invalid mode)", {"f f 0644"}, {}, "20000", {"f"}, false, 181,
         "kivchmod: invalid mode : '20000'", {}, {"f 0644"}},
        {"10755 (chmod: invalid mode)", {"f f 0644"}, {}, "10755", {"f"}, false, 181,
         "kivchmod: invalid mode : '10755'", {}, {"f 0644"}},
        {"40755 (chmod: invalid mode)", {"f f 0644"}, {}, "40755", {"f"}, false, 181,
         "kivchmod: invalid mode : '40755'", {}, {"f 0644"}},
        {"100644 (chmod: invalid mode)", {"f f 0644"}, {}, "100644", {"f"}, false, 181,
         "kivchmod: invalid mode : '100644'", {}, {"f 0644"}},
        {"+17777 (chmod: invalid mode)", {"f f 0644"}, {}, "+17777", {"f"}, false, 181,
         "kivchmod: invalid mode : '+17777'", {}, {"f 0644"}},
        {"u (chmod: invalid mode)", {"f f 0644"}, {}, "u", {"f"}, false, 181, "kivchmod: invalid mode : 'u'", {},
         {"f 0644"}},
        {"ugo (chmod: invalid mode)", {"f f 0644"}, {}, "ugo", {"f"}, false, 181, "kivchmod: invalid mode : 'ugo'",
         {}, {"f 0644"}},
        {"u+r, (chmod: invalid mode)", {"f f 0644"}, {}, "u+r,", {"f"}, false, 181,
         "kivchmod: invalid mode : 'u+r,'", {}, {"f 0644"}},
        {"g=uo (chmod: invalid mode)", {"f f 0644"}, {}, "g=uo", {"f"}, false, 181,
         "kivchmod: invalid mode : 'g=uo'", {}, {"f 0644"}},
        {"g=ur (chmod: invalid mode)", {"f f 0644"}, {}, "g=ur", {"f"}, false, 181,
         "kivchmod: invalid mode : 'g=ur'", {}, {"f 0644"}},
        {"g=u,o=g (chmod: 0666)", {"f f 0644"}, {}, "g+u,o=g", {"f"}, false, 0, "",
         {"EXIT 0 REASON 0000", "OK 0000 CA * f"}, {"f 0666"}},
        {"+7 (chmod: 0647)", {"f f 0644"}, {}, "+7", {"f"}, false, 0, "", {"EXIT 0 REASON 0000", "OK 0000 CA * f"},
         {"f 0647"}},
        // An empty word, say an unset variable, in the place of the mode or of a file.
        {"an empty operand", {"f f 0644"}, {""}, "600", {"f"}, false, 181, "kivchmod: empty operand", {},
         {"f 0644"}},
        {"a file operand naming only the server", {"f f 0644"}, {}, "600", {""}, false, 181,
         "kivchmod: missing file operand", {}, {"f 0644"}},
        // Each entry of a recursive run has its line; one it cannot change is named and the run
        // goes on with the others and fails.
        {"-R each entry (chmod -R: t, t/a, t/s, t/s/b)", {"d t 0755", "f t/a 0644", "d t/s 0755", "f t/s/b 0644"},
         {"-R"}, "go-rx", {"t"}, false, 0, "",
         {"EXIT 0 REASON 0000", "OK 0000 CA * t", "OK 0000 CA * t/a", "OK 0000 CA * t/s", "OK 0000 CA * t/s/b"},
         {"t 0700", "t/a 0600", "t/s 0700", "t/s/b 0600"}},
        {"-R past an entry it may not change (chmod -R: Operation not permitted, the others changed)",
         {"d t 0755 nobody", "f t/a 0644 nobody", "f t/theirs 0644", "d t/s 0755 nobody", "f t/s/b 0644 nobody"},
         {"-R"}, "700", {"t"}, true, 90,
         "kivchmod: cannot modify file attribute of \"t/theirs\": Operation not permitted",
         {"EXIT 90 REASON B802", "NG B802 CA * t/theirs", "OK 0000 CA * t", "OK 0000 CA * t/a", "OK 0000 CA * t/s",
          "OK 0000 CA * t/s/b"},
         {"t 0700", "t/a 0700", "t/theirs 0644", "t/s 0700", "t/s/b 0700"}},
        // A login that takes on nobody changes what nobody may, as a serving process of nobody's.
        {"-R past an entry it may not change, the login nobody's (chmod -R: Operation not permitted, the others "
         "changed)",
         {"d t 0755 nobody", "f t/a 0644 nobody", "f t/theirs 0644", "d t/s 0755 nobody", "f t/s/b 0644 nobody"},
         {"-R"}, "700", {"t"}, false, 90,
         "kivchmod: cannot modify file attribute of \"t/theirs\": Operation not permitted",
         {"EXIT 90 REASON B802", "NG B802 CA * t/theirs", "OK 0000 CA * t", "OK 0000 CA * t/a", "OK 0000 CA * t/s",
          "OK 0000 CA * t/s/b"},
         {"t 0700", "t/a 0700", "t/theirs 0644", "t/s 0700", "t/s/b 0700"}, "nobody"},
        {"4755 on root's program, the login nobody's (chmod: Operation not permitted)", {"f f 0755"}, {}, "4755",
         {"f"}, false, 90, "kivchmod: cannot modify file attribute of \"f\": Operation not permitted",
         {"EXIT 90 REASON B802", "NG B802 CA * f"}, {"f 0755"}, "nobody"},
        {"-R past two entries it may not change (chmod -R: a line for each)",
         {"d t 0755 nobody", "f t/a 0644 nobody", "f t/mine 0644", "f t/theirs 0644"}, {"-R"}, "700", {"t"}, true, 90,
         "kivchmod: cannot modify file attribute of \"t/mine\": Operation not permitted\n"
         "kivchmod: cannot modify file attribute of \"t/theirs\": Operation not permitted",
         {"EXIT 90 REASON B802", "NG B802 CA * t/mine", "NG B802 CA * t/theirs", "OK 0000 CA * t",
          "OK 0000 CA * t/a"},
         {"t 0700", "t/a 0700", "t/mine 0644", "t/theirs 0644"}},
        // A directory of the area the serving side may not search is no place outside the area.
        {"a file in a directory it may not search (chmod: cannot access 'locked/f': Permission denied)",
         {"d locked 0700", "f locked/f 0644"}, {}, "600", {"locked/f"}, true, 90,
         "kivchmod: cannot modify file attribute of \"locked/f\": Permission denied",
         {"EXIT 90 REASON A003", "NG A003 CA * locked/f"}, {"locked/f 0644"}},
        // A pattern in a directory the login may not list fails alone, named; the other operands
        // change, wherever the pattern stands among them.
        {"f locked/* g, the login nobody's (chmod: cannot access 'locked/*': Permission denied, f and g changed)",
         {"f f 0644 nobody", "d locked 0700", "f locked/x 0644", "f g 0644 nobody"}, {}, "600", {"f", "locked/*", "g"},
         false, 90, "kivchmod: cannot modify file attribute of \"locked/*\": Permission denied",
         {"EXIT 90 REASON A003", "NG A003 CA * locked/*", "OK 0000 CA * f", "OK 0000 CA * g"},
         {"f 0600", "g 0600", "locked/x 0644"}, "nobody"},
        {"locked/* f g, the login nobody's (chmod: cannot access 'locked/*': Permission denied, f and g changed)",
         {"f f 0644 nobody", "d locked 0700", "f locked/x 0644", "f g 0644 nobody"}, {}, "600", {"locked/*", "f", "g"},
         false, 90, "kivchmod: cannot modify file attribute of \"locked/*\": Permission denied",
         {"EXIT 90 REASON A003", "NG A003 CA * locked/*", "OK 0000 CA * f", "OK 0000 CA * g"},
         {"f 0600", "g 0600", "locked/x 0644"}, "nobody"},
        {"f g locked/*, the login nobody's (chmod: cannot access 'locked/*': Permission denied, f and g changed)",
         {"f f 0644 nobody", "d locked 0700", "f locked/x 0644", "f g 0644 nobody"}, {}, "600", {"f", "g", "locked/*"},
         false, 90, "kivchmod: cannot modify file attribute of \"locked/*\": Permission denied",
         {"EXIT 90 REASON A003", "NG A003 CA * locked/*", "OK 0000 CA * f", "OK 0000 CA * g"},
         {"f 0600", "g 0600", "locked/x 0644"}, "nobody"},
        {"f d/* g, d searchable but not readable, the login nobody's (chmod: cannot access 'd/*': Permission "
         "denied, f and g changed)",
         {"f f 0644 nobody", "d d 0711", "f d/x 0644", "f g 0644 nobody"}, {}, "600", {"f", "d/*", "g"}, false, 90,
         "kivchmod: cannot modify file attribute of \"d/*\": Permission denied",
         {"EXIT 90 REASON A003", "NG A003 CA * d/*", "OK 0000 CA * f", "OK 0000 CA * g"},
         {"f 0600", "g 0600", "d/x 0644"}, "nobody"},
        {"-R f locked/* g, served as nobody (chmod -R: cannot access 'locked/*': Permission denied, f and g "
         "changed)",
         {"f f 0644 nobody", "d locked 0700", "f locked/x 0644", "f g 0644 nobody"}, {"-R"}, "600",
         {"f", "locked/*", "g"}, true, 90, "kivchmod: cannot modify file attribute of \"locked/*\": Permission denied",
         {"EXIT 90 REASON A003", "NG A003 CA * locked/*", "OK 0000 CA * f", "OK 0000 CA * g"},
         {"f 0600", "g 0600", "locked/x 0644"}},
        // "PATTERN/" matches what leads to a directory, as the shell expands it: a link to a file
        // and a dangling link are no matches, a link to a directory is one.
        {"*/ over d, e, a file, a link to it and a dangling link (chmod 700 */: d/ e/)",
         {"d d 0755", "d e 0755", "f f 0644", "l lnk f", "l dang nosuch"}, {}, "700", {"*/"}, false, 0, "",
         {"EXIT 0 REASON 0000", "OK 0000 CA * d/", "OK 0000 CA * e/"}, {"d 0700", "e 0700", "f 0644"}},
        {"*/ over a file, a link to a directory and a link to that link (chmod 700 */: dl/ dll/ d/)",
         {"d d 0755", "f f 0644", "l dl d", "l dll dl"}, {}, "700", {"*/"}, false, 0, "",
         {"EXIT 0 REASON 0000", "OK 0000 CA * d/", "OK 0000 CA * dl/", "OK 0000 CA * dll/"}, {"d 0700", "f 0644"}},
        {"l*/ over a link to a file and a dangling link (chmod: cannot access 'l*/': No such file or directory)",
         {"f f 0644", "l lnk f", "l ldang nosuch"}, {}, "700", {"l*/"}, false, 90,
         "kivchmod: cannot modify file attribute of \"l*/\": No such file or directory",
         {"EXIT 90 REASON A001", "NG A001 CA * l*/"}, {"f 0644"}},
        {"a name of 256 bytes (chmod: cannot access 'nnn...': File name too long)", {"f f 0644"}, {}, "600",
         {longName, "f"}, false, 90, "kivchmod: cannot modify file attribute of \"" + longName + "\": File name too long",
         {"EXIT 90 REASON A00F", "NG A00F CA * " + longName, "OK 0000 CA * f"}, {"f 0600"}},
        // "NAME/" names the directory NAME resolves to.
        {"f/ (chmod: cannot access 'f/': Not a directory)", {"f f 0644"}, {}, "600", {"f/"}, false, 90,
         "kivchmod: cannot modify file attribute of \"f/\": File is not directory",
         {"EXIT 90 REASON A00A", "NG A00A CA * f/"}, {"f 0644"}},
        {"a link to a file, lnk/ (chmod: cannot access 'lnk/': Not a directory)", {"f f 0644", "l lnk f"}, {},
         "600", {"lnk/"}, false, 90, "kivchmod: cannot modify file attribute of \"lnk/\": File is not directory",
         {"EXIT 90 REASON A00A", "NG A00A CA * lnk/"}, {"f 0644"}},
        // A ".." is taken where the names before it led: e/ls leads to d/sub, so e/ls/.. is d, for
        // the pattern's listing as for the change.
        {"700 e/ls/../* (the shell: e/ls/../sub e/ls/../x; chmod: d/sub and d/x changed)",
         {"d d 0755", "d d/sub 0755", "f d/x 0644", "d e 0755", "f e/x 0644", "f e/y 0644", "l e/ls ../d/sub"}, {},
         "700", {"e/ls/../*"}, false, 0, "",
         {"EXIT 0 REASON 0000", "OK 0000 CA * e/ls/../sub", "OK 0000 CA * e/ls/../x"},
         {"d/sub 0700", "d/x 0700", "e/x 0644", "e/y 0644"}},
        {"600 e/ls/../x (chmod: d/x changed)", {"d d 0755", "d d/sub 0755", "f d/x 0644", "d e 0755", "f e/x 0644",
         "l e/ls ../d/sub"}, {}, "600", {"e/ls/../x"}, false, 0, "",
         {"EXIT 0 REASON 0000", "OK 0000 CA * e/ls/../x"}, {"d/x 0600", "e/x 0644"}},
        {"600 e/x/../x (chmod: cannot access 'e/x/../x': Not a directory)", {"d e 0755", "f e/x 0644"}, {}, "600",
         {"e/x/../x"}, false, 90, "kivchmod: cannot modify file attribute of \"e/x/../x\": File is not directory",
         {"EXIT 90 REASON A00A", "NG A00A CA * e/x/../x"}, {"e/x 0644"}},
        {"600 nosuch/../*x (chmod: cannot access 'nosuch/../*x': No such file or directory)", {"f x 0644"}, {},
         "600", {"nosuch/../*x"}, false, 90,
         "kivchmod: cannot modify file attribute of \"nosuch/../*x\": No such file or directory",
         {"EXIT 90 REASON A001", "NG A001 CA * nosuch/../*x"}, {"x 0644"}},
        // A name the session's encoding cannot carry fails alone, named escaped; the others change.
        {"-R over a name that is not UTF-8 (chmod -R: t, t/b\\xfe, t/k)", {"d t 0755", "f t/b\xfe 0644", "f t/k 0644"},
         {"-R"}, "700", {"t"}, false, 90, "kivchmod: Unknown character encoding \"t/b\\xfe\"",
         {"EXIT 90 REASON 9001", "NG 9001 CA * t/b\\xfe", "OK 0000 CA * t", "OK 0000 CA * t/k"},
         {"t 0700", "t/b\xfe 0644", "t/k 0700"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Serving as another user, or taking one on at login, needs the right to change user ids.
        // continue leaves out this row alone, whereas GTEST_SKIP would return from the test and
        // drop the rows after it.
        if ((row.servedAsNobody || row.loginAs != nullptr) && ::geteuid() != 0) {
            std::cout << "[ SKIPPED  ] " << row.name << ": needs root to serve as nobody\n";
            continue;
        }
        fresh();
        make(row.area);
        // A fatal assertion in a called function returns only from that function. Without this
        // check the command would run on a tree made only in part, and the expectations below
        // could fail for the wrong reason.
        if (::testing::Test::HasFatalFailure()) return;
        const Outcome outcome = run(row.options, row.mode, row.targets, "s3cret", row.servedAsNobody, row.loginAs);
        EXPECT_EQ(outcome.status, row.status) << outcome.err;
        // The row's text is passed as well because the number of lines to compare depends on it:
        // the row with t/mine and t/theirs expects two lines, in that order.
        EXPECT_EQ(firstLines(outcome.err, row.err), row.err);
        EXPECT_EQ(resultLines(), row.results);
        std::vector<std::string> after;
        // The name before the first space of the expected line is looked up and a new line built
        // from the mode found: "t/a 0600" asks modeLine for t/a. The two vectors thus match entry
        // by entry in the row's order, and names with spaces cannot be used in after.
        for (const std::string& line : row.after) after.push_back(modeLine(line.substr(0, line.find(' '))));
        EXPECT_EQ(after, row.after);
    }
}

}  // namespace
