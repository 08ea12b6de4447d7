#include "foundation/cutil/luzo_rand.h"

#include <errno.h>
#include <stddef.h>
#include <sys/random.h>

int _rand_s(unsigned int* value)
{
    if (value == NULL) {
        return -1;
    }
    unsigned char* out = (unsigned char*)value;
    size_t have = 0;
    while (have < sizeof(*value)) {
        ssize_t n = getrandom(out + have, sizeof(*value) - have, 0);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno != 0 ? errno : EIO;
        }
        have += (size_t)n;
    }
    return 0;
}
