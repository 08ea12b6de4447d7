#pragma once

// Whether this machine makes unnamed files in a directory: where it does not, every temporary
// file is made with its name, and the form of a file named only when placed never shows.

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "platform/kiv_platform.h"

namespace kivdtr_test {

inline bool unnamedFilesWorkIn(const std::string& directory) {
    const int parent = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0) {
        return false;
    }
    const int probe = kiv_platform_open_unnamed_file(parent, 0600);
    ::close(parent);
    if (probe < 0) {
        return false;
    }
    ::close(probe);
    return true;
}

}  // namespace kivdtr_test
