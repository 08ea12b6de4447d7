#ifndef KIV_TRANSPORT_QWTP_SRC_DATA_BUF_H
#define KIV_TRANSPORT_QWTP_SRC_DATA_BUF_H

#include <pthread.h>
#include <stdint.h>

#include "transport/qwtp/src/qwtp_env_func.h"

#ifdef __cplusplus
extern "C" {
#endif

#define QWTP_DATA_BUF_INITIAL_SIZE 1048576ULL
/* A write reaching further than this beyond head_seq may grow a receiving ring, and keeps a grown ring. */
#define QWTP_DATA_BUF_GROWTH_NEED 524288ULL
#define QWTP_DATA_BUF_SHRINK_IDLE_USEC 10000000ULL
#define QWTP_DATA_BUF_SIDE_ENTRIES 16384
/* A ring larger than this hands the pages that fell free back to the system, in steps of at least
   QWTP_DATA_BUF_HANDBACK_STEP: a receiving ring is sized for the most it held past gaps, a sending ring for the
   most its session had under repair, which is seldom what either holds. */
#define QWTP_DATA_BUF_HANDBACK_SIZE 8388608ULL
#define QWTP_DATA_BUF_HANDBACK_STEP 1048576ULL

#define QWTP_DATA_BUF_KIND_SEND 3
#define QWTP_DATA_BUF_KIND_RECV 4

/* A range of sequence numbers [first, end): a gap of a receive buffer, a resend of a send buffer. */
struct qwtp_range {
    uint64_t first;
    uint64_t end;
};

/* Byte ring addressed by sequence numbers; the mutex guards every field and the ring. */
struct qwtp_data_buf {
    uint64_t buf_size;
    uint64_t buf_size_max;
    uint64_t head_offset;
    uint64_t head_seq;
    uint64_t write_head_seq;
    uint64_t readable_seq;
    uint64_t grow_need_time;
    uint64_t first_seq;
    uint64_t generation;
    /* Positions standing for sequence numbers from write_head_seq up to this one are handed back. */
    uint64_t handed_back_seq;
    /* Sending ring: the most its application may hold (its session sets it from what it keeps under repair and
       in flight); a large ring's positions from head_seq + hold on are handed back as they fall free.
       hold_peak is the largest need since hold_time, the start of the hold's period. */
    uint64_t hold;
    uint64_t hold_time;
    uint64_t hold_peak;
    int32_t kind;
    int32_t grow_refused;
    int32_t grown;
    pthread_mutex_t mutex;
    struct qwtp_range* side;
    uint8_t* ring;
};

int qwtp_data_buf_init(struct qwtp_data_buf* buf, uint64_t maximum, uint64_t first_seq, int32_t kind, uint64_t now);

/* Count copied from seq; -1 below head_seq, -2 at or beyond readable_seq, -4 length above the maximum. */
int64_t qwtp_read_data_buf(struct qwtp_data_buf* buf, void* destination, uint64_t seq, uint64_t length);

/*
 * Writes length bytes at seq, growing the ring within the accounts when the write reaches far
 * beyond head_seq; 0, -1 below head_seq, -2 does not fit, -4 length above the maximum or growth failed.
 * session_id only names the session in the log.
 */
int qwtp_write_data_buf(struct qwtp_buf_account* instance, uint64_t now, int session_id, struct qwtp_data_buf* buf,
                        const void* source, uint64_t seq, uint64_t length);

/*
 * Grows a ring that holds fewer than need bytes from head_seq (within its maximum and the accounts, as a
 * write does); 0, or -1 when the new ring could not be had.
 */
int qwtp_data_buf_reserve(struct qwtp_buf_account* instance, int session_id, struct qwtp_data_buf* buf,
                          uint64_t need);

/* A sending ring's hold falls only to the largest need of a period this long: the repair backlog comes and goes
   within a few round trips, and an application held to its dips could not fill the ring again in time. */
#define QWTP_DATA_BUF_HOLD_KEEP_USEC 1000000ULL

/* Tells a sending ring its session's need at now. The hold, never below the first size, rises to a larger need at
   once; at the end of each QWTP_DATA_BUF_HOLD_KEEP_USEC it becomes the largest need of that period. A ring
   holding more keeps its bytes and takes no more until it holds less. Only its session's thread sets it and frees
   the ring's bytes; the caller holds the session's lock, under which the application reads the room. */
void qwtp_data_buf_set_hold(struct qwtp_data_buf* buf, uint64_t need, uint64_t now);

/* The bytes the application may write to a sending ring now: up to its hold or its size, the smaller. */
uint64_t qwtp_data_buf_room(const struct qwtp_data_buf* buf);

/* The size a ring of size bytes grows to for need bytes: a quarter over need, at least half again its size,
   whole mebibytes, at most maximum. */
uint64_t qwtp_data_buf_next_size(uint64_t size, uint64_t maximum, uint64_t need);

/* Releases the bytes before seq; 0, -1 when seq is not beyond head_seq, -2 when beyond write_head_seq. */
int qwtp_free_data_buf(struct qwtp_data_buf* buf, uint64_t seq);

/* Replaces the ring by one of size bytes holding the same data; 0 or -1. Caller holds the mutex. */
int qwtp_realloc_buf(struct qwtp_data_buf* buf, uint64_t size);

/* Returns an idle grown ring to its first size and its bytes to the accounts. */
void qwtp_check_shrink_buf(struct qwtp_buf_account* instance, uint64_t now, int session_id,
                           struct qwtp_data_buf* buf);

/* Frees the regions, returns grown bytes to the accounts; 0 or -1. */
int qwtp_data_buf_delete(struct qwtp_buf_account* instance, struct qwtp_data_buf* buf);

#ifdef __cplusplus
}
#endif

#endif
