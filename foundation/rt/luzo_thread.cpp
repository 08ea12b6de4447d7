#include "foundation/rt/luzo_thread.h"

#include <pthread.h>

#include <new>

#include "foundation/rt/exceptions.h"
#include "foundation/security/luzo_user_security_context.h"

namespace luzo::_rt {

namespace {

// The calling platform thread's object. A placeholder made for a thread that the library did
// not start belongs to that thread and goes with it.
struct CurrentThreadSlot {
    LuzoThread* current = nullptr;
    std::unique_ptr<LuzoThread> placeholder;
};

thread_local CurrentThreadSlot tCurrentThread;

}  // namespace

LuzoThread::LuzoThread(LuzoThreadGroup* group, LuzoRunnable* runnable, const std::string& name)
    : name_(name), runnable_(runnable), group_(group) {
    try {
        impl_.reset(_thread::LuzoThreadImpl::createInstance());
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

LuzoThread::~LuzoThread() {
    if (impl_) {
        impl_->_release();
    }
}

LuzoThread* LuzoThread::createInstance(LuzoRunnable* runnable) { return createInstance(nullptr, runnable, ""); }

LuzoThread* LuzoThread::createInstance(LuzoRunnable* runnable, const std::string& name) {
    return createInstance(nullptr, runnable, name);
}

LuzoThread* LuzoThread::createInstance(LuzoThreadGroup* group, LuzoRunnable* runnable) {
    return createInstance(group, runnable, "");
}

LuzoThread* LuzoThread::createInstance(LuzoThreadGroup* group, LuzoRunnable* runnable, const std::string& name) {
    try {
        return new LuzoThread(group, runnable, name);
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

LuzoThread* LuzoThread::getCurrentThread() { return _thread::LuzoThreadImpl::getCurrentThread(); }

void LuzoThread::_checkThreadImpl() const {
    if (!impl_) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
}

void LuzoThread::run() {
    if (runnable_ != nullptr) {
        runnable_->run();
    }
}

void LuzoThread::applyUserSecurityContext(const LuzoUserSecurityContext& context) {
    _checkThreadImpl();
    const bool pseudo = dynamic_cast<_thread::LuzoPseudoThread*>(this) != nullptr;
    impl_->applyUserSecurityContext(context, pseudo);
}

void LuzoThread::revertUserSecurityContext() {
    _checkThreadImpl();
    impl_->revertUserSecurityContext();
}

bool LuzoThread::hasUserSecurityContextApplied() const {
    _checkThreadImpl();
    return impl_->hasUserSecurityContextApplied();
}

const LuzoUserSecurityContext& LuzoThread::getUserSecurityContextApplied() {
    _checkThreadImpl();
    return impl_->getUserSecurityContextApplied();
}

LuzoUserSecurityContext& LuzoThread::getUserSecurityContextAppliedToUpdate() {
    _checkThreadImpl();
    return impl_->getUserSecurityContextAppliedToUpdate();
}

unsigned long long LuzoThread::getId() const {
    _checkThreadImpl();
    return impl_->getId();
}

const std::string& LuzoThread::getName() const { return name_; }

void LuzoThread::setName(const std::string& name) { name_ = name; }

void LuzoThread::join() { join(0, 0); }

void LuzoThread::join(int millis) { join(millis, 0); }

void LuzoThread::join(int millis, int nanos) {
    _checkThreadImpl();
    impl_->join(millis, nanos);
}

void LuzoThread::start() {
    _checkThreadImpl();
    impl_->start(this);
}

void LuzoThread::interrupt() { throw LuzoRuntimeException(CLAZZ, __LINE__, "Not supported."); }

bool LuzoThread::isInterrupted() { throw LuzoRuntimeException(CLAZZ, __LINE__, "Not supported."); }

namespace _thread {

LuzoThreadImpl* LuzoThreadImpl::createInstance() { return new posix::LuzoPosixThreadImpl(); }

LuzoThread* LuzoThreadImpl::getCurrentThread() {
    CurrentThreadSlot& slot = tCurrentThread;
    if (slot.current == nullptr) {
        try {
            slot.placeholder = std::make_unique<LuzoPseudoThread>();
        } catch (const std::bad_alloc& e) {
            throw LuzoStdException(CLAZZ, __LINE__, e);
        }
        slot.current = slot.placeholder.get();
    }
    return slot.current;
}

LuzoThreadImpl::~LuzoThreadImpl() { _release(); }

void LuzoThreadImpl::_release() {
    // A thread left unjoined would end the process when its object goes; wait for it instead.
    std::thread* running = _started();
    if (running != nullptr) {
        if (running->get_id() == std::this_thread::get_id()) {
            running->detach();
        } else {
            running->join();
        }
    }
}

std::thread* LuzoThreadImpl::_started() {
    const std::lock_guard<std::mutex> lock(threadMutex_);
    return thread_ && thread_->joinable() ? thread_.get() : nullptr;
}

bool LuzoThreadImpl::hasUserSecurityContextApplied() const { return appliedContext_ != nullptr; }

const LuzoUserSecurityContext& LuzoThreadImpl::getUserSecurityContextApplied() {
    if (!appliedContext_) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return *appliedContext_;
}

LuzoUserSecurityContext& LuzoThreadImpl::getUserSecurityContextAppliedToUpdate() {
    if (!appliedContext_) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return *appliedContext_;
}

unsigned long long LuzoThreadImpl::getId() const { return id_.load(); }

void LuzoThreadImpl::join(int, int) {
    // Joined outside the lock: the lock orders the look with a start, not the waiting.
    if (std::thread* running = _started()) {
        running->join();
    }
}

void LuzoThreadImpl::start(LuzoThread* thread) {
    if (thread == nullptr) {
        throw LuzoNullPointerException(CLAZZ, __LINE__);
    }
    const std::lock_guard<std::mutex> lock(threadMutex_);
    // A second start would overwrite a running platform thread.
    if (thread_) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__, "The thread has already been started.");
    }
    target_ = thread;
    currentThread_ = thread;
    initiatorThread_ = getCurrentThread();
    try {
        thread_ = std::make_unique<std::thread>(&LuzoThreadImpl::_run, this);
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

void LuzoThreadImpl::_run() {
    if (target_ == nullptr) {
        return;
    }
    tCurrentThread.current = currentThread_;
    _beforeRun();
    target_->run();
    _afterRun();
    tCurrentThread.current = nullptr;
}

void LuzoThreadImpl::_setId(unsigned long long id) { id_.store(id); }

void LuzoThreadImpl::_setUserSecurityContext(LuzoUserSecurityContext* context) { appliedContext_.reset(context); }

LuzoUserSecurityContext* LuzoThreadImpl::_getUserSecurityContext() { return appliedContext_.get(); }

void LuzoThreadImpl::_deleteUserSecurityContext() { appliedContext_.reset(); }

LuzoThread* LuzoThreadImpl::_getInitiatorThread() { return initiatorThread_; }

LuzoThread* LuzoThreadImpl::_getCurrentThread() { return currentThread_; }

LuzoPseudoThread::LuzoPseudoThread() : LuzoThread(nullptr, nullptr, "") {}

LuzoPseudoThread::~LuzoPseudoThread() = default;

void LuzoPseudoThread::run() {}

void LuzoPseudoThread::join() { throw LuzoRuntimeException(CLAZZ, __LINE__, "A placeholder thread cannot be joined."); }

void LuzoPseudoThread::join(int) {
    throw LuzoRuntimeException(CLAZZ, __LINE__, "A placeholder thread cannot be joined.");
}

void LuzoPseudoThread::join(int, int) {
    throw LuzoRuntimeException(CLAZZ, __LINE__, "A placeholder thread cannot be joined.");
}

void LuzoPseudoThread::start() {
    throw LuzoRuntimeException(CLAZZ, __LINE__, "A placeholder thread cannot be started.");
}

unsigned long long LuzoPseudoThread::getId() const { return 0; }

namespace posix {

LuzoPosixThreadImpl::~LuzoPosixThreadImpl() = default;

void LuzoPosixThreadImpl::applyUserSecurityContext(const LuzoUserSecurityContext&, bool) {}

void LuzoPosixThreadImpl::revertUserSecurityContext() {}

void LuzoPosixThreadImpl::_beforeRun() { _setId(static_cast<unsigned long long>(::pthread_self())); }

void LuzoPosixThreadImpl::_afterRun() {}

}  // namespace posix
}  // namespace _thread
}  // namespace luzo::_rt
