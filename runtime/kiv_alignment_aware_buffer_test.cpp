#include "runtime/kiv_alignment_aware_buffer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "foundation/rt/exceptions.h"
#include "runtime/kiv_system.h"

namespace {

using _kiv::_rt::KivAlignmentAwareBuffer;
using _kiv::_rt::KivAlignmentAwareBufferCache;

struct timeval fakeNow;

int fakeClock(struct timeval* tv) {
    *tv = fakeNow;
    return 0;
}

int failingClock(struct timeval*) { return -1; }

void advance(long usec) {
    fakeNow.tv_usec += usec;
    fakeNow.tv_sec += fakeNow.tv_usec / 1000000;
    fakeNow.tv_usec %= 1000000;
}

class CacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        fakeNow.tv_sec = 1000;
        fakeNow.tv_usec = 0;
        cache_._setClock(&fakeClock);
    }
    KivAlignmentAwareBufferCache cache_;
};

TEST_F(CacheTest, PlainBuffersAreNeverCachedAlignedOnesAre) {
    cache_._free(0, std::malloc(64), 64);
    EXPECT_EQ(cache_.getNumberOfEntries(), 0u);
    EXPECT_EQ(cache_.getStatistics().uncached.count, 1u);

    cache_._free(-1, std::malloc(64), 64);
    EXPECT_EQ(cache_.getNumberOfEntries(), 0u);

    cache_._free(1, std::malloc(64), 64);
    EXPECT_EQ(cache_.getNumberOfEntries(), 1u);
    EXPECT_EQ(cache_.getCachedBytes(), 64u);

    // A plain allocation never takes a cached buffer.
    void* plain = cache_._malloc(0, 0, 64);
    EXPECT_EQ(cache_.getNumberOfEntries(), 1u);
    std::free(plain);
}

TEST_F(CacheTest, ReleasedBufferIsReusedWithinTheWindow) {
    void* p = std::malloc(4096);
    cache_._free(1, p, 4096);
    advance(124999);
    EXPECT_EQ(cache_._malloc(1, 4096, 4096), p);
    EXPECT_EQ(cache_.getNumberOfEntries(), 0u);
    EXPECT_EQ(cache_.getCachedBytes(), 0u);
    EXPECT_EQ(cache_.getStatistics().hit.count, 1u);
    std::free(p);
}

TEST_F(CacheTest, OtherTypeOrLengthFreesTheOldestAndAllocatesAnew) {
    cache_._free(1, std::malloc(4096), 4096);
    cache_._free(1, std::malloc(4096), 4096);
    void* q = cache_._malloc(2, 4096, 4096);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(cache_.getNumberOfEntries(), 1u);
    EXPECT_EQ(cache_.getStatistics().unmatched.count, 1u);
    std::free(q);

    void* r = cache_._malloc(1, 4096, 100);
    EXPECT_EQ(cache_.getNumberOfEntries(), 0u);
    std::free(r);
}

TEST_F(CacheTest, ExpiredEntriesAreFreedAndTheSearchGoesOn) {
    cache_._free(1, std::malloc(512), 512);
    advance(100000);
    void* fresh = std::malloc(512);
    cache_._free(1, fresh, 512);
    advance(100000);  // the first is now 200 ms old, the second 100 ms
    EXPECT_EQ(cache_._malloc(1, 512, 512), fresh);
    EXPECT_EQ(cache_.getStatistics().expired.count, 1u);
    EXPECT_EQ(cache_.getNumberOfEntries(), 0u);
    std::free(fresh);

    cache_._free(3, std::malloc(512), 512);
    advance(200000);
    void* anew = cache_._malloc(3, 512, 512);
    ASSERT_NE(anew, nullptr);
    EXPECT_EQ(cache_.getNumberOfEntries(), 0u);
    EXPECT_EQ(cache_.getStatistics().emptyMalloc.count, 1u);
    std::free(anew);
}

TEST_F(CacheTest, StopsTakingBuffersOnlyWhenBothLargeAndLong) {
    // Lengths are only counted, so one real byte stands for a large buffer.
    const size_t big = KivAlignmentAwareBufferCache::MAX_CACHED_BYTES_ / 127 + 1;
    for (int i = 0; i < 127; i++) {
        cache_._free(1, std::malloc(1), big);
    }
    EXPECT_GE(cache_.getCachedBytes(), KivAlignmentAwareBufferCache::MAX_CACHED_BYTES_);
    cache_._free(1, std::malloc(1), 1);  // 127 entries: still cached
    EXPECT_EQ(cache_.getNumberOfEntries(), 128u);
    cache_._free(1, std::malloc(1), 1);  // 128 entries and 1 GiB: freed at once
    EXPECT_EQ(cache_.getNumberOfEntries(), 128u);
    EXPECT_EQ(cache_.getStatistics().uncached.count, 1u);
}

TEST_F(CacheTest, ManySmallEntriesAreStillCached) {
    for (int i = 0; i < 200; i++) {
        cache_._free(2, std::malloc(8), 8);
    }
    EXPECT_EQ(cache_.getNumberOfEntries(), 200u);
    EXPECT_EQ(cache_.getCachedBytes(), 1600u);
}

TEST_F(CacheTest, FlushFreesExpiredAndOtherTypesAndKeepsFreshOnes) {
    cache_._free(1, std::malloc(10), 10);  // will be expired
    cache_._free(2, std::malloc(20), 20);  // other type
    advance(150000);
    cache_._free(1, std::malloc(30), 30);  // fresh
    advance(1000);
    cache_.flush(1);
    EXPECT_EQ(cache_.getNumberOfEntries(), 1u);
    EXPECT_EQ(cache_.getCachedBytes(), 30u);
}

// A buffer past the reuse window is never handed out again; kept until the next one of its
// kind was asked for, the buffers of a large file stayed for the rest of a run of small files.
TEST_F(CacheTest, ExpiredEntriesGoWhenAnotherBufferComesBack) {
    for (int i = 0; i < 3; i++) {
        cache_._free(1, std::malloc(1 << 20), 1 << 20);
    }
    cache_._free(2, std::malloc(64), 64);
    advance(100000);
    cache_._free(1, std::malloc(4096), 4096);  // 100 ms: the first four are still fresh
    EXPECT_EQ(cache_.getNumberOfEntries(), 5u);
    advance(100000);
    cache_._free(3, std::malloc(512), 512);  // 200 ms: those four are past the window
    EXPECT_EQ(cache_.getNumberOfEntries(), 2u);
    EXPECT_EQ(cache_.getCachedBytes(), 4096u + 512u);
}

TEST_F(CacheTest, NullBufferIsNotKept) {
    cache_._free(1, nullptr, 64);
    EXPECT_EQ(cache_.getNumberOfEntries(), 0u);
}

TEST_F(CacheTest, FailingClockRaisesAndReleasesTheLock) {
    cache_._setClock(&failingClock);
    EXPECT_THROW(cache_._malloc(1, 0, 16), luzo::_rt::LuzoStdException);
    cache_._setClock(&fakeClock);
    void* p = cache_._malloc(1, 0, 16);  // would dead-lock if the lock were held
    std::free(p);
}

TEST(AlignedBufferRecord, ReleasesOnlyOwnedBuffersAndTakeStopsIt) {
    KivAlignmentAwareBuffer none;
    EXPECT_EQ(none.getBufferPtr(), nullptr);
    EXPECT_EQ(none.getMallocType(), 0);

    char stackBytes[8];
    {
        KivAlignmentAwareBuffer notOwned;
        notOwned.setup(stackBytes, sizeof(stackBytes), false, false);
        EXPECT_EQ(notOwned.getBufferLength(), sizeof(stackBytes));
        EXPECT_EQ(notOwned.getDataLength(), sizeof(stackBytes));
        EXPECT_FALSE(notOwned.isAligned());
    }  // freeing a stack buffer would crash under the sanitizers

    void* heap = std::malloc(32);
    {
        KivAlignmentAwareBuffer owned;
        owned.setup(heap, 32, false, true);
        EXPECT_EQ(owned.takeBufferPtr(), heap);
        EXPECT_EQ(owned.getBufferPtr(), nullptr);
    }
    std::free(heap);

    // An owned, acquired buffer goes back through the payload functions (the heap in a client).
    _kiv::_rt::KivSystem::init();
    KivAlignmentAwareBuffer acquired;
    acquired.setup(2, true, std::malloc(64), 64, 10, true, true);
    EXPECT_TRUE(acquired.isAligned());
    EXPECT_TRUE(acquired.getMallocCache());
    EXPECT_EQ(acquired.getBufferLength(), 64u);
    EXPECT_EQ(acquired.getDataLength(), 10u);
    // The typed set-up releases the buffer it held before.
    acquired.setup(1, false, std::malloc(16), 16, 16, false, true);
    EXPECT_EQ(acquired.getMallocType(), 1);
}

TEST(AlignedBufferRecord, TypedSetupRefusesInvalidTypes) {
    KivAlignmentAwareBuffer record;
    for (int type : {0, 4, -1}) {
        EXPECT_THROW(record.setup(type, false, nullptr, 0, 0, false, false), luzo::_rt::LuzoIllegalArgumentException)
            << type;
    }
    EXPECT_TRUE(KivAlignmentAwareBuffer::isAlignedMemoryAllocation(3));
    EXPECT_FALSE(KivAlignmentAwareBuffer::isAlignedMemoryAllocation(0));
}

}  // namespace
