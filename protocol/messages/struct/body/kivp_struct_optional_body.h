#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

#include "foundation/rt/exceptions.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"

namespace _kiv::proto::msg::_struct::body {

// A new body for a bundle; a failed allocation is LuzoStdException naming clazz.
template <class Body>
std::unique_ptr<Body> _kivp_new_body(const char* clazz, int32_t line) {
    std::unique_ptr<Body> body(new (std::nothrow) Body());
    if (!body) {
        throw ::luzo::_rt::LuzoStdException(clazz, line, std::bad_alloc());
    }
    return body;
}

// Reads one optional body of an entry in place of any earlier one of its kind; gives the id
// of the body that follows it.
template <class Body>
uint8_t _kivp_recv_into(std::unique_ptr<Body>& slot, filter::KivpMessageIOFilter* filter, size_t& read,
                        const char* clazz, int32_t line) {
    std::unique_ptr<Body> body = _kivp_new_body<Body>(clazz, line);
    read += body->s_recv(filter);
    const uint8_t next = body->getNextMessageBody();
    slot = std::move(body);
    return next;
}

}  // namespace _kiv::proto::msg::_struct::body
