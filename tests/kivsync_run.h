#pragma once

// Runs the kivsync program for the whole-program tests: in a given directory, with HOME there too
// (so no configuration of the machine is read), umask 022, standard input from /dev/null and both
// outputs caught in files of that directory. Header-only; KIVSYNC_PROGRAM names the built program.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "testing/temp_dir.h"

namespace kiv_testing {

struct KivsyncOutcome {
    int status = -1;
    std::string out, err;
};

// Starts kivsync in dir (also its HOME) with its standard output and error in files there.
inline pid_t startKivsync(const std::string& dir, const std::vector<std::string>& arguments,
                          const std::vector<std::pair<std::string, std::string>>& environment = {}) {
    const std::string outPath = dir + "/stdout.txt";
    const std::string errPath = dir + "/stderr.txt";
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(dir.c_str()) != 0) ::_exit(250);
        ::umask(022);
        ::setenv("HOME", dir.c_str(), 1);
        for (const auto& variable : environment) ::setenv(variable.first.c_str(), variable.second.c_str(), 1);
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = ::open("/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || in < 0) ::_exit(251);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::dup2(in, 0);
        std::vector<std::string> copies = arguments;
        std::string name = "kivsync";
        std::vector<char*> argv = {name.data()};
        for (auto& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(KIVSYNC_PROGRAM, argv.data());
        ::_exit(252);
    }
    return pid;
}

inline KivsyncOutcome runKivsync(const std::string& dir, const std::vector<std::string>& arguments,
                                 const std::vector<std::pair<std::string, std::string>>& environment = {}) {
    const pid_t pid = startKivsync(dir, arguments, environment);
    const std::string outPath = dir + "/stdout.txt";
    const std::string errPath = dir + "/stderr.txt";
    KivsyncOutcome outcome;
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
    outcome.out = TempDir::read(outPath);
    outcome.err = TempDir::read(errPath);
    return outcome;
}

// The last line of a text, without its line end.
inline std::string lastLine(const std::string& text) {
    std::string trimmed = text;
    while (!trimmed.empty() && trimmed.back() == '\n') trimmed.pop_back();
    const size_t at = trimmed.rfind('\n');
    return at == std::string::npos ? trimmed : trimmed.substr(at + 1);
}

}  // namespace kiv_testing
