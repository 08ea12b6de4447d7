#pragma once

/* Base64 in the standard (RFC 4648 section 4) and URL-safe (section 5) alphabets. */

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

extern const char Luzo_encode_table[64];
extern const signed char Luzo_decode_table[256];
extern const char Luzo_encode_table_base64_url[64];
extern const signed char Luzo_decode_table_base64_url[256];

/* Encodes size bytes into out (not NUL-terminated, no line breaks). Without url the
 * text is padded with "="; with url it is not. Returns 0 when encoded, 1 when out is
 * null or *outSize is below the required length (stored in *outSize), -1 with errno
 * set on error. */
int Luzo_base64_encode(const void* data, size_t size, char* out, size_t* outSize, int url);

/* Counts the leading characters of text (at most max) that are "=" or belong to the
 * alphabet (1 URL-safe, anything else standard). 0, or -1 with errno EINVAL. */
int Luzo_base64_estimate_decode_input(const char* text, size_t max, int alphabet, size_t* count);

/* Decodes len characters of text into out. Returns 0 when decoded, 1 when out is null
 * or *outSize is below the required length (stored in *outSize), -1 with errno set
 * when the text is not valid Base64 (out may then hold a partial result). */
int Luzo_base64_decode(const char* text, size_t len, void* out, size_t* outSize, int url);

#ifdef __cplusplus
}
#endif
