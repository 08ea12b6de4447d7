#include "transfer/session/kivp_data_chunk_message_queue.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "protocol/messages/kivp_data_chunk_messages.h"
#include "testing/kivp_log_capture.h"
#include "testing/kivp_synthetic_clock.h"
#include "testing/transfer/session/kivd_transfer_session_test_support.h"

namespace {

namespace lr = ::luzo::_rt;
using ::_kiv::driver::transfer::session::initiator::KivpDataChunkMessageQueue;
using ::_kiv::proto::msg::KivpDataChunkMessage;
using ::_kiv::proto::msg::KivpMultipleDataChunkMessage;
using ::_kiv::proto::msg::KivpSingleDataChunkMessage;
using kiv_testing::KivdtiDataChunkDouble;
using kiv_testing::kivdtBytes;
using kiv_testing::kivdtThroughWire;

// "S<n>" for a single message, "M<slices>" for a bundle, oldest first; the queue is emptied.
std::vector<std::string> drain(KivpDataChunkMessageQueue& queue) {
    std::vector<std::string> forms;
    while (KivpDataChunkMessage* message = queue.poll()) {
        std::unique_ptr<KivpDataChunkMessage> owned(message);
        forms.push_back(message->isSingleDataChunk() ? "S" + std::to_string(message->getNumberOfDataChunkSlices())
                                                     : "M" + std::to_string(message->getNumberOfDataChunkSlices()));
    }
    return forms;
}

class KivpDataChunkMessageQueueTest : public ::testing::Test {
protected:
    void SetUp() override { queue.setCapacity(64 << 20); }

    // Each offer a microsecond later, so that no timed flush falls due unless a test moves time.
    bool offer(KivdtiDataChunkDouble& chunk, bool afterSignal = false) {
        clock.advance(1);
        return queue.offer(&chunk, afterSignal);
    }

    kiv_testing::KivpSyntheticClock clock;
    KivpDataChunkMessageQueue queue;
};

TEST_F(KivpDataChunkMessageQueueTest, NothingIsAcceptedBeforeTheCapacityIsSet) {
    KivpDataChunkMessageQueue fresh;
    KivdtiDataChunkDouble chunk(1, 0, "data");
    EXPECT_TRUE(fresh.isFull());
    EXPECT_FALSE(fresh.offer(&chunk, false));
    EXPECT_NE(chunk.data_, nullptr) << "a refused chunk keeps its buffer";
    EXPECT_THROW(fresh.offer(nullptr, false), lr::LuzoNullPointerException);
}

TEST_F(KivpDataChunkMessageQueueTest, LargeOrFlushingChunksTravelAlone) {
    struct Case {
        const char* name;
        uint32_t contentBlockSize;
        std::vector<size_t> sizes;
        std::vector<bool> flushes;
        std::vector<std::string> finished;
        bool buffered;
    };
    const std::vector<Case> cases = {
        {"above the slice payload limit", 1 << 20, {65381}, {false}, {"S1"}, false},
        {"at the slice payload limit", 1 << 20, {65380}, {false}, {}, true},
        {"half the content block size", 100000, {50000}, {false}, {"S1"}, false},
        {"just below half", 100000, {49999}, {false}, {}, true},
        {"asking for a flush", 1 << 20, {10}, {true}, {"S1"}, false},
        {"content block size 0", 0, {10, 10, 10}, {false, false, false}, {"S1", "S1", "S1"}, false},
        {"a bundle with room takes a flushing chunk and leaves", 1 << 20, {10, 10}, {false, true}, {"M2"}, false},
        {"a chunk too big for the bundle flushes it first", 100000, {40000, 40000, 30000},
         {false, false, false}, {"M2"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KivpDataChunkMessageQueue chunks;
        chunks.setCapacity(64 << 20);
        chunks.setMaximumSizeOfDataChunks(c.contentBlockSize);
        for (size_t i = 0; i < c.sizes.size(); ++i) {
            KivdtiDataChunkDouble chunk(1, i * 100000, c.sizes[i]);
            chunk.flush_ = c.flushes[i];
            clock.advance(1);
            ASSERT_TRUE(chunks.offer(&chunk, false));
            EXPECT_EQ(chunk.data_, nullptr) << "the buffer is taken over";
        }
        EXPECT_EQ(drain(chunks), c.finished);
        EXPECT_EQ(chunks.hasBuffered(), c.buffered);
        chunks.flushBuffered();
        EXPECT_EQ(drain(chunks).size(), c.buffered ? 1u : 0u);
        EXPECT_EQ(chunks.getByteTotal(), 0u);
    }
}

TEST_F(KivpDataChunkMessageQueueTest, ABundleThatReachesTheLimitLeaves) {
    // The lengths of a bundle of one and of two 900-byte chunks, from a queue without that limit.
    queue.setMaximumSizeOfDataChunks(1 << 20);
    KivdtiDataChunkDouble a(1, 0, 900), b(1, 900, 900);
    ASSERT_TRUE(offer(a));
    const uint64_t one = queue.getByteTotal();
    ASSERT_TRUE(offer(b));
    const uint64_t two = queue.getByteTotal();
    queue.abort();

    for (const uint64_t limit : {two, one + 900 - 1}) {
        SCOPED_TRACE(limit);
        KivpDataChunkMessageQueue chunks;
        chunks.setCapacity(1 << 20);
        chunks.setMaximumSizeOfDataChunks(static_cast<uint32_t>(limit));
        KivdtiDataChunkDouble c(1, 0, 900), d(1, 900, 900);
        clock.advance(1);
        ASSERT_TRUE(chunks.offer(&c, false));
        EXPECT_EQ(chunks.getByteTotal(), one);
        clock.advance(1);
        ASSERT_TRUE(chunks.offer(&d, false));
        // With room for the chunk's bytes the bundle takes it and, having reached the limit, leaves;
        // one byte less and the chunk no longer fits: the bundle of one leaves, the chunk starts anew.
        EXPECT_EQ(drain(chunks), limit == two ? std::vector<std::string> {"M2"} : std::vector<std::string> {"M1"});
        EXPECT_EQ(chunks.hasBuffered(), limit != two);
    }
}

TEST_F(KivpDataChunkMessageQueueTest, TimedFlushAQuarterSecondAfterTheLastFlush) {
    queue.setMaximumSizeOfDataChunks(1 << 20);
    KivdtiDataChunkDouble a(1, 0, 100), b(1, 100, 100), c(1, 200, 100), d(1, 300, 100);
    ASSERT_TRUE(offer(a));
    ASSERT_TRUE(offer(b));
    EXPECT_TRUE(queue.hasBuffered());
    clock.advance(249990);
    ASSERT_TRUE(offer(c));
    EXPECT_TRUE(queue.hasBuffered()) << "not yet a quarter second";
    clock.advance(10);
    ASSERT_TRUE(offer(d));
    EXPECT_FALSE(queue.hasBuffered());
    EXPECT_EQ(drain(queue), (std::vector<std::string> {"M4"}));

    // The flush restarted the quarter second; a bundle without further chunks waits.
    KivdtiDataChunkDouble e(2, 0, 100), f(2, 100, 100);
    ASSERT_TRUE(offer(e));
    ASSERT_TRUE(offer(f));
    clock.advance(1000000);
    EXPECT_TRUE(queue.hasBuffered());
    EXPECT_TRUE(drain(queue).empty());
}

TEST_F(KivpDataChunkMessageQueueTest, ChunkFieldsOnTheWire) {
    queue.setMaximumSizeOfDataChunks(1 << 20);
    KivdtiDataChunkDouble first(7, 4096, "first bytes");
    first.setDigest(3, std::string(16, 'd'));
    KivdtiDataChunkDouble last(7, 4107, "last");
    last.setFin(4111);
    last.setFileHash(3, "WHOLEFILEDIGEST!", 16);
    last.setOperation();
    ASSERT_TRUE(offer(first, true));
    ASSERT_TRUE(offer(last, false));
    queue.flushBuffered();
    KivpDataChunkMessage* message = queue.poll();
    EXPECT_TRUE(message->isAfterSignal()) << "the bundle takes the mark of the offer that created it";
    auto back = kivdtThroughWire<KivpMultipleDataChunkMessage>(message);
    back->resetIterator();
    back->next();
    EXPECT_EQ(back->getFileSequence(), 7u);
    EXPECT_EQ(back->getDataOffset(), 4096u);
    EXPECT_EQ(kivdtBytes(back->getDataPtr(), back->getDataLength()), "first bytes");
    EXPECT_EQ(back->getDigestAlgorithm(), 3);
    EXPECT_EQ(kivdtBytes(back->getDigestPtr(), back->getDigestLength()), std::string(16, 'd'));
    EXPECT_FALSE(back->hasFin());
    EXPECT_FALSE(back->hasExtraInfo());
    back->next();
    EXPECT_EQ(kivdtBytes(back->getDataPtr(), back->getDataLength()), "last");
    ASSERT_TRUE(back->hasFin());
    EXPECT_EQ(back->getFinFileSize(), 4111u);
    EXPECT_EQ(kivdtBytes(back->getFinDigestPtr(), back->getFinDigestLength()), "WHOLEFILEDIGEST!");
    EXPECT_TRUE(back->hasFileOperation());
}

TEST_F(KivpDataChunkMessageQueueTest, ExtraInfoTellsTheExpectedReceiveBuffer) {
    struct Case {
        const char* name;
        bool aligned;
        int mallocType;
        bool cache;
        uint32_t hole;
        bool extra;
        uint8_t flags;  // as read back, the body's own length bits included
    };
    const std::vector<Case> cases = {
        {"plain", false, 0, false, 0, false, 0},
        {"aligned type 1", true, 1, false, 0, true, 0x80 | 0x40},
        {"aligned type 2, cached", true, 2, true, 0, true, 0x80 | 0x40 | 0x20 | 0x01},
        {"aligned type 3", true, 3, false, 0, true, 0x80 | 0x40 | 0x10},
        {"sparse hole only", false, 0, false, 8192, true, 0x08},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KivdtiDataChunkDouble chunk(3, 0, "payload");
        chunk.flush_ = true;
        chunk.alignmentExpected_ = c.aligned;
        chunk.mallocTypeExpected_ = c.mallocType;
        chunk.mallocCacheExpected_ = c.cache;
        chunk.specificAlignment_ = c.aligned ? 4096 : 0;
        chunk.setSparseHole(c.hole);
        ASSERT_TRUE(offer(chunk));
        auto back = kivdtThroughWire<KivpSingleDataChunkMessage>(queue.poll());
        EXPECT_EQ(back->hasExtraInfo(), c.extra);
        for (uint8_t bit = 1; bit != 0; bit = static_cast<uint8_t>(bit << 1)) {
            EXPECT_EQ(back->hasExtraInfoFlags(bit), (c.flags & bit) != 0) << static_cast<int>(bit);
        }
        EXPECT_EQ(back->getExtraInfoSparseHoleLength(), c.hole);
    }
    KivdtiDataChunkDouble odd(3, 0, "payload");
    odd.flush_ = true;
    odd.alignmentExpected_ = true;
    odd.mallocTypeExpected_ = 4;
    EXPECT_THROW(offer(odd), lr::LuzoIllegalArgumentException);
}

TEST_F(KivpDataChunkMessageQueueTest, CapacityAndMemoryLimitation) {
    queue.setCapacity(300);
    queue.setMaximumSizeOfDataChunks(0);
    KivdtiDataChunkDouble a(1, 0, 200), b(1, 200, 200), c(1, 400, 200);
    ASSERT_TRUE(offer(a));
    ASSERT_TRUE(offer(b)) << "accepted while the bytes before it are below the capacity";
    EXPECT_TRUE(queue.isFull());
    EXPECT_FALSE(offer(c));
    std::unique_ptr<KivpDataChunkMessage> polled(queue.poll());
    EXPECT_FALSE(queue.isFull());

    struct Factor {
        bool bonding, encryption, compression, async;
        int factor;
    };
    for (const Factor& f : std::vector<Factor> {{false, false, false, false, 1},
                                                {true, false, false, false, 2},
                                                {false, true, true, false, 2},
                                                {false, false, false, true, 2},
                                                {true, true, true, true, 3}}) {
        KivpDataChunkMessageQueue fresh;
        kiv_testing::KivpLogCapture log;
        fresh.setupMaxBufferSizeLimit(f.bonding, f.encryption, f.compression, f.async);
        EXPECT_TRUE(log.contains("max_buffer_size_limit_factor[data_chunk_msg_queue] updated " +
                                 std::to_string(f.factor) + " "))
            << f.factor;
    }
}

TEST_F(KivpDataChunkMessageQueueTest, ABundleThatFillsTheQueueLeaves) {
    // A capacity below the content block size: the bundle reaches the capacity before its own
    // limit. Held back then, the queue would stay full with nothing for the sender to take.
    struct Case {
        uint64_t capacity;
        size_t offersUntilFull;
    };
    for (const Case& c : std::vector<Case> {{1, 1}, {1000, 10}, {5000, 50}}) {
        SCOPED_TRACE(c.capacity);
        KivpDataChunkMessageQueue chunks;
        chunks.setCapacity(c.capacity);
        chunks.setMaximumSizeOfDataChunks(1 << 20);
        std::vector<std::unique_ptr<KivdtiDataChunkDouble>> offered;
        while (!chunks.isFull()) {
            offered.push_back(std::make_unique<KivdtiDataChunkDouble>(1, offered.size() * 100, 100));
            clock.advance(1);
            ASSERT_TRUE(chunks.offer(offered.back().get(), false));
        }
        EXPECT_LE(offered.size(), c.offersUntilFull);
        EXPECT_FALSE(chunks.hasBuffered());
        const uint64_t slices = offered.size();
        KivdtiDataChunkDouble refused(1, 1 << 20, 100);
        EXPECT_FALSE(chunks.offer(&refused, false));
        std::unique_ptr<KivpDataChunkMessage> taken(chunks.poll());
        ASSERT_NE(taken, nullptr) << "the full queue holds a message the sender can take";
        EXPECT_EQ(taken->getNumberOfDataChunkSlices(), slices);
        EXPECT_FALSE(chunks.isFull());
        EXPECT_TRUE(chunks.offer(&refused, false));
    }
}

TEST_F(KivpDataChunkMessageQueueTest, AbortDeletesEverythingHeld) {
    queue.setMaximumSizeOfDataChunks(1 << 20);
    KivdtiDataChunkDouble big(1, 0, 70000), small(1, 70000, 10);
    ASSERT_TRUE(offer(big));
    ASSERT_TRUE(offer(small));
    EXPECT_GT(queue.getByteTotal(), 70000u);
    queue.abort();
    EXPECT_TRUE(queue.isEmpty());
    EXPECT_FALSE(queue.hasBuffered());
    EXPECT_EQ(queue.getByteTotal(), 0u);
}

}  // namespace
