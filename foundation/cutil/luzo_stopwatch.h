#pragma once

/* Timing statistics in sixteen slots: a stopwatch whose splits are accumulated per slot,
 * and a measured sleep. Slots outside 0..15 are not recorded. Totals wrap at 32 bits. */

#include <sys/time.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Sets the stopwatch to now (a monotonic time, so splits never run backwards). */
void Luzo_sw_start_(struct timeval* sw);

/* Records the microseconds since the stopwatch in the slot. */
void Luzo_sw_split_(const struct timeval* sw, int slot);

/* Records as Luzo_sw_split_, then sets the stopwatch to now. */
void Luzo_sw_goal_(struct timeval* sw, int slot);

/* Prints total, count, average and maximum of every slot on standard output. */
void Luzo_sw_print_stat(void);

/* Sleeps and records the microseconds really slept in the slot; 0 returns at once. */
void Luzo_usleep(unsigned int microseconds, int slot);

/* Prints total, count and average of every sleep slot on standard output. */
void Luzo_usleep_print_stat(void);

#ifdef __cplusplus
}
#endif
