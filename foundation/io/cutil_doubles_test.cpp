// Stand-ins for the C log library and C utilities while their implementation is not linked into
// the foundation library. They are weak: once the real functions are there, those are used.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "foundation/cutil/luzo_time.h"
#include "foundation/cutil/luzo_umask.h"
#include "foundation/cutil/luzo_user.h"
#include "foundation/log/luzo_log.h"

#define KIV_WEAK __attribute__((weak))

namespace {

// Like the real library at its start-up settings: standard output, threshold INFO, no time.
void emit(uint8_t level, const char* format, va_list args) {
    if (level < LUZO_LOG_LEVEL_INFO) {
        return;
    }
    char text[LUZO_LOG_MESSAGE_MAX];
    std::vsnprintf(text, sizeof text, format, args);
    std::printf("%s\n", text);
    std::fflush(stdout);
}

int copyText(const std::string& text, char* buffer, size_t* size) {
    if (size == nullptr) {
        return -1;
    }
    if (buffer == nullptr || *size < text.size() + 1) {
        *size = text.size() + 1;
        return 1;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    *size = text.size();
    return 0;
}

int openFlagsOf(const char* mode) {
    const bool plus = std::strchr(mode, '+') != nullptr;
    switch (mode[0]) {
        case 'r':
            return plus ? O_RDWR : O_RDONLY;
        case 'w':
            return (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
        case 'a':
            return (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
        default:
            return -1;
    }
}

FILE* openStream(const char* path, const char* mode, int oflags, mode_t omode) {
    const int flags = openFlagsOf(mode);
    if (flags < 0) {
        errno = EINVAL;
        return nullptr;
    }
    const int fd = ::open(path, flags | oflags, omode != 0 ? omode : 0666);
    if (fd < 0) {
        return nullptr;
    }
    FILE* stream = ::fdopen(fd, mode);
    if (stream == nullptr) {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return stream;
}

}  // namespace

extern "C" {

KIV_WEAK void _LUZOLogDebug(const char*, intptr_t, int32_t, const char* format, ...) {
    va_list args;
    va_start(args, format);
    emit(LUZO_LOG_LEVEL_DEBUG, format, args);
    va_end(args);
}

KIV_WEAK void _LUZOLogInfo(const char*, intptr_t, int32_t, const char* format, ...) {
    va_list args;
    va_start(args, format);
    emit(LUZO_LOG_LEVEL_INFO, format, args);
    va_end(args);
}

KIV_WEAK void _LUZOLogUnexpected(const char*, intptr_t, int32_t, const char* format, ...) {
    va_list args;
    va_start(args, format);
    emit(LUZO_LOG_LEVEL_INFO, format, args);
    va_end(args);
}

KIV_WEAK uint8_t LUZOLogGetLevel(void) { return LUZO_LOG_LEVEL_INFO; }

KIV_WEAK int Luzo_uprof_get_username(uid_t uid, char* buffer, size_t* size) {
    const struct passwd* entry = ::getpwuid(uid);
    if (size == nullptr || entry == nullptr) {
        return -1;
    }
    return copyText(entry->pw_name, buffer, size);
}

KIV_WEAK int Luzo_uprof_get_groupname(gid_t gid, char* buffer, size_t* size) {
    const struct group* entry = ::getgrgid(gid);
    if (size == nullptr || entry == nullptr) {
        return -1;
    }
    return copyText(entry->gr_name, buffer, size);
}

KIV_WEAK int Luzo_uprof_get_uid(const char* userName, uid_t* uid, gid_t* gid) {
    const struct passwd* entry = userName != nullptr ? ::getpwnam(userName) : nullptr;
    if (entry == nullptr || uid == nullptr) {
        return -1;
    }
    *uid = entry->pw_uid;
    if (gid != nullptr) {
        *gid = entry->pw_gid;
    }
    return 0;
}

KIV_WEAK int Luzo_uprof_get_gid(const char* groupName, gid_t* gid) {
    const struct group* entry = groupName != nullptr ? ::getgrnam(groupName) : nullptr;
    if (entry == nullptr || gid == nullptr) {
        return -1;
    }
    *gid = entry->gr_gid;
    return 0;
}

KIV_WEAK bool Luzo_umask_has_extra_dumask(void) { return false; }

KIV_WEAK int Luzo_umask_mkdir(const char* path, mode_t mode) { return ::mkdir(path, mode); }

KIV_WEAK FILE* Luzo_umask_fopen(const char* path, const char* mode) { return openStream(path, mode, 0, 0); }

KIV_WEAK FILE* Luzo_umask_fopen_oflags(const char* path, const char* mode, int oflags) {
    return openStream(path, mode, oflags, 0);
}

KIV_WEAK FILE* Luzo_umask_fopen_omode(const char* path, const char* mode, mode_t omode) {
    return openStream(path, mode, 0, omode);
}

KIV_WEAK FILE* Luzo_umask_fopen_oflags_omode(const char* path, const char* mode, int oflags, mode_t omode) {
    return openStream(path, mode, oflags, omode);
}

KIV_WEAK int _localtime_s(struct tm* result, const time_t* seconds) {
    if (result == nullptr || seconds == nullptr) {
        return EINVAL;
    }
    return ::localtime_r(seconds, result) != nullptr ? 0 : errno;
}

KIV_WEAK int _tm_current(struct tm* result) {
    if (result == nullptr) {
        return EINVAL;
    }
    const time_t now = ::time(nullptr);
    return ::localtime_r(&now, result) != nullptr ? 0 : errno;
}

KIV_WEAK int _mktime(struct tm* tm, time_t* seconds) {
    if (tm == nullptr || seconds == nullptr) {
        return EINVAL;
    }
    *seconds = ::mktime(tm);
    return 0;
}

}  // extern "C"
