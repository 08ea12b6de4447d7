/*
 * Manages a byte array that its object owns: copies are deep, and each block is wiped before it is
 * freed.
 */
#include "foundation/rt/bytes.h"

#include <openssl/crypto.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "foundation/rt/exceptions.h"

namespace luzo::lang {

namespace {

constexpr const char* CLAZZ = "luzo::lang::LuzoBytes";

// Zero-filled storage of at least one byte, so an empty array still owns a block.
uint8_t* allocate(uint64_t length, int32_t line) {
    // Where `size_t` has 32 bits, the cast below would shorten a length such as 0x100000001 to 1.
    if constexpr (sizeof(size_t) < sizeof(uint64_t)) {
        if (length > SIZE_MAX) {
            throw ::luzo::_rt::LuzoStdException(CLAZZ, line, std::bad_alloc());
        }
    }
    void* block = calloc(length > 0 ? static_cast<size_t>(length) : 1, 1);
    if (block == nullptr) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, line, std::bad_alloc());
    }
    return static_cast<uint8_t*>(block);
}

}  // namespace

LuzoBytes_::LuzoBytes_(uint64_t length, const void* source) : storage_(allocate(length, __LINE__)), length_(length) {
    if (source != nullptr && length > 0) {
        memcpy(storage_, source, static_cast<size_t>(length));
    }
}

// A copy of an empty array gets no block, so its `array()` is null even if the source has one.
LuzoBytes_::LuzoBytes_(const LuzoBytes_& other) {
    if (other.length_ > 0) {
        storage_ = allocate(other.length_, __LINE__);
        memcpy(storage_, other.storage_, static_cast<size_t>(other.length_));
        length_ = other.length_;
    }
}

LuzoBytes_& LuzoBytes_::operator=(const LuzoBytes_& other) {
    if (this != &other) {
        uint8_t* copy = nullptr;
        if (other.length_ > 0) {
            copy = allocate(other.length_, __LINE__);
            memcpy(copy, other.storage_, static_cast<size_t>(other.length_));
        }
        // The old block goes after the copy is complete, so a failed allocation leaves this object
        // unchanged.
        _release();
        storage_ = copy;
        length_ = copy != nullptr ? other.length_ : 0;
    }
    return *this;
}

LuzoBytes_::~LuzoBytes_() { _release(); }

void LuzoBytes_::_release() noexcept {
    if (storage_ != nullptr) {
        // Must run while `length_` is still set. Unlike a plain `memset`, this call is not
        // optimized away before `free`.
        OPENSSL_cleanse(storage_, static_cast<size_t>(length_));
        free(storage_);
        storage_ = nullptr;
    }
    length_ = 0;
}

}  // namespace luzo::lang
