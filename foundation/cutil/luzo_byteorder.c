/*
 * Swaps bytes on little-endian hosts and leaves values unchanged on big-endian ones.
 */
#include "foundation/cutil/luzo_byteorder.h"

#include <endian.h>

uint64_t __htonll(uint64_t value) { return htobe64(value); }

uint64_t __ntohll(uint64_t value) { return be64toh(value); }
