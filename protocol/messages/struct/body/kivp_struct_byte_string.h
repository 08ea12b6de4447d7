#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include <openssl/crypto.h>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/struct/body/kivp_struct_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_fixed_body_reader.h"
#include "protocol/messages/struct/body/kivp_struct_owned_bytes.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "transport/io/kivt_exceptions.h"

namespace _kiv::proto::msg::_struct::body {

// The longest mean length a body can have: its padded length must still fit 16 bits.
inline constexpr uint32_t KIVP_MAX_BODY_MEAN_LENGTH_ = 0xFFF8U;

// Sees every owned buffer after its wipe and just before it is freed; tests use it to check
// that credentials are gone from memory.
using KivpStructReleaseObserver = void (*)(const uint8_t* data, size_t size, bool secret);
inline KivpStructReleaseObserver kivp_struct_release_observer_ = nullptr;

// Frees an owned buffer of size bytes, a secret one zeroed first, and shows it to the observer.
inline void _kivp_owned_release(std::unique_ptr<uint8_t[]>& buffer, size_t size, bool secret) noexcept {
    if (buffer) {
        if (secret) {
            OPENSSL_cleanse(buffer.get(), size);
        }
        if (kivp_struct_release_observer_ != nullptr) {
            kivp_struct_release_observer_(buffer.get(), size, secret);
        }
        buffer.reset();
    }
}

// A byte string with a 16-bit length: either a copy it owns or bytes it only points at.
// A secret copy is wiped before it is freed.
class KivpStructOwnedBytes {
public:
    explicit KivpStructOwnedBytes(bool secret = false) noexcept : secret_(secret) {}
    ~KivpStructOwnedBytes() { release(); }
    KivpStructOwnedBytes(const KivpStructOwnedBytes&) = delete;
    KivpStructOwnedBytes& operator=(const KivpStructOwnedBytes&) = delete;

    uint16_t length() const noexcept { return length_; }
    const uint8_t* ptr() const noexcept { return ptr_; }

    // Copies length bytes (none for 0). A length that does not fit 16 bits, or a non-zero
    // length without bytes, changes nothing.
    void set(const char* clazz, int32_t line, size_t length, const void* bytes, const char* nullMessage) {
        if (length > 0 && bytes == nullptr) {
            throw KivpStructException(clazz, line, nullMessage);
        }
        if (length > 0xFFFFU) {
            _LUZOLogInfo(clazz, 0, line, "Unexpected size to set (%zu > %u).", length, 0xFFFFU);
            throw KivpStructException(clazz, line);
        }
        std::unique_ptr<uint8_t[]> copy = _kivp_owned_copy(clazz, line, length, bytes);
        release();
        copy_ = std::move(copy);
        copyLength_ = length;
        ptr_ = copy_.get();
        length_ = static_cast<uint16_t>(length);
    }

    // Points at bytes owned elsewhere (a receive buffer); an own copy is released.
    void point(uint16_t length, const void* bytes) noexcept {
        release();
        length_ = length;
        ptr_ = static_cast<const uint8_t*>(bytes);
    }

    // Exchanges the contents (both keep their own secret setting).
    void swap(KivpStructOwnedBytes& other) noexcept {
        std::swap(copy_, other.copy_);
        std::swap(copyLength_, other.copyLength_);
        std::swap(ptr_, other.ptr_);
        std::swap(length_, other.length_);
    }

    void release() noexcept {
        if (copy_) {
            _kivp_owned_release(copy_, copyLength_, secret_);
            copyLength_ = 0;
        }
        ptr_ = nullptr;
        length_ = 0;
    }

private:
    bool secret_;
    std::unique_ptr<uint8_t[]> copy_;
    size_t copyLength_ = 0;
    const uint8_t* ptr_ = nullptr;
    uint16_t length_ = 0;
};

// A zero-filled buffer read from a peer; a secret one is wiped before it is freed.
class KivpStructReceiveBuffer {
public:
    explicit KivpStructReceiveBuffer(bool secret = false) noexcept : secret_(secret) {}
    ~KivpStructReceiveBuffer() { release(); }
    KivpStructReceiveBuffer(const KivpStructReceiveBuffer&) = delete;
    KivpStructReceiveBuffer& operator=(const KivpStructReceiveBuffer&) = delete;

    uint8_t* data() const noexcept { return data_.get(); }
    size_t size() const noexcept { return size_; }

    uint8_t* allocate(const char* clazz, int32_t line, size_t size) {
        release();
        if (size == 0) {
            return nullptr;
        }
        data_ = _kivp_owned_zeroed(clazz, line, size);
        size_ = size;
        return data_.get();
    }

    void release() noexcept {
        if (data_) {
            _kivp_owned_release(data_, size_, secret_);
            size_ = 0;
        }
    }

private:
    bool secret_;
    std::unique_ptr<uint8_t[]> data_;
    size_t size_ = 0;
};

// Refuses a peer's length before anything is allocated for it when the message being read
// cannot hold that many more bytes.
inline void _kivp_admit(const char* clazz, int32_t line, filter::KivpMessageIOFilter* filter, size_t length) {
    const filter::KivpMessageReader& reader = filter->getMessageReader();
    if (reader.isOpen() && length > reader.remaining()) {
        _LUZOLogInfo(clazz, 0, line, "Unexpected size to read (%llu < %zu).",
                     static_cast<unsigned long long>(reader.remaining()), length);
        throw KivpStructException(clazz, line);
    }
}

// Fixes a body's mean length, refusing one whose padded length would wrap 16 bits.
inline void _kivp_fix_mean_length(const char* clazz, int32_t line, KivpStructExtensionBody& body, size_t mean) {
    if (mean > KIVP_MAX_BODY_MEAN_LENGTH_) {
        _LUZOLogInfo(clazz, 0, line, "Unexpected length of message body (%zu > %u).", mean,
                     KIVP_MAX_BODY_MEAN_LENGTH_);
        throw KivpStructException(clazz, line);
    }
    body._set_mean_length(static_cast<uint16_t>(mean));
}

inline void _kivp_put16(uint8_t* p, uint16_t v) noexcept {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
inline uint16_t _kivp_get16(const uint8_t* p) noexcept { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

}  // namespace _kiv::proto::msg::_struct::body
