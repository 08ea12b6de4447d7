#include "transport/websocket/ws_api.h"

#include <arpa/inet.h>
#include <errno.h>
#include <libwebsockets.h>
#include <netdb.h>
#include <netinet/in.h>
#include <openssl/crypto.h>
#include <openssl/ssl.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "transport/websocket/ws_held_input.h"
#include "transport/websocket/ws_proxy.h"

namespace {

constexpr int QUEUE_SLOTS = 32;
constexpr int QUEUE_LIMIT = 30;
constexpr int CONNECT_FAILED = -100;
constexpr int CREDENTIAL_SLOTS = 8;
constexpr int TIMER_US = 100000;
constexpr int PROXY_TIMEOUT_SECONDS = 20;
// One piece the library hands over is at most its receive buffer (WS_RING_SIZE); by the time the
// flow is off it had read at most one buffer more.
constexpr size_t WS_HELD_MAX = 2 * static_cast<size_t>(WS_RING_SIZE);

// The library renews process-wide TLS indexes whenever a TLS context is made, and a handshake in flight
// looks its connection up by them; so TLS contexts are made only while no TLS handshake is in flight.
struct TlsGate {
    std::mutex lock;
    std::condition_variable cv;
    int inflight = 0;
    bool creating = false;
};
// Process-wide state is never destroyed: service threads may still run while the process exits.
TlsGate& ws_tls_gate = *new TlsGate();

// A ring of bytes; equal positions mean empty, so it never holds more than capacity - 1 bytes.
struct DataBuf {
    std::mutex lock;
    uint64_t capacity = 0;
    uint64_t rpos = 0;
    uint64_t wpos = 0;
    uint64_t free = 0;
    uint64_t local_shmid = 0;
    uint64_t attach = 0;
    uint8_t* storage = nullptr;

    ~DataBuf() {
        if (storage != nullptr) {
            ws_shm_free(storage, attach);
        }
    }
    bool init(uint64_t size) {
        storage = static_cast<uint8_t*>(ws_shm_malloc(size, &local_shmid));
        if (storage == nullptr) {
            return false;
        }
        capacity = size;
        free = size;
        return true;
    }
    uint64_t used() {
        std::lock_guard<std::mutex> g(lock);
        return capacity - free;
    }
    uint64_t room() {
        std::lock_guard<std::mutex> g(lock);
        return free > 0 ? free - 1 : 0;
    }
    // Copies at most n bytes in; returns how many.
    uint64_t write(const uint8_t* bytes, uint64_t n) {
        std::lock_guard<std::mutex> g(lock);
        const uint64_t fits = free > 0 ? free - 1 : 0;
        if (n > fits) {
            n = fits;
        }
        const uint64_t first = capacity - wpos < n ? capacity - wpos : n;
        std::memcpy(storage + wpos, bytes, first);
        std::memcpy(storage, bytes + first, n - first);
        wpos = (wpos + n) % capacity;
        free -= n;
        return n;
    }
    int64_t read(uint8_t* out, uint64_t n) {
        std::lock_guard<std::mutex> g(lock);
        const uint64_t available = capacity - free;
        if (available == 0) {
            return -1;
        }
        if (n > available) {
            n = available;
        }
        const uint64_t first = capacity - rpos < n ? capacity - rpos : n;
        std::memcpy(out, storage + rpos, first);
        std::memcpy(out + first, storage, n - first);
        rpos = (rpos + n) % capacity;
        free += n;
        return static_cast<int64_t>(n);
    }
};

struct SessionRecord {
    int32_t sock;
    ws_set_id_pw_callback callback;
    void* handler;
    unsigned char pre[LWS_PRE];
    unsigned char staging[WS_WRITE_CHUNK];
};

struct ConnectRecord {
    ws_instance* instance = nullptr;
    std::string host;
    uint16_t port = 0;
    std::string proxy;
    int ssl_flags = 0;
    int proxy_auth_attempts = 0;
};

// One per library context; shared by the service thread and the socket entry, so that a caller can
// still wake a context whose thread is ending.
struct ContextUser : std::enable_shared_from_this<ContextUser> {
    std::atomic<int> stop {0};
    // Why the client connection failed: the error number ws_connect ends with.
    int connect_errno = EINVAL;
    std::mutex cipher_lock;
    char cipher_name[32] = "";
    char cipher_description[128] = "";
    std::mutex life;
    lws_context* context = nullptr;
    ws_instance* instance = nullptr;
    bool client = false;
    std::atomic<int> sock {-1};
    int tunnel = -1;
    // A server context's own listening socket, bound to the instance's address.
    int listen_fd = -1;
    // Served connections: set once the adopted connection is established or gone.
    std::mutex settle_lock;
    std::condition_variable settle_cv;
    bool settled = false;
    std::atomic<bool> in_handshake {false};
    // Client: the WebSocket handshake went out, so the TCP connect (and TLS) had completed.
    std::atomic<bool> handshake_sent {false};
    // Client: the connection's TCP socket, to tell a completed TCP connect.
    std::atomic<int> tcp_fd {-1};
    std::atomic<bool> instance_released {false};
    std::mutex serving_lock;
    std::vector<lws*> serving_handshakes;
    std::unique_ptr<SessionRecord> session;
    std::unique_ptr<ConnectRecord> connect;
    lws_protocol_vhost_options args {};
    lws_protocol_vhost_options pvo {};
    // Set when the service thread has destroyed the context and is about to end.
    std::mutex ended_lock;
    std::condition_variable ended_cv;
    bool ended = false;
};

void enterHandshake(ContextUser* cu) {
    std::unique_lock<std::mutex> g(ws_tls_gate.lock);
    ws_tls_gate.cv.wait(g, [] { return !ws_tls_gate.creating; });
    ++ws_tls_gate.inflight;
    cu->in_handshake = true;
}

void leaveHandshake(ContextUser* cu) {
    if (cu == nullptr || !cu->in_handshake.exchange(false)) {
        return;
    }
    std::lock_guard<std::mutex> g(ws_tls_gate.lock);
    --ws_tls_gate.inflight;
    ws_tls_gate.cv.notify_all();
}

void leaveServedHandshake(lws* wsi) {
    auto* cu = static_cast<ContextUser*>(lws_context_user(lws_get_context(wsi)));
    if (cu == nullptr || cu->client) {
        return;
    }
    {
        std::lock_guard<std::mutex> g(cu->serving_lock);
        auto& v = cu->serving_handshakes;
        auto it = std::find(v.begin(), v.end(), wsi);
        if (it == v.end()) {
            return;
        }
        v.erase(it);
    }
    std::lock_guard<std::mutex> g(ws_tls_gate.lock);
    --ws_tls_gate.inflight;
    ws_tls_gate.cv.notify_all();
}

void settle(ContextUser* cu) {
    if (cu == nullptr) {
        return;
    }
    leaveHandshake(cu);
    std::lock_guard<std::mutex> g(cu->settle_lock);
    cu->settled = true;
    cu->settle_cv.notify_all();
}

void wake(const std::shared_ptr<ContextUser>& cu) {
    if (!cu) {
        return;
    }
    std::lock_guard<std::mutex> g(cu->life);
    if (cu->context != nullptr) {
        lws_cancel_service(cu->context);
    }
}

struct Entry {
    std::mutex lock;
    std::condition_variable cv;
    int fd = -1;
    int close_requested = 0;
    int closed = 0;
    int shut_locally = 0;
    int ref_count = 0;
    int fork_handover = 0;
    int accepted = 0;
    int nonblocking = 0;
    int64_t send_timeout = 0;
    int64_t recv_timeout = 0;
    std::shared_ptr<ContextUser> cu;
    lws* wsi = nullptr;
    std::unique_ptr<DataBuf> send;
    std::unique_ptr<DataBuf> recv;
    // Service thread only: the part of a received piece that did not fit the ring yet, and what
    // the library still handed over after the flow went off: at most what it had read by then.
    WsHeldInput held {WS_HELD_MAX};
    std::atomic<bool> holding {false};
};

}  // namespace

struct ws_instance {
    int32_t index = 0;
    uint16_t marker = 0;
    int nonblocking = 0;
    int ipv6_only = 0;
    int use_tls = 0;
    int allow_self_signed = 0;
    int allow_insecure = 0;
    int skip_host_check = 0;
    int allow_expired = 0;
    std::atomic<int> listener_state {0};
    bool has_proxy = false;
    std::string proxy;
    std::string bypass;
    int direct = 0;
    std::string listen_address;
    addrinfo* addresses = nullptr;
    // Context template settings.
    long ssl_options = 0;
    std::string cipher_list;
    std::string tls13_list;
    std::string ca_file;
    std::string cert_file;
    std::string key_file;
    bool has_cipher_list = false;
    bool has_tls13_list = false;
    bool has_ca_file = false;
    std::mutex queue_lock;
    std::condition_variable queue_cv;
    int32_t head = 0;
    int32_t tail = 0;
    int32_t slots[QUEUE_SLOTS] = {};
    std::mutex credentials_lock;
    struct {
        char proxy[256];
        char user[256];
        char password[256];
    } credentials[CREDENTIAL_SLOTS] = {};
    int contexts = 0;  // client: contexts alive; the instance goes when the last one ends
    std::unique_ptr<ConnectRecord> server_record;
    // Client: the bound of a whole connect (0: none) and the stop it listens to.
    int64_t connect_timeout_ms = 0;
    int (*connect_stopped)(void*) = nullptr;
    void* connect_stopped_argument = nullptr;
};

namespace {

struct WsGlobal {
    ws_instance instances[WS_INSTANCE_MAX];
    Entry socket_handle_list[WS_SOCKET_MAX];
    int32_t cursor = 0;
    std::mutex table_lock;
};

WsGlobal* ws_g_data = nullptr;
uint64_t ws_g_data_shmid = 0;
std::mutex& ws_g_data_init_lock = *new std::mutex();
std::mutex& ws_g_context_init_lock = *new std::mutex();
char ws_library_version_str[64];
bool ws_ssl_global_init_done = false;

struct TlsCreation {
    TlsCreation() {
        std::unique_lock<std::mutex> g(ws_tls_gate.lock);
        ws_tls_gate.cv.wait(g, [] { return ws_tls_gate.inflight == 0 && !ws_tls_gate.creating; });
        ws_tls_gate.creating = true;
    }
    ~TlsCreation() {
        std::lock_guard<std::mutex> g(ws_tls_gate.lock);
        ws_tls_gate.creating = false;
        ws_tls_gate.cv.notify_all();
    }
};

// The library's TLS set-up renews process-wide indexes that live connections use in their certificate
// checks, so it runs once per process, with the first TLS context; the caller holds ws_g_context_init_lock.
uint64_t sslGlobalInitOption(bool) {
    ws_ssl_global_init_done = true;
    return LWS_SERVER_OPTION_DO_SSL_GLOBAL_INIT;
}

int ws_global_init() {
    if (ws_g_data != nullptr) {
        return 0;
    }
    ws_g_data = new (std::nothrow) WsGlobal();
    if (ws_g_data == nullptr) {
        lwsl_user("malloc failed\n");
        return -1;
    }
    for (int i = 0; i < WS_INSTANCE_MAX; ++i) {
        ws_g_data->instances[i].index = i;
    }
    return 0;
}

Entry* entryOf(int sock) {
    if (ws_g_data == nullptr || sock < 0 || sock >= WS_SOCKET_MAX) {
        return nullptr;
    }
    return &ws_g_data->socket_handle_list[sock];
}

void clearCredentials(ws_instance* in) {
    OPENSSL_cleanse(in->credentials, sizeof(in->credentials));
}

// Resets an instance to its free state; the caller holds ws_g_data_init_lock.
void instanceReset(ws_instance* in) {
    in->marker = 0;
    in->nonblocking = in->ipv6_only = in->use_tls = 0;
    in->allow_self_signed = in->allow_insecure = in->skip_host_check = in->allow_expired = 0;
    in->listener_state = 0;
    in->has_proxy = false;
    in->proxy.clear();
    in->bypass.clear();
    in->direct = 0;
    in->listen_address.clear();
    if (in->addresses != nullptr) {
        freeaddrinfo(in->addresses);
        in->addresses = nullptr;
    }
    in->ssl_options = 0;
    in->cipher_list.clear();
    in->tls13_list.clear();
    in->ca_file.clear();
    in->cert_file.clear();
    in->key_file.clear();
    in->has_cipher_list = in->has_tls13_list = in->has_ca_file = false;
    {
        std::lock_guard<std::mutex> g(in->queue_lock);
        in->head = in->tail = 0;
    }
    {
        std::lock_guard<std::mutex> g(in->credentials_lock);
        clearCredentials(in);
    }
    in->contexts = 0;
    in->server_record.reset();
    in->connect_timeout_ms = 0;
    in->connect_stopped = nullptr;
    in->connect_stopped_argument = nullptr;
}

ws_instance* takeInstance(uint16_t marker) {
    for (ws_instance& in : ws_g_data->instances) {
        if (in.marker == 0) {
            instanceReset(&in);
            in.marker = marker;
            return &in;
        }
    }
    lwsl_user("reach qwtp instance limit\n");
    return nullptr;
}

int accepted_enqueue(ws_instance* in, int32_t value) {
    std::lock_guard<std::mutex> g(in->queue_lock);
    const int waiting = (in->tail - in->head + QUEUE_SLOTS) % QUEUE_SLOTS;
    if (waiting >= QUEUE_LIMIT) {
        return -1;
    }
    in->slots[in->tail] = value;
    in->tail = (in->tail + 1) % QUEUE_SLOTS;
    in->queue_cv.notify_all();
    return 0;
}

// The oldest waiting value, or -1 after waiting at most waitUs microseconds.
int32_t accepted_dequeue(ws_instance* in, int64_t waitUs) {
    std::unique_lock<std::mutex> g(in->queue_lock);
    if (in->head == in->tail && waitUs > 0) {
        in->queue_cv.wait_for(g, std::chrono::microseconds(waitUs));
    }
    if (in->head == in->tail) {
        return -1;
    }
    const int32_t value = in->slots[in->head];
    in->head = (in->head + 1) % QUEUE_SLOTS;
    return value;
}

ContextUser* contextUserOf(lws* wsi) {
    return static_cast<ContextUser*>(lws_context_user(lws_get_context(wsi)));
}

struct VhostData {
    lws_context* context;
    lws_vhost* host;
    void* spare;
    ConnectRecord* record;
};

ws_instance* instanceOf(lws* wsi) {
    auto* data = static_cast<VhostData*>(lws_protocol_vh_priv_get(lws_get_vhost(wsi), lws_get_protocol(wsi)));
    return data != nullptr && data->record != nullptr ? data->record->instance : nullptr;
}

void recordCipher(lws* wsi, ContextUser* cu) {
    SSL* ssl = lws_is_ssl(wsi) ? lws_get_ssl(wsi) : nullptr;
    const SSL_CIPHER* cipher = ssl != nullptr ? SSL_get_current_cipher(ssl) : nullptr;
    if (cipher == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> g(cu->cipher_lock);
    if (cu->cipher_name[0] != '\0') {
        return;
    }
    char description[256] = "";
    SSL_CIPHER_description(cipher, description, sizeof(description));
    size_t n = std::strlen(description);
    if (n > 0 && description[n - 1] == '\n') {
        description[--n] = '\0';
    }
    if (n >= sizeof(cu->cipher_description)) {
        n = sizeof(cu->cipher_description) - 1;
    }
    std::memcpy(cu->cipher_description, description, n);
    cu->cipher_description[n] = '\0';
    std::snprintf(cu->cipher_name, sizeof(cu->cipher_name), "%s", SSL_CIPHER_get_name(cipher));
}

// Takes a free socket id for an established connection (ws_session_established).
int ws_session_established(SessionRecord* session, int fd, ContextUser* cu, lws* wsi) {
    session->sock = -1;
    std::lock_guard<std::mutex> table(ws_g_data->table_lock);
    int found = -1;
    for (int step = 1; step < WS_SOCKET_MAX; ++step) {
        const int id = (ws_g_data->cursor + step) % WS_SOCKET_MAX;
        Entry& e = ws_g_data->socket_handle_list[id];
        std::lock_guard<std::mutex> g(e.lock);
        if (e.fd != -1 || e.send || e.recv) {
            continue;
        }
        if (e.ref_count > 0) {
            lwsl_user("invalid session ref_count = %d, id = %d\n", e.ref_count, id);
            continue;
        }
        found = id;
        break;
    }
    if (found < 0) {
        lwsl_user("get_new_ws_sock failed\n");
        return -1;
    }
    Entry& e = ws_g_data->socket_handle_list[found];
    std::lock_guard<std::mutex> g(e.lock);
    auto send = std::make_unique<DataBuf>();
    auto recv = std::make_unique<DataBuf>();
    if (!send->init(WS_RING_SIZE) || !recv->init(WS_RING_SIZE)) {
        lwsl_user("data_buf init failed\n");
        return -1;
    }
    ws_g_data->cursor = found;
    e.fd = fd;
    e.close_requested = e.closed = e.shut_locally = e.fork_handover = e.accepted = e.nonblocking = 0;
    e.send_timeout = e.recv_timeout = 0;
    e.send = std::move(send);
    e.recv = std::move(recv);
    e.wsi = wsi;
    e.held.clear();
    e.holding = false;
    e.ref_count = 1;
    // The context user is owned by shared pointers, one of them held by the service thread.
    e.cu = cu->shared_from_this();
    session->sock = found;
    cu->sock = found;
    return found;
}

void stopContext(ContextUser* cu) { cu->stop = 1; }

// The connection has closed (ws_session_close): unread bytes stay readable until ws_close.
void ws_session_close(SessionRecord* session, ContextUser* cu) {
    Entry* e = entryOf(session != nullptr ? session->sock : -1);
    if (e == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> g(e->lock);
    if (e->wsi == nullptr && e->closed) {
        return;
    }
    e->fd = -1;
    e->closed = 1;
    e->wsi = nullptr;
    e->held.clear();
    e->holding = false;
    if (e->ref_count <= 0) {
        e->send.reset();
        e->recv.reset();
        e->cu.reset();
        if (cu->client) {
            stopContext(cu);
        }
    }
    e->cv.notify_all();
}

// Moves held bytes into the receive ring; resumes the peer's flow once all of them are in.
void pushHeld(Entry* e, lws* wsi) {
    if (!e->holding) {
        return;
    }
    const uint64_t n = e->recv->write(e->held.data(), e->held.size());
    e->held.consume(static_cast<size_t>(n));
    if (n > 0) {
        std::lock_guard<std::mutex> g(e->lock);
        e->cv.notify_all();
    }
    if (e->held.empty()) {
        e->holding = false;
        lws_rx_flow_control(wsi, 1);
    }
}

// False when the peer's bytes kept coming past what may be held: the connection is to be closed.
bool onReceive(Entry* e, lws* wsi, const uint8_t* bytes, size_t length) {
    if (e->holding) {
        // The library keeps its own input back once the flow is off; anything still coming is held too.
        if (!e->held.keep(bytes, length)) {
            lwsl_user("ERROR: received bytes past the held limit while the flow is off\n");
            return false;
        }
        return true;
    }
    const uint64_t n = e->recv->write(bytes, length);
    {
        std::lock_guard<std::mutex> g(e->lock);
        e->cv.notify_all();
    }
    if (n < length) {
        e->held.clear();
        if (!e->held.keep(bytes + n, length - static_cast<size_t>(n))) {
            lwsl_user("ERROR: received bytes past the held limit while the flow is off\n");
            return false;
        }
        e->holding = true;
        lws_rx_flow_control(wsi, 0);
    }
    return true;
}

void ws_send_event(Entry* e, SessionRecord* session, lws* wsi) {
    const int64_t n = e->send->read(session->staging, WS_WRITE_CHUNK);
    if (n <= 0) {
        return;
    }
    {
        std::lock_guard<std::mutex> g(e->lock);
        e->cv.notify_all();
    }
    const int written = lws_write(wsi, session->staging, static_cast<size_t>(n), LWS_WRITE_BINARY);
    if (written < 0) {
        lwsl_user("ERROR %d writing to ws socket\n", written);
    } else if (written < n) {
        lwsl_user("incomplete send: %d(%d)\n", written, static_cast<int>(n));
    }
    lws_callback_on_writable(wsi);
}

// Whether a close asked for by ws_close can happen now: every byte written has gone out.
bool readyToClose(Entry* e, lws* wsi) {
    bool requested = false;
    {
        std::lock_guard<std::mutex> g(e->lock);
        requested = e->close_requested != 0;
    }
    return requested && e->send->used() == 0 && !lws_send_pipe_choked(wsi);
}

// The reason of the last refused server certificate, until a failure line takes it.
std::mutex verify_failure_lock;
std::string verify_failure;
// What the peer of the last client connection that failed above the socket turned out to be.
std::string connect_failure;

bool startsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// The error a failed client connection ends with, from the library's text for it and the error
// number the socket left. The library says "connect failed" alike for a port nobody serves and
// for a peer that is no TLS or WebSocket server; only the socket's error number tells the first.
int connectErrorOf(const char* text, int socketError) {
    const char* peer = nullptr;
    if (startsWith(text, "Timed out waiting SSL")) {
        // The library's own wait for the TLS server's answer ran out: the peer kept the connection open.
        std::lock_guard<std::mutex> g(verify_failure_lock);
        connect_failure = "the peer is not a TLS server, or a busy one: it sent no TLS handshake answer in time and "
                          "kept the connection open";
        return ETIMEDOUT;
    }
    if (startsWith(text, "connect SSL") || startsWith(text, "tls") || startsWith(text, "SSL")) {
        peer = "the peer is not a TLS server";
    } else if (startsWith(text, "HS:") || startsWith(text, "read failed") || startsWith(text, "closed before")) {
        peer = "the peer is not a Kivp server";
    }
    if (peer != nullptr) {
        std::lock_guard<std::mutex> g(verify_failure_lock);
        // A refused certificate is a TLS server's, and is told as such.
        if (verify_failure.empty()) {
            connect_failure = peer;
        }
        return EPROTO;
    }
    if (socketError != 0 && socketError != EINPROGRESS && socketError != EAGAIN && socketError != EALREADY &&
        socketError != EINTR) {
        return socketError;
    }
    return startsWith(text, "Unable to connect") ? ECONNREFUSED : EINVAL;
}

int callback_server(lws* wsi, enum lws_callback_reasons reason, void* user, void* in, size_t len) {
    SessionRecord* session = static_cast<SessionRecord*>(user);
    switch (reason) {
    case LWS_CALLBACK_ESTABLISHED:
    case LWS_CALLBACK_CLIENT_ESTABLISHED: {
        ContextUser* cu = contextUserOf(wsi);
        const int fd = cu->tunnel >= 0 ? cu->tunnel : static_cast<int>(lws_get_socket_fd(wsi));
        lwsl_user("LWS_CALLBACK_ESTABLISHED: wsi = %p, session_data = %p, fd = %d\n", static_cast<void*>(wsi),
                  user, fd);
        if (session == nullptr) {
            return -1;
        }
        recordCipher(wsi, cu);
        if (cu->client) {
            leaveHandshake(cu);
        } else {
            leaveServedHandshake(wsi);
        }
        const int id = ws_session_established(session, fd, cu, wsi);
        if (id < 0) {
            return -1;
        }
        ws_instance* in = instanceOf(wsi);
        settle(cu);
        if (in == nullptr || accepted_enqueue(in, id) != 0) {
            lwsl_user("accepted_enqueue failed\n\n");
            // Nobody will take the connection: without the taker's hold the close this return
            // brings frees its rings and its slot, which it kept for good before.
            Entry* e = entryOf(id);
            std::lock_guard<std::mutex> g(e->lock);
            e->ref_count = 0;
            return -1;
        }
        lws_set_timer_usecs(wsi, TIMER_US);
        lws_callback_on_writable(wsi);
        return 0;
    }
    case LWS_CALLBACK_OPENSSL_PERFORM_SERVER_CERT_VERIFICATION: {
        // user is the store context, len the library's own verdict; the verdict is left as it is.
        auto* store = static_cast<X509_STORE_CTX*>(user);
        const int error = store != nullptr && len == 0 ? X509_STORE_CTX_get_error(store) : X509_V_OK;
        if (error != X509_V_OK) {
            std::lock_guard<std::mutex> g(verify_failure_lock);
            verify_failure = X509_verify_cert_error_string(error);
        }
        return 0;
    }
    case LWS_CALLBACK_CLIENT_CONNECTION_ERROR: {
        // Taken before any call here can change it.
        const int socketError = errno;
        lwsl_user("LWS_CALLBACK_CLIENT_CONNECTION_ERROR: wsi = %p, session_data = %p\n", static_cast<void*>(wsi),
                  user);
        lwsl_user("%s\n", in != nullptr ? static_cast<const char*>(in) : "(null)");
        ws_instance* instance = instanceOf(wsi);
        ContextUser* failed = contextUserOf(wsi);
        // A connect given up already (its bound passed, a stop) ends its context, and the library
        // then fails the connection with its own words: they tell nothing of the peer.
        if (failed != nullptr && failed->stop.load() == 0) {
            failed->connect_errno = connectErrorOf(in != nullptr ? static_cast<const char*>(in) : "", socketError);
        }
        leaveHandshake(failed);
        if (instance == nullptr) {
            instance = failed != nullptr ? failed->instance : nullptr;
        }
        if (instance == nullptr || accepted_enqueue(instance, CONNECT_FAILED) != 0) {
            return -1;
        }
        return 0;
    }
    case LWS_CALLBACK_CLOSED:
    case LWS_CALLBACK_CLIENT_CLOSED:
        lwsl_user("LWS_CALLBACK_CLOSED: wsi = %p, session_data = %p\n", static_cast<void*>(wsi), user);
        ws_session_close(session, contextUserOf(wsi));
        settle(contextUserOf(wsi));
        return 0;
    case LWS_CALLBACK_WSI_DESTROY:
        leaveServedHandshake(wsi);
        return 0;
    case LWS_CALLBACK_CLIENT_APPEND_HANDSHAKE_HEADER: {
        ContextUser* cu = contextUserOf(wsi);
        if (cu != nullptr) {
            cu->handshake_sent = true;
        }
        return 0;
    }
    case LWS_CALLBACK_SERVER_NEW_CLIENT_INSTANTIATED: {
        ContextUser* cu = contextUserOf(wsi);
        if (cu != nullptr && !cu->client && lws_is_ssl(wsi)) {
            std::unique_lock<std::mutex> g(ws_tls_gate.lock);
            ws_tls_gate.cv.wait(g, [] { return !ws_tls_gate.creating; });
            ++ws_tls_gate.inflight;
            std::lock_guard<std::mutex> s2(cu->serving_lock);
            cu->serving_handshakes.push_back(wsi);
        }
        return 0;
    }
    case LWS_CALLBACK_RECEIVE:
    case LWS_CALLBACK_CLIENT_RECEIVE: {
        Entry* e = entryOf(session != nullptr ? session->sock : -1);
        if (e == nullptr || !e->recv) {
            lwsl_user("invalid: LWS_CALLBACK_RECEIVE: wsi = %p, session_data = %p\n", static_cast<void*>(wsi), user);
            return 0;
        }
        if (!onReceive(e, wsi, static_cast<const uint8_t*>(in), len)) {
            return -1;
        }
        lws_callback_on_writable(wsi);
        return 0;
    }
    case LWS_CALLBACK_CLIENT_WRITEABLE:
    case LWS_CALLBACK_SERVER_WRITEABLE: {
        Entry* e = entryOf(session != nullptr ? session->sock : -1);
        if (e == nullptr || !e->send) {
            lwsl_user("invalid: LWS_CALLBACK_WRITEABLE: wsi = %p, session_data = %p\n", static_cast<void*>(wsi), user);
            return 0;
        }
        ws_send_event(e, session, wsi);
        return 0;
    }
    case LWS_CALLBACK_PROTOCOL_INIT: {
        lwsl_user("LWS_CALLBACK_PROTOCOL_INIT: wsi = %p, session_data = %p\n", static_cast<void*>(wsi), user);
        auto* data = static_cast<VhostData*>(
            lws_protocol_vh_priv_zalloc(lws_get_vhost(wsi), lws_get_protocol(wsi), sizeof(VhostData)));
        if (data == nullptr) {
            return -1;
        }
        const lws_protocol_vhost_options* args =
            lws_pvo_search(static_cast<const lws_protocol_vhost_options*>(in), "args");
        data->context = lws_get_context(wsi);
        data->host = lws_get_vhost(wsi);
        data->record = args != nullptr ? reinterpret_cast<ConnectRecord*>(const_cast<char*>(args->value)) : nullptr;
        return 0;
    }
    case LWS_CALLBACK_PROTOCOL_DESTROY:
        lwsl_user("LWS_CALLBACK_PROTOCOL_DESTROY: wsi = %p, session_data = %p\n", static_cast<void*>(wsi), user);
        return 1;
    case LWS_CALLBACK_EVENT_WAIT_CANCELLED: {
        // A caller wrote, read or closed: serve its connection now rather than at the next tick.
        ContextUser* cu = contextUserOf(wsi);
        if (cu == nullptr || ws_g_data == nullptr) {
            return 0;
        }
        const int only = cu->client ? cu->sock.load() : -1;
        for (int id = only < 0 ? 0 : only; id < (only < 0 ? WS_SOCKET_MAX : only + 1); ++id) {
            Entry* e = entryOf(id);
            lws* connection = nullptr;
            {
                std::lock_guard<std::mutex> g(e->lock);
                connection = e->cu.get() == cu ? e->wsi : nullptr;
            }
            if (connection != nullptr) {
                lws_set_timer_usecs(connection, 1);
                lws_callback_on_writable(connection);
            }
        }
        return 0;
    }
    case LWS_CALLBACK_TIMER: {
        Entry* e = entryOf(session != nullptr ? session->sock : -1);
        if (e == nullptr || !e->send) {
            return 0;
        }
        pushHeld(e, wsi);
        if (readyToClose(e, wsi)) {
            lwsl_user("session closing: sock = %d, wsi = %p\n", session->sock, static_cast<void*>(wsi));
            lws_close_reason(wsi, LWS_CLOSE_STATUS_NORMAL, nullptr, 0);
            return -1;
        }
        lws_set_timer_usecs(wsi, TIMER_US);
        lws_callback_on_writable(wsi);
        return 0;
    }
    default:
        lwsl_debug("reason = %d, wsi = %p\n", static_cast<int>(reason), static_cast<void*>(wsi));
        return 0;
    }
}

lws_protocols wsapi_protocols[] = {
    {"ws_api", callback_server, sizeof(SessionRecord), WS_RING_SIZE, 0, nullptr, 0},
    {nullptr, nullptr, 0, 0, 0, nullptr, 0},
};

// The serving side listens on a socket of its own, bound to exactly the address asked for (the
// library's listener takes an interface name and binds every address when given an address), and
// hands each accepted connection to the library as its own listener would. On the service thread.
int callback_listener(lws* wsi, enum lws_callback_reasons reason, void* user, void* in, size_t len) {
    (void)user;
    (void)in;
    (void)len;
    if (reason == LWS_CALLBACK_FILTER_PROTOCOL_CONNECTION || reason == LWS_CALLBACK_ESTABLISHED) {
        // No peer's connection belongs to the listener's protocol, whatever it names.
        return -1;
    }
    if (reason != LWS_CALLBACK_RAW_RX_FILE) {
        return 0;
    }
    ContextUser* cu = contextUserOf(wsi);
    if (cu == nullptr || cu->listen_fd < 0) {
        return 0;
    }
    for (;;) {
        const int fd = accept4(cu->listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                lwsl_user("accept failed\n");
            }
            return 0;
        }
        // On failure the library has closed the descriptor.
        if (lws_adopt_socket_vhost(lws_get_vhost(wsi), fd) == nullptr) {
            lwsl_user("lws_adopt_descriptor_vhost failed\n");
        }
    }
}

// The serving side's table: the session protocol first, as clients name none, then the listener's.
lws_protocols wsapi_server_protocols[] = {
    {"ws_api", callback_server, sizeof(SessionRecord), WS_RING_SIZE, 0, nullptr, 0},
    {"ws_api_listener", callback_listener, 0, 0, 0, nullptr, 0},
    {nullptr, nullptr, 0, 0, 0, nullptr, 0},
};

// Ends the client instance once its last context is gone.
void instanceContextEnded(ws_instance* in) {
    std::lock_guard<std::mutex> g(ws_g_data_init_lock);
    if (in->marker == 1 && --in->contexts <= 0) {
        instanceReset(in);
    }
}

// The client instance of a context is given back once, when its connection's id is released or its
// context ends, whichever comes first; the context's closing handshake may take longer than that.
void releaseClientInstance(ContextUser* cu) {
    if (cu != nullptr && cu->client && cu->instance != nullptr && !cu->instance_released.exchange(true)) {
        instanceContextEnded(cu->instance);
    }
}

struct ServiceArgument {
    int id;
    std::shared_ptr<ContextUser> cu;
};

// A service thread still running when the process exits tears its context down while OpenSSL's own
// exit handler frees the state that teardown uses; so at exit the threads are stopped and awaited first.
struct RunningServices {
    std::mutex lock;
    std::vector<std::weak_ptr<ContextUser>> contexts;
    // The process that registered the exit handler. Read without the lock at exit: a child forked
    // while another thread held it would wait for ever.
    std::atomic<pid_t> owner {0};
};
RunningServices& ws_running_services = *new RunningServices();
thread_local ContextUser* ws_this_service = nullptr;
constexpr auto EXIT_WAIT = std::chrono::seconds(2);

// Returns once the context's service thread has let its context and OpenSSL state go, or at until.
void waitServiceEnded(ContextUser* cu, std::chrono::steady_clock::time_point until) {
    std::unique_lock<std::mutex> g(cu->ended_lock);
    cu->ended_cv.wait_until(g, until, [cu] { return cu->ended; });
}

void stopServicesAtExit() {
    // A forked child has none of its parent's threads to wait for.
    if (ws_running_services.owner != getpid()) {
        return;
    }
    std::vector<std::shared_ptr<ContextUser>> running;
    {
        std::lock_guard<std::mutex> g(ws_running_services.lock);
        for (const std::weak_ptr<ContextUser>& w : ws_running_services.contexts) {
            std::shared_ptr<ContextUser> cu = w.lock();
            if (cu && cu.get() != ws_this_service) {
                running.push_back(std::move(cu));
            }
        }
    }
    for (const std::shared_ptr<ContextUser>& cu : running) {
        stopContext(cu.get());
        wake(cu);
    }
    const auto until = std::chrono::steady_clock::now() + EXIT_WAIT;
    for (const std::shared_ptr<ContextUser>& cu : running) {
        waitServiceEnded(cu.get(), until);
    }
}

void registerService(const std::shared_ptr<ContextUser>& cu) {
    std::lock_guard<std::mutex> g(ws_running_services.lock);
    if (ws_running_services.owner != getpid()) {
        // Exit handlers run last first: OpenSSL's, registered by its first initialisation, must come
        // before ours. (An initialisation asking for nothing returns before it registers.)
        OPENSSL_init_ssl(0, nullptr);
        std::atexit(stopServicesAtExit);
        ws_running_services.owner = getpid();
        ws_running_services.contexts.clear();
    }
    std::erase_if(ws_running_services.contexts, [](const std::weak_ptr<ContextUser>& w) { return w.expired(); });
    ws_running_services.contexts.push_back(cu);
}

void* ws_thread_service(void* argument) {
    std::unique_ptr<ServiceArgument> a(static_cast<ServiceArgument*>(argument));
    std::shared_ptr<ContextUser> cu = a->cu;
    ws_this_service = cu.get();
    lwsl_user("start thread_service: id = %d\n", a->id);
    lws_context* context = cu->context;
    while (!cu->stop) {
        if (lws_service(context, 0) < 0) {
            break;
        }
    }
    {
        std::lock_guard<std::mutex> g(cu->life);
        lws_context_destroy(context);
        cu->context = nullptr;
    }
    leaveHandshake(cu.get());
    lwsl_user("exit thread_service: id = %d\n", a->id);
    if (!cu->client && cu->instance != nullptr) {
        // A listener that stops after listening began fails its instance, so that ws_accept does not wait for ever.
        cu->instance->listener_state = -1;
        std::lock_guard<std::mutex> g(cu->instance->queue_lock);
        cu->instance->queue_cv.notify_all();
    }
    releaseClientInstance(cu.get());
    // OpenSSL's per-thread error and random state go now, not in a thread-exit destructor that a
    // process ending at the same time may never see run.
    OPENSSL_thread_stop();
    {
        std::lock_guard<std::mutex> g(cu->ended_lock);
        cu->ended = true;
    }
    cu->ended_cv.notify_all();
    return nullptr;
}

int startService(const std::shared_ptr<ContextUser>& cu) {
    auto* a = new (std::nothrow) ServiceArgument {0, cu};
    if (a == nullptr) {
        return -1;
    }
    if (ws_create_thread(ws_thread_service, a, nullptr) != 0) {
        delete a;
        return -1;
    }
    registerService(cu);
    return 0;
}

void setPvo(ContextUser* cu, lws_context_creation_info& info) {
    cu->args.next = nullptr;
    cu->args.options = nullptr;
    cu->args.name = "args";
    cu->args.value = reinterpret_cast<const char*>(cu->connect.get());
    cu->pvo.next = nullptr;
    cu->pvo.options = &cu->args;
    cu->pvo.name = "ws_api";
    cu->pvo.value = "";
    info.pvo = &cu->pvo;
}

// Bypass list matching (host suffixes at a dot boundary, "*" for all).
bool bypassMatches(const std::string& list, const std::string& host) {
    if (strcasecmp(list.c_str(), "*") == 0) {
        return true;
    }
    std::string name = host;
    if (!name.empty() && name[0] == '[') {
        const size_t close = name.find(']');
        if (close == std::string::npos) {
            return false;
        }
        name = name.substr(1, close - 1);
    }
    size_t pos = 0;
    while (pos < list.size()) {
        const size_t end = list.find_first_of(" ,", pos);
        std::string entry = list.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end == std::string::npos ? list.size() : end + 1;
        if (!entry.empty() && entry[0] == '.') {
            entry.erase(0, 1);
        }
        if (entry.empty() || entry.size() > name.size()) {
            continue;
        }
        const size_t at = name.size() - entry.size();
        if (strcasecmp(name.c_str() + at, entry.c_str()) == 0 && (at == 0 || name[at - 1] == '.')) {
            return true;
        }
    }
    return false;
}

struct CredentialRequest {
    ws_instance* instance;
    const char* proxy;
    ws_set_id_pw_callback callback;
    void* handler;
};

// Proxy credentials from the instance's cache, else from the caller's callback (connect_proxy_auth).
int connect_proxy_auth(void* argument, const char* realm, char* user, char* password) {
    auto* r = static_cast<CredentialRequest*>(argument);
    ws_instance* in = r->instance;
    std::lock_guard<std::mutex> g(in->credentials_lock);
    int freeSlot = -1;
    for (int i = 0; i < CREDENTIAL_SLOTS; ++i) {
        auto& slot = in->credentials[i];
        if (slot.proxy[0] == '\0') {
            if (freeSlot < 0) {
                freeSlot = i;
            }
            continue;
        }
        if (std::strncmp(slot.proxy, r->proxy, sizeof(slot.proxy)) == 0) {
            std::snprintf(user, 256, "%s", slot.user);
            std::snprintf(password, 256, "%s", slot.password);
            return 0;
        }
    }
    if (r->callback == nullptr || r->callback(user, password, r->proxy, realm, r->handler) < 0) {
        lwsl_user("set_id_pw_callback failed\n");
        return -1;
    }
    user[255] = password[255] = '\0';
    if (freeSlot >= 0) {
        auto& slot = in->credentials[freeSlot];
        std::snprintf(slot.proxy, sizeof(slot.proxy), "%s", r->proxy);
        std::snprintf(slot.user, sizeof(slot.user), "%s", user);
        std::snprintf(slot.password, sizeof(slot.password), "%s", password);
    }
    return 0;
}

std::string textOr(const char* s) { return s != nullptr ? std::string(s) : std::string(); }

// The proxy a client connect to host goes through, empty for none: the configured one unless the
// bypass list or the direct switch says otherwise, else the environment's.
std::string proxyFor(const ws_instance* instance, const char* host) {
    if (instance->direct) {
        return std::string();
    }
    if (instance->has_proxy && !instance->proxy.empty()) {
        if (!instance->bypass.empty() && bypassMatches(instance->bypass, host)) {
            lwsl_user("%s matched proxy bypass list\n", host);
            return std::string();
        }
        return instance->proxy;
    }
    const char* env = std::getenv("http_proxy");
    if (env == nullptr || env[0] == '\0') {
        env = std::getenv("HTTP_PROXY");
    }
    return textOr(env);
}

// The stop and the bound of one client connect, for the waits of its proxy tunnel.
struct ConnectLimit {
    ws_instance* instance;
    std::chrono::steady_clock::time_point begun;
    bool stopped() const {
        return instance->connect_stopped != nullptr &&
               instance->connect_stopped(instance->connect_stopped_argument) != 0;
    }
    bool expired() const {
        return instance->connect_timeout_ms > 0 && std::chrono::steady_clock::now() - begun >=
                                                       std::chrono::milliseconds(instance->connect_timeout_ms);
    }
};

int connectLimitReached(void* argument) {
    const auto* limit = static_cast<const ConnectLimit*>(argument);
    return limit->stopped() || limit->expired() ? 1 : 0;
}

// Gives up a client connect that did not complete within its bound (ETIMEDOUT) or was stopped
// (EINTR): its context ends, and a connection established meanwhile is closed again rather than
// left in the table.
int abandonConnect(ws_instance* instance, const std::shared_ptr<ContextUser>& cu, int error) {
    lwsl_user("connect %s\n", error == EINTR ? "stopped" : "timed out");
    // What the peer did not do in time, once its TCP connection stood; before that the socket's time-out is all.
    const int fd = cu->tunnel >= 0 ? cu->tunnel : cu->tcp_fd.load();
    sockaddr_storage peer {};
    socklen_t length = sizeof(peer);
    const bool connected =
        cu->handshake_sent || (fd >= 0 && getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0);
    if (error == ETIMEDOUT && connected) {
        const bool tls = instance->use_tls && !cu->handshake_sent;
        char text[256];
        std::snprintf(text, sizeof(text),
                      "the peer is not a %s server, or a busy one: it sent no %s handshake answer within %lld s and "
                      "kept the connection open",
                      tls ? "TLS" : "Kivp", tls ? "TLS" : "WebSocket",
                      static_cast<long long>(instance->connect_timeout_ms / 1000));
        std::lock_guard<std::mutex> g(verify_failure_lock);
        connect_failure = text;
    }
    cu->stop = 1;
    wake(cu);
    waitServiceEnded(cu.get(), std::chrono::steady_clock::now() + EXIT_WAIT);
    for (int32_t id = accepted_dequeue(instance, 0); id != -1; id = accepted_dequeue(instance, 0)) {
        Entry* e = entryOf(id);
        if (e == nullptr) {
            continue;
        }
        {
            std::lock_guard<std::mutex> g(e->lock);
            e->cu = cu;
        }
        ws_close(id);
    }
    errno = error;
    return -1;
}

}  // namespace

extern "C" {

struct ws_instance* ws_client_instance_init(int use_tls, long ssl_options, int allow_self_signed,
                                            int allow_insecure, int skip_host_check, int allow_expired,
                                            const char* cipher_list, const char* tls13_cipher_list,
                                            const char* ca_file, const char* proxy, const char* proxy_bypass,
                                            int direct, int non_blocking) {
    std::lock_guard<std::mutex> g(ws_g_data_init_lock);
    if (ws_global_init() != 0) {
        return nullptr;
    }
    ws_instance* in = takeInstance(1);
    if (in == nullptr) {
        return nullptr;
    }
    in->use_tls = use_tls;
    in->ssl_options = ssl_options;
    in->has_cipher_list = cipher_list != nullptr;
    in->cipher_list = textOr(cipher_list);
    in->has_tls13_list = tls13_cipher_list != nullptr;
    in->tls13_list = textOr(tls13_cipher_list);
    in->has_ca_file = ca_file != nullptr;
    in->ca_file = textOr(ca_file);
    in->nonblocking = non_blocking;
    in->allow_self_signed = allow_self_signed;
    in->allow_insecure = allow_insecure;
    in->skip_host_check = skip_host_check;
    in->allow_expired = allow_expired;
    in->has_proxy = proxy != nullptr;
    in->proxy = textOr(proxy);
    in->bypass = textOr(proxy_bypass);
    in->direct = direct;
    return in;
}

int ws_connect(struct ws_instance* instance, const char* host, uint16_t port, ws_set_id_pw_callback callback,
               void* handler) {
    if (instance == nullptr || host == nullptr || instance->marker != 1) {
        errno = EINVAL;
        return -1;
    }
    char hostHeader[256];
    std::snprintf(hostHeader, sizeof(hostHeader), std::strchr(host, ':') != nullptr ? "[%s]:%u" : "%s:%u", host,
                  static_cast<unsigned>(port));
    auto cu = std::shared_ptr<ContextUser>(new (std::nothrow) ContextUser());
    auto record = std::unique_ptr<ConnectRecord>(new (std::nothrow) ConnectRecord());
    auto session = std::unique_ptr<SessionRecord>(new (std::nothrow) SessionRecord());
    if (!cu || !record || !session) {
        lwsl_user("malloc failed\n");
        errno = EINVAL;
        return -1;
    }
    record->instance = instance;
    record->host = host;
    record->port = port;
    const std::string proxy = proxyFor(instance, host);
    record->proxy = proxy;
    const ConnectLimit limit {instance, std::chrono::steady_clock::now()};

    // Through a proxy the layer opens the tunnel itself and the library speaks over a local relay of it.
    std::string address = host;
    if (!proxy.empty()) {
        CredentialRequest request {instance, proxy.c_str(), callback, handler};
        const int tunnel = ws_proxy_open_tunnel_stoppable(proxy.c_str(), host, port, connect_proxy_auth, &request,
                                                          PROXY_TIMEOUT_SECONDS, &connectLimitReached,
                                                          const_cast<ConnectLimit*>(&limit));
        if (tunnel < 0) {
            lwsl_user("connect failed\n");
            const int failed = errno;
            char unreached[512];
            const bool stopped = failed == EINTR && limit.stopped();
            if (!stopped && ws_proxy_take_failure(unreached, sizeof(unreached)) > 0) {
                // The proxy could not be reached or refused the tunnel: the line names it and the cause, not the server.
                std::lock_guard<std::mutex> g(verify_failure_lock);
                connect_failure = unreached;
                errno = failed != EINTR ? failed : ETIMEDOUT;
                return -1;
            }
            errno = failed != EINTR ? EINVAL : limit.stopped() ? EINTR : ETIMEDOUT;
            return -1;
        }
        char path[108];
        const int dupped = dup(tunnel);
        if (dupped < 0 || ws_proxy_start_relay(tunnel, path, sizeof(path), PROXY_TIMEOUT_SECONDS) != 0) {
            if (dupped >= 0) {
                close(dupped);
            }
            lwsl_user("connect failed\n");
            errno = EINVAL;
            return -1;
        }
        // A duplicate of the tunnel stays with the context, as the TCP socket under the connection.
        cu->tunnel = dupped;
        address = std::string("+") + path;
    }

    lws_context_creation_info info;
    std::memset(&info, 0, sizeof(info));
    info.port = CONTEXT_PORT_NO_LISTEN;
    info.protocols = wsapi_protocols;
    info.fd_limit_per_thread = 3;
    info.pt_serv_buf_size = WS_WRITE_CHUNK;
    // The layer chooses proxies itself; the library must not reach for the environment's.
    info.http_proxy_address = "";
    if (instance->use_tls) {
        info.ssl_options_set = instance->ssl_options;
        info.ssl_client_options_set = instance->ssl_options;
        info.client_ssl_cipher_list = instance->has_cipher_list ? instance->cipher_list.c_str() : nullptr;
        info.tls1_3_plus_cipher_list = instance->has_tls13_list ? instance->tls13_list.c_str() : nullptr;
        info.client_tls_1_3_plus_cipher_list = info.tls1_3_plus_cipher_list;
        info.ssl_ca_filepath = instance->has_ca_file ? instance->ca_file.c_str() : nullptr;
        info.client_ssl_ca_filepath = info.ssl_ca_filepath;
    }
    int flags = 0;
    if (instance->use_tls) {
        flags = LCCSCF_USE_SSL;
        flags |= instance->allow_self_signed ? LCCSCF_ALLOW_SELFSIGNED : 0;
        flags |= instance->skip_host_check ? LCCSCF_SKIP_SERVER_CERT_HOSTNAME_CHECK : 0;
        flags |= instance->allow_expired ? LCCSCF_ALLOW_EXPIRED : 0;
        flags |= instance->allow_insecure ? LCCSCF_ALLOW_INSECURE : 0;
    }
    record->ssl_flags = flags;
    cu->client = true;
    cu->instance = instance;
    cu->connect = std::move(record);
    setPvo(cu.get(), info);
    info.user = cu.get();
    {
        std::unique_ptr<TlsCreation> tls(instance->use_tls ? new TlsCreation() : nullptr);
        std::lock_guard<std::mutex> g(ws_g_context_init_lock);
        if (instance->use_tls) {
            info.options |= sslGlobalInitOption(false);
        }
        cu->context = lws_create_context(&info);
    }
    if (cu->context == nullptr) {
        std::printf("lws init failed\n");
        if (cu->tunnel >= 0) {
            close(cu->tunnel);
        }
        errno = EINVAL;
        return -1;
    }
    {
        std::lock_guard<std::mutex> g(ws_g_data_init_lock);
        ++instance->contexts;
    }
    session->callback = callback;
    session->handler = handler;
    session->sock = -1;
    cu->session = std::move(session);

    lws_client_connect_info ci;
    std::memset(&ci, 0, sizeof(ci));
    ci.context = cu->context;
    ci.address = address.c_str();
    ci.port = port;
    ci.ssl_connection = flags;
    ci.path = "/";
    ci.host = hostHeader;
    ci.origin = hostHeader;
    ci.userdata = cu->session.get();
    lwsl_user("connecting to %s:%d/%s\n", host, static_cast<int>(port), "/");
    if (instance->use_tls) {
        enterHandshake(cu.get());
    }
    lws* const connecting = lws_client_connect_via_info(&ci);
    bool started = connecting != nullptr;
    if (started) {
        // The library made its socket in the call; its service thread does not run yet.
        cu->tcp_fd = static_cast<int>(lws_get_socket_fd(connecting));
    }
    if (started && startService(cu) != 0) {
        lwsl_user("Failed to start service thread\n");
        started = false;
    } else if (!started) {
        lwsl_user("connect failed\n");
    }
    if (!started) {
        leaveHandshake(cu.get());
        {
            std::lock_guard<std::mutex> g(cu->life);
            lws_context_destroy(cu->context);
            cu->context = nullptr;
        }
        if (cu->tunnel >= 0) {
            close(cu->tunnel);
        }
        instanceContextEnded(instance);
        errno = EINVAL;
        return -1;
    }
    for (;;) {
        const int32_t id = accepted_dequeue(instance, 10000);
        if (id >= 0) {
            Entry* e = entryOf(id);
            std::lock_guard<std::mutex> g(e->lock);
            e->cu = cu;
            return id;
        }
        if (id == CONNECT_FAILED || instance->nonblocking) {
            if (id == CONNECT_FAILED) {
                lwsl_user("connect failed\n");
            }
            cu->stop = 1;
            wake(cu);
            if (id == CONNECT_FAILED) {
                // A caller ending at once then leaves nothing half torn down behind.
                waitServiceEnded(cu.get(), std::chrono::steady_clock::now() +
                                               std::chrono::seconds(PROXY_TIMEOUT_SECONDS));
            }
            errno = id == CONNECT_FAILED ? cu->connect_errno : EAGAIN;
            return -1;
        }
        if (limit.stopped()) {
            return abandonConnect(instance, cu, EINTR);
        }
        if (limit.expired()) {
            return abandonConnect(instance, cu, ETIMEDOUT);
        }
    }
}

const char* ws_client_proxy_for(struct ws_instance* instance, const char* host, char* buffer, size_t size) {
    if (instance == nullptr || host == nullptr || instance->marker != 1 || buffer == nullptr || size == 0) {
        errno = EINVAL;
        return nullptr;
    }
    const std::string proxy = proxyFor(instance, host);
    if (proxy.empty()) {
        return nullptr;
    }
    std::snprintf(buffer, size, "%s", proxy.c_str());
    return buffer;
}

int ws_client_set_connect_bound(struct ws_instance* instance, int64_t timeout_ms, int (*stopped)(void*),
                                void* argument) {
    if (instance == nullptr || instance->marker != 1 || timeout_ms < 0) {
        errno = EINVAL;
        return -1;
    }
    instance->connect_timeout_ms = timeout_ms;
    instance->connect_stopped = stopped;
    instance->connect_stopped_argument = argument;
    return 0;
}

int ws_send(int sock, const void* bytes, int32_t length, int flags) {
    Entry* e = entryOf(sock);
    if (e == nullptr || length < 0 || (bytes == nullptr && length > 0)) {
        errno = EINVAL;
        return -1;
    }
    if (static_cast<uint64_t>(length) >= WS_RING_SIZE) {
        errno = EMSGSIZE;
        return -1;
    }
    const auto start = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> g(e->lock);
    for (;;) {
        if (e->fd == -1 || e->closed || e->shut_locally || !e->send) {
            errno = EPIPE;
            return -1;
        }
        if (e->send->room() >= static_cast<uint64_t>(length)) {
            e->send->write(static_cast<const uint8_t*>(bytes), static_cast<uint64_t>(length));
            std::shared_ptr<ContextUser> cu = e->cu;
            g.unlock();
            wake(cu);
            return length;
        }
        if ((flags & MSG_DONTWAIT) != 0 || e->nonblocking) {
            errno = EAGAIN;
            return -1;
        }
        auto slice = std::chrono::microseconds(100000);
        if (e->send_timeout > 0) {
            const auto left = std::chrono::microseconds(e->send_timeout) - (std::chrono::steady_clock::now() - start);
            if (left <= std::chrono::microseconds(0)) {
                errno = EAGAIN;
                return -1;
            }
            slice = std::min(slice, std::chrono::duration_cast<std::chrono::microseconds>(left));
        }
        e->cv.wait_for(g, slice);
    }
}

int ws_recv(int sock, void* buffer, int32_t length, int flags) {
    Entry* e = entryOf(sock);
    if (e == nullptr || length < 0 || (buffer == nullptr && length > 0)) {
        errno = EINVAL;
        return -1;
    }
    if (length == 0) {
        return 0;
    }
    const auto start = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> g(e->lock);
    for (;;) {
        if (!e->recv || e->shut_locally) {
            return 0;
        }
        const int64_t n = e->recv->read(static_cast<uint8_t*>(buffer), static_cast<uint64_t>(length));
        if (n > 0) {
            std::shared_ptr<ContextUser> cu = e->holding ? e->cu : nullptr;
            g.unlock();
            wake(cu);
            return static_cast<int>(n);
        }
        if (e->closed || e->fd == -1) {
            return 0;
        }
        if ((flags & MSG_DONTWAIT) != 0 || e->nonblocking) {
            errno = EAGAIN;
            return -1;
        }
        auto slice = std::chrono::microseconds(100000);
        if (e->recv_timeout > 0) {
            const auto left = std::chrono::microseconds(e->recv_timeout) - (std::chrono::steady_clock::now() - start);
            if (left <= std::chrono::microseconds(0)) {
                errno = EAGAIN;
                return -1;
            }
            slice = std::min(slice, std::chrono::duration_cast<std::chrono::microseconds>(left));
        }
        e->cv.wait_for(g, slice);
    }
}

int ws_close(int sock) {
    Entry* e = entryOf(sock);
    if (e == nullptr) {
        return 0;
    }
    std::shared_ptr<ContextUser> cu;
    {
        std::lock_guard<std::mutex> g(e->lock);
        if (e->ref_count <= 0) {
            return 0;
        }
        if (--e->ref_count > 0) {
            return 0;
        }
        cu = e->cu;
        if (e->closed) {
            // Closed by the peer before: the rings and the context go now.
            e->send.reset();
            e->recv.reset();
            e->cu.reset();
            if (cu && cu->client) {
                cu->stop = 1;
            }
        } else {
            e->close_requested = 1;
        }
    }
    releaseClientInstance(cu.get());
    wake(cu);
    return 0;
}

int ws_shutdown(int sock) {
    Entry* e = entryOf(sock);
    if (e == nullptr) {
        errno = EBADF;
        return -1;
    }
    // The service thread sees the shut socket, closes the connection and wakes every waiter.
    std::shared_ptr<ContextUser> cu;
    {
        std::lock_guard<std::mutex> g(e->lock);
        if (e->closed || e->fd < 0) {
            return 0;
        }
        if (::shutdown(e->fd, SHUT_RDWR) != 0 && errno != ENOTCONN) {
            return -1;
        }
        cu = e->cu;
    }
    wake(cu);
    return 0;
}

int ws_shutdown_local(int sock) {
    Entry* e = entryOf(sock);
    if (e == nullptr) {
        errno = EBADF;
        return -1;
    }
    std::lock_guard<std::mutex> g(e->lock);
    e->shut_locally = 1;
    e->cv.notify_all();
    return 0;
}

int ws_setsockopt(int sock, int option, const void* value, socklen_t length) {
    if (option != WS_SO_SNDTIMEO && option != WS_SO_RCVTIMEO && option != WS_SO_NONBLOCK) {
        errno = ENOPROTOOPT;
        return -1;
    }
    Entry* e = entryOf(sock);
    if (e == nullptr) {
        errno = EBADF;
        return -1;
    }
    if (value == nullptr) {
        return -1;
    }
    std::lock_guard<std::mutex> g(e->lock);
    if (option == WS_SO_NONBLOCK) {
        if (length != sizeof(int32_t)) {
            return -1;
        }
        int32_t v = 0;
        std::memcpy(&v, value, sizeof(v));
        e->nonblocking = v;
        return 0;
    }
    if (length != sizeof(timeval)) {
        return -1;
    }
    timeval t {};
    std::memcpy(&t, value, sizeof(t));
    const int64_t us = static_cast<int64_t>(t.tv_sec) * 1000000LL + static_cast<int64_t>(t.tv_usec);
    (option == WS_SO_SNDTIMEO ? e->send_timeout : e->recv_timeout) = us;
    return 0;
}

int ws_getsockopt(int sock, int option, void* value, socklen_t* length) {
    if (option != WS_SO_SNDTIMEO && option != WS_SO_RCVTIMEO && option != WS_SO_NONBLOCK) {
        errno = ENOPROTOOPT;
        return -1;
    }
    Entry* e = entryOf(sock);
    if (e == nullptr || value == nullptr || length == nullptr) {
        errno = EINVAL;
        return -1;
    }
    std::lock_guard<std::mutex> g(e->lock);
    if (option == WS_SO_NONBLOCK) {
        const int32_t v = e->nonblocking;
        std::memcpy(value, &v, sizeof(v));
        *length = sizeof(v);
        return 0;
    }
    const int64_t us = option == WS_SO_SNDTIMEO ? e->send_timeout : e->recv_timeout;
    timeval t {};
    t.tv_sec = static_cast<time_t>(us / 1000000LL);
    t.tv_usec = static_cast<suseconds_t>(us % 1000000LL);
    std::memcpy(value, &t, sizeof(t));
    *length = sizeof(t);
    return 0;
}

int ws_get_tcp_sock(int sock) {
    Entry* e = entryOf(sock);
    if (e == nullptr) {
        return -1;
    }
    std::lock_guard<std::mutex> g(e->lock);
    return e->fd;
}

uint16_t ws_get_server_port(int sock) {
    Entry* e = entryOf(sock);
    if (e == nullptr) {
        return 0;
    }
    std::shared_ptr<ContextUser> cu;
    {
        std::lock_guard<std::mutex> g(e->lock);
        cu = e->cu;
    }
    if (!cu || !cu->client || !cu->connect) {
        return 0;
    }
    return cu->connect->port;
}

namespace {
const char* cipherText(int sock, bool name) {
    Entry* e = entryOf(sock);
    if (e == nullptr) {
        return nullptr;
    }
    std::shared_ptr<ContextUser> cu;
    {
        std::lock_guard<std::mutex> g(e->lock);
        cu = e->cu;
    }
    if (!cu) {
        return nullptr;
    }
    std::lock_guard<std::mutex> g(cu->cipher_lock);
    const char* text = name ? cu->cipher_name : cu->cipher_description;
    // The texts are written once, at the handshake, and live as long as the connection's entry.
    return text[0] != '\0' ? text : nullptr;
}
}  // namespace

const char* ws_get_ssl_cipher_name(int sock) { return cipherText(sock, true); }

const char* ws_get_ssl_cipher_description(int sock) { return cipherText(sock, false); }

const char* libwebsockets_version(void) {
    std::snprintf(ws_library_version_str, sizeof(ws_library_version_str), "%s", lws_get_library_version());
    return ws_library_version_str;
}

int ws_create_thread(void* (*start)(void*), void* argument, pthread_t* thread) {
    pthread_t t;
    if (pthread_create(&t, nullptr, start, argument) != 0) {
        return -1;
    }
    pthread_detach(t);
    if (thread != nullptr) {
        *thread = t;
    }
    return 0;
}

int ws_setsockopt_recvtimeout(int fd, int milliseconds) {
    timeval t {};
    t.tv_sec = 0;
    t.tv_usec = static_cast<suseconds_t>(milliseconds) * 1000;
    return setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof(t)) == 0 ? 0 : -1;
}

uint64_t ws_get_usec_time(void) {
    timespec t {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<uint64_t>(t.tv_sec) * 1000000ULL + static_cast<uint64_t>(t.tv_nsec) / 1000ULL;
}

uint64_t ws_get_usec_time_once(void) { return ws_get_usec_time(); }

int ws_proxy_bypass_match(const char* list, const char* host) {
    if (list == nullptr || host == nullptr || list[0] == '\0') {
        return 0;
    }
    return bypassMatches(list, host) ? 1 : 0;
}

void* ws_shm_malloc(size_t size, uint64_t* id) {
    (void)id;
    return std::calloc(1, size);
}

void* ws_shm_attach(uint64_t id, int flags) {
    (void)id;
    (void)flags;
    return nullptr;
}

void* ws_shm_reattach(void* address, uint64_t id, uint64_t attach) {
    (void)id;
    (void)attach;
    return address;
}

int ws_shm_free(void* address, uint64_t attach) {
    (void)attach;
    std::free(address);
    return 0;
}

}  // extern "C"

namespace {

// A listening socket on the first of the instance's resolved addresses; -1 after the message.
int listenOnAddress(const ws_instance* in) {
    const addrinfo* address = in->addresses;
    const int fd = address != nullptr
                       ? socket(address->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, address->ai_protocol)
                       : -1;
    if (fd < 0) {
        lwsl_user("listen failed\n");
        return -1;
    }
    const int on = 1;
    if ((address->ai_family == AF_INET6 && in->ipv6_only &&
         setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof(on)) != 0) ||
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) != 0) {
        lwsl_user("setsockopt failed\n");
        close(fd);
        return -1;
    }
    if (bind(fd, address->ai_addr, address->ai_addrlen) != 0) {
        lwsl_user("bind failed\n");
        close(fd);
        return -1;
    }
    if (listen(fd, SOMAXCONN) != 0) {
        lwsl_user("listen failed\n");
        close(fd);
        return -1;
    }
    return fd;
}

// The serving side is one library context per server instance; making a context per accepted
// connection would renew the library's TLS indexes under handshakes in flight. The context does not
// listen itself: it takes the connections of the instance's own listening socket.
int startServerContext(ws_instance* in) {
    auto cu = std::shared_ptr<ContextUser>(new (std::nothrow) ContextUser());
    if (!cu) {
        lwsl_user("malloc failed\n");
        return -1;
    }
    cu->instance = in;
    cu->listen_fd = listenOnAddress(in);
    if (cu->listen_fd < 0) {
        return -1;
    }
    lws_context_creation_info info;
    std::memset(&info, 0, sizeof(info));
    info.port = CONTEXT_PORT_NO_LISTEN_SERVER;
    info.protocols = wsapi_server_protocols;
    info.vhost_name = "localhost";
    info.pt_serv_buf_size = WS_WRITE_CHUNK;
    info.options = LWS_SERVER_OPTION_HTTP_HEADERS_SECURITY_BEST_PRACTICES_ENFORCE;
    if (in->use_tls) {
        info.ssl_options_set = in->ssl_options;
        info.ssl_cert_filepath = in->cert_file.c_str();
        info.ssl_private_key_filepath = in->key_file.c_str();
        info.ssl_cipher_list = in->has_cipher_list ? in->cipher_list.c_str() : nullptr;
        info.tls1_3_plus_cipher_list = in->has_tls13_list ? in->tls13_list.c_str() : nullptr;
    }
    cu->connect = std::make_unique<ConnectRecord>();
    cu->connect->instance = in;
    setPvo(cu.get(), info);
    info.user = cu.get();
    {
        std::unique_ptr<TlsCreation> tls(in->use_tls ? new TlsCreation() : nullptr);
        std::lock_guard<std::mutex> g(ws_g_context_init_lock);
        if (in->use_tls) {
            info.options |= sslGlobalInitOption(true);
        }
        cu->context = lws_create_context(&info);
    }
    if (cu->context == nullptr) {
        lwsl_user("lws_create_context failed\n");
        close(cu->listen_fd);
        return -1;
    }
    // Before the service thread runs, so the library is entered from this thread alone.
    lws_vhost* host = lws_get_vhost_by_name(cu->context, "localhost");
    lws_sock_file_fd_type listening {};
    listening.filefd = cu->listen_fd;
    if (host == nullptr) {
        close(cu->listen_fd);
    }
    // On failure the library has closed the descriptor.
    if (host == nullptr ||
        lws_adopt_descriptor_vhost(host, LWS_ADOPT_RAW_FILE_DESC, listening, "ws_api_listener", nullptr) == nullptr) {
        lwsl_user("lws_adopt_descriptor_vhost failed\n");
        lws_context_destroy(cu->context);
        return -1;
    }
    if (startService(cu) != 0) {
        lwsl_user("Failed to start listener thread\n");
        lws_context_destroy(cu->context);
        return -1;
    }
    return 0;
}

}  // namespace

extern "C" {

struct ws_instance* ws_server_instance_init(const char* address, int ipv6_only, uint16_t port, int use_tls,
                                            long ssl_options, const char* cipher_list,
                                            const char* tls13_cipher_list, const char* cert_file,
                                            const char* key_file, int non_blocking) {
    ws_instance* in = nullptr;
    {
        std::lock_guard<std::mutex> g(ws_g_data_init_lock);
        if (ws_global_init() != 0) {
            return nullptr;
        }
        const std::string listen = address != nullptr ? address : "::";
        addrinfo hints {};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_protocol = IPPROTO_TCP;
        hints.ai_flags = AI_PASSIVE;
        char service[16];
        std::snprintf(service, sizeof(service), "%d", static_cast<int>(port));
        addrinfo* list = nullptr;
        if (getaddrinfo(listen.c_str(), service, &hints, &list) != 0 || list == nullptr) {
            lwsl_user("getaddrinfo failed: addr = %s, port = %d\n", listen.c_str(), static_cast<int>(port));
            return nullptr;
        }
        for (ws_instance& other : ws_g_data->instances) {
            if (port != 0 && other.marker == port && other.listen_address == listen) {
                lwsl_user("instance already exist: addr = %s, port = %d\n", listen.c_str(), static_cast<int>(port));
                freeaddrinfo(list);
                return &other;
            }
        }
        // A server instance is marked with its port; port 0 could not be told from a free instance.
        in = port != 0 ? takeInstance(port) : nullptr;
        if (in == nullptr) {
            freeaddrinfo(list);
            return nullptr;
        }
        in->listen_address = listen;
        in->nonblocking = non_blocking;
        in->ipv6_only = ipv6_only;
        in->addresses = list;
        in->use_tls = use_tls;
        in->ssl_options = ssl_options;
        in->has_cipher_list = cipher_list != nullptr;
        in->cipher_list = textOr(cipher_list);
        in->has_tls13_list = tls13_cipher_list != nullptr;
        in->tls13_list = textOr(tls13_cipher_list);
        in->cert_file = textOr(cert_file);
        in->key_file = textOr(key_file);
        in->listener_state = 0;
    }
    if (startServerContext(in) != 0) {
        std::lock_guard<std::mutex> g(ws_g_data_init_lock);
        instanceReset(in);
        return nullptr;
    }
    in->listener_state = 1;
    return in;
}

int ws_accept(struct ws_instance* instance, struct sockaddr* address, socklen_t* length) {
    if (instance == nullptr || instance->marker == 0 || instance->marker == 1) {
        errno = EINVAL;
        return -1;
    }
    for (;;) {
        const int32_t id = accepted_dequeue(instance, instance->nonblocking ? 0 : 10000);
        if (id >= 0) {
            Entry* e = entryOf(id);
            std::lock_guard<std::mutex> g(e->lock);
            if (address != nullptr && length != nullptr && e->fd >= 0) {
                getpeername(e->fd, address, length);
            }
            e->accepted = 1;
            return id;
        }
        if (instance->nonblocking) {
            errno = EAGAIN;
            return -1;
        }
        if (instance->listener_state == -1) {
            errno = EINVAL;
            return -1;
        }
    }
}

int ws_fork(void) { return 0; }

int ws_fork_ex(int sock) {
    Entry* e = entryOf(sock);
    if (e == nullptr) {
        errno = EBADF;
        return -1;
    }
    int ref = 0;
    {
        std::lock_guard<std::mutex> g(e->lock);
        e->fork_handover = 0;
        ref = ++e->ref_count;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        lwsl_user("ws_fork: fork failed\n");
        std::lock_guard<std::mutex> g(e->lock);
        --e->ref_count;
        return -1;
    }
    if (pid == 0) {
        // The table is private to each process, so there is no hand-over for the child to wait for.
        return 0;
    }
    lwsl_user("socket_handle_list fork: pid = %d, sock = %d, ref = %d\n", static_cast<int>(getpid()), sock, ref);
    for (int i = 0; i < WS_SOCKET_MAX; ++i) {
        Entry& other = ws_g_data->socket_handle_list[i];
        std::lock_guard<std::mutex> g(other.lock);
        if (other.ref_count > 0) {
            lwsl_user(" -- socket_handle_list fork: pid = %d, i = %d, ref = %d\n", static_cast<int>(getpid()), i,
                      other.ref_count);
        }
    }
    std::lock_guard<std::mutex> g(e->lock);
    e->fork_handover = 1;
    return pid;
}

int ws_inc_sock_ref_count(int sock) {
    Entry* e = entryOf(sock);
    if (e == nullptr) {
        errno = EBADF;
        return -1;
    }
    std::lock_guard<std::mutex> g(e->lock);
    ++e->ref_count;
    return 0;
}

int ws_child_process_init(uint64_t table_id) {
    if (ws_shm_attach(table_id, 0) == nullptr) {
        lwsl_user("ws_shm_attach: failed\n");
        return -1;
    }
    return 0;
}

uint64_t get_ws_id(void) { return ws_g_data_shmid; }

}  // extern "C"

namespace {

size_t takeText(std::string& text, char* buffer, size_t size) {
    std::lock_guard<std::mutex> g(verify_failure_lock);
    const size_t length = text.size();
    if (buffer != nullptr && size > 0) {
        const size_t copied = std::min(length, size - 1);
        std::memcpy(buffer, text.data(), copied);
        buffer[copied] = '\0';
    }
    text.clear();
    return length;
}

}  // namespace

size_t ws_take_server_verify_failure(char* buffer, size_t size) { return takeText(verify_failure, buffer, size); }

size_t ws_take_connect_failure(char* buffer, size_t size) { return takeText(connect_failure, buffer, size); }
