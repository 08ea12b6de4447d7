#pragma once

#include <cstdint>
#include <string>

#include "library/evt/kiv_event.h"

// What a caller sees of a synchronisation run on either side.
namespace kiv::evt::transfer {

class KivTransferEvent : public ::kiv::evt::KivEvent {
public:
    KivTransferEvent() = default;
    ~KivTransferEvent() override = default;

    uint16_t getReason() const { return reason_; }

protected:
    // Filled through the library's fillable subclasses.
    uint16_t reason_ = 0;
};

// One file of the sending side. The operation type, perform-as-link flag and referent type are
// those of the transfer's file entry.
class KivTransferInitiatorFileEvent : public ::kiv::evt::KivEvent {
public:
    KivTransferInitiatorFileEvent() = default;
    ~KivTransferInitiatorFileEvent() override = default;

    uint32_t getSourceIndex() const { return sourceIndex_; }
    uint32_t getSequence() const { return sequence_; }
    uint8_t getOperationType() const { return operationType_; }
    bool getPerformAsLink() const { return performAsLink_; }
    uint8_t getFileReferentType() const { return fileReferentType_; }
    const std::string& getPath() const { return path_; }
    const std::string& getSourcePath() const { return sourcePath_; }
    const std::string& getDestinationPath() const { return destinationPath_; }
    uint16_t getReason() const { return reason_; }
    int64_t getSize() const { return size_; }
    int64_t getSizeReadOrWritten() const { return sizeReadOrWritten_; }
    int64_t getResumePosition() const { return resumePosition_; }

protected:
    // Filled through the library's fillable subclasses.
    uint32_t sourceIndex_ = 0;
    uint32_t sequence_ = 0;
    uint8_t operationType_ = 0;
    bool performAsLink_ = false;
    uint8_t fileReferentType_ = 0;
    std::string path_;
    std::string sourcePath_;
    std::string destinationPath_;
    uint16_t reason_ = 0;
    int64_t size_ = 0;
    int64_t sizeReadOrWritten_ = 0;
    int64_t resumePosition_ = 0;
};

// One file of the receiving side.
class KivTransferResponderFileEvent : public ::kiv::evt::KivEvent {
public:
    KivTransferResponderFileEvent() = default;
    ~KivTransferResponderFileEvent() override = default;

    uint32_t getSourceIndex() const { return sourceIndex_; }
    uint32_t getSequence() const { return sequence_; }
    uint8_t getOperationType() const { return operationType_; }
    bool getPerformAsLink() const { return performAsLink_; }
    uint8_t getFileReferentType() const { return fileReferentType_; }
    const std::string& getPath() const { return path_; }
    const std::string& getSourcePath() const { return sourcePath_; }
    const std::string& getDestinationPath() const { return destinationPath_; }
    uint16_t getReason() const { return reason_; }
    int64_t getSize() const { return size_; }
    int64_t getSizeWritten() const { return sizeWritten_; }
    int64_t getResumePosition() const { return resumePosition_; }

protected:
    // Filled through the library's fillable subclasses.
    uint32_t sourceIndex_ = 0;
    uint32_t sequence_ = 0;
    uint8_t operationType_ = 0;
    bool performAsLink_ = false;
    uint8_t fileReferentType_ = 0;
    std::string path_;
    std::string sourcePath_;
    std::string destinationPath_;
    uint16_t reason_ = 0;
    int64_t size_ = 0;
    int64_t sizeWritten_ = 0;
    int64_t resumePosition_ = 0;
};

// A destination entry the sending side was asked to delete.
class KivTransferInitiatorFileSyncEvent : public ::kiv::evt::KivEvent {
public:
    KivTransferInitiatorFileSyncEvent() = default;
    ~KivTransferInitiatorFileSyncEvent() override = default;

    uint32_t getSequence() const { return sequence_; }
    const std::string& getPath() const { return path_; }
    uint16_t getReason() const { return reason_; }

protected:
    // Filled through the library's fillable subclasses.
    uint32_t sequence_ = 0;
    std::string path_;
    uint16_t reason_ = 0;
};

// A destination entry the receiving side considered for deletion.
class KivTransferResponderFileSyncEvent : public ::kiv::evt::KivEvent {
public:
    KivTransferResponderFileSyncEvent() = default;
    ~KivTransferResponderFileSyncEvent() override = default;

    uint32_t getSequence() const { return sequence_; }
    const std::string& getPath() const { return path_; }
    bool isDeleted() const { return deleted_; }
    uint16_t getReason() const { return reason_; }

protected:
    // Filled through the library's fillable subclasses.
    uint32_t sequence_ = 0;
    std::string path_;
    bool deleted_ = false;
    uint16_t reason_ = 0;
};

class KivTransferEventListener : public ::kiv::evt::KivEventListener {
public:
    ~KivTransferEventListener() override = default;
    virtual void transferBegun(const KivTransferEvent& event) = 0;
    virtual void filesListed(const KivTransferEvent& event) = 0;
    virtual void transferCompleted(const KivTransferEvent& event) = 0;
    virtual void transferFailed(const KivTransferEvent& event) = 0;
};

class KivTransferInitiatorEventListener : public KivTransferEventListener {
public:
    ~KivTransferInitiatorEventListener() override = default;
    virtual void fileWaiting(const KivTransferInitiatorFileEvent& event) = 0;
    virtual void filePreConfirming(const KivTransferInitiatorFileEvent& event) = 0;
    virtual void filePreConfirmed(const KivTransferInitiatorFileEvent& event) = 0;
    virtual void fileConfirming(const KivTransferInitiatorFileEvent& event) = 0;
    virtual void fileAccepted(const KivTransferInitiatorFileEvent& event) = 0;
    virtual void fileTransferring(const KivTransferInitiatorFileEvent& event) = 0;
    virtual void fileRead(const KivTransferInitiatorFileEvent& event) = 0;
    virtual void fileReadFinished(const KivTransferInitiatorFileEvent& event) = 0;
    virtual void fileSupplyFinished(const KivTransferInitiatorFileEvent& event) = 0;
    virtual void fileWriteStartReceived(const KivTransferInitiatorFileEvent& event) = 0;
    virtual void fileWrittenReceived(const KivTransferInitiatorFileEvent& event) = 0;
    virtual void fileWriteFinishReceived(const KivTransferInitiatorFileEvent& event) = 0;
    virtual void fileCompleted(const KivTransferInitiatorFileEvent& event) = 0;
    virtual void fileRejected(const KivTransferInitiatorFileEvent& event) = 0;
    virtual void fileFailed(const KivTransferInitiatorFileEvent& event) = 0;
    virtual void syncFileWaiting(const KivTransferInitiatorFileSyncEvent& event) = 0;
    virtual void syncFileConfirming(const KivTransferInitiatorFileSyncEvent& event) = 0;
    virtual void syncFileConfirmed(const KivTransferInitiatorFileSyncEvent& event) = 0;
    virtual void syncFileCompleted(const KivTransferInitiatorFileSyncEvent& event) = 0;
    virtual void syncFileRejected(const KivTransferInitiatorFileSyncEvent& event) = 0;
    virtual void syncFileFailed(const KivTransferInitiatorFileSyncEvent& event) = 0;
};

class KivTransferResponderEventListener : public KivTransferEventListener {
public:
    ~KivTransferResponderEventListener() override = default;
    virtual void fileWaiting(const KivTransferResponderFileEvent& event) = 0;
    virtual void filePreConfirming(const KivTransferResponderFileEvent& event) = 0;
    virtual void filePreConfirmed(const KivTransferResponderFileEvent& event) = 0;
    virtual void fileConfirming(const KivTransferResponderFileEvent& event) = 0;
    virtual void fileAccepted(const KivTransferResponderFileEvent& event) = 0;
    virtual void fileTransferring(const KivTransferResponderFileEvent& event) = 0;
    virtual void fileWritten(const KivTransferResponderFileEvent& event) = 0;
    virtual void fileFinReceived(const KivTransferResponderFileEvent& event) = 0;
    virtual void fileWriteFinished(const KivTransferResponderFileEvent& event) = 0;
    virtual void fileCompleted(const KivTransferResponderFileEvent& event) = 0;
    virtual void fileRejected(const KivTransferResponderFileEvent& event) = 0;
    virtual void fileFailed(const KivTransferResponderFileEvent& event) = 0;
    virtual void syncFileWaiting(const KivTransferResponderFileSyncEvent& event) = 0;
    virtual void syncFileConfirming(const KivTransferResponderFileSyncEvent& event) = 0;
    virtual void syncFileAccepted(const KivTransferResponderFileSyncEvent& event) = 0;
    virtual void syncFileCompleted(const KivTransferResponderFileSyncEvent& event) = 0;
    virtual void syncFileRejected(const KivTransferResponderFileSyncEvent& event) = 0;
    virtual void syncFileFailed(const KivTransferResponderFileSyncEvent& event) = 0;
};

}  // namespace kiv::evt::transfer
