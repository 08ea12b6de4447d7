#include "foundation/rt/luzo_word_wait.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using luzo::_rt::LuzoWordWait;

TEST(LuzoWordWait, ASleepBeginsOnlyWhileTheWordHoldsWhatTheCallerSawAndEndsByAWakeOrItsPause) {
    // A word that moved on before the sleep returns at once, with or without a pause: with no
    // pause a lost check would hang here.
    std::atomic<uint32_t> word {7};
    LuzoWordWait::sleepWhile(word, 6);
    LuzoWordWait::sleepWhile(word, 6, 1000000000LL);
    // An unchanged word with a pause sleeps it out and returns.
    LuzoWordWait::sleepWhile(word, 7, 1000);
    LuzoWordWait::sleepWhile(word, 7, 0);
    // A sleeper without a pause ends once the word moves and a wake follows.
    std::atomic<bool> asleep {false};
    std::thread sleeper([&] {
        asleep = true;
        while (word.load() == 7) {
            LuzoWordWait::sleepWhile(word, 7);
        }
    });
    while (!asleep.load()) {
        std::this_thread::yield();
    }
    word.store(8);
    LuzoWordWait::wakeAll(word);
    sleeper.join();
    EXPECT_EQ(word.load(), 8u);
}

}  // namespace
