#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

namespace luzo::io {
class LuzoFile;
class LuzoRandomAccessFile;
}  // namespace luzo::io

namespace luzo::nio::channels {

class LuzoFileChannel_;

// A whole-file flock lock held through a random-access file, which owns and deletes it.
class LuzoFileLock_ {
public:
    static constexpr const char* CLAZZ = "luzo::io::LuzoFileLock";
    static constexpr int LOCK_SH_ = 1;
    static constexpr int LOCK_EX_ = 2;
    static constexpr int LOCK_NB_ = 4;
    static constexpr int LOCK_UN_ = 8;

    LuzoFileLock_(::luzo::io::LuzoRandomAccessFile* file, bool shared, int64_t position, int64_t size)
        : file_(file), shared_(shared), position_(position), size_(size) {}
    LuzoFileLock_(const LuzoFileLock_&) = delete;
    LuzoFileLock_& operator=(const LuzoFileLock_&) = delete;
    virtual ~LuzoFileLock_() = default;

    int64_t position() const { return position_; }
    int64_t size() const { return size_; }
    bool isShared() const { return shared_; }
    bool isValid() const { return file_ != nullptr; }
    bool overlaps(int64_t position, int64_t size) const;
    LuzoFileChannel_* acquiredBy() const;
    // Both delete this object on success.
    void release();
    void close();

    static bool isWouldBlock(int error);
    static bool isClosedChannel(int error);
    static bool isFileLockInterrupted(int error);
    static bool isStandardError(int error);

private:
    friend class ::luzo::io::LuzoRandomAccessFile;
    void _detach() { file_ = nullptr; }

    ::luzo::io::LuzoRandomAccessFile* file_;
    bool shared_;
    int64_t position_;
    int64_t size_;
};

// The channel of a random-access file; it forwards lock and close requests to the file.
class LuzoFileChannel_ {
public:
    static constexpr const char* CLAZZ = "luzo::io::LuzoFileChannel";

    explicit LuzoFileChannel_(::luzo::io::LuzoRandomAccessFile* file) : file_(file) {}
    LuzoFileChannel_(const LuzoFileChannel_&) = delete;
    LuzoFileChannel_& operator=(const LuzoFileChannel_&) = delete;
    virtual ~LuzoFileChannel_() { file_ = nullptr; }

    LuzoFileLock_* lock();
    LuzoFileLock_* lock(int64_t position, int64_t size, bool shared);
    LuzoFileLock_* tryLock();
    LuzoFileLock_* tryLock(int64_t position, int64_t size, bool shared);
    void close();

private:
    ::luzo::io::LuzoRandomAccessFile& _file() const;

    ::luzo::io::LuzoRandomAccessFile* file_;
};

}  // namespace luzo::nio::channels

namespace luzo::io {

// Holds a descriptor number; closes nothing.
class LuzoFileDescriptor {
public:
    explicit LuzoFileDescriptor(int32_t fd) : fd_(fd) {}
    virtual ~LuzoFileDescriptor() { fd_ = 0; }
    int32_t getDescriptor() const { return fd_; }

private:
    int32_t fd_;
};

// Asynchronous I/O manager; this platform offers none, so it can never be made.
class LuzoRandomAccessFileAsynchronousIOManager {
public:
    static constexpr const char* CLAZZ = "luzo::io::LuzoRandomAccessFileAsynchronousIOManager";

    static LuzoRandomAccessFileAsynchronousIOManager* createInstanceToWrite(int32_t fd, const std::string& path,
                                                                           int32_t maxev, int32_t maxgev,
                                                                           int64_t gevTimeo, int32_t preAlloc,
                                                                           int64_t preAllocLength, int64_t fileSize,
                                                                           int64_t offset);
    static LuzoRandomAccessFileAsynchronousIOManager* createInstanceToRead(int32_t fd, const std::string& path,
                                                                          int32_t maxev, int32_t maxgev,
                                                                          int64_t gevTimeo, int64_t offset);
    virtual ~LuzoRandomAccessFileAsynchronousIOManager() = default;

    void changeOffset(int64_t offset);
    void submit(void* buffer, size_t length);
    void complete(int64_t& offset, size_t& length, size_t& transferred);
    void close_();
    void preallocate();
    void dumpPerformanceProfile() const {}

private:
    LuzoRandomAccessFileAsynchronousIOManager() = default;
    void _setUp();

    int32_t fd_ = 0;
    std::string path_;
    bool toWrite_ = false;
    bool preAlloc_ = false;
    int64_t preAllocLength_ = 0;
    int64_t fileSize_ = 0;
    int64_t offset_ = 0;
};

// An open file with position, read, write, flush, truncate and whole-file advisory locks; every
// operation is serialised by the object's own mutex.
class LuzoRandomAccessFile {
public:
    static constexpr const char* CLAZZ = "luzo::io::LuzoRandomAccessFile";
    static constexpr int64_t WHOLE_FILE = 0x7FFFFFFFFFFFFFFFLL;

    LuzoRandomAccessFile();
    LuzoRandomAccessFile(const LuzoFile& file, const char* mode, int32_t oflags, uint16_t omode);
    LuzoRandomAccessFile(const std::string& path, const char* mode, int32_t oflags, uint16_t omode);
    LuzoRandomAccessFile(const char* path, const char* mode, int32_t oflags, uint16_t omode);
    LuzoRandomAccessFile(const LuzoRandomAccessFile&) = delete;
    LuzoRandomAccessFile& operator=(const LuzoRandomAccessFile&) = delete;
    virtual ~LuzoRandomAccessFile();

    // Each createInstance* hands out a new file the caller deletes (which closes it). Opening a
    // path raises LuzoFileNotFoundException when it is missing, LuzoSecurityException when access
    // is denied, LuzoIOException with the errno otherwise, LuzoNullPointerException for a null
    // path or mode, and LuzoStdException when memory runs out.
    static LuzoRandomAccessFile* createInstance();
    static LuzoRandomAccessFile* createInstance(const LuzoFile& file, const char* mode, int32_t oflags,
                                                uint16_t omode);
    static LuzoRandomAccessFile* createInstance(const std::string& path, const char* mode, int32_t oflags,
                                                uint16_t omode);
    // Takes over a descriptor the caller opened (closed on failure too); mode as fdopen's.
    static LuzoRandomAccessFile* createInstanceAdopting(int32_t fd, const char* mode);
    // Opened read-only for reading straight through its descriptor, without a stream: no copy
    // through a stream buffer and no kernel position asked or moved per read (each read is at the
    // object's own position). Writing fails as on a stream opened with "r".
    static LuzoRandomAccessFile* createInstanceToRead(const LuzoFile& file);
    // The same over a descriptor the caller opened for reading (closed on failure too).
    static LuzoRandomAccessFile* createInstanceAdoptingToRead(int32_t fd);
    [[noreturn]] static void createInstanceAsAsync(const LuzoFile& file, const char* mode, int32_t maxev,
                                                   int32_t maxgev, int64_t gevTimeo, int32_t preAlloc,
                                                   int64_t preAllocLength, int64_t fileSize);
    [[noreturn]] static void createInstanceAsAsync(const std::string& path, const char* mode, int32_t maxev,
                                                   int32_t maxgev, int64_t gevTimeo, int32_t preAlloc,
                                                   int64_t preAllocLength, int64_t fileSize);

    int64_t pointer();
    int64_t length();
    void seek(int64_t offset) { seek(offset, SEEK_SET); }
    void seek(int64_t offset, int32_t whence);
    int64_t _lseek(int64_t offset, int32_t whence);
    size_t _read(void* buffer, size_t length);
    void _write(const void* buffer, size_t length);
    void _flush();
    void _truncate(int64_t length);
    void _allocate(int64_t offset, int64_t length, int32_t mode);
    void _std_allocate(int64_t offset, int64_t length);
    void trimEndingHoles();
    void _readAsync(void* buffer, size_t length);
    void _writeAsync(const void* buffer, size_t length);
    void _completeAsync(int64_t& offset, size_t& length);
    void _completeAsync(int64_t& offset, size_t& length, size_t& transferred);
    bool hasDirectIO() const { return true; }
    bool hasSynchronousIO() const { return true; }
    bool hasAsynchronousIO() const { return asyncManager_ != nullptr; }
    ::luzo::nio::channels::LuzoFileChannel_* getChannel() const { return channel_.get(); }
    LuzoFileDescriptor* getFD() const { return descriptorHolder_.get(); }
    void __close();

    ::luzo::nio::channels::LuzoFileLock_* _tryLock(int64_t position, int64_t size, bool shared);
    ::luzo::nio::channels::LuzoFileLock_* _tryLock() { return _tryLock(0, WHOLE_FILE, false); }
    ::luzo::nio::channels::LuzoFileLock_* _lock(int64_t position, int64_t size, bool shared);
    ::luzo::nio::channels::LuzoFileLock_* _lock() { return _lock(0, WHOLE_FILE, false); }
    void _release();

private:
    void _open(const char* path, const char* mode, int32_t oflags, uint16_t omode);
    void _takeStream(FILE* stream, int32_t oflags);
    void _takeDescriptorToRead(int fd);
    bool _isOpenLocked() const { return stream_ != nullptr || reading_; }
    void _closeLocked();
    void _releaseLocked();
    [[noreturn]] void _failLocked(const char* message, int error, int32_t line);
    void _requireOpenLocked(int32_t line) const;
    [[noreturn]] void _asyncUnavailable(int32_t line) const;

    std::mutex mutex_;
    FILE* stream_ = nullptr;
    int32_t fd_ = 0;
    int32_t oflags_ = 0;
    // Open for reading through the descriptor alone, at position_.
    bool reading_ = false;
    int64_t position_ = 0;
    std::unique_ptr<::luzo::nio::channels::LuzoFileChannel_> channel_;
    std::unique_ptr<LuzoFileDescriptor> descriptorHolder_;
    std::unique_ptr<::luzo::nio::channels::LuzoFileLock_> lock_;
    std::unique_ptr<LuzoRandomAccessFileAsynchronousIOManager> asyncManager_;
};

}  // namespace luzo::io
