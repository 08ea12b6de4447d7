#pragma once

// Writing one extension body to bytes and reading it back, for body tests. Header-only.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "protocol/messages/struct/kivp_struct_exception.h"
#include "testing/kivp_memory_filter.h"

namespace kiv_testing {

using KivpBytes = std::vector<uint8_t>;

// Fixes, chains and writes the body (twice: it must go out once) and returns its bytes.
template <class Body>
KivpBytes kivpBodySent(Body& body, uint8_t next = 0) {
    KivpMemoryFilter memory;
    body._fix2send();
    body.setNextMessageBody(next);
    body.s_send(memory.filter.get());
    body.s_send(memory.filter.get());
    EXPECT_EQ(memory.stage->sent.size(), static_cast<size_t>(body._length()));
    return memory.stage->sent;
}

// Reads the body from the bytes (cut after cutAt of them); checks that what it reports is
// what it took and that a second read does nothing. consumed gets the bytes taken.
template <class Body>
size_t kivpBodyReceived(Body& body, KivpBytes bytes, size_t cutAt = SIZE_MAX, size_t* consumed = nullptr) {
    KivpMemoryFilter memory;
    memory.feed(std::move(bytes), cutAt);
    size_t n = 0;
    try {
        n = body.s_recv(memory.filter.get());
    } catch (...) {
        if (consumed != nullptr) {
            *consumed = memory.stage->position;
        }
        throw;
    }
    if (consumed != nullptr) {
        *consumed = memory.stage->position;
    }
    EXPECT_EQ(memory.stage->position, n);
    EXPECT_EQ(body.s_recv(memory.filter.get()), 0u);
    return n;
}

// The message text of the struct failure the call raises; "<none>" when it raises none.
template <class Call>
std::string kivpStructFailure(Call call) {
    try {
        call();
    } catch (const ::_kiv::proto::msg::_struct::KivpStructException& e) {
        return e.getMessage();
    }
    return "<none>";
}

}  // namespace kiv_testing
