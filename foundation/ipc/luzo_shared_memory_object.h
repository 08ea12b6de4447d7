#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace luzo::io {

namespace param {

// How a shared memory object is opened; every switch is off after default construction.
class LuzoSharedMemoryObjectCreationParameters {
public:
    LuzoSharedMemoryObjectCreationParameters() = default;
    LuzoSharedMemoryObjectCreationParameters(const LuzoSharedMemoryObjectCreationParameters&) = default;
    LuzoSharedMemoryObjectCreationParameters& operator=(const LuzoSharedMemoryObjectCreationParameters&) = default;
    virtual ~LuzoSharedMemoryObjectCreationParameters() = default;

    virtual void setReadOnly(bool on) { readOnly_ = on; }
    virtual bool isReadOnly() const { return readOnly_; }
    virtual void setReadWrite(bool on) { readWrite_ = on; }
    virtual bool isReadWrite() const { return readWrite_; }
    virtual void setCreateIfNotFound(bool on) { createIfNotFound_ = on; }
    virtual bool isCreateIfNotFound() const { return createIfNotFound_; }
    virtual void setFailIfAlreadyExists(bool on) { failIfAlreadyExists_ = on; }
    virtual bool isFailIfAlreadyExists() const { return failIfAlreadyExists_; }
    virtual void setTruncateInCreation(bool on) { truncateInCreation_ = on; }
    virtual bool isTruncateInCreation() const { return truncateInCreation_; }

private:
    bool readOnly_ = false;
    bool readWrite_ = false;
    bool createIfNotFound_ = false;
    bool failIfAlreadyExists_ = false;
    bool truncateInCreation_ = false;
};

}  // namespace param

namespace _shm {

// A region starts with a 112-byte header: the process-shared mutex at offset 0 (64 bytes) and the
// process-shared condition variable at offset 64 (48 bytes); the user area follows.
constexpr uint64_t SHARED_HEADER_SIZE = 112;
constexpr uint64_t SHARED_MUTEX_OFFSET = 0;
constexpr uint64_t SHARED_CONDITION_OFFSET = 64;
// Waits without a time limit.
constexpr uint32_t WAIT_INFINITE = 0xFFFFFFFFu;

class LuzoSharedMemoryObjectSpi {
public:
    static LuzoSharedMemoryObjectSpi* createInstance(const std::string& name,
                                                     const param::LuzoSharedMemoryObjectCreationParameters& parameters,
                                                     uint64_t size);

    LuzoSharedMemoryObjectSpi(const LuzoSharedMemoryObjectSpi&) = delete;
    LuzoSharedMemoryObjectSpi& operator=(const LuzoSharedMemoryObjectSpi&) = delete;
    virtual ~LuzoSharedMemoryObjectSpi() = default;

    virtual std::string getName() = 0;
    virtual void _close() = 0;
    virtual void _unlink() = 0;
    virtual void resize(uint64_t size) = 0;
    virtual void* mapped() { return mapped_; }
    virtual uint64_t mappedLength() { return mappedLength_; }

    void _loadMapped(void* address, uint64_t length) {
        mapped_ = address;
        mappedLength_ = length;
    }
    int lock() { return _lockPosix(); }
    int unlock() { return _unlockPosix(); }
    int wait(uint32_t timeoutMillis) { return _waitPosix(timeoutMillis); }
    int notify() { return _notifyPosix(); }
    int notifyAll() { return _notifyAllPosix(); }

    int _lockPosix();
    int _unlockPosix();
    int _waitPosix(uint32_t timeoutMillis);
    int _notifyPosix();
    int _notifyAllPosix();

protected:
    LuzoSharedMemoryObjectSpi() = default;

private:
    static constexpr const char* CLAZZ = "luzo::io::_shm::LuzoSharedMemoryObjectSpi";

    void* mapped_ = nullptr;
    uint64_t mappedLength_ = 0;
};

namespace posix {

class LuzoPosixSharedMemoryObject : public LuzoSharedMemoryObjectSpi {
public:
    LuzoPosixSharedMemoryObject(const std::string& name, int descriptor,
                                const param::LuzoSharedMemoryObjectCreationParameters& parameters);
    ~LuzoPosixSharedMemoryObject() override;

    std::string getName() override { return name_; }
    void _close() override;
    void _unlink() override;
    void resize(uint64_t size) override;

    // Sets the region to size + 112 bytes and maps it, initialising the header when asked.
    void _sizeRegion(uint64_t size, bool initialise);
    // Maps the region's present length without initialising; nothing when it is empty.
    void _mapExisting();

    int _lock();
    int _unlock();
    int _wait(uint32_t timeoutMillis);
    int _notify();
    int _notifyAll();

private:
    static constexpr const char* CLAZZ = "luzo::io::_shm::posix::LuzoPosixSharedMemoryObject";

    void _map(uint64_t length, bool initialise);
    void _unmap();
    unsigned char* _header(int line);

    std::string name_;
    int32_t descriptor_ = -1;
    param::LuzoSharedMemoryObjectCreationParameters parameters_;
    void* mapping_ = nullptr;
    uint64_t mappingLength_ = 0;
    unsigned char* header_ = nullptr;
};

}  // namespace posix
}  // namespace _shm

// A named POSIX shared memory region that several processes map at once, with one process-shared
// mutex and condition variable at its start. The first process creates it exclusively (which
// initialises the header); later ones open it with size 0.
class LuzoSharedMemoryObject {
public:
    // The caller deletes the result after close() (or unlink() when it is the last user).
    static LuzoSharedMemoryObject* createInstance(const std::string& name,
                                                  const param::LuzoSharedMemoryObjectCreationParameters& parameters,
                                                  uint64_t size);

    LuzoSharedMemoryObject(const LuzoSharedMemoryObject&) = delete;
    LuzoSharedMemoryObject& operator=(const LuzoSharedMemoryObject&) = delete;
    virtual ~LuzoSharedMemoryObject();

    virtual std::string getName();
    virtual void close();
    virtual void unlink();
    virtual void resize(uint64_t size);
    // The user area after the header; null and 0 while nothing is mapped.
    virtual void* mapped();
    virtual uint64_t mappedLength();
    virtual int lock();
    virtual int unlock();
    // The caller holds the lock. Milliseconds; WAIT_INFINITE waits without limit. An expired
    // limit raises LuzoStdException with ETIMEDOUT, with the lock held again.
    virtual int wait(uint32_t timeoutMillis);
    virtual int notify();
    virtual int notifyAll();

private:
    static constexpr const char* CLAZZ = "luzo::io::LuzoSharedMemoryObject";

    explicit LuzoSharedMemoryObject(_shm::LuzoSharedMemoryObjectSpi* spi);
    _shm::LuzoSharedMemoryObjectSpi& _provider(int line);

    std::unique_ptr<_shm::LuzoSharedMemoryObjectSpi> spi_;
};

}  // namespace luzo::io
