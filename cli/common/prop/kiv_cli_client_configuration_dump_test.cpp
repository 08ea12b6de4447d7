/*
 * Checks what a ProgramConfiguration holds after validate and what print writes at levels 0 to 3.
 * Settings arrive from files in a temporary directory or as option texts through updateOption; the
 * tests then read them back through getters, the stored error, or lines captured from standard
 * output. Two rules run through the validation tests: default lists step in only where no list was
 * given, and the first error reported stays even when later input would have cured it. Where
 * option texts or no input at all are used, validate is called by the test before the lists are
 * read or the dump is taken.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/common/kiv_cli_utility.h"
#include "testing/cli/common/prop/kiv_cli_client_configuration_test_support.h"
#include "testing/capture_output.h"
#include "testing/temp_dir.h"

namespace {

using kiv_cli_testing::ProgramConfiguration;

// getline drops the newline and yields nothing after a final one, so "a\nb\n" gives two lines, and
// an empty text gives an empty vector. The line counts checked below rest on this.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// print writes to file descriptor 1 and returns no text, so the descriptor is captured around the
// call. The capture has to exist before print runs, and finish hands back what was written.
std::vector<std::string> dump(const ProgramConfiguration& c, int level) {
    kiv_testing::CaptureFd out(1);
    c.print(level);
    return linesOf(out.finish());
}

// Takes the count and the element getter as member pointers, so one loop serves the crypt, digest
// and encoding lists. The blank goes before every entry but the first, which lets a test compare
// order and content in one string.
std::string listOf(const ProgramConfiguration& c, size_t (ProgramConfiguration::*count)() const,
                   const std::string& (ProgramConfiguration::*get)(size_t) const) {
    std::string text;
    for (size_t i = 0; i < (c.*count)(); ++i) text += (i ? " " : "") + (c.*get)(i);
    return text;
}

std::string crypts(const ProgramConfiguration& c) {
    return listOf(c, &ProgramConfiguration::getNumberOfAcceptableCryptMethods,
                  &ProgramConfiguration::getAcceptableCryptMethod);
}
std::string digests(const ProgramConfiguration& c) {
    return listOf(c, &ProgramConfiguration::getNumberOfAcceptableDigestMethods,
                  &ProgramConfiguration::getAcceptableDigestMethod);
}
std::string encodings(const ProgramConfiguration& c) {
    return listOf(c, &ProgramConfiguration::getNumberOfTransportCharEncodings,
                  &ProgramConfiguration::getTransportCharEncoding);
}

TEST(ConfigurationValidation, NoFileFillsTheListsWithoutError) {
    ProgramConfiguration c;
    // The default lists are in place only after this call; the three getters used below are
    // guarded against a list that has not been set.
    c.validate();
    EXPECT_EQ(crypts(c), "AES256/GCM AES256/CTR/VMAC AES256/CBC AES128/CBC");
    EXPECT_EQ(digests(c), "XXH3 SHA256 SHA160");
    EXPECT_EQ(encodings(c), "UTF8");
    EXPECT_EQ(c.getErrorCode(), 0);
}

class ConfigurationValidationFiles : public kiv_testing::TempDirTest {
protected:
    void read(ProgramConfiguration& c, const std::string& name) {
        c.parseConfiguration(tmp.file(name).c_str(), false, false, true);
    }
};

// The file names one method of each kind, and each list must come out with just that one. Had the
// defaults been filled in before reading, the file's line would have been appended to them and
// AES128/CBC, for one, would still be accepted.
TEST_F(ConfigurationValidationFiles, DefaultsNeverWidenALaterList) {
    tmp.write("d/kiv-common.conf", "CompressLevel 1\n");
    tmp.write("d/kivsync.conf",
              "AcceptableCryptMethod AES256/GCM\nAcceptableDigestMethod MD5\nTransportCharEncoding UTF16\n");
    ProgramConfiguration c;
    read(c, "d/kivsync.conf");
    EXPECT_EQ(c.getErrorCode(), 0);
    EXPECT_EQ(crypts(c), "AES256/GCM");
    EXPECT_EQ(digests(c), "MD5");
    EXPECT_EQ(encodings(c), "UTF16");

    // A second line in the same file still appends to what the first one gave.
    tmp.write("e/kivsync.conf", "AcceptableCryptMethod PLAIN\nAcceptableCryptMethod AES128/CBC\n");
    // The same object already holds AES256/GCM from the first file. The expected text lacks it, so
    // a list in a later file replaces the earlier file's list, while two lines within one file add
    // up.
    read(c, "e/kivsync.conf");
    EXPECT_EQ(crypts(c), "PLAIN AES128/CBC");
}

// A key without values acts differently by list: the crypt list falls back to the defaults,
// whereas the encoding list counts as set and stays empty, with has true and a count of 0.
TEST_F(ConfigurationValidationFiles, EmptyListLines) {
    tmp.write("a.conf", "AcceptableCryptMethod\nTransportCharEncoding\n");
    ProgramConfiguration c;
    read(c, "a.conf");
    EXPECT_EQ(crypts(c), "AES256/GCM AES256/CTR/VMAC AES256/CBC AES128/CBC");
    EXPECT_TRUE(c.hasTransportCharEncoding());
    EXPECT_EQ(c.getNumberOfTransportCharEncodings(), 0u);
}

TEST_F(ConfigurationValidationFiles, BlockSizes) {
    struct Case {
        const char* label;
        std::vector<std::string> files;  // contents, read in order as files of their own
        int code;
        const char* message;
        const char* path;
    };
    // The defaults decide most rows: 50k is 51200, equal to the default header maximum, so it
    // passes and 51201 is one too many; 2M is 2097152, over the default content maximum of
    // 1048576. Each file is judged at its end, so the first file's conflict is on record before
    // the second one is read.
    const Case cases[] = {
        {"equal sizes pass", {"InitHeaderBlockSize 50k\nMaxHeaderBlockSize 50k\n"}, 0, "", ""},
        {"content over its maximum", {"InitContentBlockSize 2M\n"}, 54, "InitContentBlockSize is over MaxContentBlockSize.",
         "-"},
        {"header over its maximum", {"InitHeaderBlockSize 51201\n"}, 54, "InitHeaderBlockSize is over MaxHeaderBlockSize.",
         "-"},
        {"both over: the content one", {"InitHeaderBlockSize 1M\nInitContentBlockSize 2M\n"}, 54,
         "InitContentBlockSize is over MaxContentBlockSize.", "-"},
        {"corrected by a later file: still reported", {"InitContentBlockSize 2M\n", "MaxContentBlockSize 2M\n"}, 54,
         "InitContentBlockSize is over MaxContentBlockSize.", "-"},
        {"a later file's conflict: the first one stays", {"InitContentBlockSize 2M\n", "MaxContentBlockSize 2M\nInitHeaderBlockSize 1M\n"},
         54, "InitContentBlockSize is over MaxContentBlockSize.", "-"},
        {"an empty later file keeps it", {"InitContentBlockSize 2M\n", ""}, 54,
         "InitContentBlockSize is over MaxContentBlockSize.", "-"},
        {"a reading error stays", {"InitContentBlockSize 2M\nNoSuchKey\n", "MaxContentBlockSize 4M\n"}, 52,
         "Configuration file parse error in line 2 : NoSuchKey", "f0.conf"},
    };
    for (const Case& c : cases) {
        // Directory and configuration are made anew for each row, since an error kept from one row
        // would otherwise hide the result of the next.
        kiv_testing::TempDir dir;
        ProgramConfiguration configuration;
        for (size_t i = 0; i < c.files.size(); ++i) {
            const std::string name = "f" + std::to_string(i) + ".conf";
            dir.write(name, c.files[i]);
            configuration.parseConfiguration(dir.file(name).c_str(), false, false, true);
        }
        EXPECT_EQ(configuration.getErrorCode(), c.code) << c.label;
        EXPECT_STREQ(configuration.getErrorMessage(), c.message) << c.label;
        // Only a reading error names a file, and its full path is known only once the directory
        // exists, so "f0.conf" is expanded here. The "-" of a size conflict and the empty path of
        // a success are compared as they stand.
        const std::string path = std::string(c.path).find(".conf") != std::string::npos ? dir.file(c.path) : c.path;
        EXPECT_EQ(configuration.getErrorConfigPath(), path) << c.label;
    }
}

// The same stickiness without files: the second validate finds 2M against 2M, which is no
// conflict, yet code 54 and its message remain.
TEST(ConfigurationValidation, AnOptionTextCorrectingABlockSizeConflictLeavesItReported) {
    ProgramConfiguration c;
    c.updateOption("InitContentBlockSize 2M");
    c.validate();
    EXPECT_EQ(c.getErrorCode(), 54);
    c.updateOption("MaxContentBlockSize 2M");
    c.validate();
    EXPECT_EQ(c.getErrorCode(), 54);
    EXPECT_STREQ(c.getErrorMessage(), "InitContentBlockSize is over MaxContentBlockSize.");
}

TEST(ConfigurationDump, LevelOneLines) {
    ProgramConfiguration c;
    c.validate();
    const std::vector<std::string> lines = dump(c, 1);
    const std::vector<std::string> expected = {
        " PubkeyAuthentication             : yes",
        " WinLogonUserAuthentication       : yes",
        " PAMAuthentication                : yes",
        " LocalPasswordAuthentication      : yes",
        " NumberOfPasswordPrompts          : 3",
        " CompressLevel                    : -1",
        " StrictHostKeyChecking            : ask",
        " IdentityFile                     : - [~/.ssh/id_rsa ~/.ssh/id_ecdsa ~/.ssh/id_ed25519 ~/.kiv/id_rsa "
        "~/.kiv/id_ecdsa ~/.kiv/id_ed25519]",
        " MaxReceiveRate                   : 100000000000",
        " MaxSendRate                      : 100000000000",
        " MaxConnectionReceiveRate         : 100000000000",
        " MaxConnectionSendRate            : 100000000000",
        " TransportTimeout                 : 180 sec",
        " AcceptableCryptMethod            : AES256/GCM AES256/CTR/VMAC AES256/CBC AES128/CBC",
        " AcceptableDigestMethod           : XXH3 SHA256 SHA160",
    };
    // Stops the test on a differing count, because the loop below indexes lines by the positions
    // of expected.
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        if (expected[i].rfind(" AcceptableCryptMethod ", 0) == 0) {
            // The processor note that may follow varies with the machine.
            EXPECT_EQ(lines[i].substr(0, expected[i].size()), expected[i]);
            const std::string note = lines[i].substr(expected[i].size());
            EXPECT_TRUE(note.empty() || note.rfind(" [Intel:AES-NI=", 0) == 0 || note.rfind(" [ARM:AES=", 0) == 0)
                << note;
        } else {
            EXPECT_EQ(lines[i], expected[i]);
        }
    }
    EXPECT_TRUE(dump(c, 0).empty());
}

TEST(ConfigurationDump, LevelTwoAndThree) {
    ProgramConfiguration c;
    c.validate();
    const std::vector<std::string> two = dump(c, 2);
    // Each level adds to the one below: 15 lines at level 1, 53 at level 2 and 65 at level 3. The
    // exact counts catch a line added or lost that the spot checks below do not name.
    EXPECT_EQ(two.size(), 53u);
    auto has = [](const std::vector<std::string>& lines, const std::string& line) {
        for (const std::string& l : lines) {
            if (l == line) return true;
        }
        return false;
    };
    using _kiv::_cli::_common::KivCLIUtility;
    for (const std::string& line : {
             std::string(" MaxReceiveFileSize               : unlimited"),
             std::string(" MaxSendFileSize                  : unlimited"),
             std::string(" ApplicationStatLog               : yes Rotation[size=no:0:0, pattern=no:]"),
             std::string(" TransportStatLog                 : no Rotation[size=no:0:0, pattern=no:]"),
             std::string(" DiagnosticLog                    : INFO yes Rotation[size=no:0:0, pattern=no:] "),
             std::string(" FileLock                         : no"),
             std::string(" FileLockTrialInterval            : 3 sec"),
             std::string(" WSSOptions                       : -"),
             std::string(" IdentitySearchDir                : - [") +
                 KivCLIUtility::getPrefixedPath("/usr/local/etc/kiv/keys") + "]",
             std::string(" CACertificateFile                : - [") +
                 KivCLIUtility::getPrefixedPath("/usr/local/etc/kiv/cacert.pem") + "]",
             std::string(" TransportCharEncoding            : UTF8"),
             std::string(" HostEncoding                     : UTF8"),
         }) {
        EXPECT_TRUE(has(two, line)) << line;
    }
    EXPECT_FALSE(has(dump(c, 1), " FileLock                         : no"));

    const std::vector<std::string> three = dump(c, 3);
    EXPECT_EQ(three.size(), 65u);
    EXPECT_TRUE(has(three, " UDPTransportExtensionBufferSize  : 2147483648"));

    // A second object moves settings away from their defaults. The error code is read before
    // validate, so a refused option text shows up as such and not as a conflict between settings.
    ProgramConfiguration changed;
    for (const char* text : {"AssignThreadUDPTransport yes", "UdpTransportPaceControl no", "QwtpVerboseLog yes",
                             "DisableInternalPerformanceProfiling yes", "IdentityFile /id", "WSSOptions opt",
                             "MaxReceiveFileSize 1G", "MaxSendRate 4E", "DiagnosticLog DEBUG no FileSize 1M 2 /d"}) {
        changed.updateOption(text);
    }
    EXPECT_EQ(changed.getErrorCode(), 0);
    changed.validate();
    const std::vector<std::string> all = dump(changed, 3);
    // The four lines above the 65 belong to the four yes/no switches set here, which are listed
    // only once they differ from their defaults. The rate shows a unit change: 4E is
    // 4611686018427387904, printed times 8 as 36893488147419103232, which no longer fits in 64
    // bits.
    EXPECT_EQ(all.size(), 69u);
    for (const char* line : {
             " AssignThreadUDPTransport         : yes",
             " UDPTransportPaceControl          : no",
             " QwtpVerboseLog                   : yes",
             " DisableInternalPerformanceProfiling : yes",
             " IdentityFile                     : /id",
             " WSSOptions                       : opt",
             " MaxReceiveFileSize               : 1073741824",
             " MaxSendRate                      : 36893488147419103232",
             " DiagnosticLog                    : DEBUG no Rotation[size=yes:1048576:2, pattern=no:] /d",
         }) {
        EXPECT_TRUE(has(all, line)) << line;
    }
    EXPECT_FALSE(has(dump(changed, 2), " AssignThreadUDPTransport         : yes"));
}

}  // namespace
