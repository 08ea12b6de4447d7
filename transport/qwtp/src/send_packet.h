#ifndef KIV_TRANSPORT_QWTP_SRC_SEND_PACKET_H
#define KIV_TRANSPORT_QWTP_SRC_SEND_PACKET_H

#include <stdint.h>

#include "transport/qwtp/src/qwtp_session.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Payload read straight from the send buffer; the datagram length, or -1 (nothing sent when the read fails). */
int qwtp_send_data_packet(struct qwtp_env* env, struct qwtp_session* s, uint64_t seq, uint64_t length, int flags);

/* The periodic report with its gap fragments; the last send result. */
int qwtp_send_control_main_packet(struct qwtp_env* env, struct qwtp_session* s, uint64_t now);

/* 0 without sending when there is no echo and nothing new arrived since the last acknowledgement. */
int qwtp_send_control_single_packet(struct qwtp_env* env, struct qwtp_session* s, uint64_t now, uint64_t echo);

int qwtp_send_control_loss_packet(struct qwtp_env* env, struct qwtp_session* s, uint64_t first, uint64_t end);

int qwtp_send_ping_packet(struct qwtp_env* env, struct qwtp_session* s, uint64_t now);

#ifdef __cplusplus
}
#endif

#endif
