/*
 * Fills file events from the caller's flags and writes one log line per listener callback. Both
 * setValues overloads share _setValues for the plain fields and differ only in storing the paths
 * at once or deferring them. Most callbacks come from four macros, chosen by event class and by
 * whether the reason is printed; the two that print a byte count and the run-level ones are
 * written out. The callbacks use only their event, so they add no shared state between the threads
 * that call them.
 */
#include "transfer/initiator/kivdti_event_listener.h"

#include "foundation/log/luzo_log.h"

namespace _kiv::driver::transfer::initiator {

using ::_kiv::driver::transfer::KivdtEvent;

// The strings are taken by value and moved in, so the event owns its paths and nothing of the
// caller's has to outlive it.
void KivdtiFileEvent::setValues(uint32_t sourceIndex, uint32_t sequence, bool directoryEnter, bool directoryExit,
                                bool performAsLink, bool performAsDirectory, bool performAsDevice,
                                bool performAsSpecial, std::string path, std::string sourcePath,
                                std::string destinationPath, uint16_t reason, int64_t size,
                                int64_t sizeReadOrWrittenReceived, int64_t resumePosition) {
    _setValues(sourceIndex, sequence, directoryEnter, directoryExit, performAsLink, performAsDirectory,
               performAsDevice, performAsSpecial, reason, size, sizeReadOrWrittenReceived, resumePosition);
    paths_.set(std::move(path), std::move(sourcePath), std::move(destinationPath));
}

// Builds no path text here, which spares the work for events whose listener never asks for a path.
void KivdtiFileEvent::setValues(uint32_t sourceIndex, uint32_t sequence, bool directoryEnter, bool directoryExit,
                                bool performAsLink, bool performAsDirectory, bool performAsDevice,
                                bool performAsSpecial, ::_kiv::driver::transfer::KivdtEventPaths::Fill paths,
                                const void* entry, uint16_t reason, int64_t size, int64_t sizeReadOrWrittenReceived,
                                int64_t resumePosition) {
    _setValues(sourceIndex, sequence, directoryEnter, directoryExit, performAsLink, performAsDirectory,
               performAsDevice, performAsSpecial, reason, size, sizeReadOrWrittenReceived, resumePosition);
    // The entry is handed on untyped, so the fill function has to be one written for the entry's
    // real type.
    paths_.defer(paths, entry);
}

// The flags may overlap; the order of the tests below settles which one counts.
void KivdtiFileEvent::_setValues(uint32_t sourceIndex, uint32_t sequence, bool directoryEnter, bool directoryExit,
                                 bool performAsLink, bool performAsDirectory, bool performAsDevice,
                                 bool performAsSpecial, uint16_t reason, int64_t size,
                                 int64_t sizeReadOrWrittenReceived,
                                 int64_t resumePosition) {
    sourceIndex_ = sourceIndex;
    sequence_ = sequence;
    // Enter is tested before exit: both set gives OPERATION_DIRECTORY_ENTER_ (2), exit alone gives
    // 3 and neither gives OPERATION_FILE_ (1).
    operationType_ = directoryEnter  ? OPERATION_DIRECTORY_ENTER_
                     : directoryExit ? OPERATION_DIRECTORY_EXIT_
                                     : OPERATION_FILE_;
    // Kept apart from the referent type, so an item performed as a link still shows what it refers
    // to.
    performAsLink_ = performAsLink;
    // Device wins over special, and special over directory. All three set gives 4, special with
    // directory gives 5, directory alone gives 2 and none gives 1.
    fileReferentType_ = performAsDevice      ? REFERENT_DEVICE_
                        : performAsSpecial   ? REFERENT_SPECIAL_
                        : performAsDirectory ? REFERENT_DIRECTORY_
                                             : REFERENT_NOT_DIRECTORY_;
    reason_ = reason;
    size_ = size;
    sizeReadOrWrittenReceived_ = sizeReadOrWrittenReceived;
    resumePosition_ = resumePosition;
}

// The run-level callbacks log a fixed text; onFailed adds the reason in hexadecimal, so 0xA003
// appears as A003.
void KivdtiEventListenerImpl::onBegin(KivdtEvent&) { _LUZOLogDebug(CLAZZ, 0, __LINE__, "on_begin ..."); }
void KivdtiEventListenerImpl::onListed(KivdtEvent&) { _LUZOLogDebug(CLAZZ, 0, __LINE__, "on_listed ..."); }
void KivdtiEventListenerImpl::onCompleted(KivdtEvent&) { _LUZOLogDebug(CLAZZ, 0, __LINE__, "on_completed ..."); }
void KivdtiEventListenerImpl::onFailed(KivdtEvent& event) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "on_failed %04X ...", event.getReason());
}

// The text must be a string literal because it is joined to the format at compile time. __LINE__
// expands to the line where the macro is used, so each callback logs its own line number.
#define KIVDTI_FILE_LINE(name, text)                                                                 \
    void KivdtiEventListenerImpl::name(KivdtiFileEvent& event) {                                     \
        _LUZOLogDebug(CLAZZ, 0, __LINE__, text " %u, %s ...", event.getSequence(), event.getPath().c_str()); \
    }
// %04X pads the reason to four digits: 0x2C0A prints as 2C0A and 0 as 0000.
#define KIVDTI_FILE_REASON_LINE(name, text)                                                        \
    void KivdtiEventListenerImpl::name(KivdtiFileEvent& event) {                                   \
        _LUZOLogDebug(CLAZZ, 0, __LINE__, text " %u, %s, reason=%04X ...", event.getSequence(),    \
                      event.getPath().c_str(), event.getReason());                                 \
    }
// A macro of its own is needed because KivdtiSyncFileEvent and KivdtiFileEvent share no base
// class, though the line has the same layout.
#define KIVDTI_SYNC_LINE(name, text)                                                                 \
    void KivdtiEventListenerImpl::name(KivdtiSyncFileEvent& event) {                                 \
        _LUZOLogDebug(CLAZZ, 0, __LINE__, text " %u, %s ...", event.getSequence(), event.getPath().c_str()); \
    }
// Also used for syncFileOnCompleted, so a sync completion shows its reason while a file completion
// does not.
#define KIVDTI_SYNC_REASON_LINE(name, text)                                                        \
    void KivdtiEventListenerImpl::name(KivdtiSyncFileEvent& event) {                               \
        _LUZOLogDebug(CLAZZ, 0, __LINE__, text " %u, %s, reason=%04X ...", event.getSequence(),    \
                      event.getPath().c_str(), event.getReason());                                 \
    }

// The header's callback lists declare the overrides and these lines define them by hand. A name
// added there needs a definition here too, or the program does not link.
KIVDTI_FILE_LINE(fileOnWaiting, "file_on_waiting")
KIVDTI_FILE_LINE(fileOnPreConfirming, "file_on_pre_confirming")
KIVDTI_FILE_LINE(fileOnPreConfirmed, "file_on_pre_confirmed")
KIVDTI_FILE_LINE(fileOnConfirming, "file_on_confirming")
KIVDTI_FILE_LINE(fileOnAccepted, "file_on_accepted")
KIVDTI_FILE_LINE(fileOnTransfer, "file_on_transfer")

void KivdtiEventListenerImpl::fileOnRead(KivdtiFileEvent& event) {
    // Goes to the verbose log, unlike the other callbacks. The cast makes the argument match %lld
    // on platforms where int64_t is long.
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "file_on_read %u, %s, %lld ...", event.getSequence(), event.getPath().c_str(),
                   static_cast<long long>(event.getSizeReadOrWrittenReceived()));
}

// The log texts spell out the W of the callback names: fileOnWStartReceived appears as
// file_on_write_start_received.
KIVDTI_FILE_LINE(fileOnReadFinished, "file_on_read_finished")
KIVDTI_FILE_LINE(fileOnSupplyFinished, "file_on_supply_finished")
KIVDTI_FILE_LINE(fileOnWStartReceived, "file_on_write_start_received")

void KivdtiEventListenerImpl::fileOnWrittenReceived(KivdtiFileEvent& event) {
    // Prints the same event field as fileOnRead; the callback decides whether the number means
    // bytes read or bytes reported as written.
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "file_on_written_received %u, %s, %lld ...", event.getSequence(),
                  event.getPath().c_str(), static_cast<long long>(event.getSizeReadOrWrittenReceived()));
}

KIVDTI_FILE_LINE(fileOnWFinReceived, "file_on_write_fin_received")
KIVDTI_FILE_LINE(fileOnCompleted, "file_on_completed")
KIVDTI_FILE_REASON_LINE(fileOnRejected, "file_on_rejected")
KIVDTI_FILE_REASON_LINE(fileOnError, "file_on_error")
KIVDTI_SYNC_LINE(syncFileOnWaiting, "sync_file_on_waiting")
KIVDTI_SYNC_LINE(syncFileOnConfirming, "sync_file_on_confirming")
KIVDTI_SYNC_LINE(syncFileOnConfirmed, "sync_file_on_confirmed")
KIVDTI_SYNC_LINE(syncFileOnSyncing, "sync_file_on_syncing")
KIVDTI_SYNC_REASON_LINE(syncFileOnCompleted, "sync_file_on_completed")
KIVDTI_SYNC_REASON_LINE(syncFileOnRejected, "sync_file_on_rejcected")
KIVDTI_SYNC_REASON_LINE(syncFileOnError, "sync_file_on_error")

}  // namespace _kiv::driver::transfer::initiator
