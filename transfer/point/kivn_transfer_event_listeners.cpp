/*
 * Passes each driver event on to up to two listeners, the driver's default one and then the
 * caller's, and keeps the failure reasons the end point asks for later. Macros write the
 * forwarding methods, since the two sides differ only in their types and callback names. File
 * results and deletion results go through the reasons object before any listener hears them, while
 * progress events are only forwarded. The end of a run also rings a bell if one is set. The
 * reasons and the bell pointer are atomics because events and readers may be on different threads.
 */
#include "transfer/point/kivn_transfer_event_listeners.h"

#include <new>

#include "foundation/rt/exceptions.h"
#include "foundation/rt/reasons.h"
#include "transfer/kivd_transfer_rsync_compatible_log.h"

namespace _kiv::node {

// Successes and omitted directories that count as success leave before the loop, so they never
// clear a failure recorded earlier.
void KivnTransferReasons::updateReasonFile(uint16_t reason) {
    if (!reason::isFailure(reason)) {
        return;
    }
    if (reason == REASON_DIRECTORIES_OMITTED_ && directoriesOmittedIsSuccess_) {
        return;
    }
    // When another thread changes the value in between, compare_exchange_weak loads the new one
    // into recorded and the rule is tested again. With 0xA002 recorded, 0xAFFF returns and 0xA002
    // stays; with 0 recorded, 0xAFFF is stored; a later 0xA002 then replaces it.
    uint16_t recorded = reasonFile_.load();
    do {
        if (recorded != 0 && reason == REASON_OVER_FILE_SIZE_LIMITATION_) {
            return;
        }
    } while (!reasonFile_.compare_exchange_weak(recorded, reason));
}

// Called for completed deletions only. The limit is tested apart from the failures because it only
// moves a counter here and leaves the reason file as it was.
void KivnTransferReasons::updateReasonSyncFile(uint16_t reason) {
    // A failed deletion, or a destination directory that could not be read and was kept whole.
    if (reason == REASON_DELETE_ERROR_ || reason == REASON_FILE_ACCESS_DENIED_) {
        updateReasonFile(reason);
    }
    if (reason == REASON_DELETION_LIMIT_REACHED_) {
        stoppedHere_.fetch_add(1);
    }
}

// A refusal for any other reason leaves no trace here, neither in the counters nor in the reason
// file.
void KivnTransferReasons::updateReasonSyncFileRejected(uint16_t reason) {
    if (reason == REASON_DELETION_LIMIT_REACHED_) {
        stoppedByAnswer_.fetch_add(1);
    }
}

void KivnTransferReasons::recordDeletionsStopped(uint64_t skipped) {
    // Nothing is written when no deletion was skipped or when the compatible log is not working.
    if (skipped == 0 || !KIVRsyncCompatLogHandlerGetWorking()) {
        return;
    }
    // The cast makes the argument match %llu, as uint64_t is unsigned long on some platforms.
    _KIV_RsyncCompatLog(0, 0, 0, "Deletions stopped due to --max-delete limit (%llu skipped)",
                        static_cast<unsigned long long>(skipped));
}

// Both wrappers forward alike; only the side's types differ.
#define KIVN_FORWARD_RUN(Wrapper, name)                                  \
    void Wrapper::name(::_kiv::driver::transfer::KivdtEvent& event) { \
        if (first_ != nullptr) first_->name(event);                      \
        if (listener_ != nullptr) listener_->name(event);                \
    }
// The run's end is passed on, then rung to whoever waits for it.
#define KIVN_FORWARD_RUN_END(Wrapper, name)                              \
    void Wrapper::name(::_kiv::driver::transfer::KivdtEvent& event) { \
        if (first_ != nullptr) first_->name(event);                      \
        if (listener_ != nullptr) listener_->name(event);                \
        if (::_kiv::driver::KivdWakeup* bell = endBell_.load()) {        \
            bell->ring();                                                \
        }                                                                \
    }
// Plain forwarding for events that carry no result to keep. Either pointer may be null, so each is
// tested.
#define KIVN_FORWARD_EVENT(Wrapper, Event, name)          \
    void Wrapper::name(Event& event) {                    \
        if (first_ != nullptr) first_->name(event);       \
        if (listener_ != nullptr) listener_->name(event); \
    }
// The reason is recorded before the listeners are called, so a listener that asks the wrapper for
// its reason file already sees this result. A completed file goes through here too, because
// completion can carry a failure reason such as 0xA013.
#define KIVN_FORWARD_RESULT(Wrapper, Event, name)         \
    void Wrapper::name(Event& event) {                    \
        reasons_.updateReasonFile(event.getReason());     \
        if (first_ != nullptr) first_->name(event);       \
        if (listener_ != nullptr) listener_->name(event); \
    }
// Same order as for files, but the deletion rule decides which reasons reach the reason file.
#define KIVN_FORWARD_SYNC_RESULT(Wrapper, Event, name)    \
    void Wrapper::name(Event& event) {                    \
        reasons_.updateReasonSyncFile(event.getReason()); \
        if (first_ != nullptr) first_->name(event);       \
        if (listener_ != nullptr) listener_->name(event); \
    }
// Rejections have a rule of their own, so that a limit refused by answer is counted apart from one
// held back here.
#define KIVN_FORWARD_SYNC_REJECTED(Wrapper, Event, name)          \
    void Wrapper::name(Event& event) {                            \
        reasons_.updateReasonSyncFileRejected(event.getReason()); \
        if (first_ != nullptr) first_->name(event);               \
        if (listener_ != nullptr) listener_->name(event);         \
    }

// --- sending side

KivnTransferInitiatorEventListener* KivnTransferInitiatorEventListener::createInstance(
    bool directoriesOmittedIsSuccess, Listener* listener, bool replaceDefault) {
    try {
        return new KivnTransferInitiatorEventListener(directoriesOmittedIsSuccess, listener, replaceDefault);
    } catch (const std::bad_alloc& e) {
        // Only a failed allocation is translated; any other exception passes through unchanged.
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

// The default is dropped only when there is a caller's listener to take its place: with a null
// listener and replaceDefault true, first_ still points to the default. That pointer leads into
// this same object, so a copied wrapper would point into the original; the class forbids copying.
KivnTransferInitiatorEventListener::KivnTransferInitiatorEventListener(bool directoriesOmittedIsSuccess,
                                                                       Listener* listener, bool replaceDefault)
    : first_(listener != nullptr && replaceDefault ? nullptr : &defaultListener_),
      listener_(listener),
      reasons_(directoriesOmittedIsSuccess) {}

// Clears the pointers and deletes nothing: the default listener is a member, and the caller's
// listener stays with the caller.
KivnTransferInitiatorEventListener::~KivnTransferInitiatorEventListener() {
    first_ = nullptr;
    listener_ = nullptr;
}

#define KIVN_TI_RUN(name) KIVN_FORWARD_RUN(KivnTransferInitiatorEventListener, name)
// FileEvent is looked up in the scope of the wrapper class, so the same word names this side's own
// event type.
#define KIVN_TI_FILE(name) KIVN_FORWARD_EVENT(KivnTransferInitiatorEventListener, FileEvent, name)
#define KIVN_TI_SYNC(name) KIVN_FORWARD_EVENT(KivnTransferInitiatorEventListener, SyncFileEvent, name)
// The header declares these overrides from the driver's callback lists, so a callback added to a
// list needs a line here or the program does not link. Which macro a line uses decides whether the
// event is recorded: syncFileOnError, for one, is only forwarded.
KIVN_TI_RUN(onBegin)
KIVN_TI_RUN(onListed)
KIVN_FORWARD_RUN_END(KivnTransferInitiatorEventListener, onCompleted)
KIVN_FORWARD_RUN_END(KivnTransferInitiatorEventListener, onFailed)
KIVN_TI_FILE(fileOnWaiting)
KIVN_TI_FILE(fileOnPreConfirming)
KIVN_TI_FILE(fileOnPreConfirmed)
KIVN_TI_FILE(fileOnConfirming)
KIVN_TI_FILE(fileOnAccepted)
KIVN_TI_FILE(fileOnTransfer)
KIVN_TI_FILE(fileOnRead)
KIVN_TI_FILE(fileOnReadFinished)
KIVN_TI_FILE(fileOnSupplyFinished)
KIVN_TI_FILE(fileOnWStartReceived)
KIVN_TI_FILE(fileOnWrittenReceived)
KIVN_TI_FILE(fileOnWFinReceived)
KIVN_FORWARD_RESULT(KivnTransferInitiatorEventListener, FileEvent, fileOnCompleted)
KIVN_FORWARD_RESULT(KivnTransferInitiatorEventListener, FileEvent, fileOnRejected)
KIVN_FORWARD_RESULT(KivnTransferInitiatorEventListener, FileEvent, fileOnError)
KIVN_TI_SYNC(syncFileOnWaiting)
KIVN_TI_SYNC(syncFileOnConfirming)
KIVN_TI_SYNC(syncFileOnConfirmed)
KIVN_TI_SYNC(syncFileOnSyncing)
KIVN_FORWARD_SYNC_RESULT(KivnTransferInitiatorEventListener, SyncFileEvent, syncFileOnCompleted)
KIVN_FORWARD_SYNC_REJECTED(KivnTransferInitiatorEventListener, SyncFileEvent, syncFileOnRejected)
KIVN_TI_SYNC(syncFileOnError)

// --- receiving side

KivnTransferResponderEventListener* KivnTransferResponderEventListener::createInstance(
    bool directoriesOmittedIsSuccess, Listener* listener, bool replaceDefault) {
    try {
        return new KivnTransferResponderEventListener(directoriesOmittedIsSuccess, listener, replaceDefault);
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

// Same choice as on the sending side: a null listener keeps the default whatever replaceDefault
// says.
KivnTransferResponderEventListener::KivnTransferResponderEventListener(bool directoriesOmittedIsSuccess,
                                                                       Listener* listener, bool replaceDefault)
    : first_(listener != nullptr && replaceDefault ? nullptr : &defaultListener_),
      listener_(listener),
      reasons_(directoriesOmittedIsSuccess) {}

KivnTransferResponderEventListener::~KivnTransferResponderEventListener() {
    first_ = nullptr;
    listener_ = nullptr;
}

#define KIVN_TR_RUN(name) KIVN_FORWARD_RUN(KivnTransferResponderEventListener, name)
#define KIVN_TR_FILE(name) KIVN_FORWARD_EVENT(KivnTransferResponderEventListener, FileEvent, name)
#define KIVN_TR_SYNC(name) KIVN_FORWARD_EVENT(KivnTransferResponderEventListener, SyncFileEvent, name)
// The file events here differ from the sending side's, with written and fin-received in place of
// the read and supply steps. The result callbacks have the same names and follow the same
// recording rules.
KIVN_TR_RUN(onBegin)
KIVN_TR_RUN(onListed)
KIVN_FORWARD_RUN_END(KivnTransferResponderEventListener, onCompleted)
KIVN_FORWARD_RUN_END(KivnTransferResponderEventListener, onFailed)
KIVN_TR_FILE(fileOnWaiting)
KIVN_TR_FILE(fileOnPreConfirming)
KIVN_TR_FILE(fileOnPreConfirmed)
KIVN_TR_FILE(fileOnConfirming)
KIVN_TR_FILE(fileOnAccepted)
KIVN_TR_FILE(fileOnTransfer)
KIVN_TR_FILE(fileOnWritten)
KIVN_TR_FILE(fileOnFinReceived)
KIVN_TR_FILE(fileOnWriteFinished)
KIVN_FORWARD_RESULT(KivnTransferResponderEventListener, FileEvent, fileOnCompleted)
KIVN_FORWARD_RESULT(KivnTransferResponderEventListener, FileEvent, fileOnRejected)
KIVN_FORWARD_RESULT(KivnTransferResponderEventListener, FileEvent, fileOnError)
KIVN_TR_SYNC(syncFileOnWaiting)
KIVN_TR_SYNC(syncFileOnConfirming)
KIVN_TR_SYNC(syncFileOnAccepted)
KIVN_TR_SYNC(syncFileOnSyncing)
KIVN_FORWARD_SYNC_RESULT(KivnTransferResponderEventListener, SyncFileEvent, syncFileOnCompleted)
KIVN_FORWARD_SYNC_REJECTED(KivnTransferResponderEventListener, SyncFileEvent, syncFileOnRejected)
KIVN_TR_SYNC(syncFileOnError)

}  // namespace _kiv::node
