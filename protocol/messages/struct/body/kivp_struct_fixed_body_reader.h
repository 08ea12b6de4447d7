#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/log/luzo_log.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "transport/io/kivt_exceptions.h"

namespace _kiv::proto::msg::_struct::body {

// Reads a whole 8-byte body (head and fields) in one read.
inline void _kivp_recv_fixed8(const char* clazz, filter::KivpMessageIOFilter* filter, uint8_t (&block)[8]) {
    const size_t got = filter->s_recv(block, sizeof(block), 0, false);
    if (got < sizeof(block)) {
        _LUZOLogInfo(clazz, 0, __LINE__, "Unexpected end of stream (%zu < %u).", got, 8u);
        throw ::_kiv::transport::io::KivtIOException(clazz, __LINE__);
    }
}

// A fixed body that declares another length would shift every body after it.
inline void _kivp_check_fixed_length(const char* clazz, uint32_t declared, uint32_t expected) {
    if (declared != expected) {
        _LUZOLogInfo(clazz, 0, __LINE__, "Unexpected length of message body (%u != %u).", declared, expected);
        throw KivpStructException(clazz, __LINE__);
    }
}

// Reads exactly length bytes in one call (none for 0).
inline size_t _kivp_recv_exact(const char* clazz, int32_t line, filter::KivpMessageIOFilter* filter, void* buffer,
                               size_t length) {
    if (length == 0) {
        return 0;
    }
    const size_t got = filter->s_recv(buffer, length, 0, false);
    if (got < length) {
        _LUZOLogInfo(clazz, 0, line, "Unexpected end of stream (%zu < %zu).", got, length);
        throw ::_kiv::transport::io::KivtIOException(clazz, line);
    }
    return got;
}

}  // namespace _kiv::proto::msg::_struct::body
