#pragma once

// Owned byte buffers of the bodies that carry tokens, keys and credentials: copies made by
// setters, receive buffers sized from the wire, both wiped before they are freed.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/struct/body/kivp_struct_owned_bytes.h"
#include "protocol/messages/struct/kivp_struct_exception.h"

namespace _kiv::proto::msg::_struct::body {

// Frees a buffer made by the helpers below after overwriting it.
inline void _kivp_free_bytes(uint8_t*& buffer, size_t length) noexcept {
    std::unique_ptr<uint8_t[]> owned(buffer);
    buffer = nullptr;
    _kivp_owned_wipe(owned, length);
}

// A copy of length bytes (none for 0); a null source with a length is refused with message.
inline uint8_t* _kivp_copy_bytes(const char* clazz, int32_t line, uint16_t length, const void* bytes,
                                 const char* message) {
    if (length > 0 && bytes == nullptr) {
        throw KivpStructException(clazz, line, message);
    }
    return _kivp_owned_copy(clazz, line, length, bytes).release();
}

// A zero-filled buffer for n bytes still to be read from the filter (none for 0). The
// message being read must still hold them: a length from the wire that runs past the
// message is refused before anything is allocated.
inline uint8_t* _kivp_alloc_recv(const char* clazz, int32_t line, filter::KivpMessageIOFilter* filter, size_t n) {
    if (n == 0) {
        return nullptr;
    }
    filter->getMessageReader()._admit(n);
    return _kivp_owned_zeroed(clazz, line, n).release();
}

}  // namespace _kiv::proto::msg::_struct::body
