// The size and rate texts: the count with a byte or bit unit, its unit, and the richer
// size grammar with fractions and offsets.

#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/rt/exceptions.h"
#include "runtime/util/kivu_number_in_bytes_or_bits.h"

using _kiv::util::KivuNumberInBytesOrBits;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    KivuNumberInBytesOrBits::parse(text.c_str(), false);
    KivuNumberInBytesOrBits::parse(text.c_str(), true);
    bool isBits = false, isBytes = false;
    KivuNumberInBytesOrBits::parseSuffix(text.c_str(), isBits, isBytes);
    for (int defaultExponent : {0, 1}) {
        try {
            if (KivuNumberInBytesOrBits::parseAsRsyncFormat(text.c_str(), defaultExponent) < 0) {
                __builtin_trap();  // a negative count is never a result
            }
        } catch (const luzo::_rt::LuzoException&) {
        }
    }
    return 0;
}
