#ifndef LUZO_FOUNDATION_LOG_LUZO_LOG_INTERNAL_H
#define LUZO_FOUNDATION_LOG_LUZO_LOG_INTERNAL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Seconds since the epoch from the clock set with LUZOFileAppenderSetClock, or the system clock. */
int64_t luzo_log_clock_now(void);

#ifdef __cplusplus
}
#endif

#endif
