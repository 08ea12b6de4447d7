/*
 * Supplies a session's random bytes and the exponent of the next power of two. Both helpers are
 * static and keep no state between calls.
 */
#include "protocol/session/kivp_session_utility.h"

#include <algorithm>
#include <cstring>

#include "foundation/cutil/luzo_rand.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"

namespace _kiv::proto {

KivpSessionUtility::~KivpSessionUtility() = default;

void KivpSessionUtility::generateRandomBytes(void* destination, size_t count) {
    auto* out = static_cast<uint8_t*>(destination);
    while (count > 0) {
        unsigned int value = 0;
        const int rc = _rand_s(&value);
        if (rc != 0) {
            _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
            throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, static_cast<int32_t>(rc));
        }
        // The last draw may be used in part: a count of 6 copies 4 bytes, then 2.
        const size_t n = std::min(count, sizeof(uint32_t));
        std::memcpy(out, &value, n);
        out += n;
        count -= n;
    }
}

// Example: for n = 5, p goes 1, 2, 4, 8 and the result is 3.
uint64_t KivpSessionUtility::getCeilNumberExponential(uint64_t n) {
    uint64_t e = 0;
    // Compared in 128 bits so that n above 2^63 ends at 64 instead of wrapping.
    unsigned __int128 p = 1;
    while (p < n) {
        p <<= 1;
        ++e;
    }
    return e;
}

}  // namespace _kiv::proto
