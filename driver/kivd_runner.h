#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "driver/kivd_wakeup.h"
#include "foundation/rt/luzo_thread.h"
#include "runtime/util/kivu_thread_manager.h"

namespace luzo::_rt {
class LuzoException;
}  // namespace luzo::_rt

namespace _kiv::driver {

class KivdManager;

// The state of one module, read by the module, the other modules and the manager: changes are
// checked under the lock, reads (many per file) take none.
class KivdModuleState {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::KivdModuleState";

    enum MODULE_STATE : int32_t { WAITING = 0, PERFORMING = 1, PAUSED = 2, FINISHED = 3 };

    bool isWaiting() const { return _getState() == WAITING; }
    bool isPerforming() const { return _getState() == PERFORMING; }
    bool isPaused() const { return _getState() == PAUSED; }
    bool isFinished() const { return _getState() == FINISHED; }
    MODULE_STATE _getState() const { return state_.load(std::memory_order_acquire); }
    // KivdException (reason 0), the state unchanged, for a change the module cannot make:
    // back to waiting ever, performing once finished, paused when paused or finished, finished
    // from waiting or paused.
    void notifyState(MODULE_STATE state);

private:
    std::mutex mutex_;
    std::atomic<MODULE_STATE> state_ {WAITING};
};

// The base of every driver module: its one named thread, its running and finished flags, the
// manager it reports to, and the turn of a failure inside it into an abort of the operation.
// The thread body and the pacing every module keeps are here too (_runBody).
class KivdRunner : public ::luzo::_rt::LuzoRunnable {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::KivdRunner";

    // Module statuses, the result of perform().
    static constexpr uint8_t STATUS_DONE_ = 0;
    static constexpr uint8_t STATUS_PAUSED_ = 2;
    // A step that found nothing to do, in every module: the loop backs off instead of repeating at
    // once, since a thread spinning while a peer holds a list open burns a processor per session.
    static constexpr uint8_t STATUS_IDLE_ = 17;
    static constexpr uint8_t STATUS_NOT_LOADED_ = 126;
    static constexpr uint8_t STATUS_FINISHED_ = 127;
    static constexpr uint8_t STATUS_ABORTED_ = 254;

    static constexpr long long FIRST_IDLE_SLEEP_ = 1000;
    static constexpr long long MAXIMUM_IDLE_SLEEP_ = 2000;

    KivdRunner() = default;
    KivdRunner(const KivdRunner&) = delete;
    KivdRunner& operator=(const KivdRunner&) = delete;
    ~KivdRunner() override;

    virtual void start() = 0;
    virtual uint8_t perform() = 0;

    void stop() {
        thread_.stop();
        wakeup_.ring();
    }
    bool isStop() const { return thread_.isStop(); }
    void join() { thread_.join(); }
    void notifyRunning() {
        running_ = true;
        finished_ = false;
    }
    void notifyFinished() {
        running_ = false;
        finished_ = true;
    }
    bool isRunning() const { return running_; }
    bool isFinished() const { return finished_; }
    // Rung by whoever hands this module work, so an idle module wakes before its pause ends.
    KivdWakeup& getWakeup() { return wakeup_; }

    // True once the manager recorded a reason or was asked to abort; false without a manager.
    static bool hasAbort(const KivdManager* manager);

protected:
    void _setManager(KivdManager* manager) { manager_ = manager; }
    KivdManager* _getManager() const { return manager_; }
    KivdManager* _checkManager() const;
    void _start(::luzo::_rt::LuzoRunnable* runnable, const std::string& name) { thread_.start(runnable, name); }
    bool _hasAbort() const { return hasAbort(manager_); }
    // The reason chosen by the exception's exact type; false, asking nothing, for a driver
    // exception raised only because the operation is failing already.
    bool _handleAbort(const ::luzo::_rt::LuzoException& exception);
    bool _handleAbort(unsigned short reason);
    // The same, answering false (and logging) instead of raising.
    bool _handleAbortNoExceptionThrown(const ::luzo::_rt::LuzoException& exception) noexcept;
    bool _handleAbortNoExceptionThrown(unsigned short reason) noexcept;
    // The thread body every module's run() is: perform() until it finishes, a stop is asked or
    // it fails, idling 1000 µs after work and then twice as long while it stays idle, up to
    // the cap; a ring of the module's wakeup ends an idle pause early.
    void _runBody(const char* component, long long maximumIdleSleep = MAXIMUM_IDLE_SLEEP_) noexcept;

    static unsigned short _reasonOf(const ::luzo::_rt::LuzoException& exception, bool& abort);

private:
    void _logCaught(const ::luzo::_rt::LuzoException& exception) const noexcept;

    std::atomic<bool> running_ {false};
    std::atomic<bool> finished_ {false};
    ::_kiv::util::KivuThreadManager thread_;
    KivdManager* manager_ = nullptr;
    KivdWakeup wakeup_;
};

}  // namespace _kiv::driver
