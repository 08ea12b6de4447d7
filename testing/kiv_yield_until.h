#pragma once

#include <chrono>
#include <thread>

namespace kiv_testing {

// Yields until the predicate holds or the time is up; true when it held. Bounded by time, not by a
// count of yields, which a loaded machine runs through before the other thread gets going.
template <class Predicate>
bool yieldUntil(Predicate predicate, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return predicate();
        }
        std::this_thread::yield();
    }
    return true;
}

}  // namespace kiv_testing
