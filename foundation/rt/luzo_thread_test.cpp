#include "foundation/rt/luzo_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "foundation/rt/exceptions.h"
#include "foundation/security/luzo_user_security_context.h"

namespace {

using luzo::_rt::LuzoRunnable;
using luzo::_rt::LuzoThread;

class RecordingRunnable : public LuzoRunnable {
public:
    void run() override {
        seenCurrent = LuzoThread::getCurrentThread();
        seenId = seenCurrent->getId();
        runs.fetch_add(1);
    }
    LuzoThread* seenCurrent = nullptr;
    unsigned long long seenId = 0;
    std::atomic<int> runs{0};
};

TEST(LuzoThreadTest, StartedThreadSeesItsOwnObject) {
    LuzoThread* mainBefore = LuzoThread::getCurrentThread();
    RecordingRunnable runnable;
    std::unique_ptr<LuzoThread> thread(LuzoThread::createInstance(&runnable, "worker_thread"));
    EXPECT_EQ(thread->getName(), "worker_thread");
    EXPECT_EQ(thread->getId(), 0u);
    thread->start();
    thread->join();
    EXPECT_EQ(runnable.runs.load(), 1);
    EXPECT_EQ(runnable.seenCurrent, thread.get());
    EXPECT_NE(runnable.seenId, 0u);
    EXPECT_EQ(thread->getId(), runnable.seenId);
    EXPECT_EQ(LuzoThread::getCurrentThread(), mainBefore);
}

TEST(LuzoThreadTest, NeverStartedThreadJoinsAtOnceAndNullRunnableDoesNothing) {
    std::unique_ptr<LuzoThread> idle(LuzoThread::createInstance(nullptr));
    idle->join();
    idle->join(10);
    idle->join(10, 5);
    idle->setName("renamed");
    EXPECT_EQ(idle->getName(), "renamed");
    idle->start();
    idle->join();
    EXPECT_NE(idle->getId(), 0u);
}

TEST(LuzoThreadTest, SecondStartIsRefused) {
    RecordingRunnable runnable;
    std::unique_ptr<LuzoThread> thread(LuzoThread::createInstance(&runnable));
    thread->start();
    EXPECT_THROW(thread->start(), luzo::_rt::LuzoIllegalStateException);
    thread->join();
    EXPECT_EQ(runnable.runs.load(), 1);
}

TEST(LuzoThreadTest, DeletingAnUnjoinedThreadWaitsForIt) {
    RecordingRunnable runnable;
    LuzoThread* thread = LuzoThread::createInstance(&runnable);
    thread->start();
    delete thread;
    EXPECT_EQ(runnable.runs.load(), 1);
}

TEST(LuzoThreadTest, MainThreadHasOnePlaceholderThatCannotStartOrJoin) {
    LuzoThread* placeholder = LuzoThread::getCurrentThread();
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(LuzoThread::getCurrentThread(), placeholder);
    EXPECT_NE(dynamic_cast<luzo::_rt::_thread::LuzoPseudoThread*>(placeholder), nullptr);
    EXPECT_EQ(placeholder->getId(), 0u);
    EXPECT_EQ(placeholder->getName(), "");
    placeholder->run();
    EXPECT_THROW(placeholder->start(), luzo::_rt::LuzoRuntimeException);
    EXPECT_THROW(placeholder->join(), luzo::_rt::LuzoRuntimeException);
    EXPECT_THROW(placeholder->join(1), luzo::_rt::LuzoRuntimeException);
    EXPECT_THROW(placeholder->join(1, 1), luzo::_rt::LuzoRuntimeException);
}

TEST(LuzoThreadTest, ForeignThreadsGetPlaceholdersOfTheirOwn) {
    LuzoThread* mainPlaceholder = LuzoThread::getCurrentThread();
    LuzoThread* first = nullptr;
    LuzoThread* second = nullptr;
    bool stable = false;
    std::thread foreign([&] {
        first = LuzoThread::getCurrentThread();
        second = LuzoThread::getCurrentThread();
        stable = first == second && dynamic_cast<luzo::_rt::_thread::LuzoPseudoThread*>(first) != nullptr;
    });
    foreign.join();
    EXPECT_TRUE(stable);
    EXPECT_NE(first, mainPlaceholder);
}

TEST(LuzoThreadTest, UnsupportedAndPerThreadIdentityOperations) {
    std::unique_ptr<LuzoThread> thread(LuzoThread::createInstance(nullptr));
    EXPECT_THROW(thread->interrupt(), luzo::_rt::LuzoRuntimeException);
    EXPECT_THROW(thread->isInterrupted(), luzo::_rt::LuzoRuntimeException);

    std::unique_ptr<luzo::_rt::LuzoUserSecurityContext> context(
        luzo::_rt::LuzoUserSecurityContext::createInstance(0, 0));
    thread->applyUserSecurityContext(*context);
    EXPECT_FALSE(thread->hasUserSecurityContextApplied());
    EXPECT_THROW(thread->getUserSecurityContextApplied(), luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW(thread->getUserSecurityContextAppliedToUpdate(), luzo::_rt::LuzoIllegalStateException);
    thread->revertUserSecurityContext();
}

}  // namespace
