#pragma once
// The terminal logger over a screen, for tests of progress frames. Header-only; the binary using
// it links the runtime and GoogleTest.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "runtime/log/kiv_cli_terminal_log.h"
#include "testing/capture_output.h"

namespace kiv_testing {

// The terminal logger over a screen, its animation running. With a width, standard input and
// output are a raw pseudo-terminal of that many columns (progress frames are drawn only on a
// terminal); with 0, input is /dev/null and output a plain file. Standard error is a file.
class Screen {
public:
    explicit Screen(int width) {
        std::fflush(nullptr);
        savedIn_ = dup(STDIN_FILENO);
        if (width > 0) {
            master_ = posix_openpt(O_RDWR | O_NOCTTY);
            EXPECT_GE(master_, 0);
            grantpt(master_);
            unlockpt(master_);
            fcntl(master_, F_SETFL, O_NONBLOCK);
            const int slave = open(ptsname(master_), O_RDWR | O_NOCTTY);
            struct termios settings;
            tcgetattr(slave, &settings);
            cfmakeraw(&settings);
            tcsetattr(slave, TCSANOW, &settings);
            struct winsize size = {};
            size.ws_col = static_cast<unsigned short>(width);
            size.ws_row = 24;
            EXPECT_EQ(ioctl(slave, TIOCSWINSZ, &size), 0);
            savedOut_ = dup(STDOUT_FILENO);
            dup2(slave, STDIN_FILENO);
            dup2(slave, STDOUT_FILENO);
            close(slave);
            errCapture_ = std::make_unique<kiv_testing::CaptureFd>(2);
        } else {
            const int null = open("/dev/null", O_RDONLY);
            dup2(null, STDIN_FILENO);
            close(null);
            capture_ = std::make_unique<kiv_testing::CaptureStdio>();
        }
        EXPECT_TRUE(KIVCLITerminalLogHandlerSetup());
        KIVCLITerminalLogHandlerStartAnimation();
    }
    ~Screen() { finish(); }
    void finish() {
        if (done_) {
            return;
        }
        done_ = true;
        KIVCLITerminalLogHandlerStopAnimation();
        KIVCLITerminalLogHandlerTeardown();
        std::fflush(nullptr);
        if (master_ >= 0) {
            char buffer[4096];
            for (ssize_t n; (n = read(master_, buffer, sizeof(buffer))) > 0;) {
                out.append(buffer, static_cast<size_t>(n));
            }
            err = errCapture_->finish();
            dup2(savedOut_, STDOUT_FILENO);
            close(savedOut_);
            close(master_);
        } else {
            capture_->finish();
            out = capture_->out;
            err = capture_->err;
        }
        dup2(savedIn_, STDIN_FILENO);
        close(savedIn_);
    }
    std::string out;
    std::string err;

private:
    std::unique_ptr<kiv_testing::CaptureStdio> capture_;
    std::unique_ptr<kiv_testing::CaptureFd> errCapture_;
    int savedIn_ = -1;
    int savedOut_ = -1;
    int master_ = -1;
    bool done_ = false;
};

}  // namespace kiv_testing
