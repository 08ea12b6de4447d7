#include "transfer/responder/kivdtr_file_digest_calculator.h"

#include "foundation/cutil/luzo_pcopy.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "runtime/log/kiv_log.h"
#include "runtime/util/kivu_hash_wrapper.h"
#include "transfer/kivdt_file_reader.h"
#include "transfer/kivdt_manager.h"
#include "transfer/kivdt_properties.h"
#include "transfer/kivdt_read_failure.h"

namespace _kiv::driver::transfer::responder {

namespace lr = ::luzo::_rt;


KivdtrFileDigestCalculator::~KivdtrFileDigestCalculator() {
    stop();
    join();
    if (teardownCopy_) {
        teardownCopy_ = false;
        _mt_teardown();
    }
}

void KivdtrFileDigestCalculator::setManager(::_kiv::driver::transfer::KivdtManager* manager,
                                            const ::_kiv::driver::transfer::KivdtProperties* properties) {
    manager_ = manager;
    properties_ = properties;
    _setManager(manager);
}

::_kiv::driver::transfer::KivdtManager* KivdtrFileDigestCalculator::_checkManager(int32_t line) const {
    if (manager_ == nullptr || properties_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, line);
    }
    return manager_;
}

KivdtrDigestProvider* KivdtrFileDigestCalculator::_checkFileResponder(int32_t line) const {
    if (responder_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, line);
    }
    return responder_;
}

void KivdtrFileDigestCalculator::setup(bool pausedAtSetup) {
    ::_kiv::driver::transfer::KivdtManager* manager = _checkManager(__LINE__);
    digest_.setup(*manager);
    contentBlockSize_ = static_cast<unsigned int>(properties_->getInitialContentBlockSize());
    _mt_setup(properties_->getMtMemcpyNumThreads(), properties_->getMtMemcpyWaitType(),
              properties_->getMtMemcpyExpirationInNsec(), 1);
    teardownCopy_ = true;
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup mt_memcpy configured (%lu, waitType %d, expirationInNsec %lu).",
                  static_cast<unsigned long>(properties_->getMtMemcpyNumThreads()), properties_->getMtMemcpyWaitType(),
                  static_cast<unsigned long>(properties_->getMtMemcpyExpirationInNsec()));
    if (pausedAtSetup) {
        state_.notifyState(::_kiv::driver::KivdModuleState::PAUSED);
    }
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "Done.");
}

void KivdtrFileDigestCalculator::run() {
    KivdWorker::run();
    if (teardownCopy_) {
        teardownCopy_ = false;
        _mt_teardown();
    }
}

uint8_t KivdtrFileDigestCalculator::_onAborted() {
    // A paused module cannot be marked finished directly.
    if (state_.isPaused()) {
        state_.notifyState(::_kiv::driver::KivdModuleState::PERFORMING);
    }
    _checkManager(__LINE__)->onModuleFinished(MODULE_NUMBER_, STATUS_ABORTED_, state_);
    return STATUS_ABORTED_;
}

void KivdtrFileDigestCalculator::_logSecurityFailure(const lr::LuzoSecurityException& exception) {
    _LUZOLogInfo(CLAZZ, 0, __LINE__, "You have a security error during calculating digests of files. %s",
                 exception.getMessages().c_str());
}

uint8_t KivdtrFileDigestCalculator::_step() {
    KivdtrDigestProvider* responder = _checkFileResponder(__LINE__);
    KivdtrDigestEntry* file = responder->getNextFileCalculatingDigest();
    if (file == nullptr) {
        _checkManager(__LINE__)->onModuleFinished(MODULE_NUMBER_, STATUS_FINISHED_, state_);
        return STATUS_FINISHED_;
    }
    try {
        _calculate(*file);
    } catch (const lr::LuzoException& e) {
        // Destination data that cannot be read tells nothing equal: the file is sent whole.
        if (!::_kiv::driver::transfer::isReadFailureOfTheFile(e)) {
            throw;
        }
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "You have an error during calculating a digest of a file (file=%u). %s",
                     file->getDigestSequence(), e.what());
        file->setDigestUnreadable();
    }
    responder->notifyFileDigestCalculationFinished();
    return STATUS_DONE_;
}

void KivdtrFileDigestCalculator::_calculate(KivdtrDigestEntry& file) {
    ::_kiv::driver::transfer::KivdtManager* manager = _checkManager(__LINE__);
    ::_kiv::util::KivuHashWrapper& digest = digest_.digest();
    statistics_.startCalculation();
    digest.reset();
    const uint64_t position = file.getDigestResumePosition();
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "calculate (seq=%u, resume_pos=%llu) ...", file.getDigestSequence(),
                  static_cast<unsigned long long>(position));
    digest_.prepareBuffer(*manager, properties_->getFileIOExtensionDirect(), contentBlockSize_);

    KivdtrDigestReading reading;
    reading.fileLock = manager->useFileLock();
    reading.lockRetries = static_cast<unsigned int>(manager->getFileLockRetries());
    reading.lockRetryInterval = static_cast<unsigned int>(manager->getFileLockRetryInterval());
    reading.asyncLinux = properties_->getFileIOExtensionAsyncLinux();
    reading.asyncMaxEvents = properties_->getFileIOExtensionAsyncMaxEvents();
    reading.asyncMaxGetEvents = properties_->getFileIOExtensionAsyncMaxGetEvents();
    reading.asyncGetEventsTimeout = properties_->getFileIOExtensionAsyncGetEventsTimeout();
    reading.sparse = properties_->isSyncExSparse();
    reading.readRateLimit = properties_->getRateLimitationRead();
    reading.noApplicationIO = properties_->isNoApplicationIO();

    uint64_t count = 0;
    try {
        ::_kiv::driver::transfer::KivdtFileReader* reader = file.openDigestReader(reading);
        if (reader == nullptr) {
            throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
        }
        // The receiving side reads the whole file to its end: nothing here can abort one entry.
        count = position != 0
                    ? ::_kiv::driver::transfer::KivdtFileDigest::prefix(*reader, digest, digest_.buffer(),
                                                                         digest_.bufferSize(), position)
                    : ::_kiv::driver::transfer::KivdtFileDigest::whole(*reader, digest, digest_.buffer(),
                                                                        digest_.bufferSize(), nullptr);
    } catch (...) {
        file.closeDigestReader();
        throw;
    }
    file.closeDigestReader();

    const unsigned long length = digest_.finish();
    statistics_.endCalculation(count);
    file.setDigestCalculated(digest_.value(), static_cast<uint16_t>(length), digest_.algorithm());
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "calculate done (seq=%u, resume_pos=%llu, checksum=%s).",
                  file.getDigestSequence(), static_cast<unsigned long long>(position),
                  ::_kiv::driver::transfer::KivdtFileDigestState::hex(digest_.value(), length).c_str());
}

}  // namespace _kiv::driver::transfer::responder
