#ifndef KIV_TRANSPORT_QWTP_SRC_QWTP_PACKET_H
#define KIV_TRANSPORT_QWTP_SRC_QWTP_PACKET_H

#include <stddef.h>
#include <stdint.h>

#include "transport/qwtp/src/data_buf.h"

#ifdef __cplusplus
extern "C" {
#endif

enum qwtp_packet_type {
    QWTP_SYN = 0x01,
    QWTP_SYNACK = 0x02,
    QWTP_SYNACKACK = 0x03,
    QWTP_FIN = 0x04,
    QWTP_FINACK = 0x05,
    QWTP_FINACKACK = 0x06,
    QWTP_DATA = 0x07,
    QWTP_CONTROL_MAIN = 0x08,
    QWTP_CONTROL_SINGLE = 0x09,
    QWTP_CONTROL_LOSS = 0x0A,
    QWTP_PING = 0x0B,
    QWTP_MSS_DISCOVERY_REQUEST = 0x0C,
    QWTP_MSS_DISCOVERY_REPLY = 0x0D,
    QWTP_RESET = 0x0E,
    QWTP_PROBE_REQUEST = 0x0F,
    QWTP_PROBE_REPLY = 0x10,
};

#define QWTP_TYPE_WORD_TAG 0xF1AC2E00u
#define QWTP_HEADER_LEN 16
#define QWTP_CONTROL_MAIN_LEN 44
#define QWTP_GAP_ENTRY_LEN 16
#define QWTP_GAPS_PER_FRAGMENT_MAX 80
#define QWTP_MSS_MIN 64
#define QWTP_MSS_MAX 10000
#define QWTP_DEFAULT_MSS 1236
#define QWTP_DATAGRAM_MAX 10240

/*
 * One packet as a record. The header's first value and the words after it are kept by their
 * offset in the datagram, whatever they mean for the type:
 *   f8   SYN/SYNACK/SYNACKACK: sender's ISS (SYNACKACK: client's); FIN family: write_head_seq;
 *        data: first payload byte; controls: readable_seq; ping: rtt; MSS/probe: index;
 *        reset: the sender's ISS
 *   f16  SYNACK/SYNACKACK: the other side's ISS; FIN family: readable_seq; controls: write_head_seq;
 *        ping: sender's clock; probe: microseconds since the test started; reset: the receiver's ISS
 *   f24  SYN/SYNACK: clock; SYNACKACK: rtt; control main: window; control single: echo;
 *        control loss: first missing; control loss: end; probe: 0
 *   f32  control main: receive throughput; control single: peak rate Mbit/s; control loss: end
 *   f36  control main: lost bytes outstanding
 */
struct qwtp_packet {
    uint8_t type;
    uint16_t port;
    uint16_t id;
    uint64_t f8;
    uint64_t f16;
    uint64_t f24;
    uint64_t f32;
    uint32_t f36;
    uint8_t fragment_index;
    uint8_t report_number;
    uint16_t mss;
    /* Data, MSS discovery and probe packets: the bytes after the fixed part. */
    const uint8_t* payload;
    size_t payload_len;
    /*
     * Control main: the gap entries. Decoding sets gap_wire (read it with qwtp_packet_gap); encoding
     * reads gaps, or gap_wire when gaps is null.
     */
    const struct qwtp_range* gaps;
    const uint8_t* gap_wire;
    size_t gap_count;
};

/* Fixed length of a type (for data, MSS discovery and probes the part before the payload); 0 unknown. */
size_t qwtp_packet_fixed_len(uint8_t type);

/*
 * Reads a datagram into the record; payload and gap_wire point into datagram. 0, -1 not a QwTP
 * packet (tag or type), -2 shorter than its type's fixed length or a partial gap entry.
 */
int qwtp_packet_decode(const uint8_t* datagram, size_t length, struct qwtp_packet* packet);

/* Gap entry index of a decoded control main. */
struct qwtp_range qwtp_packet_gap(const struct qwtp_packet* packet, size_t index);

/* Writes the datagram; its length, or 0 when it does not fit capacity. */
size_t qwtp_packet_encode(const struct qwtp_packet* packet, uint8_t* out, size_t capacity);

/* Gap entries one control main datagram of a sender with this MSS holds. */
size_t qwtp_gaps_per_fragment(uint16_t mss);

/* In-place heap sort of ranges by their first field (modulo order). */
void qwtp_sort_ranges(struct qwtp_range* ranges, size_t count);

/*
 * Splits a report into its fragments (indexes 0, 1, ...), each encoded into scratch and passed
 * to emit; a report without gaps is one datagram. Stops at the first emit that returns non-zero
 * and returns it, else 0; -1 when a fragment does not fit scratch.
 */
typedef int (*qwtp_emit_fn)(void* context, const uint8_t* datagram, size_t length);
int qwtp_encode_control_main_report(const struct qwtp_packet* report, uint16_t mss, uint8_t* scratch,
                                    size_t capacity, qwtp_emit_fn emit, void* context);

/* 0 when 64 <= mss <= 10000, else -1 (an MSS outside would overflow the scratch buffer). */
int qwtp_check_mss(long long mss);

/* The id to use now; the counter moves on, from 65535 back to 1, never 0. */
uint16_t qwtp_next_connection_id(uint16_t* counter);

#define QWTP_CONN_KEY_LEN 24
/* The key an instance finds a session by; address may be null (client instances). */
struct qwtp_conn_key {
    uint8_t bytes[QWTP_CONN_KEY_LEN];
};
struct qwtp_conn_key qwtp_conn_key_make(const uint8_t* address16, uint16_t port, uint16_t id, uint16_t udp_port);

#ifdef __cplusplus
}
#endif

#endif
