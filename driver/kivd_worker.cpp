/*
 * Runs a driver module step by step on its own thread. perform checks loading, abort and pause
 * before it lets the derived module's _step run, and both a failed thread start and a denied file
 * access are turned into an abort of the operation.
 */
#include "driver/kivd_worker.h"

#include "driver/kivd_manager.h"
#include "foundation/log/luzo_log.h"
#include "runtime/log/kiv_log.h"
#include "transport/kivt_clock.h"

namespace _kiv::driver {

namespace lr = ::luzo::_rt;

KivdWorker::~KivdWorker() = default;

void KivdWorker::start() {
    try {
        _start(this, threadName_);
    } catch (const lr::LuzoException& e) {
        if (KIVLogGetLevel() > 2) {
            _LUZOLogInfo(clazz_, 0, __LINE__, "%s", e.getMessages().c_str());
        } else {
            _LUZOLogDebug(clazz_, 0, __LINE__, "%s", e.what());
        }
        // No thread will reach the end of the run body, so the abort and the finished notice are
        // issued on the caller's thread.
        _handleAbortNoExceptionThrown(REASON_SETUP_FAILURE_);
        notifyFinished();
    }
}

void KivdWorker::_logSecurityFailure(const lr::LuzoSecurityException& exception) {
    _LUZOLogInfo(clazz_, 0, __LINE__, "%s", exception.getMessages().c_str());
}

uint8_t KivdWorker::perform() {
    KivdManager* manager = _checkManager();
    if (!manager->isLoaded()) {
        return STATUS_NOT_LOADED_;
    }
    KivdModuleState& state = _moduleState();
    // The first-step hook comes before the abort check, so it runs even for a module that is
    // already aborting.
    if (state.isWaiting()) {
        state.notifyState(KivdModuleState::PERFORMING);
        _onFirstStep();
    }
    // Tested before the pause, so that a paused module can still end.
    if (_isAborting()) {
        return _onAborted();
    }
    if (state.isPaused()) {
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

// Gives up after 30 sleeps of 100000 microseconds, about 3 seconds, so returning does not prove
// that the manager is loaded.
void kivdWaitForLoaded(const KivdManager& manager) {
    // An aborted operation, or one whose half is going down, is never loaded again: waiting out
    // the checks for each queued entry held the session's finishing thread seconds per entry.
    for (int check = 0; check < KIVD_LOAD_WAIT_CHECKS && !manager.isLoaded() && !manager.isUnloading() &&
                        !KivdRunner::hasAbort(&manager);
         check++) {
        ::_kiv::transport::KivtTimeSource::current().sleep(KIVD_LOAD_WAIT_MICROSECONDS);
    }
}

}  // namespace _kiv::driver
