#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "foundation/log/luzo_log.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/struct/body/kivp_struct_fixed_body_reader.h"
#include "protocol/messages/struct/body/kivp_struct_owned_bytes.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "protocol/messages/struct/kivp_wire_cursor.h"
#include "transport/io/kivt_exceptions.h"

namespace _kiv::proto::msg::_struct::body {

// A copy the body owns of a caller's bytes; none for a length of 0.
inline std::unique_ptr<uint8_t[]> _kivp_copy_bytes(const char* clazz, const uint8_t* bytes, size_t length) {
    return _kivp_owned_copy(clazz, __LINE__, length, bytes);
}

// Reads the whole content a received head declares (its length in bytes minus the head)
// in one read, into one zeroed allocation; returns the content size. Nothing is allocated
// for a declared length that leaves no content, nor for one that runs past the message.
inline size_t _kivp_recv_content(const char* clazz, filter::KivpMessageIOFilter* filter, uint32_t declaredBytes,
                                 uint16_t headBytes, std::unique_ptr<uint8_t[]>& content) {
    if (declaredBytes <= headBytes) {
        return 0;
    }
    const size_t size = declaredBytes - headBytes;
    filter->getMessageReader()._admit(size);
    std::unique_ptr<uint8_t[]> buffer = _kivp_owned_zeroed(clazz, __LINE__, size);
    _kivp_recv_exact(clazz, __LINE__, filter, buffer.get(), size);
    content = std::move(buffer);
    return size;
}

// The content size as the 16-bit byte count of a body; a peer may declare more than a
// sender ever writes, and the count must not wrap back to "nothing read yet".
inline uint16_t _kivp_counted(size_t size) noexcept { return static_cast<uint16_t>(size < 0xFFF0U ? size : 0xFFF0U); }

// Refuses a field of n bytes that the content no longer holds.
inline void _kivp_require(const char* clazz, int32_t line, const KivpWireCursor& cursor, size_t n,
                          const char* message) {
    if (n > cursor.remaining()) {
        throw KivpStructException(clazz, line, message);
    }
}

}  // namespace _kiv::proto::msg::_struct::body
