#pragma once

// Runs a body in a forked child and reports its exit status, so that tests can use process-wide
// state (shared memory names, singletons) in a process of their own or play a second process.

#include <sys/wait.h>
#include <unistd.h>

#include <exception>
#include <functional>

namespace kiv_testing {

// The child's exit code (the body's result, 0 to 255), or -1 when it did not exit normally.
// An exception in the body gives 254.
inline int runInChild(const std::function<int()>& body) {
    const pid_t pid = ::fork();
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
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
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
        pid_ = ::fork();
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
        if (::read(fromChild_, &byte, 1) != 1) {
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
        int status = 0;
        result_ = (::waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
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
