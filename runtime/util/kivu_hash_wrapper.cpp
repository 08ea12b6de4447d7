/*
 * Forwards one hashing interface to whichever of three kinds of object was wrapped. A constructor
 * fills exactly one of the three owning pointers and copies the algorithm name; each operation
 * then tests the pointers in the order hash, checksum, digest and calls the one that is set. The
 * name is what createClone uses to make a fresh object of the same kind.
 */
#include "runtime/util/kivu_hash_wrapper.h"

#include <new>

#include "crypto/security/security_exceptions.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"

namespace _kiv::util {

namespace lr = ::luzo::_rt;
using ::luzo::security::LuzoMessageDigest;
using ::luzo::util::hash::LuzoChecksum;
using ::luzo::util::hash::LuzoNonCryptographicHash;

namespace {

// Shared by the factories. A null object is logged and reported as LuzoStdException, unlike the
// constructors, which throw LuzoNullPointerException. If this throws, the object has not been
// taken over and still belongs to the caller.
template <class T>
KivuHashWrapper* _wrap(T* object, const char* clazz, int line) {
    if (object == nullptr) {
        _LUZOLogUnexpected(clazz, 0, line, "Internal error.");
        throw lr::LuzoStdException(clazz, line);
    }
    try {
        return new KivuHashWrapper(object);
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(clazz, line, e);
    }
}

// Lets the constructors test for null inside the initializer list, before getAlgorithm is called
// on the object. algorithm_ is declared ahead of the owning pointers, so a throw here happens
// before any of them holds the object.
template <class T>
T* _checked(T* object, const char* clazz, int line) {
    if (object == nullptr) {
        throw lr::LuzoNullPointerException(clazz, line);
    }
    return object;
}

}  // namespace

KivuHashWrapper* KivuHashWrapper::createInstance(LuzoMessageDigest* digest) { return _wrap(digest, CLAZZ, __LINE__); }
KivuHashWrapper* KivuHashWrapper::createInstance(LuzoChecksum* checksum) { return _wrap(checksum, CLAZZ, __LINE__); }
KivuHashWrapper* KivuHashWrapper::createInstance(LuzoNonCryptographicHash* hash) {
    return _wrap(hash, CLAZZ, __LINE__);
}

KivuHashWrapper::KivuHashWrapper(LuzoMessageDigest* digest)
    : algorithm_(_checked(digest, CLAZZ, __LINE__)->getAlgorithm()), digest_(digest) {}

KivuHashWrapper::KivuHashWrapper(LuzoChecksum* checksum)
    : algorithm_(_checked(checksum, CLAZZ, __LINE__)->getAlgorithm()), checksum_(checksum) {}

KivuHashWrapper::KivuHashWrapper(LuzoNonCryptographicHash* hash)
    : algorithm_(_checked(hash, CLAZZ, __LINE__)->getAlgorithm()), hash_(hash) {}

KivuHashWrapper::~KivuHashWrapper() = default;

// Reached only when none of the three pointers is set. Being noreturn, it can close functions that
// must return a value.
void KivuHashWrapper::_internalError(int line) const {
    _LUZOLogUnexpected(CLAZZ, 0, line, "Internal error.");
    throw lr::LuzoStdException(CLAZZ, line);
}

// Makes a new object from the algorithm name, so data already fed to this wrapper does not carry
// over. The result is a plain pointer that the caller must delete.
KivuHashWrapper* KivuHashWrapper::createClone() const {
    try {
        if (hash_) {
            std::unique_ptr<LuzoNonCryptographicHash> h(LuzoNonCryptographicHash::createInstance(algorithm_));
            // The local pointer keeps the new object until the wrapper exists, so a failed
            // allocation frees it. It must let go right afterwards, or both would delete the same
            // object.
            KivuHashWrapper* w = new KivuHashWrapper(h.get());
            h.release();
            return w;
        }
        if (checksum_) {
            std::unique_ptr<LuzoChecksum> c(LuzoChecksum::createInstance(algorithm_));
            KivuHashWrapper* w = new KivuHashWrapper(c.get());
            c.release();
            return w;
        }
        if (digest_) {
            std::unique_ptr<LuzoMessageDigest> d;
            // Creating a digest may fail for an unknown algorithm; that exception is turned into a
            // runtime exception carrying it as the cause.
            try {
                d.reset(LuzoMessageDigest::createInstance(algorithm_));
            } catch (const ::luzo::security::LuzoNoSuchAlgorithmException& e) {
                throw lr::LuzoRuntimeException(CLAZZ, __LINE__, &e);
            }
            KivuHashWrapper* w = new KivuHashWrapper(d.get());
            d.release();
            return w;
        }
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
    _internalError(__LINE__);
}

unsigned long KivuHashWrapper::getHashLength() const {
    if (hash_) {
        return static_cast<unsigned long>(hash_->getHashLength());
    }
    if (checksum_) {
        return static_cast<unsigned long>(checksum_->getChecksumLength());
    }
    if (digest_) {
        return static_cast<unsigned long>(digest_->getDigestLength());
    }
    _internalError(__LINE__);
}

void KivuHashWrapper::reset() {
    if (hash_) {
        hash_->reset();
    } else if (checksum_) {
        checksum_->reset();
    } else if (digest_) {
        digest_->reset();
    } else {
        _internalError(__LINE__);
    }
}

void KivuHashWrapper::update(const void* data, unsigned long length) {
    if (hash_) {
        hash_->update(data, length);
    } else if (checksum_) {
        checksum_->update(data, length);
    } else if (digest_) {
        digest_->update(data, length);
    } else {
        _internalError(__LINE__);
    }
}

unsigned long KivuHashWrapper::hash(void* out, unsigned long size) {
    if (hash_) {
        return static_cast<unsigned long>(hash_->hash(out, size));
    }
    if (checksum_) {
        // The size is checked here because the checksum yields a number and does not see the
        // buffer. A null buffer is treated like a short one, and the exception names the 4 bytes
        // needed.
        if (out == nullptr || size < 4) {
            throw lr::LuzoInsufficientBufferException(CLAZZ, __LINE__, 4);
        }
        const uint32_t value = checksum_->getValue();
        unsigned char* bytes = static_cast<unsigned char*>(out);
        // The shifts fix the byte order whatever the machine's own is: 0xCBF43926 is written as CB
        // F4 39 26.
        bytes[0] = static_cast<unsigned char>(value >> 24);
        bytes[1] = static_cast<unsigned char>(value >> 16);
        bytes[2] = static_cast<unsigned char>(value >> 8);
        bytes[3] = static_cast<unsigned char>(value);
        return 4;
    }
    if (digest_) {
        return static_cast<unsigned long>(digest_->digest(out, size));
    }
    _internalError(__LINE__);
}

}  // namespace _kiv::util
