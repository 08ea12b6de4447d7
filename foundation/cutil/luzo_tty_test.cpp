#include "foundation/cutil/luzo_tty.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "testing/capture_output.h"
#include "testing/kiv_foreground_job.h"
#include "testing/kiv_prompt_terminal.h"
#include "testing/temp_dir.h"

namespace {

// Points a standard descriptor at a file for the lifetime of the object.
class Redirect {
public:
    Redirect(int fd, const std::string& path, int flags) : fd_(fd), saved_(dup(fd)) {
        int file = open(path.c_str(), flags, 0600);
        dup2(file, fd_);
        close(file);
    }
    ~Redirect() {
        dup2(saved_, fd_);
        close(saved_);
    }

private:
    int fd_;
    int saved_;
};

bool hasControllingTerminal() {
    int fd = open("/dev/tty", O_RDWR | O_NOCTTY);
    if (fd < 0) return false;
    close(fd);
    return true;
}

class TerminalTest : public kiv_testing::TempDirTest {};

TEST_F(TerminalTest, WidthIsZeroWhenNoStreamIsATerminal) {
    std::string in = tmp.write("in", "");
    Redirect r0(0, in, O_RDONLY);
    Redirect r1(1, tmp.file("out"), O_WRONLY | O_CREAT);
    Redirect r2(2, tmp.file("err"), O_WRONLY | O_CREAT);
    EXPECT_EQ(luzo_term_get_width(), 0);
}

TEST_F(TerminalTest, PasswordLineFromInputThatIsNotATerminal) {
    std::string in = tmp.write("in", "secret\nabcdef\nlast");
    Redirect r0(0, in, O_RDONLY);
    clearerr(stdin);
    struct Case {
        size_t size;
        int result;
        std::string text;
    } cases[] = {
        {64, 0, "secret"}, {1, 0, ""}, {4, 0, "abc"}, {64, 0, "def"}, {64, 0, "last"}, {64, 0, ""},
    };
    kiv_testing::CaptureFd out(2);
    for (const Case& c : cases) {
        char buffer[64];
        memset(buffer, 'x', sizeof(buffer));
        size_t size = c.size;
        EXPECT_EQ(tgetpass(buffer, &size), c.result);
        EXPECT_EQ(std::string(buffer), c.text);
        EXPECT_EQ(size, c.text.size());
    }
    char buffer[4];
    size_t zero = 0;
    EXPECT_EQ(tgetpass(buffer, &zero), -1) << "no room even for the terminating NUL";
    EXPECT_EQ(tgetpass(buffer, nullptr), -1);
    size_t size = sizeof(buffer);
    EXPECT_EQ(tgetpass(nullptr, &size), -1);
    std::string printed = out.finish();
    if (!hasControllingTerminal()) {
        EXPECT_EQ(printed, std::string(6, '\n')) << "one line break per answer, never the answer itself";
    }
}

// A typed NUL ends the text early but not the count: the caller must still see a line that
// filled the buffer, or the rest of it is taken for the next answer.
TEST_F(TerminalTest, PasswordLengthCountsTheBytesReadPastANul) {
    std::string line = std::string("ab") + '\0' + std::string(1500, 'c');
    std::string in = tmp.write("in", line + "\n" + std::string("x\0y", 3) + "\n");
    Redirect r0(0, in, O_RDONLY);
    clearerr(stdin);
    kiv_testing::CaptureFd out(1);
    char buffer[1024];
    size_t size = sizeof(buffer);
    EXPECT_EQ(tgetpass(buffer, &size), 0);
    EXPECT_EQ(size, sizeof(buffer) - 1);
    EXPECT_EQ(std::string(buffer, size), line.substr(0, sizeof(buffer) - 1));
    EXPECT_EQ(buffer[size], '\0');
    int c = 0;
    while ((c = getc(stdin)) != EOF && c != '\n') {
    }
    size = sizeof(buffer);
    EXPECT_EQ(tgetpass(buffer, &size), 0);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(std::string(buffer, size), std::string("x\0y", 3));
}

TEST_F(TerminalTest, PromptGoesToTheTerminalOrStandardError) {
    EXPECT_EQ(tputprompt(nullptr), -1);
    if (hasControllingTerminal()) GTEST_SKIP() << "a controlling terminal would receive the prompt";
    kiv_testing::CaptureFd out(2);
    EXPECT_EQ(tputprompt("Password: "), 0);
    EXPECT_EQ(out.finish(), "Password: ");
}

// Standard input as the programs' prompts read it: it waits in poll until there is something to
// read, so in the background it never reads and is never stopped for it.
ssize_t readWhenReady(void* cookie, char* buffer, size_t size) {
    const int descriptor = *static_cast<const int*>(cookie);
    for (;;) {
        pollfd ready{descriptor, POLLIN, 0};
        const int polled = ::poll(&ready, 1, -1);
        if (polled < 0 && errno == EINTR) continue;
        if (polled < 0) return -1;
        const ssize_t n = ::read(descriptor, buffer, size);
        if (n < 0 && errno == EINTR) continue;
        return n;
    }
}

// Whether the continued process waits in its poll again, its continue handled: asleep, and where
// the kernel names the wait, in poll.
bool waitsAgain(pid_t process) {
    const std::string proc = "/proc/" + std::to_string(process);
    for (int tries = 0; tries < 10000; ++tries) {
        const std::string stat = kiv_testing::TempDir::read(proc + "/stat");
        const size_t state = stat.rfind(") ");
        const std::string wchan = kiv_testing::TempDir::read(proc + "/wchan");
        if (state != std::string::npos && stat.compare(state + 2, 1, "S") == 0 &&
            (wchan.empty() || wchan == "0" || wchan.find("poll") != std::string::npos)) {
            return true;
        }
        ::usleep(1000);
    }
    return false;
}

// How the shell continues the stopped read before bringing it to the foreground.
enum class Continued {
    NEVER,          // fg at once
    IN_BACKGROUND,  // bg: SIGCONT to the job's group, the terminal kept by the shell
    FROM_OUTSIDE,   // kill -CONT PID from another shell
};

struct StopRow {
    const char* name;
    Continued continued;
    // The read waits in poll as the programs' does; otherwise in a plain read, which in the
    // background stops the process again (SIGTTIN).
    bool polling;
};

class TerminalStop : public ::testing::TestWithParam<StopRow> {};

// A read stopped at its prompt (Ctrl-Z) and continued, as an interactive shell does it: the job
// in a process group of its own in the foreground, the shell putting its own settings (echo on)
// back while the job is stopped. The read gives the terminal its settings back when stopped;
// continued in the background, it leaves the terminal alone (no echo turned off, no prompt over
// the shell's line); once in the foreground, it turns echo off again and shows its prompt again:
// what is typed then is not shown.
TEST_P(TerminalStop, APasswordReadStoppedAndContinuedKeepsEchoOff) {
    const StopRow row = GetParam();
    kiv_testing::PromptTerminal terminal;
    ASSERT_TRUE(terminal.start([row](kiv_testing::PromptTerminal& t) {
        struct termios shell {};
        ::tcgetattr(STDIN_FILENO, &shell);
        shell.c_lflag |= ECHO;
        ::tcsetattr(STDIN_FILENO, TCSANOW, &shell);
        const pid_t job = kiv_testing::forkForegroundJob();
        if (job == 0) {
            // A stream of its own: the process's stdin may hold what an earlier test left in it.
            FILE* terminalInput = nullptr;
            int input = ::dup(STDIN_FILENO);
            if (row.polling) {
                cookie_io_functions_t functions{};
                functions.read = readWhenReady;
                terminalInput = ::fopencookie(&input, "r", functions);
            } else {
                terminalInput = ::fdopen(input, "r");
            }
            if (terminalInput == nullptr) ::_exit(2);
            char buffer[64];
            size_t size = sizeof(buffer);
            const int result = tgetpass_prompted("Password: ", terminalInput, buffer, &size);
            t.report(std::string("read ") + buffer);
            ::_exit(result == 0 ? 0 : 1);
        }
        int status = 0;
        if (::waitpid(job, &status, WUNTRACED) != job || !WIFSTOPPED(status)) return 10;
        ::tcsetpgrp(STDIN_FILENO, ::getpgrp());
        struct termios stopped {};
        ::tcgetattr(STDIN_FILENO, &stopped);
        std::printf("[stopped echo=%d]\n", (stopped.c_lflag & ECHO) != 0 ? 1 : 0);
        std::fflush(stdout);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &shell);
        if (row.continued != Continued::NEVER) {
            ::kill(row.continued == Continued::IN_BACKGROUND ? -job : job, SIGCONT);
            if (row.polling) {
                if (!waitsAgain(job)) return 12;
            } else if (::waitpid(job, &status, WUNTRACED) != job || !WIFSTOPPED(status)) {
                return 13;
            }
            struct termios background {};
            ::tcgetattr(STDIN_FILENO, &background);
            std::printf("[background echo=%d]\n", (background.c_lflag & ECHO) != 0 ? 1 : 0);
            // As the shell gives itself its settings back before each command.
            ::tcsetattr(STDIN_FILENO, TCSANOW, &shell);
        }
        ::tcsetpgrp(STDIN_FILENO, job);
        std::printf("[continued]\n");
        std::fflush(stdout);
        ::kill(-job, SIGCONT);
        if (::waitpid(job, &status, 0) != job || !WIFEXITED(status)) return 11;
        return WEXITSTATUS(status);
    }));
    EXPECT_NE(terminal.readUntil("Password: ").find("Password: "), std::string::npos);
    terminal.type("\x1a");
    const std::string untilContinued = terminal.readUntil("[continued]\n");
    EXPECT_NE(untilContinued.find("[stopped echo=1]\n"), std::string::npos)
        << "the terminal's settings are given back while the read is stopped: " << terminal.output();
    if (row.continued != Continued::NEVER) {
        // What the terminal showed from the stop to the foreground again.
        const size_t from = untilContinued.find("[stopped");
        const std::string background =
            untilContinued.substr(from, untilContinued.find("[continued]\n", from) + 12 - from);
        EXPECT_NE(background.find("[background echo=1]\n[continued]\n"), std::string::npos)
            << "continued in the background, the read leaves the terminal alone: " << terminal.output();
        EXPECT_EQ(background.find("Password: "), std::string::npos)
            << "continued in the background, the read writes no prompt: " << terminal.output();
    }
    EXPECT_NE(terminal.readUntil("[continued]\nPassword: ").find("[continued]\nPassword: "), std::string::npos)
        << "the prompt is shown again: " << terminal.output();
    terminal.type("Typed5ecret\n");
    EXPECT_EQ(terminal.wait(), 0) << terminal.output();
    EXPECT_EQ(terminal.output().find("Typed5ecret"), std::string::npos) << terminal.output();
    EXPECT_EQ(terminal.reports(), "read Typed5ecret\n");
}

const StopRow STOP_ROWS[] = {
    {"ForegroundAtOnce", Continued::NEVER, false},
    {"BackgroundThenForeground", Continued::IN_BACKGROUND, true},
    {"ContinuedFromOutsideThenForeground", Continued::FROM_OUTSIDE, true},
    {"PlainReadInTheBackgroundStopsAgain", Continued::IN_BACKGROUND, false},
};

INSTANTIATE_TEST_SUITE_P(Rows, TerminalStop, ::testing::ValuesIn(STOP_ROWS),
                         [](const ::testing::TestParamInfo<StopRow>& info) { return std::string(info.param.name); });

}  // namespace
