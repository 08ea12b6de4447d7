#if defined(__APPLE__)
#define __STDC_WANT_LIB_EXT1__ 1
#endif
#include "foundation/cutil/luzo_wipe.h"

#include <string.h>

void luzo_wipe(void* bytes, size_t length) {
    if (bytes == NULL || length == 0) {
        return;
    }
#if defined(__APPLE__)
    memset_s(bytes, length, 0, length);
#else
    explicit_bzero(bytes, length);
#endif
}
