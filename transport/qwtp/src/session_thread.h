#ifndef KIV_TRANSPORT_QWTP_SRC_SESSION_THREAD_H
#define KIV_TRANSPORT_QWTP_SRC_SESSION_THREAD_H

#include <stdint.h>

#include "transport/qwtp/src/qwtp_packet.h"
#include "transport/qwtp/src/qwtp_session.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A data packet in ESTABLISHED: into the receive buffer, gaps, acknowledgements, quick loss reports. */
void qwtp_received_data_packet(struct qwtp_env* env, struct qwtp_session* s, uint64_t now,
                               const struct qwtp_packet* packet);

/* Control main, control single, control loss or ping in ESTABLISHED (the sender's side). */
void qwtp_received_ack_packet(struct qwtp_env* env, struct qwtp_session* s, uint64_t now,
                              const struct qwtp_packet* packet);

/* Sends the control main when its deadline has passed. */
void qwtp_control_main_if_due(struct qwtp_env* env, struct qwtp_session* s, uint64_t now);

/* Bytes the sending ring should hold for the session to keep its window full. */
uint64_t qwtp_send_ring_need(const struct qwtp_session* s);

/*
 * One sending pass for an ESTABLISHED session: resends, new data within window, ring growth, credit
 * and the peer's window, ping, send time-out, buffer shrink. *now is refreshed through clock after sending.
 */

void session_periodic_sender(struct qwtp_env* env, struct qwtp_session* s, uint64_t* now, uint64_t (*clock)(void));

/*
 * A range the peer reported missing by a control loss packet joins the retransmission queue at
 * once, cut to what was sent and is not yet acknowledged: waiting for the next control main, up to
 * two round trips away, held every hole open for three round trips, and with it the send buffer
 * behind the hole. The next control main replaces the queue as before.
 */
void qwtp_queue_reported_loss(struct qwtp_session* s, uint64_t first, uint64_t end);

/*
 * Whether only the session's credit holds data back: ranges queued for resending, or new data the
 * window would let out. Such a session sends on at the pacing tick between housekeeping passes.
 */
int qwtp_session_held_by_credit(const struct qwtp_session* s);

/*
 * The instance thread's part of an application's close: flush, FIN when the sent bytes are
 * acknowledged, FIN resends, and CLOSING once 10 seconds passed.
 */
void qwtp_session_close_step(struct qwtp_env* env, struct qwtp_session* s, uint64_t now);

/*
 * An established session's watch on its peer: a ping once the peer has been quiet a second, and
 * every second after; a tear-down with a reset and peer_error ETIMEDOUT once it has been silent
 * QWTP_PEER_SILENCE_USEC. QWTP_EV_TORN_DOWN then, else QWTP_EV_NONE.
 */
enum qwtp_event qwtp_session_liveness(struct qwtp_env* env, struct qwtp_session* s, uint64_t now);

#ifdef __cplusplus
}
#endif

#endif
