/*
 * Routes log lines to a single sink and supplies the byte accounts, zeroed blocks and mutexes used
 * by other code. A message is formatted once, then goes to the hook if one is installed, else to
 * the log file, else to syslog. Mutex creation reads the single-process flag, so the flag needs
 * its value before the first mutex is set up.
 */
#include "transport/qwtp/src/qwtp_env_func.h"

#include "transport/qwtp/qwtp.h"

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <syslog.h>
#include <time.h>

struct qwtp_settings qwtp_g_settings = {0, 0, -1, -1};

struct qwtp_buf_account qwtp_g_buf_account = {PTHREAD_MUTEX_INITIALIZER, 0, 0};

static qwtp_log_hook g_log_hook;
static void* g_log_hook_context;
static FILE* g_log_file;
/* Guards g_log_file, so a switch to a new file cannot close the stream while another thread writes
   to it. */
static pthread_mutex_t g_log_lock = PTHREAD_MUTEX_INITIALIZER;

void qwtp_global_set_verbose(void) { qwtp_g_settings.verbose = 1; }

void qwtp_set_log_hook(qwtp_log_hook hook, void* context)
{
    g_log_hook = hook;
    g_log_hook_context = context;
}

void qwtp_log_printf(const char* format, ...)
{
    /* Longer messages are cut to 2047 characters, which also drops their closing newline. */
    char line[2048];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    /* The hook runs without g_log_lock, so calls from several threads can overlap. */
    if (g_log_hook != NULL) {
        g_log_hook(line, g_log_hook_context);
        return;
    }
    pthread_mutex_lock(&g_log_lock);
    if (g_log_file != NULL) {
        struct timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        struct tm local;
        localtime_r(&now.tv_sec, &local);
        /* Nanoseconds are cut to microseconds: 1234567 ns prints as .001234. */
        fprintf(g_log_file, "%d/%02d/%02d %02d:%02d:%02d.%06ld %s", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, now.tv_nsec / 1000, line);
        fflush(g_log_file);
    } else {
        syslog(LOG_NOTICE, "%s", line);
    }
    pthread_mutex_unlock(&g_log_lock);
}

int qwtp_global_set_logging_file(const char* path)
{
    if (path == NULL) {
        errno = EINVAL;
        return -1;
    }
    if (strlen(path) >= 512) {
        errno = ENAMETOOLONG;
        return -1;
    }
    /* Opened before the old file is closed, so a failed open leaves the current log in use and
       fopen's errno for the caller. */
    FILE* file = fopen(path, "a");
    if (file == NULL) {
        return -1;
    }
    pthread_mutex_lock(&g_log_lock);
    if (g_log_file != NULL) {
        fclose(g_log_file);
    }
    g_log_file = file;
    pthread_mutex_unlock(&g_log_lock);
    return 0;
}

int qwtp_buf_account_init(struct qwtp_buf_account* account, uint64_t limit)
{
    account->bytes = 0;
    account->limit = limit;
    return qwtp_pthread_mutex_init_shared(&account->mutex);
}

void qwtp_buf_account_destroy(struct qwtp_buf_account* account)
{
    if (pthread_mutex_destroy(&account->mutex) != 0) {
        QWTP_LOG("lock delete error\n");
    }
}

void qwtp_buf_account_lock_polling(struct qwtp_buf_account* account)
{
    while (pthread_mutex_trylock(&account->mutex) != 0) {
        struct timespec pause = {0, 10 * 1000 * 1000};
        nanosleep(&pause, NULL);
    }
}

void* qwtp_shm_malloc(uint64_t size)
{
    /* Where size_t has 32 bits, the cast below would turn a request for 2^32 + 16 bytes into one
       for 16. */
    if (size == 0 || size > (uint64_t)SIZE_MAX) {
        return NULL;
    }
    return calloc(1, (size_t)size);
}

void qwtp_shm_free(void* address) { free(address); }

int qwtp_pthread_mutex_init_shared(pthread_mutex_t* mutex)
{
    if (qwtp_g_settings.single_process) {
        if (pthread_mutex_init(mutex, NULL) != 0) {
            QWTP_LOG("pthread_mutex_init failed\n");
            return -1;
        }
        return 0;
    }
    pthread_mutexattr_t attr;
    if (pthread_mutexattr_init(&attr) != 0) {
        QWTP_LOG("pthread_mutexattr_init failed\n");
        return -1;
    }
    int result = 0;
    if (pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED) != 0) {
        QWTP_LOG("pthread_mutexattr_setpshared failed\n");
        result = -1;
    } else if (pthread_mutex_init(mutex, &attr) != 0) {
        QWTP_LOG("pthread_mutex_init failed\n");
        result = -1;
    }
    /* An initialised mutex no longer depends on its attributes, so they can go on success as well
       as on failure. */
    pthread_mutexattr_destroy(&attr);
    return result;
}
