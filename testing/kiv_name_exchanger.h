#pragma once

// Another user of a document area exchanging two of its names over and over, for the tests of
// what a run meets when a directory it names is swapped for a link out of the area.

#include <fcntl.h>
#include <stdio.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <utility>

namespace kiv_testing {

// Exchanges two names at once; false where the system cannot.
inline bool exchangeNames(const std::string& one, const std::string& other) {
#ifdef RENAME_EXCHANGE
    return ::renameat2(AT_FDCWD, one.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE) == 0;
#else
    (void)one;
    (void)other;
    return false;
#endif
}

// Exchanges two names (a directory and a link beside it) on a thread of its own, each state
// lasting pauseUs, until stopped or a bound of swaps even if a run hangs on; they end as they began.
class NameExchanger {
public:
    NameExchanger(std::string one, std::string other, int pauseUs)
        : one_(std::move(one)), other_(std::move(other)), pauseUs_(pauseUs), thread_([this] { _run(); }) {}
    NameExchanger(const NameExchanger&) = delete;
    NameExchanger& operator=(const NameExchanger&) = delete;
    ~NameExchanger() { stop(); }

    void stop() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    long swaps() const { return swaps_; }

private:
    static constexpr long MAXIMUM_SWAPS = 2000000;

    void _run() {
        while (!stop_ && swaps_ < MAXIMUM_SWAPS) {
            _swap();
            // Each state lasts long enough for a step of a run to meet it.
            std::this_thread::sleep_for(std::chrono::microseconds(pauseUs_));
        }
        if (swaps_ % 2 != 0) {
            _swap();
        }
    }
    void _swap() {
        if (exchangeNames(one_, other_)) {
            ++swaps_;
        }
    }

    std::string one_;
    std::string other_;
    int pauseUs_;
    std::atomic<bool> stop_ {false};
    std::atomic<long> swaps_ {0};
    std::thread thread_;
};

}  // namespace kiv_testing
