#include "protocol/session/kivp_session_clock.h"

#include <cerrno>

#include "foundation/rt/exceptions.h"

namespace _kiv::proto {

struct timeval KivpSessionClock::nowOrThrow(const char* clazz, int line) {
    struct timeval tv {};
    if (now(&tv) != 0) {
        throw ::luzo::_rt::LuzoStdException(clazz, line, static_cast<int32_t>(errno));
    }
    return tv;
}

}  // namespace _kiv::proto
