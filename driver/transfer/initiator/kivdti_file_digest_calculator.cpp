/*
 * Runs a worker that moves file entries from a waiting queue through a single current slot to a
 * digested queue, reading each one's content in between. A step takes an entry with _next, hashes
 * it in _calculate and passes it on with _finished. The hold taken in offerFile stays with the
 * entry the whole way. mutex_ guards both queues, the slot and the capacity, but is not held while
 * a file is read, so offers and polls go on meanwhile.
 */
#include "driver/transfer/initiator/kivdti_file_digest_calculator.h"

#include <new>
#include <string>

#include "driver/kivd_exception.h"
#include "driver/transfer/initiator/kivdti_file.h"
#include "driver/transfer/initiator/kivdti_manager.h"
#include "driver/transfer/kivdt_file_digest.h"
#include "driver/transfer/kivdt_file_reader.h"
#include "foundation/cutil/luzo_pcopy.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "runtime/log/kiv_log.h"
#include "runtime/util/kivu_hash_wrapper.h"

namespace _kiv::driver::transfer::initiator {

namespace lr = ::luzo::_rt;


KivdtiFileDigestCalculator::KivdtiFileDigestCalculator() : KivdWorker(MODULE_NUMBER_, CLAZZ, THREAD_NAME_) {}

// The thread has to end before _destruct gives the holds back; a step still running would go on
// using current_ after its release.
KivdtiFileDigestCalculator::~KivdtiFileDigestCalculator() {
    stop();
    join();
    _destruct();
}

void KivdtiFileDigestCalculator::_destruct() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Entries still in this module's care give back the hold it took.
    for (KivdtiFile* file : waiting_) {
        file->release();
    }
    for (KivdtiFile* file : digested_) {
        file->release();
    }
    // A step that threw did not reach _finished, so its entry is still in the slot and its hold is
    // given back here.
    if (current_ != nullptr) {
        current_->release();
        current_ = nullptr;
    }
    waiting_.clear();
    digested_.clear();
    // The flag pairs _mt_setup with a single _mt_teardown. run clears it after the worker's loop
    // returns, so this branch serves a module that was set up but whose run did not get that far.
    if (teardownCopy_) {
        teardownCopy_ = false;
        _mt_teardown();
    }
}

void KivdtiFileDigestCalculator::setManager(KivdtiManager* manager) {
    manager_ = manager;
    _setManager(manager);
}

KivdtiManager* KivdtiFileDigestCalculator::_checkManager(int32_t line) const {
    if (manager_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, line);
    }
    return manager_;
}

void KivdtiFileDigestCalculator::setup() {
    KivdtiManager* manager = _checkManager(__LINE__);
    digest_.setup(*manager);
    contentBlockSize_ = static_cast<unsigned int>(manager->getProperties().getInitialContentBlockSize());
    const auto& properties = manager->getProperties();
    _mt_setup(properties.getMtMemcpyNumThreads(), properties.getMtMemcpyWaitType(),
              properties.getMtMemcpyExpirationInNsec(), 1);
    teardownCopy_ = true;
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup mt_memcpy configured (%lu, waitType %d, expirationInNsec %lu).",
                  static_cast<unsigned long>(properties.getMtMemcpyNumThreads()), properties.getMtMemcpyWaitType(),
                  static_cast<unsigned long>(properties.getMtMemcpyExpirationInNsec()));
    if (manager->pausesTransferModulesAtSetup()) {
        state_.notifyState(::_kiv::driver::KivdModuleState::PAUSED);
    }
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "Done.");
}

void KivdtiFileDigestCalculator::run() {
    KivdWorker::run();
    if (teardownCopy_) {
        teardownCopy_ = false;
        _mt_teardown();
    }
}

// The capacity counts waiting entries only, not the current one or the digested ones. A full queue
// returns before retain, so a refused entry keeps the holds it had and the caller owes no release
// for it.
bool KivdtiFileDigestCalculator::offerFile(KivdtiFile* file) {
    if (file == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (waiting_.size() >= capacity_) {
        return false;
    }
    file->retain();
    waiting_.push_back(file);
    return true;
}

// Waits once and without a condition, so it can return while the queue is still full, after the
// timeout or a spurious wakeup. Callers have to go by the result of their next offerFile.
void KivdtiFileDigestCalculator::waitForOffer(unsigned int microseconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (waiting_.size() < capacity_) {
        return;
    }
    cond_.wait_for(lock, std::chrono::microseconds(::_kiv::driver::transfer::kivdtEffectiveWait(microseconds)));
}

KivdtiFile* KivdtiFileDigestCalculator::pollDigestedFile() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (digested_.empty()) {
        return nullptr;
    }
    KivdtiFile* file = digested_.front();
    digested_.pop_front();
    return file;
}

bool KivdtiFileDigestCalculator::hasFiles() {
    std::lock_guard<std::mutex> lock(mutex_);
    // The slot counts too, because an entry being digested is in neither queue.
    return !waiting_.empty() || !digested_.empty() || current_ != nullptr;
}

void KivdtiFileDigestCalculator::setCapacity(size_t capacity) {
    std::lock_guard<std::mutex> lock(mutex_);
    capacity_ = capacity;
}

KivdtiFile* KivdtiFileDigestCalculator::_next() {
    std::lock_guard<std::mutex> lock(mutex_);
    // An occupied slot gives null just as an empty queue does, so the module works on one entry at
    // a time.
    if (current_ != nullptr || waiting_.empty()) {
        return nullptr;
    }
    current_ = waiting_.front();
    waiting_.pop_front();
    // Taking an entry out of waiting_ is what makes room, so this is where the threads in
    // waitForOffer are woken.
    cond_.notify_all();
    return current_;
}

// The entry enters digested_ and leaves the slot under one lock, so hasFiles cannot catch a moment
// when it is in neither place.
void KivdtiFileDigestCalculator::_finished(KivdtiFile* file) {
    std::lock_guard<std::mutex> lock(mutex_);
    digested_.push_back(file);
    if (current_ == file) {
        current_ = nullptr;
    }
}

uint8_t KivdtiFileDigestCalculator::_onAborted() {
    // A paused module cannot be marked finished directly.
    if (state_.isPaused()) {
        state_.notifyState(::_kiv::driver::KivdModuleState::PERFORMING);
    }
    _checkManager(__LINE__)->onModuleFinished(MODULE_NUMBER_, STATUS_ABORTED_, state_);
    return STATUS_ABORTED_;
}

void KivdtiFileDigestCalculator::_logSecurityFailure(const lr::LuzoSecurityException& exception) {
    _LUZOLogInfo(CLAZZ, 0, __LINE__, "You have a security error during calculating digests of files. %s",
                 exception.getMessages().c_str());
}

uint8_t KivdtiFileDigestCalculator::_step() {
    KivdtiFile* file = _next();
    if (file == nullptr) {
        bool empty = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Digested entries that nobody has polled yet are left out on purpose: they need no
            // more work here, and pollDigestedFile still hands them out after the module has
            // finished.
            empty = waiting_.empty() && current_ == nullptr;
        }
        if (requesterState_ == nullptr) {
            throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
        }
        if (empty && requesterState_->isFinished()) {
            _checkManager(__LINE__)->onModuleFinished(MODULE_NUMBER_, STATUS_FINISHED_, state_);
            return STATUS_FINISHED_;
        }
        // Idle covers two cases: the requester may still offer more, or the slot is occupied.
        return STATUS_IDLE_;
    }
    file->readingStarted();
    try {
        _calculate(*file);
    } catch (...) {
        file->readingEnded();
        throw;
    }
    // The reading mark comes off before _finished, because from then on another thread may poll
    // the entry and release the hold that kept it alive for this one.
    file->readingEnded();
    _finished(file);
    return STATUS_DONE_;
}

::_kiv::driver::transfer::KivdtFileReader& KivdtiFileDigestCalculator::_open(KivdtiFile& file, int mallocType) {
    KivdtiManager* manager = _checkManager(__LINE__);
    const auto& properties = manager->getProperties();
    ::_kiv::driver::transfer::KivdtFileReader* reader = file.getReaderPtr(
        manager->useFileLock(), static_cast<unsigned int>(manager->getFileLockRetries()),
        static_cast<unsigned int>(manager->getFileLockRetryInterval()), mallocType,
        properties.getFileIOExtensionAsyncLinux(), properties.getFileIOExtensionAsyncMaxEvents(),
        properties.getFileIOExtensionAsyncMaxGetEvents(), properties.getFileIOExtensionAsyncGetEventsTimeout(),
        properties.isSyncExSparse(), properties.getRateLimitationRead(), properties.isNoApplicationIO(), false, false,
        false, false, nullptr, 0, 0, nullptr, false, nullptr);
    if (reader == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    manager->setupMaxBufferSizeLimit(reader);
    return *reader;
}

void KivdtiFileDigestCalculator::_calculate(KivdtiFile& file) {
    KivdtiManager* manager = _checkManager(__LINE__);
    ::_kiv::util::KivuHashWrapper& digest = digest_.digest();
    statistics_.startCalculation();
    // One hash object serves file after file, so it has to start fresh before the first byte of
    // this one.
    digest.reset();
    const unsigned long long position = file.getResumePosition();
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "calculate (seq=%u, resume_pos=%llu) ...", file.getSequence(), position);

    const int mallocType = manager->getLocalFileIOMallocType(static_cast<long long>(file.getActualAmountToSend()), true);
    // contentBlockSize_ is loaded anew for each file, so a size set through notifyBlockSize while
    // a file is being read takes effect with the next one.
    digest_.prepareBuffer(*manager, manager->getProperties().getFileIOExtensionDirect(), contentBlockSize_);
    uint64_t count = 0;
    try {
        ::_kiv::driver::transfer::KivdtFileReader& reader = _open(file, mallocType);
        // A resume position of 4096 digests bytes 0 to 4095, the part the peer already has;
        // position 0 digests the whole file.
        if (position != 0) {
            count = ::_kiv::driver::transfer::KivdtFileDigest::prefix(reader, digest, digest_.buffer(),
                                                                       digest_.bufferSize(), position);
        } else {
            count = ::_kiv::driver::transfer::KivdtFileDigest::whole(
                reader, digest, digest_.buffer(), digest_.bufferSize(), [&file]() {
                    // Throwing is how this callback gets out of the reading in whole; the catch
                    // below then closes the reader and _step takes the reading mark off. The
                    // prefix branch passes no such check.
                    bool abort = false;
                    file.checkAbortReading(abort);
                    if (abort) {
                        throw KivdException(CLAZZ, __LINE__, 0);
                    }
                });
        }
    } catch (...) {
        // _open is inside the try, so this also runs when opening the reader failed.
        file.closeReader();
        throw;
    }
    file.closeReader();

    // finish comes before value and gives the length that belongs to it. The digest is stored on
    // the entry before _step moves it to digested_, so a polled entry already carries it.
    const unsigned long length = digest_.finish();
    statistics_.endCalculation(count);
    file.setDigest(digest_.value(), static_cast<unsigned short>(length), digest_.algorithm());
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "calculate done (seq=%u, resume_pos=%llu, checksum=%s).", file.getSequence(),
                  position, ::_kiv::driver::transfer::KivdtFileDigestState::hex(digest_.value(), length).c_str());
}

}  // namespace _kiv::driver::transfer::initiator
