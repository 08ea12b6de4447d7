#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace luzo::_rt {

class LuzoUserSecurityContext;

namespace _thread {
class LuzoThreadImpl;
}

class LuzoRunnable {
public:
    virtual ~LuzoRunnable() = default;
    virtual void run() = 0;
};

// Thread groups do not exist in this system; the type only keeps the factory forms.
class LuzoThreadGroup;

// Runs a runnable (or its own run) on a platform thread. Not locked: one controlling thread
// creates, starts, joins and deletes it. A started thread is joined before it is deleted.
class LuzoThread : public LuzoRunnable {
public:
    static LuzoThread* createInstance(LuzoRunnable* runnable);
    static LuzoThread* createInstance(LuzoRunnable* runnable, const std::string& name);
    static LuzoThread* createInstance(LuzoThreadGroup* group, LuzoRunnable* runnable);
    static LuzoThread* createInstance(LuzoThreadGroup* group, LuzoRunnable* runnable, const std::string& name);

    // The calling thread's object; a placeholder for threads this library did not start.
    static LuzoThread* getCurrentThread();

    LuzoThread(const LuzoThread&) = delete;
    LuzoThread& operator=(const LuzoThread&) = delete;
    ~LuzoThread() override;

    void run() override;
    virtual void applyUserSecurityContext(const LuzoUserSecurityContext& context);
    virtual void revertUserSecurityContext();
    virtual bool hasUserSecurityContextApplied() const;
    virtual const LuzoUserSecurityContext& getUserSecurityContextApplied();
    virtual LuzoUserSecurityContext& getUserSecurityContextAppliedToUpdate();
    // The platform thread identity; 0 until the started thread has begun to run.
    virtual unsigned long long getId() const;
    virtual const std::string& getName() const;
    virtual void setName(const std::string& name);
    virtual void join();
    virtual void join(int millis);
    virtual void join(int millis, int nanos);
    virtual void start();
    virtual void interrupt();
    virtual bool isInterrupted();

protected:
    LuzoThread(LuzoThreadGroup* group, LuzoRunnable* runnable, const std::string& name);
    void _checkThreadImpl() const;

private:
    static constexpr const char* CLAZZ = "luzo::_rt::LuzoThread";

    std::string name_;
    LuzoRunnable* runnable_ = nullptr;
    [[maybe_unused]] LuzoThreadGroup* group_ = nullptr;  // kept for the group a thread was made in
    std::unique_ptr<_thread::LuzoThreadImpl> impl_;
};

namespace _thread {

class LuzoThreadImpl {
public:
    static LuzoThreadImpl* createInstance();
    static LuzoThread* getCurrentThread();

    LuzoThreadImpl(const LuzoThreadImpl&) = delete;
    LuzoThreadImpl& operator=(const LuzoThreadImpl&) = delete;
    virtual ~LuzoThreadImpl();

    virtual void applyUserSecurityContext(const LuzoUserSecurityContext& context, bool pseudo) = 0;
    virtual void revertUserSecurityContext() = 0;
    virtual bool hasUserSecurityContextApplied() const;
    virtual const LuzoUserSecurityContext& getUserSecurityContextApplied();
    virtual LuzoUserSecurityContext& getUserSecurityContextAppliedToUpdate();
    virtual unsigned long long getId() const;
    // Waits without limit; the arguments are accepted and ignored.
    virtual void join(int millis, int nanos);
    virtual void start(LuzoThread* thread);

    // Called while the thread object goes: joins a platform thread that was left running (or lets
    // it go when the object is deleted on that very thread).
    void _release();

protected:
    LuzoThreadImpl() = default;

    virtual void _beforeRun() = 0;
    virtual void _afterRun() = 0;
    virtual void _setId(unsigned long long id);
    virtual void _setUserSecurityContext(LuzoUserSecurityContext* context);
    virtual LuzoUserSecurityContext* _getUserSecurityContext();
    virtual void _deleteUserSecurityContext();
    virtual LuzoThread* _getInitiatorThread();
    virtual LuzoThread* _getCurrentThread();

private:
    static constexpr const char* CLAZZ = "luzo::_rt::_thread::LuzoThreadImpl";

    void _run();
    // The platform thread when it was started and not yet joined or let go.
    std::thread* _started();

    std::atomic<unsigned long long> id_{0};
    LuzoThread* target_ = nullptr;
    // A session may join a channel's thread while the thread that accepted the channel starts it.
    std::mutex threadMutex_;
    std::unique_ptr<std::thread> thread_;
    LuzoThread* currentThread_ = nullptr;
    LuzoThread* initiatorThread_ = nullptr;
    std::unique_ptr<LuzoUserSecurityContext> appliedContext_;
};

// Stands for a thread that this library did not start (the main thread, C-library threads).
class LuzoPseudoThread : public LuzoThread {
public:
    LuzoPseudoThread();
    ~LuzoPseudoThread() override;

    void run() override;
    void join() override;
    void join(int millis) override;
    void join(int millis, int nanos) override;
    void start() override;
    unsigned long long getId() const override;

private:
    static constexpr const char* CLAZZ = "luzo::_rt::_thread::LuzoPseudoThread";
};

namespace posix {

class LuzoPosixThreadImpl : public LuzoThreadImpl {
public:
    LuzoPosixThreadImpl() = default;
    ~LuzoPosixThreadImpl() override;

    // A process changes its identity as a whole (LuzoUserSecurityContext::applyToProcess), so
    // these do nothing here.
    void applyUserSecurityContext(const LuzoUserSecurityContext& context, bool pseudo) override;
    void revertUserSecurityContext() override;

protected:
    void _beforeRun() override;
    void _afterRun() override;

private:
    static constexpr const char* CLAZZ = "luzo::_rt::_thread::posix::LuzoPosixThreadImpl";
};

}  // namespace posix
}  // namespace _thread
}  // namespace luzo::_rt
