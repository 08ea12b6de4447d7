#include "foundation/io/luzo_random_access_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "foundation/cutil/luzo_umask.h"
#include "foundation/io/io_exceptions.h"
#include "foundation/io/luzo_file.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"

namespace luzo::nio::channels {

using ::luzo::_rt::LuzoIllegalStateException;

bool LuzoFileLock_::overlaps(int64_t, int64_t) const { return false; }

LuzoFileChannel_* LuzoFileLock_::acquiredBy() const {
    if (file_ == nullptr) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return file_->getChannel();
}

void LuzoFileLock_::release() {
    if (file_ == nullptr) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    file_->_release();
}

void LuzoFileLock_::close() {
    if (file_ == nullptr) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    file_->_release();
}

bool LuzoFileLock_::isWouldBlock(int error) { return error == EWOULDBLOCK || error == EAGAIN; }

bool LuzoFileLock_::isClosedChannel(int error) { return error == EBADF; }

bool LuzoFileLock_::isFileLockInterrupted(int error) { return error == EINTR; }

bool LuzoFileLock_::isStandardError(int error) { return error == EINVAL || error == ENOLCK; }

::luzo::io::LuzoRandomAccessFile& LuzoFileChannel_::_file() const {
    if (file_ == nullptr) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return *file_;
}

LuzoFileLock_* LuzoFileChannel_::lock() { return _file()._lock(); }

LuzoFileLock_* LuzoFileChannel_::lock(int64_t position, int64_t size, bool shared) {
    return _file()._lock(position, size, shared);
}

LuzoFileLock_* LuzoFileChannel_::tryLock() { return _file()._tryLock(); }

LuzoFileLock_* LuzoFileChannel_::tryLock(int64_t position, int64_t size, bool shared) {
    return _file()._tryLock(position, size, shared);
}

void LuzoFileChannel_::close() { _file().__close(); }

}  // namespace luzo::nio::channels

namespace luzo::io {

using ::luzo::_rt::LuzoIllegalStateException;
using ::luzo::_rt::LuzoStdException;
using ::luzo::_rt::LuzoUnsupportedOperationException;
using ::luzo::nio::channels::LuzoFileChannel_;
using ::luzo::nio::channels::LuzoFileLock_;

// Asynchronous manager: never available here.

LuzoRandomAccessFileAsynchronousIOManager* LuzoRandomAccessFileAsynchronousIOManager::createInstanceToWrite(
    int32_t fd, const std::string& path, int32_t, int32_t, int64_t, int32_t preAlloc, int64_t preAllocLength,
    int64_t fileSize, int64_t offset) {
    std::unique_ptr<LuzoRandomAccessFileAsynchronousIOManager> manager(new (std::nothrow)
                                                                           LuzoRandomAccessFileAsynchronousIOManager());
    if (!manager) {
        throw LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    manager->fd_ = fd;
    manager->path_ = path;
    manager->toWrite_ = true;
    manager->preAlloc_ = preAlloc != 0;
    manager->preAllocLength_ = preAllocLength;
    manager->fileSize_ = fileSize;
    manager->offset_ = offset;
    manager->_setUp();
    return manager.release();
}

LuzoRandomAccessFileAsynchronousIOManager* LuzoRandomAccessFileAsynchronousIOManager::createInstanceToRead(
    int32_t fd, const std::string& path, int32_t, int32_t, int64_t, int64_t offset) {
    std::unique_ptr<LuzoRandomAccessFileAsynchronousIOManager> manager(new (std::nothrow)
                                                                           LuzoRandomAccessFileAsynchronousIOManager());
    if (!manager) {
        throw LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    manager->fd_ = fd;
    manager->path_ = path;
    manager->offset_ = offset;
    manager->_setUp();
    return manager.release();
}

void LuzoRandomAccessFileAsynchronousIOManager::_setUp() { throw LuzoUnsupportedOperationException(CLAZZ, __LINE__); }

void LuzoRandomAccessFileAsynchronousIOManager::changeOffset(int64_t) {
    throw LuzoUnsupportedOperationException(CLAZZ, __LINE__);
}

void LuzoRandomAccessFileAsynchronousIOManager::submit(void*, size_t) {
    throw LuzoUnsupportedOperationException(CLAZZ, __LINE__);
}

void LuzoRandomAccessFileAsynchronousIOManager::complete(int64_t&, size_t&, size_t&) {
    throw LuzoUnsupportedOperationException(CLAZZ, __LINE__);
}

void LuzoRandomAccessFileAsynchronousIOManager::close_() { throw LuzoUnsupportedOperationException(CLAZZ, __LINE__); }

void LuzoRandomAccessFileAsynchronousIOManager::preallocate() {
    throw LuzoUnsupportedOperationException(CLAZZ, __LINE__);
}

// Opening and closing.

LuzoRandomAccessFile::LuzoRandomAccessFile() = default;

LuzoRandomAccessFile::LuzoRandomAccessFile(const LuzoFile& file, const char* mode, int32_t oflags, uint16_t omode) {
    const std::string path = file.getPath();
    _open(path.c_str(), mode, oflags, omode);
}

LuzoRandomAccessFile::LuzoRandomAccessFile(const std::string& path, const char* mode, int32_t oflags,
                                           uint16_t omode) {
    _open(path.c_str(), mode, oflags, omode);
}

LuzoRandomAccessFile::LuzoRandomAccessFile(const char* path, const char* mode, int32_t oflags, uint16_t omode) {
    _open(path, mode, oflags, omode);
}

LuzoRandomAccessFile::~LuzoRandomAccessFile() {
    try {
        __close();
    } catch (...) {
        // a destructor reports nothing
    }
    descriptorHolder_.reset();
    channel_.reset();
    lock_.reset();
    asyncManager_.reset();
}

LuzoRandomAccessFile* LuzoRandomAccessFile::createInstance() {
    LuzoRandomAccessFile* file = new (std::nothrow) LuzoRandomAccessFile();
    if (file == nullptr) {
        throw LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    return file;
}

LuzoRandomAccessFile* LuzoRandomAccessFile::createInstance(const LuzoFile& file, const char* mode, int32_t oflags,
                                                           uint16_t omode) {
    try {
        return new LuzoRandomAccessFile(file, mode, oflags, omode);
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

LuzoRandomAccessFile* LuzoRandomAccessFile::createInstance(const std::string& path, const char* mode, int32_t oflags,
                                                           uint16_t omode) {
    try {
        return new LuzoRandomAccessFile(path, mode, oflags, omode);
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

LuzoRandomAccessFile* LuzoRandomAccessFile::createInstanceAdopting(int32_t fd, const char* mode) {
    if (mode == nullptr) {
        if (fd >= 0) {
            ::close(fd);
        }
        throw ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    std::unique_ptr<LuzoRandomAccessFile> file;
    try {
        file.reset(new LuzoRandomAccessFile());
    } catch (const std::bad_alloc& e) {
        ::close(fd);
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
    FILE* stream = fd >= 0 ? ::fdopen(fd, mode) : nullptr;
    if (stream == nullptr) {
        const int error = fd >= 0 ? errno : EBADF;
        if (fd >= 0) {
            ::close(fd);
        }
        throw LuzoIOException(CLAZZ, __LINE__, "Taking over a file descriptor was failed.", error);
    }
    file->_takeStream(stream, 0);
    return file.release();
}

LuzoRandomAccessFile* LuzoRandomAccessFile::createInstanceToRead(const LuzoFile& file) {
    const std::string path = file.getPath();
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT) {
            throw LuzoFileNotFoundException(CLAZZ, __LINE__, "A file to open was not found (" + path + ", r).",
                                            ENOENT);
        }
        if (error == EACCES) {
            throw ::luzo::_rt::LuzoSecurityException(CLAZZ, __LINE__, "Accessing to a file was denied (" + path + ").");
        }
        throw LuzoIOException(CLAZZ, __LINE__, "Open a path as a file was failed (" + path + ", r).", error);
    }
    return createInstanceAdoptingToRead(fd);
}

LuzoRandomAccessFile* LuzoRandomAccessFile::createInstanceAdoptingToRead(int32_t fd) {
    if (fd < 0) {
        throw LuzoIOException(CLAZZ, __LINE__, "Taking over a file descriptor was failed.", EBADF);
    }
    std::unique_ptr<LuzoRandomAccessFile> file;
    try {
        file.reset(new LuzoRandomAccessFile());
        file->_takeDescriptorToRead(fd);
    } catch (const std::bad_alloc& e) {
        ::close(fd);
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
    return file.release();
}

void LuzoRandomAccessFile::_takeDescriptorToRead(int fd) {
    descriptorHolder_ = std::make_unique<LuzoFileDescriptor>(fd);
    channel_ = std::make_unique<LuzoFileChannel_>(this);
    fd_ = fd;
    oflags_ = 0;
    position_ = 0;
    reading_ = true;
}

void LuzoRandomAccessFile::createInstanceAsAsync(const LuzoFile& file, const char* mode, int32_t, int32_t, int64_t,
                                                 int32_t, int64_t, int64_t) {
    delete createInstance(file, mode, 0, 0);
    throw LuzoUnsupportedOperationException(CLAZZ, __LINE__);
}

void LuzoRandomAccessFile::createInstanceAsAsync(const std::string& path, const char* mode, int32_t, int32_t,
                                                 int64_t, int32_t, int64_t, int64_t) {
    delete createInstance(path, mode, 0, 0);
    throw LuzoUnsupportedOperationException(CLAZZ, __LINE__);
}

void LuzoRandomAccessFile::_open(const char* path, const char* mode, int32_t oflags, uint16_t omode) {
    if (path == nullptr || mode == nullptr) {
        throw ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    FILE* stream = nullptr;
    if (oflags != 0 && omode != 0) {
        stream = Luzo_umask_fopen_oflags_omode(path, mode, oflags, omode);
    } else if (oflags != 0) {
        stream = Luzo_umask_fopen_oflags(path, mode, oflags);
    } else if (omode != 0) {
        stream = Luzo_umask_fopen_omode(path, mode, omode);
    } else {
        stream = Luzo_umask_fopen(path, mode);
    }
    if (stream == nullptr) {
        const int error = errno;
        if (error == ENOENT) {
            throw LuzoFileNotFoundException(
                CLAZZ, __LINE__, std::string("A file to open was not found (") + path + ", " + mode + ").", ENOENT);
        }
        if (error == EACCES) {
            throw ::luzo::_rt::LuzoSecurityException(CLAZZ, __LINE__,
                                                     std::string("Accessing to a file was denied (") + path + ").");
        }
        throw LuzoIOException(CLAZZ, __LINE__,
                              std::string("Open a path as a file was failed (") + path + ", " + mode + ").", error);
    }
    _takeStream(stream, oflags);
}

void LuzoRandomAccessFile::_takeStream(FILE* stream, int32_t oflags) {
    const int fd = ::fileno(stream);
    if (fd == -1) {
        const int error = errno;
        ::fclose(stream);
        throw LuzoIOException(CLAZZ, __LINE__, "Errors in resolving a file descriptor.", error);
    }
    try {
        descriptorHolder_ = std::make_unique<LuzoFileDescriptor>(fd);
        channel_ = std::make_unique<LuzoFileChannel_>(this);
    } catch (const std::bad_alloc& e) {
        ::fclose(stream);
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
    stream_ = stream;
    fd_ = fd;
    oflags_ = oflags;
}

void LuzoRandomAccessFile::__close() {
    std::lock_guard<std::mutex> guard(mutex_);
    _closeLocked();
}

void LuzoRandomAccessFile::_closeLocked() {
    if (reading_) {
        _releaseLocked();
        const int rc = ::close(fd_);
        const int error = errno;
        reading_ = false;
        position_ = 0;
        descriptorHolder_.reset();
        fd_ = 0;
        if (rc == -1 && error != EINTR) {
            throw LuzoIOException(CLAZZ, __LINE__, "Closing a file was failed.", error);
        }
        return;
    }
    if (stream_ == nullptr) {
        return;
    }
    _releaseLocked();
    // fclose releases the descriptor as well, for both I/O paths.
    const int rc = ::fclose(stream_);
    const int error = errno;
    stream_ = nullptr;
    descriptorHolder_.reset();
    fd_ = 0;
    if (rc == -1) {
        throw LuzoIOException(CLAZZ, __LINE__, "Closing a file was failed.", error);
    }
}

void LuzoRandomAccessFile::_failLocked(const char* message, int error, int32_t line) {
    try {
        _closeLocked();
    } catch (const ::luzo::_rt::LuzoException&) {
        // the original failure is the one to report
    }
    throw LuzoIOException(CLAZZ, line, message, error);
}

void LuzoRandomAccessFile::_requireOpenLocked(int32_t line) const {
    if (!_isOpenLocked()) {
        throw LuzoIOException(CLAZZ, line, "File already closed.");
    }
}

// Position and data.

int64_t LuzoRandomAccessFile::pointer() {
    std::lock_guard<std::mutex> guard(mutex_);
    _requireOpenLocked(__LINE__);
    if (reading_) {
        return position_;
    }
    const off_t position = ::ftello(stream_);
    if (position == -1) {
        _failLocked("Getting a current position was failed.", errno, __LINE__);
    }
    return position;
}

int64_t LuzoRandomAccessFile::length() {
    std::lock_guard<std::mutex> guard(mutex_);
    _requireOpenLocked(__LINE__);
    if (reading_) {
        struct stat status {};
        if (::fstat(fd_, &status) != 0) {
            _failLocked("Getting a length of a file was failed.", errno, __LINE__);
        }
        return status.st_size;
    }
    const off_t position = ::ftello(stream_);
    if (position == -1) {
        _failLocked("Getting a current position was failed.", errno, __LINE__);
    }
    if (::fseeko(stream_, 0, SEEK_END) != 0) {
        _failLocked("Moving to the end of a file was failed.", errno, __LINE__);
    }
    const off_t end = ::ftello(stream_);
    if (end == -1) {
        _failLocked("Getting a current position was failed.", errno, __LINE__);
    }
    if (::fseeko(stream_, position, SEEK_SET) != 0) {
        _failLocked("Bring back to a position before this call was failed.", errno, __LINE__);
    }
    return end;
}

void LuzoRandomAccessFile::seek(int64_t offset, int32_t whence) {
    std::lock_guard<std::mutex> guard(mutex_);
    _requireOpenLocked(__LINE__);
    if (reading_) {
        int64_t base = 0;
        if (whence == SEEK_CUR) {
            base = position_;
        } else if (whence == SEEK_END) {
            struct stat status {};
            if (::fstat(fd_, &status) != 0) {
                _failLocked("Seeking by an offset was failed.", errno, __LINE__);
            }
            base = status.st_size;
        } else if (whence != SEEK_SET) {
            _failLocked("Seeking by an offset was failed.", EINVAL, __LINE__);
        }
        if ((offset < 0 && base + offset < 0) || (offset > 0 && base > INT64_MAX - offset)) {
            _failLocked("Seeking by an offset was failed.", offset < 0 ? EINVAL : EOVERFLOW, __LINE__);
        }
        position_ = base + offset;
        return;
    }
    if (::fseeko(stream_, static_cast<off_t>(offset), whence) != 0) {
        _failLocked("Seeking by an offset was failed.", errno, __LINE__);
    }
}

int64_t LuzoRandomAccessFile::_lseek(int64_t offset, int32_t whence) {
    std::lock_guard<std::mutex> guard(mutex_);
    _requireOpenLocked(__LINE__);
    // Buffered output must reach the file before the descriptor moves, or it lands elsewhere.
    if (stream_ != nullptr && oflags_ == 0 && ::fflush(stream_) != 0) {
        _failLocked("Flushing data written was failed by an error.", errno, __LINE__);
    }
    const off_t result = ::lseek(fd_, static_cast<off_t>(offset), whence);
    if (result == -1) {
        const int error = errno;
#ifdef SEEK_DATA
        if (whence == SEEK_DATA) {
            throw LuzoIOException(CLAZZ, __LINE__, "Seeking by an offset was failed.", error);
        }
#endif
        _failLocked("Seeking by an offset was failed.", error, __LINE__);
    }
    if (reading_) {
        position_ = result;
        return result;
    }
    if (::fseeko(stream_, result, SEEK_SET) != 0) {
        _failLocked("Seeking by an offset was failed.", errno, __LINE__);
    }
    return result;
}

size_t LuzoRandomAccessFile::_read(void* buffer, size_t length) {
    std::lock_guard<std::mutex> guard(mutex_);
    _requireOpenLocked(__LINE__);
    if (length == 0) {
        return 0;
    }
    if (reading_) {
        for (;;) {
            const ssize_t count = ::pread(fd_, buffer, length, static_cast<off_t>(position_));
            if (count >= 0) {
                position_ += count;
                return static_cast<size_t>(count);
            }
            if (errno != EINTR) {
                _failLocked("Reading data from a file was failed by an error.", errno, __LINE__);
            }
        }
    }
    if (oflags_ != 0) {
        for (;;) {
            const ssize_t count = ::read(fd_, buffer, length);
            if (count >= 0) {
                return static_cast<size_t>(count);
            }
            if (errno != EINTR) {
                _failLocked("Reading data from a file was failed by an error.", errno, __LINE__);
            }
        }
    }
    const size_t count = ::fread(buffer, 1, length, stream_);
    if (count != 0) {
        return count;
    }
    if (::feof(stream_)) {
        return 0;
    }
    _failLocked("Reading data from a file was failed by an error.", errno, __LINE__);
}

void LuzoRandomAccessFile::_write(const void* buffer, size_t length) {
    std::lock_guard<std::mutex> guard(mutex_);
    _requireOpenLocked(__LINE__);
    // Nothing to store is no failure.
    if (length == 0) {
        return;
    }
    if (reading_) {
        _failLocked("Writing data to a file was failed by an error.", EBADF, __LINE__);
    }
    if (oflags_ != 0) {
        const uint8_t* p = static_cast<const uint8_t*>(buffer);
        size_t left = length;
        while (left > 0) {
            const ssize_t count = ::write(fd_, p, left);
            if (count < 0) {
                if (errno == EINTR) {
                    continue;
                }
                _failLocked("Writing data to a file was failed by an error.", errno, __LINE__);
            }
            if (count == 0) {
                _failLocked("Writing data to a file was failed by an error.", EIO, __LINE__);
            }
            p += count;
            left -= static_cast<size_t>(count);
        }
        return;
    }
    if (::fwrite(buffer, length, 1, stream_) != 1) {
        _failLocked("Writing data to a file was failed by an error.", errno, __LINE__);
    }
}

void LuzoRandomAccessFile::_flush() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (stream_ == nullptr || oflags_ != 0) {
        return;
    }
    if (::fflush(stream_) != 0) {
        _failLocked("Flushing data written was failed by an error.", errno, __LINE__);
    }
}

void LuzoRandomAccessFile::_truncate(int64_t length) {
    std::lock_guard<std::mutex> guard(mutex_);
    _requireOpenLocked(__LINE__);
    // Buffered output written later would extend the file again past the new length.
    if (stream_ != nullptr && oflags_ == 0 && ::fflush(stream_) != 0) {
        _failLocked("Flushing data written was failed by an error.", errno, __LINE__);
    }
    if (::ftruncate(fd_, static_cast<off_t>(length)) != 0) {
        _failLocked("Truncating a file was failed by an error.", errno, __LINE__);
    }
}

void LuzoRandomAccessFile::_allocate(int64_t, int64_t, int32_t) {
    throw LuzoUnsupportedOperationException(CLAZZ, __LINE__);
}

void LuzoRandomAccessFile::_std_allocate(int64_t, int64_t) { throw LuzoUnsupportedOperationException(CLAZZ, __LINE__); }

void LuzoRandomAccessFile::trimEndingHoles() { throw LuzoUnsupportedOperationException(CLAZZ, __LINE__); }

void LuzoRandomAccessFile::_asyncUnavailable(int32_t line) const {
    _LUZOLogUnexpected(CLAZZ, 0, line, "Internal error.");
    throw LuzoIllegalStateException(CLAZZ, line);
}

void LuzoRandomAccessFile::_readAsync(void*, size_t) { _asyncUnavailable(__LINE__); }

void LuzoRandomAccessFile::_writeAsync(const void*, size_t) { _asyncUnavailable(__LINE__); }

void LuzoRandomAccessFile::_completeAsync(int64_t&, size_t&) { _asyncUnavailable(__LINE__); }

void LuzoRandomAccessFile::_completeAsync(int64_t&, size_t&, size_t&) { _asyncUnavailable(__LINE__); }

// Locks.

LuzoFileLock_* LuzoRandomAccessFile::_tryLock(int64_t position, int64_t size, bool shared) {
    std::unique_lock<std::mutex> guard(mutex_);
    if (!_isOpenLocked()) {
        throw LuzoClosedChannelException(CLAZZ, __LINE__, "File already closed.");
    }
    if (lock_) {
        try {
            _closeLocked();
        } catch (const ::luzo::_rt::LuzoException&) {
            // the lock conflict is the failure to report
        }
        throw LuzoIOException(CLAZZ, __LINE__, "Already locked.");
    }
    const int operation = LuzoFileLock_::LOCK_NB_ | (shared ? LuzoFileLock_::LOCK_SH_ : LuzoFileLock_::LOCK_EX_);
    if (::flock(fd_, operation) != 0) {
        const int error = errno;
        guard.unlock();
        if (LuzoFileLock_::isWouldBlock(error)) {
            return nullptr;
        }
        if (LuzoFileLock_::isClosedChannel(error)) {
            throw LuzoClosedChannelException(CLAZZ, __LINE__, "Closed channel was detected in performing file lock.");
        }
        if (LuzoFileLock_::isFileLockInterrupted(error)) {
            throw LuzoFileLockInterruptionException(CLAZZ, __LINE__,
                                                    "Interruption signal was detected in performing file lock.");
        }
        throw LuzoIOException(CLAZZ, __LINE__, "An error occurred in performing file lock.", error);
    }
    try {
        lock_ = std::make_unique<LuzoFileLock_>(this, shared, position, size);
    } catch (const std::bad_alloc& e) {
        ::flock(fd_, LuzoFileLock_::LOCK_UN_);
        try {
            _closeLocked();
        } catch (const ::luzo::_rt::LuzoException&) {
            // the allocation failure is the one to report
        }
        const LuzoStdException cause(CLAZZ, __LINE__, e);
        throw LuzoIOException(CLAZZ, __LINE__, "Making lock object was failed.", &cause);
    }
    return lock_.get();
}

LuzoFileLock_* LuzoRandomAccessFile::_lock(int64_t position, int64_t size, bool shared) {
    int rejections = 0;
    for (;;) {
        LuzoFileLock_* lock = _tryLock(position, size, shared);
        if (lock != nullptr) {
            return lock;
        }
        ++rejections;
        if (rejections == 1) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "Acquiring a lock to the file was rejected at the first trial.");
        } else if (rejections == 13) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__,
                         "Acquiring a lock to the file continues to be rejected about few seconds.");
        }
        ::usleep(250000);
    }
}

void LuzoRandomAccessFile::_release() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!_isOpenLocked()) {
        throw LuzoIOException(CLAZZ, __LINE__, "Channel already closed.");
    }
    _releaseLocked();
}

void LuzoRandomAccessFile::_releaseLocked() {
    if (!lock_) {
        return;
    }
    if (::flock(fd_, LuzoFileLock_::LOCK_UN_) == 0) {
        lock_->_detach();
        lock_.reset();
    }
}

}  // namespace luzo::io
