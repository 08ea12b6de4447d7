#pragma once

#include <cstdint>

namespace _kiv::proto::version {

// The protocol version byte: number in bits 7..3, revision in bits 2..0. A range is 16 bits,
// minimum in the low byte, maximum in the high byte, both inclusive.
class KivpProtocolVersion {
public:
    virtual ~KivpProtocolVersion() = default;

    static uint8_t getVersionMinimum(uint16_t range) { return static_cast<uint8_t>(range & 0xFF); }
    static uint8_t getVersionMaximum(uint16_t range) { return static_cast<uint8_t>((range >> 8) & 0xFF); }
    static bool isVersionRangeIdent(uint16_t range) { return getVersionMinimum(range) == getVersionMaximum(range); }
    static uint16_t makeIdentRange(uint8_t version) {
        return static_cast<uint16_t>((static_cast<uint16_t>(version) << 8) | version);
    }

    static uint8_t getVersionNumber(uint8_t version) { return static_cast<uint8_t>(version >> 3); }
    static uint8_t getVersionRevised(uint8_t version) { return static_cast<uint8_t>(version & 0x07); }

    static uint8_t toVersionWithNumber(uint8_t number, uint8_t version) {
        return static_cast<uint8_t>(((number << 3) | (version & 0x07)) & 0xFF);
    }
    static uint8_t toVersionAsNumber(uint8_t number) { return static_cast<uint8_t>((number << 3) & 0xFF); }
    static uint8_t toVersionWithRevised(uint8_t revised, uint8_t version) {
        return static_cast<uint8_t>((revised & 0x07) | (version & 0xF8));
    }
    static uint8_t toVersionAsRevised(uint8_t revised) { return static_cast<uint8_t>(revised & 0x07); }
};

}  // namespace _kiv::proto::version
