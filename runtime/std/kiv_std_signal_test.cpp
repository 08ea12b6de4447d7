/*
 * Checks the signal module by raising real signals in forked children. A child installs the
 * recording handler, raises a signal and returns 0 or the number of the step that failed, which
 * the parent reads from the wait status. For the hang-up tests the expected outcome is the child's
 * death by SIGHUP, so they look at the terminating signal instead of an exit code. Classifiers and
 * names have no effect on the process and are tested in place.
 */
#include "runtime/std/kiv_std_signal.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "testing/kiv_fork.h"

namespace {

// Runs body in a forked child, so the handlers it installs never touch this process; the
// child's exit status is body's result.
template <class F>
int inChild(F body) {
    // Both streams are flushed before the fork; text still buffered would be copied into the child
    // and could be printed twice.
    fflush(stdout);
    fflush(stderr);
    const pid_t pid = kiv_testing::forkQuietly();
    if (pid == 0) {
        // _exit skips the exit handlers and stdio flushing inherited from the test process, so the
        // child leaves nothing behind but its status.
        _exit(body());
    }
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    return status;
}

// The child takes each signal with its default action, whatever the test's process was started
// with (a background job of a script starts with SIGINT ignored).
void defaultDispositions() {
    for (int signal : {SIGINT, SIGTERM, SIGUSR1, SIGXCPU, SIGXFSZ, SIGUSR2, SIGHUP, SIGWINCH}) {
        ::signal(signal, SIG_DFL);
    }
}

// Folds a wait status into one number: the child's own exit code, or 100 plus the signal that
// killed it. A child ended by SIGHUP (1) gives 101, which stays apart from the small step numbers
// that the bodies return.
int exitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0); }

// SIGWINCH and SIGHUP are recorded like the others but stand for reason 0. The reason is asked
// with reason_of on the recorded number, since stop_reason would raise the SIGHUP again and end
// the child.
TEST(KivStdSignalTest, StopAndLimitSignalsAreRecordedWithTheirReasons) {
    struct Case {
        int signal;
        uint16_t reason;
    } cases[] = {{SIGINT, 0x9FFD},  {SIGTERM, 0x9FFD}, {SIGUSR1, 0x9FFD}, {SIGXCPU, 0xBFF9},
                 {SIGXFSZ, 0xBFF9}, {SIGUSR2, 0xBFF9}, {SIGWINCH, 0},     {SIGHUP, 0}};
    for (const Case& c : cases) {
        const int status = inChild([&] {
            defaultDispositions();
            _kiv_std_signal_manager_setup(_kiv_std_signal_manager_record_signal);
            if (raise(c.signal) != 0) {
                return 1;
            }
            // raise returns only after the handler has run in this thread, so the record can be
            // read at once without waiting.
            const int recorded = _kiv_std_signal_manager_recorded_signal();
            if (recorded != c.signal) {
                return 2;
            }
            return _kiv_std_signal_manager_reason_of(recorded) == c.reason ? 0 : 3;
        });
        EXPECT_EQ(exitCode(status), 0) << "signal " << c.signal;
    }
}

TEST(KivStdSignalTest, ClassifiersFollowThePlatformNumbers) {
    EXPECT_TRUE(_kiv_std_signal_manager_is_app_sig(SIGINT));
    EXPECT_TRUE(_kiv_std_signal_manager_is_app_sig(SIGUSR1));
    EXPECT_FALSE(_kiv_std_signal_manager_is_app_sig(SIGUSR2));
    EXPECT_TRUE(_kiv_std_signal_manager_is_rl_sig(SIGXFSZ));
    EXPECT_FALSE(_kiv_std_signal_manager_is_rl_sig(SIGTERM));
    EXPECT_TRUE(_kiv_std_signal_manager_is_gc_sig(SIGHUP));
    EXPECT_FALSE(_kiv_std_signal_manager_is_gc_sig(SIGINT));
    EXPECT_TRUE(_kiv_std_signal_manager_is_winch_sig(SIGWINCH));
    EXPECT_EQ(_kiv_std_signal_manager_reason_of(SIGPIPE), 0);
}

TEST(KivStdSignalTest, IgnoredAtStartStaysIgnored) {
    const int status = inChild([] {
        defaultDispositions();
        signal(SIGHUP, SIG_IGN);
        _kiv_std_signal_manager_setup(_kiv_std_signal_manager_record_signal);
        struct sigaction hup {}, intr {};
        sigaction(SIGHUP, nullptr, &hup);
        sigaction(SIGINT, nullptr, &intr);
        if (hup.sa_handler != SIG_IGN) {
            return 1;
        }
        // SA_RESTART must be off: a blocking call then returns with EINTR when a signal arrives,
        // which gives a waiting loop the chance to poll the record.
        if (intr.sa_handler != _kiv_std_signal_manager_record_signal || (intr.sa_flags & SA_RESTART) != 0) {
            return 2;
        }
        // Had the setup replaced the ignored action, this raise would leave SIGHUP in the record
        // and the child would return 3.
        raise(SIGHUP);
        return _kiv_std_signal_manager_recorded_signal() == 0 ? 0 : 3;
    });
    EXPECT_EQ(exitCode(status), 0);
}

TEST(KivStdSignalTest, BrokenPipesAndAlarmsDoNotEndTheProcess) {
    const int status = inChild([] {
        _kiv_std_signal_manager_setup(_kiv_std_signal_manager_record_signal);
        int p[2];
        if (pipe(p) != 0) {
            return 1;
        }
        // With no read end left, the write raises SIGPIPE. Under the default action that would
        // kill the child; with the signal ignored, write returns -1 with EPIPE.
        close(p[0]);
        errno = 0;
        if (write(p[1], "x", 1) != -1 || errno != EPIPE) {
            return 2;
        }
        raise(SIGALRM);
        return _kiv_std_signal_manager_recorded_signal() == 0 ? 0 : 3;
    });
    EXPECT_EQ(exitCode(status), 0);
}

TEST(KivStdSignalTest, ReraiseDeliversTheDefaultAction) {
    const int status = inChild([] {
        defaultDispositions();
        _kiv_std_signal_manager_setup(_kiv_std_signal_manager_record_signal);
        raise(SIGHUP);
        if (_kiv_std_signal_manager_recorded_signal() != SIGHUP) {
            return 1;
        }
        // The first raise was only recorded. This one has to end the child, so the return after it
        // is reached only if the default action was not restored.
        _kiv_std_signal_manager_reraise(SIGHUP);
        return 2;
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << exitCode(status);
    EXPECT_EQ(WTERMSIG(status), SIGHUP);
}

// The stop watch blocks every signal; a hang-up it finds still ends the process.
TEST(KivStdSignalTest, AHangUpPolledOnAThreadThatBlocksItEndsTheProcess) {
    // The mask is set after the raise: blocked earlier, SIGHUP would stay pending, the handler
    // would not run and the poll would find no record. The poll itself must then unblock the
    // signal, or the child would live on and return 2.
    const int status = inChild([] {
        defaultDispositions();
        _kiv_std_signal_manager_setup(_kiv_std_signal_manager_record_signal);
        raise(SIGHUP);
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, nullptr);
        (void)_kiv_std_signal_manager_stop_reason();
        return 2;
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << exitCode(status);
    EXPECT_EQ(WTERMSIG(status), SIGHUP);
}

// Signals without a name, and numbers such as 0 and -1, must give an empty string and not null;
// EXPECT_STREQ treats the two as different.
TEST(KivStdSignalTest, NamesComeFromThePlatformConstants) {
    struct Case {
        int signal;
        const char* name;
    } cases[] = {
        {SIGHUP, "SIGHUP"},   {SIGINT, "SIGINT"},   {SIGILL, "SIGILL"},   {SIGABRT, "SIGABRT"},  {SIGKILL, "SIGKILL"},
        {SIGBUS, "SIGBUS"},   {SIGSEGV, "SIGSEGV"}, {SIGSYS, "SIGSYS"},   {SIGTERM, "SIGTERM"},  {SIGXCPU, "SIGXCPU"},
        {SIGXFSZ, "SIGXFSZ"}, {SIGUSR1, "SIGUSR1"}, {SIGUSR2, "SIGUSR2"}, {3, ""},               {SIGWINCH, ""},
        {SIGPIPE, ""},        {0, ""},              {32, ""},             {-1, ""},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(_kiv_std_signal_name(c.signal), c.name) << c.signal;
    }
}

}  // namespace
