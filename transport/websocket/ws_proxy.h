#ifndef KIV_TRANSPORT_WEBSOCKET_WS_PROXY_H
#define KIV_TRANSPORT_WEBSOCKET_WS_PROXY_H
/*
 * The HTTP proxy tunnel under a WebSocket connection: a CONNECT exchange over a TCP socket, answered
 * once with Basic or Digest credentials when the proxy asks for them with 407.
 */

#include <stddef.h>
#include <stdint.h>

#include "transport/websocket/ws_digest.h"

#ifdef __cplusplus
extern "C" {
#endif

#define WS_PROXY_SCHEME_NONE 0
#define WS_PROXY_SCHEME_BASIC 1
#define WS_PROXY_SCHEME_DIGEST 2

/* What a proxy's answer to CONNECT says: its status and, for 407, the challenge. */
typedef struct ws_proxy_answer {
    unsigned status;
    int scheme;
    char realm[256];
    QENPOSIX_auth_digest_challenge challenge;
} ws_proxy_answer;

/* Reads the head of a proxy's answer (status line and headers; need not be terminated).
 * 0 when it could be read (see status and scheme), -1 when the tunnel fails on it. */
int ws_proxy_read_answer(const char* head, size_t length, ws_proxy_answer* answer);
void ws_proxy_answer_release(ws_proxy_answer* answer);

/* Asks for the user name and password (256 characters each) for a realm; negative when none. */
typedef int (*ws_proxy_credentials_fn)(void* argument, const char* realm, char* user, char* password);

/* Opens a tunnel to host:port through the proxy "[http://][user:password@]host:port" and returns the
 * connected descriptor, or -1 (with errno EINVAL). Credentials are asked for at most once. */
int ws_proxy_open_tunnel(const char* proxy, const char* host, uint16_t port, ws_proxy_credentials_fn credentials,
                         void* argument, int timeout_seconds);
/* The same, asking stopped (when given) at least every 10 milliseconds while it waits for the proxy;
 * a nonzero answer ends it with -1 and errno EINTR. */
int ws_proxy_open_tunnel_stoppable(const char* proxy, const char* host, uint16_t port,
                                   ws_proxy_credentials_fn credentials, void* argument, int timeout_seconds,
                                   int (*stopped)(void*), void* stopped_argument);

/* Takes why the calling thread's last tunnel could not be opened when the proxy was out of reach
 * or malformed ("cannot reach the proxy 127.0.0.1 port 1: Connection refused"), refused the tunnel
 * ("the proxy 127.0.0.1 port 3128 refused the tunnel (403 Forbidden)") or asked for credentials
 * nobody gave, copied into buffer (cut to size); its length, 0 when none. */
size_t ws_proxy_take_failure(char* buffer, size_t size);
/* 1 when text is a proxy a tunnel can be opened through ("[http://][user:password@]host:port" with a
 * port of 1 to 65535), else 0. */
int ws_proxy_is_well_formed(const char* text);

/* Makes a Unix-domain socket in a fresh private directory for the library to connect to, and a thread that
 * accepts one connection on it and relays bytes between it and the tunnel. path gets the socket's path
 * (at most 107 characters). 0, or -1 when nothing was started (the tunnel is then closed). */
int ws_proxy_start_relay(int tunnel, char* path, size_t path_length, int accept_timeout_seconds);

#ifdef __cplusplus
}
#endif

#endif
