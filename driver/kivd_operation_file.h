#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>

#include "protocol/session/records/kivd_file.h"

namespace _kiv::driver {

// A file of an operation, with its own lock and signal and the state and reason that the
// operation's file classes give it. Operation files are never cloned.
class KivdOperationFile : public KivdFile {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::KivdOperationFile";

    KivdOperationFile() = default;
    // Copies the file object.
    explicit KivdOperationFile(::_kiv::_rt::KivFile* file) : KivdFile(file) {}
    ~KivdOperationFile() override;

    // Always raises LuzoRuntimeException.
    KivdOperationFile* createClone() const override;

    // Read without the lock.
    virtual uint8_t getState() const { return state_.load(std::memory_order_relaxed); }
    virtual uint16_t getReason() const { return reason_.load(std::memory_order_relaxed); }
    virtual void _lock() { mutex_.lock(); }
    virtual void _unlock() { mutex_.unlock(); }
    // None of these locks: callers hold _lock() (or a lock of their own). Each gives back the new state.
    virtual uint8_t _updateState(uint8_t state, uint8_t* previous);
    virtual uint8_t _updateState(uint8_t state, uint16_t reason, uint8_t* previous);
    void _setStateAndReason(uint8_t state, uint16_t reason);

    // Drops one leading "./" from a path of at least two characters; a path that is then empty
    // raises LuzoIllegalArgumentException.
    static std::string normalizePrefixedPathSeparator(const std::string& path);

protected:
    std::mutex& _getMutex() { return mutex_; }
    std::condition_variable& _getSignal() { return signal_; }
    void _destruct();

private:
    std::mutex mutex_;
    std::condition_variable signal_;
    std::atomic<uint8_t> state_ {0};
    std::atomic<uint16_t> reason_ {0};
};

// Files in flight by their sequence number. Holds pointers only: the driver that made a file deletes it.
class KivdOperationFileMap {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::KivdOperationFileMap";
    // Whatever capacity is configured, the map never holds more.
    static constexpr size_t MAX_ENTRIES = 100000;
    // What a wait given 0 (or a negative value) waits, in microseconds.
    static constexpr long long DEFAULT_WAIT_MICROSECONDS = 16000;

    KivdOperationFileMap();
    KivdOperationFileMap(const KivdOperationFileMap&) = delete;
    KivdOperationFileMap& operator=(const KivdOperationFileMap&) = delete;
    virtual ~KivdOperationFileMap();

    // Set before the threads that use the map start.
    virtual void setCapacity(size_t capacity) { capacity_.store(capacity, std::memory_order_relaxed); }
    virtual size_t size();
    // One wait for room, when a put would be refused; the caller then tries put again.
    virtual void waitForPut(unsigned int microseconds);
    // False, with nothing changed, while the map is full, also for a put that would only
    // replace. Otherwise a file under the same sequence is taken out and handed back through
    // `previous` (null when there was none).
    virtual bool put(unsigned int sequence, KivdOperationFile* file, KivdOperationFile** previous);
    virtual KivdOperationFile* get(unsigned int sequence);
    // The file taken out, not deleted; null when the sequence was absent.
    virtual KivdOperationFile* remove(unsigned int sequence);
    // The caller holds the map's lock.
    virtual bool _cond_satisfied_to_put();

protected:
    // For owners that want the map to delete what it holds.
    void _destructFiles();
    void _destruct();

private:
    std::atomic<size_t> capacity_ {0};
    std::mutex mutex_;
    std::condition_variable cond_;
    std::unordered_map<unsigned int, KivdOperationFile*> files_;
};

// A bounded first-in first-out queue of files. Holds pointers only.
class KivdOperationFileQueue {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::KivdOperationFileQueue";

    KivdOperationFileQueue() = default;
    KivdOperationFileQueue(const KivdOperationFileQueue&) = delete;
    KivdOperationFileQueue& operator=(const KivdOperationFileQueue&) = delete;
    virtual ~KivdOperationFileQueue();

    // For callers that wait for the queue themselves.
    virtual std::mutex& getMutex() { return mutex_; }
    virtual std::condition_variable& getCond() { return cond_; }
    // Set before the threads that use the queue start; 0 refuses every offer.
    virtual void setCapacity(size_t capacity) { capacity_.store(capacity, std::memory_order_relaxed); }
    virtual size_t size();
    // False when the queue is full.
    virtual bool offer(KivdOperationFile* file);
    // The caller holds getMutex().
    virtual bool offerInLock(KivdOperationFile* file);
    // The oldest file, or null at once when the queue is empty.
    virtual KivdOperationFile* poll();
    // The caller holds getMutex().
    virtual KivdOperationFile* pollInLock();

private:
    bool _offer(KivdOperationFile* file);
    KivdOperationFile* _poll();

    std::atomic<size_t> capacity_ {0};
    std::mutex mutex_;
    std::condition_variable cond_;
    std::list<KivdOperationFile*> files_;
    size_t count_ = 0;
};

}  // namespace _kiv::driver
