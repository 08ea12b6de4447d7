#if defined(__APPLE__)
#define __STDC_WANT_LIB_EXT1__ 1
#endif
#include "foundation/cutil/luzo_wipe.h"

#include <string.h>

#if !defined(__APPLE__) && !defined(__GLIBC__)
#include <openssl/crypto.h>
#endif

void luzo_wipe(void* bytes, size_t length) {
    if (bytes == NULL || length == 0) {
        return;
    }
#if defined(__APPLE__)
    memset_s(bytes, length, 0, length);
#elif defined(__GLIBC__)
    explicit_bzero(bytes, length);
#else
    OPENSSL_cleanse(bytes, length);
#endif
}
