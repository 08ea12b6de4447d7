/*
 * Sets how fast a session may send, from the loss and progress reports its peer returns. Control
 * packets enter through qwtp_received_control_main or received_control_packet_common, which run
 * either the window control (slow start, then a cubic curve) or, in aggressive mode, a control
 * that sets a rate directly. The outcome lies in the session as adjusted_cwnd or
 * current_wan_throughput, and qwtp_pacing_credit turns it into the bytes that may go now. Call
 * reset_auto_rate_control first and qwtp_rtt_update before the reports, since the tests and rates
 * here divide by or compare with the round trip. Times are microseconds unless the name ends in
 * ms, and loss rates count in 1/10000.
 */
#include "transport/qwtp/src/auto_rate_control.h"

#include "transport/qwtp/src/qwtp_env_func.h"
#include "transport/qwtp/src/qwtp_seq.h"

#define USEC_PER_SEC 1000000ULL

static const uint8_t CUBE_ROOT_TABLE[64] = {
    0,   54,  54,  54,  118, 118, 118, 118, 123, 129, 134, 138, 143, 147, 151, 156, 157, 161, 164, 168, 170, 173,
    176, 179, 181, 185, 187, 190, 192, 194, 197, 199, 200, 202, 204, 206, 209, 211, 213, 215, 217, 219, 221, 222,
    224, 225, 227, 229, 231, 232, 234, 236, 237, 239, 240, 242, 244, 245, 246, 248, 250, 251, 252, 254,
};

/* a * b / c without the 64-bit product overflowing; saturates at the largest value. */
static uint64_t muldiv(uint64_t a, uint64_t b, uint64_t c)
{
    /* A zero divisor gives zero instead of a trap. Other results round down. */
    if (c == 0) {
        return 0;
    }
    unsigned __int128 q = (unsigned __int128)a * b / c;
    return q > UINT64_MAX ? UINT64_MAX : (uint64_t)q;
}

/* Stops at zero, where a plain unsigned difference would wrap to a huge value. */
static uint64_t sat_sub(uint64_t a, uint64_t b) { return a > b ? a - b : 0; }
static uint64_t max_u64(uint64_t a, uint64_t b) { return a > b ? a : b; }
static uint64_t min_u64(uint64_t a, uint64_t b) { return a < b ? a : b; }

/* Integer cube root: a table lookup gives a first guess and one Newton step refines it, so large
   results are approximate. For a = 1000 the shift is 2 and the index 15, the guess is (156 + 10) *
   4 / 64 = 10, the step gives 20 + 1000 / 90 = 31, and 31 * 341 / 1024 is 10. */
uint64_t qwtp_cube_root(uint64_t a)
{
    if (a < 64) {
        return ((uint64_t)CUBE_ROOT_TABLE[a] + 35) / 64;
    }
    /* b is the bit length of a. 84/256 stands for a third, so dropping shift * 3 bits leaves an
       index from 8 to 63, inside the table. __builtin_clzll is undefined for zero, which the
       branch above has already handled. */
    unsigned b = 64 - (unsigned)__builtin_clzll(a);
    unsigned shift = (b * 84) / 256 - 1;
    uint32_t x = (uint32_t)((((uint64_t)CUBE_ROOT_TABLE[a >> (shift * 3)] + 10) << shift) / 64);
    /* The next line divides by x * (x - 1), so x must be at least 2. */
    if (x < 2) {
        x = 2;
    }
    /* Newton's step is (2x + a / x²) / 3. Using x * (x - 1) makes up for the rounding, and
       341/1024 replaces the division by 3. */
    x = 2 * x + (uint32_t)(a / ((uint64_t)x * (uint64_t)(x - 1)));
    x = (x * 341) >> 10;
    return x;
}

int reset_auto_rate_control(struct qwtp_session* s)
{
    s->in_hystart = 1;
    s->reports_after_start = 0;
    s->before_first_congestion = 1;
    s->burst_probe = 1;
    s->cwnd = QWTP_INITIAL_CWND;
    switch (s->auto_rate_control_mode) {
    case QWTP_MODEST:
        /* cnt is the number of acknowledged bytes that buys one byte of window: 1 doubles the
           window each round trip, 5 adds a fifth. */
        s->cnt = 5;
        s->adjusted_cwnd = QWTP_INITIAL_CWND;
        break;
    case QWTP_AGGRESSIVE:
        s->cnt = 1;
        s->current_wan_throughput = 1310720;
        /* The aggressive control leaves adjusted_cwnd alone and works on current_wan_throughput,
           in bytes per second, so this huge value stands. */
        s->adjusted_cwnd = 10000000000ULL;
        break;
    default:
        s->cnt = 1;
        s->adjusted_cwnd = QWTP_INITIAL_CWND;
        break;
    }
    return 0;
}

/* Cuts the window after congestion and starts a new cubic epoch. fixed is 1 when the half-window
   test in round_end asked for the cut, and 0 for the other causes. The call does nothing if the
   last epoch is too recent, so callers may ask more than once. */
void cubic_congestion(uint64_t now_usec, struct qwtp_session* s, int fixed)
{
    uint64_t now_ms = now_usec / 1000;
    uint64_t m = s->mss;
    /* rtt_usec / 500 is two round trips in ms, and epoch_ms already lies one round trip after the
       last cut. At a steady 50 ms the next cut can come 50 + 40 + 100 = 190 ms after the last one,
       or a second later than that when fixed. */
    if (now_ms < s->epoch_ms + (fixed ? 1040 : 40) + s->rtt_usec / 500) {
        return;
    }
    /* During the half-window test cwnd is artificially low. The cut must start from the saved
       window, or the path would pay for the test as well. */
    if (s->half_cwnd || s->half_cwnd_check) {
        s->cwnd = s->saved_cwnd;
    }
    QWTP_VLOG("cur: session->last_max_cwnd = %llu, session->cwnd = %llu\n", (unsigned long long)s->last_max_cwnd,
              (unsigned long long)s->cwnd);
    /* If the window had not regained its former peak although over a second has passed, the new
       peak is set lower still, to 0.85 of the window, which leaves room to other flows. This must
       read cwnd before it is cut below. */
    if (s->cwnd < s->last_max_cwnd && now_ms > s->epoch_ms + s->rtt_usec / 1000 + 1000) {
        s->last_max_cwnd = 1741 * s->cwnd / 2048;
    } else {
        s->last_max_cwnd = s->cwnd;
    }
    /* 717/1024 keeps about 70 percent, and MODEST keeps half of that: 1000000 becomes 700195, or
       350097 in MODEST. */
    s->cwnd = s->auto_rate_control_mode == QWTP_MODEST ? 717 * s->cwnd / 2048 : 717 * s->cwnd / 1024;
    if (s->cwnd < m) {
        s->cwnd = m;
    }
    QWTP_VLOG("new: session->last_max_cwnd = %llu, session->cwnd = %llu\n", (unsigned long long)s->last_max_cwnd,
              (unsigned long long)s->cwnd);
    s->congestion_mss = m;
    if (m == 0) {
        QWTP_LOG("unexpected\n");
        return;
    }
    if (s->cwnd < s->last_max_cwnd) {
        /* k is the time in ms the curve takes to climb back to the old peak. The factor is 2^40 /
           410, the inverse of the scaling in cubic_update, so both must change together. A gap of
           300 segments gives a k of about 9300 ms. */
        s->k = qwtp_cube_root(muldiv(s->last_max_cwnd - s->cwnd, 2681735677ULL, m));
        s->bic_origin_point = s->last_max_cwnd;
    } else {
        /* The lower limit of one segment can lift cwnd to the peak or above it. The curve then
           starts at its origin, and the unsigned difference above is not taken. */
        s->k = 0;
        s->bic_origin_point = s->cwnd;
    }
    /* Holds the window almost still until cubic_update computes a new cnt, which it does not do
       before epoch_ms has passed, one round trip from now. */
    s->cnt = 10000;
    s->ack_byte_cnt = m;
    s->tcp_cwnd = s->cwnd;
    s->in_hystart = 0;
    s->before_first_congestion = 0;
    /* Counting rounds from zero again puts the next half-window test more than 20 rounds away. */
    s->round_num = 0;
    s->half_cwnd_round_num = 0;
    /* A fixed cut was decided by loss counts, so its round trip stays out of the average that
       congestion type 3 compares with. */
    if (!fixed) {
        s->congestion_rtt_ave_usec =
            s->congestion_rtt_ave_usec != 0 ? (s->congestion_rtt_ave_usec + s->rtt_usec) / 2 : s->rtt_usec;
    }
    s->last_congestion_rtt_min_usec = (s->rtt_ave_usec + s->last_congestion_rtt_min_usec) / 2;
    s->epoch_ms = now_ms + s->rtt_usec / 1000;
    if (s->auto_rate_control_mode == QWTP_MODEST) {
        /* The queueing delay seen at this cut tightens the delay MODEST accepts: with a threshold
           of 10000, a delay of 6000 sets it to 3000 and one of 3000 sets it to 2000. */
        uint64_t d = sat_sub(s->rtt_usec, s->rtt_min_usec);
        if (d / 2 < s->modest_mode_threshold_usec) {
            s->modest_mode_threshold_usec = d < 4000 ? 2000 : d / 2;
            QWTP_VLOG("state->modest_mode_threshold_usec = %llu\n", (unsigned long long)s->modest_mode_threshold_usec);
        }
    }
    s->congestion_events++;
    QWTP_VLOG("congestion occurred: bic_origin_point = %llu, k = %llu, xackh->rtt_usec = %llu, "
              "congestion_rtt_ave_usec = %llu\n",
              (unsigned long long)s->bic_origin_point, (unsigned long long)s->k, (unsigned long long)s->rtt_usec,
              (unsigned long long)s->congestion_rtt_ave_usec);
}

/* Adds the gap between f24 and f32 to the loss counters, then decides whether the loss means
   congestion. Loss with a long round trip is judged strictly. Loss without one must be very heavy
   to count, as it may not come from a full queue. */
static void on_control_loss(uint64_t now, struct qwtp_session* s, const struct qwtp_packet* p)
{
    uint64_t lost = qwtp_seq_ahead(p->f32, p->f24);
    s->last_check_loss_byte += lost;
    s->round_loss_bytes += lost;
    /* Just after a main report little new data has been counted, and one loss would look enormous.
       The previous interval then serves as the base: 3000 lost of 20000 new bytes would be 15
       percent, but against an earlier 100000 it is 3 percent. */
    uint64_t total = max_u64(qwtp_seq_ahead(p->f16, s->prev_peer_write_head), s->acked_between_reports);
    uint64_t loss_rate_cur = total != 0 ? muldiv(s->last_check_loss_byte, 10000, total) : 0;
    QWTP_VLOG("%llu: packet loss: seq = %llx, size = %llu, total_loss_bytes = %llu, tmp_total_byte = %lld\n",
              (unsigned long long)now, (unsigned long long)p->f24, (unsigned long long)lost,
              (unsigned long long)s->last_check_loss_byte, (long long)total);
    QWTP_VLOG("last_check_loss_byte = %llu, loss_rate_cur = %llu, loss_rate_ave = %llu, rtt_min_usec = %llu, "
              "rtt_max_usec = %llu\n",
              (unsigned long long)s->last_check_loss_byte, (unsigned long long)loss_rate_cur,
              (unsigned long long)s->loss_rate_ave, (unsigned long long)s->rtt_min_usec,
              (unsigned long long)s->rtt_max_usec);
    int knob = qwtp_g_settings.debug_val1;
    /* Any value but -1 replaces the tests below with a fixed ratio of loss packets to cuts. With
       90, every tenth loss packet asks for one, as 10 * 10 reaches 100. */
    if (knob != -1) {
        s->tmp_count1++;
        if ((long long)(100 - knob) * s->tmp_count1 >= 100) {
            QWTP_LOG("session->tmp_count1 = %d\n", (int)s->tmp_count1);
            cubic_congestion(now, s, 0);
            s->tmp_count1 = 0;
        }
        return;
    }
    uint64_t rtt = s->rtt_usec;
    /* A queue is assumed when round trips have varied by more than 5 ms and the current one is
       over twice the shortest or past the middle of the range. With 100 and 140 ms as the
       extremes, that is above 120 ms. */
    if (s->rtt_min_usec + 5000 < s->rtt_max_usec &&
        (rtt > 2 * s->rtt_min_usec || rtt > (s->rtt_min_usec + s->rtt_max_usec) / 2)) {
        /* The loss must exceed the average by 10 percentage points or be over ten times as high
           plus 0.1 percent. With an average of 20 the second limit is the lower, 210 against 1020;
           with 200 it is the first, 1200 against 2010. */
        if (loss_rate_cur > s->loss_rate_ave + 1000 || loss_rate_cur > 10 * s->loss_rate_ave + 10) {
            QWTP_VLOG("congestion type 1\n");
            cubic_congestion(now, s, 0);
        }
        /* Several of these tests may hold at once. After the first cut epoch_ms lies in the
           future, so cubic_congestion turns the later calls away. */
        if (!s->before_first_congestion && rtt > s->last_congestion_rtt_min_usec + 2000 &&
            rtt + 2000 > s->rtt_max_usec) {
            QWTP_VLOG("congestion type 2\n");
            cubic_congestion(now, s, 0);
        }
        if (s->congestion_rtt_ave_usec != 0 && rtt > s->congestion_rtt_ave_usec + 2000 &&
            rtt > s->last_congestion_rtt_min_usec + 2000) {
            QWTP_VLOG("congestion type 3\n");
            cubic_congestion(now, s, 0);
        }
        return;
    }
    /* Without signs of a queue, more than 30 percent must be lost, and over more than ten segments
       so that a handful of packets cannot decide it. */
    if (loss_rate_cur < 3001 || total <= 10ULL * s->mss) {
        return;
    }
    QWTP_VLOG("congestion type 4\n");
    cubic_congestion(now, s, 0);
}

/* End of a round: loss rate of the round, the half-window test, the MODEST slow start. 0 or -1 (stop). */
static int round_end(uint64_t now, struct qwtp_session* s, uint64_t w, int grow_cwnd)
{
    uint64_t m = s->mss;
    QWTP_VLOG("%llu: round end: end_seq = %llx, ack_head_seq = %llx, send_next_seq = %llx, next_round_len = %llu, "
              "rtt_min_usec = %llu, rtt_usec = %llu\n",
              (unsigned long long)now, (unsigned long long)s->end_seq, (unsigned long long)w,
              (unsigned long long)s->send_next_seq, (unsigned long long)(s->send_next_seq - s->end_seq),
              (unsigned long long)s->rtt_min_usec, (unsigned long long)s->rtt_usec);
    /* Too few bytes for a meaningful loss rate, so the half-window test is dropped and the round
       enters the history as lossless. */
    if (s->prev_round_len <= 10000) {
        s->half_cwnd = 0;
        s->half_cwnd_check = 0;
        s->round_loss_rate = 0;
    } else {
        /* The losses reported in this round concern the bytes sent in the round before, whose
           length is prev_round_len. */
        s->round_loss_rate = muldiv(s->round_loss_bytes, 10000, s->prev_round_len);
        uint64_t sum = s->round_loss_rate;
        for (int i = 0; i < 15; i++) {
            sum += s->round_loss_history[i];
        }
        s->round_loss_rate_ave = sum / 16;
        /* Sums the bytes sent at half window, the base for the losses the check below expects. */
        if (s->half_cwnd) {
            s->half_cwnd_total_round_bytes += s->send_next_seq - s->end_seq;
        }
        if (s->half_cwnd_check) {
            if (m == 0) {
                QWTP_LOG("unexpected\n");
                return -1;
            }
            /* v is the number of segments sent during the test, and l / 10000 the number that
               would have been lost at the average rate. */
            uint64_t v = s->half_cwnd_total_round_bytes / m;
            uint64_t l = s->round_loss_rate_ave * v;
            QWTP_VLOG("round_loss_rate = %llu, round_loss_rate_ave = %llu, half_cwnd_total_round_bytes = %llu, "
                      "val = %llu, %llu\n",
                      (unsigned long long)s->round_loss_rate, (unsigned long long)s->round_loss_rate_ave,
                      (unsigned long long)s->half_cwnd_total_round_bytes, (unsigned long long)v,
                      (unsigned long long)(l / 10000));
            /* The four latest rates match the four rounds sent at half window, because losses show
               up one round after the data. That is why the check runs a round after the window was
               restored. */
            uint64_t recent = s->round_loss_rate + s->round_loss_history[0] + s->round_loss_history[1] +
                              s->round_loss_history[2];
            /* At least three losses were to be expected, yet the four rates together stay under
               half the average. Loss fell with the window, so the window caused it and a cut is
               due. */
            if (l > 29999 && 2 * recent < s->round_loss_rate_ave) {
                QWTP_VLOG("half_cwnd fixed\n");
                cubic_congestion(now, s, 1);
            }
            /* Cleared after the cut, because cubic_congestion uses the flag to start from
               saved_cwnd. */
            s->half_cwnd_check = 0;
        }
        QWTP_VLOG("session->half_cwnd_round_num = %d, session->round_num = %llu\n", (int)s->half_cwnd_round_num,
                  (unsigned long long)s->round_num);
        /* More than two segments lost, and over 20 rounds since the last test: halve the window
           for four rounds to learn whether the loss depends on it. Loss that persists at half the
           window is the path's own and calls for no cut. */
        if (s->round_loss_bytes > 2 * m && (uint64_t)s->half_cwnd_round_num + 20 < s->round_num) {
            s->half_cwnd = 1;
            s->saved_cwnd = s->cwnd;
            s->cwnd /= 2;
            QWTP_VLOG("half cwnd = %llu -> %llu\n", (unsigned long long)s->saved_cwnd, (unsigned long long)s->cwnd);
            s->half_cwnd_round_num = (uint32_t)s->round_num;
            s->half_cwnd_total_round_bytes = 0;
        } else if (s->half_cwnd && (uint64_t)s->half_cwnd_round_num + 3 < s->round_num) {
            s->half_cwnd = 0;
            s->half_cwnd_check = 1;
            if (s->cwnd < s->saved_cwnd) {
                s->cwnd = s->saved_cwnd;
            }
        }
        QWTP_VLOG("half_cwnd = %d, round_loss_bytes = %llu, round_loss_rate = %llu, round_loss_rate_ave = %llu\n",
                  (int)s->half_cwnd, (unsigned long long)s->round_loss_bytes, (unsigned long long)s->round_loss_rate,
                  (unsigned long long)s->round_loss_rate_ave);
    }
    /* The bytes sent since the last round end become the loss base of the next round. The next
       round ends once the peer reports progress beyond send_next_seq, so a round lasts about one
       round trip. prev_round_len must be taken before end_seq moves. */
    s->prev_round_len = s->send_next_seq - s->end_seq;
    s->round_loss_bytes = 0;
    s->end_seq = s->send_next_seq;
    s->round_num++;
    /* Runs from the oldest entry down so that no rate is overwritten before it has been moved. */
    for (int i = 15; i > 0; i--) {
        s->round_loss_history[i] = s->round_loss_history[i - 1];
    }
    s->round_loss_history[0] = s->round_loss_rate;
    QWTP_VLOG("round_loss_rate: 0:%llu, 1:%llu, 2:%llu, 3:%llu, 4:%llu, 5:%llu, 6:%llu, 7:%llu, 8:%llu, 9:%llu, "
              "10:%llu, 11:%llu, 12:%llu, 13:%llu, 14:%llu, 15:%llu\n",
              (unsigned long long)s->round_loss_history[0], (unsigned long long)s->round_loss_history[1],
              (unsigned long long)s->round_loss_history[2], (unsigned long long)s->round_loss_history[3],
              (unsigned long long)s->round_loss_history[4], (unsigned long long)s->round_loss_history[5],
              (unsigned long long)s->round_loss_history[6], (unsigned long long)s->round_loss_history[7],
              (unsigned long long)s->round_loss_history[8], (unsigned long long)s->round_loss_history[9],
              (unsigned long long)s->round_loss_history[10], (unsigned long long)s->round_loss_history[11],
              (unsigned long long)s->round_loss_history[12], (unsigned long long)s->round_loss_history[13],
              (unsigned long long)s->round_loss_history[14], (unsigned long long)s->round_loss_history[15]);
    s->round_max_inflight = 0;
    s->hystart_samples = 0;
    s->hystart_min_usec = 0;
    if (s->auto_rate_control_mode == QWTP_MODEST) {
        /* MODEST decides once a round by delay: a queue at the threshold brings a cut, otherwise a
           used window doubles up to 100000 bytes and then grows by 100000 a round. */
        if (s->rtt_usec >= s->modest_mode_threshold_usec + s->rtt_min_usec) {
            QWTP_VLOG("dec cwnd: cwnd = %llu\n", (unsigned long long)s->cwnd);
            cubic_congestion(now, s, 0);
        } else if (grow_cwnd != 0) {
            s->cwnd = s->cwnd <= 100000 ? 2 * s->cwnd : s->cwnd + 100000;
            s->cnt = 5;
            QWTP_VLOG("inc cwnd: cwnd = %llu\n", (unsigned long long)s->cwnd);
        }
    }
    return 0;
}

/* Works out from the time since the last epoch where the cubic curve puts the window, and sets cnt
   so that the window gets there within about one window of acknowledged data. */
static void cubic_update(uint64_t now, struct qwtp_session* s)
{
    uint64_t now_ms = now / 1000;
    if (s->in_hystart || s->epoch_ms >= now_ms) {
        return;
    }
    /* Looks one round trip ahead, since the data allowed now is acknowledged that much later. The
       check above keeps the unsigned difference positive. */
    uint64_t t = now_ms + s->last_congestion_rtt_min_usec / 1000 - s->epoch_ms;
    uint64_t offs = t > s->k ? t - s->k : s->k - t;
    /* The product is taken in 128 bits, as a cube of milliseconds soon outgrows 64. The shift
       comes before the segment size, so the curve moves in whole segments: up to 1389 ms from k
       the delta is zero, and at 2000 ms it is two segments. */
    unsigned __int128 cube = (unsigned __int128)offs * offs * offs * 410;
    unsigned __int128 scaled = (cube >> 40) * s->congestion_mss;
    uint64_t delta = scaled > UINT64_MAX ? UINT64_MAX : (uint64_t)scaled;
    /* Before k the curve lies below the old peak and flattens towards it; after k it rises above
       it, ever faster. */
    uint64_t target = t < s->k ? sat_sub(s->bic_origin_point, delta)
                               : (s->bic_origin_point > UINT64_MAX - delta ? UINT64_MAX : s->bic_origin_point + delta);
    /* With a window of 1000000 and a target of 1050000 cnt is 20, so one window of
       acknowledgements adds the missing 50000. At or above the target the window all but stands
       still. A far target can give 0, which the caller raises to 1. */
    s->cnt = target > s->cwnd ? s->cwnd / (target - s->cwnd) : 100 * s->cwnd;
    /* Until the first congestion the peak is unknown, so the window keeps growing by at least a
       twentieth per round trip. */
    if (s->before_first_congestion && s->cnt > 20) {
        s->cnt = 20;
    }
    QWTP_VLOG("k = %llu, t = %llu, delta = %llu, cnt = %llu, origin_point = %llu, target = %llu, cwnd = %llu, "
              "rtt_usec = %llu, rtt_ave_usec = %llu, last_congestion_rtt_min_usec = %llu\n",
              (unsigned long long)s->k, (unsigned long long)t, (unsigned long long)delta, (unsigned long long)s->cnt,
              (unsigned long long)s->bic_origin_point, (unsigned long long)target, (unsigned long long)s->cwnd,
              (unsigned long long)s->rtt_usec, (unsigned long long)s->rtt_ave_usec,
              (unsigned long long)s->last_congestion_rtt_min_usec);
}

/* The cubic curve starts where the slow start left the window: without an epoch its time would count from the
   clock's origin, its target would be boundless and the window would go on doubling until the queue overflows. */
static void leave_slow_start(uint64_t now, struct qwtp_session* s)
{
    s->in_hystart = 0;
    s->epoch_ms = now / 1000;
    /* With k at zero the curve skips the climb to an old peak and rises from the present window. */
    s->k = 0;
    s->bic_origin_point = s->cwnd;
}

/* Looks for the delay that a filling queue adds and ends the slow start before packets are lost.
   MODEST judges each report by its threshold. The other modes take the shortest of the round's
   first eight round trips, so that a single late report does not end the start. */
static void hystart(uint64_t now, struct qwtp_session* s)
{
    if (!s->in_hystart) {
        return;
    }
    if (s->auto_rate_control_mode == QWTP_MODEST) {
        if (s->rtt_usec > s->modest_mode_threshold_usec + s->rtt_min_usec) {
            leave_slow_start(now, s);
        }
    } else if (s->hystart_samples >= 8) {
        /* A sixteenth of the shortest round trip, kept between 4 and 16 ms: for 100 ms the limit
           is 6250, and the start ends once the round's minimum exceeds 106250. */
        uint64_t delay_limit = s->rtt_min_usec > 64015 ? s->rtt_min_usec / 16 : 4000;
        if (delay_limit > 16000) {
            delay_limit = 16000;
        }
        if (s->rtt_min_usec + delay_limit < s->hystart_min_usec) {
            QWTP_VLOG("delay detected: rtt_usec = %llu, state->rtt_min_usec = %llu, delay_limit = %llu\n",
                      (unsigned long long)s->rtt_usec, (unsigned long long)s->rtt_min_usec,
                      (unsigned long long)delay_limit);
            QWTP_VLOG("state->in_hystart = 0\n");
            leave_slow_start(now, s);
            /* cubic_update has already run for this report, so cnt is slowed here to keep the
               window from growing at the slow start's pace once more. */
            s->cnt = 20;
        }
    } else {
        s->hystart_samples++;
        if (s->rtt_usec != 0 && (s->hystart_min_usec == 0 || s->rtt_usec < s->hystart_min_usec)) {
            s->hystart_min_usec = s->rtt_usec;
        }
    }
    QWTP_VLOG("cnt = %llu, cwnd = %llu, rtt_usec = %llu, rtt_ave_usec = %llu\n", (unsigned long long)s->cnt,
              (unsigned long long)s->cwnd, (unsigned long long)s->rtt_usec, (unsigned long long)s->rtt_ave_usec);
}

/* TCP-friendly estimate; 0 or -1 (stop). */
static int tcp_friendly(struct qwtp_session* s, uint64_t forward_size)
{
    uint64_t m = s->mss;
    /* The estimate models a classic TCP flow that gains one segment per 15/8 windows of
       acknowledged data: 150000 bytes for a window of 80000. */
    uint64_t step = 15 * s->cwnd / 8;
    if (step == 0) {
        QWTP_LOG("unexpected\n");
        return -1;
    }
    uint64_t before_cnt = s->ack_byte_cnt;
    uint64_t before_tcp = s->tcp_cwnd;
    s->ack_byte_cnt += forward_size;
    int steps = 0;
    /* Ten subtractions cover ordinary reports. Beyond that the division below starts again from
       the saved values and replaces what the loop did. */
    while (s->ack_byte_cnt > step && steps < 10) {
        s->ack_byte_cnt -= step;
        s->tcp_cwnd += m;
        steps++;
    }
    if (s->ack_byte_cnt > step) {
        /* Count this acknowledgement too, so a large one is not lost to the estimate. */
        uint64_t total = before_cnt + forward_size;
        s->ack_byte_cnt = total % step;
        s->tcp_cwnd = before_tcp + m * (total / step);
        QWTP_LOG("reach loop limit: session->ack_byte_cnt = %llu, session->cwnd = %llu, forward_size = %llu\n",
                 (unsigned long long)s->ack_byte_cnt, (unsigned long long)s->cwnd, (unsigned long long)forward_size);
    }
    /* Where the TCP flow would have the larger window, cnt is lowered to catch up with it, never
       raised: 100000 against 110000 gives at most 10. */
    if (s->tcp_cwnd > s->cwnd && s->cwnd / (s->tcp_cwnd - s->cwnd) < s->cnt) {
        s->cnt = s->cwnd / (s->tcp_cwnd - s->cwnd);
        QWTP_VLOG("adjust to tcp cnt: cnt = %llu\n", (unsigned long long)s->cnt);
    }
    return 0;
}

/* Upper limit for the window, or UINT64_MAX where none applies. With a best rate of 10000000
   bytes/s and a shortest round trip of 40 ms the allowance is 10 ms, so above 50 ms the limit is
   500000 bytes. */
uint64_t qwtp_path_window_bound(const struct qwtp_session* s)
{
    if (s->in_hystart || s->max_peer_throughput == 0 || s->rtt_min_usec == 0) {
        return UINT64_MAX;
    }
    /* Once the round trip shows a queue, the window holds what the path delivered at best over its shortest
       round trip and a quarter of that round trip (at least 5 ms, the reports' own spacing) more: beyond it
       the window only fills the bottleneck's queue until it overflows. Without a queue, the delivery rate
       is the window's own and no measure of the path. */
    uint64_t allowance = max_u64(s->rtt_min_usec / 4, 5000);
    if (s->rtt_usec <= s->rtt_min_usec + allowance) {
        return UINT64_MAX;
    }
    return max_u64(QWTP_INITIAL_CWND, muldiv(s->max_peer_throughput, s->rtt_min_usec + allowance, USEC_PER_SEC));
}

/* Updates the window from one control packet. Loss packets are only checked for congestion. The
   others close the round if it is over, refresh cnt, grow the window by the bytes acknowledged,
   limit it, and derive adjusted_cwnd from it. */
void auto_rate_control_window(uint64_t now, struct qwtp_session* s, const struct qwtp_packet* p)
{
    if (p->type == QWTP_CONTROL_LOSS) {
        on_control_loss(now, s, p);
        return;
    }
    if (p->type != QWTP_CONTROL_MAIN && p->type != QWTP_CONTROL_SINGLE) {
        return;
    }
    uint64_t m = s->mss;
    uint64_t w = p->f16;
    if (s->rtt_usec != 0 &&
        (s->last_congestion_rtt_min_usec == 0 || s->rtt_usec < s->last_congestion_rtt_min_usec)) {
        s->last_congestion_rtt_min_usec = s->rtt_usec;
    }
    uint64_t floating = qwtp_seq_ahead(s->send_next_seq, w);
    if (floating > s->round_max_inflight) {
        s->round_max_inflight = floating;
    }
    /* Taken before round_end clears the maximum, so the growth decision rests on the round that is
       ending. */
    uint64_t big_m = s->round_max_inflight;
    int grow_cwnd;
    /* The window grows only if the sender used it. With segments of 1000 and a window of 100000, a
       peak flight of 60000 counts as used in the slow start, as 120000 exceeds it, but not later,
       as 63750 does not. */
    if (big_m + 3 * m + 12 < s->adjusted_cwnd) {
        /* In the slow start the window counts as used once the round's flight reached half of it, as in TCP's
           slow start. Paced at one window per round trip, the flight trails a window that doubles by about a
           quarter of it, so the closer test held the window still every other round: the start grew some 1.3
           times per round trip instead of twice. */
        uint64_t used = s->in_hystart ? 2 * big_m : 17 * big_m / 16;
        grow_cwnd = s->adjusted_cwnd < used ? 2 : 0;
    } else {
        grow_cwnd = 1;
    }
    /* Measured from the previous report's position, which received_control_packet_common moves on
       after this call. A report without progress still counts as one segment. */
    uint64_t forward_size = max_u64(qwtp_seq_ahead(w, s->forward_base), m);
    QWTP_VLOG("%llu: grow_cwnd = %d, floating_bytes = %lld, forward_size = %llu, adjusted_cwnd = %llu, "
              "rtt_usec = %llu\n",
              (unsigned long long)now, grow_cwnd, (long long)floating, (unsigned long long)forward_size,
              (unsigned long long)s->adjusted_cwnd, (unsigned long long)s->rtt_usec);
    if (qwtp_seq_lt(s->end_seq, w) && round_end(now, s, w, grow_cwnd) != 0) {
        return;
    }
    cubic_update(now, s);
    hystart(now, s);
    if (s->auto_rate_control_mode != QWTP_MODEST && tcp_friendly(s, forward_size) != 0) {
        return;
    }
    if (s->cnt == 0) {
        s->cnt = 1;
    }
    /* No growth during the half-window test, which needs a steady window to compare losses. */
    if ((grow_cwnd == 1 || grow_cwnd == 2) && !s->half_cwnd) {
        s->cwnd += forward_size / s->cnt;
    }
    if (s->auto_rate_control_mode == QWTP_FAIR_FAST_START && s->in_hystart && p->type == QWTP_CONTROL_SINGLE) {
        /* f32 is in Mbit/s here. One Mbit/s is 125000 bytes/s, of which 70 percent is used, hence
           87500: 100 Mbit/s at 40 ms gives 350875 bytes. The window jumps there at once and then
           grows slowly. */
        uint64_t estimate = muldiv((s->rtt_usec + 100) * p->f32, 87500, USEC_PER_SEC);
        QWTP_VLOG("max_throughput_mbps = %d, rtt_usec = %llu, rtt_min_usec = %llu, rtt_max_usec = %llu, "
                  "estimate_cwnd = %llu\n",
                  (int)p->f32, (unsigned long long)s->rtt_usec, (unsigned long long)s->rtt_min_usec,
                  (unsigned long long)s->rtt_max_usec, (unsigned long long)estimate);
        if (s->cwnd < estimate) {
            s->cwnd = estimate;
            s->cnt = 20;
        }
    }
    uint64_t bound = qwtp_path_window_bound(s);
    if (s->cwnd > bound) {
        s->cwnd = bound;
    }
    s->adjusted_cwnd = s->cwnd;
    uint64_t r = s->retransmit_throughput;
    /* Retransmissions share the path, so new data gets the window less their part: 500000 bytes
       over 50 ms is 10000000 bytes/s, and with 1000000 of it for repeats 450000 remain. */
    if (r != 0 && s->rtt_usec != 0) {
        uint64_t o = muldiv(s->cwnd, USEC_PER_SEC, s->rtt_usec);
        s->adjusted_cwnd = r < o ? muldiv(s->cwnd, o - r, o) : 1024;
    }
    if (s->adjusted_cwnd < m) {
        s->adjusted_cwnd = m;
    }
}

/* Sets the sending rate straight from the peer's measured throughput, without a window. f32 is in
   bytes/s in a main report but in Mbit/s in a single one, which counts only during the slow start. */
void auto_rate_control_aggressive(struct qwtp_session* s, const struct qwtp_packet* p)
{
    uint64_t c = p->f32;
    if (p->type == QWTP_CONTROL_MAIN) {
        s->peer_recv_throughput = c;
        s->control_main_count++;
        if (s->control_main_count >= 5) {
            s->in_hystart = 0;
        }
        if (!s->in_hystart) {
            /* Follows a rise at once and a fall by an eighth per report: 8000000 followed by
               4000000 gives 7500000. */
            s->throughput_ave = c > s->throughput_ave ? c : (c + 7 * s->throughput_ave) / 8;
            QWTP_VLOG("session->throughput_ave = %llu\n", (unsigned long long)s->throughput_ave);
            /* Sending a sixteenth above the average lets the rate discover spare capacity. A
               quarter of the best rate is the floor, so a few poor reports cannot choke the
               session. */
            s->current_wan_throughput = max_u64(17 * s->throughput_ave / 16, s->max_peer_throughput / 4);
        }
    } else if (p->type == QWTP_CONTROL_SINGLE) {
        if (s->in_hystart) {
            uint64_t peak = (uint32_t)(c * 125000);
            if (s->current_wan_throughput < peak) {
                s->current_wan_throughput =
                    s->retransmit_throughput >= peak ? 1024 : peak - s->retransmit_throughput;
            }
            QWTP_VLOG("max_throughput_mbps = %d, current_wan_throughput = %llu, rtt_usec = %llu, rtt_min_usec = %llu, "
                      "rtt_max_usec = %llu\n",
                      (int)c, (unsigned long long)s->current_wan_throughput, (unsigned long long)s->rtt_usec,
                      (unsigned long long)s->rtt_min_usec, (unsigned long long)s->rtt_max_usec);
        }
    } else {
        return;
    }
    if (s->current_wan_throughput > s->max_rate) {
        s->current_wan_throughput = s->max_rate;
    }
}

void qwtp_rtt_update(struct qwtp_session* s, uint64_t rtt)
{
    s->rtt_usec = rtt;
    /* The assumed time between main reports, by which their lost bytes become a rate. The 5 ms
       floor keeps that divisor above zero. */
    s->ack_interval_usec = max_u64(2 * rtt, 5000);
    /* Zero means that no round trip has been recorded yet. */
    if (s->rtt_min_usec == 0 || rtt < s->rtt_min_usec) {
        s->rtt_min_usec = rtt;
    }
    if (rtt > s->rtt_max_usec) {
        s->rtt_max_usec = rtt;
    }
}

int received_control_packet_common(uint64_t now, struct qwtp_session* s, const struct qwtp_packet* p)
{
    uint64_t w = p->f16;
    /* The reported position must lie within the data held in the send buffer, or the distances
       computed from it would be meaningless. Nothing in the session has changed when this returns
       -1. */
    if (!qwtp_seq_ge(w, s->send_buf.head_seq) || !qwtp_seq_le(w, s->send_buf.write_head_seq)) {
        QWTP_LOG("invalid packet: qwtph->write_head_seq = %llu > %llu\n", (unsigned long long)w,
                 (unsigned long long)s->send_buf.write_head_seq);
        return -1;
    }
    if (s->auto_rate_control_mode == QWTP_AGGRESSIVE) {
        auto_rate_control_aggressive(s, p);
    } else {
        auto_rate_control_window(now, s, p);
    }
    /* These positions move after the rate control, which measures progress against the old ones. */
    s->window_base = p->type == QWTP_CONTROL_LOSS ? p->f24 : w;
    s->forward_base = w;
    s->peer_ack_seq = p->f8;
    /* Acknowledged data is released only if the acknowledgement passes the buffer's head. A
       failure is logged and the packet still counts as handled. */
    if (qwtp_seq_gt(p->f8, s->send_buf.head_seq)) {
        int err = qwtp_free_data_buf(&s->send_buf, p->f8);
        if (err != 0) {
            QWTP_LOG("qwtp_free_data_buf failed: err = %d, qwtph->ack_seq = %llx, send_buf.head_seq = %llx, "
                     "send_buf.write_head_seq = %llx\n",
                     err, (unsigned long long)p->f8, (unsigned long long)s->send_buf.head_seq,
                     (unsigned long long)s->send_buf.write_head_seq);
        }
    }
    return 0;
}

/* Handles one packet of a main report. A report may span several packets with the same number: the
   first updates rates and statistics and empties the resend list, and each one adds its gaps to
   that list. */
int qwtp_received_control_main(uint64_t now, struct qwtp_session* s, const struct qwtp_packet* p)
{
    QWTP_VLOG("%llu: received_control_main_packet: retrans[num/id] = %d/%d, total_loss = %d, ack_seq = %llx, "
              "write_head_seq = %llx, rtt_usec = %llu\n",
              (unsigned long long)now, (int)p->gap_count, (int)p->report_number, (int)p->f36,
              (unsigned long long)p->f8, (unsigned long long)p->f16, (unsigned long long)s->rtt_usec);
    /* last_report_number is stored only after the packet was accepted, so a rejected one does not
       keep the next packet of the same report from being processed. */
    if (p->report_number != s->last_report_number) {
        if (received_control_packet_common(now, s, p) != 0) {
            return -1;
        }
        if (s->ack_interval_usec == 0) {
            QWTP_LOG("unexpected\n");
            return -1;
        }
        uint64_t loss_throughput = muldiv(p->f36, USEC_PER_SEC, s->ack_interval_usec);
        s->resend_end = 0;
        s->resend_next = 0;
        s->last_report_number = p->report_number;
        s->carried_credit = 0;
        s->peer_window = p->f24;
        if (p->mss > s->mss) {
            if (p->mss > QWTP_MSS_MAX) {
                QWTP_LOG("Unexpected MSS detected\n");
                return -1;
            }
            s->mss = p->mss;
            QWTP_VLOG("update mss = %d\n", (int)s->mss);
        }
        s->rtt_ave_usec = s->rtt_ave_usec != 0 ? (s->rtt_ave_usec + s->rtt_usec) / 2 : s->rtt_usec;
        s->peer_recv_throughput = p->f32;
        if (p->f32 > s->max_peer_throughput) {
            s->max_peer_throughput = p->f32;
        }
        if (!s->in_hystart && s->reports_after_start < 2) {
            s->reports_after_start++;
        }
        /* Halving both sums once a second makes older traffic fade from the average loss rate
           while their ratio stays the same. */
        if (now - s->last_halving_time > USEC_PER_SEC) {
            s->total_bytes /= 2;
            s->total_lost_bytes /= 2;
            s->last_halving_time = now;
        }
        /* Added to the totals before it is cleared below. Likewise prev_peer_write_head must keep
           its old value until both distances have been taken. */
        s->total_lost_bytes += s->last_check_loss_byte;
        s->total_bytes += qwtp_seq_ahead(p->f16, s->prev_peer_write_head);
        if (s->total_bytes > 10ULL * s->mss) {
            s->loss_rate_ave = muldiv(s->total_lost_bytes, 10000, s->total_bytes);
            QWTP_VLOG("total_loss = %llu, total_bytes = %llu, loss_rate_ave = %llu\n",
                      (unsigned long long)s->total_lost_bytes, (unsigned long long)s->total_bytes,
                      (unsigned long long)s->loss_rate_ave);
        }
        s->acked_between_reports = qwtp_seq_ahead(p->f16, s->prev_peer_write_head);
        s->prev_peer_write_head = p->f16;
        s->last_check_loss_byte = 0;
        uint64_t window_throughput = s->auto_rate_control_mode == QWTP_AGGRESSIVE
                                         ? max_u64(s->peer_recv_throughput, s->max_peer_throughput / 4)
                                         : muldiv(s->cwnd, USEC_PER_SEC, max_u64(s->rtt_usec, 1));
        /* The rate set aside for repeats is what was lost per interval, but no more than the whole
           sending rate. The window was already computed above, so this takes effect with the next
           packet. */
        s->retransmit_throughput = max_u64(1024, min_u64(window_throughput, loss_throughput));
        QWTP_VLOG("xtcp throughput = (%llu, %llu, %llu, %llu)[byte/s], cwnd = %llu, loss = %d, time = %llu, "
                  "retransmit_throughput = %llu\n",
                  (unsigned long long)s->peer_recv_throughput, (unsigned long long)s->max_peer_throughput,
                  (unsigned long long)window_throughput, (unsigned long long)loss_throughput,
                  (unsigned long long)s->cwnd, (int)p->f36, (unsigned long long)s->ack_interval_usec,
                  (unsigned long long)s->retransmit_throughput);
    }
    if (s->send_buf.side == NULL) {
        return 0;
    }
    /* The gaps of a packet are stored all together or not at all, so the list cannot run past its
       end. */
    if (s->resend_end + p->gap_count < QWTP_DATA_BUF_SIDE_ENTRIES + 1) {
        for (size_t i = 0; i < p->gap_count; i++) {
            s->send_buf.side[s->resend_end++] = qwtp_packet_gap(p, i);
        }
    } else {
        QWTP_LOG("retransmit send buffer full\n");
    }
    return 0;
}

/* The most that may leave in one burst. It grows with the peer's rate and with the observed spread
   of round trips, which hints at how much queue the path can hold. */
uint64_t qwtp_burst_cap(const struct qwtp_session* s)
{
    uint64_t m = s->mss;
    uint64_t tp = s->peer_recv_throughput;
    uint64_t spread = sat_sub(s->rtt_max_usec, s->rtt_min_usec);
    /* One segment per 2 MiB/s of throughput, kept between 1 and 50 segments. At 100000000 bytes/s
       with segments of 1000 this is 47683 bytes. */
    uint64_t inner = min_u64(50 * m, max_u64(m, muldiv(tp, m, 1ULL << 21)));
    uint64_t g = max_u64((s->in_hystart ? 100 : 20) * m, s->max_peer_throughput / 4096);
    /* Dividing by 10000000 takes a tenth of the bytes that pass during the spread. For the same
       rate and 20 ms that is 200000, so the 47683 applies and the cap is at least 95366. */
    return max_u64(g, 2 * min_u64(muldiv(tp, spread, 10000000), inner));
}

/* Returns the bytes that may be sent now and stores the burst cap in *cap on every path. The
   caller must advance last_send_data_time and settle carried_credit, or the same time is credited
   twice. */
uint64_t qwtp_pacing_credit(uint64_t now, struct qwtp_session* s, uint64_t* cap)
{
    uint64_t m = s->mss;
    uint64_t g = qwtp_burst_cap(s);
    *cap = g;
    uint64_t elapsed = now > s->last_send_data_time ? now - s->last_send_data_time : 0;
    if (s->auto_rate_control_mode == QWTP_AGGRESSIVE) {
        return max_u64(m, muldiv(elapsed, s->current_wan_throughput, USEC_PER_SEC) + s->carried_credit);
    }
    if (s->no_pacing) {
        return 1073741824ULL;
    }
    if (elapsed != 0) {
        /* The reports of the slow start lag its doubling: each averages a report interval of data sent a
           round trip before, so when it ends the best of them is about half what the path carries. Its rate
           holds until the second report after it, of data sent once the path was full. */
        int started = !s->in_hystart && s->reports_after_start >= 2;
        uint64_t rate = !started ? max_u64(2 * s->max_peer_throughput, 134217728ULL)
                                 : max_u64(s->max_peer_throughput * s->pacing_divisor / 8, 13107200ULL);
        /* The debt shrinks with time at the chosen rate, and whatever is left is held back from
           the credit below. */
        s->pacing_debt = sat_sub(s->pacing_debt, muldiv(elapsed, rate, USEC_PER_SEC));
    }
    /* Without a round trip yet, one window may go at once rather than nothing ever. */
    uint64_t fresh = s->rtt_usec != 0 ? muldiv(elapsed, s->adjusted_cwnd, s->rtt_usec) : s->adjusted_cwnd;
    uint64_t credit = fresh + s->carried_credit + s->excess_credit;
    s->excess_credit = 0;
    /* Credit above the cap is kept for the next call, up to one more cap, and the rest lapses.
       With a cap of 20000 and a credit of 50000, 20000 stay usable and 20000 are kept. */
    if (credit > g) {
        s->excess_credit = min_u64(credit - g, g);
        credit = g;
    }
    /* Credit withheld for the debt moves to excess_credit, so it is delayed and not lost. A debt
       of 5000 in that example leaves 15000 to send and 25000 for later. */
    if (s->pacing_debt < credit) {
        credit -= s->pacing_debt;
        s->excess_credit += s->pacing_debt;
    } else {
        s->excess_credit += credit;
        credit = 0;
    }
    return credit;
}
