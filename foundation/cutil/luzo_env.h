#ifndef LUZO_FOUNDATION_CUTIL_LUZO_ENV_H
#define LUZO_FOUNDATION_CUTIL_LUZO_ENV_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Bounded getenv: ask with no buffer and size 0 for the required size, then again with a buffer. */
int _getenv_s(size_t* required, char* buffer, size_t size, const char* name);

#ifdef __cplusplus
}
#endif

#endif
