#pragma once

#include <cstdint>

namespace _kiv::proto::msg::_struct {

class KivpStructUtility {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::_struct::KivpStructUtility";

    virtual ~KivpStructUtility();

    // The 3-bit shift carried for a session data length of 8 to 1024 (one of bits 3..10).
    static uint8_t getShiftForSessionDataLength(uint16_t length);
};

}  // namespace _kiv::proto::msg::_struct
