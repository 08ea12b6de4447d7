/* in6_pktinfo and IPV6_RECVPKTINFO are GNU extensions of the socket headers. */
#define _GNU_SOURCE

#include "transport/qwtp/src/session_thread.h"

#include <errno.h>

#include "transport/qwtp/src/auto_rate_control.h"
#include "transport/qwtp/src/qwtp_env_func.h"
#include "transport/qwtp/src/qwtp_seq.h"
#include "transport/qwtp/src/send_packet.h"

/* Times in this code are in microseconds, so a rate per second is scaled by dividing by this
   value. */
#define USEC_PER_SEC 1000000ULL
/* Bounds the gap list kept in the receive buffer's side array. The send buffer's side array has
   the same entry count but holds the ranges queued for resending. */
#define GAP_LIST_MAX QWTP_DATA_BUF_SIDE_ENTRIES
/* Counted from close_start_time and not restarted on a state change, so it limits the whole close
   rather than each step of it. */
#define CLOSE_WAIT_USEC (10ULL * USEC_PER_SEC)

static uint64_t min_u64(uint64_t a, uint64_t b) { return a < b ? a : b; }
static uint64_t max_u64(uint64_t a, uint64_t b) { return a > b ? a : b; }

/* a * b / c rounded down, with the product taken in 128 bits so it cannot overflow. A zero divisor
   gives 0 and a quotient too large for 64 bits gives UINT64_MAX, so callers need no checks of
   their own. */
static uint64_t muldiv(uint64_t a, uint64_t b, uint64_t c)
{
    if (c == 0) {
        return 0;
    }
    unsigned __int128 q = (unsigned __int128)a * b / c;
    return q > UINT64_MAX ? UINT64_MAX : (uint64_t)q;
}

/* Bytes of data after which the receiver acknowledges with a control single. */
static uint64_t ack_threshold(const struct qwtp_session* s)
{
    uint64_t m = s->mss;
    uint64_t tp = s->own_recv_throughput;
    /* Stays 0 rather than wrapping round when the maximum is not above the minimum. The threshold
       is then 0 as well, and each data packet that gets as far as the check is acknowledged. */
    uint64_t spread = s->rtt_max_usec > s->rtt_min_usec ? s->rtt_max_usec - s->rtt_min_usec : 0;
    /* With mss 1400, a throughput of 10000000 and a spread of 20000, the terms are 20000, 70000
       and max(1400, 6675), so an acknowledgement is due after 6675 bytes. A higher throughput
       raises the threshold, but 50 segments is the ceiling. */
    return min_u64(min_u64(muldiv(tp, spread, 10000000), 50 * m), max_u64(m, muldiv(tp, m, 1ULL << 21)));
}

/* Takes the late range [seq, end) out of the gap list, where w is end - seq. The list is
   unordered, and one call changes at most one gap: it returns as soon as a gap has been removed,
   trimmed or split. */
static void fill_gaps(struct qwtp_session* s, uint64_t seq, uint64_t end, uint64_t w)
{
    struct qwtp_range* gaps = s->recv_buf.side;
    for (uint64_t i = 0; i < s->gap_count; i++) {
        uint64_t a = gaps[i].first;
        uint64_t b = gaps[i].end;
        /* Skips gaps that lie wholly before or after the range. A range that merely touches a gap
           passes this test and falls through to the final continue below. */
        if (!(qwtp_seq_ge(end, a) && qwtp_seq_ge(b, seq))) {
            continue;
        }
        if (seq == a && qwtp_seq_ge(end, b)) {
            /* The last entry takes the freed place, which is why nothing may rely on the order of
               the gaps. When the removed gap is itself the last, it is copied onto itself and the
               count drops past it. */
            gaps[i] = gaps[s->gap_count - 1];
            s->gap_count--;
            /* Subtracts the gap's own length rather than w, since the packet may reach beyond the
               gap's end. The inner minimum keeps the unsigned total from wrapping below zero. */
            s->lost_bytes_outstanding -= min_u64(s->lost_bytes_outstanding, b - a);
            return;
        }
        /* Trims the front: a gap [1000, 4000) hit by [1000, 2400) becomes [2400, 4000). The next
           case trims the back in the same way. */
        if (seq == a && qwtp_seq_lt(end, b)) {
            gaps[i].first = end;
        } else if (qwtp_seq_gt(seq, a) && end == b) {
            gaps[i].end = seq;
        } else if (qwtp_seq_gt(seq, a) && qwtp_seq_lt(end, b)) {
            /* Splitting needs one more entry: [1000, 5000) hit by [2000, 3400) leaves [1000, 2000)
               in place and adds [3400, 5000) at the end. With the list full the gap stays whole. */
            if (s->gap_count > GAP_LIST_MAX - 1) {
                continue;
            }
            gaps[i].end = seq;
            gaps[s->gap_count].first = end;
            gaps[s->gap_count].end = b;
            s->gap_count++;
        } else {
            continue;
        }
        s->lost_bytes_outstanding -= min_u64(s->lost_bytes_outstanding, w);
        return;
    }
}

/* Separates reordering from loss. A hole is noted when it appears and is reported only if it is
   still open more than 5 ms later, so packets that merely overtook each other cause no resend
   request. It runs on data arrivals, at most once a millisecond for a session. */
static void quick_loss_check(struct qwtp_env* env, struct qwtp_session* s, uint64_t now)
{
    if (s->quick_loss_count == 0 || now - s->quick_loss_check_time < 1000) {
        return;
    }
    uint32_t kept = 0;
    for (uint32_t i = 0; i < s->quick_loss_count; i++) {
        /* Readable data has passed the hole's end, so the missing bytes came after all and the
           entry goes without a report. */
        if (!qwtp_seq_gt(s->quick_loss[i].end, s->recv_buf.readable_seq)) {
            QWTP_VLOG("%llu: reorder: seq = %llx, len = %llu\n", (unsigned long long)now,
                      (unsigned long long)s->quick_loss[i].first,
                      (unsigned long long)(s->quick_loss[i].end - s->quick_loss[i].first));
            continue;
        }
        if (now - s->quick_loss[i].time > 5000) {
            QWTP_VLOG("%llu: control loss packet: readable_seq = %llx, start_seq = %llx, end_seq = %llx\n",
                      (unsigned long long)now, (unsigned long long)s->recv_buf.readable_seq,
                      (unsigned long long)s->quick_loss[i].first, (unsigned long long)s->quick_loss[i].end);
            /* One report for each hole, after which the entry is dropped. The range stays in the
               gap list until data fills it, so forgetting it here does not forget the gap. */
            qwtp_send_control_loss_packet(env, s, s->quick_loss[i].first, s->quick_loss[i].end);
            continue;
        }
        /* Compacts in place: kept never runs ahead of i, so no entry is overwritten before it has
           been looked at. */
        s->quick_loss[kept++] = s->quick_loss[i];
    }
    s->quick_loss_count = kept;
    s->quick_loss_check_time = now;
}

/* Stores the payload, then compares its start with the previous end of the data: beyond it a new
   gap opens, before it an old gap may close, and at it the data simply continues. After that it
   moves readable_seq, acknowledges if enough bytes have come in, and checks the noted holes.
   dispatch calls it with the session's slot mutex held. */
void qwtp_received_data_packet(struct qwtp_env* env, struct qwtp_session* s, uint64_t now,
                               const struct qwtp_packet* p)
{
    struct qwtp_data_buf* rb = &s->recv_buf;
    uint64_t w = p->payload_len;
    uint64_t seq = p->f8;
    uint64_t end = seq + w;
    if (w == 0) {
        return;
    }
    /* Zero means no report is pending. The first data after a report arms the deadline, so a
       session that receives nothing sends no periodic reports; qwtp_control_main_if_due clears it
       again. */
    if (s->control_main_deadline == 0) {
        s->control_main_deadline = now + s->ack_interval_usec;
    }
    /* Must be read before the write below, which can move write_head_seq. The gap logic needs the
       end as it was before this packet. */
    uint64_t old_end = rb->write_head_seq;
    s->bytes_since_control_main += w;
    /* A window is closed by the first arrival more than 1 ms after its start, and the largest byte
       count of a closed window is kept in window_peak. The counters are raised before the write,
       so duplicates and rejected payloads count too. */
    if (now - s->window_start > 1000) {
        s->window_peak = max_u64(s->window_peak, s->window_bytes);
        s->window_bytes = 0;
        s->window_start = now;
    }
    s->window_bytes += w;

    int err = qwtp_write_data_buf(env->account, now, s->id, rb, p->payload,
                                  seq, w);
    if (err != 0) {
        QWTP_VLOG("qwtp_write_data_buf failed: err = %d, qwtph->seq = %llx, session->recv_buf.head_seq = %llx\n", err,
                  (unsigned long long)seq, (unsigned long long)rb->head_seq);
        return;
    }
    if (qwtp_seq_gt(seq, old_end)) {
        if (s->gap_count > GAP_LIST_MAX - 1) {
            QWTP_LOG("retransmit request buffer full\n");
            return;
        }
        /* The quick list is smaller in purpose than the gap list: when it is full the hole is
           still recorded as a gap below and merely misses the early loss report. */
        if (s->quick_loss_count < QWTP_QUICK_LOSS_MAX) {
            s->quick_loss[s->quick_loss_count].first = old_end;
            s->quick_loss[s->quick_loss_count].end = seq;
            s->quick_loss[s->quick_loss_count].time = now;
            s->quick_loss_count++;
            QWTP_VLOG("%llu: control loss packet enqueue: start_seq = %llx, end_seq = %llx\n", (unsigned long long)now,
                      (unsigned long long)old_end, (unsigned long long)seq);
        } else {
            QWTP_VLOG("control loss packet list full\n");
        }
        /* The bytes skipped over are the gap. If the data ended at 5000 and this packet starts at
           6400, the gap is [5000, 6400) and 1400 bytes are added to the outstanding loss. */
        rb->side[s->gap_count].first = old_end;
        rb->side[s->gap_count].end = seq;
        s->gap_count++;
        s->lost_bytes_outstanding += seq - old_end;
    } else if (qwtp_seq_lt(seq, old_end)) {
        fill_gaps(s, seq, end, w);
    }

    pthread_mutex_lock(&rb->mutex);
    if (s->gap_count != 0) {
        /* readable_seq stands at this packet's end, so data stored earlier behind it may now be
           readable too, up to the first remaining gap. With readable_seq at 2400 and the one gap
           left being [3800, 5200), it moves to 3800. */
        if (rb->readable_seq == end) {
            uint64_t lowest = rb->side[0].first;
            /* The gaps are in no order, so the lowest start has to be searched for. */
            for (uint64_t i = 1; i < s->gap_count; i++) {
                if (qwtp_seq_lt(rb->side[i].first, lowest)) {
                    lowest = rb->side[i].first;
                }
            }
            rb->readable_seq = lowest;
        }
    } else {
        /* Without gaps everything stored is contiguous and can be read up to the write head. */
        rb->readable_seq = rb->write_head_seq;
    }
    if (qwtp_seq_lt(rb->readable_seq, rb->head_seq)) {
        QWTP_LOG("unexpected: session->recv_buf.readable_seq = %llx, session->recv_buf.head_seq = %llx\n",
                 (unsigned long long)rb->readable_seq, (unsigned long long)rb->head_seq);
    }
    pthread_mutex_unlock(&rb->mutex);

    s->bytes_since_control_single += w;
    if (s->bytes_since_control_single >= ack_threshold(s)) {
        /* An echo of 0 means there is no time to send back. The byte count starts again whether or
           not the call found anything new to acknowledge. */
        qwtp_send_control_single_packet(env, s, now, 0);
        s->bytes_since_control_single = 0;
    }
    quick_loss_check(env, s, now);
}

/* Appends a range the peer reported missing to the resend queue in the send buffer's side array;
   resend_pass consumes it from resend_next. When the array is absent or the queue is full the
   report is dropped. */
void qwtp_queue_reported_loss(struct qwtp_session* s, uint64_t first, uint64_t end)
{
    struct qwtp_data_buf* sb = &s->send_buf;
    if (sb->side == NULL || s->resend_end >= QWTP_DATA_BUF_SIDE_ENTRIES) {
        return;
    }
    /* Clips the report to bytes that are still in the buffer and have been sent. With head_seq
       1000 and send_next_seq 2400, a report of [500, 3000) is queued as [1000, 2400). One that
       ends up empty is discarded. */
    first = qwtp_seq_max(first, sb->head_seq);
    end = qwtp_seq_min(end, s->send_next_seq);
    if (!qwtp_seq_lt(first, end)) {
        return;
    }
    sb->side[s->resend_end].first = first;
    sb->side[s->resend_end].end = end;
    s->resend_end++;
}

/* Handles the established session's packets other than data. The numbered fields change meaning
   with the type: f24 is an echoed time in a control single but the start of the missing range in a
   control loss, so they may be read only after the type is known. */
void qwtp_received_ack_packet(struct qwtp_env* env, struct qwtp_session* s, uint64_t now,
                              const struct qwtp_packet* p)
{
    switch (p->type) {
    case QWTP_CONTROL_SINGLE:
        /* Zero stands for no echo. An echo later than now would wrap the unsigned difference and
           give an enormous round-trip time, so it is ignored. */
        if (p->f24 != 0 && now >= p->f24) {
            qwtp_rtt_update(s, now - p->f24);
        }
        received_control_packet_common(now, s, p);
        break;
    case QWTP_CONTROL_LOSS:
        /* The range is queued only if the shared handling accepts the packet with 0. */
        if (received_control_packet_common(now, s, p) == 0) {
            qwtp_queue_reported_loss(s, p->f24, p->f32);
        }
        break;
    case QWTP_CONTROL_MAIN:
        qwtp_received_control_main(now, s, p);
        break;
    case QWTP_PING:
        qwtp_rtt_update(s, p->f8);
        /* The peer's f16 goes back as the echo. A nonzero echo also makes the reply go out when
           there is nothing new to acknowledge. */
        qwtp_send_control_single_packet(env, s, now, p->f16);
        break;
    default:
        break;
    }
}

/* Sends the periodic report once its deadline has passed. Clearing the deadline leaves it unarmed
   until data arrives again, so each arming yields one report. */
void qwtp_control_main_if_due(struct qwtp_env* env, struct qwtp_session* s, uint64_t now)
{
    if (s->control_main_deadline != 0 && now >= s->control_main_deadline) {
        s->control_main_deadline = 0;
        qwtp_send_control_main_packet(env, s, now);
    }
}

/* Resends queued ranges within the retransmission budget; the credit left. */
static uint64_t resend_pass(struct qwtp_env* env, struct qwtp_session* s, uint64_t now, uint64_t credit)
{
    uint64_t m = s->mss;
    struct qwtp_data_buf* sb = &s->send_buf;
    if (s->resend_next >= s->resend_end) {
        return credit;
    }
    /* Counts what is still worth sending: the part of each queued range that the peer has
       acknowledged meanwhile lies before head_seq and is left out. */
    uint64_t queued = 0;
    for (uint64_t i = s->resend_next; i < s->resend_end; i++) {
        queued += qwtp_seq_ahead(sb->side[i].end, qwtp_seq_max(sb->side[i].first, sb->head_seq));
    }
    /* What the retransmission rate allows for the time since the last resend, within the pacing
       credit. After 2 ms at 7000000 bytes a second that is 14000 bytes. */
    uint64_t budget = min_u64(credit, muldiv(now - s->last_resend_time, s->retransmit_throughput, USEC_PER_SEC));
    /* Waits for a full segment's budget unless a smaller one covers the whole queue. With mss 1400
       and a budget of 600, a queue of 300 bytes goes out and one of 5000 waits. last_resend_time
       is left alone here, so the budget keeps growing with time. */
    if (budget < m && (queued == 0 || budget < queued)) {
        return credit;
    }
    s->last_resend_time = now;
    while (s->resend_next < s->resend_end) {
        struct qwtp_range* r = &sb->side[s->resend_next];
        if (qwtp_seq_lt(r->end, r->first)) {
            QWTP_LOG("Unexpected retransmit data sequence detected\n");
            return credit;
        }
        /* The peer may have acknowledged the front of the range since it was queued, and those
           bytes are no longer in the buffer. */
        if (qwtp_seq_lt(r->first, sb->head_seq)) {
            r->first = sb->head_seq;
        }
        /* Only bytes that were written can go out again. */
        if (qwtp_seq_gt(r->end, sb->readable_seq)) {
            /* The end is never set below first, so a range with nothing left to send becomes empty
               instead of inverted and the loop below skips it. */
            r->end = qwtp_seq_max(r->first, sb->readable_seq);
        }
        while (qwtp_seq_lt(r->first, r->end)) {
            uint64_t length = min_u64(m, r->end - r->first);
            int sent = qwtp_send_data_packet(env, s, r->first, length, QWTP_SEND_DONTWAIT);
            /* The result counts the header, so anything not above the header length carried no
               payload. The range keeps its place in the queue and the next pass goes on from
               r->first. */
            if (sent <= QWTP_HEADER_LEN) {
                return credit;
            }
            uint64_t payload = (uint64_t)sent - QWTP_HEADER_LEN;
            r->first += payload;
            credit -= min_u64(credit, payload);
            s->retransmitted_bytes += payload;
            /* The last datagram may overrun the budget: with 600 left, a full segment of 1400
               still goes out and then the pass stops. Testing before the subtraction keeps budget
               from wrapping. */
            if (budget <= payload) {
                return credit;
            }
            budget -= payload;
        }
        /* Reached once the range has been sent in full or turned out to be empty; an early return
           above leaves it current. */
        s->resend_next++;
    }
    return credit;
}

/* The size the sending ring should have now. The aggressive mode has no congestion window to go by
   in the sender, so it takes the maximum at once. */
uint64_t qwtp_send_ring_need(const struct qwtp_session* s)
{
    if (s->auto_rate_control_mode == QWTP_AGGRESSIVE) {
        return s->send_buf.buf_size_max;
    }
    /* Acknowledged beyond a hole, in flight, and a quarter window more for the application to keep ahead. */
    uint64_t repair = qwtp_seq_ahead(s->window_base, s->send_buf.head_seq);
    uint64_t window = s->adjusted_cwnd;
    /* With 100000 bytes under repair and a window of 1000000, the need is 100000 + 1000000 +
       250000 + 65536 = 1415536 bytes. The constant keeps a small window from leaving the
       application too little room. */
    return repair + window + window / 4 + 65536;
}

/* One sending pass: work out the credit, resend losses, size the ring, send new data, store the
   credit left, ping, and repeat a segment if the session has stalled. now_io is read and written,
   because time passes while sending; clock may be NULL, and then the time stays as given. The
   callers here hold the slot mutex. */
void session_periodic_sender(struct qwtp_env* env, struct qwtp_session* s, uint64_t* now_io, uint64_t (*clock)(void))
{
    uint64_t now = *now_io;
    uint64_t m = s->mss;
    struct qwtp_data_buf* sb = &s->send_buf;
    uint64_t cap = 0;
    int aggressive = s->auto_rate_control_mode == QWTP_AGGRESSIVE;
    uint64_t debt_before = s->pacing_debt;
    /* Also fills cap, the limit applied further down to the credit carried into the next pass. */
    uint64_t credit = qwtp_pacing_credit(now, s, &cap);
    uint64_t start_credit = credit;
    (void)debt_before;

    /* Losses take from the credit before new data does, since a hole holds up the reader at the
       other end while later bytes keep arriving. */
    credit = resend_pass(env, s, now, credit);

    /* The sending ring grows only while the application waits on it, by what the session keeps under repair
       and in flight: sized up front it would take the largest a path could need. Nor does the application
       hold much more than that in it for long, so the pages past it go back while the repair backlog is low. */
    uint64_t need = qwtp_send_ring_need(s);
    qwtp_data_buf_set_hold(sb, need, now);
    /* Grows the ring only when less than about one segment of room is left. With a size of 65536,
       mss 1400 and 64500 bytes held, 65900 reaches the size and the larger ring is reserved. */
    if (need > sb->buf_size && sb->write_head_seq - sb->head_seq + m >= sb->buf_size) {
        qwtp_data_buf_reserve(env->account, s->id, sb, need);
    }

    /* What the resend pass used up. It counts as sent below, so resends alone also update the
       pacing state and the send time. */
    uint64_t sent_bytes = start_credit - credit;
    /* Read once, so the loop has a fixed end even if the application adds data during the pass. */
    uint64_t readable = sb->readable_seq;
    if (qwtp_seq_lt(s->send_next_seq, readable)) {
        /* A single larger burst for the aggressive mode, taken only when more than that much data
           is waiting. With max_rate 50000000 the credit becomes 100000 bytes. Clearing the flag
           keeps it from repeating on the next pass. */
        if (aggressive && s->burst_probe && s->max_rate / 500 < readable - s->send_next_seq) {
            credit = s->max_rate / 500;
            s->burst_probe = 0;
            QWTP_VLOG("burst_probe = %llu bytes\n", (unsigned long long)credit);
        }
        /* The furthest sequence the peer has made room for. It binds both modes, unlike the
           congestion window inside the loop. */
        uint64_t limit = s->peer_ack_seq + s->peer_window;
        /* A whole segment of credit is required even if the last piece is shorter, so tiny credits
           do not turn into tiny datagrams. */
        while (credit >= m && qwtp_seq_lt(s->send_next_seq, readable)) {
            /* The test uses a full segment whatever the piece's length.
               qwtp_session_held_by_credit repeats this condition to tell a wait for credit from a
               wait for acknowledgements, so the two must change together. */
            if (!aggressive && qwtp_seq_gt(s->send_next_seq + m, s->window_base + s->adjusted_cwnd)) {
                break;
            }
            uint64_t length = min_u64(m, readable - s->send_next_seq);
            if (qwtp_seq_gt(s->send_next_seq + length, limit)) {
                QWTP_VLOG("reach limit: send_seq = %llx, send_limit_seq = %llx\n",
                          (unsigned long long)s->send_next_seq, (unsigned long long)limit);
                break;
            }
            int sent = qwtp_send_data_packet(env, s, s->send_next_seq, length, QWTP_SEND_DONTWAIT);
            if (sent <= QWTP_HEADER_LEN) {
                break;
            }
            uint64_t payload = (uint64_t)sent - QWTP_HEADER_LEN;
            /* Advances by what was really sent, which is taken from the result and not from the
               length asked for. */
            s->send_next_seq += payload;
            credit -= min_u64(credit, payload);
            sent_bytes += payload;
        }
    }
    if (credit < start_credit || sent_bytes != 0) {
        /* Unused credit is kept for the next pass. If it exceeds cap together with excess_credit,
           it is cut to cap and the excess is dropped, so an idle stretch cannot build up into a
           large burst. */
        s->carried_credit = credit;
        if (credit + s->excess_credit > cap) {
            s->carried_credit = cap;
            s->excess_credit = 0;
        }
        s->last_send_data_time = now;
    }
    if (sent_bytes != 0 || qwtp_seq_lt(s->send_next_seq, sb->readable_seq)) {
        if (clock != NULL) {
            now = clock();
            *now_io = now;
        }
        /* The aggressive mode restarts the debt with this pass's bytes, while the other modes add
           them to what is already owed. */
        s->pacing_debt = sent_bytes + (aggressive ? 0 : s->pacing_debt);
        /* At most one ping per round-trip time, and only in a pass that sent something or still
           has data waiting. */
        if (now - s->last_ping_time >= s->rtt_usec) {
            qwtp_send_ping_packet(env, s, now);
            s->last_ping_time = now;
        }
    }

    /* Unacknowledged data and no sending for four round-trip times plus 100 ms: acknowledgements
       may have been lost. With an rtt_usec of 50000 this fires after 300000. */
    if (qwtp_seq_lt(sb->head_seq, s->send_next_seq) &&
        now >= s->last_send_data_time + 4 * s->rtt_usec + 100000) {
        /* Picks the last segment already sent or, if that is less, allowed by the peer's window.
           With send_next_seq 10000, mss 1400 and head_seq 9500, the start 8600 is raised to 9500,
           since earlier bytes are gone. */
        uint64_t first = qwtp_seq_min(s->send_next_seq, s->peer_ack_seq + s->peer_window) - m;
        if (qwtp_seq_lt(first, sb->head_seq)) {
            first = sb->head_seq;
        }
        uint64_t length = min_u64(m, qwtp_seq_ahead(sb->readable_seq, first));
        int sent = length != 0 ? qwtp_send_data_packet(env, s, first, length, 0) : -1;
        QWTP_VLOG("send timeout: seq = %llx, port = %d, id = %d, send_buf.head_seq = %llx, send_buf.readable_seq = %llx, "
                  "session->last_send_data_time = %llu, session->rtt_usec = %llu, n = %d\n",
                  (unsigned long long)first, s->port, s->id, (unsigned long long)sb->head_seq,
                  (unsigned long long)sb->readable_seq, (unsigned long long)s->last_send_data_time,
                  (unsigned long long)s->rtt_usec, sent);
        if (sent > QWTP_HEADER_LEN) {
            s->last_send_data_time = now;
            /* The repeat usually ends at or before send_next_seq, which must not move back. It
               moves forward only when the repeat carried bytes not sent before. On failure the
               send time stays as it was, so the next pass tries again. */
            s->send_next_seq = qwtp_seq_max(s->send_next_seq, first + ((uint64_t)sent - QWTP_HEADER_LEN));
        } else {
            QWTP_LOG("qwtp_send_data_packet failed: result = %d, start_seq = %llx, len = %d, send_buf.head_seq = %llx, "
                     "send_buf.readable_seq = %llx\n",
                     sent, (unsigned long long)first, (int)length, (unsigned long long)sb->head_seq,
                     (unsigned long long)sb->readable_seq);
        }
    }
    qwtp_check_shrink_buf(env->account, now, s->id, &s->send_buf);
    qwtp_check_shrink_buf(env->account, now, s->id, &s->recv_buf);
}

/* Advances a requested close by one step on each housekeeping pass. An established session first
   waits for its data to be acknowledged, then sends a FIN and repeats it; a session still in its
   handshake goes straight to QWTP_CLOSING. Only the state changes here, and the teardown is left
   to the caller's later handling. */
void qwtp_session_close_step(struct qwtp_env* env, struct qwtp_session* s, uint64_t now)
{
    if (!s->close_requested) {
        return;
    }
    int expired = now - s->close_start_time >= CLOSE_WAIT_USEC;
    switch (s->state) {
    case QWTP_ESTABLISHED:
        /* One last acknowledgement, so the peer learns what was received before the FIN. The flag
           keeps it from going out on each pass. */
        if (!s->close_flushed) {
            s->close_flushed = 1;
            qwtp_send_control_single_packet(env, s, now, 0);
        }
        /* An empty send buffer means the peer has acknowledged everything written. Once the time
           is up the FIN goes out even with data left over. */
        if (s->send_buf.head_seq == s->send_buf.write_head_seq || expired) {
            qwtp_session_state_update(now, s, QWTP_FIN_WAIT);
            qwtp_send_signal_packet(env, s, QWTP_FIN, s->send_buf.write_head_seq, s->recv_buf.readable_seq, 0);
            s->last_fin_time = now;
        }
        break;
    case QWTP_FIN_WAIT:
        /* The limit still runs from the start of the close, so a session that came here because it
           expired moves on to QWTP_CLOSING at the next step. */
        if (expired) {
            qwtp_session_state_update(now, s, QWTP_CLOSING);
        } else if (now - s->last_fin_time >= USEC_PER_SEC) {
            /* Either the FIN or its answer may have been lost, so it is repeated once a second
               until the state changes. */
            qwtp_send_signal_packet(env, s, QWTP_FIN, s->send_buf.write_head_seq, s->recv_buf.readable_seq, 0);
            s->last_fin_time = now;
        }
        break;
    case QWTP_CLOSE_WAIT:
        if (expired) {
            qwtp_session_state_update(now, s, QWTP_CLOSING);
        }
        break;
    case QWTP_SYN_SENT:
    case QWTP_SYN_RECEIVED:
        qwtp_session_state_update(now, s, QWTP_CLOSING);
        break;
    default:
        break;
    }
}

/* Pings an established peer that has gone quiet and tears the session down once the silence has
   lasted too long. After QWTP_EV_TORN_DOWN the caller must still run finish_teardown to clear the
   table entry and the slot. */
enum qwtp_event qwtp_session_liveness(struct qwtp_env* env, struct qwtp_session* s, uint64_t now)
{
    /* The second test also protects the unsigned subtraction below when the last packet carries a
       time at or after now. */
    if (s->state != QWTP_ESTABLISHED || now <= s->last_peer_time) {
        return QWTP_EV_NONE;
    }
    uint64_t quiet = now - s->last_peer_time;
    if (quiet >= QWTP_PEER_SILENCE_USEC) {
        QWTP_LOG("peer silent: id = %d, usec = %llu\n", s->id, (unsigned long long)quiet);
        s->peer_error = ETIMEDOUT;
        qwtp_session_teardown(env, s, now);
        return QWTP_EV_TORN_DOWN;
    }
    /* last_ping_time is shared with session_periodic_sender, so a ping sent there also postpones
       this one. */
    if (quiet >= QWTP_PEER_QUIET_USEC && now - s->last_ping_time >= QWTP_PEER_QUIET_USEC) {
        qwtp_send_ping_packet(env, s, now);
        s->last_ping_time = now;
    }
    return QWTP_EV_NONE;
}

/* ---- The instance thread ---- */

#include <errno.h>
#include <linux/errqueue.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include "foundation/cutil/luzo_murmur3.h"
#include "foundation/cutil/luzo_rand.h"
#include "transport/qwtp/src/qwtp_instance.h"

/* The least time between looks at the connect list. The same pass reads the socket's refusals. */
#define CONNECT_PASS_USEC 10000
/* Refusals read from the socket's error queue in one pass at most. */
#define REFUSALS_PER_PASS 64
#define HOUSEKEEPING_USEC 1000
/* Between housekeeping passes a session whose credit held data back sends on at this tick: a pass
   may send at most its burst cap, so one pass a millisecond would bound a session far below a
   gigabit link. */
#define PACING_TICK_USEC 200
/* Above this receive rate in either direction, a session with buffered data keeps the thread at
   its shortest wait. */
#define FAST_SESSION_BYTES_PER_SEC 16384

static int set_recv_timeout_ms(int sock, int ms)
{
    /* Splits the milliseconds for timeval: 1500 becomes 1 second and 500000 microseconds. */
    struct timeval tv = {ms / 1000, (ms % 1000) * 1000};
    if (setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv)) != 0) {
        QWTP_LOG("setsockopt failed: errno = %d\n", errno);
        return -1;
    }
    return 0;
}

/* Gives the home index of a key. It is where probing starts in the hash table, and also where the
   search for a free session slot begins. */
static uint32_t key_hash(const struct qwtp_conn_key* key)
{
    uint32_t h = 0;
    Luzo_generate_hash_Murmur3_32(key->bytes, QWTP_CONN_KEY_LEN, 0x12345678u, &h);
    return h % QWTP_SLOTS;
}

/* Open addressing with linear probing, returning the session slot number or -1. An empty bucket
   ends the search, which is correct only because removal closes the holes it makes. */
int qwtp_hash_table_search(struct qwtp_instance* inst, const struct qwtp_conn_key* key)
{
    uint32_t i = key_hash(key);
    for (int n = 0; n < QWTP_SLOTS; n++, i = (i + 1) % QWTP_SLOTS) {
        const struct qwtp_bucket* b = &inst->buckets[i];
        if (b->probes == 0) {
            return -1;
        }
        if (memcmp(b->key.bytes, key->bytes, QWTP_CONN_KEY_LEN) == 0) {
            return b->slot;
        }
    }
    return -1;
}

/* Puts the key in the first empty bucket from its home on. Returns -1 if the key is already
   present or no bucket is free. */
int qwtp_hash_table_add(struct qwtp_instance* inst, const struct qwtp_conn_key* key, int slot)
{
    uint32_t i = key_hash(key);
    for (uint32_t n = 0; n < QWTP_SLOTS; n++, i = (i + 1) % QWTP_SLOTS) {
        struct qwtp_bucket* b = &inst->buckets[i];
        if (b->probes == 0) {
            /* Stores the distance from home plus one, so 0 can mean empty. With home 5 and buckets
               5 and 6 taken, the entry lands in 7 with probes 3. Removal relies on this number. */
            b->probes = n + 1;
            b->slot = slot;
            b->key = *key;
            return 0;
        }
        if (memcmp(b->key.bytes, key->bytes, QWTP_CONN_KEY_LEN) == 0) {
            return -1;
        }
    }
    return -1;
}

/* Clears the bucket and then moves later entries of the run back into the hole. Leaving the hole
   as it is would end a search early and hide the entries behind it. */
int qwtp_hash_table_remove(struct qwtp_instance* inst, const struct qwtp_conn_key* key)
{
    uint32_t i = key_hash(key);
    int found = -1;
    for (int n = 0; n < QWTP_SLOTS; n++, i = (i + 1) % QWTP_SLOTS) {
        if (inst->buckets[i].probes == 0) {
            break;
        }
        if (memcmp(inst->buckets[i].key.bytes, key->bytes, QWTP_CONN_KEY_LEN) == 0) {
            found = (int)i;
            break;
        }
    }
    if (found < 0) {
        return -1;
    }
    uint32_t hole = (uint32_t)found;
    memset(&inst->buckets[hole], 0, sizeof(inst->buckets[hole]));
    /* Ends at the first empty bucket. In a full table the walk comes round to the hole itself,
       which has just been cleared, so it still ends. */
    for (uint32_t j = (hole + 1) % QWTP_SLOTS; inst->buckets[j].probes != 0; j = (j + 1) % QWTP_SLOTS) {
        /* Adding QWTP_SLOTS before the subtraction gives the right distance when the run wraps
           past the end of the table. */
        uint32_t distance = (j + QWTP_SLOTS - hole) % QWTP_SLOTS;
        /* An entry moves only if that does not put it before its home. With the hole at 5, an
           entry in 7 with probes 3 has home 5 and moves, ending with probes 1; one with probes 2
           has home 6 and must stay. */
        if (inst->buckets[j].probes > distance) {
            inst->buckets[hole] = inst->buckets[j];
            inst->buckets[hole].probes -= distance;
            memset(&inst->buckets[j], 0, sizeof(inst->buckets[j]));
            /* The place just vacated is the new hole, and the walk goes on from there. */
            hole = j;
        }
    }
    return 0;
}

/* Rebuilds the key under which the session is looked up. The peer's address takes part only on a
   bound instance, the same rule dispatch and take_refusals use; with a different rule the session
   could not be found. */
struct qwtp_conn_key qwtp_session_key(const struct qwtp_instance* inst, const struct qwtp_session* s)
{
    return qwtp_conn_key_make(inst->bound ? s->peer.addr : NULL, s->port, s->id, s->peer.udp_port);
}

static uint64_t random_iss(void)
{
    unsigned int hi = 0, lo = 0;
    _rand_s(&hi);
    _rand_s(&lo);
    /* Clears the top bit, so a session starts in the lower half of the 64-bit range and has at
       least 2^63 bytes to go before its sequence numbers wrap. */
    return (((uint64_t)hi << 32) | lo) & 0x7FFFFFFFFFFFFFFFULL;
}

static void options_to_session(const struct qwtp_sock_options* o, struct qwtp_session_options* so)
{
    so->congctrl_mode = o->congctrl;
    so->mss = (uint16_t)o->mss;
    so->pace_control = o->pace;
    /* A socket's buffer size is a ceiling: a session's ring holds no more than a fast long path keeps in flight and
       under repair, so a process with a session in each direction stays bounded like one over TCP. */
    so->send_buf_max = o->sndbuf < QWTP_SESSION_BUF_BOUND ? o->sndbuf : QWTP_SESSION_BUF_BOUND;
    so->recv_buf_max = o->rcvbuf < QWTP_SESSION_BUF_BOUND ? o->rcvbuf : QWTP_SESSION_BUF_BOUND;
    so->max_rate = o->max_rate;
}

/* A free slot for a new session, from the key's home index on; -1 when all are taken. */
static int take_session_slot(struct qwtp_instance* inst, const struct qwtp_conn_key* key)
{
    uint32_t start = key_hash(key);
    for (uint32_t n = 0; n < QWTP_SLOTS; n++) {
        uint32_t i = (start + n) % QWTP_SLOTS;
        if (!inst->sessions[i].in_use) {
            /* The slot is claimed at once, so a caller whose later setup fails has to clear in_use
               again. */
            inst->sessions[i].in_use = 1;
            inst->sessions[i].held = 0;
            return (int)i;
        }
    }
    return -1;
}

/* After a tear-down: out of the table, and the slot free unless someone still refers to it. */
static void finish_teardown(struct qwtp_instance* inst, struct qwtp_session_slot* slot)
{
    struct qwtp_conn_key key = qwtp_session_key(inst, &slot->s);
    /* Removes the entry only if it leads to this very slot, so a different session registered
       under the same key keeps its entry. */
    if (qwtp_hash_table_search(inst, &key) == (int)(slot - inst->sessions) &&
        qwtp_hash_table_remove(inst, &key) != 0) {
        QWTP_LOG("qwtp_hash_table_remove failed\n");
    }
    /* held means a connect entry, a backlog or a socket may still point at the slot. It then stays
       in use, so the slot is not given to a new session under the holder. */
    if (!slot->held) {
        slot->in_use = 0;
    }
}

/* The connect entry still waiting for slot's session, or NULL; the caller holds connect_lock. */
static struct qwtp_connect_entry* connecting_entry_of(struct qwtp_instance* inst,
                                                      const struct qwtp_session_slot* slot)
{
    for (int i = 0; i < QWTP_CONNECT_MAX; i++) {
        struct qwtp_connect_entry* c = &inst->connect[i];
        /* Both tests are needed: an entry keeps its session pointer after leaving the connecting
           state, and only a waiting one may be matched. */
        if (c->state == QWTP_CONNECT_CONNECTING && c->session == slot) {
            return c;
        }
    }
    return NULL;
}

/* Hands an established session to its connect entry or a backlog; 0 or -1. */
static int place_established(struct qwtp_instance* inst, struct qwtp_session_slot* slot)
{
    struct qwtp_session* s = &slot->s;
    /* The client side reports to the connect entry that started the session, while the server side
       goes to the backlog of the listener on its port. */
    if (s->is_client) {
        pthread_mutex_lock(&inst->connect_lock);
        struct qwtp_connect_entry* c = connecting_entry_of(inst, slot);
        if (c != NULL) {
            /* Changed under connect_lock, so an application giving up on the connect sees the
               entry either still waiting or already established. */
            c->state = QWTP_CONNECT_ESTABLISHED;
            pthread_mutex_unlock(&inst->connect_lock);
            qwtp_instance_placed();
            return 0;
        }
        pthread_mutex_unlock(&inst->connect_lock);
        QWTP_LOG("unexpected\n");
        return -1;
    }
    for (int i = 0; i < QWTP_LISTEN_MAX; i++) {
        struct qwtp_listen_entry* l = &inst->listen[i];
        /* A first look without the lock to find the listener by port. in_use is tested again under
           the lock below before a backlog place is taken. */
        if (!l->in_use || l->port != s->port) {
            continue;
        }
        pthread_mutex_lock(&l->mutex);
        /* The listening socket may have closed the entry since the check above. */
        for (int k = 0; l->in_use && k < l->backlog_limit; k++) {
            if (l->backlog[k] == NULL) {
                l->backlog[k] = slot;
                /* Set before the lock is released, so the slot is already marked as referred to
                   when another thread can take it from the backlog. */
                slot->held = 1;
                pthread_mutex_unlock(&l->mutex);
                qwtp_instance_placed();
                return 0;
            }
        }
        pthread_mutex_unlock(&l->mutex);
        QWTP_LOG("reach listen backlog limit = %d\n", l->backlog_limit);
        /* The search stops at the first listener on this port even when its backlog is full. The
           caller then tears the session down. */
        return -1;
    }
    QWTP_LOG("unexpected\n");
    return -1;
}

/*
 * Makes room for a new SYN by dropping the oldest half-open connection, without a reset (its
 * source address may be forged). A real peer completes its handshake within a round trip, so
 * under a flood it is the forged ones, which never complete, that are dropped. 0 or -1.
 */
static int evict_oldest_half_open(struct qwtp_instance* inst)
{
    int oldest = -1;
    for (int i = 0; i < QWTP_SLOTS; i++) {
        const struct qwtp_session_slot* slot = &inst->sessions[i];
        /* Picks the smallest syn_arrival_time among the half-open sessions. If there is none the
           result is -1 and dispatch ignores the new SYN. */
        if (slot->in_use && slot->s.state == QWTP_SYN_RECEIVED &&
            (oldest < 0 || slot->s.syn_arrival_time < inst->sessions[oldest].s.syn_arrival_time)) {
            oldest = i;
        }
    }
    if (oldest < 0) {
        return -1;
    }
    struct qwtp_session_slot* slot = &inst->sessions[oldest];
    pthread_mutex_lock(&slot->mutex);
    QWTP_VLOG("half-open limit = %d: dropped id = %d\n", QWTP_HALF_OPEN_MAX, slot->s.id);
    /* The session is closed and torn down under its mutex, and finish_teardown comes last because
       it needs the session's port, id and peer to build the key. */
    qwtp_session_state_update(inst->now, &slot->s, QWTP_CLOSING);
    qwtp_session_teardown(&inst->env, &slot->s, inst->now);
    finish_teardown(inst, slot);
    pthread_mutex_unlock(&slot->mutex);
    /* Keeps the count in step for further SYNs in the same batch, until housekeeping counts
       afresh. */
    inst->half_open--;
    return 0;
}

/* Takes over a mode change asked for through pending_mode, where -1 means none. The rate control
   state is reset only if the mode really differs, so asking for the current mode does not throw
   away what has been learnt. Called with the slot mutex held, between packets or passes. */
static void adopt_pending_mode(struct qwtp_session* s)
{
    int32_t pending = s->pending_mode;
    if (pending != -1) {
        if (pending != s->auto_rate_control_mode) {
            s->auto_rate_control_mode = pending;
            reset_auto_rate_control(s);
            QWTP_VLOG("session->auto_rate_control_mode = %d\n", pending);
        }
        s->pending_mode = -1;
    }
}

/* A batch's worth of queued datagrams goes out once the session's lock is let go: the system call (on
   loopback it delivers to the peer's socket too) would keep the session's application threads waiting
   for the lock. */
static void flush_full_batch(struct qwtp_instance* inst)
{
    if (inst->tx_batch.count >= QWTP_BATCH) {
        qwtp_instance_flush(inst);
    }
}

/* Takes one datagram from decoding to its effect: finds the session by key, or creates one for a
   SYN to a listened port, runs it through qwtp_session_receive under the slot mutex, and acts on
   the event returned. local may be NULL when the arrival address is unknown. Datagrams that do not
   decode are dropped silently. */
static void dispatch(struct qwtp_instance* inst, const struct qwtp_peer* from, const struct qwtp_peer* local,
                     const uint8_t* datagram, size_t length)
{
    struct qwtp_packet p;
    if (qwtp_decode_datagram(datagram, length, &p) != 0) {
        return;
    }
    struct qwtp_conn_key key = qwtp_conn_key_make(inst->bound ? from->addr : NULL, p.port, p.id, from->udp_port);
    int index = qwtp_hash_table_search(inst, &key);
    if (index < 0) {
        /* The listener's options are copied under the lock qwtp_listen and a close write them
           under: a listener being set up or closed is seen whole or not at all. */
        struct qwtp_sock_options options;
        memset(&options, 0, sizeof(options));
        int listening = 0;
        if (p.type == QWTP_SYN) {
            pthread_mutex_lock(&inst->listen_lock);
            for (int i = 0; i < QWTP_LISTEN_MAX; i++) {
                if (inst->listen[i].in_use && inst->listen[i].port == p.port) {
                    options = inst->listen[i].options;
                    listening = 1;
                    break;
                }
            }
            pthread_mutex_unlock(&inst->listen_lock);
        }
        if (!listening) {
            QWTP_VLOG("session not found: addr = %x, port = %d, id = %d, type = %x\n",
                      (unsigned)((from->addr[0] << 24) | (from->addr[1] << 16) | (from->addr[2] << 8) | from->addr[3]),
                      p.port, p.id, p.type);
            return;
        }
        /* Checked before a slot is taken, so half-open connections cannot use up the slots needed
           by established ones. */
        if (inst->half_open >= QWTP_HALF_OPEN_MAX && evict_oldest_half_open(inst) != 0) {
            return;
        }
        index = take_session_slot(inst, &key);
        if (index < 0) {
            QWTP_LOG("new_qwtp_session failed\n");
            return;
        }
        struct qwtp_session_options so;
        options_to_session(&options, &so);
        /* The session is set up completely before its key enters the table, so a lookup cannot
           lead to a half-initialised one. */
        qwtp_session_init(&inst->sessions[index].s, &so, p.port, p.id, from, 0, random_iss(), QWTP_SYN_RECEIVED);
        if (qwtp_hash_table_add(inst, &key, index) != 0) {
            inst->sessions[index].in_use = 0;
            QWTP_LOG("new_qwtp_session failed\n");
            return;
        }
        inst->half_open++;
    }
    struct qwtp_session_slot* slot = &inst->sessions[index];
    struct qwtp_session* s = &slot->s;
    pthread_mutex_lock(&slot->mutex);
    /* Done first, so this packet is already handled under the new mode. */
    adopt_pending_mode(s);
    enum qwtp_event ev = qwtp_session_receive(&inst->env, s, inst->now, from, &p, local);
    switch (ev) {
    case QWTP_EV_ESTABLISHED: {
        /* Placed without the slot lock, which an accept takes inside the listener's lock. A connect
         * that gives up meanwhile leaves no entry to place it in, and it is torn down below. */
        pthread_mutex_unlock(&slot->mutex);
        int placed = place_established(inst, slot);
        pthread_mutex_lock(&slot->mutex);
        if (placed != 0) {
            QWTP_LOG("established_qwtp_session failed\n");
            /* No connect entry or backlog took the session, so no application could ever use it.
               The lock is held again here, as the teardown needs. */
            qwtp_session_teardown(&inst->env, s, inst->now);
            finish_teardown(inst, slot);
        }
        break;
    }
    case QWTP_EV_TORN_DOWN:
        finish_teardown(inst, slot);
        break;
    case QWTP_EV_DATA_PLANE:
        if (p.type == QWTP_DATA) {
            /* Received data may make the periodic report due, so the deadline is checked straight
               away instead of at the next housekeeping pass. */
            qwtp_received_data_packet(&inst->env, s, inst->now, &p);
            qwtp_control_main_if_due(&inst->env, s, inst->now);
        } else {
            qwtp_received_ack_packet(&inst->env, s, inst->now, &p);
            /* An acknowledgement can open the window or queue a resend, so a sending pass follows
               at once. It may also move inst->now forward. */
            session_periodic_sender(&inst->env, s, &inst->now, qwtp_get_usec_time);
        }
        break;
    default:
        if (s->state == QWTP_ESTABLISHED) {
            session_periodic_sender(&inst->env, s, &inst->now, qwtp_get_usec_time);
        }
        break;
    }
    /* wake_due keeps a slot from being listed twice in a batch. The bound matters because one
       received message can be split into several datagrams; a waiter that finds no place goes on
       at the end of its own pause. */
    if (slot->waiters != 0 && !slot->wake_due && inst->wake_count < QWTP_BATCH) {
        slot->wake_due = 1;
        inst->wake_slots[inst->wake_count++] = index;
    }
    pthread_mutex_unlock(&slot->mutex);
    flush_full_batch(inst);
}

/* Once a batch: a waiting send or receive looks again now rather than at the end of its pause. */
static void wake_waiters(struct qwtp_instance* inst)
{
    for (int i = 0; i < inst->wake_count; i++) {
        struct qwtp_session_slot* slot = &inst->sessions[inst->wake_slots[i]];
        pthread_mutex_lock(&slot->mutex);
        /* Cleared under the same mutex dispatch sets it under, so a later packet can list the slot
           again. */
        slot->wake_due = 0;
        pthread_cond_broadcast(&slot->changed);
        pthread_mutex_unlock(&slot->mutex);
    }
    inst->wake_count = 0;
}

/*
 * Sessions for new connect entries. Under the connect-list lock so that an application giving up
 * on an entry never races the session's creation; a fresh slot is not yet visible to anyone, so
 * its own mutex is not needed (the lock order elsewhere is session, then connect list).
 */
static void connect_pass(struct qwtp_instance* inst)
{
    pthread_mutex_lock(&inst->connect_lock);
    for (int i = 0; i < QWTP_CONNECT_MAX; i++) {
        struct qwtp_connect_entry* c = &inst->connect[i];
        /* An entry without a session has not been served yet. One whose setup failed below stays
           that way and is tried again on the next pass. */
        if (c->state != QWTP_CONNECT_CONNECTING || c->session != NULL) {
            continue;
        }
        struct qwtp_conn_key key = qwtp_conn_key_make(NULL, c->port, c->id, inst->udp_port);
        int index = take_session_slot(inst, &key);
        if (index < 0) {
            QWTP_LOG("new_qwtp_session failed\n");
            continue;
        }
        struct qwtp_session_slot* slot = &inst->sessions[index];
        struct qwtp_session_options so;
        options_to_session(&c->options, &so);
        struct qwtp_peer peer = c->peer;
        /* The peer is taken to listen on the same UDP port as this instance, which matches the
           port used in the key above. */
        peer.udp_port = inst->udp_port;
        qwtp_session_init(&slot->s, &so, c->port, c->id, &peer, 1, random_iss(), QWTP_SYN_SENT);
        /* The connect entry refers to the slot from here on, so a teardown must not free it. The
           failure branch below undoes this. */
        slot->held = 1;
        if (qwtp_hash_table_add(inst, &key, index) != 0) {
            slot->held = 0;
            slot->in_use = 0;
            QWTP_LOG("new_qwtp_session failed\n");
            continue;
        }
        /* The SYN goes out once the key is in the table, so the answer finds its session. */
        qwtp_session_send_syn(&inst->env, &slot->s, inst->now);
        c->session = slot;
    }
    pthread_mutex_unlock(&inst->connect_lock);
}

/* Tells whether only the pacing credit holds a session back, in which case another pass soon is
   worthwhile. A session stopped by its congestion window gives 0, because the acknowledgement that
   opens the window starts a sending pass itself. */
int qwtp_session_held_by_credit(const struct qwtp_session* s)
{
    if (s->resend_next < s->resend_end) {
        return 1;
    }
    if (!qwtp_seq_lt(s->send_next_seq, s->send_buf.readable_seq)) {
        return 0;
    }
    /* With send_next_seq 10000, mss 1400 and window_base 2000, a window of 9000 ends at 11000 and
       the next segment does not fit, giving 0; a window of 10000 ends at 12000 and gives 1. */
    return s->auto_rate_control_mode == QWTP_AGGRESSIVE ||
           !qwtp_seq_gt(s->send_next_seq + s->mss, s->window_base + s->adjusted_cwnd);
}

/* Lists the session for pacing_pass. When the list is full the session is left to the housekeeping
   passes, which still send for it once a millisecond. */
static void note_pacing(struct qwtp_instance* inst, int index, const struct qwtp_session* s)
{
    if (inst->pacing_count < QWTP_PACING_MAX && s->state == QWTP_ESTABLISHED && qwtp_session_held_by_credit(s)) {
        inst->pacing_slots[inst->pacing_count++] = index;
    }
}

/* The sending passes of the sessions the last passes left with data held back by their credit. */
static void pacing_pass(struct qwtp_instance* inst)
{
    int kept = 0;
    for (int i = 0; i < inst->pacing_count; i++) {
        int index = inst->pacing_slots[i];
        struct qwtp_session_slot* slot = &inst->sessions[index];
        pthread_mutex_lock(&slot->mutex);
        /* Checked again under the lock, since the session may have ended, or the slot changed
           hands, after its index was listed. */
        if (slot->in_use && slot->s.state == QWTP_ESTABLISHED) {
            session_periodic_sender(&inst->env, &slot->s, &inst->now, qwtp_get_usec_time);
            if (qwtp_session_held_by_credit(&slot->s)) {
                /* Keeps the sessions that are still held back, compacting the list in place. The
                   others leave it until housekeeping lists them again. */
                inst->pacing_slots[kept++] = index;
            }
        }
        pthread_mutex_unlock(&slot->mutex);
        flush_full_batch(inst);
    }
    inst->pacing_count = kept;
}


/* Visits the slots in use to advance closes, check for silent peers, send, and run the timers of
   handshakes and closes. It also rebuilds the pacing list and the half-open count, and picks the
   wait for the receive loop from how busy the sessions are. */
static void housekeeping(struct qwtp_instance* inst)
{
    int busy = 0;
    int fast = 0;
    int half_open = 0;
    /* The list is rebuilt from scratch below, so sessions that ended or caught up drop out of it. */
    inst->pacing_count = 0;
    for (int i = 0; i < QWTP_SLOTS; i++) {
        struct qwtp_session_slot* slot = &inst->sessions[i];
        if (!slot->in_use) {
            continue;
        }
        struct qwtp_session* s = &slot->s;
        pthread_mutex_lock(&slot->mutex);
        if (s->state != QWTP_CLOSED) {
            /* Comes before the switch, which then acts on the state the close step may just have
               set. */
            qwtp_session_close_step(&inst->env, s, inst->now);
        }
        switch (s->state) {
        case QWTP_CLOSED:
            /* Torn down; the slot waits for its socket's close. */
            break;
        case QWTP_ESTABLISHED:
            if (qwtp_session_liveness(&inst->env, s, inst->now) == QWTP_EV_TORN_DOWN) {
                finish_teardown(inst, slot);
                break;
            }
            adopt_pending_mode(s);
            session_periodic_sender(&inst->env, s, &inst->now, qwtp_get_usec_time);
            qwtp_control_main_if_due(&inst->env, s, inst->now);
            note_pacing(inst, i, s);
            /* Bytes in either buffer mean unfinished work: data not yet acknowledged on one side,
               or not yet taken by the application on the other. */
            if (s->send_buf.head_seq != s->send_buf.write_head_seq ||
                s->recv_buf.head_seq != s->recv_buf.write_head_seq) {
                busy++;
                if (s->peer_recv_throughput > FAST_SESSION_BYTES_PER_SEC ||
                    s->own_recv_throughput > FAST_SESSION_BYTES_PER_SEC) {
                    fast++;
                }
            }
            break;
        default:
            busy++;
            if (qwtp_session_housekeeping(&inst->env, s, inst->now) == QWTP_EV_TORN_DOWN) {
                finish_teardown(inst, slot);
            }
            break;
        }
        /* Counts the state as it is after this pass, so sessions that completed or ended their
           handshake no longer take up the half-open limit. */
        half_open += s->state == QWTP_SYN_RECEIVED;
        pthread_mutex_unlock(&slot->mutex);
        flush_full_batch(inst);
    }
    inst->half_open = half_open;
    /* With nothing going on the level is 2 and the wait 100 ms; with unfinished work it is 1 and
       10 ms; with at least one fast session among the busy ones it is 0 and 1 ms. */
    int level = busy == 0 ? 2 : (fast != 0 ? 0 : 1);
    /* The system call is made only on a change, not on each pass. */
    if (level != inst->rcv_level) {
        static const int MS[3] = {1, 10, 100};
        set_recv_timeout_ms(inst->sock, MS[level]);
        __atomic_store_n(&inst->rcv_level, level, __ATOMIC_RELAXED);
        /* Collects the levels used so far as bits: having been at 2 and at 0 gives 4 | 1 = 5. */
        __atomic_or_fetch(&inst->rcv_levels_set, 1u << level, __ATOMIC_RELAXED);
    }
}

static void peer_from_sockaddr(const struct sockaddr_storage* ss, struct qwtp_peer* peer)
{
    /* An IPv4 address fills only the first 4 bytes, so the rest must be zero for two records of
       the same peer to be equal. Addresses stay in network order, while the port is turned into
       host order. */
    memset(peer, 0, sizeof(*peer));
    if (ss->ss_family == AF_INET6) {
        const struct sockaddr_in6* a = (const struct sockaddr_in6*)ss;
        memcpy(peer->addr, &a->sin6_addr, 16);
        peer->udp_port = ntohs(a->sin6_port);
        peer->v6 = 1;
    } else {
        const struct sockaddr_in* a = (const struct sockaddr_in*)ss;
        memcpy(peer->addr, &a->sin_addr, 4);
        peer->udp_port = ntohs(a->sin_port);
    }
}

/* Finds the address the datagram was sent to, from the packet information session_thread switches
   on. Returns 0 with local zeroed if the kernel gave none; the port is not filled in. */
static int local_from_control(struct msghdr* msg, struct qwtp_peer* local)
{
    memset(local, 0, sizeof(*local));
    for (struct cmsghdr* c = CMSG_FIRSTHDR(msg); c != NULL; c = CMSG_NXTHDR(msg, c)) {
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
            struct in_pktinfo info;
            /* Copied out rather than read through a cast pointer, because control data need not be
               aligned for the structure. */
            memcpy(&info, CMSG_DATA(c), sizeof(info));
            memcpy(local->addr, &info.ipi_addr, 4);
            return 1;
        }
        if (c->cmsg_level == IPPROTO_IPV6 && c->cmsg_type == IPV6_PKTINFO) {
            struct in6_pktinfo info;
            memcpy(&info, CMSG_DATA(c), sizeof(info));
            memcpy(local->addr, &info.ipi6_addr, 16);
            local->v6 = 1;
            return 1;
        }
    }
    return 0;
}

/* A connecting client's entry learns that its session's peer refused, so the connect fails at once. */
static void fail_connect_entry(struct qwtp_instance* inst, struct qwtp_session_slot* slot, int error)
{
    pthread_mutex_lock(&inst->connect_lock);
    struct qwtp_connect_entry* c = connecting_entry_of(inst, slot);
    if (c != NULL) {
        /* The entry stays in the connecting state and only its error is set. The caller holds the
           slot mutex, and taking connect_lock after it follows the lock order given at
           connect_pass. */
        c->error = error;
    }
    pthread_mutex_unlock(&inst->connect_lock);
}

/*
 * The ICMP errors the kernel queued for this socket. A port-unreachable message names the peer
 * (the datagram's destination) and quotes the start of the datagram; a quote of a datagram a
 * session sent ends that session: no process serves that port any more.
 */
static void take_refusals(struct qwtp_instance* inst)
{
    for (int n = 0; n < REFUSALS_PER_PASS; n++) {
        struct sockaddr_storage to;
        uint8_t quote[64];
        uint8_t control[512];
        struct iovec iov = {quote, sizeof(quote)};
        struct msghdr msg;
        memset(&msg, 0, sizeof(msg));
        msg.msg_name = &to;
        msg.msg_namelen = sizeof(to);
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof(control);
        /* Reads the error queue without waiting and fails once it is empty, which ends the pass. */
        ssize_t length = recvmsg(inst->sock, &msg, MSG_ERRQUEUE | MSG_DONTWAIT);
        if (length < 0) {
            return;
        }
        struct sock_extended_err ee;
        int found = 0;
        for (struct cmsghdr* c = CMSG_FIRSTHDR(&msg); c != NULL; c = CMSG_NXTHDR(&msg, c)) {
            if ((c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_RECVERR) ||
                (c->cmsg_level == IPPROTO_IPV6 && c->cmsg_type == IPV6_RECVERR)) {
                memcpy(&ee, CMSG_DATA(c), sizeof(ee));
                found = 1;
            }
        }
        /* Passes over errors other than a refusal reported by ICMP, such as those raised on this
           machine itself, and messages without a usable destination address. */
        if (!found || ee.ee_errno != ECONNREFUSED ||
            (ee.ee_origin != SO_EE_ORIGIN_ICMP && ee.ee_origin != SO_EE_ORIGIN_ICMP6) ||
            msg.msg_namelen < sizeof(struct sockaddr_in)) {
            continue;
        }
        size_t quoted = (size_t)length < sizeof(quote) ? (size_t)length : sizeof(quote);
        /* The connection is identified by fields inside the header, so a shorter quote cannot be
           matched. */
        if (quoted < QWTP_HEADER_LEN) {
            continue;
        }
        struct qwtp_peer peer;
        peer_from_sockaddr(&to, &peer);
        /* Port and id are little-endian at bytes 4 to 7: the bytes 0x39 0x30 give 0x3039, which is
           12345. */
        uint16_t port = (uint16_t)(quote[4] | (quote[5] << 8));
        uint16_t id = (uint16_t)(quote[6] | (quote[7] << 8));
        struct qwtp_conn_key key = qwtp_conn_key_make(inst->bound ? peer.addr : NULL, port, id, peer.udp_port);
        int index = qwtp_hash_table_search(inst, &key);
        if (index < 0) {
            continue;
        }
        struct qwtp_session_slot* slot = &inst->sessions[index];
        pthread_mutex_lock(&slot->mutex);
        /* The key leaves out the address on an unbound instance, so the session found may belong
           to another peer. It is ended only if the refusal came from its own peer and
           qwtp_session_refused accepts the quote. */
        if (qwtp_session_from_peer(&slot->s, &peer) &&
            qwtp_session_refused(&inst->env, &slot->s, inst->now, quote, quoted) == QWTP_EV_TORN_DOWN) {
            if (slot->s.is_client) {
                /* Done before finish_teardown, while the slot still stands for this session. */
                fail_connect_entry(inst, slot, ECONNREFUSED);
            }
            finish_teardown(inst, slot);
        }
        pthread_mutex_unlock(&slot->mutex);
    }
}

/* How long the receive loop may sleep: the level's time, cut to what remains of the pacing tick
   when sessions wait for credit. Level 1 with pacing gives 50 when 150 have passed since the last
   pass, and 0 from 200 on. A level out of range counts as 0. */
uint64_t qwtp_instance_wait_usec(int level, int pacing, uint64_t since_pacing)
{
    static const uint64_t LEVEL_USEC[3] = {1000, 10000, 100000};
    uint64_t wait = LEVEL_USEC[level >= 0 && level <= 2 ? level : 0];
    if (pacing) {
        uint64_t left = since_pacing >= PACING_TICK_USEC ? 0 : PACING_TICK_USEC - since_pacing;
        wait = left < wait ? left : wait;
    }
    return wait;
}

/* Sleeps until a datagram arrives, another thread posts work, or the time runs out. Returns 1 only
   for posted work, which tells the loop to run its passes at once. */
int qwtp_instance_wait(struct qwtp_instance* inst)
{
    uint64_t wait = qwtp_instance_wait_usec(inst->rcv_level, inst->pacing_count != 0, inst->now - inst->last_pacing);
    if (wait == 0) {
        return 0;
    }
    /* Announced before posted is read, both in sequentially consistent order. A thread that raises
       posted and then looks at waiting is therefore either noticed here or sees that it has to
       signal wake_fd, so its post cannot fall between the two. */
    __atomic_store_n(&inst->waiting, 1, __ATOMIC_SEQ_CST);
    uint64_t posted = __atomic_load_n(&inst->posted, __ATOMIC_SEQ_CST);
    int woken = posted != inst->posted_seen;
    if (!woken) {
        /* ppoll takes nanoseconds, which lets the wait follow a tick of 200 microseconds; poll's
           milliseconds would be too coarse. */
        struct timespec t = {(time_t)(wait / 1000000), (long)(wait % 1000000) * 1000};
        struct pollfd p[2] = {{inst->sock, POLLIN, 0}, {inst->wake_fd, POLLIN, 0}};
        if (ppoll(p, 2, &t, NULL) > 0 && (p[1].revents & POLLIN) != 0) {
            uint64_t count;
            /* Drained so that this signal does not end the next wait as well. */
            ssize_t ignored = read(inst->wake_fd, &count, sizeof(count));
            (void)ignored;
            woken = 1;
        }
    }
    __atomic_store_n(&inst->waiting, 0, __ATOMIC_SEQ_CST);
    inst->posted_seen = __atomic_load_n(&inst->posted, __ATOMIC_SEQ_CST);
    return woken;
}

/* The body of the instance thread. Each round runs the passes that are due, flushes queued sends,
   takes a batch of datagrams, dispatches them and wakes the waiting application threads. Socket
   options that fail are only logged, and the thread runs on without them. */
int session_thread(struct qwtp_instance* inst)
{
    /* The waits are timers of their own; a coarse slack would stretch every pacing tick. */
    prctl(PR_SET_TIMERSLACK, 10000UL);
    set_recv_timeout_ms(inst->sock, 1);
    int on = 1;
    int rc = inst->v6 ? setsockopt(inst->sock, IPPROTO_IPV6, IPV6_RECVPKTINFO, &on, sizeof(on))
                      : setsockopt(inst->sock, IPPROTO_IP, IP_PKTINFO, &on, sizeof(on));
    if (rc != 0) {
        QWTP_LOG("setsockopt failed: errno = %d\n", errno);
    }
    /* ICMP errors to the error queue, where a refusal says which connection's peer is gone. */
    rc = inst->v6 ? setsockopt(inst->sock, IPPROTO_IPV6, IPV6_RECVERR, &on, sizeof(on))
                  : setsockopt(inst->sock, IPPROTO_IP, IP_RECVERR, &on, sizeof(on));
    if (rc != 0) {
        QWTP_LOG("setsockopt failed: errno = %d\n", errno);
    }
    /* Runs of datagrams a peer's segmented send made come over in one message, split here. */
    if (qwtp_rx_enable_offload(inst->sock) != 0) {
        QWTP_VLOG("receive offload refused: errno = %d\n", errno);
    }
    /* The passes and the dispatching use this stored time, so it is read again after each point
       where time may have gone by. */
    inst->now = qwtp_get_usec_time();
    qwtp_instance_batch_sends(inst);
    struct qwtp_rx_batch* rb = &inst->rx_batch;
    /* Any nonzero value ends the loop at the start of the next round. */
    while (__atomic_load_n(&inst->stop, __ATOMIC_ACQUIRE) == 0) {
        if (inst->now - inst->last_connect_pass >= CONNECT_PASS_USEC) {
            inst->last_connect_pass = inst->now;
            connect_pass(inst);
            take_refusals(inst);
        }
        if (inst->now - inst->last_housekeeping >= HOUSEKEEPING_USEC) {
            inst->last_housekeeping = inst->now;
            /* Housekeeping sends for the established sessions too, so it counts as a pacing pass
               and the tick starts again from here. */
            inst->last_pacing = inst->now;
            housekeeping(inst);
        } else if (inst->pacing_count != 0 && inst->now - inst->last_pacing >= PACING_TICK_USEC) {
            inst->last_pacing = inst->now;
            pacing_pass(inst);
        }
        /* What the last arrivals and passes made goes out before the thread waits again. */
        qwtp_instance_flush(inst);
        /* Set up again for each call, because recvmmsg overwrites the name and control lengths and
           the flags with what it received. */
        for (int i = 0; i < QWTP_BATCH; i++) {
            rb->iov[i].iov_base = rb->data[i];
            rb->iov[i].iov_len = sizeof(rb->data[i]);
            struct msghdr* msg = &rb->messages[i].msg_hdr;
            memset(msg, 0, sizeof(*msg));
            msg->msg_name = &rb->from[i];
            msg->msg_namelen = sizeof(rb->from[i]);
            msg->msg_iov = &rb->iov[i];
            msg->msg_iovlen = 1;
            msg->msg_control = rb->control[i];
            msg->msg_controllen = sizeof(rb->control[i]);
        }
        /* Takes what is there; with nothing, waits for a datagram up to the receive time-out or the
           next pacing tick, on a timer finer than the socket's own time-out. */
        int n = recvmmsg(inst->sock, rb->messages, QWTP_BATCH, MSG_DONTWAIT, NULL);
        /* Saved at once, since the calls that follow may change errno. */
        int err = errno;
        inst->now = qwtp_get_usec_time();
        if (n < 0) {
            if (err == EAGAIN || err == EWOULDBLOCK) {
                if (qwtp_instance_wait(inst)) {
                    /* New data, a close or a connect: the passes run now, not at the next tick. */
                    inst->last_housekeeping = 0;
                    /* A last time of zero makes the elapsed time larger than the interval, so both
                       passes are due in the next round. */
                    inst->last_connect_pass = 0;
                }
                inst->now = qwtp_get_usec_time();
            } else {
                QWTP_VLOG("recv error = %d\n", err);
                QWTP_VLOG("current_time = %llu\n", (unsigned long long)inst->now);
                /* A queued ICMP error can surface as a receive error, so the refusals are read now
                   and not only at the next connect pass. */
                take_refusals(inst);
            }
            continue;
        }
        for (int i = 0; i < n; i++) {
            size_t length = rb->messages[i].msg_len;
            /* A message longer than its room was cut short: dropped, as the datagrams of a full socket. */
            if (length == 0 || (rb->messages[i].msg_hdr.msg_flags & MSG_TRUNC) != 0) {
                continue;
            }
            struct qwtp_peer peer;
            struct qwtp_peer local;
            peer_from_sockaddr(&rb->from[i], &peer);
            int have_local = local_from_control(&rb->messages[i].msg_hdr, &local);
            size_t step = qwtp_rx_segment_length(&rb->messages[i].msg_hdr, length);
            /* Cuts a merged message back into its datagrams: 3000 bytes with a step of 1400 give
               pieces of 1400, 1400 and 200. Only the last piece may be shorter. */
            for (size_t offset = 0; offset < length; offset += step) {
                size_t piece = length - offset < step ? length - offset : step;
                dispatch(inst, &peer, have_local ? &local : NULL, rb->data[i] + offset, piece);
                /* Handling a piece takes time, and the next one should be timed against the
                   present. */
                inst->now = qwtp_get_usec_time();
            }
        }
        /* Comes after the whole batch, so a thread waiting on a session is woken once and not for
           each datagram. */
        wake_waiters(inst);
    }
    /* Sends what the last round queued, since no further round will do it. */
    qwtp_instance_flush(inst);
    QWTP_VLOG("session_thread closed\n");
    /* Reports that the thread is done. The release order makes all its earlier writes visible to a
       thread that reads the 2 with acquire order. */
    __atomic_store_n(&inst->stop, 2, __ATOMIC_RELEASE);
    return 0;
}
