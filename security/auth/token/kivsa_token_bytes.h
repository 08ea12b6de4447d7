#pragma once

#include <cstddef>
#include <cstdint>

namespace _kiv::auth::token {

// Bytes a token owns on the heap. Every release and every replacement wipes them first
// (OPENSSL_cleanse), so passwords, hashes, keys and key texts never outlive their use.
class KivsaTokenBytes {
public:
    static constexpr const char* CLAZZ = "_kiv::auth::token::KivsaTokenBytes";

    // Called with each region just wiped, before it is freed; a test seam.
    using WipeObserver = void (*)(const void* region, size_t size);
    static void _setWipeObserver(WipeObserver observer);

    KivsaTokenBytes() noexcept = default;
    KivsaTokenBytes(const KivsaTokenBytes& other);
    KivsaTokenBytes& operator=(const KivsaTokenBytes& other);
    ~KivsaTokenBytes() { release(); }

    // A copy of the bytes; a length of 0 leaves nothing held. Allocation failure raises
    // LuzoStdException.
    void assign(const void* data, size_t length);
    // The text up to its first zero byte within length, kept with a terminator.
    void assignText(const char* text, size_t length);
    // length zeroed bytes.
    void allocate(size_t length);
    // Shortens the bytes in use; the tail is wiped.
    void shorten(size_t length) noexcept;
    void release() noexcept;

    uint8_t* data() noexcept { return data_; }
    const uint8_t* data() const noexcept { return data_; }
    // The held text, or null.
    const char* text() const noexcept { return reinterpret_cast<const char*>(data_); }
    size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return data_ == nullptr || size_ == 0; }

private:
    void _take(uint8_t* data, size_t size, size_t capacity) noexcept;

    uint8_t* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

// Writes big-endian fields into a buffer already known to be large enough.
class KivsaTokenWriter {
public:
    explicit KivsaTokenWriter(void* buffer) : at_(static_cast<uint8_t*>(buffer)), start_(at_) {}
    void put8(uint8_t value) { *at_++ = value; }
    void put16(uint16_t value);
    void put(const void* data, size_t length);
    size_t written() const { return static_cast<size_t>(at_ - start_); }

private:
    uint8_t* at_;
    uint8_t* start_;
};

// Reads big-endian fields of one token and never past the bytes it was given.
class KivsaTokenReader {
public:
    KivsaTokenReader(const void* data, size_t length) : at_(static_cast<const uint8_t*>(data)), left_(length) {}
    size_t remaining() const { return left_; }
    size_t consumed() const { return consumed_; }
    bool get8(uint8_t& value);
    bool get16(uint16_t& value);
    // A view of the next length bytes.
    bool view(const uint8_t*& data, size_t length);
    bool skip(size_t length);

private:
    const uint8_t* at_;
    size_t left_;
    size_t consumed_ = 0;
};

}  // namespace _kiv::auth::token
