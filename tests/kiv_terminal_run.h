#pragma once

// A program run as a user starts it, for the whole-program tests that answer its questions: on a
// pseudo-terminal of its own, or with no terminal at all. Header-only.

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "testing/kiv_default_signals.h"
#include "tests/kiv_change_attribute_program_test_support.h"

namespace kiv_testing {

// A user id and group id the password database does not know. The programs take the current
// user's home from the database and only fall back to HOME, so a program run as this user keeps
// its known_hosts and identity files under the test's HOME instead of the real user's home.
struct HomelessUser {
    uid_t uid = 0;
    gid_t gid = 0;

    // Null when the process cannot change to another user (not root, or ids not mapped here).
    static const HomelessUser* get() {
        static const HomelessUser user = [] {
            HomelessUser found;
            if (::geteuid() != 0) return found;
            for (uid_t id = 47000; id < 48000; ++id) {
                if (::getpwuid(id) == nullptr && ::getgrgid(static_cast<gid_t>(id)) == nullptr) {
                    found.uid = id;
                    found.gid = static_cast<gid_t>(id);
                    break;
                }
            }
            // Try it once in a child.
            const pid_t child = found.uid != 0 ? ::fork() : -1;
            if (child == 0) ::_exit(found.become() ? 0 : 1);
            int status = 0;
            if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                found.uid = 0;
            }
            return found;
        }();
        return user.uid != 0 ? &user : nullptr;
    }
    // Hands the tree at path to the user, and lets it pass through the directories above up to stop.
    void own(const std::string& path, const std::string& stop) const {
        namespace fs = std::filesystem;
        (void)::lchown(path.c_str(), uid, gid);
        for (const auto& entry : fs::recursive_directory_iterator(path)) {
            (void)::lchown(entry.path().c_str(), uid, gid);
        }
        for (fs::path up = fs::path(path).parent_path(); !up.empty(); up = up.parent_path()) {
            struct stat st {};
            if (::stat(up.c_str(), &st) == 0) (void)::chmod(up.c_str(), (st.st_mode & 07777) | 0111);
            if (up.string() == stop || up == up.root_path()) break;
        }
    }
    // In a child before exec: become the user, with no supplementary groups.
    bool become() const { return ::setgroups(0, nullptr) == 0 && ::setgid(gid) == 0 && ::setuid(uid) == 0; }
};

// The program on a pseudo-terminal of its own (or, without one, in a session of its own with
// standard input at /dev/null): the test reads what it shows and types answers. Every wait is
// bounded, so a program that hangs fails the test.
class TerminalRun {
public:
    static constexpr int GUARD_MILLISECONDS = 30000;

    struct Setting {
        // False: no controlling terminal; standard output and error are read as the screen.
        bool terminal = true;
        // The user the program runs as; null keeps the test's own.
        const HomelessUser* user = nullptr;
    };

    TerminalRun(const char* path, const std::string& name, const std::string& dir,
                const std::vector<std::string>& arguments,
                const std::vector<std::pair<std::string, std::string>>& environment)
        : TerminalRun(path, name, dir, arguments, environment, Setting()) {}
    TerminalRun(const char* path, const std::string& name, const std::string& dir,
                const std::vector<std::string>& arguments,
                const std::vector<std::pair<std::string, std::string>>& environment, const Setting& setting) {
        std::vector<std::pair<std::string, std::string>> variables = {{"HOME", dir}};
        variables.insert(variables.end(), environment.begin(), environment.end());
        const chattr_program::ProgramLaunch launch(name, arguments, variables, {"KIV_PASSWORD", "SSH_AUTH_SOCK"});
        int out[2] = {-1, -1};
        if (setting.terminal) {
            pid_ = ::forkpty(&master_, nullptr, nullptr, nullptr);
        } else if (::pipe(out) == 0) {
            pid_ = ::fork();
            master_ = out[0];
        }
        if (pid_ == 0) {
            kiv_testing::defaultStopSignals();
            if (!setting.terminal) {
                ::setsid();
                const int in = ::open("/dev/null", O_RDONLY);
                if (in < 0) ::_exit(251);
                ::dup2(in, 0);
                ::dup2(out[1], 1);
                ::dup2(out[1], 2);
                ::close(out[0]);
            }
            if (::chdir(dir.c_str()) != 0) ::_exit(250);
            if (setting.user != nullptr && !setting.user->become()) ::_exit(249);
            ::execve(path, launch.argv.data(), launch.envp.data());
            ::_exit(252);
        }
        if (out[1] >= 0) ::close(out[1]);
    }
    TerminalRun(const TerminalRun&) = delete;
    TerminalRun& operator=(const TerminalRun&) = delete;
    ~TerminalRun() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) ::close(master_);
    }

    // Reads until the screen so far holds text; false when the program ended or the guard passed first.
    bool waitFor(const std::string& text) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(GUARD_MILLISECONDS);
        while (screen_.find(text, seen_) == std::string::npos) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
            if (left <= 0 || !_readSome(static_cast<int>(left))) return false;
        }
        seen_ = screen_.find(text, seen_) + text.size();
        return true;
    }
    void type(const std::string& text) {
        const ssize_t written = ::write(master_, text.data(), text.size());
        (void)written;
    }
    // Whether the terminal echoes what is typed, as the program has set it now.
    bool echoing() const {
        struct termios settings {};
        return ::tcgetattr(master_, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
    }
    // Waits until the program has switched echo as given (it does so just after writing a prompt);
    // false when the guard passed first.
    bool waitForEcho(bool on) const {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(GUARD_MILLISECONDS);
        while (echoing() != on) {
            if (std::chrono::steady_clock::now() >= end) return false;
            ::usleep(5000);
        }
        return true;
    }
    // Reads to the end and returns the exit status, -1 when it did not exit within the guard.
    int finish() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(GUARD_MILLISECONDS);
        while (std::chrono::steady_clock::now() < end && _readSome(200)) {
        }
        int status = 0;
        for (;;) {
            const pid_t done = ::waitpid(pid_, &status, WNOHANG);
            if (done == pid_) break;
            if (std::chrono::steady_clock::now() >= end) return -1;
            ::usleep(20000);
            _readSome(0);
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    const std::string& screen() const { return screen_; }
    // What the screen shows after the last text waitFor found.
    std::string rest() const { return screen_.substr(seen_); }

private:
    bool _readSome(int milliseconds) {
        struct pollfd p = {master_, POLLIN, 0};
        if (::poll(&p, 1, milliseconds) <= 0) return milliseconds == 0 || (p.revents & POLLHUP) == 0;
        char buffer[4096];
        const ssize_t n = ::read(master_, buffer, sizeof(buffer));
        if (n <= 0) return false;
        screen_.append(buffer, static_cast<size_t>(n));
        return true;
    }

    pid_t pid_ = -1;
    int master_ = -1;
    std::string screen_;
    size_t seen_ = 0;
};

}  // namespace kiv_testing
