/*
 * Copies an environment variable into a caller's buffer only if it fits with its NUL, reporting
 * the needed size otherwise; an unset variable succeeds with size 0.
 */
#include "foundation/cutil/luzo_env.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

int _getenv_s(size_t* required, char* buffer, size_t size, const char* name)
{
    if (required == NULL || (buffer == NULL && size != 0) || name == NULL) {
        return EINVAL;
    }
    const char* value = getenv(name);
    if (value == NULL) {
        *required = 0;
        return 0;
    }
    size_t needed = strlen(value) + 1;
    if (buffer == NULL) {
        *required = needed;
        return 0;
    }
    if (size < needed) {
        *required = needed;
        return ERANGE;
    }
    /* Supplies the terminator, as the copy below leaves it out. */
    memset(buffer, 0, needed);
    memcpy(buffer, value, needed - 1);
    return 0;
}
