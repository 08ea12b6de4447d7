#pragma once

#include <cstdint>

#include "driver/kivd_runner.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/reasons.h"

namespace _kiv::driver {

class KivdManager;

// A module state that can be finished from any state: an aborted module may end before its
// first step or while paused.
class KivdWorkerModuleState : public KivdModuleState {
public:
    virtual ~KivdWorkerModuleState() = default;

    void finish() {
        if (isWaiting() || isPaused()) {
            notifyState(PERFORMING);
        }
        notifyState(FINISHED);
    }
};

// What the module threads of the single-operation drivers share: their named thread, the loop
// with its pacing and failure handling, and the work step wrapper (not loaded, abort, pause,
// security failure) around the module's own step.
class KivdWorker : public KivdRunner {
public:
    static constexpr unsigned short REASON_FILE_ACCESS_DENIED_ = ::_kiv::reason::FILE_ACCESS_DENIED;
    static constexpr unsigned short REASON_SETUP_FAILURE_ = ::_kiv::reason::SETUP_FAILURE;

    KivdWorker(uint8_t module, const char* clazz, const char* threadName,
               long long maximumIdleSleep = MAXIMUM_IDLE_SLEEP_)
        : module_(module), clazz_(clazz), threadName_(threadName), maximumIdleSleep_(maximumIdleSleep) {}
    ~KivdWorker() override;

    // A thread that cannot be started aborts the operation with 0xBFFB.
    void start() override;
    void run() override { _runBody(clazz_, maximumIdleSleep_); }
    uint8_t perform() override;
    uint8_t getModuleNumber() const { return module_; }

protected:
    virtual KivdModuleState& _moduleState() = 0;
    virtual uint8_t _step() = 0;
    // The module ends because the operation is aborting; gives the step result.
    virtual uint8_t _onAborted() = 0;
    virtual void _onFirstStep() {}
    // Whether the module ends its work because of the manager's reason or abort.
    virtual bool _isAborting() const { return _hasAbort(); }
    // The INFO line after a security failure started the abort.
    virtual void _logSecurityFailure(const ::luzo::_rt::LuzoSecurityException& exception);
    const char* _clazz() const { return clazz_; }

private:
    const uint8_t module_;
    const char* const clazz_;
    const char* const threadName_;
    const long long maximumIdleSleep_;
};

// A worker that keeps its own module state.
template <class State = KivdWorkerModuleState>
class KivdStateWorker : public KivdWorker {
public:
    using KivdWorker::KivdWorker;

    State& getState() { return state_; }

protected:
    KivdModuleState& _moduleState() override { return state_; }

private:
    State state_;
};

// How often and how long a notice of the session waits for the client half to be loaded.
constexpr int KIVD_LOAD_WAIT_CHECKS = 30;
constexpr long long KIVD_LOAD_WAIT_MICROSECONDS = 100000;

// Waits, through the runtime's time source, until the manager is loaded or the checks are used up;
// not at all once the operation is aborting or its half unloading, since no load follows.
void kivdWaitForLoaded(const KivdManager& manager);

// Set-once binding of a collaborator: null is a LuzoNullPointerException, a second binding a
// LuzoIllegalStateException.
template <class T>
void kivdSetOnce(T*& slot, T* value, const char* clazz, int line) {
    if (value == nullptr) {
        throw ::luzo::_rt::LuzoNullPointerException(clazz, line);
    }
    if (slot != nullptr) {
        throw ::luzo::_rt::LuzoIllegalStateException(clazz, line);
    }
    slot = value;
}

// A bound collaborator; LuzoIllegalStateException while none is bound.
template <class T>
T* kivdBound(T* slot, const char* clazz, int line) {
    if (slot == nullptr) {
        throw ::luzo::_rt::LuzoIllegalStateException(clazz, line);
    }
    return slot;
}

}  // namespace _kiv::driver
