/*
 * Keeps the OpenSSL objects and the key copy one cipher direction needs, and buffers output a
 * caller could not take. The key copy works as a memo: forgetKey comes before a new key schedule
 * is tried and rememberKey after it stands, so holdsKey does not answer for a half-made one. The
 * spill is one array in which the bytes from begin_ to end_ wait: reserve makes room behind them,
 * commit extends them and drain takes from the front.
 */
#include "crypto/filter/impl/luzo_evp_direction.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "foundation/rt/exceptions.h"

namespace luzo::crypto::_filter::impl {

using ::luzo::_rt::LuzoStdException;

LuzoEvpDirection::~LuzoEvpDirection() {
    EVP_CIPHER_CTX_free(context_);
    EVP_CIPHER_free(cipher_);
    OPENSSL_cleanse(key_, sizeof(key_));
}

EVP_CIPHER_CTX* LuzoEvpDirection::context() {
    if (context_ == nullptr) {
        context_ = EVP_CIPHER_CTX_new();
        if (context_ == nullptr) {
            throw LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
        }
    }
    return context_;
}

const EVP_CIPHER* LuzoEvpDirection::fetch(const char* name) {
    if (cipher_ != nullptr && std::strcmp(cipherName_, name) == 0) {
        return cipher_;
    }
    // The new cipher is fetched before the old one is freed, so a failed fetch throws with the
    // earlier cipher and name still in place.
    EVP_CIPHER* fetched = EVP_CIPHER_fetch(nullptr, name, nullptr);
    if (fetched == nullptr) {
        throw LuzoStdException(CLAZZ, __LINE__, std::string("The cipher is not available: ") + name);
    }
    EVP_CIPHER_free(cipher_);
    cipher_ = fetched;
    // Only the pointer is kept and the next call compares through it, so the text must live that
    // long, as a string literal does.
    cipherName_ = name;
    return cipher_;
}

bool LuzoEvpDirection::holdsKey(const uint8_t* key, size_t length) const noexcept {
    return keyed_ && keyLength_ == length && CRYPTO_memcmp(key_, key, length) == 0;
}

void LuzoEvpDirection::rememberKey(const uint8_t* key, size_t length) noexcept {
    OPENSSL_cleanse(key_, sizeof(key_));
    keyLength_ = std::min(length, sizeof(key_));
    std::memcpy(key_, key, keyLength_);
    // A 40-byte key is cut to 32 bytes and leaves keyed_ false, so the cut copy is never matched.
    keyed_ = keyLength_ == length;
}

void LuzoEvpDirection::forgetKey() noexcept {
    OPENSSL_cleanse(key_, sizeof(key_));
    keyLength_ = 0;
    keyed_ = false;
}

LuzoCipherSpill::~LuzoCipherSpill() {
    // All of the room: a cipher that failed halfway may have written past what was committed.
    if (bytes_) {
        OPENSSL_cleanse(bytes_.get(), capacity_);
    }
}

void LuzoCipherSpill::clear() noexcept {
    if (bytes_ && end_ != 0) {
        OPENSSL_cleanse(bytes_.get(), end_);
    }
    begin_ = 0;
    end_ = 0;
}

size_t LuzoCipherSpill::drain(uint8_t* out, size_t capacity) noexcept {
    const size_t n = std::min(capacity, end_ - begin_);
    if (n != 0) {
        std::memcpy(out, bytes_.get() + begin_, n);
        begin_ += n;
    }
    if (begin_ == end_) {
        clear();
    }
    return n;
}

uint8_t* LuzoCipherSpill::reserve(size_t length) {
    const size_t waiting = end_ - begin_;
    if (capacity_ < waiting + length) {
        // Nothing has changed yet when this allocation fails, so the waiting bytes survive the
        // throw.
        std::unique_ptr<uint8_t[]> grown(new (std::nothrow) uint8_t[waiting + length]);
        if (!grown) {
            throw LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
        }
        if (waiting != 0) {
            std::memcpy(grown.get(), bytes_.get() + begin_, waiting);
        }
        if (bytes_) {
            OPENSSL_cleanse(bytes_.get(), capacity_);
        }
        bytes_ = std::move(grown);
        capacity_ = waiting + length;
    } else if (begin_ != 0) {
        // With begin_ 4 and end_ 10, the 6 waiting bytes move to 0..5 and 6..9 are wiped; the
        // ranges can overlap, hence memmove.
        std::memmove(bytes_.get(), bytes_.get() + begin_, waiting);
        // The bytes past the moved ones held output already given out.
        OPENSSL_cleanse(bytes_.get() + waiting, end_ - waiting);
    }
    begin_ = 0;
    end_ = waiting;
    return bytes_.get() + end_;
}

}  // namespace luzo::crypto::_filter::impl
