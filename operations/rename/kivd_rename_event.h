/*
 * Defines what the rename operation tells its listeners and counts about itself. One event object
 * carries a reason to the begin, completed and failed callbacks, and the two statistics classes
 * bind the shared counting template to the responder and initiator sides.
 */
#pragma once

#include <cstdint>

#include "driver/kivd_event.h"
#include "driver/kivd_initiator_statistics.h"
#include "driver/kivd_operation_statistics.h"
#include "driver/kivd_worker.h"
#include "driver/kivd_responder_statistics.h"

namespace _kiv::driver::rename {

// The operation-level event: its reason, 0 unless set.
class KivdRenameEvent : public ::_kiv::driver::KivdEvent {
public:
    KivdRenameEvent() = default;
    ~KivdRenameEvent() override = default;

    void setValues(uint16_t reason) { reason_ = reason; }
    uint16_t getReason() const { return reason_; }

private:
    uint16_t reason_ = 0;
};

class KivdRenameEventListener : public ::_kiv::driver::KivdEventListener {
public:
    ~KivdRenameEventListener() override = default;
    // All three callbacks are pure, so a listener must define each one, even with an empty body.
    // They take the event by reference, so it is only borrowed for the call.
    virtual void onBegin(KivdRenameEvent& event) = 0;
    virtual void onCompleted(KivdRenameEvent& event) = 0;
    virtual void onFailed(KivdRenameEvent& event) = 0;
};

// The state every rename module exposes to its manager.
using KivdRenameModuleState = ::_kiv::driver::KivdWorkerModuleState;

class KivdRenameResponderStatistics
    : public ::_kiv::driver::KivdOperationStatistics<::_kiv::driver::KivdResponderStatistics, false> {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::rename::KivdRenameResponderStatistics";
};

class KivdRenameInitiatorStatistics
    : public ::_kiv::driver::KivdOperationStatistics<::_kiv::driver::KivdInitiatorStatistics, true> {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::rename::KivdRenameInitiatorStatistics";
};

}  // namespace _kiv::driver::rename
