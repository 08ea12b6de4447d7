/* sendmmsg is a GNU extension of the socket headers. */
#define _GNU_SOURCE

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include "foundation/cutil/luzo_rand.h"
#include "platform/kiv_platform.h"
#include "transport/qwtp/qwtp.h"
#include "transport/qwtp/src/auto_rate_control.h"
#include "transport/qwtp/src/data_buf.h"
#include "transport/qwtp/src/qwtp_instance.h"
#include "transport/qwtp/src/qwtp_seq.h"
#include "transport/qwtp/src/session_thread.h"

#define USEC_PER_SEC 1000000ULL
/* Applies when the socket's snd_timeo_usec is 0; connect_wait uses any other value of that option
   in its place. */
#define CONNECT_DEFAULT_TIMEOUT_USEC (30ULL * USEC_PER_SEC)
/* close_session allows twice this for the peer's answer, so a close can block its caller for about
   20 seconds unless qwtp_socket_stop cuts it short. */
#define CLOSE_WAIT_USEC (10ULL * USEC_PER_SEC)

/* A socket leaves SOCK_NEW once, through listen_on, connect_wait or an accept, and no path leads
   back. A connect that fails or times out leaves the kind at SOCK_NEW, which is what lets the
   application try again on the same handle. */
enum { SOCK_NEW = 0, SOCK_LISTENING = 1, SOCK_CONNECTED = 2 };

/* One handle. refs: the handle itself plus every call inside the library with it. */
struct qwtp_socket {
    /* Index into g_sockets, from 1 to QWTP_MAX_HANDLES. Zero is no handle, so it can mark a free
       entry in an instance's socket_slots. */
    int handle;
    /* Changed under g_socket_lock once the socket is open. acquire adds one and release takes one
       away; qwtp_socket_close frees the socket when the count is back to the handle's own 1. */
    int refs;
    int kind;
    /* Position in the instance's socket_slots, counted from 1. The socket sets use slot - 1 as the
       bit number, so it stays fixed for the life of the socket. */
    int slot;
    /* Zero while new_socket is still filling the socket in. The handle is already in g_sockets by
       then, and acquire refuses it until this is set. */
    int open;
    int closing; /* written under the socket lock, read atomically by waits */
    int shut;    /* set once by a shutdown, read atomically by waits */
    int stopped; /* set once by qwtp_socket_stop: the close does not wait for the peer */
    /* Address remembered by qwtp_posix_bind. A bound_len of 0 means that no bind was made, and
       qwtp_posix_listen takes only the family and the port from here. */
    struct sockaddr_storage bound;
    socklen_t bound_len;
    struct qwtp_sock_options options;
    /* The instance the handle was made on. For a listening socket it is where the walk along the
       chain starts; for an accepted one it is the instance that received the session. */
    struct qwtp_instance* instance;
    /* Null until a connect or an accept completes. Calls that need a session answer ENOTCONN while
       it is null. */
    struct qwtp_session_slot* session;
    /* Entry in the instance's connect table, or -1 when no connect is under way. It outlives a
       non-blocking connect that returned EINPROGRESS, so the next connect call waits on the same
       attempt. */
    int connect_index;
    int listen_count;
    /* A listening socket takes one listen entry in each instance of its chain, since a peer's
       session may arrive at any of them. Accepts, closes and socket_ready walk these pairs. */
    struct {
        struct qwtp_instance* instance;
        int index;
    } listens[QWTP_MAX_INSTANCES];
};

/* Guards g_instances while instances are created and freed. It is not recursive, so code that
   holds it must not call qwtp_instance_close, which takes it too. */
static pthread_mutex_t g_init_lock = PTHREAD_MUTEX_INITIALIZER;
/* Guards the handle table and the reference counts. It is held for a few instructions at a time
   and let go before any wait, since every call on any handle passes through it. */
static pthread_mutex_t g_socket_lock = PTHREAD_MUTEX_INITIALIZER;
static struct qwtp_instance* g_instances[QWTP_MAX_INSTANCES];
/* Entry 0 stays unused, which leaves handle 0 free to mean none. */
static struct qwtp_socket* g_sockets[QWTP_MAX_HANDLES + 1];
/* Kept apart from the account's own limit so that global_region_enter can put it back when the
   first instance is created. */
static unsigned long long g_total_limit_setting;

static uint32_t g_timebase_numer;
static uint32_t g_timebase_denom;
static pthread_once_t g_timebase_once = PTHREAD_ONCE_INIT;

static void read_timebase(void) { kiv_platform_timebase_info(&g_timebase_numer, &g_timebase_denom); }

/* Every thread asks the time: the time base is read once for all of them, before any uses it. */
uint64_t qwtp_get_usec_time(void)
{
    pthread_once(&g_timebase_once, read_timebase);
    /* The product is formed in 128 bits because a tick count times the numerator may exceed 64
       bits. Multiplying before dividing keeps the precision that a ratio worked out first would
       lose. */
    unsigned __int128 ns = (unsigned __int128)kiv_platform_absolute_time() * g_timebase_numer / g_timebase_denom;
    return (uint64_t)(ns / 1000);
}

/* Set under the socket lock by a close; the waits of other threads look at it without. */
static int is_closing(const struct qwtp_socket* sock) { return __atomic_load_n(&sock->closing, __ATOMIC_ACQUIRE); }

/* The acquire load pairs with the release stores in qwtp_socket_shutdown. It needs no lock, so a
   wait can test it on each step. */
static int is_shut(const struct qwtp_socket* sock) { return __atomic_load_n(&sock->shut, __ATOMIC_ACQUIRE); }

/* Another thread may set a socket's timeouts or make it non-blocking to end a wait under way. */
#define OPTION(sock, field) __atomic_load_n(&(sock)->options.field, __ATOMIC_RELAXED)
/* Relaxed order is enough: each option stands alone, and no other data is published through it. A
   wait picks up the new value at its next step. */
#define SET_OPTION(sock, field, value) __atomic_store_n(&(sock)->options.field, (value), __ATOMIC_RELAXED)

/* A signal may end the sleep early and the rest is not slept. The callers all loop and test their
   condition again, so a short sleep costs them one extra pass. */
static void sleep_usec(uint64_t usec)
{
    struct timespec t = {(time_t)(usec / USEC_PER_SEC), (long)(usec % USEC_PER_SEC) * 1000};
    nanosleep(&t, NULL);
}

/*
 * Waits, the slot lock held, until the session thread says arrivals changed the session or usec
 * pass: a send waiting for room or a receive waiting for data goes on as soon as it may.
 */
static void wait_for_session(struct qwtp_session_slot* slot, uint64_t usec)
{
    struct timespec until;
    /* The deadline is absolute and has to be on the clock that create_instance gave the condition
       variable, CLOCK_MONOTONIC. With the wall clock here, a wait could end at once or last far
       too long. */
    clock_gettime(CLOCK_MONOTONIC, &until);
    /* The fraction of a second can pass one whole second, so the carry goes into tv_sec. With
       tv_nsec at 999500000 and usec at 1000 the sum is 1000500000, which gives one more second and
       500000 ns; timedwait rejects a tv_nsec of 1000000000 or more. */
    uint64_t nsec = (uint64_t)until.tv_nsec + (usec % USEC_PER_SEC) * 1000;
    until.tv_sec += (time_t)(usec / USEC_PER_SEC + nsec / 1000000000ULL);
    until.tv_nsec = (long)(nsec % 1000000000ULL);
    /* Raised and lowered with the slot lock held, and the wait lets that lock go, so whoever takes
       it meanwhile sees that a thread is waiting. The result of the wait is ignored: a signal, a
       time-out and a spurious wakeup look the same, and callers test the session again. */
    slot->waiters++;
    pthread_cond_timedwait(&slot->changed, &slot->mutex, &until);
    slot->waiters--;
}

/* Placements of established sessions, for the waits of accepts and connects. */
static pthread_mutex_t g_placed_lock = PTHREAD_MUTEX_INITIALIZER;
/* Has no static initializer because that would tie it to the default clock. Both functions that
   use it first go through g_placed_once. */
static pthread_cond_t g_placed_signal;
static pthread_once_t g_placed_once = PTHREAD_ONCE_INIT;
/* Counts up under g_placed_lock. It is compared for equality alone, so its size carries no meaning
   and a wrap would do no harm. */
static uint64_t g_placements;

/* Sets the condition variable to CLOCK_MONOTONIC, the clock qwtp_instance_wait_placement computes
   its deadlines on. */
static void init_placed_signal(void)
{
    pthread_condattr_t monotonic;
    pthread_condattr_init(&monotonic);
    pthread_condattr_setclock(&monotonic, CLOCK_MONOTONIC);
    pthread_cond_init(&g_placed_signal, &monotonic);
    pthread_condattr_destroy(&monotonic);
}

/* Wakes all waiters, because they may wait for different sessions and the signal does not say
   whose was placed. Each looks at its own backlog or connect entry and goes back to sleep if
   nothing there changed. */
void qwtp_instance_placed(void)
{
    pthread_once(&g_placed_once, init_placed_signal);
    pthread_mutex_lock(&g_placed_lock);
    g_placements++;
    pthread_cond_broadcast(&g_placed_signal);
    pthread_mutex_unlock(&g_placed_lock);
}

/* To be read before looking at a backlog or a connect entry, and then handed to
   qwtp_instance_wait_placement. A placement that falls between the look and the wait then makes
   the counts differ, and the wait returns at once. */
uint64_t qwtp_instance_placements(void)
{
    pthread_mutex_lock(&g_placed_lock);
    uint64_t n = g_placements;
    pthread_mutex_unlock(&g_placed_lock);
    return n;
}

/* Sleeps for at most usec, and not at all when a placement has happened since seen was read. The
   count is tested once instead of in a loop, so a spurious wakeup ends the wait early; callers
   have to check their own condition afterwards. */
void qwtp_instance_wait_placement(uint64_t seen, uint64_t usec)
{
    pthread_once(&g_placed_once, init_placed_signal);
    struct timespec until;
    clock_gettime(CLOCK_MONOTONIC, &until);
    uint64_t nsec = (uint64_t)until.tv_nsec + (usec % USEC_PER_SEC) * 1000;
    until.tv_sec += (time_t)(usec / USEC_PER_SEC + nsec / 1000000000ULL);
    until.tv_nsec = (long)(nsec % 1000000000ULL);
    pthread_mutex_lock(&g_placed_lock);
    if (g_placements == seen) {
        pthread_cond_timedwait(&g_placed_signal, &g_placed_lock, &until);
    }
    pthread_mutex_unlock(&g_placed_lock);
}

/* Lets a caller set errno and yield -1 in one expression, as in the conditional of
   qwtp_socket_is_closed. */
static int fail(int error)
{
    errno = error;
    return -1;
}

/* The family comes from the instance, not from the peer record, because the address must suit the
   kind of socket it is sent from. The peer's port is held in host order and converted here; an
   IPv4 address takes the first 4 bytes of addr. */
static socklen_t peer_sockaddr(const struct qwtp_instance* inst, const struct qwtp_session* s,
                               struct sockaddr_storage* to)
{
    memset(to, 0, sizeof(*to));
    if (inst->v6) {
        struct sockaddr_in6* a = (struct sockaddr_in6*)to;
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(s->peer.udp_port);
        memcpy(&a->sin6_addr, s->peer.addr, 16);
        return sizeof(*a);
    }
    struct sockaddr_in* a = (struct sockaddr_in*)to;
    a->sin_family = AF_INET;
    a->sin_port = htons(s->peer.udp_port);
    memcpy(&a->sin_addr, s->peer.addr, 4);
    return sizeof(*a);
}

/* The instance whose sends the calling thread queues, if any. */
static __thread struct qwtp_instance* t_batching;

/* To be called by the thread whose sends are to be queued. The mark is thread-local, so sends by
   other threads through the same instance bypass tx_batch, which therefore needs no lock. It also
   empties the queue, so anything still in it would be lost. */
void qwtp_instance_batch_sends(struct qwtp_instance* inst)
{
    inst->tx_batch.count = 0;
    t_batching = inst;
}

void qwtp_instance_wake(struct qwtp_instance* inst)
{
    /* Paired with the thread's store of `waiting` and load of `posted`: either it sees this post
       before it waits, or this sees it waiting and wakes it. */
    __atomic_add_fetch(&inst->posted, 1, __ATOMIC_SEQ_CST);
    if (__atomic_load_n(&inst->waiting, __ATOMIC_SEQ_CST) != 0) {
        /* An eventfd takes exactly 8 bytes and adds them to its counter. */
        uint64_t one = 1;
        /* The descriptor is non-blocking, so this cannot stall the caller. If the counter were
           full the write would fail, but the descriptor is readable then and the thread wakes all
           the same. */
        ssize_t ignored = write(inst->wake_fd, &one, sizeof(one));
        (void)ignored;
    }
}

/* A queue that has not reached QWTP_TX_BATCH entries stays unsent until this is called, so the
   batching thread has to call it before it goes to wait. */
void qwtp_instance_flush(struct qwtp_instance* inst) { qwtp_tx_batch_flush(&inst->tx_batch, inst->sock, &inst->gso, sendmmsg); }

/* The send callback installed in inst->env, with the instance as its cookie. It returns the number
   of bytes or a negative errno value and leaves the -1 convention aside. For a queued datagram it
   returns the full length before the kernel has seen it, so a later failure of the batch does not
   show up here. */
int qwtp_instance_sendto(void* cookie, const struct qwtp_session* s, const uint8_t* datagram, size_t length, int flags)
{
    struct qwtp_instance* inst = (struct qwtp_instance*)cookie;
    if (t_batching == inst) {
        struct qwtp_tx_batch* b = &inst->tx_batch;
        /* Only a datagram that may not block and fits a queue entry is queued. One that may block,
           or is larger than QWTP_BATCH_DATAGRAM, goes out directly below. */
        if ((flags & QWTP_SEND_DONTWAIT) && length <= QWTP_BATCH_DATAGRAM) {
            struct sockaddr_storage to;
            socklen_t to_len = peer_sockaddr(inst, s, &to);
            qwtp_tx_batch_add(b, datagram, length, &to, to_len);
            /* Flushed as soon as it is full, so the next add finds room. */
            if (b->count == QWTP_TX_BATCH) {
                qwtp_instance_flush(inst);
            }
            return (int)length;
        }
        /* Sent at once, after what is queued before it. */
        qwtp_instance_flush(inst);
    }
    struct sockaddr_storage to;
    socklen_t to_len = peer_sockaddr(inst, s, &to);
    ssize_t n = sendto(inst->sock, datagram, length, (flags & QWTP_SEND_DONTWAIT) ? MSG_DONTWAIT : 0,
                       (const struct sockaddr*)&to, to_len);
    return n < 0 ? -errno : (int)n;
}

static void* session_thread_wrapper(void* argument)
{
    session_thread((struct qwtp_instance*)argument);
    return NULL;
}

/* Serves the end of a running instance as well as a failed create_instance. The caller holds
   g_init_lock, since the entry in g_instances is cleared, and the instance's thread must have
   finished or never started. A descriptor of -1 was not opened and is skipped. */
static void free_instance(struct qwtp_instance* inst)
{
    if (inst->sock >= 0) {
        close(inst->sock);
    }
    if (inst->wake_fd >= 0) {
        close(inst->wake_fd);
    }
    for (int i = 0; i < QWTP_SLOTS; i++) {
        struct qwtp_session_slot* slot = &inst->sessions[i];
        /* Buffers exist only once buffers_ready is set. They are given back to the instance's
           account, which is why that account is destroyed after this loop. */
        if (slot->in_use && slot->s.buffers_ready) {
            qwtp_data_buf_delete(&inst->account, &slot->s.send_buf);
            qwtp_data_buf_delete(&inst->account, &slot->s.recv_buf);
        }
        pthread_mutex_destroy(&slot->mutex);
        pthread_cond_destroy(&slot->changed);
    }
    for (int i = 0; i < QWTP_LISTEN_MAX; i++) {
        pthread_mutex_destroy(&inst->listen[i].mutex);
    }
    pthread_mutex_destroy(&inst->table_lock);
    pthread_mutex_destroy(&inst->slot_lock);
    pthread_mutex_destroy(&inst->listen_lock);
    pthread_mutex_destroy(&inst->connect_lock);
    qwtp_buf_account_destroy(&inst->account);
    /* Makes the index available to the next instance. When the last entry goes, the next
       init_chain starts the global state afresh. */
    g_instances[inst->index] = NULL;
    free(inst);
}

/* Creates one instance; bind_to null for a client instance. Called under the init lock. */
static struct qwtp_instance* create_instance(const struct sockaddr* address, int v6, int v6only, uint16_t udp_port,
                                             int bind_it, unsigned long long buffer_limit)
{
    int index = -1;
    for (int i = 0; i < QWTP_MAX_INSTANCES; i++) {
        if (g_instances[i] == NULL) {
            index = i;
            break;
        }
    }
    if (index < 0) {
        QWTP_LOG("reach qwtp instance limit\n");
        return NULL;
    }
    struct qwtp_instance* inst = (struct qwtp_instance*)calloc(1, sizeof(*inst));
    if (inst == NULL) {
        QWTP_LOG("malloc failed\n");
        return NULL;
    }
    /* Registered before the setup that can fail, because free_instance clears the entry through
       inst->index. */
    g_instances[index] = inst;
    inst->index = index;
    /* calloc leaves 0 here, which is a valid descriptor; -1 keeps free_instance from closing
       something that was not opened. */
    inst->sock = -1;
    inst->wake_fd = -1;
    inst->v6 = v6;
    inst->bound = bind_it;
    inst->udp_port = udp_port;
    /* -1 stands for no CPU chosen, the value qwtp_set_cpu_id compares with and qwtp_get_cpu_id
       reports. */
    inst->cpu_id = -1;
    inst->rcv_level = 0;
    /* Through env the session code reaches the buffer account and the send callback of its
       instance. */
    inst->env.account = &inst->account;
    inst->env.send = qwtp_instance_sendto;
    inst->env.cookie = inst;
    QWTP_LOG("QwTP total buffer limit = %llu bytes\n", (unsigned long long)qwtp_g_buf_account.limit);
    /* Each step runs only if those before it succeeded, so one test after the whole sequence
       covers them all. */
    int ok = qwtp_buf_account_init(&inst->account, buffer_limit) == 0;
    ok = ok && qwtp_pthread_mutex_init_shared(&inst->table_lock) == 0;
    ok = ok && qwtp_pthread_mutex_init_shared(&inst->slot_lock) == 0;
    ok = ok && qwtp_pthread_mutex_init_shared(&inst->listen_lock) == 0;
    ok = ok && qwtp_pthread_mutex_init_shared(&inst->connect_lock) == 0;
    pthread_condattr_t monotonic;
    ok = ok && pthread_condattr_init(&monotonic) == 0;
    /* Must be the clock that wait_for_session reads for its deadlines. */
    ok = ok && pthread_condattr_setclock(&monotonic, CLOCK_MONOTONIC) == 0;
    for (int i = 0; ok && i < QWTP_SLOTS; i++) {
        ok = qwtp_pthread_mutex_init_shared(&inst->sessions[i].mutex) == 0 &&
             pthread_cond_init(&inst->sessions[i].changed, &monotonic) == 0;
    }
    pthread_condattr_destroy(&monotonic);
    for (int i = 0; ok && i < QWTP_LISTEN_MAX; i++) {
        ok = qwtp_pthread_mutex_init_shared(&inst->listen[i].mutex) == 0;
    }
    if (!ok) {
        free_instance(inst);
        return NULL;
    }
    inst->sock = socket(v6 ? AF_INET6 : AF_INET, SOCK_DGRAM, 0);
    /* Non-blocking, so a wake never stalls the sender that makes it. Close-on-exec keeps the
       descriptor out of programs the process starts. */
    inst->wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (inst->sock < 0 || inst->wake_fd < 0) {
        free_instance(inst);
        return NULL;
    }
    /* The socket options from here on are best effort: a refusal is logged and the instance goes
       on without the setting. */
    int value = 1;
    if (v6 && v6only && setsockopt(inst->sock, IPPROTO_IPV6, IPV6_V6ONLY, &value, sizeof(value)) != 0) {
        QWTP_LOG("setsockopt failed: errno = %d\n", errno);
    }
    /* Asks for 100 MiB of receive buffer and, below, 2 MiB of send buffer. The kernel may grant
       less without reporting an error. */
    value = 104857600;
    if (setsockopt(inst->sock, SOL_SOCKET, SO_RCVBUF, &value, sizeof(value)) != 0) {
        QWTP_LOG("setsockopt failed: errno = %d\n", errno);
    }
    value = 2097152;
    if (setsockopt(inst->sock, SOL_SOCKET, SO_SNDBUF, &value, sizeof(value)) != 0) {
        QWTP_LOG("setsockopt failed: errno = %d\n", errno);
    }
    /* Has to be set before the bind, and on each socket that shares the port. Without it the
       second instance of a server chain could not bind to the port of the first. */
    value = 1;
    if (setsockopt(inst->sock, SOL_SOCKET, SO_REUSEPORT, &value, sizeof(value)) != 0) {
        QWTP_LOG("setsockopt failed: errno = %d\n", errno);
    }
    /* A client's socket is left unbound, and the kernel gives it a local port with its first send. */
    if (bind_it) {
        socklen_t length = v6 ? sizeof(struct sockaddr_in6) : sizeof(struct sockaddr_in);
        if (bind(inst->sock, address, length) != 0) {
            QWTP_LOG("bind failed: errno = %d\n", errno);
            free_instance(inst);
            return NULL;
        }
        if (udp_port == 0) {
            /* Port 0 takes the one the system chose; the rest of a chain shares it. */
            struct sockaddr_storage bound;
            socklen_t bound_len = sizeof(bound);
            if (getsockname(inst->sock, (struct sockaddr*)&bound, &bound_len) == 0) {
                inst->udp_port = ntohs(v6 ? ((struct sockaddr_in6*)&bound)->sin6_port
                                          : ((struct sockaddr_in*)&bound)->sin_port);
            }
        }
    }
    unsigned int r = 0;
    _rand_s(&r);
    /* Only the low 16 bits are used, and 0 is replaced by 1. A random value of 65541 gives 5,
       while 65536 has low bits of 0 and gives 1. */
    inst->next_id = (uint16_t)r != 0 ? (uint16_t)r : 1;
    /* Started last, when the locks, the socket and the first id are in place, since the thread may
       use them at once. If it cannot start, nothing else refers to the instance and it is freed
       directly. */
    if (pthread_create(&inst->thread, NULL, session_thread_wrapper, inst) != 0) {
        free_instance(inst);
        return NULL;
    }
    /* No one joins the thread; qwtp_instance_close learns of its end through inst->stop. */
    pthread_detach(inst->thread);
    inst->thread_started = 1;
    return inst;
}

/* Called with g_init_lock held, so the count cannot change before the caller acts on it. */
static int instances_in_use(void)
{
    int n = 0;
    for (int i = 0; i < QWTP_MAX_INSTANCES; i++) {
        n += g_instances[i] != NULL;
    }
    return n;
}

/* Has to run before the new instance is registered, because it acts only when there is none. The
   total limit is restored from g_total_limit_setting, whereas the debug values and the
   single-process flag go back to their defaults, so those setters last only when called after the
   first instance exists. */
static void global_region_enter(void)
{
    if (instances_in_use() == 0) {
        pthread_mutex_lock(&qwtp_g_buf_account.mutex);
        qwtp_g_buf_account.limit = g_total_limit_setting;
        qwtp_g_buf_account.bytes = 0;
        pthread_mutex_unlock(&qwtp_g_buf_account.mutex);
        qwtp_g_settings.debug_val1 = -1;
        qwtp_g_settings.debug_val2 = -1;
        qwtp_g_settings.single_process = 0;
    }
}

/* Builds the list of instances linked by next and returns its head. A server gets n of them on one
   port and a client gets one. The public functions check for a null address first, as the copy
   below reads from it. */
static struct qwtp_instance* init_chain(const struct sockaddr* address, int v6only, unsigned long long limit, int n,
                                        int server)
{
    int v6 = address != NULL && address->sa_family == AF_INET6;
    uint16_t port = 0;
    if (address != NULL) {
        if (address->sa_family == AF_INET) {
            port = ntohs(((const struct sockaddr_in*)address)->sin_port);
        } else if (address->sa_family == AF_INET6) {
            port = ntohs(((const struct sockaddr_in6*)address)->sin6_port);
        } else {
            errno = EINVAL;
            return NULL;
        }
    }
    /* A client does not bind, so there is no system-chosen port to learn later, and 0 is refused. */
    if (!server && port == 0) {
        errno = EINVAL;
        return NULL;
    }
    /* Zero or a negative count still gives one instance. */
    if (n < 1) {
        n = 1;
    }
    pthread_mutex_lock(&g_init_lock);
    global_region_enter();
    struct qwtp_instance* first = NULL;
    struct qwtp_instance* last = NULL;
    /* A private copy whose port can be rewritten, as the caller's address is const. */
    struct sockaddr_storage chained;
    memset(&chained, 0, sizeof(chained));
    /* Copies by family and not by a length from the caller, so an AF_INET6 address must be a
       complete sockaddr_in6. */
    memcpy(&chained, address, v6 ? sizeof(struct sockaddr_in6) : sizeof(struct sockaddr_in));
    for (int i = 0; i < (server ? n : 1); i++) {
        /* Runs from the second instance on when port 0 was asked for. If the first was given
           40001, the port becomes 40001 here and the later ones bind to it; port is then no longer
           0, so this happens once. */
        if (first != NULL && port == 0) {
            port = first->udp_port;
            if (v6) {
                ((struct sockaddr_in6*)&chained)->sin6_port = htons(port);
            } else {
                ((struct sockaddr_in*)&chained)->sin_port = htons(port);
            }
        }
        struct qwtp_instance* inst = create_instance((const struct sockaddr*)&chained, v6, v6only, port, server, limit);
        if (inst == NULL) {
            /* Released before the clean-up because qwtp_instance_close takes the same lock. */
            pthread_mutex_unlock(&g_init_lock);
            for (struct qwtp_instance* p = first; p != NULL;) {
                /* Read before the close, which frees p. */
                struct qwtp_instance* next = p->next;
                qwtp_instance_close(p);
                p = next;
            }
            return NULL;
        }
        if (last != NULL) {
            last->next = inst;
        } else {
            first = inst;
        }
        last = inst;
    }
    pthread_mutex_unlock(&g_init_lock);
    return first;
}

struct qwtp_instance* qwtp_client_instance_init2(const struct sockaddr* address, int v6only,
                                                 unsigned long long buffer_limit)
{
    if (address == NULL) {
        errno = EINVAL;
        return NULL;
    }
    return init_chain(address, v6only, buffer_limit, 1, 0);
}

/* The address is left at zero and only the port matters, so this makes an IPv4 client. */
struct qwtp_instance* qwtp_client_instance_init(unsigned short port, unsigned long long buffer_limit)
{
    struct sockaddr_in a;
    memset(&a, 0, sizeof(a));
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    return init_chain((const struct sockaddr*)&a, 0, buffer_limit, 1, 0);
}

struct qwtp_instance* qwtp_server_instance_init2(const struct sockaddr* address, int v6only,
                                                 unsigned long long buffer_limit, int n)
{
    if (address == NULL) {
        errno = EINVAL;
        return NULL;
    }
    return init_chain(address, v6only, buffer_limit, n, 1);
}

/* Listens on every local IPv4 address. Use qwtp_server_instance_init2 for a particular address or
   for IPv6. */
struct qwtp_instance* qwtp_server_instance_init(unsigned short port, unsigned long long buffer_limit, int n)
{
    struct sockaddr_in a;
    memset(&a, 0, sizeof(a));
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    return init_chain((const struct sockaddr*)&a, 0, buffer_limit, n, 1);
}

/* A listening socket uses each instance of its chain and not just the one it was made on, so both
   places are checked. The caller holds g_socket_lock, which keeps the socket from being freed
   during the look. */
static int socket_uses_instance(const struct qwtp_socket* sock, const struct qwtp_instance* inst)
{
    if (sock->instance == inst) {
        return 1;
    }
    for (int i = 0; i < sock->listen_count; i++) {
        if (sock->listens[i].instance == inst) {
            return 1;
        }
    }
    return 0;
}

/*
 * Closes every socket that still uses the instance, while its thread can still run the closing
 * exchange, and waits for closes other threads began: no handle outlives the instance it names.
 */
static void close_sockets_of(struct qwtp_instance* inst)
{
    /* A pass closes the sockets nobody is closing yet and notes those another thread is closing.
       Passes repeat every millisecond until one finds no close in progress. */
    for (;;) {
        int pending = 0;
        for (int handle = 1; handle <= QWTP_MAX_HANDLES; handle++) {
            pthread_mutex_lock(&g_socket_lock);
            struct qwtp_socket* sock = g_sockets[handle];
            int uses = sock != NULL && socket_uses_instance(sock, inst);
            int closing = uses && sock->closing;
            pthread_mutex_unlock(&g_socket_lock);
            if (closing) {
                pending = 1;
            } else if (uses) {
                /* The table lock is released by now, because qwtp_socket_close takes it and may
                   then wait for seconds. */
                qwtp_socket_close(handle);
            }
        }
        if (!pending) {
            return;
        }
        sleep_usec(1000);
    }
}

/* Closes this instance only. The others of a server chain are not followed through next, so a
   caller that wants to close them all reads next before each call, as init_chain does. The sockets
   go first, while the thread still runs to finish their sessions. */
int qwtp_instance_close(struct qwtp_instance* inst)
{
    if (inst == NULL) {
        return fail(EINVAL);
    }
    close_sockets_of(inst);
    if (inst->thread_started) {
        /* The thread's last use of the instance comes before its release of 2: free only after it. */
        __atomic_store_n(&inst->stop, 1, __ATOMIC_RELEASE);
        /* stop goes from 0 to 1 here and to 2 by the thread. Its acquire load makes all the
           thread's earlier writes visible before the memory is freed. */
        while (__atomic_load_n(&inst->stop, __ATOMIC_ACQUIRE) != 2) {
            sleep_usec(1000);
        }
    }
    pthread_mutex_lock(&g_init_lock);
    free_instance(inst);
    pthread_mutex_unlock(&g_init_lock);
    return 0;
}

int qwtp_set_cpu_id(struct qwtp_instance* inst, int cpu)
{
    if (inst == NULL) {
        return fail(EINVAL);
    }
    /* -1 is accepted as long as no CPU has been chosen; a choice once made cannot be undone
       through this call. */
    if (cpu == -1) {
        return inst->cpu_id == -1 ? 0 : fail(EINVAL);
    }
    if (cpu < 0) {
        return fail(EINVAL);
    }
    /* 0 to 31 are passed as they are and anything above as 32, while cpu_id keeps the number the
       caller gave. */
    int err = kiv_platform_thread_affinity_tag(inst->thread, cpu <= 31 ? cpu : 32);
    if (err != 0) {
        QWTP_LOG("pthread_setaffinity_np failed: cpu_id = %d, err = %d\n", cpu, err);
        return -1;
    }
    inst->cpu_id = cpu;
    return 0;
}

int qwtp_get_cpu_id(struct qwtp_instance* inst, int* cpu)
{
    if (inst == NULL || cpu == NULL) {
        return fail(EINVAL);
    }
    *cpu = inst->cpu_id;
    return 0;
}

/* ---- Handles ---- */

static void default_options(struct qwtp_sock_options* o)
{
    /* Zero for the rest means blocking calls with no time limit on sends and receives. A connect
       replaces its zero with CONNECT_DEFAULT_TIMEOUT_USEC. */
    memset(o, 0, sizeof(*o));
    o->congctrl = QWTP_FAIR;
    o->mss = QWTP_DEFAULT_MSS;
    /* Stays on until the application sets an MSS of its own, which turns it off. */
    o->mss_discovery = 1;
    o->pace = 2;
    o->sndbuf = 104857600ULL;
    o->rcvbuf = 104857600ULL;
    o->max_rate = 1250000000ULL;
}

/* The socket of handle with one more reference, or null with errno set. */
static struct qwtp_socket* acquire(int handle, int out_of_range_errno)
{
    /* The errno for a number outside the table is the caller's choice: accept passes EINVAL and
       the others ENOTSOCK. A number in range that names no usable socket gives EINVAL in either
       case. */
    if (handle < 1 || handle > QWTP_MAX_HANDLES) {
        errno = out_of_range_errno;
        return NULL;
    }
    pthread_mutex_lock(&g_socket_lock);
    struct qwtp_socket* sock = g_sockets[handle];
    /* Refusing a closing socket is what makes qwtp_socket_close end: once the flag is set no new
       reference can be taken, so the count can only fall. */
    if (sock == NULL || !sock->open || sock->closing) {
        pthread_mutex_unlock(&g_socket_lock);
        errno = EINVAL;
        return NULL;
    }
    sock->refs++;
    pthread_mutex_unlock(&g_socket_lock);
    return sock;
}

/* Does not free the socket, even for the last call inside; the closing thread watches the count
   and does that. The caller must not touch the socket afterwards. */
static void release(struct qwtp_socket* sock)
{
    pthread_mutex_lock(&g_socket_lock);
    sock->refs--;
    pthread_mutex_unlock(&g_socket_lock);
}

/* A socket with a session, acquired; NULL with errno set for any other handle. */
static struct qwtp_socket* acquire_connected(int handle)
{
    struct qwtp_socket* sock = acquire(handle, ENOTSOCK);
    /* The reference is given back here, so a caller that gets null has nothing to release. */
    if (sock != NULL && sock->session == NULL) {
        release(sock);
        errno = ENOTCONN;
        return NULL;
    }
    return sock;
}

/* Slots run from 1 to QWTP_SLOTS, and an entry of 0 is free. The handle is stored so that
   socket_ready can get from a bit in a set back to the socket. */
static int take_socket_slot(struct qwtp_instance* inst, int handle)
{
    pthread_mutex_lock(&inst->slot_lock);
    for (int i = 1; i <= QWTP_SLOTS; i++) {
        if (inst->socket_slots[i] == 0) {
            inst->socket_slots[i] = handle;
            pthread_mutex_unlock(&inst->slot_lock);
            return i;
        }
    }
    pthread_mutex_unlock(&inst->slot_lock);
    QWTP_LOG("reach session table limit (%d)\n", QWTP_SLOTS);
    return -1;
}

/* Takes a handle, then a slot, and undoes the first if the second fails. The socket is visible in
   g_sockets from early on, but open stays 0 until the end, so no other call can use it half built. */
static int new_socket(struct qwtp_instance* inst, const struct qwtp_sock_options* options)
{
    struct qwtp_socket* sock = (struct qwtp_socket*)calloc(1, sizeof(*sock));
    if (sock == NULL) {
        return fail(ENOMEM);
    }
    pthread_mutex_lock(&g_socket_lock);
    /* The lowest free number is taken, so a handle may come back soon after its close and must not
       be used once closed. */
    int handle = -1;
    for (int h = 1; h <= QWTP_MAX_HANDLES; h++) {
        if (g_sockets[h] == NULL) {
            handle = h;
            break;
        }
    }
    if (handle < 0) {
        pthread_mutex_unlock(&g_socket_lock);
        free(sock);
        QWTP_LOG("reach socket handle limit (%d)\n", QWTP_MAX_HANDLES + 1);
        return -1;
    }
    sock->handle = handle;
    /* 0 is a valid index in the connect table, so the value calloc left will not do. */
    sock->connect_index = -1;
    sock->instance = inst;
    sock->options = *options;
    g_sockets[handle] = sock;
    pthread_mutex_unlock(&g_socket_lock);
    sock->slot = take_socket_slot(inst, handle);
    if (sock->slot < 0) {
        pthread_mutex_lock(&g_socket_lock);
        g_sockets[handle] = NULL;
        pthread_mutex_unlock(&g_socket_lock);
        free(sock);
        return -1;
    }
    sock->refs = 1;
    /* Set last, with the reference count already at 1: from here acquire accepts the handle. */
    sock->open = 1;
    return handle;
}

int qwtp_new_socket(struct qwtp_instance* inst)
{
    if (inst == NULL) {
        return fail(EINVAL);
    }
    struct qwtp_sock_options options;
    default_options(&options);
    return new_socket(inst, &options);
}

/* Remembers the address for qwtp_posix_listen and does not touch the instance's UDP socket, which
   was bound when the instance was created. A second bind on the same handle is refused. */
int qwtp_posix_bind(int handle, const struct sockaddr* address, socklen_t length)
{
    struct qwtp_socket* sock = acquire(handle, ENOTSOCK);
    if (sock == NULL) {
        return -1;
    }
    int result = 0;
    /* A nonzero bound_len marks an earlier bind. The upper limit of 32 keeps the copy within
       sockaddr_storage. */
    if (address == NULL || sock->bound_len != 0 || length == 0 || length > 32) {
        result = fail(EINVAL);
    } else {
        memcpy(&sock->bound, address, length);
        sock->bound_len = length;
    }
    release(sock);
    return result;
}

/* Registers the port in each instance from the socket's own to the end of the chain. The backlog
   is brought into 1 to QWTP_BACKLOG_MAX: 0 becomes 1, and a larger value is cut with a log line.
   Only a SOCK_NEW socket may listen, so a second listen fails. */
static int listen_on(struct qwtp_socket* sock, uint16_t port, int backlog)
{
    if (sock->kind != SOCK_NEW) {
        return -1;
    }
    if (backlog > QWTP_BACKLOG_MAX) {
        QWTP_LOG("Argument value exceed listen backlog maximum (%d)\n", QWTP_BACKLOG_MAX);
        backlog = QWTP_BACKLOG_MAX;
    }
    if (backlog < 1) {
        backlog = 1;
    }
    for (struct qwtp_instance* inst = sock->instance; inst != NULL; inst = inst->next) {
        pthread_mutex_lock(&inst->listen_lock);
        int index = -1;
        for (int i = 0; i < QWTP_LISTEN_MAX; i++) {
            if (!inst->listen[i].in_use) {
                index = i;
                break;
            }
        }
        if (index < 0) {
            pthread_mutex_unlock(&inst->listen_lock);
            return -1;
        }
        struct qwtp_listen_entry* l = &inst->listen[index];
        /* A used entry may be taken again, so the backlog is cleared before in_use shows it to
           others, all under listen_lock. */
        memset(l->backlog, 0, sizeof(l->backlog));
        l->backlog_limit = backlog;
        l->port = port;
        /* A copy, which accepts hand to new_socket. Options set on the listening socket after this
           do not reach the sockets it accepts. */
        l->options = sock->options;
        l->in_use = 1;
        pthread_mutex_unlock(&inst->listen_lock);
        sock->listens[sock->listen_count].instance = inst;
        sock->listens[sock->listen_count].index = index;
        sock->listen_count++;
    }
    sock->kind = SOCK_LISTENING;
    return 0;
}

/* Needs no bind before it, takes the port in host order and asks for the largest backlog. */
int qwtp_listen(int handle, unsigned short port)
{
    struct qwtp_socket* sock = acquire(handle, ENOTSOCK);
    if (sock == NULL) {
        return -1;
    }
    int result = listen_on(sock, port, QWTP_BACKLOG_MAX);
    release(sock);
    return result;
}

/* Needs an earlier qwtp_posix_bind; without one, or with another address family, it returns -1.
   The bound port is in network order and is converted for listen_on. */
int qwtp_posix_listen(int handle, int backlog)
{
    struct qwtp_socket* sock = acquire(handle, ENOTSOCK);
    if (sock == NULL) {
        return -1;
    }
    int result = -1;
    if (sock->bound_len != 0 && sock->bound.ss_family == AF_INET) {
        result = listen_on(sock, ntohs(((struct sockaddr_in*)&sock->bound)->sin_port), backlog);
    } else if (sock->bound_len != 0 && sock->bound.ss_family == AF_INET6) {
        result = listen_on(sock, ntohs(((struct sockaddr_in6*)&sock->bound)->sin6_port), backlog);
    }
    release(sock);
    return result;
}

/* port_field is stored untouched, so the caller decides on the byte order: a port goes through
   htons first, a session id does not. */
static void peer_to_sockaddr(const struct qwtp_peer* peer, uint16_t port_field, struct sockaddr* address,
                             socklen_t* length)
{
    struct sockaddr_storage ss;
    memset(&ss, 0, sizeof(ss));
    socklen_t n;
    if (peer->v6) {
        struct sockaddr_in6* a = (struct sockaddr_in6*)&ss;
        a->sin6_family = AF_INET6;
        a->sin6_port = port_field;
        memcpy(&a->sin6_addr, peer->addr, 16);
        n = sizeof(*a);
    } else {
        struct sockaddr_in* a = (struct sockaddr_in*)&ss;
        a->sin_family = AF_INET;
        a->sin_port = port_field;
        memcpy(&a->sin_addr, peer->addr, 4);
        n = sizeof(*a);
    }
    /* Copies no more than the caller has room for, and then reports the full size. With a length
       of 8 and an IPv4 peer, 8 bytes are written and the length becomes 16, which tells the caller
       that the address was cut. */
    memcpy(address, &ss, *length < n ? *length : n);
    *length = n;
}

/* Looks through the backlog of each instance in the chain for an established session, makes a
   socket for it on that same instance and returns the new handle. Entries that are still shaking
   hands stay where they are, and closed ones are cleared on the way. */
int qwtp_posix_accept(int handle, struct sockaddr* address, socklen_t* length)
{
    struct qwtp_socket* sock = acquire(handle, EINVAL);
    if (sock == NULL) {
        return -1;
    }
    if (sock->kind != SOCK_LISTENING) {
        release(sock);
        return fail(ENOTSOCK);
    }
    for (;;) {
        /* Read before the scan, so a session placed behind the scan's back ends the wait below at
           once. */
        uint64_t seen = qwtp_instance_placements();
        for (int i = 0; i < sock->listen_count; i++) {
            struct qwtp_instance* inst = sock->listens[i].instance;
            struct qwtp_listen_entry* l = &inst->listen[sock->listens[i].index];
            pthread_mutex_lock(&l->mutex);
            for (int k = 0; k < l->backlog_limit; k++) {
                struct qwtp_session_slot* slot = l->backlog[k];
                /* Entries are cleared in place and not moved up, so there can be gaps between
                   sessions. */
                if (slot == NULL) {
                    continue;
                }
                /* The listen entry's lock comes before the slot's lock, the order close_listening
                   uses too. Taking them the other way round could deadlock with it. */
                pthread_mutex_lock(&slot->mutex);
                if (slot->s.state == QWTP_CLOSED) {
                    /* Torn down while waiting: the backlog was its last holder. */
                    l->backlog[k] = NULL;
                    slot->held = 0;
                    slot->in_use = 0;
                    pthread_mutex_unlock(&slot->mutex);
                    continue;
                }
                if (slot->s.state != QWTP_ESTABLISHED) {
                    pthread_mutex_unlock(&slot->mutex);
                    continue;
                }
                /* The session passes from the backlog to the application. Both changes are made
                   before either lock is let go, so no other accept can take it as well. */
                l->backlog[k] = NULL;
                slot->s.held_by_application = 1;
                pthread_mutex_unlock(&slot->mutex);
                /* Both locks are released before new_socket, which allocates and takes other
                   locks. */
                pthread_mutex_unlock(&l->mutex);
                int h = new_socket(inst, &l->options);
                /* The session has left the backlog and has no handle, so nobody would ever close
                   it. It is handed to the instance thread to close, without waiting for that. */
                if (h < 0) {
                    pthread_mutex_lock(&slot->mutex);
                    slot->s.held_by_application = 0;
                    slot->s.close_requested = 1;
                    slot->s.close_start_time = qwtp_get_usec_time();
                    slot->held = 0;
                    pthread_mutex_unlock(&slot->mutex);
                    release(sock);
                    return -1;
                }
                /* The caller does not know the new handle yet, so its fields are filled in without
                   a lock. */
                struct qwtp_socket* accepted = g_sockets[h];
                accepted->kind = SOCK_CONNECTED;
                accepted->session = slot;
                QWTP_VLOG("accept complete: id = %d\n", slot->s.id);
                if (address != NULL && length != NULL) {
                    /* The session id fills the port field, as qwtp_posix_getpeername does for a
                       socket on a bound instance. */
                    peer_to_sockaddr(&slot->s.peer, slot->s.id, address, length);
                }
                release(sock);
                return h;
            }
            pthread_mutex_unlock(&l->mutex);
        }
        /* Tested after a complete scan, so a non-blocking accept still returns a session that is
           ready. */
        if (OPTION(sock, nonblock)) {
            release(sock);
            return fail(EAGAIN);
        }
        if (is_closing(sock)) {
            release(sock);
            return fail(EBADF);
        }
        /* A close of the listening socket is seen within this step. */
        qwtp_instance_wait_placement(seen, 10000);
    }
}

int qwtp_accept(int handle) { return qwtp_posix_accept(handle, NULL, NULL); }

/*
 * Lets go of a connect entry's session that never reached the application: the instance thread
 * closes it, or frees it at once when it was already torn down. Called without the connect lock.
 */
static void abandon_session(struct qwtp_session_slot* slot)
{
    /* Null comes from a connect entry whose session was not created yet; there is nothing to let
       go of. */
    if (slot == NULL) {
        return;
    }
    pthread_mutex_lock(&slot->mutex);
    slot->held = 0;
    if (slot->s.state == QWTP_CLOSED) {
        slot->in_use = 0;
    } else {
        slot->s.close_requested = 1;
        slot->s.close_start_time = qwtp_get_usec_time();
    }
    pthread_mutex_unlock(&slot->mutex);
}

/* Frees the socket's connect entry and hands back the session it had; the caller owns it then. */
static struct qwtp_session_slot* detach_connect_entry(struct qwtp_socket* sock, int* established)
{
    struct qwtp_instance* inst = sock->instance;
    pthread_mutex_lock(&inst->connect_lock);
    struct qwtp_connect_entry* c = &inst->connect[sock->connect_index];
    struct qwtp_session_slot* slot = c->session;
    *established = c->state == QWTP_CONNECT_ESTABLISHED;
    /* Once the state is free another connect may take the entry, so everything of use is read out
       first and the caller must not look at the entry again. */
    c->session = NULL;
    c->error = 0;
    c->state = QWTP_CONNECT_FREE;
    pthread_mutex_unlock(&inst->connect_lock);
    sock->connect_index = -1;
    return slot;
}

/* The session thread moves an entry on, or fails it, under the connect lock. */
static int32_t connect_state(struct qwtp_instance* inst, const struct qwtp_connect_entry* c, int* error)
{
    /* State and error are read under one lock, so they belong to the same moment. */
    pthread_mutex_lock(&inst->connect_lock);
    int32_t state = c->state;
    *error = c->error;
    pthread_mutex_unlock(&inst->connect_lock);
    return state;
}

/* Waits until the entry leaves the connecting state, then moves its session to the socket. A
   refusal, a shutdown, a time-out and a close all detach the entry and drop the session, whereas a
   non-blocking return leaves both in place. The caller holds a reference, and connect_index must
   be valid. */
static int connect_wait(struct qwtp_socket* sock)
{
    struct qwtp_instance* inst = sock->instance;
    struct qwtp_connect_entry* c = &inst->connect[sock->connect_index];
    /* Read once, so a new send time-out does not change a connect already waiting. */
    uint64_t timeout = OPTION(sock, snd_timeo_usec) != 0 ? OPTION(sock, snd_timeo_usec) : CONNECT_DEFAULT_TIMEOUT_USEC;
    uint64_t start = qwtp_get_usec_time();
    int error = 0;
    uint64_t seen = qwtp_instance_placements();
    while (connect_state(inst, c, &error) == QWTP_CONNECT_CONNECTING) {
        if (error != 0) {
            /* The peer refused: a later connect on this socket starts anew. */
            int established = 0;
            abandon_session(detach_connect_entry(sock, &established));
            return fail(error);
        }
        if (OPTION(sock, nonblock)) {
            /* The entry and connect_index are kept, so the attempt goes on in the instance thread
               and a later connect call picks it up. */
            return fail(EINPROGRESS);
        }
        if (__atomic_load_n(&sock->shut, __ATOMIC_ACQUIRE)) {
            /* A shutdown during the connect stops it. */
            int established = 0;
            abandon_session(detach_connect_entry(sock, &established));
            return fail(EINTR);
        }
        /* A time-out gives EINPROGRESS as well, but here the entry is gone and the next connect
           starts from the beginning. */
        if (qwtp_get_usec_time() - start >= timeout || is_closing(sock)) {
            int established = 0;
            abandon_session(detach_connect_entry(sock, &established));
            return fail(EINPROGRESS);
        }
        /* Short steps, because a shutdown, a close or a change to non-blocking does not signal
           this wait; it sees them when it looks again. */
        qwtp_instance_wait_placement(seen, 1000);
        /* Read before the state is tested again at the top of the loop, so a placement in between
           cannot be missed. */
        seen = qwtp_instance_placements();
    }
    int established = 0;
    struct qwtp_session_slot* slot = detach_connect_entry(sock, &established);
    /* The entry left the connecting state without being established, or has no session.
       abandon_session accepts null, so both cases share one path. */
    if (!established || slot == NULL) {
        QWTP_LOG("unexpected error\n");
        abandon_session(slot);
        return -1;
    }
    pthread_mutex_lock(&slot->mutex);
    slot->s.held_by_application = 1;
    pthread_mutex_unlock(&slot->mutex);
    sock->session = slot;
    sock->kind = SOCK_CONNECTED;
    QWTP_VLOG("connect complete: id = %d\n", slot->s.id);
    return 0;
}

/* Starts a connect, or goes on waiting for one that a non-blocking call began. Only a SOCK_NEW
   socket may connect; listening and connected ones get EINVAL. */
int qwtp_posix_connect(int handle, const struct sockaddr* address, socklen_t length)
{
    struct qwtp_socket* sock = acquire(handle, ENOTSOCK);
    if (sock == NULL) {
        return -1;
    }
    struct qwtp_peer peer;
    memset(&peer, 0, sizeof(peer));
    uint16_t port;
    /* The family decides how long the address has to be, and the length is checked before the
       address is read. The port is kept in host order. */
    if (address != NULL && address->sa_family == AF_INET && length >= sizeof(struct sockaddr_in)) {
        memcpy(peer.addr, &((const struct sockaddr_in*)address)->sin_addr, 4);
        port = ntohs(((const struct sockaddr_in*)address)->sin_port);
    } else if (address != NULL && address->sa_family == AF_INET6 && length >= sizeof(struct sockaddr_in6)) {
        memcpy(peer.addr, &((const struct sockaddr_in6*)address)->sin6_addr, 16);
        peer.v6 = 1;
        port = ntohs(((const struct sockaddr_in6*)address)->sin6_port);
    } else {
        release(sock);
        return fail(EINVAL);
    }
    if (sock->kind != SOCK_NEW) {
        release(sock);
        return fail(EINVAL);
    }
    struct qwtp_instance* inst = sock->instance;
    /* With an attempt already under way nothing new is entered, and the address given this time is
       checked but not used. */
    if (sock->connect_index < 0) {
        pthread_mutex_lock(&inst->connect_lock);
        int index = -1;
        for (int i = 0; i < QWTP_CONNECT_MAX; i++) {
            if (inst->connect[i].state == QWTP_CONNECT_FREE) {
                index = i;
                break;
            }
        }
        if (index < 0) {
            pthread_mutex_unlock(&inst->connect_lock);
            QWTP_LOG("reach connect list limit\n");
            release(sock);
            return -1;
        }
        struct qwtp_connect_entry* c = &inst->connect[index];
        c->peer = peer;
        c->port = port;
        /* Taken under connect_lock, which keeps two connects from drawing on next_id at the same
           moment. */
        c->id = qwtp_next_connection_id(&inst->next_id);
        /* A copy, so options stored on the socket after this point do not change the entry. */
        c->options = sock->options;
        c->session = NULL;
        c->error = 0;
        c->state = QWTP_CONNECT_CONNECTING;
        sock->connect_index = index;
        pthread_mutex_unlock(&inst->connect_lock);
        /* Woken after the lock is released, so the thread can take it straight away and find the
           entry. */
        qwtp_instance_wake(inst);
    }
    int result = connect_wait(sock);
    release(sock);
    return result;
}

int qwtp_connect(int handle, const char* text, unsigned short port)
{
    struct sockaddr_in a;
    memset(&a, 0, sizeof(a));
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    /* inet_pton accepts dotted IPv4 text only. Host names are not resolved and give EINVAL. */
    if (text == NULL || inet_pton(AF_INET, text, &a.sin_addr) != 1) {
        return fail(EINVAL);
    }
    return qwtp_posix_connect(handle, (const struct sockaddr*)&a, sizeof(a));
}

/* The error of a session that ended because its peer went away, else otherwise. */
static int peer_gone_error(const struct qwtp_session* s, int otherwise)
{
    return s->peer_error != 0 ? s->peer_error : otherwise;
}

/* Why a send or a receive stops waiting before it can go on: EAGAIN (not to block, or timed out),
 * EBADF (the socket is closing), or 0 to wait on. */
static int wait_ends(const struct qwtp_socket* sock, int flags, uint64_t start, uint64_t timeout)
{
    /* A timeout of 0 means no limit. This is tested before the closing flag, so a non-blocking
       call on a closing socket reports EAGAIN. Callers ask only when they cannot go on, so data or
       room at hand wins over either error. */
    if ((flags & MSG_DONTWAIT) || OPTION(sock, nonblock) || (timeout != 0 && qwtp_get_usec_time() - start >= timeout)) {
        return EAGAIN;
    }
    return is_closing(sock) ? EBADF : 0;
}

/* The bytes that may wait in the send buffer before a send blocks. */
static uint64_t send_wait_limit(const struct qwtp_session* s)
{
    /* Reads fields the instance thread changes, so the caller holds the slot lock. */
    if (s->auto_rate_control_mode == QWTP_AGGRESSIVE) {
        return 10 * s->current_wan_throughput;
    }
    uint64_t a = 2 * s->cwnd + qwtp_seq_ahead(s->window_base, s->send_buf.head_seq) + 4194304ULL;
    /* 10000000 / rtt_usec is the number of round trips in ten seconds, so this is ten seconds'
       worth of windows. A cwnd of 1000000 and an rtt of 50000 give 200000000. The other bound,
       with nothing added by the sequence gap, is 2000000 + 4194304 = 6194304 and wins. With no rtt
       measured yet, this one falls to 2000000 and decides. */
    uint64_t b = s->rtt_usec != 0 ? s->cwnd * 10000000ULL / s->rtt_usec : 2 * s->cwnd;
    return a < b ? a : b;
}

/* Copies data into the send buffer and wakes the instance thread, which does the sending. The
   count returned is what the buffer took, which may be less than length, and says nothing about
   delivery. The slot lock is held throughout, except while waiting. */
ssize_t qwtp_posix_send(int handle, const void* data, size_t length, int flags)
{
    struct qwtp_socket* sock = acquire_connected(handle);
    if (sock == NULL) {
        return -1;
    }
    struct qwtp_session_slot* slot = sock->session;
    struct qwtp_session* s = &slot->s;
    /* The session thread changes the session under its slot lock: the waits look at it under that lock too. */
    pthread_mutex_lock(&slot->mutex);
    if (s->state == QWTP_CLOSED) {
        int gone = peer_gone_error(s, EPIPE);
        pthread_mutex_unlock(&slot->mutex);
        release(sock);
        return fail(gone);
    }
    /* The states before QWTP_ESTABLISHED belong to the handshake, when there is no stream to write
       to yet. */
    if (s->state < QWTP_ESTABLISHED) {
        pthread_mutex_unlock(&slot->mutex);
        release(sock);
        return fail(ENOTCONN);
    }
    /* Worked out once; changes of the window during the wait do not move it. */
    uint64_t limit = send_wait_limit(s);
    uint64_t start = qwtp_get_usec_time();
    for (;;) {
        /* Read again on each pass, because the wait lets the slot lock go and the session may have
           closed meanwhile. */
        int32_t state = s->state;
        int err = 0;
        if (state == QWTP_CLOSED) {
            err = peer_gone_error(s, EPIPE);
        } else if (state < QWTP_ESTABLISHED) {
            err = ENOTCONN;
        } else if (is_shut(sock)) {
            err = EPIPE;
        } else {
            struct qwtp_data_buf* sb = &s->send_buf;
            uint64_t waiting = sb->write_head_seq - sb->head_seq;
            /* Both are needed: a backlog within the limit and free space in the buffer. The loop
               is left with the lock held, so the room seen here is still there for the write. */
            if (waiting <= limit && qwtp_data_buf_room(sb) != 0) {
                break;
            }
            /* A peer that has closed acknowledges nothing more: the room waited for never comes. */
            if (state == QWTP_CLOSE_WAIT || state == QWTP_CLOSING) {
                err = EPIPE;
            } else {
                err = wait_ends(sock, flags, start, OPTION(sock, snd_timeo_usec));
            }
        }
        if (err != 0) {
            pthread_mutex_unlock(&slot->mutex);
            release(sock);
            return fail(err);
        }
        /* Arrivals signal this wait; a changed option or a closing socket does not, so it lasts a
           millisecond at most. */
        wait_for_session(slot, 1000);
    }
    ssize_t result;
    int32_t state = s->state;
    if (state == QWTP_CLOSED) {
        result = fail(peer_gone_error(s, EPIPE));
    } else if (state == QWTP_CLOSING || state < QWTP_ESTABLISHED || !s->buffers_ready) {
        result = fail(ENOTCONN);
    } else {
        struct qwtp_data_buf* sb = &s->send_buf;
        uint64_t free_bytes = qwtp_data_buf_room(sb);
        /* Takes what fits and does not wait for more. With 1000000 bytes given and room for
           300000, the call writes 300000 and returns that, and the caller sends the rest. */
        uint64_t n = length < free_bytes ? length : free_bytes;
        /* The instance's clock is its thread's own; this thread reads the time itself. */
        int err = n != 0 ? qwtp_write_data_buf(&sock->instance->account, qwtp_get_usec_time(), s->id, sb, data,
                                               sb->write_head_seq, n)
                         : 0;
        if (err != 0) {
            QWTP_LOG("write data failed: err = %d, data_buf->write_head_seq = %llx, len = %d, data_buf->head_seq = %llx, "
                     "data_buf->readable_seq = %llx, data_buf->buf_size_max = %llu\n",
                     err, (unsigned long long)sb->write_head_seq, (int)n, (unsigned long long)sb->head_seq,
                     (unsigned long long)sb->readable_seq, (unsigned long long)sb->buf_size_max);
            result = -1;
        } else if (n == 0) {
            QWTP_LOG("invalid return value: ret = %d\n", 0);
            result = -1;
        } else {
            result = (ssize_t)n;
        }
    }
    pthread_mutex_unlock(&slot->mutex);
    /* Nothing was queued on an error, so there is no reason to wake the thread. The wake comes
       after the slot lock is released, since the thread needs that lock to send. */
    if (result > 0) {
        qwtp_instance_wake(sock->instance);
    }
    release(sock);
    return result;
}

ssize_t qwtp_send(int handle, const void* data, size_t length) { return qwtp_posix_send(handle, data, length, 0); }

/* The states in which a receive without data does not fail or end at once for the state alone.
   qwtp_posix_recv then treats QWTP_CLOSE_WAIT separately. */
static int data_states(int32_t state)
{
    return state == QWTP_ESTABLISHED || state == QWTP_FIN_WAIT || state == QWTP_CLOSE_WAIT;
}

/* Gives the longest a receive sleeps before it looks again. At level 2, after 40000 waited, a
   quarter is 10000 and wins over 100000; after 1000000 the quarter is 250000 and 100000 stands.
   The quarter counts as at least 1000, an unknown level is taken as level 0, and a nonzero timeout
   caps the result. */
uint64_t qwtp_recv_pause_usec(int level, uint64_t waited, uint64_t timeout)
{
    static const uint64_t LEVEL_USEC[3] = {1000, 10000, 100000};
    uint64_t pause = LEVEL_USEC[level >= 0 && level <= 2 ? level : 0];
    /* An answer comes a round trip after the question: a wait just begun looks again soon, one
       that has gone on long looks at the idle instance's pace. */
    uint64_t soon = waited / 4 > 1000 ? waited / 4 : 1000;
    if (pause > soon) {
        pause = soon;
    }
    if (timeout != 0 && pause > timeout) {
        pause = timeout;
    }
    return pause;
}

/* Waits for readable bytes, copies out as many as are there up to length, and frees them in the
   buffer. A return of 0 means the end of the stream or a local shutdown; a peer that went away
   gives -1 with its error. */
ssize_t qwtp_posix_recv(int handle, void* buffer, size_t length, int flags)
{
    struct qwtp_socket* sock = acquire_connected(handle);
    if (sock == NULL) {
        return -1;
    }
    struct qwtp_session_slot* slot = sock->session;
    struct qwtp_session* s = &slot->s;
    uint64_t start = qwtp_get_usec_time();
    /* As in a send: the session is looked at under its slot lock, and the lock is let go to wait. */
    pthread_mutex_lock(&slot->mutex);
    /* Bytes between head_seq and readable_seq can be read. Data is tested before the state, so
       what arrived before a close or a shutdown is still delivered. */
    while (s->recv_buf.readable_seq == s->recv_buf.head_seq || !s->buffers_ready) {
        int32_t state = s->state;
        if (!data_states(state)) {
            QWTP_VLOG("recv failed: state = %d, id = %d, time = %llu\n", state, s->id,
                      (unsigned long long)qwtp_get_usec_time());
            /* A peer that went away is a failure, not the end of its stream. */
            int gone = peer_gone_error(s, 0);
            pthread_mutex_unlock(&slot->mutex);
            release(sock);
            return gone != 0 ? fail(gone) : 0;
        }
        /* After the peer's FIN the session takes no more data: what has not arrived never will. */
        if (is_shut(sock) || state == QWTP_CLOSE_WAIT) {
            pthread_mutex_unlock(&slot->mutex);
            release(sock);
            return 0;
        }
        /* Read on every pass, so a time-out set by another thread applies to a wait already under
           way. */
        uint64_t timeout = OPTION(sock, rcv_timeo_usec);
        int err = wait_ends(sock, flags, start, timeout);
        if (err != 0) {
            pthread_mutex_unlock(&slot->mutex);
            release(sock);
            return fail(err);
        }
        /* Steers how long to sleep and nothing else, so a slightly old value is harmless and a
           relaxed load will do. */
        int level = __atomic_load_n(&sock->instance->rcv_level, __ATOMIC_RELAXED);
        wait_for_session(slot, qwtp_recv_pause_usec(level, qwtp_get_usec_time() - start, timeout));
    }
    ssize_t result;
    if (s->state <= QWTP_SYN_RECEIVED || !s->buffers_ready) {
        QWTP_VLOG("recv failed: state = %d, id = %d\n", s->state, s->id);
        result = 0;
    } else {
        struct qwtp_data_buf* rb = &s->recv_buf;
        uint64_t head = rb->head_seq;
        /* A length beyond the size of the buffer is cut to that size, since no more can be
           waiting. */
        int64_t n = qwtp_read_data_buf(rb, buffer, head, length < rb->buf_size_max ? length : rb->buf_size_max);
        if (n <= 0) {
            QWTP_LOG("invalid return value: ret = %d, id = %d, state = %d, data_buf->head_seq = %llx, "
                     "data_buf->readable_seq = %llx, data_buf->write_head_seq = %llx\n",
                     (int)n, s->id, s->state, (unsigned long long)rb->head_seq, (unsigned long long)rb->readable_seq,
                     (unsigned long long)rb->write_head_seq);
            result = -1;
        } else {
            /* Moves the head past the bytes just copied, so the next receive starts after them. A
               failure is only logged, because the caller already has the data. */
            int err = qwtp_free_data_buf(rb, head + (uint64_t)n);
            if (err != 0) {
                QWTP_LOG("qwtp_free_data_buf failed: err = %d\n", err);
            }
            result = (ssize_t)n;
        }
    }
    pthread_mutex_unlock(&slot->mutex);
    release(sock);
    return result;
}

ssize_t qwtp_recv(int handle, void* buffer, size_t length) { return qwtp_posix_recv(handle, buffer, length, 0); }

/* 32-bit option values: the first length bytes when length <= 4, else 0. */
static int32_t read_i32(const void* value, socklen_t length)
{
    /* A value that is too long reads as 0, which then goes through the option's own checks: the
       congestion mode and the MSS test it against their range, and for nonblock it means blocking. */
    if (length > 4) {
        return 0;
    }
    int32_t v = 0;
    memcpy(&v, value, length);
    return v;
}

/* Reports a length over 8 as an error, unlike read_i32. A shorter value fills the low bytes on a
   little-endian machine, so an int of 65536 reads as 65536. */
static int read_i64(const void* value, socklen_t length, int64_t* out)
{
    if (length > 8) {
        return -1;
    }
    int64_t v = 0;
    memcpy(&v, value, length);
    *out = v;
    return 0;
}

/* Two seconds and 500000 microseconds give 2500000. A negative field gives 0, which the waits take
   as no limit, and a value shorter than a timeval has its missing bytes taken as zero. */
static uint64_t read_timeval_usec(const void* value, socklen_t length)
{
    struct timeval tv;
    memset(&tv, 0, sizeof(tv));
    memcpy(&tv, value, length < sizeof(tv) ? length : sizeof(tv));
    if (tv.tv_sec < 0 || tv.tv_usec < 0) {
        return 0;
    }
    return (uint64_t)tv.tv_sec * USEC_PER_SEC + (uint64_t)tv.tv_usec;
}

/* The level is ignored and the option number alone decides. Values go into the socket's options,
   which a later connect or listen copies; only the congestion mode and the maximum rate are also
   passed to a session that already exists. */
int qwtp_posix_setsockopt(int handle, int level, int option, const void* value, socklen_t length)
{
    (void)level;
    struct qwtp_socket* sock = acquire(handle, ENOTSOCK);
    if (sock == NULL) {
        return -1;
    }
    if (value == NULL) {
        release(sock);
        return fail(EINVAL);
    }
    int result = 0;
    int64_t v64 = 0;
    switch (option) {
    case QWTP_SO_CONGCTRL: {
        int32_t mode = read_i32(value, length);
        if (mode < QWTP_MODEST || mode > QWTP_AGGRESSIVE) {
            result = fail(EINVAL);
            break;
        }
        sock->options.congctrl = mode;
        if (sock->session != NULL) {
            /* The new mode is left in pending_mode under the slot lock, for the session code to
               take up, and is not switched in the middle of its work. */
            pthread_mutex_lock(&sock->session->mutex);
            sock->session->s.pending_mode = mode;
            pthread_mutex_unlock(&sock->session->mutex);
        }
        break;
    }
    case QWTP_SO_MSS: {
        int32_t mss = read_i32(value, length);
        if (qwtp_check_mss(mss) != 0) {
            /* Outside 64..10000 a packet would not fit the transmit scratch buffer. */
            result = fail(EINVAL);
            break;
        }
        sock->options.mss = mss;
        /* A size chosen by the application turns discovery off. To have both, set
           QWTP_SO_MSS_DISCOVERY after the size. */
        sock->options.mss_discovery = 0;
        break;
    }
    case QWTP_SO_SNDBUF:
    case QWTP_SO_RCVBUF:
        if (read_i64(value, length, &v64) != 0) {
            result = fail(EINVAL);
        } else if (v64 <= 0) {
            result = fail(EINVAL);
        } else if (option == QWTP_SO_SNDBUF) {
            sock->options.sndbuf = (uint64_t)v64;
        } else {
            sock->options.rcvbuf = (uint64_t)v64;
        }
        break;
    case QWTP_SO_SNDTIMEO:
        /* Stored atomically, because a send or connect in another thread may be reading it without
           a lock. */
        SET_OPTION(sock, snd_timeo_usec, read_timeval_usec(value, length));
        break;
    case QWTP_SO_RCVTIMEO:
        SET_OPTION(sock, rcv_timeo_usec, read_timeval_usec(value, length));
        break;
    case QWTP_SO_NONBLOCK:
        SET_OPTION(sock, nonblock, read_i32(value, length));
        break;
    case QWTP_SO_MAX_RATE:
        if (read_i64(value, length, &v64) != 0) {
            result = fail(EINVAL);
        } else if (v64 <= 0) {
            result = fail(EINVAL);
        } else {
            sock->options.max_rate = (uint64_t)v64;
            if (sock->session != NULL) {
                /* The socket's copy serves sessions still to come, and this one changes the
                   running session. */
                pthread_mutex_lock(&sock->session->mutex);
                sock->session->s.max_rate = (uint64_t)v64;
                pthread_mutex_unlock(&sock->session->mutex);
            }
        }
        break;
    case QWTP_SO_PACE_CTRL:
        sock->options.pace = read_i32(value, length);
        break;
    case QWTP_SO_MSS_DISCOVERY:
        sock->options.mss_discovery = read_i32(value, length);
        break;
    default:
        result = fail(ENOPROTOOPT);
        break;
    }
    release(sock);
    return result;
}

/* The caller holds the slot lock, so all the figures come from one moment. Bytes used are the
   distance from the head to the write position of each buffer. */
static void fill_state_record(const struct qwtp_session* s, struct qwtp_state_record* r)
{
    memset(r, 0, sizeof(*r));
    r->cwnd = s->cwnd;
    r->rtt_usec = s->rtt_usec;
    r->retransmitted_bytes = s->retransmitted_bytes;
    r->send_buf_used = s->send_buf.write_head_seq - s->send_buf.head_seq;
    r->recv_buf_used = s->recv_buf.write_head_seq - s->recv_buf.head_seq;
    r->congestion_events = s->congestion_events;
    r->send_throughput = s->peer_recv_throughput;
    r->recv_throughput = s->own_recv_throughput;
    r->max_throughput = s->max_peer_throughput;
    r->mss = s->mss;
    r->peer_window = s->peer_window;
    r->send_completed_seq = s->send_buf.head_seq;
    r->state = (uint32_t)s->state;
}

int qwtp_posix_getsockopt(int handle, int level, int option, void* value, socklen_t* length)
{
    (void)level;
    if (handle < 1 || handle > QWTP_MAX_HANDLES) {
        return fail(ENOTSOCK);
    }
    if (value == NULL || length == NULL) {
        return fail(EINVAL);
    }
    /* Records of fixed size must be asked for with exactly that size, and this is checked before
       the handle is looked up. This return leaves errno unchanged. */
    if ((option == QWTP_SO_STATE && *length != sizeof(struct qwtp_state_record)) ||
        ((option == QWTP_SO_PEER_PACKETS || option == QWTP_SO_PEER_DATA_PACKETS) && *length != sizeof(uint64_t))) {
        return -1;
    }
    struct qwtp_socket* sock = acquire(handle, ENOTSOCK);
    if (sock == NULL) {
        return -1;
    }
    int result = 0;
    if (option == QWTP_SO_MSS) {
        /* The size set on the socket, not the one the session is using; that one is in the state
           record. */
        int32_t mss = sock->options.mss;
        socklen_t n = *length < 4 ? *length : 4;
        memcpy(value, &mss, n);
        *length = n;
    } else if (option == QWTP_SO_STATE) {
        struct qwtp_session_slot* slot = sock->session;
        if (slot == NULL) {
            result = fail(ENOTCONN);
        } else {
            /* One snapshot: the session thread moves these together under the slot lock. */
            struct qwtp_state_record record;
            pthread_mutex_lock(&slot->mutex);
            fill_state_record(&slot->s, &record);
            pthread_mutex_unlock(&slot->mutex);
            memcpy(value, &record, sizeof(record));
        }
    } else if (option == QWTP_SO_PEER_PACKETS || option == QWTP_SO_PEER_DATA_PACKETS) {
        struct qwtp_session_slot* slot = sock->session;
        if (slot == NULL) {
            result = fail(ENOTCONN);
        } else {
            pthread_mutex_lock(&slot->mutex);
            const uint64_t packets = option == QWTP_SO_PEER_PACKETS ? slot->s.peer_packets : slot->s.peer_data_packets;
            pthread_mutex_unlock(&slot->mutex);
            memcpy(value, &packets, sizeof(packets));
        }
    } else {
        result = fail(ENOPROTOOPT);
    }
    release(sock);
    return result;
}

int qwtp_get_udp_port(int handle, unsigned short* port)
{
    if (port == NULL) {
        return -1;
    }
    struct qwtp_socket* sock = acquire(handle, ENOTSOCK);
    if (sock == NULL) {
        return -1;
    }
    *port = sock->instance->udp_port;
    release(sock);
    return 0;
}

/* On a bound instance the peer's port field carries the session id and the local one the port. On
   a client it is the other way round: the peer shows the port and the local side the id. The port
   goes through htons, and the id is stored as it is. */
static int address_of(int handle, struct sockaddr* address, socklen_t* length, int peer_side)
{
    if (address == NULL || length == NULL) {
        return fail(EINVAL);
    }
    struct qwtp_socket* sock = acquire(handle, ENOTSOCK);
    if (sock == NULL) {
        return -1;
    }
    int result = 0;
    struct qwtp_session_slot* slot = sock->session;
    if (slot == NULL) {
        result = fail(ENOTCONN);
    } else {
        const struct qwtp_session* s = &slot->s;
        int bound = sock->instance->bound;
        if (peer_side) {
            peer_to_sockaddr(&s->peer, bound ? s->id : htons(s->port), address, length);
        } else {
            /* A copy, so the address family can be taken from the instance without changing the
               session. */
            struct qwtp_peer local = s->local;
            local.v6 = sock->instance->v6;
            peer_to_sockaddr(&local, bound ? htons(s->port) : s->id, address, length);
        }
    }
    release(sock);
    return result;
}

int qwtp_posix_getsockname(int handle, struct sockaddr* address, socklen_t* length)
{
    return address_of(handle, address, length, 0);
}

int qwtp_posix_getpeername(int handle, struct sockaddr* address, socklen_t* length)
{
    return address_of(handle, address, length, 1);
}

/* The number runs from 1 to QWTP_SLOTS and is unique within one instance only. The socket sets are
   built on it. */
int qwtp_get_socket_id(int handle)
{
    struct qwtp_socket* sock = acquire(handle, ENOTSOCK);
    if (sock == NULL) {
        return -1;
    }
    int slot = sock->slot;
    release(sock);
    return slot;
}

/* The session thread moves the state on under the slot lock. */
static int32_t session_state(struct qwtp_session_slot* slot)
{
    pthread_mutex_lock(&slot->mutex);
    int32_t state = slot->s.state;
    pthread_mutex_unlock(&slot->mutex);
    return state;
}

int qwtp_socket_is_closed(int handle)
{
    struct qwtp_socket* sock = acquire(handle, ENOTSOCK);
    if (sock == NULL) {
        return -1;
    }
    /* Gives 1 for closed, 0 for any other state, and -1 with ENOTCONN when there is no session. */
    int closed = sock->session == NULL ? fail(ENOTCONN) : session_state(sock->session) == QWTP_CLOSED;
    release(sock);
    return closed;
}

int qwtp_socket_shutdown(int handle)
{
    struct qwtp_socket* sock = acquire(handle, ENOTSOCK);
    /* Nothing clears the flag again, so a later connect on this socket is stopped by it as well. */
    if (sock != NULL && sock->session == NULL && sock->kind == SOCK_NEW) {
        /* A connect waiting on the socket sees the flag within a step and stops. */
        __atomic_store_n(&sock->shut, 1, __ATOMIC_RELEASE);
        release(sock);
        return 0;
    }
    /* What is left without a session is a listening socket, which cannot be shut down this way. */
    if (sock != NULL && sock->session == NULL) {
        release(sock);
        errno = ENOTCONN;
        sock = NULL;
    }
    if (sock == NULL) {
        return -1;
    }
    struct qwtp_session_slot* slot = sock->session;
    /* Local only: nothing here asks the instance thread to close. Sends fail with EPIPE from now
       on, and receives hand out what is already buffered and then return 0. The flag is set before
       the lock is taken, so a waiter woken by the broadcast finds it. */
    __atomic_store_n(&sock->shut, 1, __ATOMIC_RELEASE);
    /* Under the slot lock: a wait that has looked at the flag is then already asleep, and woken. */
    pthread_mutex_lock(&slot->mutex);
    pthread_cond_broadcast(&slot->changed);
    pthread_mutex_unlock(&slot->mutex);
    release(sock);
    return 0;
}

int qwtp_socket_stop(int handle)
{
    if (handle < 1 || handle > QWTP_MAX_HANDLES) {
        return fail(ENOTSOCK);
    }
    /* A socket being closed is reached too: its close then stops waiting for the peer's answer. */
    pthread_mutex_lock(&g_socket_lock);
    /* Read from the table directly, because acquire refuses a socket that is closing. */
    struct qwtp_socket* sock = g_sockets[handle];
    const int found = sock != NULL && sock->open;
    int closing = 0;
    if (found) {
        __atomic_store_n(&sock->stopped, 1, __ATOMIC_RELEASE);
        closing = sock->closing;
    }
    pthread_mutex_unlock(&g_socket_lock);
    if (!found) {
        return fail(EINVAL);
    }
    /* Called without g_socket_lock, which the acquire inside qwtp_socket_shutdown takes. For a
       socket already closing the flag is enough, as close_session tests it at each step. */
    return closing ? 0 : qwtp_socket_shutdown(handle);
}

/* The closing exchange is the instance thread's; the application waits for it, bounded. */
static void close_session(struct qwtp_socket* sock)
{
    struct qwtp_session_slot* slot = sock->session;
    struct qwtp_session* s = &slot->s;
    pthread_mutex_lock(&slot->mutex);
    /* Asks for the close only while one can still begin. The start time is set together with the
       request, under one lock, so the thread cannot see the second without the first. */
    if (s->state != QWTP_CLOSED && s->state != QWTP_CLOSING) {
        s->close_start_time = qwtp_get_usec_time();
        s->close_requested = 1;
    }
    pthread_mutex_unlock(&slot->mutex);
    qwtp_instance_wake(sock->instance);
    uint64_t start = qwtp_get_usec_time();
    pthread_mutex_lock(&slot->mutex);
    /* The arrival that ends the exchange wakes this wait; a time-out's end is seen within a step. */
    while (s->state != QWTP_CLOSED && s->state != QWTP_CLOSING && qwtp_get_usec_time() - start < 2 * CLOSE_WAIT_USEC &&
           !__atomic_load_n(&sock->stopped, __ATOMIC_ACQUIRE)) {
        wait_for_session(slot, 10000);
    }
    /* The peer did not answer in time, or the socket was stopped. The session is moved to
       QWTP_CLOSING here, so the handle can go while the instance thread finishes the teardown. */
    if (s->state != QWTP_CLOSED && s->state != QWTP_CLOSING) {
        QWTP_LOG("Could not close session: id = %d\n", s->id);
        qwtp_session_state_update(qwtp_get_usec_time(), s, QWTP_CLOSING);
    }
    /* From here the application has no claim on the session. Once the lock is released the slot
       may be reused for another one, so it must not be touched again. */
    s->held_by_application = 0;
    slot->held = 0;
    if (s->state == QWTP_CLOSED) {
        /* Torn down before: nobody else refers to the slot any more. */
        slot->in_use = 0;
    }
    pthread_mutex_unlock(&slot->mutex);
}

static void close_listening(struct qwtp_socket* sock)
{
    for (int i = 0; i < sock->listen_count; i++) {
        struct qwtp_instance* inst = sock->listens[i].instance;
        /* Locks are taken in the order listen_lock, entry, slot. Holding listen_lock keeps
           listen_on from taking the entry before it is emptied. */
        pthread_mutex_lock(&inst->listen_lock);
        struct qwtp_listen_entry* l = &inst->listen[sock->listens[i].index];
        pthread_mutex_lock(&l->mutex);
        for (int k = 0; k < l->backlog_limit; k++) {
            struct qwtp_session_slot* slot = l->backlog[k];
            if (slot == NULL) {
                continue;
            }
            pthread_mutex_lock(&slot->mutex);
            if (slot->s.state == QWTP_CLOSED) {
                slot->in_use = 0;
            } else {
                /* Sessions nobody accepted are left to the instance thread to close, and this does
                   not wait for them. */
                slot->s.close_requested = 1;
                slot->s.close_start_time = qwtp_get_usec_time();
            }
            slot->held = 0;
            pthread_mutex_unlock(&slot->mutex);
            l->backlog[k] = NULL;
        }
        l->in_use = 0;
        pthread_mutex_unlock(&l->mutex);
        pthread_mutex_unlock(&inst->listen_lock);
    }
}

/* Marks the socket as closing, waits until no other call is inside with it, ends what it held and
   frees it. A call on the same handle must not come from a thread that itself still holds a
   reference, because the wait below would not end. */
int qwtp_socket_close(int handle)
{
    if (handle < 1 || handle > QWTP_MAX_HANDLES) {
        return fail(ENOTSOCK);
    }
    pthread_mutex_lock(&g_socket_lock);
    struct qwtp_socket* sock = g_sockets[handle];
    if (sock == NULL || !sock->open || sock->closing) {
        pthread_mutex_unlock(&g_socket_lock);
        return fail(EINVAL);
    }
    /* Set in the same locked section as the test above, so of two threads closing one handle the
       second gets EINVAL. */
    __atomic_store_n(&sock->closing, 1, __ATOMIC_RELEASE);
    QWTP_VLOG("socket_handle_list del: sock = %p, ref = %d\n", (void*)sock, sock->refs);
    pthread_mutex_unlock(&g_socket_lock);
    /* Calls still inside with this handle see the closing flag within one wait step. */
    for (;;) {
        pthread_mutex_lock(&g_socket_lock);
        int refs = sock->refs;
        pthread_mutex_unlock(&g_socket_lock);
        /* The remaining reference is the handle's own. */
        if (refs <= 1) {
            break;
        }
        sleep_usec(1000);
    }
    QWTP_VLOG("socket_handle_list del: remove sock = %p\n", (void*)sock);
    if (sock->kind == SOCK_LISTENING) {
        close_listening(sock);
    } else if (sock->session != NULL) {
        /* May block for as long as the closing exchange is allowed to take. */
        close_session(sock);
    } else if (sock->connect_index >= 0) {
        /* A non-blocking connect was still under way, so its entry and its session would otherwise
           stay behind. */
        int established = 0;
        abandon_session(detach_connect_entry(sock, &established));
    }
    struct qwtp_instance* inst = sock->instance;
    pthread_mutex_lock(&inst->slot_lock);
    /* Done while the socket is still in g_sockets. close_sockets_of waits as long as it finds the
       closing socket there, so the instance cannot be freed under this access. Clearing the table
       first would allow that. */
    inst->socket_slots[sock->slot] = 0;
    pthread_mutex_unlock(&inst->slot_lock);
    pthread_mutex_lock(&g_socket_lock);
    g_sockets[handle] = NULL;
    pthread_mutex_unlock(&g_socket_lock);
    free(sock);
    return 0;
}

const char* qwtp_get_version(void) { return "2.0.0.91_46"; }

/* Takes effect at once and is also remembered, so it holds across the reset made when the next
   first instance is created. */
void qwtp_global_set_total_buf_limit(unsigned long long bytes)
{
    g_total_limit_setting = bytes;
    pthread_mutex_lock(&qwtp_g_buf_account.mutex);
    qwtp_g_buf_account.limit = bytes;
    pthread_mutex_unlock(&qwtp_g_buf_account.mutex);
}

unsigned long long qwtp_global_get_total_buf_limit(void) { return g_total_limit_setting; }

/* The sum over all instances, read under the account's lock as the instance threads change it. */
unsigned long long qwtp_global_get_total_buf_used(void)
{
    pthread_mutex_lock(&qwtp_g_buf_account.mutex);
    unsigned long long used = qwtp_g_buf_account.bytes;
    pthread_mutex_unlock(&qwtp_g_buf_account.mutex);
    return used;
}

void qwtp_global_set_single_process_mode(void) { qwtp_g_settings.single_process = 1; }
void qwtp_global_set_debug_val1(int value) { qwtp_g_settings.debug_val1 = value; }
void qwtp_global_set_debug_val2(int value) { qwtp_g_settings.debug_val2 = value; }
/* The shared memory modes have no effect here: the setters do nothing and the getters report 0. */
void qwtp_global_set_posix_shared_memory_mode(void) {}
void qwtp_global_set_posix_shared_memory_efficient_fd_mode(void) {}
int qwtp_global_get_posix_shared_memory_mode(void) { return 0; }
int qwtp_global_get_posix_shared_memory_efficient_fd_mode(void) { return 0; }

/* Fails for every id. A negative one sets EINVAL, and any other is logged as a failed attach. */
int qwtp_child_process_init(int qwtp_id)
{
    if (qwtp_id < 0) {
        QWTP_LOG("qwtp_child_process_init: invalid qwtp_id = %d\n", qwtp_id);
        return fail(EINVAL);
    }
    QWTP_LOG("qwtp_shm_attach: failed\n");
    return -1;
}

/* Reports success without looking at the handle. */
int qwtp_child_process_session_shm_init(int handle)
{
    (void)handle;
    return 0;
}

/* ---- Socket sets ---- */

qwtp_fd_set* qwtp_FD_MALLOC(void) { return (qwtp_fd_set*)malloc(sizeof(qwtp_fd_set)); }

/* A null on either side makes this do nothing. */
void qwtp_FD_COPY(qwtp_fd_set* destination, const qwtp_fd_set* source)
{
    if (destination != NULL && source != NULL) {
        memcpy(destination, source, sizeof(*destination));
    }
}

void qwtp_FD_ZERO(qwtp_fd_set* set)
{
    if (set != NULL) {
        memset(set, 0, sizeof(*set));
    }
}

/* The bit of handle's slot, or -1 with errno set. */
static int fd_bit(int handle, const qwtp_fd_set* set)
{
    /* Turns the slot, counted from 1, into a bit counted from 0. Slots belong to an instance, so
       sockets of two instances can have the same bit, and a set should hold sockets of one
       instance only. */
    if (handle < 1 || handle > QWTP_MAX_HANDLES) {
        return fail(ENOTSOCK);
    }
    if (set == NULL) {
        return fail(EINVAL);
    }
    int slot = qwtp_get_socket_id(handle);
    return slot < 1 ? fail(EINVAL) : slot - 1;
}

int qwtp_FD_SET(int handle, qwtp_fd_set* set)
{
    int bit = fd_bit(handle, set);
    if (bit < 0) {
        return -1;
    }
    /* Slot 10 is bit 9, which lies in byte 1 under the mask 2. */
    set->bits[bit / 8] |= (unsigned char)(1u << (bit % 8));
    return 0;
}

int qwtp_FD_CLR(int handle, qwtp_fd_set* set)
{
    int bit = fd_bit(handle, set);
    if (bit < 0) {
        return -1;
    }
    set->bits[bit / 8] &= (unsigned char)~(1u << (bit % 8));
    return 0;
}

/* Returns 1 or 0, but -1 for a bad handle or set. A plain truth test takes -1 for set, so compare
   with 1 where the handle may be closed. */
int qwtp_FD_ISSET(int handle, const qwtp_fd_set* set)
{
    int bit = fd_bit(handle, set);
    if (bit < 0) {
        return -1;
    }
    return (set->bits[bit / 8] >> (bit % 8)) & 1;
}

/* Turns a slot back into its handle and holds a reference during the look, so the socket cannot be
   freed meanwhile. An empty slot, or a socket that is closing, counts as not ready. */
static int socket_ready(struct qwtp_instance* inst, int slot, int writing)
{
    int handle = inst->socket_slots[slot];
    if (handle == 0) {
        return 0;
    }
    struct qwtp_socket* sock = acquire(handle, ENOTSOCK);
    if (sock == NULL) {
        return 0;
    }
    int ready = 0;
    if (sock->kind == SOCK_LISTENING) {
        /* A listening socket is ready for reading when one of its backlogs holds an entry, and is
           never ready for writing. */
        for (int i = 0; !writing && !ready && i < sock->listen_count; i++) {
            struct qwtp_listen_entry* l = &sock->listens[i].instance->listen[sock->listens[i].index];
            pthread_mutex_lock(&l->mutex);
            for (int k = 0; k < l->backlog_limit && !ready; k++) {
                ready = l->backlog[k] != NULL;
            }
            pthread_mutex_unlock(&l->mutex);
        }
    } else if (sock->session != NULL) {
        /* The session thread moves these on under the slot lock. */
        struct qwtp_session_slot* slot = sock->session;
        const struct qwtp_session* s = &slot->s;
        pthread_mutex_lock(&slot->mutex);
        if (!writing) {
            ready = s->buffers_ready && s->recv_buf.readable_seq != s->recv_buf.head_seq;
        } else if (s->buffers_ready) {
            /* Writing needs a backlog within the limit and room in the buffer. With a cwnd of
               500000 and an rtt of 100000 the limit is 50000000, and until an rtt is known it is
               twice the window. */
            uint64_t waiting = s->send_buf.write_head_seq - s->send_buf.head_seq;
            uint64_t limit = s->auto_rate_control_mode == QWTP_AGGRESSIVE ? 10 * s->current_wan_throughput
                             : s->rtt_usec != 0                           ? s->cwnd * 10000000ULL / s->rtt_usec
                                                                          : 2 * s->cwnd;
            ready = waiting <= limit && qwtp_data_buf_room(&s->send_buf) != 0;
        }
        pthread_mutex_unlock(&slot->mutex);
    }
    release(sock);
    return ready;
}

/* Writes its findings to a separate set, because wanted is needed unchanged for the next pass.
   Returns the number of bits it set. */
static int scan_set(struct qwtp_instance* inst, const qwtp_fd_set* wanted, qwtp_fd_set* ready, int writing)
{
    int count = 0;
    memset(ready, 0, sizeof(*ready));
    for (int bit = 0; bit < QWTP_SLOTS; bit++) {
        if (((wanted->bits[bit / 8] >> (bit % 8)) & 1) && socket_ready(inst, bit + 1, writing)) {
            ready->bits[bit / 8] |= (unsigned char)(1u << (bit % 8));
            count++;
        }
    }
    return count;
}

/* Scans both sets every millisecond until something is ready or the time is up. A null timeout
   waits without limit, and one of zero gives a single scan. A socket ready for both reading and
   writing counts twice. */
int qwtp_select(struct qwtp_instance* inst, qwtp_fd_set* readset, qwtp_fd_set* writeset, const struct timeval* timeout)
{
    if (inst == NULL) {
        return fail(EINVAL);
    }
    uint64_t limit = timeout != NULL ? (uint64_t)timeout->tv_sec * USEC_PER_SEC + (uint64_t)timeout->tv_usec : 0;
    uint64_t start = qwtp_get_usec_time();
    qwtp_fd_set readReady, writeReady;
    for (;;) {
        int count = 0;
        if (readset != NULL) {
            count += scan_set(inst, readset, &readReady, 0);
        }
        if (writeset != NULL) {
            count += scan_set(inst, writeset, &writeReady, 1);
        }
        /* Worked out after the scan, so even a timeout of zero looks at the sockets once. */
        int expired = timeout != NULL && qwtp_get_usec_time() - start >= limit;
        if (count > 0 || expired) {
            /* The caller's sets are overwritten only on return, and on a time-out they come back
               empty. They have to be filled again before the next call. */
            if (readset != NULL) {
                *readset = readReady;
            }
            if (writeset != NULL) {
                *writeset = writeReady;
            }
            return count;
        }
        sleep_usec(1000);
    }
}

/* On success the caller holds a reference and has to end it with qwtp_release_session; until then
   a close of the handle waits. The slot's lock is not taken here, so the caller locks it before
   reading the session. On failure instance and token are left unset. */
struct qwtp_session_slot* qwtp_acquire_session(int handle, struct qwtp_instance** instance, void** token)
{
    struct qwtp_socket* sock = acquire(handle, ENOTSOCK);
    if (sock == NULL) {
        return NULL;
    }
    if (sock->session == NULL) {
        release(sock);
        errno = ENOTCONN;
        return NULL;
    }
    *instance = sock->instance;
    *token = sock;
    return sock->session;
}

/* To be called once for each successful qwtp_acquire_session. A second call would take away a
   reference that belongs to someone else, and a close could then free the socket too early. */
void qwtp_release_session(void* token) { release((struct qwtp_socket*)token); }
