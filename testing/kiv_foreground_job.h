#pragma once

// A job started as an interactive shell starts one, for tests that play the shell on a terminal.

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

namespace kiv_testing {

// Forks the job: the caller, the shell, ignores the job-control stops; the job gets a process group
// of its own in the foreground of the terminal on standard input and the stops' default actions.
// 0 in the job, its process id (or -1) in the shell. Only calls a child of a threaded process may
// make.
inline pid_t forkForegroundJob() {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = SIG_IGN;
    for (int signal : {SIGTSTP, SIGTTIN, SIGTTOU}) ::sigaction(signal, &action, nullptr);
    const pid_t job = ::fork();
    if (job == 0) {
        ::setpgid(0, 0);
        ::tcsetpgrp(STDIN_FILENO, ::getpid());
        action.sa_handler = SIG_DFL;
        for (int signal : {SIGTSTP, SIGTTIN, SIGTTOU}) ::sigaction(signal, &action, nullptr);
        return 0;
    }
    // Both sides set the group, so neither waits on the other for it.
    ::setpgid(job, job);
    ::tcsetpgrp(STDIN_FILENO, job);
    return job;
}

}  // namespace kiv_testing
