#pragma once

#include <cstdint>
#include <string>

#include "driver/kivd_runner.h"
#include "driver/link/kivd_link_event.h"

namespace luzo::_rt {
class LuzoSecurityException;
}  // namespace luzo::_rt

namespace _kiv::driver::link {

// What every module thread of both halves shares: its named thread, the loop with its pacing
// and failure handling, and the work step wrapper (not loaded, abort, pause, security failure)
// around the module's own step.
class KivdLinkWorker : public ::_kiv::driver::KivdRunner {
public:
    static constexpr unsigned short REASON_FILE_ACCESS_DENIED_ = 0xA003;
    static constexpr unsigned short REASON_SETUP_FAILURE_ = 0xBFFB;

    KivdLinkWorker(uint8_t module, const char* clazz, const char* threadName)
        : module_(module), clazz_(clazz), threadName_(threadName) {}
    ~KivdLinkWorker() override;

    // A thread that cannot be started aborts the operation with 0xBFFB.
    void start() override;
    void run() override { _runBody(clazz_); }
    uint8_t perform() override;
    KivdLinkModuleState& getState() { return state_; }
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
    KivdLinkModuleState state_;
};

// Set-once binding of a collaborator: null is a LuzoNullPointerException, a second binding a
// LuzoIllegalStateException.
template <class T>
void kivdLinkSetOnce(T*& slot, T* value, const char* clazz, int line);

}  // namespace _kiv::driver::link

#include "foundation/rt/exceptions.h"

template <class T>
void _kiv::driver::link::kivdLinkSetOnce(T*& slot, T* value, const char* clazz, int line) {
    if (value == nullptr) {
        throw ::luzo::_rt::LuzoNullPointerException(clazz, line);
    }
    if (slot != nullptr) {
        throw ::luzo::_rt::LuzoIllegalStateException(clazz, line);
    }
    slot = value;
}
