#include "testing/foundation/io/status_read_count.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>

namespace kiv_io_testing {
namespace {

std::mutex mutex;
std::atomic<bool> counting{false};
std::string* root = nullptr;
std::map<std::string, StatusReadCount::Reads>* counted = nullptr;
std::string* hookPath = nullptr;
int hookLeft = 0;
std::function<void()>* hookAct = nullptr;
thread_local bool acting = false;

std::string directoryOf(int directory) {
    if (directory == AT_FDCWD) {
        char buffer[PATH_MAX];
        return ::getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string();
    }
    char buffer[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(directory);
    const ssize_t length = ::readlink(link.c_str(), buffer, sizeof buffer);
    return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
}

std::string singleSeparators(const std::string& path) {
    std::string out;
    for (const char c : path) {
        if (c != '/' || out.empty() || out.back() != '/') {
            out += c;
        }
    }
    while (out.size() > 1 && out.back() == '/') {
        out.pop_back();
    }
    return out;
}

void note(int directory, const char* path, int flags) {
    if (!counting.load() || path == nullptr) {
        return;
    }
    const int saved = errno;
    std::string full;
    if (path[0] == '/') {
        full = path;
    } else if (path[0] == '\0') {
        full = directoryOf(directory);
    } else {
        full = directoryOf(directory) + "/" + path;
    }
    full = singleSeparators(full);
    std::function<void()> act;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (counted != nullptr && (full == *root || full.rfind(*root + "/", 0) == 0)) {
            StatusReadCount::Reads& reads = (*counted)[full];
            ((flags & AT_SYMLINK_NOFOLLOW) != 0 ? reads.own : reads.followed) += 1;
        }
        if (hookAct != nullptr && !acting && full == *hookPath && --hookLeft == 0) {
            act = std::move(*hookAct);
            delete hookAct;
            hookAct = nullptr;
        }
    }
    if (act) {
        acting = true;
        act();
        acting = false;
    }
    errno = saved;
}

int statAt(int directory, const char* path, struct stat* status, int flags) {
    note(directory, path, flags);
    return static_cast<int>(::syscall(SYS_newfstatat, directory, path, status, flags));
}

}  // namespace

StatusReadCount::StatusReadCount(const std::string& below) {
    std::lock_guard<std::mutex> lock(mutex);
    root = new std::string(singleSeparators(below));
    counted = new std::map<std::string, Reads>();
    counting.store(true);
}

StatusReadCount::~StatusReadCount() {
    counting.store(false);
    std::lock_guard<std::mutex> lock(mutex);
    delete hookAct;
    hookAct = nullptr;
    delete hookPath;
    hookPath = nullptr;
    delete counted;
    counted = nullptr;
    delete root;
    root = nullptr;
}

void StatusReadCount::beforeRead(const std::string& path, int nth, std::function<void()> act) {
    std::lock_guard<std::mutex> lock(mutex);
    delete hookAct;
    delete hookPath;
    hookPath = new std::string(singleSeparators(path));
    hookLeft = nth;
    hookAct = new std::function<void()>(std::move(act));
}

std::map<std::string, StatusReadCount::Reads> StatusReadCount::reads() const {
    std::lock_guard<std::mutex> lock(mutex);
    return counted != nullptr ? *counted : std::map<std::string, Reads>();
}

}  // namespace kiv_io_testing

// The reads go to the kernel directly, so that every caller in the process, the file system
// library included, passes through here.
extern "C" {

int stat(const char* path, struct stat* status) noexcept { return kiv_io_testing::statAt(AT_FDCWD, path, status, 0); }

int lstat(const char* path, struct stat* status) noexcept {
    return kiv_io_testing::statAt(AT_FDCWD, path, status, AT_SYMLINK_NOFOLLOW);
}

int fstatat(int directory, const char* path, struct stat* status, int flags) noexcept {
    return kiv_io_testing::statAt(directory, path, status, flags);
}

int stat64(const char* path, struct stat64* status) noexcept {
    return kiv_io_testing::statAt(AT_FDCWD, path, reinterpret_cast<struct stat*>(status), 0);
}

int lstat64(const char* path, struct stat64* status) noexcept {
    return kiv_io_testing::statAt(AT_FDCWD, path, reinterpret_cast<struct stat*>(status), AT_SYMLINK_NOFOLLOW);
}

int fstatat64(int directory, const char* path, struct stat64* status, int flags) noexcept {
    return kiv_io_testing::statAt(directory, path, reinterpret_cast<struct stat*>(status), flags);
}

int statx(int directory, const char* path, int flags, unsigned int mask, struct statx* status) noexcept {
    kiv_io_testing::note(directory, path, flags);
    return static_cast<int>(::syscall(SYS_statx, directory, path, flags, mask, status));
}
}
