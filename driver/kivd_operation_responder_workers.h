#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <mutex>
#include <string>
#include <utility>

#include "driver/kivd_operation_file.h"
#include "driver/kivd_worker.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/session/records/kivd_exception.h"
#include "transport/kivt_clock.h"

namespace _kiv::driver {

// A client entry is held by the file map and by the module answering for it; the last holder
// deletes it, so the entry outlives whichever of the answer and the peer's next request ends last.
class KivdHeldEntry {
public:
    void hold() { holders_.fetch_add(1, std::memory_order_relaxed); }
    // True for the last holder, which deletes the entry.
    bool release() { return holders_.fetch_sub(1, std::memory_order_acq_rel) == 1; }

private:
    std::atomic<int> holders_ {1};
};

// The client half's modules of a single-operation driver share the adapter and manager
// bindings, the hand-over of an entry into a module queue and of an answer to the adapter.
// `Adapter` has respondFileToConfirm/-Notify and waitForRespondFile; `Manager` the entry
// reports, onModuleFinished and notifyModuleFinished; `File` the hold/release pair.
template <class Adapter, class Manager, class File>
class KivdOperationResponderWorker : public KivdStateWorker<> {
public:
    static constexpr long long QUEUE_WAIT_MICROSECONDS_ = 16000;

    using KivdStateWorker::KivdStateWorker;

    void setSessionResponder(Adapter* adapter) { kivdSetOnce(adapter_, adapter, _clazz(), __LINE__); }
    void setManager(Manager* manager) {
        kivdSetOnce(manager_, manager, _clazz(), __LINE__);
        _setManager(manager);
    }

protected:
    Adapter* _adapter() const { return kivdBound(adapter_, _clazz(), __LINE__); }
    Manager* _manager() const { return kivdBound(manager_, _clazz(), __LINE__); }
    // Offers into the queue under its mutex, waiting 16 ms a time while it is refused, until
    // the operation aborts (KivdException thrown by another reason); `taken` runs in the lock.
    template <class Taken>
    void _queue(KivdOperationFileQueue& queue, File* entry, Taken taken) {
        std::unique_lock<std::mutex> lock(queue.getMutex());
        while (!queue.offerInLock(entry)) {
            if (_hasAbort()) {
                throw KivdException(_clazz(), __LINE__, true);
            }
            ::_kiv::transport::KivtTimeSource::current().waitFor(queue.getCond(), lock, QUEUE_WAIT_MICROSECONDS_);
        }
        taken();
    }
    // Offers the answer until taken, waiting on the adapter meanwhile; the same abort rule.
    void _answer(uint32_t sequence, uint16_t reason, bool confirm) {
        Adapter* adapter = _adapter();
        while (!(confirm ? adapter->respondFileToConfirm(sequence, reason)
                         : adapter->respondFileToNotify(sequence, reason))) {
            if (_hasAbort()) {
                throw KivdException(_clazz(), __LINE__, true);
            }
            adapter->waitForRespondFile(0);
        }
    }
    // Reports the module's end; without module control the manager closes the adapter itself.
    uint8_t _finish(uint8_t status) {
        Manager* manager = _manager();
        manager->onModuleFinished(getModuleNumber(), status, getState());
        if (!manager->supportsOperationModuleControl()) {
            manager->notifyModuleFinished();
        }
        return status;
    }
    uint8_t _onAborted() override { return _finish(STATUS_ABORTED_); }

private:
    Adapter* adapter_ = nullptr;
    Manager* manager_ = nullptr;
};

// Module 2: answers the confirm requests. The operation decides the answer of one entry.
template <class Adapter, class Manager, class File>
class KivdOperationFileResponder : public KivdOperationResponderWorker<Adapter, Manager, File> {
    using Worker = KivdOperationResponderWorker<Adapter, Manager, File>;

public:
    static constexpr uint8_t MODULE_ = 2;

    KivdOperationFileResponder(const char* clazz, const char* threadName) : Worker(MODULE_, clazz, threadName) {}

    void setup() {
        queue_.setCapacity(std::numeric_limits<size_t>::max());
        Manager* manager = this->_manager();
        Adapter* adapter = this->_adapter();
        adapter->setMaximumNumberOfFileResponses(manager->getMaximumNumberOfFileResponsesOnce());
        adapter->requestHeaderBlockSizeSetup(manager->getInitialHeaderBlockSize(),
                                             manager->getMaximumHeaderBlockSize());
    }
    void notifyConfirming(File* entry, uint16_t reason) {
        if (entry == nullptr) {
            throw ::luzo::_rt::LuzoNullPointerException(this->_clazz(), __LINE__);
        }
        Manager* manager = this->_manager();
        if (reason != 0) {
            manager->notifyFileRejected(entry, reason);
            return;
        }
        this->_queue(queue_, entry, [&] { manager->notifyFileConfirming(entry); });
    }
    void notifyBlockSize(uint32_t size) {
        const uint32_t saved = blockSize_.load();
        if (saved == size) {
            _LUZOLogDebug(this->_clazz(), 0, __LINE__,
                          "notify_block_size skipped [same_block_size] (saved=%u, given=%u).", saved, size);
            return;
        }
        if (blockSizeNew_.load()) {
            _LUZOLogDebug(this->_clazz(), 0, __LINE__, "notify_block_size already_notified (saved=%u, given=%u).",
                          saved, size);
        }
        blockSize_.store(size);
        blockSizeNew_.store(true);
    }
    void notifyFin() {
        _LUZOLogDebug(this->_clazz(), 0, __LINE__, "Done.");
        finReceived_.store(true);
    }
    uint32_t getNumberOfConfirmedPrompts() const { return confirmedPrompts_.load(); }

protected:
    // The answer for one entry (0 allows); may ask the user.
    virtual uint16_t _decide(File* entry) = 0;

    uint8_t _step() override {
        auto* entry = static_cast<File*>(queue_.poll());
        if (entry != nullptr) {
            _makeFileResponse(entry);
            if (blockSizeNew_.exchange(false)) {
                this->_adapter()->requestHeaderBlockSizeUsing(blockSize_.load());
            }
            return Worker::STATUS_DONE_;
        }
        this->_adapter()->flushFileResponses();
        if (!finReceived_.load() || queue_.size() != 0) {
            return Worker::STATUS_IDLE_;
        }
        return this->_finish(Worker::STATUS_FINISHED_);
    }
    // Asks the user between a pause and its end, so the session holds its timers meanwhile.
    template <class Ask>
    bool _askPaused(Ask ask) {
        Adapter* adapter = this->_adapter();
        adapter->requestPause(true);
        bool yes = false;
        try {
            yes = ask();
        } catch (...) {
            adapter->requestPause(false);
            throw;
        }
        adapter->requestPause(false);
        if (yes) {
            confirmedPrompts_.fetch_add(1);
        }
        return yes;
    }

private:
    void _makeFileResponse(File* entry) {
        Manager* manager = this->_manager();
        // Held until the answer and its report are both done: once an acceptance is answered,
        // the serving side's notify may complete and free the entry on the other threads.
        entry->hold();
        struct Release {
            Manager* manager;
            File* entry;
            ~Release() { manager->releaseFile(entry); }
        } release {manager, entry};
        const uint32_t sequence = entry->getSequence();
        const uint16_t reason = _decide(entry);
        if (reason == 0) {
            // Reported before the answer leaves, so the entry is accepted when the notify arrives.
            manager->notifyFileAccepted(entry);
            this->_answer(sequence, reason, true);
            return;
        }
        this->_answer(sequence, reason, true);
        manager->notifyFileRejected(entry, reason);
    }

    KivdOperationFileQueue queue_;
    std::atomic<bool> finReceived_ {false};
    std::atomic<uint32_t> blockSize_ {0};
    std::atomic<bool> blockSizeNew_ {false};
    std::atomic<uint32_t> confirmedPrompts_ {0};
};

// Module 1: acknowledges the notify requests and completes their entries.
template <class Adapter, class Manager, class File>
class KivdOperationFileMonitor : public KivdOperationResponderWorker<Adapter, Manager, File> {
    using Worker = KivdOperationResponderWorker<Adapter, Manager, File>;

public:
    static constexpr uint8_t MODULE_ = 1;

    KivdOperationFileMonitor(const char* clazz, const char* threadName) : Worker(MODULE_, clazz, threadName) {}

    void setup() { queue_.setCapacity(std::numeric_limits<size_t>::max()); }
    void notifyNotifying(File* entry, uint16_t reason) {
        if (entry == nullptr) {
            throw ::luzo::_rt::LuzoNullPointerException(this->_clazz(), __LINE__);
        }
        Manager* manager = this->_manager();
        if (reason != 0) {
            manager->notifyFileError(entry, reason);
            return;
        }
        this->_queue(queue_, entry, [&] { manager->notifyFileNotifying(entry); });
    }
    void notifyFin() {
        _LUZOLogDebug(this->_clazz(), 0, __LINE__, "Done.");
        finReceived_.store(true);
    }

protected:
    uint8_t _step() override {
        auto* entry = static_cast<File*>(queue_.poll());
        if (entry != nullptr) {
            this->_answer(entry->getSequence(), 0, false);
            this->_manager()->notifyFileCompleted(entry);
            return Worker::STATUS_DONE_;
        }
        this->_adapter()->flushFileResponses();
        if (!finReceived_.load() || queue_.size() != 0) {
            return Worker::STATUS_IDLE_;
        }
        return this->_finish(Worker::STATUS_FINISHED_);
    }

private:
    KivdOperationFileQueue queue_;
    std::atomic<bool> finReceived_ {false};
};

// Module 3: supplies the sources the serving side has not received yet. A refused source is
// kept and offered again on the next pass.
template <class Adapter, class Manager, class File, class SessionManager>
class KivdOperationSourceSupplier : public KivdOperationResponderWorker<Adapter, Manager, File> {
    using Worker = KivdOperationResponderWorker<Adapter, Manager, File>;

public:
    static constexpr uint8_t MODULE_ = 3;

    KivdOperationSourceSupplier(const char* clazz, const char* threadName) : Worker(MODULE_, clazz, threadName) {}

    void setSessionManager(SessionManager* sessionManager) {
        kivdSetOnce(sessionManager_, sessionManager, this->_clazz(), __LINE__);
    }
    void setup() {}

protected:
    uint8_t _step() override {
        if (sessionManager_ == nullptr) {
            throw ::luzo::_rt::LuzoIllegalStateException(this->_clazz(), __LINE__);
        }
        Adapter* adapter = this->_adapter();
        if (hasPending_) {
            if (adapter->hasRequestMessage() || !adapter->requestSource(pending_)) {
                return Worker::STATUS_DONE_;
            }
            pending_.clear();
            hasPending_ = false;
        }
        if (sessionManager_->hasNextSupplyingSource()) {
            std::string text = sessionManager_->getNextSuppliyingSource();
            if (!adapter->requestSource(text)) {
                pending_ = std::move(text);
                hasPending_ = true;
            }
            return Worker::STATUS_DONE_;
        }
        adapter->requestSourceFinished();
        this->_manager()->onModuleFinished(MODULE_, Worker::STATUS_FINISHED_, this->getState());
        return Worker::STATUS_FINISHED_;
    }
    uint8_t _onAborted() override {
        this->_manager()->onModuleFinished(MODULE_, Worker::STATUS_ABORTED_, this->getState());
        return Worker::STATUS_ABORTED_;
    }
    void _logSecurityFailure(const ::luzo::_rt::LuzoSecurityException& exception) override {
        _LUZOLogInfo(this->_clazz(), 0, __LINE__,
                     "You have a security error during sending sources of files to transport. %s",
                     exception.getMessages().c_str());
    }

private:
    std::string pending_;
    bool hasPending_ = false;
    SessionManager* sessionManager_ = nullptr;
};

}  // namespace _kiv::driver
