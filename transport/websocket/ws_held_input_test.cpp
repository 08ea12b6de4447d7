#include "transport/websocket/ws_held_input.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

namespace {

std::vector<uint8_t> counting(size_t n, uint8_t from) {
    std::vector<uint8_t> bytes(n);
    std::iota(bytes.begin(), bytes.end(), from);
    return bytes;
}

TEST(WsHeldInput, KeepsUpToTheLimitInOrderAndRefusesPastItKeepingNothing) {
    WsHeldInput held(10);
    const std::vector<uint8_t> a = counting(6, 0);
    const std::vector<uint8_t> b = counting(4, 6);
    ASSERT_TRUE(held.keep(a.data(), a.size()));
    ASSERT_TRUE(held.keep(b.data(), b.size()));
    EXPECT_EQ(held.size(), 10u);
    EXPECT_EQ(std::vector<uint8_t>(held.data(), held.data() + held.size()), counting(10, 0));
    const uint8_t one = 99;
    EXPECT_FALSE(held.keep(&one, 1));
    EXPECT_EQ(held.size(), 10u) << "a refused piece leaves the held bytes as they were";
    EXPECT_FALSE(held.keep(&one, SIZE_MAX)) << "the length alone is refused, nothing read";
}

TEST(WsHeldInput, BytesMovedOnMakeRoomAndTheRestFollowsInOrder) {
    WsHeldInput held(8);
    const std::vector<uint8_t> a = counting(8, 0);
    ASSERT_TRUE(held.keep(a.data(), a.size()));
    held.consume(5);
    EXPECT_EQ(held.size(), 3u);
    EXPECT_EQ(held.data()[0], 5);
    const std::vector<uint8_t> b = counting(5, 8);
    ASSERT_TRUE(held.keep(b.data(), b.size()));
    EXPECT_EQ(std::vector<uint8_t>(held.data(), held.data() + held.size()), counting(8, 5));
    EXPECT_FALSE(held.keep(b.data(), 1));
    held.consume(100);
    EXPECT_TRUE(held.empty());
    EXPECT_TRUE(held.keep(a.data(), a.size())) << "drained, the whole limit is free again";
}

}  // namespace
