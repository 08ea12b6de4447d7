#include "driver/kivd_operation_worker.h"

#include "driver/kivd_manager.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "runtime/log/kiv_log.h"
#include "transport/kivt_clock.h"

namespace _kiv::driver {

namespace lr = ::luzo::_rt;

KivdOperationWorker::~KivdOperationWorker() = default;

void KivdOperationWorker::start() {
    try {
        _start(this, threadName_);
    } catch (const lr::LuzoException& e) {
        if (KIVLogGetLevel() > 2) {
            _LUZOLogInfo(clazz_, 0, __LINE__, "%s", e.getMessages().c_str());
        } else {
            _LUZOLogDebug(clazz_, 0, __LINE__, "%s", e.what());
        }
        _handleAbortNoExceptionThrown(REASON_SETUP_FAILURE_);
        notifyFinished();
    }
}

void KivdOperationWorker::_logSecurityFailure(const lr::LuzoSecurityException& exception) {
    _LUZOLogInfo(clazz_, 0, __LINE__, "%s", exception.getMessages().c_str());
}

uint8_t KivdOperationWorker::perform() {
    KivdManager* manager = _checkManager();
    if (!manager->isLoaded()) {
        return STATUS_NOT_LOADED_;
    }
    if (state_.isWaiting()) {
        state_.notifyState(KivdModuleState::PERFORMING);
        _onFirstStep();
    }
    if (_hasAbort()) {
        return _onAborted();
    }
    if (state_.isPaused()) {
        return STATUS_PAUSED_;
    }
    try {
        return _step();
    } catch (const lr::LuzoSecurityException& e) {
        if (manager->abort(REASON_FILE_ACCESS_DENIED_)) {
            _logSecurityFailure(e);
        }
        return STATUS_DONE_;
    }
}

void kivdWaitForLoaded(const KivdManager& manager) {
    for (int check = 0; check < KIVD_LOAD_WAIT_CHECKS && !manager.isLoaded(); check++) {
        ::_kiv::transport::KivtTimeSource::current().sleep(KIVD_LOAD_WAIT_MICROSECONDS);
    }
}

}  // namespace _kiv::driver
