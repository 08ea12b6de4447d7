#pragma once

#include <sys/time.h>

#include <cerrno>
#include <cstdint>

#include "foundation/log/luzo_log.h"
#include "protocol/messages/kivp_exception.h"
#include "protocol/session/kivn_exception.h"
#include "runtime/std/kiv_std_signal.h"
#include "transport/kivt_clock.h"

namespace _kiv::node {

// The log lines of one transport's timed connect; each takes the socket first, unless the
// transport has no descriptor before it is connected.
struct KivnTimedConnectTexts {
    const char* clazz;
    const char* error;      // (sock, errno)
    const char* signaled;   // (sock, signum)
    const char* timedOut;   // (sock, elapsed seconds)
    bool withSocket = true;
};

// Repeats a connect on a socket whose time-outs bound each attempt, until it completes, fails
// otherwise, a signal stops it or the whole-second time-out passes. Time-out 0 is one attempt.
// A repeated connect answering EISCONN means an earlier attempt completed. Returns the connect's
// result (0 or more) or -1 with the error in err (0 when a signal stopped it, left alone on a
// time-out).
template <typename Connect>
int kivnTimedConnect(Connect connect, int sock, uint32_t timeout, int* err, const KivnTimedConnectTexts& texts,
                     ::_kiv::transport::KivtClock clock = ::_kiv::transport::KivtSystemClock) {
    if (timeout == 0) {
        const int result = connect();
        if (result < 0 && err != nullptr) {
            *err = errno;
        }
        return result;
    }
    struct timeval started = {};
    if (clock(&started) != 0) {
        if (err != nullptr) *err = errno;
        return -1;
    }
    for (;;) {
        const int result = connect();
        if (result >= 0) {
            return result;
        }
        const int error = errno;
        if (error == EISCONN) {
            return 0;
        }
        if (texts.withSocket) {
            _LUZOLogInfo(texts.clazz, 0, __LINE__, texts.error, sock, error);
        } else {
            _LUZOLogInfo(texts.clazz, 0, __LINE__, texts.error, error);
        }
        // A stop signal taken by this thread interrupts the call: the signal is looked at below.
        if (error != EAGAIN && error != EINPROGRESS && error != EALREADY && error != EINTR) {
            if (err != nullptr) *err = error;
            return -1;
        }
        const int signal = _kiv_std_signal_manager_recorded_signal();
        if (signal > 0) {
            if (texts.withSocket) {
                _LUZOLogInfo(texts.clazz, 0, __LINE__, texts.signaled, sock, signal);
            } else {
                _LUZOLogInfo(texts.clazz, 0, __LINE__, texts.signaled, signal);
            }
            if (!_kiv_std_signal_manager_is_gc_sig(signal)) {
                if (err != nullptr) *err = 0;
                return -1;
            }
            _kiv_std_signal_manager_reraise(signal);
        }
        struct timeval now = {};
        if (clock(&now) != 0) {
            if (err != nullptr) *err = errno;
            return -1;
        }
        const long long elapsed = static_cast<long long>(now.tv_sec) - static_cast<long long>(started.tv_sec);
        if (elapsed >= static_cast<long long>(timeout)) {
            if (texts.withSocket) {
                _LUZOLogInfo(texts.clazz, 0, __LINE__, texts.timedOut, sock, elapsed);
            } else {
                _LUZOLogInfo(texts.clazz, 0, __LINE__, texts.timedOut, elapsed);
            }
            return -1;
        }
    }
}

// A connect that failed while a stop signal is recorded (ended by it, or by the stop's shutdown of
// its socket) fails as the stopped run it is, not as a refused connection.
inline void kivnRaiseIfConnectStopped(const char* clazz, int32_t line) {
    const uint16_t reason = _kiv_std_signal_manager_stop_reason();
    if (reason == 0) {
        return;
    }
    const ::_kiv::proto::KivpException cause(clazz, line, reason);
    throw KivnException(clazz, line, "connect stopped by a signal.", &cause);
}

}  // namespace _kiv::node
