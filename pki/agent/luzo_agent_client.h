#pragma once

/* Client of the SSH agent protocol over the Unix socket named by SSH_AUTH_SOCK. Nothing here
 * throws: failures are a null result, a null reply or -1, with errno set where it says so.
 *
 * A request is built in a ptty_strbuf, which keeps its first 4 bytes free for the request's
 * length prefix; agent_query fills them in. A reply is handed out with its own 4-byte length
 * prefix still in front, in a buffer the caller releases with free(). */

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Longest socket path accepted, so that the same paths work where sun_path is smallest. */
#define LUZO_AGENT_SOCKET_PATH_MAX 103
/* A reply whose length prefix announces more is refused before anything is allocated. */
#define LUZO_AGENT_REPLY_MAX (256u * 1024u)

/* How long one query (connect, request and reply) may take before it fails as if no agent were there. */
#define LUZO_AGENT_TIMEOUT_MS_DEFAULT 10000

typedef struct ptty_strbuf {
    unsigned char* s; /* the bytes, length prefix first */
    size_t len;       /* bytes in use, the 4 prefix bytes included */
    size_t size;      /* bytes allocated */
    int failed;       /* an append could not allocate: the request is incomplete and never sent */
} ptty_strbuf;

typedef struct agent_pending_query agent_pending_query;

/* Called once for an asynchronous query, on the query's own thread: the reply (owned by the
 * callee, released with free()) and its length, or null and 0 when the query failed. */
typedef void (*agent_query_callback)(void* context, void* reply, size_t replyLength);

/* Whether SSH_AUTH_SOCK is set and not empty. */
bool agent_exists(void);

/* A new empty request with room for its length prefix; null when memory is exhausted. */
ptty_strbuf* strbuf_new_for_agent_query(void);
/* Wipes and frees a request; null is ignored. */
void strbuf_free(ptty_strbuf* buffer);

void BinarySink_put_byte(ptty_strbuf* buffer, unsigned char value);
void BinarySink_put_uint32(ptty_strbuf* buffer, uint32_t value);
/* A big-endian 32-bit length, then the bytes. */
void BinarySink_put_string(ptty_strbuf* buffer, const void* data, size_t length);

/* Without a callback: sends the request, waits for the whole reply and returns null with
 * *reply and *replyLength set; on any failure (no variable, path too long, connect, write or
 * read failure, a reply longer than LUZO_AGENT_REPLY_MAX, no whole reply within the query's
 * time-out) *reply is null and *replyLength 0.
 *
 * With a callback: the same exchange runs on a thread of its own over a copy of the request,
 * and the registered query is returned at once (the registry's: it joins and frees it, the caller
 * never does); the callback is called exactly once. The request stays the caller's. When the
 * descriptor registry is not started no query is made: null is returned, *reply is null,
 * *replyLength 0 and the callback is never called. */
agent_pending_query* agent_query(ptty_strbuf* request, void** reply, size_t* replyLength,
                                 agent_query_callback callback, void* callbackContext);

/* Sets the bound of each later query in milliseconds; 0 or less restores the default. */
void Luzo_agent_set_timeout_ms(int milliseconds);

/* The registry of pending asynchronous queries. Startup is idempotent and returns 0. Cleanup
 * shuts down every pending query's connection, which then reports failure to its callback, joins
 * their threads and frees them; queries made afterwards are refused until the next startup. */
int Luzo_agent_fd_registry_startup(void);
void Luzo_agent_fd_registry_cleanup(void);

#ifdef __cplusplus
}
#endif
