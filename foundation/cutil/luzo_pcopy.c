#include "foundation/cutil/luzo_pcopy.h"

#include <errno.h>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include "foundation/cutil/luzo_stopwatch.h"

#define MT_WAIT_POLLING 1

typedef struct _MT_WORKER {
    pthread_t thread;
    pthread_mutex_t mutex;
    pthread_cond_t cond;
    /* Posted once by the worker as it begins, so its creator sleeps instead of polling. */
    sem_t ready;
    atomic_uchar started;
    unsigned char stop;
    atomic_uchar finished;
    void* destination;
    const void* source;
    size_t length;
    void* result;
    unsigned char posted;
    unsigned char done;
    unsigned char busy;
    unsigned char polling;
    uint32_t expiration;
} _MT_WORKER;

static struct {
    pthread_mutex_t mutex;
    int64_t users; /* -1 refuses further users */
    int32_t waitType;
    uint32_t expiration;
    /* Read without the pool lock by the shortcut test of _mt_memcpy. */
    atomic_uchar shortcut;
    _Atomic uint32_t count;
    _MT_WORKER** workers;
} _MT_MGT = {PTHREAD_MUTEX_INITIALIZER, 0, MT_WAIT_POLLING, 0, 0, 0, NULL};

static void mt_error(unsigned line, int rc)
{
    printf("error L%u : %u\n", line, (unsigned)rc);
    fflush(stdout);
}

/* Condition variables run on the monotonic clock, so a wall-clock step cannot stretch
 * or cut a wait; the deadline is normalised for expirations of a second or more. */
static void deadline_after(uint32_t nanoseconds, struct timespec* at)
{
    clock_gettime(CLOCK_MONOTONIC, at);
    at->tv_sec += nanoseconds / 1000000000U;
    at->tv_nsec += nanoseconds % 1000000000U;
    if (at->tv_nsec >= 1000000000L) {
        at->tv_sec += 1;
        at->tv_nsec -= 1000000000L;
    }
}

static void* _mt_run(void* arg)
{
    _MT_WORKER* w = (_MT_WORKER*)arg;
    atomic_store(&w->started, 1);
    sem_post(&w->ready);
    int rc = pthread_mutex_lock(&w->mutex);
    if (rc != 0) {
        mt_error(__LINE__, rc);
        atomic_store(&w->finished, 1);
        return NULL;
    }
    /* The job fields start zeroed by the creator: clearing them here would drop a job
     * posted before this thread first took the lock. */
    while (!w->stop) {
        if (!w->posted) {
            /* Idle workers sleep until a job or the stop is posted, whatever the wait type:
             * polling here would take a core for the whole life of the pool, which most
             * copies (small files) never hand a slice to. Posting signals under this lock,
             * so no job is missed. */
            if ((rc = pthread_cond_wait(&w->cond, &w->mutex)) != 0) {
                mt_error(__LINE__, rc);
                break;
            }
            continue;
        }
        struct timeval sw;
        Luzo_sw_start_(&sw);
        memcpy(w->destination, w->source, w->length);
        Luzo_sw_split_(&sw, 14);
        w->result = w->destination;
        w->posted = 0;
        w->done = 1;
        if (!w->polling && (rc = pthread_cond_broadcast(&w->cond)) != 0) {
            mt_error(__LINE__, rc);
            break;
        }
    }
    if ((rc = pthread_mutex_unlock(&w->mutex)) != 0) {
        mt_error(__LINE__, rc);
    }
    atomic_store(&w->finished, 1);
    return NULL;
}

static _MT_WORKER* mt_worker_create(int polling, uint32_t expiration)
{
    _MT_WORKER* w = (_MT_WORKER*)calloc(1, sizeof(*w));
    if (w == NULL) {
        errno = ENOMEM;
        return NULL;
    }
    pthread_condattr_t attr;
    int rc = pthread_condattr_init(&attr);
    if (rc == 0) {
        rc = pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
        if (rc == 0) {
            rc = pthread_cond_init(&w->cond, &attr);
        }
        pthread_condattr_destroy(&attr);
    }
    if (rc != 0) {
        free(w);
        errno = rc;
        return NULL;
    }
    if ((rc = pthread_mutex_init(&w->mutex, NULL)) != 0) {
        pthread_cond_destroy(&w->cond);
        free(w);
        errno = rc;
        return NULL;
    }
    if (sem_init(&w->ready, 0, 0) != 0) {
        rc = errno;
        pthread_mutex_destroy(&w->mutex);
        pthread_cond_destroy(&w->cond);
        free(w);
        errno = rc;
        return NULL;
    }
    w->polling = polling ? 1 : 0;
    w->expiration = expiration;
    if ((rc = pthread_create(&w->thread, NULL, _mt_run, w)) != 0) {
        sem_destroy(&w->ready);
        pthread_mutex_destroy(&w->mutex);
        pthread_cond_destroy(&w->cond);
        free(w);
        errno = rc;
        return NULL;
    }
    /* Polling with a microsecond's sleep cost each start a few scheduler rounds. */
    while (!atomic_load(&w->started)) {
        if (sem_wait(&w->ready) != 0 && errno != EINTR) {
            usleep(1);
        }
    }
    return w;
}

/* Stops, joins and frees one worker; 0 or the error number of the failing step. */
static int mt_worker_release(_MT_WORKER* w)
{
    int rc = pthread_mutex_lock(&w->mutex);
    if (rc != 0) {
        return rc;
    }
    w->stop = 1;
    pthread_cond_broadcast(&w->cond);
    if ((rc = pthread_mutex_unlock(&w->mutex)) != 0) {
        return rc;
    }
    if ((rc = pthread_join(w->thread, NULL)) != 0) {
        return rc;
    }
    sem_destroy(&w->ready);
    pthread_mutex_destroy(&w->mutex);
    pthread_cond_destroy(&w->cond);
    free(w);
    return 0;
}

/* Releases workers[0..n-1]; on a failure the ones not yet released stay in the array,
 * moved to its front, and their number is returned. */
static uint32_t mt_workers_release(_MT_WORKER** workers, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i) {
        int rc = mt_worker_release(workers[i]);
        if (rc != 0) {
            mt_error(__LINE__, rc);
            memmove(workers, workers + i, (n - i) * sizeof(*workers));
            return n - i;
        }
    }
    return 0;
}

int _mt_setup(uint32_t count, int waitType, uint32_t expiration, int shortcut)
{
    int rc = pthread_mutex_lock(&_MT_MGT.mutex);
    if (rc != 0) {
        errno = rc;
        return -1;
    }
    if (_MT_MGT.users == -1) {
        pthread_mutex_unlock(&_MT_MGT.mutex);
        errno = EBUSY;
        return -1;
    }
    if (_MT_MGT.users != 0) {
        _MT_MGT.users += 1;
        pthread_mutex_unlock(&_MT_MGT.mutex);
        return 0;
    }

    /* Workers a failed teardown could not stop are stopped now, before new ones start. */
    if (_MT_MGT.workers != NULL) {
        uint32_t left = mt_workers_release(_MT_MGT.workers, atomic_load(&_MT_MGT.count));
        atomic_store(&_MT_MGT.count, left);
        if (left != 0) {
            _MT_MGT.users += 1;
            pthread_mutex_unlock(&_MT_MGT.mutex);
            errno = EBUSY;
            return -1;
        }
        free(_MT_MGT.workers);
        _MT_MGT.workers = NULL;
    }

    int result = 0;
    int error = 0;
    _MT_WORKER** workers = NULL;
    uint32_t created = 0;
    /* With the shortcut a lone worker is never handed a slice: it is not started at all, which
     * spares every transfer of the default settings a thread start. */
    if (count < 2 && shortcut) {
        count = 0;
    }
    if (count > 0) {
        workers = (_MT_WORKER**)calloc(count, sizeof(*workers));
        if (workers == NULL) {
            error = ENOMEM;
            result = -1;
        }
    }
    while (result == 0 && created < count) {
        _MT_WORKER* w = mt_worker_create(waitType == MT_WAIT_POLLING, expiration);
        if (w == NULL) {
            error = errno;
            result = -1;
            break;
        }
        workers[created++] = w;
    }
    if (result != 0 && workers != NULL) {
        uint32_t left = mt_workers_release(workers, created);
        if (left == 0) {
            free(workers);
            workers = NULL;
        }
        created = left;
    }

    _MT_MGT.waitType = waitType;
    _MT_MGT.expiration = expiration;
    atomic_store(&_MT_MGT.shortcut, shortcut ? 1 : 0);
    _MT_MGT.workers = workers;
    atomic_store(&_MT_MGT.count, created);
    _MT_MGT.users += 1;
    pthread_mutex_unlock(&_MT_MGT.mutex);
    if (result != 0) {
        errno = error;
    }
    return result;
}

uint32_t Luzo_mt_running_workers(void)
{
    if (pthread_mutex_lock(&_MT_MGT.mutex) != 0) {
        return 0;
    }
    uint32_t running = 0;
    uint32_t count = atomic_load(&_MT_MGT.count);
    for (uint32_t i = 0; i < count; ++i) {
        running += atomic_load(&_MT_MGT.workers[i]->started) ? 1 : 0;
    }
    pthread_mutex_unlock(&_MT_MGT.mutex);
    return running;
}

uint32_t Luzo_mt_slice_plan(size_t length, uint32_t count, size_t* slices)
{
    if (count == 0 || slices == NULL || length == 0) {
        return 0;
    }
    size_t quotient = length / count;
    size_t remainder = length % count;
    if (quotient >= LUZO_MT_MIN_SLICE) {
        for (uint32_t i = 0; i < count; ++i) {
            slices[i] = quotient + (i < remainder ? 1 : 0);
        }
        return count;
    }
    /* Fewer than count full slices: only as many workers as needed. */
    uint32_t used = 0;
    size_t left = length;
    while (left > 0 && used < count) {
        size_t n = left < LUZO_MT_MIN_SLICE ? left : LUZO_MT_MIN_SLICE;
        slices[used++] = n;
        left -= n;
    }
    return used;
}

static int mt_dispatch(_MT_WORKER* w, void* destination, const void* source, size_t length)
{
    w->busy = 1;
    int rc = pthread_mutex_lock(&w->mutex);
    if (rc != 0) {
        w->busy = 0;
        mt_error(__LINE__, rc);
        return -1;
    }
    w->done = 0;
    w->result = NULL;
    w->destination = destination;
    w->source = source;
    w->length = length;
    w->posted = 1;
    int failed = 0;
    if ((rc = pthread_cond_broadcast(&w->cond)) != 0) {
        mt_error(__LINE__, rc);
        failed = 1;
    }
    if ((rc = pthread_mutex_unlock(&w->mutex)) != 0) {
        mt_error(__LINE__, rc);
        failed = 1;
    }
    return failed ? -1 : 0;
}

/* Collects one dispatched worker: 1 done (result in *result), 0 not done yet (polling
 * only), -1 failed. A worker that has ended without doing its job counts as failed. */
static int __mt_memcpy_end(_MT_WORKER* w, struct timeval* sw, void** result)
{
    int rc = pthread_mutex_lock(&w->mutex);
    if (rc != 0) {
        mt_error(__LINE__, rc);
        w->busy = 0;
        return -1;
    }
    Luzo_sw_split_(sw, 3);
    int status = -1;
    if (w->polling) {
        if (w->done) {
            status = 1;
        } else if (!atomic_load(&w->finished)) {
            status = 0;
        }
    } else {
        while (!w->done && !atomic_load(&w->finished)) {
            struct timespec at;
            deadline_after(w->expiration, &at);
            Luzo_sw_split_(sw, 6);
            rc = pthread_cond_timedwait(&w->cond, &w->mutex, &at);
            Luzo_sw_split_(sw, 7);
            if (rc != 0 && rc != ETIMEDOUT) {
                mt_error(__LINE__, rc);
                break;
            }
        }
        status = w->done ? 1 : -1;
    }
    if (status != 0) {
        w->busy = 0;
        *result = status == 1 ? w->result : NULL;
    }
    Luzo_sw_split_(sw, 4);
    if ((rc = pthread_mutex_unlock(&w->mutex)) != 0) {
        mt_error(__LINE__, rc);
        w->busy = 0;
        return -1;
    }
    Luzo_sw_split_(sw, 5);
    return status;
}

void* _mt_memcpy(void* destination, const void* source, size_t length)
{
    if (length == 0) {
        return destination;
    }
    if (destination == NULL || source == NULL) {
        errno = EINVAL;
        return NULL;
    }
    if (atomic_load(&_MT_MGT.count) < 2 && atomic_load(&_MT_MGT.shortcut)) {
        return memcpy(destination, source, length);
    }

    int rc = pthread_mutex_lock(&_MT_MGT.mutex);
    if (rc != 0) {
        errno = rc;
        return NULL;
    }
    uint32_t count = atomic_load(&_MT_MGT.count);
    if (count == 0) {
        /* No workers to hand slices to (setup failed or was never called). */
        memcpy(destination, source, length);
        rc = pthread_mutex_unlock(&_MT_MGT.mutex);
        if (rc != 0) {
            errno = rc;
            return NULL;
        }
        return destination;
    }

    struct timeval sw;
    Luzo_sw_start_(&sw);
    size_t* slices = (size_t*)malloc(count * sizeof(*slices));
    if (slices == NULL) {
        pthread_mutex_unlock(&_MT_MGT.mutex);
        errno = ENOMEM;
        return NULL;
    }
    uint32_t used = Luzo_mt_slice_plan(length, count, slices);
    Luzo_sw_split_(&sw, 0);

    int failed = 0;
    size_t offset = 0;
    for (uint32_t i = 0; i < used; ++i) {
        if (mt_dispatch(_MT_MGT.workers[i], (char*)destination + offset, (const char*)source + offset,
                        slices[i]) != 0) {
            failed = 1;
            break;
        }
        offset += slices[i];
    }
    free(slices);
    Luzo_sw_split_(&sw, 1);

    /* Every dispatched worker is collected, also after a failure: the caller may free
     * the buffers as soon as this returns. */
    if (_MT_MGT.waitType == MT_WAIT_POLLING) {
        uint32_t pending = 0;
        for (uint32_t i = 0; i < used; ++i) {
            pending += _MT_MGT.workers[i]->busy;
        }
        while (pending > 0) {
            for (uint32_t i = 0; i < used; ++i) {
                _MT_WORKER* w = _MT_MGT.workers[i];
                if (!w->busy) {
                    continue;
                }
                void* result = NULL;
                int status = __mt_memcpy_end(w, &sw, &result);
                if (status == 0) {
                    continue;
                }
                --pending;
                if (status < 0 || result == NULL) {
                    failed = 1;
                }
            }
            if (pending > 0) {
                sched_yield();
            }
        }
    } else {
        for (uint32_t i = 0; i < used; ++i) {
            _MT_WORKER* w = _MT_MGT.workers[i];
            if (!w->busy) {
                continue;
            }
            void* result = NULL;
            if (__mt_memcpy_end(w, &sw, &result) != 1 || result == NULL) {
                failed = 1;
            }
        }
    }
    Luzo_sw_split_(&sw, 2);

    rc = pthread_mutex_unlock(&_MT_MGT.mutex);
    if (rc != 0) {
        errno = rc;
        return NULL;
    }
    if (failed) {
        errno = EIO;
        return NULL;
    }
    return destination;
}

int _mt_teardown(void)
{
    int rc = pthread_mutex_lock(&_MT_MGT.mutex);
    if (rc != 0) {
        return rc;
    }
    if (_MT_MGT.users > 0) {
        _MT_MGT.users -= 1;
        if (_MT_MGT.users == 0 && _MT_MGT.workers != NULL) {
            uint32_t left = mt_workers_release(_MT_MGT.workers, atomic_load(&_MT_MGT.count));
            if (left == 0) {
                free(_MT_MGT.workers);
                _MT_MGT.workers = NULL;
            }
            atomic_store(&_MT_MGT.count, left);
        }
    }
    return pthread_mutex_unlock(&_MT_MGT.mutex);
}
