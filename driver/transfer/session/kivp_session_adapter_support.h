#pragma once

// What the transfer's two session adapters share on the receiving path: the wait for the driver
// binding and the turning of peer path bytes into host paths.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "driver/_session/kivd_session_adapter.h"
#include "protocol/session/kivp_exception.h"
#include "protocol/session/kivp_session_clock.h"
#include "protocol/session/kivp_string.h"
#include "runtime/kiv_text.h"

namespace _kiv::driver::transfer::session::support {

// The driver once bound, looking again after 0, 1, 2, 4 ... 64 microseconds, then every 64. A
// driver that never binds (its load failed) must not hold the receiver thread, and with it the
// session's join: once the adapter has no transport work or expects no further notification,
// the wait ends with KivpException (reason 0).
template <class Driver>
Driver* awaitDriver(const std::atomic<Driver*>& binding, const ::_kiv::driver::_session::KivdSessionAdapter& adapter,
                    const char* clazz) {
    Driver* driver = binding.load();
    long long pause = 0;
    while (driver == nullptr) {
        if (adapter.isNoTransportWorkAnyMore() || adapter.isNotAnyMoreNotificationArizes()) {
            throw ::_kiv::proto::KivpException(clazz, __LINE__, "No driver is bound to take the notification.", 0);
        }
        ::_kiv::proto::KivpSessionClock::sleepMicroseconds(pause);
        pause = pause == 0 ? 1 : std::min<long long>(pause * 2, 64);
        driver = binding.load();
    }
    return driver;
}

// A host path from the peer's bytes: inverted by the driver, the peer's separator replaced by '/'.
// It ends at a NUL, like the text it becomes.
template <class Driver>
std::string hostPath(Driver& driver, uint16_t length, const uint8_t* bytes, char separator) {
    const ::_kiv::proto::KivpString text(length, bytes);
    const std::string inverted = driver.invert(text);
    std::vector<char> buffer(inverted.size() + 1, '\0');
    std::memcpy(buffer.data(), inverted.data(), inverted.size());
    ::_kiv::_rt::treplace_path_separators(buffer.data(), inverted.size(), separator);
    return std::string(buffer.data());
}

// The wire length of a host path handed on; a path that no longer fits is the peer's fault.
inline uint16_t pathLength(const std::string& path, const char* clazz) {
    if (path.size() > std::numeric_limits<uint16_t>::max()) {
        throw ::_kiv::proto::KivpException(clazz, __LINE__, "A path is too long.", 0);
    }
    return static_cast<uint16_t>(path.size());
}

inline const uint8_t* bytesOf(const std::string& text) { return reinterpret_cast<const uint8_t*>(text.data()); }

}  // namespace _kiv::driver::transfer::session::support
