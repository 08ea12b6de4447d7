#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/rt/luzo_thread.h"

namespace _kiv::util {

// Owns the one named worker thread of an engine object: start, stop flag, join and teardown.
// Every operation may be called from any thread, several at once; exactly one caller performs
// the join and the managed thread never joins itself.
class KivuThreadManager {
public:
    static constexpr const char* CLAZZ = "_kiv::util::KivuThreadManager";

    KivuThreadManager() = default;
    KivuThreadManager(const KivuThreadManager&) = delete;
    KivuThreadManager& operator=(const KivuThreadManager&) = delete;
    virtual ~KivuThreadManager();

    // At most one thread in a manager's life: a second start raises LuzoIllegalStateException.
    void start(::luzo::_rt::LuzoRunnable* runnable, const std::string& name);
    bool isStop() const { return stop_.load(); }
    void stop();
    void join();
    void teardown();

private:
    void _setup(::luzo::_rt::LuzoRunnable* runnable, const std::string& name);
    void _requestStop();
    void _join(bool warnHangUp);
    bool _try_join();
    void _on_joined();
    bool _is_myself() const;
    std::string _name() const;

    std::unique_ptr<::luzo::_rt::LuzoThread> thread_;
    std::atomic<bool> stop_{false};
    bool joining_ = false;
    bool joined_ = false;
    std::string name_;
    mutable std::mutex lock_;
    std::condition_variable joinedSignal_;
};

}  // namespace _kiv::util
