#include "protocol/messages/struct/kivp_struct_utility.h"

#include "foundation/rt/exceptions.h"

namespace _kiv::proto::msg::_struct {

KivpStructUtility::~KivpStructUtility() = default;

uint8_t KivpStructUtility::getShiftForSessionDataLength(uint16_t length) {
    if (length < 8 || length > 1024) {
        throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    // Bits 0..2 do not count.
    const unsigned bits = (length >> 3) & 0xFFU;
    if ((bits & (bits - 1)) != 0) {
        throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    uint8_t shift = 0;
    while ((bits >> shift) != 1U) {
        ++shift;
    }
    return shift;
}

}  // namespace _kiv::proto::msg::_struct
