/*
 * Checks the buffer through its public operations: one full cycle of filling, draining and
 * refilling, a shift beyond the filled bytes, and the state after _destruct. The refusals are
 * recognised by exception type and message text, and the buffer's state is read again afterwards.
 */
#include "transport/kivt_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/rt/exceptions.h"

namespace {

using _kiv::transport::KivtBuffer;

std::string messageOf(const luzo::_rt::LuzoException& e) {
    return e.what();
}

TEST(KivtBuffer, FillsDrainsAndStartsAgain) {
    KivtBuffer buffer;
    buffer.init(65536);
    EXPECT_EQ(buffer.getLength(), 65536u);
    // Larger than the buffer, so the first push has to stop at 65536 and leave 4464 bytes untaken.
    std::vector<uint8_t> data(70000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);

    EXPECT_EQ(buffer.push(data.data(), data.size()), 65536u);
    EXPECT_EQ(buffer.push(data.data(), 1), 0u);  // full
    EXPECT_EQ(buffer.getLengthRemaining(), 65536u);
    EXPECT_EQ(buffer.getCursor()[100], data[100]);

    EXPECT_EQ(buffer.shift(1000), 1000u);
    EXPECT_EQ(buffer.getCursor()[0], data[1000]);
    try {
        buffer.push(data.data(), 1);
        FAIL() << "push during a drain";
    } catch (const luzo::_rt::LuzoIllegalStateException& e) {
        EXPECT_NE(messageOf(e).find("The buffer is now reading to flush."), std::string::npos);
    }
    EXPECT_EQ(buffer.getLengthRemaining(), 64536u);

    EXPECT_EQ(buffer.shift(64536), 65536u);
    // The cursor now stands just behind the last byte, so stepping back 65536 gives the start of
    // the storage, where the next push must put it again.
    const uint8_t* start = buffer.getCursor() - 65536;
    EXPECT_EQ(buffer.push(data.data() + 65536, 10), 10u);
    EXPECT_EQ(buffer.getCursor(), start);
    EXPECT_EQ(buffer.getCursor()[0], data[65536]);
    EXPECT_EQ(buffer.getLengthRemaining(), 10u);
}

TEST(KivtBuffer, ShiftPastTheFilledBytesIsRefused) {
    KivtBuffer buffer;
    buffer.init(16);
    buffer.push("abcdef", 6);
    buffer.shift(2);
    try {
        buffer.shift(5);
        FAIL() << "overflowing shift";
    } catch (const luzo::_rt::LuzoIllegalArgumentException& e) {
        EXPECT_NE(messageOf(e).find("The cursor will overflow."), std::string::npos);
    }
    // The refused shift must have moved nothing: 6 pushed less 2 consumed leaves 4, starting at
    // 'c'.
    EXPECT_EQ(buffer.getLengthRemaining(), 4u);
    EXPECT_EQ(buffer.getCursor()[0], 'c');
}

TEST(KivtBuffer, DestructEmptiesEverything) {
    KivtBuffer buffer;
    buffer.init(8);
    buffer.push("12345678", 8);
    buffer._destruct();
    EXPECT_EQ(buffer.getLength(), 0u);
    EXPECT_EQ(buffer.getLengthRemaining(), 0u);
    EXPECT_EQ(buffer.getCursor(), nullptr);
    // With a length of 0 nothing fits, so push returns before it copies to the null position.
    EXPECT_EQ(buffer.push("1", 1), 0u);
}

}  // namespace
