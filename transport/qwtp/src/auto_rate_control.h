#ifndef KIV_TRANSPORT_QWTP_SRC_AUTO_RATE_CONTROL_H
#define KIV_TRANSPORT_QWTP_SRC_AUTO_RATE_CONTROL_H

#include <stdint.h>

#include "transport/qwtp/src/qwtp_packet.h"
#include "transport/qwtp/src/qwtp_session.h"

#ifdef __cplusplus
extern "C" {
#endif

#define QWTP_INITIAL_CWND 89560ULL

/* Integer cube root through a 64-entry table and one Newton step. */
uint64_t qwtp_cube_root(uint64_t a);

/* Restarts the controller for the session's mode; 0. */
int reset_auto_rate_control(struct qwtp_session* session);

/* One congestion reaction; calls that come too soon after the previous one are ignored. */
void cubic_congestion(uint64_t now_usec, struct qwtp_session* session, int fixed);

/* Past the slow start and with a queue on the path, the most the window may hold; else UINT64_MAX. */
uint64_t qwtp_path_window_bound(const struct qwtp_session* session);

/* Window modes: a validated control main, control single or control loss packet. */
void auto_rate_control_window(uint64_t now, struct qwtp_session* session, const struct qwtp_packet* packet);

/* AGGRESSIVE mode: control main and control single. */
void auto_rate_control_aggressive(struct qwtp_session* session, const struct qwtp_packet* packet);

/* A new round-trip sample (control single echo or ping): interval, minimum and maximum follow. */
void qwtp_rtt_update(struct qwtp_session* session, uint64_t rtt);

/*
 * The acknowledgement part every control packet shares: its write_head_seq must lie in the
 * send buffer; then the rate control, the window base, the forward base, the peer's ack and the
 * release of acknowledged bytes. 0, or -1 when the packet was refused.
 */
int received_control_packet_common(uint64_t now, struct qwtp_session* session, const struct qwtp_packet* packet);

/*
 * A control main: statistics, loss rate, window and retransmit throughputs, and its gaps queued
 * for resending. 0, or -1 when the handling stopped.
 */
int qwtp_received_control_main(uint64_t now, struct qwtp_session* session, const struct qwtp_packet* packet);

/* The burst cap of one sending pass. */
uint64_t qwtp_burst_cap(const struct qwtp_session* session);

/*
 * The bytes a sending pass may put out now (pacing debt shrunk, credit carried and capped at the
 * burst cap); stores the cap in *cap.
 */
uint64_t qwtp_pacing_credit(uint64_t now, struct qwtp_session* session, uint64_t* cap);

#ifdef __cplusplus
}
#endif

#endif
