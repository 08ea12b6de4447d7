/*
 * Runs the disk write and read benchmarks on real files in a temporary directory, but on a clock
 * that moves one millisecond a reading. Expected figures can therefore be worked out by counting
 * the readings a run makes, as in 5 ms for four writes and a close. The fixture binds the clock
 * and wraps the long argument lists. The tests then check figures, messages, output arguments and
 * what is left on disk, and they remove the scratch file through _unlinkFwriteAndRead.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "cli/common/kiv_cli_utility.h"
#include "testing/cli/common/kiv_cli_utility_test_support.h"
#include "testing/kiv_fork.h"
#include "testing/temp_dir.h"

namespace {

using _kiv::_cli::_common::KivCLIUtility;
using kiv_cli_testing::ClockInUse;
using kiv_cli_testing::StepClock;
using kiv_cli_testing::Terminal;

// Also the block size that the write and read helpers pass, so a file of 4 * MIB takes four write
// calls.
constexpr uint64_t MIB = 1048576;
// Has to equal the least file size the read run accepts, since the tests work right at that
// border.
constexpr int64_t READ_MINIMUM = 134217728;

// Only FileSizeWarningOncePerProcess writes more than it requires free, in a child of its own.
class DiskRunTest : public kiv_testing::TempDirTest {
protected:
    // Each clock reading is one millisecond later than the one before.
    StepClock clock{1000};
    // Declared after clock and so destroyed before it; the clock outlives the time it is in use.
    ClockInUse use{&clock};

    // Has to be the name the benchmark itself builds for the directory, or the checks would look
    // at the wrong file.
    std::string scratch() const { return tmp.file(".kiv.perf.dat"); }
    bool exists(const std::string& path) const {
        struct stat st;
        // lstat looks at the name itself, so a symbolic link counts as present even if its target
        // is gone.
        return ::lstat(path.c_str(), &st) == 0;
    }
    // Runs without a time limit and without extra open flags, so fileSize alone decides how many
    // writes are made.
    uint64_t write(int64_t fileSize, uint64_t required, int kind, int64_t size, uint64_t& free, float& call,
                   uint64_t& preAllocated) {
        return KivCLIUtility::_runFwrite("fwrite", 0, tmp.path(), fileSize, required, 0, MIB, kind, size, 0, free,
                                         call, preAllocated);
    }
    uint64_t read(int64_t fileSize, int64_t& found, float& call) {
        return KivCLIUtility::_runFread("fread", 0, tmp.path(), fileSize, 0, MIB, 0, found, call);
    }
    void sparseScratch(int64_t length) {
        const int fd = ::open(scratch().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        // Sets the length without writing data, so 128 MiB need not really be written; the gaps
        // read as zeros.
        ASSERT_EQ(::ftruncate(fd, length), 0);
        ::close(fd);
    }
};

TEST_F(DiskRunTest, WriteThenReadOfASmallFile) {
    // The 7 makes it visible that a run without pre-allocation sets this figure to 0 and does not
    // just leave it alone.
    uint64_t free = 0, preAllocated = 7;
    float call = 0;
    Terminal terminal;
    const uint64_t figure = write(4 * MIB, 4 * MIB, 0, 0, free, call, preAllocated);
    terminal.finish();
    EXPECT_EQ(terminal.err, "");
    EXPECT_EQ(terminal.out, "");
    // Four calls of one millisecond each and the closing reading: 4 MiB over 5 ms.
    EXPECT_EQ(figure, 4 * MIB * 8000 / 5);
    EXPECT_EQ(preAllocated, 0u);
    EXPECT_FLOAT_EQ(call, 1000.0f);
    EXPECT_GT(free, 0u);
    struct stat st;
    ASSERT_EQ(::lstat(scratch().c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_size, static_cast<off_t>(4 * MIB));
    // The rest before the run is requested from the clock, yet the figure above shows that it is
    // not part of the measured 5 ms.
    EXPECT_GE(clock.paused(), 1000000u);

    // Under 128 MiB the read run refuses the file.
    int64_t found = -1;
    Terminal refused;
    EXPECT_EQ(read(4 * MIB, found, call), 0u);
    refused.finish();
    EXPECT_EQ(refused.err, "fread : insufficient file size (needed=134217728, actual=4194304)\n");
    EXPECT_EQ(found, -1);

    KivCLIUtility::_unlinkFwriteAndRead(tmp.path());
    EXPECT_FALSE(exists(scratch()));
}

TEST_F(DiskRunTest, TooLittleFreeSpace) {
    uint64_t free = 0, preAllocated = 0;
    float call = 0;
    int64_t found = 0;
    Terminal terminal;
    // No disk has ~0 bytes free, so the run stops at the space check. That comes before the output
    // argument is set and before the file is created, hence the 0 and the missing file below.
    EXPECT_EQ(write(4 * MIB, ~0ULL, 0, 0, free, call, preAllocated), 0u);
    EXPECT_EQ(read(4 * MIB, found, call), 0u);
    terminal.finish();
    EXPECT_EQ(terminal.err.rfind("fwrite : insufficient free space (needed=18446744073709551615, free=", 0), 0u)
        << terminal.err;
    EXPECT_NE(terminal.err.find(")\nfread : insufficient file size (needed=134217728, actual=0)\n"), std::string::npos)
        << terminal.err;
    EXPECT_EQ(free, 0u);
    EXPECT_FALSE(exists(scratch()));
}

// The scratch name starts as a link to a file with known content. The write run must put a regular
// file in its place and leave the target's "keep" alone.
TEST_F(DiskRunTest, PlantedLinkIsReplacedNotFollowed) {
    const std::string target = tmp.write("target", "keep");
    ASSERT_EQ(::symlink(target.c_str(), scratch().c_str()), 0);
    uint64_t free = 0, preAllocated = 0;
    float call = 0;
    EXPECT_GT(write(2 * MIB, 2 * MIB, 0, 0, free, call, preAllocated), 0u);
    EXPECT_EQ(kiv_testing::TempDir::read(target), "keep");
    struct stat st;
    ASSERT_EQ(::lstat(scratch().c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    KivCLIUtility::_unlinkFwriteAndRead(tmp.path());
    EXPECT_FALSE(exists(scratch()));
    EXPECT_TRUE(exists(target));
}

// Every row must give 0. An unknown kind such as 3 does so without a message, unlike a missing
// directory or a failed reservation.
TEST_F(DiskRunTest, FailuresOfTheWriteRun) {
    struct Row {
        std::string directory;
        int kind;
        std::string err;
    } rows[] = {
        {tmp.file("none"), 0, "fwrite : directory not found or not directory (" + tmp.file("none") + ")\n"},
        // This platform has no pre-allocation call; the run reports the file classes' failure.
        {tmp.path(), 1, "fwrite :\n"},
        {tmp.path(), 2, "fwrite :\n"},
        {tmp.path(), 3, ""},
    };
    for (const auto& row : rows) {
        uint64_t free = 0, preAllocated = 0;
        float call = 0;
        Terminal terminal;
        EXPECT_EQ(KivCLIUtility::_runFwrite("fwrite", 0, row.directory, 2 * MIB, 2 * MIB, 0, MIB, row.kind, 0, 0, free, call,
                                            preAllocated),
                  0u);
        terminal.finish();
        EXPECT_EQ(terminal.err, row.err) << row.kind;
        // A run that fails after the open leaves its scratch file, so it is removed before the
        // next row.
        KivCLIUtility::_unlinkFwriteAndRead(tmp.path());
    }
}

// The warning is the process's, sent once: the test runs in a child of its own, so that each run
// of it finds the warning unsent.
TEST_F(DiskRunTest, FileSizeWarningOncePerProcess) {
    // One bit for each thing that can go wrong, so the single number the child gives back can tell
    // several failures apart; all of them together make 31.
    enum Fault { FIRST_RUN = 1, FIRST_LINE = 2, FIRST_ON_ERROR = 4, SECOND_RUN = 8, SECOND_LINE = 16 };
    const int faults = kiv_testing::runInChild([&] {
        uint64_t free = 0, preAllocated = 0;
        float call = 0;
        const std::string line =
            "fwrite : specified file size over the required free space (fsize=2097152, needed=1048576)\n";
        int found = 0;
        Terminal first;
        // Writing 2 MiB while asking for only 1 MiB free brings on the warning, but the run still
        // has to succeed.
        found |= write(2 * MIB, MIB, 0, 0, free, call, preAllocated) > 0 ? 0 : FIRST_RUN;
        first.finish();
        found |= first.out.rfind(line, 0) == 0 ? 0 : FIRST_LINE;  // on standard output, not standard error
        found |= first.err.empty() ? 0 : FIRST_ON_ERROR;
        Terminal second;
        found |= write(2 * MIB, MIB, 0, 0, free, call, preAllocated) > 0 ? 0 : SECOND_RUN;
        second.finish();
        found |= second.out.empty() ? 0 : SECOND_LINE;
        return found;
    });
    EXPECT_EQ(faults, 0) << "runs failed: " << (faults & (FIRST_RUN | SECOND_RUN))
                         << ", first warning missing: " << (faults & FIRST_LINE)
                         << ", on standard error: " << (faults & FIRST_ON_ERROR)
                         << ", warned twice: " << (faults & SECOND_LINE);
    KivCLIUtility::_unlinkFwriteAndRead(tmp.path());
}

// The second read asks for 256 MiB from a 128 MiB file: 257 calls with two readings each, plus the
// closing one, make 515 ms.
TEST_F(DiskRunTest, ReadRunTakesExactlyWhatItIsAskedFor) {
    sparseScratch(READ_MINIMUM);
    int64_t found = 0;
    float call = 0;
    // 128 reads, each read between two readings, and the closing reading: 257 ms.
    EXPECT_EQ(read(READ_MINIMUM, found, call), static_cast<uint64_t>(READ_MINIMUM) * 8000 / 257);
    EXPECT_EQ(found, READ_MINIMUM);
    EXPECT_FLOAT_EQ(call, 1000.0f);

    // Twice the file: it is read again from its start after one end-of-file call.
    EXPECT_EQ(read(2 * READ_MINIMUM, found, call), static_cast<uint64_t>(2 * READ_MINIMUM) * 8000 / 515);

    // One byte under the minimum is refused, while the exact minimum was accepted above.
    sparseScratch(READ_MINIMUM - 1);
    Terminal terminal;
    EXPECT_EQ(read(READ_MINIMUM, found, call), 0u);
    terminal.finish();
    EXPECT_EQ(terminal.err, "fread : insufficient file size (needed=134217728, actual=134217727)\n");
    KivCLIUtility::_unlinkFwriteAndRead(tmp.path());
    EXPECT_FALSE(exists(scratch()));
}

}  // namespace
