#pragma once

/* Clears memory that held secrets, in a way the compiler may not drop. It runs at memset's
 * speed, which matters where whole message blocks are cleared for every message. */

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

void luzo_wipe(void* bytes, size_t length);

#ifdef __cplusplus
}
#endif
