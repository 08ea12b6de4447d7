/*
 * Computes MurmurHash3 in its 32-bit and 128-bit forms. Both start from the seed, mix in whole
 * blocks, then the remaining bytes, then the length, and end with a finalizer that spreads the
 * bits. Constants, rotation counts and step order together define the hash, so changing any of
 * them changes the results and breaks comparison with stored hashes.
 */
#include "foundation/cutil/luzo_murmur3.h"

#include <stddef.h>

/* r must be 1 to 31, since a shift by the full width is undefined; the 64-bit form needs 1 to 63. */
static uint32_t rotl32(uint32_t x, int r) { return (x << r) | (x >> (32 - r)); }
static uint64_t rotl64(uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

/* Blocks are read byte by byte: the input need not be aligned, and the result must not
 * depend on the host's byte order. */
static uint32_t load32le(const unsigned char* p)
{
    /* The bytes 01 02 03 04 give 0x04030201. The casts keep a high byte from being shifted into
       the sign bit of an int. */
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

static uint64_t load64le(const unsigned char* p)
{
    return (uint64_t)load32le(p) | ((uint64_t)load32le(p + 4) << 32);
}

/* Each step can be undone, so different inputs stay different, and 0 maps to 0. */
static uint32_t fmix32(uint32_t h)
{
    h ^= h >> 16;
    h *= 0x85ebca6bU;
    h ^= h >> 13;
    h *= 0xc2b2ae35U;
    h ^= h >> 16;
    return h;
}

static uint64_t fmix64(uint64_t k)
{
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdULL;
    k ^= k >> 33;
    k *= 0xc4ceb9fe1a85ec53ULL;
    k ^= k >> 33;
    return k;
}

void Luzo_generate_hash_Murmur3_32(const void* data, uint32_t length, uint32_t seed, uint32_t* out)
{
    if (out == NULL) {
        return;
    }
    /* A null pointer hashes as empty input, whatever length was passed. */
    if (data == NULL) {
        length = 0;
    }
    const unsigned char* bytes = (const unsigned char*)data;
    const uint32_t c1 = 0xcc9e2d51U;
    const uint32_t c2 = 0x1b873593U;
    uint32_t h1 = seed;
    uint32_t nblocks = length / 4;

    for (uint32_t i = 0; i < nblocks; ++i) {
        uint32_t k1 = load32le(bytes + 4 * (size_t)i);
        k1 *= c1;
        k1 = rotl32(k1, 15);
        k1 *= c2;
        h1 ^= k1;
        h1 = rotl32(h1, 13);
        h1 = h1 * 5 + 0xe6546b64U;
    }

    const unsigned char* tail = bytes + 4 * (size_t)nblocks;
    uint32_t k1 = 0;
    /* Loads the last 1 to 3 bytes as a little-endian number. With no bytes left, h1 is not
       touched. */
    switch (length & 3) {
    case 3:
        k1 ^= (uint32_t)tail[2] << 16;
        /* fall through */
    case 2:
        k1 ^= (uint32_t)tail[1] << 8;
        /* fall through */
    case 1:
        k1 ^= tail[0];
        k1 *= c1;
        k1 = rotl32(k1, 15);
        k1 *= c2;
        h1 ^= k1;
    }

    /* Separates inputs that differ only in trailing zero bytes, whose tail value is the same. */
    h1 ^= length;
    *out = fmix32(h1);
}

void Luzo_generate_hash_Murmur3_128(const void* data, int32_t length, uint32_t seed, uint64_t out[2])
{
    if (out == NULL) {
        return;
    }
    /* Must come before the conversion to size_t, which would turn a negative length into a huge
       one. */
    if (data == NULL || length < 0) {
        length = 0;
    }
    const unsigned char* bytes = (const unsigned char*)data;
    const size_t len = (size_t)length;
    const size_t nblocks = len / 16;
    const uint64_t c1 = 0x87c37b91114253d5ULL;
    const uint64_t c2 = 0x4cf5ad432745937fULL;
    uint64_t h1 = seed;
    uint64_t h2 = seed;

    for (size_t i = 0; i < nblocks; ++i) {
        uint64_t k1 = load64le(bytes + 16 * i);
        uint64_t k2 = load64le(bytes + 16 * i + 8);

        k1 *= c1;
        k1 = rotl64(k1, 31);
        k1 *= c2;
        h1 ^= k1;
        h1 = rotl64(h1, 27);
        h1 += h2;
        h1 = h1 * 5 + 0x52dce729;

        k2 *= c2;
        k2 = rotl64(k2, 33);
        k2 *= c1;
        h2 ^= k2;
        h2 = rotl64(h2, 31);
        /* Uses the h1 just updated in this round, so the two halves cannot be computed
           independently. */
        h2 += h1;
        h2 = h2 * 5 + 0x38495ab5;
    }

    const unsigned char* tail = bytes + 16 * nblocks;
    uint64_t k1 = 0;
    uint64_t k2 = 0;
    /* Tail bytes 8 to 14 go into k2 and bytes 0 to 7 into k1. A tail of 10 enters at case 10,
       mixes k2 at case 9 and falls through to fill all of k1. */
    switch (len & 15) {
    case 15: k2 ^= (uint64_t)tail[14] << 48; /* fall through */
    case 14: k2 ^= (uint64_t)tail[13] << 40; /* fall through */
    case 13: k2 ^= (uint64_t)tail[12] << 32; /* fall through */
    case 12: k2 ^= (uint64_t)tail[11] << 24; /* fall through */
    case 11: k2 ^= (uint64_t)tail[10] << 16; /* fall through */
    case 10: k2 ^= (uint64_t)tail[9] << 8; /* fall through */
    case 9:
        k2 ^= (uint64_t)tail[8];
        /* k2 takes the constants in the opposite order to k1, as in the block loop. */
        k2 *= c2;
        k2 = rotl64(k2, 33);
        k2 *= c1;
        h2 ^= k2;
        /* fall through */
    case 8: k1 ^= (uint64_t)tail[7] << 56; /* fall through */
    case 7: k1 ^= (uint64_t)tail[6] << 48; /* fall through */
    case 6: k1 ^= (uint64_t)tail[5] << 40; /* fall through */
    case 5: k1 ^= (uint64_t)tail[4] << 32; /* fall through */
    case 4: k1 ^= (uint64_t)tail[3] << 24; /* fall through */
    case 3: k1 ^= (uint64_t)tail[2] << 16; /* fall through */
    case 2: k1 ^= (uint64_t)tail[1] << 8; /* fall through */
    case 1:
        k1 ^= (uint64_t)tail[0];
        k1 *= c1;
        k1 = rotl64(k1, 31);
        k1 *= c2;
        h1 ^= k1;
    }

    h1 ^= (uint64_t)len;
    h2 ^= (uint64_t)len;
    h1 += h2;
    /* Adds the h1 that already contains h2, so the order of these two lines matters; the same
       holds after the finalizer. */
    h2 += h1;
    h1 = fmix64(h1);
    h2 = fmix64(h2);
    h1 += h2;
    h2 += h1;
    out[0] = h1;
    out[1] = h2;
}
