#pragma once

#include <cstdint>

#include "driver/kivd_event.h"
#include "driver/kivd_initiator_statistics.h"
#include "driver/kivd_operation_worker.h"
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
    virtual void onBegin(KivdRenameEvent& event) = 0;
    virtual void onCompleted(KivdRenameEvent& event) = 0;
    virtual void onFailed(KivdRenameEvent& event) = 0;
};

// The state every rename module exposes to its manager.
using KivdRenameModuleState = ::_kiv::driver::KivdOperationModuleState;

// The counts of both halves; the serving side's query also copies the conversion counts.
template <class Base, bool QueryBase>
class KivdRenameStatistics : public Base {
public:
    void printToStd() override {}
    void update(uint64_t completed, uint64_t rejected, uint64_t error) {
        completed_ = completed;
        rejected_ = rejected;
        error_ = error;
    }
    uint64_t getNumberOfFilesCompleted() const { return completed_; }
    uint64_t getNumberOfFilesRejected() const { return rejected_; }
    uint64_t getNumberOfFilesError() const { return error_; }
    void query(KivdRenameStatistics& out) const {
        if constexpr (QueryBase) {
            Base::query(out);
        }
        out.update(completed_, rejected_, error_);
    }

private:
    uint64_t completed_ = 0;
    uint64_t rejected_ = 0;
    uint64_t error_ = 0;
};

class KivdRenameResponderStatistics
    : public KivdRenameStatistics<::_kiv::driver::KivdResponderStatistics, false> {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::rename::KivdRenameResponderStatistics";
};

class KivdRenameInitiatorStatistics
    : public KivdRenameStatistics<::_kiv::driver::KivdInitiatorStatistics, true> {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::rename::KivdRenameInitiatorStatistics";
};

}  // namespace _kiv::driver::rename
