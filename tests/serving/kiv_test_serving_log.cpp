/*
 * Queues log lines in memory and writes them to standard error from one detached thread, so a
 * stalled reader of the pipe holds up that thread and not the sessions. Entries are formatted on
 * the calling thread, then queued under a mutex. The queue is bounded, and lines beyond the bound
 * are counted and reported later. Since nothing joins the thread, a process about to end has to
 * flush first or may lose queued lines.
 */
#include "tests/serving/kiv_test_serving_log.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace kiv_testing::serving {

namespace {

class LineWriter {
public:
    static LineWriter& instance() {
        // Never destroyed: the writer thread may still run while the process ends under it.
        static LineWriter* writer = new LineWriter;
        return *writer;
    }

    void queue(std::string line) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (lines_.size() >= KIV_TEST_SERVING_LOG_QUEUE) {
            // No wake-up is needed here, because a full queue already gives the writer work.
            ++dropped_;
            return;
        }
        lines_.push_back(std::move(line));
        wake_.notify_one();
    }

    void flush(int milliseconds) {
        std::unique_lock<std::mutex> lock(mutex_);
        // The wait ends early once nothing is queued, uncounted or in the middle of a write;
        // otherwise it gives up after the given time, with lines possibly still unwritten.
        idle_.wait_for(lock, std::chrono::milliseconds(milliseconds),
                       [this] { return lines_.empty() && dropped_ == 0 && !writing_; });
    }

private:
    // The members are initialised before this body runs, so the new thread finds the mutex and the
    // queue ready.
    LineWriter() { std::thread([this] { _run(); }).detach(); }

    void _run() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return !lines_.empty() || dropped_ != 0; });
            std::string line;
            if (!lines_.empty()) {
                line = std::move(lines_.front());
                lines_.pop_front();
            } else {
                // The count is reported only once the queue is empty: after three refused lines
                // the remaining ones go out first, then "3 log lines were dropped".
                line = "kiv_test_server: " + std::to_string(dropped_) + " log lines were dropped\n";
                dropped_ = 0;
            }
            // The line has already left the queue, so without this flag a flush could return while
            // it is still being written.
            writing_ = true;
            // The mutex is released for the write, or callers would block in queue for as long as
            // the pipe is full.
            lock.unlock();
            _write(line);
            lock.lock();
            writing_ = false;
            if (lines_.empty() && dropped_ == 0) {
                idle_.notify_all();
            }
        }
    }

    // Only this thread waits on the pipe; a line it cannot write is lost.
    static void _write(const std::string& line) {
        size_t done = 0;
        while (done < line.size()) {
            const ssize_t n = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return;
            }
            // A pipe may take only part of a line, so the next round goes on from the first
            // unwritten byte.
            done += static_cast<size_t>(n);
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::string> lines_;
    size_t dropped_ = 0;
    bool writing_ = false;
};

std::string formatted(const char* format, va_list arguments) {
    char text[2048];
    const int n = std::vsnprintf(text, sizeof(text), format, arguments);
    if (n < 0) {
        return std::string();
    }
    // vsnprintf returns the length the whole text would have had: 5 gives 5 characters, while 3000
    // is cut to the 2047 that fit before the terminating null.
    return std::string(text, static_cast<size_t>(n) < sizeof(text) ? static_cast<size_t>(n) : sizeof(text) - 1);
}

}  // namespace

void kivTestServingLogLine(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::string line = formatted(format, arguments);
    va_end(arguments);
    line += '\n';
    LineWriter::instance().queue(std::move(line));
}

void kivTestServingLogEntry(const char* component, intptr_t, int32_t line, const char* message, uint8_t) {
    // Set by the first entry, so the times count milliseconds from that entry and not from the
    // start of the process.
    static const auto start = std::chrono::steady_clock::now();
    const long long elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    kivTestServingLogLine("[server %lld] %s:%d %s", elapsed, component != nullptr ? component : "", line,
                          message != nullptr ? message : "");
}

void kivTestServingLogFlush(int milliseconds) { LineWriter::instance().flush(milliseconds); }

}  // namespace kiv_testing::serving
