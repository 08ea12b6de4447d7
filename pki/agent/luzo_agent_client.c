#include "pki/agent/luzo_agent_client.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <openssl/crypto.h>

#define PREFIX_LENGTH 4u

/* An agent that never answers, or a socket planted in SSH_AUTH_SOCK that never accepts, must not
 * hold up the login: past this the query fails as for an agent that is not there. */
static _Atomic int queryTimeoutMs = LUZO_AGENT_TIMEOUT_MS_DEFAULT;

void Luzo_agent_set_timeout_ms(int milliseconds)
{
    queryTimeoutMs = milliseconds > 0 ? milliseconds : LUZO_AGENT_TIMEOUT_MS_DEFAULT;
}

static int64_t now_ms(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

/* Milliseconds left before the deadline, 0 once it has passed. */
static int remaining_ms(int64_t deadline)
{
    int64_t left = deadline - now_ms();
    return left > 0 ? (int)left : 0;
}

bool agent_exists(void)
{
    const char* path = getenv("SSH_AUTH_SOCK");
    return path != NULL && path[0] != '\0';
}

ptty_strbuf* strbuf_new_for_agent_query(void)
{
    ptty_strbuf* buffer = calloc(1, sizeof(*buffer));
    if (buffer == NULL) {
        return NULL;
    }
    buffer->size = 256;
    buffer->s = calloc(1, buffer->size);
    if (buffer->s == NULL) {
        free(buffer);
        return NULL;
    }
    buffer->len = PREFIX_LENGTH;
    return buffer;
}

void strbuf_free(ptty_strbuf* buffer)
{
    if (buffer == NULL) {
        return;
    }
    if (buffer->s != NULL) {
        OPENSSL_cleanse(buffer->s, buffer->size);
        free(buffer->s);
    }
    free(buffer);
}

/* Grows by copying, so that the old bytes can be wiped rather than left behind by realloc. */
static unsigned char* reserve(ptty_strbuf* buffer, size_t more)
{
    if (buffer == NULL || buffer->failed) {
        return NULL;
    }
    if (more > buffer->size - buffer->len) {
        if (more > ((size_t)-1) / 2 - buffer->len) {
            buffer->failed = 1;
            return NULL;
        }
        size_t size = buffer->size;
        while (size - buffer->len < more) {
            size *= 2;
        }
        unsigned char* grown = calloc(1, size);
        if (grown == NULL) {
            buffer->failed = 1;
            return NULL;
        }
        memcpy(grown, buffer->s, buffer->len);
        OPENSSL_cleanse(buffer->s, buffer->size);
        free(buffer->s);
        buffer->s = grown;
        buffer->size = size;
    }
    unsigned char* at = buffer->s + buffer->len;
    buffer->len += more;
    return at;
}

static void put32(unsigned char* at, uint32_t value)
{
    at[0] = (unsigned char)(value >> 24);
    at[1] = (unsigned char)(value >> 16);
    at[2] = (unsigned char)(value >> 8);
    at[3] = (unsigned char)value;
}

void BinarySink_put_byte(ptty_strbuf* buffer, unsigned char value)
{
    unsigned char* at = reserve(buffer, 1);
    if (at != NULL) {
        at[0] = value;
    }
}

void BinarySink_put_uint32(ptty_strbuf* buffer, uint32_t value)
{
    unsigned char* at = reserve(buffer, 4);
    if (at != NULL) {
        put32(at, value);
    }
}

void BinarySink_put_string(ptty_strbuf* buffer, const void* data, size_t length)
{
    if (buffer != NULL && length > UINT32_MAX) {
        buffer->failed = 1;
        return;
    }
    if (data == NULL && length != 0) {
        if (buffer != NULL) {
            buffer->failed = 1;
        }
        return;
    }
    unsigned char* at = reserve(buffer, 4 + length);
    if (at != NULL) {
        put32(at, (uint32_t)length);
        if (length != 0) {
            memcpy(at + 4, data, length);
        }
    }
}

/* Waits until the socket is ready for the events, or the cancel descriptor (when not -1)
 * becomes readable, or the deadline passes (ETIMEDOUT). 0 when ready, -1 otherwise. */
static int await(int socket, short events, int cancel, int64_t deadline)
{
    struct pollfd fds[2];
    fds[0].fd = socket;
    fds[0].events = events;
    fds[0].revents = 0;
    fds[1].fd = cancel;
    fds[1].events = POLLIN;
    fds[1].revents = 0;
    for (;;) {
        int left = remaining_ms(deadline);
        if (left == 0) {
            errno = ETIMEDOUT;
            return -1;
        }
        int n = poll(fds, cancel >= 0 ? 2 : 1, left);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        if (cancel >= 0 && fds[1].revents != 0) {
            errno = ECANCELED;
            return -1;
        }
        if (fds[0].revents & (events | POLLHUP | POLLERR | POLLNVAL)) {
            return 0;
        }
    }
}

static int send_all(int socket, const unsigned char* data, size_t length, int cancel, int64_t deadline)
{
    int flags = 0;
#ifdef MSG_NOSIGNAL
    flags = MSG_NOSIGNAL;
#endif
    while (length > 0) {
        ssize_t n = send(socket, data, length, flags);
        if (n > 0) {
            data += n;
            length -= (size_t)n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (await(socket, POLLOUT, cancel, deadline) != 0) {
                return -1;
            }
        } else {
            return -1;
        }
    }
    return 0;
}

static int receive_all(int socket, unsigned char* data, size_t length, int cancel, int64_t deadline)
{
    while (length > 0) {
        ssize_t n = recv(socket, data, length, 0);
        if (n > 0) {
            data += n;
            length -= (size_t)n;
        } else if (n == 0) {
            errno = ECONNRESET;
            return -1;
        } else if (errno == EINTR) {
            continue;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (await(socket, POLLIN, cancel, deadline) != 0) {
                return -1;
            }
        } else {
            return -1;
        }
    }
    return 0;
}

/* Connects without blocking: a listener whose backlog is full is tried again until the deadline. */
static int connect_by_deadline(int s, const struct sockaddr_un* address, int cancel, int64_t deadline)
{
    for (;;) {
        if (connect(s, (const struct sockaddr*)address, sizeof(*address)) == 0) {
            return 0;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EINPROGRESS) {
            int error = 0;
            socklen_t length = sizeof(error);
            if (await(s, POLLOUT, cancel, deadline) != 0 ||
                getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
                return -1;
            }
            errno = error;
            return error == 0 ? 0 : -1;
        }
        if (errno != EAGAIN) {
            return -1;
        }
        int left = remaining_ms(deadline);
        if (left == 0) {
            errno = ETIMEDOUT;
            return -1;
        }
        struct pollfd fd = {cancel, POLLIN, 0};
        if (poll(&fd, cancel >= 0 ? 1 : 0, left < 10 ? left : 10) > 0) {
            errno = ECANCELED;
            return -1;
        }
    }
}

static int open_agent_socket(int cancel, int64_t deadline)
{
    const char* path = getenv("SSH_AUTH_SOCK");
    if (path == NULL || path[0] == '\0') {
        errno = ENOENT;
        return -1;
    }
    size_t length = strlen(path);
    struct sockaddr_un address;
    if (length > LUZO_AGENT_SOCKET_PATH_MAX || length >= sizeof(address.sun_path)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    memcpy(address.sun_path, path, length);

    int s = socket(AF_UNIX, SOCK_STREAM, 0);
    if (s < 0) {
        return -1;
    }
    (void)fcntl(s, F_SETFD, FD_CLOEXEC);
#ifdef SO_NOSIGPIPE
    int one = 1;
    (void)setsockopt(s, SOL_SOCKET, SO_NOSIGPIPE, &one, sizeof(one));
#endif
    int flags = fcntl(s, F_GETFL);
    if (flags < 0 || fcntl(s, F_SETFL, flags | O_NONBLOCK) != 0 ||
        connect_by_deadline(s, &address, cancel, deadline) != 0) {
        int saved = errno;
        close(s);
        errno = saved;
        return -1;
    }
    return s;
}

/* One request and its reply over a fresh connection; the request's length prefix is in place.
 * The cancel descriptor, when not -1, ends the waits as soon as it becomes readable. */
static int exchange(const unsigned char* request, size_t requestLength, int cancel, unsigned char** reply,
                    size_t* replyLength)
{
    *reply = NULL;
    *replyLength = 0;
    const int64_t deadline = now_ms() + queryTimeoutMs;
    int s = open_agent_socket(cancel, deadline);
    if (s < 0) {
        return -1;
    }
    unsigned char prefix[PREFIX_LENGTH];
    if (send_all(s, request, requestLength, cancel, deadline) != 0 ||
        receive_all(s, prefix, PREFIX_LENGTH, cancel, deadline) != 0) {
        close(s);
        return -1;
    }
    uint32_t length = ((uint32_t)prefix[0] << 24) | ((uint32_t)prefix[1] << 16) | ((uint32_t)prefix[2] << 8) |
                      prefix[3];
    if (length > LUZO_AGENT_REPLY_MAX) {
        close(s);
        errno = EMSGSIZE;
        return -1;
    }
    unsigned char* bytes = malloc(PREFIX_LENGTH + (size_t)length);
    if (bytes == NULL) {
        close(s);
        errno = ENOMEM;
        return -1;
    }
    memcpy(bytes, prefix, PREFIX_LENGTH);
    if (receive_all(s, bytes + PREFIX_LENGTH, length, cancel, deadline) != 0) {
        int saved = errno;
        free(bytes);
        close(s);
        errno = saved;
        return -1;
    }
    close(s);
    *reply = bytes;
    *replyLength = PREFIX_LENGTH + (size_t)length;
    return 0;
}

struct agent_pending_query {
    struct agent_pending_query* next;
    pthread_t thread;
    int cancelRead;
    int cancelWrite;
    int done;
    unsigned char* request;
    size_t requestLength;
    agent_query_callback callback;
    void* context;
};

static pthread_mutex_t registryMutex = PTHREAD_MUTEX_INITIALIZER;
static int registryStarted = 0;
static struct agent_pending_query* registryQueries = NULL;

static void free_query(struct agent_pending_query* query)
{
    close(query->cancelRead);
    close(query->cancelWrite);
    OPENSSL_cleanse(query->request, query->requestLength);
    free(query->request);
    free(query);
}

static void* run_query(void* argument)
{
    struct agent_pending_query* query = argument;
    unsigned char* reply = NULL;
    size_t replyLength = 0;
    if (exchange(query->request, query->requestLength, query->cancelRead, &reply, &replyLength) != 0) {
        reply = NULL;
        replyLength = 0;
    }
    query->callback(query->context, reply, replyLength);
    pthread_mutex_lock(&registryMutex);
    query->done = 1;
    pthread_mutex_unlock(&registryMutex);
    return NULL;
}

/* Unlinks the finished queries; the caller joins and frees them outside the lock. */
static struct agent_pending_query* take_finished_locked(void)
{
    struct agent_pending_query* finished = NULL;
    struct agent_pending_query** link = &registryQueries;
    while (*link != NULL) {
        struct agent_pending_query* query = *link;
        if (query->done) {
            *link = query->next;
            query->next = finished;
            finished = query;
        } else {
            link = &query->next;
        }
    }
    return finished;
}

static void join_and_free(struct agent_pending_query* list)
{
    while (list != NULL) {
        struct agent_pending_query* next = list->next;
        pthread_join(list->thread, NULL);
        free_query(list);
        list = next;
    }
}

static agent_pending_query* query_async(const unsigned char* request, size_t requestLength,
                                        agent_query_callback callback, void* context)
{
    struct agent_pending_query* query = calloc(1, sizeof(*query));
    if (query == NULL) {
        return NULL;
    }
    query->request = malloc(requestLength);
    int pipes[2];
    if (query->request == NULL || pipe(pipes) != 0) {
        free(query->request);
        free(query);
        return NULL;
    }
    memcpy(query->request, request, requestLength);
    query->requestLength = requestLength;
    query->cancelRead = pipes[0];
    query->cancelWrite = pipes[1];
    (void)fcntl(pipes[0], F_SETFD, FD_CLOEXEC);
    (void)fcntl(pipes[1], F_SETFD, FD_CLOEXEC);
    query->callback = callback;
    query->context = context;

    pthread_mutex_lock(&registryMutex);
    if (!registryStarted) {
        pthread_mutex_unlock(&registryMutex);
        free_query(query);
        errno = ENXIO;
        return NULL;
    }
    struct agent_pending_query* finished = take_finished_locked();
    if (pthread_create(&query->thread, NULL, run_query, query) != 0) {
        pthread_mutex_unlock(&registryMutex);
        join_and_free(finished);
        free_query(query);
        errno = EAGAIN;
        return NULL;
    }
    query->next = registryQueries;
    registryQueries = query;
    pthread_mutex_unlock(&registryMutex);
    join_and_free(finished);
    return query;
}

agent_pending_query* agent_query(ptty_strbuf* request, void** reply, size_t* replyLength,
                                 agent_query_callback callback, void* callbackContext)
{
    if (reply != NULL) {
        *reply = NULL;
    }
    if (replyLength != NULL) {
        *replyLength = 0;
    }
    if (request == NULL || request->failed || request->len < PREFIX_LENGTH ||
        request->len - PREFIX_LENGTH > UINT32_MAX) {
        errno = EINVAL;
        return NULL;
    }
    put32(request->s, (uint32_t)(request->len - PREFIX_LENGTH));
    if (callback != NULL) {
        return query_async(request->s, request->len, callback, callbackContext);
    }
    if (reply == NULL || replyLength == NULL) {
        errno = EINVAL;
        return NULL;
    }
    unsigned char* bytes = NULL;
    size_t length = 0;
    if (exchange(request->s, request->len, -1, &bytes, &length) == 0) {
        *reply = bytes;
        *replyLength = length;
    }
    return NULL;
}

int Luzo_agent_fd_registry_startup(void)
{
    pthread_mutex_lock(&registryMutex);
    registryStarted = 1;
    pthread_mutex_unlock(&registryMutex);
    return 0;
}

void Luzo_agent_fd_registry_cleanup(void)
{
    pthread_mutex_lock(&registryMutex);
    registryStarted = 0;
    struct agent_pending_query* list = registryQueries;
    registryQueries = NULL;
    pthread_mutex_unlock(&registryMutex);

    for (struct agent_pending_query* query = list; query != NULL; query = query->next) {
        const unsigned char byte = 1;
        ssize_t n;
        do {
            n = write(query->cancelWrite, &byte, 1);
        } while (n < 0 && errno == EINTR);
    }
    join_and_free(list);
}
