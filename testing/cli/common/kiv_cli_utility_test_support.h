#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "cli/common/kiv_cli_utility.h"
#include "runtime/log/kiv_cli_terminal_log.h"
#include "testing/capture_output.h"

namespace kiv_cli_testing {

// Standard output and error captured with the terminal logger writing into them.
class Terminal {
public:
    Terminal() { KIVCLITerminalLogHandlerSetup(); }
    ~Terminal() { finish(); }
    void finish() {
        if (done_) return;
        done_ = true;
        KIVCLITerminalLogHandlerTeardown();
        io_.finish();
        out = io_.out;
        err = io_.err;
    }
    std::string out;
    std::string err;

private:
    kiv_testing::CaptureStdio io_;
    bool done_ = false;
};

// Synthetic time: every reading moves the clock on by a fixed step; pauses take no time.
// After failAfter readings (negative: never) the clock cannot be read any more.
class StepClock : public _kiv::_cli::_common::KivCLIBenchmarkClock {
public:
    explicit StepClock(int64_t step, int failAfter = -1) : step_(step), failAfter_(failAfter) {}
    bool now(int64_t& microseconds) override {
        const int reading = readings_.fetch_add(1);
        if (failAfter_ >= 0 && reading >= failAfter_) return false;
        microseconds = time_.fetch_add(step_);
        return true;
    }
    void pause(uint64_t microseconds) override {
        paused_.fetch_add(microseconds);
        std::this_thread::yield();
    }
    int readings() const { return readings_.load(); }
    uint64_t paused() const { return paused_.load(); }

private:
    std::atomic<int64_t> time_{1700000000000000};
    int64_t step_;
    int failAfter_;
    std::atomic<int> readings_{0};
    std::atomic<uint64_t> paused_{0};
};

// Puts a clock in for the life of the object.
class ClockInUse {
public:
    explicit ClockInUse(_kiv::_cli::_common::KivCLIBenchmarkClock* clock)
        : previous_(_kiv::_cli::_common::KivCLIUtility::_setBenchmarkClock(clock)) {}
    ~ClockInUse() { _kiv::_cli::_common::KivCLIUtility::_setBenchmarkClock(previous_); }
    ClockInUse(const ClockInUse&) = delete;
    ClockInUse& operator=(const ClockInUse&) = delete;

private:
    _kiv::_cli::_common::KivCLIBenchmarkClock* previous_;
};

}  // namespace kiv_cli_testing
