/*
 * Fills memory with getrandom; the single-value call passes its size on to the buffer call, which
 * also rejects null.
 */
#include "foundation/cutil/luzo_rand.h"

#include <errno.h>
#include <stddef.h>
#include <sys/random.h>

int _rand_s(unsigned int* value)
{
    return _rand_bytes_s(value, sizeof(*value));
}

int _rand_bytes_s(void* buffer, size_t length)
{
    if (buffer == NULL) {
        return -1;
    }
    unsigned char* out = (unsigned char*)buffer;
    size_t have = 0;
    while (have < length) {
        ssize_t n = getrandom(out + have, length - have, 0);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno != 0 ? errno : EIO;
        }
        /* A call may deliver fewer bytes than asked; the next one continues behind them. */
        have += (size_t)n;
    }
    return 0;
}
