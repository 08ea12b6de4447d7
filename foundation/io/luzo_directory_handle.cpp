#include "foundation/io/luzo_directory_handle.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>

#include "foundation/io/io_exceptions.h"
#include "foundation/rt/exceptions.h"

namespace luzo::io {

namespace {

// Read access lists the entries; a directory that only grants search is still walked through.
constexpr int DIRECTORY_FLAGS = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
#ifdef O_PATH
constexpr int SEARCH_ONLY_MODE = O_PATH;
#else
constexpr int SEARCH_ONLY_MODE = O_SEARCH;
#endif
constexpr int SEARCH_ONLY_FLAGS = SEARCH_ONLY_MODE | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The kernel's mode change that takes flags; older C libraries do not name it.
#if defined(SYS_fchmodat2)
constexpr long FCHMODAT2 = SYS_fchmodat2;
#else
constexpr long FCHMODAT2 = 452;
#endif

// Cleared at the first sign that the kernel lacks the call, so it is not asked again.
std::atomic<bool> fchmodat2Present {true};

std::atomic<const std::function<void(const std::string&)>*> changeModeSeam {nullptr};

}  // namespace

void LuzoDirectoryHandle::setChangeModeSeamForTesting(const std::function<void(const std::string&)>* seam) {
    changeModeSeam.store(seam);
}

LuzoDirectoryHandle::~LuzoDirectoryHandle() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

void LuzoDirectoryHandle::_raise(const char* call, const std::string& name, int error, int line) {
    const std::string message = std::string("Calling ") + call + " was failed (" + name + ").";
    if (error == EPERM || error == EROFS) {
        throw ::luzo::_rt::LuzoUnpermittedOperationException(CLAZZ, line, message + " " + std::strerror(error));
    }
    if (error == EACCES) {
        throw ::luzo::_rt::LuzoSecurityException(CLAZZ, line, message + " " + std::strerror(error));
    }
    if (error == ENOENT) {
        throw LuzoFileNotFoundException(CLAZZ, line, message, error);
    }
    throw LuzoIOException(CLAZZ, line, message, error);
}

int LuzoDirectoryHandle::searchOnlyAccessMode() { return SEARCH_ONLY_MODE; }

int LuzoDirectoryHandle::_openDescriptorAt(int directory, const std::string& name) {
    int fd = ::openat(directory, name.c_str(), DIRECTORY_FLAGS);
    if (fd < 0 && errno == EACCES) {
        fd = ::openat(directory, name.c_str(), SEARCH_ONLY_FLAGS);
    }
    return fd;
}

std::shared_ptr<LuzoDirectoryHandle> LuzoDirectoryHandle::_openAt(int directory, const std::string& name) {
    const int fd = _openDescriptorAt(directory, name);
    if (fd < 0) {
        _raise("openat", name, errno, __LINE__);
    }
    return std::shared_ptr<LuzoDirectoryHandle>(new LuzoDirectoryHandle(fd));
}

std::shared_ptr<LuzoDirectoryHandle> LuzoDirectoryHandle::tryOpenEntry(const std::string& name, int& error) const {
    error = 0;
    const int fd = _openDescriptorAt(fd_, name);
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    return std::shared_ptr<LuzoDirectoryHandle>(new LuzoDirectoryHandle(fd));
}

std::shared_ptr<LuzoDirectoryHandle> LuzoDirectoryHandle::openAbsolute(const std::string& path) {
    if (path.empty() || path[0] != '/') {
        throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__, "The path is not absolute (" + path + ").");
    }
    std::shared_ptr<LuzoDirectoryHandle> current = _openAt(AT_FDCWD, "/");
    size_t start = 1;
    while (start < path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        const std::string component = path.substr(start, end - start);
        if (!component.empty() && component != ".") {
            current = current->openEntry(component);
        }
        start = end + 1;
    }
    return current;
}

std::shared_ptr<LuzoDirectoryHandle> LuzoDirectoryHandle::adopt(int fd) {
    if (fd < 0) {
        throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__, "No descriptor to take over.");
    }
    std::unique_ptr<LuzoDirectoryHandle> owned;
    try {
        owned.reset(new LuzoDirectoryHandle(fd));
    } catch (...) {
        ::close(fd);
        throw;
    }
    return std::shared_ptr<LuzoDirectoryHandle>(std::move(owned));
}

std::shared_ptr<LuzoDirectoryHandle> LuzoDirectoryHandle::openEntry(const std::string& name) const {
    return _openAt(fd_, name);
}

void LuzoDirectoryHandle::statEntry(const std::string& name, struct stat& status) const {
    if (::fstatat(fd_, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        _raise("fstatat", name, errno, __LINE__);
    }
}

void LuzoDirectoryHandle::statSelf(struct stat& status) const {
    if (::fstat(fd_, &status) != 0) {
        _raise("fstat", ".", errno, __LINE__);
    }
}

void LuzoDirectoryHandle::changeMode(const std::string& name, mode_t mode) const {
    const int error = tryChangeMode(name, mode);
    if (error != 0) {
        _raise("fchmodat", name, error, __LINE__);
    }
}

int LuzoDirectoryHandle::tryChangeMode(const std::string& name, mode_t mode) const {
#ifdef O_PATH
    // The entry is opened once, without following, and its mode is changed through what was
    // opened: a call that resolves the name again could meet a link put there since the look.
    const int entry = ::openat(fd_, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (entry < 0) {
        return errno;
    }
    struct stat status {};
    int error = ::fstat(entry, &status) == 0 ? 0 : errno;
    if (error == 0 && S_ISLNK(status.st_mode)) {
        // A link's own mode cannot be changed.
        error = EOPNOTSUPP;
    } else if (error == 0) {
        if (const auto* seam = changeModeSeam.load()) {
            (*seam)(name);
        }
        error = _changeModeOfOpened(entry, status, name, mode);
    }
    ::close(entry);
    return error;
#else
    return ::fchmodat(fd_, name.c_str(), mode, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
#endif
}

#ifdef O_PATH
int LuzoDirectoryHandle::_changeModeOfOpened(int entry, const struct stat& status, const std::string& name,
                                             mode_t mode) const {
    // What was opened itself, by no name: the entry's owner needs no right on it to change it.
    int refused = 0;
    if (fchmodat2Present.load(std::memory_order_relaxed)) {
        if (::syscall(FCHMODAT2, entry, "", mode, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW) == 0) {
            return 0;
        }
        // A filter that refuses calls it does not know may answer EPERM: the ways below tell.
        if (errno == ENOSYS) {
            fchmodat2Present.store(false, std::memory_order_relaxed);
        } else if (errno != EPERM && errno != EINVAL) {
            return errno;
        }
        refused = errno == EPERM ? EPERM : 0;
    }
    const std::string self = "/proc/self/fd/" + std::to_string(entry);
    if (::chmod(self.c_str(), mode) == 0) {
        return 0;
    }
    if (errno != ENOENT) {
        return errno;
    }
    // Without the process file system only a real descriptor serves: a directory or regular file
    // opened to read, taken only when it is the entry looked at. Nothing else is opened for it.
    int opened = -1;
    if (S_ISDIR(status.st_mode)) {
        opened = ::openat(entry, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } else if (S_ISREG(status.st_mode)) {
        opened = ::openat(fd_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } else {
        return EOPNOTSUPP;
    }
    if (opened < 0) {
        // Not the entry's owner: the refusal says so rather than the opening's.
        return refused != 0 ? refused : errno;
    }
    struct stat now {};
    int error = 0;
    if (::fstat(opened, &now) != 0) {
        error = errno;
    } else if (now.st_ino != status.st_ino || now.st_dev != status.st_dev) {
        error = ENOENT;
    } else if (::fchmod(opened, mode) != 0) {
        error = errno;
    }
    ::close(opened);
    return error;
}
#endif

void LuzoDirectoryHandle::changeOwners(const std::string& name, uid_t uid, gid_t gid) const {
    if (::fchownat(fd_, name.c_str(), uid, gid, AT_SYMLINK_NOFOLLOW) != 0) {
        _raise("fchownat", name, errno, __LINE__);
    }
}

std::vector<std::string> LuzoDirectoryHandle::listEntries() const {
    const int copy = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (copy < 0) {
        _raise("openat", ".", errno, __LINE__);
    }
    DIR* directory = ::fdopendir(copy);
    if (directory == nullptr) {
        const int error = errno;
        ::close(copy);
        _raise("fdopendir", ".", error, __LINE__);
    }
    std::vector<std::string> names;
    errno = 0;
    while (dirent* entry = ::readdir(directory)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
        errno = 0;
    }
    const int error = errno;
    ::closedir(directory);
    if (error != 0) {
        _raise("readdir", ".", error, __LINE__);
    }
    return names;
}

}  // namespace luzo::io
