#include "transport/websocket/ws_proxy.h"

#include <errno.h>
#include <fcntl.h>
#include <libwebsockets.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <poll.h>
#include <pthread.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace {

constexpr size_t HEAD_MAX = 8192;
constexpr size_t CREDENTIALS_MAX = 96;
constexpr size_t AUTH_LINE_MAX = 511;

// A string that held a secret is wiped before it goes.
struct SecretText {
    std::string text;
    ~SecretText() { clear(); }
    void clear() {
        if (!text.empty()) {
            OPENSSL_cleanse(text.data(), text.size());
        }
        text.clear();
    }
};

struct Descriptor {
    int fd = -1;
    ~Descriptor() { reset(); }
    void reset(int next = -1) {
        if (fd >= 0) {
            close(fd);
        }
        fd = next;
    }
    int release() {
        const int r = fd;
        fd = -1;
        return r;
    }
};

const char* lineEnd(const char* from, const char* end) {
    const char* p = from;
    while (p < end && *p != '\r' && *p != '\n' && *p != '\0') {
        ++p;
    }
    return p;
}

const char* find(const char* from, const char* end, const char* what) {
    const size_t n = std::strlen(what);
    for (const char* p = from; p + n <= end; ++p) {
        if (std::memcmp(p, what, n) == 0) {
            return p;
        }
    }
    return nullptr;
}

// The realm of a Basic challenge; a challenge without one reads as an empty realm.
void basicRealm(const char* value, const char* end, char* realm, size_t size) {
    realm[0] = '\0';
    const char* p = find(value, end, "realm=");
    if (p == nullptr) {
        return;
    }
    p += 6;
    const char* stop = nullptr;
    if (p < end && *p == '"') {
        ++p;
        stop = p;
        while (stop < end && *stop != '"') {
            ++stop;
        }
    } else {
        stop = p;
        while (stop < end && *stop != ',' && *stop != ' ') {
            ++stop;
        }
    }
    size_t n = static_cast<size_t>(stop - p);
    if (n >= size) {
        n = size - 1;
    }
    std::memcpy(realm, p, n);
    realm[n] = '\0';
}

int parseDigest(const char* value, size_t length, ws_proxy_answer* answer) {
    QENPOSIX_auth_digest_challenge* c = &answer->challenge;
    QENPOSIX_auth_digest_challenge_destruct(c);
    if (QENPOSIX_auth_digest_challenge_construct(c) != 0) {
        lwsl_err("QENPOSIX_auth_digest_challenge_construct failed\n");
        return -1;
    }
    if (QENPOSIX_auth_digest_parse_challenge(value, length, c, nullptr) < 0) {
        lwsl_err("QENPOSIX_auth_digest_parse_challenge failed\n");
        return -1;
    }
    if (QENPOSIX_auth_digest_challenge_malloc(c) != 0) {
        lwsl_err("QENPOSIX_auth_digest_challenge_malloc failed\n");
        return -1;
    }
    if (QENPOSIX_auth_digest_parse_challenge(value, length, c, nullptr) != 0) {
        lwsl_err("QENPOSIX_auth_digest_parse_challenge failed\n");
        return -1;
    }
    if (c->qop.text != nullptr && c->qop.length > 0) {
        if (std::strcmp(c->qop.text, "auth-int") == 0) {
            lwsl_err("Unsupported qop type\n");
            return -1;
        }
        // Only auth is answered; the field was allocated for the longer text it held.
        std::memset(c->qop.text, 0, c->qop.length + 1);
        if (c->qop.length < 4) {
            std::free(c->qop.text);
            c->qop.text = static_cast<char*>(std::calloc(5, 1));
            if (c->qop.text == nullptr) {
                c->qop.length = 0;
                return -1;
            }
        }
        std::memcpy(c->qop.text, "auth", 4);
        c->qop.length = 4;
    }
    const char* realm = c->realm.text != nullptr ? c->realm.text : "";
    std::snprintf(answer->realm, sizeof(answer->realm), "%s", realm);
    lwsl_user("%.*s\n", static_cast<int>(length), value);
    return 0;
}

// What a wait for the proxy listens to.
struct Stop {
    int (*stopped)(void*) = nullptr;
    void* argument = nullptr;
    bool asked() const { return stopped != nullptr && stopped(argument) != 0; }
};
constexpr int STOP_SLICE_MILLISECONDS = 10;

// Waits for the events on fd for at most the seconds given, in slices that look at the stop:
// 1 when ready, 0 when the time passed, -1 when stopped (errno EINTR).
int waitReady(int fd, short events, int timeoutSeconds, const Stop& stop) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    for (;;) {
        if (stop.asked()) {
            errno = EINTR;
            return -1;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return 0;
        }
        pollfd p {fd, events, 0};
        const int r = poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), STOP_SLICE_MILLISECONDS)));
        if (r > 0) {
            return 1;
        }
        if (r < 0 && errno != EINTR) {
            return 0;
        }
    }
}

// A connect that waits for its completion in slices, so that a stop ends it.
bool connectWaiting(int fd, const sockaddr* address, socklen_t length, int timeoutSeconds, const Stop& stop) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
        return false;
    }
    bool connected = connect(fd, address, length) == 0;
    if (!connected && (errno == EINPROGRESS || errno == EINTR)) {
        const int ready = waitReady(fd, POLLOUT, timeoutSeconds, stop);
        int error = 0;
        socklen_t size = sizeof(error);
        if (ready == 1) {
            connected = getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
            // The connect's own cause, for the line that names the proxy.
            if (!connected && error != 0) {
                errno = error;
            }
        } else if (ready == 0) {
            errno = ETIMEDOUT;
        }
    }
    const int saved = errno;
    connected = fcntl(fd, F_SETFL, flags) == 0 && connected;
    errno = saved;
    return connected;
}

// Why the last tunnel of this thread could not be opened, naming the proxy; empty when it was.
thread_local std::string tunnelFailure;

// The proxy as the failure lines name it: its host, and its port.
std::string proxyNamed(const char* host, const char* port) {
    return std::string("the proxy ") + host + " port " + port;
}

int connectTo(const char* host, const char* port, int timeoutSeconds, const Stop& stop) {
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* list = nullptr;
    const int resolved = getaddrinfo(host, port, &hints, &list);
    if (resolved != 0 || list == nullptr) {
        lwsl_err("getaddrinfo failed: %s\n", host);
        tunnelFailure = "cannot resolve " + proxyNamed(host, port) + ": " +
                        (resolved == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(resolved));
        errno = EHOSTUNREACH;
        return -1;
    }
    int result = -1;
    for (addrinfo* a = list; a != nullptr && result < 0; a = a->ai_next) {
        Descriptor d;
        d.fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (d.fd < 0) {
            continue;
        }
        timeval t {};
        t.tv_sec = timeoutSeconds;
        setsockopt(d.fd, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof(t));
        setsockopt(d.fd, SOL_SOCKET, SO_SNDTIMEO, &t, sizeof(t));
        if (connectWaiting(d.fd, a->ai_addr, a->ai_addrlen, timeoutSeconds, stop)) {
            result = d.release();
        } else if (stop.asked()) {
            break;
        } else {
            tunnelFailure = "cannot reach " + proxyNamed(host, port) + ": " + std::strerror(errno);
        }
    }
    const int saved = errno;
    freeaddrinfo(list);
    errno = saved;
    return result;
}

bool sendAll(int fd, const char* bytes, size_t length) {
    size_t sent = 0;
    while (sent < length) {
        const ssize_t r = send(fd, bytes + sent, length - sent, MSG_NOSIGNAL);
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r <= 0) {
            return false;
        }
        sent += static_cast<size_t>(r);
    }
    return true;
}

enum class HeadRead { READ, CLOSED, NOT_HTTP, SILENT };

// Reads the answer's head byte by byte, so that nothing of the tunnel behind it is taken.
HeadRead readHead(int fd, std::string& head, int timeoutSeconds, const Stop& stop) {
    head.clear();
    char c = 0;
    while (head.size() < HEAD_MAX) {
        if (waitReady(fd, POLLIN, timeoutSeconds, stop) != 1) {
            return HeadRead::SILENT;
        }
        const ssize_t r = recv(fd, &c, 1, 0);
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r <= 0) {
            // Bytes that end without an empty line were no HTTP head either.
            return head.empty() ? HeadRead::CLOSED : HeadRead::NOT_HTTP;
        }
        head.push_back(c);
        const size_t n = head.size();
        if (n >= 4 && head.compare(n - 4, 4, "\r\n\r\n") == 0) {
            return HeadRead::READ;
        }
        if (n >= 2 && head.compare(n - 2, 2, "\n\n") == 0) {
            return HeadRead::READ;
        }
    }
    return HeadRead::NOT_HTTP;
}

// The status line's code and reason ("403 Forbidden"), printable characters only.
std::string statusOf(const std::string& head) {
    constexpr size_t REASON_MAX = 80;
    const size_t start = head.size() > 9 ? 9 : head.size();
    std::string status;
    for (size_t i = start; i < head.size() && head[i] != '\r' && head[i] != '\n' && status.size() < REASON_MAX; ++i) {
        const unsigned char c = static_cast<unsigned char>(head[i]);
        if (c >= 0x20 && c < 0x7f) {
            status.push_back(static_cast<char>(c));
        }
    }
    while (!status.empty() && status.back() == ' ') {
        status.pop_back();
    }
    return status;
}

struct Proxy {
    std::string host;
    std::string port;
    SecretText credentials;  // "user:password" given with the proxy text
};

// quiet for a check of a value given before the library's log is set up, which writes to standard error.
int parseProxy(const char* text, Proxy& proxy, bool quiet = false) {
    std::string spec = text;
    if (spec.compare(0, 7, "http://") == 0) {
        spec.erase(0, 7);
    }
    const size_t at = spec.rfind('@');
    if (at != std::string::npos) {
        proxy.credentials.text = spec.substr(0, at);
        OPENSSL_cleanse(spec.data(), at);
        spec.erase(0, at + 1);
        if (proxy.credentials.text.size() >= CREDENTIALS_MAX) {
            if (!quiet) lwsl_err("proxy auth too long\n");
            return -1;
        }
    }
    while (!spec.empty() && spec.back() == '/') {
        spec.pop_back();
    }
    size_t colon = std::string::npos;
    if (!spec.empty() && spec[0] == '[') {
        const size_t close = spec.find(']');
        if (close == std::string::npos) {
            if (!quiet) lwsl_err("%s: malformed proxy '%s'\n", __func__, spec.c_str());
            return -1;
        }
        proxy.host = spec.substr(1, close - 1);
        colon = spec[close + 1] == ':' ? close + 1 : std::string::npos;
    } else {
        colon = spec.rfind(':');
        proxy.host = spec.substr(0, colon);
    }
    if (colon == std::string::npos || colon + 1 >= spec.size()) {
        if (!quiet) lwsl_err("http_proxy needs to be ads:port\n");
        return -1;
    }
    proxy.port = spec.substr(colon + 1);
    return 0;
}

std::string base64(const std::string& text) {
    std::string out(4 * ((text.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

// The Proxy-authorization line of a Digest answer; empty when it cannot be built.
std::string digestLine(const ws_proxy_answer& answer, const std::string& user, const std::string& password,
                       const std::string& uri, uint32_t& nonceCount) {
    const QENPOSIX_auth_digest_challenge& c = answer.challenge;
    char nc[9] = "";
    char cnonce[17] = "";
    ++nonceCount;
    std::snprintf(nc, sizeof(nc), "%08x", nonceCount);
    uint32_t random[2] = {0, 0};
    if (RAND_bytes(reinterpret_cast<unsigned char*>(random), sizeof(random)) != 1) {
        return std::string();
    }
    std::snprintf(cnonce, sizeof(cnonce), "%08x%08x", random[0], random[1]);
    lwsl_user("uri: %s\n", uri.c_str());
    lwsl_user("nc = %s\n", nc);
    lwsl_user("cnonce = %s\n", cnonce);
    const bool qop = c.qop.text != nullptr;
    size_t length = 0;
    int r = QENPOSIX_auth_digest_make_response(user.c_str(), password.c_str(), c.realm.text, "CONNECT", uri.c_str(),
                                               c.qop.text, qop ? nc : nullptr, qop ? cnonce : nullptr, c.nonce.text,
                                               c.opaque.text, c.algorithm.text, nullptr, &length);
    lwsl_user("QENPOSIX_auth_digest_make_response: result = %d, response_len = %zu\n", r, length);
    if (r != 1 || length > AUTH_LINE_MAX) {
        return std::string();
    }
    std::string response(length + 1, '\0');
    size_t size = response.size();
    r = QENPOSIX_auth_digest_make_response(user.c_str(), password.c_str(), c.realm.text, "CONNECT", uri.c_str(),
                                           c.qop.text, qop ? nc : nullptr, qop ? cnonce : nullptr, c.nonce.text,
                                           c.opaque.text, c.algorithm.text, response.data(), &size);
    lwsl_user("QENPOSIX_auth_digest_make_response: result = %d\n", r);
    if (r != 0) {
        return std::string();
    }
    response.resize(size);
    // The user name and the challenge's values are quoted as they stand: a line end among them
    // would put lines of its own into the request.
    if (response.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) {
        lwsl_err("proxy digest credentials hold a line end\n");
        return std::string();
    }
    std::string line = "Proxy-authorization: digest " + response + "\r\n";
    if (line.size() > AUTH_LINE_MAX) {
        return std::string();
    }
    return line;
}

struct Relay {
    int listener;
    int tunnel;
    int timeout;
    std::string path;
    std::string directory;
};

void pump(int a, int b) {
    bool aOpen = true;
    bool bOpen = true;
    char buffer[65536];
    while (aOpen || bOpen) {
        pollfd fds[2] = {{a, static_cast<short>(aOpen ? POLLIN : 0), 0}, {b, static_cast<short>(bOpen ? POLLIN : 0), 0}};
        const int r = poll(fds, 2, -1);
        if (r < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        for (int i = 0; i < 2; ++i) {
            const bool open = i == 0 ? aOpen : bOpen;
            if (!open || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
                continue;
            }
            const int from = i == 0 ? a : b;
            const int to = i == 0 ? b : a;
            const ssize_t n = recv(from, buffer, sizeof(buffer), 0);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            bool ended = n <= 0;
            if (!ended && !sendAll(to, buffer, static_cast<size_t>(n))) {
                ended = true;
            }
            if (n == 0) {
                // One direction ended: pass the end on and keep relaying the other one.
                shutdown(to, SHUT_WR);
                (i == 0 ? aOpen : bOpen) = false;
            } else if (ended) {
                aOpen = bOpen = false;
            }
        }
    }
}

void* relayThread(void* argument) {
    Relay* relay = static_cast<Relay*>(argument);
    pollfd p = {relay->listener, POLLIN, 0};
    int accepted = -1;
    if (poll(&p, 1, relay->timeout * 1000) == 1) {
        accepted = accept4(relay->listener, nullptr, nullptr, SOCK_CLOEXEC);
    }
    close(relay->listener);
    unlink(relay->path.c_str());
    rmdir(relay->directory.c_str());
    if (accepted >= 0) {
        pump(accepted, relay->tunnel);
        close(accepted);
    }
    close(relay->tunnel);
    delete relay;
    return nullptr;
}

}  // namespace

extern "C" {

int ws_proxy_read_answer(const char* head, size_t length, ws_proxy_answer* answer) {
    if (head == nullptr || answer == nullptr) {
        return -1;
    }
    answer->status = 0;
    answer->scheme = WS_PROXY_SCHEME_NONE;
    answer->realm[0] = '\0';
    const char* end = head + length;
    if (length < 13 || std::strncmp(head, "HTTP/1.", 7) != 0 || (head[7] != '0' && head[7] != '1') ||
        head[8] != ' ') {
        lwsl_err("http_proxy fail\n");
        return -1;
    }
    unsigned status = 0;
    for (int i = 9; i < 12; ++i) {
        if (head[i] < '0' || head[i] > '9') {
            lwsl_err("http_proxy fail\n");
            return -1;
        }
        status = status * 10 + static_cast<unsigned>(head[i] - '0');
    }
    answer->status = status;
    if (status != 407) {
        return 0;
    }
    const char* header = find(head, end, "Proxy-Authenticate:");
    if (header == nullptr) {
        return 0;
    }
    const char* value = header + 19;
    while (value < end && (*value == ' ' || *value == '\t')) {
        ++value;
    }
    const char* stop = lineEnd(value, end);
    const size_t n = static_cast<size_t>(stop - value);
    if (n >= 5 && strncasecmp(value, "basic", 5) == 0) {
        lwsl_user("Proxy-Authenticate: Basic\n");
        basicRealm(value + 5, stop, answer->realm, sizeof(answer->realm));
        answer->scheme = WS_PROXY_SCHEME_BASIC;
        return 0;
    }
    if (n >= 6 && strncasecmp(value, "digest", 6) == 0) {
        lwsl_user("Proxy-Authenticate: Digest\n");
        const char* params = value + 6;
        if (parseDigest(params, static_cast<size_t>(stop - params), answer) != 0) {
            lwsl_err("http_proxy fail\n");
            return -1;
        }
        answer->scheme = WS_PROXY_SCHEME_DIGEST;
        return 0;
    }
    lwsl_warn("Unknown proxy authenticate: %.*s\n", static_cast<int>(n), value);
    lwsl_err("http_proxy fail\n");
    return -1;
}

void ws_proxy_answer_release(ws_proxy_answer* answer) {
    if (answer != nullptr) {
        QENPOSIX_auth_digest_challenge_destruct(&answer->challenge);
    }
}

int ws_proxy_open_tunnel(const char* proxyText, const char* host, uint16_t port, ws_proxy_credentials_fn credentials,
                         void* argument, int timeout_seconds) {
    return ws_proxy_open_tunnel_stoppable(proxyText, host, port, credentials, argument, timeout_seconds, nullptr,
                                          nullptr);
}

int ws_proxy_open_tunnel_stoppable(const char* proxyText, const char* host, uint16_t port,
                                   ws_proxy_credentials_fn credentials, void* argument, int timeout_seconds,
                                   int (*stopped)(void*), void* stopped_argument) {
    const Stop stop {stopped, stopped_argument};
    tunnelFailure.clear();
    Proxy proxy;
    if (proxyText == nullptr || host == nullptr || parseProxy(proxyText, proxy) != 0) {
        tunnelFailure = "the proxy is not written [http://][USER:PASSWORD@]HOST:PORT";
        errno = EINVAL;
        return -1;
    }
    const bool ipv6 = std::strchr(host, ':') != nullptr;
    const std::string target = (ipv6 ? "[" + std::string(host) + "]" : std::string(host)) + ":" + std::to_string(port);
    SecretText basic;
    SecretText user;
    SecretText password;
    // Credentials given with the proxy text serve a Digest challenge too, and are never asked again.
    const bool given = !proxy.credentials.text.empty();
    if (given) {
        lwsl_user("lws_set_proxy: basic\n");
        basic.text = base64(proxy.credentials.text);
        lwsl_info(" Proxy auth in use\n");
        const size_t colon = proxy.credentials.text.find(':');
        user.text.assign(proxy.credentials.text, 0, colon);
        if (colon != std::string::npos) {
            password.text.assign(proxy.credentials.text, colon + 1);
        }
    }
    ws_proxy_answer answer {};
    QENPOSIX_auth_digest_challenge_construct(&answer.challenge);
    uint32_t nonceCount = 0;
    bool asked = false;
    bool sentDigest = false;
    int result = -1;
    for (;;) {
        Descriptor fd;
        fd.fd = connectTo(proxy.host.c_str(), proxy.port.c_str(), timeout_seconds, stop);
        if (fd.fd < 0) {
            lwsl_err("http_proxy fail\n");
            // The proxy itself is out of reach: its cause stands, not a failed tunnel's.
            const int unreached = errno;
            ws_proxy_answer_release(&answer);
            errno = stop.asked() ? EINTR : unreached;
            return -1;
        }
        SecretText request;
        request.text = "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\nUser-agent: lws\r\n";
        lwsl_info("%s: going via proxy\n", __func__);
        bool sentCredentials = false;
        if (answer.scheme == WS_PROXY_SCHEME_DIGEST) {
            const std::string line = digestLine(answer, user.text, password.text, target, nonceCount);
            if (line.empty()) {
                lwsl_err("http_proxy fail\n");
                break;
            }
            request.text += line;
            sentCredentials = true;
            sentDigest = true;
        } else if (!basic.text.empty()) {
            request.text += "Proxy-authorization: basic " + basic.text + "\r\n";
            sentCredentials = true;
        }
        request.text += "\r\n";
        std::string head;
        if (!sendAll(fd.fd, request.text.data(), request.text.size())) {
            lwsl_err("http_proxy fail\n");
            tunnelFailure = proxyNamed(proxy.host.c_str(), proxy.port.c_str()) + " closed the connection";
            break;
        }
        const HeadRead read = readHead(fd.fd, head, timeout_seconds, stop);
        if (read != HeadRead::READ || ws_proxy_read_answer(head.data(), head.size(), &answer) != 0) {
            lwsl_err("http_proxy fail\n");
            // Said for a wait the connect's bound ended too; the caller leaves it out after a stop.
            tunnelFailure = proxyNamed(proxy.host.c_str(), proxy.port.c_str()) +
                            (read == HeadRead::CLOSED ? " closed the connection" : " sent no HTTP answer");
            break;
        }
        if (answer.status == 200) {
            result = fd.release();
            break;
        }
        // Credentials the proxy has refused are refused: they are not asked for instead. Only a Digest
        // challenge met with the given credentials sent as Basic is answered once more, with a digest.
        const bool digestStillUntried = given && answer.scheme == WS_PROXY_SCHEME_DIGEST && !sentDigest;
        if (answer.status == 407 && digestStillUntried) {
            basic.clear();
            continue;
        }
        if (answer.status != 407 || answer.scheme == WS_PROXY_SCHEME_NONE || asked || sentCredentials) {
            lwsl_err("http_proxy -> %u\n", answer.status);
            tunnelFailure = proxyNamed(proxy.host.c_str(), proxy.port.c_str()) + " refused the tunnel (" +
                            statusOf(head) + ")";
            break;
        }
        // The proxy refused the tunnel: credentials are asked for once per connect.
        asked = true;
        char u[256] = "";
        char p[256] = "";
        const int got = credentials != nullptr ? credentials(argument, answer.realm, u, p) : -1;
        u[255] = p[255] = '\0';
        user.text = u;
        password.text = p;
        OPENSSL_cleanse(u, sizeof(u));
        OPENSSL_cleanse(p, sizeof(p));
        if (got < 0) {
            lwsl_err("set_id_pw_callback failed\n");
            // The name and password are asked on a terminal only.
            tunnelFailure = isatty(STDIN_FILENO) == 0
                                ? "the proxy asks for a user name and password; no terminal to ask them: give them in "
                                  "--ws-proxy"
                                : "the proxy asks for a user name and password, and none were given";
            break;
        }
        if (user.text.size() + 1 + password.text.size() >= CREDENTIALS_MAX) {
            lwsl_err("proxy auth too long\n");
            break;
        }
        if (answer.scheme == WS_PROXY_SCHEME_DIGEST && answer.challenge.nonce.text != nullptr) {
            lwsl_user("lws_set_proxy: digest\n");
            lwsl_user("id = %s\n", user.text.c_str());
            basic.clear();
        } else {
            lwsl_user("lws_set_proxy: basic\n");
            SecretText joined;
            joined.text = user.text + ":" + password.text;
            basic.text = base64(joined.text);
            answer.scheme = WS_PROXY_SCHEME_BASIC;
        }
        lwsl_info(" Proxy auth in use\n");
    }
    ws_proxy_answer_release(&answer);
    if (result < 0) {
        errno = stop.asked() ? EINTR : EINVAL;
    }
    return result;
}

size_t ws_proxy_take_failure(char* buffer, size_t size) {
    const size_t length = tunnelFailure.size();
    if (buffer != nullptr && size > 0) {
        std::snprintf(buffer, size, "%s", tunnelFailure.c_str());
    }
    tunnelFailure.clear();
    return length;
}

int ws_proxy_is_well_formed(const char* text) {
    Proxy proxy;
    if (text == nullptr || parseProxy(text, proxy, true) != 0 || proxy.host.empty() || proxy.port.empty() ||
        proxy.port.size() > 5 || proxy.port.find_first_not_of("0123456789") != std::string::npos) {
        return 0;
    }
    const long port = std::strtol(proxy.port.c_str(), nullptr, 10);
    return port >= 1 && port <= 65535 ? 1 : 0;
}

int ws_proxy_start_relay(int tunnel, char* path, size_t path_length, int accept_timeout_seconds) {
    char directory[] = "/tmp/kivws.XXXXXX";
    if (mkdtemp(directory) == nullptr) {
        close(tunnel);
        return -1;
    }
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const int n = std::snprintf(address.sun_path, sizeof(address.sun_path), "%s/s", directory);
    Descriptor listener;
    listener.fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (n <= 0 || static_cast<size_t>(n) >= path_length || listener.fd < 0 ||
        bind(listener.fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(listener.fd, 1) != 0) {
        unlink(address.sun_path);
        rmdir(directory);
        close(tunnel);
        return -1;
    }
    std::snprintf(path, path_length, "%s", address.sun_path);
    Relay* relay = new (std::nothrow) Relay {listener.fd, tunnel, accept_timeout_seconds, address.sun_path, directory};
    pthread_t thread;
    if (relay == nullptr || pthread_create(&thread, nullptr, relayThread, relay) != 0) {
        delete relay;
        unlink(address.sun_path);
        rmdir(directory);
        close(tunnel);
        return -1;
    }
    listener.release();
    pthread_detach(thread);
    return 0;
}

}  // extern "C"
