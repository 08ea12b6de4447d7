/*
 * Claims unique file names by creating the file itself, and forwards date-time and mode texts to
 * the foundation classes. A name is built from the local time and process id, its directory is
 * created if missing, and an exclusive open then decides whether the claim succeeded. A taken name
 * gives an empty string, while other failures throw.
 */
#include "runtime/util/kivu_unique_file_generator.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <memory>

#include "foundation/cutil/luzo_umask.h"
#include "foundation/io/io_exceptions.h"
#include "foundation/io/luzo_file_attributes.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/luzo_date_time.h"
#include "runtime/kiv_file.h"

namespace _kiv::util {

std::string KivuUniqueFileGenerator::generate(const std::string& directory, const std::string& prefix,
                                              const std::string& suffix, const std::string& purpose, bool lockFile) {
    struct timeval now;
    if (gettimeofday(&now, nullptr) != 0) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, static_cast<int32_t>(errno));
    }
    return generate(directory, prefix, suffix, purpose, lockFile, now);
}

std::string KivuUniqueFileGenerator::generate(const std::string& directory, const std::string& prefix,
                                              const std::string& suffix, const std::string& purpose, bool lockFile,
                                              const struct timeval& now) {
    struct tm local;
    const time_t seconds = now.tv_sec;
    // Cleared first so that a stale error from an earlier call isn't reported; if localtime_r sets
    // none, EINVAL stands in.
    errno = 0;
    if (localtime_r(&seconds, &local) == nullptr) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, static_cast<int32_t>(errno != 0 ? errno : EINVAL));
    }
    char stamp[64];
    // Milliseconds are cut, not rounded: 5 March 2024 14:07:09 with 42999 microseconds in process
    // 1234 gives "20240305_140709_042.1234". Two calls in one process within the same millisecond,
    // with equal prefix and suffix, therefore build the same name.
    snprintf(stamp, sizeof(stamp), "%04d%02d%02d_%02d%02d%02d_%03d.%d", local.tm_year + 1900, local.tm_mon + 1,
             local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(now.tv_usec / 1000),
             static_cast<int>(getpid()));
    const std::string name = prefix + stamp + suffix;
    const std::string fileName = lockFile ? name + ".lock" : name;

    // With an empty directory the bare name is opened, so it resolves against the current working
    // directory.
    std::string path = fileName;
    if (!directory.empty()) {
        std::unique_ptr<_rt::KivFile> dir(_rt::KivFile::createInstance(directory));
        if (!dir->exists(false)) {
            if (dir->isRelative()) {
                dir.reset(_rt::KivFile::createInstance(dir->getAbsolutePath()));
            }
            if (!dir->mkdirs()) {
                throw ::luzo::io::LuzoIOException(
                    CLAZZ, __LINE__,
                    "Creating a parent directory for " + purpose + " was failed (dir=" + dir->getPath() + ").");
            }
        }
        std::unique_ptr<_rt::KivFile> file(_rt::KivFile::createInstance(directory, fileName));
        path = file->getPath();
    }

    // O_EXCL makes the check and the creation one atomic step, so of several processes trying the
    // same path only one gets a descriptor. Mode 0400 limits later opens, not this one.
    const int fd = Luzo_umask_open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, lockFile ? 0400 : 0640);
    if (fd < 0) {
        // Saved at once, because building the message below may change errno.
        const int error = errno;
        if (error == EEXIST) {
            return std::string();
        }
        throw ::luzo::_rt::LuzoStdException(
            CLAZZ, __LINE__,
            "Locking a file for " + purpose + " was failed. " +
                "Neither creation of a file nor detection of a file already existing are detected (path=" + path +
                ").",
            static_cast<int32_t>(error));
    }
    // The file's existence is the claim, so it stays on disk, empty, after the close.
    close(fd);
    // The result has neither the directory nor ".lock"; a caller that needs the lock file's path
    // must add both.
    return name;
}

std::string KivuDateTimeUtility::toDateTimeString(long time, char separator, bool zeroPadded) {
    return ::luzo::_rt::LuzoDateTime::toDateTimeString(time, separator, zeroPadded);
}

std::string KivuDateTimeUtility::currentDateTimeAsString(char separator, bool zeroPadded) {
    return ::luzo::_rt::LuzoDateTime::currentDateTimeAsString(separator, zeroPadded);
}

long KivuDateTimeUtility::fromXSecondsString(const std::string& text) {
    return ::luzo::_rt::LuzoDateTime::fromXSecondsString(text);
}

std::string KivuUnixStatUtility::toModeString(unsigned short mode) {
    return ::luzo::io::LuzoFileAttributes::toModeString(mode, false);
}

}  // namespace _kiv::util
