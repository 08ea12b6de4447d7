#include "foundation/cutil/luzo_wipe.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

TEST(LuzoWipe, ClearsExactlyTheSpan)
{
    struct Case {
        size_t offset;
        size_t length;
    };
    // Odd offsets and lengths around the sizes a vectorised clear handles in one step.
    const Case cases[] = {{0, 1}, {3, 61}, {1, 64}, {7, 4093}, {0, 1 << 20}, {5, 0}};
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes(c.offset + c.length + 9, 0xA5);
        luzo_wipe(bytes.data() + c.offset, c.length);
        for (size_t i = 0; i < bytes.size(); ++i) {
            const bool inside = i >= c.offset && i < c.offset + c.length;
            ASSERT_EQ(bytes[i], inside ? 0 : 0xA5) << "offset " << c.offset << " length " << c.length << " at " << i;
        }
    }
}

TEST(LuzoWipe, NullIsNoOp)
{
    luzo_wipe(nullptr, 0);
    luzo_wipe(nullptr, 16);
}

}  // namespace
