#pragma once

// For the bundle messages that keep their length while bodies are added: the length kept, after
// checking that counting it afresh gives the same. Header-only.

#include <gtest/gtest.h>

#include <cstdint>

namespace kiv_testing {

template <class Message>
uint32_t keptLengthCountedAfresh(Message& message) {
    const uint32_t kept = message._length();
    message._reset_length_cache();
    EXPECT_EQ(message._length(), kept);
    return kept;
}

}  // namespace kiv_testing
