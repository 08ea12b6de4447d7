/*
 * Stores a signed integer as a private copy of the magnitude bytes it was given, and compares such
 * numbers by value. Construction and assignment both go through _copyFrom, which owns the
 * allocation and turns its failure into LuzoStdException. Leading zero bytes are kept in storage;
 * signum and compareTo step over them with firstSignificant, so differently padded numbers can be
 * equal.
 */
#include "foundation/rt/luzo_big_integer.h"

#include <cstring>
#include <new>

#include "foundation/rt/exceptions.h"

namespace luzo::_rt {

namespace {

// Skips leading zero bytes of a magnitude.
size_t firstSignificant(const unsigned char* bytes, size_t length) {
    size_t at = 0;
    while (at < length && bytes[at] == 0) {
        ++at;
    }
    return at;
}

}  // namespace

LuzoBigInteger::LuzoBigInteger(const unsigned char* bytes, size_t length) { _copyFrom(bytes, length); }

LuzoBigInteger::LuzoBigInteger(const unsigned char* bytes, size_t length, bool negative) : negative_(negative) {
    _copyFrom(bytes, length);
}

LuzoBigInteger::LuzoBigInteger(const LuzoBigInteger& other) : negative_(other.negative_) {
    _copyFrom(other.bytes_.get(), other.length_);
}

LuzoBigInteger& LuzoBigInteger::operator=(const LuzoBigInteger& other) {
    // On self-assignment the reset below would drop the very bytes that are to be copied.
    if (this != &other) {
        bytes_.reset();
        // _copyFrom returns without touching the members when the source is empty, so the old
        // length has to be cleared here.
        length_ = 0;
        _copyFrom(other.bytes_.get(), other.length_);
        negative_ = other.negative_;
    }
    return *this;
}

LuzoBigInteger::~LuzoBigInteger() = default;

void LuzoBigInteger::_copyFrom(const unsigned char* bytes, size_t length) {
    if (bytes == nullptr || length == 0) {
        return;
    }
    try {
        bytes_.reset(new unsigned char[length]);
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
    std::memcpy(bytes_.get(), bytes, length);
    length_ = length;
}

// The caller owns the returned object and has to delete it.
LuzoBigInteger* LuzoBigInteger::createClone() const {
    try {
        return new LuzoBigInteger(*this);
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

// Zero is decided by the bytes, not by the flag, so a negative zero gives 0. With no bytes the
// scan ends at once and the null pointer is not read.
int LuzoBigInteger::signum() const {
    if (firstSignificant(bytes_.get(), length_) == length_) {
        return 0;
    }
    return negative_ ? -1 : 1;
}

int LuzoBigInteger::compareTo(const LuzoBigInteger& other) const {
    const int sign = signum();
    const int otherSign = other.signum();
    if (sign != otherSign) {
        return sign < otherSign ? -1 : 1;
    }
    if (sign == 0) {
        return 0;
    }
    const size_t from = firstSignificant(bytes_.get(), length_);
    const size_t otherFrom = firstSignificant(other.bytes_.get(), other.length_);
    // For 00 00 01 02 the scan stops at 2, leaving a size of 2, the same as for 01 02.
    const size_t size = length_ - from;
    const size_t otherSize = other.length_ - otherFrom;
    int magnitude = 0;
    if (size != otherSize) {
        magnitude = size < otherSize ? -1 : 1;
    } else {
        // memcmp orders bytes as unsigned, which for equally long big-endian magnitudes is numeric
        // order. It promises only the sign of its result, hence the reduction to -1, 0 or 1.
        const int c = std::memcmp(bytes_.get() + from, other.bytes_.get() + otherFrom, size);
        magnitude = c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    // Between negative numbers the larger magnitude is the smaller value.
    return sign < 0 ? -magnitude : magnitude;
}

}  // namespace luzo::_rt
