#pragma once

// The stop signals of a child that a test starts, for a test that stops it by one.

#include <signal.h>

namespace kiv_testing {

// The child takes SIGINT, SIGTERM, SIGHUP and SIGQUIT with their default action, unblocked,
// whatever the test's process was started with: a background job of a script starts with SIGINT
// and SIGQUIT ignored, and an ignored signal stays ignored through exec. Only calls a child of a
// threaded process may make before it execs.
inline void defaultStopSignals() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::sigaction(signal, &action, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

}  // namespace kiv_testing
