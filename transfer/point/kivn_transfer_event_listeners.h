#pragma once

#include <atomic>
#include <cstdint>

#include "driver/kivd_wakeup.h"
#include "foundation/rt/reasons.h"
#include "transfer/initiator/kivdti_event_listener.h"
#include "transfer/responder/kivdtr_event_listener.h"

namespace _kiv::node {

// Reasons a wrapper keeps for the end point. The reason file is the failure of the last file that
// failed: a file result without bit 15 is no failure, 0xA013 is none when directories omitted
// count as success, and 0xAFFF never displaces a failure already recorded. Several driver threads
// report files at once, so the test and the store are one step.
class KivnTransferReasons {
public:
    static constexpr uint16_t REASON_DIRECTORIES_OMITTED_ = ::_kiv::reason::DIRECTORIES_OMITTED;
    static constexpr uint16_t REASON_OVER_FILE_SIZE_LIMITATION_ = ::_kiv::reason::FILE_SIZE_OVER_LIMIT;
    static constexpr uint16_t REASON_DELETE_ERROR_ = ::_kiv::reason::DELETE_ERROR;
    static constexpr uint16_t REASON_FILE_ACCESS_DENIED_ = ::_kiv::reason::FILE_ACCESS_DENIED;

    explicit KivnTransferReasons(bool directoriesOmittedIsSuccess)
        : directoriesOmittedIsSuccess_(directoriesOmittedIsSuccess) {}

    static constexpr uint16_t REASON_DELETION_LIMIT_REACHED_ = ::_kiv::reason::LIMIT_REACHED;

    void updateReasonFile(uint16_t reason);
    // A deletion the run asked for and could not make fails the run as a file does; a directory
    // kept for what it still holds does not. A deletion this side held back for the limit counts
    // as stopped here.
    void updateReasonSyncFile(uint16_t reason);
    // A deletion the sending side refused for the limit (its answer on either side) counts as
    // stopped by the answer.
    void updateReasonSyncFileRejected(uint16_t reason);

    uint16_t getReason() const { return reason_.load(); }
    uint16_t getReasonFile() const { return reasonFile_.load(); }
    uint16_t getReasonSyncFile() const { return reasonSyncFile_.load(); }
    // Deletions the limit (--max-delete) left undone: refused by the sending side's answer, and
    // held back by this receiving side itself. A run counts the answers on one side only.
    uint64_t getDeletionsStoppedByAnswer() const { return stoppedByAnswer_.load(); }
    uint64_t getDeletionsStoppedHere() const { return stoppedHere_.load(); }

    // The run's line for deletions the limit left undone, on the compatible log's error stream;
    // nothing for none.
    static void recordDeletionsStopped(uint64_t skipped);

private:
    std::atomic<uint16_t> reason_{0};
    std::atomic<uint16_t> reasonFile_{0};
    std::atomic<uint16_t> reasonSyncFile_{0};
    std::atomic<uint64_t> stoppedByAnswer_{0};
    std::atomic<uint64_t> stoppedHere_{0};
    const bool directoriesOmittedIsSuccess_;
};

// Stands in front of the caller's sending-side listener: every event goes to the driver's default
// listener first (unless the caller's replaces it), then to the caller's; file results feed the
// reason file.
class KivnTransferInitiatorEventListener : public ::_kiv::driver::transfer::initiator::KivdtiEventListener {
public:
    static constexpr const char* CLAZZ = "_kiv::node::KivnTransferInitiatorEventListener";
    using Listener = ::_kiv::driver::transfer::initiator::KivdtiEventListener;
    using FileEvent = ::_kiv::driver::transfer::initiator::KivdtiFileEvent;
    using SyncFileEvent = ::_kiv::driver::transfer::initiator::KivdtiSyncFileEvent;

    static KivnTransferInitiatorEventListener* createInstance(bool directoriesOmittedIsSuccess, Listener* listener,
                                                              bool replaceDefault);
    KivnTransferInitiatorEventListener(bool directoriesOmittedIsSuccess, Listener* listener, bool replaceDefault);
    KivnTransferInitiatorEventListener(const KivnTransferInitiatorEventListener&) = delete;
    KivnTransferInitiatorEventListener& operator=(const KivnTransferInitiatorEventListener&) = delete;
    ~KivnTransferInitiatorEventListener() override;

#define KIVN_TI_OVERRIDE_RUN(name) void name(::_kiv::driver::transfer::KivdtEvent& event) override;
#define KIVN_TI_OVERRIDE_FILE(name) void name(FileEvent& event) override;
#define KIVN_TI_OVERRIDE_SYNC(name) void name(SyncFileEvent& event) override;
    KIVDT_RUN_EVENT_CALLBACKS(KIVN_TI_OVERRIDE_RUN)
    KIVDTI_FILE_EVENT_CALLBACKS(KIVN_TI_OVERRIDE_FILE)
    KIVDTI_SYNC_FILE_EVENT_CALLBACKS(KIVN_TI_OVERRIDE_SYNC)
#undef KIVN_TI_OVERRIDE_RUN
#undef KIVN_TI_OVERRIDE_FILE
#undef KIVN_TI_OVERRIDE_SYNC

    virtual uint16_t getReason() const { return reasons_.getReason(); }
    virtual uint16_t getReasonFile() const { return reasons_.getReasonFile(); }
    virtual uint16_t getReasonSyncFile() const { return reasons_.getReasonSyncFile(); }
    const KivnTransferReasons& getReasons() const { return reasons_; }
    // Rung after the run's end (onCompleted or onFailed) is passed on; null for none.
    void setEndBell(::_kiv::driver::KivdWakeup* bell) { endBell_.store(bell); }

private:
    ::_kiv::driver::transfer::initiator::KivdtiEventListenerImpl defaultListener_;
    Listener* first_;
    Listener* listener_;
    KivnTransferReasons reasons_;
    std::atomic<::_kiv::driver::KivdWakeup*> endBell_ {nullptr};
};

// The receiving side's twin.
class KivnTransferResponderEventListener : public ::_kiv::driver::transfer::responder::KivdtrEventListener {
public:
    static constexpr const char* CLAZZ = "_kiv::node::KivnTransferResponderEventListener";
    using Listener = ::_kiv::driver::transfer::responder::KivdtrEventListener;
    using FileEvent = ::_kiv::driver::transfer::responder::KivdtrFileEvent;
    using SyncFileEvent = ::_kiv::driver::transfer::responder::KivdtrSyncFileEvent;

    static KivnTransferResponderEventListener* createInstance(bool directoriesOmittedIsSuccess, Listener* listener,
                                                              bool replaceDefault);
    KivnTransferResponderEventListener(bool directoriesOmittedIsSuccess, Listener* listener, bool replaceDefault);
    KivnTransferResponderEventListener(const KivnTransferResponderEventListener&) = delete;
    KivnTransferResponderEventListener& operator=(const KivnTransferResponderEventListener&) = delete;
    ~KivnTransferResponderEventListener() override;

#define KIVN_TR_OVERRIDE_RUN(name) void name(::_kiv::driver::transfer::KivdtEvent& event) override;
#define KIVN_TR_OVERRIDE_FILE(name) void name(FileEvent& event) override;
#define KIVN_TR_OVERRIDE_SYNC(name) void name(SyncFileEvent& event) override;
    KIVDT_RUN_EVENT_CALLBACKS(KIVN_TR_OVERRIDE_RUN)
    KIVDTR_FILE_EVENT_CALLBACKS(KIVN_TR_OVERRIDE_FILE)
    KIVDTR_SYNC_FILE_EVENT_CALLBACKS(KIVN_TR_OVERRIDE_SYNC)
#undef KIVN_TR_OVERRIDE_RUN
#undef KIVN_TR_OVERRIDE_FILE
#undef KIVN_TR_OVERRIDE_SYNC

    virtual uint16_t getReason() const { return reasons_.getReason(); }
    virtual uint16_t getReasonFile() const { return reasons_.getReasonFile(); }
    virtual uint16_t getReasonSyncFile() const { return reasons_.getReasonSyncFile(); }
    const KivnTransferReasons& getReasons() const { return reasons_; }
    // Rung after the run's end (onCompleted or onFailed) is passed on; null for none.
    void setEndBell(::_kiv::driver::KivdWakeup* bell) { endBell_.store(bell); }

private:
    ::_kiv::driver::transfer::responder::KivdtrEventListenerImpl defaultListener_;
    Listener* first_;
    Listener* listener_;
    KivnTransferReasons reasons_;
    std::atomic<::_kiv::driver::KivdWakeup*> endBell_ {nullptr};
};

}  // namespace _kiv::node
