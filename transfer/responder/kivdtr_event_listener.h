#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "transfer/kivdt_event_paths.h"
#include "transfer/kivdt_file.h"

// The per-file callbacks of the receiving side, in the order its manager's listener slots hold them.
#define KIVDTR_FILE_EVENT_CALLBACKS(X) \
    X(fileOnWaiting)                   \
    X(fileOnPreConfirming)             \
    X(fileOnPreConfirmed)              \
    X(fileOnConfirming)                \
    X(fileOnAccepted)                  \
    X(fileOnTransfer)                  \
    X(fileOnWritten)                   \
    X(fileOnFinReceived)               \
    X(fileOnWriteFinished)             \
    X(fileOnCompleted)                 \
    X(fileOnRejected)                  \
    X(fileOnError)

#define KIVDTR_SYNC_FILE_EVENT_CALLBACKS(X) \
    X(syncFileOnWaiting)                    \
    X(syncFileOnConfirming)                 \
    X(syncFileOnAccepted)                   \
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

namespace _kiv::driver::transfer::responder {

// A whole-transfer event of the receiving side; its reason is 0 except in onFailed.
class KivdtrEvent : public ::_kiv::driver::transfer::KivdtEvent {
public:
    KivdtrEvent() = default;
    ~KivdtrEvent() override = default;
};

// One file's event on the receiving side, coded as the sending side's; its paths are this side's:
// path the destination's normalised path, source path the specifier the sending peer gave,
// destination path the destination's local path.
class KivdtrFileEvent {
public:
    static constexpr uint8_t OPERATION_FILE_ = 1;
    static constexpr uint8_t OPERATION_DIRECTORY_ENTER_ = 2;
    static constexpr uint8_t OPERATION_DIRECTORY_EXIT_ = 3;
    static constexpr uint8_t REFERENT_NOT_DIRECTORY_ = 1;
    static constexpr uint8_t REFERENT_DIRECTORY_ = 2;
    static constexpr uint8_t REFERENT_DEVICE_ = 4;
    static constexpr uint8_t REFERENT_SPECIAL_ = 5;

    KivdtrFileEvent() = default;
    // An event that carries only a result.
    explicit KivdtrFileEvent(uint16_t reason) : reason_(reason) {}
    virtual ~KivdtrFileEvent() = default;

    void setValues(uint32_t sourceIndex, uint32_t sequence, bool directoryEnter, bool directoryExit,
                   bool performAsLink, bool performAsDirectory, bool performAsDevice, bool performAsSpecial,
                   std::string path, std::string sourcePath, std::string destinationPath,
                   uint16_t reason, int64_t size, int64_t sizeWritten, int64_t resumePosition);
    // The same with the paths taken from the entry when a listener first asks for them: the entry
    // must outlive the event (see KivdtEventPaths).
    void setValues(uint32_t sourceIndex, uint32_t sequence, bool directoryEnter, bool directoryExit,
                   bool performAsLink, bool performAsDirectory, bool performAsDevice, bool performAsSpecial,
                   ::_kiv::driver::transfer::KivdtEventPaths::Fill paths, const void* entry, uint16_t reason,
                   int64_t size, int64_t sizeWritten, int64_t resumePosition);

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
    int64_t getSizeWritten() const { return sizeWritten_; }
    int64_t getResumePosition() const { return resumePosition_; }

private:
    void _setValues(uint32_t sourceIndex, uint32_t sequence, bool directoryEnter, bool directoryExit,
                    bool performAsLink, bool performAsDirectory, bool performAsDevice, bool performAsSpecial,
                    uint16_t reason, int64_t size, int64_t sizeWritten, int64_t resumePosition);

    uint32_t sourceIndex_ = 0;
    uint32_t sequence_ = 0;
    uint8_t operationType_ = 0;
    bool performAsLink_ = false;
    uint8_t fileReferentType_ = 0;
    ::_kiv::driver::transfer::KivdtEventPaths paths_;
    uint16_t reason_ = 0;
    int64_t size_ = 0;
    int64_t sizeWritten_ = 0;
    int64_t resumePosition_ = 0;
};

// The event of a destination entry considered for deletion.
class KivdtrSyncFileEvent {
public:
    KivdtrSyncFileEvent() = default;
    // An event that carries only a result.
    explicit KivdtrSyncFileEvent(uint16_t reason) : reason_(reason) {}
    virtual ~KivdtrSyncFileEvent() = default;

    void setValues(uint32_t sequence, std::string path, bool deleted, uint16_t reason) {
        sequence_ = sequence;
        path_ = std::move(path);
        deleted_ = deleted;
        reason_ = reason;
    }
    uint32_t getSequence() const { return sequence_; }
    const std::string& getPath() const { return path_; }
    bool isDeleted() const { return deleted_; }
    uint16_t getReason() const { return reason_; }

private:
    uint32_t sequence_ = 0;
    std::string path_;
    bool deleted_ = false;
    uint16_t reason_ = 0;
};

// What the receiving side reports while it transfers. Called from its module threads and the
// session's receiver thread, so implementations accept concurrent calls.
class KivdtrEventListener : public ::_kiv::driver::transfer::KivdtEventListener {
public:
    ~KivdtrEventListener() override = default;

#define KIVDTR_DECLARE_FILE(name) virtual void name(KivdtrFileEvent& event) = 0;
#define KIVDTR_DECLARE_SYNC(name) virtual void name(KivdtrSyncFileEvent& event) = 0;
    KIVDTR_FILE_EVENT_CALLBACKS(KIVDTR_DECLARE_FILE)
    KIVDTR_SYNC_FILE_EVENT_CALLBACKS(KIVDTR_DECLARE_SYNC)
#undef KIVDTR_DECLARE_FILE
#undef KIVDTR_DECLARE_SYNC
};

// The driver's own listener: one debug line per event (the write progress on the verbose log).
class KivdtrEventListenerImpl : public KivdtrEventListener {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::responder::KivdtrEventListenerImpl";

    ~KivdtrEventListenerImpl() override = default;

#define KIVDTR_OVERRIDE_RUN(name) void name(::_kiv::driver::transfer::KivdtEvent& event) override;
#define KIVDTR_OVERRIDE_FILE(name) void name(KivdtrFileEvent& event) override;
#define KIVDTR_OVERRIDE_SYNC(name) void name(KivdtrSyncFileEvent& event) override;
    KIVDT_RUN_EVENT_CALLBACKS(KIVDTR_OVERRIDE_RUN)
    KIVDTR_FILE_EVENT_CALLBACKS(KIVDTR_OVERRIDE_FILE)
    KIVDTR_SYNC_FILE_EVENT_CALLBACKS(KIVDTR_OVERRIDE_SYNC)
#undef KIVDTR_OVERRIDE_RUN
#undef KIVDTR_OVERRIDE_FILE
#undef KIVDTR_OVERRIDE_SYNC
};

}  // namespace _kiv::driver::transfer::responder
