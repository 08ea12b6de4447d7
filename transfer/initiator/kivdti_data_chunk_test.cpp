/*
 * Checks who releases a chunk's buffers: the chunk when it is destroyed, or the caller that took
 * them. The evidence comes from the counters of the shared buffer cache, compared as differences
 * because other code in the process may have moved them before.
 */
#include "transfer/initiator/kivdti_data_chunk.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "runtime/kiv_alignment_aware_buffer.h"
#include "runtime/kiv_system.h"
#include "testing/runtime/kiv_cached_payload_buffer.h"

namespace {

using ::_kiv::_rt::KivAlignmentAwareBufferCache;
using ::_kiv::driver::transfer::initiator::KivdtiDataChunk;

void* cachedBuffer(size_t size) { return kiv_testing::cachedPayloadBuffer(1, size); }

// A chunk gives its buffers back when it goes, unless the session took them; cached buffers go
// back to the cache, page-aligned, and the next chunk of that size takes one back.
TEST(KivdtiDataChunkTest, BuffersGoBackUnlessTaken) {
    // Starts from an empty cache, so the later hit has to come from the buffer this test gave
    // back.
    KivAlignmentAwareBufferCache::s_flush(0);
    const auto before = KivAlignmentAwareBufferCache::s_getStatistics();
    void* first = cachedBuffer(8192);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 4096, 0U) << "aligned kinds start on a page";
    {
        KivdtiDataChunk chunk;
        // Only 10 bytes are data, but the buffer is cached under its aligned size of 8192, which
        // is why the next request for 8192 bytes gets it.
        chunk.setData(first, 100, 10, 1, true, 8192);
        chunk.setHash(3, std::malloc(16), 16);
        EXPECT_EQ(chunk.getDataPtr(), first);
        EXPECT_EQ(chunk.getDataSize(), 10U);
        EXPECT_EQ(chunk.getDataOffset(), 100U);
        EXPECT_EQ(chunk.getDataSizeAligned(), 8192U);
        EXPECT_EQ(chunk.getHashSize(), 16U);
    }
    const auto released = KivAlignmentAwareBufferCache::s_getStatistics();
    EXPECT_EQ(released.cachedIn.count - before.cachedIn.count, 1U);
    void* again = cachedBuffer(8192);
    EXPECT_EQ(again, first) << "taken back from the cache";
    EXPECT_EQ(KivAlignmentAwareBufferCache::s_getStatistics().hit.count - before.hit.count, 1U);

    void* taken = nullptr;
    void* digest = std::malloc(8);
    {
        KivdtiDataChunk chunk;
        chunk.setData(again, 0, 8192, 1, true, 8192);
        chunk.setHash(3, digest, 8);
        taken = chunk.takeDataPtr();
        EXPECT_EQ(chunk.takeHashPtr(), digest);
        // Taking clears the chunk's pointer, so a second take yields null and the destructor has
        // nothing left to release.
        EXPECT_EQ(chunk.takeDataPtr(), nullptr);
    }
    EXPECT_EQ(KivAlignmentAwareBufferCache::s_getStatistics().cachedIn.count - released.cachedIn.count, 0U)
        << "a taken buffer is the taker's";
    ::_kiv::_rt::KivSystem::releasePayloadBuffer(taken, 1, 8192, true);
    std::free(digest);

    KivdtiDataChunk empty;
    empty.setData(nullptr, 42, 0, 0, false, 0);
    // The fin carries the file size itself, so a chunk without data can still end a file of 42
    // bytes.
    empty.setFin(42);
    EXPECT_EQ(empty.getDataPtr(), nullptr);
    EXPECT_EQ(empty.getFinFileSize(), 42U);
    EXPECT_FALSE(empty.getAlignmentExpected());
    // Setting malloc type 2 turns the expectation on, although setData was given false.
    empty.setMallocTypeExpected(2);
    EXPECT_TRUE(empty.getAlignmentExpected());
}

}  // namespace
