#pragma once

// A fresh directory the test's process works in for one scope, removed after. A front end run in
// the test's own process claims its output record in the working directory, and the processes
// ctest runs side by side from one binary share that binary's directory: each run gets its own.
// Only for runs beside no library thread that reads relative paths (the working directory is the
// process's).

#include <unistd.h>

#include <climits>
#include <string>

#include "testing/temp_dir.h"

namespace kiv_testing {

class ScopedWorkingDirectory {
public:
    ScopedWorkingDirectory() {
        char here[PATH_MAX];
        if (::getcwd(here, sizeof(here)) != nullptr && ::chdir(dir_.path().c_str()) == 0) before_ = here;
    }
    ~ScopedWorkingDirectory() {
        if (!before_.empty()) (void)::chdir(before_.c_str());
    }
    ScopedWorkingDirectory(const ScopedWorkingDirectory&) = delete;
    ScopedWorkingDirectory& operator=(const ScopedWorkingDirectory&) = delete;

    const std::string& path() const { return dir_.path(); }

private:
    TempDir dir_;
    std::string before_;
};

}  // namespace kiv_testing
