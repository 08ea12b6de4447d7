#pragma once

#include <cstddef>
#include <memory>

namespace luzo::_rt {

// An integer held as its big-endian magnitude bytes, kept exactly as given, and its sign.
class LuzoBigInteger {
public:
    LuzoBigInteger() = default;
    LuzoBigInteger(const unsigned char* bytes, size_t length);
    // negative: the number is minus the magnitude (a zero magnitude stays zero).
    LuzoBigInteger(const unsigned char* bytes, size_t length, bool negative);
    LuzoBigInteger(const LuzoBigInteger& other);
    LuzoBigInteger& operator=(const LuzoBigInteger& other);
    virtual ~LuzoBigInteger();

    virtual LuzoBigInteger* createClone() const;
    // -1, 0 or 1 as this number is below, equal to or above the other: signs first, then
    // magnitudes (leading zero bytes do not count).
    virtual int compareTo(const LuzoBigInteger& other) const;
    // -1, 0 or 1.
    virtual int signum() const;

    const unsigned char* getBytes() const { return bytes_.get(); }
    size_t getLength() const { return length_; }

private:
    static constexpr const char* CLAZZ = "luzo::_rt::LuzoBigInteger";

    void _copyFrom(const unsigned char* bytes, size_t length);

    std::unique_ptr<unsigned char[]> bytes_;
    size_t length_ = 0;
    bool negative_ = false;
};

}  // namespace luzo::_rt
