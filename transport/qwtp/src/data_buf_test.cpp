#include "transport/qwtp/src/data_buf.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <deque>
#include <numeric>
#include <string>
#include <vector>

#include "testing/transport/qwtp/src/qwtp_test_support.h"

namespace {

constexpr uint64_t MiB = 1048576ULL;

class QwtpDataBuf : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(qwtp_buf_account_init(&instance_, 0), 0);
        savedGlobalLimit_ = qwtp_g_buf_account.limit;
        qwtp_g_buf_account.limit = 0;
    }
    void TearDown() override
    {
        for (auto& b : live_) {
            qwtp_data_buf_delete(&instance_, &b);
        }
        EXPECT_EQ(instance_.bytes, 0u) << "every grown byte goes back to the instance";
        qwtp_buf_account_destroy(&instance_);
        qwtp_g_buf_account.limit = savedGlobalLimit_;
    }
    qwtp_data_buf& make(uint64_t maximum, uint64_t first, int32_t kind = QWTP_DATA_BUF_KIND_RECV)
    {
        live_.emplace_back();
        EXPECT_EQ(qwtp_data_buf_init(&live_.back(), maximum, first, kind, 0), 0);
        return live_.back();
    }
    int write(qwtp_data_buf& b, uint64_t seq, const std::vector<uint8_t>& bytes, uint64_t now = 0)
    {
        return qwtp_write_data_buf(&instance_, now, 7, &b, bytes.data(), seq, bytes.size());
    }

    // Writes bytes that tell their offset from the stream's first byte at [from, to), in pieces.
    void fillTold(qwtp_data_buf& b, uint64_t first, uint64_t from, uint64_t to);

    qwtp_buf_account instance_{};
    std::deque<qwtp_data_buf> live_;
    uint64_t savedGlobalLimit_ = 0;
};

std::vector<uint8_t> pattern(size_t n, uint8_t seed)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; i++) {
        v[i] = static_cast<uint8_t>(seed + i * 31);
    }
    return v;
}

// Bytes that tell their own offset in the stream, to read back after pages came and went.
uint8_t byteAt(uint64_t offset)
{
    return static_cast<uint8_t>(offset * 131 + (offset >> 12));
}

void QwtpDataBuf::fillTold(qwtp_data_buf& b, uint64_t first, uint64_t from, uint64_t to)
{
    std::vector<uint8_t> piece;
    for (uint64_t at = from; at < to; at += piece.size()) {
        piece.resize(to - at < 65536 ? to - at : 65536);
        for (size_t i = 0; i < piece.size(); i++) {
            piece[i] = byteAt(at + i);
        }
        ASSERT_EQ(write(b, first + at, piece), 0) << at;
    }
}

// Whether each mebibyte of the ring (by position) is resident: 'R' all of it, '-' none, '~' part.
std::string residency(const qwtp_data_buf& b)
{
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> pages(b.buf_size / page);
    if (mincore(b.ring, b.buf_size, pages.data()) != 0) {
        return "mincore failed";
    }
    std::string map;
    const size_t perMiB = MiB / page;
    for (size_t m = 0; m < pages.size() / perMiB; m++) {
        size_t resident = 0;
        for (size_t i = 0; i < perMiB; i++) {
            resident += pages[m * perMiB + i] & 1;
        }
        map += resident == perMiB ? 'R' : resident == 0 ? '-' : '~';
    }
    return map;
}

// A large receiving ring gives the pages its reader freed back (no longer resident) and keeps every held
// page, out-of-order bytes past a gap too; a ring of at most 8 MiB, or a sending ring, keeps them all.
TEST_F(QwtpDataBuf, ALargeReceivingRingHandsFreedPagesBack)
{
    struct Case {
        const char* name;
        int32_t kind;
        uint64_t size;
        std::string afterFirstRead;
        std::string afterSecondRead;
    };
    const Case cases[] = {
        // The reader is 100 bytes into the 10th mebibyte, the writer at the 11th: the first nine go back.
        // Then the writer wraps one mebibyte into the ring and adds half a mebibyte past a gap, and the
        // reader moves to the wrap: what it passed goes back too, the gap stays back, held bytes stay.
        {"receiving, 12 MiB", QWTP_DATA_BUF_KIND_RECV, 12 * MiB, "---------R--", "R-~---------"},
        {"receiving, 8 MiB", QWTP_DATA_BUF_KIND_RECV, 8 * MiB, "RRRRRR--", "RRRRRRRR"},
        {"sending, 12 MiB", QWTP_DATA_BUF_KIND_SEND, 12 * MiB, "RRRRRRRRRR--", "RRRRRRRRRRRR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t first = 1 << 20;
        qwtp_data_buf& b = make(c.size, first, c.kind);
        ASSERT_EQ(qwtp_data_buf_reserve(&instance_, 7, &b, c.size - c.size / 5), 0);
        ASSERT_EQ(b.buf_size, c.size);
        const auto fill = [&](uint64_t from, uint64_t to) { fillTold(b, first, from, to); };
        const auto readBack = [&](uint64_t from, uint64_t to) {
            std::vector<uint8_t> out(to - from);
            ASSERT_EQ(qwtp_read_data_buf(&b, out.data(), first + from, out.size()), static_cast<int64_t>(out.size()));
            for (size_t i = 0; i < out.size(); i++) {
                ASSERT_EQ(out[i], byteAt(from + i)) << from + i;
            }
        };
        const uint64_t s = c.size;
        fill(0, s - 2 * MiB);
        ASSERT_EQ(qwtp_free_data_buf(&b, first + s - 3 * MiB + 100), 0);
        EXPECT_EQ(residency(b), c.afterFirstRead);
        readBack(s - 3 * MiB + 100, s - 2 * MiB);

        fill(s - 2 * MiB, s + MiB);
        fill(s + 2 * MiB, s + 2 * MiB + MiB / 2);
        ASSERT_EQ(qwtp_free_data_buf(&b, first + s + 5), 0);
        EXPECT_EQ(residency(b), c.afterSecondRead);
        // The gap filled, the held bytes past it become readable, as the session thread makes them.
        fill(s + MiB, s + 2 * MiB);
        b.readable_seq = b.write_head_seq;
        readBack(s + 5, s + 2 * MiB + MiB / 2);
    }
}

TEST_F(QwtpDataBuf, TheRoomOfASendingRingIsItsHoldOrItsSizeLessWhatItHolds)
{
    struct Case {
        uint64_t size;
        uint64_t held;
        uint64_t hold;
        uint64_t hold_after;
        uint64_t room;
    } cases[] = {
        {MiB, 0, 0, MiB, MiB},                            // never below the first size
        {MiB, 1000, 500000, MiB, MiB - 1000},
        {12 * MiB, 3 * MiB, 5 * MiB, 5 * MiB, 2 * MiB},
        {12 * MiB, 3 * MiB, 3 * MiB + 1, 3 * MiB + 1, 1},
        {12 * MiB, 3 * MiB, 3 * MiB, 3 * MiB, 0},         // exactly what it holds
        {12 * MiB, 3 * MiB, 3 * MiB - 1, 3 * MiB - 1, 0}, // less than it holds: nothing until acknowledged
        {12 * MiB, 3 * MiB, 12 * MiB - 1, 12 * MiB - 1, 9 * MiB - 1},
        {12 * MiB, 3 * MiB, 12 * MiB + 1, 12 * MiB + 1, 9 * MiB},  // the ring's size bounds it
        {12 * MiB, 12 * MiB, 20 * MiB, 20 * MiB, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + "/" + std::to_string(c.held) + "/" + std::to_string(c.hold));
        qwtp_data_buf& b = make(12 * MiB, 0, QWTP_DATA_BUF_KIND_SEND);
        EXPECT_EQ(qwtp_data_buf_room(&b), MiB) << "before its session sets a hold, the whole ring";
        ASSERT_EQ(qwtp_data_buf_reserve(&instance_, 7, &b, c.size - c.size / 5), 0);
        ASSERT_EQ(b.buf_size, c.size);
        if (c.held != 0) {
            ASSERT_EQ(write(b, 0, std::vector<uint8_t>(c.held, 5)), 0);
        }
        qwtp_data_buf_set_hold(&b, c.hold, QWTP_DATA_BUF_HOLD_KEEP_USEC);
        EXPECT_EQ(b.hold, c.hold_after);
        EXPECT_EQ(qwtp_data_buf_room(&b), c.room);
        qwtp_data_buf_delete(&instance_, &b);
    }
}

TEST_F(QwtpDataBuf, ASendingRingsHoldRisesAtOnceAndFallsToTheLargestNeedOfTheLastPeriod)
{
    constexpr uint64_t P = QWTP_DATA_BUF_HOLD_KEEP_USEC;
    qwtp_data_buf& b = make(32 * MiB, 0, QWTP_DATA_BUF_KIND_SEND);
    ASSERT_EQ(b.hold, 32 * MiB) << "the whole ring until a first period has passed";
    struct Step {
        uint64_t need;
        uint64_t now;
        uint64_t hold_after;
    } steps[] = {
        {2 * MiB, P / 2, 32 * MiB},
        {3 * MiB, P - 1, 32 * MiB},
        {MiB, P, 3 * MiB},                   // the first period's largest need
        {5 * MiB, P + P / 5, 5 * MiB},       // a larger need at once
        {2 * MiB, 2 * P - 1, 5 * MiB},
        {0, 2 * P, 5 * MiB},                 // that period's largest need was the rise
        {2 * MiB, 2 * P + P / 2, 5 * MiB},
        {0, 3 * P, 2 * MiB},
        {0, 4 * P + 7, MiB},                 // never below the first size
        {40 * MiB, 4 * P + 8, 40 * MiB},     // beyond the ring: its size bounds the room
    };
    for (const auto& step : steps) {
        qwtp_data_buf_set_hold(&b, step.need, step.now);
        EXPECT_EQ(b.hold, step.hold_after) << step.need << " at " << step.now;
    }
    EXPECT_EQ(qwtp_data_buf_room(&b), MiB);
}

// A large sending ring keeps the part its application may fill (up to its hold from the head) and every held
// byte; the free pages past the hold go back once there is a mebibyte of them.
TEST_F(QwtpDataBuf, ALargeSendingRingHandsBackThePagesPastItsHold)
{
    struct Case {
        const char* name;
        uint64_t hold;  // 0: none set
        uint64_t room;
        std::string map;
    };
    // The ring is full (12 MiB), then the head moves 100 bytes into the 10th mebibyte: 3 MiB - 100 are held.
    const Case cases[] = {
        {"no hold set", 0, 9 * MiB + 100, "RRRRRRRRRRRR"},
        {"the ring's size", 12 * MiB, 9 * MiB + 100, "RRRRRRRRRRRR"},
        {"a byte below the size: under a page past it", 12 * MiB - 1, 9 * MiB + 99, "RRRRRRRRRRRR"},
        {"11 MiB: under a step past it", 11 * MiB, 8 * MiB + 100, "RRRRRRRRRRRR"},
        {"10 MiB", 10 * MiB, 7 * MiB + 100, "RRRRRRR~-RRR"},
        {"4 MiB", 4 * MiB, MiB + 100, "R~-------RRR"},
        {"below what is held", 2 * MiB, 0, "---------RRR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t first = 1 << 20;
        qwtp_data_buf& b = make(12 * MiB, first, QWTP_DATA_BUF_KIND_SEND);
        ASSERT_EQ(qwtp_data_buf_reserve(&instance_, 7, &b, 9 * MiB), 0);
        ASSERT_EQ(b.buf_size, 12 * MiB);
        fillTold(b, first, 0, 12 * MiB);
        if (c.hold != 0) {
            qwtp_data_buf_set_hold(&b, c.hold, QWTP_DATA_BUF_HOLD_KEEP_USEC);
        }
        ASSERT_EQ(qwtp_free_data_buf(&b, first + 9 * MiB + 100), 0);
        EXPECT_EQ(residency(b), c.map);
        EXPECT_EQ(qwtp_data_buf_room(&b), c.room);
        // What the application may still write lands beside the held bytes, which read back whole.
        fillTold(b, first, 12 * MiB, 12 * MiB + c.room);
        std::vector<uint8_t> out(3 * MiB - 100 + c.room);
        ASSERT_EQ(qwtp_read_data_buf(&b, out.data(), first + 9 * MiB + 100, out.size()),
                  static_cast<int64_t>(out.size()));
        for (size_t i = 0; i < out.size(); i++) {
            ASSERT_EQ(out[i], byteAt(9 * MiB + 100 + i)) << i;
        }
        qwtp_data_buf_delete(&instance_, &b);
    }
}

// The hold's pages follow the head around the wrap and through a growth that moves the held bytes.
TEST_F(QwtpDataBuf, ASendingRingsHandBackFollowsTheWrapAndAGrowthWhileBytesAreHeld)
{
    const uint64_t first = 1 << 20;
    qwtp_data_buf& b = make(32 * MiB, first, QWTP_DATA_BUF_KIND_SEND);
    ASSERT_EQ(qwtp_data_buf_reserve(&instance_, 7, &b, 9 * MiB), 0);
    ASSERT_EQ(b.buf_size, 12 * MiB);
    const auto heldReadBack = [&](uint64_t from, uint64_t to) {
        std::vector<uint8_t> out(to - from);
        ASSERT_EQ(qwtp_read_data_buf(&b, out.data(), first + from, out.size()), static_cast<int64_t>(out.size()));
        for (size_t i = 0; i < out.size(); i++) {
            ASSERT_EQ(out[i], byteAt(from + i)) << from + i;
        }
    };
    fillTold(b, first, 0, 12 * MiB);
    qwtp_data_buf_set_hold(&b, 4 * MiB, QWTP_DATA_BUF_HOLD_KEEP_USEC);
    ASSERT_EQ(qwtp_free_data_buf(&b, first + 9 * MiB + 100), 0);
    ASSERT_EQ(residency(b), "R~-------RRR");

    // The application fills its hold across the ring's end; two more mebibytes are acknowledged.
    fillTold(b, first, 12 * MiB, 13 * MiB + 100);
    EXPECT_EQ(qwtp_data_buf_room(&b), 0u);
    ASSERT_EQ(qwtp_free_data_buf(&b, first + 11 * MiB + 100), 0);
    EXPECT_EQ(residency(b), "R~---------R");
    heldReadBack(11 * MiB + 100, 13 * MiB + 100);

    // Growth to 20 MiB moves the wrapped bytes behind the old end; nothing of the new ring counts as handed back.
    ASSERT_EQ(qwtp_data_buf_reserve(&instance_, 7, &b, 16 * MiB), 0);
    ASSERT_EQ(b.buf_size, 20 * MiB);
    EXPECT_EQ(residency(b), "R~---------RR~------");
    heldReadBack(11 * MiB + 100, 13 * MiB + 100);
    EXPECT_EQ(qwtp_data_buf_room(&b), 2 * MiB);

    // The next acknowledgement hands back everything past the hold, the stale copy at the start too.
    ASSERT_EQ(qwtp_free_data_buf(&b, first + 12 * MiB + 100), 0);
    EXPECT_EQ(residency(b), "------------R~------");
    heldReadBack(12 * MiB + 100, 13 * MiB + 100);
    fillTold(b, first, 13 * MiB + 100, 16 * MiB + 100);
    heldReadBack(12 * MiB + 100, 16 * MiB + 100);
}

TEST_F(QwtpDataBuf, AReceivingRingGrowsOnceAWriteReachesThreeQuartersAndKeepsHeldBytesAcrossTheWrap)
{
    // The stream starts just below the sequence wrap, so every position test crosses it.
    const uint64_t first = UINT64_MAX - 1000;
    qwtp_data_buf& b = make(100 * MiB, first);
    const auto head = pattern(4000, 3);
    ASSERT_EQ(write(b, first, head), 0);
    EXPECT_EQ(b.readable_seq, first + 4000);

    ASSERT_EQ(write(b, first + 3 * MiB / 4 - 1, {0xAA}), 0);
    EXPECT_EQ(b.buf_size, MiB) << "a write ending exactly three quarters of the ring beyond head_seq";
    EXPECT_EQ(instance_.bytes, 0u);

    ASSERT_EQ(write(b, first + 3 * MiB / 4, {0xBB}, 5), 0);
    EXPECT_EQ(b.buf_size, 2 * MiB) << "half again, in whole mebibytes";
    EXPECT_EQ(b.grow_need_time, 5u);
    EXPECT_EQ(instance_.bytes, 100 * MiB) << "the first growth reserves the whole maximum";
    EXPECT_EQ(b.grow_refused, 0);

    // A write far ahead (within the window offered) grows the ring at once to hold it.
    ASSERT_EQ(write(b, first + 40 * MiB, {0xCC}), 0);
    EXPECT_EQ(b.buf_size, 51 * MiB);
    EXPECT_EQ(instance_.bytes, 100 * MiB) << "later growth stays within the reservation";
    ASSERT_EQ(write(b, first + 100 * MiB - 1, {0xDD}), 0);
    EXPECT_EQ(b.buf_size, 100 * MiB);

    std::vector<uint8_t> out(4000);
    ASSERT_EQ(qwtp_read_data_buf(&b, out.data(), first, out.size()), 4000);
    EXPECT_EQ(out, head);
}

TEST_F(QwtpDataBuf, GrowingInPlaceKeepsWrappedBytesWhereverTheyLie)
{
    // A reservation first sizes the ring, head_offset is placed by writing and releasing filler, then held
    // bytes wrap the ring's end and a second reservation grows it to need.
    struct Case {
        uint64_t start_need;
        uint64_t head_offset;
        uint64_t held;
        uint64_t need;
        uint64_t size_after;
    } cases[] = {
        {0, MiB - 100, 1000, 2 * MiB, 3 * MiB},             // a little wrapped: it follows the old end
        {0, MiB - 1, MiB, 10 * MiB, 13 * MiB},              // one byte before the end, the rest wrapped
        {2 * MiB, 5 * MiB / 2, 3 * MiB - 1, 7 * MiB / 2, 5 * MiB},  // most wrapped: the bytes before the end move
        {2 * MiB, 3 * MiB - 1, 3 * MiB, 7 * MiB / 2, 5 * MiB},      // all but one byte wrapped
        {0, MiB / 2, MiB / 2, 5 * MiB, 7 * MiB},            // ends at the old end: nothing wrapped
        {0, 10, 5000, 2 * MiB, 3 * MiB},                    // not wrapped at all
    };
    for (const auto& c : cases) {
        qwtp_data_buf& b = make(64 * MiB, 0, QWTP_DATA_BUF_KIND_SEND);
        ASSERT_EQ(qwtp_data_buf_reserve(&instance_, 7, &b, c.start_need), 0);
        const auto filler = pattern(static_cast<size_t>(c.head_offset), 1);
        if (!filler.empty()) {
            ASSERT_EQ(write(b, 0, filler), 0);
            ASSERT_EQ(qwtp_free_data_buf(&b, c.head_offset), 0);
        }
        const auto held = pattern(static_cast<size_t>(c.held), static_cast<uint8_t>(c.head_offset));
        ASSERT_EQ(write(b, c.head_offset, held), 0);
        ASSERT_EQ(qwtp_data_buf_reserve(&instance_, 7, &b, c.need), 0);
        EXPECT_EQ(b.buf_size, c.size_after) << c.head_offset;
        std::vector<uint8_t> out(held.size());
        ASSERT_EQ(qwtp_read_data_buf(&b, out.data(), c.head_offset, out.size()), static_cast<int64_t>(out.size()));
        EXPECT_EQ(out, held) << c.head_offset << "/" << c.held;

        // The grown ring goes on wrapping correctly: fill it to the brim past its new end.
        const uint64_t seq = c.head_offset + c.held;
        const auto more = pattern(static_cast<size_t>(b.buf_size - c.held), 77);
        ASSERT_EQ(write(b, seq, more), 0);
        ASSERT_EQ(qwtp_free_data_buf(&b, seq), 0);
        out.resize(more.size());
        ASSERT_EQ(qwtp_read_data_buf(&b, out.data(), seq, out.size()), static_cast<int64_t>(out.size()));
        EXPECT_EQ(out, more) << c.head_offset;
        qwtp_data_buf_delete(&instance_, &b);
    }
}

TEST_F(QwtpDataBuf, ASendingRingGrowsOnlyWhenReservedAndNeverShrinksBelowNeed)
{
    qwtp_data_buf& b = make(8 * MiB, 0, QWTP_DATA_BUF_KIND_SEND);
    ASSERT_EQ(write(b, 0, pattern(MiB, 2)), 0);
    EXPECT_EQ(b.buf_size, MiB) << "the application's writes do not grow a sending ring";
    EXPECT_EQ(write(b, MiB, {1}), -2);
    EXPECT_EQ(instance_.bytes, 0u);

    struct Step {
        uint64_t need;
        uint64_t size_after;
    } steps[] = {
        {MiB, MiB},                 // already holds it
        {MiB + 1, 2 * MiB},         // half again, rounded up
        {2 * MiB, 2 * MiB},
        {5 * MiB, 7 * MiB},         // a quarter over need
        {7 * MiB, 7 * MiB},
        {100 * MiB, 8 * MiB},       // never past the maximum
    };
    for (const auto& s : steps) {
        ASSERT_EQ(qwtp_data_buf_reserve(&instance_, 7, &b, s.need), 0);
        EXPECT_EQ(b.buf_size, s.size_after) << s.need;
        EXPECT_EQ(instance_.bytes, s.size_after > MiB ? 8 * MiB : 0) << "reserved at the first growth " << s.need;
    }
    std::vector<uint8_t> out(MiB);
    ASSERT_EQ(qwtp_read_data_buf(&b, out.data(), 0, out.size()), static_cast<int64_t>(MiB));
    EXPECT_EQ(out, pattern(MiB, 2));
}

TEST_F(QwtpDataBuf, InstanceLimitRefusesTheSecondSessionsGrowth)
{
    qwtp_test::LogCapture log;
    instance_.limit = 200 * MiB;
    qwtp_data_buf& first = make(100 * MiB, 1000);
    qwtp_data_buf& second = make(100 * MiB, 5000);

    ASSERT_EQ(write(first, 1000 + MiB, {1}), 0);
    EXPECT_EQ(first.buf_size, 2 * MiB);

    ASSERT_EQ(write(second, 5000 + MiB - 1, {2}), 0) << "a refused growth is no error while the write fits";
    EXPECT_EQ(second.buf_size, MiB);
    EXPECT_EQ(second.grow_refused, 1);
    EXPECT_TRUE(log.contains("reach total buffer limit: global ["));
    EXPECT_EQ(write(second, 5000 + MiB, {3}), -2) << "beyond the small ring";
    EXPECT_EQ(instance_.bytes, 100 * MiB);

    // Once the first gives its bytes back, the next write grows the second.
    qwtp_data_buf_delete(&instance_, &first);
    ASSERT_EQ(write(second, 5000 + MiB, {3}), 0);
    EXPECT_EQ(second.buf_size, 2 * MiB);
    EXPECT_EQ(second.grow_refused, 0);
}

TEST_F(QwtpDataBuf, ProcessLimitRefusesGrowthToo)
{
    qwtp_test::LogCapture log;
    qwtp_g_buf_account.limit = 150 * MiB;
    qwtp_data_buf& b = make(200 * MiB, 0);
    ASSERT_EQ(write(b, MiB - 10, {1}), 0);
    EXPECT_EQ(b.buf_size, MiB);
    EXPECT_TRUE(log.contains("reach total buffer limit"));
}

TEST_F(QwtpDataBuf, AMaximumBelowTheFirstSizeNeverShrinksTheRingUnderHeldBytes)
{
    qwtp_data_buf& b = make(600000, 0);
    ASSERT_EQ(write(b, 0, pattern(600000, 1)), 0);
    EXPECT_EQ(b.buf_size, MiB);
    std::vector<uint8_t> out(600000);
    EXPECT_EQ(qwtp_read_data_buf(&b, out.data(), 0, out.size()), 600000);
    EXPECT_EQ(out, pattern(600000, 1));
}

TEST_F(QwtpDataBuf, ReadableSeqFollowsOnlyContiguousWrites)
{
    qwtp_data_buf& b = make(100 * MiB, 100);
    ASSERT_EQ(write(b, 200, pattern(50, 1)), 0);
    EXPECT_EQ(b.readable_seq, 100u) << "a write beyond readable_seq leaves it";
    EXPECT_EQ(b.write_head_seq, 250u);
    ASSERT_EQ(write(b, 100, pattern(100, 2)), 0);
    EXPECT_EQ(b.readable_seq, 200u) << "a write at readable_seq moves it to its end";
    EXPECT_EQ(b.write_head_seq, 250u);
    EXPECT_EQ(write(b, 99, {1}), -1);
    EXPECT_EQ(qwtp_write_data_buf(&instance_, 0, 7, &b, nullptr, 100, 100 * MiB + 1), -4);
}

TEST_F(QwtpDataBuf, ReadAndReleaseBounds)
{
    qwtp_data_buf& b = make(100 * MiB, 1000);
    ASSERT_EQ(write(b, 1000, pattern(10, 4)), 0);
    std::vector<uint8_t> out(64);
    struct Case {
        uint64_t seq;
        uint64_t length;
        int64_t expected;
    } cases[] = {
        {999, 1, -1}, {1010, 1, -2}, {1011, 1, -2}, {1000, 64, 10}, {1004, 3, 3}, {1000, 100 * MiB + 1, -4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qwtp_read_data_buf(&b, out.data(), c.seq, c.length), c.expected) << c.seq << "/" << c.length;
    }
    EXPECT_EQ(qwtp_free_data_buf(&b, 1000), -1) << "releasing up to head_seq itself";
    EXPECT_EQ(qwtp_free_data_buf(&b, 1011), -2);
    EXPECT_EQ(qwtp_free_data_buf(&b, 1004), 0);
    EXPECT_EQ(b.head_seq, 1004u);
    EXPECT_EQ(qwtp_read_data_buf(&b, out.data(), 1003, 1), -1);
    EXPECT_EQ(qwtp_free_data_buf(&b, 1010), 0);
    EXPECT_EQ(qwtp_read_data_buf(&b, out.data(), 1010, 1), -2) << "nothing left to read";
}

TEST_F(QwtpDataBuf, BytesCrossingTheRingEndReadBackExactly)
{
    qwtp_data_buf& b = make(MiB, 0, QWTP_DATA_BUF_KIND_SEND);
    uint64_t seq = 0;
    std::vector<uint8_t> out(300000);
    for (int round = 0; round < 10; round++) {
        const auto bytes = pattern(300000, static_cast<uint8_t>(round));
        ASSERT_EQ(write(b, seq, bytes), 0);
        ASSERT_EQ(qwtp_read_data_buf(&b, out.data(), seq, out.size()), 300000);
        ASSERT_EQ(out, bytes) << round;
        seq += bytes.size();
        ASSERT_EQ(qwtp_free_data_buf(&b, seq), 0);
    }
    EXPECT_EQ(b.buf_size, MiB);
}

TEST_F(QwtpDataBuf, AnIdleGrownBufferShrinksAfterTenSecondsAndReturnsItsBytes)
{
    qwtp_test::LogCapture log(true);
    const uint64_t globalBefore = qwtp_g_buf_account.bytes;
    qwtp_data_buf& b = make(100 * MiB, 0);
    const auto bytes = pattern(2 * MiB, 9);
    ASSERT_EQ(write(b, 0, bytes, 1000000), 0);
    ASSERT_EQ(b.buf_size, 3 * MiB);
    EXPECT_EQ(qwtp_g_buf_account.bytes, globalBefore + 100 * MiB);

    qwtp_check_shrink_buf(&instance_, 20000000, 7, &b);
    EXPECT_EQ(b.buf_size, 3 * MiB) << "more than 1 MiB still held";
    ASSERT_EQ(qwtp_free_data_buf(&b, MiB + 5), 0);
    qwtp_check_shrink_buf(&instance_, 1000000 + 9999999, 7, &b);
    EXPECT_EQ(b.buf_size, 3 * MiB) << "not yet idle for 10 seconds";
    qwtp_check_shrink_buf(&instance_, 1000000 + 10000000, 7, &b);
    EXPECT_EQ(b.buf_size, MiB);
    EXPECT_EQ(instance_.bytes, 0u);
    EXPECT_EQ(qwtp_g_buf_account.bytes, globalBefore);
    EXPECT_TRUE(log.contains("dec: instance->data_buf_limit_bytes = 0, session->id = 7"));

    std::vector<uint8_t> out(MiB - 5);
    ASSERT_EQ(qwtp_read_data_buf(&b, out.data(), MiB + 5, out.size()), static_cast<int64_t>(out.size()));
    EXPECT_TRUE(std::equal(out.begin(), out.end(), bytes.begin() + MiB + 5));
}

}  // namespace
