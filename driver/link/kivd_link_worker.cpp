#include "driver/link/kivd_link_worker.h"

#include "driver/kivd_manager.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "runtime/log/kiv_log.h"

namespace _kiv::driver::link {

namespace lr = ::luzo::_rt;

KivdLinkWorker::~KivdLinkWorker() = default;

void KivdLinkWorker::start() {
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

void KivdLinkWorker::_logSecurityFailure(const lr::LuzoSecurityException& exception) {
    _LUZOLogInfo(clazz_, 0, __LINE__, "%s", exception.getMessages().c_str());
}

uint8_t KivdLinkWorker::perform() {
    ::_kiv::driver::KivdManager* manager = _checkManager();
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

}  // namespace _kiv::driver::link
