#pragma once

/* 64-bit conversion between host order and network (big-endian) order. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

uint64_t __htonll(uint64_t value);
uint64_t __ntohll(uint64_t value);

#ifdef __cplusplus
}
#endif
