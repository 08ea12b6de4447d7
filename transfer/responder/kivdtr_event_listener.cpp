/*
 * Fills the receiving side's file events and writes one log line for each event the driver's own
 * listener is given. Both setValues forms share _setValues for the numbers and codes and differ
 * only in how the paths arrive: as finished strings, or as a fill function with the entry to ask
 * later. Most callbacks are stamped out by four macros, split by event type and by whether the
 * reason is printed. The listener has no fields, so concurrent calls share nothing in it.
 */
#include "transfer/responder/kivdtr_event_listener.h"

#include "foundation/log/luzo_log.h"

namespace _kiv::driver::transfer::responder {

using ::_kiv::driver::transfer::KivdtEvent;

// The strings are taken by value and moved on, so the event keeps its own paths and does not
// depend on the caller's afterwards.
void KivdtrFileEvent::setValues(uint32_t sourceIndex, uint32_t sequence, bool directoryEnter, bool directoryExit,
                                bool performAsLink, bool performAsDirectory, bool performAsDevice,
                                bool performAsSpecial, std::string path, std::string sourcePath,
                                std::string destinationPath, uint16_t reason, int64_t size,
                                int64_t sizeWritten, int64_t resumePosition) {
    _setValues(sourceIndex, sequence, directoryEnter, directoryExit, performAsLink, performAsDirectory,
               performAsDevice, performAsSpecial, reason, size, sizeWritten, resumePosition);
    paths_.set(std::move(path), std::move(sourcePath), std::move(destinationPath));
}

void KivdtrFileEvent::setValues(uint32_t sourceIndex, uint32_t sequence, bool directoryEnter, bool directoryExit,
                                bool performAsLink, bool performAsDirectory, bool performAsDevice,
                                bool performAsSpecial, ::_kiv::driver::transfer::KivdtEventPaths::Fill paths,
                                const void* entry, uint16_t reason, int64_t size, int64_t sizeWritten,
                                int64_t resumePosition) {
    _setValues(sourceIndex, sequence, directoryEnter, directoryExit, performAsLink, performAsDirectory,
               performAsDevice, performAsSpecial, reason, size, sizeWritten, resumePosition);
    // Only the function and the pointer are handed over, which spares building the paths for
    // events whose listeners never ask. The logging callbacks below do ask, through getPath, so
    // entry must still be alive when they run.
    paths_.defer(paths, entry);
}

// Sets every field except the paths, so an event object can be filled again without keeping
// numbers from its last use.
void KivdtrFileEvent::_setValues(uint32_t sourceIndex, uint32_t sequence, bool directoryEnter, bool directoryExit,
                                 bool performAsLink, bool performAsDirectory, bool performAsDevice,
                                 bool performAsSpecial, uint16_t reason, int64_t size, int64_t sizeWritten,
                                 int64_t resumePosition) {
    sourceIndex_ = sourceIndex;
    sequence_ = sequence;
    // Enter is tested before exit, and neither means a plain file: false and true give
    // OPERATION_DIRECTORY_EXIT_, which is 3. None of the codes is 0, so 0 remains only in an event
    // that was never filled, such as one built from a reason alone.
    operationType_ = directoryEnter  ? OPERATION_DIRECTORY_ENTER_
                     : directoryExit ? OPERATION_DIRECTORY_EXIT_
                                     : OPERATION_FILE_;
    performAsLink_ = performAsLink;
    // The order settles overlapping flags: device wins over special, and special over directory.
    // With performAsDevice and performAsDirectory both true the code is 4, not 2.
    fileReferentType_ = performAsDevice      ? REFERENT_DEVICE_
                        : performAsSpecial   ? REFERENT_SPECIAL_
                        : performAsDirectory ? REFERENT_DIRECTORY_
                                             : REFERENT_NOT_DIRECTORY_;
    reason_ = reason;
    size_ = size;
    sizeWritten_ = sizeWritten;
    resumePosition_ = resumePosition;
}

void KivdtrEventListenerImpl::onBegin(KivdtEvent&) { _LUZOLogDebug(CLAZZ, 0, __LINE__, "on_begin ..."); }
void KivdtrEventListenerImpl::onListed(KivdtEvent&) { _LUZOLogDebug(CLAZZ, 0, __LINE__, "on_listed ..."); }
void KivdtrEventListenerImpl::onCompleted(KivdtEvent&) { _LUZOLogDebug(CLAZZ, 0, __LINE__, "on_completed ..."); }
// The one run callback that reads its event, since the reason means something only here. It is
// printed as at least four hex digits, so 26 shows as 001A.
void KivdtrEventListenerImpl::onFailed(KivdtEvent& event) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "on_failed %04X ...", event.getReason());
}

// text must be a string literal, because it is joined to the format by adjacency, and a percent
// sign in it would be read as a conversion. __LINE__ takes the line where the macro is used, so
// each callback logs its own.
#define KIVDTR_FILE_LINE(name, text)                                                                 \
    void KivdtrEventListenerImpl::name(KivdtrFileEvent& event) {                                     \
        _LUZOLogDebug(CLAZZ, 0, __LINE__, text " %u, %s ...", event.getSequence(), event.getPath().c_str()); \
    }
#define KIVDTR_FILE_REASON_LINE(name, text)                                                        \
    void KivdtrEventListenerImpl::name(KivdtrFileEvent& event) {                                   \
        _LUZOLogDebug(CLAZZ, 0, __LINE__, text " %u, %s, reason=%04X ...", event.getSequence(),    \
                      event.getPath().c_str(), event.getReason());                                 \
    }
// Repeats the file macro for the other parameter type: the two event classes share no base through
// which one body could serve both.
#define KIVDTR_SYNC_LINE(name, text)                                                                 \
    void KivdtrEventListenerImpl::name(KivdtrSyncFileEvent& event) {                                 \
        _LUZOLogDebug(CLAZZ, 0, __LINE__, text " %u, %s ...", event.getSequence(), event.getPath().c_str()); \
    }
#define KIVDTR_SYNC_REASON_LINE(name, text)                                                        \
    void KivdtrEventListenerImpl::name(KivdtrSyncFileEvent& event) {                               \
        _LUZOLogDebug(CLAZZ, 0, __LINE__, text " %u, %s, reason=%04X ...", event.getSequence(),    \
                      event.getPath().c_str(), event.getReason());                                 \
    }

// Each name must match an entry of the callback lists in the header, which declare these
// overrides. A name missing there does not compile, and an entry without a body here leaves the
// class without a definition it needs. The uses take no semicolon, as each expands to a whole
// function.
KIVDTR_FILE_LINE(fileOnWaiting, "file_on_waiting")
KIVDTR_FILE_LINE(fileOnPreConfirming, "file_on_pre_confirming")
KIVDTR_FILE_LINE(fileOnPreConfirmed, "file_on_pre_confirmed")
KIVDTR_FILE_LINE(fileOnConfirming, "file_on_confirming")
KIVDTR_FILE_LINE(fileOnAccepted, "file_on_accepted")
KIVDTR_FILE_LINE(fileOnTransfer, "file_on_transfer")

void KivdtrEventListenerImpl::fileOnWritten(KivdtrFileEvent& event) {
    // Written out because it prints the bytes written so far and goes to the verbose log. The cast
    // fits %lld on platforms where int64_t is long.
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "file_on_written %u, %s, %lld ...", event.getSequence(),
                   event.getPath().c_str(), static_cast<long long>(event.getSizeWritten()));
}

KIVDTR_FILE_LINE(fileOnFinReceived, "file_on_fin_received")
KIVDTR_FILE_LINE(fileOnWriteFinished, "file_on_write_finished")
KIVDTR_FILE_LINE(fileOnCompleted, "file_on_completed")
KIVDTR_FILE_REASON_LINE(fileOnRejected, "file_on_rejected")
KIVDTR_FILE_REASON_LINE(fileOnError, "file_on_error")
KIVDTR_SYNC_LINE(syncFileOnWaiting, "sync_file_on_waiting")
KIVDTR_SYNC_LINE(syncFileOnConfirming, "sync_file_on_confirming")
KIVDTR_SYNC_REASON_LINE(syncFileOnAccepted, "sync_file_on_accepted")
KIVDTR_SYNC_LINE(syncFileOnSyncing, "sync_file_on_syncing")

void KivdtrEventListenerImpl::syncFileOnCompleted(KivdtrSyncFileEvent& event) {
    // Written out for the deleted flag, which tells an entry that was removed (1) from one that
    // was completed but kept (0).
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "sync_file_on_completed %u, %s, deleted=%d ...", event.getSequence(),
                  event.getPath().c_str(), event.isDeleted() ? 1 : 0);
}

KIVDTR_SYNC_REASON_LINE(syncFileOnRejected, "sync_file_on_rejected")
KIVDTR_SYNC_REASON_LINE(syncFileOnError, "sync_file_on_error")

}  // namespace _kiv::driver::transfer::responder
