#ifndef LUZO_FOUNDATION_LOG_LUZO_LOG_H
#define LUZO_FOUNDATION_LOG_LUZO_LOG_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define LUZO_LOG_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define LUZO_LOG_PRINTF(fmt, args)
#endif

/* Levels; 0 as a threshold admits everything, like 1. */
enum {
    LUZO_LOG_LEVEL_NONE = 0,
    LUZO_LOG_LEVEL_TRACE = 1,
    LUZO_LOG_LEVEL_DEBUG = 2,
    LUZO_LOG_LEVEL_INFO = 3,
    LUZO_LOG_LEVEL_WARN = 4,
    LUZO_LOG_LEVEL_ERR = 5,
    LUZO_LOG_LEVEL_CRIT = 6,
    LUZO_LOG_LEVEL_ALERT = 7,
    LUZO_LOG_LEVEL_EMERG = 8
};

/* Longest message a front end passes on; longer texts are cut. */
#define LUZO_LOG_MESSAGE_MAX 2048

/* A back end: component, reserved, line, message, message-only flag. */
typedef void (*LUZOLogFunction)(const char* component, intptr_t reserved, int32_t line, const char* message,
                                uint8_t messageOnly);

/* Nine entry points: generic (no level), then TRACE to EMERG. */
typedef struct LUZOLogging {
    LUZOLogFunction generic;
    LUZOLogFunction trace;
    LUZOLogFunction debug;
    LUZOLogFunction info;
    LUZOLogFunction warn;
    LUZOLogFunction err;
    LUZOLogFunction crit;
    LUZOLogFunction alert;
    LUZOLogFunction emerg;
} LUZOLogging;

enum { LUZO_LOG_ROLLING_NONE = 0, LUZO_LOG_ROLLING_FILE_SIZE = 1, LUZO_LOG_ROLLING_DATE_PATTERN = 2 };

#define LUZO_LOG_DATE_PATTERN_SIZE 40

typedef struct LUZOLogRollingConf {
    int32_t kind;
    int64_t maxFileSize;
    int32_t backups;
    char datePattern[LUZO_LOG_DATE_PATTERN_SIZE];
} LUZOLogRollingConf;

/* Front ends: (component, reserved 0, source line, printf format, ...). */
void _LUZOLog(const char* component, intptr_t reserved, int32_t line, const char* format, ...) LUZO_LOG_PRINTF(4, 5);
void _LUZOLogTrace(const char* component, intptr_t reserved, int32_t line, const char* format, ...)
    LUZO_LOG_PRINTF(4, 5);
void _LUZOLogDebug(const char* component, intptr_t reserved, int32_t line, const char* format, ...)
    LUZO_LOG_PRINTF(4, 5);
void _LUZOLogInfo(const char* component, intptr_t reserved, int32_t line, const char* format, ...)
    LUZO_LOG_PRINTF(4, 5);
void _LUZOLogWarn(const char* component, intptr_t reserved, int32_t line, const char* format, ...)
    LUZO_LOG_PRINTF(4, 5);
void _LUZOLogErr(const char* component, intptr_t reserved, int32_t line, const char* format, ...)
    LUZO_LOG_PRINTF(4, 5);
void _LUZOLogCrit(const char* component, intptr_t reserved, int32_t line, const char* format, ...)
    LUZO_LOG_PRINTF(4, 5);
void _LUZOLogAlert(const char* component, intptr_t reserved, int32_t line, const char* format, ...)
    LUZO_LOG_PRINTF(4, 5);
void _LUZOLogEmerg(const char* component, intptr_t reserved, int32_t line, const char* format, ...)
    LUZO_LOG_PRINTF(4, 5);

/* True when a message of this level would be written now. */
uint8_t LUZOLogWants(uint8_t level);

/* Debug and trace messages are off in a normal run: their arguments (paths copied, states looked
   up) are built only when the message would be written. */
#define _LUZOLogDebug(...) (LUZOLogWants(LUZO_LOG_LEVEL_DEBUG) ? _LUZOLogDebug(__VA_ARGS__) : (void)0)
#define _LUZOLogTrace(...) (LUZOLogWants(LUZO_LOG_LEVEL_TRACE) ? _LUZOLogTrace(__VA_ARGS__) : (void)0)

/* Catch-all handlers: written whatever the threshold, as INFO. */
void _LUZOLogUnexpected(const char* component, intptr_t reserved, int32_t line, const char* format, ...)
    LUZO_LOG_PRINTF(4, 5);

void _LUZOVLog(const char* component, intptr_t reserved, int32_t line, const char* format, ...) LUZO_LOG_PRINTF(4, 5);
void _LUZOVLogTrace(const char* component, intptr_t reserved, int32_t line, const char* format, ...)
    LUZO_LOG_PRINTF(4, 5);
void _LUZOVLogDebug(const char* component, intptr_t reserved, int32_t line, const char* format, ...)
    LUZO_LOG_PRINTF(4, 5);
void _LUZOVLogInfo(const char* component, intptr_t reserved, int32_t line, const char* format, ...)
    LUZO_LOG_PRINTF(4, 5);
void _LUZOVLogWarn(const char* component, intptr_t reserved, int32_t line, const char* format, ...)
    LUZO_LOG_PRINTF(4, 5);
void _LUZOVLogErr(const char* component, intptr_t reserved, int32_t line, const char* format, ...)
    LUZO_LOG_PRINTF(4, 5);
void _LUZOVLogCrit(const char* component, intptr_t reserved, int32_t line, const char* format, ...)
    LUZO_LOG_PRINTF(4, 5);
void _LUZOVLogAlert(const char* component, intptr_t reserved, int32_t line, const char* format, ...)
    LUZO_LOG_PRINTF(4, 5);
void _LUZOVLogEmerg(const char* component, intptr_t reserved, int32_t line, const char* format, ...)
    LUZO_LOG_PRINTF(4, 5);

/* The same for the verbose logger. */
uint8_t LUZOVLogWants(uint8_t level);

#define _LUZOVLogDebug(...) (LUZOVLogWants(LUZO_LOG_LEVEL_DEBUG) ? _LUZOVLogDebug(__VA_ARGS__) : (void)0)
#define _LUZOVLogTrace(...) (LUZOVLogWants(LUZO_LOG_LEVEL_TRACE) ? _LUZOVLogTrace(__VA_ARGS__) : (void)0)

/* "E" family: straight to standard output and syslog, no table, no threshold. */
void _LUZOELog(const char* component, intptr_t reserved, int32_t line, const char* format, ...) LUZO_LOG_PRINTF(4, 5);
void _LUZOELogTrace(const char* component, intptr_t reserved, int32_t line, const char* format, ...)
    LUZO_LOG_PRINTF(4, 5);
void _LUZOELogDebug(const char* component, intptr_t reserved, int32_t line, const char* format, ...)
    LUZO_LOG_PRINTF(4, 5);
void _LUZOELogInfo(const char* component, intptr_t reserved, int32_t line, const char* format, ...)
    LUZO_LOG_PRINTF(4, 5);
void _LUZOELogWarn(const char* component, intptr_t reserved, int32_t line, const char* format, ...)
    LUZO_LOG_PRINTF(4, 5);
void _LUZOELogErr(const char* component, intptr_t reserved, int32_t line, const char* format, ...)
    LUZO_LOG_PRINTF(4, 5);
void _LUZOELogCrit(const char* component, intptr_t reserved, int32_t line, const char* format, ...)
    LUZO_LOG_PRINTF(4, 5);
void _LUZOELogAlert(const char* component, intptr_t reserved, int32_t line, const char* format, ...)
    LUZO_LOG_PRINTF(4, 5);
void _LUZOELogEmerg(const char* component, intptr_t reserved, int32_t line, const char* format, ...)
    LUZO_LOG_PRINTF(4, 5);

/* Back ends, for tables of one's own. */
#define LUZO_LOG_DECLARE_BACKENDS(prefix)                                                                  \
    void prefix(const char* component, intptr_t reserved, int32_t line, const char* message, uint8_t mo);      \
    void prefix##Trace(const char* component, intptr_t reserved, int32_t line, const char* message, uint8_t mo); \
    void prefix##Debug(const char* component, intptr_t reserved, int32_t line, const char* message, uint8_t mo); \
    void prefix##Info(const char* component, intptr_t reserved, int32_t line, const char* message, uint8_t mo);  \
    void prefix##Warn(const char* component, intptr_t reserved, int32_t line, const char* message, uint8_t mo);  \
    void prefix##Err(const char* component, intptr_t reserved, int32_t line, const char* message, uint8_t mo);   \
    void prefix##Crit(const char* component, intptr_t reserved, int32_t line, const char* message, uint8_t mo);  \
    void prefix##Alert(const char* component, intptr_t reserved, int32_t line, const char* message, uint8_t mo); \
    void prefix##Emerg(const char* component, intptr_t reserved, int32_t line, const char* message, uint8_t mo);

LUZO_LOG_DECLARE_BACKENDS(_LUZOLogStd)
LUZO_LOG_DECLARE_BACKENDS(_LUZOLogFA)
LUZO_LOG_DECLARE_BACKENDS(_LUZOVLogStd)
LUZO_LOG_DECLARE_BACKENDS(_LUZOVLogFA)
LUZO_LOG_DECLARE_BACKENDS(_LUZOELogStd)
LUZO_LOG_DECLARE_BACKENDS(_LUZOELogFA)

extern const LUZOLogging _STD_LOGGING;
extern const LUZOLogging _FA_LOGGING;
extern const LUZOLogging _VSTD_LOGGING;
extern const LUZOLogging _FA_VLOGGING;
extern const LUZOLogging _FA_ELOGGING;

/* Configuration; flags are read as their low 8 bits. */
void LUZOLogSetLevel(uint8_t level);
uint8_t LUZOLogGetLevel(void);
void LUZOLogSetVerboseLevel(uint8_t level);
uint8_t LUZOLogGetVerboseLevel(void);
void LUZOLogEnableVerbose(void);
void LUZOLogDisableVerbose(void);
bool LUZOLogVerboseEnabled(void);
void LUZOLogDisableStdout(void);
void LUZOLogEnableStdout(void);
void LUZOLogEnablePidPrefixed(void);
void LUZOLogDisablePidPrefixed(void);
void LUZOLogSetCallbackLogging(const LUZOLogging* table);
void LUZOLogSetVerboseCallbackLogging(const LUZOLogging* table);
/* The tables set last (the verbose one even while its family is switched off). */
const LUZOLogging* LUZOLogGetCallbackLogging(void);
const LUZOLogging* LUZOLogGetVerboseCallbackLogging(void);
bool LUZOLogLoadRollingConf(LUZOLogRollingConf* conf, int32_t kind, int64_t maxFileSize, int32_t backups,
                            const char* datePattern);
/* Returns the appender's user count (nonzero) on success, 0 when the file cannot be opened. */
int32_t LUZOLogSetFileAppender(const char* path, const LUZOLogRollingConf* rolling, uint8_t deferred,
                               uint8_t rollOnWrite, uint8_t shared);
void LUZOLogPerformRollingFileAppender(void);
void LUZOLogQueryConfiguration(void);
void LUZOLogSaveConfiguration(void);
/* 0 written, 1 buffer missing or too small (size holds the total), -1 failure. */
int LUZOLogExportViaIPC(void* buffer, size_t* size);
int LUZOLogImportViaIPC(const void* record, size_t length);

/* Where the syslog copies go; null restores syslog(3). Meant for tests. */
typedef void (*LUZOLogSyslogSink)(int priority, const char* message);
void LUZOLogSetSyslogSink(LUZOLogSyslogSink sink);

#ifdef __cplusplus
}
#endif

#endif
