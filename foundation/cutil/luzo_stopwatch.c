#include "foundation/cutil/luzo_stopwatch.h"

#include <errno.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <time.h>

#define SLOTS 16

static pthread_mutex_t _MUTEX = PTHREAD_MUTEX_INITIALIZER;
static uint32_t _SW_PERIOD[SLOTS];
static uint32_t _SW_TIMES[SLOTS];
static uint32_t _SW_MAX[SLOTS];
static uint32_t _USLEEP_PERIOD[SLOTS];
static uint32_t _USLEEP_TIMES[SLOTS];

static void now(struct timeval* tv)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    tv->tv_sec = ts.tv_sec;
    tv->tv_usec = ts.tv_nsec / 1000;
}

static uint32_t elapsed_usec(const struct timeval* from)
{
    struct timeval to;
    now(&to);
    int64_t usec = ((int64_t)to.tv_sec - from->tv_sec) * 1000000 + ((int64_t)to.tv_usec - from->tv_usec);
    return usec > 0 ? (uint32_t)usec : 0;
}

void Luzo_sw_start_(struct timeval* sw)
{
    if (sw != NULL) {
        now(sw);
    }
}

void Luzo_sw_split_(const struct timeval* sw, int slot)
{
    if (sw == NULL || slot < 0 || slot >= SLOTS) {
        return;
    }
    uint32_t usec = elapsed_usec(sw);
    pthread_mutex_lock(&_MUTEX);
    _SW_PERIOD[slot] += usec;
    _SW_TIMES[slot] += 1;
    if (usec > _SW_MAX[slot]) {
        _SW_MAX[slot] = usec;
    }
    pthread_mutex_unlock(&_MUTEX);
}

void Luzo_sw_goal_(struct timeval* sw, int slot)
{
    if (sw == NULL) {
        return;
    }
    Luzo_sw_split_(sw, slot);
    now(sw);
}

static double average(uint32_t total, uint32_t count)
{
    return count ? (double)total / count : 0.0;
}

void Luzo_sw_print_stat(void)
{
    uint32_t period[SLOTS], times[SLOTS], max[SLOTS];
    pthread_mutex_lock(&_MUTEX);
    for (int i = 0; i < SLOTS; ++i) {
        period[i] = _SW_PERIOD[i];
        times[i] = _SW_TIMES[i];
        max[i] = _SW_MAX[i];
    }
    pthread_mutex_unlock(&_MUTEX);
    printf("SW_STAT ..\n");
    for (int i = 0; i < SLOTS; ++i) {
        printf("SW_STAT[%d]:%u usec / %d times (%f, max=%u)\n", i, period[i], (int)times[i],
               average(period[i], times[i]), max[i]);
    }
    fflush(stdout);
}

void Luzo_usleep(unsigned int microseconds, int slot)
{
    if (microseconds == 0) {
        return;
    }
    struct timeval start;
    now(&start);
    struct timespec left = {(time_t)(microseconds / 1000000), (long)(microseconds % 1000000) * 1000};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
    if (slot < 0 || slot >= SLOTS) {
        return;
    }
    uint32_t usec = elapsed_usec(&start);
    pthread_mutex_lock(&_MUTEX);
    _USLEEP_PERIOD[slot] += usec;
    _USLEEP_TIMES[slot] += 1;
    pthread_mutex_unlock(&_MUTEX);
}

void Luzo_usleep_print_stat(void)
{
    uint32_t period[SLOTS], times[SLOTS];
    pthread_mutex_lock(&_MUTEX);
    for (int i = 0; i < SLOTS; ++i) {
        period[i] = _USLEEP_PERIOD[i];
        times[i] = _USLEEP_TIMES[i];
    }
    pthread_mutex_unlock(&_MUTEX);
    printf("USLEEP_STAT ..\n");
    for (int i = 0; i < SLOTS; ++i) {
        printf("USLEEP_STAT[%d]:%u usec / %d times (%f)\n", i, period[i], (int)times[i],
               average(period[i], times[i]));
    }
    fflush(stdout);
}
