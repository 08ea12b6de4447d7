#pragma once

#include <cstdint>
#include <string>

#include "driver/kivd_runner.h"

namespace luzo::_rt {
class LuzoSecurityException;
}  // namespace luzo::_rt

namespace _kiv::driver {

class KivdManager;

// The state of one module thread of a single-operation driver half.
class KivdOperationModuleState : public KivdModuleState {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::KivdOperationModuleState";

    // Finished from any state: an aborted module may end before its first step or while paused.
    void finish() {
        if (isWaiting() || isPaused()) {
            notifyState(PERFORMING);
        }
        notifyState(FINISHED);
    }
};

// What every module thread of the single-operation drivers shares: its named thread, the loop
// with its pacing and failure handling, and the work step wrapper (not loaded, abort, pause,
// security failure) around the module's own step.
class KivdOperationWorker : public KivdRunner {
public:
    static constexpr unsigned short REASON_FILE_ACCESS_DENIED_ = 0xA003;
    static constexpr unsigned short REASON_SETUP_FAILURE_ = 0xBFFB;

    KivdOperationWorker(uint8_t module, const char* clazz, const char* threadName)
        : module_(module), clazz_(clazz), threadName_(threadName) {}
    ~KivdOperationWorker() override;

    // A thread that cannot be started aborts the operation with 0xBFFB.
    void start() override;
    void run() override { _runBody(clazz_); }
    uint8_t perform() override;
    KivdOperationModuleState& getState() { return state_; }
    uint8_t getModuleNumber() const { return module_; }

protected:
    virtual uint8_t _step() = 0;
    // The module ends because the operation is aborting; gives the step result.
    virtual uint8_t _onAborted() = 0;
    virtual void _onFirstStep() {}
    // The INFO line after a security failure started the abort.
    virtual void _logSecurityFailure(const ::luzo::_rt::LuzoSecurityException& exception);
    const char* _clazz() const { return clazz_; }

private:
    const uint8_t module_;
    const char* const clazz_;
    const char* const threadName_;
    KivdOperationModuleState state_;
};

// How often and how long a notice of the session waits for the client half to be loaded.
constexpr int KIVD_LOAD_WAIT_CHECKS = 30;
constexpr long long KIVD_LOAD_WAIT_MICROSECONDS = 100000;

// Waits, through the runtime's time source, until the manager is loaded or the checks are used up.
void kivdWaitForLoaded(const KivdManager& manager);

// Set-once binding of a collaborator: null is a LuzoNullPointerException, a second binding a
// LuzoIllegalStateException.
template <class T>
void kivdSetOnce(T*& slot, T* value, const char* clazz, int line);

}  // namespace _kiv::driver

#include "foundation/rt/exceptions.h"

template <class T>
void _kiv::driver::kivdSetOnce(T*& slot, T* value, const char* clazz, int line) {
    if (value == nullptr) {
        throw ::luzo::_rt::LuzoNullPointerException(clazz, line);
    }
    if (slot != nullptr) {
        throw ::luzo::_rt::LuzoIllegalStateException(clazz, line);
    }
    slot = value;
}
