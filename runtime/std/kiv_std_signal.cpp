#include "runtime/std/kiv_std_signal.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>

#include "foundation/cutil/luzo_stop.h"
#include "foundation/cutil/luzo_tty.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/reasons.h"

// The C header keeps its own literals for C callers; they must stay the reasons they stand for.
static_assert(KIV_STD_SIGNAL_REASON_APP_STOP == ::_kiv::reason::APPLICATION_ABORTED);
static_assert(KIV_STD_SIGNAL_REASON_RESOURCE_LIMIT == ::_kiv::reason::RESOURCE_LIMIT);

namespace {

constexpr const char* CLAZZ = "_kiv::_std::signal";

// Set by the handler on whichever thread takes the signal and read by the others: a lock-free atomic,
// which a handler may store to.
std::atomic<int> g_recordedSignal {0};
static_assert(std::atomic<int>::is_always_lock_free);

bool ignore(int signal) {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    return sigaction(signal, &action, nullptr) == 0;
}

bool stopRequested() { return _kiv_std_signal_manager_stop_reason() != 0; }

}  // namespace

extern "C" {

void _kiv_std_signal_manager_setup(void (*handler)(int)) {
    static const int handled[] = {SIGINT, SIGTERM, SIGUSR1, SIGXCPU, SIGXFSZ, SIGUSR2, SIGHUP, SIGWINCH};
    for (int signal : handled) {
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) != 0) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "Querying an signal action was failed for a signal of %d.", signal);
            continue;
        }
        if ((current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_IGN) {
            continue;
        }
        struct sigaction action {};
        action.sa_handler = handler;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        if (sigaction(signal, &action, nullptr) != 0) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "Setting an new signal action was failed for a signal of %d.", signal);
        }
    }
    // The low layers' waits (a blocked output write, an OCSP exchange) hear the stop through it.
    luzo_stop_set_query(&stopRequested);
    if (!ignore(SIGPIPE)) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Ignoring a signal of SIGPIPE(%d) was failed.", SIGPIPE);
    }
    if (!ignore(SIGALRM)) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Ignoring a signal of SIGALRM(%d) was failed.", SIGALRM);
    }
}

bool _kiv_std_signal_manager_is_app_sig(int signal) {
    return signal == SIGINT || signal == SIGTERM || signal == SIGUSR1;
}

bool _kiv_std_signal_manager_is_rl_sig(int signal) {
    return signal == SIGXCPU || signal == SIGXFSZ || signal == SIGUSR2;
}

bool _kiv_std_signal_manager_is_gc_sig(int signal) { return signal == SIGHUP; }

bool _kiv_std_signal_manager_is_winch_sig(int signal) { return signal == SIGWINCH; }

int _kiv_std_signal_manager_reraise(int signal) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(signal, &action, nullptr);
    tty_restore_echo();
    // A thread that blocks the signal (the stop watch blocks all) would only leave it pending.
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    return raise(signal);
}

const char* _kiv_std_signal_name(int signal) {
    if (signal < 1 || signal > 31) {
        return "";
    }
    struct Entry {
        int number;
        const char* name;
    };
    static const Entry names[] = {
        {SIGHUP, "SIGHUP"},   {SIGINT, "SIGINT"},   {SIGILL, "SIGILL"},   {SIGABRT, "SIGABRT"},
        {SIGKILL, "SIGKILL"}, {SIGBUS, "SIGBUS"},   {SIGSEGV, "SIGSEGV"}, {SIGSYS, "SIGSYS"},
        {SIGTERM, "SIGTERM"}, {SIGXCPU, "SIGXCPU"}, {SIGXFSZ, "SIGXFSZ"}, {SIGUSR1, "SIGUSR1"},
        {SIGUSR2, "SIGUSR2"},
    };
    for (const Entry& entry : names) {
        if (entry.number == signal) {
            return entry.name;
        }
    }
    return "";
}

uint16_t _kiv_std_signal_manager_reason_of(int signal) {
    if (_kiv_std_signal_manager_is_app_sig(signal)) {
        return KIV_STD_SIGNAL_REASON_APP_STOP;
    }
    if (_kiv_std_signal_manager_is_rl_sig(signal)) {
        return KIV_STD_SIGNAL_REASON_RESOURCE_LIMIT;
    }
    return 0;
}

uint16_t _kiv_std_signal_manager_stop_reason(void) {
    const int signal = g_recordedSignal.load();
    if (_kiv_std_signal_manager_is_gc_sig(signal)) {
        _kiv_std_signal_manager_reraise(signal);
    }
    return _kiv_std_signal_manager_reason_of(signal);
}

void _kiv_std_signal_manager_record_signal(int signal) { g_recordedSignal.store(signal); }

int _kiv_std_signal_manager_recorded_signal(void) { return g_recordedSignal.load(); }

void _kiv_std_signal_manager_clear_recorded_signal(void) { g_recordedSignal.store(0); }

void _kiv_std_signal_manager_request_stop(void) {
    int seen = g_recordedSignal.load();
    while (_kiv_std_signal_manager_reason_of(seen) == 0 && !_kiv_std_signal_manager_is_gc_sig(seen) &&
           !g_recordedSignal.compare_exchange_weak(seen, SIGTERM)) {
    }
}

}  // extern "C"
