/*
 * Keeps a private heap copy of a byte string. Constructors and assignment all go through _assign,
 * which sets every field anew, so a string that already holds bytes must pass through _wipe first.
 */
#include "protocol/session/kivp_string.h"

#include <openssl/crypto.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "foundation/rt/exceptions.h"

namespace _kiv::proto {

KivpString::KivpString(uint16_t length, const void* bytes) { _assign(length, bytes); }

KivpString::KivpString(const KivpString& other) { _assign(other.length_, other.bytes_); }

KivpString& KivpString::operator=(const KivpString& other) {
    // Self-assignment would otherwise wipe the very bytes about to be copied.
    if (this != &other) {
        _wipe();
        _assign(other.length_, other.bytes_);
    }
    return *this;
}

KivpString::~KivpString() { _wipe(); }

void KivpString::_assign(uint16_t length, const void* bytes) {
    if (length == 0 || bytes == nullptr) {
        return;
    }
    auto* buffer = static_cast<uint8_t*>(std::malloc(length));
    if (buffer == nullptr) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    std::memcpy(buffer, bytes, length);
    buffer_ = buffer;
    bytes_ = buffer;
    length_ = length;
}

void KivpString::_wipe() noexcept {
    if (buffer_ != nullptr) {
        // A plain memset before free may be optimised away; length_ must still be the buffer's
        // size here.
        OPENSSL_cleanse(buffer_, length_);
        std::free(buffer_);
    }
    buffer_ = nullptr;
    bytes_ = nullptr;
    length_ = 0;
}

}  // namespace _kiv::proto
