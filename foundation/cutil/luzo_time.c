#include "foundation/cutil/luzo_time.h"

#include <errno.h>
#include <string.h>

int _localtime_s(struct tm* result, const time_t* seconds)
{
    if (result == NULL || seconds == NULL) {
        return EINVAL;
    }
    errno = 0;
    if (localtime_r(seconds, result) == NULL) {
        return errno != 0 ? errno : EOVERFLOW;
    }
    return 0;
}

int _mktime(struct tm* tm, time_t* seconds)
{
    if (tm == NULL || seconds == NULL) {
        return EINVAL;
    }
    *seconds = mktime(tm);
    return 0;
}

int _tm_current(struct tm* result)
{
    if (result == NULL) {
        return EINVAL;
    }
    time_t now = time(NULL);
    if (now == (time_t)-1) {
        return errno;
    }
    return _localtime_s(result, &now);
}

int _tm_copy(struct tm* destination, const struct tm* source)
{
    if (destination == NULL || source == NULL) {
        return EINVAL;
    }
    destination->tm_sec = source->tm_sec;
    destination->tm_min = source->tm_min;
    destination->tm_hour = source->tm_hour;
    destination->tm_mday = source->tm_mday;
    destination->tm_mon = source->tm_mon;
    destination->tm_year = source->tm_year;
    destination->tm_wday = source->tm_wday;
    destination->tm_yday = source->tm_yday;
    destination->tm_isdst = source->tm_isdst;
    destination->tm_gmtoff = source->tm_gmtoff;
    return 0;
}

int _tm_compare(const struct tm* first, const struct tm* second, int* result)
{
    if (first == NULL || second == NULL || result == NULL) {
        return EINVAL;
    }
    /* mktime normalises its argument, so it works on copies. */
    struct tm a = *first;
    struct tm b = *second;
    time_t ta = mktime(&a);
    time_t tb = mktime(&b);
    *result = ta < tb ? -1 : (ta > tb ? 1 : 0);
    return 0;
}
