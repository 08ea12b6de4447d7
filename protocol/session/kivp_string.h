#pragma once

#include <cstdint>

namespace _kiv::proto {

// A byte string with a 16-bit length that the protocol carries; its bytes are wiped
// before the memory goes back to the allocator.
class KivpString {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::KivpString";

    KivpString() noexcept = default;
    // Copies the bytes; a zero length or a null pointer makes an empty string.
    KivpString(uint16_t length, const void* bytes);
    KivpString(const KivpString& other);
    KivpString& operator=(const KivpString& other);
    virtual ~KivpString();

    const uint8_t* getBytesPtr() const noexcept { return bytes_; }
    uint16_t getLength() const noexcept { return length_; }

private:
    void _assign(uint16_t length, const void* bytes);
    void _wipe() noexcept;

    uint8_t* buffer_ = nullptr;  // Owned (malloc): wiped and freed by _wipe.
    uint8_t* bytes_ = nullptr;
    uint16_t length_ = 0;
};

}  // namespace _kiv::proto
