#pragma once

// Runs prompting code in a forked child whose standard input and output are a terminal the test
// types into and reads from: a fresh pseudo-terminal that is also the child's controlling terminal
// (so "/dev/tty" is it), or two pipes with no controlling terminal at all. Header-only.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>

#include "testing/kiv_default_signals.h"

namespace kiv_testing {

class PromptTerminal {
public:
    enum class Kind { PSEUDO_TERMINAL, PIPES };

    // How long a read waits for the child before the test gives up; a guard against a hung
    // child, not a timing the test relies on.
    static constexpr int GUARD_MILLISECONDS = 20000;

    explicit PromptTerminal(Kind kind = Kind::PSEUDO_TERMINAL) : kind_(kind) {}
    PromptTerminal(const PromptTerminal&) = delete;
    PromptTerminal& operator=(const PromptTerminal&) = delete;
    ~PromptTerminal() {
        closeInput();
        wait();
        closeFd(output_);
        closeFd(results_);
    }

    // Starts body in the child; its return value is the child's exit code. The child's terminal
    // has echo and output processing off, so what the parent reads is exactly what was written,
    // and passes carriage returns through.
    // Returns once the child's terminal is set up.
    bool start(const std::function<int(PromptTerminal&)>& body) {
        int ready[2];
        int results[2];
        if (::pipe(ready) != 0 || ::pipe(results) != 0) {
            return false;
        }
        int childIn = -1;
        int childOut = -1;
        std::string slaveName;
        if (kind_ == Kind::PSEUDO_TERMINAL) {
            const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
            if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
                return false;
            }
            slaveName = ::ptsname(master);
            input_ = master;
            output_ = ::dup(master);
        } else {
            int in[2];
            int out[2];
            if (::pipe(in) != 0 || ::pipe(out) != 0) {
                return false;
            }
            childIn = in[0];
            input_ = in[1];
            output_ = out[0];
            childOut = out[1];
        }
        std::fflush(stdout);
        std::fflush(stderr);
        pid_ = ::fork();
        if (pid_ < 0) {
            return false;
        }
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(results[0]);
            reportFd_ = results[1];
            ::setsid();
            defaultStopSignals();
            if (kind_ == Kind::PSEUDO_TERMINAL) {
                ::close(input_);
                ::close(output_);
                const int slave = ::open(slaveName.c_str(), O_RDWR);
                if (slave < 0 || ::ioctl(slave, TIOCSCTTY, 0) != 0) {
                    ::_exit(253);
                }
                struct termios settings;
                ::tcgetattr(slave, &settings);
                settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
                settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
                // A typed carriage return reaches the program as it is.
                settings.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
                ::tcsetattr(slave, TCSANOW, &settings);
                childIn = slave;
                childOut = ::dup(slave);
            } else {
                ::close(input_);
                ::close(output_);
            }
            ::dup2(childIn, STDIN_FILENO);
            ::dup2(childOut, STDOUT_FILENO);
            // Without a terminal the prompts go to standard error.
            if (kind_ == Kind::PIPES) {
                ::dup2(childOut, STDERR_FILENO);
            }
            ::close(childIn);
            ::close(childOut);
            const char byte = 1;
            (void)!::write(ready[1], &byte, 1);
            ::close(ready[1]);
            int code = 254;
            try {
                code = body(*this);
            } catch (...) {
                code = 254;
            }
            std::fflush(stdout);
            ::_exit(code & 0xFF);
        }
        ::close(ready[1]);
        ::close(results[1]);
        if (childIn >= 0) {
            ::close(childIn);
        }
        if (childOut >= 0) {
            ::close(childOut);
        }
        results_ = results[0];
        char byte = 0;
        const bool started = ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        return started;
    }

    // In the child: passes a line of text back to the test.
    void report(const std::string& text) {
        const std::string line = text + "\n";
        (void)!::write(reportFd_, line.data(), line.size());
    }

    // In the parent: what the user types.
    // A child that has already ended (it answered without reading) closes the pipe: the write
    // then fails with EPIPE instead of killing the test with SIGPIPE.
    void type(const std::string& text) {
        struct sigaction ignore {};
        struct sigaction previous {};
        ignore.sa_handler = SIG_IGN;
        ::sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGPIPE, &ignore, &previous);
        size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::write(input_, text.data() + done, text.size() - done);
            if (n <= 0) {
                break;
            }
            done += static_cast<size_t>(n);
        }
        ::sigaction(SIGPIPE, &previous, nullptr);
    }

    // The end of input: an end-of-file character at the start of a line on the terminal, the
    // closed pipe otherwise.
    void closeInput() {
        if (kind_ == Kind::PSEUDO_TERMINAL) {
            if (input_ >= 0 && pid_ > 0) {
                type(std::string(1, '\x04'));
            }
            return;
        }
        closeFd(input_);
    }

    // Reads the child's output until it holds the marker (or the child has gone); returns all
    // output read so far.
    const std::string& readUntil(const std::string& marker) {
        while (output_text_.find(marker) == std::string::npos && _readSome()) {
        }
        return output_text_;
    }

    // Waits for the child to end and returns its exit code (-1 when it did not exit normally);
    // all its output and reports can then be read.
    // A child whose output went quiet for the guard time, or that has not ended within it after
    // its output closed, is killed and named: a prompt that waits for input nobody types fails.
    int wait() {
        if (pid_ > 0) {
            while (_readSome()) {
            }
            int status = 0;
            if (quiet_ || !_endsWithin(GUARD_MILLISECONDS)) {
                std::fprintf(stderr, "the prompting child did not end within %d ms; killed\n", GUARD_MILLISECONDS);
                ::kill(pid_, SIGKILL);
            }
            code_ = (::waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
            pid_ = -1;
            if (kind_ == Kind::PSEUDO_TERMINAL) {
                closeFd(input_);
            }
        }
        return code_;
    }
    const std::string& output() const { return output_text_; }
    std::string reports() {
        std::string text;
        char buffer[4096];
        for (;;) {
            const ssize_t n = results_ >= 0 ? ::read(results_, buffer, sizeof(buffer)) : 0;
            if (n <= 0) {
                return text;
            }
            text.append(buffer, static_cast<size_t>(n));
        }
    }

private:
    static void closeFd(int& fd) {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }

    // Whether the child has ended (and can be reaped at once) within the bound: its process file
    // descriptor becomes readable when it ends.
    bool _endsWithin(int milliseconds) const {
        const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
        if (pidfd < 0) {
            return true;
        }
        struct pollfd p = {pidfd, POLLIN, 0};
        int ready = 0;
        do {
            ready = ::poll(&p, 1, milliseconds);
        } while (ready < 0 && errno == EINTR);
        ::close(pidfd);
        return ready > 0;
    }

    // False once the child's side is closed or the guard time has passed.
    bool _readSome() {
        if (output_ < 0) {
            return false;
        }
        struct pollfd p = {output_, POLLIN, 0};
        if (::poll(&p, 1, GUARD_MILLISECONDS) <= 0) {
            quiet_ = true;
            return false;
        }
        char buffer[4096];
        const ssize_t n = ::read(output_, buffer, sizeof(buffer));
        if (n <= 0) {
            return false;
        }
        output_text_.append(buffer, static_cast<size_t>(n));
        return true;
    }

    Kind kind_;
    pid_t pid_ = -1;
    int code_ = -1;
    int input_ = -1;
    int output_ = -1;
    int results_ = -1;
    int reportFd_ = -1;
    std::string output_text_;
    // The child wrote nothing for the guard time without closing its output: it hangs.
    bool quiet_ = false;
};

}  // namespace kiv_testing
