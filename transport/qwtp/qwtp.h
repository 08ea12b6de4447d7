#ifndef KIV_TRANSPORT_QWTP_QWTP_H
#define KIV_TRANSPORT_QWTP_QWTP_H
/*
 * QwTP: the system's reliable datagram transport over UDP, with an interface in the manner of
 * BSD sockets. Functions never throw; failures return -1 (or null) and set errno.
 */

#include <stdint.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One UDP socket with its own session thread. */
struct qwtp_instance;

/* Socket options (level ignored; callers pass 0xffff). */
#define QWTP_SO_CONGCTRL 1000        /* int32 0 MODEST, 1 FAIR, 2 FAIR_FAST_START, 3 AGGRESSIVE */
#define QWTP_SO_MSS 1001             /* int32 maximum payload */
#define QWTP_SO_SNDBUF 1002          /* int64 send buffer maximum */
#define QWTP_SO_RCVBUF 1003          /* int64 receive buffer maximum */
#define QWTP_SO_SNDTIMEO 1004        /* struct timeval; also the connect time-out */
#define QWTP_SO_RCVTIMEO 1005        /* struct timeval */
#define QWTP_SO_NONBLOCK 1006        /* int32 */
#define QWTP_SO_MAX_RATE 1007        /* int64 bytes per second */
#define QWTP_SO_STATE 1008           /* read only: struct qwtp_state_record */
#define QWTP_SO_PACE_CTRL 1009       /* int32 2 on (divisor 9), 1 (divisor 16), 0 off */
#define QWTP_SO_MSS_DISCOVERY 1010   /* int32 stored only */
#define QWTP_SO_PEER_PACKETS 1011    /* read only: uint64 count of the packets the connection took from its peer */
#define QWTP_SO_PEER_DATA_PACKETS 1012 /* read only: uint64 count of those that carried the peer's data */

/* The state record of option 1008 (112 bytes). */
struct qwtp_state_record {
    uint64_t cwnd;
    uint64_t rtt_usec;
    uint64_t retransmitted_bytes;
    uint64_t send_buf_used;
    uint64_t recv_buf_used;
    uint64_t congestion_events;
    uint64_t send_throughput;
    uint64_t recv_throughput;
    uint64_t max_throughput;
    uint32_t mss;
    uint32_t pad1;
    uint64_t peer_window;
    uint64_t send_completed_seq;
    uint32_t state;
    uint32_t pad2;
    uint64_t long_ctx_waits;
};

/* Instances. buffer_limit: bytes grown data buffers of the instance may add (0 none). */
struct qwtp_instance* qwtp_client_instance_init2(const struct sockaddr* address, int v6only,
                                                 unsigned long long buffer_limit);
struct qwtp_instance* qwtp_client_instance_init(unsigned short port, unsigned long long buffer_limit);
struct qwtp_instance* qwtp_server_instance_init2(const struct sockaddr* address, int v6only,
                                                 unsigned long long buffer_limit, int n);
struct qwtp_instance* qwtp_server_instance_init(unsigned short port, unsigned long long buffer_limit, int n);
int qwtp_instance_close(struct qwtp_instance* instance);
int qwtp_set_cpu_id(struct qwtp_instance* instance, int cpu);
int qwtp_get_cpu_id(struct qwtp_instance* instance, int* cpu);

/* Sockets: handles 1 to 65535. */
int qwtp_new_socket(struct qwtp_instance* instance);
int qwtp_posix_bind(int handle, const struct sockaddr* address, socklen_t length);
int qwtp_listen(int handle, unsigned short port);
int qwtp_posix_listen(int handle, int backlog);
int qwtp_posix_accept(int handle, struct sockaddr* address, socklen_t* length);
int qwtp_accept(int handle);
int qwtp_posix_connect(int handle, const struct sockaddr* address, socklen_t length);
int qwtp_connect(int handle, const char* address, unsigned short port);
ssize_t qwtp_posix_send(int handle, const void* data, size_t length, int flags);
ssize_t qwtp_send(int handle, const void* data, size_t length);
ssize_t qwtp_posix_recv(int handle, void* buffer, size_t length, int flags);
ssize_t qwtp_recv(int handle, void* buffer, size_t length);
int qwtp_posix_setsockopt(int handle, int level, int option, const void* value, socklen_t length);
int qwtp_posix_getsockopt(int handle, int level, int option, void* value, socklen_t* length);
int qwtp_get_udp_port(int handle, unsigned short* port);
int qwtp_posix_getsockname(int handle, struct sockaddr* address, socklen_t* length);
int qwtp_posix_getpeername(int handle, struct sockaddr* address, socklen_t* length);
int qwtp_get_socket_id(int handle);
int qwtp_socket_is_closed(int handle);
/*
 * Ends this connection's use by the application in both directions without sending anything:
 * a receive waiting in another thread, and every later one with nothing to read, sees the end of
 * the stream; a send fails with EPIPE. The closing exchange is still qwtp_socket_close's. On a
 * socket not yet connected, a connect waiting on it (and every later one) fails with EINTR.
 */
int qwtp_socket_shutdown(int handle);
/*
 * A stop that cannot wait for the peer: qwtp_socket_shutdown, and the close after it asks the peer
 * to close but does not wait for its answer.
 */
int qwtp_socket_stop(int handle);
int qwtp_socket_close(int handle);
const char* qwtp_get_version(void);

/*
 * Finds the largest payload that crosses the path both ways and makes it the connection's MSS;
 * the MSS, 0 when the peer is 127.0.0.1 (nothing to find), -1 with errno set on failure.
 */
int qwtp_mss_discovery(int handle);

/*
 * The network test: MSS discovery, then tests bursts of 256 probes of MSS bytes that the peer
 * answers, interval_ms apart, printed when print is set. Each burst waits for its answers at most
 * timeout_sec seconds (then ETIMEDOUT). 0, or -1 with errno set (ENOTCONN before the handshake).
 */
int qwtp_network_test(int handle, int print, int interval_ms, int tests, unsigned timeout_sec);

/* Socket sets of one instance: 1280 bits, one per socket slot of the instance. */
typedef struct qwtp_fd_set {
    unsigned char bits[160];
} qwtp_fd_set;
qwtp_fd_set* qwtp_FD_MALLOC(void);
void qwtp_FD_COPY(qwtp_fd_set* destination, const qwtp_fd_set* source);
void qwtp_FD_ZERO(qwtp_fd_set* set);
int qwtp_FD_SET(int handle, qwtp_fd_set* set);
int qwtp_FD_CLR(int handle, qwtp_fd_set* set);
int qwtp_FD_ISSET(int handle, const qwtp_fd_set* set);
/*
 * Waits, polling every millisecond, until a socket of a set is ready or the time-out (none when
 * null) passes; the sets keep only the ready bits. The count of ready sockets, 0 on time-out.
 */
int qwtp_select(struct qwtp_instance* instance, qwtp_fd_set* readset, qwtp_fd_set* writeset,
                const struct timeval* timeout);

/* Process-wide settings. */
void qwtp_global_set_verbose(void);
int qwtp_global_set_logging_file(const char* path);
void qwtp_global_set_total_buf_limit(unsigned long long bytes);
unsigned long long qwtp_global_get_total_buf_limit(void);
unsigned long long qwtp_global_get_total_buf_used(void);
void qwtp_global_set_single_process_mode(void);
void qwtp_global_set_debug_val1(int value);
void qwtp_global_set_debug_val2(int value);
/* Shared-memory modes have no working form in this system: setting does nothing, getters give 0. */
void qwtp_global_set_posix_shared_memory_mode(void);
void qwtp_global_set_posix_shared_memory_efficient_fd_mode(void);
int qwtp_global_get_posix_shared_memory_mode(void);
int qwtp_global_get_posix_shared_memory_efficient_fd_mode(void);
/* A child process cannot take over a parent's sessions here: both fail. */
int qwtp_child_process_init(int qwtp_id);
int qwtp_child_process_session_shm_init(int handle);

#ifdef __cplusplus
}
#endif

#endif
