#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "transfer/kivdt_event_paths.h"
#include "transfer/kivdt_file.h"

// The per-file callbacks of the sending side, in the order its manager's listener slots hold them.
#define KIVDTI_FILE_EVENT_CALLBACKS(X) \
    X(fileOnWaiting)                   \
    X(fileOnPreConfirming)             \
    X(fileOnPreConfirmed)              \
    X(fileOnConfirming)                \
    X(fileOnAccepted)                  \
    X(fileOnTransfer)                  \
    X(fileOnRead)                      \
    X(fileOnReadFinished)              \
    X(fileOnSupplyFinished)            \
    X(fileOnWStartReceived)            \
    X(fileOnWrittenReceived)           \
    X(fileOnWFinReceived)              \
    X(fileOnCompleted)                 \
    X(fileOnRejected)                  \
    X(fileOnError)

#define KIVDTI_SYNC_FILE_EVENT_CALLBACKS(X) \
    X(syncFileOnWaiting)                    \
    X(syncFileOnConfirming)                 \
    X(syncFileOnConfirmed)                  \
    X(syncFileOnSyncing)                    \
    X(syncFileOnCompleted)                  \
    X(syncFileOnRejected)                   \
    X(syncFileOnError)

// The run-level callbacks every side shares.
#ifndef KIVDT_RUN_EVENT_CALLBACKS
#define KIVDT_RUN_EVENT_CALLBACKS(X) \
    X(onBegin)                       \
    X(onListed)                      \
    X(onCompleted)                   \
    X(onFailed)
#endif

namespace _kiv::driver::transfer::initiator {

// A whole-transfer event of the sending side; its reason is 0 except in onFailed.
class KivdtiEvent : public ::_kiv::driver::transfer::KivdtEvent {
public:
    KivdtiEvent() = default;
    ~KivdtiEvent() override = default;
};

// One file's event on the sending side. Built on the caller's stack for one call: a listener
// copies what it keeps.
class KivdtiFileEvent {
public:
    static constexpr uint8_t OPERATION_FILE_ = 1;
    static constexpr uint8_t OPERATION_DIRECTORY_ENTER_ = 2;
    static constexpr uint8_t OPERATION_DIRECTORY_EXIT_ = 3;
    static constexpr uint8_t REFERENT_NOT_DIRECTORY_ = 1;
    static constexpr uint8_t REFERENT_DIRECTORY_ = 2;
    static constexpr uint8_t REFERENT_DEVICE_ = 4;
    static constexpr uint8_t REFERENT_SPECIAL_ = 5;

    KivdtiFileEvent() = default;
    // An event that carries only a result.
    explicit KivdtiFileEvent(uint16_t reason) : reason_(reason) {}
    virtual ~KivdtiFileEvent() = default;

    // The operation type and the file referent type are derived from the six flags.
    void setValues(uint32_t sourceIndex, uint32_t sequence, bool directoryEnter, bool directoryExit,
                   bool performAsLink, bool performAsDirectory, bool performAsDevice, bool performAsSpecial,
                   std::string path, std::string sourcePath, std::string destinationPath,
                   uint16_t reason, int64_t size, int64_t sizeReadOrWrittenReceived, int64_t resumePosition);
    // The same with the paths taken from the entry when a listener first asks for them: the entry
    // must outlive the event (see KivdtEventPaths).
    void setValues(uint32_t sourceIndex, uint32_t sequence, bool directoryEnter, bool directoryExit,
                   bool performAsLink, bool performAsDirectory, bool performAsDevice, bool performAsSpecial,
                   ::_kiv::driver::transfer::KivdtEventPaths::Fill paths, const void* entry, uint16_t reason,
                   int64_t size, int64_t sizeReadOrWrittenReceived, int64_t resumePosition);

    uint32_t getSourceIndex() const { return sourceIndex_; }
    uint32_t getSequence() const { return sequence_; }
    uint8_t getOperationType() const { return operationType_; }
    bool getPerformAsLink() const { return performAsLink_; }
    uint8_t getFileReferentType() const { return fileReferentType_; }
    const std::string& getPath() const { return paths_.path(); }
    const std::string& getSourcePath() const { return paths_.sourcePath(); }
    const std::string& getDestinationPath() const { return paths_.destinationPath(); }
    uint16_t getReason() const { return reason_; }
    int64_t getSize() const { return size_; }
    int64_t getSizeReadOrWrittenReceived() const { return sizeReadOrWrittenReceived_; }
    int64_t getResumePosition() const { return resumePosition_; }

private:
    void _setValues(uint32_t sourceIndex, uint32_t sequence, bool directoryEnter, bool directoryExit,
                    bool performAsLink, bool performAsDirectory, bool performAsDevice, bool performAsSpecial,
                    uint16_t reason, int64_t size, int64_t sizeReadOrWrittenReceived, int64_t resumePosition);

    uint32_t sourceIndex_ = 0;
    uint32_t sequence_ = 0;
    uint8_t operationType_ = 0;
    bool performAsLink_ = false;
    uint8_t fileReferentType_ = 0;
    ::_kiv::driver::transfer::KivdtEventPaths paths_;
    uint16_t reason_ = 0;
    int64_t size_ = 0;
    int64_t sizeReadOrWrittenReceived_ = 0;
    int64_t resumePosition_ = 0;
};

// The event of a deletion question the receiving peer asked.
class KivdtiSyncFileEvent {
public:
    KivdtiSyncFileEvent() = default;
    // An event that carries only a result.
    explicit KivdtiSyncFileEvent(uint16_t reason) : reason_(reason) {}
    virtual ~KivdtiSyncFileEvent() = default;

    void setValues(uint32_t sequence, std::string path, uint16_t reason) {
        sequence_ = sequence;
        path_ = std::move(path);
        reason_ = reason;
    }
    uint32_t getSequence() const { return sequence_; }
    const std::string& getPath() const { return path_; }
    uint16_t getReason() const { return reason_; }

private:
    uint32_t sequence_ = 0;
    std::string path_;
    uint16_t reason_ = 0;
};

// What the sending side reports while it transfers. Called from its module threads and the
// session's receiver thread, so implementations accept concurrent calls.
class KivdtiEventListener : public ::_kiv::driver::transfer::KivdtEventListener {
public:
    ~KivdtiEventListener() override = default;

#define KIVDTI_DECLARE_FILE(name) virtual void name(KivdtiFileEvent& event) = 0;
#define KIVDTI_DECLARE_SYNC(name) virtual void name(KivdtiSyncFileEvent& event) = 0;
    KIVDTI_FILE_EVENT_CALLBACKS(KIVDTI_DECLARE_FILE)
    KIVDTI_SYNC_FILE_EVENT_CALLBACKS(KIVDTI_DECLARE_SYNC)
#undef KIVDTI_DECLARE_FILE
#undef KIVDTI_DECLARE_SYNC
};

// The driver's own listener: one debug line per event (the read progress on the verbose log).
class KivdtiEventListenerImpl : public KivdtiEventListener {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::initiator::KivdtiEventListenerImpl";

    ~KivdtiEventListenerImpl() override = default;

#define KIVDTI_OVERRIDE_RUN(name) void name(::_kiv::driver::transfer::KivdtEvent& event) override;
#define KIVDTI_OVERRIDE_FILE(name) void name(KivdtiFileEvent& event) override;
#define KIVDTI_OVERRIDE_SYNC(name) void name(KivdtiSyncFileEvent& event) override;
    KIVDT_RUN_EVENT_CALLBACKS(KIVDTI_OVERRIDE_RUN)
    KIVDTI_FILE_EVENT_CALLBACKS(KIVDTI_OVERRIDE_FILE)
    KIVDTI_SYNC_FILE_EVENT_CALLBACKS(KIVDTI_OVERRIDE_SYNC)
#undef KIVDTI_OVERRIDE_RUN
#undef KIVDTI_OVERRIDE_FILE
#undef KIVDTI_OVERRIDE_SYNC
};

}  // namespace _kiv::driver::transfer::initiator
