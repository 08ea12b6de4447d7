#include "foundation/rt/luzo_look_ahead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using luzo::_rt::LuzoLookAhead;
using namespace std::chrono_literals;

// A look that the test holds on one item until it lets go.
struct Gate {
    std::atomic<bool> entered {false};
    std::atomic<bool> open {false};
    void pass() {
        entered = true;
        while (!open) {
            std::this_thread::sleep_for(1ms);
        }
    }
    void awaitEntered() const {
        while (!entered) {
            std::this_thread::sleep_for(1ms);
        }
    }
};

// A claimed result is the helper's one look; an item answered false is the caller's, whose own look
// is the only one it reads, the helper's (if one was under way) going to waste.
TEST(LuzoLookAhead, AClaimedResultIsTheHelpersOneLookAndEveryOtherItemTheCallers) {
    LuzoLookAhead ahead;
    uint64_t run = 0;
    for (const size_t count : {1u, 200u, 5000u, 40u}) {
        std::vector<std::atomic<int>> helperLooks(count);
        std::vector<int> callerLooks(count);
        run = ahead.start(count, [&](size_t i) {
            helperLooks[i]++;
            return true;
        });
        for (size_t i = 0; i < count; ++i) {
            if (ahead.claim(run, i)) {
                EXPECT_EQ(helperLooks[i].load(), 1) << "a claimed result is visible to the caller";
            } else {
                callerLooks[i]++;
            }
        }
        ahead.finish(run);
        for (size_t i = 0; i < count; ++i) {
            ASSERT_LE(helperLooks[i].load(), 1) << "item " << i << " of " << count;
            ASSERT_GE(helperLooks[i].load() + callerLooks[i], 1) << "item " << i << " of " << count;
        }
        EXPECT_EQ(ahead.count(), 0u);
    }
}

// The caller never waits for the helper: an item the helper is on is the caller's at once, and what
// that look answers later is not taken for a result.
TEST(LuzoLookAhead, AClaimTakesTheItemTheHelperIsOnWithoutWaitingAndKeepsItOffTheOthers) {
    LuzoLookAhead ahead;
    uint64_t run = 0;
    Gate gate;
    std::vector<std::atomic<int>> looks(4);
    run = ahead.start(4, [&](size_t i) {
        if (i == 0) {
            gate.pass();
        }
        looks[i]++;
        return true;
    });
    gate.awaitEntered();
    EXPECT_FALSE(ahead.claim(run, 2)) << "the helper has not begun item 2: it is the caller's";
    EXPECT_FALSE(ahead.claim(run, 0)) << "the helper is on item 0: the caller takes it over";
    EXPECT_EQ(looks[0].load(), 0) << "the claim did not wait for the look";
    gate.open = true;
    ahead.finish(run);
    EXPECT_EQ(looks[0].load(), 1) << "the look taken over ran to its end before finish returned";
    EXPECT_FALSE(ahead.claim(run, 0)) << "a finished run answers nothing";
    EXPECT_EQ(looks[2].load(), 0) << "a claimed item is never looked at by the helper";
}

TEST(LuzoLookAhead, FinishWaitsForTheLookUnderWayAndNoLaterItemIsEverLookedAt) {
    LuzoLookAhead ahead;
    uint64_t run = 0;
    Gate gate;
    std::vector<std::atomic<int>> looks(50);
    run = ahead.start(50, [&](size_t i) {
        if (i == 1) {
            gate.pass();
        }
        looks[i]++;
        return true;
    });
    gate.awaitEntered();
    std::future<void> finished = std::async(std::launch::async, [&] { ahead.finish(run); });
    EXPECT_EQ(finished.wait_for(50ms), std::future_status::timeout);
    gate.open = true;
    finished.get();
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(looks[1].load(), 1);
    for (size_t i = 2; i < looks.size(); ++i) {
        EXPECT_EQ(looks[i].load(), 0) << i;
    }
    EXPECT_FALSE(ahead.claim(run, 3)) << "after finish every item is the caller's";
}

// A walk of a huge directory must not hold a status for every entry at once.
TEST(LuzoLookAhead, TheHelperStaysWithinItsWindowAheadOfTheClaimsAndAFinishReleasesItThere) {
    constexpr size_t COUNT = 20 * LuzoLookAhead::WINDOW;
    LuzoLookAhead ahead;
    std::vector<std::atomic<int>> looks(COUNT);
    std::atomic<size_t> furthest {0};
    const uint64_t run = ahead.start(COUNT, [&](size_t i) {
        looks[i]++;
        size_t seen = furthest.load();
        while (i > seen && !furthest.compare_exchange_weak(seen, i)) {
        }
        return true;
    });
    // A claim may take over the item the helper is on: that item is then looked at by both.
    std::vector<int> callerLooks(COUNT);
    std::this_thread::sleep_for(50ms);
    EXPECT_LE(furthest.load(), LuzoLookAhead::WINDOW) << "nothing was claimed yet";
    for (size_t i = 0; i < COUNT / 2; ++i) {
        if (!ahead.claim(run, i)) {
            callerLooks[i]++;
        }
        ASSERT_LE(furthest.load(), i + 1 + LuzoLookAhead::WINDOW) << "claims up to " << i;
    }
    // The claims woke the parked helper: it goes on to the end of its window, and no further.
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (furthest.load() < COUNT / 2 + LuzoLookAhead::WINDOW / 2 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_GE(furthest.load(), COUNT / 2 + LuzoLookAhead::WINDOW / 2);
    std::this_thread::sleep_for(20ms);
    EXPECT_LE(furthest.load(), COUNT / 2 + LuzoLookAhead::WINDOW);
    std::future<void> finished = std::async(std::launch::async, [&] { ahead.finish(run); });
    ASSERT_EQ(finished.wait_for(5s), std::future_status::ready) << "a parked helper lets a finish through";
    for (size_t i = 0; i < COUNT; ++i) {
        ASSERT_LE(looks[i].load(), 1) << i;
        if (i < COUNT / 2) {
            ASSERT_GE(looks[i].load() + callerLooks[i], 1) << i;
        }
    }
}

TEST(LuzoLookAhead, ALookThatFailsOrThrowsLeavesTheItemToTheCaller) {
    LuzoLookAhead ahead;
    uint64_t run = 0;
    std::atomic<int> done {0};
    run = ahead.start(3, [&](size_t i) {
        if (i == 1) {
            throw std::runtime_error("unreadable");
        }
        ++done;
        return i == 0;
    });
    while (done.load() < 2) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(ahead.claim(run, 0));
    EXPECT_FALSE(ahead.claim(run, 1));
    EXPECT_FALSE(ahead.claim(run, 2));
    EXPECT_FALSE(ahead.claim(run, 3)) << "beyond the run";
    EXPECT_EQ(ahead.start(0, [](size_t) { return true; }), 0u);
    EXPECT_EQ(ahead.count(), 0u) << "an empty run starts nothing";
}

TEST(LuzoLookAhead, EachRunOfASeriesIsLookedAtWithoutAClaimAlsoAfterTheHelperFellAsleep) {
    // The helper sleeps between runs: a start must wake it, whether the run before was claimed
    // through, finished early or left to the helper, and whether it waited long or not at all.
    LuzoLookAhead ahead;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        constexpr size_t COUNT = 8;
        std::atomic<size_t> looked {0};
        const uint64_t run = ahead.start(COUNT, [&](size_t) {
            looked++;
            return true;
        });
        // Long enough for any helper that is awake; one that is never woken fails here.
        for (int waited = 0; looked < COUNT && waited < 10000; ++waited) {
            std::this_thread::sleep_for(1ms);
        }
        ASSERT_EQ(looked.load(), COUNT);
        for (size_t i = 0; i < COUNT; ++i) {
            // The last look may not have stored its answer yet: that claim takes the item over.
            EXPECT_TRUE(ahead.claim(run, i) || i + 1 == COUNT) << i;
        }
        if (round % 2 == 0) {
            ahead.finish(run);
        }
        if (round % 3 == 0) {
            std::this_thread::sleep_for(5ms);
        }
    }
}

TEST(LuzoLookAhead, ARunThatHasEndedAnswersNothingAndCannotEndTheNextOne) {
    LuzoLookAhead ahead;
    std::vector<std::atomic<int>> first(3);
    std::vector<std::atomic<int>> second(3);
    const uint64_t one = ahead.start(3, [&](size_t i) {
        first[i]++;
        return true;
    });
    const uint64_t two = ahead.start(3, [&](size_t i) {
        second[i]++;
        return true;
    });
    ASSERT_NE(one, two);
    EXPECT_FALSE(ahead.claim(one, 0)) << "an outer walk resumed after an inner one reads for itself";
    ahead.finish(one);
    EXPECT_EQ(ahead.count(), 3u) << "finishing an ended run leaves the one going on";
    for (size_t i = 0; i < 3; ++i) {
        if (ahead.claim(two, i)) {
            EXPECT_EQ(second[i].load(), 1);
        }
        EXPECT_LE(first[i].load(), 1);
    }
    ahead.finish(two);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_LE(second[i].load(), 1);
    }
}

// Runs the user gets through before the helper has woken, and finishes that meet the helper inside
// a look, alternate with runs left to the helper: a wake-up still under way for an ended run must
// not stand for the next one, and a finish returns only once the helper's writes are visible.
TEST(LuzoLookAhead, ManyShortRunsEndedBeforeOrWhileTheHelperLooksLeaveNoRunUnseen) {
    LuzoLookAhead ahead;
    constexpr size_t COUNT = 8;
    // What the helper's looks write; the caller's own looks write elsewhere, as a look taken over
    // may still be writing its item.
    size_t written[COUNT] = {};
    std::atomic<size_t> helperLooks {0};
    for (int round = 0; round < 3000; ++round) {
        SCOPED_TRACE(round);
        // No look of an ended run comes after its finish, so this is where the new run begins.
        const size_t before = helperLooks.load();
        const uint64_t run = ahead.start(COUNT, [&](size_t i) {
            for (int spin = 0; spin < 200; ++spin) {
                std::atomic_signal_fence(std::memory_order_seq_cst);
            }
            written[i]++;
            helperLooks++;
            return true;
        });
        const int kind = round % 30 == 29 ? 2 : round % 2;
        if (kind == 0) {
            // The user takes every item, most before the helper is awake.
            for (size_t i = 0; i < COUNT; ++i) {
                static_cast<void>(ahead.claim(run, i));
            }
        } else if (kind == 2) {
            // Left to the helper: it must come to every item without a claim.
            for (int waited = 0; helperLooks.load() < before + COUNT && waited < 10000; ++waited) {
                std::this_thread::sleep_for(1ms);
            }
            ASSERT_EQ(helperLooks.load(), before + COUNT) << "a run left to the helper was never looked at";
        }
        // Kind 1 ends the run at once, whether the helper is asleep, waking or inside a look.
        ahead.finish(run);
        size_t sum = 0;
        for (const size_t w : written) {
            sum += w;
        }
        ASSERT_EQ(sum, helperLooks.load()) << "a finish returned before a look's writes";
    }
}

}  // namespace
