#include "driver/kivd_terminal_prompt.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "foundation/cutil/luzo_tty.h"
#include "foundation/rt/luzo_system.h"
#include "runtime/kiv_text.h"
#include "runtime/log/kiv_cli_terminal_log.h"
#include "runtime/std/kiv_std_signal.h"

namespace _kiv::driver {

namespace {

constexpr int INPUT_SLICE_MILLISECONDS = 100;

// Keeps the progress line away and standard output to the question until the answer is read.
class PromptScope {
public:
    PromptScope() : suspended_(KIVCLITerminalLogHandlerSuspendAnimation()) { ::luzo::_rt::LuzoSystem::lockStdout(); }
    ~PromptScope() {
        ::luzo::_rt::LuzoSystem::unlockStdout();
        if (suspended_) {
            (void)KIVCLITerminalLogHandlerResumeAnimation();
        }
    }
    PromptScope(const PromptScope&) = delete;
    PromptScope& operator=(const PromptScope&) = delete;

private:
    bool suspended_;
};

enum class Input { BYTE, END, STOPPED };

// Waits for input in short slices, so that a stop signal recorded meanwhile ends the wait.
Input waitForInput() {
    for (;;) {
        if (_kiv_std_signal_manager_stop_reason() != 0) {
            return Input::STOPPED;
        }
        pollfd input {STDIN_FILENO, POLLIN, 0};
        const int ready = ::poll(&input, 1, INPUT_SLICE_MILLISECONDS);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Input::END;
        }
        if (ready > 0) {
            return Input::BYTE;
        }
    }
}

Input readByte(char& byte) {
    for (;;) {
        const Input ready = waitForInput();
        if (ready != Input::BYTE) {
            return ready;
        }
        const ssize_t n = ::read(STDIN_FILENO, &byte, 1);
        if (n == 1) {
            return Input::BYTE;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        return Input::END;
    }
}

// Reads byte by byte, so that nothing past the line is taken from the input; the rest of a line
// longer than the buffer is read and dropped. A stop signal while waiting answers with an empty
// line, as does an input that ends or cannot be read before any byte.
void readAnswer(char* buffer) {
    buffer[0] = '\0';
    int length = 0;
    char byte = 0;
    for (;;) {
        const Input got = readByte(byte);
        if (got == Input::STOPPED) {
            buffer[0] = '\0';
            return;
        }
        if (got == Input::END) {
            return;
        }
        if (length < KivdTerminalPrompt::ANSWER_BUFFER_SIZE - 1) {
            buffer[length++] = byte;
            buffer[length] = '\0';
        }
        if (byte == '\n') {
            return;
        }
    }
}

}  // namespace

void KivdTerminalPrompt::ask(const std::string& prompt, char (&answer)[ANSWER_BUFFER_SIZE]) {
    {
        PromptScope scope;
        (void)tputprompt(prompt.c_str());
        readAnswer(answer);
    }
    ::_kiv::_rt::ttrim_line_breaks(answer, nullptr);
}

bool KivdTerminalPrompt::isYes(const char* answer) { return ::_kiv::_rt::tcsncasecmp(answer, "y", 1) == 0; }

}  // namespace _kiv::driver
