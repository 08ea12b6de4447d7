/*
 * Manages heap blocks that are wiped before they are freed, and moves big-endian fields in and out
 * of raw buffers. The methods that fill a block build the new one completely before releasing the
 * old, so a failed allocation leaves the previous contents in place and the source may lie inside
 * the old block. The reader advances through skip alone, which keeps its position and counters in
 * step.
 */
#include "security/auth/token/kivsa_token_bytes.h"

#include <openssl/crypto.h>

#include <atomic>
#include <cstring>
#include <new>

#include "foundation/rt/exceptions.h"

namespace _kiv::auth::token {

namespace {
// Shared by all instances and threads, hence atomic; while it is null, release reports nothing.
std::atomic<KivsaTokenBytes::WipeObserver> wipeObserver{nullptr};
}

void KivsaTokenBytes::_setWipeObserver(WipeObserver observer) { wipeObserver.store(observer); }

KivsaTokenBytes::KivsaTokenBytes(const KivsaTokenBytes& other) {
    if (other.data_ != nullptr) {
        auto* copy = new (std::nothrow) uint8_t[other.capacity_];
        if (copy == nullptr) {
            throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
        }
        // Copies the capacity rather than the size, so a text keeps its terminator: "abc" has size
        // 3 and capacity 4.
        std::memcpy(copy, other.data_, other.capacity_);
        _take(copy, other.size_, other.capacity_);
    }
}

KivsaTokenBytes& KivsaTokenBytes::operator=(const KivsaTokenBytes& other) {
    if (this != &other) {
        KivsaTokenBytes copy(other);
        release();
        _take(copy.data_, copy.size_, copy.capacity_);
        // Ownership has moved, so the local must let go, or its destructor would wipe and free the
        // block now held here.
        copy.data_ = nullptr;
        copy.size_ = copy.capacity_ = 0;
    }
    return *this;
}

// Overwrites the pointer without freeing, so callers must hold nothing at this point.
void KivsaTokenBytes::_take(uint8_t* data, size_t size, size_t capacity) noexcept {
    data_ = data;
    size_ = size;
    capacity_ = capacity;
}

void KivsaTokenBytes::assign(const void* data, size_t length) {
    if (length == 0 || data == nullptr) {
        release();
        return;
    }
    auto* copy = new (std::nothrow) uint8_t[length];
    if (copy == nullptr) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    std::memcpy(copy, data, length);
    release();
    _take(copy, length, length);
}

void KivsaTokenBytes::assignText(const char* text, size_t length) {
    if (text == nullptr) {
        release();
        return;
    }
    // For the five bytes "ab\0cd" n is 2 and the block takes 3 bytes. Text without a zero byte is
    // taken whole.
    const void* zero = std::memchr(text, 0, length);
    const size_t n = zero ? static_cast<size_t>(static_cast<const char*>(zero) - text) : length;
    auto* copy = new (std::nothrow) uint8_t[n + 1];
    if (copy == nullptr) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    std::memcpy(copy, text, n);
    copy[n] = 0;
    release();
    _take(copy, n, n + 1);
}

void KivsaTokenBytes::allocate(size_t length) {
    // A length of 0 still allocates one byte, so data() is not null while size() is 0.
    auto* bytes = new (std::nothrow) uint8_t[length == 0 ? 1 : length]();
    if (bytes == nullptr) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    release();
    _take(bytes, length, length == 0 ? 1 : length);
}

void KivsaTokenBytes::shorten(size_t length) noexcept {
    if (length < size_) {
        // The capacity stays as it was, so release still wipes the whole block.
        OPENSSL_cleanse(data_ + length, size_ - length);
        size_ = length;
    }
}

void KivsaTokenBytes::release() noexcept {
    if (data_ != nullptr) {
        OPENSSL_cleanse(data_, capacity_);
        // Runs after the wipe and before the delete, while the region can still be read.
        if (WipeObserver observer = wipeObserver.load()) {
            observer(data_, capacity_);
        }
        delete[] data_;
    }
    data_ = nullptr;
    size_ = capacity_ = 0;
}

void KivsaTokenWriter::put16(uint16_t value) {
    put8(static_cast<uint8_t>(value >> 8));
    put8(static_cast<uint8_t>(value));
}

void KivsaTokenWriter::put(const void* data, size_t length) {
    if (length != 0) {
        std::memcpy(at_, data, length);
        at_ += length;
    }
}

bool KivsaTokenReader::get8(uint8_t& value) {
    if (left_ < 1) return false;
    value = *at_;
    return skip(1);
}

bool KivsaTokenReader::get16(uint16_t& value) {
    if (left_ < 2) return false;
    // The bytes 01 02 give 1 * 256 + 2 = 258.
    value = static_cast<uint16_t>(at_[0] << 8 | at_[1]);
    return skip(2);
}

bool KivsaTokenReader::view(const uint8_t*& data, size_t length) {
    if (left_ < length) return false;
    // Points into the caller's buffer without copying, so it is valid only as long as that buffer.
    data = at_;
    return skip(length);
}

bool KivsaTokenReader::skip(size_t length) {
    if (left_ < length) return false;
    at_ += length;
    left_ -= length;
    consumed_ += length;
    return true;
}

}  // namespace _kiv::auth::token
