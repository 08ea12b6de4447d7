#include "driver/kivd_terminal_prompt.h"

#include <cstdio>
#include <cstring>

#include "foundation/cutil/luzo_tty.h"
#include "foundation/rt/luzo_system.h"
#include "runtime/kiv_text.h"
#include "runtime/log/kiv_cli_terminal_log.h"
#include "runtime/std/kiv_std_signal.h"

namespace _kiv::driver {

namespace {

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

void readAnswer(char* buffer) {
    buffer[0] = '\0';
    if (std::fgets(buffer, KivdTerminalPrompt::ANSWER_BUFFER_SIZE, stdin) == nullptr) {
        buffer[0] = '\0';
        return;
    }
    if (std::strchr(buffer, '\n') == nullptr) {
        for (int c = std::getc(stdin); c != EOF && c != '\n'; c = std::getc(stdin)) {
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
    // A termination asked for while the user was asked is never taken as consent.
    const int signal = _kiv_std_signal_manager_recorded_signal();
    if (signal != 0 && _kiv_std_signal_manager_is_app_sig(signal)) {
        answer[0] = '\0';
    }
    ::_kiv::_rt::ttrim_line_breaks(answer, nullptr);
}

bool KivdTerminalPrompt::isYes(const char* answer) { return ::_kiv::_rt::tcsncasecmp(answer, "y", 1) == 0; }

}  // namespace _kiv::driver
