#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "protocol/messages/filter/kivp_message_receive_block.h"
#include "testing/kivp_memory_filter.h"

namespace {

using _kiv::proto::msg::filter::KivpMessageReceiveBlock;
using Bytes = std::vector<uint8_t>;
constexpr size_t STEP = KivpMessageReceiveBlock::STEP_;

// Hands out heap blocks and records each one's size, so that the bytes a block holds at any
// moment can be compared with the bytes it has received.
struct Heap {
    static std::vector<size_t> sizes;
    static bool refuse;
    static void* allocate(size_t size) {
        if (refuse) {
            return nullptr;
        }
        sizes.push_back(size);
        return std::malloc(size);
    }
    static size_t taken() {
        size_t all = 0;
        for (size_t size : sizes) {
            all += size;
        }
        return all;
    }
};
std::vector<size_t> Heap::sizes;
bool Heap::refuse = false;

Bytes pattern(size_t n) {
    Bytes bytes(n);
    for (size_t i = 0; i < n; ++i) {
        bytes[i] = static_cast<uint8_t>(i * 31 + i / 251);
    }
    return bytes;
}

class KivpMessageReceiveBlockTest : public ::testing::Test {
protected:
    void SetUp() override {
        Heap::sizes.clear();
        Heap::refuse = false;
    }
};

TEST_F(KivpMessageReceiveBlockTest, BytesArriveWholeInOneBufferWhateverTheirSize) {
    struct Case {
        size_t declared;
        std::vector<size_t> reads;  // the lengths the owner asks for, in order
        size_t allocations;
    };
    const Case cases[] = {
        {1, {1}, 1},
        {100, {16, 84}, 1},
        {STEP, {STEP}, 1},
        // Beyond one step: the pieces, then the buffer they are joined into.
        {STEP + 1, {STEP + 1}, 3},
        {3 * STEP + 5, {128, 3 * STEP - 123}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.declared);
        Heap::sizes.clear();
        const Bytes bytes = pattern(c.declared);
        kiv_testing::KivpMemoryFilter in;
        in.feed(bytes);
        KivpMessageReceiveBlock block("test", c.declared, &Heap::allocate);
        for (size_t length : c.reads) {
            EXPECT_EQ(block.receive(in.filter.get(), length), length);
        }
        EXPECT_EQ(block.getReceived(), c.declared);
        std::unique_ptr<uint8_t, decltype(&std::free)> whole(static_cast<uint8_t*>(block.take()), &std::free);
        ASSERT_NE(whole, nullptr);
        EXPECT_EQ(Bytes(whole.get(), whole.get() + c.declared), bytes);
        EXPECT_EQ(Heap::sizes.size(), c.allocations);
        // No piece is larger than a step, and the first is no larger than what was declared.
        EXPECT_EQ(Heap::sizes.front(), std::min(c.declared, STEP));
        EXPECT_EQ(block.take(), nullptr);
    }
}

// A message stage: it holds every byte it serves before the first is read.
class HoldingStage : public kiv_testing::KivpMemoryStage {
public:
    HoldingStage() : KivpMemoryStage(Kind::DECRYPTION) {}
    uint64_t _get_deliverable() const noexcept override { return input.size() - position; }
};

TEST_F(KivpMessageReceiveBlockTest, BytesAStageAlreadyHoldsAreTakenInOnePiece) {
    const size_t declared = 3 * STEP + 5;
    const Bytes bytes = pattern(declared);
    auto* stage = new HoldingStage();
    std::unique_ptr<_kiv::proto::msg::filter::KivpMessageIOFilter> filter(
        _kiv::proto::msg::filter::KivpMessageIOFilter::createStageIOFilter(stage));
    stage->input = bytes;
    KivpMessageReceiveBlock block("test", declared, &Heap::allocate);
    EXPECT_EQ(block.receive(filter.get(), 100), 100U);
    EXPECT_EQ(block.receive(filter.get(), declared - 100), declared - 100);
    std::unique_ptr<uint8_t, decltype(&std::free)> whole(static_cast<uint8_t*>(block.take()), &std::free);
    EXPECT_EQ(Heap::sizes, std::vector<size_t>{declared});
    EXPECT_EQ(Bytes(whole.get(), whole.get() + declared), bytes);
}

TEST_F(KivpMessageReceiveBlockTest, AShortStreamHoldsNoMoreThanOneStepBeyondWhatCame) {
    const size_t declared = 0xFFFFFFF0U;
    for (size_t arrived : {size_t{0}, size_t{10}, STEP, STEP + 1, 5 * STEP + 17}) {
        SCOPED_TRACE(arrived);
        Heap::sizes.clear();
        kiv_testing::KivpMemoryFilter in;
        in.feed(pattern(arrived));
        {
            KivpMessageReceiveBlock block("test", declared, &Heap::allocate);
            EXPECT_EQ(block.receive(in.filter.get(), declared - 100), arrived);
            EXPECT_EQ(block.getReceived(), arrived);
            EXPECT_LE(Heap::taken(), arrived + STEP);
        }
        // Whatever came is released with the block (the leak check would tell).
    }
}

TEST_F(KivpMessageReceiveBlockTest, RefusalsComeAtOnce) {
    kiv_testing::KivpMemoryFilter in;
    in.feed(pattern(10));
    {
        Heap::refuse = true;
        KivpMessageReceiveBlock block("test", 10, &Heap::allocate);
        EXPECT_THROW(block.receive(in.filter.get(), 10), luzo::_rt::LuzoStdException);
        EXPECT_EQ(in.stage->position, 0U);
    }
    {
        // More than declared is a caller's fault, not a reason to allocate.
        Heap::refuse = false;
        KivpMessageReceiveBlock block("test", 10, &Heap::allocate);
        EXPECT_THROW(block.receive(in.filter.get(), 11), luzo::_rt::LuzoIllegalArgumentException);
        EXPECT_TRUE(Heap::sizes.empty());
    }
}

}  // namespace
