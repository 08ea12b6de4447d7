#ifndef KIV_TRANSPORT_QWTP_SRC_QWTP_INSTANCE_H
#define KIV_TRANSPORT_QWTP_SRC_QWTP_INSTANCE_H

#include <netinet/in.h>
#include <pthread.h>
#include <stdint.h>
#include <sys/socket.h>

#include "transport/qwtp/qwtp.h"
#include "transport/qwtp/src/qwtp_env_func.h"
#include "transport/qwtp/src/qwtp_packet.h"
#include "transport/qwtp/src/qwtp_session.h"
#include "transport/qwtp/src/udp_batch.h"

#ifdef __cplusplus
extern "C" {
#endif

#define QWTP_MAX_INSTANCES 64
#define QWTP_MAX_HANDLES 65535
#define QWTP_SLOTS 1280
#define QWTP_LISTEN_MAX 8
#define QWTP_CONNECT_MAX 1024
#define QWTP_BACKLOG_MAX 1024
/* Connections in SYN_RECEIVED at once: a flood of SYNs from forged addresses takes no more slots
 * than this, and each gives its slot back at the connect time-out. */
#define QWTP_HALF_OPEN_MAX 256
/* Sessions whose sending the pacing tick drives between housekeeping passes; more wait for the pass. */
#define QWTP_PACING_MAX 64
/* The most a session's send or receive ring grows to: about five times what a gigabit path of
   50 ms round trip holds in flight. */
#define QWTP_SESSION_BUF_BOUND (32ULL * 1048576ULL)

/* The options of a socket, copied into the sessions it creates. */
struct qwtp_sock_options {
    int32_t congctrl;
    int32_t mss;
    int32_t nonblock;
    int32_t mss_discovery;
    int32_t pace;
    uint64_t sndbuf;
    uint64_t rcvbuf;
    uint64_t snd_timeo_usec;
    uint64_t rcv_timeo_usec;
    uint64_t max_rate;
};

/*
 * A session and its mutex. held: a socket, a backlog or a connect entry still refers to it, so
 * the slot is not reused even after a tear-down.
 */
struct qwtp_session_slot {
    int32_t in_use;
    int32_t held;
    pthread_mutex_t mutex;
    /* Signalled after arrivals changed the session while an application thread waits on it (waiters,
       under mutex); wake_due: already listed for the wake after the current batch. */
    pthread_cond_t changed;
    int32_t waiters;
    int32_t wake_due;
    struct qwtp_session s;
};

struct qwtp_bucket {
    uint32_t probes; /* 0: empty; 1: in its home bucket */
    int32_t slot;
    struct qwtp_conn_key key;
};

struct qwtp_listen_entry {
    int32_t in_use;
    int32_t backlog_limit;
    uint16_t port;
    struct qwtp_sock_options options;
    pthread_mutex_t mutex;
    struct qwtp_session_slot* backlog[QWTP_BACKLOG_MAX];
};

enum { QWTP_CONNECT_FREE = 0, QWTP_CONNECT_RESERVED = 1, QWTP_CONNECT_CONNECTING = 2, QWTP_CONNECT_ESTABLISHED = 3 };

struct qwtp_connect_entry {
    int32_t state; /* under the connect lock */
    int32_t error; /* set by the instance thread when the peer refused the connection */
    struct qwtp_peer peer;
    uint16_t port;
    uint16_t id;
    struct qwtp_sock_options options;
    struct qwtp_session_slot* session;
};

/* Room for one received message: with receive offload it holds a run of one peer's datagrams, up to a
   UDP payload's limit. */
#define QWTP_RX_MESSAGE 65536

struct qwtp_rx_batch {
    struct mmsghdr messages[QWTP_BATCH];
    struct iovec iov[QWTP_BATCH];
    struct sockaddr_storage from[QWTP_BATCH];
    uint8_t control[QWTP_BATCH][256];
    uint8_t data[QWTP_BATCH][QWTP_RX_MESSAGE];
};

struct qwtp_instance {
    int32_t index;
    int sock;
    int32_t bound;
    int32_t v6;
    uint16_t udp_port;
    uint16_t next_id;
    int32_t stop; /* 0 run, 1 stop asked, 2 thread finished; only through the __atomic built-ins */
    int32_t thread_started;
    uint64_t now;
    uint64_t last_connect_pass;
    uint64_t last_housekeeping;
    int32_t rcv_level;
    uint32_t rcv_levels_set; /* a bit for each level the thread moved to; only through the __atomic built-ins */
    int32_t half_open; /* sessions in SYN_RECEIVED, recounted at each housekeeping pass */
    struct qwtp_env env;
    struct qwtp_rx_batch rx_batch;
    struct qwtp_tx_batch tx_batch; /* the instance thread's alone */
    int32_t gso;                   /* QWTP_GSO_*: whether the kernel segments the batch's runs */
    /* Sessions with data their credit held back, sent on between housekeeping passes. */
    int32_t pacing_count;
    int32_t pacing_slots[QWTP_PACING_MAX];
    /* Sessions whose waiting application threads are woken once the current batch of arrivals is handled. */
    int32_t wake_count;
    int32_t wake_slots[QWTP_BATCH];
    uint64_t last_pacing;
    /* An application's new data, close or connect wakes the thread's wait through wake_fd. */
    int wake_fd;
    int32_t waiting; /* the thread is about to wait or waits; __atomic built-ins only */
    uint64_t posted; /* wakes asked for so far; __atomic built-ins only */
    uint64_t posted_seen;
    struct qwtp_bucket buckets[QWTP_SLOTS];
    struct qwtp_session_slot sessions[QWTP_SLOTS];
    pthread_mutex_t table_lock;
    int32_t socket_slots[QWTP_SLOTS + 1]; /* handle per slot 1..1280, 0 free */
    pthread_mutex_t slot_lock;
    struct qwtp_listen_entry listen[QWTP_LISTEN_MAX];
    pthread_mutex_t listen_lock;
    struct qwtp_connect_entry connect[QWTP_CONNECT_MAX];
    pthread_mutex_t connect_lock;
    pthread_t thread;
    int32_t cpu_id;
    struct qwtp_buf_account account;
    struct qwtp_instance* next;
};

/* Sends a datagram from the instance's socket to the session's peer; the result or -errno. */
int qwtp_instance_sendto(void* instance, const struct qwtp_session* s, const uint8_t* datagram, size_t length,
                         int flags);

/*
 * From the calling thread on, the instance's datagrams sent with QWTP_SEND_DONTWAIT are queued and
 * handed to the socket together by qwtp_instance_flush (or once the queue is full); other threads
 * still send at once. The instance thread calls it before its loop.
 */
void qwtp_instance_batch_sends(struct qwtp_instance* instance);
/*
 * Tells the instance thread that an application thread gave it work (data to send, a close, a
 * connect): a thread waiting for datagrams runs its passes at once instead of at its time-out.
 */
void qwtp_instance_wake(struct qwtp_instance* instance);
/* Hands the queued datagrams to the socket. */
void qwtp_instance_flush(struct qwtp_instance* instance);

/*
 * Tells application threads waiting in an accept or a connect that the instance thread placed an
 * established session in a backlog or a connect entry: they look again now, not at their next step.
 */
void qwtp_instance_placed(void);
/* The count of placements so far; a wait that read it before looking ends at the next placement. */
uint64_t qwtp_instance_placements(void);
/* Waits at most usec for a placement after `seen` (a count read before the caller looked). */
void qwtp_instance_wait_placement(uint64_t seen, uint64_t usec);

/*
 * The session of a connected socket, held for the caller until qwtp_release_session(token);
 * null with errno set (ENOTSOCK, EINVAL, ENOTCONN).
 */
struct qwtp_session_slot* qwtp_acquire_session(int handle, struct qwtp_instance** instance, void** token);
void qwtp_release_session(void* token);

/* Monotonic microseconds. */
uint64_t qwtp_get_usec_time(void);

/*
 * How long the instance thread waits for a datagram: its receive time-out level's (0: 1 ms, 1: 10 ms,
 * 2: 100 ms), but no later than the next pacing tick while sessions have data held back by credit.
 */
uint64_t qwtp_instance_wait_usec(int level, int pacing, uint64_t since_pacing);

/*
 * The instance thread's wait for a datagram (qwtp_instance_wait_usec long); 1 when an application
 * thread's qwtp_instance_wake ended it or came before it, else 0.
 */
int qwtp_instance_wait(struct qwtp_instance* instance);

/*
 * How long a receive with nothing readable sleeps before it looks again, `waited` µs into its wait:
 * a quarter of the wait so far, at least 1 ms, at most the instance's receive time-out level's step
 * and the socket's receive time-out (0: none).
 */
uint64_t qwtp_recv_pause_usec(int level, uint64_t waited, uint64_t timeout);

/* The instance thread's loop; returns once the stop flag was set, after setting it to 2. */
int session_thread(struct qwtp_instance* instance);

/* Connection table of an instance: slot index or -1; add refuses a present key. */
int qwtp_hash_table_search(struct qwtp_instance* instance, const struct qwtp_conn_key* key);
int qwtp_hash_table_add(struct qwtp_instance* instance, const struct qwtp_conn_key* key, int slot);
int qwtp_hash_table_remove(struct qwtp_instance* instance, const struct qwtp_conn_key* key);

/* The key under which a session of this instance is found. */
struct qwtp_conn_key qwtp_session_key(const struct qwtp_instance* instance, const struct qwtp_session* s);

#ifdef __cplusplus
}
#endif

#endif
