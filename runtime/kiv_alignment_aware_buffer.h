#pragma once

#include <sys/time.h>

#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <unordered_map>

namespace _kiv::_rt {

// The payload memory of one data chunk: pointer, capacity, data length, how it was allocated
// (malloc type 0 plain, 1 to 3 aligned kinds) and whether this record gives it back.
class KivAlignmentAwareBuffer {
public:
    static constexpr const char* CLAZZ = "_kiv::_rt::KivAlignmentAwareBuffer";

    static bool isAlignedMemoryAllocation(int mallocType);
    // Every type comes from the process heap; aligned kinds start on a page boundary.
    static void* s_malloc(int mallocType, size_t alignment, size_t size);
    static void s_free(int mallocType, void* p, size_t length);
    static void printMallocStatistics();

    KivAlignmentAwareBuffer() = default;
    KivAlignmentAwareBuffer(const KivAlignmentAwareBuffer&) = delete;
    KivAlignmentAwareBuffer& operator=(const KivAlignmentAwareBuffer&) = delete;
    virtual ~KivAlignmentAwareBuffer();

    // A plain buffer; a buffer recorded before is not released (callers use an empty record).
    void setup(void* p, size_t length, bool acquired, bool owned);
    // An aligned buffer (type 1 to 3); the buffer recorded before is released first.
    void setup(int mallocType, bool cache, void* p, size_t capacity, size_t dataLength, bool acquired, bool owned);

    int getMallocType() const { return mallocType_; }
    bool isAligned() const { return isAlignedMemoryAllocation(mallocType_); }
    bool getMallocCache() const { return cache_; }
    void* getBufferPtr() const { return buffer_; }
    size_t getBufferLength() const { return capacity_; }
    size_t getDataLength() const { return dataLength_; }
    // Hands the buffer over; this record no longer releases it.
    void* takeBufferPtr();

private:
    void _release();

    int32_t mallocType_ = 0;
    bool cache_ = false;
    bool acquired_ = false;
    bool owned_ = false;
    void* buffer_ = nullptr;
    size_t capacity_ = 0;
    size_t dataLength_ = 0;
};

// Keeps released aligned buffers for a short time so that an allocation of the same type and
// length can take one back instead of going to the heap. It takes back only what it handed out,
// with the type and length it was asked for: any other buffer would be handed out later as one
// of that length.
class KivAlignmentAwareBufferCache {
public:
    static constexpr const char* CLAZZ = "_kiv::_rt::KivAlignmentAwareBufferCache";
    // An entry older than this many microseconds is not handed out again.
    static constexpr int64_t REUSE_WINDOW_USEC_ = 124999;
    static constexpr size_t MAX_CACHED_BYTES_ = 0x40000000;
    static constexpr size_t MAX_CACHED_ENTRIES_ = 128;

    using Clock = int (*)(struct timeval*);

    // The process-wide instance.
    static void* s_malloc(int mallocType, size_t alignment, size_t size);
    static void s_free(int mallocType, void* p, size_t length);
    static void s_flush(int mallocType);

    // maxCachedBytes: with MAX_CACHED_ENTRIES_ entries and this many bytes kept, a returned
    // buffer is freed at once.
    explicit KivAlignmentAwareBufferCache(size_t maxCachedBytes = MAX_CACHED_BYTES_)
        : maxCachedBytes_(maxCachedBytes) {}
    KivAlignmentAwareBufferCache(const KivAlignmentAwareBufferCache&) = delete;
    KivAlignmentAwareBufferCache& operator=(const KivAlignmentAwareBufferCache&) = delete;
    virtual ~KivAlignmentAwareBufferCache();

    void* _malloc(int mallocType, size_t alignment, size_t size);
    // A buffer this cache did not hand out is refused: never kept, and never freed, since its
    // memory is not known to be the heap's (or is freed already). One handed out with another
    // type or length is freed without being kept.
    void _free(int mallocType, void* p, size_t length);
    void flush(int mallocType);
    void bind(void* owner);

    size_t getNumberOfEntries() const;
    size_t getCachedBytes() const;
    // Where the ages and durations come from; gettimeofday unless replaced.
    void _setClock(Clock clock);

    struct Outcome {
        uint64_t count = 0;
        uint64_t totalUsec = 0;
        int64_t minUsec = -1;
        int64_t maxUsec = -1;
    };
    struct Statistics {
        Outcome hit;
        uint64_t hitBytes = 0;
        uint64_t hitAgesUsec = 0;
        Outcome unmatched;
        Outcome expired;
        uint64_t expiredAgesUsec = 0;
        Outcome cachedIn;
        size_t maxCachedBytes = 0;
        Outcome uncached;
        Outcome emptyMalloc;
        // Buffers given back that were not handed out as given back.
        uint64_t refused = 0;
    };
    Statistics getStatistics() const;
    // The process-wide instance's.
    static Statistics s_getStatistics();

private:
    struct Entry {
        int mallocType;
        void* p;
        size_t length;
        struct timeval released;
    };

    struct Lent {
        int mallocType;
        size_t length;
    };

    struct timeval _now(int line) const;
    // Records p as handed out; a null p is not.
    void _lend(void* p, int mallocType, size_t length);
    // Whether p was handed out as given back; it is no longer recorded either way. A refused
    // buffer is freed when it was handed out (with another type or length).
    bool _takeBack(void* p, int mallocType, size_t length);
    static int64_t _elapsed(const struct timeval& from, const struct timeval& to);
    static void _account(Outcome& outcome, int64_t usec);
    void _dumpPerformanceProfile();
    void _drop(std::list<Entry>::iterator& it);

    mutable std::mutex mutex_;
    std::list<Entry> entries_;
    std::unordered_map<void*, Lent> lent_;
    const size_t maxCachedBytes_;
    size_t cachedBytes_ = 0;
    void* owner_ = nullptr;
    Statistics statistics_;
    Clock clock_ = nullptr;
};

}  // namespace _kiv::_rt
