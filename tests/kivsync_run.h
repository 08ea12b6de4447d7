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
#include "tests/kiv_change_attribute_program_test_support.h"

namespace kiv_testing {

using KivsyncOutcome = chattr_program::Outcome;

// Starts kivsync in dir (also its HOME) under umask 022, with its standard output and error in files there.
inline pid_t startKivsync(const std::string& dir, const std::vector<std::string>& arguments,
                          const std::vector<std::pair<std::string, std::string>>& environment = {},
                          uid_t runAs = 0) {
    const mode_t previous = ::umask(022);
    const pid_t pid = chattr_program::startProgram(KIVSYNC_PROGRAM, "kivsync", dir, arguments, environment, "", runAs);
    ::umask(previous);
    return pid;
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

}  // namespace kiv_testing
