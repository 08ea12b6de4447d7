/*
 * Checks what ProgramConfiguration takes from configuration files and option texts, and which
 * error state it leaves behind. The tests write small files into a temporary directory, pass one
 * path or text to a configuration object, then compare error code, message and path as well as the
 * values read. Larger groups are tables whose rows each get a fresh configuration object, so an
 * error or value from one row cannot reach the next. Where a test reuses one object, the order of
 * its calls is the subject, because errors, lists, notices and the base directory for Include
 * carry over between calls.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "testing/cli/common/prop/kiv_cli_client_configuration_test_support.h"
#include "testing/kiv_fork.h"
#include "testing/temp_dir.h"

namespace {

using kiv_cli_testing::ProgramConfiguration;
using Files = std::vector<std::pair<std::string, std::string>>;

std::string repeat(char c, size_t n) { return std::string(n, c); }

// The error state expected after reading. {0, "", ""} means no error at all, so a row that should
// succeed also proves that no message or path was left behind.
struct Outcome {
    int code;
    std::string message;  // "<dir>" stands for the temporary directory
    std::string path;     // a file name under the temporary directory, "-" or ""
};

// Compares all three parts of the error state after turning the expected values into real paths.
// The directory is a parameter because the table tests create one per row instead of using the
// fixture's.
void expectOutcomeIn(const kiv_testing::TempDir& dir, const ProgramConfiguration& c, const Outcome& o,
                     const std::string& label) {
    std::string message = o.message;
    // Replaces each "<dir>" in turn. The 5 is the length of that marker and must change with it,
    // and the loop ends only because the path put in does not contain the marker itself.
    for (size_t at = message.find("<dir>"); at != std::string::npos; at = message.find("<dir>"))
        message.replace(at, 5, dir.path());
    EXPECT_EQ(c.getErrorCode(), o.code) << label;
    EXPECT_EQ(c.getErrorMessage(), message) << label;
    // "" (no error) and "-" (an option text) are not file names and are compared as they stand.
    // Any other value gets the directory in front, so "b.conf" becomes the full path of b.conf in
    // dir.
    const std::string path = o.path.empty() || o.path == "-" ? o.path : dir.file(o.path);
    EXPECT_EQ(c.getErrorConfigPath(), path) << label;
}

// The error state of a file refused as one read by default for cause, the start of the message's
// reason; "<dir>" in it stands for the temporary directory.
void expectRefusedIn(const kiv_testing::TempDir& dir, const ProgramConfiguration& c, const std::string& path,
                     std::string cause) {
    // Only the first marker is replaced, which is enough because no cause in the tables holds more
    // than one.
    if (cause.find("<dir>") != std::string::npos) cause.replace(cause.find("<dir>"), 5, dir.path());
    EXPECT_EQ(c.getErrorCode(), 201);
    EXPECT_EQ(std::string(c.getErrorConfigPath()), path);
    const std::string message = c.getErrorMessage();
    // rfind with position 0 can match only at the start, so this is a prefix test. A cause may
    // therefore stop early, for example after "(mode 0664", and leave the rest of the message
    // unchecked.
    EXPECT_EQ(message.rfind("Bad owner or permissions on config file : " + path + ": " + cause, 0), 0u) << message;
}

// Fixture for the tests below that write files. Those working in a single directory use its tmp,
// while the table tests create a TempDir for each row.
class ConfigurationReader : public kiv_testing::TempDirTest {
protected:
    void expectOutcome(const ProgramConfiguration& c, const Outcome& o, const std::string& label) const {
        expectOutcomeIn(tmp, c, o, label);
    }
};

// Hostile and odd files: each is written under its name, the first one is read as the
// --config-file (mustExist), and the outcome is the error state afterwards.
TEST_F(ConfigurationReader, HostileFiles) {
    // One row of the table. The order of files matters: the first is the one parsed, and the
    // others exist only so that it can include them. The check looks at values beyond the error
    // state and may be nullptr.
    struct Case {
        const char* label;
        Files files;
        Outcome outcome;
        std::function<void(const ProgramConfiguration&)> check;
    };
    // The key and its blank take 11 characters, so 11 + 245 = 256 is the longest line accepted and
    // 11 + 246 = 257 the shortest one refused. Renaming the key here means recomputing both
    // counts.
    const std::string line256 = "WSSOptions " + repeat('x', 245);
    const std::string line257 = "WSSOptions " + repeat('y', 246);
    // A parse error message names the line and its first word but not the value, which keeps a
    // mistyped password out of the output. A timeout of 180 in a check is what remains when no
    // TransportTimeout line took effect, so it shows that reading stopped before that line or that
    // the line was never seen as one.
    const Case cases[] = {
        {"empty file", {{"a.conf", ""}}, {0, "", ""}, [](auto& c) { EXPECT_EQ(c.getCountParsed(), 1); }},
        {"blanks and comments",
         {{"a.conf", "\n   \n# TransportTimeout 1\n\t# x\nTransportTimeout 5 # TransportTimeout 6\r\n"}},
         {0, "", ""},
         [](auto& c) { EXPECT_EQ(c.getTransportTimeout(), 5u); }},
        {"a byte-order mark before the first key",
         {{"a.conf", "\xEF\xBB\xBFTransportTimeout 9\r\nCompressLevel 3\r\n"}},
         {0, "", ""},
         [](auto& c) {
             // Were the mark kept as part of the first word, the key would be unknown. The second
             // key shows that the carriage return before each line feed is dropped as well.
             EXPECT_EQ(c.getTransportTimeout(), 9u);
             EXPECT_EQ(c.getCompressLevel(), 3);
         }},
        {"256 characters pass",
         {{"a.conf", line256 + "   \n"}},
         {0, "", ""},
         [](auto& c) { EXPECT_EQ(c.getWebSocketSecureOptions(), repeat('x', 245)); }},
        {"257 characters stop the file",
         {{"a.conf", "TransportTimeout 7\nCompressLevel 4\n" + line257 + "\nFileLock yes\n"}},
         {99, "Exceed length in line 3 : WSSOptions", "a.conf"},
         [](auto& c) {
             EXPECT_EQ(c.getTransportTimeout(), 7u);
             EXPECT_EQ(c.getCompressLevel(), 4);
             EXPECT_FALSE(c.isFileLock());
             EXPECT_FALSE(c.hasWebSocketSecureOptions());
             EXPECT_EQ(c.getCountParsed(), 0);
         }},
        {"leading blanks count towards the length",
         {{"a.conf", "  " + line256 + "\n"}},
         {99, "Exceed length in line 1 : WSSOptions", "a.conf"},
         nullptr},
        {"a long line is read whole: its tail is no line of its own",
         {{"a.conf", "# " + repeat('z', 5000) + "\nTransportTimeout 1\n"}},
         {99, "Exceed length in line 1 : #", "a.conf"},
         [](auto& c) { EXPECT_EQ(c.getTransportTimeout(), 180u); }},
        {"seven values pass",
         {{"a.conf", "AcceptableDigestMethod NONE SHA160 SHA224 SHA256 SHA384 SHA512 MD5\n"}},
         {0, "", ""},
         [](auto& c) { EXPECT_EQ(c.getNumberOfAcceptableDigestMethods(), 7u); }},
        {"eight values",
         {{"a.conf", "AcceptableDigestMethod NONE SHA160 SHA224 SHA256 SHA384 SHA512 MD5 MM32\n"}},
         {79, "Configuration file parse error in line 1 : AcceptableDigestMethod", "a.conf"},
         nullptr},
        {"double quotes keep blanks",
         {{"a.conf", "WSSOptions \"a b\"\nWSSCipherList 'c  d'\nProbe x'y z'w\n"}},
         {0, "", ""},
         [](auto& c) {
             // Either kind of quote keeps blanks, including the two in 'c  d'. A quote in the
             // middle of a word also ends the value before it and a closing quote ends its own, so
             // x'y z'w gives three values, not one.
             EXPECT_EQ(c.getWebSocketSecureOptions(), "a b");
             EXPECT_EQ(c.getWebSocketSecureCipherList(), "c  d");
             EXPECT_EQ(c.probe, (std::vector<std::string>{"x", "y z", "w"}));
         }},
        {"a tab inside quotes separates",
         {{"a.conf", "WSSOptions \"a\tb\"\n"}},
         {71, "Configuration file parse error in line 1 : WSSOptions", "a.conf"},
         nullptr},
        {"an open quote runs to the end of the line",
         {{"a.conf", "WSSOptions \"a b\n"}},
         {0, "", ""},
         [](auto& c) { EXPECT_EQ(c.getWebSocketSecureOptions(), "a b"); }},
        {"# inside an open quote",
         {{"a.conf", "TransportTimeout 9\n  WSSOptions \"a # b\"  \n"}},
         {60, "Quote string is not completed in line 2 : WSSOptions", "a.conf"},
         [](auto& c) { EXPECT_EQ(c.getTransportTimeout(), 9u); }},
        {"single quote inside double quotes",
         {{"a.conf", "WSSOptions \"it's\"\n"}},
         {61, "Configuration file parse error in line 1 : WSSOptions", "a.conf"},
         nullptr},
        {"double quote inside single quotes",
         {{"a.conf", "WSSOptions 'say \"x\"'\n"}},
         {61, "Configuration file parse error in line 1 : WSSOptions", "a.conf"},
         nullptr},
        {"quotes alone", {{"a.conf", "\"\" ''\n"}}, {50, "Configuration file parse error in line 1 : \"\"", "a.conf"}, nullptr},
        {"a key alone",
         {{"a.conf", "TransportTimeout\n"}},
         {71, "Configuration file parse error in line 1 : TransportTimeout", "a.conf"},
         nullptr},
        {"a secret under a mistyped key is never echoed",
         {{"a.conf", "TransportTimeout 5\n  Pasword Zq7SecretPw\n"}},
         {52, "Configuration file parse error in line 2 : Pasword", "a.conf"},
         nullptr},
        {"nor a value that does not fit its key",
         {{"a.conf", "WSSOptions \"Zq7Se'cretPw\"\n"}},
         {61, "Configuration file parse error in line 1 : WSSOptions", "a.conf"},
         nullptr},
        {"an unknown key",
         {{"a.conf", "NoSuchKey 1\n"}},
         {52, "Configuration file parse error in line 1 : NoSuchKey", "a.conf"},
         nullptr},
        {"keys in any case", {{"a.conf", "ignoreunknownca YES\n"}}, {0, "", ""}, [](auto& c) {
             // Neither the key nor the yes value depends on case.
             EXPECT_TRUE(c.isIgnoreUnknownCA());
         }},
        {"a number outside its type",
         {{"a.conf", "NumberOfPasswordPrompts 3000000000\n"}},
         {255, "Configuration file parse error in line 1 : NumberOfPasswordPrompts", "a.conf"},
         nullptr},
        {"Include without a value",
         {{"a.conf", "Include\nTransportTimeout 2\n"}},
         {71, "Configuration file parse error in line 1 : Include", "a.conf"},
         [](auto& c) { EXPECT_EQ(c.getTransportTimeout(), 180u); }},
        {"Include with two values",
         {{"a.conf", "Include b.conf c.conf\n"}, {"b.conf", ""}, {"c.conf", ""}},
         {71, "Configuration file parse error in line 1 : Include", "a.conf"},
         nullptr},
        {"Include of a missing file goes on",
         {{"a.conf", "Include gone.conf\nTransportTimeout 3\n"}},
         {200, "Specified config file does not exist.: <dir>/gone.conf", "gone.conf"},
         [](auto& c) {
             // The missing file sets the error, but the including file goes on to its next line.
             // The count is 1 because only a.conf was read to its end.
             EXPECT_EQ(c.getTransportTimeout(), 3u);
             EXPECT_EQ(c.getCountParsed(), 1);
         }},
        {"Include takes common keys only",
         {{"a.conf", "Include b.conf\nTransportTimeout 4\n"}, {"b.conf", "CompressLevel 1\nAutoRerunTrials 2\n"}},
         {52, "Configuration file parse error in line 2 : AutoRerunTrials", "b.conf"},
         [](auto& c) {
             // An error inside the included file ends that file only. CompressLevel on its first
             // line stays, the program key on its second is refused, and a.conf then continues
             // with TransportTimeout 4.
             EXPECT_EQ(c.getCompressLevel(), 1);
             EXPECT_EQ(c.autoRerunTrials, "");
             EXPECT_EQ(c.getTransportTimeout(), 4u);
         }},
        {"a two-file cycle ends at the included file",
         {{"a.conf", "Include b.conf\nCompressLevel 2\n"}, {"b.conf", "TransportTimeout 8\nInclude a.conf\n"}},
         {52, "Configuration file parse error in line 2 : Include", "b.conf"},
         [](auto& c) {
             // Include is not accepted inside an included file, and this rule is what breaks the
             // cycle: b.conf sets 8, stops at its own Include, and a.conf goes on to set 2. Only
             // a.conf reaches its end, so the count is 1.
             EXPECT_EQ(c.getTransportTimeout(), 8u);
             EXPECT_EQ(c.getCompressLevel(), 2);
             EXPECT_EQ(c.getCountParsed(), 1);
         }},
        {"a self-include ends at once",
         {{"a.conf", "CompressLevel 3\nInclude a.conf\n"}},
         {52, "Configuration file parse error in line 2 : Include", "a.conf"},
         [](auto& c) {
             // The file is opened a second time as an included file, and there its Include line is
             // refused. The outer reading still finishes and is the one counted.
             EXPECT_EQ(c.getCompressLevel(), 3);
             EXPECT_EQ(c.getCountParsed(), 1);
         }},
        {"Include resolved against the including file",
         {{"sub/a.conf", "Include ../b.conf\n"}, {"b.conf", "TransportTimeout 11\n"}},
         {0, "", ""},
         [](auto& c) {
             // The path is taken from sub/, where the including file lies, so ../b.conf is found
             // beside sub. Both files reach their end and both are counted.
             EXPECT_EQ(c.getTransportTimeout(), 11u);
             EXPECT_EQ(c.getCountParsed(), 2);
         }},
    };
    // A directory per row keeps a b.conf or kiv-common.conf of one row from being picked up by
    // another.
    for (const Case& c : cases) {
        kiv_testing::TempDir dir;
        for (const auto& [name, content] : c.files) dir.write(name, content);
        ProgramConfiguration configuration;
        // The last argument is mustExist: true makes a missing file an error, as for a file the
        // user named. The third, false here, decides whether includes are taken from the working
        // directory.
        configuration.parseConfiguration(dir.file(c.files[0].first).c_str(), false, false, true);
        expectOutcomeIn(dir, configuration, c.outcome, c.label);
        // A nullptr in the table becomes an empty std::function, which tests false. Calling it
        // without this condition would throw.
        if (c.check) c.check(configuration);
    }
}

// Two codes are told apart here: 200 when there is nothing at the path and 201 when something is
// there but cannot be read. The file names differ from block to block because the blocks share
// tmp.
TEST_F(ConfigurationReader, FilesThatCannotBeRead) {
    {
        ProgramConfiguration c;
        c.parseConfiguration(tmp.file("none.conf").c_str(), false, false, true);
        expectOutcome(c, {200, "Specified config file does not exist.: <dir>/none.conf", "none.conf"}, "missing");
    }
    {
        // Missing prefix and home files are only skipped.
        ProgramConfiguration c;
        // The same missing path as above, with mustExist false: no error is set and nothing is
        // counted.
        c.parseConfiguration(tmp.file("none.conf").c_str(), false, false, false);
        expectOutcome(c, {0, "", ""}, "skipped");
        EXPECT_EQ(c.getCountParsed(), 0);
    }
    {
        ProgramConfiguration c;
        ::mkdir(tmp.file("dir.conf").c_str(), 0700);
        // A directory exists, so the answer is 201 and not the 200 of a missing file.
        c.parseConfiguration(tmp.file("dir.conf").c_str(), false, false, true);
        expectOutcome(c, {201, "Could not open config file : <dir>/dir.conf", "dir.conf"}, "directory");
        EXPECT_EQ(c.getCountParsed(), 0);
    }
    {
        ProgramConfiguration c;
        ::symlink(tmp.file("nowhere").c_str(), tmp.file("dangling.conf").c_str());
        // The link itself exists but its target does not. It counts as missing, so the link is
        // followed before existence is decided.
        c.parseConfiguration(tmp.file("dangling.conf").c_str(), false, false, true);
        expectOutcome(c, {200, "Specified config file does not exist.: <dir>/dangling.conf", "dangling.conf"},
                      "dangling link");
    }
    // Root may open a file whatever its mode bits say, so mode 0 would not make it unreadable and
    // the expected error would not appear.
    if (::geteuid() != 0) {
        ProgramConfiguration c;
        tmp.write("locked.conf", "TransportTimeout 1\n");
        ::chmod(tmp.file("locked.conf").c_str(), 0);
        c.parseConfiguration(tmp.file("locked.conf").c_str(), false, false, true);
        expectOutcome(c, {201, "Could not open config file : <dir>/locked.conf", "locked.conf"}, "unreadable");
    }
}

// A file read by default speaks for the user only when nobody else can have written it or
// put it in place: it and its directory belong to the user or root and are not writable by group
// or others. Refused as a configuration error naming the file and why; a file read otherwise is
// read whatever its mode.
TEST_F(ConfigurationReader, AFileReadByDefaultThatOthersMayWriteIsRefused) {
    // An arbitrary user id. It also stands as text in the expected causes ("owner 54321"), so both
    // have to change together.
    constexpr uid_t OTHER = 54321;
    const uid_t user = ::geteuid();
    // Each row differs from an accepted one in mode, owner or the protection setting, so a failure
    // points at a single rule. The cause is compared as a prefix: the rows about modes stop after
    // the mode, which leaves out what depends on the user running the test.
    struct Case {
        const char* label;
        // Applied with its special bits: 01777 has the sticky bit, which stops others from
        // removing the file but not from creating one in the directory. The row expects such a
        // directory to be refused.
        mode_t directoryMode;
        mode_t fileMode;
        uid_t directoryOwner;  // 0 here stands for the user
        uid_t fileOwner;
        const char* cause;  // "" when read
        // Handed to setProtectionRequired. Only the last row turns it off, with modes 0777 and
        // 0666 that would be refused otherwise.
        bool required = true;
    };
    const Case cases[] = {
        {"the user's own", 0755, 0644, 0, 0, ""},
        {"closed to all others", 0700, 0600, 0, 0, ""},
        {"a file the group may write", 0755, 0664, 0, 0, "the file is writable by group or others (mode 0664"},
        {"a file others may write", 0755, 0646, 0, 0, "the file is writable by group or others (mode 0646"},
        {"a directory the group may write", 0775, 0644, 0, 0,
         "its directory <dir>/d is writable by group or others (mode 0775"},
        {"a directory all may write, sticky", 01777, 0644, 0, 0,
         "its directory <dir>/d is writable by group or others (mode 1777"},
        {"a file of another user", 0755, 0644, 0, OTHER, "the file is owned by another user (mode 0644, owner 54321)"},
        {"a directory of another user", 0755, 0644, OTHER, 0,
         "its directory <dir>/d is owned by another user (mode 0755, owner 54321)"},
        {"named by an option, read as it is", 0777, 0666, 0, 0, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // These rows are passed over without a failure for an ordinary user, so the ownership
        // rules are exercised only when the tests run as root.
        if ((c.fileOwner != 0 || c.directoryOwner != 0) && user != 0) {
            continue;  // only root can give a file away
        }
        kiv_testing::TempDir dir;
        const std::string path = dir.write("d/kivsync.conf", "TransportTimeout 7\n");
        // The modes are set explicitly because those of newly created files depend on the umask.
        // The setup calls use ASSERT, since a mode or owner that was not applied would make the
        // row test something else.
        ASSERT_EQ(::chmod(path.c_str(), c.fileMode), 0);
        ASSERT_EQ(::chmod(dir.file("d").c_str(), c.directoryMode), 0);
        // A group of -1 leaves the group unchanged. With no other owner given, the file is handed
        // to the user who already owns it, which needs no special right.
        ASSERT_EQ(::chown(path.c_str(), c.fileOwner != 0 ? c.fileOwner : user, static_cast<gid_t>(-1)), 0);
        ASSERT_EQ(
            ::chown(dir.file("d").c_str(), c.directoryOwner != 0 ? c.directoryOwner : user, static_cast<gid_t>(-1)), 0);
        ProgramConfiguration configuration;
        // Has to come before parseConfiguration, which is where the owner and the mode are judged.
        configuration.setProtectionRequired(c.required);
        configuration.parseConfiguration(path.c_str(), false, false, false);
        if (c.cause[0] == '\0') {
            expectOutcomeIn(dir, configuration, {0, "", ""}, c.label);
            EXPECT_EQ(configuration.getTransportTimeout(), 7u);
            continue;
        }
        expectRefusedIn(dir, configuration, path, c.cause);
        // The file holds TransportTimeout 7, so any other value shows that a refused file
        // contributes nothing, not merely that an error was noted.
        EXPECT_NE(configuration.getTransportTimeout(), 7u);
        ::chmod(dir.file("d").c_str(), 0700);
    }
}

// The common file beside a file read by default, and what such a file includes, are read by
// default too.
TEST_F(ConfigurationReader, WhatAFileReadByDefaultBringsInIsRefusedAsItIs) {
    // Both rows use the same three files. Only the one named in refused is opened up to others,
    // and the error has to name that file rather than the main one.
    const struct {
        const char* label;
        const char* refused;  // the file others may write
    } cases[] = {
        {"the common file", "d/kiv-common.conf"},
        {"an included file", "d/inc.conf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        kiv_testing::TempDir dir;
        // The indent matters: an Include in column 1 would stop kiv-common.conf from being loaded
        // first, and the row about the common file would then have nothing to refuse.
        const std::string main = dir.write("d/kivsync.conf", "  Include inc.conf\n");
        dir.write("d/kiv-common.conf", "CompressLevel 6\n");
        dir.write("d/inc.conf", "TransportTimeout 7\n");
        for (const char* name : {"d/kivsync.conf", "d/kiv-common.conf", "d/inc.conf"}) {
            // Everything starts out acceptable, and the directory too, before one file is loosened
            // below. Otherwise a umask that lets the group write could cause a refusal for the
            // wrong file.
            ASSERT_EQ(::chmod(dir.file(name).c_str(), 0644), 0);
        }
        ASSERT_EQ(::chmod(dir.file("d").c_str(), 0755), 0);
        ASSERT_EQ(::chmod(dir.file(c.refused).c_str(), 0666), 0);
        ProgramConfiguration configuration;
        configuration.setProtectionRequired(true);
        configuration.parseConfiguration(main.c_str(), false, false, false);
        EXPECT_EQ(configuration.getErrorCode(), 201);
        EXPECT_EQ(std::string(configuration.getErrorConfigPath()), dir.file(c.refused));
    }
}

// The common file beside a file an option named is read though nobody named it: it is read only
// when nobody else can have written it, as a file read by default; the named file itself is read
// as it is.
TEST_F(ConfigurationReader, TheCommonFileBesideANamedFileIsReadOnlyWhenNobodyElseMayWriteIt) {
    constexpr uid_t OTHER = 54321;
    const uid_t user = ::geteuid();
    // The rows vary the common file and the directory only. The named file has the same contents
    // and mode in each of them.
    const struct {
        const char* label;
        mode_t directoryMode;
        mode_t commonMode;
        uid_t commonOwner;  // 0 here stands for the user
        const char* cause;  // "" when read
    } cases[] = {
        {"the user's own", 0755, 0644, 0, ""},
        {"one others may write", 0755, 0666, 0, "the file is writable by group or others (mode 0666"},
        {"one of another user", 0755, 0644, OTHER, "the file is owned by another user (mode 0644, owner 54321)"},
        {"in a directory the group may write", 0775, 0644, 0,
         "its directory <dir>/d is writable by group or others (mode 0775"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.commonOwner != 0 && user != 0) continue;  // only root can give a file away
        kiv_testing::TempDir dir;
        const std::string named = dir.write("d/my.conf", "TransportTimeout 7\n");
        const std::string common = dir.write("d/kiv-common.conf", "CompressLevel 6\n");
        // Writable by anyone in each row, so the rows without a cause also prove that the named
        // file's own mode is not judged.
        ASSERT_EQ(::chmod(named.c_str(), 0666), 0);
        ASSERT_EQ(::chmod(common.c_str(), c.commonMode), 0);
        ASSERT_EQ(::chown(common.c_str(), c.commonOwner != 0 ? c.commonOwner : user, static_cast<gid_t>(-1)), 0);
        ASSERT_EQ(::chmod(dir.file("d").c_str(), c.directoryMode), 0);
        ProgramConfiguration configuration;
        // setProtectionRequired is not called here. The check of the common file has to happen
        // without it, merely because no one named that file.
        configuration.parseConfiguration(named.c_str(), false, false, true);
        if (c.cause[0] == '\0') {
            expectOutcomeIn(dir, configuration, {0, "", ""}, c.label);
            // The two files set different keys, so each value tells on its own whether its file
            // was read.
            EXPECT_EQ(configuration.getCompressLevel(), 6);
            EXPECT_EQ(configuration.getTransportTimeout(), 7u);
            continue;
        }
        expectRefusedIn(dir, configuration, common, c.cause);
        EXPECT_NE(configuration.getCompressLevel(), 6);
        // The named file is read still, and read as it is.
        EXPECT_EQ(configuration.getTransportTimeout(), 7u);
        ::chmod(dir.file("d").c_str(), 0700);
    }
    // The common file named itself is read as any named file is.
    kiv_testing::TempDir dir;
    const std::string common = dir.write("d/kiv-common.conf", "CompressLevel 6\n");
    // The mode that gets the common file refused above is accepted here, because this time its
    // path is the one passed in.
    ASSERT_EQ(::chmod(common.c_str(), 0666), 0);
    ProgramConfiguration configuration;
    configuration.parseConfiguration(common.c_str(), false, false, true);
    expectOutcomeIn(dir, configuration, {0, "", ""}, "the common file named");
    EXPECT_EQ(configuration.getCompressLevel(), 6);
}

// The calls share one object, since the point is what an earlier error does to a later one.
// NoSuchKey is an unknown key, and "x y" is one value too many for TransportTimeout, which gives
// 71.
TEST_F(ConfigurationReader, LaterErrorsReplaceEarlierOnes) {
    tmp.write("a.conf", "NoSuchKey\n");
    tmp.write("b.conf", "TransportTimeout x y\n");
    ProgramConfiguration c;
    c.parseConfiguration(tmp.file("a.conf").c_str(), false, false, false);
    c.parseConfiguration(tmp.file("b.conf").c_str(), false, false, false);
    expectOutcome(c, {71, "Configuration file parse error in line 1 : TransportTimeout", "b.conf"}, "second");
    // A missing --config-file after an error leaves that error.
    c.parseConfiguration(tmp.file("none.conf").c_str(), false, false, true);
    expectOutcome(c, {71, "Configuration file parse error in line 1 : TransportTimeout", "b.conf"}, "kept");
    // The option texts still apply.
    c.updateOption("CompressLevel 5");
    // A recorded error does not block later option texts: the value is set although the 71 from
    // b.conf still stands.
    EXPECT_EQ(c.getCompressLevel(), 5);
}

TEST_F(ConfigurationReader, CommonFilePreload) {
    // compressLevel tells whether the common file was read: 6 is what that file sets, and -1 is
    // what remains when nothing sets it.
    struct Case {
        const char* label;
        std::string main;
        std::string common;
        Outcome outcome;
        int compressLevel;  // from the common file when it was read
    };
    // The common file is read before the main one, so with two broken files the main file's error
    // comes later and is the one left. In the long line, 1 + 2047 characters precede Include, so a
    // reader taking pieces of 2048 would find it at the start of a piece. That message is cut at
    // 1023 characters: 26 up to the "#", then the "#" itself and 1024 - 28 = 996 times "a".
    const Case cases[] = {
        {"preloaded with common keys", "TransportTimeout 1\n", "CompressLevel 6\n", {0, "", ""}, 6},
        {"a program key in the common file", "TransportTimeout 1\n", "CompressLevel 6\nAutoRerunTrials 3\n",
         {52, "Configuration file parse error in line 2 : AutoRerunTrials", "d/kiv-common.conf"}, 6},
        {"Include in column 1 stops the preload", "TransportTimeout 1\nInclude other.conf\n", "CompressLevel 6\n",
         {0, "", ""}, -1},
        {"an indented Include does not", "TransportTimeout 1\n  Include other.conf\n", "CompressLevel 6\n",
         {0, "", ""}, 6},
        {"a commented Include does not", "#Include other.conf\n", "CompressLevel 6\n", {0, "", ""}, 6},
        {"Include in a long line's tail does not", "#" + repeat('a', 2047) + "Include other.conf\n",
         "CompressLevel 6\n", {99, "Exceed length in line 1 : #" + repeat('a', 1024 - 28), "d/kivsync.conf"}, 6},
        {"of two broken files the later is reported", "NoSuchKey\n", "TransportTimeout\n",
         {52, "Configuration file parse error in line 1 : NoSuchKey", "d/kivsync.conf"}, -1},
    };
    for (const Case& c : cases) {
        kiv_testing::TempDir dir;
        dir.write("d/kivsync.conf", c.main);
        dir.write("d/kiv-common.conf", c.common);
        // Written for each row, whether its Include takes effect or not, so a missing include file
        // cannot be the cause of an error.
        dir.write("d/other.conf", "TransportTimeout 2\n");
        ProgramConfiguration configuration;
        configuration.parseConfiguration(dir.file("d/kivsync.conf").c_str(), false, false, true);
        expectOutcomeIn(dir, configuration, c.outcome, c.label);
        EXPECT_EQ(configuration.getCompressLevel(), c.compressLevel) << c.label;
    }
}

TEST_F(ConfigurationReader, CommonFileBesideARelativePathIsReadWhereItIs) {
    // Run in a child: it changes the working directory.
    tmp.write("d/kivsync.conf", "Include inc.conf\n");
    tmp.write("d/inc.conf", "TransportTimeout 12\n");
    tmp.write("e/kivsync.conf", "TransportTimeout 13\n");
    tmp.write("e/kiv-common.conf", "CompressLevel 7\n");
    tmp.write("top.conf", "Include d/inc.conf\n");
    const std::string root = tmp.path();
    // Failures noted by the test macros in a child process would not reach the parent, so each
    // step returns a code of its own. A result of 13, for example, means that the relative Include
    // went wrong, and 0 means that all steps passed.
    EXPECT_EQ(kiv_testing::runInChild([&] {
                  if (::chdir(root.c_str()) != 0) return 10;
                  ProgramConfiguration common;
                  // The working directory is the root, which has no kiv-common.conf. A level of 7
                  // can therefore come only from the one in e/, beside the file that was named.
                  common.parseConfiguration("e/kivsync.conf", false, false, true);
                  if (common.getErrorCode() != 0 || common.getCompressLevel() != 7) return 11;
                  if (common.getTransportTimeout() != 13) return 12;

                  ProgramConfiguration relative;
                  // inc.conf exists in d/ but not in the root, so 12 shows that the Include starts
                  // from the directory of the relative path.
                  relative.parseConfiguration("d/kivsync.conf", false, false, true);
                  if (relative.getErrorCode() != 0 || relative.getTransportTimeout() != 12) return 13;

                  // A bare file name has no directory for a relative Include ...
                  ProgramConfiguration bare;
                  // top.conf does exist in the working directory and is opened. It is its Include
                  // that fails, with 255 rather than the 200 of a missing file, and the path is
                  // reported as it was given.
                  bare.parseConfiguration("top.conf", false, false, true);
                  if (bare.getErrorCode() != 255 || std::string(bare.getErrorConfigPath()) != "top.conf") return 14;
                  // ... unless includes are taken from the working directory.
                  ProgramConfiguration cwd;
                  // The same file with the third argument true: d/inc.conf is now looked up from
                  // the root and gives 12.
                  cwd.parseConfiguration("top.conf", false, true, true);
                  if (cwd.getErrorCode() != 0 || cwd.getTransportTimeout() != 12) return 15;
                  return 0;
              }),
              0);
}

TEST_F(ConfigurationReader, ConfigOptionTexts) {
    tmp.write("d/kivsync.conf", "");
    tmp.write("d/inc.conf", "TransportTimeout 21\n");
    ProgramConfiguration c;
    // In an option text "#" starts no comment but stands for a blank within a value, while real
    // blanks separate. So "x # y" is three values, the middle one a single blank, and a#b is the
    // one value "a b". Each call replaces the earlier list.
    c.updateOption("Probe x # y");
    EXPECT_EQ(c.probe, (std::vector<std::string>{"x", " ", "y"}));
    c.updateOption("Probe a#b 'c#d'");
    EXPECT_EQ(c.probe, (std::vector<std::string>{"a b", "c d"}));
    c.updateOption("  Probe  \"p q\"  ");
    EXPECT_EQ(c.probe, (std::vector<std::string>{"p q"}));
    EXPECT_EQ(c.getErrorCode(), 0);

    // Each text is given to a new object, so the code belongs to that text alone. The message has
    // no line number, and the path is "-" because no file is involved.
    struct Case {
        const char* text;
        int code;
        const char* key;  // what the message names: never the value
    };
    // "Include inc.conf" fails with 255 although d/inc.conf exists: no file was parsed on that
    // object, so a relative path has no directory to start from. An empty text has no key to name,
    // so its message ends after the colon.
    const Case cases[] = {{"TransportTimeout", 71, "TransportTimeout"},
                          {"NoSuchKey 1", 52, "NoSuchKey"},
                          {"", 50, ""},
                          {"WSSOptions \"it's\"", 61, "WSSOptions"},
                          {"Include", 71, "Include"},
                          {"Include inc.conf", 255, "Include"},
                          {"CompressLevel 10", 54, "CompressLevel"},
                          {"Pasword Zq7SecretPw", 52, "Pasword"}};
    for (const Case& k : cases) {
        ProgramConfiguration one;
        one.updateOption(k.text);
        EXPECT_EQ(one.getErrorCode(), k.code) << k.text;
        EXPECT_EQ(one.getErrorMessage(), std::string("Configuration parse error by --config-option : ") + k.key)
            << k.text;
        EXPECT_STREQ(one.getErrorConfigPath(), "-") << k.text;
    }

    // Include read at once, relative to the last file given to parseConfiguration.
    c.parseConfiguration(tmp.file("d/kivsync.conf").c_str(), false, false, true);
    c.updateOption("Include inc.conf");
    EXPECT_EQ(c.getErrorCode(), 0);
    EXPECT_EQ(c.getTransportTimeout(), 21u);
    c.updateOption("Include missing.conf");
    // The error is set at once by the option text, and it names the resolved path in d/ instead of
    // "-".
    EXPECT_EQ(c.getErrorCode(), 200);
    EXPECT_EQ(c.getErrorConfigPath(), tmp.file("d/missing.conf"));
}

// A stored file's number may carry text after it: the number is taken, and the notice names the
// file, the line and the key. A value that does not start with a number is still refused, and a
// --config-option text is read as strictly as an option.
TEST_F(ConfigurationReader, AStoredNumberWithTextAfterItIsReadAndTold) {
    tmp.write("n/kivsync.conf",
              "# stored long ago\nTransportTimeout 180s\nFileLockTrials 4 # tries\nCompressLevel 6x\n"
              "MaxRequestFileEntryAtOnce 12k\nNumberOfPasswordPrompts -1x\nFileLockRetryInterval  7\n");
    ProgramConfiguration c;
    c.parseConfiguration(tmp.file("n/kivsync.conf").c_str(), false, false, true);
    EXPECT_EQ(c.getErrorCode(), 0) << c.getErrorMessage();
    EXPECT_EQ(c.getTransportTimeout(), 180u);
    EXPECT_EQ(c.getFileLockRetries(), 4u);
    EXPECT_EQ(c.getCompressLevel(), 6);
    EXPECT_EQ(c.getMaxRequestFileEntryAtOnce(), 12u);
    EXPECT_EQ(c.getNumberOfPasswordPrompts(), -1);
    EXPECT_EQ(c.getFileLockRetryInterval(), 7u);
    const std::string file = tmp.file("n/kivsync.conf");
    EXPECT_EQ(c.getNotices(),
              (std::vector<std::string>{
                  file + ": line 2: TransportTimeout 180s: read as 180, \"s\" after the number ignored",
                  file + ": line 4: CompressLevel 6x: read as 6, \"x\" after the number ignored",
                  file + ": line 5: MaxRequestFileEntryAtOnce 12k: read as 12, \"k\" after the number ignored",
                  file + ": line 6: NumberOfPasswordPrompts -1x: read as -1, \"x\" after the number ignored"}));

    struct Case {
        const char* line;
        int code;
    };
    // Ignoring the text after a number does not loosen the limits: 10x is read as 10, which is too
    // high for CompressLevel, and a minus sign is refused for keys that take no negative number.
    // NumberOfPasswordPrompts above does accept -1.
    const Case refused[] = {{"TransportTimeout s180", 54}, {"TransportTimeout -5s", 54},
                            {"CompressLevel 10x", 54},     {"FileLockTrials x", 54},
                            {"MaxRequestFileEntryAtOnce -3x", 54}};
    for (const Case& k : refused) {
        // The good first line shows that the value read before the refused one survives. This
        // matters most in the TransportTimeout rows, where the same key is tried again.
        tmp.write("r/kivsync.conf", std::string("TransportTimeout 9\n") + k.line + "\n");
        ProgramConfiguration one;
        one.parseConfiguration(tmp.file("r/kivsync.conf").c_str(), false, false, true);
        EXPECT_EQ(one.getErrorCode(), k.code) << k.line;
        EXPECT_EQ(one.getErrorConfigPath(), tmp.file("r/kivsync.conf")) << k.line;
        EXPECT_EQ(one.getTransportTimeout(), 9u) << k.line;
        // A notice means that a value was taken, so a refused one must leave none.
        EXPECT_TRUE(one.getNotices().empty()) << k.line;
    }

    // Typed as --config-option, even after a file was read leniently, and in a file it includes.
    tmp.write("o/inc.conf", "TransportTimeout 30s\n");
    tmp.write("o/kivsync.conf", "");
    ProgramConfiguration typed;
    typed.parseConfiguration(tmp.file("o/kivsync.conf").c_str(), false, false, true);
    // The Include is typed, but 30s stands in a file and is read as leniently as any stored
    // number, with one notice.
    typed.updateOption("Include inc.conf");
    EXPECT_EQ(typed.getTransportTimeout(), 30u);
    ASSERT_EQ(typed.getNotices().size(), 1u);
    // The same kind of value typed directly is refused. The 30 from the file and the single notice
    // stay as they were.
    typed.updateOption("TransportTimeout 180s");
    EXPECT_EQ(typed.getErrorCode(), 54);
    EXPECT_EQ(typed.getTransportTimeout(), 30u);
    EXPECT_EQ(typed.getNotices().size(), 1u);
}

// Within one call, repeated keys add to the list, while the first such key of the next call starts
// it afresh. So /p1 and /p2 give way to /h1 alone, and MD5 is gone instead of standing before
// SHA256.
TEST_F(ConfigurationReader, ListsReplaceOncePerCall) {
    tmp.write("p/kivsync.conf", "IdentityFile /p1\nIdentityFile /p2\nAcceptableDigestMethod MD5\n");
    tmp.write("h/kivsync.conf", "IdentityFile /h1\nAcceptableDigestMethod sha256\nAcceptableDigestMethod xxh64\n");
    ProgramConfiguration c;
    c.parseConfiguration(tmp.file("p/kivsync.conf").c_str(), false, false, false);
    ASSERT_EQ(c.getNumberOfPrivateKeyFiles(), 2u);
    EXPECT_EQ(c.getPrivateKeyFile(1), "/p2");
    c.parseConfiguration(tmp.file("h/kivsync.conf").c_str(), false, false, false);
    ASSERT_EQ(c.getNumberOfPrivateKeyFiles(), 1u);
    EXPECT_EQ(c.getPrivateKeyFile(0), "/h1");
    ASSERT_EQ(c.getNumberOfAcceptableDigestMethods(), 2u);
    // Digest names are kept in upper case however the file writes them.
    EXPECT_EQ(c.getAcceptableDigestMethod(0), "SHA256");
    EXPECT_EQ(c.getAcceptableDigestMethod(1), "XXH64");
    // The count runs on over calls on the same object, and validations likewise grows by one for
    // each of the two.
    EXPECT_EQ(c.getCountParsed(), 2);
    EXPECT_EQ(c.validations, 2);
}

TEST(ConfigurationReaderStatics, NamesAndCounts) {
    const std::vector<std::string> names = ProgramConfiguration::getOptionNames();
    // The positions below are fixed as well as the number, so adding, removing or moving an option
    // means updating these lines.
    ASSERT_EQ(names.size(), 50u);
    EXPECT_EQ(names.front(), "RequireServerCertificateSecurity");
    EXPECT_EQ(names[15], "IdentityFile");
    EXPECT_EQ(names[38], "DiagnosticLog");
    EXPECT_EQ(names.back(), "WSSCipherList");
    // Include is a directive of the reader, accepted in files and option texts, yet it must not
    // appear among the option names.
    for (const std::string& name : names) EXPECT_NE(name, "Include");

    // The arrays end with a null pointer, which is not counted: three values and the terminator
    // give 3. A null array counts as having no values.
    const char* three[] = {"a", "b", "c", nullptr};
    const char* none[] = {nullptr};
    EXPECT_EQ(ProgramConfiguration::countValues(three), 3);
    EXPECT_EQ(ProgramConfiguration::countValues(none), 0);
    EXPECT_EQ(ProgramConfiguration::countValues(nullptr), 0);

    ProgramConfiguration c;
    // A null path is an error of the caller and throws, even with mustExist false, where a file
    // that is merely missing would be skipped.
    EXPECT_THROW(c.parseConfiguration(nullptr, false, false, false), ::luzo::_rt::LuzoNullPointerException);
}

}  // namespace
