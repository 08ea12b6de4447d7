/*
 * Turns the receiving side's transfer events into log and output lines, nearly all of them by
 * passing the event to lines_, the sending side's listener built for this side. setup must run
 * before the events: it hands over the logs and fixes what a loop-back copy holds back, and
 * loopback_ is read later without a lock. Beyond plain forwarding, the methods decide by two
 * tests, loopback_ and lines_._isServer(), whether an event is dropped, written as a serving
 * process's line or shown as client output. Several of them call helpers of lines_ directly
 * instead of its event methods, so a change to those helpers reaches this code too.
 */
#include "transfer/responder/kivdr_transfer_output_listener_impl.h"

#include "foundation/rt/exceptions.h"
#include "foundation/rt/reasons.h"
#include "foundation/rt/shown_text.h"
#include "runtime/kiv_system.h"
#include "transfer/kivd_transfer_rsync_compatible_log.h"
#include "transfer/responder/kivdtr_properties.h"

namespace _kiv::driver::transfer::responder {

// The two fixed texts are what tells this wrapped listener apart as the receiving one. No log is
// attached yet; that waits for setup.
KivdrTransferOutputListenerImpl::KivdrTransferOutputListenerImpl(::_kiv::transport::KivtClock clock)
    : lines_(clock, "recv", "U") {}

// Checks the record log first, then configures lines_, then sets the loop-back switches. With
// loopback true but no working compatibility logger, loopback_ is false: --out-format lines and
// onFileDeleting stay on, and progress alone is held back. With the logger working, all three are
// held back. With loopback false, none is.
void KivdrTransferOutputListenerImpl::setup(uint32_t numberOfSources, LUZOLogHandler* recordLog,
                                            LUZOLogHandler* parameterLog, LUZOLogHandler* outputLog,
                                            const std::string& peerAddress, const std::string& loginUser,
                                            bool nativeStyle, const std::string& outFormat, bool loopback,
                                            uint32_t allowableShortTime) {
    // A process that has a file-operation log handler may not be given a record log as well. The
    // test comes before any state is touched, so after the exception lines_ and loopback_ are as
    // they were. A null recordLog passes in either kind of process.
    if (::_kiv::_rt::KivSystem::s_getFileOperationLogHandler() != nullptr && recordLog != nullptr) {
        throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    // Everything but loopback is handed on; the wrapped listener learns of the loop-back only
    // through the two suppress calls below.
    lines_.setup(numberOfSources, recordLog, parameterLog, outputLog, peerAddress, loginUser, nativeStyle, outFormat,
                 allowableShortTime);
    // The logger's state is sampled once, here. A compatibility logger set up after this call does
    // not change loopback_, so it has to be working before setup runs.
    loopback_ = KIVRsyncCompatLogHandlerGetWorking() && loopback;
    // Uses the combined flag and not the raw argument, so that without the compatibility logger
    // this side's lines are not suppressed.
    lines_.suppressOutFormatLines(loopback_);
    // Whatever the style: the sending half of a loop-back copy gets every moment of the write too.
    lines_.suppressProgress(loopback);
}

// The count given to setup can be followed by this one; both go to the same wrapped listener.
void KivdrTransferOutputListenerImpl::onNumberOfSourcesDetermined(uint32_t numberOfSources) {
    lines_.onNumberOfSourcesDetermined(numberOfSources);
}

void KivdrTransferOutputListenerImpl::onSourceDetermined(uint32_t, const std::string&, uint16_t, const std::string&) {}

// Host and port are ignored; the line carries the path alone. Without a parameter log nothing is
// written, and the null test must stay because parameterLog_ is used directly here, not through a
// method of lines_.
void KivdrTransferOutputListenerImpl::onDestinationDetermined(const std::string&, uint16_t, const std::string& path) {
    if (lines_.parameterLog_ != nullptr) {
        // No path can end the line or start one of its own: it is written as the output record writes it.
        _LUZOOLog(lines_.parameterLog_, CLAZZ, 0, __LINE__, "DST %s", ::luzo::_rt::recordText(path).c_str());
    }
}

// Calls the option writer of lines_ directly, with null for its second argument because this side
// has just the one properties object to give.
void KivdrTransferOutputListenerImpl::onParametersDetermined(KivdtrProperties& properties) {
    lines_._writeOptions(properties, nullptr);
}

void KivdrTransferOutputListenerImpl::onFilesListed() { lines_.onFilesListed(); }

void KivdrTransferOutputListenerImpl::onFinished(bool succeeded, uint16_t reason) {
    lines_.onFinished(succeeded, reason);
}

// Tests loopback_, not the raw loopback argument of setup. In a loop-back copy without the
// compatibility logger the deletion is therefore still forwarded from here.
void KivdrTransferOutputListenerImpl::onFileDeleting(uint32_t sourceIndex, uint32_t sequence, const std::string& path,
                                                     const std::string& normalizedPath, const std::string& specifier,
                                                     uint16_t reason) {
    // The sending half of a loop-back copy gets the same deletion with its answer and shows it.
    if (loopback_) {
        return;
    }
    lines_.onFileDeleting(sourceIndex, sequence, path, normalizedPath, specifier, reason);
}

// Reports one entry that went away together with its directory, as a deletion line of its own in a
// client. There is no loopback_ test, so a loop-back copy gets these lines from this side.
void KivdrTransferOutputListenerImpl::onEntryDeletedWithDirectory(const std::string& specifier) {
    // A serving side's peer hears of the directory alone.
    if (lines_._isServer()) {
        return;
    }
    // The event brings neither a reason nor a sequence number, so DELETED and 0 are filled in.
    // onSyncFileCompleted ends in the same helper with the values it was given.
    lines_._syncDeletionLine(::_kiv::reason::DELETED, specifier, 0);
}

// The sequence number is dropped, since the line is made from the specifier and the cause alone.
// An empty specifier, which stands for the destination itself, is passed on as it is.
void KivdrTransferOutputListenerImpl::onAttributesNotApplied(uint32_t, const std::string& specifier,
                                                             const std::string& cause) {
    // A serving side logs it; only the half in the client's process has the client's output.
    if (lines_._isServer()) {
        return;
    }
    lines_._attributesNotAppliedLine(specifier, cause);
}

// Plain forwarding, but with six neighbouring bool arguments: two swapped by mistake would still
// compile, so keep the order in step with the wrapped method.
void KivdrTransferOutputListenerImpl::onFileAccepted(uint32_t sourceIndex, uint32_t sequence, const std::string& path,
                                                     const std::string& normalizedPath, const std::string& specifier,
                                                     bool directoryEnter, bool directoryExit,
                                                     bool performAsDirectory, bool performAsLink,
                                                     bool performAsDevice, bool performAsSpecial, int64_t size,
                                                     int64_t resumePosition) {
    lines_.onFileAccepted(sourceIndex, sequence, path, normalizedPath, specifier, directoryEnter, directoryExit,
                          performAsDirectory, performAsLink, performAsDevice, performAsSpecial, size, resumePosition);
}

void KivdrTransferOutputListenerImpl::onFileWriteStarted(uint32_t sourceIndex, uint32_t sequence,
                                                         const std::string& path, const std::string& normalizedPath,
                                                         const std::string& specifier, int64_t size,
                                                         int64_t resumePosition, uint16_t mode, uint32_t uid,
                                                         uint32_t gid, int64_t modificationTime) {
    lines_.onFileWriteStarted(sourceIndex, sequence, path, normalizedPath, specifier, size, resumePosition, mode, uid,
                              gid, modificationTime);
}

// The four trailing int64_t values are equally easy to swap unnoticed. Whether progress appears is
// not decided here: setup has already told lines_ to suppress it for a loop-back copy.
void KivdrTransferOutputListenerImpl::onFileWritePerformed(uint32_t sourceIndex, uint32_t sequence,
                                                           const std::string& path, const std::string& normalizedPath,
                                                           const std::string& specifier, int64_t size,
                                                           int64_t resumePosition, int64_t written,
                                                           int64_t writtenPosition) {
    lines_.onFileWritePerformed(sourceIndex, sequence, path, normalizedPath, specifier, size, resumePosition, written,
                                writtenPosition);
}

// The two directory flags are left unnamed because the wrapped method has no parameters for them.
void KivdrTransferOutputListenerImpl::onFileWriteFinished(uint32_t sourceIndex, uint32_t sequence,
                                                          const std::string& path, const std::string& normalizedPath,
                                                          const std::string& specifier, bool, bool, int64_t size,
                                                          int64_t resumePosition, int64_t writtenPosition) {
    lines_.onFileWriteFinished(sourceIndex, sequence, path, normalizedPath, specifier, size, resumePosition,
                               writtenPosition);
}

// Does not test loopback_. It relies on the interface's rule that the receiving side leaves this
// event to the sending side in a loop-back copy; a caller breaking that rule would have the event
// forwarded here as well. checksum may be null with length 0, and both it and itemChanges are
// handed on as bare pointers, without a check or a copy.
void KivdrTransferOutputListenerImpl::onFileCompleted(
    uint32_t sourceIndex, uint32_t sequence, const std::string& result, uint16_t reason, const std::string& path,
    const std::string& normalizedPath, const std::string& specifier, const std::string& linkTarget,
    bool directoryEnter, bool directoryExit, int64_t size, int64_t resumePosition, int64_t writtenPosition,
    bool performAsDirectory, bool performAsLink, bool performAsDevice, bool performAsSpecial, uint16_t mode,
    uint32_t uid, uint32_t gid, int64_t modificationTime, const unsigned char* checksum,
    unsigned short checksumLength, unsigned char* itemChanges) {
    lines_.onFileCompleted(sourceIndex, sequence, result, reason, path, normalizedPath, specifier, linkTarget,
                           directoryEnter, directoryExit, size, resumePosition, writtenPosition, performAsDirectory,
                           performAsLink, performAsDevice, performAsSpecial, mode, uid, gid, modificationTime,
                           checksum, checksumLength, itemChanges);
}

// Like onFileCompleted, forwards without a loopback_ test and leans on the same rule; so does
// onFileError below.
void KivdrTransferOutputListenerImpl::onFileRejected(uint32_t sourceIndex, uint32_t sequence,
                                                     const std::string& result, uint16_t reason,
                                                     const std::string& path, const std::string& normalizedPath,
                                                     const std::string& specifier, const std::string& linkTarget,
                                                     bool directoryEnter, bool directoryExit) {
    lines_.onFileRejected(sourceIndex, sequence, result, reason, path, normalizedPath, specifier, linkTarget,
                          directoryEnter, directoryExit);
}

void KivdrTransferOutputListenerImpl::onFileError(uint32_t sourceIndex, uint32_t sequence, const std::string& result,
                                                  uint16_t reason, const std::string& path,
                                                  const std::string& normalizedPath, const std::string& specifier,
                                                  const std::string& linkTarget, bool directoryEnter,
                                                  bool directoryExit) {
    lines_.onFileError(sourceIndex, sequence, result, reason, path, normalizedPath, specifier, linkTarget,
                       directoryEnter, directoryExit);
}

void KivdrTransferOutputListenerImpl::onFileWaiting(uint32_t sourceIndex, uint32_t sequence,
                                                    const std::string& result, const std::string& path,
                                                    const std::string& normalizedPath, const std::string& specifier,
                                                    bool directoryEnter, bool directoryExit) {
    lines_.onFileWaiting(sourceIndex, sequence, result, path, normalizedPath, specifier, directoryEnter,
                         directoryExit);
}

void KivdrTransferOutputListenerImpl::onFileTransfer(uint32_t sourceIndex, uint32_t sequence,
                                                     const std::string& result, const std::string& path,
                                                     const std::string& normalizedPath, const std::string& specifier,
                                                     bool directoryEnter, bool directoryExit) {
    lines_.onFileTransfer(sourceIndex, sequence, result, path, normalizedPath, specifier, directoryEnter,
                          directoryExit);
}

// The format takes seven numbers for the time and then four texts. Two texts are given here and
// fill the last two places, so for "/d/a" the line ends in "FileDeleted[FT] /d/a". The [FT] mark
// sets it apart from the [FS] line of onSyncFileCompleted.
void KivdrTransferOutputListenerImpl::onConflictedFileDeletedOnSync(uint32_t, uint32_t, const std::string& path) {
    if (lines_._isServer()) {
        lines_._serverLine("%04d/%02d/%02d %02d:%02d:%02d.%06llu %s %s %s[FT] %s", "FileDeleted", path);
    }
}

void KivdrTransferOutputListenerImpl::onFileOmitted(uint64_t numberOfFiles) { lines_.onFileOmitted(numberOfFiles); }

// Makes the record first, in either kind of process, and then branches: file-operation lines in a
// serving process, a deletion line in a client. normalizedPath is not used.
void KivdrTransferOutputListenerImpl::onSyncFileCompleted(uint32_t sequence, const std::string& result,
                                                          uint16_t reason, const std::string& path,
                                                          const std::string&, const std::string& specifier,
                                                          bool deleted) {
    // Stands before the branch because the serving case returns early; moved below it, the record
    // call would be skipped there.
    lines_._record(result, false, reason, "FS", sequence, false, 0, path, false);
    if (lines_._isServer()) {
        if (deleted) {
            lines_._serverLine("%04d/%02d/%02d %02d:%02d:%02d.%06llu %s %s %s[FS] %s", "FileDeleted", path);
            // Here the path is the first of the two texts, the reverse of the line above, because
            // "FS" is part of the format and comes before it.
            lines_._serverLine("%04d/%02d/%02d %02d:%02d:%02d.%06llu %s %s FS %s%s", path, "");
        }
        // Returns whether or not deleted was set: a serving process that deleted nothing writes no
        // file-operation line, and it does not go on to the client's deletion line either.
        return;
    }
    // deleted is not consulted on this path; the helper gets the reason instead, along with the
    // specifier rather than the path.
    lines_._syncDeletionLine(reason, specifier, sequence);
}

// The wrapped method takes two arguments more than this event has, and they are fixed at false and
// 0, as in onSyncFileError. They match the false and 0 given to _record in onSyncFileCompleted.
void KivdrTransferOutputListenerImpl::onSyncFileRejected(uint32_t sequence, const std::string& result,
                                                         uint16_t reason, const std::string& path,
                                                         const std::string& normalizedPath,
                                                         const std::string& specifier) {
    lines_.onSyncFileRejected(sequence, result, reason, path, normalizedPath, specifier, false, 0);
}

void KivdrTransferOutputListenerImpl::onSyncFileError(uint32_t sequence, const std::string& result, uint16_t reason,
                                                      const std::string& path, const std::string& normalizedPath,
                                                      const std::string& specifier) {
    lines_.onSyncFileError(sequence, result, reason, path, normalizedPath, specifier, false, 0);
}

}  // namespace _kiv::driver::transfer::responder
