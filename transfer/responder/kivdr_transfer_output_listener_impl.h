/*
 * Declares the receiving side's listener as a thin layer that holds a sending-side listener by
 * value and forwards to it, rather than deriving from it. An object is constructed, given its logs
 * and mode by setup, and then receives events, possibly from several threads for different files.
 * The layer's own state is the single flag loopback_, so any other state an event needs lives in
 * the wrapped listener. A new event in the interface needs an override here, and a decision on
 * whether it should be silent in a loop-back copy or in a serving process.
 */
#pragma once

#include <cstdint>
#include <string>

#include "foundation/log/luzo_output_log.h"
#include "transfer/initiator/kivdi_transfer_output_listener_impl.h"
#include "transfer/responder/kivdr_transfer_output_listener.h"
#include "transport/kivt_clock.h"

namespace _kiv::driver::transfer::responder {

// The receiving side's default output listener. It writes the lines the sending side's listener
// writes (record lines, OPT lines, progress, compatibility-mode messages, the serving process's
// file-operation lines) through one of those listeners set up for this side, and adds this
// side's own: "DST" in the parameter log, the deletion lines and messages of synchronisation, and
// no --out-format lines in a local loop-back copy, whose sending half writes them.
class KivdrTransferOutputListenerImpl : public KivdrTransferOutputListener {
public:
    // Names this class as the origin in the exception setup raises and in the "DST" line, so those
    // are not taken for the wrapped listener's.
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::responder::KivdrTransferOutputListenerImpl";

    // The default is the sending side's own monotonicClock, so both listeners measure time alike
    // unless told otherwise. A different clock can be passed in to control the time the lines are
    // made with. The constructor is explicit so that a bare clock function does not turn into a
    // listener.
    explicit KivdrTransferOutputListenerImpl(
        ::_kiv::transport::KivtClock clock = &::_kiv::driver::transfer::initiator::KivdiTransferOutputListenerImpl::monotonicClock);
    // Copying is ruled out: a copy would be a second listener writing to the same log handlers,
    // with a wrapped state of its own that drifts from the first.
    KivdrTransferOutputListenerImpl(const KivdrTransferOutputListenerImpl&) = delete;
    KivdrTransferOutputListenerImpl& operator=(const KivdrTransferOutputListenerImpl&) = delete;
    ~KivdrTransferOutputListenerImpl() override = default;

    // As the sending side's set-up, with loopback (a local loop-back copy); loopback counts only
    // while the compatibility-mode logger is set up. A record log given in a serving process raises
    // LuzoIllegalArgumentException.
    void setup(uint32_t numberOfSources, LUZOLogHandler* recordLog, LUZOLogHandler* parameterLog,
               LUZOLogHandler* outputLog, const std::string& peerAddress, const std::string& loginUser,
               bool nativeStyle, const std::string& outFormat, bool loopback, uint32_t allowableShortTime);
    // The combined result, not the argument given to setup: false before setup, and false for a
    // loop-back copy made without the compatibility-mode logger.
    bool isLoopback() const { return loopback_; }

    void onNumberOfSourcesDetermined(uint32_t numberOfSources) override;
    // Nothing: this side writes no "SRC" lines.
    void onSourceDetermined(uint32_t sourceIndex, const std::string& host, uint16_t port,
                            const std::string& path) override;
    // Writes the "DST" line if setup was given a parameter log, and otherwise does nothing. Only
    // the path is used.
    void onDestinationDetermined(const std::string& host, uint16_t port, const std::string& path) override;
    // properties is taken by non-const reference and must be valid for the call; this class keeps
    // no reference to it.
    void onParametersDetermined(KivdtrProperties& properties) override;
    void onFilesListed() override;
    void onFinished(bool succeeded, uint16_t reason) override;
    // Silent while isLoopback() is true, since the sending half shows the deletion; otherwise
    // forwarded.
    void onFileDeleting(uint32_t sourceIndex, uint32_t sequence, const std::string& path,
                        const std::string& normalizedPath, const std::string& specifier, uint16_t reason) override;
    // Writes a deletion line in a client and nothing in a serving process. It does not depend on
    // isLoopback().
    void onEntryDeletedWithDirectory(const std::string& specifier) override;
    // Gives the client's user the specifier and the cause; nothing is written in a serving
    // process.
    void onAttributesNotApplied(uint32_t sequence, const std::string& specifier, const std::string& cause) override;
    void onFileAccepted(uint32_t sourceIndex, uint32_t sequence, const std::string& path,
                        const std::string& normalizedPath, const std::string& specifier, bool directoryEnter,
                        bool directoryExit, bool performAsDirectory, bool performAsLink, bool performAsDevice,
                        bool performAsSpecial, int64_t size, int64_t resumePosition) override;
    void onFileWriteStarted(uint32_t sourceIndex, uint32_t sequence, const std::string& path,
                            const std::string& normalizedPath, const std::string& specifier, int64_t size,
                            int64_t resumePosition, uint16_t mode, uint32_t uid, uint32_t gid,
                            int64_t modificationTime) override;
    // Called repeatedly while a file is written, so work added here is paid for at each step of
    // the write. In a loop-back copy the wrapped listener has been told to keep progress quiet.
    void onFileWritePerformed(uint32_t sourceIndex, uint32_t sequence, const std::string& path,
                              const std::string& normalizedPath, const std::string& specifier, int64_t size,
                              int64_t resumePosition, int64_t written, int64_t writtenPosition) override;
    // directoryEnter and directoryExit are accepted to satisfy the interface but have no effect
    // here.
    void onFileWriteFinished(uint32_t sourceIndex, uint32_t sequence, const std::string& path,
                             const std::string& normalizedPath, const std::string& specifier, bool directoryEnter,
                             bool directoryExit, int64_t size, int64_t resumePosition,
                             int64_t writtenPosition) override;
    // Not to be called by the receiving side in a loop-back copy: this class does not filter it,
    // and the sending half reports the same file. The same holds for the rejected, error and sync
    // results below.
    void onFileCompleted(uint32_t sourceIndex, uint32_t sequence, const std::string& result, uint16_t reason,
                         const std::string& path, const std::string& normalizedPath, const std::string& specifier,
                         const std::string& linkTarget, bool directoryEnter, bool directoryExit, int64_t size,
                         int64_t resumePosition, int64_t writtenPosition, bool performAsDirectory,
                         bool performAsLink, bool performAsDevice, bool performAsSpecial, uint16_t mode, uint32_t uid,
                         uint32_t gid, int64_t modificationTime, const unsigned char* checksum,
                         unsigned short checksumLength, unsigned char* itemChanges) override;
    void onFileRejected(uint32_t sourceIndex, uint32_t sequence, const std::string& result, uint16_t reason,
                        const std::string& path, const std::string& normalizedPath, const std::string& specifier,
                        const std::string& linkTarget, bool directoryEnter, bool directoryExit) override;
    void onFileError(uint32_t sourceIndex, uint32_t sequence, const std::string& result, uint16_t reason,
                     const std::string& path, const std::string& normalizedPath, const std::string& specifier,
                     const std::string& linkTarget, bool directoryEnter, bool directoryExit) override;
    void onFileWaiting(uint32_t sourceIndex, uint32_t sequence, const std::string& result, const std::string& path,
                       const std::string& normalizedPath, const std::string& specifier, bool directoryEnter,
                       bool directoryExit) override;
    void onFileTransfer(uint32_t sourceIndex, uint32_t sequence, const std::string& result, const std::string& path,
                        const std::string& normalizedPath, const std::string& specifier, bool directoryEnter,
                        bool directoryExit) override;
    // A serving process's file-operation line; nothing in a client.
    void onConflictedFileDeletedOnSync(uint32_t sourceIndex, uint32_t sequence, const std::string& path) override;
    void onFileOmitted(uint64_t numberOfFiles) override;
    // Hands the result to the record writer in either kind of process. After that a serving
    // process writes two file-operation lines if deleted is true and none if it is false, while a
    // client gets a deletion line built from reason and specifier.
    void onSyncFileCompleted(uint32_t sequence, const std::string& result, uint16_t reason, const std::string& path,
                             const std::string& normalizedPath, const std::string& specifier, bool deleted) override;
    // Forwarded with fixed values for the two extra arguments the sending side's version takes;
    // onSyncFileError works the same way.
    void onSyncFileRejected(uint32_t sequence, const std::string& result, uint16_t reason, const std::string& path,
                            const std::string& normalizedPath, const std::string& specifier) override;
    void onSyncFileError(uint32_t sequence, const std::string& result, uint16_t reason, const std::string& path,
                         const std::string& normalizedPath, const std::string& specifier) override;

private:
    ::_kiv::driver::transfer::initiator::KivdiTransferOutputListenerImpl lines_;
    // Set by setup alone and then read by onFileDeleting and isLoopback(). It is a plain bool
    // without a lock, so setup must be finished before other threads deliver events.
    bool loopback_ = false;
};

}  // namespace _kiv::driver::transfer::responder
