#pragma once

#include <cstdint>
#include <string>

// The result records of each operation, as a program receives them in place of (or beside) the
// output record file. The transfer listeners take exactly the arguments of the engine's output
// listener operation of the same name (prefixed "on" there); deletion records do not reach them.
namespace kiv::output {

class KivTransferInitiatorOutputListener {
public:
    KivTransferInitiatorOutputListener() = default;
    virtual ~KivTransferInitiatorOutputListener() = default;

    virtual void numberOfSourcesDetermined(uint32_t numberOfSources) = 0;
    virtual void sourceDetermined(uint32_t sourceIndex, const std::string& host, uint16_t port,
                                  const std::string& path) = 0;
    virtual void destinationDetermined(const std::string& host, uint16_t port, const std::string& path) = 0;
    virtual void fileCompleted(uint32_t sourceIndex, uint32_t sequence, const std::string& result, uint16_t reason,
                               const std::string& path, const std::string& normalizedPath,
                               const std::string& specifier, const std::string& linkTarget, bool directoryEnter,
                               bool directoryExit, int64_t size, int64_t resumePosition, int64_t writtenPosition,
                               bool performAsDirectory, bool performAsLink, bool performAsDevice,
                               bool performAsSpecial, uint16_t mode, uint32_t uid, uint32_t gid,
                               int64_t modificationTime, const unsigned char* checksum,
                               unsigned short checksumLength, unsigned char* itemChanges) = 0;
    virtual void fileRejected(uint32_t sourceIndex, uint32_t sequence, const std::string& result, uint16_t reason,
                              const std::string& path, const std::string& normalizedPath,
                              const std::string& specifier, const std::string& linkTarget, bool directoryEnter,
                              bool directoryExit) = 0;
    virtual void fileError(uint32_t sourceIndex, uint32_t sequence, const std::string& result, uint16_t reason,
                           const std::string& path, const std::string& normalizedPath, const std::string& specifier,
                           const std::string& linkTarget, bool directoryEnter, bool directoryExit) = 0;
    virtual void fileWaiting(uint32_t sourceIndex, uint32_t sequence, const std::string& result,
                             const std::string& path, const std::string& normalizedPath,
                             const std::string& specifier, bool directoryEnter, bool directoryExit) = 0;
    virtual void fileTransfer(uint32_t sourceIndex, uint32_t sequence, const std::string& result,
                              const std::string& path, const std::string& normalizedPath,
                              const std::string& specifier, bool directoryEnter, bool directoryExit) = 0;
    virtual void fileOmitted(uint64_t numberOfFiles) = 0;
    virtual void syncFileCompleted(uint32_t sequence, const std::string& result, uint16_t reason,
                                   const std::string& path, const std::string& normalizedPath,
                                   const std::string& specifier, bool hasFixedSourceIndex,
                                   uint32_t fixedSourceIndex) = 0;
    virtual void syncFileRejected(uint32_t sequence, const std::string& result, uint16_t reason,
                                  const std::string& path, const std::string& normalizedPath,
                                  const std::string& specifier, bool hasFixedSourceIndex,
                                  uint32_t fixedSourceIndex) = 0;
    virtual void syncFileError(uint32_t sequence, const std::string& result, uint16_t reason,
                               const std::string& path, const std::string& normalizedPath,
                               const std::string& specifier, bool hasFixedSourceIndex,
                               uint32_t fixedSourceIndex) = 0;
};

class KivTransferResponderOutputListener {
public:
    KivTransferResponderOutputListener() = default;
    virtual ~KivTransferResponderOutputListener() = default;

    virtual void numberOfSourcesDetermined(uint32_t numberOfSources) = 0;
    virtual void sourceDetermined(uint32_t sourceIndex, const std::string& host, uint16_t port,
                                  const std::string& path) = 0;
    virtual void destinationDetermined(const std::string& host, uint16_t port, const std::string& path) = 0;
    virtual void fileCompleted(uint32_t sourceIndex, uint32_t sequence, const std::string& result, uint16_t reason,
                               const std::string& path, const std::string& normalizedPath,
                               const std::string& specifier, const std::string& linkTarget, bool directoryEnter,
                               bool directoryExit, int64_t size, int64_t resumePosition, int64_t writtenPosition,
                               bool performAsDirectory, bool performAsLink, bool performAsDevice,
                               bool performAsSpecial, uint16_t mode, uint32_t uid, uint32_t gid,
                               int64_t modificationTime, const unsigned char* checksum,
                               unsigned short checksumLength, unsigned char* itemChanges) = 0;
    virtual void fileRejected(uint32_t sourceIndex, uint32_t sequence, const std::string& result, uint16_t reason,
                              const std::string& path, const std::string& normalizedPath,
                              const std::string& specifier, const std::string& linkTarget, bool directoryEnter,
                              bool directoryExit) = 0;
    virtual void fileError(uint32_t sourceIndex, uint32_t sequence, const std::string& result, uint16_t reason,
                           const std::string& path, const std::string& normalizedPath, const std::string& specifier,
                           const std::string& linkTarget, bool directoryEnter, bool directoryExit) = 0;
    virtual void fileWaiting(uint32_t sourceIndex, uint32_t sequence, const std::string& result,
                             const std::string& path, const std::string& normalizedPath,
                             const std::string& specifier, bool directoryEnter, bool directoryExit) = 0;
    virtual void fileTransfer(uint32_t sourceIndex, uint32_t sequence, const std::string& result,
                              const std::string& path, const std::string& normalizedPath,
                              const std::string& specifier, bool directoryEnter, bool directoryExit) = 0;
    virtual void fileOmitted(uint64_t numberOfFiles) = 0;
    virtual void syncFileCompleted(uint32_t sequence, const std::string& result, uint16_t reason,
                                   const std::string& path, const std::string& normalizedPath,
                                   const std::string& specifier, bool deleted) = 0;
    virtual void syncFileRejected(uint32_t sequence, const std::string& result, uint16_t reason,
                                  const std::string& path, const std::string& normalizedPath,
                                  const std::string& specifier) = 0;
    virtual void syncFileError(uint32_t sequence, const std::string& result, uint16_t reason,
                               const std::string& path, const std::string& normalizedPath,
                               const std::string& specifier) = 0;
};

// Link and rename share one shape: index and sequence, the result word, the reason and the path.
class KivLinkOutputListener {
public:
    KivLinkOutputListener() = default;
    virtual ~KivLinkOutputListener() = default;

    virtual void sourceDetermined(uint32_t index, const std::string& host, uint16_t port,
                                  const std::string& path) = 0;
    virtual void destinationDetermined(const std::string& host, uint16_t port, const std::string& path) = 0;
    virtual void fileCompleted(uint32_t index, uint32_t sequence, const std::string& result, uint16_t reason,
                               const std::string& path) = 0;
    virtual void fileRejected(uint32_t index, uint32_t sequence, const std::string& result, uint16_t reason,
                              const std::string& path) = 0;
    virtual void fileError(uint32_t index, uint32_t sequence, const std::string& result, uint16_t reason,
                           const std::string& path) = 0;
    virtual void fileWaiting(uint32_t index, uint32_t sequence, const std::string& result,
                             const std::string& path) = 0;
    virtual void fileTransfer(uint32_t index, uint32_t sequence, const std::string& result,
                              const std::string& path) = 0;
    virtual void fileOmitted(uint64_t numberOfFiles) = 0;
};

class KivRenameOutputListener {
public:
    KivRenameOutputListener() = default;
    virtual ~KivRenameOutputListener() = default;

    virtual void sourceDetermined(uint32_t index, const std::string& host, uint16_t port,
                                  const std::string& path) = 0;
    virtual void destinationDetermined(const std::string& host, uint16_t port, const std::string& path) = 0;
    virtual void fileCompleted(uint32_t index, uint32_t sequence, const std::string& result, uint16_t reason,
                               const std::string& path) = 0;
    virtual void fileRejected(uint32_t index, uint32_t sequence, const std::string& result, uint16_t reason,
                              const std::string& path) = 0;
    virtual void fileError(uint32_t index, uint32_t sequence, const std::string& result, uint16_t reason,
                           const std::string& path) = 0;
    virtual void fileWaiting(uint32_t index, uint32_t sequence, const std::string& result,
                             const std::string& path) = 0;
    virtual void fileTransfer(uint32_t index, uint32_t sequence, const std::string& result,
                              const std::string& path) = 0;
    virtual void fileOmitted(uint64_t numberOfFiles) = 0;
};

class KivListRawOutputListener {
public:
    KivListRawOutputListener() = default;
    virtual ~KivListRawOutputListener() = default;

    virtual void started() = 0;
    virtual void fileDetermined(uint32_t index, const std::string& host, uint16_t port, const std::string& path) = 0;
    virtual void lineTextReceived(const std::string& text, bool flag) = 0;
    virtual void endOfLines() = 0;
    virtual void exitNotified(uint16_t reason) = 0;
    virtual void exitNotified() = 0;
};

class KivPrintWorkingDirectoryOutputListener {
public:
    KivPrintWorkingDirectoryOutputListener() = default;
    virtual ~KivPrintWorkingDirectoryOutputListener() = default;

    virtual void workingDirectoryReceived(const std::string& path) = 0;
};

class KivRemoveOutputListener {
public:
    KivRemoveOutputListener() = default;
    virtual ~KivRemoveOutputListener() = default;

    virtual void targetDetermined(uint32_t index, const std::string& host, uint16_t port,
                                  const std::string& path) = 0;
    virtual void fileWaiting(uint32_t index, uint32_t sequence, const std::string& result,
                             const std::string& path) = 0;
    virtual void fileRemoving(uint32_t index, uint32_t sequence, const std::string& result,
                              const std::string& path) = 0;
    virtual void fileCompleted(uint32_t index, uint32_t sequence, const std::string& result, uint16_t reason,
                               const std::string& path) = 0;
    virtual void fileRejected(uint32_t index, uint32_t sequence, const std::string& result, uint16_t reason,
                              const std::string& path) = 0;
    virtual void fileError(uint32_t index, uint32_t sequence, const std::string& result, uint16_t reason,
                           const std::string& path) = 0;
    virtual void directoryCompleted(uint32_t index, uint32_t sequence, const std::string& result, uint16_t reason,
                                    const std::string& path) = 0;
    virtual void directoryRejected(uint32_t index, uint32_t sequence, const std::string& result, uint16_t reason,
                                   const std::string& path) = 0;
    virtual void directoryError(uint32_t index, uint32_t sequence, const std::string& result, uint16_t reason,
                                const std::string& path) = 0;
    virtual void fileOmitted(uint64_t numberOfFiles) = 0;
};

class KivMakeDirectoryOutputListener {
public:
    KivMakeDirectoryOutputListener() = default;
    virtual ~KivMakeDirectoryOutputListener() = default;

    virtual void directoryDetermined(uint32_t index, const std::string& host, uint16_t port,
                                     const std::string& path) = 0;
    virtual void directoryCompleted(uint32_t index, uint32_t sequence, const std::string& result, uint16_t reason,
                                    const std::string& path) = 0;
    virtual void directoryRejected(uint32_t index, uint32_t sequence, const std::string& result, uint16_t reason,
                                   const std::string& path) = 0;
    virtual void directoryError(uint32_t index, uint32_t sequence, const std::string& result, uint16_t reason,
                                const std::string& path) = 0;
};

// Listeners with no operations of their own.
class KivOutputListener {
public:
    KivOutputListener() = default;
    virtual ~KivOutputListener() = default;
};

class KivChangeAttributeOutputListener {
public:
    KivChangeAttributeOutputListener() = default;
    virtual ~KivChangeAttributeOutputListener() = default;
};

class KivChangeWorkingDirectoryOutputListener {
public:
    KivChangeWorkingDirectoryOutputListener() = default;
    virtual ~KivChangeWorkingDirectoryOutputListener() = default;
};

class KivFindRawOutputListener {
public:
    KivFindRawOutputListener() = default;
    virtual ~KivFindRawOutputListener() = default;
};

class KivRemoteOperationOutputListener {
public:
    KivRemoteOperationOutputListener() = default;
    virtual ~KivRemoteOperationOutputListener() = default;
};

}  // namespace kiv::output
