#pragma once

#include <cerrno>
#include <cstdint>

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

}  // namespace _kiv::driver
