/*
 * Checks the text KivCLIUtility builds about the host, from single fact lines up to the block
 * printed for each level, and the command, grep and file helpers. The fixture points two path
 * statics and PATH into a temporary directory and puts them back afterwards, so OS name, network
 * devices and df come from files the test writes. Tests on the plain suite pass text straight in
 * or read the real machine. Printed output is captured from descriptor 1 and compared once
 * finish() has returned it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "cli/common/kiv_cli_utility.h"
#include "testing/cli/common/kiv_cli_utility_test_support.h"
#include "testing/temp_dir.h"

namespace {

using _kiv::_cli::_common::KivCLIUtility;

// Points the host facts at fixtures and PATH at a directory of the test's own, for one test.
class SystemInformationTest : public kiv_testing::TempDirTest {
protected:
    void SetUp() override {
        savedOs_ = KivCLIUtility::OS_RELEASE_PATH_;
        savedNet_ = KivCLIUtility::NET_CLASS_PATH_;
        // The value is copied into a string because the setenv below may invalidate the pointer
        // getenv returned.
        const char* path = std::getenv("PATH");
        savedPath_ = path ? path : "";
        // Neither path exists yet, so a test starts without OS or network facts until it writes
        // them.
        KivCLIUtility::OS_RELEASE_PATH_ = tmp.file("os-release");
        KivCLIUtility::NET_CLASS_PATH_ = tmp.file("net");
        ::mkdir(tmp.file("bin").c_str(), 0755);
        ::setenv("PATH", tmp.file("bin").c_str(), 1);
    }
    void TearDown() override {
        KivCLIUtility::OS_RELEASE_PATH_ = savedOs_;
        KivCLIUtility::NET_CLASS_PATH_ = savedNet_;
        ::setenv("PATH", savedPath_.c_str(), 1);
    }
    // Puts a script into the only directory on PATH, so a command run by its bare name finds it.
    // The interpreter line needs the full /bin/sh because PATH no longer leads to sh, and the
    // script needs its execute bit to be started.
    void fakeCommand(const std::string& name, const std::string& script) {
        const std::string path = tmp.write("bin/" + name, "#!/bin/sh\n" + script);
        ::chmod(path.c_str(), 0755);
    }

private:
    std::string savedOs_, savedNet_, savedPath_;
};

TEST_F(SystemInformationTest, OperatingSystemLine) {
    EXPECT_EQ(KivCLIUtility::_getOSInfo(), "OS      : (not detected)\n");
    // The expected line has no "(bookworm)", which shows that NAME and VERSION_ID are used here
    // and PRETTY_NAME is not.
    tmp.write("os-release", "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n");
    EXPECT_EQ(KivCLIUtility::_getOSInfo(), "OS      : Debian GNU/Linux 12\n");
    tmp.write("os-release", "NAME=Arch\nBUILD_ID=rolling\n");
    EXPECT_EQ(KivCLIUtility::_getOSInfo(), "OS      : Arch\n");  // the build only follows a version
    tmp.write("os-release", "NAME=X\nVERSION_ID=2\nBUILD_ID=b7\n");
    EXPECT_EQ(KivCLIUtility::_getOSInfo(), "OS      : X 2 b7\n");
}

TEST_F(SystemInformationTest, BlockByLevel) {
    tmp.write("os-release", "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n");
    tmp.write("net/eth0/type", "1\n");
    tmp.write("net/eth0/address", "02:00:00:00:00:01\n");
    // The script echoes its first argument, so the expected "fake df -h" also proves which option
    // was passed.
    fakeCommand("df", "echo \"fake df $1\"\n");

    const std::string one = KivCLIUtility::_getSystemInformation(1, "EXTRA\n");
    // rfind with position 0 can match only at the start, so this is a starts-with test.
    EXPECT_EQ(one.rfind(KivCLIUtility::_header("System Information") + "\nCPU     : ", 0), 0u) << one;
    // Each search begins where the previous label was found, so the loop checks the order of the
    // lines as well as their presence. A missing label sets the position to npos, and the labels
    // after it fail too.
    size_t at = 0;
    for (const char* label : {"\nCPU     : ", "\nAES", "\nRAM     : ", "\nKernel  : ", "\nOS      : Debian GNU/Linux 12\n",
                              "\nHost    : ", "\nEXTRA\n"}) {
        const size_t next = one.find(label, at);
        EXPECT_NE(next, std::string::npos) << label << "\n" << one;
        at = next;
    }
    EXPECT_EQ(one.find("File System Usage"), std::string::npos);

    const std::string two = KivCLIUtility::_getSystemInformation(2, "");
    EXPECT_NE(two.find(KivCLIUtility::_header("File System Usage Information") + "\nfake df -h\n\n"), std::string::npos)
        << two;
    EXPECT_NE(two.find(KivCLIUtility::_header("Network Device Information") +
                       "\nHardware Port: eth0\nDevice: eth0\nEthernet Address: 02:00:00:00:00:01\n\n\n"),
              std::string::npos)
        << two;

    ::unlink(tmp.file("bin/df").c_str());
    // With df gone its output is empty, but the section header stays and the network section
    // follows after one blank line.
    const std::string bare = KivCLIUtility::_getSystemInformation(2, "");
    EXPECT_NE(bare.find(KivCLIUtility::_header("File System Usage Information") + "\n\n" +
                        KivCLIUtility::_header("Network Device Information")),
              std::string::npos)
        << bare;
}

TEST_F(SystemInformationTest, PrintedBlockAndItsSeparator) {
    kiv_testing::CaptureFd out(1);
    KivCLIUtility::printSystemInformation(0, false);
    EXPECT_EQ(out.finish(), "");
    kiv_testing::CaptureFd alone(1);
    KivCLIUtility::printSystemInformation(1, false);
    const std::string text = alone.finish();
    // The date starts with its year, so "20" holds through 2099.
    EXPECT_EQ(text.rfind(KivCLIUtility::_header("Date and Time") + "\n20", 0), 0u) << text;
    // 78 characters are a newline, 76 dashes and the closing newline.
    EXPECT_EQ(text.substr(text.size() - 78), "\n" + std::string(76, '-') + "\n");
    kiv_testing::CaptureFd inside(1);
    KivCLIUtility::printSystemInformation(1, true);
    const std::string dumped = inside.finish();
    // A header cannot match here: its title takes up part of the 76 characters, so it has fewer
    // dashes in a row.
    EXPECT_EQ(dumped.find(std::string(76, '-') + "\n"), std::string::npos);
    // Inside the dump the block ends with its host line; the option lines follow.
    const std::string last = dumped.substr(dumped.rfind('\n', dumped.size() - 2) + 1);
    EXPECT_EQ(last.rfind("Host    : ", 0), 0u) << dumped;

    // --system-info with --version prints the version text first.
    kiv_testing::CaptureFd versioned(1);
    KivCLIUtility::printSystemInformationOrRunHostBenchmark(1, 1, 0, 0, 0, {}, false, false, false, false, "t", "v",
                                                            "p");
    EXPECT_EQ(versioned.finish().rfind("t v / p (QwTP2 ", 0), 0u);
}

TEST(SystemInformationParts, MemoryLine) {
    // Bytes become kB by dividing by 1024: 17179869184 / 1024 = 16777216.
    EXPECT_EQ(KivCLIUtility::_toRAMInfo(true, 17179869184LL), "RAM     : 16777216kB\n");
    EXPECT_EQ(KivCLIUtility::_toRAMInfo(false, 0), "RAM     : (not detected)\n");
    // The machine's own line: a size above 0 and no more than the memory the kernel counts.
    const std::string line = KivCLIUtility::_getRAMInfo();
    // Asserted because the parse below skips exactly these 10 characters to reach the number.
    ASSERT_EQ(line.rfind("RAM     : ", 0), 0u) << line;
    char* end = nullptr;
    const unsigned long long shown = std::strtoull(line.c_str() + 10, &end, 10);
    EXPECT_EQ(std::string(end), "kB\n") << line;
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    unsigned long long total = 0;
    while (meminfo >> key && key != "MemTotal:") meminfo.ignore(4096, '\n');
    // The loop stopped right after the MemTotal key, so the next value in the stream is its
    // number, in kB like the line under test.
    ASSERT_TRUE(meminfo >> total) << "no MemTotal in /proc/meminfo";
    EXPECT_GT(shown, 0u) << line;
    EXPECT_LE(shown, total) << line;
}

TEST(SystemInformationParts, CommandsRunWithoutAShell) {
    // Standard error is collected together with standard output, in the order written.
    EXPECT_EQ(KivCLIUtility::_exec(std::vector<std::string>{"sh", "-c", "echo out; echo err >&2"}), "out\nerr\n");
    // The single quotes keep the script one argument, and the double quotes inside are left for sh
    // to remove.
    EXPECT_EQ(KivCLIUtility::_exec("sh -c 'echo \"two words\"'"), "two words\n");
    EXPECT_EQ(KivCLIUtility::_exec("echo $(id)"), "");  // no command substitution
    EXPECT_EQ(KivCLIUtility::_exec("echo `id`"), "");
    EXPECT_EQ(KivCLIUtility::_exec("kiv-no-such-command-here"), "");
    EXPECT_EQ(KivCLIUtility::_exec(""), "");
    EXPECT_EQ(KivCLIUtility::_exec(std::vector<std::string>{}), "");
}

TEST(SystemInformationParts, GrepAndValue) {
    const std::string text = "ProductName:\tmacOS\nProductVersion:  14.1 \nBuildVersion:\t23B74\n";
    // Matching lines are joined by newlines, with none after the last.
    EXPECT_EQ(KivCLIUtility::_grep(text, "Version:"), "ProductVersion:  14.1 \nBuildVersion:\t23B74");
    EXPECT_EQ(KivCLIUtility::_grep(text, ""), "");
    EXPECT_EQ(KivCLIUtility::_grep(text, "productname"), "");
    bool found = false;
    EXPECT_EQ(KivCLIUtility::_value("ProductVersion:  14.1 ", found), "14.1");
    EXPECT_TRUE(found);
    EXPECT_EQ(KivCLIUtility::_value("a: b: c", found), "b: c");
    // found is still true from the calls above, so this also shows that it gets reset.
    EXPECT_EQ(KivCLIUtility::_value("no colon", found), "no colon");
    EXPECT_FALSE(found);

    kiv_testing::TempDir tmp;
    const std::string file = tmp.write("f", "\nalpha=1\nbeta=2\nalphabet=3\n");
    // "alphabet=3" contains the key as well, so only the first matching line is returned.
    EXPECT_EQ(KivCLIUtility::_readFile(file, "alpha"), "alpha=1");
    EXPECT_EQ(KivCLIUtility::_readFile(file, "gamma"), "");
    EXPECT_EQ(KivCLIUtility::_readFile(tmp.file("none"), "alpha"), "");
    EXPECT_GT(KivCLIUtility::_freeSpace(tmp.path()), 0u);
    EXPECT_EQ(KivCLIUtility::_freeSpace(tmp.file("none")), 0u);
    EXPECT_EQ(KivCLIUtility::_makeRWPath(""), ".kiv.perf.dat");
    EXPECT_EQ(KivCLIUtility::_makeRWPath("/d"), "/d/.kiv.perf.dat");
    EXPECT_EQ(KivCLIUtility::_makeRWDir("/d"), "/d");
    // An empty directory is replaced by some other one here, whereas _makeRWPath above returns the
    // bare file name.
    EXPECT_FALSE(KivCLIUtility::_makeRWDir("").empty());
}

}  // namespace
