/*
 * Decodes SSH wire values, with big-endian numbers, from a buffer the caller walks through. Each
 * getter returns the position after its value and lowers remaining by the bytes used, so the
 * returned cursor feeds the next call. On failure it returns null with errno set and leaves
 * remaining and the outputs as they were. Strings and big numbers are handed out as heap copies
 * that the caller frees.
 */
#include "foundation/cutil/luzo_sshwire.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

/* Needs four readable bytes, which callers check first. 00 00 01 02 gives 258. */
static uint32_t peek32(const unsigned char* p)
{
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}

/* Checks for a length-prefixed field and gives its length; null when it is not all there. */
static const unsigned char* field(const unsigned char* cursor, size_t remaining, size_t* length)
{
    if (remaining < 4) {
        errno = EMSGSIZE;
        return NULL;
    }
    size_t n = peek32(cursor);
    /* Subtracting is sound after the check above, while 4 + n could wrap where size_t has 32 bits.
       With 10 bytes remaining, a length of 7 fails because only 6 follow the prefix. */
    if (n > remaining - 4) {
        errno = EMSGSIZE;
        return NULL;
    }
    *length = n;
    return cursor + 4;
}

const unsigned char* Luzo_openssh_marshal_get_uint8(const unsigned char* cursor, size_t* remaining,
                                                    uint8_t* value)
{
    if (cursor == NULL || remaining == NULL || value == NULL) {
        errno = EINVAL;
        return NULL;
    }
    if (*remaining < 1) {
        errno = EMSGSIZE;
        return NULL;
    }
    *value = cursor[0];
    *remaining -= 1;
    return cursor + 1;
}

const unsigned char* Luzo_openssh_marshal_get_uint32(const unsigned char* cursor, size_t* remaining,
                                                     uint32_t* value)
{
    if (cursor == NULL || remaining == NULL || value == NULL) {
        errno = EINVAL;
        return NULL;
    }
    if (*remaining < 4) {
        errno = EMSGSIZE;
        return NULL;
    }
    *value = peek32(cursor);
    *remaining -= 4;
    return cursor + 4;
}

const unsigned char* Luzo_openssh_marshal_get_string(const unsigned char* cursor, size_t* remaining,
                                                     unsigned char** buffer, size_t* length)
{
    if (cursor == NULL || remaining == NULL || buffer == NULL || length == NULL) {
        errno = EINVAL;
        return NULL;
    }
    size_t n = 0;
    const unsigned char* body = field(cursor, *remaining, &n);
    if (body == NULL) {
        return NULL;
    }
    /* The extra zero byte ends the copy like a C string and is not counted in length. */
    unsigned char* copy = (unsigned char*)calloc(n + 1, 1);
    if (copy == NULL) {
        errno = ENOMEM;
        return NULL;
    }
    memcpy(copy, body, n);
    *buffer = copy;
    *length = n;
    *remaining -= 4 + n;
    return body + n;
}

const unsigned char* Luzo_openssh_marshal_get_ntstring(const unsigned char* cursor, size_t* remaining,
                                                       char** text, size_t* length)
{
    if (cursor == NULL || remaining == NULL || text == NULL || length == NULL) {
        errno = EINVAL;
        return NULL;
    }
    const unsigned char* nul = *remaining ? (const unsigned char*)memchr(cursor, 0, *remaining) : NULL;
    if (nul == NULL) {
        errno = EMSGSIZE;
        return NULL;
    }
    /* For the bytes a, b, 0, c the text has length 2, three bytes are used up and the cursor ends
       on c. */
    size_t n = (size_t)(nul - cursor);
    char* copy = (char*)malloc(n + 1);
    if (copy == NULL) {
        errno = ENOMEM;
        return NULL;
    }
    memcpy(copy, cursor, n);
    copy[n] = '\0';
    *text = copy;
    *length = n;
    *remaining -= n + 1;
    return nul + 1;
}

const unsigned char* Luzo_openssh_marshal_get_mpint(const unsigned char* cursor, size_t* remaining,
                                                    unsigned char** buffer, size_t* length,
                                                    int* negative)
{
    if (cursor == NULL || remaining == NULL || buffer == NULL || length == NULL) {
        errno = EINVAL;
        return NULL;
    }
    size_t n = 0;
    const unsigned char* body = field(cursor, *remaining, &n);
    if (body == NULL) {
        return NULL;
    }
    /* A set top bit marks a negative number in this encoding; such values are refused. */
    if (n > 0 && (body[0] & 0x80) != 0) {
        errno = ERANGE;
        return NULL;
    }
    const unsigned char* magnitude = body;
    size_t m = n;
    /* The zero byte that only keeps a number positive is dropped when the caller passes negative:
       00 80 becomes 80 with length 1. With a null negative both bytes are kept. */
    if (negative != NULL && n > 1 && body[0] == 0 && (body[1] & 0x80) != 0) {
        ++magnitude;
        --m;
    }
    /* malloc(0) may give null; an empty value still gets a buffer the caller can free. */
    unsigned char* copy = (unsigned char*)malloc(m ? m : 1);
    if (copy == NULL) {
        errno = ENOMEM;
        return NULL;
    }
    memcpy(copy, magnitude, m);
    *buffer = copy;
    *length = m;
    if (negative != NULL) {
        *negative = 0;
    }
    *remaining -= 4 + n;
    /* Advances by n, not m, so that a dropped zero byte is skipped too. */
    return body + n;
}
