#include "runtime/kiv_alignment_aware_buffer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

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
    // A buffer the cache hands out, of its own type and length.
    void* lent(int mallocType, size_t length) { return lent(cache_, mallocType, length); }
    static void* lent(KivAlignmentAwareBufferCache& cache, int mallocType, size_t length) {
        void* p = cache._malloc(mallocType, 0, length);
        EXPECT_NE(p, nullptr);
        return p;
    }
    KivAlignmentAwareBufferCache cache_;
};

TEST_F(CacheTest, PlainBuffersAreNeverCachedAlignedOnesAre) {
    cache_._free(0, lent(0, 64), 64);
    EXPECT_EQ(cache_.getNumberOfEntries(), 0u);
    EXPECT_EQ(cache_.getStatistics().uncached.count, 1u);

    cache_._free(-1, lent(-1, 64), 64);
    EXPECT_EQ(cache_.getNumberOfEntries(), 0u);

    cache_._free(1, lent(1, 64), 64);
    EXPECT_EQ(cache_.getNumberOfEntries(), 1u);
    EXPECT_EQ(cache_.getCachedBytes(), 64u);

    // A plain allocation never takes a cached buffer.
    void* plain = cache_._malloc(0, 0, 64);
    EXPECT_EQ(cache_.getNumberOfEntries(), 1u);
    std::free(plain);
}

// A buffer given back is handed out again as one of the length it was given back with: the
// cache keeps only what it handed out, as it handed it out, else a later user reads or writes
// past the end of a shorter block.
TEST_F(CacheTest, OnlyWhatTheCacheHandedOutIsKept) {
    struct Case {
        const char* name;
        int lentType;
        size_t lentLength;
        int returnedType;
        size_t returnedLength;
        bool kept;
    };
    const Case cases[] = {
        {"as handed out", 1, 4096, 1, 4096, true},
        {"longer than handed out", 1, 100, 1, 4096, false},
        {"shorter than handed out", 1, 4096, 1, 100, false},
        {"of another type", 2, 4096, 1, 4096, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KivAlignmentAwareBufferCache cache;
        cache._setClock(&fakeClock);
        void* p = lent(cache, c.lentType, c.lentLength);
        cache._free(c.returnedType, p, c.returnedLength);
        EXPECT_EQ(cache.getNumberOfEntries(), c.kept ? 1u : 0u);
        EXPECT_EQ(cache.getStatistics().refused, c.kept ? 0u : 1u);
        void* again = cache._malloc(c.returnedType, 0, c.returnedLength);
        EXPECT_EQ(cache.getStatistics().hit.count, c.kept ? 1u : 0u);
        cache._free(c.returnedType, again, c.returnedLength);
    }

    // Memory of its own, or a buffer given back twice, is neither kept nor freed.
    void* own = std::malloc(100);
    cache_._free(1, own, 4096);
    void* twice = lent(1, 4096);
    cache_._free(1, twice, 4096);
    cache_._free(1, twice, 4096);
    EXPECT_EQ(cache_.getNumberOfEntries(), 1u);
    EXPECT_EQ(cache_.getStatistics().refused, 2u);
    void* first = cache_._malloc(1, 0, 4096);
    void* second = cache_._malloc(1, 0, 4096);
    EXPECT_EQ(first, twice);
    EXPECT_NE(second, twice) << "handed out once only";
    std::free(first);
    std::free(second);
    std::free(own);
}

TEST_F(CacheTest, ReleasedBufferIsReusedWithinTheWindow) {
    void* p = lent(1, 4096);
    cache_._free(1, p, 4096);
    advance(124999);
    EXPECT_EQ(cache_._malloc(1, 4096, 4096), p);
    EXPECT_EQ(cache_.getNumberOfEntries(), 0u);
    EXPECT_EQ(cache_.getCachedBytes(), 0u);
    EXPECT_EQ(cache_.getStatistics().hit.count, 1u);
    std::free(p);
}

TEST_F(CacheTest, OtherTypeOrLengthFreesTheOldestAndAllocatesAnew) {
    void* first = lent(1, 4096);
    void* second = lent(1, 4096);
    cache_._free(1, first, 4096);
    cache_._free(1, second, 4096);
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
    void* old = lent(1, 512);
    void* fresh = lent(1, 512);
    cache_._free(1, old, 512);
    advance(100000);
    cache_._free(1, fresh, 512);
    advance(100000);  // the first is now 200 ms old, the second 100 ms
    EXPECT_EQ(cache_._malloc(1, 512, 512), fresh);
    EXPECT_EQ(cache_.getStatistics().expired.count, 1u);
    EXPECT_EQ(cache_.getNumberOfEntries(), 0u);
    std::free(fresh);

    cache_._free(3, lent(3, 512), 512);
    advance(200000);
    const uint64_t fromTheHeap = cache_.getStatistics().emptyMalloc.count;
    void* anew = cache_._malloc(3, 512, 512);
    ASSERT_NE(anew, nullptr);
    EXPECT_EQ(cache_.getNumberOfEntries(), 0u);
    EXPECT_EQ(cache_.getStatistics().emptyMalloc.count - fromTheHeap, 1u);
    std::free(anew);
}

TEST_F(CacheTest, StopsTakingBuffersOnlyWhenBothLargeAndLong) {
    // A cache that counts 127 pieces of 64 bytes as large, as its process's counts a gigabyte.
    KivAlignmentAwareBufferCache cache(127 * 64);
    cache._setClock(&fakeClock);
    std::vector<void*> buffers;
    for (int i = 0; i < 129; i++) {
        buffers.push_back(lent(cache, 1, i < 127 ? 64 : 1));
    }
    for (int i = 0; i < 127; i++) {
        cache._free(1, buffers[i], 64);
    }
    EXPECT_EQ(cache.getCachedBytes(), 127u * 64);
    cache._free(1, buffers[127], 1);  // 127 entries: still cached
    EXPECT_EQ(cache.getNumberOfEntries(), 128u);
    cache._free(1, buffers[128], 1);  // 128 entries and the bytes: freed at once
    EXPECT_EQ(cache.getNumberOfEntries(), 128u);
    EXPECT_EQ(cache.getStatistics().uncached.count, 1u);
}

TEST_F(CacheTest, ManySmallEntriesAreStillCached) {
    std::vector<void*> buffers;
    for (int i = 0; i < 200; i++) {
        buffers.push_back(lent(2, 8));
    }
    for (void* p : buffers) {
        cache_._free(2, p, 8);
    }
    EXPECT_EQ(cache_.getNumberOfEntries(), 200u);
    EXPECT_EQ(cache_.getCachedBytes(), 1600u);
}

TEST_F(CacheTest, FlushFreesExpiredAndOtherTypesAndKeepsFreshOnes) {
    void* expiring = lent(1, 10);
    void* other = lent(2, 20);
    void* fresh = lent(1, 30);
    cache_._free(1, expiring, 10);  // will be expired
    cache_._free(2, other, 20);     // other type
    advance(150000);
    cache_._free(1, fresh, 30);  // fresh
    advance(1000);
    cache_.flush(1);
    EXPECT_EQ(cache_.getNumberOfEntries(), 1u);
    EXPECT_EQ(cache_.getCachedBytes(), 30u);
}

// A buffer past the reuse window is never handed out again; kept until the next one of its
// kind was asked for, the buffers of a large file stayed for the rest of a run of small files.
TEST_F(CacheTest, ExpiredEntriesGoWhenAnotherBufferComesBack) {
    std::vector<void*> large;
    for (int i = 0; i < 3; i++) {
        large.push_back(lent(1, 1 << 20));
    }
    void* small = lent(2, 64);
    void* page = lent(1, 4096);
    void* last = lent(3, 512);
    for (void* p : large) {
        cache_._free(1, p, 1 << 20);
    }
    cache_._free(2, small, 64);
    advance(100000);
    cache_._free(1, page, 4096);  // 100 ms: the first four are still fresh
    EXPECT_EQ(cache_.getNumberOfEntries(), 5u);
    advance(100000);
    cache_._free(3, last, 512);  // 200 ms: those four are past the window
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
    bool done = false;
    acquired.setup(2, true, _kiv::_rt::KivSystem::tryToAcquirePayloadBuffer(64, &done, 2, 0, true), 64, 10, true,
                   true);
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
