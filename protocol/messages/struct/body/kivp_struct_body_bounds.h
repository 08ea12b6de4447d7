#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/log/luzo_log.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/struct/kivp_struct_exception.h"

namespace _kiv::proto::msg::_struct::body {

// A size a received body declares for what follows its head is held against the bytes its
// message may still hold before anything is allocated for it.
inline void _kivp_admit_declared(const char* clazz, int32_t line, filter::KivpMessageIOFilter* filter,
                                 uint64_t size) {
    const filter::KivpMessageReader& reader = filter->getMessageReader();
    if (reader.isOpen() && size > reader.remaining()) {
        _LUZOLogInfo(clazz, 0, line, "The declared size of message body is over its message (%llu > %llu).",
                     static_cast<unsigned long long>(size), static_cast<unsigned long long>(reader.remaining()));
        throw KivpStructException(clazz, line);
    }
}

// Byte counts of bodies only tell whether a body went; they must not wrap back to 0.
inline uint16_t _kivp_netio_step(size_t n) noexcept { return n > 0xFFFFU ? 0xFFFFU : static_cast<uint16_t>(n); }

}  // namespace _kiv::proto::msg::_struct::body
