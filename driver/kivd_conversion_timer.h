#pragma once

#include <sys/time.h>

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/session/kivp_string.h"
#include "protocol/session/records/kivd_string_converter.h"
#include "transport/kivt_clock.h"

namespace _kiv::driver {

// Timing of one name conversion for the statistics, on the runtime's time source. A start time
// that could not be read is left zero, and its conversion then counts no time; so is one taken
// without verbose logging, the only time the statistics are printed: two clock reads cost more
// than converting a name.
inline void kivdTakeConversionStart(timeval& started) {
    if (!LUZOLogVerboseEnabled() || ::_kiv::transport::KivtTimeSource::current().now(&started) != 0) {
        started = timeval{};
    }
}

inline uint64_t kivdConversionMicroseconds(const timeval& started) {
    timeval ended{};
    if ((started.tv_sec == 0 && started.tv_usec == 0) ||
        ::_kiv::transport::KivtTimeSource::current().now(&ended) != 0) {
        return 0;
    }
    const long long elapsed = ::_kiv::transport::_kivtMicrosecondsBetween(started, ended);
    // A clock stepped back counts no time rather than wrapping the total.
    return elapsed > 0 ? static_cast<uint64_t>(elapsed) : 0;
}

// The shared body of the driver halves' convert and invert: without a converter the illegal-state
// exception, the statistics untouched; a conversion that raises leaves its start time taken and
// the counters as they were.
template <class Statistics>
::_kiv::proto::KivpString* kivdTimedConvert(const KivdStringConverter* converter, Statistics& statistics,
                                            const std::string& text, const char* clazz, int line) {
    if (converter == nullptr) {
        throw ::luzo::_rt::LuzoIllegalStateException(clazz, line, "A string converter is not loaded yet.");
    }
    statistics.startConvert();
    std::unique_ptr<::_kiv::proto::KivpString> bytes(converter->convert(text, false));
    statistics.endConvert();
    return bytes.release();
}

template <class Statistics>
std::string kivdTimedInvert(const KivdStringConverter* converter, Statistics& statistics, const uint8_t* bytes,
                            uint16_t length, const char* clazz, int line) {
    if (converter == nullptr) {
        throw ::luzo::_rt::LuzoIllegalStateException(clazz, line, "A string converter is not loaded yet.");
    }
    statistics.startInvert();
    std::string text = converter->invert(bytes, length, false);
    statistics.endInvert();
    return text;
}

template <class Statistics>
std::string kivdTimedInvert(const KivdStringConverter* converter, Statistics& statistics,
                            const ::_kiv::proto::KivpString& bytes, const char* clazz, int line) {
    return kivdTimedInvert(converter, statistics, bytes.getBytesPtr(), bytes.getLength(), clazz, line);
}

}  // namespace _kiv::driver
