#include "runtime/util/kivu_thread_manager.h"

#include <unistd.h>

#include <chrono>
#include <exception>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"

namespace _kiv::util {

namespace lr = ::luzo::_rt;

KivuThreadManager::~KivuThreadManager() {
    _requestStop();
    _join(true);
    std::lock_guard<std::mutex> guard(lock_);
    thread_.reset();
    stop_ = false;
    joining_ = false;
    joined_ = false;
}

void KivuThreadManager::start(lr::LuzoRunnable* runnable, const std::string& name) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "start (%p, %s) ...", static_cast<void*>(this), name.c_str());
    _setup(runnable, name);
    lr::LuzoThread* thread;
    {
        std::lock_guard<std::mutex> guard(lock_);
        thread = thread_.get();
    }
    thread->start();
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "start done (%p, %s).", static_cast<void*>(this), name.c_str());
}

void KivuThreadManager::_setup(lr::LuzoRunnable* runnable, const std::string& name) {
    if (runnable == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    std::lock_guard<std::mutex> guard(lock_);
    if (thread_) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    thread_.reset(lr::LuzoThread::createInstance(runnable, name));
    name_ = name;
}

void KivuThreadManager::_requestStop() {
    std::lock_guard<std::mutex> guard(lock_);
    if (thread_ && !joined_) {
        stop_ = true;
    }
}

std::string KivuThreadManager::_name() const {
    std::lock_guard<std::mutex> guard(lock_);
    return name_;
}

void KivuThreadManager::stop() {
    const std::string name = _name();
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "stop (%p, %s) ...", static_cast<void*>(this), name.c_str());
    _requestStop();
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "stop done (%p, %s).", static_cast<void*>(this), name.c_str());
}

void KivuThreadManager::join() {
    const std::string name = _name();
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "join (%p, %s) ...", static_cast<void*>(this), name.c_str());
    _join(false);
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "join done (%p, %s).", static_cast<void*>(this), name.c_str());
}

void KivuThreadManager::teardown() {
    const std::string name = _name();
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "teardown (%p, %s) ...", static_cast<void*>(this), name.c_str());
    _requestStop();
    _join(false);
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "teardown done (%p, %s).", static_cast<void*>(this), name.c_str());
}

bool KivuThreadManager::_try_join() {
    std::unique_lock<std::mutex> guard(lock_);
    while (thread_) {
        if (joined_) {
            break;
        }
        if (_is_myself()) {
            break;
        }
        if (joining_) {
            joinedSignal_.wait_for(guard, std::chrono::nanoseconds(16000000));
            continue;
        }
        joining_ = true;
        return true;
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "try_join no join (%p, %d, %d, %s)", static_cast<void*>(this),
                  joining_ ? 1 : 0, joined_ ? 1 : 0, name_.c_str());
    return false;
}

void KivuThreadManager::_join(bool warnHangUp) {
    if (!_try_join()) {
        return;
    }
    // Only the winner of _try_join gets here, and nothing else touches the thread object until
    // _on_joined, so it is read outside the lock.
    lr::LuzoThread* thread = thread_.get();
    if (warnHangUp) {
        _LUZOLogWarn(CLAZZ, 0, __LINE__,
                     "Unexpected hang up might happen on a process during a thread joining (pid=%d, thread=%s).",
                     static_cast<int>(getpid()), thread->getName().c_str());
    }
    try {
        thread->join();
    } catch (const lr::LuzoException& e) {
        _LUZOLogWarn(CLAZZ, 0, __LINE__, "Joining a thread of %s was failed. %s", _name().c_str(), e.what());
    } catch (const std::exception& e) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Unexpected std::exception was caught.%s", e.what());
    } catch (...) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Unexpected something as exception was caught.");
    }
    _on_joined();
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "join joined (%p, %s).", static_cast<void*>(this), _name().c_str());
}

void KivuThreadManager::_on_joined() {
    std::lock_guard<std::mutex> guard(lock_);
    joining_ = false;
    joined_ = true;
    joinedSignal_.notify_all();
}

bool KivuThreadManager::_is_myself() const {
    try {
        if (thread_.get() == lr::LuzoThread::getCurrentThread()) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "_is_myself skipped [myself] (%p).", static_cast<const void*>(this));
            return true;
        }
        return false;
    } catch (const lr::LuzoException& e) {
        if (LUZOLogGetLevel() > LUZO_LOG_LEVEL_DEBUG) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "%s", e.getMessages().c_str());
        } else {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "%s", e.what());
        }
    } catch (const std::exception& e) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Unexpected std::exception was caught.%s", e.what());
    } catch (...) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Unexpected something as exception was caught.");
    }
    _LUZOLogWarn(CLAZZ, 0, __LINE__, "Checking if a caller to join is myself was failed (pid=%d, thread=%s).",
                 static_cast<int>(getpid()), thread_ ? thread_->getName().c_str() : name_.c_str());
    return false;
}

}  // namespace _kiv::util
