#pragma once

#include <cstddef>
#include <cstdint>

#include "protocol/messages/struct/kivp_struct_exception.h"

namespace _kiv::proto::msg::_struct {

// Big-endian fields taken one after another from bytes already read; never reads past
// the bytes it was given.
class KivpWireCursor {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::_struct::KivpWireCursor";

    KivpWireCursor(const uint8_t* bytes, size_t length) noexcept : bytes_(bytes), length_(length) {}

    size_t position() const noexcept { return position_; }
    size_t remaining() const noexcept { return length_ - position_; }

    uint8_t get8() { return _take(1)[0]; }
    uint16_t get16() {
        const uint8_t* p = _take(2);
        return static_cast<uint16_t>((p[0] << 8) | p[1]);
    }
    uint32_t get32() {
        const uint8_t* p = _take(4);
        return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
               (static_cast<uint32_t>(p[2]) << 8) | p[3];
    }
    uint64_t get64() {
        const uint64_t high = get32();
        return (high << 32) | get32();
    }
    void skip(size_t n) { _take(n); }
    // The next n bytes in place.
    const uint8_t* bytes(size_t n) { return _take(n); }

private:
    const uint8_t* _take(size_t n) {
        if (n > remaining()) {
            throw KivpStructException(CLAZZ, __LINE__);
        }
        const uint8_t* p = bytes_ + position_;
        position_ += n;
        return p;
    }

    const uint8_t* bytes_;
    size_t length_;
    size_t position_ = 0;
};

}  // namespace _kiv::proto::msg::_struct
