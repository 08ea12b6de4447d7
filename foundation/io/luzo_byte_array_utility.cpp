/*
 * Compares, copies and prints raw byte ranges given as pointer and length. The three functions are
 * independent and share no state. Only the copy allocates, and it hands ownership to the caller.
 */
#include "foundation/io/luzo_byte_array_utility.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "foundation/rt/exceptions.h"

namespace luzo::io::_util {

bool LuzoByteArrayUtility::isEqual(const void* a, uint64_t aLength, const void* b, uint64_t bLength) {
    if (aLength != bLength) {
        return false;
    }
    // Reading through volatile keeps the compiler from dropping reads or leaving the loop early
    // once a difference is known.
    const volatile uint8_t* x = static_cast<const volatile uint8_t*>(a);
    const volatile uint8_t* y = static_cast<const volatile uint8_t*>(b);
    uint8_t difference = 0;
    for (uint64_t i = 0; i < aLength; ++i) {
        // OR keeps every differing bit: 0x5A against 0x5B leaves 0x01, and later equal bytes
        // cannot clear it.
        difference = static_cast<uint8_t>(difference | (x[i] ^ y[i]));
    }
    return difference == 0;
}

void* LuzoByteArrayUtility::createBytes(const void* source, uint64_t length, uint64_t* outLength) {
    if (source == nullptr || outLength == nullptr) {
        throw ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    // malloc(0) may return null, which would look like exhausted memory, so an empty source still
    // gets one byte.
    void* copy = std::malloc(length == 0 ? 1 : static_cast<size_t>(length));
    if (copy == nullptr) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    if (length != 0) {
        std::memcpy(copy, source, static_cast<size_t>(length));
    }
    *outLength = length;
    return copy;
}

void LuzoByteArrayUtility::dumpAndDigest(const char* label, const void* data, uint64_t length) {
    std::printf("%s\n", label != nullptr ? label : "");
    const int32_t count = static_cast<int32_t>(length);
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // Null data prints no rows, just the label and the closing newline.
    for (int32_t i = 0; bytes != nullptr && i < count; ++i) {
        if (i % 16 == 0) {
            std::printf("%04x  ", static_cast<unsigned>(i));
        }
        if (i % 16 == 15) {
            std::printf("%02x\n", bytes[i]);
        } else if (i % 16 == 7) {
            std::printf("%02x  ", bytes[i]);
        } else {
            std::printf("%02x ", bytes[i]);
        }
    }
    std::printf("\n");
}

}  // namespace luzo::io::_util
