#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

namespace luzo::_rt {

// Ends a helper thread that sleeps on work until there is some or stopping is set under mutex:
// sets the flag, wakes the thread and waits for it. Nothing when it never started.
inline void luzoStopWorker(std::mutex& mutex, bool& stopping, std::condition_variable& work, std::thread& thread) {
    if (!thread.joinable()) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    work.notify_one();
    thread.join();
}

}  // namespace luzo::_rt
