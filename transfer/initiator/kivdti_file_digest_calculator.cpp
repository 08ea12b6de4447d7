/*
 * Calculates digests of files to be sent, one entry at a time, on a worker of its own. Each step
 * takes the next entry from the requester, hashes the file through the entry's reader, stores the
 * digest in the entry and tells the requester how it went. A read failure that concerns just that
 * file is reported and the work goes on; other exceptions leave the step. The manager must be set
 * before setup, and the requester before the first step. The hash state and its buffer are reused
 * from file to file.
 */
#include "transfer/initiator/kivdti_file_digest_calculator.h"

#include <new>
#include <string>

#include "foundation/cutil/luzo_pcopy.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/session/records/kivd_exception.h"
#include "runtime/log/kiv_log.h"
#include "runtime/util/kivu_hash_wrapper.h"
#include "transfer/initiator/kivdti_file.h"
#include "transfer/initiator/kivdti_file_requester.h"
#include "transfer/initiator/kivdti_manager.h"
#include "transfer/kivdt_file_digest.h"
#include "transfer/kivdt_file_reader.h"
#include "transfer/kivdt_read_failure.h"

namespace _kiv::driver::transfer::initiator {

namespace lr = ::luzo::_rt;


KivdtiFileDigestCalculator::KivdtiFileDigestCalculator() : KivdWorker(MODULE_NUMBER_, CLAZZ, THREAD_NAME_) {}

KivdtiFileDigestCalculator::~KivdtiFileDigestCalculator() {
    // The thread is stopped and joined before anything is torn down, since a running step still
    // uses the members.
    stop();
    join();
    _destruct();
}

void KivdtiFileDigestCalculator::_destruct() {
    current_ = nullptr;
    // Covers a worker that was set up but whose run did not get as far as its own teardown. The
    // flag keeps _mt_teardown from running twice for one setup.
    if (teardownCopy_) {
        teardownCopy_ = false;
        _mt_teardown();
    }
}

void KivdtiFileDigestCalculator::setManager(KivdtiManager* manager) {
    manager_ = manager;
    // The base class is given the manager as well; set both through this method so that they do
    // not differ.
    _setManager(manager);
}

// The caller's line is passed in, so the exception points to the place that needed the manager and
// not to this helper.
KivdtiManager* KivdtiFileDigestCalculator::_checkManager(int32_t line) const {
    if (manager_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, line);
    }
    return manager_;
}

KivdtiFileRequester* KivdtiFileDigestCalculator::_checkRequester(int32_t line) const {
    if (requester_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, line);
    }
    return requester_;
}

void KivdtiFileDigestCalculator::setup() {
    KivdtiManager* manager = _checkManager(__LINE__);
    digest_.setup(*manager);
    contentBlockSize_ = static_cast<unsigned int>(manager->getProperties().getInitialContentBlockSize());
    const auto& properties = manager->getProperties();
    _mt_setup(properties.getMtMemcpyNumThreads(), properties.getMtMemcpyWaitType(),
              properties.getMtMemcpyExpirationInNsec(), 1);
    // Set once _mt_setup has returned, so that a setup that throws is not followed by a teardown.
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
    // Done as soon as the work loop returns, without waiting for the destructor. If the loop
    // throws, the flag stays set and _destruct does it.
    if (teardownCopy_) {
        teardownCopy_ = false;
        _mt_teardown();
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
    KivdtiFileRequester* requester = _checkRequester(__LINE__);
    // Waits for the requester's next entry; none once it aborts or has nothing more to route.
    KivdtiFile* file = requester->getNextFileCalculatingDigest();
    // No entry means the end of the module's work, not an error: the manager is told and the
    // worker gets the finished status.
    if (file == nullptr) {
        _checkManager(__LINE__)->onModuleFinished(MODULE_NUMBER_, STATUS_FINISHED_, state_);
        return STATUS_FINISHED_;
    }
    current_ = file;
    // Stands before the try on purpose: when it throws for a rejected or failed entry, the count
    // was not raised, so readingEnded must not run.
    file->readingStarted();
    try {
        _calculate(*file);
    } catch (const lr::LuzoException& e) {
        // Each way out after readingStarted lowers the count once, here, in the catch below or
        // after success. Otherwise a thread in waitForNoReadingReference would not get on.
        file->readingEnded();
        // A file that cannot be read fails alone, as it does when its data is read.
        if (!isReadFailureOfTheFile(e)) {
            throw;
        }
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "You have an error during calculating a digest of a file (file=%u). %s",
                     file->getSequence(), e.what());
        // The count is lowered and current_ cleared before the requester hears of the entry; the
        // entry is not touched after the notification. The success path keeps the same order.
        current_ = nullptr;
        requester->notifyFileDigestCalculationFailed(readFailureReasonOf(e));
        return STATUS_DONE_;
    } catch (...) {
        file->readingEnded();
        throw;
    }
    file->readingEnded();
    current_ = nullptr;
    requester->notifyFileDigestCalculationFinished();
    return STATUS_DONE_;
}

::_kiv::driver::transfer::KivdtFileReader& KivdtiFileDigestCalculator::_open(KivdtiFile& file, int mallocType) {
    KivdtiManager* manager = _checkManager(__LINE__);
    const auto& properties = manager->getProperties();
    // Names for the bare true/false arguments of the long call below, whose order must match
    // getReaderPtr.
    constexpr bool ANNOUNCE = false;
    constexpr bool SPECIAL_DEVICES = false;
    constexpr bool READ_DEVICE = false;
    constexpr bool VIA_MMAP = false;
    // The reader must not start at the resume position, because the digest for a resume covers the
    // part before it.
    constexpr bool SEEK_TO_RESUME = false;
    ::_kiv::driver::transfer::KivdtFileReader* reader = file.getReaderPtr(
        manager->useFileLock(), static_cast<unsigned int>(manager->getFileLockRetries()),
        static_cast<unsigned int>(manager->getFileLockRetryInterval()), mallocType,
        properties.getFileIOExtensionAsyncLinux(), properties.getFileIOExtensionAsyncMaxEvents(),
        properties.getFileIOExtensionAsyncMaxGetEvents(), properties.getFileIOExtensionAsyncGetEventsTimeout(),
        properties.isSyncExSparse(), properties.getRateLimitationRead(), properties.isNoApplicationIO(), ANNOUNCE,
        SPECIAL_DEVICES, READ_DEVICE, VIA_MMAP, nullptr, 0, 0, nullptr, SEEK_TO_RESUME, nullptr,
        manager->getDocumentRoots());
    if (reader == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    // Applied after each getReaderPtr, as the limit is not among its arguments.
    manager->setupMaxBufferSizeLimit(reader);
    return *reader;
}

void KivdtiFileDigestCalculator::_calculate(KivdtiFile& file) {
    KivdtiManager* manager = _checkManager(__LINE__);
    ::_kiv::util::KivuHashWrapper& digest = digest_.digest();
    statistics_.startCalculation();
    // The hash object still carries the previous file's data until it is reset.
    digest.reset();
    const unsigned long long position = file.getResumePosition();
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "calculate (seq=%u, resume_pos=%llu) ...", file.getSequence(), position);

    // The allocation type follows the amount still to send, not the amount hashed here. With a
    // skipped head of 400 in a file of 1000 it is chosen for 600.
    const int mallocType = manager->getLocalFileIOMallocType(static_cast<long long>(file.getActualAmountToSend()), true);
    digest_.prepareBuffer(*manager, manager->getProperties().getFileIOExtensionDirect(), contentBlockSize_);
    uint64_t count = 0;
    try {
        ::_kiv::driver::transfer::KivdtFileReader& reader = _open(file, mallocType);
        // Resume position 400 hashes up to that position, so the head already there can be
        // compared; position 0 hashes the whole file.
        if (position != 0) {
            count = ::_kiv::driver::transfer::KivdtFileDigest::prefix(reader, digest, digest_.buffer(),
                                                                       digest_.bufferSize(), position);
        } else {
            count = ::_kiv::driver::transfer::KivdtFileDigest::whole(
                reader, digest, digest_.buffer(), digest_.bufferSize(), [&file]() {
                    // Starts as false for each check, because checkAbortReading sets the flag but
                    // never clears it.
                    bool abort = false;
                    file.checkAbortReading(abort);
                    if (abort) {
                        // Leaves the hashing loop early once the entry is rejected or failed; the
                        // catch below then closes the reader.
                        throw KivdException(CLAZZ, __LINE__, 0);
                    }
                });
        }
    } catch (...) {
        // The reader was opened with this module's settings and has been moved by reading. Left in
        // the entry, it would be handed to the next caller of getReaderPtr as it is.
        file.closeReader();
        throw;
    }
    // Closed before the digest is stored, so an error on closing leaves the entry without a new
    // digest.
    file.closeReader();

    const unsigned long length = digest_.finish();
    statistics_.endCalculation(count);
    // setDigest copies the bytes into the entry, so digest_ is free for the next file. It comes
    // before the step's notification, and the requester finds the digest in place.
    file.setDigest(digest_.value(), static_cast<unsigned short>(length), digest_.algorithm());
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "calculate done (seq=%u, resume_pos=%llu, checksum=%s).", file.getSequence(),
                  position, ::_kiv::driver::transfer::KivdtFileDigestState::hex(digest_.value(), length).c_str());
}

}  // namespace _kiv::driver::transfer::initiator
