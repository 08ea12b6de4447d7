#pragma once

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/rt/reasons.h"

namespace _kiv::driver {

// The reason that names a failed system call's error more closely than the operation's own
// (fallback), so that the client can show its text as the cause of the operation's failure line.
inline uint16_t kivdReasonOfErrno(int error, uint16_t fallback) {
    switch (error) {
        case ENOENT:
            return ::_kiv::reason::FILE_NOT_FOUND;
        case ENOTDIR:
            return ::_kiv::reason::NOT_DIRECTORY;
        case EACCES:
            return ::_kiv::reason::FILE_ACCESS_DENIED;
        case EPERM:
            return ::_kiv::reason::OPERATION_NOT_PERMITTED;
        case ENOTEMPTY:
            return ::_kiv::reason::DIRECTORY_NOT_EMPTY;
        case ENOSPC:
            return ::_kiv::reason::DISK_FULL;
        case EDQUOT:
            return ::_kiv::reason::QUOTA_EXCEEDED;
        default:
            return fallback;
    }
}

// The reason of a path no system takes for its length, 0 for any other, judged by its text alone:
// a name longer than a file system keeps is a missing one, as the area check takes it, and a
// whole path longer than the system resolves is one that may not be reached.
inline uint16_t kivdReasonOfLength(const std::string& path) {
    for (size_t start = 0; start < path.size();) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (end - start > NAME_MAX) return ::_kiv::reason::FILE_NOT_FOUND;
        start = end + 1;
    }
    return path.size() >= PATH_MAX ? ::_kiv::reason::FILE_ACCESS_DENIED : 0;
}

}  // namespace _kiv::driver
