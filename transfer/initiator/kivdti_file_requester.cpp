/*
 * Drives every source file through two rounds of requests to the peer, a pre-confirm and a
 * confirm, before its contents may be sent. Each turn takes at most one file from the waiting or
 * retry queue for the first round and one pre-confirmed file for the second. A requested file sits
 * in the map of its round until notifyFileResponse finds it by sequence number and moves it on,
 * retries it, completes it or rejects it. In digest mode files pass through the digest queues
 * between the rounds, another thread joins in, and one lock guards the queues and maps. The
 * manager, the session initiator and the finder's state must be bound before the turns start, and
 * setup runs first.
 */
#include "transfer/initiator/kivdti_file_requester.h"

#include <atomic>
#include <cerrno>
#include <ctime>
#include <memory>

#include "foundation/io/io_exceptions.h"
#include "foundation/io/luzo_file.h"
#include "foundation/io/luzo_file_attributes.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/reasons.h"
#include "protocol/messages/kivp_exception.h"
#include "protocol/session/records/kivd_document_root.h"
#include "protocol/session/records/kivd_exception.h"
#include "protocol/session/version/kivp_protocol_version_utility.h"
#include "runtime/log/kiv_log.h"
#include "transfer/initiator/kivdti_file.h"
#include "transfer/initiator/kivdti_manager.h"
#include "transfer/session/kivp_session_initiator.h"

namespace _kiv::driver::transfer::initiator {

// The clock workaround is announced once per process.
std::atomic<bool> _LOG_WORKAROUND_RETRY_PRECONFIRM {false};

namespace lr = ::luzo::_rt;
using ::_kiv::driver::KivdDocumentRoot;
using ::_kiv::driver::KivdException;
using ::_kiv::driver::KivdModuleState;
using ::_kiv::driver::transfer::KivdtFile;
using ::_kiv::proto::version::KivpProtocolVersionUtility;

namespace {

// These are compile-time constants so that they can stand as case labels in the switches over the
// peer's answers below.
constexpr uint16_t REASON_ALREADY_DONE = ::_kiv::reason::ALREADY_DONE;
constexpr uint16_t REASON_CONFIRM_DIFFERENCE = ::_kiv::reason::CONFIRM_DIFFERENCE;
constexpr uint16_t REASON_CONFIRM_OVERWRITE = ::_kiv::reason::CONFIRM_OVERWRITE;
constexpr uint16_t REASON_CONFIRM_RESUME = ::_kiv::reason::CONFIRM_RESUME;
constexpr uint16_t REASON_CONFIRM_RESUME_DIGEST = ::_kiv::reason::CONFIRM_RESUME_AND_DIFFERENCE;
constexpr uint16_t REASON_RESUME = ::_kiv::reason::RESUME;
constexpr uint16_t REASON_NOT_CONFIRMED_OVERWRITE = ::_kiv::reason::NOT_CONFIRMED_OVERWRITE;
constexpr uint16_t REASON_ALREADY_PRESENT = ::_kiv::reason::ALREADY_EXISTS;
constexpr uint16_t REASON_APPLICATION_SKIPPED = ::_kiv::reason::SKIPPED;
constexpr uint16_t REASON_FILE_ENTRY_ERROR = ::_kiv::reason::FILE_ENTRY_ERROR;
constexpr uint16_t REASON_FILE_NOT_FOUND = ::_kiv::reason::FILE_NOT_FOUND;
constexpr uint16_t REASON_FILE_REQQ_FULL = ::_kiv::reason::FILE_REQQ_FULL;
constexpr uint16_t REASON_FILE_ACCESS_DENIED = ::_kiv::reason::FILE_ACCESS_DENIED;
constexpr uint16_t REASON_FILE_OUT_OF_DOC_ROOT = ::_kiv::reason::FILE_OUT_OF_DOC_ROOT;
constexpr uint16_t REASON_FILE_SIZE_OVER_LIMIT = ::_kiv::reason::FILE_SIZE_OVER_LIMIT;
// All bits set gives the largest unsigned value, which setup hands to the queues and maps as their
// capacity.
constexpr unsigned long long UNLIMITED = ~0ULL;

// The result is negative when the second time lies before the first, and the retry pacing relies
// on that sign. From 10 s 900000 us to 12 s 100000 us it is 2 * 1000000 + (100000 - 900000) =
// 1200000. The fields are widened first so that the product is computed in 64 bits.
long long microsecondsBetween(const struct timeval& from, const struct timeval& to) {
    return (static_cast<long long>(to.tv_sec) - static_cast<long long>(from.tv_sec)) * 1000000LL +
           (static_cast<long long>(to.tv_usec) - static_cast<long long>(from.tv_usec));
}

// The class name and line come from the caller, so a failed conversion is reported at the place
// that asked for it. localtime_r fills a buffer of this call, so threads do not share a static
// result as they would with localtime.
struct tm localTime(int64_t seconds, const char* clazz, int line) {
    const time_t t = static_cast<time_t>(seconds);
    struct tm out {};
    if (::localtime_r(&t, &out) == nullptr) {
        throw lr::LuzoStdException(clazz, line, static_cast<int32_t>(errno));
    }
    return out;
}

// The session pauses while the user or the application is asked.
class Paused {
public:
    explicit Paused(::_kiv::driver::transfer::session::KivpSessionInitiator_* adapter) : adapter_(adapter) {
        // The pause is tied to the object's scope: the destructor ends it even when the question
        // throws. Copies are deleted because a second destructor would end the pause early. The
        // adapter is only borrowed and has to outlive the object.
        adapter_->requestPause(true);
    }
    ~Paused() { adapter_->requestPause(false); }
    Paused(const Paused&) = delete;
    Paused& operator=(const Paused&) = delete;

private:
    ::_kiv::driver::transfer::session::KivpSessionInitiator_* adapter_;
};

}  // namespace

// The requester's lock over one compound step, taken only when the lock flag is set.
class KivdtiFileRequester::Locked {
public:
    // Both ends test the lock flag on their own, so the flag must not change while such an object
    // exists; setup settles it beforehand. The step is not one unbroken hold either, since
    // _waitUnlocked gives the lock up for the time of a wait.
    explicit Locked(KivdtiFileRequester& owner) : owner_(owner) { owner_._lock(); }
    ~Locked() { owner_._unlock(); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    KivdtiFileRequester& owner_;
};

// A missing clock or a failed first reading leaves clockFailure_ nonzero for good, and retries are
// then paced by sleeping instead of by elapsed time. A good reading also gives lastRetry_ its
// first value.
KivdtiFileRequester::KivdtiFileRequester(::_kiv::transport::KivtClock clock)
    : KivdWorker(MODULE_, CLAZZ, THREAD_NAME_), clock_(clock) {
    clockFailure_ = clock_ == nullptr ? -1 : clock_(&lastRetry_);
}

KivdtiFileRequester::~KivdtiFileRequester() {
    // Entries the generator never took still carry the accepted queue's hold.
    while (KivdtFile* file = accepted_.poll()) {
        // Gives back the hold that _accepted took for the generator before it offered the entry.
        static_cast<KivdtiFile*>(file)->release();
    }
}

// The pointer is kept here in its concrete type and also passed to the base class. It is not
// owned: the destructor leaves it alone.
void KivdtiFileRequester::setManager(KivdtiManager* manager) {
    manager_ = manager;
    _setManager(manager);
}

// The public entry points and the turn call this first, which is why the private steps may use
// manager_ without testing it. A new entry point has to do the same before it reaches them.
KivdtiManager* KivdtiFileRequester::_checkManager() const {
    if (manager_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "A manager is not bound.");
    }
    return manager_;
}

::_kiv::driver::transfer::session::KivpSessionInitiator_* KivdtiFileRequester::_checkSessInitiator() const {
    if (adapter_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "A session initiator is not bound.");
    }
    return adapter_;
}

::_kiv::driver::transfer::KivdtModuleState* KivdtiFileRequester::_checkStateOnFinder() const {
    if (finderState_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "The finder's state is not bound.");
    }
    return finderState_;
}

void KivdtiFileRequester::_lock() {
    if (lockFlag_) {
        lock_.lock();
    }
}

void KivdtiFileRequester::_unlock() {
    if (lockFlag_) {
        lock_.unlock();
    }
}

// The waiting loops call this after each wait, so that an abort raised while a queue, a map or the
// session had no room ends the loop instead of starting another wait.
void KivdtiFileRequester::_throwWhenAborting(int32_t line) const {
    if (_hasAbort()) {
        throw KivdException(CLAZZ, line, true);
    }
}

// Gives up the lock while waiting so that the thread that can make room is able to enter. The lock
// is taken again on both the normal and the throwing path, because the caller's Locked object will
// unlock it once more. Shared state may have changed by the time this returns, so callers must
// test their condition again, as the loops around it do.
template <class Wait>
void KivdtiFileRequester::_waitUnlocked(Wait wait) {
    _unlock();
    try {
        wait();
    } catch (...) {
        _lock();
        throw;
    }
    _lock();
}

// Returns only once the queue has taken the file. When it throws, the file is not in the queue and
// the caller still has to answer for it, which is why _goOn and _accepted give their holds back in
// that case.
void KivdtiFileRequester::_offer(::_kiv::driver::transfer::KivdtFileQueue& queue, KivdtiFile* file) {
    while (!queue.offer(file)) {
        _waitUnlocked([&queue] { queue.waitForOffer(0); });
        _throwWhenAborting(__LINE__);
    }
}

// The key is the file's sequence number, the same number the peer's answer carries, so that
// notifyFileResponse can find the file again.
void KivdtiFileRequester::_put(::_kiv::driver::transfer::KivdtFileMap& map, KivdtiFile* file) {
    KivdtFile* previous = nullptr;
    while (!map.put(file->getSequence(), file, &previous)) {
        _waitUnlocked([&map] { map.waitForPut(0); });
        _throwWhenAborting(__LINE__);
    }
}

bool KivdtiFileRequester::_readClock(struct timeval& now) { return clock_ != nullptr && clock_(&now) == 0; }

// The value is in microseconds, as it is compared with the result of microsecondsBetween. It takes
// fieldsMutex_ because the requesting and answering sides both change the interval.
uint32_t KivdtiFileRequester::getRetryInterval() {
    std::lock_guard<std::mutex> guard(fieldsMutex_);
    return retryInterval_;
}

void KivdtiFileRequester::setup() {
    KivdtiManager* manager = _checkManager();
    ::_kiv::driver::transfer::session::KivpSessionInitiator_* adapter = _checkSessInitiator();
    for (::_kiv::driver::transfer::KivdtFileQueue* queue :
         {&waiting_, &retry_, &preConfirmed_, &digest_, &digestDone_, &accepted_}) {
        queue->setCapacity(UNLIMITED);
    }
    // The answers the session hands over wake this module's step.
    for (::_kiv::driver::transfer::KivdtFileQueue* queue : {&waiting_, &retry_, &preConfirmed_, &digestDone_}) {
        queue->handOff().setConsumer(&getWakeup());
    }
    for (::_kiv::driver::transfer::KivdtFileMap* map : {&preConfirming_, &confirming_}) {
        map->setCapacity(UNLIMITED);
        map->setCapacityInCount(~0UL);
    }
    preConfirming_.setMark("pre_confirm_map");
    confirming_.setMark("confirm_map");
    adapter->setMaximumNumberOfFileRequests(manager->getMaximumNumberOfFileRequestsOnce());
    const uint32_t initial = static_cast<uint32_t>(manager->getInitialHeaderBlockSize());
    {
        std::lock_guard<std::mutex> guard(fieldsMutex_);
        // Marked as changed from the start, so the first turn that makes a request also announces
        // the initial size to the session, even if notifyBlockSize is never called.
        blockSizeChanged_ = true;
        headerBlockSize_ = initial;
    }
    adapter->requestHeaderBlockSizeSetup(initial, static_cast<uint32_t>(manager->getMaximumHeaderBlockSize()));
    KivdtiProperties& properties = manager->getProperties();
    // The strict comparison for copies wins outright. Otherwise a sync run looks only at its own
    // two options and any other run at the integrity check. A sync run with neither option set
    // therefore stays out of digest mode even when the integrity check on resume is enabled.
    digestMode_ = manager->isDiffStrictForCopy() ||
                  (manager->isSyncEx() ? (manager->isSyncExUseChecksum() || manager->isSyncExRsyncCompatibleResumeImplied())
                                       : manager->getIntegrityCheckOnResume());
    // The digest calculator takes files from a third thread only in digest mode.
    lockFlag_ = digestMode_;
    // Needs both the local property and a peer whose protocol version knows the feature.
    // _notifyFileResponseOnAccepted reads the flag to decide whether to report the amount written
    // with each acknowledgement.
    notifyWritten_ = properties.isNotifyAckSeq() &&
                     KivpProtocolVersionUtility::isSupported(KivpProtocolVersionUtility::FEATURE_NOTIFY_ACK_ON_TRANSFER_,
                                                             manager->getProtocolVersion());
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup notify_file_written %d", notifyWritten_ ? 1 : 0);
    if (manager->pausesTransferModulesAtSetup()) {
        state_.notifyState(KivdModuleState::PERFORMING);
        state_.notifyState(KivdModuleState::PAUSED);
    }
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "Done.");
}

// Only stores the size; the next turn that makes a request passes it to the session. If 8192 and
// then 16384 arrive between two such turns, 16384 alone is announced. A repeated size returns
// early and leaves a pending change pending.
void KivdtiFileRequester::notifyBlockSize(unsigned int size) {
    std::lock_guard<std::mutex> guard(fieldsMutex_);
    if (size == headerBlockSize_) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "notify_block_size skipped [same_block_size] (saved=%u, given=%u).",
                      headerBlockSize_, size);
        return;
    }
    if (blockSizeChanged_) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "notify_block_size already_notified (saved=%u, given=%u).", headerBlockSize_,
                      size);
    }
    headerBlockSize_ = size;
    blockSizeChanged_ = true;
}

// ---- the cycle

uint8_t KivdtiFileRequester::_finish(uint8_t status) {
    KivdtiManager* manager = _checkManager();
    ::_kiv::driver::transfer::session::KivpSessionInitiator_* adapter = _checkSessInitiator();
    // All three kinds of request are flushed before the shutdown call and before the manager hears
    // of the end, so the last ones are not left behind it.
    adapter->flushFileRequestsToPreConfirm();
    adapter->flushFileRequestsToConfirm();
    adapter->flushFileRequestsToAbort();
    if (manager->supportsOperationModuleControl()) {
        adapter->shutdownFileRequests(status == STATUS_FINISHED_);
    }
    // A waiting or paused module is brought back to PERFORMING before its end is reported to the
    // manager.
    if (state_.isWaiting() || state_.isPaused()) {
        state_.notifyState(KivdModuleState::PERFORMING);
    }
    manager->onModuleFinished(MODULE_, status, state_);
    if (status == STATUS_FINISHED_) {
        manager->notifyListed();
    }
    return status;
}


void KivdtiFileRequester::_logSecurityFailure(const lr::LuzoSecurityException& exception) {
    _LUZOLogInfo(CLAZZ, 0, __LINE__, "You have a security error during requesting files to transfer. %s",
                 exception.getMessages().c_str());
}

uint8_t KivdtiFileRequester::_step() { return _perform(); }

uint8_t KivdtiFileRequester::_perform() {
    ::_kiv::driver::transfer::session::KivpSessionInitiator_* adapter = _checkSessInitiator();
    ::_kiv::driver::transfer::KivdtModuleState* finder = _checkStateOnFinder();
    // Called here for its check, since the steps below go through manager_ directly.
    KivdtiManager* manager = _checkManager();
    Locked locked(*this);
    KivdtiFile* preConfirm = nullptr;
    KivdtiFile* confirm = nullptr;
    try {
        // At most one file goes through each round per turn. The turn reports done when either
        // round had a file or failed on one, idle when neither had, and finished when nothing can
        // follow any more.
        preConfirm = _nextFileRequestToPreConfirm();
        if (preConfirm != nullptr) {
            statistics_.startMakePreConfirm();
            _makeFileRequestToPreConfirm(preConfirm);
            statistics_.endMakePreConfirm(preConfirm->getFileSize());
        } else if (finder->isFinished()) {
            // The finder will bring no more files to fill up the gathered requests, so they are
            // sent as they are.
            adapter->flushFileRequestsToPreConfirm();
        }
    } catch (const KivdException& e) {
        statistics_.endMakePreConfirm(0);
        // An exception of this kind is not about the single file and goes on to the caller. Any
        // other one is logged and costs only this file, unless the manager halts on failure; the
        // turn then ends without trying a confirm.
        if (e.isThrownByAnotherReason()) {
            throw;
        }
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "You have an error during making a request to pre-confirm (file=%u). %s",
                     preConfirm != nullptr ? preConfirm->getSequence() : 0U, e.what());
        _handleError(REASON_FILE_ENTRY_ERROR);
        return STATUS_DONE_;
    }
    try {
        confirm = _nextFileRequestToConfirm();
        if (confirm != nullptr) {
            statistics_.startMakeConfirm();
            // Taken first: a file that cannot be requested is let go by then.
            const uint64_t size = confirm->getFileSize();
            _makeFileRequestToConfirm(confirm);
            statistics_.endMakeConfirm(size);
        } else if (finder->isFinished() && waiting_.size() == 0 && retry_.size() == 0 && preConfirming_.size() == 0) {
            adapter->flushFileRequestsToConfirm();
        }
    } catch (const KivdException& e) {
        statistics_.endMakeConfirm(0);
        if (e.isThrownByAnotherReason()) {
            throw;
        }
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "You have an error during making a request to confirm (file=%u, %s).",
                     confirm != nullptr ? confirm->getSequence() : 0U, e.getMessages().c_str());
        _handleError(REASON_FILE_ENTRY_ERROR);
        return STATUS_DONE_;
    }
    if (preConfirm == nullptr && confirm == nullptr) {
        // Names each place a file can be in before it is accepted. currentDigest_ stands for the
        // one file the calculator holds, which is in no queue. retry_ counts because a refused
        // file may be waiting out its interval, in which case the turn got no file although one is
        // left. Accepted files are the generator's business and do not delay the end.
        if (finder->isFinished() && waiting_.size() == 0 && preConfirming_.size() == 0 && retry_.size() == 0 &&
            preConfirmed_.size() == 0 && digest_.size() == 0 && digestDone_.size() == 0 &&
            confirming_.size() == 0 && currentDigest_ == nullptr) {
            return _finish(STATUS_FINISHED_);
        }
        // With nothing left to request, progress depends on the peer's answers, so whatever has
        // been gathered is sent now rather than kept for company.
        adapter->flushFileRequestsToPreConfirm();
        adapter->flushFileRequestsToConfirm();
        adapter->flushFileRequestsToAbort();
        return STATUS_IDLE_;
    }
    bool changed = false;
    uint32_t size = 0;
    {
        std::lock_guard<std::mutex> guard(fieldsMutex_);
        // The flag is cleared and the size read under one hold of the mutex, so a size arriving
        // just after sets the flag again and is announced by a later turn. Idle and failing turns
        // return before this point and leave the change pending. The session is called after the
        // mutex is released.
        changed = std::exchange(blockSizeChanged_, false);
        size = headerBlockSize_;
    }
    if (changed) {
        adapter->requestHeaderBlockSizeUsing(size);
    }
    (void)manager;
    return STATUS_DONE_;
}

// A file outside the size limits never stops the run. Any other reason stops it only when the
// manager is set to halt on failure.
void KivdtiFileRequester::_handleError(uint16_t reason) {
    if (reason != REASON_FILE_SIZE_OVER_LIMIT && manager_->isHaltInFailure()) {
        manager_->abort(reason);
    }
}

// While a refused file is queued, no new file is taken from waiting_, even if the retry is not due
// yet and the turn gets nothing. A peer that has just reported a full queue is thus not sent
// further files before the refused ones.
KivdtiFile* KivdtiFileRequester::_nextFileRequestToPreConfirm() {
    if (retry_.size() == 0) {
        return static_cast<KivdtiFile*>(waiting_.poll());
    }
    struct timeval now {};
    // Without a usable clock there is no elapsed time to compare, so each retry is paced by a
    // fixed sleep, made with the lock released. The exchange lets only the first thread to arrive
    // log the warning.
    if (clockFailure_ != 0 || !_readClock(now)) {
        if (!_LOG_WORKAROUND_RETRY_PRECONFIRM.exchange(true)) {
            _LUZOLogWarn(CLAZZ, 0, __LINE__,
                         "A workaround for sending retries of pre-confirm for requesting files runs since "
                         "gettimeofday met some failures.\nThis might make decreasing performance with small files.");
        }
        _waitUnlocked([] { ::_kiv::transport::KivtTimeSource::current().sleep(CLOCK_WORKAROUND_SLEEP_); });
        return static_cast<KivdtiFile*>(retry_.poll());
    }
    {
        std::lock_guard<std::mutex> guard(fieldsMutex_);
        const long long elapsed = microsecondsBetween(lastRetry_, now);
        // A clock standing still since the refusal waits too; only one that went back lets the retry go.
        if (elapsed >= 0 && elapsed < static_cast<long long>(retryInterval_)) {
            return nullptr;
        }
        // Each retry let through halves the wait for the next one, down to the floor. Starting
        // from eight times the floor the waits go to four, two and one times the floor and stay
        // there. Another refusal sets the interval back in _retry.
        lastRetry_ = now;
        retryInterval_ = retryInterval_ >= 2 * RETRY_INTERVAL_FLOOR_ ? retryInterval_ / 2 : RETRY_INTERVAL_FLOOR_;
    }
    return static_cast<KivdtiFile*>(retry_.poll());
}

// The files are checked here only when, for the protocol version in use, the finder is not the one
// required to do it.
bool KivdtiFileRequester::__requireFileValidation() const {
    return !KivdiTransferUtility::requireFileValidationInFinder_9173_9433(manager_->getProtocolVersion());
}

// Returns 0 for a file that may go out and otherwise the reason against it. It leaves the file as
// it is; _validateFile decides whether the reason is recorded.
uint16_t KivdtiFileRequester::__validateFile(KivdtiFile* file) {
    if (!__requireFileValidation()) {
        return 0;
    }
    KivdtiManager* manager = manager_;
    KivdDocumentRoot::DOC_RJT_REASON rejected = KivdDocumentRoot::DOC_RJT_REASON_NONE;
    const bool follow = manager->isCopySymbolicLink() || manager->isFollowSymbolicLink();
    // A link that travels as a link is only read, and an entry the walk already passed over (a
    // link without -l) is only named: a link whose target is outside the area still travels as its
    // text, or is skipped without failing the run.
    const bool onlyNamed = file->isToPerformAsLink() || file->getAbortReason() != 0;
    // For an entry that is only named, the object from directoryJudging is checked in its place
    // and links are followed for it. If there is no such object, the entry itself is checked with
    // the run's own link setting.
    const std::unique_ptr<::_kiv::_rt::KivFile> directory(onlyNamed ? manager->directoryJudging(*file) : nullptr);
    if (!manager->acquire(directory ? *directory : *file, KivdDocumentRoot::DOC_ACC_READ, directory ? true : follow,
                          rejected)) {
        return rejected == KivdDocumentRoot::DOC_RJT_REASON_NOT_INCLUDED ? REASON_FILE_OUT_OF_DOC_ROOT
                                                                         : REASON_FILE_ACCESS_DENIED;
    }
    const long long size = static_cast<long long>(file->getFileSize());
    const int64_t maximum = manager->getMaximumFileSize();
    // A negative limit means no limit, and only regular files are measured. The limit itself is
    // still allowed: with a maximum of 100, a file of 100 bytes passes and one of 101 is turned
    // down.
    if (maximum >= 0 && file->isToPerformAsRegularFile() && size > maximum) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "validate_file skipped [over_max_fsize] (max=%lld, fsize=%lld).",
                      static_cast<long long>(maximum), size);
        return REASON_FILE_SIZE_OVER_LIMIT;
    }
    // Files below the minimum of a sync run get the same reason as files above the maximum, so
    // they too are exempt from halting the run.
    if (manager->isSyncEx()) {
        const int64_t minimum = manager->getProperties().getSyncExMinimumFileSize();
        if (minimum >= 0 && file->isToPerformAsRegularFile() && size < minimum) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "validate_file skipped [under_min_fsize] (min=%lld, fsize=%lld).",
                          static_cast<long long>(minimum), size);
            return REASON_FILE_SIZE_OVER_LIMIT;
        }
    }
    return 0;
}

uint16_t KivdtiFileRequester::_validateFile(KivdtiFile* file) {
    const uint16_t reason = __validateFile(file);
    // Sets the order of precedence. Being outside the document root beats everything and is
    // returned without being stored in the file. Next comes a reason the file already carries, and
    // only then a newly found one, which is stored. A file already marked as skipped that is also
    // denied access therefore stays skipped.
    if (reason == REASON_FILE_OUT_OF_DOC_ROOT) {
        return reason;
    }
    if (file->getAbortReason() != 0) {
        return file->getAbortReason();
    }
    if (reason != 0) {
        file->setAbortReason(reason);
    }
    return reason;
}

bool KivdtiFileRequester::_compare() const {
    return manager_->isUpdateForCopy() || manager_->isDiffForCopy() || manager_->isDiffStrictForCopy() ||
           manager_->isSyncEx();
}

// Virtual sources (a measurement without disk I/O) have no times or attributes to send. A trial
// run over the real sources sends what a run sends, so that the peer judges each file as the run
// would and only what the run would send is listed.
bool KivdtiFileRequester::_sendsNoFacts() const {
    return manager_->isNoApplicationIO() && manager_->getNoApplicationIONumberOfFiles() != 0;
}

void KivdtiFileRequester::_makeFileRequestToPreConfirm(KivdtiFile* file) {
    KivdtiManager* manager = manager_;
    uint16_t reason = _validateFile(file);
    // The file enters the map before its request is made, because the answer may arrive on another
    // thread and is matched only through the map.
    _put(preConfirming_, file);
    statistics_.updateOnFileForPreConfirming();
    manager->notifyFilePreConfirming(file);
    if (manager->isNoSessionIO()) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "make_freq_to_pre_confirm skipped [no_sessio].");
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "post_freq_to_pre_confirm respond_without_response_from_responder.");
        // With no session there is no peer to answer, so a plain consent is played back at once
        // and the file moves on through _goOn. The inner handler is called directly because this
        // thread is already inside the locked step.
        _notifyFileResponseOnPreConfirming(file, 0, 0, 0, 0, nullptr, 0);
        return;
    }
    KivdtiProperties& properties = manager->getProperties();
    const bool withAttributes = manager->useFileAttrsCounterSite(false) ||
                                (properties.isSyncExDevices() && file->isToPerformAsDevice()) ||
                                (properties.isSyncExSpecials() && file->isToPerformAsSpecial());
    const bool compare = _compare();
    const bool noApplicationIO = _sendsNoFacts();
    try {
        // Runs at most twice. If the source is missing on the first pass, the reason is changed
        // and the request is made again with it. If it is reported missing with that reason
        // already set, the exception leaves the loop.
        for (;;) {
            try {
                // A false result means the session cannot take the request now; the wait happens
                // without the lock, and an abort ends it.
                while (!adapter_->requestFileRequestToPreConfirm(file, noApplicationIO, compare, withAttributes,
                                                                 reason)) {
                    _waitUnlocked([this] { adapter_->waitForRequestFileRequestToPreConfirm(0); });
                    _throwWhenAborting(__LINE__);
                }
                break;
            } catch (const ::luzo::io::LuzoFileNotFoundException&) {
                // Gone since the walk found it: it goes out as a source that is not there, which
                // the peer answers and the run names.
                if (reason == REASON_FILE_NOT_FOUND) {
                    throw;
                }
                reason = REASON_FILE_NOT_FOUND;
                file->setAbortReason(reason);
            }
        }
    } catch (const ::_kiv::proto::KivpException& e) {
        // This and the handlers below take the file out of the map again. No answer will come for
        // a request that was not made, and an entry left behind would keep the finish test in
        // _perform from ever holding.
        preConfirming_.remove(file->getSequence());
        throw KivdException(CLAZZ, __LINE__, &e, 0);
    } catch (const ::luzo::io::LuzoFileNotFoundException& e) {
        preConfirming_.remove(file->getSequence());
        throw KivdException(CLAZZ, __LINE__, &e, 0);
    } catch (...) {
        preConfirming_.remove(file->getSequence());
        throw;
    }
}

KivdtiFile* KivdtiFileRequester::_nextFileRequestToConfirm() {
    KivdtiFile* file = static_cast<KivdtiFile*>(preConfirmed_.poll());
    if (!digestMode_) {
        return file;
    }
    if (file != nullptr) {
        // Only regular files flagged for a strict comparison go to the calculator. The others go
        // straight to digestDone_, so that in digest mode every file leaves by the same queue. The
        // flag comes from the peer's answer to the pre-confirm.
        if (file->isFile(false) && file->isNeededToDiffStrict()) {
            _offer(digest_, file);
        } else {
            _offer(digestDone_, file);
        }
    }
    for (;;) {
        KivdtiFile* done = static_cast<KivdtiFile*>(digestDone_.poll());
        if (done == nullptr) {
            return nullptr;
        }
        // A failed digest is recorded by file pointer and arrives through the same queue as a good
        // one. The reason is copied before the erase, which invalidates the iterator, and the
        // record is dropped before the file is failed. The loop then tries the next file, so one
        // failure does not cost the turn.
        const auto failed = digestFailures_.find(done);
        if (failed == digestFailures_.end()) {
            return done;
        }
        const uint16_t reason = failed->second;
        digestFailures_.erase(failed);
        _failPreConfirmed(done, reason);
    }
}

void KivdtiFileRequester::_failPreConfirmed(KivdtiFile* file, uint16_t reason) {
    // The peer holds the pre-confirmed request until it hears of it again.
    _requestAbort(file, reason);
    // The file may be let go as a result of this call, so the abort, which still needs the file,
    // has to come first and nothing after it reads the file.
    manager_->notifyFileError(file, reason, false, false);
    _handleError(reason);
}

void KivdtiFileRequester::_makeFileRequestToConfirm(KivdtiFile* file) {
    KivdtiManager* manager = manager_;
    // As with the pre-confirm, the entry must be in the map before the request is made, or a quick
    // answer would not find it.
    _put(confirming_, file);
    statistics_.updateOnFileForConfirming();
    manager->notifyFileConfirming(file);
    if (manager->isNoSessionIO()) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "post_freq_to_confirm skipped [no_sessio].");
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "post_freq_to_confirm respond_without_response_from_responder.");
        // Consent is played back without a peer, which leads straight to _accepted.
        _notifyFileResponseOnConfirming(file, 0, 0, 0);
        return;
    }
    const bool compare = _compare();
    const bool noApplicationIO = _sendsNoFacts();
    const bool byNames = manager->isPreserveOwnerGroupByNames();
    try {
        while (!adapter_->requestFileRequestToConfirm(file, noApplicationIO, compare, byNames)) {
            _waitUnlocked([this] { adapter_->waitForRequestFileRequestToConfirm(0); });
            _throwWhenAborting(__LINE__);
        }
    } catch (const ::_kiv::proto::KivpException& e) {
        confirming_.remove(file->getSequence());
        throw KivdException(CLAZZ, __LINE__, &e, 0);
    } catch (const ::luzo::io::LuzoFileNotFoundException& e) {
        // Gone since its pre-confirm: the peer holds that request until it hears of it again, and
        // the run would wait for the file to its end.
        confirming_.remove(file->getSequence());
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "A file was not found to request its confirm (file=%u, %s).",
                     file->getSequence(), e.getMessages().c_str());
        // Handled here without throwing, so the turn goes on as if the request had been made. The
        // abort tells the peer to drop the request it holds, and the failure is reported for this
        // file alone.
        _failPreConfirmed(file, REASON_FILE_NOT_FOUND);
    } catch (...) {
        confirming_.remove(file->getSequence());
        throw;
    }
}

// ---- the digest calculator's side

KivdtiFile* KivdtiFileRequester::getNextFileCalculatingDigest() {
    Locked locked(*this);
    // The calculator holds one file at a time. A null result means either that the previous file
    // has not been reported back yet or that no more files will come.
    if (currentDigest_ != nullptr) {
        return nullptr;
    }
    for (;;) {
        KivdtiFile* file = static_cast<KivdtiFile*>(digest_.poll());
        if (file != nullptr) {
            currentDigest_ = file;
            return file;
        }
        // The wait runs without the lock so that the requester's turn can fill the queue. The end
        // is tested only after a poll that found nothing, so files already queued are handed out
        // first.
        _waitUnlocked([this] { digest_.waitForPoll(0); });
        if (!_waitForNextFileDigestCalculation()) {
            return nullptr;
        }
    }
}

void KivdtiFileRequester::notifyFileDigestCalculationFinished() {
    Locked locked(*this);
    if (currentDigest_ == nullptr) {
        return;
    }
    // The file is offered before currentDigest_ is cleared. _offer may release the lock while it
    // waits, and in that time the pointer is what keeps _perform from seeing no files left and
    // finishing.
    _offer(digestDone_, currentDigest_);
    currentDigest_ = nullptr;
}

void KivdtiFileRequester::notifyFileDigestCalculationFailed(uint16_t reason) {
    Locked locked(*this);
    if (currentDigest_ == nullptr) {
        return;
    }
    // The reason is stored before the file is offered, so whoever takes it from digestDone_ finds
    // the failure and does not confirm the file.
    digestFailures_[currentDigest_] = reason;
    _offer(digestDone_, currentDigest_);
    currentDigest_ = nullptr;
}

bool KivdtiFileRequester::_waitForNextFileDigestCalculation() const {
    // A requester told to stop routes nothing more: the calculator must not wait for it.
    if (_hasAbort() || isStop()) {
        return false;
    }
    // The wait goes on until both the finder and this requester have finished, since either may
    // still lead to a file for the digest queue. An unbound finder state counts as not finished.
    return !(finderState_ != nullptr && finderState_->isFinished() && state_.isFinished());
}

// ---- answers

void KivdtiFileRequester::notifyFileResponse(uint32_t sequence, uint16_t reason, uint64_t position, bool finished,
                                             uint64_t amount, uint8_t attributesType, uint16_t attributesLength,
                                             const uint8_t* attributes, uint16_t deletionReason,
                                             uint8_t analysisType, uint16_t analysisLength,
                                             const uint8_t* analysis) {
    KivdtiManager* manager = _checkManager();
    {
        // The lookup and the handling share one hold of the lock, so the file is not struck from
        // the map between them. The map that knows the sequence number tells which round the
        // answer belongs to.
        Locked locked(*this);
        if (KivdtFile* file = preConfirming_.get(sequence)) {
            _notifyFileResponseOnPreConfirming(static_cast<KivdtiFile*>(file), reason, position, attributesType,
                                               attributesLength, attributes, deletionReason);
            return;
        }
    }
    {
        Locked locked(*this);
        if (KivdtFile* file = confirming_.get(sequence)) {
            _notifyFileResponseOnConfirming(static_cast<KivdtiFile*>(file), reason, position, deletionReason);
            return;
        }
    }
    // An accepted file is in neither map any more, so the manager is asked for it. An answer for
    // an unknown sequence number is logged and dropped, not treated as an error.
    KivdtiFile* file = manager->queryFile(sequence, true);
    if (file == nullptr) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Notifying a response of file was not performed if it is not found (%u, %u).",
                     sequence, static_cast<unsigned>(reason));
        return;
    }
    const uint8_t state = file->getState();
    switch (state) {
        case KivdtiFile::STATE_ACCEPTED_:
        case KivdtiFile::STATE_READING_:
        case KivdtiFile::STATE_READ_FINISHED_:
        case KivdtiFile::STATE_SUPPLY_FINISHED_:
            _notifyFileResponseOnAccepted(file, reason, finished, amount, attributesType, attributesLength,
                                          attributes, analysisType, analysisLength, analysis);
            return;
        // Only the four states from acceptance on may receive such an answer. A file known to the
        // manager but in another state means the two sides disagree, and that is raised as an
        // exception.
        default:
            _LUZOLogWarn(CLAZZ, 0, __LINE__, "Unexpected state of a file (%u, %u).", sequence,
                         static_cast<unsigned>(state));
            _LUZOLogErr(CLAZZ, 0, __LINE__, "Notifying a response of file was failed (%u, %u).", sequence,
                        static_cast<unsigned>(reason));
            throw KivdException(CLAZZ, __LINE__, 0);
    }
}

// Turns the peer's answer into the file's next step. Each branch that does not throw takes the
// file out of the pre-confirming map, directly or through _goOn, _retry or _reject; a new branch
// has to do so too, or the run cannot finish.
void KivdtiFileRequester::_notifyFileResponseOnPreConfirming(KivdtiFile* file, uint16_t reason, uint64_t position,
                                                             uint8_t attributesType, uint16_t attributesLength,
                                                             const uint8_t* attributes, uint16_t deletionReason) {
    KivdtiManager* manager = manager_;
    if (deletionReason != 0) {
        manager->notifyFileDeleting(file, deletionReason);
    }
    // The destination's size and time are stored first because both the filter and the overwrite
    // question below read them from the file.
    if (reason == REASON_CONFIRM_OVERWRITE || manager->isUseFileFilterHandler()) {
        _setCounterFileStat(file, reason, attributesType, attributesLength, attributes);
    }
    bool filterSkipped = false;
    if (manager->isConfirmFFEnabled()) {
        reason = _notifyFileResponseOnPreConfirmingAppSkipping(file, reason);
        // With the filter on, a skip leads to an abort request, so that the peer drops the request
        // it has pre-confirmed. With the filter off, a skip can only be the peer's own answer and
        // nothing is sent back.
        filterSkipped = reason == REASON_APPLICATION_SKIPPED;
    }
    switch (reason) {
        case 0:
            _goOn(file, 0, false);
            return;
        case REASON_ALREADY_DONE:
            preConfirming_.remove(file->getSequence());
            manager->notifyFileCompleted(file, REASON_ALREADY_DONE, nullptr);
            return;
        case REASON_CONFIRM_DIFFERENCE:
            file->setNeededToDiffStrict(true);
            _goOn(file, 0, false);
            return;
        case REASON_CONFIRM_OVERWRITE: {
            // Without anyone to ask, the answer stays no and the file is not overwritten. The
            // pause covers only the question and is over before the file goes on or is aborted.
            bool yes = false;
            if (manager->isAvailableForInteraction()) {
                Paused paused(_checkSessInitiator());
                yes = _requestConfirmUI(file);
            }
            if (yes) {
                _goOn(file, 0, false);
                return;
            }
            statistics_.updateOnFileForErrorPreConfirming();
            _requestAbort(file, REASON_NOT_CONFIRMED_OVERWRITE);
            // The error was counted just above, so true keeps _reject from counting it a second
            // time.
            _reject(file, REASON_NOT_CONFIRMED_OVERWRITE, true);
            return;
        }
        // The position in the answer becomes the resume point. The other consenting answers above
        // pass 0 and start from the beginning.
        case REASON_CONFIRM_RESUME:
            _goOn(file, position, manager->getFixCurrentAmountOnResume());
            return;
        case REASON_CONFIRM_RESUME_DIGEST:
            file->setNeededToDiffStrict(true);
            _goOn(file, position, manager->getFixCurrentAmountOnResume());
            return;
        case REASON_APPLICATION_SKIPPED:
            if (filterSkipped) {
                _requestAbort(file, REASON_APPLICATION_SKIPPED);
            }
            preConfirming_.remove(file->getSequence());
            manager->notifyFileCompleted(file, REASON_APPLICATION_SKIPPED, nullptr);
            return;
        case REASON_FILE_REQQ_FULL:
            _retry(file);
            return;
        default:
            _reject(file, reason, false);
            return;
    }
}

// Everything that touches the file is done before the offer, and its sequence number is copied,
// because another thread may take the file as soon as it is queued. If the offer fails, the file
// stays in the pre-confirming map and only this thread's hold is given back.
void KivdtiFileRequester::_goOn(KivdtiFile* file, uint64_t position, bool skipHead) {
    file->setResume(position, skipHead);
    statistics_.updateOnFileForPreConfirmed();
    manager_->notifyFilePreConfirmed(file);
    // Once offered, the confirming turn may let the file go before this thread goes on (one that
    // vanished since), and striking it from the pre-confirming map reads it: a hold of this
    // thread's keeps it until then.
    const uint32_t sequence = file->getSequence();
    file->retain();
    try {
        _offer(preConfirmed_, file);
    } catch (...) {
        file->release();
        throw;
    }
    preConfirming_.remove(sequence);
    file->release();
}

void KivdtiFileRequester::_retry(KivdtiFile* file) {
    statistics_.updateOnFileForErrorPreConfirming();
    _LUZOLogInfo(CLAZZ, 0, __LINE__, "File fail to request (%u).", file->getSequence());
    // Queued for retry before it leaves the map, so the file is always in one of the two and the
    // finish test cannot miss it.
    _offer(retry_, file);
    preConfirming_.remove(file->getSequence());
    struct timeval now {};
    if (clockFailure_ == 0 && _readClock(now)) {
        std::lock_guard<std::mutex> guard(fieldsMutex_);
        // Each refusal restarts the pacing from this moment with the first interval, undoing any
        // halving done by earlier retries.
        lastRetry_ = now;
        retryInterval_ = RETRY_INTERVAL_FIRST_;
    }
}

// The last argument tells whether the caller has already counted the error. The run is halted only
// for a reason that is a failure, is not a size limit, and when the manager is set to halt.
void KivdtiFileRequester::_reject(KivdtiFile* file, uint16_t reason, bool counted) {
    if (!counted) {
        statistics_.updateOnFileForErrorPreConfirming();
    }
    if (reason == REASON_FILE_SIZE_OVER_LIMIT) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "notify_fresp_on_pre_confirm skipped [fsize_over_limit] (%s).",
                      file->getPath().c_str());
    }
    preConfirming_.remove(file->getSequence());
    manager_->notifyFileRejected(file, reason);
    if (reason::isFailure(reason) && reason != REASON_FILE_SIZE_OVER_LIMIT && manager_->isHaltInFailure()) {
        manager_->abort(reason);
    }
}

// Returns once the session has taken the abort request, waiting without the lock when it cannot.
// An abort of the whole run ends the wait with an exception, so the caller's later steps are then
// not reached.
void KivdtiFileRequester::_requestAbort(KivdtiFile* file, uint16_t reason) {
    ::_kiv::driver::transfer::session::KivpSessionInitiator_* adapter = _checkSessInitiator();
    while (!adapter->requestFileRequestToAbort(file, reason)) {
        _waitUnlocked([adapter] { adapter->waitForRequestFileRequestToAbort(0); });
        _throwWhenAborting(__LINE__);
    }
}

void KivdtiFileRequester::_setCounterFileStat(KivdtiFile* file, uint16_t reason, uint8_t attributesType,
                                              uint16_t attributesLength, const uint8_t* attributes) {
    KivdtiManager* manager = manager_;
    if (!manager->useFileAttrsCounterSite(true)) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "set_counter_file_stat skipped [no_counter_fattr_utilized].");
        return;
    }
    if (attributesType != 0 && attributesLength != 0 && attributes != nullptr) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "set_counter_file_stat fattr %u, %u, %p",
                      static_cast<unsigned>(attributesType), static_cast<unsigned>(attributesLength),
                      static_cast<const void*>(attributes));
        std::unique_ptr<::luzo::io::LuzoFileAttributes> decoded(
            ::luzo::io::LuzoFileAttributes::createInstance(attributesType, attributes, attributesLength));
        struct timespec modified {};
        decoded->getMTime(&modified);
        file->setCounterFileStat(static_cast<int64_t>(decoded->getSize()), static_cast<int64_t>(modified.tv_sec));
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "set_counter_file_stat counter_fstat set.");
        return;
    }
    // Missing attributes are an error only when the user is about to be asked about overwriting,
    // since the question shows the destination's size and time. In other cases the file just keeps
    // no destination data, and the filter is told that no destination exists.
    if (reason == REASON_CONFIRM_OVERWRITE && manager->isAvailableForInteraction() &&
        manager->isConfirmOverwriteIfDestExists()) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__,
                                               "The destination's attributes are needed to confirm overwriting.");
    }
}

uint16_t KivdtiFileRequester::_notifyFileResponseOnPreConfirmingAppSkipping(KivdtiFile* file, uint16_t reason) {
    // A failure reported by the peer is kept as it is, so that a file inside a skipped directory
    // still counts as failed and not merely as skipped.
    const uint16_t skip = reason::isFailure(reason) ? reason : REASON_APPLICATION_SKIPPED;
    // Leaving a directory is never put to the filter. If it is the directory being skipped, the
    // skipping ends here and the exit entry itself is skipped too. When "a" is refused, "a/x" and
    // the exit of "a" are skipped unasked, and the next entry "b" is asked about again.
    if (file->isDirectoryExit()) {
        if (!skippedDirectory_.empty() && file->getSpecifier() == skippedDirectory_) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "notify_fresp_on_pre_confirm_app_skip dir_skip done %s.",
                          skippedDirectory_.c_str());
            skippedDirectory_.clear();
            return skip;
        }
        return reason;
    }
    // Whatever is answered between the entry and the exit of the skipped directory counts as
    // inside it. No paths are compared, so this depends on the answers coming in the order of the
    // walk.
    if (!skippedDirectory_.empty()) {
        return skip;
    }
    Paused paused(_checkSessInitiator());
    if (_requestConfirmFF(file)) {
        return reason;
    }
    if (file->isDirectoryEnter()) {
        skippedDirectory_ = file->getSpecifier();
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "notify_fresp_on_pre_confirm_app_skip dir_skip %s ...",
                      skippedDirectory_.c_str());
    }
    return skip;
}

bool KivdtiFileRequester::_requestConfirmFF(KivdtiFile* file) {
    KivdtiManager* manager = manager_;
    bool sourceIsFile = false;
    bool sourceIsDirectory = false;
    bool sourceIsLink = false;
    // A link is presented as what it will be sent as. It counts as a file or a directory only when
    // the matching option resolves it: a link to a directory with only isCopySymbolicLink set is
    // still shown as a link.
    if (file->isSymlink()) {
        if (file->isFile(false) && manager->isCopySymbolicLink()) {
            sourceIsFile = true;
        } else if (file->isDirectory(false) && manager->isFollowSymbolicLink()) {
            sourceIsDirectory = true;
        } else {
            sourceIsLink = true;
        }
    } else {
        sourceIsFile = file->isFile(false);
        sourceIsDirectory = file->isDirectory(false);
    }
    const long long sourceSize = static_cast<long long>(file->length());
    const struct tm sourceTime = localTime(file->lastModified(), CLAZZ, __LINE__);
    const bool destinationExists = file->hasCounterFileStat();
    bool destinationIsFile = false;
    bool destinationIsDirectory = false;
    bool destinationIsLink = false;
    std::string destinationPath;
    long long destinationSize = 0;
    struct tm destinationTime {};
    // The peer gives only size and time, so the destination's kind is taken from how the source
    // will be carried out.
    if (destinationExists) {
        if (file->isToPerformAsDirectoryNonReferent()) {
            destinationIsDirectory = true;
        } else if (file->isToPerformAsLink()) {
            destinationIsLink = true;
        } else {
            destinationIsFile = true;
        }
        destinationPath = file->getSpecifier();
        destinationSize = static_cast<long long>(file->getCounterSize());
        destinationTime = localTime(file->getCounterLastModified(), CLAZZ, __LINE__);
    }
    const std::string sourcePath = file->getPath();
    // struct tm counts years from 1900 and months from 0, so a tm_year of 124 with a tm_mon of 0
    // prints as 2024/01. Without a destination the year and month are forced to 0, as the zeroed
    // structure would otherwise print 1900/01.
    _LUZOLogDebug(CLAZZ, 0, __LINE__,
                  "request_confirm_ff file_filter [initiator] src=[%d, %d, %d, %d, %s(%u), %lld, "
                  "%04d/%02d/%02d %02d:%02d:%02d], dst=[%d, %d, %d, %d, %s, %lld, %04d/%02d/%02d %02d:%02d:%02d]",
                  1, sourceIsFile ? 1 : 0, sourceIsDirectory ? 1 : 0, sourceIsLink ? 1 : 0, sourcePath.c_str(),
                  file->getSourceIndex(), sourceSize, sourceTime.tm_year + 1900, sourceTime.tm_mon + 1,
                  sourceTime.tm_mday, sourceTime.tm_hour, sourceTime.tm_min, sourceTime.tm_sec,
                  destinationExists ? 1 : 0, destinationIsFile ? 1 : 0, destinationIsDirectory ? 1 : 0,
                  destinationIsLink ? 1 : 0, destinationPath.c_str(), destinationSize,
                  destinationExists ? destinationTime.tm_year + 1900 : 0, destinationExists ? destinationTime.tm_mon + 1 : 0,
                  destinationTime.tm_mday, destinationTime.tm_hour, destinationTime.tm_min, destinationTime.tm_sec);
    // The time of the destination is passed as null when there is none, in step with the
    // destinationExists argument.
    return manager->requestConfirmFF(true, sourceIsFile, sourceIsDirectory, sourceIsLink, file->getSourceIndex(),
                                     sourcePath, sourceSize, &sourceTime, destinationExists, destinationIsFile,
                                     destinationIsDirectory, destinationIsLink, destinationPath, destinationSize,
                                     destinationExists ? &destinationTime : nullptr);
}

bool KivdtiFileRequester::_requestConfirmUI(KivdtiFile* file) {
    std::string path;
    std::string sourcePath;
    long long sourceSize = 0;
    struct tm sourceTime {};
    std::string destinationPath;
    long long destinationSize = 0;
    struct tm destinationTime {};
    // All values are gathered inside the try so that a failure to read the source or to convert a
    // time reaches the caller as a KivdException. The destination's size and time are those stored
    // by _setCounterFileStat earlier in the same answer.
    try {
        path = ::luzo::io::LuzoFile::normalizeTrailingDirectorySeparator(file->getNormalizedPath(), false, false);
        sourcePath = file->getPath();
        sourceSize = static_cast<long long>(file->length());
        sourceTime = localTime(file->lastModified(), CLAZZ, __LINE__);
        destinationPath = file->getSpecifier();
        destinationSize = static_cast<long long>(file->getCounterSize());
        destinationTime = localTime(file->getCounterLastModified(), CLAZZ, __LINE__);
    } catch (const lr::LuzoException& e) {
        throw KivdException(CLAZZ, __LINE__, &e, 0);
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__,
                  "request_confirm_ui overwrite_confirm [initiator] path=%s, src=[%s, %lld, %04d/%02d/%02d "
                  "%02d:%02d:%02d], dst=[%s, %lld, %04d/%02d/%02d %02d:%02d:%02d]",
                  path.c_str(), sourcePath.c_str(), sourceSize, sourceTime.tm_year + 1900, sourceTime.tm_mon + 1,
                  sourceTime.tm_mday, sourceTime.tm_hour, sourceTime.tm_min, sourceTime.tm_sec,
                  destinationPath.c_str(), destinationSize, destinationTime.tm_year + 1900, destinationTime.tm_mon + 1,
                  destinationTime.tm_mday, destinationTime.tm_hour, destinationTime.tm_min, destinationTime.tm_sec);
    return manager_->requestConfirmUI(path, sourcePath, sourceSize, &sourceTime, destinationPath, destinationSize,
                                      &destinationTime);
}

void KivdtiFileRequester::_notifyFileResponseOnConfirming(KivdtiFile* file, uint16_t reason, uint64_t position,
                                                          uint16_t deletionReason) {
    KivdtiManager* manager = manager_;
    if (deletionReason != 0) {
        manager->notifyFileDeleting(file, deletionReason);
    }
    switch (reason) {
        case 0:
            file->setResume(0, false);
            _accepted(file);
            return;
        case REASON_ALREADY_DONE:
            confirming_.remove(file->getSequence());
            manager->notifyFileCompleted(file, REASON_ALREADY_DONE, nullptr);
            return;
        case REASON_RESUME:
            file->setResume(position, manager->getFixCurrentAmountOnResume());
            // The part before the resume point does not have to be sent, so it comes off the total
            // that currently counts the file. For a file of 1000 bytes resumed at 400, 400 are
            // taken off and 600 remain.
            if (manager->getAheadListing()) {
                manager->removeFileAmountListing(position);
            } else {
                manager->removeFileAmountWorking(position);
            }
            _accepted(file);
            return;
        default:
            statistics_.updateOnFileForErrorConfirming();
            if (reason == REASON_FILE_SIZE_OVER_LIMIT) {
                _LUZOLogDebug(CLAZZ, 0, __LINE__, "notify_fresp_on_confirm skipped [fsize_over_limit] (%s).",
                              file->getPath().c_str());
            }
            // The file leaves the map before the manager hears of the rejection, since the removal
            // still needs the file. The halt rule is the same as in _reject.
            confirming_.remove(file->getSequence());
            manager->notifyFileRejected(file, reason);
            if (reason::isFailure(reason) && reason != REASON_FILE_SIZE_OVER_LIMIT && manager->isHaltInFailure()) {
                manager->abort(reason);
            }
            return;
    }
}

void KivdtiFileRequester::_accepted(KivdtiFile* file) {
    KivdtiManager* manager = manager_;
    statistics_.updateOnFileForAccepted();
    manager->notifyFileAccepted(file);
    // When no contents are to be sent, acceptance is already the end: the file is completed here
    // and never reaches the generator's queue.
    if (manager->getNoContentTransmission()) {
        confirming_.remove(file->getSequence());
        manager->notifyFileCompleted(file, 0, nullptr);
        return;
    }
    // Once offered, the generator may close the file and give back its hold before this thread
    // goes on, and striking it from the confirming map reads its size: a hold of this thread's
    // keeps it until then.
    const unsigned int sequence = file->getSequence();
    file->retain();
    // The generator gives this hold back once it has closed the file.
    file->retain();
    try {
        _offer(accepted_, file);
    } catch (...) {
        // The queue did not take the file, so both holds go back, this thread's and the one meant
        // for the generator.
        file->release();
        file->release();
        throw;
    }
    confirming_.remove(sequence);
    file->release();
}

void KivdtiFileRequester::_notifyFileResponseOnAccepted(KivdtiFile* file, uint16_t reason, bool finished,
                                                        uint64_t amount, uint8_t attributesType,
                                                        uint16_t attributesLength, const uint8_t* attributes,
                                                        uint8_t analysisType, uint16_t analysisLength,
                                                        const uint8_t* analysis) {
    KivdtiManager* manager = manager_;
    // The sequence number is marked before the manager is notified, so the mark is in place by the
    // time the failure is acted on.
    if (reason::isFailure(reason)) {
        manager->setSequenceErrorNotifiedOnAccepted(file->getSequence());
        manager->notifyFileError(file, reason, true, false);
        return;
    }
    // These answers mean that the peer needs nothing more for the file, so they count as the end
    // of its writing and not as a rejection.
    if (reason == REASON_ALREADY_DONE || reason == REASON_ALREADY_PRESENT || reason == REASON_APPLICATION_SKIPPED) {
        manager->notifyFileWFinReceived(file, reason);
        return;
    }
    if (reason != 0) {
        // Chunks of the file may still be on their way to the supplier, which drops them quietly.
        manager->setSequenceErrorNotifiedOnAccepted(file->getSequence());
        manager->notifyFileRejected(file, reason);
        return;
    }
    // An acknowledged amount of 0 means that nothing has been acknowledged so far, so the first
    // answer with a larger amount is the one that reports the start of writing only once.
    const uint64_t previous = file->getAcknowledgeSequence();
    if (previous == 0) {
        manager->notifyFileWStartReceived(file);
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "notify_fresp_on_accepted file_write_started.");
    }
    file->setAcknowledgeSequence(amount);
    if (notifyWritten_) {
        // The peer reports a running total, while the manager is given the increase. After 4096,
        // an amount of 10240 reports 6144 more. A total below the previous one reports 0, because
        // the unsigned subtraction would otherwise wrap to a huge number.
        const uint64_t written = amount >= previous ? amount - previous : 0;
        manager->notifyFileWrittenReceived(file, written);
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "notify_fresp_on_accepted file_written_received %lld",
                      static_cast<long long>(written));
    }
    // Attributes and analysis data are taken only from the final answer; earlier ones just move
    // the acknowledged amount forward.
    if (!finished) {
        return;
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "notify_fresp_on_accepted fattr %u, len=%zu, %p",
                  static_cast<unsigned>(attributesType), static_cast<size_t>(attributesLength),
                  static_cast<const void*>(attributes));
    if (attributesType != 0 && attributesLength != 0 && attributes != nullptr) {
        file->setCounterFileAttributes(attributesType, attributesLength, attributes);
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "notify_fresp_on_accepted counter_fattr set [initiator].");
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "notify_fresp_on_accepted fainfo %u, len=%zu, %p",
                  static_cast<unsigned>(analysisType), static_cast<size_t>(analysisLength),
                  static_cast<const void*>(analysis));
    if (analysisLength != 0 && analysis != nullptr) {
        file->setCounterFileAnalysisInformation(analysisType, analysisLength, analysis);
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "notify_fresp_on_accepted counter_fainfo set [initiator].");
    }
    // Comes last so that the destination's attributes and analysis data are already on the file
    // when the manager learns that writing has ended.
    manager->notifyFileWFinReceived(file, 0);
}

}  // namespace _kiv::driver::transfer::initiator
