#pragma once

#include <cstddef>
#include <cstdint>

namespace _kiv::proto::msg::filter {

// Bounds the reading of one received message by the total length its header declares.
// Each filter has one; reading a message's header opens it with the bytes the payload may
// hold, and the first read of the next message closes it. While it is open every read
// from the filter is counted, and a read that would pass the message's end is refused
// with KivpStructException before any byte of the next message is taken. A message that
// carries less than it declares is not refused.
class KivpMessageReader {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::filter::KivpMessageReader";

    bool isOpen() const noexcept { return open_; }
    // Bytes the message may still hold.
    uint64_t remaining() const noexcept { return remaining_; }

    void _open(uint64_t payload) noexcept {
        open_ = true;
        remaining_ = payload;
    }
    void _close() noexcept {
        open_ = false;
        remaining_ = 0;
    }
    // Before a read of length bytes.
    void _admit(size_t length) const;
    void _consumed(size_t length) noexcept { remaining_ = length > remaining_ ? 0 : remaining_ - length; }

private:
    bool open_ = false;
    uint64_t remaining_ = 0;
};

}  // namespace _kiv::proto::msg::filter
