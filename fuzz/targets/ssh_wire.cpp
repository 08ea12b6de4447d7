// The SSH wire readers, in the order the input asks: each step's first byte picks the reader
// applied to the bytes after it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "foundation/cutil/luzo_sshwire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const unsigned char* cursor = data;
    size_t remaining = size;
    while (cursor != nullptr && remaining > 0) {
        const uint8_t reader = *cursor % 6;
        ++cursor;
        --remaining;
        const size_t before = remaining;
        uint8_t u8 = 0;
        uint32_t u32 = 0;
        unsigned char* buffer = nullptr;
        char* text = nullptr;
        size_t length = 0;
        int negative = 0;
        switch (reader) {
            case 0:
                cursor = Luzo_openssh_marshal_get_uint8(cursor, &remaining, &u8);
                break;
            case 1:
                cursor = Luzo_openssh_marshal_get_uint32(cursor, &remaining, &u32);
                break;
            case 2:
                cursor = Luzo_openssh_marshal_get_string(cursor, &remaining, &buffer, &length);
                if (cursor != nullptr && buffer[length] != 0) __builtin_trap();  // the copy ends in a NUL
                break;
            case 3:
                cursor = Luzo_openssh_marshal_get_ntstring(cursor, &remaining, &text, &length);
                break;
            case 4:
                cursor = Luzo_openssh_marshal_get_mpint(cursor, &remaining, &buffer, &length, &negative);
                break;
            default:
                cursor = Luzo_openssh_marshal_get_mpint(cursor, &remaining, &buffer, &length, nullptr);
                break;
        }
        if (remaining > before) __builtin_trap();  // a reader never gives back bytes
        std::free(buffer);
        std::free(text);
    }
    return 0;
}
