#pragma once

// Runs the kivsync program for the whole-program tests: in a given directory, with HOME there too
// (so no configuration of the machine is read), umask 022, standard input from /dev/null and both
// outputs caught in files of that directory. Header-only; KIVSYNC_PROGRAM names the built program.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "testing/temp_dir.h"
#include "tests/kiv_change_attribute_program_test_support.h"

namespace kiv_testing {

using KivsyncOutcome = chattr_program::Outcome;

// Starts kivsync in dir (also its HOME) under umask 022, with its standard output and error in files there.
inline pid_t startKivsync(const std::string& dir, const std::vector<std::string>& arguments,
                          const std::vector<std::pair<std::string, std::string>>& environment = {},
                          uid_t runAs = 0) {
    return chattr_program::startProgram(KIVSYNC_PROGRAM, "kivsync", dir, arguments, environment, "", runAs, "", 022);
}

inline KivsyncOutcome runKivsync(const std::string& dir, const std::vector<std::string>& arguments,
                                 const std::vector<std::pair<std::string, std::string>>& environment = {},
                                 uid_t runAs = 0) {
    return chattr_program::finishProgram(startKivsync(dir, arguments, environment, runAs), dir);
}

// The last line of a text, without its line end.
inline std::string lastLine(const std::string& text) {
    std::string trimmed = text;
    while (!trimmed.empty() && trimmed.back() == '\n') trimmed.pop_back();
    const size_t at = trimmed.rfind('\n');
    return at == std::string::npos ? trimmed : trimmed.substr(at + 1);
}

// How a started kivsync ended: its exit status and what it wrote on standard error.
struct Ended {
    int status = -1;
    std::string err;
};

// kivsync started in dir (also its HOME), standard output and error to files there; killed if the
// test leaves it running.
class KivsyncProcess {
public:
    KivsyncProcess(const std::string& dir, const std::vector<std::string>& arguments,
                   const std::vector<std::pair<std::string, std::string>>& environment = {})
        : errPath_(dir + "/stderr.txt"), pid_(startKivsync(dir, arguments, environment)) {}
    KivsyncProcess(const KivsyncProcess&) = delete;
    KivsyncProcess& operator=(const KivsyncProcess&) = delete;
    ~KivsyncProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    pid_t pid() const { return pid_; }
    // The exit status, or -1 after a signal; a process still running after the bound is killed
    // and counts as -2, so a hang fails the test instead of holding it.
    Ended wait(int boundSeconds = 120) {
        Ended run;
        int status = 0;
        for (int tenths = 0; tenths < boundSeconds * 10; ++tenths) {
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                run.err = TempDir::read(errPath_);
                return run;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
        run.status = -2;
        run.err = TempDir::read(errPath_);
        return run;
    }

private:
    std::string errPath_;
    pid_t pid_ = -1;
};

// Regular files by relative path and content; directories with a trailing "/".
inline std::map<std::string, std::string> contentsOf(const std::string& root) {
    std::map<std::string, std::string> tree;
    if (!std::filesystem::exists(root)) return tree;
    for (auto it = std::filesystem::recursive_directory_iterator(root); it != std::filesystem::recursive_directory_iterator();
         ++it) {
        // Lexical: resolved, a link would take its target's name.
        const std::string relative =
            it->path().lexically_normal().lexically_relative(std::filesystem::path(root).lexically_normal()).string();
        if (it->is_directory() && !it->is_symlink()) {
            tree[relative + "/"] = "";
        } else if (it->is_regular_file()) {
            tree[relative] = TempDir::read(it->path().string());
        }
    }
    return tree;
}

// Bytes of a fixed pattern that no block repeats, for files a transfer is cut off in.
inline std::string patterned(size_t size) {
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 131 + i / 4096) & 0xFF);
    return data;
}

// The name of a temporary file of name: a dot, the name, a dot and six random characters.
inline bool isTemporaryOf(const std::string& file, const std::string& name) {
    return file.size() == name.size() + 8 && file.rfind("." + name + ".", 0) == 0;
}

// A temporary file of name in directory that already holds part of it.
inline bool partlyWritten(const std::string& directory, const std::string& name) {
    std::error_code ignored;
    if (!std::filesystem::is_directory(directory, ignored)) return false;
    for (const auto& entry : std::filesystem::directory_iterator(directory, ignored)) {
        if (isTemporaryOf(entry.path().filename().string(), name) && entry.is_regular_file(ignored) &&
            entry.file_size(ignored) > 0) {
            return true;
        }
    }
    return false;
}

// Waits, bounded, until the transfer is in the middle of the file.
inline bool waitUntilPartlyWritten(const std::string& directory, const std::string& name) {
    for (int i = 0; i < 6000; ++i) {
        if (partlyWritten(directory, name)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace kiv_testing
