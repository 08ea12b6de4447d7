#pragma once

#include <cstdint>

#include "driver/transfer/kivdt_file.h"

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

// One file's event on the sending side: its 16-bit result (bit 15 set for a failure).
class KivdtiFileEvent : public ::_kiv::driver::transfer::KivdtEvent {
public:
    KivdtiFileEvent() = default;
    explicit KivdtiFileEvent(uint16_t reason) { setValues(reason); }
    ~KivdtiFileEvent() override = default;
};

// The event of a destination entry considered for deletion.
class KivdtiSyncFileEvent : public ::_kiv::driver::transfer::KivdtEvent {
public:
    KivdtiSyncFileEvent() = default;
    explicit KivdtiSyncFileEvent(uint16_t reason) { setValues(reason); }
    ~KivdtiSyncFileEvent() override = default;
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

// The driver's own listener: one debug line per event.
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
