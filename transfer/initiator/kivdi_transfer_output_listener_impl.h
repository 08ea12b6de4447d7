#pragma once

#include <sys/time.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "foundation/log/luzo_output_log.h"
#include "transfer/initiator/kivdi_transfer_output_listener.h"
#include "transport/kivt_clock.h"

namespace _kiv::driver::transfer {
class KivdtProperties;
}  // namespace _kiv::driver::transfer

namespace _kiv::driver::transfer::responder {
class KivdrTransferOutputListenerImpl;
}  // namespace _kiv::driver::transfer::responder

namespace _kiv::driver::transfer::initiator {

// One routine of the sending side about the peer's protocol version.
class KivdiTransferUtility {
public:
    virtual ~KivdiTransferUtility() = default;
    // Peers of version 0, and of version 1 revision 0, do not check the maximum file size of a
    // requested file: the finder checks it itself.
    static bool requireFileValidationInFinder_9173_9433(uint8_t protocolVersion);
};

// The sending side's default output listener: record lines in the output record file (and the
// callback script's output log), "SRC" lines in the callback parameter log, compatibility-mode
// messages and --out-format lines, the progress line, and in a serving process timestamped
// file-operation lines in place of record lines. The progress times read the injected clock; only
// the file-operation lines use the local date and time.
class KivdiTransferOutputListenerImpl : public KivdiTransferOutputListener {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::initiator::KivdiTransferOutputListenerImpl";
    // Progress refreshes closer than this to the last printed line are dropped.
    static constexpr long long REFRESH_INTERVAL_ = 512000;

    // clock gives the progress times; the default is the platform's monotonic clock.
    explicit KivdiTransferOutputListenerImpl(::_kiv::transport::KivtClock clock = &monotonicClock);
    // The receiving side writes the same lines with its own operation word ("recv") in the
    // --out-format lines and its own mark ("U") in the serving process's completion line.
    KivdiTransferOutputListenerImpl(::_kiv::transport::KivtClock clock, const char* operationWord,
                                    const char* completionMark);
    KivdiTransferOutputListenerImpl(const KivdiTransferOutputListenerImpl&) = delete;
    KivdiTransferOutputListenerImpl& operator=(const KivdiTransferOutputListenerImpl&) = delete;
    ~KivdiTransferOutputListenerImpl() override = default;

    // A record log given in a serving process (one with a file-operation log) raises
    // LuzoIllegalArgumentException. The handles are borrowed; a null record log is the
    // process's default output log.
    void setup(uint32_t numberOfSources, LUZOLogHandler* recordLog, LUZOLogHandler* parameterLog,
               LUZOLogHandler* outputLog, const std::string& peerAddress, const std::string& loginUser,
               bool nativeStyle, const std::string& outFormat, uint32_t allowableShortTime);

    // The platform's monotonic time as a timeval.
    static int monotonicClock(struct timeval* tv);

    // The program's line for one file's failure ("PROGRAM: TEXT \"NAME\": CAUSE", the cause
    // when there is one), empty for a reason it keeps silent. The front end hands it down once at
    // start-up; without one a failed file is shown with its reason number.
    using ReasonLine = std::string (*)(uint16_t reason, const std::string& name, const std::string& cause);
    static void setReasonLine(ReasonLine line);
    // The failed files shown one line each; further ones are only counted.
    static constexpr uint64_t FAILED_FILE_LINES_ = 50;

    // Its lines name a file by its path and its specifier only.
    bool readsNormalizedPaths() const override { return false; }
    void onNumberOfSourcesDetermined(uint32_t numberOfSources) override;
    void onSourceDetermined(uint32_t sourceIndex, const std::string& host, uint16_t port,
                            const std::string& path) override;
    void onDestinationDetermined(const std::string& host, uint16_t port, const std::string& path) override;
    void onParametersDetermined(KivdtiProperties& properties) override;
    void onFilesListed() override;
    void onFinished(bool succeeded, uint16_t reason) override;
    void onFileDeleting(uint32_t sourceIndex, uint32_t sequence, const std::string& path,
                        const std::string& normalizedPath, const std::string& specifier, uint16_t reason) override;
    void onFileAccepted(uint32_t sourceIndex, uint32_t sequence, const std::string& path,
                        const std::string& normalizedPath, const std::string& specifier, bool directoryEnter,
                        bool directoryExit, bool performAsDirectory, bool performAsLink, bool performAsDevice,
                        bool performAsSpecial, int64_t size, int64_t resumePosition) override;
    void onFileReadFinished(uint32_t sourceIndex, uint32_t sequence, const std::string& path,
                            const std::string& normalizedPath, const std::string& specifier, bool directoryEnter,
                            bool directoryExit) override;
    void onFileWriteStarted(uint32_t sourceIndex, uint32_t sequence, const std::string& path,
                            const std::string& normalizedPath, const std::string& specifier, int64_t size,
                            int64_t resumePosition, uint16_t mode, uint32_t uid, uint32_t gid,
                            int64_t modificationTime) override;
    void onFileWritePerformed(uint32_t sourceIndex, uint32_t sequence, const std::string& path,
                              const std::string& normalizedPath, const std::string& specifier, int64_t size,
                              int64_t resumePosition, int64_t written, int64_t writtenPosition) override;
    void onFileWriteFinished(uint32_t sourceIndex, uint32_t sequence, const std::string& path,
                             const std::string& normalizedPath, const std::string& specifier, int64_t size,
                             int64_t resumePosition, int64_t writtenPosition) override;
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
    void onFileOmitted(uint64_t numberOfFiles) override;
    void onSyncFileCompleted(uint32_t sequence, const std::string& result, uint16_t reason, const std::string& path,
                             const std::string& normalizedPath, const std::string& specifier,
                             bool hasFixedSourceIndex, uint32_t fixedSourceIndex) override;
    void onSyncFileRejected(uint32_t sequence, const std::string& result, uint16_t reason, const std::string& path,
                            const std::string& normalizedPath, const std::string& specifier,
                            bool hasFixedSourceIndex, uint32_t fixedSourceIndex) override;
    void onSyncFileError(uint32_t sequence, const std::string& result, uint16_t reason, const std::string& path,
                         const std::string& normalizedPath, const std::string& specifier, bool hasFixedSourceIndex,
                         uint32_t fixedSourceIndex) override;

    // A record line ("WORD REASON CODE SEQUENCE [SRCn ]NAME", the reason "----" when unfinished, the
    // name made printable) in line, without its line end.
    static void formatRecordLine(std::string& line, const std::string& word, bool unfinished, uint16_t reason,
                                 const char* code, uint32_t sequence, bool withSource, uint32_t sourceIndex,
                                 const std::string& path);

    // No --out-format line is written (a local loop-back copy, whose sending half writes them).
    void suppressOutFormatLines(bool suppress) { outFormatSuppressed_ = suppress; }
    // No progress frame is shown either (the same copy's sending half shows them: two halves
    // showing their own frames interleave them on one terminal, and the last line comes twice).
    void suppressProgress(bool suppress) { progressSuppressed_ = suppress; }

private:
    // The receiving side's listener writes its own lines through these.
    friend class ::_kiv::driver::transfer::responder::KivdrTransferOutputListenerImpl;

    // The OPT lines of the callback parameter log; "OPT no_sess_io" only when noSessionIO is given.
    void _writeOptions(const ::_kiv::driver::transfer::KivdtProperties& properties, const bool* noSessionIO);
    bool _isServer() const { return fileOperationLog_ != nullptr; }
    // A record line with a reason, or "----" when unfinished is set. The record log is written in
    // a client, or always when alsoInServer is set.
    void _record(const std::string& word, bool unfinished, uint16_t reason, const char* code, uint32_t sequence,
                 bool withSource, uint32_t sourceIndex, const std::string& path, bool alsoInServer);
    void _serverLine(const char* format, const std::string& first, const std::string& second);
    // The --out-format line of a directory this run created, named with its trailing "/".
    void _logCreatedDirectory(const std::string& specifier, uint16_t mode, uint32_t uid, uint32_t gid,
                              int64_t modificationTime);
    // The name compatibility-mode messages print, or false when none is to be printed.
    bool _compatibleName(const std::string& specifier, std::string& name) const;
    // Whether an --out-format line would reach the terminal or the log file (false while the
    // compatible log is not set up): without it a file's name and line are not built at all.
    bool _showsOutFormat() const;
    // The compatibility-mode line of a deletion's result; a deletion that failed is an error and
    // shows without --info=del.
    void _syncDeletionLine(uint16_t reason, const std::string& specifier, uint32_t sequence);
    bool _canShowProgress() const;
    // A failed file's terminal line, "PROGRAM: REASON: "NAME"", so the summary's "see previous
    // errors" has something to point at.
    // sequence is the entry's, by which the half that failed noted the cause; 0 for none.
    void _failedFileLine(uint16_t reason, const std::string& specifier, uint32_t sequence = 0);
    // An attribute of the entry the run could not apply, named with the cause: the entry itself
    // did not fail. The destination itself ("" as specifier) is named ".".
    void _attributesNotAppliedLine(const std::string& specifier, const std::string& cause);
    // The line of a reason for a name already made printable, with the cause when there is one.
    void _reasonLine(uint16_t reason, const std::string& name, const std::string& cause);
    void _logOutFormat(const std::string& format, const std::string& name, const std::string& linkTarget,
                       int64_t size, int64_t bytes, bool isDirectory, bool isLink, bool isDevice, bool isSpecial,
                       uint16_t mode, uint32_t uid, uint32_t gid, int64_t modificationTime,
                       const unsigned char* checksum, unsigned short checksumLength, unsigned char* itemChanges);
    void _performAnimationScpStyle(const timeval& now, const std::string& name, int64_t size, int64_t start,
                                   int64_t position, bool starting, bool finished);
    void _performAnimationProgress1(const timeval& now, int64_t size, int64_t start, int64_t position, bool starting,
                                    bool finished);
    void _performAnimationProgress2(const timeval& now, bool starting, bool finished);
    void _printed(const timeval& now, bool resultPrinted, bool linePrinted);
    void _remember(const std::string& specifier, int64_t size, int64_t start, int64_t position);

    ::_kiv::transport::KivtClock clock_;
    // The progress state below is updated by several module threads at once (the requester and
    // the session receiver on the sending side, the responder, the writer and its stage on the
    // receiving side), and their frames go to one terminal.
    std::mutex progressMutex_;
    const char* operationWord_ = "send";
    const char* completionMark_ = "D";
    bool outFormatSuppressed_ = false;
    bool progressSuppressed_ = false;
    uint32_t numberOfSources_ = 0;
    LUZOLogHandler* recordLog_ = nullptr;
    LUZOLogHandler* parameterLog_ = nullptr;
    LUZOLogHandler* outputLog_ = nullptr;
    LUZOLogHandler* fileOperationLog_ = nullptr;
    std::string peerAddress_;
    std::string loginUser_;
    bool nativeStyle_ = false;
    bool progress1_ = false;
    bool progress2_ = false;
    bool progress2WithoutNames_ = false;
    bool progress2LineStarted_ = false;
    timeval transferStart_ {};
    timeval rateStart_ {};
    timeval lastPrint_ {};
    long long allowableShortTime_ = 100;
    bool stdoutNotTTY_ = false;
    std::string currentName_;
    int64_t currentSize_ = -1;
    int64_t currentStart_ = 0;
    int64_t currentPosition_ = 0;
    int64_t acceptedBytes_ = 0;
    int64_t acceptedResumeBytes_ = 0;
    uint64_t acceptedFiles_ = 0;
    bool filesListed_ = false;
    int64_t bytesTransferred_ = 0;
    int64_t newBytes_ = 0;
    uint64_t finishedFiles_ = 0;
    int numberStyle_ = 1;
    std::string outFormat_ = "%n%L";
    // Whether outFormat_ is the user's: the -v line of a link otherwise reads "name -> target".
    bool outFormatGiven_ = false;
    std::atomic<uint64_t> failedFiles_ {0};
};

}  // namespace _kiv::driver::transfer::initiator
