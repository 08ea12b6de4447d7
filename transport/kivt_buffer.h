#pragma once

#include <cstdint>
#include <memory>

namespace _kiv::transport {

// Fixed-size staging buffer of one side of a socket util: it fills until full, then
// drains through getCursor()/shift() and starts filling again once all is consumed.
class KivtBuffer {
public:
    static constexpr const char* CLAZZ = "_kiv::transport::KivtBuffer";

    KivtBuffer() = default;
    KivtBuffer(const KivtBuffer&) = delete;
    KivtBuffer& operator=(const KivtBuffer&) = delete;
    virtual ~KivtBuffer();

    void init(uint64_t size);
    uint64_t getLength() const { return length_; }

    // Copies as much of the n bytes as fits and returns how many were taken.
    uint64_t push(const void* source, uint64_t n);

    const uint8_t* getCursor() const { return cursor_; }
    uint64_t getLengthRemaining() const { return filled_ - consumed_; }

    // Consumes n bytes and returns the bytes consumed since the last reset.
    uint64_t shift(uint64_t n);

    void _reset();
    void lock() {}
    void unlock() {}
    void _destruct();

private:
    std::unique_ptr<uint8_t[]> storage_;
    uint64_t length_ = 0;
    uint8_t* writePosition_ = nullptr;
    uint8_t* cursor_ = nullptr;
    uint64_t consumed_ = 0;
    uint64_t filled_ = 0;
};

}  // namespace _kiv::transport
