/*
 * Checks the module loop, its abort handling, the module state changes and the wakeup. Scripted
 * modules feed the loop prepared steps, mostly on the test's own thread, and a synthetic clock
 * records the pauses asked for, so that timing is compared as exact numbers. Several wakeup tests
 * use real threads and waits of an hour on the system's time source, where a lost ring shows as a
 * hang instead of a wrong value.
 */
#include "driver/kivd_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "foundation/rt/luzo_wake_batch.h"
#include "protocol/messages/kivp_exception.h"
#include "protocol/session/records/kivd_exception.h"
#include "testing/driver/_session/kivd_session_test_support.h"
#include "testing/kivp_log_capture.h"
#include "testing/kivp_synthetic_clock.h"

namespace {

using _kiv::driver::KivdException;
using _kiv::driver::KivdModuleState;
using _kiv::driver::KivdRunner;
using kivd_test::TestManager;

// A module whose steps follow a script; once it runs out, its step finishes (127) or, with
// idleForever, stays not loaded (126) until a stop.
class ScriptedModule : public KivdRunner {
public:
    static constexpr const char* CLAZZ = "kiv_test::ScriptedModule";

    // Filled before the module runs, as the deque has no lock. Only the step counter is atomic,
    // because a test polls it while the module's thread is working.
    std::deque<std::function<uint8_t()>> script;
    bool idleForever = false;
    std::atomic<int> steps {0};

    void run() override { _runBody(CLAZZ); }
    void start() override { _start(this, std::string(CLAZZ) + "_thread"); }
    uint8_t perform() override {
        // Counted before the step runs, so a step that throws is counted too.
        steps++;
        if (script.empty()) {
            return idleForever ? STATUS_NOT_LOADED_ : STATUS_FINISHED_;
        }
        // Copied out before pop_front destroys the stored function; a step that throws has
        // therefore already left the script.
        std::function<uint8_t()> step = script.front();
        script.pop_front();
        return step();
    }
    using KivdRunner::_setManager;
};

std::function<uint8_t()> status(uint8_t s) {
    return [s] { return s; };
}

TEST(KivdRunner, IdleStepsBackOffFromOneToTwoMillisecondsAndWorkResetsIt) {
    kiv_testing::KivpSyntheticClock clock;
    ScriptedModule module;
    // The first 17 waits 1000, the second doubles to 2000 and the third stays at the cap. The 0
    // waits for nothing and resets the pause, so the next 17 waits 1000 again; 2 and 126 are idle
    // as well and wait 2000 each. The empty script then answers 127 and ends the run.
    for (uint8_t s : {17, 17, 17, 0, 17, 2, 126}) {
        module.script.push_back(status(s));
    }
    module.run();
    EXPECT_EQ(clock.waits(), (std::vector<long long> {1000, 2000, 2000, 1000, 2000, 2000}));
    EXPECT_TRUE(module.isFinished());
    EXPECT_FALSE(module.isRunning());

    // 200 has no named status and still ends the loop, being above 127. If the loop went on, the 0
    // queued behind it would raise the count to 2.
    for (uint8_t last : {127, 254, 200}) {
        ScriptedModule ending;
        ending.script.push_back(status(last));
        ending.script.push_back(status(0));
        ending.run();
        EXPECT_EQ(ending.steps.load(), 1) << int(last);
    }
}

TEST(KivdRunner, ANotLoadedModuleRunsOnUntilStopped) {
    ScriptedModule module;
    module.idleForever = true;
    module.start();
    // Five steps show that 126 does not end the loop.
    while (module.steps.load() < 5) {
        std::this_thread::yield();
    }
    EXPECT_TRUE(module.isRunning());
    module.stop();
    // The finished flag is set at the end of the thread body, so it is certain only after the
    // join.
    module.join();
    EXPECT_TRUE(module.isFinished());
}

// Adds nothing but a type of its own. A dynamic_cast would accept it as a KivdException and pass
// its reason on; the exact typeid comparison does not.
class SubclassedDriverException : public KivdException {
public:
    using KivdException::KivdException;
};

TEST(KivdRunner, AFailingStepAbortsWithTheReasonItsExactTypeGives) {
    struct Case {
        const char* name;
        std::function<uint8_t()> step;
        unsigned short reasonBefore;  // the operation already failing
        // The reason the manager was asked to abort with; 0 where no request may arrive.
        unsigned short aborting;
        bool warned;
    };
    // 0xFFFE is the internal error reason, expected wherever the exception brings no usable one.
    // The row "thrown by another reason" starts with 0xA001 recorded: no abort is requested, so
    // aborting stays 0, and the recorded reason also keeps the warning away.
    const std::vector<Case> cases = {
        {"driver exception with a reason", []() -> uint8_t { throw KivdException("m", 1, 0xBFFC); }, 0, 0xBFFC,
         false},
        {"driver exception without one", []() -> uint8_t { throw KivdException("m", 1, 0); }, 0, 0xFFFE, false},
        {"protocol exception without a reason",
         []() -> uint8_t { throw _kiv::proto::KivpException("m", 1, 0); }, 0, 0xFFFE, false},
        {"protocol exception with a reason",
         []() -> uint8_t { throw _kiv::proto::KivpException("m", 1, 0xB002); }, 0, 0xB002, false},
        {"thrown by another reason", []() -> uint8_t { throw KivdException("m", 1, true); }, 0xA001, 0, false},
        {"subclass of the driver exception",
         []() -> uint8_t { throw SubclassedDriverException("m", 1, 0xBFFC); }, 0, 0xFFFE, false},
        {"foundation exception", []() -> uint8_t { throw luzo::_rt::LuzoIllegalStateException("m", 1); }, 0,
         0xFFFE, false},
        {"out of memory", []() -> uint8_t { throw std::bad_alloc(); }, 0, 0xFFFE, false},
        {"integer", []() -> uint8_t { throw 5; }, 0, 0xFFFE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Capture and manager are new for each row, so a log line or a reason left by one cannot
        // count for the next.
        kiv_testing::KivpLogCapture capture;
        TestManager manager;
        if (c.reasonBefore != 0) {
            manager._setReason(c.reasonBefore);
        }
        ScriptedModule module;
        module._setManager(&manager);
        module.script.push_back(c.step);
        // Would run as a second step if the loop survived the failure.
        module.script.push_back(status(0));
        module.run();
        EXPECT_EQ(module.steps.load(), 1);
        EXPECT_TRUE(module.isFinished());
        EXPECT_EQ(manager.getReasonAborting(), c.aborting);
        EXPECT_EQ(capture.contains("Performing abort was not applied"), c.warned);
    }
}

// Without a manager the abort attempt throws inside the noexcept variant and comes back as false,
// while hasAbort(nullptr) is false too. That combination is what produces the warning.
TEST(KivdRunner, AnAbortThatCannotBeAskedIsWarnedAboutOnce) {
    kiv_testing::KivpLogCapture capture;
    ScriptedModule module;  // no manager
    module.script.push_back([]() -> uint8_t { throw KivdException("m", 1, 0xBFFC); });
    module.run();
    EXPECT_TRUE(capture.contains("Performing abort was not applied, but evaluation of being aborted is no : "
                                 "kiv_test::ScriptedModule, "));
    EXPECT_FALSE(KivdRunner::hasAbort(nullptr));
    TestManager manager;
    EXPECT_FALSE(KivdRunner::hasAbort(&manager));
    EXPECT_TRUE(manager.abort(0xA001));
    EXPECT_TRUE(KivdRunner::hasAbort(&manager));
}

TEST(KivdModuleState, ChangesAModuleCannotMakeAreRefused) {
    using S = KivdModuleState;
    struct Case {
        std::vector<S::MODULE_STATE> path;  // reached first
        S::MODULE_STATE next;
        bool refused;
    };
    // An empty path starts from WAITING. FINISHED is reachable only from PERFORMING, hence the
    // paths of two steps.
    const std::vector<Case> cases = {
        {{}, S::WAITING, true},
        {{S::PERFORMING}, S::WAITING, true},
        {{}, S::PERFORMING, false},
        {{S::PERFORMING}, S::PERFORMING, false},
        {{S::PAUSED}, S::PERFORMING, false},  // resume
        {{S::PERFORMING, S::FINISHED}, S::PERFORMING, true},
        {{}, S::PAUSED, false},
        {{S::PAUSED}, S::PAUSED, true},
        {{S::PERFORMING, S::FINISHED}, S::PAUSED, true},
        {{}, S::FINISHED, true},
        {{S::PAUSED}, S::FINISHED, true},
        {{S::PERFORMING}, S::FINISHED, false},
        {{S::PERFORMING, S::FINISHED}, S::FINISHED, false},
    };
    for (const Case& c : cases) {
        KivdModuleState state;
        for (S::MODULE_STATE s : c.path) {
            state.notifyState(s);
        }
        const S::MODULE_STATE before = state._getState();
        if (c.refused) {
            try {
                state.notifyState(c.next);
                ADD_FAILURE() << "accepted " << c.next << " after " << before;
            } catch (const KivdException& e) {
                EXPECT_EQ(e.getReason(), 0);
            }
            // The refusal is thrown before the store, so the old state must still be there.
            EXPECT_EQ(state._getState(), before);
        } else {
            state.notifyState(c.next);
            EXPECT_EQ(state._getState(), c.next);
        }
    }
}

TEST(KivdWakeup, ARingAfterWhatWasSeenEndsTheWaitAndOnlyThatOne) {
    kiv_testing::KivpSyntheticClock clock;
    _kiv::driver::KivdWakeup wakeup;
    uint64_t seen = wakeup.seen();
    EXPECT_FALSE(wakeup.waitSince(seen, 1000, clock)) << "no ring: the whole pause";
    wakeup.ring();
    EXPECT_TRUE(wakeup.waitSince(seen, 2000, clock)) << "rung before the wait began";
    // Reading the value again marks the ring as noticed, so the next wait runs its full pause.
    seen = wakeup.seen();
    EXPECT_FALSE(wakeup.waitSince(seen, 2000, clock)) << "an older ring counts once";
    // The wait in the middle returned at once and asked the clock for nothing, so only the first
    // and the third appear.
    EXPECT_EQ(clock.waits(), (std::vector<long long> {1000, 2000}));
}

TEST(KivdWakeup, ARingFromAnotherThreadWakesALongWait) {
    _kiv::driver::KivdWakeup wakeup;
    // Read before the thread starts, so the ring is newer than this value whether it lands before
    // the wait or during it.
    const uint64_t seen = wakeup.seen();
    std::atomic<bool> rung {false};
    // An hour: the test only ends when the ring is not lost, wherever it lands.
    std::thread waiter([&] {
        rung = wakeup.waitSince(seen, 3600LL * 1000000, _kiv::transport::KivtTimeSource::system());
    });
    wakeup.ring();
    waiter.join();
    EXPECT_TRUE(rung.load());
}

TEST(KivdWakeup, AModuleAsleepWakesOnceTheRingingThreadsBurstEndsOrItWaitsItself) {
    for (const bool waitsItself : {false, true}) {
        SCOPED_TRACE(waitsItself ? "the ringing thread waits" : "the ringing thread ends its burst");
        _kiv::driver::KivdWakeup consumer;
        _kiv::driver::KivdWakeup own;
        const uint64_t seen = consumer.seen();
        std::atomic<bool> rung {false};
        // An hour: the test only ends when the held ring is not lost.
        std::thread waiter([&] {
            rung = consumer.waitSince(seen, 3600LL * 1000000, _kiv::transport::KivtTimeSource::system());
        });
        // Goes on only once the consumer is registered as waiting, so that the rings below have a
        // sleeping thread to wake.
        while (consumer._getWaiters() == 0) {
            std::this_thread::yield();
        }
        {
            // Holds wake-ups back while it lives. The block must close before the join: in the
            // first pass the end of this scope is what releases the waiter.
            const luzo::_rt::LuzoWakeBatch::Scope burst;
            consumer.ring();
            consumer.ring();
            EXPECT_EQ(consumer.seen(), seen + 2) << "a consumer that looks finds the work at once";
            if (waitsItself) {
                kiv_testing::KivpSyntheticClock clock;
                // Waiting on a different wakeup must still let go of the rings held for the
                // consumer, although the scope is open.
                own.waitSince(own.seen(), 1000, clock);
                EXPECT_EQ(luzo::_rt::LuzoWakeBatch::held(), 0u) << "rung before the ringing thread slept";
            }
        }
        waiter.join();
        EXPECT_TRUE(rung.load());
    }
}

TEST(KivdWakeup, ThroughTheSystemsTimeSourceARingIsKeptForTheNextWaitAndNoRingRunsOutThePause) {
    _kiv::transport::KivtTimeSource& system = _kiv::transport::KivtTimeSource::system();
    _kiv::driver::KivdWakeup wakeup;
    uint64_t seen = wakeup.seen();
    wakeup.ring();
    EXPECT_TRUE(wakeup.waitSince(seen, 3600LL * 1000000, system)) << "rung while nobody waited";
    seen = wakeup.seen();
    EXPECT_FALSE(wakeup.waitSince(seen, 1000, system)) << "an older ring counts once";
    EXPECT_FALSE(wakeup.waitSince(seen, 0, system)) << "no pause, no ring";
    EXPECT_EQ(wakeup._getWaiters(), 0u);
    // Of the three waits only the first was ended by a ring; the others, of 1000 and 0, ran out.
    EXPECT_EQ(wakeup._getRungWaits(), 1u);
}

// Producers hand one consumer entries and ring, each at once or held over its burst; the consumer
// sleeps an hour at a time, so a lost wake-up shows as a case that never ends.
TEST(KivdWakeup, ManyProducersAndOneSleepingConsumerPassEveryEntryOnce) {
    constexpr int PRODUCERS = 4;
    constexpr int ENTRIES = 5000;
    for (const bool batched : {false, true}) {
        SCOPED_TRACE(batched ? "rings held over each burst" : "a ring per entry");
        _kiv::driver::KivdWakeup wakeup;
        std::mutex mutex;
        std::vector<int> queue;
        // One counter per entry: producer p hands over p * 5000 to p * 5000 + 4999, so no two
        // producers share an index. Only the consuming thread touches it, without a lock.
        std::vector<int> seenTimes(PRODUCERS * ENTRIES, 0);
        std::vector<std::thread> producers;
        for (int p = 0; p < PRODUCERS; ++p) {
            producers.emplace_back([&, p] {
                // 5000 entries in steps of 50 make 100 full bursts per producer.
                for (int burst = 0; burst < ENTRIES; burst += 50) {
                    // Empty in the first pass, so each ring acts at once. In the second it ends
                    // with the burst, which releases the held rings before the next one begins.
                    std::optional<luzo::_rt::LuzoWakeBatch::Scope> scope;
                    if (batched) {
                        scope.emplace();
                    }
                    for (int i = burst; i < burst + 50; ++i) {
                        {
                            std::lock_guard<std::mutex> lock(mutex);
                            queue.push_back(p * ENTRIES + i);
                        }
                        // Comes after the push: a ring sent first could wake the consumer to an
                        // empty queue, and nothing would announce the entry afterwards.
                        wakeup.ring();
                    }
                }
            });
        }
        int taken = 0;
        while (taken < PRODUCERS * ENTRIES) {
            // Read before the queue is looked at. An entry pushed after the swap then rings later
            // than this value and ends the wait below; in the reverse order the last ring could be
            // missed.
            const uint64_t seen = wakeup.seen();
            std::vector<int> batch;
            {
                std::lock_guard<std::mutex> lock(mutex);
                // Takes the whole queue in one step, so producers are not held up while the
                // entries are counted.
                batch.swap(queue);
            }
            for (const int entry : batch) {
                seenTimes[static_cast<size_t>(entry)]++;
            }
            taken += static_cast<int>(batch.size());
            if (batch.empty()) {
                wakeup.waitSince(seen, 3600LL * 1000000, _kiv::transport::KivtTimeSource::system());
            }
        }
        for (std::thread& producer : producers) {
            producer.join();
        }
        // Counting the exact ones catches a lost entry and one delivered twice alike, which the
        // total in taken could not tell apart.
        EXPECT_EQ(std::count(seenTimes.begin(), seenTimes.end(), 1), PRODUCERS * ENTRIES);
        EXPECT_EQ(wakeup._getWaiters(), 0u);
    }
}

}  // namespace
