#pragma once

#include <cstdint>
#include <string>

namespace _kiv::driver::transfer::responder {

class KivdtrProperties;

// Where the receiving side writes its output records, compatibility-mode messages and progress.
// In a local loop-back copy the sending side writes the file and sync records, so the receiving
// side does not report write-finished, completed, rejected, error or sync results here. Called
// from several threads at once, for different files.
class KivdrTransferOutputListener {
public:
    virtual ~KivdrTransferOutputListener() = default;

    virtual void onNumberOfSourcesDetermined(uint32_t numberOfSources) = 0;
    virtual void onSourceDetermined(uint32_t sourceIndex, const std::string& host, uint16_t port,
                                    const std::string& path) = 0;
    virtual void onDestinationDetermined(const std::string& host, uint16_t port, const std::string& path) = 0;
    virtual void onParametersDetermined(KivdtrProperties& properties) = 0;
    virtual void onFilesListed() = 0;
    virtual void onFinished(bool succeeded, uint16_t reason) = 0;
    // Deletions this side made, or failed to make, for the file (conflicting entries).
    virtual void onFileDeleting(uint32_t sourceIndex, uint32_t sequence, const std::string& path,
                                const std::string& normalizedPath, const std::string& specifier, uint16_t reason) = 0;
    virtual void onFileAccepted(uint32_t sourceIndex, uint32_t sequence, const std::string& path,
                                const std::string& normalizedPath, const std::string& specifier, bool directoryEnter,
                                bool directoryExit, bool performAsDirectory, bool performAsLink, bool performAsDevice,
                                bool performAsSpecial, int64_t size, int64_t resumePosition) = 0;
    virtual void onFileWriteStarted(uint32_t sourceIndex, uint32_t sequence, const std::string& path,
                                    const std::string& normalizedPath, const std::string& specifier, int64_t size,
                                    int64_t resumePosition, uint16_t mode, uint32_t uid, uint32_t gid,
                                    int64_t modificationTime) = 0;
    virtual void onFileWritePerformed(uint32_t sourceIndex, uint32_t sequence, const std::string& path,
                                      const std::string& normalizedPath, const std::string& specifier, int64_t size,
                                      int64_t resumePosition, int64_t written, int64_t writtenPosition) = 0;
    virtual void onFileWriteFinished(uint32_t sourceIndex, uint32_t sequence, const std::string& path,
                                     const std::string& normalizedPath, const std::string& specifier,
                                     bool directoryEnter, bool directoryExit, int64_t size, int64_t resumePosition,
                                     int64_t writtenPosition) = 0;
    // path is the destination's local path; checksum is the digest made while writing (null
    // and 0 without one); itemChanges is the buffer for the itemised-change text.
    virtual void onFileCompleted(uint32_t sourceIndex, uint32_t sequence, const std::string& result, uint16_t reason,
                                 const std::string& path, const std::string& normalizedPath,
                                 const std::string& specifier, const std::string& linkTarget, bool directoryEnter,
                                 bool directoryExit, int64_t size, int64_t resumePosition, int64_t writtenPosition,
                                 bool performAsDirectory, bool performAsLink, bool performAsDevice,
                                 bool performAsSpecial, uint16_t mode, uint32_t uid, uint32_t gid,
                                 int64_t modificationTime, const unsigned char* checksum,
                                 unsigned short checksumLength, unsigned char* itemChanges) = 0;
    virtual void onFileRejected(uint32_t sourceIndex, uint32_t sequence, const std::string& result, uint16_t reason,
                                const std::string& path, const std::string& normalizedPath,
                                const std::string& specifier, const std::string& linkTarget, bool directoryEnter,
                                bool directoryExit) = 0;
    virtual void onFileError(uint32_t sourceIndex, uint32_t sequence, const std::string& result, uint16_t reason,
                             const std::string& path, const std::string& normalizedPath,
                             const std::string& specifier, const std::string& linkTarget, bool directoryEnter,
                             bool directoryExit) = 0;
    virtual void onFileWaiting(uint32_t sourceIndex, uint32_t sequence, const std::string& result,
                               const std::string& path, const std::string& normalizedPath,
                               const std::string& specifier, bool directoryEnter, bool directoryExit) = 0;
    virtual void onFileTransfer(uint32_t sourceIndex, uint32_t sequence, const std::string& result,
                                const std::string& path, const std::string& normalizedPath,
                                const std::string& specifier, bool directoryEnter, bool directoryExit) = 0;
    // A destination entry in the way of a source entry was deleted while synchronising.
    virtual void onConflictedFileDeletedOnSync(uint32_t sourceIndex, uint32_t sequence, const std::string& path) = 0;
    // An entry below a directory this side removed whole (in the way, or excluded), deleted with
    // it; named as the deletion walk names its entries.
    virtual void onEntryDeletedWithDirectory(const std::string& specifier) { (void)specifier; }
    // An attribute of the entry (the destination itself for an empty specifier) that this side
    // could not apply, with the system's cause; the entry goes on as written.
    virtual void onAttributesNotApplied(uint32_t sequence, const std::string& specifier, const std::string& cause) {
        (void)sequence;
        (void)specifier;
        (void)cause;
    }
    virtual void onFileOmitted(uint64_t numberOfFiles) = 0;
    virtual void onSyncFileCompleted(uint32_t sequence, const std::string& result, uint16_t reason,
                                     const std::string& path, const std::string& normalizedPath,
                                     const std::string& specifier, bool deleted) = 0;
    virtual void onSyncFileRejected(uint32_t sequence, const std::string& result, uint16_t reason,
                                    const std::string& path, const std::string& normalizedPath,
                                    const std::string& specifier) = 0;
    virtual void onSyncFileError(uint32_t sequence, const std::string& result, uint16_t reason,
                                 const std::string& path, const std::string& normalizedPath,
                                 const std::string& specifier) = 0;
};

}  // namespace _kiv::driver::transfer::responder
