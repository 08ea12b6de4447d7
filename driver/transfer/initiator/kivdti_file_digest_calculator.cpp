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
#include "crypto/security/security_exceptions.h"
#include "runtime/log/kiv_log.h"
#include "runtime/util/kivu_hash_wrapper.h"

namespace _kiv::driver::transfer::initiator {

namespace lr = ::luzo::_rt;

namespace {

constexpr uint32_t PLAIN_BUFFER_SIZE = 65536;
constexpr unsigned short REASON_FILE_ACCESS_DENIED = 0xA003;
constexpr unsigned short REASON_SETUP_FAILURE = 0xBFFB;

void logMessages(const char* component, int line, const lr::LuzoException& e) {
    if (KIVLogGetLevel() > 2) {
        _LUZOLogInfo(component, 0, line, "%s", e.getMessages().c_str());
    } else {
        _LUZOLogDebug(component, 0, line, "%s", e.what());
    }
}

std::string hex(const unsigned char* bytes, unsigned long length) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(length * 2);
    for (unsigned long i = 0; i < length; ++i) {
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 0x0F]);
    }
    return text;
}

}  // namespace

KivdtiFileDigestCalculator::KivdtiFileDigestCalculator() = default;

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
    if (current_ != nullptr) {
        current_->release();
        current_ = nullptr;
    }
    waiting_.clear();
    digested_.clear();
    digest_.reset();
    buffer_.reset();
    bufferSize_ = 0;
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
    digest_.reset(manager->createDiffStrictDigest(&algorithm_));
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

void KivdtiFileDigestCalculator::start() {
    try {
        _start(this, THREAD_NAME_);
    } catch (const lr::LuzoException& e) {
        logMessages(CLAZZ, __LINE__, e);
        _handleAbortNoExceptionThrown(REASON_SETUP_FAILURE);
        notifyFinished();
    }
}

void KivdtiFileDigestCalculator::run() {
    _runBody(CLAZZ);
    if (teardownCopy_) {
        teardownCopy_ = false;
        _mt_teardown();
    }
}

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
    return !waiting_.empty() || !digested_.empty() || current_ != nullptr;
}

void KivdtiFileDigestCalculator::setCapacity(size_t capacity) {
    std::lock_guard<std::mutex> lock(mutex_);
    capacity_ = capacity;
}

KivdtiFile* KivdtiFileDigestCalculator::_next() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (current_ != nullptr || waiting_.empty()) {
        return nullptr;
    }
    current_ = waiting_.front();
    waiting_.pop_front();
    cond_.notify_all();
    return current_;
}

void KivdtiFileDigestCalculator::_finished(KivdtiFile* file) {
    std::lock_guard<std::mutex> lock(mutex_);
    digested_.push_back(file);
    if (current_ == file) {
        current_ = nullptr;
    }
}

uint8_t KivdtiFileDigestCalculator::perform() {
    KivdtiManager* manager = _checkManager(__LINE__);
    if (!manager->isLoaded()) {
        return STATUS_NOT_LOADED_;
    }
    if (state_.isWaiting()) {
        state_.notifyState(::_kiv::driver::KivdModuleState::PERFORMING);
    }
    if (_hasAbort()) {
        // A paused module cannot be marked finished directly.
        if (state_.isPaused()) {
            state_.notifyState(::_kiv::driver::KivdModuleState::PERFORMING);
        }
        manager->onModuleFinished(MODULE_NUMBER_, STATUS_ABORTED_, state_);
        return STATUS_ABORTED_;
    }
    if (state_.isPaused()) {
        return STATUS_PAUSED_;
    }
    try {
        return _perform();
    } catch (const lr::LuzoSecurityException& e) {
        if (_handleAbortNoExceptionThrown(REASON_FILE_ACCESS_DENIED)) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "You have a security error during calculating digests of files. %s",
                         e.getMessages().c_str());
        }
    }
    return STATUS_DONE_;
}

uint8_t KivdtiFileDigestCalculator::_perform() {
    KivdtiFile* file = _next();
    if (file == nullptr) {
        bool empty = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            empty = waiting_.empty() && current_ == nullptr;
        }
        if (requesterState_ == nullptr) {
            throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
        }
        if (empty && requesterState_->isFinished()) {
            _checkManager(__LINE__)->onModuleFinished(MODULE_NUMBER_, STATUS_FINISHED_, state_);
            return STATUS_FINISHED_;
        }
        return STATUS_IDLE_;
    }
    file->readingStarted();
    try {
        _calculate(*file);
    } catch (...) {
        file->readingEnded();
        throw;
    }
    file->readingEnded();
    _finished(file);
    return STATUS_DONE_;
}

void KivdtiFileDigestCalculator::_setupDataBuffer(int mallocType) {
    KivdtiManager* manager = _checkManager(__LINE__);
    const bool aligned = manager->getProperties().getFileIOExtensionDirect() && manager->canPerformAlignmentFileIO();
    const uint64_t wanted = aligned ? manager->calculateAlignedSize(contentBlockSize_) : PLAIN_BUFFER_SIZE;
    if (buffer_ != nullptr && bufferSize_ == wanted) {
        return;
    }
    buffer_.reset();
    bufferSize_ = 0;
    if (aligned) {
        // The reader's synchronous passes read only into plain heap buffers.
        throw lr::LuzoUnsupportedOperationException(CLAZZ, __LINE__);
    }
    try {
        buffer_.reset(new unsigned char[PLAIN_BUFFER_SIZE]);
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
    bufferSize_ = PLAIN_BUFFER_SIZE;
    mallocType_ = 0;
    (void)mallocType;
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
    if (!digest_) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    KivdtiManager* manager = _checkManager(__LINE__);
    statistics_.startCalculation();
    digest_->reset();
    const unsigned long long position = file.getResumePosition();
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "calculate (seq=%u, resume_pos=%llu) ...", file.getSequence(), position);

    const int mallocType = manager->getLocalFileIOMallocType(static_cast<long long>(file.getActualAmountToSend()), true);
    _setupDataBuffer(mallocType);
    uint64_t count = 0;
    try {
        ::_kiv::driver::transfer::KivdtFileReader& reader = _open(file, mallocType);
        if (position != 0) {
            count = ::_kiv::driver::transfer::KivdtFileDigest::prefix(reader, *digest_, buffer_.get(), bufferSize_,
                                                                       position);
        } else {
            count = ::_kiv::driver::transfer::KivdtFileDigest::whole(
                reader, *digest_, buffer_.get(), bufferSize_, [&file]() {
                    bool abort = false;
                    file.checkAbortReading(abort);
                    if (abort) {
                        throw KivdException(CLAZZ, __LINE__, 0);
                    }
                });
        }
    } catch (...) {
        file.closeReader();
        throw;
    }
    file.closeReader();

    unsigned long length = 0;
    try {
        length = digest_->hash(digestArea_, sizeof(digestArea_));
    } catch (const ::luzo::security::LuzoDigestException& e) {
        throw KivdException(CLAZZ, __LINE__, &e, 0);
    } catch (const lr::LuzoInsufficientBufferException& e) {
        throw KivdException(CLAZZ, __LINE__, &e, 0);
    }
    statistics_.endCalculation(count);
    file.setDigest(digestArea_, static_cast<unsigned short>(length), algorithm_);
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "calculate done (seq=%u, resume_pos=%llu, checksum=%s).", file.getSequence(),
                  position, hex(digestArea_, length).c_str());
}

}  // namespace _kiv::driver::transfer::initiator
