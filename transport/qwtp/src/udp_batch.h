#ifndef KIV_TRANSPORT_QWTP_SRC_UDP_BATCH_H
#define KIV_TRANSPORT_QWTP_SRC_UDP_BATCH_H

#include <netinet/in.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/socket.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Datagrams taken from the socket by one system call of the instance thread. */
#define QWTP_BATCH 32
/* Datagrams the instance thread queues before it hands them to the socket: more than one sending pass
   releases, so the system call comes after the pass lets its session's lock go, not inside it. */
#define QWTP_TX_BATCH 256
/* A queued datagram's room; a longer one goes out on its own. */
#define QWTP_BATCH_DATAGRAM 2048
/* What one segmented send may carry: the kernel's limits on segments and on a UDP payload. */
#define QWTP_GSO_SEGMENTS_MAX 64
#define QWTP_GSO_BYTES_MAX 65000

/* What the instance thread sends while it handles one batch of arrivals, handed over in one call. */
struct qwtp_tx_batch {
    int32_t count;
    struct mmsghdr messages[QWTP_TX_BATCH];
    struct iovec iov[QWTP_TX_BATCH];
    struct sockaddr_storage to[QWTP_TX_BATCH];
    uint8_t data[QWTP_TX_BATCH][QWTP_BATCH_DATAGRAM];
    /* One message per run of datagrams the kernel segments, with its control data. */
    struct mmsghdr grouped[QWTP_TX_BATCH];
    int32_t grouped_count[QWTP_TX_BATCH];
    union {
        size_t align; /* a cmsghdr's alignment */
        uint8_t bytes[CMSG_SPACE(sizeof(uint16_t))];
    } control[QWTP_TX_BATCH];
};

/* Segmentation offload of a socket: tried until the kernel refuses it once, then off for good. */
enum { QWTP_GSO_UNTRIED = 0, QWTP_GSO_ON = 1, QWTP_GSO_OFF = 2 };

typedef int (*qwtp_sendmmsg_fn)(int fd, struct mmsghdr* messages, unsigned count, int flags);

/*
 * Runs of the queued datagrams one segmented send can carry, from `first` on: consecutive datagrams
 * to the same loopback address, all of one length but the last, which may be shorter, within the
 * kernel's limits. Fills `runs` with the number of datagrams of each run; returns how many runs.
 */
int qwtp_tx_batch_runs(const struct qwtp_tx_batch* batch, int first, int32_t* runs);

/* Queues one datagram; 0, or -1 when the batch is full or the datagram too long for it. */
int qwtp_tx_batch_add(struct qwtp_tx_batch* batch, const uint8_t* datagram, size_t length,
                      const struct sockaddr_storage* to, socklen_t to_len);

/*
 * Hands the queued datagrams to the socket, segmented by the kernel while `gso` is not OFF; a refusal
 * of segmentation turns it OFF and sends the rest one datagram per message. A full socket buffer is
 * waited for briefly; what still does not fit counts as lost (the peer's reports have it sent again).
 */
void qwtp_tx_batch_flush(struct qwtp_tx_batch* batch, int fd, int* gso, qwtp_sendmmsg_fn send_fn);

/*
 * Asks the kernel to hand a run of datagrams from one peer over as one message (receive offload), as
 * loopback does with a segmented send; 0, or -1 where the kernel cannot (datagrams then come one by one).
 */
int qwtp_rx_enable_offload(int fd);

/*
 * The length of each datagram in a received message of `length` bytes: the segment size the kernel gave
 * with a coalesced run (the last datagram may be shorter), else the whole message.
 */
size_t qwtp_rx_segment_length(const struct msghdr* msg, size_t length);

#ifdef __cplusplus
}
#endif

#endif
