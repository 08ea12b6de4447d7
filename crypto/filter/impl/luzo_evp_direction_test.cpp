/*
 * Checks the order and wiping of the spill, then the key memo, context and cipher cache of a
 * direction. The steps in each test build on the state left by the ones before.
 */
#include "crypto/filter/impl/luzo_evp_direction.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "foundation/rt/exceptions.h"

namespace {

using luzo::crypto::_filter::impl::LuzoCipherSpill;
using luzo::crypto::_filter::impl::LuzoEvpDirection;

bool allZero(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (p[i] != 0) {
            return false;
        }
    }
    return true;
}

// The spill is sized to 10 bytes at the start and no later reserve needs more, so it keeps one
// array throughout. That is what lets the test look for leftovers in room it used before.
TEST(LuzoCipherSpillTest, ServesInOrderAndWipesWhatWentOut) {
    LuzoCipherSpill spill;
    uint8_t* room = spill.reserve(10);
    std::memset(room, 0xa5, 10);
    spill.commit(10);
    uint8_t out[16] = {};
    EXPECT_EQ(spill.drain(out, 4), 4u);
    EXPECT_EQ(spill.waiting(), 6u);
    // More behind what still waits: the waiting bytes move to the front, the given-out ones are wiped.
    room = spill.reserve(3);
    std::memset(room, 0x5a, 3);
    spill.commit(3);
    EXPECT_EQ(spill.waiting(), 9u);
    EXPECT_EQ(spill.drain(out, sizeof(out)), 9u);
    const uint8_t expected[9] = {0xa5, 0xa5, 0xa5, 0xa5, 0xa5, 0xa5, 0x5a, 0x5a, 0x5a};
    EXPECT_EQ(0, std::memcmp(out, expected, sizeof(expected)));
    EXPECT_EQ(spill.waiting(), 0u);
    // Once all went out nothing of it is left in the room.
    room = spill.reserve(10);
    // A grown array would come uninitialised; here the 10 bytes are the ones that held 0xa5 and
    // 0x5a, so zeros prove the wipe.
    EXPECT_TRUE(allZero(room, 10));

    spill.commit(2);
    room[0] = 1;
    room[1] = 2;
    spill.clear();
    EXPECT_EQ(spill.waiting(), 0u);
    EXPECT_EQ(spill.drain(out, sizeof(out)), 0u);
    // The window is back at the front, so these are the two bytes that held 1 and 2.
    EXPECT_TRUE(allZero(spill.reserve(2), 2));
}

TEST(LuzoEvpDirectionTest, KnowsItsKeyAndForgetsIt) {
    LuzoEvpDirection direction;
    const std::vector<uint8_t> key(32, 7);
    std::vector<uint8_t> other = key;
    // Only the last byte differs, which shows that the comparison covers the whole key.
    other[31] ^= 1;
    EXPECT_FALSE(direction.isKeyed());
    EXPECT_FALSE(direction.holdsKey(key.data(), key.size()));
    direction.rememberKey(key.data(), key.size());
    EXPECT_TRUE(direction.holdsKey(key.data(), key.size()));
    EXPECT_FALSE(direction.holdsKey(other.data(), other.size()));
    // The first 16 bytes match; the length alone makes this fail.
    EXPECT_FALSE(direction.holdsKey(key.data(), 16));
    direction.forgetKey();
    EXPECT_FALSE(direction.isKeyed());
    EXPECT_FALSE(direction.holdsKey(key.data(), key.size()));
    // A key longer than any cipher here is never taken as held.
    std::vector<uint8_t> longer(40, 7);
    direction.rememberKey(longer.data(), longer.size());
    EXPECT_FALSE(direction.isKeyed());
    EXPECT_NE(direction.context(), nullptr);
    EXPECT_EQ(direction.context(), direction.context());
    const auto* cbc = direction.fetch("AES-128-CBC");
    EXPECT_NE(cbc, nullptr);
    // The same pointer shows that the cached cipher was served. This has to come before the next
    // fetch, which releases the object cbc points to.
    EXPECT_EQ(direction.fetch("AES-128-CBC"), cbc);
    EXPECT_NE(direction.fetch("AES-256-CTR"), nullptr);
    EXPECT_THROW(direction.fetch("NO-SUCH-CIPHER"), luzo::_rt::LuzoStdException);
}

}  // namespace
