#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <utility>

namespace _kiv::driver::transfer::responder {

// The second half of the data chunk writer's work on a thread of its own: while the writer
// creates and fills the next file, the stage runs the notices, the answers and the placing of
// the files before it, strictly in the order posted. Jobs never throw. A post wakes a sleeping
// stage through the posting thread's wake batch, so a burst of files costs one wake-up. At most
// CAPACITY_ jobs wait: each holds an entry and its open temporary file, so a full stage holds the
// writer back.
class KivdtrWriterStage {
public:
    using Job = std::function<void()>;
    static constexpr size_t CAPACITY_ = 64;

    KivdtrWriterStage() = default;
    ~KivdtrWriterStage();
    KivdtrWriterStage(const KivdtrWriterStage&) = delete;
    KivdtrWriterStage& operator=(const KivdtrWriterStage&) = delete;

    void start();
    // path: the destination the job places, or empty; holds() answers for it until the job has run.
    // Waits while CAPACITY_ jobs are waiting.
    void post(Job job, const std::string& path);
    // Returns once every job posted has run.
    void drain();
    // Runs what is posted, then ends the thread.
    void stop();
    bool holds(const std::string& path) const;
    bool isRunning() const { return thread_.joinable(); }

private:
    void _run();
    static void _ring(void* self);

    mutable std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable idle_;
    std::condition_variable room_;
    std::deque<std::pair<Job, std::string>> jobs_;
    std::unordered_multiset<std::string> paths_;
    bool busy_ = false;
    bool sleeping_ = false;
    bool full_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace _kiv::driver::transfer::responder
