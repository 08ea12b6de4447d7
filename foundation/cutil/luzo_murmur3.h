#pragma once

/* MurmurHash3 x86_32 and x64_128, as published by Austin Appleby. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

void Luzo_generate_hash_Murmur3_32(const void* data, uint32_t length, uint32_t seed, uint32_t* out);

/* Stores h1 then h2 as host-order 64-bit words. A negative length hashes as empty input. */
void Luzo_generate_hash_Murmur3_128(const void* data, int32_t length, uint32_t seed, uint64_t out[2]);

#ifdef __cplusplus
}
#endif
