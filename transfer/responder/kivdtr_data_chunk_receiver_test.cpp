#include "transfer/responder/kivdtr_data_chunk_receiver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "foundation/rt/exceptions.h"
#include "protocol/messages/filter/kivp_message_buffer_pool.h"

namespace {

using _kiv::driver::transfer::responder::KivdtrDataChunk;

void* heap(const char* text, size_t length) {
    void* p = std::malloc(length);
    std::memcpy(p, text, length);
    return p;
}

TEST(KivdtrDataChunkTest, TheChunkOwnsWhatItIsGivenUntilItHandsTheDataOver) {
    // One received message: data and digest point into it.
    auto* message = static_cast<char*>(heap("DDDDdd", 6));
    KivdtrDataChunk whole;
    whole.setBuffer(message, message, 4096, 4, 7, message + 4, 2);
    EXPECT_EQ(whole.getDataPtr(), message);
    EXPECT_EQ(whole.getDataOffset(), 4096u);
    EXPECT_EQ(whole.getDataSize(), 4u);
    EXPECT_EQ(whole.getHashPtr(), message + 4);
    EXPECT_EQ(whole.getHashAlgorithm(), 7);
    // A second message replaces (and frees) the first.
    auto* again = static_cast<char*>(heap("xy", 2));
    whole.setBuffer(again, again, 0, 2, 0, nullptr, 0);
    EXPECT_EQ(whole.getDataSize(), 2u);

    // Separate buffers; the data can be taken away.
    KivdtrDataChunk parts;
    void* data = heap("abc", 3);
    parts.setBuffers(data, 0, 3, 0, false, 0, 7, heap("hh", 2), 2);
    EXPECT_EQ(parts.getDataPtr(), data);
    EXPECT_EQ(std::memcmp(parts.getHashPtr(), "hh", 2), 0);
    std::unique_ptr<void, decltype(&std::free)> taken(parts.detachDataBuffer(), &std::free);
    EXPECT_EQ(taken.get(), data);
    EXPECT_EQ(parts.getDataPtr(), nullptr);

    // An aligned kind needs its capacity; nothing is taken then.
    KivdtrDataChunk aligned;
    std::unique_ptr<void, decltype(&std::free)> kept(heap("a", 1), &std::free);
    EXPECT_THROW(aligned.setBuffers(kept.get(), 0, 1, 1, false, 0, 0, nullptr, 0),
                 luzo::_rt::LuzoIllegalArgumentException);
}

// A received message block (its capacity known) goes back to the message buffers wiped once the
// chunk is done with it, so the next message reuses it and no file bytes stay in it.
TEST(KivdtrDataChunkTest, AReceiveBlockGoesBackToTheMessageBuffersWiped) {
    using _kiv::proto::msg::filter::KivpMessageBufferPool;
    KivpMessageBufferPool& pool = KivpMessageBufferPool::shared();
    pool._clear();
    size_t capacity = 0;
    auto* block = static_cast<unsigned char*>(pool.acquire(256 * 1024, &capacity));
    ASSERT_NE(block, nullptr);
    std::memset(block, 'F', capacity);
    {
        KivdtrDataChunk chunk;
        chunk.setBuffer(block, block + 64, 0, 4096, 0, nullptr, 0, capacity);
        EXPECT_EQ(pool._kept_blocks(), 0u);
    }
    ASSERT_EQ(pool._kept_blocks(), 1u);
    size_t again = 0;
    auto* reused = static_cast<unsigned char*>(pool.acquireKept(256 * 1024, &again));
    ASSERT_EQ(reused, block);
    for (size_t i = 0; i < again; ++i) {
        ASSERT_EQ(reused[i], 0) << i;
    }
    pool.release(reused, again);
    pool._clear();
}

}  // namespace
