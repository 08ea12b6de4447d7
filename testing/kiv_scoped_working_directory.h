#pragma once

// A fresh directory the test's process works in for one scope, removed after. A front end run in
// the test's own process claims its output record in the working directory, and the processes
// ctest runs side by side from one binary share that binary's directory: each run gets its own.
// Only for runs beside no library thread that reads relative paths (the working directory is the
// process's).

#include <stdlib.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <string>
#include <system_error>

namespace kiv_testing {

class ScopedWorkingDirectory {
public:
    ScopedWorkingDirectory() {
        char here[PATH_MAX];
        if (::getcwd(here, sizeof(here)) == nullptr) return;
        std::error_code ec;
        std::string pattern = (std::filesystem::temp_directory_path(ec) / "kiv-cwd-XXXXXX").string();
        if (ec || ::mkdtemp(pattern.data()) == nullptr) return;
        dir_ = pattern;
        if (::chdir(dir_.c_str()) == 0) before_ = here;
    }
    ~ScopedWorkingDirectory() {
        if (!before_.empty() && ::chdir(before_.c_str()) != 0) before_.clear();
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }
    ScopedWorkingDirectory(const ScopedWorkingDirectory&) = delete;
    ScopedWorkingDirectory& operator=(const ScopedWorkingDirectory&) = delete;

    const std::string& path() const { return dir_; }

private:
    std::string dir_, before_;
};

}  // namespace kiv_testing
