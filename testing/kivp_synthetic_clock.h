#pragma once

// A synthetic time source for tests: time stands still until a sleep, a timed wait or advance()
// moves it, so timing logic runs without waiting on the wall clock. Each sleep and each timed
// condition wait is recorded. Installed as the runtime's time source while the object lives.
// Header-only.

#include <sys/time.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "transport/kivt_clock.h"

namespace kiv_testing {

class KivpSyntheticClock : public ::_kiv::transport::KivtTimeSource {
public:
    explicit KivpSyntheticClock(long long startMicroseconds = 1700000000LL * 1000000LL) : micros_(startMicroseconds) {
        ::_kiv::transport::KivtTimeSource::install(this);
    }
    ~KivpSyntheticClock() override { ::_kiv::transport::KivtTimeSource::install(nullptr); }

    void advance(long long microseconds) { micros_.fetch_add(microseconds); }
    void advanceSeconds(long long seconds) { advance(seconds * 1000000LL); }
    long long nowMicroseconds() const { return micros_.load(); }
    // While set, reading the clock fails with EINVAL.
    void setFailing(bool failing) { failing_.store(failing); }

    // The timed condition waits and the sleeps so far, in microseconds, oldest first.
    std::vector<long long> waits() const {
        std::lock_guard<std::mutex> lock(recordMutex_);
        return waits_;
    }
    std::vector<long long> sleeps() const {
        std::lock_guard<std::mutex> lock(recordMutex_);
        return sleeps_;
    }
    // Run by each timed wait while the waiter's lock is let go, so a test can act at that point.
    void setWaitHook(std::function<void()> hook) {
        std::lock_guard<std::mutex> lock(recordMutex_);
        hook_ = std::move(hook);
    }
    void clearRecords() {
        std::lock_guard<std::mutex> lock(recordMutex_);
        waits_.clear();
        sleeps_.clear();
    }

    int now(struct timeval* tv) override {
        if (failing_.load()) {
            errno = EINVAL;
            return -1;
        }
        long long now = micros_.load();
        tv->tv_sec = static_cast<time_t>(now / 1000000LL);
        tv->tv_usec = static_cast<suseconds_t>(now % 1000000LL);
        return 0;
    }
    void sleep(long long microseconds) override {
        _record(sleeps_, microseconds);
        if (microseconds > 0) {
            micros_.fetch_add(microseconds);
        }
    }
    // The whole time passes at once; the lock is let go for a moment so other threads get in.
    bool waitFor(std::condition_variable&, std::unique_lock<std::mutex>& lock, long long microseconds) override {
        _record(waits_, microseconds);
        if (microseconds > 0) {
            micros_.fetch_add(microseconds);
        }
        std::function<void()> hook;
        {
            std::lock_guard<std::mutex> guard(recordMutex_);
            hook = hook_;
        }
        lock.unlock();
        if (hook) {
            hook();
        }
        std::this_thread::yield();
        lock.lock();
        return false;
    }

private:
    void _record(std::vector<long long>& into, long long microseconds) {
        std::lock_guard<std::mutex> lock(recordMutex_);
        // A bound, so a test that spins on the source cannot exhaust memory.
        if (into.size() < 100000) {
            into.push_back(microseconds);
        }
    }

    std::atomic<long long> micros_;
    std::atomic<bool> failing_ {false};
    mutable std::mutex recordMutex_;
    std::vector<long long> waits_;
    std::vector<long long> sleeps_;
    std::function<void()> hook_;
};

}  // namespace kiv_testing
