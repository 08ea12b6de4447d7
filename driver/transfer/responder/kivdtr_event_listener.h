#pragma once

#include <cstdint>

#include "driver/transfer/kivdt_file.h"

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

// One file's event on the receiving side: its 16-bit result (bit 15 set for a failure).
class KivdtrFileEvent : public ::_kiv::driver::transfer::KivdtEvent {
public:
    KivdtrFileEvent() = default;
    explicit KivdtrFileEvent(uint16_t reason) { setValues(reason); }
    ~KivdtrFileEvent() override = default;
};

// The event of a destination entry considered for deletion.
class KivdtrSyncFileEvent : public ::_kiv::driver::transfer::KivdtEvent {
public:
    KivdtrSyncFileEvent() = default;
    explicit KivdtrSyncFileEvent(uint16_t reason) { setValues(reason); }
    ~KivdtrSyncFileEvent() override = default;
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

// The driver's own listener: one debug line per event.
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
