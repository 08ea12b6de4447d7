#pragma once

/* One process-wide pool of copy workers that spreads a large memory copy over several
 * cores. Each user calls _mt_setup once before copying and _mt_teardown once after;
 * the first setup starts the workers, the last teardown stops them. One parallel copy
 * runs at a time in the process. The pool records its phases in stopwatch slots 0 to 7
 * and 14 (see luzo_stopwatch.h). */

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Smallest slice handed to one worker, so small copies do not pay for many wake-ups. */
#define LUZO_MT_MIN_SLICE 16384

/* waitType 1 makes the copying thread poll for the slices it handed out; any other value
 * makes it wait on condition variables for expiration nanoseconds per round. Idle workers
 * always sleep until a job or the stop arrives. With shortcut set,
 * a pool of fewer than two workers copies with a plain memcpy and starts no worker.
 * Returns once every worker runs: 0, or -1 with errno set; a failed setup still counts
 * its caller as a user. */
int _mt_setup(uint32_t count, int waitType, uint32_t expiration, int shortcut);

/* Copies length bytes; returns destination, or null (errno set) when the copy failed.
 * The buffers must not overlap. Without workers the copy is a plain memcpy. */
void* _mt_memcpy(void* destination, const void* source, size_t length);

/* Drops one user; the last one stops and joins the workers. Returns 0 or an error
 * number of the pool lock. */
int _mt_teardown(void);

/* How many of the pool's workers have begun to run; every one once _mt_setup has returned. */
uint32_t Luzo_mt_running_workers(void);

/* How a copy of length bytes is cut for count workers: fills slices[0..count-1] with
 * the bytes each worker gets, in order, and returns how many workers are used. */
uint32_t Luzo_mt_slice_plan(size_t length, uint32_t count, size_t* slices);

#ifdef __cplusplus
}
#endif
