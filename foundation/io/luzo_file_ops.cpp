// The operations of LuzoFile that change the file system.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "foundation/cutil/luzo_time.h"
#include "foundation/cutil/luzo_umask.h"
#include "foundation/io/io_exceptions.h"
#include "foundation/io/luzo_file.h"
#include "foundation/io/luzo_random_access_file.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"

namespace fs = boost::filesystem;
using boost::system::error_code;

namespace luzo::io {

namespace {

// The socket address of the target platform holds 104 path bytes with the terminating zero.
constexpr size_t SOCKET_PATH_CAPACITY = 104;

}  // namespace

bool LuzoFile::mkdir() const {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "mkdir %s ...", getPath().c_str());
    error_code error;
    const bool created = _mkdir(path_, error, Luzo_umask_has_extra_dumask());
    if (!error) {
        return created || (exists(false) && isDirectory(false));
    }
    return _reportChangeError("making a directory", error, __LINE__);
}

bool LuzoFile::_mkdir(const fs::path& path, error_code& error, bool extraUmask) const {
    if (!extraUmask) {
        return fs::create_directory(path, error);
    }
    if (Luzo_umask_mkdir(path.string().c_str(), 0777) == 0) {
        error.clear();
        return true;
    }
    const int value = errno;
    switch (value) {
        case EPERM:
        case ENOENT:
        case EBADF:
        case ENOMEM:
        case EACCES:
        case EFAULT:
        case ENOTDIR:
        case ENOSPC:
        case EROFS:
        case EMLINK:
        case ELOOP:
        case ENAMETOOLONG:
            error.assign(value, boost::system::system_category());
            break;
        case EEXIST:
            error.clear();
            break;
        default:
            break;
    }
    return false;
}

bool LuzoFile::mkdirs() const {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "mkdirs %s ...", getPath().c_str());
    error_code error;
    const bool created = _mkdirs(path_, error, Luzo_umask_has_extra_dumask());
    if (!error) {
        return created || (exists(false) && isDirectory(false));
    }
    return _reportChangeError("making a directories", error, __LINE__);
}

bool LuzoFile::_mkdirs(const fs::path& path, error_code& error, bool extraUmask) const {
    if (!extraUmask) {
        return fs::create_directories(path, error);
    }
    error_code existence;
    if (_exists(path, existence)) {
        error.clear();
        return false;
    }
    if (_mkdir(path, error, true)) {
        return true;
    }
    const fs::path parent = path.parent_path();
    if (parent.empty() || parent == path) {
        return false;
    }
    error_code parentError;
    error_code parentExistence;
    if (_mkdirs(parent, parentError, true) || _exists(parent, parentExistence)) {
        error.clear();
        return _mkdir(path, error, true);
    }
    if (parentError) {
        error = parentError;
    }
    return false;
}

bool LuzoFile::mklink(const std::string& existing) const {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "mklink %s ...", getPath().c_str());
    if (::link(existing.c_str(), getPath().c_str()) == 0) {
        return true;
    }
    return _reportChangeErrno("making a hard link", errno, __LINE__);
}

bool LuzoFile::mksymlink(const std::string& target) const {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "mksymlink %s target %s ...", getPath().c_str(), target.c_str());
    if (::symlink(target.c_str(), getPath().c_str()) == 0) {
        return true;
    }
    return _reportChangeErrno("making a symbolic link", errno, __LINE__);
}

bool LuzoFile::mkdevice(uint16_t mode, int32_t device) const {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "mkdev %s major_minor %llu ...", getPath().c_str(),
                  static_cast<unsigned long long>(static_cast<long long>(device)));
    return _mkdevice(mode, device);
}

bool LuzoFile::_mkdevice(uint16_t mode, int32_t device) const {
    if (!S_ISCHR(mode) && !S_ISBLK(mode)) {
        throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__, "The given mode is not for device files.");
    }
    const dev_t number = LuzoFileAttributes::fromDeviceNumber32(static_cast<uint32_t>(device));
    if (::mknod(getPath().c_str(), mode, number) == 0) {
        return true;
    }
    return _reportChangeErrno("making a device file", errno, __LINE__);
}

bool LuzoFile::mkspecial(uint16_t mode) const {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "mkspec %s mode %lu ...", getPath().c_str(), static_cast<unsigned long>(mode));
    return _mkspecial(mode);
}

bool LuzoFile::_mkspecial(uint16_t mode) const {
    if (_modeIsSocket(mode)) {
        return _mksock(mode);
    }
    if (_modeIsFifo(mode)) {
        return _mkfifo(mode);
    }
    throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__, "The given mode is not for special files.");
}

bool LuzoFile::_mkfifo(uint16_t mode) const {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "mkfifo %s mode %lu ...", getPath().c_str(), static_cast<unsigned long>(mode));
    if (::mkfifo(getPath().c_str(), mode & 07777) == 0) {
        return true;
    }
    return _reportChangeErrno("making a FIFO", errno, __LINE__);
}

bool LuzoFile::_mksock(uint16_t mode) const {
    const std::string path = getPath();
    if (path.size() >= SOCKET_PATH_CAPACITY) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "mksock skipped [pathname_too_long].");
        return false;
    }
    struct sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "mksock skipped [create_failed].");
        return false;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "mksock skipped [unlink_failed].");
        return false;
    }
    if (::bind(fd, reinterpret_cast<const struct sockaddr*>(&address), sizeof address) != 0) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "mksock skipped [binding_failed].");
        return false;
    }
    if (::chmod(path.c_str(), mode & 07777) != 0) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "mksock skipped [change_mode_failed].");
        return false;
    }
    return true;
}

bool LuzoFile::renameTo(LuzoFile& destination) {
    const std::string target = destination.getPath();
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "rename_to %s to %s ...", getPath().c_str(), target.c_str());
    error_code error;
    fs::rename(path_, fs::path(target), error);
    if (!error) {
        return true;
    }
    return _reportChangeError("renaming a file", error, __LINE__);
}

bool LuzoFile::_delete() {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "delete %s ...", getPath().c_str());
    error_code error;
    fs::remove(path_, error);
    if (!error) {
        return true;
    }
    return _reportChangeError("deleting a file", error, __LINE__);
}

namespace {

bool isSymlinkQuietly(const LuzoFile& file) {
    try {
        return file.isSymlink();
    } catch (const ::luzo::_rt::LuzoException&) {
        return false;
    }
}

void saveOnce(const LuzoFile& file, uint32_t flags, uint16_t mode, uint32_t uid, uint32_t gid,
              const struct timespec* atime, const struct timespec* mtime, uint8_t modificationMode) {
    std::unique_ptr<LuzoFileAttributes> attributes(LuzoFileAttributes::createByLoadAttributes(
        flags, mode, uid, gid, atime, mtime, nullptr, 0, 0, isSymlinkQuietly(file), nullptr, 0, nullptr, 0));
    attributes->setModificationMode(modificationMode);
    attributes->save(file.getNormalizedPath());
}

}  // namespace

void LuzoFile::writeUnixOwners(uint32_t uid, uint32_t gid) const {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "write_unix_owners %s ...", getPath().c_str());
    saveOnce(*this, LuzoFileAttributes::FLAG_UID | LuzoFileAttributes::FLAG_GID, 0, uid, gid, nullptr, nullptr, 1);
}

void LuzoFile::writeUnixModes(uint16_t mode) const {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "write_unix_modes %s ...", getPath().c_str());
    saveOnce(*this, LuzoFileAttributes::FLAG_MODE, mode, 0, 0, nullptr, nullptr, 1);
}

void LuzoFile::writeTimestamps(struct timespec* accessTime, struct timespec* modificationTime) const {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "write_timestamps %s ...", getPath().c_str());
    const uint32_t flags = (accessTime != nullptr && modificationTime != nullptr)
                               ? (LuzoFileAttributes::FLAG_MTIME | LuzoFileAttributes::FLAG_ATIME)
                               : 0;
    saveOnce(*this, flags, 0, 0, 0, accessTime, modificationTime, 1);
}

void LuzoFile::touch() const {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "touch %s ...", getPath().c_str());
    struct tm now {};
    int rc = _tm_current(&now);
    if (rc != 0) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, static_cast<int32_t>(rc));
    }
    time_t seconds = 0;
    rc = _mktime(&now, &seconds);
    if (rc != 0) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, static_cast<int32_t>(rc));
    }
    struct timespec mtime {};
    mtime.tv_sec = seconds;
    saveOnce(*this, LuzoFileAttributes::FLAG_MTIME, 0, 0, 0, nullptr, &mtime, 0);
}

void LuzoFile::writeAttributes(uint8_t type, void* record, uint64_t length) const {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "write_attrs %s ...", getPath().c_str());
    LuzoFileAttributes attributes(type, record, static_cast<size_t>(length));
    if (!attributes.canSave()) {
        throw ::luzo::_rt::LuzoException(CLAZZ, __LINE__);
    }
    if (attributes.shouldConvert()) {
        attributes.convert();
    }
    attributes.save(getNormalizedPath());
}

void LuzoFile::trimEndingHoles() const {
    std::unique_ptr<LuzoRandomAccessFile> file(LuzoRandomAccessFile::createInstance(getPath(), "a", 0, 0));
    file->trimEndingHoles();
}

}  // namespace luzo::io
