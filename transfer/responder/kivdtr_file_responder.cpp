/*
 * Judges a peer's requests to transfer files, in up to two rounds per entry, and answers each with
 * a reason code after making way at the destination where needed. The session's thread queues
 * requests through notifyPreConfirming and notifyConfirming; the module's step polls them, runs
 * _validateFile and sends the code. Where data must be compared, the first round also hands the
 * entry to a digest thread, and the confirm waits in a map until both sides are done. Every queue
 * slot, map slot or running calculation carries one hold on its entry. mutex_ covers the step and
 * that rendezvous. The manager and the session must be set before setup, which throws without
 * them.
 */
#include "transfer/responder/kivdtr_file_responder.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/io/luzo_file_attributes.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/failure_detail.h"
#include "protocol/session/records/kivd_exception.h"
#include "protocol/session/version/kivp_protocol_version_utility.h"
#include "runtime/log/kiv_log.h"
#include "runtime/util/kivu_hash_wrapper.h"
#include "transfer/kivd_transfer_file_filter.h"
#include "transfer/kivd_transfer_rsync_compatible_log.h"
#include "transfer/kivd_transfer_utility.h"
#include "transfer/kivdt_file_reader.h"
#include "transfer/kivdt_output.h"
#include "transfer/responder/kivdtr_destination_tree.h"
#include "transfer/responder/kivdtr_file.h"
#include "transfer/responder/kivdtr_file_writer.h"
#include "transfer/responder/kivdtr_manager.h"
#include "transfer/responder/kivdtr_properties.h"
#include "transfer/responder/kivdtr_temporary_leftovers.h"
#include "transfer/session/kivp_session_responder.h"

namespace _kiv::driver::transfer::responder {

namespace lr = ::luzo::_rt;
using ::_kiv::driver::KivdException;
using ::_kiv::driver::KivdModuleState;
using Tree = KivdtrDestinationTree;

// The responder's entry as the digest calculator sees it.
class KivdtrFileResponder::DigestEntry : public KivdtrDigestEntry {
public:
    // The entry is borrowed, not retained: the hold that came with it from the digest queue is
    // kept by calculating_. This view must not be used after notifyFileDigestCalculationFinished,
    // which destroys it.
    explicit DigestEntry(KivdtrFile* file) : file_(file) {}
    uint32_t getDigestSequence() const override { return file_->getSequence(); }
    uint64_t getDigestResumePosition() const override { return file_->getResumePosition(); }
    ::_kiv::driver::transfer::KivdtFileReader* openDigestReader(const KivdtrDigestReading& reading) override {
        return file_->getReaderPtr(reading.fileLock, reading.lockRetries, reading.lockRetryInterval,
                                   reading.readRateLimit, nullptr);
    }
    void closeDigestReader() override { file_->closeReader(); }
    void setDigestCalculated(const void* bytes, uint16_t length, uint8_t algorithm) override {
        file_->setDigestCalculated(bytes, length, algorithm);
    }
    void setDigestUnreadable() override { file_->setDigestCalculatedUnreadable(); }

private:
    KivdtrFile* file_;
};

// Empties the map in one locked pass and leaves the holds as they are: the caller takes over one
// hold per returned entry and has to release it. The byte count goes to zero under the same lock,
// so that it agrees with the emptied map.
std::vector<::_kiv::driver::transfer::KivdtFile*> KivdtrFileResponder::WaitMap::takeAll() {
    std::lock_guard<std::mutex> lock(_getMutex());
    std::vector<::_kiv::driver::transfer::KivdtFile*> out;
    for (auto& item : _entries()) {
        out.push_back(item.second);
    }
    _entries().clear();
    currentBytes_ = 0;
    return out;
}

KivdtrFileResponder::KivdtrFileResponder() : KivdWorker(MODULE_NUMBER_, CLAZZ, THREAD_NAME_) {}

// The thread is stopped and joined first, so that no step is still polling the queues or answering
// an entry while _releaseAll drops the holds they carry.
KivdtrFileResponder::~KivdtrFileResponder() {
    stop();
    join();
    _releaseAll();
}

// Gives back the holds of entries that did not reach the end of their way: one per queued entry,
// one per entry parked in the wait map and one for the entry whose digest was being calculated. An
// entry present in two of these places has two holds, so releasing once per place is right.
void KivdtrFileResponder::_releaseAll() {
    for (auto* queue : {&preConfirmQueue_, &confirmQueue_, &digestQueue_}) {
        while (auto* file = static_cast<KivdtrFile*>(queue->poll())) {
            file->release();
        }
    }
    for (auto* file : digestWaitMap_.takeAll()) {
        static_cast<KivdtrFile*>(file)->release();
    }
    if (calculating_ != nullptr) {
        calculating_->release();
        calculating_ = nullptr;
    }
}

// The pointer is kept here for _manager() and also passed to the base class; both must name the
// same manager, so it is set through this method and not by writing one of them.
void KivdtrFileResponder::setManager(KivdtrManager* manager) {
    manager_ = manager;
    _setManager(manager);
}

// Turns a manager that was not set into an exception instead of a null dereference. The caller
// passes its own line number, so the exception points at the place that needed the manager and not
// at this helper.
KivdtrManager& KivdtrFileResponder::_manager(int32_t line) const {
    if (manager_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, line);
    }
    return *manager_;
}

::_kiv::driver::transfer::session::KivpSessionResponder_& KivdtrFileResponder::_session(int32_t line) const {
    if (sessionResponder_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, line);
    }
    return *sessionResponder_;
}

void KivdtrFileResponder::setup() {
    KivdtrManager& manager = _manager(__LINE__);
    auto& session = _session(__LINE__);
    // The limits are set as high as they go because _toRendezvous offers to the confirm queue
    // while holding mutex_. The step needs the same mutex before it polls, so an offer that had to
    // wait there for room could not be relieved by the step.
    preConfirmQueue_.setCapacity(ULLONG_MAX);
    confirmQueue_.setCapacity(ULLONG_MAX);
    digestQueue_.setCapacity(ULLONG_MAX);
    digestWaitMap_.setCapacity(ULLONG_MAX);
    // The requests the session hands over wake this module's step.
    preConfirmQueue_.handOff().setConsumer(&getWakeup());
    // The digest queue gets no such consumer: it is not read by the step but by the calculator's
    // thread, which waits on the queue itself in getNextFileCalculatingDigest.
    confirmQueue_.handOff().setConsumer(&getWakeup());
    // The initial size is marked as still to be announced, so the first step that answers
    // something also sends it. Later changes take the same way through notifyBlockSize.
    headerBlockSize_ = static_cast<uint32_t>(manager.getInitialHeaderBlockSize());
    headerBlockSizeToAnnounce_ = true;
    session.setMaximumNumberOfFileResponses(manager.getMaximumNumberOfFileResponsesOnce());
    session.requestHeaderBlockSizeSetup(static_cast<uint32_t>(manager.getInitialHeaderBlockSize()),
                                        static_cast<uint32_t>(manager.getMaximumHeaderBlockSize()));
    session.requestContentBlockSizeSetup();
    // With deletions done before the transfer, the module can start paused, so that it answers
    // nothing until it is resumed. _onAborted takes this state into account and leaves it before
    // finishing.
    if (manager.isSyncExRsyncCompatible() && manager.isSyncExDeleteBefore() && manager.pausesTransferModulesAtSetup()) {
        state_.notifyState(KivdModuleState::PAUSED);
    }
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "Done.");
}

// --- Session receiving thread ---

void KivdtrFileResponder::_offer(::_kiv::driver::transfer::KivdtFileQueue& queue, KivdtrFile* file) {
    // Waits in slices of WAIT_MICROSECONDS_ and not without end, so that an abort is noticed
    // between two tries. Leaving by exception means the entry was not queued: the caller still
    // owns the hold it took and must release it.
    while (!queue.offer(file)) {
        if (_hasAbort()) {
            throw KivdException(CLAZZ, __LINE__, 0);
        }
        queue.waitForOffer(WAIT_MICROSECONDS_);
    }
}

// An abort reason given here is not answered at once. It is stored in the entry, and _validateFile
// returns it as the result when the step reaches the request, so that answers leave through one
// place and in the queue's order.
void KivdtrFileResponder::notifyPreConfirming(KivdtrFile* file, uint16_t abortReason) {
    if (file == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    if (abortReason != 0) {
        file->setAbortReason(abortReason);
    }
    _manager(__LINE__).notifyFilePreConfirming(file);
    // The hold for the queue is taken before the offer. Once the entry is in the queue, the step
    // may poll, answer and release it before this thread runs on, and without the hold the entry
    // could be gone by then.
    file->retain();
    try {
        _offer(preConfirmQueue_, file);
    } catch (...) {
        file->release();
        throw;
    }
}

// The confirm of an entry that needs its digests compared goes through the rendezvous; any other
// goes straight to the confirm queue. Either way the hold taken here travels with the entry and is
// released by _answerNext, or below if handing over fails.
void KivdtrFileResponder::notifyConfirming(KivdtrFile* file) {
    if (file == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    file->retain();
    try {
        // A digest nobody asked for has no own digest to wait for: the entry would wait for ever.
        if (file->hasDigest() && file->isDigestValidationRequested()) {
            std::lock_guard<std::mutex> lock(mutex_);
            _toRendezvous(file);
        } else {
            // The manager hears of the confirm before the entry is queued, since the step may
            // answer it as soon as it is in the queue and would otherwise report its result ahead
            // of its arrival.
            _manager(__LINE__).notifyFileConfirming(file);
            _offer(confirmQueue_, file);
        }
    } catch (...) {
        file->release();
        throw;
    }
}

// Under the mutex. The first of the two events (own digest done, peer's confirm arrived) parks the
// entry; the second moves it on to the confirm queue. Each event brings one hold.
void KivdtrFileResponder::_toRendezvous(KivdtrFile* file) {
    // Holds traced for one entry: _pushToDigestCalculation takes the first, notifyConfirming the
    // second. If the digest ends first, its hold is parked in the map; the confirm then removes
    // the entry, releases that first hold and passes the second on with the confirm queue, where
    // _answerNext releases it. With the events in the other order the two holds swap roles.
    auto* parked = static_cast<KivdtrFile*>(digestWaitMap_.remove(file->getSequence()));
    if (parked == nullptr) {
        ::_kiv::driver::transfer::KivdtFile* previous = nullptr;
        // A sequence number stands for one entry in the map. A put that fails, or that displaces
        // another entry, means that two entries share a number; going on would lose one of them
        // with its hold, so it is treated as an internal error.
        if (!digestWaitMap_.put(file->getSequence(), file, &previous) || previous != nullptr) {
            _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
            throw std::logic_error("Internal error.");
        }
        return;
    }
    parked->release();
    _manager(__LINE__).notifyFileConfirming(file);
    _offer(confirmQueue_, file);
}

// Sets a flag and no more: the step ends the module when it next finds nothing to answer. A
// repeated call changes nothing and is not logged again.
void KivdtrFileResponder::notifyFin() {
    if (!fin_.exchange(true)) {
        _LUZOVLogDebug(CLAZZ, 0, __LINE__, "Done.");
    }
}

// Called with a size the session wants used; the step sends it on after its next answer. Two
// changes between two answers lead to one announcement with the later size: after 4096 and then
// 8192, the flag is still up and 8192 is what the step reads.
void KivdtrFileResponder::notifyBlockSize(uint32_t size) {
    const uint32_t saved = headerBlockSize_;
    if (saved == size) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "notify_block_size skipped [same_block_size] (saved=%u, given=%u).", saved,
                      size);
        return;
    }
    if (headerBlockSizeToAnnounce_) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "notify_block_size already_notified (saved=%u, given=%u).", saved, size);
    }
    // The size is stored before the flag is raised. In the other order the step could take the
    // flag down and announce the old size, and the new one would stay unsent.
    headerBlockSize_ = size;
    headerBlockSizeToAnnounce_ = true;
}

// --- Digest calculator thread ---

KivdtrDigestEntry* KivdtrFileResponder::getNextFileCalculatingDigest() {
    {
        // One calculation runs at a time. While calculating_ is set there is no second entry to
        // give out, and the caller has to report the end of the first through
        // notifyFileDigestCalculationFinished before it gets another.
        std::lock_guard<std::mutex> lock(mutex_);
        if (calculating_ != nullptr) {
            return nullptr;
        }
    }
    for (;;) {
        // Polled without the mutex, so that the wait below does not keep the step from working.
        // The mutex is taken only to publish the entry as the one being calculated; the hold that
        // came from the queue moves to calculating_ with it.
        auto* file = static_cast<KivdtrFile*>(digestQueue_.poll());
        if (file != nullptr) {
            std::lock_guard<std::mutex> lock(mutex_);
            calculating_ = file;
            calculatingEntry_ = std::make_unique<DigestEntry>(file);
            return calculatingEntry_.get();
        }
        // New digests are requested while pre-confirm or confirm requests are answered, so a fin
        // ends the search only when both of those queues are empty too. Null tells the calculator
        // that nothing more is to be expected now, not that an error happened.
        if (_hasAbort() || state_.isFinished() ||
            (fin_ && preConfirmQueue_.size() == 0 && confirmQueue_.size() == 0)) {
            return nullptr;
        }
        digestQueue_.waitForPoll(WAIT_MICROSECONDS_);
    }
}

// Does nothing when no calculation is open, so a second call is harmless. An unreadable file ends
// here as well, after setDigestUnreadable: its confirm must be let through all the same, or the
// entry would stay in the wait map.
void KivdtrFileResponder::notifyFileDigestCalculationFinished() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (calculating_ == nullptr) {
        return;
    }
    KivdtrFile* file = calculating_;
    // Both fields are cleared before the rendezvous, as the hold leaves calculating_ here. If it
    // stayed set, _releaseAll would release the same hold a second time.
    calculating_ = nullptr;
    calculatingEntry_.reset();
    _toRendezvous(file);
}

// --- Module step ---

uint8_t KivdtrFileResponder::_onAborted() {
    // A module still paused from setup is put back to performing first, so that it is finished
    // from a running state. This also covers an abort that comes before the first request was
    // answered.
    if (state_.isPaused()) {
        state_.notifyState(KivdModuleState::PERFORMING);
    }
    KivdtrManager& manager = _manager(__LINE__);
    if (!manager.finishModule(MODULE_NUMBER_, STATUS_ABORTED_, state_)) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "finish no_further_requests ...");
        manager.notifyModuleFinished();
    }
    return STATUS_ABORTED_;
}

void KivdtrFileResponder::_logSecurityFailure(const lr::LuzoSecurityException& exception) {
    _LUZOLogInfo(CLAZZ, 0, __LINE__,
                 "You have a security error during responding to requests for transfer of files. %s",
                 exception.getMessages().c_str());
}

// Takes at most one request from each queue per call, so a long run of pre-confirms cannot hold
// back the confirms, or the other way round. The result is false only when both queues were empty,
// which _step takes as the end of a batch.
bool KivdtrFileResponder::_answerNext() {
    bool answered = false;
    if (auto* file = static_cast<KivdtrFile*>(preConfirmQueue_.poll())) {
        statistics_.startPerfPreConfirm();
        try {
            _answerPreConfirm(file);
        } catch (...) {
            // The hold taken when the request was queued ends here on both ways out. It is dropped
            // after the statistics have read the size, because the entry may not outlive the
            // release.
            file->release();
            throw;
        }
        statistics_.endPerfPreConfirm(file->getFileSize());
        file->release();
        answered = true;
    }
    if (auto* file = static_cast<KivdtrFile*>(confirmQueue_.poll())) {
        statistics_.startPerfConfirm();
        try {
            _answerConfirm(file);
        } catch (...) {
            file->release();
            throw;
        }
        statistics_.endPerfConfirm(file->getFileSize());
        file->release();
        answered = true;
    }
    return answered;
}

// One round of the module's work, done under mutex_. It answers what is queued; with nothing
// queued it flushes the collected answers and then either goes idle or, after a fin, ends the
// module. The base class decides from the returned status how to go on.
uint8_t KivdtrFileResponder::_step() {
    try {
        std::unique_lock<std::mutex> lock(mutex_);
        stepLock_ = &lock;
        // Clears stepLock_ on every way out, exceptions included. Declared after the lock, it is
        // destroyed before it, so the pointer is gone before the lock it points to; _waitUnlocked
        // would otherwise use a lock of a step that has ended.
        struct Forget {
            std::unique_lock<std::mutex>*& slot;
            ~Forget() { slot = nullptr; }
        } forget {stepLock_};
        const bool answered = _answerNext();
        if (!answered) {
            // Answers may be collected by the session, so they are pushed out when there is
            // nothing more to add. Without this the peer could wait for answers while this side
            // waits for its next request.
            _session(__LINE__).flushFileResponses();
            // The directory judged for replaced links is trusted only within one batch of
            // requests. After a pause it is judged again, since the destination may have changed
            // meanwhile.
            linkDirectoryKnown_ = false;
            // Between batches a name missing in a kept directory is looked at afresh.
            if (const auto& tree = _manager(__LINE__).getTree()) {
                tree->endRound();
            }
            if (!fin_) {
                return STATUS_IDLE_;
            }
            // Entries still waiting for a digest are not waited for: the peer sends nothing more.
            KivdtrManager& manager = _manager(__LINE__);
            if (!manager.finishModule(MODULE_NUMBER_, STATUS_FINISHED_, state_)) {
                _LUZOLogDebug(CLAZZ, 0, __LINE__, "finish no_further_requests ...");
                manager.notifyModuleFinished();
            }
            manager.notifyListed();
            return STATUS_FINISHED_;
        }
        // Reached only by steps that answered something. The exchange takes the flag down and
        // reads it in one go, so a size set during the call raises it again for the next step and
        // is not lost.
        if (headerBlockSizeToAnnounce_.exchange(false)) {
            _session(__LINE__).requestHeaderBlockSizeUsing(headerBlockSize_);
        }
        return STATUS_DONE_;
    } catch (const KivdException& exception) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "You have an error during responding a file response. %s",
                     exception.getMessages().c_str());
        throw;
    }
}

// First round for one entry: judge it, send the code, then tell the manager the outcome. A code of
// no error or one of the confirm codes keeps the entry open for its next message; any other code
// ends it here, as completed or as rejected.
void KivdtrFileResponder::_answerPreConfirm(KivdtrFile* file) {
    KivdtrManager& manager = _manager(__LINE__);
    auto& session = _session(__LINE__);
    // -m keeps a directory that gets anything of the source's but directories, whatever its
    // answer, unless the rules leave it out: a directory is noted before its enter changes it.
    const bool marker = file->isDirectoryEnter() || file->isDirectoryExit();
    if (marker) {
        manager.noteEntryForPruning(*file, false);
    }
    leftOutByRules_ = false;
    // Judging may already delete what stands in the way, queue the digest calculation or set the
    // resume position. The values collected below depend on that, so they have to be read after
    // this call.
    const uint16_t code = _validateFile(file, true);
    if (!marker) {
        manager.noteEntryForPruning(*file, leftOutByRules_);
    }
    // Picks up what _deleteFile noted in the entry during judging, so that the outcome of a
    // deletion reaches the peer in the same answer as the verdict on the entry.
    const uint16_t deleting = file->takeDeletingResultReason();
    uint64_t position = 0;
    std::unique_ptr<::luzo::io::LuzoFileAttributes> attributes;
    // The position is filled in for the two resume codes alone and stays 0 for the rest. With 400
    // bytes kept from an earlier run, _validateResume stored 400 in the entry, and that is what
    // the peer is told.
    if (code == REASON_CONFIRM_RESUME_ || code == REASON_CONFIRM_RESUME_AND_DIFFERENCE_) {
        position = file->getResumePosition();
    } else if ((code == REASON_CONFIRM_OVERWRITE_ || manager.isUseFileFilterHandler()) &&
               manager.useFileAttrsCounterSite(false) && _look(*file).existsFollowed) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_pre_confirming lookup_for_fstat_to_confirm.");
        // The link-free record of the entry as the tree sees it.
        file->refreshDestinationAttributesIfChanged();
        if (file->hasFileAttributes()) {
            attributes = std::make_unique<::luzo::io::LuzoFileAttributes>();
            attributes->load(file->getFileAttributesType(), file->getFileAttributesPtr(),
                             file->getFileAttributesLength());
        }
    }
    statistics_.updateOnFileForPreConfirming();
    // The entry takes the state the answer announces before the answer can leave: the peer may act
    // on it at once, and a state set after would overwrite what its next message brought.
    const bool preConfirmed =
        code == REASON_NO_ERROR_ || (code >= REASON_CONFIRM_DIFFERENCE_ && code <= REASON_CONFIRM_RESUME_AND_DIFFERENCE_);
    if (preConfirmed) {
        manager.notifyFilePreConfirmed(file);
        statistics_.updateOnFileForPreConfirmed();
    }
    // A false result means that the session cannot take the answer yet. The same answer is offered
    // again after each wait, with the lock let go in between. An abort leaves by exception, and
    // _answerNext then releases the entry.
    while (!session.respondFileToPreConfirm(file->getSequence(), code, position, attributes.get(), deleting)) {
        if (_hasAbort()) {
            throw KivdException(CLAZZ, __LINE__, 0);
        }
        _waitUnlocked([&session]() { session.waitForRespond(0); });
    }
    if (preConfirmed) {
        return;
    }
    // Entries already done or left out count as completed, with the reason kept, and not as errors
    // in the statistics. Everything else is a rejection, even the plain case of a file that has
    // not changed.
    if (code == REASON_ALREADY_DONE_ || code == REASON_SKIPPED_) {
        manager.notifyFileCompleted(file, code);
    } else {
        _keepUpToDate(file, code);
        manager.notifyFileRejected(file, code);
        statistics_.updateOnFileForErrorPreConfirming();
    }
}

// A file whose data is already the source's still takes the source's mode, owner and times, so a
// synchronised tree never keeps stale attributes until the data changes.
void KivdtrFileResponder::_keepUpToDate(KivdtrFile* file, uint16_t code) {
    // Runs only for the two codes that say the data is the same: equal time and size, or equal
    // content. Other rejections, such as a file left out by an ignore option, must leave the
    // destination's attributes alone.
    KivdtrManager& manager = _manager(__LINE__);
    if (!(manager.isSyncEx() && manager.isSyncExRsyncCompatible()) ||
        (code != REASON_SKIP_MODIFIED_SIZE_IDENT_ && code != REASON_NOT_DIFFERENT_)) {
        return;
    }
    // Kept as the source's: no backup may be written over it later in the run.
    manager.noteEntryOfRun(file->getPath());
    // The file stays where it is, so it counts as one that existed: without -p its mode is kept,
    // and -E works from the mode it has.
    file->onBeforePerformingOperation(true);
    manager.modifyFileAttributesOfKeptFile(file);
}

// Second round for one entry, reached after the peer has confirmed what the first round asked. It
// judges again, because digests and the state of the destination may have changed the verdict, and
// then accepts, completes or rejects the entry.
void KivdtrFileResponder::_answerConfirm(KivdtrFile* file) {
    KivdtrManager& manager = _manager(__LINE__);
    auto& session = _session(__LINE__);
    const uint16_t code = _validateFile(file, false);
    const uint16_t deleting = file->takeDeletingResultReason();
    uint64_t position = 0;
    // The part already there is taken off the amount still to be transferred. For a file of 1000
    // bytes resumed at 400, 400 is removed and 600 remain, so the progress can reach its end.
    if (code == REASON_RESUME_) {
        position = file->getResumePosition();
        manager.removeFileAmount(position);
    }
    statistics_.updateOnFileForConfirming();
    // Accepted before the answer can leave: the peer then sends the data, and a fin that arrived
    // first would be overwritten by a late acceptance, leaving the entry unfinished for ever.
    const bool accepted = code == REASON_NO_ERROR_ || code == REASON_RESUME_;
    if (accepted) {
        manager.notifyFileAccepted(file);
        statistics_.updateOnFileForAccepted();
    }
    while (!session.respondFileToConfirm(file->getSequence(), code, position, deleting)) {
        if (_hasAbort()) {
            throw KivdException(CLAZZ, __LINE__, 0);
        }
        _waitUnlocked([&session]() { session.waitForRespond(0); });
    }
    if (accepted) {
        // Without content no data message will follow for the entry, so nothing later would
        // complete it. It is completed right after its acceptance.
        if (manager.getNoContentTransmission()) {
            manager.notifyFileCompleted(file, 0);
        }
    } else if (code == REASON_ALREADY_DONE_) {
        manager.notifyFileCompleted(file, code);
    } else {
        _keepUpToDate(file, code);
        manager.notifyFileRejected(file, code);
        statistics_.updateOnFileForErrorConfirming();
    }
}

// The step's lock is let go while it waits for the session, so the session's threads can hand over
// digests and confirms meanwhile.
void KivdtrFileResponder::_waitUnlocked(const std::function<void()>& wait) {
    // Also works outside a step, where no lock is published: it then simply waits. Code that calls
    // this must not rely on state guarded by mutex_ being unchanged afterwards, as other threads
    // may have run under the lock meanwhile.
    if (stepLock_ == nullptr || !stepLock_->owns_lock()) {
        wait();
        return;
    }
    stepLock_->unlock();
    try {
        wait();
    } catch (...) {
        // The lock is taken back before the exception goes on, because everything up to _step is
        // written as if the lock were held throughout.
        stepLock_->lock();
        throw;
    }
    stepLock_->lock();
}

// --- Judging ---

KivdtrFileResponder::Followed KivdtrFileResponder::_look(const std::string& path) const {
    // Looks at a path afresh through the destination tree, without using what an entry has
    // remembered. It serves names that are not the entry's own, such as a file in the partial
    // directory, and the resume check, which must see a leftover renamed a moment ago.
    struct stat status {};
    const KivdtrManager& manager = _manager(__LINE__);
    try {
        if (!manager.getTree()->lstat(path, status)) {
            return Followed();
        }
    } catch (const lr::LuzoException&) {
        // A way that runs through a link or leaves the tree shows nothing here.
        return Followed();
    }
    // Only the kind of a link's target is read; nothing is ever written through it. Read in the
    // directory the look went through, not by the path again.
    struct stat target = status;
    bool reached = !S_ISLNK(status.st_mode);
    if (!reached) {
        try {
            reached = manager.getTree()->statFollowed(path, target);
        } catch (const lr::LuzoException&) {
            reached = false;
        }
    }
    return _followed(status, reached, target);
}

// The entry as its judgement looked at it, looked at again only after this process changed it.
KivdtrFileResponder::Followed KivdtrFileResponder::_look(KivdtrFile& file) const {
    // Asked several times per judgement: the entry's look is read in place, not copied.
    const struct stat* status = nullptr;
    // The pointers lead into the entry's own record, which a refresh may replace. They are
    // therefore turned into a Followed value here and not handed on to callers.
    const struct stat* target = nullptr;
    bool reached = false;
    try {
        if (!file.destinationStatuses(status, target, reached)) {
            return Followed();
        }
    } catch (const lr::LuzoException&) {
        return Followed();
    }
    return _followed(*status, reached, *target);
}

// Looks at what stands under the name itself. For a link only existence, kind and time are filled
// in; what it leads to stays open. A link to a directory thus shows isLink without isDirectory
// here, while _look shows both, and callers choose by which of the two they need.
KivdtrFileResponder::Followed KivdtrFileResponder::_lookOwn(KivdtrFile& file) const {
    const struct stat* status = nullptr;
    try {
        status = file.destinationOwnStatus();
    } catch (const lr::LuzoException&) {
        return Followed();
    }
    if (status == nullptr) {
        return Followed();
    }
    if (!S_ISLNK(status->st_mode)) {
        return _followed(*status, true, *status);
    }
    Followed out;
    out.exists = true;
    out.isLink = true;
    out.modified = static_cast<int64_t>(status->st_mtime);
    return out;
}

// Merges the entry and its target into one record. Kind and length come from the target of a link,
// but modified stays the time of the link itself. A link whose target was not reached is marked
// dangling and leaves existsFollowed unset, so exists and existsFollowed differ for just that
// case.
KivdtrFileResponder::Followed KivdtrFileResponder::_followed(const struct stat& entry, bool targetReached,
                                                             const struct stat& target) {
    Followed out;
    out.exists = true;
    out.modified = static_cast<int64_t>(entry.st_mtime);
    out.isLink = S_ISLNK(entry.st_mode);
    if (!targetReached) {
        out.dangling = true;
        return out;
    }
    const struct stat& status = out.isLink ? target : entry;
    out.existsFollowed = true;
    out.isDirectory = S_ISDIR(status.st_mode);
    out.isFile = S_ISREG(status.st_mode);
    out.isDevice = S_ISBLK(status.st_mode) || S_ISCHR(status.st_mode);
    out.isSpecial = S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode);
    // Sizes count for regular files alone. A directory may report 4096 bytes in its status, and
    // that figure must not enter a comparison of sizes or a resume position.
    out.length = out.isFile ? static_cast<int64_t>(status.st_size) : 0;
    return out;
}

// Translates the manager's verdict into a reason for the peer. Being outside the document root is
// told apart from a plain denial; the reason is not looked at when access was granted.
uint16_t KivdtrFileResponder::_validateAccess(bool granted, int32_t reason) const {
    if (granted) {
        return REASON_NO_ERROR_;
    }
    return reason == ::_kiv::driver::KivdDocumentRoot::DOC_RJT_REASON_NOT_INCLUDED ? REASON_FILE_OUT_OF_DOC_ROOT_
                                                                                    : REASON_FILE_ACCESS_DENIED_;
}

// Needs both the run to be a resuming one and this entry to ask for it. The entry's wish can come
// with the request or be set by _validateOutputRecords, so the answer can change during judging.
bool KivdtrFileResponder::_getResumeRequested(KivdtrFile* file) const {
    return _manager(__LINE__).isResuming() && file->isResumeRequested();
}

// Tells whether a resume must be proven by comparing digests of the part already there. Both
// rounds ask it: the first queues the calculation when it is true, the second compares the
// results, so the answer has to be the same in both.
bool KivdtrFileResponder::_resumeImpliedOrChecked() const {
    const KivdtrManager& manager = _manager(__LINE__);
    return manager.isSyncExRsyncCompatibleResumeImplied() || manager.getIntegrityCheckOnResume();
}

// The order of the checks decides which reason the peer gets: refusal of the name, abort reason,
// filter rules, link rule, ignore options, directory handling, and then the common checks. The
// filter and option checks belong to the first round only, since an entry they leave out gets no
// second one.
uint16_t KivdtrFileResponder::_validateFile(KivdtrFile* file, bool preConfirm) {
    if (file == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    KivdtrManager& manager = _manager(__LINE__);
    try {
        // The pre-confirm request is judged by the look made when it arrived unless this process
        // changed the entry since, and so is the confirm of an entry without data; the confirm
        // of a file whose data comes next by what is there now.
        if (preConfirm || !file->isToPerformAsRegularFile()) {
            file->refreshDestinationAttributesIfChanged();
        } else {
            file->refreshDestinationAttributes();
        }
    } catch (const lr::LuzoSecurityException& e) {
        // Still a link where a directory must be: this entry alone is refused. Below a directory
        // a trial run took as made, nothing of the destination is there to be refused.
        if (!_belowTrialReplaced(*file)) {
            const uint16_t code = _refusedUnlessSkipped(file, preConfirm);
            // Only a real refusal is logged. An entry that the filter leaves out anyway passes
            // here with the skip code and without a message.
            if (code == REASON_FILE_ACCESS_DENIED_) {
                _LUZOLogInfo(CLAZZ, 0, __LINE__, "The name of a requested file is refused (%s). %s",
                             file->getSpecifier().c_str(), e.what());
            }
            return code;
        }
    }
    const bool compatible = manager.isSyncEx() && manager.isSyncExRsyncCompatible();
    if (preConfirm) {
        if (file->getAbortReason() != 0) {
            return file->getAbortReason();
        }
        if (manager.isConfirmFFEnabled() || !manager.getProperties().getSyncExFileFilterList().empty()) {
            // Any other result lets the entry go on to the next checks. leftOutByRules_ is set for
            // this kind of skip alone: _answerPreConfirm passes it on, so that an entry the rules
            // leave out does not keep its directory from being pruned.
            const uint16_t skipped = _validateFileAppSkipping(file);
            if (skipped == REASON_SKIPPED_) {
                leftOutByRules_ = true;
                return skipped;
            }
        }
        if (compatible && manager.getProperties().isSyncExSafeLinks() && !_isSafeLink(*file)) {
            return REASON_SKIPPED_;
        }
        const Followed present = _lookOwn(*file);
        // A link counts as something other than a directory even if it leads to one, since
        // _lookOwn does not follow it. With ignore-existing such a link is then left in place and
        // the directory is skipped.
        const bool otherThanDirectory = present.exists && !(present.isDirectory && !present.isLink);
        if (file->isDirectoryEnter()) {
            if (compatible && manager.getProperties().isSyncExIgnoreNew() && !present.exists) {
                _LUZOLogDebug(CLAZZ, 0, __LINE__, "validate_file new_ignored_on_dir_enter.");
                return REASON_SKIP_NEW_;
            }
            if (compatible && manager.getProperties().isSyncExIgnoreExisting() && otherThanDirectory) {
                _LUZOLogDebug(CLAZZ, 0, __LINE__, "validate_file existing_ignored_on_dir_enter.");
                return REASON_SKIP_EXISTING_;
            }
            return _validateDirectoryEnter(file);
        }
        if (file->isDirectoryExit() && compatible && manager.getProperties().isSyncExIgnoreExisting() &&
            otherThanDirectory) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "validate_file existing_ignored_on_dir_exit.");
            return REASON_SKIP_EXISTING_;
        }
        // The directory --existing did not make has no attributes to take.
        if (file->isDirectoryExit() && compatible && manager.getProperties().isSyncExIgnoreNew() && !present.exists) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "validate_file new_ignored_on_dir_exit.");
            return REASON_SKIP_NEW_;
        }
    } else if (file->isDirectoryEnter()) {
        return _validateDirectoryEnter(file);
    }
    if (file->isDirectoryExit()) {
        // Leaving a directory matters only when its times are to be set at that point. Without
        // that there is nothing to write, so the exit is accepted without asking for access.
        const bool timesOnExit = manager.isPreserveFileAttributesTimestampsOnDirectoryExit() &&
                                 !manager.isPreserveFileAttributesTimestampsNoDirectory();
        if (!timesOnExit || !(manager.isPreserveFileAttributesAll(false, false) ||
                              manager.isPreserveFileAttributesTimestamps(false, false))) {
            return REASON_NO_ERROR_;
        }
    }
    return _validateCommon(file, preConfirm);
}

// The sending peer judges links under --safe-links too, but a peer is not trusted to: a link it
// asks for is judged here against the destination as it stands, links met on the way included.
bool KivdtrFileResponder::_isSafeLink(const KivdtrFile& file) const {
    // Entries that are not links pass. For a link the target text is judged against the directory
    // the link would stand in, and both tests must agree: the target must not climb after
    // descending, and it must stay inside the destination.
    if (!file.isToPerformAsLink()) {
        return true;
    }
    const std::string& target = file.getLinkTargetNameRequested();
    const std::string& root = _manager(__LINE__).getTree()->getDestination();
    using ::_kiv::driver::transfer::KivdTransferUtility;
    if (!KivdTransferUtility::linkTargetClimbsAfterDescending(target) &&
        KivdTransferUtility::linkTargetStaysInside(root, Tree::parentOf(file.getPath()), target)) {
        return true;
    }
    _LUZOLogInfo(CLAZZ, 0, __LINE__, "ignoring unsafe symlink \"%s\" -> \"%s\"", file.getSpecifier().c_str(),
                 target.c_str());
    // The rsync-style message names the entry without a leading "./", so "./a/b" is reported as
    // "a/b"; the module's own log above keeps the name as it was requested.
    const std::string& specifier = file.getSpecifier();
    const std::string name = specifier.rfind("./", 0) == 0 ? specifier.substr(2) : specifier;
    _KIV_RsyncCompatLog(KIV_RSYNC_COMPAT_INFO_SYMSAFE, 0, 0, "ignoring unsafe symlink \"%s\" -> \"%s\"", name.c_str(),
                        target.c_str());
    return false;
}

// Decides what to do with whatever stands where a directory is to be entered. Nothing there or a
// real directory is accepted; a link to a directory passes with keep-dirlinks. For anything else a
// sync deletes what is in the way, a plain copy refuses, and the root of the transfer is refused
// in both cases.
uint16_t KivdtrFileResponder::_validateDirectoryEnter(KivdtrFile* file) {
    KivdtrManager& manager = _manager(__LINE__);
    const Followed present = _look(*file);
    if (!manager.isUseProperCopyAndSync() || !present.exists) {
        return REASON_NO_ERROR_;
    }
    // A link counts as a conflict even when it leads to a directory, because the tree does not
    // follow the last name. A dangling link is caught by the first half, having no directory
    // behind it.
    const bool conflict = !present.isDirectory || present.isLink;
    if (manager.getProperties().isSyncExKeepDirlinks() && present.isLink && present.isDirectory) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "validate_file keep_dirlinks %s", file->getSpecifier().c_str());
        return REASON_NO_ERROR_;
    }
    if (!conflict) {
        // The destination the user named is taken as it stands, as rsync takes it.
        if (!_namesTransferRoot(*file)) {
            manager.openEnteredDirectoryEarly(*file);
        }
        return REASON_NO_ERROR_;
    }
    if (_namesTransferRoot(*file)) {
        return _refuseRootInTheWay(*file);
    }
    if (manager.isSyncForCopy() || manager.isSyncEx()) {
        return _deleteConflicted(file);
    }
    return REASON_NON_DIRECTORY_EXISTS_;
}

bool KivdtrFileResponder::_namesTransferRoot(const KivdtrFile& file) const {
    return _manager(__LINE__).getTree()->isRoot(file.getPath());
}

uint16_t KivdtrFileResponder::_refuseRootInTheWay(const KivdtrFile& file) const {
    // The destination the user named is never replaced: a link there that leads nowhere is not
    // a directory to write into, and making one there finds the name taken.
    _LUZOLogInfo(CLAZZ, 0, __LINE__, "The destination is no directory and stays (%s).", file.getPath().c_str());
    ::_kiv::reason::noteFileCause(file.getSequence(), std::strerror(EEXIST));
    return REASON_NOT_DIRECTORY_;
}

// The checks shared by files, links, special files and directories without an enter. They run from
// cheap and final ones, such as records and the size limit, over access and the comparison with
// the destination, to the deletion of a conflict, and end with the resume check. The destination
// is changed only near the end, after the criteria have let the entry through.
uint16_t KivdtrFileResponder::_validateCommon(KivdtrFile* file, bool preConfirm) {
    KivdtrManager& manager = _manager(__LINE__);
    const auto& properties = manager.getProperties();
    const bool realDirectory = file->isToPerformAsDirectoryNonReferent();
    if (!file->isDirectoryExit()) {
        // Records of an earlier run are asked before the size limit, so a file already transferred
        // is answered as done even if it would now be too large.
        if (manager.isResuming() && manager.hasOutputRecordFinder() && !realDirectory) {
            const uint16_t recorded = _validateOutputRecords(file);
            if (recorded != 0) {
                return recorded;
            }
        }
        const int64_t maximum = manager.getMaximumFileSize();
        // A negative maximum means no limit, and the limit itself is still allowed. With 100, a
        // file of 100 bytes passes and one of 101 is refused; with 0 only empty files pass.
        if (maximum >= 0 && file->getSourceSize() > static_cast<uint64_t>(maximum)) {
            return REASON_FILE_SIZE_OVER_LIMIT_;
        }
    }
    ::_kiv::driver::KivdManager::DOC_RJT_REASON rejection = ::_kiv::driver::KivdDocumentRoot::DOC_RJT_REASON_NONE;
    // Nothing below changes the destination before a conflict is deleted: one look serves.
    const Followed own = _lookOwn(*file);
    ::_kiv::_rt::KivFile* const linkDirectory = _directoryOfReplacedLink(*file, own);
    // Three ways to ask for access: for a link about to be replaced, the directory it stands in is
    // judged; a directory is judged as one to make; any other entry as a file to write.
    bool granted = false;
    try {
        if (linkDirectory) {
            granted = manager.acquireWriteFile(*linkDirectory, true, true, rejection);
        } else if (file->isToPerformAsDirectory()) {
            granted = manager.acquireMkdirs(*file, rejection);
        } else {
            granted = manager.acquireWriteFile(*file, own.exists, file->destinationParentReached(), rejection);
        }
    } catch (const lr::LuzoException& e) {
        // The document areas are checked by whole paths, which the system takes only up to its
        // limit: an entry deeper than that is one this side cannot write, named as such.
        if (file->getPath().size() < PATH_MAX) {
            throw;
        }
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "A requested file cannot be written (%s). %s %s",
                     file->getSpecifier().c_str(), std::strerror(ENAMETOOLONG), e.what());
        return file->isToPerformAsDirectory() ? REASON_CREATE_DIR_ERROR_
               : file->isToPerformAsLink()    ? REASON_CREATE_LINK_ERROR_
                                              : REASON_WRITE_ERROR_;
    }
    if (const uint16_t access = _validateAccess(granted, rejection); access != 0) {
        return access;
    }
    if (file->isDirectoryExit()) {
        return REASON_NO_ERROR_;
    }
    if (file->isToPerformAsDevice() && !manager.isSyncExDevices()) {
        // Left out for want of the right to make it: named as a device the sending side leaves out.
        return REASON_DEVICE_EXCLUDED_;
    }
    if (file->isToPerformAsSpecial() && !manager.isSyncExSpecials()) {
        return REASON_SKIPPED_;
    }
    // conflicting can become true in the first round only, so the deletion further down belongs to
    // that round. copyModes stays true only when no extended sync is in use: the sync criteria and
    // the copy modes below exclude each other.
    bool conflicting = false;
    bool copyModes = true;
    if (preConfirm) {
        if (own.exists) {
            const uint16_t existing = _validateExistingFileConfliction(file, own, conflicting);
            if (existing != 0) {
                return existing;
            }
        }
        if (manager.isSyncEx()) {
            // This must follow the conflict check, because the criteria treat an entry in conflict
            // differently: there is no file to compare times, sizes or digests with.
            const uint16_t criteria = _validateFileSyncExModifiedAndSize(file, own, conflicting);
            if (criteria != 0) {
                return criteria;
            }
            copyModes = false;
        }
    } else if (manager.isSyncEx()) {
        const uint16_t checksum = _validateFileSyncExChecksum(file);
        if (checksum != 0) {
            return checksum;
        }
        copyModes = false;
    }
    if (copyModes) {
        const Followed present = _look(*file);
        if (manager.isUpdateForCopy()) {
            // These modes need the source's modification time. An entry that came without it is
            // refused with its own reason and not transferred on a guess.
            if (!file->isToCopyIfChanged()) {
                return REASON_MISS_LAST_MODIFIED_;
            }
            if (!file->isModified()) {
                return REASON_NOT_MODIFIED_;
            }
        } else if (manager.isDiffForCopy()) {
            if (!file->isToCopyIfChanged()) {
                return REASON_MISS_LAST_MODIFIED_;
            }
            if (present.isFile && !file->isDifferent()) {
                return REASON_NOT_DIFFERENT_;
            }
        } else if (manager.isDiffStrictForCopy()) {
            // The strict mode needs both rounds. The first queues the digest calculation and asks
            // the peer for its digest; the second, which runs when both digests are there, refuses
            // the file if they are equal.
            if (preConfirm) {
                if ((present.isFile && file->isNeedConfirmStrictDifference() && !conflicting) ||
                    manager.isNoApplicationIO()) {
                    _pushToDigestCalculation(file);
                    return REASON_CONFIRM_DIFFERENCE_;
                }
            } else if (present.isFile && !file->isDifferentStrictly()) {
                return REASON_NOT_DIFFERENT_;
            }
        }
        // A resume is not asked about, since it continues a file and does not replace it. In the
        // first round the question goes to the user here if there is one to ask, and otherwise to
        // the peer as REASON_CONFIRM_OVERWRITE_. A confirm that arrives afterwards is the consent,
        // so the second round only logs it.
        if (!_getResumeRequested(file) && present.existsFollowed && !realDirectory &&
            manager.isConfirmOverwriteIfDestExists()) {
            if (!preConfirm) {
                _LUZOLogInfo(CLAZZ, 0, __LINE__, "Overwriting a file was confirmed : %s.", file->getPath().c_str());
            } else if (manager.isAvailableForInteraction()) {
                auto& session = _session(__LINE__);
                // The session is paused while the user thinks, and the pause is taken back on both
                // ways out. Left in place after an exception, it would keep the session paused
                // with nobody to resume it.
                session.requestPause(true);
                bool overwrite = false;
                try {
                    overwrite = _requestConfirmUI(file);
                } catch (...) {
                    session.requestPause(false);
                    throw;
                }
                session.requestPause(false);
                if (!overwrite) {
                    return REASON_NOT_CONFIRMED_OVERWRITE_;
                }
            } else {
                return REASON_CONFIRM_OVERWRITE_;
            }
        }
    }
    // Checked ahead of the deletion below: the destination the user named is refused as it stands
    // and not cleared away for a directory.
    if (conflicting && realDirectory && _namesTransferRoot(*file)) {
        return _refuseRootInTheWay(*file);
    }
    if (conflicting) {
        // What stands there has to be remembered before it is deleted, as nothing can be read from
        // it afterwards. A deletion that fails ends the judgement with its own reason, so the
        // entry is not written over what stayed.
        file->rememberReplacedNode();
        const uint16_t deleted = _deleteConflicted(file);
        if (deleted != 0) {
            return deleted;
        }
    }
    // Comes last, since resuming needs the destination as it is after a conflict was removed. In
    // the rsync-compatible sync a resume can also be implied without the entry asking for it.
    if (_getResumeRequested(file) || (manager.isSyncEx() && properties.isSyncExRsyncCompatible() &&
                                      manager.isSyncExRsyncCompatibleResumeImplied())) {
        return _validateResume(file, preConfirm);
    }
    return REASON_NO_ERROR_;
}

// Turns the record of an earlier run into a verdict or a wish. "OK" ends the entry as already
// done. "ST" marks it for a resume, which _getResumeRequested then sees later in the same
// judgement. All others, and a missing record, let it go on unchanged. The record handed over by
// the manager is owned and freed here.
uint16_t KivdtrFileResponder::_validateOutputRecords(KivdtrFile* file) {
    KivdtrManager& manager = _manager(__LINE__);
    std::unique_ptr<::_kiv::driver::transfer::KivdtOutputRecord> record(
        manager.findOutputRecord(file->getPath(), file->getSourceIndex()));
    if (!record) {
        return REASON_NO_ERROR_;
    }
    if (record->hasResult("OK")) {
        return REASON_ALREADY_DONE_;
    }
    if (record->hasResult("NG") || record->hasResult("SW")) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "validate_output_records NG/SW %s", file->getPath().c_str());
        return REASON_NO_ERROR_;
    }
    if (record->hasResult("ST")) {
        // With atomic-like saving that keeps nothing after an abort, no partial data is left to
        // continue from, so the wish is not set and the file goes as a whole.
        if (manager.useAtomicLikeSaving() && !manager.getAtomicLikeSavingKeepOnAbort() &&
            !manager.getAtomicLikeSavingKeepOnPartialDirectory()) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "No resuming a file will be performed due to using AtomicLikeSaving.");
        } else {
            file->setResumeRequested(true);
        }
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "validate_output_records ST %s, resume_request=%d", file->getPath().c_str(),
                      file->isResumeRequested() ? 1 : 0);
        return REASON_NO_ERROR_;
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "validate_output_records ---- %s", file->getPath().c_str());
    return REASON_NO_ERROR_;
}

// Sorts out what may stand in the way. A code other than 0 refuses the entry. Code 0 with
// conflicting set means that the caller has to delete what is there. Code 0 without it means that
// the entry may be written over, after the right to overwrite was checked at the end.
uint16_t KivdtrFileResponder::_validateExistingFileConfliction(KivdtrFile* file, const Followed& own,
                                                              bool& conflicting) {
    KivdtrManager& manager = _manager(__LINE__);
    const bool realDirectory = file->isToPerformAsDirectoryNonReferent();
    const bool syncing = manager.isSyncForCopy() || manager.isSyncEx();
    // A sync judges a link in the way of anything but a directory by its being a link.
    Followed present = own;
    if (present.isLink && !(syncing && manager.isUseProperCopyAndSync() && !realDirectory)) {
        present = _look(*file);
    }
    const bool D = present.isDirectory;
    const bool L = present.isLink;
    bool decided = false;
    if (!manager.isUseProperCopyAndSync()) {
        if (realDirectory) {
            return REASON_NO_ERROR_;
        }
        decided = true;
    }
    // An empty directory of the source arrives as a directory to make, not as an enter: under
    // keep-dirlinks the link to a directory there stands for it all the same.
    if (realDirectory && D && L && manager.getProperties().isSyncExKeepDirlinks()) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "validate_file keep_dirlinks %s", file->getSpecifier().c_str());
        decided = true;
    }
    // A real directory in the way of something else: a sync marks it for deletion, a plain copy
    // refuses. For a directory entry it is just what is wanted, and the overwrite check is not
    // needed.
    if (!decided && D && !L) {
        if (realDirectory) {
            return REASON_NO_ERROR_;
        }
        if (syncing) {
            conflicting = true;
            return REASON_NO_ERROR_;
        }
        return REASON_DIRECTORY_EXISTS_;
    }
    if (!decided && syncing) {
        // For a sync, these are the cases where the kinds do not match: a link where no link is
        // wanted, a regular file where the entry is not one, or a device or special file that is
        // not already the one asked for. A regular file over a regular file falls through to the
        // overwrite check.
        const bool plainFile = !L && present.isFile;
        const bool entryNotFile = realDirectory || file->isToPerformAsLink() || file->isToPerformAsDevice() ||
                                  file->isToPerformAsSpecial();
        // A device or special file of the same kind stays: made again, it was backed up and
        // itemized as new on every run.
        if ((L && !file->isToPerformAsLink()) || (plainFile && entryNotFile) ||
            (!L && (present.isDevice || present.isSpecial) && !file->isAlreadyCreatedAsIdentSpecial())) {
            conflicting = true;
            return REASON_NO_ERROR_;
        }
        decided = true;
    }
    // Reached by a plain copy only, as a sync has decided above. Example: a file sent onto a link
    // that leads to a directory gives REASON_DIRECTORY_EXISTS_, onto a dangling link the dangling
    // reason if the peer's protocol knows it, and onto a link to a file no conflict at all.
    if (!decided) {
        bool conflict = false;
        if (file->isToPerformAsLink()) {
            conflict = !L;
        } else {
            conflict = realDirectory ||
                       (!file->isToPerformAsDirectory() && (D || (L && (present.dangling || present.isDirectory))));
        }
        if (conflict) {
            // The one case a plain copy clears away by itself: a link is to be made where
            // something other than a link or directory stands. Writing through the old entry
            // cannot turn it into a link.
            if (!L && !D && file->isToPerformAsLink()) {
                conflicting = true;
                return REASON_NO_ERROR_;
            }
            if (!realDirectory && D) {
                return REASON_DIRECTORY_EXISTS_;
            }
            if (::_kiv::proto::version::KivpProtocolVersionUtility::isSupported(
                    ::_kiv::proto::version::KivpProtocolVersionUtility::FEATURE_CP_DANGLING_SYMLINK_ERROR_,
                    manager.getProtocolVersion()) &&
                L && present.dangling) {
                return REASON_DANGLING_SYMLINK_;
            }
            return REASON_NON_DIRECTORY_EXISTS_;
        }
    }
    ::_kiv::driver::KivdManager::DOC_RJT_REASON rejection = ::_kiv::driver::KivdDocumentRoot::DOC_RJT_REASON_NONE;
    ::_kiv::_rt::KivFile* const linkDirectory = _directoryOfReplacedLink(*file, own);
    return _validateAccess(manager.acquire(linkDirectory ? *linkDirectory : *file,
                                           ::_kiv::driver::KivdDocumentRoot::DOC_ACC_OVERWRITE, rejection),
                           rejection);
}

// The destination tree never follows the last name of a path, so a link there is replaced, not
// written through, and one whose target is outside the area is no refusal. A directory entry may
// go through a link it keeps (-K): that is judged as before.
::_kiv::_rt::KivFile* KivdtrFileResponder::_directoryOfReplacedLink(KivdtrFile& file, const Followed& own) const {
    // A link to a directory travels as a directory too; made as a link, what stands there is
    // replaced or kept as a link, never entered.
    if ((file.isToPerformAsDirectory() && !file.isToPerformAsLink()) || !own.isLink) {
        return nullptr;
    }
    // Finds the directory part by hand, with trailing slashes left out first. For "/d/a/" the end
    // moves to 4, the slash before "a" is at 2, and the directory is "/d". A path without a slash
    // gives an empty name.
    const std::string& path = file.getPath();
    size_t end = path.size();
    while (end > 1 && path[end - 1] == '/') {
        --end;
    }
    const size_t slash = end == 0 ? std::string::npos : path.rfind('/', end - 1);
    const std::string_view parent(path.data(), slash == std::string::npos ? 0 : slash);
    // Consecutive entries of one directory share the judged object: "/d/a" and "/d/b" both look up
    // "/d", and only the first asks the manager. The pointer returned stays owned here and is
    // valid until an entry of another directory replaces it.
    if (!linkDirectoryKnown_ || parent != linkDirectoryParent_) {
        linkDirectory_ = _manager(__LINE__).directoryJudging(file);
        linkDirectoryParent_.assign(parent);
        linkDirectoryKnown_ = true;
    }
    return linkDirectory_.get();
}

// Applies the options that leave an entry out by time, by size or by both. The first match
// decides, so the single criteria win over the combined ones. REASON_CONFIRM_DIFFERENCE_ is
// special: it is no exclusion but asks the caller to let the digests decide.
uint16_t KivdtrFileResponder::_validateFileSyncExModifiedAndSizeExclusions(KivdtrFile* file, bool timeApplies,
                                                                           bool sizeApplies, bool conflicting) {
    const auto& p = _manager(__LINE__).getProperties();
    const bool newer = file->isSyncExSourceModifiedNewer();
    const bool ident = file->isSyncExSourceModifiedIdent();
    const bool older = file->isSyncExSourceModifiedOlder();
    const bool sizeIdent = file->isSyncExSourceSizeIdent();
    if (timeApplies) {
        if (p.isSyncExExcludeModifiedNewer() && newer) {
            return REASON_SKIP_MODIFIED_;
        }
        if ((p.isSyncExExcludeModifiedIdent() && ident) || (p.isSyncExExcludeModifiedOlder() && older)) {
            return REASON_NOT_MODIFIED_;
        }
    }
    if (sizeApplies) {
        if ((p.isSyncExExcludeSizeDifferent() && !sizeIdent) || (p.isSyncExExcludeSizeIdent() && sizeIdent)) {
            return REASON_SKIP_SIZE_;
        }
    }
    if (timeApplies && sizeApplies) {
        if ((p.isSyncExExcludeModifiedNewerAndSizeIdent() && newer && sizeIdent) ||
            (p.isSyncExExcludeModifiedNewerAndSizeDifferent() && newer && !sizeIdent)) {
            return REASON_SKIP_MODIFIED_AND_SIZE_;
        }
        // Same time and same size would normally end the entry as unchanged. With checksums in use
        // that is not enough, so the contents are compared, unless the old entry is to be replaced
        // anyway and there is nothing to compare with.
        if ((p.isSyncExExcludeModifiedSizeIdent() || p.isSyncExExcludeModifiedIdentAndSizeIdent()) && ident &&
            sizeIdent) {
            return p.isSyncExUseChecksum() && !conflicting ? REASON_CONFIRM_DIFFERENCE_
                                                           : REASON_SKIP_MODIFIED_SIZE_IDENT_;
        }
        if ((p.isSyncExExcludeModifiedIdentAndSizeDifferent() && ident && !sizeIdent) ||
            (p.isSyncExExcludeModifiedOlderAndSizeIdent() && older && sizeIdent) ||
            (p.isSyncExExcludeModifiedOlderAndSizeDifferent() && older && !sizeIdent)) {
            return REASON_SKIP_MODIFIED_AND_SIZE_;
        }
    }
    return REASON_NO_ERROR_;
}

// Decides in the first round whether the sync takes an entry. Missing or special cases are settled
// first, then the exclusions, then the include options for time and size, joined by "and" or "or".
// 0 lets the entry through, REASON_CONFIRM_DIFFERENCE_ asks for digests, anything else is the
// reason for leaving it out.
uint16_t KivdtrFileResponder::_validateFileSyncExModifiedAndSize(KivdtrFile* file, const Followed& own,
                                                                bool conflicting) {
    KivdtrManager& manager = _manager(__LINE__);
    const auto& p = manager.getProperties();
    const bool compatible = p.isSyncExRsyncCompatible();
    // Where a link stands, only a directory kept through it (-K) asks what it leads to.
    Followed present = own;
    if (present.isLink && file->isToPerformAsDirectoryNonReferent() && p.isSyncExKeepDirlinks()) {
        present = _look(*file);
    }
    uint16_t code = REASON_NO_ERROR_;
    // Nothing there means nothing to compare: the entry is new and passes, unless new entries are
    // to be ignored.
    if (!present.exists) {
        code = p.isSyncExIgnoreNew() ? REASON_SKIP_NEW_ : REASON_NO_ERROR_;
        _LUZOLogDebug(CLAZZ, 0, __LINE__,
                      "validate_file_sync_ex_modified_and_size skipped [file_not_found] ignore_new=%d, %04X",
                      p.isSyncExIgnoreNew() ? 1 : 0, code);
        return code;
    }
    // A directory over a directory is not an existing file to leave alone: it takes the source's
    // attributes, as rsync gives them, and as a directory with entries already does at its exit.
    const bool directoryOverDirectory = compatible && file->isToPerformAsDirectoryNonReferent() &&
                                        present.isDirectory && (!present.isLink || p.isSyncExKeepDirlinks());
    if (p.isSyncExIgnoreExisting() && !directoryOverDirectory) {
        return REASON_SKIP_EXISTING_;
    }
    if (compatible && !file->isToPerformAsRegularFile()) {
        return REASON_NO_ERROR_;
    }
    if (compatible && conflicting) {
        // A directory, link or special file where the source has a file is replaced whatever its
        // time and size say: only a file is compared with a file.
        return REASON_NO_ERROR_;
    }
    // Sizes are compared only between regular files, and a link counts as none of them. Times are
    // also compared with other kinds, except that outside the compatible mode a real directory has
    // none that counts.
    const bool timeApplies = compatible || !(present.isDirectory && !present.isLink);
    const bool sizeApplies = present.isFile && !present.isLink;
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "validate_file_sync_ex_modified_and_size check_requirement (modified=%d, size=%d) %s",
                  timeApplies ? 1 : 0, sizeApplies ? 1 : 0, file->getPath().c_str());
    const uint16_t excluded = _validateFileSyncExModifiedAndSizeExclusions(file, timeApplies, sizeApplies, conflicting);
    // REASON_CONFIRM_DIFFERENCE_ does not end the judgement here. The include options are still
    // asked, and if they let the entry through, the wish for digests is carried into the final
    // code.
    if (excluded != 0 && excluded != REASON_CONFIRM_DIFFERENCE_) {
        return excluded;
    }
    const bool newer = file->isSyncExSourceModifiedNewer();
    const bool ident = file->isSyncExSourceModifiedIdent();
    const bool older = file->isSyncExSourceModifiedOlder();
    const bool sizeIdent = file->isSyncExSourceSizeIdent();
    const bool checksum = p.isSyncExUseChecksum();

    bool timeHit = false;
    uint16_t timeCode = 0;
    const bool anyTime =
        p.isSyncExIncludeModifiedNewer() || p.isSyncExIncludeModifiedIdent() || p.isSyncExIncludeModifiedOlder();
    // A miss leaves a reason that fits the option in force. With "newer" included and a source
    // that is older, timeCode becomes REASON_NOT_MODIFIED_. A code of 0 means that no time option
    // was given and that the reason must come from the size.
    if (timeApplies) {
        timeHit = (p.isSyncExIncludeModifiedNewer() && newer) || (p.isSyncExIncludeModifiedIdent() && ident) ||
                  (p.isSyncExIncludeModifiedOlder() && older);
        if (!timeHit) {
            timeCode = p.isSyncExIncludeModifiedNewer()
                           ? REASON_NOT_MODIFIED_
                           : ((p.isSyncExIncludeModifiedIdent() || p.isSyncExIncludeModifiedOlder()) ? REASON_SKIP_MODIFIED_
                                                                                                    : 0);
        }
    } else {
        timeHit = anyTime;
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "validate_file_sync_ex_modified_and_size modified_hit [%d, %04X]",
                  timeHit ? 1 : 0, timeCode);

    bool sizeHit = false;
    uint16_t sizeCode = 0;
    if (sizeApplies) {
        // Equal size is no hit while checksums are in use: the file could be equal in content too.
        // It is noted below as REASON_CONFIRM_DIFFERENCE_ instead, so that the digests decide.
        sizeHit = (p.isSyncExIncludeSizeIdent() && sizeIdent && !checksum) ||
                  (p.isSyncExIncludeSizeDifferent() && !sizeIdent);
        if (!sizeHit) {
            if (p.isSyncExIncludeSizeIdent() && !sizeIdent) {
                sizeCode = REASON_SKIP_SIZE_;
            }
            if (p.isSyncExIncludeSizeDifferent() && sizeIdent) {
                sizeCode = REASON_NOT_DIFFERENT_;
            }
            if (p.isSyncExIncludeSizeIdent() && sizeIdent && checksum && !conflicting) {
                sizeCode = REASON_CONFIRM_DIFFERENCE_;
            }
        }
    } else if (p.isSyncExIncludeSizeDifferent()) {
        sizeHit = true;
    } else {
        sizeCode = p.isSyncExIncludeSizeIdent() ? REASON_SKIP_SIZE_NOT_APPLICABLE_ : 0;
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "validate_file_sync_ex_modified_and_size size_hit [%d, %04X]", sizeHit ? 1 : 0,
                  sizeCode);

    const bool both = p.isSyncExAndIncludes();
    // Example with "newer" and "size different" included, for a source that is newer but of equal
    // size: joined by "or" the time hit lets it through with 0; joined by "and" the size miss
    // counts and the entry is left out with REASON_NOT_DIFFERENT_.
    if (both ? (timeHit && sizeHit) : (timeHit || sizeHit)) {
        code = excluded == REASON_CONFIRM_DIFFERENCE_ ? REASON_CONFIRM_DIFFERENCE_ : REASON_NO_ERROR_;
        _LUZOLogDebug(CLAZZ, 0, __LINE__,
                      both ? "validate_file_sync_ex_modified_and_size hit_as_and %04X"
                           : "validate_file_sync_ex_modified_and_size hit_as_or %04X",
                      code);
    } else {
        // The reason from the time goes before the one from the size. An older source of equal
        // size, with the same two options, is thus reported as REASON_NOT_MODIFIED_ and not as
        // REASON_NOT_DIFFERENT_.
        if (!timeHit && timeCode != 0) {
            code = timeCode;
        } else if (!sizeHit) {
            code = sizeCode;
        }
        // 0 would tell the caller to transfer the entry although no option took it. If no reason
        // was found either, as with no include option at all, an internal error is answered
        // instead.
        if (code == 0) {
            code = REASON_INTERNAL_ERROR_;
        }
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "validate_file_sync_ex_modified_and_size unhit and=%d %04X", both ? 1 : 0,
                      code);
    }
    // The calculation is queued once per entry. The flag is set by _pushToDigestCalculation, so an
    // entry that already waits for its digest does not enter the digest queue a second time.
    if (code == REASON_CONFIRM_DIFFERENCE_ && !file->isDigestValidationRequested()) {
        _pushToDigestCalculation(file);
    }
    return code;
}

// Second-round counterpart of the criteria: compares the two digests and refuses the file if they
// are equal. It acts only when the first round asked for digests; all the ways out with no error
// leave the entry to be transferred.
uint16_t KivdtrFileResponder::_validateFileSyncExChecksum(KivdtrFile* file) {
    KivdtrManager& manager = _manager(__LINE__);
    if (!manager.isSyncExUseChecksum()) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "validate_file_sync_ex_checksum skipped [no_checksum].");
        return REASON_NO_ERROR_;
    }
    if (!file->isDigestValidationRequested()) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "validate_file_sync_ex_checksum skipped [validation_not_requested].");
        return REASON_NO_ERROR_;
    }
    // For a source of 1000 bytes, a resume position of 400 skips this check, while 0 or 1000 means
    // that the digests stand for the whole file and may decide.
    if (file->getResumePosition() > 0 && file->getResumePosition() < file->getSourceSize()) {
        // The digests cover only the data before the resume position: equal, they let the rest
        // be sent, they do not make the file the source's.
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "validate_file_sync_ex_checksum skipped [digests_up_to_resume_pos].");
        return REASON_NO_ERROR_;
    }
    const Followed present = _look(*file);
    if (!present.existsFollowed) {
        return REASON_NO_ERROR_;
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__,
                  "validate_file_sync_ex_checksum checking file=%d, dir=%d(%d), link=%d(%d), device=%d(%d), "
                  "special=%d(%d), dig=%d/%d, %s",
                  present.isFile ? 1 : 0, present.isDirectory ? 1 : 0, file->isToPerformAsDirectory() ? 1 : 0,
                  present.isLink ? 1 : 0, file->isToPerformAsLink() ? 1 : 0, present.isDevice ? 1 : 0,
                  file->isToPerformAsDevice() ? 1 : 0, present.isSpecial ? 1 : 0, file->isToPerformAsSpecial() ? 1 : 0,
                  file->hasDigest() ? 1 : 0, file->hasDigestCalculated() ? 1 : 0, file->getPath().c_str());
    // The rendezvous lets a confirm with a digest through only after the own calculation has
    // ended. A digest still missing here means that the peer confirmed without sending one or that
    // the order was broken, and there is no result to fall back on.
    if (!file->hasDigest() || !file->hasDigestCalculated()) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw KivdException(CLAZZ, __LINE__, REASON_INTERNAL_ERROR_);
    }
    if (file->isEqualDigests()) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "validate_file_sync_ex_checksum ident.");
        return REASON_NOT_DIFFERENT_;
    }
    return REASON_NO_ERROR_;
}

// Looks for temporary files that an interrupted run left for this name, gives the longest one the
// file's real name and removes the rest. The resume check that follows then finds it as the
// partial data. If anything fails, the file is simply judged as it stands.
void KivdtrFileResponder::_keepLeftoverAsPartial(KivdtrFile& file) {
    KivdtrManager& manager = _manager(__LINE__);
    if (manager.getTree() == nullptr) {
        return;
    }
    KivdtrDestinationTree& tree = *manager.getTree();
    const KivdtrTemporaryLeftovers::Pattern pattern = manager.getTemporaryNamePattern();
    const std::string path = file.getPath();
    const std::string name = Tree::nameOf(path);
    bool cut = false;
    KivdtrTemporaryLeftovers::middleOf(name, pattern, &cut);
    if (cut) {
        // A shortened name part may be another file's: such a leftover is only ever removed.
        return;
    }
    // The chosen leftover's descriptor is kept to the end of the method, so its claim lasts over
    // the rename. A start length of -1 lets even an empty leftover be chosen.
    KivdtrDescriptor chosen;
    std::string chosenPath;
    off_t chosenLength = -1;
    const std::vector<std::string> candidates =
        manager.getTemporaryLeftovers().takeFor(tree, Tree::parentOf(path), name, pattern);
    for (const std::string& candidate : candidates) {
        KivdtrDescriptor held = KivdtrTemporaryLeftovers::claim(tree, candidate);
        struct stat status {};
        if (!held.valid() || ::fstat(held.get(), &status) != 0) {
            continue;
        }
        std::string heldPath = candidate;
        // The swap leaves the loser of the comparison in held, and the block below removes it.
        // With lengths 300, 800 and 500: 300 is chosen, 800 takes its place and 300 is removed,
        // then 500 loses and is removed. Of equal lengths the first found stays.
        if (status.st_size > chosenLength) {
            std::swap(held, chosen);
            std::swap(heldPath, chosenPath);
            chosenLength = status.st_size;
        }
        if (held.valid()) {
            try {
                tree.remove(heldPath, false);
            } catch (const lr::LuzoException& e) {
                _LUZOLogDebug(CLAZZ, 0, __LINE__, "keep_leftover_as_partial not_removed (%s) %s", heldPath.c_str(),
                              e.what());
            }
        }
    }
    if (!chosen.valid()) {
        return;
    }
    try {
        // Judged as the file stands now: its mode is kept (without -p) or it is new, never the
        // partial data's.
        file.refreshDestinationAttributes();
        file.onBeforePerformingOperation(manager.isSyncExRsyncCompatible());
        // Order matters here: the state before the rename is judged and marked as such, then the
        // leftover takes the name, then the entry is looked at again so that the size seen later
        // is the leftover's.
        file.markDestinationJudged();
        tree.rename(chosenPath, path);
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "keep_leftover_as_partial %s -> %s (%lld).", chosenPath.c_str(),
                      path.c_str(), static_cast<long long>(chosenLength));
        file.refreshDestinationAttributes();
    } catch (const lr::LuzoException& e) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "keep_leftover_as_partial skipped (%s) %s", chosenPath.c_str(), e.what());
    }
}

// Finds out how much of the file is already there and whether the transfer may go on from that
// point. The first round answers with a confirm-resume code, the second with REASON_RESUME_ or,
// where the kept part must be proven, with the result of the digest comparison. No error means
// that the file goes from its start.
uint16_t KivdtrFileResponder::_validateResume(KivdtrFile* file, bool preConfirm) {
    KivdtrManager& manager = _manager(__LINE__);
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "validate_resume ...");
    if (!file->isToPerformAsRegularFile()) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "validate_resume skipped [no_resume_file_type].");
        return REASON_NO_ERROR_;
    }
    if (manager.useAtomicLikeSaving() && !manager.getAtomicLikeSavingKeepOnAbort() &&
        !manager.getAtomicLikeSavingKeepOnPartialDirectory()) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "validate_resume skipped [als_on].");
        return REASON_NO_ERROR_;
    }
    // Data kept in the partial directory is a file of its own, apart from the destination. It
    // stays in place when a backup takes the old file away, so the backup rule below does not
    // touch it.
    const bool partial = file->hasPartialDirFile();
    if (!partial && manager.isSyncEx() && manager.isSyncExBackup()) {
        // The backup takes the destination away before the data is written: a resume from it
        // would leave the kept part a hole.
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "validate_resume skipped [backup_takes_the_data].");
        return REASON_NO_ERROR_;
    }
    if (!partial && manager.getAtomicLikeSavingKeepOnAbort() && !manager.getAtomicLikeSavingKeepOnPartialDirectory() &&
        manager.getAtomicLikeSavingTemporaryDirectory().empty()) {
        _keepLeftoverAsPartial(*file);
    }
    const Followed present = _look(partial ? file->getPartialDirFile() : file->getPath());
    if (!present.existsFollowed) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, partial ? "validate_resume skipped [file_not_found_on_partial_dir]."
                                                  : "validate_resume skipped [file_not_found].");
        return REASON_NO_ERROR_;
    }
    const int64_t length = present.length;
    if (length <= 0) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, partial ? "validate_resume skipped [file_empty_on_partial_dir]."
                                                  : "validate_resume skipped [file_empty].");
        return REASON_NO_ERROR_;
    }
    // Equal lengths still count as a resume. For a source of 1000 bytes, 400 there gives position
    // 400, 1000 gives position 1000 with nothing left to send, and 1200 sends the whole file
    // again.
    if (static_cast<uint64_t>(length) > file->getSourceSize()) {
        // The source shrank since the interrupted run: the whole file goes again.
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "validate_resume skipped [file_len_over].");
        return REASON_NO_ERROR_;
    }
    // The position has to be set before the digest calculation is queued: the calculator reads it
    // through getDigestResumePosition, and the entry may be taken by its thread at once.
    file->setResume(static_cast<uint64_t>(length), manager.getProperties().getFixCurrentAmountOnResume());
    if (preConfirm) {
        if (_resumeImpliedOrChecked()) {
            _pushToDigestCalculation(file);
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "validate_resume confirm_resume_and_difference %llu",
                          static_cast<unsigned long long>(length));
            return REASON_CONFIRM_RESUME_AND_DIFFERENCE_;
        }
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "validate_resume confirm_resume %llu",
                      static_cast<unsigned long long>(length));
        return REASON_CONFIRM_RESUME_;
    }
    if (_resumeImpliedOrChecked()) {
        return _validateFileIdentUptoResumePosition(file);
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "validate_resume resume %llu", static_cast<unsigned long long>(length));
    return REASON_RESUME_;
}

// Compares the digests of the part before the resume position. Equal, the transfer goes on from
// there. Different, or without grounds for a comparison, the position goes back to 0 and the file
// is sent whole.
uint16_t KivdtrFileResponder::_validateFileIdentUptoResumePosition(KivdtrFile* file) {
    KivdtrManager& manager = _manager(__LINE__);
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "validate_file_ident_up_to_resume_pos ...");
    const char* skipped = nullptr;
    const bool partial = file->hasPartialDirFile();
    if (!partial && manager.getAtomicLikeSavingKeepOnAbort() && !manager.getAtomicLikeSavingKeepOnPartialDirectory() &&
        manager.getAtomicLikeSavingTemporaryDirectory().empty()) {
        _keepLeftoverAsPartial(*file);
    }
    const Followed present = _look(partial ? file->getPartialDirFile() : file->getPath());
    if (!_resumeImpliedOrChecked()) {
        skipped = "validate_file_ident_up_to_resume_pos skipped [no_need_to_check_ident].";
    } else if (!file->isDigestValidationRequested()) {
        skipped = "validate_file_ident_up_to_resume_pos skipped [digest_validation_not_requested].";
    } else if (!present.existsFollowed) {
        skipped = "validate_file_ident_up_to_resume_pos skipped [file_not_found].";
    }
    if (skipped != nullptr) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "%s", skipped);
        // The position was set by _validateResume just before. It must be taken back together with
        // the no-error code, or the entry would still claim a part as present while the peer sends
        // from the start.
        file->setResume(0, manager.getProperties().getFixCurrentAmountOnResume());
        return REASON_NO_ERROR_;
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__,
                  "validate_file_ident_up_to_resume_pos checking_resume file=%d, dir=%d(%d), link=%d(%d), "
                  "device=%d(%d), special=%d(%d), dig=%d/%d, %s",
                  present.isFile ? 1 : 0, present.isDirectory ? 1 : 0, file->isToPerformAsDirectory() ? 1 : 0,
                  present.isLink ? 1 : 0, file->isToPerformAsLink() ? 1 : 0, present.isDevice ? 1 : 0,
                  file->isToPerformAsDevice() ? 1 : 0, present.isSpecial ? 1 : 0, file->isToPerformAsSpecial() ? 1 : 0,
                  file->hasDigest() ? 1 : 0, file->hasDigestCalculated() ? 1 : 0, file->getPath().c_str());
    if (!file->hasDigest() || !file->hasDigestCalculated()) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw KivdException(CLAZZ, __LINE__, REASON_INTERNAL_ERROR_);
    }
    uint16_t code = REASON_RESUME_;
    if (file->isDifferentUptoResumePosition()) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "validate_file_ident_up_to_resume_pos different.");
        file->setResume(0, manager.getProperties().getFixCurrentAmountOnResume());
        code = REASON_NO_ERROR_;
    } else {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "validate_file_ident_up_to_resume_pos ident (go_resume).");
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "validate_file_ident_up_to_resume_pos done (result_code=%04X).", code);
    return code;
}

bool KivdtrFileResponder::_filterRejects(const std::string& relativeName, bool directory, unsigned char kind) const {
    return _manager(__LINE__).getProperties().getSyncExFileFilterList().rejects(relativeName, directory, kind);
}

// Directories are told to the filter as such whether they arrive with an enter or as a single
// entry to make, so that both forms of the same directory get the same verdict.
bool KivdtrFileResponder::_excludedOnReceiving(const KivdtrFile& file) const {
    return _filterRejects(file.getSpecifier(), file.isDirectoryEnter() || file.isToPerformAsDirectoryNonReferent(),
                          FILTER_KIND_RECEIVING_);
}

// Judges an entry whose way at the destination was refused. In the second round the entry has
// passed the filter already, so the refusal stands. In the first round the filter is asked, and
// inside a directory being skipped the usual skipping goes on, so that its exit is still
// recognised.
uint16_t KivdtrFileResponder::_refusedUnlessSkipped(KivdtrFile* file, bool preConfirm) {
    // An entry the filter leaves out is never written, so a link on its way refuses nothing.
    if (!preConfirm) {
        return REASON_FILE_ACCESS_DENIED_;
    }
    if (!skippedDirectory_.empty()) {
        return _validateFileAppSkipping(file);
    }
    if (_excludedOnReceiving(*file)) {
        // The skipped directory is remembered here as well, since the normal filter check is not
        // reached for this entry. Its contents are then skipped until its exit arrives.
        if (file->isDirectoryEnter()) {
            skippedDirectory_ = file->getSpecifier();
        }
        return REASON_SKIPPED_;
    }
    return REASON_FILE_ACCESS_DENIED_;
}

// Applies the filter rules and the user's answer, and carries a skipped directory over several
// requests. From the enter of "a" to the exit of "a", everything counts as skipped: "a/b", and
// also the enter and exit of "a/c", whose name does not match. This counts on the requests coming
// in tree order, with an exit for each skipped enter.
uint16_t KivdtrFileResponder::_validateFileAppSkipping(KivdtrFile* file) {
    KivdtrManager& manager = _manager(__LINE__);
    const std::string& name = file->getSpecifier();
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "validate_file_app_skipping %s, DIR[%d, %d]", name.c_str(),
                  file->isDirectoryEnter() ? 1 : 0, file->isDirectoryExit() ? 1 : 0);
    if (file->isDirectoryExit()) {
        if (skippedDirectory_.empty() || name != skippedDirectory_) {
            return skippedDirectory_.empty() ? REASON_NO_ERROR_ : REASON_SKIPPED_;
        }
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "validate_file_app_skipping skip done %s", name.c_str());
        const Followed present = _look(*file);
        // A directory excluded by the filter is deleted at its exit, not at its enter, when the
        // requests for its contents have passed. The flag tells it from one the user chose to
        // skip, which is not to be deleted.
        if (manager.getProperties().isSyncExDeleteExcluded() && skippedDirectoryToDelete_ && present.exists) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "validate_file_app_skipping delete_excluded SEQ=%u, DIR=%d/%d %s",
                          file->getSequence(), 1, present.isDirectory ? 1 : 0, name.c_str());
            if (_deleteExcluded(file) != 0) {
                _LUZOLogInfo(CLAZZ, 0, __LINE__, "Deleting a directory by --delete-excluded was filed (%s).",
                             file->getPath().c_str());
            }
        }
        // Both fields end together. A deletion flag left standing would apply to the next skipped
        // directory, even one the user alone left out.
        skippedDirectory_.clear();
        skippedDirectoryToDelete_ = false;
        return REASON_SKIPPED_;
    }
    if (!skippedDirectory_.empty()) {
        return REASON_SKIPPED_;
    }
    bool excluded = _excludedOnReceiving(*file);
    if (excluded && manager.getProperties().isSyncExDeleteExcluded()) {
        const Followed present = _look(*file);
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "validate_file_app_skipping delete_excluded SEQ=%u, DIR=%d/%d %s",
                      file->getSequence(), file->isDirectoryEnter() ? 1 : 0, present.isDirectory ? 1 : 0,
                      name.c_str());
        if (file->isDirectoryEnter()) {
            skippedDirectoryToDelete_ = true;
        } else if (present.exists) {
            bool emptyDirectory = false;
            // An excluded directory that arrives without an enter is deleted here only if it is
            // empty at the destination. One that holds something, or that cannot be listed, stays.
            if (present.isDirectory && !present.isLink) {
                try {
                    emptyDirectory = manager.getTree()->list(file->getPath()).empty();
                } catch (const lr::LuzoException&) {
                    emptyDirectory = false;
                }
            }
            if ((present.isLink || !present.isDirectory || emptyDirectory) && _deleteExcluded(file) != 0) {
                _LUZOLogInfo(CLAZZ, 0, __LINE__, "Deleting a file by --delete-excluded was filed (%s).",
                             file->getPath().c_str());
            }
        }
    }
    // The user is asked only about entries the filter let through. The answer can leave an entry
    // out but cannot bring back one that the filter excluded.
    if (!excluded && manager.isConfirmFFEnabled()) {
        auto& session = _session(__LINE__);
        session.requestPause(true);
        bool transfer = true;
        try {
            transfer = _requestConfirmFF(file);
        } catch (...) {
            session.requestPause(false);
            throw;
        }
        session.requestPause(false);
        excluded = !transfer;
    }
    if (!excluded) {
        return REASON_NO_ERROR_;
    }
    if (file->isDirectoryEnter()) {
        skippedDirectory_ = name;
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "validate_file_app_skipping skip %s ...", name.c_str());
    }
    return REASON_SKIPPED_;
}

void KivdtrFileResponder::_pushToDigestCalculation(KivdtrFile* file) {
    // The flag is set before the entry is queued: the calculator may take it at once, and
    // notifyConfirming decides by this flag whether the confirm has to wait for the digest. The
    // hold taken here ends in _toRendezvous.
    file->requestDigestValidation();
    file->retain();
    try {
        _offer(digestQueue_, file);
    } catch (...) {
        file->release();
        throw;
    }
}

// --- Deletions ---

namespace {

// Every entry below the directory, links not followed; what cannot be listed counts as none.
uint64_t entriesBelow(const Tree& tree, const std::string& path) {
    // Adds the children and what lies below each of them. A directory with one file and one
    // subdirectory holding two files gives 2 + 2 = 4; the directory itself is not counted, which
    // the caller does where needed.
    std::vector<std::string> children;
    try {
        children = tree.list(path);
    } catch (const lr::LuzoException&) {
        return 0;
    }
    uint64_t count = children.size();
    for (const std::string& child : children) {
        const std::string below = Tree::join(path, child);
        struct stat status {};
        try {
            if (tree.lstat(below, status) && S_ISDIR(status.st_mode)) {
                count += entriesBelow(tree, below);
            }
        } catch (const lr::LuzoException&) {
            // Gone or unreadable: it counts as itself alone.
        }
    }
    return count;
}

}  // namespace

// Clears an entry that stands where another kind is to be made. In a trial run nothing is really
// removed, so the directory that would now be made is remembered, and _belowTrialReplaced knows
// its contents as lying on free ground.
uint16_t KivdtrFileResponder::_deleteConflicted(KivdtrFile* file) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "delete_conflicted (dir=%d, path=%s) ...", _look(*file).isDirectory ? 1 : 0,
                  file->getPath().c_str());
    KivdtrManager& manager = _manager(__LINE__);
    const uint16_t code = _deleteFileClearing(file, false);
    if (code != 0 || !KivdtrDestinationTree::isAcceptableSpecifier(file->getSpecifier())) {
        return code;
    }
    if (file->isDirectoryEnter() && manager.isNoApplicationIO()) {
        // The closing slash keeps names apart that only begin alike: "a/b/" matches "a/b/c" but
        // not "a/bc".
        trialReplaced_.push_back(KivdtrDestinationTree::checkSpecifier(file->getSpecifier()) + "/");
    }
    return code;
}

// Wraps a deletion in the manager's clearing object, which exists for as long as the deletion runs
// and learns of success through cleared(). After a failure it ends without that call, which tells
// the two outcomes apart. A trial run clears nothing and has none.
uint16_t KivdtrFileResponder::_deleteFileClearing(KivdtrFile* file, bool excluded) {
    KivdtrManager& manager = _manager(__LINE__);
    std::optional<KivdtrManager::ClearingToMakeWay> clearing;
    if (KivdtrDestinationTree::isAcceptableSpecifier(file->getSpecifier()) && !manager.isNoApplicationIO()) {
        clearing.emplace(manager, KivdtrDestinationTree::checkSpecifier(file->getSpecifier()));
    }
    const uint16_t code = _deleteFile(file, excluded);
    if (code == 0 && clearing) {
        clearing->cleared();
    }
    return code;
}

// Compares the checked form of the name, as the list was filled with the same form. The list is
// filled by trial runs alone, so in a real run the answer is false at once.
bool KivdtrFileResponder::_belowTrialReplaced(const KivdtrFile& file) const {
    if (trialReplaced_.empty() || !KivdtrDestinationTree::isAcceptableSpecifier(file.getSpecifier())) {
        return false;
    }
    const std::string specifier = KivdtrDestinationTree::checkSpecifier(file.getSpecifier());
    return std::any_of(trialReplaced_.begin(), trialReplaced_.end(),
                       [&](const std::string& directory) { return specifier.rfind(directory, 0) == 0; });
}

// A protected entry returns no error although it stays, so that the callers do not report a failed
// deletion. The test is needed here because _deleteRecursively leaves the topmost entry out of its
// own test.
uint16_t KivdtrFileResponder::_deleteExcluded(KivdtrFile* file) {
    const Followed present = _look(*file);
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "delete_excluded (dir=%d, path=%s) ...", present.isDirectory ? 1 : 0,
                  file->getPath().c_str());
    if (_protectedFromDeletion(file->getSpecifier(), present.isDirectory && !present.isLink)) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "delete_excluded skipped [protected] %s", file->getPath().c_str());
        return REASON_NO_ERROR_;
    }
    // The sync deletion walks the same entries: what it could not delete beneath is judged once
    // this removal has ended.
    return _deleteFileClearing(file, true);
}

// Deletes the entry's present destination and notes the outcome in the entry, where the answer
// picks it up with takeDeletingResultReason. Access and the trial claim come before anything is
// touched, and returning from them leaves no deletion reason behind.
uint16_t KivdtrFileResponder::_deleteFile(KivdtrFile* file, bool excluded) {
    KivdtrManager& manager = _manager(__LINE__);
    const auto& p = manager.getProperties();
    uint16_t code = REASON_NO_ERROR_;
    ::_kiv::driver::KivdManager::DOC_RJT_REASON rejection = ::_kiv::driver::KivdDocumentRoot::DOC_RJT_REASON_NONE;
    if (!manager.acquireDelete(*file, rejection)) {
        return _validateAccess(false, rejection);
    }
    if (manager.isNoApplicationIO() && !manager.claimTrialDeletion(file->getSpecifier())) {
        // The deletion walk said this trial deletion already.
        return REASON_NO_ERROR_;
    }
    const bool compatible = manager.isSyncEx() && p.isSyncExRsyncCompatible();
    const Followed present = _look(*file);
    const bool directory = present.isDirectory && !present.isLink;
    // Without force a directory goes only if it is empty. In the compatible mode it takes an
    // option that allows deletions to remove a full one; outside of it a full directory is removed
    // as well.
    const bool force =
        directory && (!compatible || p.isSyncExDeleteExtraneousFromDestination() || p.isSyncExForceDeleteDir());
    // Against the deletion limit an excluded entry counts itself, and a directory all it holds:
    // what replaces an entry in the way is no deletion of that entry. Without a limit nothing is
    // counted, so no directory is walked twice.
    const uint64_t deletions =
        !manager.limitsDeletions()
            ? 0
            : (excluded ? 1 : 0) + (force ? entriesBelow(*manager.getTree(), file->getPath()) : 0);
    // The count is admitted as a whole or not at all. An excluded directory with 4 entries below
    // counts 5, the same one replaced by a file counts 4, and a single file in the way counts 0
    // and is not held back by the limit.
    if (deletions > 0 && !manager.admitDeletions(deletions)) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "delete_file skipped [max_delete] %s", file->getPath().c_str());
        if (excluded) {
            // Kept as the sending side keeps what it stops at: without a word.
            return REASON_NOT_DELETED_;
        }
        code = REASON_DIRECTORY_NOT_EMPTY_;
    } else if (directory) {
        bool notEmpty = false;
        if (!_deleteRecursively(file, file->getSourceIndex(), file->getSequence(), file->getPath(),
                                file->getSpecifier(), excluded, force, notEmpty)) {
            code = notEmpty ? REASON_DIRECTORY_NOT_EMPTY_ : REASON_NOT_DELETED_;
        }
    } else if (!_deletePath(file, file->getPath(), file->getSpecifier(), false, excluded)) {
        code = REASON_NOT_DELETED_;
    }
    // Failures are noted like successes, so the peer learns in either case what became of the old
    // entry. The returned code stays 0 on success, because the callers take any other value as a
    // refusal.
    const uint16_t reason =
        code != 0 ? code : (excluded ? REASON_EXCLUDED_DELETED_ : REASON_CONFLICTED_DELETED_);
    manager.notifyFileDeleting(file, reason);
    file->setDeletingResultReason(reason);
    return code;
}

// One entry of the tree, never followed through a link; a failure counts as not deleted.
bool KivdtrFileResponder::_deletePath(KivdtrFile* file, const std::string& path, const std::string& relativeName,
                                      bool directory, bool excluded) {
    KivdtrManager& manager = _manager(__LINE__);
    bool deleted = false;
    bool removedHere = false;
    // A trial run reports the entry as deleted without touching it, so that the messages and the
    // verdicts that follow are those of a real run.
    if (manager.isNoApplicationIO()) {
        deleted = true;
        removedHere = true;
    } else {
        try {
            if (manager.isSyncEx() && manager.isSyncExRsyncCompatible() && manager.isSyncExBackup()) {
                ::_kiv::_rt::KivFile entry(path);
                deleted = manager.backupFileRsyncCompatible(&entry, relativeName, excluded);
            } else if (!directory && !excluded && _putsConflictAside(*file)) {
                deleted = _putConflictAside(file, path);
            } else {
                deleted = manager.getTree()->remove(path, directory);
            }
        } catch (const lr::LuzoException& exception) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "%s", exception.getMessages().c_str());
            deleted = false;
        }
        // Two facts are kept apart. deleted says that the name is free, whoever freed it;
        // removedHere says that this call did it. Only the second may name the entry as a
        // deletion, or one taken by the sync deletion would be named twice.
        removedHere = deleted;
        // The sync deletion walks the same entries and may have taken this one in between.
        deleted = deleted || manager.getTree()->isGone(path);
    }
    if (deleted) {
        manager.notifyConflictedFileDeletedOnSync(file->getSourceIndex(), file->getSequence(), path);
    }
    // The topmost entry is left to the caller's own notice. When "d" with "d/x" and "d/s" is
    // removed, "d/x" and "d/s/" are named here, the directory with its closing slash, and "d" is
    // not.
    if (removedHere && relativeName != file->getSpecifier() && manager.isSyncEx() &&
        manager.isSyncExRsyncCompatible()) {
        // Each entry of a directory removed whole is named as its own deletion; what the sync
        // deletion took first it named itself.
        manager.notifyEntryDeletedWithDirectory(directory ? relativeName + "/" : relativeName);
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "delete_file done (deleted=%d, path=%s).", deleted ? 1 : 0, path.c_str());
    return deleted;
}

// A directory that the run prunes when it stays empty (-m) is made before its content is known:
// the entry in its way must not be lost for a directory that is then removed again.
bool KivdtrFileResponder::_putsConflictAside(const KivdtrFile& file) const {
    const KivdtrManager& manager = _manager(__LINE__);
    return file.isDirectoryEnter() && manager.isSyncEx() && manager.isSyncExRsyncCompatible() &&
           manager.getProperties().isNoCopyEmptyDirectory();
}

// Renames the entry to a hidden name beside it, never over another entry; the writer gives it
// its name back when the directory is pruned, or removes it when the directory stays.
bool KivdtrFileResponder::_putConflictAside(KivdtrFile* file, const std::string& path) {
    KivdtrDestinationTree& tree = *_manager(__LINE__).getTree();
    const std::string parent = KivdtrDestinationTree::parentOf(path);
    // Shortened so that the hidden name stays within a name's limit; the random part and the
    // look before the rename keep it apart from every other entry.
    const std::string name = KivdtrDestinationTree::nameOf(path).substr(0, ASIDE_NAME_KEPT_);
    // A name already taken costs one attempt and a new random part is tried. When all attempts are
    // used up the result is false, and the entry counts as not deleted and stays under its own
    // name.
    for (int attempt = 0; attempt < ASIDE_ATTEMPTS_; ++attempt) {
        const std::string aside = KivdtrDestinationTree::join(
            parent, "." + name + ".kiv-aside." + KivdtrFileWriter::_genRandomString(ASIDE_RANDOM_LENGTH_));
        if (tree.exists(aside)) {
            continue;
        }
        tree.rename(path, aside);
        // The hidden name is stored after the rename has succeeded. If the rename throws, the
        // entry has no such path, and nothing will later be renamed back or removed for it.
        file->setConflictAsidePath(aside);
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "put_conflicted_aside %s -> %s", path.c_str(), aside.c_str());
        return true;
    }
    return false;
}

bool KivdtrFileResponder::_deleteRecursively(KivdtrFile* file, uint32_t sourceIndex, uint32_t sequence,
                                             const std::string& path, const std::string& relativeName, bool excluded,
                                             bool force, bool& notEmpty) {
    (void)sourceIndex;
    (void)sequence;
    // Removes an entry and all below it, children first, since a directory can go only when it is
    // empty. On a false result notEmpty tells the reasons apart: true if something was meant to
    // stay or may not be removed, false if an error stopped it. The root of the walk is not tested
    // for protection here.
    KivdtrManager& manager = _manager(__LINE__);
    const Tree& tree = *manager.getTree();
    struct stat status {};
    bool present = false;
    try {
        present = tree.lstat(path, status);
    } catch (const lr::LuzoException& exception) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "%s", exception.getMessages().c_str());
        return false;
    }
    const bool directory = present && S_ISDIR(status.st_mode);
    if (relativeName != file->getSpecifier() && _protectedFromDeletion(relativeName, directory)) {
        // What the filter keeps from deletion is not the run's to delete: it stays, and so does
        // every directory above it.
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "delete_recursively skipped [protected] %s", path.c_str());
        notEmpty = true;
        return false;
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "delete_recursively (dir=%d, path=%s) ...", directory ? 1 : 0, path.c_str());
    if (!directory) {
        // A link is removed as the link itself.
        const bool deleted = _deletePath(file, path, relativeName, false, excluded);
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "delete_recursively done (deleted=%d, path=%s).", deleted ? 1 : 0,
                      path.c_str());
        return deleted;
    }
    std::vector<std::string> children;
    try {
        children = tree.list(path);
    } catch (const lr::LuzoException& exception) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "%s", exception.getMessages().c_str());
        // The sync deletion may have taken the directory since it was looked at: nothing is left
        // to list, and the directory counts as deleted below.
        if (!tree.isGone(path)) {
            return false;
        }
    }
    // A child that stays keeps the directory, but never its other entries from their turn.
    bool keptProtected = false;
    bool childFailed = false;
    // An empty directory needs no force. With entries in it and no force nothing is removed, so a
    // refusal leaves the directory complete and not half emptied.
    if (!children.empty()) {
        if (!force) {
            notEmpty = true;
            return false;
        }
        for (const std::string& child : children) {
            if (manager.isSyncEx() && manager.isBackupByRenamingName(child)) {
                // A backup, perhaps made by the sync deletion a moment ago, stays as it is; the
                // directory then stays too, as not empty.
                struct stat childStatus {};
                bool childPresent = false;
                try {
                    childPresent = tree.lstat(Tree::join(path, child), childStatus);
                } catch (const lr::LuzoException&) {
                    childPresent = false;
                }
                // Only a backup that is not a directory is passed over. A directory whose name
                // looks like a backup's is walked like any other, and what must stay in it is
                // decided entry by entry.
                if (!childPresent || !S_ISDIR(childStatus.st_mode)) {
                    _LUZOLogDebug(CLAZZ, 0, __LINE__, "delete_recursively skipped [backup] %s", child.c_str());
                    continue;
                }
            }
            bool childNotEmpty = false;
            if (!_deleteRecursively(file, sourceIndex, sequence, Tree::join(path, child),
                                    Tree::join(relativeName, child), excluded, true, childNotEmpty)) {
                // Below here every call forces, so only an entry the filter kept, or a backup,
                // leaves one not empty.
                if (childNotEmpty) {
                    keptProtected = true;
                    continue;
                }
                _LUZOLogDebug(CLAZZ, 0, __LINE__, "delete_recursively skipped [error] %s", path.c_str());
                childFailed = true;
            }
        }
    }
    // Protection goes before failure in the result. With children a, b and c, of which a is
    // protected and b fails, c is still removed, and the directory is reported as not empty and
    // not as an error.
    if (keptProtected) {
        notEmpty = true;
        return false;
    }
    if (childFailed) {
        return false;
    }
    const bool deleted = _deletePath(file, path, relativeName, true, excluded);
    // A backup passed over above does not stop the attempt, so removing the directory fails at
    // that point. Looking again tells this case from a real error; a directory that is already
    // gone counts as neither.
    if (!deleted) {
        // Backups by suffix stay in the directory: it is then kept as one not empty.
        try {
            notEmpty = !tree.isGone(path) && !tree.list(path).empty();
        } catch (const lr::LuzoException&) {
            notEmpty = false;
        }
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "delete_recursively done (deleted=%d, path=%s).", deleted ? 1 : 0,
                  path.c_str());
    return deleted;
}

// Without filter rules nothing is protected. The directory flag must describe what stands at the
// destination and not what the source sends, as it is the former that would be deleted.
bool KivdtrFileResponder::_protectedFromDeletion(const std::string& relativeName, bool directory) const {
    const auto& p = _manager(__LINE__).getProperties();
    const auto& filters = p.getSyncExFileFilterList();
    // --delete-excluded deletes what the exclude rules leave out, never what a protect rule keeps.
    return !filters.empty() && filters.keepsFromDeletion(relativeName, directory, p.isSyncExDeleteExcluded());
}

// --- Questions ---

namespace {

// Uses the form of localtime that writes into a buffer of the caller, because several threads run
// here. It returns null for a time whose year does not fit, and that becomes an exception, so no
// unset date is shown to the user.
struct tm localOrThrow(int64_t seconds, const char* clazz, int32_t line) {
    struct tm local {};
    const time_t t = static_cast<time_t>(seconds);
    if (::localtime_r(&t, &local) == nullptr) {
        throw KivdException(clazz, line, 0);
    }
    return local;
}

}  // namespace

// Asks the user whether the existing file may be overwritten, showing name, size and local time of
// both sides. The call lasts until the manager has an answer, which is why the caller pauses the
// session around it.
bool KivdtrFileResponder::_requestConfirmUI(KivdtrFile* file) {
    KivdtrManager& manager = _manager(__LINE__);
    const Followed present = _look(*file);
    const struct tm source = localOrThrow(file->getSourceModificationTime(), CLAZZ, __LINE__);
    const struct tm destination = localOrThrow(present.modified, CLAZZ, __LINE__);
    std::string path = file->getNormalizedPath();
    // Trailing slashes are taken off the name shown, "a/b//" becoming "a/b". The length test keeps
    // a lone "/" from becoming an empty name.
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    const long long destinationSize = present.isFile ? present.length : 0;
    _LUZOLogDebug(CLAZZ, 0, __LINE__,
                  "request_confirm_ui overwrite_cofirm responder path=%s, src=[%s, %lld, %04d/%02d/%02d "
                  "%02d:%02d:%02d], dst=[%s, %lld, %04d/%02d/%02d %02d:%02d:%02d]",
                  path.c_str(), file->getSpecifier().c_str(), static_cast<long long>(file->getSourceSize()),
                  source.tm_year + 1900, source.tm_mon + 1, source.tm_mday, source.tm_hour, source.tm_min,
                  source.tm_sec, file->getPath().c_str(), destinationSize, destination.tm_year + 1900,
                  destination.tm_mon + 1, destination.tm_mday, destination.tm_hour, destination.tm_min,
                  destination.tm_sec);
    return manager.requestConfirmUI(path, file->getSpecifier(), static_cast<long long>(file->getSourceSize()), &source,
                                    file->getPath(), destinationSize, &destination);
}

// Asks whether an entry is to be transferred at all, and so is also asked for directories, links
// and entries with nothing at the destination. True means transfer; _validateFileAppSkipping turns
// false into an exclusion.
bool KivdtrFileResponder::_requestConfirmFF(KivdtrFile* file) {
    KivdtrManager& manager = _manager(__LINE__);
    const auto& p = manager.getProperties();
    const Followed present = _look(*file);
    const struct tm source = localOrThrow(file->getSourceModificationTime(), CLAZZ, __LINE__);
    const struct tm destination = localOrThrow(present.modified, CLAZZ, __LINE__);
    const bool sourceDirectory = file->isToPerformAsDirectoryNonReferent();
    const bool sourceLink = file->isToPerformAsLink();
    // Whatever is neither directory nor link is told as a file, devices and special files
    // included. At the destination the kinds are stricter, so a device there gives false for all
    // three flags although it exists.
    const bool sourceFile = !sourceDirectory && !sourceLink;
    // A link at the destination counts as what it leads to only if the run treats links that way.
    // With copying of links off, a link to a file is no file here and is told as destinationOther,
    // while its size is still that of the file behind it.
    const bool destinationFile = present.isFile && (!present.isLink || p.isCopySymbolicLink());
    const bool destinationDirectory = present.isDirectory && (!present.isLink || p.isFollowSymbolicLink());
    const bool destinationOther = present.isLink && !destinationFile && !destinationDirectory;
    const long long destinationSize = present.isFile ? present.length : 0;
    _LUZOLogDebug(CLAZZ, 0, __LINE__,
                  "request_confirm_ff file_filter responder src=[%d, %d, %d, %d, %s(%u), %lld, %04d/%02d/%02d "
                  "%02d:%02d:%02d], dst=[%d, %d, %d, %d, %s, %lld, %04d/%02d/%02d %02d:%02d:%02d]",
                  1, sourceFile ? 1 : 0, sourceDirectory ? 1 : 0, sourceLink ? 1 : 0, file->getSpecifier().c_str(),
                  file->getSourceIndex(), static_cast<long long>(file->getSourceSize()), source.tm_year + 1900,
                  source.tm_mon + 1, source.tm_mday, source.tm_hour, source.tm_min, source.tm_sec,
                  present.exists ? 1 : 0, destinationFile ? 1 : 0, destinationDirectory ? 1 : 0,
                  destinationOther ? 1 : 0, file->getPath().c_str(), destinationSize, destination.tm_year + 1900,
                  destination.tm_mon + 1, destination.tm_mday, destination.tm_hour, destination.tm_min,
                  destination.tm_sec);
    return manager.requestConfirmFF(true, sourceFile, sourceDirectory, sourceLink, file->getSourceIndex(),
                                    file->getSpecifier(), static_cast<long long>(file->getSourceSize()), &source,
                                    present.exists, destinationFile, destinationDirectory, destinationOther,
                                    file->getPath(), destinationSize, &destination);
}

}  // namespace _kiv::driver::transfer::responder
