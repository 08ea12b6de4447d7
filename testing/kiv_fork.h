#pragma once

// Runs a body in a forked child and reports its exit status, so that tests can use process-wide
// state (shared memory names, singletons) in a process of their own or play a second process.

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <exception>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace kiv_testing {

// Whether every other thread of this process sleeps (or is stopped): none is then inside a lock
// it would leave held in a child forked now.
inline bool otherThreadsAsleep() {
    DIR* tasks = ::opendir("/proc/self/task");
    if (tasks == nullptr) {
        return true;
    }
    const std::string self = std::to_string(static_cast<long>(::syscall(SYS_gettid)));
    bool asleep = true;
    while (const dirent* entry = ::readdir(tasks)) {
        const std::string tid = entry->d_name;
        if (tid == "." || tid == ".." || tid == self) {
            continue;
        }
        std::ifstream stat("/proc/self/task/" + tid + "/stat");
        std::string line;
        if (!std::getline(stat, line)) {
            continue;  // ended meanwhile
        }
        // The state follows the name, which is in parentheses and may hold anything.
        const std::string::size_type close = line.rfind(')');
        const char state = close != std::string::npos && close + 2 < line.size() ? line[close + 2] : 'R';
        if (state != 'S' && state != 'T' && state != 't' && state != 'I' && state != 'Z' && state != 'X') {
            asleep = false;
            break;
        }
    }
    ::closedir(tasks);
    return asleep;
}

// A child forked while another thread holds the allocator's lock (a connection's thread ending
// after a close, a library's thread waking) waits for that lock for ever, as no thread of the
// child will let it go. So a fork waits, up to 5 s, until the other threads are seen asleep
// twice in a row.
inline void waitForQuietThreads() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int quietSamples = 0;
    while (quietSamples < 2 && std::chrono::steady_clock::now() < until) {
        quietSamples = otherThreadsAsleep() ? quietSamples + 1 : 0;
        if (quietSamples < 2) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
}

// fork(2) once the other threads are quiet.
inline pid_t forkQuietly() {
    waitForQuietThreads();
    return ::fork();
}

// A child's wait status, or -1; a child still running after 120 s is killed and named, so that a
// test whose child hangs fails instead of waiting for ever.
inline int waitForChild(pid_t pid) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    int status = 0;
    for (;;) {
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == pid) {
            return status;
        }
        if (ended < 0 && errno != EINTR) {
            return -1;
        }
        if (std::chrono::steady_clock::now() >= until) {
            std::fprintf(stderr, "kiv_testing: child %ld still running after 120 s, killed\n", static_cast<long>(pid));
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// The child's exit code (the body's result, 0 to 255), or -1 when it did not exit normally.
// An exception in the body gives 254.
inline int runInChild(const std::function<int()>& body) {
    const pid_t pid = forkQuietly();
    if (pid < 0) {
        return -1;
    }
    if (pid == 0) {
        int code = 254;
        try {
            code = body();
        } catch (const std::exception&) {
            code = 254;
        } catch (...) {
            code = 254;
        }
        ::_exit(code & 0xFF);
    }
    const int status = waitForChild(pid);
    return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A started child that waits for a byte on a pipe before it runs its second part.
class SteppedChild {
public:
    SteppedChild() = default;
    SteppedChild(const SteppedChild&) = delete;
    SteppedChild& operator=(const SteppedChild&) = delete;
    ~SteppedChild() { wait(); }

    // first runs at once; its result is written back; then the child waits for go() and runs second.
    bool start(const std::function<int()>& first, const std::function<int()>& second) {
        int toChild[2];
        int toParent[2];
        if (::pipe(toChild) != 0 || ::pipe(toParent) != 0) {
            return false;
        }
        pid_ = forkQuietly();
        if (pid_ < 0) {
            return false;
        }
        if (pid_ == 0) {
            ::close(toChild[1]);
            ::close(toParent[0]);
            int code = 254;
            try {
                code = first();
            } catch (...) {
                code = 254;
            }
            unsigned char byte = static_cast<unsigned char>(code & 0xFF);
            (void)!::write(toParent[1], &byte, 1);
            (void)!::read(toChild[0], &byte, 1);
            code = 254;
            try {
                code = second();
            } catch (...) {
                code = 254;
            }
            ::_exit(code & 0xFF);
        }
        ::close(toChild[0]);
        ::close(toParent[1]);
        toChild_ = toChild[1];
        fromChild_ = toParent[0];
        return true;
    }
    // The result of the first part.
    int firstResult() {
        unsigned char byte = 0;
        pollfd ready{fromChild_, POLLIN, 0};
        if (::poll(&ready, 1, 120000) != 1 || ::read(fromChild_, &byte, 1) != 1) {
            return -1;
        }
        return byte;
    }
    void go() {
        unsigned char byte = 1;
        (void)!::write(toChild_, &byte, 1);
    }
    // The exit code of the second part, or -1.
    int wait() {
        if (pid_ <= 0) {
            return result_;
        }
        if (toChild_ >= 0) {
            ::close(toChild_);
            toChild_ = -1;
        }
        if (fromChild_ >= 0) {
            ::close(fromChild_);
            fromChild_ = -1;
        }
        const int status = waitForChild(pid_);
        result_ = status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        pid_ = -1;
        return result_;
    }

private:
    pid_t pid_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
    int result_ = -1;
};

}  // namespace kiv_testing
