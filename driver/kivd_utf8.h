#pragma once

#include <cstddef>

namespace _kiv::driver {

// The length of the well-formed UTF-8 sequence at bytes[at] (no overlong form, no surrogate,
// nothing above U+10FFFF), 0 when the byte there starts none; at < size.
size_t kivdUtf8SequenceAt(const unsigned char* bytes, size_t size, size_t at);
// The whole of bytes is well-formed UTF-8.
bool kivdIsWellFormedUtf8(const unsigned char* bytes, size_t size);

}  // namespace _kiv::driver
