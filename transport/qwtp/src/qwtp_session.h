#ifndef KIV_TRANSPORT_QWTP_SRC_QWTP_SESSION_H
#define KIV_TRANSPORT_QWTP_SRC_QWTP_SESSION_H

#include <stddef.h>
#include <stdint.h>

#include "transport/qwtp/src/data_buf.h"
#include "transport/qwtp/src/qwtp_packet.h"

#ifdef __cplusplus
extern "C" {
#endif

enum qwtp_session_state {
    QWTP_CLOSED = 0,
    QWTP_SYN_SENT = 1,
    QWTP_SYN_RECEIVED = 2,
    QWTP_ESTABLISHED = 3,
    QWTP_FIN_WAIT = 4,
    QWTP_CLOSE_WAIT = 5,
    QWTP_CLOSING = 6,
};

enum qwtp_congctrl_mode {
    QWTP_MODEST = 0,
    QWTP_FAIR = 1,
    QWTP_FAIR_FAST_START = 2,
    QWTP_AGGRESSIVE = 3,
};

/* A UDP end point: a 16-byte address (IPv4 in the first 4 bytes) and its UDP port. */
struct qwtp_peer {
    uint8_t addr[16];
    uint16_t udp_port;
    uint8_t v6;
};

/* The socket options a session is created with. */
struct qwtp_session_options {
    int32_t congctrl_mode;
    uint16_t mss;
    int32_t pace_control;
    uint64_t send_buf_max;
    uint64_t recv_buf_max;
    uint64_t max_rate;
};

void qwtp_session_options_default(struct qwtp_session_options* options);

#define QWTP_QUICK_LOSS_MAX 16
#define QWTP_PROBE_MAX 256

/* What the probe replies of one network test brought back; filled by the session thread. */
struct qwtp_probe_results {
    uint32_t count;            /* probes sent */
    uint32_t received;         /* replies */
    uint64_t last_arrival;     /* local clock of the newest reply */
    uint64_t sent[QWTP_PROBE_MAX];
    uint64_t arrival[QWTP_PROBE_MAX];
    uint64_t peer_time[QWTP_PROBE_MAX]; /* the peer's clock when the probe reached it */
    uint8_t answered[QWTP_PROBE_MAX];
};

struct qwtp_session {
    /* Identity and handshake. */
    int32_t state;
    uint16_t port;
    uint16_t id;
    int32_t is_client;
    struct qwtp_peer peer;
    struct qwtp_peer local;
    int32_t has_local;
    uint64_t local_iss;
    uint64_t remote_iss;
    int32_t remote_iss_known;
    uint64_t syn_clock;
    uint64_t last_syn_time;
    uint64_t last_synack_time;
    uint64_t syn_arrival_time;
    uint32_t synack_retransmits;
    uint64_t closing_seen_time;
    int32_t held_by_application;
    /* When the peer was last heard from (any datagram of this connection), and why the session
     * ended when the peer went away: ECONNREFUSED, ETIMEDOUT, or 0. */
    uint64_t last_peer_time;
    int32_t peer_error;
    /* The application's close, carried out by the instance thread. */
    int32_t close_requested;
    int32_t close_flushed;
    uint64_t close_start_time;
    uint64_t last_fin_time;
    struct qwtp_session_options options;

    struct qwtp_data_buf send_buf;
    struct qwtp_data_buf recv_buf;
    int32_t buffers_ready;

    /* Receive side. */
    uint64_t gap_count;
    uint64_t lost_bytes_outstanding;
    uint64_t control_main_deadline;
    uint64_t ack_interval_usec;
    uint64_t bytes_since_control_main;
    uint64_t last_control_main_time;
    uint64_t bytes_since_control_single;
    uint64_t window_bytes;
    uint64_t window_start;
    uint64_t window_peak;
    uint32_t report_counter;
    uint64_t last_reported_write_head;
    struct {
        uint64_t first;
        uint64_t end;
        uint64_t time;
    } quick_loss[QWTP_QUICK_LOSS_MAX];
    uint32_t quick_loss_count;
    uint64_t quick_loss_check_time;

    /* Send side. */
    uint64_t send_next_seq;
    uint64_t resend_end;
    uint64_t resend_next;
    uint8_t last_report_number;
    uint64_t peer_ack_seq;
    uint64_t window_base;
    uint64_t peer_window;
    uint64_t carried_credit;
    uint64_t excess_credit;
    uint64_t pacing_debt;
    uint32_t pacing_divisor;
    int32_t no_pacing;
    uint64_t last_send_data_time;
    uint64_t last_resend_time;
    uint64_t last_ping_time;
    uint64_t retransmitted_bytes;
    uint16_t mss;

    /* Throughputs, bytes per second. */
    uint64_t peer_recv_throughput;
    uint64_t own_recv_throughput;
    uint64_t max_peer_throughput;
    uint64_t retransmit_throughput;

    /* Loss statistics; loss_rate_ave in 0.01 %. */
    uint64_t total_bytes;
    uint64_t total_lost_bytes;
    uint64_t last_halving_time;
    uint64_t loss_rate_ave;
    uint64_t last_check_loss_byte;
    uint64_t prev_peer_write_head;
    uint64_t acked_between_reports;

    /* Rate and congestion control. */
    int32_t auto_rate_control_mode;
    int32_t pending_mode;
    uint64_t rtt_usec;
    uint64_t rtt_min_usec;
    uint64_t rtt_max_usec;
    uint64_t rtt_ave_usec;
    uint64_t last_congestion_rtt_min_usec;
    uint64_t congestion_rtt_ave_usec;
    uint64_t modest_mode_threshold_usec;
    uint64_t cwnd;
    uint64_t adjusted_cwnd;
    uint64_t last_max_cwnd;
    uint64_t saved_cwnd;
    uint64_t k;
    uint64_t bic_origin_point;
    uint64_t cnt;
    uint64_t ack_byte_cnt;
    uint64_t tcp_cwnd;
    uint64_t congestion_mss;
    uint64_t epoch_ms;
    int32_t in_hystart;
    /* Control mains taken since the slow start ended, counted up to 2. */
    uint32_t reports_after_start;
    int32_t before_first_congestion;
    uint32_t hystart_samples;
    uint64_t hystart_min_usec;
    uint64_t end_seq;
    uint64_t prev_round_len;
    uint64_t round_num;
    uint64_t round_loss_bytes;
    uint64_t round_loss_rate;
    uint64_t round_loss_rate_ave;
    uint64_t round_loss_history[16];
    int32_t half_cwnd;
    int32_t half_cwnd_check;
    uint32_t half_cwnd_round_num;
    uint64_t half_cwnd_total_round_bytes;
    uint64_t round_max_inflight;
    uint64_t forward_base;
    /* Packets the session took from its peer, whatever they carried. */
    uint64_t peer_packets;
    /* Of those, the ones with the peer's data: the library's pings and acknowledgements go on
     * while the program above it is frozen, its data does not. */
    uint64_t peer_data_packets;
    uint64_t current_wan_throughput;
    uint64_t throughput_ave;
    uint64_t control_main_count;
    uint64_t max_rate;
    int32_t burst_probe;
    uint64_t congestion_events;
    uint32_t tmp_count1;
    uint32_t mss_success[10];
    /* Set by a running network test, under the session mutex. */
    struct qwtp_probe_results* probe;
};

#define QWTP_SEND_DONTWAIT 1

/*
 * What an instance does with a session and one datagram: send through send (the session's peer
 * is the destination), account grown buffers to account, build packets in scratch.
 */
struct qwtp_env {
    struct qwtp_buf_account* account;
    /* flags: QWTP_SEND_DONTWAIT or 0; the sendto result (-errno on failure). */
    int (*send)(void* cookie, const struct qwtp_session* session, const uint8_t* datagram, size_t length, int flags);
    void* cookie;
    uint8_t scratch[QWTP_DATAGRAM_MAX];
};

/* What the caller must do after the session saw a datagram or a timer. */
enum qwtp_event {
    QWTP_EV_NONE = 0,        /* handled */
    QWTP_EV_DROPPED = 1,     /* not for this session, or not valid in its state; logged */
    QWTP_EV_ESTABLISHED = 2, /* hand it to a backlog or connect entry; on failure tear it down */
    QWTP_EV_TORN_DOWN = 3,   /* state CLOSED, buffers gone: remove it from the table */
    QWTP_EV_DATA_PLANE = 4,  /* data, acknowledgement or ping in a state that moves data */
};

/* A new session (new_qwtp_session): identity, options, the state it starts in. */
void qwtp_session_init(struct qwtp_session* session, const struct qwtp_session_options* options, uint16_t port,
                       uint16_t id, const struct qwtp_peer* peer, int32_t is_client, uint64_t local_iss,
                       int32_t state);

void qwtp_session_state_update(uint64_t now, struct qwtp_session* session, int32_t state);

/* The session's peer matches the datagram's source. */
int qwtp_session_from_peer(const struct qwtp_session* session, const struct qwtp_peer* from);

/* Sends one of types 0x01 to 0x06 or the reset; the sendto result. */
int qwtp_send_signal_packet(struct qwtp_env* env, struct qwtp_session* session, uint8_t type, uint64_t f8,
                            uint64_t f16, uint64_t f24);

/* Client: send the SYN (and again when the connect list finds a second passed). */
int qwtp_session_send_syn(struct qwtp_env* env, struct qwtp_session* session, uint64_t now);

/*
 * Decodes a datagram as the dispatch does: 0 or -1 after logging "received invalid packet".
 * Nothing is read past length.
 */
int qwtp_decode_datagram(const uint8_t* datagram, size_t length, struct qwtp_packet* packet);

/*
 * One arriving packet for this session: source check, reset, then the handshake and closing
 * rules of its state. local is the address the datagram arrived on (null when unknown).
 */
enum qwtp_event qwtp_session_receive(struct qwtp_env* env, struct qwtp_session* session, uint64_t now,
                                     const struct qwtp_peer* from, const struct qwtp_packet* packet,
                                     const struct qwtp_peer* local);

/* The least a session's ring may grow to, whatever the round trip: a few milliseconds of a fast
   local path, so a stalled thread does not stop the sender. */
#define QWTP_RING_FLOOR (4ULL * 1048576ULL)

/*
 * The most a ring of a path of this round trip grows to: four round trips at ten gigabits a
 * second (what is in flight and under repair), at least the floor and at most configured. A round
 * trip of 0 is unknown and gets configured.
 */
uint64_t qwtp_ring_bound(uint64_t configured, uint64_t rtt_usec);

/* Establishing (established_qwtp_session) with the measured round trip; 0 or -1 (torn down). */
int qwtp_session_establish(struct qwtp_env* env, struct qwtp_session* session, uint64_t now, uint64_t rtt);

/*
 * The once-a-millisecond duties of a session outside ESTABLISHED: SYN and SYNACK resends, the
 * connect time-out, freeing a drained CLOSING session.
 */
enum qwtp_event qwtp_session_housekeeping(struct qwtp_env* env, struct qwtp_session* session, uint64_t now);

/*
 * A peer that says nothing for this long while the session is established is gone. Once it has
 * been quiet for QWTP_PEER_QUIET_USEC the session pings it every QWTP_PEER_QUIET_USEC, and a live
 * peer's instance thread answers each ping at once, whatever its application does.
 */
#define QWTP_PEER_QUIET_USEC 1000000ULL
#define QWTP_PEER_SILENCE_USEC 10000000ULL

/*
 * Whether quote, the start of a datagram that an ICMP port-unreachable message sent back, is one
 * this session sent: its port and id, and the initial sequence number, a sequence number or a
 * recent clock value of the session's own streams.
 */
int qwtp_session_quotes_own(const struct qwtp_session* session, const uint8_t* quote, size_t length, uint64_t now);

/*
 * The peer refused a datagram that quote shows this session sent (no process has its port any
 * more): the session is torn down with peer_error ECONNREFUSED. QWTP_EV_TORN_DOWN, or
 * QWTP_EV_DROPPED when the quote is not the session's or the session is already closing.
 */
enum qwtp_event qwtp_session_refused(struct qwtp_env* env, struct qwtp_session* session, uint64_t now,
                                     const uint8_t* quote, size_t length);

/* close_session: a reset unless CLOSING, state CLOSED, buffers deleted. */
void qwtp_session_teardown(struct qwtp_env* env, struct qwtp_session* session, uint64_t now);

#ifdef __cplusplus
}
#endif

#endif
