/* sendmmsg is a GNU extension of the socket headers. */
#define _GNU_SOURCE

#include "transport/qwtp/src/udp_batch.h"

#include <errno.h>
#include <netinet/udp.h>
#include <poll.h>
#include <string.h>

#include "transport/qwtp/src/qwtp_env_func.h"

/* Compares the raw address bytes, port and family included. The lengths are checked first, so
   memcmp reads no more than both addresses hold. */
static int same_address(const struct msghdr* a, const struct msghdr* b)
{
    return a->msg_namelen == b->msg_namelen && memcmp(a->msg_name, b->msg_name, a->msg_namelen) == 0;
}

/*
 * Segmented sends go to loopback peers only: across a TUN device behind address translation the
 * kernel took segmented sends and the peer never received the datagrams, without an error to fall
 * back on.
 */
static int segmenting_delivers(const struct msghdr* m)
{
    const struct sockaddr* a = (const struct sockaddr*)m->msg_name;
    if (a->sa_family == AF_INET && m->msg_namelen >= sizeof(struct sockaddr_in)) {
        /* sin_addr is in network byte order, so byte 0 is the leading number of the address on any
           host; 127 there covers all of 127/8. */
        const uint8_t* ip = (const uint8_t*)&((const struct sockaddr_in*)m->msg_name)->sin_addr;
        return ip[0] == 127;
    }
    if (a->sa_family == AF_INET6 && m->msg_namelen >= sizeof(struct sockaddr_in6)) {
        const struct in6_addr* ip = &((const struct sockaddr_in6*)m->msg_name)->sin6_addr;
        if (IN6_IS_ADDR_LOOPBACK(ip)) {
            return 1;
        }
        /* An IPv4 peer seen through an IPv6 socket has a mapped address, whose bytes 12 to 15 are
           the IPv4 address. */
        return IN6_IS_ADDR_V4MAPPED(ip) && ip->s6_addr[12] == 127;
    }
    return 0;
}

/* Greedy: a run takes datagrams until one does not fit, and that one heads the next run. Lengths
   1250, 700, 1250, 1250 to one loopback peer give runs of 2 and 2. `runs` needs room for count -
   first entries, since each datagram may end up alone. */
int qwtp_tx_batch_runs(const struct qwtp_tx_batch* b, int first, int32_t* runs)
{
    int count = 0;
    int i = first;
    while (i < b->count) {
        const struct msghdr* head = &b->messages[i].msg_hdr;
        size_t segment = b->iov[i].iov_len;
        size_t bytes = segment;
        int n = 1;
        int joins = segmenting_delivers(head);
        while (joins && i + n < b->count && n < QWTP_GSO_SEGMENTS_MAX) {
            size_t length = b->iov[i + n].iov_len;
            /* The byte limit covers the whole run: 31 datagrams of 2048 make 63488, and a 32nd
               would make 65536, above 65000. */
            if (!same_address(head, &b->messages[i + n].msg_hdr) || length > segment ||
                bytes + length > QWTP_GSO_BYTES_MAX) {
                break;
            }
            bytes += length;
            n++;
            if (length < segment) {
                break; /* a shorter datagram can only end a run */
            }
        }
        runs[count++] = n;
        i += n;
    }
    return count;
}

int qwtp_tx_batch_add(struct qwtp_tx_batch* b, const uint8_t* datagram, size_t length,
                      const struct sockaddr_storage* to, socklen_t to_len)
{
    if (b->count >= QWTP_TX_BATCH || length > QWTP_BATCH_DATAGRAM) {
        return -1;
    }
    int i = b->count;
    memcpy(b->data[i], datagram, length);
    memcpy(&b->to[i], to, to_len);
    /* From here on the batch holds pointers into itself, so it must not be copied or moved while
       datagrams are queued. */
    b->iov[i].iov_base = b->data[i];
    b->iov[i].iov_len = length;
    memset(&b->messages[i], 0, sizeof(b->messages[i]));
    b->messages[i].msg_hdr.msg_name = &b->to[i];
    b->messages[i].msg_hdr.msg_namelen = to_len;
    b->messages[i].msg_hdr.msg_iov = &b->iov[i];
    b->messages[i].msg_hdr.msg_iovlen = 1;
    b->count = i + 1;
    return 0;
}

/* The messages from datagram `first` on, one per run when segmenting, else one per datagram. */
static int build_messages(struct qwtp_tx_batch* b, int first, int segmenting)
{
    int groups;
    if (segmenting) {
        groups = qwtp_tx_batch_runs(b, first, b->grouped_count);
    } else {
        groups = b->count - first;
        for (int g = 0; g < groups; g++) {
            b->grouped_count[g] = 1;
        }
    }
    int i = first;
    for (int g = 0; g < groups; g++) {
        struct mmsghdr* m = &b->grouped[g];
        /* A rebuild after a refusal reuses these slots; clearing them drops the control data of
           the earlier grouping, which would ask for segmentation again. */
        memset(m, 0, sizeof(*m));
        m->msg_hdr.msg_name = b->messages[i].msg_hdr.msg_name;
        m->msg_hdr.msg_namelen = b->messages[i].msg_hdr.msg_namelen;
        /* A run is consecutive in iov, so its datagrams go out from where they were queued,
           without another copy. */
        m->msg_hdr.msg_iov = &b->iov[i];
        m->msg_hdr.msg_iovlen = (size_t)b->grouped_count[g];
        if (b->grouped_count[g] > 1) {
            m->msg_hdr.msg_control = b->control[g].bytes;
            /* Must be set before CMSG_FIRSTHDR, which yields NULL when the length leaves no room
               for a header. */
            m->msg_hdr.msg_controllen = sizeof(b->control[g].bytes);
            struct cmsghdr* c = CMSG_FIRSTHDR(&m->msg_hdr);
            c->cmsg_level = SOL_UDP;
            c->cmsg_type = UDP_SEGMENT;
            c->cmsg_len = CMSG_LEN(sizeof(uint16_t));
            uint16_t segment = (uint16_t)b->iov[i].iov_len;
            memcpy(CMSG_DATA(c), &segment, sizeof(segment));
        }
        i += b->grouped_count[g];
    }
    return groups;
}

/* What a kernel or a path says when it will not segment: no checksum offload, a limit, no support. */
static int refuses_segmenting(int error)
{
    return error == EIO || error == EINVAL || error == ENOPROTOOPT || error == EOPNOTSUPP;
}

void qwtp_tx_batch_flush(struct qwtp_tx_batch* b, int fd, int* gso, qwtp_sendmmsg_fn send_fn)
{
    /* `next` counts datagrams while `g` counts messages. Only `next` keeps its meaning when the
       grouping is rebuilt, so each step forward must advance both. */
    int next = 0;
    int waits = 0;
    while (next < b->count) {
        int groups = build_messages(b, next, *gso != QWTP_GSO_OFF);
        int g = 0;
        int again = 0;
        while (g < groups) {
            int n = send_fn(fd, &b->grouped[g], (unsigned)(groups - g), MSG_DONTWAIT);
            /* Saved at once, because logging and poll may change errno. */
            int error = errno;
            if (n > 0) {
                /* The call may take fewer messages than offered; the loop then offers the rest
                   from the first one not taken. */
                for (int k = g; k < g + n; k++) {
                    next += b->grouped_count[k];
                    if (b->grouped_count[k] > 1 && *gso == QWTP_GSO_UNTRIED) {
                        *gso = QWTP_GSO_ON;
                    }
                }
                g += n;
                continue;
            }
            if (n < 0 && error == EINTR) {
                continue;
            }
            /* Only a message of several datagrams can be refused for its segmentation. The same
               error on a single datagram is an ordinary failure, handled below, and leaves `gso`
               alone. */
            if (n < 0 && b->grouped_count[g] > 1 && refuses_segmenting(error)) {
                QWTP_LOG("UDP segmentation refused: errno = %d; sending datagram by datagram\n", error);
                *gso = QWTP_GSO_OFF;
                again = 1;
                break;
            }
            /* A full socket buffer drains at the interface's rate: wait for it briefly, as a blocking
               send would. */
            int full = n < 0 && (error == EAGAIN || error == EWOULDBLOCK || error == ENOBUFS);
            /* The four waits are shared by the whole flush, so a full buffer holds the thread for
               about 20 ms at most. */
            if (full && waits < 4) {
                struct pollfd p = {fd, POLLOUT, 0};
                poll(&p, 1, 5);
                waits++;
                continue;
            }
            if (n < 0 && !full) {
                QWTP_LOG("sendmmsg failed: errno = %d, len = %d\n", error, (int)b->grouped[g].msg_hdr.msg_iov[0].iov_len);
                next += b->grouped_count[g]; /* those datagrams; the rest still go */
                g++;
                continue;
            }
            /* Reached when the buffer is still full after the last wait, or when the call took
               nothing without an error: the remaining datagrams are dropped. */
            b->count = 0;
            return;
        }
        if (!again) {
            break;
        }
    }
    b->count = 0;
}

int qwtp_rx_enable_offload(int fd)
{
    int on = 1;
    return setsockopt(fd, SOL_UDP, UDP_GRO, &on, sizeof(on)) == 0 ? 0 : -1;
}

size_t qwtp_rx_segment_length(const struct msghdr* msg, size_t length)
{
    for (struct cmsghdr* c = CMSG_FIRSTHDR(msg); c != NULL; c = CMSG_NXTHDR((struct msghdr*)msg, c)) {
        if (c->cmsg_level == SOL_UDP && c->cmsg_type == UDP_GRO && c->cmsg_len >= CMSG_LEN(sizeof(int))) {
            int segment = 0;
            memcpy(&segment, CMSG_DATA(c), sizeof(segment));
            /* A size of 0, a negative one or one not below the message length means a single
               datagram. The result is thus never 0 for a non-empty message, and a caller stepping
               by it always advances. */
            return segment > 0 && (size_t)segment < length ? (size_t)segment : length;
        }
    }
    return length;
}
