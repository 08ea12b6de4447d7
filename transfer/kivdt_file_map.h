#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "driver/kivd_runner.h"

namespace _kiv::driver::transfer {

class KivdtFile;

// Entries in flight by sequence, bounded by their number and by the bytes they stand for. Holds
// pointers only. The room test comes before an entry is added, so one entry larger than the
// room left is still taken while the map is below both bounds.
class KivdtFileMap {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::KivdtFileMap";
    static constexpr unsigned long long DEFAULT_COUNT_CAPACITY_ = 100000;

    KivdtFileMap();
    KivdtFileMap(const KivdtFileMap&) = delete;
    KivdtFileMap& operator=(const KivdtFileMap&) = delete;
    virtual ~KivdtFileMap();

    // Names the map in its log lines; null raises LuzoNullPointerException.
    void setMark(const char* mark);
    const std::string& getMark() const { return mark_; }
    // Both are set before the map is shared; all bits set means no bound. A byte capacity of 0
    // refuses every put.
    void setCapacity(unsigned long long bytes);
    void setCapacityInCount(unsigned long count);
    size_t size();
    unsigned long long getCurrentBytes();

    // False when full. An entry already under the sequence is replaced and handed back through
    // previous (null otherwise); the bytes change by the difference of their sizes.
    virtual bool put(unsigned int sequence, KivdtFile* file, KivdtFile** previous);
    KivdtFile* get(unsigned int sequence);
    // As get, with hold called on the entry under the map's lock: an entry that another thread
    // takes out and frees the moment after is still held by the caller.
    KivdtFile* getHeld(unsigned int sequence, void (*hold)(KivdtFile*));
    // The entry taken out (not deleted), or null; waiters are woken either way.
    virtual KivdtFile* remove(unsigned int sequence);
    // One wait for room while the map is full (0 waits 16000 microseconds); the caller tries again.
    void waitForPut(unsigned int microseconds);
    // Threads inside waitForPut now; for inspection.
    unsigned int _getPutWaiters();

protected:
    std::mutex& _getMutex() { return mutex_; }
    // The caller holds the map's lock.
    bool _isFull() const;
    bool _putInLock(unsigned int sequence, KivdtFile* file, KivdtFile** previous);
    // Wakes the threads waiting for room; with none waiting (nearly always) it touches nothing else.
    void _notifyAll() {
        if (putWaiters_ > 0) {
            cond_.notify_all();
        }
    }
    std::unordered_map<unsigned int, KivdtFile*>& _entries() { return entries_; }
    // Takes the entry out; the caller holds the map's lock. Its node is kept for a later put.
    void _eraseInLock(std::unordered_map<unsigned int, KivdtFile*>::iterator it);
    unsigned long long currentBytes_ = 0;

private:
    std::string mark_;
    unsigned long long byteCapacity_ = 0;
    unsigned long long countCapacity_ = DEFAULT_COUNT_CAPACITY_;
    std::unordered_map<unsigned int, KivdtFile*> entries_;
    // Nodes of entries taken out, for the next puts: an entry is put on one thread and taken out
    // on another, where a freed node goes back to the allocator of the thread that made it, one
    // of its costliest paths.
    static constexpr size_t SPARE_NODES_ = 1024;
    // Buckets reserved when the count bound is set, at most.
    static constexpr unsigned long RESERVED_ENTRIES_ = 4096;
    std::vector<std::unordered_map<unsigned int, KivdtFile*>::node_type> spareNodes_;
    std::mutex mutex_;
    std::condition_variable cond_;
    // Threads inside waitForPut, under mutex_.
    unsigned int putWaiters_ = 0;
};

// A first-in-first-out queue of entries bounded by their file sizes; one large entry may take it
// over its capacity. Holds pointers only.
class KivdtFileQueue {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::KivdtFileQueue";

    KivdtFileQueue() = default;
    KivdtFileQueue(const KivdtFileQueue&) = delete;
    KivdtFileQueue& operator=(const KivdtFileQueue&) = delete;
    virtual ~KivdtFileQueue();

    // Set before the queue is shared; 0 refuses every offer, all bits set means no bound.
    void setCapacity(unsigned long long bytes) { capacity_ = bytes; }
    size_t size();
    unsigned long long getCurrentBytes();
    // False when full; null raises LuzoNullPointerException.
    bool offer(KivdtFile* file);
    // The oldest entry, or null at once when empty.
    KivdtFile* poll();
    // One wait each, for room or for an entry (0 waits 16000 microseconds); the caller tries again.
    void waitForOffer(unsigned int microseconds);
    void waitForPoll(unsigned int microseconds);
    // The modules an offer and a poll wake.
    ::_kiv::driver::KivdHandOff& handOff() { return handOff_; }

private:
    ::_kiv::driver::KivdHandOff handOff_;
    unsigned long long capacity_ = 0;
    unsigned long long currentBytes_ = 0;
    std::deque<KivdtFile*> entries_;
    // Read without the lock: a consumer that finds the queue empty leaves the producer's lock alone.
    std::atomic<size_t> count_ {0};
    std::mutex mutex_;
    std::condition_variable cond_;
    // Threads inside a timed wait, under mutex_: an offer or a poll with none broadcasts nothing.
    unsigned int timedWaiters_ = 0;
};

// The state of one transfer module, whose address the module hands to its manager and to the
// module after it.
class KivdtModuleState : public ::_kiv::driver::KivdModuleState {
public:
    KivdtModuleState() = default;
    KivdtModuleState(const KivdtModuleState&) = delete;
    KivdtModuleState& operator=(const KivdtModuleState&) = delete;
};

// The wait of a timed container call: 0, or a value that does not fit a signed 32-bit number,
// waits 16000 microseconds.
unsigned int kivdtEffectiveWait(unsigned int microseconds);

}  // namespace _kiv::driver::transfer
