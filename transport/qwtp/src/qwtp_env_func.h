#ifndef KIV_TRANSPORT_QWTP_SRC_QWTP_ENV_FUNC_H
#define KIV_TRANSPORT_QWTP_SRC_QWTP_ENV_FUNC_H

#include <pthread.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Process-wide settings of the library. */
struct qwtp_settings {
    int verbose;
    int single_process;
    /* Test knobs: debug_val1 makes every (100 - value)/100-th reported loss a congestion event; -1 off. */
    int debug_val1;
    int debug_val2;
};

extern struct qwtp_settings qwtp_g_settings;

/*
 * Every library message: "%s[L%d] " (source path and line) then the text. It goes to the
 * installed hook when there is one, else to syslog.
 */
void qwtp_log_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

typedef void (*qwtp_log_hook)(const char* line, void* context);
/* Routes every message to hook (null restores syslog); used by the library's own tests. */
void qwtp_set_log_hook(qwtp_log_hook hook, void* context);

#define QWTP_LOG(fmt, ...) qwtp_log_printf("%s[L%d] " fmt, __FILE__, __LINE__, ##__VA_ARGS__)
#define QWTP_VLOG(fmt, ...)                  \
    do {                                     \
        if (qwtp_g_settings.verbose) {       \
            QWTP_LOG(fmt, ##__VA_ARGS__);    \
        }                                    \
    } while (0)

/*
 * Bytes added by grown data buffers, with their limit (0: none). One per instance and one
 * for the process (qwtp_g_buf_account).
 */
struct qwtp_buf_account {
    pthread_mutex_t mutex;
    uint64_t bytes;
    uint64_t limit;
};

extern struct qwtp_buf_account qwtp_g_buf_account;

/* 0, or -1 after logging which call failed. */
int qwtp_buf_account_init(struct qwtp_buf_account* account, uint64_t limit);
void qwtp_buf_account_destroy(struct qwtp_buf_account* account);

/* Takes an instance's accounting mutex by trying, with 10 ms pauses, as growth and shrink do. */
void qwtp_buf_account_lock_polling(struct qwtp_buf_account* account);

/* A zeroed heap block, or null. */
void* qwtp_shm_malloc(uint64_t size);
void qwtp_shm_free(void* address);

/* A process-shared mutex, or a private one while the single-process flag is set; 0 or -1. */
int qwtp_pthread_mutex_init_shared(pthread_mutex_t* mutex);

#ifdef __cplusplus
}
#endif

#endif
