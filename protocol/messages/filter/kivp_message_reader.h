#pragma once

#include <cstddef>
#include <cstdint>

namespace _kiv::proto::msg {
class KivpMessageHeader;
}

namespace _kiv::proto::msg::filter {

class KivpMessageIOFilter;

// Bounds the reading of one received message's payload by the total length its header
// declares. While it lives, every read from the filter is counted against that length,
// and a read that would pass it is refused with KivpStructException before any byte of the
// next message is taken. A message that carries less than it declares is not refused.
class KivpMessageReader {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::filter::KivpMessageReader";

    // Opens the payload of the message whose header was just read from the filter.
    KivpMessageReader(KivpMessageIOFilter* filter, const KivpMessageHeader* header);
    ~KivpMessageReader();
    KivpMessageReader(const KivpMessageReader&) = delete;
    KivpMessageReader& operator=(const KivpMessageReader&) = delete;

    // Bytes the message may still hold.
    uint64_t remaining() const noexcept { return remaining_; }

    // Reads exactly length bytes of the payload; returns the bytes got (fewer only at the
    // end of the stream).
    size_t read(void* buffer, size_t length);

    // Called by the filter before each read.
    void _admit(size_t length);
    void _consumed(size_t length) noexcept;

private:
    KivpMessageIOFilter* filter_;
    KivpMessageReader* outer_;
    uint64_t remaining_;
};

}  // namespace _kiv::proto::msg::filter
