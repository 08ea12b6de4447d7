#ifndef LUZO_FOUNDATION_CUTIL_LUZO_RAND_H
#define LUZO_FOUNDATION_CUTIL_LUZO_RAND_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A value from the operating system's secure random source; 0, -1 for null, else the source's error number. */
int _rand_s(unsigned int* value);
/* length bytes from the same source in as few calls as it allows; the same results as _rand_s. */
int _rand_bytes_s(void* buffer, size_t length);

#ifdef __cplusplus
}
#endif

#endif
