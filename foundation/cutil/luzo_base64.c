/*
 * Converts between bytes and Base64 text, using one encode table and one decode table for each
 * alphabet. Encoding and decoding both read *outSize as the capacity of out; when out is null or
 * too small they store the needed length there and return 1, so a caller can ask for the size
 * first and call again with a buffer. The estimate function shares the decode tables but only
 * measures how far a run of Base64 characters reaches. Nothing here allocates memory, and errors
 * are reported as -1 with errno set.
 */
#include "foundation/cutil/luzo_base64.h"

#include <errno.h>
#include <stdint.h>

/* Indexed by a 6-bit value. The 64 entries fill the array exactly, so there is no terminating NUL
   and it cannot be used as a C string. */
const char Luzo_encode_table[64] = {
    'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P',
    'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z', 'a', 'b', 'c', 'd', 'e', 'f',
    'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p', 'q', 'r', 's', 't', 'u', 'v',
    'w', 'x', 'y', 'z', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '+', '/'};

const char Luzo_encode_table_base64_url[64] = {
    'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P',
    'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z', 'a', 'b', 'c', 'd', 'e', 'f',
    'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p', 'q', 'r', 's', 't', 'u', 'v',
    'w', 'x', 'y', 'z', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '-', '_'};

#define ALPHA_DIGITS                                                              \
    ['A'] = 0, ['B'] = 1, ['C'] = 2, ['D'] = 3, ['E'] = 4, ['F'] = 5, ['G'] = 6,  \
    ['H'] = 7, ['I'] = 8, ['J'] = 9, ['K'] = 10, ['L'] = 11, ['M'] = 12,          \
    ['N'] = 13, ['O'] = 14, ['P'] = 15, ['Q'] = 16, ['R'] = 17, ['S'] = 18,       \
    ['T'] = 19, ['U'] = 20, ['V'] = 21, ['W'] = 22, ['X'] = 23, ['Y'] = 24,       \
    ['Z'] = 25, ['a'] = 26, ['b'] = 27, ['c'] = 28, ['d'] = 29, ['e'] = 30,       \
    ['f'] = 31, ['g'] = 32, ['h'] = 33, ['i'] = 34, ['j'] = 35, ['k'] = 36,       \
    ['l'] = 37, ['m'] = 38, ['n'] = 39, ['o'] = 40, ['p'] = 41, ['q'] = 42,       \
    ['r'] = 43, ['s'] = 44, ['t'] = 45, ['u'] = 46, ['v'] = 47, ['w'] = 48,       \
    ['x'] = 49, ['y'] = 50, ['z'] = 51, ['0'] = 52, ['1'] = 53, ['2'] = 54,       \
    ['3'] = 55, ['4'] = 56, ['5'] = 57, ['6'] = 58, ['7'] = 59, ['8'] = 60,       \
    ['9'] = 61

/* Every entry starts at -1; the designated entries after it overwrite the digits. */
#define MINUS_ONE_16 -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1
#define MINUS_ONE_256                                                             \
    MINUS_ONE_16, MINUS_ONE_16, MINUS_ONE_16, MINUS_ONE_16, MINUS_ONE_16,         \
        MINUS_ONE_16, MINUS_ONE_16, MINUS_ONE_16, MINUS_ONE_16, MINUS_ONE_16,     \
        MINUS_ONE_16, MINUS_ONE_16, MINUS_ONE_16, MINUS_ONE_16, MINUS_ONE_16,     \
        MINUS_ONE_16

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Woverride-init"
/* The -1 entries must come first, because the later initializer for an index wins. The element
   type is signed char since plain char may be unsigned, and then the tests for a negative entry
   would never match. */
const signed char Luzo_decode_table[256] = {MINUS_ONE_256, ALPHA_DIGITS, ['+'] = 62, ['/'] = 63};
const signed char Luzo_decode_table_base64_url[256] = {MINUS_ONE_256, ALPHA_DIGITS, ['-'] = 62,
                                                       ['_'] = 63};
#pragma GCC diagnostic pop

int Luzo_base64_encode(const void* data, size_t size, char* out, size_t* outSize, int url)
{
    if (outSize == NULL) {
        errno = EINVAL;
        return -1;
    }
    size_t groups = size / 3;
    size_t rest = size % 3;
    /* Leaves room for the 4 characters of a partial last group, so neither groups * 4 nor the
       addition after it can wrap. */
    if (groups > (SIZE_MAX - 4) / 4) {
        errno = EOVERFLOW;
        return -1;
    }
    size_t required = groups * 4;
    if (rest != 0) {
        /* One left-over byte needs 2 characters and two need 3; padding always fills the group up
           to 4. */
        required += url ? rest + 1 : 4;
    }
    /* Tested before data, so a size query also works with a null data pointer. */
    if (out == NULL || *outSize < required) {
        *outSize = required;
        return 1;
    }
    if (data == NULL && size != 0) {
        errno = EINVAL;
        return -1;
    }

    const char* table = url ? Luzo_encode_table_base64_url : Luzo_encode_table;
    const unsigned char* in = (const unsigned char*)data;
    char* o = out;
    for (size_t g = 0; g < groups; ++g, in += 3) {
        uint32_t v = ((uint32_t)in[0] << 16) | ((uint32_t)in[1] << 8) | in[2];
        *o++ = table[(v >> 18) & 0x3f];
        *o++ = table[(v >> 12) & 0x3f];
        *o++ = table[(v >> 6) & 0x3f];
        *o++ = table[v & 0x3f];
    }
    if (rest != 0) {
        /* Missing bytes count as zero bits. For "fo" v is 0x666f00, giving the indexes 25, 38 and
           60, which is "Zm8". */
        uint32_t v = (uint32_t)in[0] << 16;
        if (rest == 2) {
            v |= (uint32_t)in[1] << 8;
        }
        *o++ = table[(v >> 18) & 0x3f];
        *o++ = table[(v >> 12) & 0x3f];
        if (rest == 2) {
            *o++ = table[(v >> 6) & 0x3f];
        } else if (!url) {
            *o++ = '=';
        }
        if (!url) {
            *o++ = '=';
        }
    }
    *outSize = required;
    return 0;
}

int Luzo_base64_estimate_decode_input(const char* text, size_t max, int alphabet, size_t* count)
{
    if (text == NULL || count == NULL) {
        errno = EINVAL;
        return -1;
    }
    const signed char* table = alphabet == 1 ? Luzo_decode_table_base64_url : Luzo_decode_table;
    size_t n = 0;
    while (n < max) {
        unsigned char c = (unsigned char)text[n];
        /* "=" has a negative table entry, so it needs its own test. NUL is negative too, which
           ends the scan at the end of a terminated string even when max is larger. */
        if (c != '=' && table[c] < 0) {
            break;
        }
        ++n;
    }
    *count = n;
    return 0;
}

int Luzo_base64_decode(const char* text, size_t len, void* out, size_t* outSize, int url)
{
    if (text == NULL || outSize == NULL) {
        errno = EINVAL;
        return -1;
    }
    /* Must precede the padding check, which reads the last four characters. */
    if (len == 0) {
        *outSize = 0;
        return 0;
    }

    /* full: characters in complete groups of four; tail: the 2 or 3 characters of an
     * unpadded URL-safe ending; pad: "=" characters closing the last full group. */
    size_t full = len - len % 4;
    size_t tail = len % 4;
    size_t pad = 0;
    /* A single left-over character carries 6 bits, less than a byte, so it is refused in both
       forms. */
    if (tail != 0 && (!url || tail == 1)) {
        errno = EINVAL;
        return -1;
    }
    if (tail == 0) {
        const char* last = text + len - 4;
        /* A group needs at least two data characters to yield one byte. */
        if (last[0] == '=' || last[1] == '=') {
            errno = EINVAL;
            return -1;
        }
        if (last[3] == '=') {
            pad = last[2] == '=' ? 2 : 1;
        } else if (last[2] == '=') {
            errno = EINVAL;
            return -1;
        }
    }
    /* Each full group gives 3 bytes less one per "=". "Zm8=" gives 3 - 1 = 2, and the unpadded
       "Zm9vYg" gives 3 + 1 = 4. */
    size_t required = full / 4 * 3 - pad + (tail ? tail - 1 : 0);
    /* Only length and final padding have been checked so far, so 1 does not mean that the
       characters are valid. */
    if (out == NULL || *outSize < required) {
        *outSize = required;
        return 1;
    }

    const signed char* table = url ? Luzo_decode_table_base64_url : Luzo_decode_table;
    const unsigned char* in = (const unsigned char*)text;
    unsigned char* o = (unsigned char*)out;
    /* Rounds up so that an unpadded tail counts as a group. */
    size_t groups = (len + 3) / 4;
    for (size_t g = 0; g < groups; ++g, in += 4) {
        size_t chars = g + 1 < groups || tail == 0 ? 4 : tail;
        /* pad is nonzero only when tail is 0, so the last group is shortened by one or the other. */
        if (g + 1 == groups) {
            chars -= pad;
        }
        uint32_t v = 0;
        for (size_t i = 0; i < chars; ++i) {
            /* "=" maps to -1 as well, so padding before the last group is refused here. */
            signed char d = table[in[i]];
            if (d < 0) {
                errno = EILSEQ;
                return -1;
            }
            v |= (uint32_t)d << (18 - 6 * i);
        }
        *o++ = (unsigned char)(v >> 16);
        if (chars > 2) {
            *o++ = (unsigned char)(v >> 8);
        }
        if (chars > 3) {
            *o++ = (unsigned char)v;
        }
    }
    *outSize = required;
    return 0;
}
