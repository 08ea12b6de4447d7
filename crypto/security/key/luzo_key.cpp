/*
 * Holds a key's encoded bytes in a private heap copy that is wiped before it is freed.
 * Constructors and assignment fill it through _assign, destruction and replacement clear it
 * through _wipe, and getEncoded copies the bytes out. LuzoKeyUtility calls that method twice,
 * first to learn the size and then to fill a buffer, which the caller gives back to freeEncoded.
 */
#include "crypto/security/key/luzo_key.h"

#include <openssl/crypto.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "crypto/security/security_exceptions.h"
#include "foundation/rt/exceptions.h"

namespace luzo::security::key {

using ::luzo::_rt::LuzoStdException;

LuzoKey::LuzoKey(const void* bytes, size_t length, const std::string& format, const std::string& algorithm)
    : format_(format), algorithm_(algorithm) {
    _assign(bytes, length);
}

LuzoKey::LuzoKey(const LuzoKey& other) : format_(other.format_), algorithm_(other.algorithm_) {
    _assign(other.encoded_, other.length_);
}

LuzoKey& LuzoKey::operator=(const LuzoKey& other) {
    // Without this test a self-assignment would wipe the very bytes it is about to copy.
    if (this != &other) {
        _wipe();
        _assign(other.encoded_, other.length_);
        format_ = other.format_;
        algorithm_ = other.algorithm_;
    }
    return *this;
}

LuzoKey::~LuzoKey() { _wipe(); }

// Expects no buffer to be held, since the pointer is overwritten without a delete; operator=
// therefore wipes first. Null or zero-length input adds no bytes.
void LuzoKey::_assign(const void* bytes, size_t length) {
    if (length == 0 || bytes == nullptr) {
        return;
    }
    try {
        encoded_ = new uint8_t[length];
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
    std::memcpy(encoded_, bytes, length);
    length_ = length;
}

void LuzoKey::_wipe() noexcept {
    if (encoded_ != nullptr) {
        // A plain memset just before delete[] could be optimised away; OPENSSL_cleanse is not. It
        // needs length_, so the length is cleared only afterwards.
        OPENSSL_cleanse(encoded_, length_);
        delete[] encoded_;
    }
    encoded_ = nullptr;
    length_ = 0;
}

LuzoKey* LuzoKey::createClone() const { return _cloneOf(*this, CLAZZ, __LINE__); }

size_t LuzoKey::getEncoded(void* buffer, size_t size) const {
    if (buffer == nullptr || size < length_) {
        throw ::luzo::_rt::LuzoInsufficientBufferException(CLAZZ, __LINE__, length_,
                                                          "The given length is less than the length encoded.");
    }
    if (length_ > 0) {
        std::memcpy(buffer, encoded_, length_);
    }
    return length_;
}

LuzoPrivateKey* LuzoPrivateKey::createClone() const { return _cloneOf(*this, CLAZZ, __LINE__); }
LuzoPublicKey* LuzoPublicKey::createClone() const { return _cloneOf(*this, CLAZZ, __LINE__); }

namespace _factory {

const std::string LuzoPKCS8PrivateKey::FORMAT = "PKCS#8";
const std::string LuzoX509PublicKey::FORMAT = "X.509";

LuzoPKCS8PrivateKey* LuzoPKCS8PrivateKey::createClone() const { return _cloneOf(*this, CLAZZ, __LINE__); }
LuzoX509PublicKey* LuzoX509PublicKey::createClone() const { return _cloneOf(*this, CLAZZ, __LINE__); }

uint8_t* LuzoKeyUtility::getEncoded(const LuzoKey& key, size_t* length) {
    if (length == nullptr) {
        throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__,
                                                       "The given pointer for storing a length is null.");
    }
    size_t size = 0;
    try {
        // The null buffer is meant to fail: LuzoKey::getEncoded raises and reports the size
        // needed, 0 for an empty key.
        size = key.getEncoded(nullptr, 0);
    } catch (const ::luzo::_rt::LuzoInsufficientBufferException& e) {
        size = static_cast<size_t>(e.getRequired());
    }
    // One byte at least, so that an empty key still gets a buffer to free.
    auto* buffer = static_cast<uint8_t*>(std::calloc(size == 0 ? 1 : size, 1));
    if (buffer == nullptr) {
        throw LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    try {
        size = key.getEncoded(buffer, size);
    } catch (const ::luzo::_rt::LuzoException& e) {
        // size still holds the requested amount here, as the throwing call assigned nothing, so
        // the wipe covers the full key length.
        freeEncoded(buffer, size);
        throw ::luzo::security::LuzoInvalidKeyException(CLAZZ, __LINE__, &e);
    }
    *length = size;
    return buffer;
}

// For buffers from getEncoded: they come from calloc, so free has to match, and length must be the
// one returned there for the wipe to cover the key.
void LuzoKeyUtility::freeEncoded(uint8_t* buffer, size_t length) noexcept {
    if (buffer != nullptr) {
        OPENSSL_cleanse(buffer, length);
        std::free(buffer);
    }
}

}  // namespace _factory

}  // namespace luzo::security::key
