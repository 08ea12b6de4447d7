/*
 * Holds what the link operation reports as a whole, apart from its single links. An event carries
 * one 16-bit reason to a listener as the operation begins, completes or fails. The remaining types
 * give the shared statistics and worker-state templates a link-specific type and name.
 */
#pragma once

#include <cstdint>

#include "driver/kivd_event.h"
#include "driver/kivd_operation_statistics.h"
#include "driver/kivd_responder_statistics.h"
#include "driver/kivd_runner.h"
#include "driver/kivd_worker.h"

namespace _kiv::driver::link {

// The operation-level event: its reason, 0 unless set.
class KivdLinkEvent : public ::_kiv::driver::KivdEvent {
public:
    KivdLinkEvent() = default;
    ~KivdLinkEvent() override = default;

    void setValues(uint16_t reason) { reason_ = reason; }
    uint16_t getReason() const { return reason_; }

private:
    uint16_t reason_ = 0;
};

// Each callback is pure, so a listener must define all three, even those it ignores.
class KivdLinkEventListener : public ::_kiv::driver::KivdEventListener {
public:
    ~KivdLinkEventListener() override = default;
    virtual void onBegin(KivdLinkEvent& event) = 0;
    virtual void onCompleted(KivdLinkEvent& event) = 0;
    virtual void onFailed(KivdLinkEvent& event) = 0;
};

// The client half's counts.
class KivdLinkResponderStatistics
    : public ::_kiv::driver::KivdOperationStatistics<::_kiv::driver::KivdResponderStatistics, false> {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::link::KivdLinkResponderStatistics";
};

// The state of one module thread of either half.
class KivdLinkModuleState : public ::_kiv::driver::KivdWorkerModuleState {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::link::KivdLinkModuleState";
};

}  // namespace _kiv::driver::link
