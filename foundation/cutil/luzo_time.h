#ifndef LUZO_FOUNDATION_CUTIL_LUZO_TIME_H
#define LUZO_FOUNDATION_CUTIL_LUZO_TIME_H

#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Local-time conversions that answer with an error number (EINVAL for null arguments) instead of null. */
int _localtime_s(struct tm* result, const time_t* seconds);
int _mktime(struct tm* tm, time_t* seconds);
int _tm_current(struct tm* result);
int _tm_copy(struct tm* destination, const struct tm* source);
/* result: -1, 0 or 1 as first is earlier, equal or later; the inputs are not normalised. */
int _tm_compare(const struct tm* first, const struct tm* second, int* result);

#ifdef __cplusplus
}
#endif

#endif
