#pragma once
// Captures the programs' terminal lines: standard output and error are redirected first, then
// the terminal logger is set up over them; finish() tears it down and collects both. Header-only;
// the binary using it links the runtime.

#include <string>

#include "runtime/log/kiv_cli_terminal_log.h"
#include "testing/capture_output.h"

namespace kiv_testing {

class TerminalCapture {
public:
    TerminalCapture() { KIVCLITerminalLogHandlerSetup(); }
    ~TerminalCapture() { finish(); }
    TerminalCapture(const TerminalCapture&) = delete;
    TerminalCapture& operator=(const TerminalCapture&) = delete;
    void finish() {
        if (!done_) {
            done_ = true;
            KIVCLITerminalLogHandlerTeardown();
            stdio_.finish();
            out = stdio_.out;
            err = stdio_.err;
        }
    }
    std::string out;
    std::string err;

private:
    CaptureStdio stdio_;
    bool done_ = false;
};

}  // namespace kiv_testing
