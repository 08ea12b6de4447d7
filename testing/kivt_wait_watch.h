#pragma once

#include <sys/time.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

#include "transport/kivt_clock.h"

namespace kiv_testing {

// Hands every wait to the system's clock and, for one thread, records whether each ended by a
// notice (true) or by its time running out (false).
class WaitWatch : public ::_kiv::transport::KivtTimeSource {
public:
    WaitWatch() { install(this); }
    ~WaitWatch() override { install(nullptr); }
    void watch(std::thread::id thread) { watched_.store(thread); }
    // True once the watched thread has begun that many waits (bounded, so a fault cannot hang the test).
    bool awaitEntered(size_t count) {
        std::unique_lock<std::mutex> lock(mutex_);
        return entered_.wait_for(lock, std::chrono::seconds(10), [&] { return endings_.size() + waiting_ >= count; });
    }
    std::vector<bool> endings() {
        std::lock_guard<std::mutex> lock(mutex_);
        return endings_;
    }
    int now(struct timeval* tv) override { return system().now(tv); }
    void sleep(long long microseconds) override { system().sleep(microseconds); }
    bool waitFor(std::condition_variable& condition, std::unique_lock<std::mutex>& lock,
                 long long microseconds) override {
        const bool watched = std::this_thread::get_id() == watched_.load();
        if (watched) {
            std::lock_guard<std::mutex> guard(mutex_);
            ++waiting_;
            entered_.notify_all();
        }
        // The waiter's own lock is still held here, so a notice cannot come before the wait begins.
        const bool notified = system().waitFor(condition, lock, microseconds);
        if (watched) {
            std::lock_guard<std::mutex> guard(mutex_);
            --waiting_;
            endings_.push_back(notified);
        }
        return notified;
    }

private:
    std::atomic<std::thread::id> watched_ {};
    std::mutex mutex_;
    std::condition_variable entered_;
    size_t waiting_ = 0;
    std::vector<bool> endings_;
};

}  // namespace kiv_testing
