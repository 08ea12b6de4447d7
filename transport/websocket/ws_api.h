#ifndef KIV_TRANSPORT_WEBSOCKET_WS_API_H
#define KIV_TRANSPORT_WEBSOCKET_WS_API_H
/*
 * Socket-like access to WebSocket connections (ws and wss) over libwebsockets. Every connection has
 * its own library context and service thread that move bytes between the wire and two rings; the
 * caller's threads only touch the rings. Functions never throw: they return -1 (or null) and set
 * errno where the socket interface would.
 */

#include <pthread.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/socket.h>

#ifdef __cplusplus
extern "C" {
#endif

#define WS_INSTANCE_MAX 128
#define WS_SOCKET_MAX 1024
#define WS_RING_SIZE 10485760
#define WS_WRITE_CHUNK 131072

#define WS_SO_SNDTIMEO 1001
#define WS_SO_RCVTIMEO 1002
#define WS_SO_NONBLOCK 1003

struct ws_instance;

/* Fills user name and password (256 characters each) for a proxy and realm; negative when none. */
typedef int (*ws_set_id_pw_callback)(char* user, char* password, const char* proxy, const char* realm,
                                     void* handler);

struct ws_instance* ws_client_instance_init(int use_tls, long ssl_options, int allow_self_signed,
                                            int allow_insecure, int skip_host_check, int allow_expired,
                                            const char* cipher_list, const char* tls13_cipher_list,
                                            const char* ca_file, const char* proxy, const char* proxy_bypass,
                                            int direct, int non_blocking);
int ws_connect(struct ws_instance* instance, const char* host, uint16_t port, ws_set_id_pw_callback callback,
               void* handler);
/* The proxy ws_connect goes through to host, copied into buffer (cut to size); null when it goes
   direct. */
const char* ws_client_proxy_for(struct ws_instance* instance, const char* host, char* buffer, size_t size);
/* Bounds the ws_connect calls of a client instance: the TCP connect, a proxy's tunnel, the TLS and
   WebSocket handshakes together take at most timeout_ms (0: no bound), and stopped, when given, is
   asked at least every 10 milliseconds; a nonzero answer ends the connect. A connect ended by the
   bound fails with ETIMEDOUT, one ended by stopped with EINTR; what was seen of the peer is then
   told by ws_take_connect_failure. */
int ws_client_set_connect_bound(struct ws_instance* instance, int64_t timeout_ms, int (*stopped)(void*),
                                void* argument);

struct ws_instance* ws_server_instance_init(const char* address, int ipv6_only, uint16_t port, int use_tls,
                                            long ssl_options, const char* cipher_list,
                                            const char* tls13_cipher_list, const char* cert_file,
                                            const char* key_file, int non_blocking);
int ws_accept(struct ws_instance* instance, struct sockaddr* address, socklen_t* length);

int ws_send(int sock, const void* bytes, int32_t length, int flags);
int ws_recv(int sock, void* buffer, int32_t length, int flags);
int ws_close(int sock);
/* Ends a connection's traffic at once, as a TCP shutdown does: sends and receives waiting on it and
   later ones fail or see the end of the stream; ws_close still releases it. */
int ws_shutdown(int sock);
/* Ends this side's use of a connection that closes normally next: receives waiting on it and later
   ones see the end of the stream at once, and sends fail, while the connection itself stays up so
   that ws_close can still send what was written and close it with a close frame. */
int ws_shutdown_local(int sock);
int ws_setsockopt(int sock, int option, const void* value, socklen_t length);
int ws_getsockopt(int sock, int option, void* value, socklen_t* length);
int ws_get_tcp_sock(int sock);
/* The port a client connection asked for at ws_connect, which a proxy's tunnel does not show on
   the TCP socket; 0 for a served connection or an unknown socket. */
uint16_t ws_get_server_port(int sock);
const char* ws_get_ssl_cipher_name(int sock);
const char* ws_get_ssl_cipher_description(int sock);
/* Takes the TLS library's reason for the last server certificate a client connection refused,
   copied into buffer (NUL-terminated, cut to size); its length, 0 when none was refused since the
   last call. */
size_t ws_take_server_verify_failure(char* buffer, size_t size);
/* Takes what the peer of the last client connection that failed above its socket turned out to be
   ("the peer is not a TLS server", "the peer is not a Kivp server"), or what it did not do in time,
   as ws_take_server_verify_failure does; such a connect ends with EPROTO (ETIMEDOUT when the peer
   answered nothing in time), one that failed on its socket with the socket's error. */
size_t ws_take_connect_failure(char* buffer, size_t size);
const char* libwebsockets_version(void);

int ws_create_thread(void* (*start)(void*), void* argument, pthread_t* thread);
int ws_setsockopt_recvtimeout(int fd, int milliseconds);
uint64_t ws_get_usec_time(void);
uint64_t ws_get_usec_time_once(void);

/* Fork support; the connection table lives in private memory, so a child cannot re-attach it. */
int ws_fork(void);
int ws_fork_ex(int sock);
int ws_inc_sock_ref_count(int sock);
int ws_child_process_init(uint64_t table_id);
uint64_t get_ws_id(void);

/* Memory seam: storage meant for several processes; here it is private to the process. */
void* ws_shm_malloc(size_t size, uint64_t* id);
void* ws_shm_attach(uint64_t id, int flags);
void* ws_shm_reattach(void* address, uint64_t id, uint64_t attach);
int ws_shm_free(void* address, uint64_t attach);

/* Whether a host goes direct under a proxy bypass list ("*" or host suffixes split at spaces and commas). */
int ws_proxy_bypass_match(const char* list, const char* host);

#ifdef __cplusplus
}
#endif

#endif
