/*
 * Wraps a descriptor in a stdio stream through fopencookie, so that ordinary stdio reads can be
 * ended by a stop request. A heap-allocated Source is the stream's cookie: readSlices uses it for
 * each refill, and closeSource frees it when the stream is closed.
 */
#include "runtime/std/kiv_std_stoppable_stream.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "runtime/std/kiv_std_signal.h"

namespace _kiv::_std {

namespace {

// A stop is noticed within this time while a read waits.
constexpr int SLICE_MILLISECONDS = 100;

struct Source {
    int descriptor;
    bool owned;
};

ssize_t readSlices(void* cookie, char* buffer, size_t size) {
    const auto* source = static_cast<const Source*>(cookie);
    for (;;) {
        if (isStopRequested()) {
            errno = EINTR;
            return -1;
        }
        pollfd ready {source->descriptor, POLLIN, 0};
        const int polled = ::poll(&ready, 1, SLICE_MILLISECONDS);
        if (polled < 0 && errno != EINTR) {
            return -1;
        }
        // A timeout or an interrupted poll goes back to the stop check. A closed pipe makes poll
        // return a positive value, so read runs and reports the end as 0.
        if (polled <= 0) {
            continue;
        }
        const ssize_t n = ::read(source->descriptor, buffer, size);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        return n;
    }
}

int closeSource(void* cookie) {
    auto* source = static_cast<Source*>(cookie);
    const int result = source->owned ? ::close(source->descriptor) : 0;
    delete source;
    return result;
}

}  // namespace

// Asking can end the process: a recorded SIGHUP is raised again inside this call.
bool isStopRequested() { return _kiv_std_signal_manager_stop_reason() != 0; }

FILE* openStoppableStream(int descriptor, bool ownsDescriptor) {
    auto* source = new (std::nothrow) Source {descriptor, ownsDescriptor};
    if (source == nullptr) {
        errno = ENOMEM;
        return nullptr;
    }
    cookie_io_functions_t functions {};
    functions.read = readSlices;
    functions.close = closeSource;
    FILE* stream = ::fopencookie(source, "r", functions);
    // No stream exists to run closeSource, so the cookie is freed here; the descriptor stays open
    // even with ownsDescriptor.
    if (stream == nullptr) {
        delete source;
    }
    return stream;
}

}  // namespace _kiv::_std
