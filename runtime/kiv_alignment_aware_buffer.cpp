/*
 * Hands out memory buffers, page-aligned for types 1 to 3, and keeps returned ones for a limited
 * time for reuse. One class is the record of a single buffer and gives it back to KivSystem or to
 * free(), depending on its flags. The other is a cache: _malloc() reuses or allocates a buffer and
 * notes it as lent, and _free() accepts only buffers so noted, then keeps or frees them. One mutex
 * guards the cache state; helpers such as _lend(), _takeBack() and _drop() run with it held and
 * must not lock it again.
 */
#include "runtime/kiv_alignment_aware_buffer.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <new>
#include <sstream>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "runtime/kiv_system.h"

namespace _kiv::_rt {

using ::luzo::_rt::LuzoException;
using ::luzo::_rt::LuzoIllegalArgumentException;
using ::luzo::_rt::LuzoIllegalStateException;
using ::luzo::_rt::LuzoStdException;

namespace {
// The instance behind the static s_ functions. A buffer taken through them has to come back
// through them, as an instance knows only the buffers it lent itself.
KivAlignmentAwareBufferCache _CACHE;
}

// ---- KivAlignmentAwareBuffer: static allocation ----

bool KivAlignmentAwareBuffer::isAlignedMemoryAllocation(int mallocType) { return mallocType >= 1 && mallocType <= 3; }

// Returns null on failure and does not throw. With 4096-byte pages, an alignment of 512 gives a
// boundary of 4096 and 8192 gives 8192, while 12288 is no power of two and falls back to 4096.
void* KivAlignmentAwareBuffer::s_malloc(int mallocType, size_t alignment, size_t size) {
    _LUZOLogTrace(CLAZZ, 0, __LINE__, "s_malloc %zu[alignment %zu, type %d] ...", size, alignment, mallocType);
    void* p = nullptr;
    if (isAlignedMemoryAllocation(mallocType)) {
        // Aligned kinds start on a page (or the larger alignment asked for) and are freed with free().
        const long page = ::sysconf(_SC_PAGESIZE);
        // sysconf() returns -1 on failure, which must not be cast to size_t and used as a
        // boundary.
        size_t boundary = page > 0 ? static_cast<size_t>(page) : 4096;
        if (alignment > boundary && (alignment & (alignment - 1)) == 0) {
            boundary = alignment;
        }
        // For size 0 posix_memalign() may yield null, which would look like a failure, so one byte
        // is asked for. Errors come back as the return value, and p is then reset because its
        // content cannot be relied on.
        if (::posix_memalign(&p, boundary, size == 0 ? 1 : size) != 0) {
            p = nullptr;
        }
    } else {
        p = std::malloc(size);
    }
    _LUZOLogTrace(CLAZZ, 0, __LINE__, "s_malloc done (%p).", p);
    return p;
}

// The type and length serve the trace only, since free() takes memory from malloc() and
// posix_memalign() alike.
void KivAlignmentAwareBuffer::s_free(int mallocType, void* p, size_t length) {
    if (p == nullptr) {
        return;
    }
    _LUZOLogTrace(CLAZZ, 0, __LINE__, "s_free %p[len %zu, type %d] ...", p, length, mallocType);
    std::free(p);
    _LUZOLogTrace(CLAZZ, 0, __LINE__, "s_free done.");
}

void KivAlignmentAwareBuffer::printMallocStatistics() {
    const size_t zero = 0;
    const double average = 0.0;
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "[aligned_malloc statistics (per process)]");
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "!!The following results are not synchronized!!");
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "posix_memalgin %zu bytes %zu times %f bytes in average", zero, zero, average);
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "malloc_align_h %zu bytes %zu times %f bytes in average", zero, zero, average);
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "malloc_align_f %zu bytes %zu times %f bytes in average", zero, zero, average);
}

// ---- KivAlignmentAwareBuffer: the record ----

KivAlignmentAwareBuffer::~KivAlignmentAwareBuffer() {
    // A destructor is noexcept by default, so an exception leaving it would end the process.
    // _release() throws for an acquired buffer whose type is outside 0 to 3.
    try {
        _release();
    } catch (const LuzoException& e) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "%s", e.what());
    } catch (const std::exception& e) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Unexpected std::exception was caught.%s", e.what());
    } catch (...) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Unexpected something as exception was caught.");
    }
    buffer_ = nullptr;
    mallocType_ = 0;
    cache_ = acquired_ = owned_ = false;
    capacity_ = dataLength_ = 0;
}

void KivAlignmentAwareBuffer::setup(void* p, size_t length, bool acquired, bool owned) {
    mallocType_ = 0;
    cache_ = false;
    acquired_ = acquired;
    owned_ = owned;
    buffer_ = p;
    capacity_ = length;
    dataLength_ = length;
}

void KivAlignmentAwareBuffer::setup(int mallocType, bool cache, void* p, size_t capacity, size_t dataLength,
                                    bool acquired, bool owned) {
    // Checked before anything changes, so a rejected call leaves the record and its buffer as they
    // were.
    if (!isAlignedMemoryAllocation(mallocType)) {
        throw LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    // Has to run while the fields still describe the old buffer, because type, capacity and flags
    // decide how it is given back.
    _release();
    mallocType_ = mallocType;
    cache_ = cache;
    acquired_ = acquired;
    owned_ = owned;
    buffer_ = p;
    capacity_ = capacity;
    dataLength_ = dataLength;
}

// Passes the duty to release the buffer to the caller: with buffer_ null, _release() has nothing
// to give back. The other fields keep their values.
void* KivAlignmentAwareBuffer::takeBufferPtr() {
    void* p = buffer_;
    buffer_ = nullptr;
    return p;
}

// A buffer that is not owned is left alone, and buffer_ keeps pointing to it.
void KivAlignmentAwareBuffer::_release() {
    if (buffer_ == nullptr || !owned_) {
        return;
    }
    void* p = buffer_;
    if (acquired_) {
        if (isAlignedMemoryAllocation(mallocType_)) {
            // Cleared before the call, so that an exception from it cannot lead to a second
            // release of the same pointer.
            buffer_ = nullptr;
            KivSystem::releasePayloadBuffer(p, mallocType_, capacity_, cache_);
        } else if (mallocType_ == 0) {
            buffer_ = nullptr;
            KivSystem::releasePayloadBuffer(p, 0, 0, false);
        } else {
            throw LuzoIllegalStateException(CLAZZ, __LINE__);
        }
    } else {
        buffer_ = nullptr;
        std::free(p);
    }
}

// ---- KivAlignmentAwareBufferCache ----

void* KivAlignmentAwareBufferCache::s_malloc(int mallocType, size_t alignment, size_t size) {
    return _CACHE._malloc(mallocType, alignment, size);
}

void KivAlignmentAwareBufferCache::s_free(int mallocType, void* p, size_t length) { _CACHE._free(mallocType, p, length); }

void KivAlignmentAwareBufferCache::s_flush(int mallocType) { _CACHE.flush(mallocType); }

KivAlignmentAwareBufferCache::Statistics KivAlignmentAwareBufferCache::s_getStatistics() {
    return _CACHE.getStatistics();
}

// Frees the kept entries only; buffers still lent out stay with their holders.
KivAlignmentAwareBufferCache::~KivAlignmentAwareBufferCache() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (owner_ == nullptr) {
        KivAlignmentAwareBuffer::printMallocStatistics();
    }
    _dumpPerformanceProfile();
    for (Entry& entry : entries_) {
        KivAlignmentAwareBuffer::s_free(entry.mallocType, entry.p, entry.length);
    }
    entries_.clear();
    cachedBytes_ = 0;
    statistics_ = Statistics();
}

void KivAlignmentAwareBufferCache::bind(void* owner) {
    std::lock_guard<std::mutex> lock(mutex_);
    owner_ = owner;
}

// A clock fills the timeval and returns 0 on success, as gettimeofday() does; null selects
// gettimeofday() itself.
void KivAlignmentAwareBufferCache::_setClock(Clock clock) {
    std::lock_guard<std::mutex> lock(mutex_);
    clock_ = clock;
}

size_t KivAlignmentAwareBufferCache::getNumberOfEntries() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.size();
}

size_t KivAlignmentAwareBufferCache::getCachedBytes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return cachedBytes_;
}

KivAlignmentAwareBufferCache::Statistics KivAlignmentAwareBufferCache::getStatistics() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return statistics_;
}

struct timeval KivAlignmentAwareBufferCache::_now(int line) const {
    struct timeval tv {};
    const int result = clock_ != nullptr ? clock_(&tv) : ::gettimeofday(&tv, nullptr);
    if (result != 0) {
        throw LuzoStdException(CLAZZ, line, static_cast<int32_t>(errno));
    }
    return tv;
}

// Gives microseconds, negative when the clock was set back. From 1 s 900000 usec to 2 s 100000
// usec it is 1000000 - 800000 = 200000.
int64_t KivAlignmentAwareBufferCache::_elapsed(const struct timeval& from, const struct timeval& to) {
    return (static_cast<int64_t>(to.tv_sec) - static_cast<int64_t>(from.tv_sec)) * 1000000 +
           (static_cast<int64_t>(to.tv_usec) - static_cast<int64_t>(from.tv_usec));
}

// A negative minimum or maximum means not yet set. A duration of 0 or less raises only the count:
// 5, 0 and 3 usec give minimum 3, maximum 5, total 8 and count 3.
void KivAlignmentAwareBufferCache::_account(Outcome& outcome, int64_t usec) {
    if (usec > 0) {
        if (outcome.minUsec < 0 || outcome.minUsec > usec) {
            outcome.minUsec = usec;
        }
        if (outcome.maxUsec < 0 || outcome.maxUsec < usec) {
            outcome.maxUsec = usec;
        }
        outcome.totalUsec += static_cast<uint64_t>(usec);
    }
    outcome.count++;
}

// Takes the entry off the books without freeing its memory, which the caller has freed or hands
// out. The iterator ends up on the following entry, so a loop must not advance it again.
void KivAlignmentAwareBufferCache::_drop(std::list<Entry>::iterator& it) {
    cachedBytes_ -= it->length;
    it = entries_.erase(it);
}

void KivAlignmentAwareBufferCache::_lend(void* p, int mallocType, size_t length) {
    if (p == nullptr) {
        return;
    }
    try {
        lent_[p] = Lent {mallocType, length};
    } catch (const std::bad_alloc& e) {
        // The caller never receives the pointer when this throws, so the buffer has to be freed
        // here.
        KivAlignmentAwareBuffer::s_free(mallocType, p, length);
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

// True leaves the buffer to the caller to keep or free; false means the caller must not touch it
// further.
bool KivAlignmentAwareBufferCache::_takeBack(void* p, int mallocType, size_t length) {
    const auto found = lent_.find(p);
    if (found == lent_.end()) {
        statistics_.refused++;
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__,
                           "A buffer the cache did not hand out was given back to it (%p, type %d, length %zu); "
                           "it is not kept.",
                           p, mallocType, length);
        // Without a record the pointer's origin is unknown, so it is not freed. A second return of
        // one buffer also ends here, unless it was lent again in between, because the first return
        // removed the record.
        return false;
    }
    // Copied because erase() destroys the record that found points to.
    const Lent lent = found->second;
    lent_.erase(found);
    if (lent.mallocType != mallocType || lent.length != length) {
        statistics_.refused++;
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__,
                           "A buffer was given back to the cache as another than it was handed out (%p, type %d, "
                           "length %zu, handed out as type %d, length %zu); it is freed.",
                           p, mallocType, length, lent.mallocType, lent.length);
        KivAlignmentAwareBuffer::s_free(lent.mallocType, p, lent.length);
        return false;
    }
    return true;
}

void KivAlignmentAwareBufferCache::_free(int mallocType, void* p, size_t length) {
    std::lock_guard<std::mutex> lock(mutex_);
    _LUZOLogTrace(CLAZZ, 0, __LINE__, "_free %p[len %zu, type %d, reg %p] ...", p, length, mallocType, owner_);
    const struct timeval start = _now(__LINE__);
    // A null pointer is never kept: handing it out again would look like a failed allocation.
    if (p == nullptr) {
        return;
    }
    if (!_takeBack(p, mallocType, length)) {
        return;
    }
    // Entries past the reuse window are never handed out again; left in, a run whose large files
    // are few and far between kept every buffer of each in the cache until the next one came.
    for (auto it = entries_.begin(); it != entries_.end();) {
        // An age equal to the window still counts as reusable, here as in _malloc() and flush().
        if (_elapsed(it->released, start) > REUSE_WINDOW_USEC_) {
            KivAlignmentAwareBuffer::s_free(it->mallocType, it->p, it->length);
            _drop(it);
        } else {
            ++it;
        }
    }
    // Types of 0 or less are never kept. Others are turned away only when both the byte limit and
    // the entry limit are reached; while one of them has room, the buffer is kept.
    if (mallocType <= 0 || (cachedBytes_ >= maxCachedBytes_ && entries_.size() >= MAX_CACHED_ENTRIES_)) {
        KivAlignmentAwareBuffer::s_free(mallocType, p, length);
        _account(statistics_.uncached, _elapsed(start, _now(__LINE__)));
        _LUZOLogTrace(CLAZZ, 0, __LINE__, "_free done (no_cache).");
        return;
    }
    // Appending keeps the list in order of return, so _malloc() meets the entry returned first at
    // the front.
    entries_.push_back(Entry{mallocType, p, length, start});
    cachedBytes_ += length;
    if (cachedBytes_ > statistics_.maxCachedBytes) {
        statistics_.maxCachedBytes = cachedBytes_;
    }
    _account(statistics_.cachedIn, _elapsed(start, _now(__LINE__)));
    _LUZOLogTrace(CLAZZ, 0, __LINE__, "_free done (cached, %zu bytes, %zu entries).", cachedBytes_, entries_.size());
}

// Decides at the first entry that is not an expired match and searches no further. With fresh
// entries of type 1 and lengths 4096 and 8192, in that order, a request for type 1 and 8192 frees
// the first and allocates anew; a second such request, made in time, gets the kept 8192. A failed
// allocation returns null and is not noted as lent.
void* KivAlignmentAwareBufferCache::_malloc(int mallocType, size_t alignment, size_t size) {
    std::lock_guard<std::mutex> lock(mutex_);
    _LUZOLogTrace(CLAZZ, 0, __LINE__, "_malloc %zu[alignment %zu, type %d, reg %p] ...", size, alignment, mallocType,
                  owner_);
    const struct timeval start = _now(__LINE__);
    void* p = nullptr;
    int hit = 0;
    if (mallocType <= 0 || entries_.empty()) {
        p = KivAlignmentAwareBuffer::s_malloc(mallocType, alignment, size);
        _lend(p, mallocType, size);
        _account(statistics_.emptyMalloc, _elapsed(start, _now(__LINE__)));
        _LUZOLogTrace(CLAZZ, 0, __LINE__, "_malloc done (no_hit, %p).", p);
        return p;
    }
    for (auto it = entries_.begin();;) {
        // Reached when every entry was an expired match and has been dropped, leaving the list
        // empty.
        if (it == entries_.end()) {
            p = KivAlignmentAwareBuffer::s_malloc(mallocType, alignment, size);
            _account(statistics_.emptyMalloc, _elapsed(start, _now(__LINE__)));
            break;
        }
        const int64_t age = _elapsed(it->released, start);
        if (it->mallocType == mallocType && it->length == size) {
            if (age > REUSE_WINDOW_USEC_) {
                KivAlignmentAwareBuffer::s_free(it->mallocType, it->p, it->length);
                statistics_.expiredAgesUsec += static_cast<uint64_t>(age);
                _drop(it);
                _account(statistics_.expired, _elapsed(start, _now(__LINE__)));
                continue;
            }
            p = it->p;
            hit = 1;
            statistics_.hitBytes += it->length;
            // A clock set back can make the age negative, and casting that to unsigned would add a
            // huge number to the sum.
            statistics_.hitAgesUsec += static_cast<uint64_t>(age > 0 ? age : 0);
            _drop(it);
            _account(statistics_.hit, _elapsed(start, _now(__LINE__)));
            break;
        }
        // Only this one entry goes, whatever its age. Kept buffers of a size no longer asked for
        // thus drain by one per request.
        KivAlignmentAwareBuffer::s_free(it->mallocType, it->p, it->length);
        _drop(it);
        p = KivAlignmentAwareBuffer::s_malloc(mallocType, alignment, size);
        _account(statistics_.unmatched, _elapsed(start, _now(__LINE__)));
        break;
    }
    // Needed for a reused buffer as well, since _takeBack() removed its record when it was
    // returned.
    _lend(p, mallocType, size);
    _LUZOLogTrace(CLAZZ, 0, __LINE__, "_malloc done (hit %d, %p, %zu bytes, %zu entries).", hit, p, cachedBytes_,
                  entries_.size());
    return p;
}

// The type given is the one to spare, not the one to clear: with fresh entries of types 1 and 2,
// flush(2) frees those of type 1.
void KivAlignmentAwareBufferCache::flush(int mallocType) {
    std::lock_guard<std::mutex> lock(mutex_);
    _dumpPerformanceProfile();
    const struct timeval now = _now(__LINE__);
    // Fresh entries of the flushed type may still be taken back; everything else goes.
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->mallocType == mallocType && _elapsed(it->released, now) <= REUSE_WINDOW_USEC_) {
            ++it;
            continue;
        }
        KivAlignmentAwareBuffer::s_free(it->mallocType, it->p, it->length);
        _drop(it);
    }
}

// Reads the statistics and entries without locking, because flush() and the destructor call it
// with the mutex already held.
void KivAlignmentAwareBufferCache::_dumpPerformanceProfile() {
    auto line = [](std::ostringstream& out, const char* name, const Outcome& o) {
        // The test avoids a division by zero for an outcome that has not occurred yet.
        const double average = o.count > 0 ? static_cast<double>(o.totalUsec) / static_cast<double>(o.count) : 0.0;
        out << "\n  " << name << " " << o.totalUsec << " usec " << o.count << " times " << average << " usec in average"
            << " (min " << o.minUsec << ", max " << o.maxUsec << ")";
    };
    const Statistics& s = statistics_;
    std::ostringstream out;
    out << "aligned_buf_cache[" << owner_ << "]";
    line(out, "cache_hit", s.hit);
    if (s.hit.count > 0) {
        out << " " << static_cast<double>(s.hitBytes) / static_cast<double>(s.hit.count) << " bytes in average, age "
            << static_cast<double>(s.hitAgesUsec) / static_cast<double>(s.hit.count) << " usec in average";
    }
    line(out, "cache_in", s.cachedIn);
    out << " max " << s.maxCachedBytes << " bytes, " << entries_.size() << " entries";
    line(out, "uncache_free", s.uncached);
    line(out, "expire_free", s.expired);
    if (s.expired.count > 0) {
        out << " age " << static_cast<double>(s.expiredAgesUsec) / static_cast<double>(s.expired.count)
            << " usec in average";
    }
    line(out, "unhit_malloc", s.unmatched);
    line(out, "empty_malloc", s.emptyMalloc);
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "%s", out.str().c_str());
}

}  // namespace _kiv::_rt
