#ifndef KIV_TRANSPORT_QWTP_SRC_QWTP_SEQ_H
#define KIV_TRANSPORT_QWTP_SRC_QWTP_SEQ_H

#include <stdint.h>

/*
 * Sequence numbers are byte positions modulo 2^64 that start at a random value, so every
 * order test goes through these (a stream may cross the wrap).
 */

static inline int64_t qwtp_seq_diff(uint64_t to, uint64_t from) { return (int64_t)(to - from); }
static inline int qwtp_seq_lt(uint64_t a, uint64_t b) { return qwtp_seq_diff(a, b) < 0; }
static inline int qwtp_seq_le(uint64_t a, uint64_t b) { return qwtp_seq_diff(a, b) <= 0; }
static inline int qwtp_seq_gt(uint64_t a, uint64_t b) { return qwtp_seq_diff(a, b) > 0; }
static inline int qwtp_seq_ge(uint64_t a, uint64_t b) { return qwtp_seq_diff(a, b) >= 0; }
static inline uint64_t qwtp_seq_max(uint64_t a, uint64_t b) { return qwtp_seq_lt(a, b) ? b : a; }
static inline uint64_t qwtp_seq_min(uint64_t a, uint64_t b) { return qwtp_seq_lt(a, b) ? a : b; }
/* to - from when to lies after from, else 0. */
static inline uint64_t qwtp_seq_ahead(uint64_t to, uint64_t from)
{
    return qwtp_seq_gt(to, from) ? to - from : 0;
}

#endif
