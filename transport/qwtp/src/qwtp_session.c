/*
 * Runs the state machine of a connection from handshake to teardown, with the time passed in as
 * now and packets leaving through env->send. Received packets enter through qwtp_session_receive,
 * which matches sender, port and id before it calls the handler for the current state; the
 * returned event tells the caller whether to go on with data handling or let the session go.
 * Housekeeping does what no packet triggers, namely resends and timeouts. Both data buffers exist
 * only between a successful establish and teardown, and buffers_ready records that. Outgoing
 * packets are built in the one env->scratch, so each must be sent before the next is encoded.
 */
#include "transport/qwtp/src/qwtp_session.h"

#include <errno.h>
#include <string.h>

#include "transport/qwtp/src/auto_rate_control.h"
#include "transport/qwtp/src/qwtp_seq.h"

#define USEC_PER_SEC 1000000ULL
/* Resends are at least a second apart, so with frequent housekeeping this count runs out after
   about 20 seconds. The 60-second limit decides only when housekeeping runs rarely. */
#define SYNACK_RESEND_LIMIT 19
#define CONNECT_TIMEOUT_USEC (60ULL * USEC_PER_SEC)
#define CLOSING_TIMEOUT_USEC (100ULL * USEC_PER_SEC)
/* A SYN this far below the receive head is a late copy of the one that opened the session. */
#define LATE_SYN_SPAN 4294967295ULL

void qwtp_session_options_default(struct qwtp_session_options* options)
{
    options->congctrl_mode = QWTP_FAIR;
    options->mss = QWTP_DEFAULT_MSS;
    options->pace_control = 2;
    /* Both buffer sizes are upper limits of 100 MiB; establishment lowers them to suit a short
       round trip. */
    options->send_buf_max = 104857600ULL;
    options->recv_buf_max = 104857600ULL;
    options->max_rate = 1250000000ULL;
}

void qwtp_session_init(struct qwtp_session* session, const struct qwtp_session_options* options, uint16_t port,
                       uint16_t id, const struct qwtp_peer* peer, int32_t is_client, uint64_t local_iss,
                       int32_t state)
{
    /* Later code relies on the zeros: buffers_ready 0 lets teardown run on a session that was
       never established, closing_seen_time 0 means not yet seen closing, and a null probe means no
       test is running. The options and peer arguments must not point into the session itself, as
       they are read after this. */
    memset(session, 0, sizeof(*session));
    session->options = *options;
    session->port = port;
    session->id = id;
    session->peer = *peer;
    session->is_client = is_client;
    session->local_iss = local_iss;
    session->state = state;
    session->pending_mode = -1;
    session->auto_rate_control_mode = options->congctrl_mode;
    session->mss = options->mss;
    session->max_rate = options->max_rate;
    switch (options->pace_control) {
    case 2:
        session->pacing_divisor = 9;
        break;
    case 1:
        session->pacing_divisor = 16;
        break;
    case 0:
        session->no_pacing = 1;
        break;
    default:
        break;
    }
}

static unsigned peer_addr_word(const struct qwtp_session* s)
{
    /* The cast comes before the shift because a byte of 0x80 or more, promoted to int, would not
       fit after moving up 24 bits. */
    return ((unsigned)s->peer.addr[0] << 24) | ((unsigned)s->peer.addr[1] << 16) | ((unsigned)s->peer.addr[2] << 8) |
           s->peer.addr[3];
}

/* After init, each state change in this code goes through here, so the verbose log shows the whole
   path. It does not check whether the transition makes sense; the callers decide that. */
void qwtp_session_state_update(uint64_t now, struct qwtp_session* session, int32_t state)
{
    session->state = state;
    QWTP_VLOG("%llu: state update: addr = %x, port = %d, id = %d, udp_port = %d, state = %d\n",
              (unsigned long long)now, peer_addr_word(session), session->port, session->id, session->peer.udp_port,
              state);
}

/* Compares the peer's address and UDP port, not the port in the packet header, which the receive
   path checks separately. A null sender matches no session. */
int qwtp_session_from_peer(const struct qwtp_session* session, const struct qwtp_peer* from)
{
    return from != NULL && from->udp_port == session->peer.udp_port &&
           memcmp(from->addr, session->peer.addr, sizeof(from->addr)) == 0;
}

/* What f8, f16 and f24 mean depends on the type. A failed send is logged and its negative errno
   returned, but the session stays as it is, so a lost SYN or SYNACK simply gets its next try from
   housekeeping. */
int qwtp_send_signal_packet(struct qwtp_env* env, struct qwtp_session* session, uint8_t type, uint64_t f8,
                            uint64_t f16, uint64_t f24)
{
    struct qwtp_packet p;
    memset(&p, 0, sizeof(p));
    p.type = type;
    p.port = session->port;
    p.id = session->id;
    p.f8 = f8;
    p.f16 = f16;
    p.f24 = f24;
    size_t length = qwtp_packet_encode(&p, env->scratch, sizeof(env->scratch));
    int result = env->send(env->cookie, session, env->scratch, length, 0);
    if (result < 0) {
        QWTP_LOG("send_signal_packet failed: errno = %d\n", -result);
    }
    return result;
}

int qwtp_session_send_syn(struct qwtp_env* env, struct qwtp_session* session, uint64_t now)
{
    /* Set before the send and whatever its result, so a failing socket is also retried only once a
       second. The same clock goes out in f24, and the SYNACK brings it back for measuring the
       round trip. */
    session->last_syn_time = now;
    return qwtp_send_signal_packet(env, session, QWTP_SYN, session->local_iss, 0, now);
}

int qwtp_decode_datagram(const uint8_t* datagram, size_t length, struct qwtp_packet* packet)
{
    int result = qwtp_packet_decode(datagram, length, packet);
    if (result != 0) {
        /* The record cannot be relied on after a failed decode, so the id for the log is taken
           from raw bytes 6 and 7, low byte first, or shown as -1 when the datagram is too short to
           hold it. */
        int id = length >= 8 ? (int)(datagram[6] | (datagram[7] << 8)) : -1;
        QWTP_LOG("received invalid packet: id = %d, payload_len = %d\n", id, (int)length);
        return -1;
    }
    return 0;
}

/* Logs a packet that does not fit the session or its state. The dropped event matters to the
   receive path, which then does not count the packet as a sign of life. */
static enum qwtp_event invalid(const struct qwtp_session* s, const struct qwtp_packet* p)
{
    QWTP_LOG("invalid packet: addr = %x, port = %d, id = %d, type = %x\n", peer_addr_word(s), p->port, p->id,
             p->type);
    return QWTP_EV_DROPPED;
}

/* Leaves the session CLOSED from whatever state it was in. A second call sends nothing and frees
   nothing, since the state is then CLOSED and buffers_ready is 0. Callers that want no reset sent
   move to CLOSING first. The session's own memory stays with the caller. */
void qwtp_session_teardown(struct qwtp_env* env, struct qwtp_session* session, uint64_t now)
{
    if (session->state != QWTP_CLOSING && session->state != QWTP_CLOSED) {
        QWTP_LOG("send reset: id = %d\n", session->id);
        /* The reset names the connection by both initial sequence numbers so the peer can trust it. */
        qwtp_send_signal_packet(env, session, QWTP_RESET, session->local_iss,
                                session->remote_iss_known ? session->remote_iss : 0, 0);
    }
    qwtp_session_state_update(now, session, QWTP_CLOSED);
    if (session->buffers_ready) {
        qwtp_data_buf_delete(env->account, &session->send_buf);
        qwtp_data_buf_delete(env->account, &session->recv_buf);
        session->buffers_ready = 0;
    }
}

uint64_t qwtp_ring_bound(uint64_t configured, uint64_t rtt_usec)
{
    /* 1.25e9 bytes a second, four round trips: 5000 bytes a microsecond. */
    const uint64_t per_usec = 5000;
    /* A round trip of 0 means there is nothing to scale by, and a size already at or below the
       floor is not raised to it. */
    if (rtt_usec == 0 || configured <= QWTP_RING_FLOOR) {
        return configured;
    }
    /* Comparing against the quotient avoids overflow in the product for a huge round trip. With
       104857600 configured the quotient is 20971: a round trip of 1000 gives 5000000 bytes before
       the floor is applied, while 30000 keeps the full size. */
    uint64_t bound = rtt_usec > configured / per_usec ? configured : rtt_usec * per_usec;
    return bound < QWTP_RING_FLOOR ? QWTP_RING_FLOOR : bound;
}

/* Sets up everything data transfer needs once the handshake is done. The caller must have stored
   remote_iss first, because the receive buffer starts at it. On failure the session is already
   torn down when -1 comes back. */
int qwtp_session_establish(struct qwtp_env* env, struct qwtp_session* s, uint64_t now, uint64_t rtt)
{
    /* A short path needs little in flight: its rings (and the window the receiver offers) stay small. */
    s->options.send_buf_max = qwtp_ring_bound(s->options.send_buf_max, rtt);
    s->options.recv_buf_max = qwtp_ring_bound(s->options.recv_buf_max, rtt);
    QWTP_VLOG("established: local_seq = %llx, remote_seq = %llx, send_buf_max = %llu, recv_buf_max = %llu\n",
              (unsigned long long)s->local_iss, (unsigned long long)s->remote_iss,
              (unsigned long long)s->options.send_buf_max, (unsigned long long)s->options.recv_buf_max);
    if (qwtp_data_buf_init(&s->send_buf, s->options.send_buf_max, s->local_iss, QWTP_DATA_BUF_KIND_SEND, now) != 0) {
        QWTP_LOG("established_qwtp_session failed\n");
        qwtp_session_teardown(env, s, now);
        return -1;
    }
    if (qwtp_data_buf_init(&s->recv_buf, s->options.recv_buf_max, s->remote_iss, QWTP_DATA_BUF_KIND_RECV, now) != 0) {
        /* buffers_ready is still 0 here, so teardown would not release the send buffer; it has to
           be freed by hand. */
        qwtp_data_buf_delete(env->account, &s->send_buf);
        QWTP_LOG("established_qwtp_session failed\n");
        qwtp_session_teardown(env, s, now);
        return -1;
    }
    s->buffers_ready = 1;
    /* Twice the round trip, but at least 5 ms: 1000 gives 5000 and 10000 gives 20000. */
    s->ack_interval_usec = 2 * rtt > 5000 ? 2 * rtt : 5000;
    s->rtt_usec = rtt;
    if (rtt > 20) {
        s->rtt_min_usec = rtt;
        s->rtt_max_usec = rtt;
        QWTP_VLOG("connect rtt = %llu\n", (unsigned long long)rtt);
    } else {
        /* Without a usable measurement the minimum starts high and the maximum at 0, so a later
           sample can lower the one and raise the other. */
        s->rtt_min_usec = USEC_PER_SEC;
        s->rtt_max_usec = 0;
    }
    s->last_peer_time = now;
    /* Nothing has been sent or acknowledged yet, so all send positions start together at the local
       initial sequence number. */
    s->send_next_seq = s->window_base = s->peer_ack_seq = s->local_iss;
    s->peer_window = 1048576;
    s->last_send_data_time = s->last_control_main_time = s->last_halving_time = now;
    s->prev_peer_write_head = s->local_iss;
    s->last_congestion_rtt_min_usec = s->rtt_min_usec;
    s->modest_mode_threshold_usec = 20000;
    s->loss_rate_ave = 10000;
    s->forward_base = s->local_iss;
    s->end_seq = s->local_iss;
    s->congestion_mss = s->mss;
    reset_auto_rate_control(s);
    /* The state changes last, so a session that became ESTABLISHED here has both buffers and its
       sequence fields in place. */
    qwtp_session_state_update(now, s, QWTP_ESTABLISHED);
    return 0;
}

/* A missing local address is only logged; the handshake goes on and has_local keeps its value. */
static void learn_local(struct qwtp_session* s, const struct qwtp_peer* local)
{
    if (local == NULL) {
        QWTP_LOG("pktinfo failed\n");
        return;
    }
    s->local = *local;
    s->has_local = 1;
}

static enum qwtp_event on_syn_sent(struct qwtp_env* env, struct qwtp_session* s, uint64_t now,
                                   const struct qwtp_packet* p, const struct qwtp_peer* local)
{
    if (p->type != QWTP_SYNACK) {
        return invalid(s, p);
    }
    /* A clock echo from the future would make the round trip wrap to years. */
    uint64_t rtt = now > p->f24 ? now - p->f24 : 0;
    /* The client is the side that measures, so it passes the round trip on in f24 and the server
       sizes its buffers from the same figure. This goes out before the buffers exist; if creating
       them fails, teardown follows it with a reset. */
    qwtp_send_signal_packet(env, s, QWTP_SYNACKACK, s->local_iss, p->f8, rtt);
    s->remote_iss = p->f8;
    s->remote_iss_known = 1;
    learn_local(s, local);
    return qwtp_session_establish(env, s, now, rtt) == 0 ? QWTP_EV_ESTABLISHED : QWTP_EV_TORN_DOWN;
}

static enum qwtp_event on_syn_received(struct qwtp_env* env, struct qwtp_session* s, uint64_t now,
                                       const struct qwtp_packet* p, const struct qwtp_peer* local)
{
    switch (p->type) {
    case QWTP_SYN:
        /* First and repeated SYNs take the same path. The clock is echoed unchanged because the
           answer is immediate. A repeat restarts both timers but leaves the resend count alone. */
        qwtp_send_signal_packet(env, s, QWTP_SYNACK, s->local_iss, p->f8, p->f24);
        s->remote_iss = p->f8;
        s->remote_iss_known = 1;
        /* Kept together with the arrival time so a later SYNACK can correct the clock for the time
           spent waiting here. */
        s->syn_clock = p->f24;
        s->last_synack_time = s->syn_arrival_time = now;
        return QWTP_EV_NONE;
    case QWTP_SYNACKACK:
        /* Only a peer that received our SYNACK knows both initial sequence numbers; a sender of
         * forged source addresses never sees it, so it cannot make us allocate a connection. */
        if (p->f8 != s->remote_iss || p->f16 != s->local_iss) {
            QWTP_VLOG("unproven handshake: addr = %x, port = %d, id = %d, type = %x\n", peer_addr_word(s), p->port,
                      p->id, p->type);
            return QWTP_EV_DROPPED;
        }
        learn_local(s, local);
        return qwtp_session_establish(env, s, now, p->f24) == 0 ? QWTP_EV_ESTABLISHED : QWTP_EV_TORN_DOWN;
    case QWTP_DATA:
    case QWTP_PING:
        /* Proves nothing about the sender. A lost SYNACKACK is answered again when the next SYNACK
         * reaches the peer, within a second. */
        QWTP_VLOG("unproven handshake: addr = %x, port = %d, id = %d, type = %x\n", peer_addr_word(s), p->port,
                  p->id, p->type);
        return QWTP_EV_DROPPED;
    default:
        return invalid(s, p);
    }
}

static enum qwtp_event on_established(struct qwtp_env* env, struct qwtp_session* s, uint64_t now,
                                      const struct qwtp_packet* p)
{
    switch (p->type) {
    case QWTP_SYN:
        QWTP_LOG("duplicate id: addr = %x, port = %d, id = %d, type = %x, seq = %llx, recv_buf.head_seq = %llx\n",
                 peer_addr_word(s), p->port, p->id, p->type, (unsigned long long)p->f8,
                 (unsigned long long)s->recv_buf.head_seq);
        /* Unsigned distance from the SYN's number up to the receive head. With the head at 1000, a
           SYN at 900 is 100 behind and ignored as a late copy; one at 2000 wraps to 2^64 - 1000
           and is taken as a new connection under the same id, which ends this one. */
        if (s->recv_buf.head_seq - p->f8 <= LATE_SYN_SPAN) {
            return QWTP_EV_NONE;
        }
        qwtp_session_teardown(env, s, now);
        return QWTP_EV_TORN_DOWN;
    case QWTP_SYNACK:
        if (!s->is_client) {
            return invalid(s, p);
        }
        QWTP_LOG("retransmit SYNACKACK\n");
        /* A further SYNACK means the SYNACKACK may not have arrived. The stored round trip is sent
           again rather than measured anew, so both sides keep the same figure. */
        qwtp_send_signal_packet(env, s, QWTP_SYNACKACK, s->local_iss, s->remote_iss, s->rtt_usec);
        return QWTP_EV_NONE;
    case QWTP_FIN:
        /* The FIN carries the peer's readable_seq, so it also serves as an acknowledgement and
           send bytes below it can go. The comparison keeps an older position from being applied.
           Closing later waits for this buffer to empty. */
        if (qwtp_seq_gt(p->f16, s->send_buf.head_seq)) {
            qwtp_free_data_buf(&s->send_buf, p->f16);
        }
        qwtp_send_signal_packet(env, s, QWTP_FINACK, s->send_buf.write_head_seq, s->recv_buf.readable_seq, 0);
        qwtp_session_state_update(now, s, QWTP_CLOSE_WAIT);
        return QWTP_EV_NONE;
    case QWTP_MSS_DISCOVERY_REQUEST: {
        /* The copy still points at the received payload, so the reply has the request's size and
           index. That payload must not lie in env->scratch, which the encoder writes. A reply that
           does not fit encodes to 0 and is skipped. */
        struct qwtp_packet reply = *p;
        reply.type = QWTP_MSS_DISCOVERY_REPLY;
        reply.port = s->port;
        reply.id = s->id;
        size_t length = qwtp_packet_encode(&reply, env->scratch, sizeof(env->scratch));
        int sent = length != 0 ? env->send(env->cookie, s, env->scratch, length, 0) : 0;
        if (sent < 0) {
            QWTP_LOG("qwtp_send_mss_discovery_packet failed: errno = %d\n", -sent);
        }
        return QWTP_EV_NONE;
    }
    case QWTP_MSS_DISCOVERY_REPLY:
        /* The index comes off the wire, so it is bounded before it selects a counter; larger ones
           are ignored. */
        if (p->f8 <= 9) {
            s->mss_success[p->f8]++;
        }
        return QWTP_EV_NONE;
    case QWTP_PROBE_REQUEST: {
        /* Answered at once with the time it arrived, so the tester sees the path's spacing. */
        struct qwtp_packet reply = *p;
        reply.type = QWTP_PROBE_REPLY;
        reply.port = s->port;
        reply.id = s->id;
        reply.f24 = now;
        size_t length = qwtp_packet_encode(&reply, env->scratch, sizeof(env->scratch));
        /* A reply that waited for room in the socket would distort the spacing being measured, so
           it is sent without blocking. One too large to send is left out of the log. */
        int sent = length != 0 ? env->send(env->cookie, s, env->scratch, length, QWTP_SEND_DONTWAIT) : 0;
        if (sent < 0 && sent != -EMSGSIZE) {
            QWTP_LOG("qwtp_send_mss_discovery_packet failed: errno = %d\n", -sent);
        }
        return QWTP_EV_NONE;
    }
    case QWTP_PROBE_REPLY: {
        struct qwtp_probe_results* r = s->probe;
        /* Also refuses an index past the test's count, checked before the array is read, and a
           second reply to the same probe, so duplicates neither raise received nor replace the
           first arrival time. */
        if (r == NULL || p->f8 >= r->count || r->answered[p->f8]) {
            /* No test asked for it: nothing taken. */
            return QWTP_EV_DROPPED;
        }
        r->answered[p->f8] = 1;
        r->arrival[p->f8] = now;
        r->peer_time[p->f8] = p->f24;
        r->last_arrival = now;
        r->received++;
        return QWTP_EV_NONE;
    }
    case QWTP_DATA:
    case QWTP_CONTROL_MAIN:
    case QWTP_CONTROL_SINGLE:
    case QWTP_CONTROL_LOSS:
    case QWTP_PING:
        /* The session only classifies these; the event tells the caller to process the contents. */
        return QWTP_EV_DATA_PLANE;
    default:
        return invalid(s, p);
    }
}

static enum qwtp_event on_fin_wait(struct qwtp_env* env, struct qwtp_session* s, uint64_t now,
                                   const struct qwtp_packet* p)
{
    switch (p->type) {
    /* Both sides closed at the same time and their FINs crossed, so there is no need to wait for a
       FINACK. */
    case QWTP_FIN:
        qwtp_session_state_update(now, s, QWTP_CLOSING);
        return QWTP_EV_NONE;
    case QWTP_FINACK:
        qwtp_send_signal_packet(env, s, QWTP_FINACKACK, s->send_buf.write_head_seq, s->recv_buf.readable_seq, 0);
        qwtp_session_state_update(now, s, QWTP_CLOSING);
        return QWTP_EV_NONE;
    case QWTP_DATA:
    case QWTP_CONTROL_MAIN:
    case QWTP_CONTROL_SINGLE:
    case QWTP_PING:
        /* Packets still in flight after our FIN count as a sign of life, but their contents are
           not used. */
        return QWTP_EV_NONE;
    default:
        return invalid(s, p);
    }
}

static enum qwtp_event on_close_wait(struct qwtp_env* env, struct qwtp_session* s, uint64_t now,
                                     const struct qwtp_packet* p)
{
    switch (p->type) {
    case QWTP_FINACKACK:
        qwtp_session_state_update(now, s, QWTP_CLOSING);
        return QWTP_EV_NONE;
    case QWTP_FIN:
        /* A repeated FIN means the FINACK may have been lost, so it is sent again and the state
           stays. */
        qwtp_send_signal_packet(env, s, QWTP_FINACK, s->send_buf.write_head_seq, s->recv_buf.readable_seq, 0);
        return QWTP_EV_NONE;
    default:
        return invalid(s, p);
    }
}

/* A reset counts only when it names this connection by one of its initial sequence numbers. */
static int reset_names_session(const struct qwtp_session* s, const struct qwtp_packet* p)
{
    /* f8 is the sender's number and f16 the receiver's. A peer that never learned our number sends
       0 in f16 but can still be matched by its own in f8. */
    if (p->f16 == s->local_iss) {
        return 1;
    }
    /* Before the handshake supplies it, remote_iss is just 0, and a reset with f8 at 0 would match
       it by accident; hence the test that it is known. */
    return s->remote_iss_known && p->f8 == s->remote_iss;
}

enum qwtp_event qwtp_session_receive(struct qwtp_env* env, struct qwtp_session* s, uint64_t now,
                                     const struct qwtp_peer* from, const struct qwtp_packet* p,
                                     const struct qwtp_peer* local)
{
    if (!qwtp_session_from_peer(s, from)) {
        QWTP_VLOG("session not found: addr = %x, port = %d, id = %d, type = %x\n",
                  from != NULL ? (unsigned)((from->addr[0] << 24) | (from->addr[1] << 16) | (from->addr[2] << 8) |
                                            from->addr[3])
                               : 0u,
                  p->port, p->id, p->type);
        return QWTP_EV_DROPPED;
    }
    if (p->port != s->port || p->id != s->id) {
        return invalid(s, p);
    }
    /* Handled ahead of the state switch, so a matching reset ends the session in any state but
       CLOSED. */
    if (p->type == QWTP_RESET) {
        if (s->state == QWTP_CLOSED || !reset_names_session(s, p)) {
            return invalid(s, p);
        }
        QWTP_LOG("received reset: id = %d\n", s->id);
        /* Moving to CLOSING first keeps teardown from answering the reset with one of its own. */
        qwtp_session_state_update(now, s, QWTP_CLOSING);
        qwtp_session_teardown(env, s, now);
        return QWTP_EV_TORN_DOWN;
    }
    enum qwtp_event ev;
    switch (s->state) {
    case QWTP_SYN_SENT:
        ev = on_syn_sent(env, s, now, p, local);
        break;
    case QWTP_SYN_RECEIVED:
        ev = on_syn_received(env, s, now, p, local);
        break;
    case QWTP_ESTABLISHED:
        ev = on_established(env, s, now, p);
        break;
    case QWTP_FIN_WAIT:
        ev = on_fin_wait(env, s, now, p);
        break;
    case QWTP_CLOSE_WAIT:
        ev = on_close_wait(env, s, now, p);
        break;
    default:
        ev = invalid(s, p);
        break;
    }
    /* Only what the session took shows the peer alive: a forged datagram keeps no dead session open. */
    if (ev != QWTP_EV_DROPPED) {
        /* The session is still written after a torn-down event, so no handler may release its
           memory. */
        s->last_peer_time = now;
        s->peer_packets++;
        if (p->type == QWTP_DATA) {
            s->peer_data_packets++;
        }
    }
    return ev;
}

/* Reads n bytes, at most 8, from the highest down, so 34 12 becomes 0x1234. Going byte by byte
   works at any alignment. */
static uint64_t quote_le(const uint8_t* bytes, int n)
{
    uint64_t v = 0;
    for (int i = n - 1; i >= 0; i--) {
        v = (v << 8) | bytes[i];
    }
    return v;
}

/* Tells whether a quoted datagram could be one this session sent: tag, port and id must match, and
   then a value the session itself would have put there. Types without such a check, like MSS
   discovery and probes, are not accepted. */
int qwtp_session_quotes_own(const struct qwtp_session* s, const uint8_t* quote, size_t length, uint64_t now)
{
    if (quote == NULL || length < QWTP_HEADER_LEN) {
        return 0;
    }
    uint32_t word = (uint32_t)quote_le(quote, 4);
    if ((word & 0xFFFFFF00u) != QWTP_TYPE_WORD_TAG || (uint16_t)quote_le(quote + 4, 2) != s->port ||
        (uint16_t)quote_le(quote + 6, 2) != s->id) {
        return 0;
    }
    uint64_t f8 = quote_le(quote + 8, 8);
    switch (word & 0xFFu) {
    case QWTP_SYN:
    case QWTP_SYNACK:
    case QWTP_SYNACKACK:
    case QWTP_RESET:
        return f8 == s->local_iss;
    case QWTP_DATA:
    case QWTP_FIN:
    case QWTP_FINACK:
    case QWTP_FINACKACK:
        /* These carry a position in our own stream, so it must lie between the initial number and
           what has been written so far, in modulo order. Before establishment there is no send
           buffer to compare with, so the answer is no. */
        return s->buffers_ready && qwtp_seq_ge(f8, s->local_iss) && qwtp_seq_le(f8, s->send_buf.write_head_seq);
    case QWTP_CONTROL_MAIN:
    case QWTP_CONTROL_SINGLE:
    case QWTP_CONTROL_LOSS:
        /* Control packets report a position in the peer's stream, so the range runs from its
           initial number to the end of what was received. */
        return s->buffers_ready && s->remote_iss_known && qwtp_seq_ge(f8, s->remote_iss) &&
               qwtp_seq_le(f8, s->recv_buf.write_head_seq);
    case QWTP_PING: {
        /* A ping's clock sits at offset 16, beyond the header length checked above, so eight more
           bytes are needed. */
        if (length < 24) {
            return 0;
        }
        uint64_t sent = quote_le(quote + 16, 8);
        /* The first comparison rules out a clock from the future, which would make the subtraction
           wrap. */
        return sent <= now && now - sent <= QWTP_PEER_SILENCE_USEC;
    }
    default:
        return 0;
    }
}

enum qwtp_event qwtp_session_refused(struct qwtp_env* env, struct qwtp_session* s, uint64_t now,
                                     const uint8_t* quote, size_t length)
{
    /* A session that is already ending ignores refusals, and a quote it cannot recognise as its
       own does not end a connection. */
    if (s->state == QWTP_CLOSED || s->state == QWTP_CLOSING || !qwtp_session_quotes_own(s, quote, length, now)) {
        QWTP_VLOG("refusal not taken: id = %d, state = %d, len = %d\n", s->id, s->state, (int)length);
        return QWTP_EV_DROPPED;
    }
    QWTP_LOG("peer refused: id = %d, state = %d\n", s->id, s->state);
    s->peer_error = ECONNREFUSED;
    /* Nobody is there to take a reset. */
    qwtp_session_state_update(now, s, QWTP_CLOSING);
    qwtp_session_teardown(env, s, now);
    return QWTP_EV_TORN_DOWN;
}

/* Meant to be called repeatedly; each call does at most one resend or teardown. Only the two
   handshake states and CLOSING have timed work here. */
enum qwtp_event qwtp_session_housekeeping(struct qwtp_env* env, struct qwtp_session* s, uint64_t now)
{
    switch (s->state) {
    case QWTP_SYN_SENT:
        /* The SYN is repeated every second with no limit of its own, so giving up on an unanswered
           connect is left to the caller. */
        if (now - s->last_syn_time >= USEC_PER_SEC) {
            QWTP_LOG("retransmit SYN: id = %d\n", s->id);
            qwtp_session_send_syn(env, s, now);
        }
        return QWTP_EV_NONE;
    case QWTP_SYN_RECEIVED:
        if (now - s->last_synack_time < USEC_PER_SEC) {
            return QWTP_EV_NONE;
        }
        if (s->synack_retransmits >= SYNACK_RESEND_LIMIT || now - s->syn_arrival_time >= CONNECT_TIMEOUT_USEC) {
            QWTP_LOG("connect timeout: id = %d\n", s->id);
            qwtp_session_teardown(env, s, now);
            return QWTP_EV_TORN_DOWN;
        }
        QWTP_LOG("retransmit SYNACK: id = %d\n", s->id);
        /* Adding the time held here takes it out of the client's measurement. For a SYN with clock
           5000 that arrived at 100, a resend at 1000100 carries 1005000, so the client's
           subtraction leaves only the travel time. */
        qwtp_send_signal_packet(env, s, QWTP_SYNACK, s->local_iss, s->remote_iss,
                                s->syn_clock + (now - s->syn_arrival_time));
        s->last_synack_time = now;
        s->synack_retransmits++;
        return QWTP_EV_NONE;
    case QWTP_CLOSING: {
        /* 0 stands for not yet seen, so the timeout runs from the first housekeeping pass that
           finds the session closing, not from the transition itself. */
        if (s->closing_seen_time == 0) {
            s->closing_seen_time = now != 0 ? now : 1;
        }
        /* Unread received bytes no longer count once the application has let go. */
        int drained = !s->buffers_ready ||
                      (s->send_buf.head_seq == s->send_buf.write_head_seq &&
                       (s->recv_buf.head_seq == s->recv_buf.write_head_seq || !s->held_by_application));
        /* While the application still holds the session, even empty buffers do not end it; it
           waits for the release or for the timeout below. */
        if (drained && !s->held_by_application) {
            qwtp_session_teardown(env, s, now);
            return QWTP_EV_TORN_DOWN;
        }
        /* After 100 seconds the session ends even if data remains or the application still holds
           it. What is left in the buffers is discarded, and no reset is sent from CLOSING. */
        if (now - s->closing_seen_time >= CLOSING_TIMEOUT_USEC) {
            QWTP_LOG("close time out: send_buf.head_seq = %llx, send_buf.write_head_seq = %llx, "
                     "recv_buf.head_seq = %llx, recv_buf.write_head_seq = %llx\n",
                     (unsigned long long)s->send_buf.head_seq, (unsigned long long)s->send_buf.write_head_seq,
                     (unsigned long long)s->recv_buf.head_seq, (unsigned long long)s->recv_buf.write_head_seq);
            qwtp_session_teardown(env, s, now);
            return QWTP_EV_TORN_DOWN;
        }
        return QWTP_EV_NONE;
    }
    default:
        return QWTP_EV_NONE;
    }
}
