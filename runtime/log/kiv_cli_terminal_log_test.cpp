/*
 * Runs the terminal logger against real descriptors and compares the exact bytes it writes.
 * PipedTerminal gives standard output and standard error a pipe each, to show which stream a line
 * went to; PtyTerminal puts both on one pseudo-terminal, to show the order between them. Each sets
 * the logger up when built and tears it down in finish(), which must run before the collected text
 * is read. The logger's state is process-wide, so only one of them may live at a time.
 */
#include "runtime/log/kiv_cli_terminal_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "runtime/log/kiv_log.h"
#include "testing/temp_dir.h"

namespace {

// Reads until there is nothing more for now: on a non-blocking descriptor, end of file and an
// empty buffer both end the loop.
std::string drain(int fd) {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof(buffer));
        if (n <= 0) {
            return text;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
}

// Standard output and error on two pipes while it lives; the logger is set up on top of them.
class PipedTerminal {
public:
    PipedTerminal() {
        // Text still buffered by the test program goes to the real streams first, or it would turn
        // up in the pipe.
        fflush(stdout);
        fflush(stderr);
        for (int fd = 1; fd <= 2; ++fd) {
            int p[2];
            EXPECT_EQ(pipe(p), 0);
            // Without this, readNow() would wait for ever, as the write end is still open then.
            fcntl(p[0], F_SETFL, O_NONBLOCK);
            saved_[fd] = dup(fd);
            // Nothing reads the pipe while the logger writes, so a test's output has to fit in the
            // pipe's buffer or the write blocks.
            dup2(p[1], fd);
            // Descriptor fd is now the write end that remains, and putting the saved one back
            // closes it.
            close(p[1]);
            read_[fd] = p[0];
        }
        EXPECT_TRUE(KIVCLITerminalLogHandlerSetup());
    }
    ~PipedTerminal() { finish(); }
    // Runs once, whether called by the test or by the destructor. Tests call it before comparing,
    // since it fills out and err, and since a failure message printed earlier would land in the
    // pipe.
    void finish() {
        if (done_) {
            return;
        }
        done_ = true;
        // Comes before the descriptors are put back, so that whatever the handlers still write
        // goes to the pipes.
        KIVCLITerminalLogHandlerTeardown();
        for (int fd = 1; fd <= 2; ++fd) {
            dup2(saved_[fd], fd);
            close(saved_[fd]);
        }
        // Joins what readNow() already took with the rest, so out is complete either way.
        out = early_ + drain(read_[1]);
        err = drain(read_[2]);
        close(read_[1]);
        close(read_[2]);
    }
    // What standard output holds so far, before the handler is torn down; kept for out.
    std::string readNow() {
        const std::string now = drain(read_[1]);
        early_ += now;
        return now;
    }
    std::string out;
    std::string err;

private:
    int saved_[3] = {-1, -1, -1};
    int read_[3] = {-1, -1, -1};
    bool done_ = false;
    std::string early_;
};

// Standard output and error both on one raw pseudo-terminal, so the order across them shows.
class PtyTerminal {
public:
    PtyTerminal() {
        fflush(stdout);
        fflush(stderr);
        // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test
        // process.
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        EXPECT_GE(master_, 0);
        EXPECT_EQ(grantpt(master_), 0);
        EXPECT_EQ(unlockpt(master_), 0);
        const int slave = open(ptsname(master_), O_RDWR | O_NOCTTY);
        EXPECT_GE(slave, 0);
        struct termios raw;
        tcgetattr(slave, &raw);
        // Raw mode stops the terminal from turning a line feed into carriage return and line feed,
        // which would spoil the exact comparisons.
        cfmakeraw(&raw);
        tcsetattr(slave, TCSANOW, &raw);
        fcntl(master_, F_SETFL, O_NONBLOCK);
        for (int fd = 1; fd <= 2; ++fd) {
            saved_[fd] = dup(fd);
            dup2(slave, fd);
        }
        close(slave);
        EXPECT_TRUE(KIVCLITerminalLogHandlerSetup());
    }
    ~PtyTerminal() { finish(); }
    void finish() {
        if (done_) {
            return;
        }
        done_ = true;
        KIVCLITerminalLogHandlerTeardown();
        // Gives the terminal a moment to pass the last output on, since the read below does not
        // wait for it.
        usleep(20000);
        // Read while descriptors 1 and 2 still hold the other end open; on Linux a master with no
        // open other end reports an error.
        text = drain(master_);
        for (int fd = 1; fd <= 2; ++fd) {
            dup2(saved_[fd], fd);
            close(saved_[fd]);
        }
        close(master_);
    }
    std::string text;

private:
    int master_ = -1;
    int saved_[3] = {-1, -1, -1};
    bool done_ = false;
};

TEST(KivCLITerminalLogTest, QuietModePassesOnlyErrorLines) {
    PipedTerminal term;
    KIVCLITerminalLogHandlerSetQuiet(true);
    // Started so that quiet mode is the only reason for the frame and the result to be missing.
    KIVCLITerminalLogHandlerStartAnimation();
    _KIV_CLITerminalLog(false, "out %d", 1);
    _KIV_CLITerminalLog(true, "err %d", 2);
    _KIV_CLITerminalAnimationProgress(true, "frame");
    _KIV_CLITerminalAnimationResult("result");
    KIVCLITerminalLogHandlerStopAnimation();
    EXPECT_TRUE(KIVCLITerminalLogHandlerGetQuiet());
    term.finish();
    EXPECT_EQ(term.out, "");
    EXPECT_EQ(term.err, "err 2\n");
}

// A single-operation program's notices leave standard output to its result; quiet still silences them.
TEST(KivCLITerminalLogTest, NoticesToStandardErrorLeaveStandardOutputAlone) {
    for (const bool quiet : {false, true}) {
        // A new terminal for each round also gives a new logger state, so flags from the first
        // round do not carry over.
        PipedTerminal term;
        KIVCLITerminalLogHandlerSetNoticesToStderr(true);
        KIVCLITerminalLogHandlerSetQuiet(quiet);
        _KIV_CLITerminalLog(false, "notice %d", 1);
        _KIV_CLITerminalLog(true, "error %d", 2);
        term.finish();
        EXPECT_EQ(term.out, "") << quiet;
        EXPECT_EQ(term.err, quiet ? "error 2\n" : "notice 1\nerror 2\n") << quiet;
    }
}

// A notice line of a program whose standard output carries results (kivsync's names) goes to
// standard error alone; quiet silences it as it silences standard output.
TEST(KivCLITerminalLogTest, ANoticeGoesToStandardErrorAndQuietSilencesIt) {
    for (const bool quiet : {false, true}) {
        PipedTerminal term;
        KIVCLITerminalLogHandlerSetQuiet(quiet);
        _KIV_CLITerminalLog(false, "result %d", 1);
        // Goes to standard error without the notices setting of the test above, which is left off
        // here.
        _KIV_CLITerminalNotice("notice %d", 2);
        _KIV_CLITerminalLog(true, "error %d", 3);
        term.finish();
        EXPECT_EQ(term.out, quiet ? "" : "result 1\n") << quiet;
        EXPECT_EQ(term.err, quiet ? "error 3\n" : "notice 2\nerror 3\n") << quiet;
    }
}

// A pipe or file gets the frames as a terminal does, so that a log read during a long file shows
// how far it has come; each frame reaches the pipe as it is drawn.
TEST(KivCLITerminalLogTest, RedirectedOutputGetsTheFramesAsTheyAreDrawn) {
    PipedTerminal term;
    EXPECT_TRUE(KIVCLITerminalLogHandlerGetStdoutNotTTY());
    EXPECT_TRUE(KIVCLITerminalLogHandlerGetAcceptAnimationProgress());
    // Comes before the start, so it must not appear in the output.
    _KIV_CLITerminalAnimationResult("not started");
    KIVCLITerminalLogHandlerStartAnimation();
    _KIV_CLITerminalAnimationProgress(true, "frame %d", 1);
    _KIV_CLITerminalAnimationProgress(false, "frame %d", 2);
    // Read before teardown, so the frames cannot have come from a last flush. The carriage return
    // belongs to the second frame; the first has none.
    EXPECT_EQ(term.readNow(), "frame 1\rframe 2");
    _KIV_CLITerminalAnimationResult("done %s", "f");
    // The result has already ended its line, so no extra break comes before this one.
    _KIV_CLITerminalLog(false, "line");
    KIVCLITerminalLogHandlerStopAnimation();
    term.finish();
    EXPECT_EQ(term.out, "frame 1\rframe 2\rdone f\nline\n");
}

TEST(KivCLITerminalLogTest, AnOrdinaryLineEndsThePendingFrame) {
    PtyTerminal term;
    ASSERT_TRUE(KIVCLITerminalLogHandlerGetAcceptAnimationProgress());
    KIVCLITerminalLogHandlerStartAnimation();
    _KIV_CLITerminalAnimationProgress(true, "frame %d", 1);
    // Goes to standard error while the frame is on standard output; the break before it goes to
    // the frame's own stream.
    _KIV_CLITerminalLog(true, "error line");
    _KIV_CLITerminalAnimationProgress(false, "frame %d", 2);
    _KIV_CLITerminalAnimationProgress(false, "frame %d", 3);
    _KIV_CLITerminalAnimationResult("result");
    // No frame is open any more, so this is a plain line with no carriage return before it.
    _KIV_CLITerminalAnimationResult("bare result");
    KIVCLITerminalLogHandlerStopAnimation();
    term.finish();
    // Frame 2 starts with a carriage return although it is on a new line, because only a frame
    // passed as first goes without.
    EXPECT_EQ(term.text, "frame 1\nerror line\n\rframe 2\rframe 3\rresult\nbare result\n");
}

TEST(KivCLITerminalLogTest, SuspensionNestsAndUnbalancedCallsAreFlagged) {
    PtyTerminal term;
    EXPECT_FALSE(KIVCLITerminalLogHandlerSuspendAnimation());  // not started
    KIVCLITerminalLogHandlerStartAnimation();
    _KIV_CLITerminalAnimationProgress(true, "f1");
    EXPECT_TRUE(KIVCLITerminalLogHandlerSuspendAnimation());
    // The second suspension takes the depth to 2, so two resumes are needed before frames show
    // again.
    EXPECT_TRUE(KIVCLITerminalLogHandlerSuspendAnimation());
    // Dropped and not held back: it does not appear after the resume either.
    _KIV_CLITerminalAnimationProgress(false, "hidden");
    _KIV_CLITerminalLog(false, "prompt");
    EXPECT_TRUE(KIVCLITerminalLogHandlerResumeAnimation());
    EXPECT_TRUE(KIVCLITerminalLogHandlerGetAnimationSuspended());
    EXPECT_TRUE(KIVCLITerminalLogHandlerResumeAnimation());
    EXPECT_FALSE(KIVCLITerminalLogHandlerGetAnimationSuspended());
    EXPECT_FALSE(KIVCLITerminalLogHandlerGetAnimationSuspendIllegalState());
    // One resume too many is refused and flagged, but the animation goes on, as the next frame
    // shows.
    EXPECT_FALSE(KIVCLITerminalLogHandlerResumeAnimation());
    EXPECT_TRUE(KIVCLITerminalLogHandlerGetAnimationSuspendIllegalState());
    _KIV_CLITerminalAnimationProgress(false, "f2");
    KIVCLITerminalLogHandlerStopAnimation();
    EXPECT_FALSE(KIVCLITerminalLogHandlerGetAnimationWorking());
    term.finish();
    EXPECT_EQ(term.text, "f1\nprompt\n\rf2\n");
}

// A long name keeps its end and its closing quote: two names that differ only past the first
// 2,048 characters read apart.
TEST(KivCLITerminalLogTest, FormattedTextIsWrittenAsItIsAndWhole) {
    PipedTerminal term;
    // The argument holds conversion marks of its own; they would be misread if the finished text
    // were used as a format again.
    _KIV_CLITerminalLog(false, "%d%% of %s", 50, "file%s%n%d.txt");
    const std::string longText(3000, 'a');
    _KIV_CLITerminalLog(false, "%s", longText.c_str());
    _KIV_CLITerminalLog(true, "cannot \"%s\": %s", (longText + "/1").c_str(), "File name too long");
    // No program name has been set in these tests, so the line carries no prefix.
    _KIV_CLITerminalNamedError("cannot \"%s\"", (longText + "/2").c_str());
    _KIV_CLITerminalNotice("%s%%", longText.c_str());
    term.finish();
    EXPECT_EQ(term.out, "50% of file%s%n%d.txt\n" + longText + "\n");
    EXPECT_EQ(term.err,
              "cannot \"" + longText + "/1\": File name too long\ncannot \"" + longText + "/2\"\n" + longText + "%\n");
}

TEST(KivCLITerminalLogTest, AMadeLineIsWrittenWholeAndNotAsAFormat) {
    PipedTerminal term;
    // The marks and the closing quote stand at the very end, so a cut at any length would lose
    // them.
    const std::string longText = std::string(3000, 'a') + "%s%n\"";
    _KIV_CLITerminalLine(true, longText.c_str());
    _KIV_CLITerminalLine(false, "%d");
    term.finish();
    EXPECT_EQ(term.err, longText + "\n");
    EXPECT_EQ(term.out, "%d\n");
}

// Calls made before set-up have no effect that could show up later.
TEST(KivCLITerminalLogTest, NothingHappensWithoutSetUp) {
    EXPECT_FALSE(KIVCLITerminalLogHandlerGetWorking());
    EXPECT_FALSE(KIVCLITerminalLogHandlerHasStdout());
    EXPECT_EQ(KIVCLITerminalLogHandlerGetStderr(), nullptr);
    KIVCLITerminalLogHandlerStartAnimation();
    EXPECT_FALSE(KIVCLITerminalLogHandlerGetAnimationWorking());
    EXPECT_FALSE(KIVCLITerminalLogHandlerSuspendAnimation());
    _KIV_CLITerminalLog(true, "dropped");
    {
        PipedTerminal term;
        EXPECT_TRUE(KIVCLITerminalLogHandlerGetWorking());
        EXPECT_TRUE(KIVCLITerminalLogHandlerGetAcceptAnimationResult());
        term.finish();
        // Empty because the line sent before set-up was dropped and not stored for the first
        // handler.
        EXPECT_EQ(term.err, "");
    }
    EXPECT_FALSE(KIVCLITerminalLogHandlerGetWorking());
}

TEST(KivLogTest, TerminalNamesAreReservedForTheTerminalCreators) {
    // Neither name may open a log through the general creator, which returns null for both.
    for (const char* name : {"-", "!"}) {
        EXPECT_EQ(KIVLogHandlerCreate(name, nullptr, 0, 0, 0, 0), nullptr) << name;
    }
    kiv_testing::TempDir dir;
    const std::string path = dir.file("out.log");
    LUZOLogHandler* h = KIVLogHandlerCreate(path.c_str(), nullptr, 0, 0, 0, 0);
    ASSERT_NE(h, nullptr);
    _LUZOOLog(h, "c", 0, 1, "%s", "record");
    // Six characters and the line break make 7 bytes.
    EXPECT_EQ(KIVLogHandlerGetLength(h), 7);
    // Released before the file is read back, so that the record is sure to be in it.
    KIVLogHandlerRelease(h);
    EXPECT_EQ(kiv_testing::TempDir::read(path), "record\n");
    // The level is shared by the whole process, so it is put back for the tests that follow.
    const uint8_t level = KIVLogGetLevel();
    KIVLogSetLevel(5);
    EXPECT_EQ(KIVLogGetLevel(), 5);
    KIVLogSetLevel(level);
}

}  // namespace
