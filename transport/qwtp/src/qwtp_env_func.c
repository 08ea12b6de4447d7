#include "transport/qwtp/src/qwtp_env_func.h"

#include "transport/qwtp/qwtp.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <syslog.h>
#include <time.h>

struct qwtp_settings qwtp_g_settings = {0, 0, -1, -1};

struct qwtp_buf_account qwtp_g_buf_account = {PTHREAD_MUTEX_INITIALIZER, 0, 0};

static qwtp_log_hook g_log_hook;
static void* g_log_hook_context;

void qwtp_global_set_verbose(void) { qwtp_g_settings.verbose = 1; }

void qwtp_set_log_hook(qwtp_log_hook hook, void* context)
{
    g_log_hook = hook;
    g_log_hook_context = context;
}

void qwtp_log_printf(const char* format, ...)
{
    char line[2048];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    if (g_log_hook != NULL) {
        g_log_hook(line, g_log_hook_context);
        return;
    }
    syslog(LOG_NOTICE, "%s", line);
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
    pthread_mutexattr_destroy(&attr);
    return result;
}
