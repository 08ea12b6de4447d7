/*
 * Passes file pointers between threads through two bounded containers, a map keyed by sequence and
 * a first-in-first-out queue. Each keeps a byte total beside its entries under one mutex, refuses
 * new entries once a bound is reached, and lowers the total when an entry leaves. A refused caller
 * may wait once and must then try again, since a wait returning does not promise room. Waiters are
 * counted under the mutex, so the other side broadcasts when someone is asleep; the queue also
 * rings its hand-off when it stops being empty or full.
 */
#include "transfer/kivdt_file_map.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/luzo_brief_lock.h"
#include "transfer/kivdt_file.h"
#include "transport/kivt_clock.h"

namespace _kiv::driver::transfer {

namespace lr = ::luzo::_rt;

unsigned int kivdtEffectiveWait(unsigned int microseconds) {
    if (microseconds == 0 || microseconds > static_cast<unsigned int>(INT32_MAX)) {
        return 16000;
    }
    return microseconds;
}

// ---- KivdtFileMap

KivdtFileMap::KivdtFileMap() { entries_.max_load_factor(1.0f); }

KivdtFileMap::~KivdtFileMap() { entries_.clear(); }

void KivdtFileMap::setMark(const char* mark) {
    if (mark == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    mark_ = mark;
}

void KivdtFileMap::setCapacity(unsigned long long bytes) {
    // Starts at 0, so a map whose byte capacity was never set refuses all puts.
    byteCapacity_ = bytes;
    if (mark_.empty()) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "set_capacity done (%llu)", bytes);
    } else {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "set_capacity done (%llu, %s)", bytes, mark_.c_str());
    }
}

void KivdtFileMap::setCapacityInCount(unsigned long count) {
    countCapacity_ = count;
    {
        // The buckets for the entries the run may hold, once, rather than rehashing as the map first fills.
        const ::luzo::_rt::LuzoBriefLock lock(mutex_);
        // Capped at 4096, because a count with all bits set stands for no bound and could not be
        // reserved. With the load factor of 1 set in the constructor, that many entries fit
        // without a rehash.
        entries_.reserve(static_cast<size_t>(std::min<unsigned long>(count, RESERVED_ENTRIES_)));
    }
    if (mark_.empty()) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "set_capacity_in_count done (%zu).", static_cast<size_t>(count));
    } else {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "set_capacity_in_count done (%zu, %s).", static_cast<size_t>(count),
                      mark_.c_str());
    }
}

size_t KivdtFileMap::size() {
    const ::luzo::_rt::LuzoBriefLock lock(mutex_);
    return entries_.size();
}

unsigned long long KivdtFileMap::getCurrentBytes() {
    const ::luzo::_rt::LuzoBriefLock lock(mutex_);
    return currentBytes_;
}

bool KivdtFileMap::_isFull() const {
    return entries_.size() >= countCapacity_ || currentBytes_ >= byteCapacity_;
}

// A refused put leaves previous unwritten, so the caller may read it after true is returned, not
// after false. Putting the same pointer again under its sequence hands that pointer back while it
// is still in the map.
bool KivdtFileMap::_putInLock(unsigned int sequence, KivdtFile* file, KivdtFile** previous) {
    if (file == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    // Tested before the sequence is looked up, so a full map also refuses a put that would merely
    // replace an entry.
    if (_isFull()) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "put skipped [full] (cap %llu/%llu, cap_count %zu/%zu).", currentBytes_,
                      byteCapacity_, entries_.size(), static_cast<size_t>(countCapacity_));
        return false;
    }
    KivdtFile* replaced = nullptr;
    try {
        if (spareNodes_.empty()) {
            auto [it, inserted] = entries_.try_emplace(sequence, file);
            if (!inserted) {
                replaced = it->second;
                it->second = file;
            }
        } else {
            auto node = std::move(spareNodes_.back());
            spareNodes_.pop_back();
            // A node outside the map lets its key be changed, so a spare one takes the new
            // sequence and file without an allocation.
            node.key() = sequence;
            node.mapped() = file;
            auto placed = entries_.insert(std::move(node));
            if (!placed.inserted) {
                replaced = placed.position->second;
                placed.position->second = file;
                // The sequence was already present, so insert gave the node back unused. The pop
                // above left room for it in the vector, and its stale key and file are overwritten
                // at the next use.
                spareNodes_.push_back(std::move(placed.node));
            }
        }
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
    if (replaced != nullptr) {
        const unsigned long long old = replaced->getFileSize();
        // The size is asked for again rather than remembered, so the subtraction stops at 0: were
        // 100 bytes left and the file now reported 150, the unsigned total would otherwise wrap to
        // a huge value and the map would look full.
        currentBytes_ = currentBytes_ >= old ? currentBytes_ - old : 0;
    }
    if (previous != nullptr) {
        *previous = replaced;
    }
    currentBytes_ += file->getFileSize();
    // No wake-up: a waiter waits only while the map is full, and a full map refuses every put.
    return true;
}

bool KivdtFileMap::put(unsigned int sequence, KivdtFile* file, KivdtFile** previous) {
    const ::luzo::_rt::LuzoBriefLock lock(mutex_);
    return _putInLock(sequence, file, previous);
}

KivdtFile* KivdtFileMap::get(unsigned int sequence) {
    const ::luzo::_rt::LuzoBriefLock lock(mutex_);
    auto it = entries_.find(sequence);
    return it != entries_.end() ? it->second : nullptr;
}

// hold runs with the mutex taken, and a std::mutex is not recursive, so it must not call back into
// this map.
KivdtFile* KivdtFileMap::getHeld(unsigned int sequence, void (*hold)(KivdtFile*)) {
    const ::luzo::_rt::LuzoBriefLock lock(mutex_);
    auto it = entries_.find(sequence);
    if (it == entries_.end() || it->second == nullptr) {
        return nullptr;
    }
    hold(it->second);
    return it->second;
}

void KivdtFileMap::_eraseInLock(std::unordered_map<unsigned int, KivdtFile*>::iterator it) {
    // Unlinks the node without freeing it. The iterator is of no further use to the caller, which
    // is why remove reads the file pointer first.
    auto node = entries_.extract(it);
    if (spareNodes_.size() < SPARE_NODES_) {
        try {
            spareNodes_.push_back(std::move(node));
        } catch (const std::bad_alloc&) {
            // The node is freed instead.
        }
    }
}

KivdtFile* KivdtFileMap::remove(unsigned int sequence) {
    const ::luzo::_rt::LuzoBriefLock lock(mutex_);
    KivdtFile* file = nullptr;
    auto it = entries_.find(sequence);
    if (it != entries_.end()) {
        file = it->second;
        _eraseInLock(it);
        const unsigned long long size = file != nullptr ? file->getFileSize() : 0;
        currentBytes_ = currentBytes_ >= size ? currentBytes_ - size : 0;
    }
    _notifyAll();
    return file;
}

void KivdtFileMap::waitForPut(unsigned int microseconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (_isFull()) {
        // Counted before the wait releases the mutex, so a remove that gets the lock next sees the
        // waiter and wakes it.
        ++putWaiters_;
        ::_kiv::transport::KivtTimeSource::current().waitFor(cond_, lock, kivdtEffectiveWait(microseconds));
        --putWaiters_;
    }
}

unsigned int KivdtFileMap::_getPutWaiters() {
    const ::luzo::_rt::LuzoBriefLock lock(mutex_);
    return putWaiters_;
}

// ---- KivdtFileQueue

KivdtFileQueue::~KivdtFileQueue() { entries_.clear(); }

size_t KivdtFileQueue::size() { return count_.load(std::memory_order_acquire); }

unsigned long long KivdtFileQueue::getCurrentBytes() {
    const ::luzo::_rt::LuzoBriefLock lock(mutex_);
    return currentBytes_;
}

bool KivdtFileQueue::offer(KivdtFile* file) {
    if (file == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    const ::luzo::_rt::LuzoBriefLock lock(mutex_);
    if (currentBytes_ >= capacity_) {
        return false;
    }
    // Must be read before the push, after which the queue is never empty.
    const bool wasEmpty = entries_.empty();
    try {
        // Comes before the counters change, so a failed allocation leaves count and bytes as they
        // were.
        entries_.push_back(file);
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
    count_.fetch_add(1, std::memory_order_release);
    currentBytes_ += file->getFileSize();
    if (timedWaiters_ > 0) {
        // Threads waiting for room and for an entry share one condition, so all are woken; a
        // single wake-up could go to the wrong kind.
        cond_.notify_all();
    }
    // A consumer finds every later entry when it polls for the first; only that one wakes it.
    if (wasEmpty) {
        handOff_.arrived();
    }
    return true;
}

KivdtFile* KivdtFileQueue::poll() {
    // An entry offered meanwhile wakes the consumer through the hand-off, as after a locked look.
    if (count_.load(std::memory_order_acquire) == 0) {
        return nullptr;
    }
    const ::luzo::_rt::LuzoBriefLock lock(mutex_);
    // Looked at again under the lock, as another consumer may have taken the last entry since the
    // count was read.
    if (entries_.empty()) {
        return nullptr;
    }
    KivdtFile* file = entries_.front();
    entries_.pop_front();
    count_.fetch_sub(1, std::memory_order_release);
    if (file == nullptr) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    const unsigned long long size = file->getFileSize();
    const bool wasFull = currentBytes_ >= capacity_;
    currentBytes_ = currentBytes_ >= size ? currentBytes_ - size : 0;
    if (timedWaiters_ > 0) {
        cond_.notify_all();
    }
    // Rings on the step from full to not full. With a capacity of 100 and entries of 50 and 100,
    // the first poll leaves 100, still full, and the second leaves 0 and rings.
    if (wasFull && currentBytes_ < capacity_) {
        handOff_.left();
    }
    return file;
}

// Sleeps while the queue is full; waitForPoll is its counterpart for an empty one. Both test under
// the lock, so a change cannot slip in between the test and the sleep.
void KivdtFileQueue::waitForOffer(unsigned int microseconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (currentBytes_ >= capacity_) {
        ++timedWaiters_;
        ::_kiv::transport::KivtTimeSource::current().waitFor(cond_, lock, kivdtEffectiveWait(microseconds));
        --timedWaiters_;
    }
}

void KivdtFileQueue::waitForPoll(unsigned int microseconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (entries_.empty()) {
        ++timedWaiters_;
        ::_kiv::transport::KivtTimeSource::current().waitFor(cond_, lock, kivdtEffectiveWait(microseconds));
        --timedWaiters_;
    }
}

}  // namespace _kiv::driver::transfer
