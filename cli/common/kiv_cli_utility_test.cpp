/*
 * Pins the exact text and file effects of KivCLIUtility: install prefix, version text,
 * configuration dump, option columns, run-lock files and failure lines. Many tests walk a table of
 * rows, capture what one call writes and compare it with the row. State that outlives a call is
 * reset by hand: PrefixTest saves and restores three path statics, and the noted failure detail is
 * cleared before each row and after the last. The run-lock test depends on its order, because its
 * release half works on the files that the table rows left behind.
 */
#include "cli/common/kiv_cli_utility.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/common/prop/kiv_cli_client_command_properties.h"
#include "foundation/rt/failure_detail.h"
#include "platform/kiv_platform.h"
#include "testing/capture_output.h"
#include "testing/cli/common/kiv_cli_utility_test_support.h"
#include "testing/cli/common/prop/kiv_cli_client_configuration_test_support.h"
#include "testing/temp_dir.h"
#include "transport/websocket/ws_api.h"

namespace {

using _kiv::_cli::_common::KivCLIUtility;
using kiv_cli_testing::Terminal;

// Gives the path of the running test binary. The buffer starts zeroed, so if the call writes
// nothing the result is an empty string, which the first prefix test asserts against before
// cutting the path up.
std::string ownPath() {
    char buffer[2049] = {};
    kiv_platform_proc_pidpath(getpid(), buffer, sizeof buffer);
    return buffer;
}

// Keeps the process-wide path statics of each test to itself.
class PrefixTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_[0] = KivCLIUtility::PREFIX_;
        saved_[1] = KivCLIUtility::DEFAULT_CMD_PATH_;
        saved_[2] = KivCLIUtility::ACTUAL_CMD_PATH_;
    }
    void TearDown() override {
        KivCLIUtility::PREFIX_ = saved_[0];
        KivCLIUtility::DEFAULT_CMD_PATH_ = saved_[1];
        KivCLIUtility::ACTUAL_CMD_PATH_ = saved_[2];
    }

private:
    // Slots 0, 1 and 2 hold PREFIX_, DEFAULT_CMD_PATH_ and ACTUAL_CMD_PATH_; SetUp and TearDown
    // must agree on that order.
    std::string saved_[3];
};

TEST_F(PrefixTest, DefaultPathEndingTheRunningPathMakesThePrefix) {
    const std::string actual = ownPath();
    ASSERT_FALSE(actual.empty());
    // For "/a/b/bin/test" the inner rfind finds the slash at 8 and the outer one, starting at 7,
    // the slash at 4. The default path is then "/bin/test" and the prefix "/a/b". The binary must
    // lie deeper than two components, or the prefix would be empty and hasPrefix could not hold.
    const size_t cut = actual.rfind('/', actual.rfind('/') - 1);  // the last two components
    const std::string defaultPath = actual.substr(cut);
    const std::string prefix = actual.substr(0, cut);

    KivCLIUtility::initPrefix(defaultPath);
    EXPECT_TRUE(KivCLIUtility::hasPrefix());
    EXPECT_EQ(KivCLIUtility::getPrefix(), prefix);
    EXPECT_EQ(KivCLIUtility::ACTUAL_CMD_PATH_, actual);
    EXPECT_EQ(KivCLIUtility::getPrefixedPath("/usr/local/etc/kiv/kivsync.conf"),
              prefix + "/usr/local/etc/kiv/kivsync.conf");
    // Only absolute paths get the prefix; a relative or empty one comes back unchanged.
    EXPECT_EQ(KivCLIUtility::getPrefixedPath("usr/local/etc/kiv/kivsync.conf"), "usr/local/etc/kiv/kivsync.conf");
    EXPECT_EQ(KivCLIUtility::getPrefixedPath(""), "");
    // The caller owns this C string and must release it with free, not delete.
    char* copy = KivCLIUtility::createPrefixedPath("/etc/x");
    EXPECT_STREQ(copy, (prefix + "/etc/x").c_str());
    std::free(copy);

    const std::string text = KivCLIUtility::getApplicationVersion(1, "kivsync client (kivsync)", "1.6.2_18", "macOS",
                                                                  false, false);
    EXPECT_NE(text.find("\nInstalled prefix : " + prefix + " (" + actual + ")"), std::string::npos) << text;
    // With the fifth argument true the text stays on one line, although a prefix is set at this
    // point.
    EXPECT_EQ(KivCLIUtility::getApplicationVersion(1, "t", "v", "p", true, false).find('\n'), std::string::npos);

    // An empty default path leaves everything as it was.
    KivCLIUtility::initPrefix("");
    EXPECT_EQ(KivCLIUtility::getPrefix(), prefix);
}

TEST_F(PrefixTest, NoPrefixUnlessTheDefaultPathEndsTheRunningPath) {
    const std::string actual = ownPath();
    std::string upper = actual;
    // The lambda takes unsigned char because toupper is undefined for negative values, which a
    // plain char can hold.
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    const std::string directory = actual.substr(0, actual.rfind('/'));
    // For "/a/b/bin/test" this is "/bin": it occurs in the running path, but "/test" follows it,
    // so a plain substring search would wrongly accept it.
    const std::string inner = directory.substr(directory.rfind('/'));  // included, but not at the end
    // Four ways to have no prefix: the same path, the same path in other case, an unrelated path,
    // and one found only in the middle.
    for (const std::string& defaultPath : {actual, upper, std::string("/usr/local/bin/kivsync"), inner}) {
        SCOPED_TRACE(defaultPath);
        KivCLIUtility::initPrefix(defaultPath);
        EXPECT_FALSE(KivCLIUtility::hasPrefix());
        EXPECT_EQ(KivCLIUtility::getPrefixedPath("/usr/local/etc/kiv/kivsync.conf"), "/usr/local/etc/kiv/kivsync.conf");
        const std::string text = KivCLIUtility::getApplicationVersion(1, "t", "v", "p", false, false);
        // The first two cases count as the command being in its default place, so the comparison
        // ignores case and the line about its real place is left out. The other two must show it.
        const bool placedElsewhere = defaultPath != actual && defaultPath != upper;
        EXPECT_EQ(text.find("\nCommand placed at : " + actual) != std::string::npos, placedElsewhere) << text;
        EXPECT_EQ(text.find("Installed prefix"), std::string::npos);
    }
}

TEST(KivCLIUtilityTest, HeadersAreSeventySixCharacters) {
    for (const char* title : {"Linked Libraries", "Configuration Parameters", "Secure Communication Performance (Extended)"}) {
        const std::string header = KivCLIUtility::_header(title);
        EXPECT_EQ(header.size(), 76u) << header;
        EXPECT_EQ(header.rfind(std::string("-- [") + title + "] -", 0), 0u) << header;
        // Dashes fill whatever the title leaves. "Linked Libraries" has 16 characters, so with "--
        // [" and "] " it takes 22, and 54 dashes remain.
        EXPECT_EQ(header.find_first_not_of('-', header.find("] ") + 2), std::string::npos) << header;
    }
    EXPECT_EQ(KivCLIUtility::SYS_INFO_SEP_, std::string(76, '-'));
}

TEST_F(PrefixTest, VersionTextAndItsLinkedLibraries) {
    KivCLIUtility::initPrefix("/usr/local/bin/kivsync");
    // The WS version is asked from the linked library, so the expected text follows it. The QwTP2
    // and WSAPI numbers are written out and must be changed here together with the code.
    const std::string first = std::string("kivsync client (kivsync) 1.6.2_18 / macOS (QwTP2 2.0.0.91_46 WSAPI 0.0.1.36 WS ") +
                              libwebsockets_version() + ")";
    const std::string one = KivCLIUtility::getApplicationVersion(1, "kivsync client (kivsync)", "1.6.2_18", "macOS",
                                                                 true, false);
    EXPECT_EQ(one, first);
    const std::string two = KivCLIUtility::getApplicationVersion(2, "kivsync client (kivsync)", "1.6.2_18", "macOS",
                                                                 true, false);
    // Level 2 starts with the whole level 1 text. Only the start of the boost version is fixed, so
    // another 1.x release does not break the test.
    EXPECT_EQ(two.rfind(first + "\n\n" + KivCLIUtility::_header("Linked Libraries") + "\nboost 1_", 0), 0u) << two;
    for (const char* part : {"\ncryptopp ", "\nxxhash ", "\nicu ", "\nzlib ", "\nOpenSSL 3"}) {
        EXPECT_NE(two.find(part), std::string::npos) << part;
    }
    // The last argument drops the blank line between the version line and the library header.
    const std::string tight = KivCLIUtility::getApplicationVersion(2, "kivsync client (kivsync)", "1.6.2_18", "macOS",
                                                                   true, true);
    EXPECT_EQ(tight.rfind(first + "\n" + KivCLIUtility::_header("Linked Libraries"), 0), 0u);

    struct Row {
        bool version;
        int count;
        bool configTest;
        int systemInfo;
        int benchmark;
        // Whether the output ends with a separator line. The rows expect it at count 2 unless the
        // configuration test or the system information is asked for too; a benchmark does not
        // suppress it.
        bool rule;
    } rows[] = {
        {true, 2, false, 0, 0, true},   // a plain version request
        {true, 2, true, 0, 0, false},   // inside the configuration test
        {true, 2, false, 1, 0, false},  // before the system information
        {true, 2, false, 0, 1, true},   // before the benchmark
        {true, 1, false, 0, 0, false},
    };
    for (const auto& row : rows) {
        kiv_testing::CaptureFd out(1);
        KivCLIUtility::printApplicationVersion(row.version, row.count, row.configTest, row.systemInfo, row.benchmark,
                                               "t", "v", "p");
        const std::string text = out.finish();
        // The size is checked first because size() - 78 would wrap around for a short text. The
        // result is compared with the row's flag, so an unexpected separator fails just like a
        // missing one.
        EXPECT_EQ(text.size() > 78 && text.compare(text.size() - 78, 78, "\n" + std::string(76, '-') + "\n") == 0,
                  row.rule)
            << text;
        EXPECT_EQ(text.back(), '\n');
    }
    EXPECT_TRUE(KivCLIUtility::needsToPrintJustApplicationVersion(true, false, 0, 0));
    EXPECT_FALSE(KivCLIUtility::needsToPrintJustApplicationVersion(true, false, 0, 1));
    EXPECT_FALSE(KivCLIUtility::needsToPrintJustApplicationVersion(false, false, 0, 0));
    EXPECT_TRUE(KivCLIUtility::needsToPrintSystemInformationOrRunHostBenchmark(0, 1));
    EXPECT_FALSE(KivCLIUtility::needsToPrintSystemInformationOrRunHostBenchmark(0, 0));
}

TEST(KivCLIUtilityTest, ConfigurationDumpClosings) {
    const std::string hint = "\nPlease type '--config-test --config-test ...' for more details.\n";
    const std::string ignored = "'--run-host-benchmark' was ignored since using '--config-test'.\n";
    const std::string rule = std::string(76, '-') + "\n";
    // The ending is the exact tail of the output. At count 1 the closing separator is followed by
    // the hint, at count 2 it is not. A requested benchmark adds the ignored line in both cases,
    // after a blank line at count 2.
    struct Row {
        int count;
        int benchmark;
        std::string ending;
    } rows[] = {
        {1, 0, rule + hint},
        {1, 1, rule + hint + ignored},
        {2, 0, "OPTIONS\n" + KivCLIUtility::_header("Configuration Parameters") + "\nPARAMETERS\n" + rule},
        {2, 2, rule + "\n" + ignored},
    };
    for (const auto& row : rows) {
        // Packs both numbers into one for the failure trace: count 1 with benchmark 1 shows as 11.
        SCOPED_TRACE(row.count * 10 + row.benchmark);
        std::vector<std::string> calls;
        kiv_testing::CaptureFd out(1);
        // The callbacks write to stdout and also record their names, so the checks below cover
        // where their text lands as well as that each ran once, options first.
        KivCLIUtility::printRunConfiguration(
            row.count, 1, 0, row.benchmark,
            [&] {
                calls.push_back("options");
                std::fputs("OPTIONS\n", stdout);
            },
            [&] {
                calls.push_back("parameters");
                std::fputs("PARAMETERS\n", stdout);
            },
            "t", "v", "p");
        const std::string text = out.finish();
        // Ends the test here if the text is too short; otherwise the subtraction below would wrap
        // around and substr would throw.
        ASSERT_GE(text.size(), row.ending.size());
        EXPECT_EQ(text.substr(text.size() - row.ending.size()), row.ending) << text;
        EXPECT_NE(text.find("t v / p (QwTP2"), std::string::npos);
        EXPECT_LT(text.find("OPTIONS"), text.find("-- [Configuration Parameters] "));
        EXPECT_LT(text.find("-- [Configuration Parameters] "), text.find("PARAMETERS"));
        EXPECT_EQ(calls, (std::vector<std::string>{"options", "parameters"}));
    }
    kiv_testing::CaptureFd out(1);
    bool called = false;
    // At count 0 the call must print nothing and leave both callbacks alone, even with a benchmark
    // requested.
    KivCLIUtility::printRunConfiguration(0, 1, 0, 1, [&] { called = true; }, [&] { called = true; }, "t", "v", "p");
    EXPECT_EQ(out.finish(), "");
    EXPECT_FALSE(called);
}

// A program's option class: its own lines, then the common block with the configuration's
// diagnostic-log path.
class DumpedOptions : public _kiv::_cli::_common::prop::KivCLIClientCommandProperties {
public:
    DumpedOptions() : KivCLIClientCommandProperties(FEATURE_MCD_) {}
    // The program's own line must come before _print, since the dump test expects it ahead of the
    // common block.
    void print(const std::string& applicationLogPath) const override {
        std::printf(" program-own    : yes\n");
        _print(applicationLogPath);
    }
    using KivCLIClientCommandProperties::_update;
};

TEST(KivCLIUtilityTest, ConfigurationDumpOfOptionsAndConfiguration) {
    for (int count : {1, 2}) {
        SCOPED_TRACE(count);
        DumpedOptions options;
        // The level of the dump is the number of times config-test was given, so it is repeated
        // instead of set.
        for (int i = 0; i < count; ++i) options._update("config-test", nullptr);
        options._update("password", "hidden-pass");
        options._update("ws", nullptr);
        kiv_cli_testing::ProgramConfiguration configuration;
        // The line says "no", yet its path must still be reported, as the assertion below
        // requires.
        configuration.updateOption("DiagnosticLog INFO no /var/d");
        configuration.validate();
        ASSERT_EQ(configuration.getApplicationLogPath(), "/var/d");

        kiv_testing::CaptureFd out(1);
        KivCLIUtility::printRunConfiguration(options, configuration, "t", "v", "p");
        const std::string text = out.finish();

        const size_t own = text.find(" program-own    : yes\n");
        const size_t password = text.find(" password       : ********\n");
        const size_t header = text.find("-- [Configuration Parameters] ");
        // The positions are asserted before they are compared: npos is the largest size_t, so a
        // missing part would otherwise pass as the later one.
        ASSERT_NE(own, std::string::npos) << text;
        ASSERT_NE(password, std::string::npos) << text;
        ASSERT_NE(header, std::string::npos) << text;
        EXPECT_LT(text.find("t v / p (QwTP2"), own);
        EXPECT_LT(own, password);
        EXPECT_LT(text.find(" mcd            : -\n"), header);
        // The password must not appear anywhere in the dump. It has 11 characters and the expected
        // mask 8, so the mask does not give away its length.
        EXPECT_EQ(text.find("hidden-pass"), std::string::npos);
        // The detailed lines need a second --config-test; the configuration's own diagnostic
        // log reaches the options block.
        EXPECT_EQ(text.find(" ws             : enable (secure=no)\n") != std::string::npos, count >= 2) << text;
        const size_t diag = text.find(" kiv-diag       : -\n");
        EXPECT_EQ(diag != std::string::npos, count >= 2) << text;
        if (count >= 2) {
            EXPECT_LT(diag, header);
        }
    }
}

TEST(KivCLIUtilityTest, OptionNameColumns) {
    // "-x" brings its own dash and gets no "--" in front. Its place at the top shows that the bare
    // names are sorted, with '-' before 'Z' before 'a'; sorting the finished texts would put
    // "--Zeta" ahead of "-x".
    const std::vector<std::string> names = {"verbose", "Zeta", "-x", "all", "config-test"};
    // Without a terminal, or one too narrow for two columns: one a line, byte order.
    for (int width : {0, 25}) {
        EXPECT_EQ(KivCLIUtility::_getOptionNameDescription(names, true, width),
                  "-x\n--Zeta\n--all\n--config-test\n--verbose\n");
    }
    EXPECT_EQ(KivCLIUtility::_getOptionNameDescription(names, false, 0), "-x\nZeta\nall\nconfig-test\nverbose\n");
    // Widest "--config-test" is 13, so columns of 14; 30 columns hold two a row.
    EXPECT_EQ(KivCLIUtility::_getOptionNameDescription(names, true, 30),
              "-x            --Zeta        \n--all         --config-test \n--verbose     ");
    // The widest name is 2, so columns are 3 wide and 6 holds exactly two. A column keeps its
    // padding at the end of a row, and the last row has no newline.
    EXPECT_EQ(KivCLIUtility::_getOptionNameDescription({"ab", "cd"}, false, 6), "ab cd ");

    kiv_testing::CaptureFd out(1);
    KivCLIUtility::printOptionNames({"b", "a"}, {"Key"});
    const std::string text = out.finish();
    // The exact text is compared only when neither standard input nor standard error is a
    // terminal, since on a terminal the names may be laid out in columns.
    if (!isatty(0) && !isatty(2)) {
        EXPECT_EQ(text, KivCLIUtility::_header("Command Options") + "\n\n--a\n--b\n\n" +
                            KivCLIUtility::_header("Configuration Options") + "\n\nKey\n\n" + std::string(76, '-') +
                            "\n");
    }
}

TEST(KivCLIUtilityTest, RunLockTable) {
    kiv_testing::TempDir tmp;
    const std::string own = std::to_string(getpid());
    const std::string ownLine = own + "\n";
    const std::string taken = "Another process already have it";
    const std::string unreadable = "Reading a PID from a file of '";
    // A lock is free when its file is missing or holds nothing but blank lines, and the process id
    // is then written without a newline. A file that already holds this process's id is accepted
    // and left as it is, newline included. Another id is refused, and so is text that is not one
    // plain number, such as "0123", "+1" or two lines of ids. A refusal leaves the content
    // untouched.
    struct Row {
        const char* name;
        const char* content;  // null: no file
        bool link;            // the file is a dangling link
        bool retained;
        const char* message;  // part of the standard-error line, empty for none
        const char* after;    // the file's content after the call, null: no file
    } rows[] = {
        {"missing", nullptr, false, true, "", own.c_str()},
        {"empty", "", false, true, "", own.c_str()},
        {"blank-lines", "\n\n", false, true, "", own.c_str()},
        {"own", own.c_str(), false, true, "", own.c_str()},
        {"own-line", ownLine.c_str(), false, true, "", ownLine.c_str()},
        {"other", "1", false, false, taken.c_str(), "1"},
        {"leading-zero", "0123", false, false, unreadable.c_str(), "0123"},
        {"two-ids", "1\n2\n", false, false, unreadable.c_str(), "1\n2\n"},
        {"signed", "+1", false, false, unreadable.c_str(), "+1"},
        {"dangling", nullptr, true, false, "is a dead-link.", nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = tmp.file(row.name);
        if (row.content) tmp.write(row.name, row.content);
        if (row.link) {
            // The target is never created, so the link itself exists but following it leads to no
            // file.
            ASSERT_EQ(symlink(tmp.file("nowhere").c_str(), path.c_str()), 0);
        }
        // Must be created before the call, as it gathers what is written from here until finish().
        Terminal terminal;
        const bool retained = KivCLIUtility::retainRunLock(true, path);
        terminal.finish();
        EXPECT_EQ(retained, row.retained);
        if (*row.message) {
            EXPECT_NE(terminal.err.find(row.message), std::string::npos) << terminal.err;
            EXPECT_NE(terminal.err.find(path), std::string::npos) << terminal.err;
        } else {
            // Taking the lock is silent on standard error.
            EXPECT_EQ(terminal.err, "");
        }
        if (row.after) {
            EXPECT_EQ(kiv_testing::TempDir::read(path), row.after);
        }
    }
    // Without --run-lock nothing is looked at.
    EXPECT_TRUE(KivCLIUtility::retainRunLock(false, tmp.file("other")));

    // Release: the own lock goes, another process's stays.
    KivCLIUtility::releaseRunLock(true, tmp.file("own"));
    // The table row of this name left the test's own process id in the file, which is why the
    // release may delete it.
    EXPECT_NE(access(tmp.file("own").c_str(), F_OK), 0);
    KivCLIUtility::releaseRunLock(true, tmp.file("other"));
    EXPECT_EQ(kiv_testing::TempDir::read(tmp.file("other")), "1");
    KivCLIUtility::releaseRunLock(false, tmp.file("missing"));
    // Despite its name this file exists: the first table row created it with the test's own id.
    // Only the false argument keeps it from being removed.
    EXPECT_EQ(access(tmp.file("missing").c_str(), F_OK), 0);
    Terminal terminal;
    KivCLIUtility::releaseRunLock(true, tmp.file("dangling"));
    KivCLIUtility::releaseRunLock(true, tmp.file("two-ids"));
    KivCLIUtility::releaseRunLock(true, tmp.file("gone"));
    terminal.finish();
    // All three releases share one capture. The dead link and the unreadable file must each be
    // reported with their path; "gone" was never created and only has to return.
    EXPECT_NE(terminal.err.find("Unexpected detaching a run lock. A file of '" + tmp.file("dangling")),
              std::string::npos);
    EXPECT_NE(terminal.err.find("Unexpected detaching a run lock. Reading a PID from a file of '" + tmp.file("two-ids")),
              std::string::npos);
}

TEST(KivCLIUtilityTest, ReasonTable) {
    // The 0xB001 and 0xB002 lines name host and port, the others just the program and a text.
    // 0xA000 and 0xC000 give the general text with the code's four hex digits. The rows with an
    // empty line are reasons that must log nothing at all.
    struct Row {
        uint16_t reason;
        const char* line;  // empty: nothing written
    } rows[] = {
        {0xB002, "kivln: connect to host srv port 874 : Connection refused\n"},
        {0xB001, "kivln: connect to host srv port 874 : Server busy\n"},
        {0xA00D, "kivln: Files are same (ident)\n"},
        {0x9001, "kivln: Unknown character encoding\n"},
        {0xAFFE, "kivln: Permission denied out of server document area\n"},
        {0xFFFF, "kivln: Unexplained failure\n"},
        {0xFFFE, "kivln: Unexplained internal failure\n"},
        {0xA000, "kivln: Unexplained failure (A000)\n"},
        {0xC000, "kivln: Unexplained failure (C000)\n"},
        {0xBFF9, "kivln: Aborted by resource limit\n"},
        {0x0000, ""},
        {0x7FFF, ""},
        {0x9FFF, ""},
        {0x9FFA, ""},
        {0xB801, ""},
        {0xBFF4, ""},
        {0xFFFD, ""},
    };
    for (const auto& row : rows) {
        Terminal terminal;
        KivCLIUtility::logReason("kivln", "srv", 874, row.reason);
        terminal.finish();
        // std::hex makes a failure show the reason as it is written in the table.
        EXPECT_EQ(terminal.err, row.line) << std::hex << row.reason;
        EXPECT_EQ(terminal.out, "");
    }
}

// The end of a run adds the file and the cause its failure noted, and only to the reason they were
// noted for: a detail of another failure never lends its file to the line.
TEST(KivCLIUtilityTest, TheRunsLineAddsTheNotedFileAndCauseToItsOwnReason) {
    // The detail holds, in order, the reason it was noted for, a text, a file and a cause. An
    // empty text gives way to the reason's own, the file follows in quotes, and the cause comes
    // after a colon unless it only repeats the text, as "Permission denied" does for 0xA003.
    struct Row {
        const char* label;
        ::_kiv::reason::FailureDetail detail;
        // The reason that gets logged. Where it differs from the one inside the detail, nothing of
        // the detail may show up in the line.
        uint16_t reason;
        const char* line;
    } rows[] = {
        {"file and cause", {0xA001, "cannot modify file attribute of", "dst/x", "No such file or directory"}, 0xA001,
         "kivchmod: cannot modify file attribute of \"dst/x\": No such file or directory\n"},
        {"the reason's own text with the file", {0xAFFE, "", "/etc/x/", ""}, 0xAFFE,
         "kivchmod: Permission denied out of server document area \"/etc/x/\"\n"},
        {"a cause that repeats the text", {0xA003, "", "d/", "Permission denied"}, 0xA003,
         "kivchmod: Permission denied \"d/\"\n"},
        {"a cause alone", {0x900A, "", "", "the server certificate could not be verified (x)"}, 0x900A,
         "kivchmod: Key exchange required: the server certificate could not be verified (x)\n"},
        {"another reason's detail", {0xA001, "", "dst/x", "No such file or directory"}, 0xA00F,
         "kivchmod: cannot modify file attribute\n"},
        {"a silent reason stays silent", {0x9FFF, "", "dst/x", "cause"}, 0x9FFF, ""},
        // A server not reached: the noted cause in place of the table's.
        {"a connection's cause", {0xB002, "", "", "the peer is not a Kivp server"}, 0xB002,
         "kivchmod: connect to host srv port 874 : the peer is not a Kivp server\n"},
        {"a connection without a cause", {0xB002, "", "", ""}, 0xB002,
         "kivchmod: connect to host srv port 874 : Connection refused\n"},
        {"another reason's cause for a connection", {0xB001, "", "", "the peer is not a Kivp server"}, 0xB002,
         "kivchmod: connect to host srv port 874 : Connection refused\n"},
    };
    // The detail is shared by the whole process and its first note wins, so without clearing it
    // the previous row's detail would be used for this row.
    for (const Row& row : rows) {
        ::_kiv::reason::clearFailureDetail();
        ::_kiv::reason::noteFailureDetail(row.detail);
        // The first failure noted stays.
        ::_kiv::reason::noteFailureDetail({row.reason, "", "later", "later"});
        Terminal terminal;
        // The second note above carries exactly this reason, so if it replaced the first, "later"
        // would show up even in the rows whose first detail belongs to another reason.
        KivCLIUtility::logReason("kivchmod", "srv", 874, row.reason);
        terminal.finish();
        EXPECT_EQ(terminal.err, row.line) << row.label;
        // A file's own line (the transfer's per-file lines) never takes the run's detail.
        EXPECT_EQ(KivCLIUtility::getReasonLine("kivchmod", "srv", 874, row.reason).find('"'), std::string::npos)
            << row.label;
    }
    ::_kiv::reason::clearFailureDetail();
}

// A file's line names its file whole however long, and keeps its cause: two long names that
// differ anywhere read apart.
TEST(KivCLIUtilityTest, AFilesLineKeepsItsWholeNameAndCauseWhateverTheNamesLength) {
    // Together the two parts make a name of 4006 characters, long enough to reveal a line built in
    // a small fixed buffer or shortened in the middle.
    const std::string head = "/" + std::string(2000, 'h');
    const std::string tail = std::string(2000, 't') + "/src/";
    // The line is returned without a closing newline, unlike the one logReason writes.
    EXPECT_EQ(KivCLIUtility::getFileFailureLine("kivsync", 0x9007, head + tail, "File name too long"),
              "kivsync: cannot search for file to process \"" + head + tail + "\": File name too long");
    EXPECT_EQ(KivCLIUtility::getFileFailureLine("kivsync", 0x9007, "d/f", "cause"),
              "kivsync: cannot search for file to process \"d/f\": cause");
    // Each character is three bytes in UTF-8, 9000 bytes in all, so a cut at a byte limit could
    // also split a character. The empty cause below leaves out the colon as well.
    std::string euros;
    for (int i = 0; i < 3000; ++i) euros += "\xe2\x82\xac";
    EXPECT_EQ(KivCLIUtility::getFileFailureLine("kivsync", 0x9007, euros, ""),
              "kivsync: cannot search for file to process \"" + euros + "\"");
}

}  // namespace
