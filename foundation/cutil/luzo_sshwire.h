#pragma once

/* Readers of the SSH wire encoding (RFC 4251): uint32 most significant byte first,
 * string as a uint32 length and that many bytes, mpint as a string holding a two's
 * complement big-endian integer.
 *
 * Each reader takes a cursor and the number of bytes that remain behind it. On success
 * it stores its results, lowers *remaining by the bytes consumed and returns the cursor
 * moved past them. On failure it returns null with errno set and leaves *remaining and
 * the results untouched: EINVAL for a null argument, EMSGSIZE when fewer bytes remain
 * than the field needs, ERANGE for a negative mpint, ENOMEM when a copy cannot be
 * allocated. Buffers handed out are the caller's to free(). The input is never written. */

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

const unsigned char* Luzo_openssh_marshal_get_uint8(const unsigned char* cursor, size_t* remaining,
                                                    uint8_t* value);

const unsigned char* Luzo_openssh_marshal_get_uint32(const unsigned char* cursor, size_t* remaining,
                                                     uint32_t* value);

/* The copy has one zero byte more than *length, so it is also NUL-terminated. */
const unsigned char* Luzo_openssh_marshal_get_string(const unsigned char* cursor, size_t* remaining,
                                                     unsigned char** buffer, size_t* length);

/* A NUL-terminated text within the remaining bytes; the cursor moves past the NUL. */
const unsigned char* Luzo_openssh_marshal_get_ntstring(const unsigned char* cursor, size_t* remaining,
                                                       char** text, size_t* length);

/* The magnitude of a non-negative mpint: with a negative flag pointer the leading zero
 * byte that only marks a positive number is dropped and the flag cleared; without one
 * the bytes are copied as they are. A value with its top bit set is refused. */
const unsigned char* Luzo_openssh_marshal_get_mpint(const unsigned char* cursor, size_t* remaining,
                                                    unsigned char** buffer, size_t* length,
                                                    int* negative);

#ifdef __cplusplus
}
#endif
