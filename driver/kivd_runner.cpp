/*
 * Runs a driver module's steps in a loop and turns whatever a step throws into an abort request to
 * the manager. The loop goes straight on after work, waits on the module's wakeup after an idle
 * step, and ends on a stop, a final status or a failure. A caught exception is first mapped to a
 * reason, which is then handed to the manager. Module states are kept apart from this: one lock
 * makes the check and the store of a change a single step.
 */
#include "driver/kivd_runner.h"

#include <algorithm>
#include <exception>
#include <string>
#include <typeinfo>

#include "driver/kivd_manager.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/luzo_wake_batch.h"
#include "foundation/rt/reasons.h"
#include "protocol/messages/kivp_exception.h"
#include "protocol/session/records/kivd_exception.h"
#include "runtime/log/kiv_log.h"
#include "transport/kivt_clock.h"

namespace _kiv::driver {

namespace lr = ::luzo::_rt;

namespace {

constexpr unsigned short REASON_INTERNAL_ERROR = ::_kiv::reason::INTERNAL_ERROR;

// Chained messages at INFO above DEBUG, else the full text at DEBUG, after the prefix.
void logCaught(const char* component, int line, const std::string& prefix, const lr::LuzoException& e) {
    if (KIVLogGetLevel() > 2) {
        _LUZOLogInfo(component, 0, line, "%s%s", prefix.c_str(), e.getMessages().c_str());
    } else {
        _LUZOLogDebug(component, 0, line, "%s%s", prefix.c_str(), e.what());
    }
}

}  // namespace

// WAITING is only the initial state, so it is refused before the lock is even taken.
void KivdModuleState::notifyState(MODULE_STATE state) {
    if (state == WAITING) {
        throw KivdException(CLAZZ, __LINE__, 0);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Relaxed is enough, since every store happens under this mutex and the lock already orders
    // the load after the last change.
    const MODULE_STATE now = state_.load(std::memory_order_relaxed);
    // Repeating PERFORMING or FINISHED is accepted, repeating PAUSED is not. A paused module has
    // to go back to PERFORMING before it can finish.
    const bool refused = (state == PERFORMING && now == FINISHED) ||
                         (state == PAUSED && (now == PAUSED || now == FINISHED)) ||
                         (state == FINISHED && (now == WAITING || now == PAUSED));
    if (refused) {
        throw KivdException(CLAZZ, __LINE__, 0);
    }
    // Pairs with the acquire load in _getState: a reader that sees the new state also sees what
    // was written before it was announced.
    state_.store(state, std::memory_order_release);
}

KivdRunner::~KivdRunner() {
    thread_.teardown();
    running_ = false;
    finished_ = false;
    manager_ = nullptr;
}

bool KivdRunner::hasAbort(const KivdManager* manager) {
    if (manager == nullptr) {
        return false;
    }
    return manager->getReason() != 0 || manager->getReasonAborting() != 0;
}

KivdManager* KivdRunner::_checkManager() const {
    if (manager_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return manager_;
}

// Only a driver exception with reason 0 that was thrown by another reason clears abort, and the
// returned 0 then means nothing. A nonzero reason wins before that question is asked.
unsigned short KivdRunner::_reasonOf(const lr::LuzoException& exception, bool& abort) {
    abort = true;
    // The exact type decides: a subclass of either exception is an internal error.
    if (typeid(exception) == typeid(KivdException)) {
        const auto& e = static_cast<const KivdException&>(exception);
        if (e.getReason() != 0) {
            return e.getReason();
        }
        if (e.isThrownByAnotherReason()) {
            abort = false;
            return 0;
        }
        return REASON_INTERNAL_ERROR;
    }
    if (typeid(exception) == typeid(::_kiv::proto::KivpException)) {
        const auto& e = static_cast<const ::_kiv::proto::KivpException&>(exception);
        return e.getReason() != 0 ? e.getReason() : REASON_INTERNAL_ERROR;
    }
    return REASON_INTERNAL_ERROR;
}

// False has two meanings: no abort was wanted, or the manager did not apply it. Without a manager
// _checkManager throws.
bool KivdRunner::_handleAbort(const lr::LuzoException& exception) {
    bool abort = false;
    const unsigned short reason = _reasonOf(exception, abort);
    if (!abort) {
        return false;
    }
    return _checkManager()->abort(reason);
}

bool KivdRunner::_handleAbort(unsigned short reason) { return _checkManager()->abort(reason); }

// An exception leaving a noexcept function would end the process, so even a missing manager is
// caught here and answered with false.
bool KivdRunner::_handleAbortNoExceptionThrown(const lr::LuzoException& exception) noexcept {
    try {
        return _handleAbort(exception);
    } catch (const lr::LuzoException& e) {
        logCaught(CLAZZ, __LINE__, "", e);
    } catch (const std::exception& e) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Unexpected std::exception was caught.%s", e.what());
    } catch (...) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Unexpected something as exception was caught.");
    }
    return false;
}

bool KivdRunner::_handleAbortNoExceptionThrown(unsigned short reason) noexcept {
    try {
        return _handleAbort(reason);
    } catch (const lr::LuzoException& e) {
        logCaught(CLAZZ, __LINE__, "", e);
    } catch (const std::exception& e) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Unexpected std::exception was caught.%s", e.what());
    } catch (...) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Unexpected something as exception was caught.");
    }
    return false;
}

void KivdRunner::_runBody(const char* component, long long maximumIdleSleep) noexcept {
    _LUZOLogDebug(component, 0, __LINE__, "run ...");
    notifyRunning();
    // A module that hands its neighbours entries in a row wakes each once per burst: before it
    // idles or waits, or after a few wake-ups held.
    const ::luzo::_rt::LuzoWakeBatch::Scope batch;
    // Starting as if work had just been done gives the first idle step the short pause.
    uint8_t previous = STATUS_DONE_;
    long long pause = 0;
    while (!isStop()) {
        uint8_t status = STATUS_DONE_;
        // Taken before perform(), so a ring that comes while the step finds nothing is newer than
        // this value and ends the wait at once. Taken afterwards, that ring would go unnoticed for
        // the whole pause.
        const uint64_t seen = wakeup_.seen();
        try {
            status = perform();
        } catch (const lr::LuzoException& e) {
            // When the abort was not applied, the warning is left out if the manager already has
            // one: the failure then belongs to an operation that is ending anyway.
            if (_handleAbortNoExceptionThrown(e)) {
                logCaught(component, __LINE__, std::string(component) + ",  ", e);
            } else if (!_hasAbort()) {
                _LUZOLogWarn(component, 0, __LINE__,
                             "Performing abort was not applied, but evaluation of being aborted is no : %s, %s",
                             component, e.what());
            }
            break;
        } catch (const std::exception& e) {
            // Nothing leaves the thread: a foreign failure is an internal error of the operation.
            _LUZOLogUnexpected(component, 0, __LINE__, "Unexpected std::exception was caught.%s", e.what());
            _handleAbortNoExceptionThrown(REASON_INTERNAL_ERROR);
            break;
        } catch (...) {
            _LUZOLogUnexpected(component, 0, __LINE__, "Unexpected something as exception was caught.");
            _handleAbortNoExceptionThrown(REASON_INTERNAL_ERROR);
            break;
        }
        // Takes in 127, 254 and every other value from 127 up. STATUS_NOT_LOADED_ (126) lies just
        // below and counts as idle.
        if (status >= STATUS_FINISHED_) {
            break;
        }
        if (status == STATUS_DONE_) {
            previous = STATUS_DONE_;
            continue;
        }
        // With a cap of 2000 the pauses run 1000, 2000, 2000. The cap applies from the second idle
        // step on, not to the first pause.
        pause = previous == STATUS_DONE_ ? FIRST_IDLE_SLEEP_ : std::min(pause * 2, maximumIdleSleep);
        previous = status;
        wakeup_.waitSince(seen, pause, ::_kiv::transport::KivtTimeSource::current());
    }
    // Every way out of the loop leads here, so isFinished() also holds after a stop or an abort
    // and says nothing about success.
    notifyFinished();
    _LUZOLogDebug(component, 0, __LINE__, "run done.");
}

}  // namespace _kiv::driver
