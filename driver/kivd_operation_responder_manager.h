#pragma once

#include <cstdint>

#include "driver/_session/kivd_session_adapter.h"
#include "driver/kivd_worker.h"
#include "driver/kivd_runner.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/reasons.h"

namespace _kiv::driver {

// The end of a single-operation client half, the same for every such operation: the module
// states it watches, module finishing, the FIN bookkeeping, the first finishing notice and the
// abort hooks toward its session adapter. `Base` is the operation's manager base; the operation
// gives the listener calls.
template <class Base>
class KivdOperationResponderManager : public Base {
public:
    ~KivdOperationResponderManager() override = default;

    void setFileResponderState(KivdModuleState* state) { kivdSetOnce(responderState_, state, _clazz(), __LINE__); }
    void setFileMonitorState(KivdModuleState* state) { kivdSetOnce(monitorState_, state, _clazz(), __LINE__); }
    void setSourceSupplierState(KivdModuleState* state) { kivdSetOnce(supplierState_, state, _clazz(), __LINE__); }

    void notifyFinReceived() override {
        _LUZOLogDebug(_clazz(), 0, __LINE__, "notify_fin_received ...");
        Base::notifyFinReceived();
        _finishIfBothFins();
    }
    void notifyFinSent() override {
        _LUZOLogDebug(_clazz(), 0, __LINE__, "notify_fin_sent ...");
        Base::notifyFinSent();
        _finishIfBothFins();
    }
    void notifyCompleted() override {
        _LUZOLogDebug(_clazz(), 0, __LINE__, "notify_completed ...");
        if (this->_acquireToNotifyFinishing()) {
            _raiseCompleted();
        }
    }
    void notifyFailure(unsigned short reason) override {
        _session::KivdResponderSessionAdapter* adapter = _checkResponderAdapter();
        if (!this->_acquireToNotifyFinishing()) {
            return;
        }
        if (reason != 0) {
            this->_setReasonNotified(reason);
        }
        _raiseFailed(reason);
        if (reason != 0) {
            adapter->noFurtherRequests();
        }
    }
    void onModuleFinished(unsigned char module, unsigned char status, KivdModuleState& state) override {
        auto& moduleState = static_cast<KivdWorkerModuleState&>(state);
        if (!this->supportsOperationModuleControl()) {
            moduleState.finish();
            return;
        }
        _LUZOLogDebug(_clazz(), 0, __LINE__, "on_module_finished responder mod_num=%u", static_cast<unsigned>(module));
        if (status == KivdRunner::STATUS_FINISHED_) {
            this->notifyModuleFinishedNormally(module);
        }
        moduleState.finish();
        if (responderState_ == nullptr || monitorState_ == nullptr) {
            throw ::luzo::_rt::LuzoIllegalStateException(_clazz(), __LINE__);
        }
        if (responderState_->isFinished() && monitorState_->isFinished() &&
            (supplierState_ == nullptr || supplierState_->isFinished())) {
            _checkResponderAdapter()->noFurtherRequests();
            _LUZOLogDebug(_clazz(), 0, __LINE__, "on_module_finished no_further_requests.");
        }
    }
    // Without module control: closes the adapter once the file responder and monitor are done.
    void notifyModuleFinished() {
        if (responderState_ != nullptr && responderState_->isFinished() && monitorState_ != nullptr &&
            monitorState_->isFinished()) {
            _checkResponderAdapter()->noFurtherRequests();
        }
    }

protected:
    void _setResponderAdapter(_session::KivdResponderSessionAdapter* adapter) {
        kivdSetOnce(responderAdapter_, adapter, _clazz(), __LINE__);
        this->_bind(adapter);
    }
    _session::KivdResponderSessionAdapter* _checkResponderAdapter() const {
        if (responderAdapter_ == nullptr) {
            throw ::luzo::_rt::LuzoIllegalStateException(_clazz(), __LINE__);
        }
        return responderAdapter_;
    }
    bool _abortRequestReset(unsigned short reason) override { return _checkResponderAdapter()->requestReset(reason); }
    void _onAbortCompleted() override { _checkResponderAdapter()->abortRequests(); }
    void _onAbortSet() override { _checkResponderAdapter()->abortRequests(); }

    virtual const char* _clazz() const = 0;
    virtual void _raiseCompleted() = 0;
    virtual void _raiseFailed(unsigned short reason) = 0;

private:
    void _finishIfBothFins() {
        if (!this->_isFinReceived() || !this->_isFinSent()) {
            return;
        }
        if (reason::isFailure(this->getReason())) {
            notifyFailure(0);
        } else {
            notifyCompleted();
        }
    }

    _session::KivdResponderSessionAdapter* responderAdapter_ = nullptr;
    KivdModuleState* responderState_ = nullptr;
    KivdModuleState* monitorState_ = nullptr;
    KivdModuleState* supplierState_ = nullptr;
};

}  // namespace _kiv::driver
