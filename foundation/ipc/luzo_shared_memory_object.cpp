#include "foundation/ipc/luzo_shared_memory_object.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "foundation/io/io_exceptions.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"

namespace luzo::io {

using ::luzo::_rt::LuzoIllegalArgumentException;
using ::luzo::_rt::LuzoIllegalStateException;
using ::luzo::_rt::LuzoStdException;

static_assert(sizeof(pthread_mutex_t) <= _shm::SHARED_CONDITION_OFFSET - _shm::SHARED_MUTEX_OFFSET,
              "the shared mutex fits its header slot");
static_assert(sizeof(pthread_cond_t) <= _shm::SHARED_HEADER_SIZE - _shm::SHARED_CONDITION_OFFSET,
              "the shared condition variable fits its header slot");

namespace _shm {

namespace {

// Largest user size whose region length still fits the platform's file offsets.
constexpr uint64_t MAX_USER_SIZE = static_cast<uint64_t>(INT64_MAX) - SHARED_HEADER_SIZE;

}  // namespace

LuzoSharedMemoryObjectSpi* LuzoSharedMemoryObjectSpi::createInstance(
    const std::string& name, const param::LuzoSharedMemoryObjectCreationParameters& parameters, uint64_t size) {
    if (parameters.isReadOnly() == parameters.isReadWrite()) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    if (size > MAX_USER_SIZE) {
        throw LuzoIllegalArgumentException(CLAZZ, __LINE__, "The shared memory size is too large.");
    }
    int flags = parameters.isReadOnly() ? O_RDONLY : O_RDWR;
    if (parameters.isCreateIfNotFound()) {
        flags |= O_CREAT;
    }
    if (parameters.isFailIfAlreadyExists()) {
        flags |= O_EXCL;
    }
    if (parameters.isTruncateInCreation()) {
        flags |= O_TRUNC;
    }
    const int descriptor = ::shm_open(name.c_str(), flags, 0600);
    if (descriptor < 0) {
        const int error = errno;
        if (parameters.isFailIfAlreadyExists() && error == EEXIST) {
            throw LuzoStdException(CLAZZ, __LINE__, static_cast<int32_t>(EEXIST));
        }
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw LuzoStdException(CLAZZ, __LINE__, "shm_open failed: " + LuzoStdException::toErrorMessage(error));
    }
    std::unique_ptr<posix::LuzoPosixSharedMemoryObject> object;
    try {
        object = std::make_unique<posix::LuzoPosixSharedMemoryObject>(name, descriptor, parameters);
    } catch (const std::bad_alloc& e) {
        ::close(descriptor);
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
    const bool exclusive = parameters.isFailIfAlreadyExists();
    try {
        if (size != 0) {
            object->_sizeRegion(size, exclusive);
        } else if (exclusive) {
            object->_sizeRegion(0, true);
        } else {
            object->_mapExisting();
        }
    } catch (...) {
        // A region this call created but could not set up would leave later openers an
        // uninitialised header; take its name away again.
        if (exclusive) {
            ::shm_unlink(name.c_str());
        }
        throw;
    }
    return object.release();
}

int LuzoSharedMemoryObjectSpi::_lockPosix() { return static_cast<posix::LuzoPosixSharedMemoryObject*>(this)->_lock(); }

int LuzoSharedMemoryObjectSpi::_unlockPosix() {
    return static_cast<posix::LuzoPosixSharedMemoryObject*>(this)->_unlock();
}

int LuzoSharedMemoryObjectSpi::_waitPosix(uint32_t timeoutMillis) {
    return static_cast<posix::LuzoPosixSharedMemoryObject*>(this)->_wait(timeoutMillis);
}

int LuzoSharedMemoryObjectSpi::_notifyPosix() {
    return static_cast<posix::LuzoPosixSharedMemoryObject*>(this)->_notify();
}

int LuzoSharedMemoryObjectSpi::_notifyAllPosix() {
    return static_cast<posix::LuzoPosixSharedMemoryObject*>(this)->_notifyAll();
}

namespace posix {

LuzoPosixSharedMemoryObject::LuzoPosixSharedMemoryObject(
    const std::string& name, int descriptor, const param::LuzoSharedMemoryObjectCreationParameters& parameters)
    : name_(name), descriptor_(descriptor), parameters_(parameters) {}

LuzoPosixSharedMemoryObject::~LuzoPosixSharedMemoryObject() {
    _unmap();
    header_ = nullptr;
    // An owner that forgot close() would otherwise leak the descriptor.
    if (descriptor_ >= 0) {
        ::close(descriptor_);
        descriptor_ = -1;
    }
}

void LuzoPosixSharedMemoryObject::_unmap() {
    if (mapping_ != nullptr) {
        ::munmap(mapping_, static_cast<size_t>(mappingLength_));
        mapping_ = nullptr;
        mappingLength_ = 0;
    }
    header_ = nullptr;
    _loadMapped(nullptr, 0);
}

void LuzoPosixSharedMemoryObject::_map(uint64_t length, bool initialise) {
    const int protection = parameters_.isReadOnly() ? PROT_READ : (PROT_READ | PROT_WRITE);
    void* address = ::mmap(nullptr, static_cast<size_t>(length), protection, MAP_SHARED, descriptor_, 0);
    if (address == MAP_FAILED) {
        throw LuzoIOException(CLAZZ, __LINE__);
    }
    mapping_ = address;
    mappingLength_ = length;
    header_ = static_cast<unsigned char*>(address);
    if (initialise) {
        pthread_mutexattr_t mutexAttributes;
        int result = ::pthread_mutexattr_init(&mutexAttributes);
        if (result != 0) {
            throw LuzoStdException(CLAZZ, __LINE__, static_cast<int32_t>(result));
        }
        result = ::pthread_mutexattr_setpshared(&mutexAttributes, PTHREAD_PROCESS_SHARED);
        if (result == 0) {
            result = ::pthread_mutex_init(reinterpret_cast<pthread_mutex_t*>(header_ + SHARED_MUTEX_OFFSET),
                                          &mutexAttributes);
        }
        ::pthread_mutexattr_destroy(&mutexAttributes);
        if (result != 0) {
            throw LuzoStdException(CLAZZ, __LINE__, static_cast<int32_t>(result));
        }
        pthread_condattr_t conditionAttributes;
        result = ::pthread_condattr_init(&conditionAttributes);
        if (result != 0) {
            throw LuzoStdException(CLAZZ, __LINE__, static_cast<int32_t>(result));
        }
        result = ::pthread_condattr_setpshared(&conditionAttributes, PTHREAD_PROCESS_SHARED);
        if (result == 0) {
            result = ::pthread_cond_init(reinterpret_cast<pthread_cond_t*>(header_ + SHARED_CONDITION_OFFSET),
                                         &conditionAttributes);
        }
        ::pthread_condattr_destroy(&conditionAttributes);
        if (result != 0) {
            throw LuzoStdException(CLAZZ, __LINE__, static_cast<int32_t>(result));
        }
    }
    _loadMapped(header_ + SHARED_HEADER_SIZE, length - SHARED_HEADER_SIZE);
}

void LuzoPosixSharedMemoryObject::_sizeRegion(uint64_t size, bool initialise) {
    if (size > static_cast<uint64_t>(INT64_MAX) - SHARED_HEADER_SIZE) {
        throw LuzoIllegalArgumentException(CLAZZ, __LINE__, "The shared memory size is too large.");
    }
    _unmap();
    const uint64_t length = size + SHARED_HEADER_SIZE;
    if (::ftruncate(descriptor_, static_cast<off_t>(length)) != 0) {
        throw LuzoIOException(CLAZZ, __LINE__);
    }
    _map(length, initialise);
}

void LuzoPosixSharedMemoryObject::_mapExisting() {
    struct stat status;
    if (::fstat(descriptor_, &status) != 0) {
        throw LuzoIOException(CLAZZ, __LINE__);
    }
    if (status.st_size == 0) {
        return;
    }
    // A region shorter than its header was not made by this system; mapping it would put the
    // mutex and the user area outside the mapping.
    if (static_cast<uint64_t>(status.st_size) < SHARED_HEADER_SIZE) {
        throw LuzoIOException(CLAZZ, __LINE__, "The shared memory region is shorter than its header.");
    }
    _map(static_cast<uint64_t>(status.st_size), false);
}

void LuzoPosixSharedMemoryObject::resize(uint64_t size) { _sizeRegion(size, false); }

void LuzoPosixSharedMemoryObject::_close() {
    _unmap();
    if (descriptor_ >= 0) {
        const int result = ::close(descriptor_);
        descriptor_ = -1;
        if (result != 0) {
            throw LuzoIOException(CLAZZ, __LINE__);
        }
    }
}

void LuzoPosixSharedMemoryObject::_unlink() {
    if (header_ != nullptr) {
        ::pthread_cond_destroy(reinterpret_cast<pthread_cond_t*>(header_ + SHARED_CONDITION_OFFSET));
        ::pthread_mutex_destroy(reinterpret_cast<pthread_mutex_t*>(header_ + SHARED_MUTEX_OFFSET));
        header_ = nullptr;
    }
    _close();
    if (::shm_unlink(name_.c_str()) != 0) {
        throw LuzoIOException(CLAZZ, __LINE__);
    }
    name_.clear();
}

unsigned char* LuzoPosixSharedMemoryObject::_header(int line) {
    if (header_ == nullptr) {
        _LUZOLogUnexpected(CLAZZ, 0, line, "Internal error.");
        throw LuzoIllegalStateException(CLAZZ, line);
    }
    // The thread calls write to the mutex and the condition; on a read-only mapping they would fault.
    if (parameters_.isReadOnly()) {
        throw LuzoIllegalStateException(CLAZZ, line, "A read-only shared memory object cannot be locked.");
    }
    return header_;
}

int LuzoPosixSharedMemoryObject::_lock() {
    auto* mutex = reinterpret_cast<pthread_mutex_t*>(_header(__LINE__) + SHARED_MUTEX_OFFSET);
    const int result = ::pthread_mutex_lock(mutex);
    if (result != 0) {
        throw LuzoStdException(CLAZZ, __LINE__, static_cast<int32_t>(result));
    }
    return 0;
}

int LuzoPosixSharedMemoryObject::_unlock() {
    auto* mutex = reinterpret_cast<pthread_mutex_t*>(_header(__LINE__) + SHARED_MUTEX_OFFSET);
    const int result = ::pthread_mutex_unlock(mutex);
    if (result != 0) {
        throw LuzoStdException(CLAZZ, __LINE__, static_cast<int32_t>(result));
    }
    return 0;
}

int LuzoPosixSharedMemoryObject::_wait(uint32_t timeoutMillis) {
    unsigned char* header = _header(__LINE__);
    auto* mutex = reinterpret_cast<pthread_mutex_t*>(header + SHARED_MUTEX_OFFSET);
    auto* condition = reinterpret_cast<pthread_cond_t*>(header + SHARED_CONDITION_OFFSET);
    int result = 0;
    if (timeoutMillis == WAIT_INFINITE) {
        result = ::pthread_cond_wait(condition, mutex);
    } else {
        struct timeval now;
        if (::gettimeofday(&now, nullptr) != 0) {
            throw LuzoStdException(CLAZZ, __LINE__, static_cast<int32_t>(errno));
        }
        const uint64_t nanos =
            static_cast<uint64_t>(now.tv_usec) * 1000ULL + static_cast<uint64_t>(timeoutMillis) * 1000000ULL;
        struct timespec until;
        until.tv_sec = now.tv_sec + static_cast<time_t>(nanos / 1000000000ULL);
        until.tv_nsec = static_cast<long>(nanos % 1000000000ULL);
        result = ::pthread_cond_timedwait(condition, mutex, &until);
    }
    if (result != 0) {
        throw LuzoStdException(CLAZZ, __LINE__, static_cast<int32_t>(result));
    }
    return 0;
}

int LuzoPosixSharedMemoryObject::_notify() {
    auto* condition = reinterpret_cast<pthread_cond_t*>(_header(__LINE__) + SHARED_CONDITION_OFFSET);
    const int result = ::pthread_cond_signal(condition);
    if (result != 0) {
        throw LuzoStdException(CLAZZ, __LINE__, static_cast<int32_t>(result));
    }
    return 0;
}

int LuzoPosixSharedMemoryObject::_notifyAll() {
    auto* condition = reinterpret_cast<pthread_cond_t*>(_header(__LINE__) + SHARED_CONDITION_OFFSET);
    const int result = ::pthread_cond_broadcast(condition);
    if (result != 0) {
        throw LuzoStdException(CLAZZ, __LINE__, static_cast<int32_t>(result));
    }
    return 0;
}

}  // namespace posix
}  // namespace _shm

LuzoSharedMemoryObject::LuzoSharedMemoryObject(_shm::LuzoSharedMemoryObjectSpi* spi) : spi_(spi) {}

LuzoSharedMemoryObject::~LuzoSharedMemoryObject() = default;

LuzoSharedMemoryObject* LuzoSharedMemoryObject::createInstance(
    const std::string& name, const param::LuzoSharedMemoryObjectCreationParameters& parameters, uint64_t size) {
    std::unique_ptr<_shm::LuzoSharedMemoryObjectSpi> spi(_shm::LuzoSharedMemoryObjectSpi::createInstance(name, parameters, size));
    try {
        auto* object = new LuzoSharedMemoryObject(spi.get());
        spi.release();
        return object;
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

_shm::LuzoSharedMemoryObjectSpi& LuzoSharedMemoryObject::_provider(int line) {
    if (!spi_) {
        _LUZOLogUnexpected(CLAZZ, 0, line, "Internal error.");
        throw LuzoIllegalStateException(CLAZZ, line, "The shared memory object is not initialized yet.");
    }
    return *spi_;
}

std::string LuzoSharedMemoryObject::getName() { return _provider(__LINE__).getName(); }
void LuzoSharedMemoryObject::close() { _provider(__LINE__)._close(); }
void LuzoSharedMemoryObject::unlink() { _provider(__LINE__)._unlink(); }
void LuzoSharedMemoryObject::resize(uint64_t size) { _provider(__LINE__).resize(size); }
void* LuzoSharedMemoryObject::mapped() { return _provider(__LINE__).mapped(); }
uint64_t LuzoSharedMemoryObject::mappedLength() { return _provider(__LINE__).mappedLength(); }
int LuzoSharedMemoryObject::lock() { return _provider(__LINE__).lock(); }
int LuzoSharedMemoryObject::unlock() { return _provider(__LINE__).unlock(); }
int LuzoSharedMemoryObject::wait(uint32_t timeoutMillis) { return _provider(__LINE__).wait(timeoutMillis); }
int LuzoSharedMemoryObject::notify() { return _provider(__LINE__).notify(); }
int LuzoSharedMemoryObject::notifyAll() { return _provider(__LINE__).notifyAll(); }

}  // namespace luzo::io
