#include "foundation/cutil/luzo_tty.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "testing/capture_output.h"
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

}  // namespace
