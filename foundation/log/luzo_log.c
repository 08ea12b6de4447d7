/*
 * Turns printf-style log calls into lines on standard output or in a log file, with a copy sent to
 * syslog. The macro-generated table front ends go through dispatch, which checks the logger's
 * active table and threshold, formats into a stack buffer and calls the table entry for the slot.
 * The "E" front ends skip both checks and write straight to standard output and syslog. The
 * built-in back ends run one at a time under a single lock and drop a message logged from inside
 * one. Configuration calls point the two loggers at tables and own the file appender; the IPC pair
 * carries that state as a byte record.
 */
#define _GNU_SOURCE
#include "foundation/log/luzo_log.h"

#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <syslog.h>
#include <time.h>
#include <unistd.h>

#include "foundation/cutil/luzo_time.h"
#include "foundation/log/luzo_file_appender.h"
#include "foundation/log/luzo_log_internal.h"

/* The front ends themselves are defined here. */
#undef _LUZOLogDebug
#undef _LUZOLogTrace
#undef _LUZOVLogDebug
#undef _LUZOVLogTrace

/* One byte more than the longest message, for the terminator. Buffers of this size live on the
   stack, and two exist at once when a file back end runs beneath dispatch. */
#define MESSAGE_BUFFER (LUZO_LOG_MESSAGE_MAX + 1)

/* Slot 0 is the entry without a level. It is also index 0 of the priority and label arrays, so a
   slot can index them directly. */
enum { SLOT_GENERIC = 0 };

/* State shared by the built-in back ends. The lock keeps their output from interleaving and also
   guards attaching and detaching the file appender, while the two flags are read by a back end
   once it holds the lock. */
typedef struct LuzoLogGlobal {
    pthread_mutex_t lock;
    uint8_t stdoutOff;
    uint8_t pidPrefix;
} LuzoLogGlobal;

/* One independent log channel. Splitting the table into two pointers lets a channel be switched
   off and on again without forgetting which back end it was set to. */
typedef struct LuzoLogger {
    /* Table that messages go to now; NULL means the channel is off and dispatch drops its
       messages. */
    const LUZOLogging* active;
    /* Table chosen by configuration, kept while the channel is off so that enabling it can restore
       the choice. */
    const LUZOLogging* configured;
    /* Lowest level let through. Messages sent with level 0 are not compared with it. */
    uint8_t threshold;
} LuzoLogger;

/* Verbose output is turned on and off, and back ends are set, while other threads log: the table
   and the level are each read and written whole. */
static const LUZOLogging* active_table(const LuzoLogger* logger)
{
    /* Acquire pairs with the release store in set_active_table: a thread that sees a new table
       pointer also sees what was written before it was published. */
    return __atomic_load_n(&logger->active, __ATOMIC_ACQUIRE);
}

static void set_active_table(LuzoLogger* logger, const LUZOLogging* table)
{
    /* Release makes earlier writes, such as filling in a caller's table, visible to a thread that
       then loads this pointer. */
    __atomic_store_n(&logger->active, table, __ATOMIC_RELEASE);
}

static uint8_t threshold_of(const LuzoLogger* logger)
{
    /* Relaxed is enough because the level is a single byte and no other data is published through
       it. */
    return __atomic_load_n(&logger->threshold, __ATOMIC_RELAXED);
}

static void set_threshold(LuzoLogger* logger, uint8_t level)
{
    __atomic_store_n(&logger->threshold, level, __ATOMIC_RELAXED);
}

/* The one application log file, shared by both loggers, together with the tables that write to it. */
typedef struct LuzoLogFileAppender {
    /* Owned here: release_appender disposes and frees it. NULL means no file is attached, and the
       file back ends then send to syslog alone. */
    LUZOFileAppender* appender;
    const LUZOLogging* logging;
    const LUZOLogging* vlogging;
    const LUZOLogging* elogging;
    /* Number of loggers counted as using the file. A newly attached appender starts at 2, one for
       each logger. */
    int32_t users;
} LuzoLogFileAppender;

/* Starts with standard output on and without the process id prefix. */
static LuzoLogGlobal _LOG_GLB = {PTHREAD_MUTEX_INITIALIZER, 0, 0};
/* Both loggers start active on their standard output tables at info level, so trace and debug
   messages are dropped until the level is lowered. */
static LuzoLogger _LOGGER = {&_STD_LOGGING, &_STD_LOGGING, LUZO_LOG_LEVEL_INFO};
static LuzoLogger _VLOGGER = {&_VSTD_LOGGING, &_VSTD_LOGGING, LUZO_LOG_LEVEL_INFO};
static LuzoLogFileAppender _FA = {NULL, &_FA_LOGGING, &_FA_VLOGGING, &_FA_ELOGGING, 0};
/* Replaces syslog() while it is set; NULL selects the system call. */
static LUZOLogSyslogSink _SYSLOG_SINK = NULL;

/* Set while this thread is inside a back end; a message logged from there would wait on our own lock. */
static _Thread_local int _IN_BACK_END = 0;

/* Maps a slot to its syslog priority. Slot 0 becomes a notice, and trace and debug share LOG_DEBUG
   because syslog has no lower priority. The order must follow the level numbers, as in the label
   arrays. */
static const int PRIORITIES[9] = {LOG_NOTICE, LOG_DEBUG, LOG_DEBUG, LOG_INFO,  LOG_WARNING,
                                  LOG_ERR,    LOG_CRIT,  LOG_ALERT, LOG_EMERG};

/* Picks the function for a slot. A table supplied by a caller may leave an entry NULL, so the
   result has to be tested before it is called. */
static LUZOLogFunction table_entry(const LUZOLogging* table, int slot)
{
    switch (slot) {
    case LUZO_LOG_LEVEL_TRACE:
        return table->trace;
    case LUZO_LOG_LEVEL_DEBUG:
        return table->debug;
    case LUZO_LOG_LEVEL_INFO:
        return table->info;
    case LUZO_LOG_LEVEL_WARN:
        return table->warn;
    case LUZO_LOG_LEVEL_ERR:
        return table->err;
    case LUZO_LOG_LEVEL_CRIT:
        return table->crit;
    case LUZO_LOG_LEVEL_ALERT:
        return table->alert;
    case LUZO_LOG_LEVEL_EMERG:
        return table->emerg;
    /* Slot 0 lands here, as does a number that matches none of the levels. */
    default:
        return table->generic;
    }
}

/* Called between enter_back_end and leave_back_end, so a sink runs with the lock held and a
   message it logs through the built-in back ends is dropped. The slot must be 0 to 8 to stay
   inside PRIORITIES. */
static void send_syslog(int slot, const char* message)
{
    if (_SYSLOG_SINK != NULL) {
        _SYSLOG_SINK(PRIORITIES[slot], message);
    } else {
        /* The message is passed as an argument, not as the format, so a percent sign in already
           formatted text is printed as it stands. */
        syslog(PRIORITIES[slot], "%s", message);
    }
}

/* Takes the library lock for one message. On false nothing was locked: the caller must return at
   once and must not call leave_back_end. */
static bool enter_back_end(void)
{
    /* Tested before locking, because the mutex is not recursive and a second lock from the same
       thread would block for good. The flag is per thread, so other threads simply wait their
       turn. */
    if (_IN_BACK_END) {
        return false;
    }
    pthread_mutex_lock(&_LOG_GLB.lock);
    _IN_BACK_END = 1;
    return true;
}

/* Closes a successful enter_back_end. Each path out of a back end has to reach it, or the lock
   stays held and later messages from this thread are dropped. */
static void leave_back_end(void)
{
    _IN_BACK_END = 0;
    pthread_mutex_unlock(&_LOG_GLB.lock);
}

/* Cuts the message at LUZO_LOG_MESSAGE_MAX characters; a formatting error gives the format itself. */
static const char* format_message(char* buffer, const char* format, va_list args)
{
    /* The result points either into the caller's buffer or at the format, so it is usable only
       while both exist. */
    memset(buffer, 0, MESSAGE_BUFFER);
    if (vsnprintf(buffer, MESSAGE_BUFFER, format, args) < 0) {
        return format;
    }
    return buffer;
}

/* Stands in an empty string for NULL, since passing NULL to a %s conversion is undefined. */
static const char* safe_text(const char* text)
{
    return text != NULL ? text : "";
}

/* Decides whether the plain back ends print the component and line. Trace and debug lines get
   them; the other slots print the message alone. */
static bool has_location(int slot)
{
    return slot == LUZO_LOG_LEVEL_TRACE || slot == LUZO_LOG_LEVEL_DEBUG;
}

/* Common path of the table front ends. Level is what the threshold is compared with and slot picks
   the entry; they are separate so that _LUZOLogUnexpected can use the info entry with level 0 and
   so pass any threshold. */
static void dispatch(const LuzoLogger* logger, int level, int slot, uint8_t messageOnly, const char* component,
                     intptr_t reserved, int32_t line, const char* format, va_list args)
{
    /* Loaded once and then used through the local copy. Another thread may disable the logger at
       any moment, and a second load could return NULL after this check has passed. */
    const LUZOLogging* table = active_table(logger);
    if (table == NULL || format == NULL) {
        return;
    }
    /* Level 0 skips the filter. With the threshold at info, a debug message stops here, while info
       and warn messages go on. */
    if (level != 0 && threshold_of(logger) > level) {
        return;
    }
    /* Looked up before formatting, so a message with no entry to receive it costs no formatting. */
    LUZOLogFunction entry = table_entry(table, slot);
    if (entry == NULL) {
        return;
    }
    char buffer[MESSAGE_BUFFER];
    const char* message = format_message(buffer, format, args);
    /* No lock is held here; the built-in back ends take it themselves. The message lives in this
       stack frame, so an entry that wants it after returning must copy it. */
    entry(component, reserved, line, message, messageOnly);
}

/* Defines one variadic front end. The logger is given by name because the macro takes its address,
   and va_end follows dispatch, which may use the argument list just once. */
#define TABLE_FRONT_END(name, logger, level, slot, messageOnly)                                        \
    void name(const char* component, intptr_t reserved, int32_t line, const char* format, ...)        \
    {                                                                                                \
        va_list args;                                                                                \
        va_start(args, format);                                                                      \
        dispatch(&logger, level, slot, messageOnly, component, reserved, line, format, args);        \
        va_end(args);                                                                                \
    }

/* Front ends on _LOGGER pass messageOnly as 1, except _LUZOLogUnexpected, and those on _VLOGGER
   pass 0. Of the built-in back ends only the "E" ones look at it. */
TABLE_FRONT_END(_LUZOLog, _LOGGER, 0, SLOT_GENERIC, 1)
TABLE_FRONT_END(_LUZOLogTrace, _LOGGER, LUZO_LOG_LEVEL_TRACE, LUZO_LOG_LEVEL_TRACE, 1)
TABLE_FRONT_END(_LUZOLogDebug, _LOGGER, LUZO_LOG_LEVEL_DEBUG, LUZO_LOG_LEVEL_DEBUG, 1)
TABLE_FRONT_END(_LUZOLogInfo, _LOGGER, LUZO_LOG_LEVEL_INFO, LUZO_LOG_LEVEL_INFO, 1)
TABLE_FRONT_END(_LUZOLogWarn, _LOGGER, LUZO_LOG_LEVEL_WARN, LUZO_LOG_LEVEL_WARN, 1)
TABLE_FRONT_END(_LUZOLogErr, _LOGGER, LUZO_LOG_LEVEL_ERR, LUZO_LOG_LEVEL_ERR, 1)
TABLE_FRONT_END(_LUZOLogCrit, _LOGGER, LUZO_LOG_LEVEL_CRIT, LUZO_LOG_LEVEL_CRIT, 1)
TABLE_FRONT_END(_LUZOLogAlert, _LOGGER, LUZO_LOG_LEVEL_ALERT, LUZO_LOG_LEVEL_ALERT, 1)
TABLE_FRONT_END(_LUZOLogEmerg, _LOGGER, LUZO_LOG_LEVEL_EMERG, LUZO_LOG_LEVEL_EMERG, 1)
TABLE_FRONT_END(_LUZOLogUnexpected, _LOGGER, 0, LUZO_LOG_LEVEL_INFO, 0)

TABLE_FRONT_END(_LUZOVLog, _VLOGGER, 0, SLOT_GENERIC, 0)
TABLE_FRONT_END(_LUZOVLogTrace, _VLOGGER, LUZO_LOG_LEVEL_TRACE, LUZO_LOG_LEVEL_TRACE, 0)
TABLE_FRONT_END(_LUZOVLogDebug, _VLOGGER, LUZO_LOG_LEVEL_DEBUG, LUZO_LOG_LEVEL_DEBUG, 0)
TABLE_FRONT_END(_LUZOVLogInfo, _VLOGGER, LUZO_LOG_LEVEL_INFO, LUZO_LOG_LEVEL_INFO, 0)
TABLE_FRONT_END(_LUZOVLogWarn, _VLOGGER, LUZO_LOG_LEVEL_WARN, LUZO_LOG_LEVEL_WARN, 0)
TABLE_FRONT_END(_LUZOVLogErr, _VLOGGER, LUZO_LOG_LEVEL_ERR, LUZO_LOG_LEVEL_ERR, 0)
TABLE_FRONT_END(_LUZOVLogCrit, _VLOGGER, LUZO_LOG_LEVEL_CRIT, LUZO_LOG_LEVEL_CRIT, 0)
TABLE_FRONT_END(_LUZOVLogAlert, _VLOGGER, LUZO_LOG_LEVEL_ALERT, LUZO_LOG_LEVEL_ALERT, 0)
TABLE_FRONT_END(_LUZOVLogEmerg, _VLOGGER, LUZO_LOG_LEVEL_EMERG, LUZO_LOG_LEVEL_EMERG, 0)

static uint8_t wants(const LuzoLogger* logger, uint8_t level)
{
    /* The same test dispatch makes before it formats. */
    const LUZOLogging* table = active_table(logger);
    /* An inactive logger wants nothing, whatever the level; level 0 is not held against the
       threshold. */
    if (table == NULL || (level != 0 && threshold_of(logger) > level)) {
        return 0;
    }
    /* The level doubles as the slot, so a level whose entry is NULL in a caller's table reports 0
       even when the threshold would let it through. */
    return table_entry(table, level) != NULL;
}

/* Lets a caller skip costly argument building when the message would be dropped. The answer is a
   snapshot, since another thread can change the table or level before the message is logged. */
uint8_t LUZOLogWants(uint8_t level) { return wants(&_LOGGER, level); }

uint8_t LUZOVLogWants(uint8_t level) { return wants(&_VLOGGER, level); }

/* Standard output back end. */
static void std_back_end(int slot, const char* component, int32_t line, const char* message)
{
    /* A refused entry loses the whole message, its syslog copy included. */
    if (!enter_back_end()) {
        return;
    }
    message = safe_text(message);
    /* Switching standard output off silences just the console; syslog is still written below. */
    if (!_LOG_GLB.stdoutOff) {
        if (has_location(slot)) {
            if (_LOG_GLB.pidPrefix) {
                printf("proc-%d : %s:L%d:%s\n", (int)getpid(), safe_text(component), (int)line, message);
            } else {
                printf("%s:L%d:%s\n", safe_text(component), (int)line, message);
            }
        } else if (_LOG_GLB.pidPrefix) {
            printf("proc-%d : %s\n", (int)getpid(), message);
        } else {
            printf("%s\n", message);
        }
        /* Flushed while the lock is still held, so the line leaves the stdio buffer before another
           back end can print. */
        fflush(stdout);
    }
    /* Syslog receives the bare message, without prefix, component or line. */
    send_syslog(slot, message);
    leave_back_end();
}

/* Application log file back end. */
static void fa_back_end(int slot, const char* component, int32_t line, const char* message)
{
    if (!enter_back_end()) {
        return;
    }
    message = safe_text(message);
    uint8_t pid = _LOG_GLB.pidPrefix;
    /* The time is read after the lock is taken, so it is the moment of writing. A message that
       waited for the lock carries the later time. */
    time_t now = (time_t)luzo_log_clock_now();
    struct tm tm;
    memset(&tm, 0, sizeof(tm));
    /* If the conversion fails the line is written without a date instead of with the zeroed
       fields. */
    bool known = _localtime_s(&tm, &now) == 0;
    /* Without an appender the file part is skipped and the message still reaches syslog. This
       happens while one appender is being replaced by another. */
    if (_FA.appender != NULL) {
        /* The line, break included, stays within 2047 characters. */
        char text[MESSAGE_BUFFER];
        memset(text, 0, sizeof(text));
        const size_t limit = LUZO_LOG_MESSAGE_MAX;
        const char* comp = safe_text(component);
        /* struct tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1. */
        int year = tm.tm_year + 1900, month = tm.tm_mon + 1;
        int n;
        /* Same location rule as standard output, combined with the optional date and process id. A
           full debug line reads "2024/01/05 10:20:30: proc-77 : net:L42:up"; with neither date nor
           process id the line starts with a single space. */
        if (has_location(slot)) {
            if (pid && known) {
                n = snprintf(text, limit, "%04d/%02d/%02d %02d:%02d:%02d: proc-%d : %s:L%d:%s\n", year, month,
                             tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, (int)getpid(), comp, (int)line, message);
            } else if (pid) {
                n = snprintf(text, limit, "proc-%d : %s:L%d:%s\n", (int)getpid(), comp, (int)line, message);
            } else if (known) {
                n = snprintf(text, limit, "%04d/%02d/%02d %02d:%02d:%02d: %s:L%d:%s\n", year, month, tm.tm_mday,
                             tm.tm_hour, tm.tm_min, tm.tm_sec, comp, (int)line, message);
            } else {
                n = snprintf(text, limit, " %s:L%d:%s\n", comp, (int)line, message);
            }
        } else {
            if (pid && known) {
                n = snprintf(text, limit, "%04d/%02d/%02d %02d:%02d:%02d: proc-%d : %s\n", year, month, tm.tm_mday,
                             tm.tm_hour, tm.tm_min, tm.tm_sec, (int)getpid(), message);
            } else if (pid) {
                n = snprintf(text, limit, "proc-%d : %s\n", (int)getpid(), message);
            } else if (known) {
                n = snprintf(text, limit, "%04d/%02d/%02d %02d:%02d:%02d: %s\n", year, month, tm.tm_mday,
                             tm.tm_hour, tm.tm_min, tm.tm_sec, message);
            } else {
                n = snprintf(text, limit, " %s\n", message);
            }
        }
        /* A negative count means snprintf failed and the text cannot be relied on, so the plain
           message is written in its place. */
        LUZOFileAppenderLog(_FA.appender, n < 0 ? message : text);
    }
    send_syslog(slot, message);
    leave_back_end();
}

/* Labels for standard output, indexed by slot in the same order as PRIORITIES. */
static const char* const E_STD_LABELS[9] = {"     :",   "E:TRACE:", "E:DEBUG:", "E:INFO :", "E:WARN :",
                                            "E:ERR  :", "E:CRIT :", "E:ALERT:", "E:EMERG:"};
/* Labels for the file. They are separate because some differ in spacing from the ones above and
   the generic slot carries an "E:" here. */
static const char* const E_FA_LABELS[9] = {"E:     :",  "E:TRACE:", "E:DEBUG:", "E:INFO :", "E:WARN :",
                                           "E:ERR  :",  "E:CRIT :", "E:ALERT :", "E:EMERG :"};

/* Prints one labelled line. The caller must hold the library lock, have checked stdoutOff and pass
   a message that is not NULL; the component may be NULL. */
static void e_std_print(int slot, const char* component, int32_t line, const char* message, uint8_t messageOnly)
{
    const char* label = E_STD_LABELS[slot];
    if (messageOnly) {
        if (_LOG_GLB.pidPrefix) {
            printf("proc-%d : %s%s\n", (int)getpid(), label, message);
        } else {
            printf("%s%s\n", label, message);
        }
    } else if (_LOG_GLB.pidPrefix) {
        printf("proc-%d : %s%s:L%d:%s\n", (int)getpid(), label, safe_text(component), (int)line, message);
    } else {
        printf("%s%s:L%d:%s\n", label, safe_text(component), (int)line, message);
    }
    fflush(stdout);
}

/* Form of the labelled output with a table entry's arguments. Unlike e_front_end it receives a
   message that is already formatted and passes the component and line on. */
static void e_std_back_end(int slot, const char* component, int32_t line, const char* message, uint8_t messageOnly)
{
    if (!enter_back_end()) {
        return;
    }
    message = safe_text(message);
    if (!_LOG_GLB.stdoutOff) {
        e_std_print(slot, component, line, message, messageOnly);
    }
    send_syslog(slot, message);
    leave_back_end();
}

/* Labelled counterpart of fa_back_end. The location is governed by messageOnly here and not by the
   slot. */
static void e_fa_back_end(int slot, const char* component, int32_t line, const char* message, uint8_t messageOnly)
{
    if (!enter_back_end()) {
        return;
    }
    message = safe_text(message);
    uint8_t pid = _LOG_GLB.pidPrefix;
    time_t now = (time_t)luzo_log_clock_now();
    struct tm tm;
    memset(&tm, 0, sizeof(tm));
    bool known = _localtime_s(&tm, &now) == 0;
    if (_FA.appender != NULL) {
        /* Stays empty when the local time is unknown; the head below then leaves the date out. */
        char date[64] = "";
        if (known) {
            snprintf(date, sizeof(date), "%04d/%02d/%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                     tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
        }
        /* Built apart from the message so that two final formats suffice for the four combinations
           of date and process id. The longest head, a date plus a process id, fits easily. */
        char head[128];
        if (pid && known) {
            snprintf(head, sizeof(head), "%s: proc-%d :", date, (int)getpid());
        } else if (pid) {
            snprintf(head, sizeof(head), "proc-%d :", (int)getpid());
        } else if (known) {
            snprintf(head, sizeof(head), "%s:", date);
        } else {
            /* snprintf is not called in this case, so the terminator has to be set by hand before
               head is printed with %s. */
            head[0] = '\0';
        }
        char text[MESSAGE_BUFFER];
        memset(text, 0, sizeof(text));
        int n;
        /* With date, process id 77 and the info slot, the text "up" gives "2024/01/05 10:20:30:
           proc-77 :E:INFO : up". */
        if (messageOnly) {
            n = snprintf(text, LUZO_LOG_MESSAGE_MAX, "%s%s %s\n", head, E_FA_LABELS[slot], message);
        } else {
            n = snprintf(text, LUZO_LOG_MESSAGE_MAX, "%s%s %s:L%d:%s\n", head, E_FA_LABELS[slot],
                         safe_text(component), (int)line, message);
        }
        /* Falls back to the bare message when formatting failed, as fa_back_end does. */
        LUZOFileAppenderLog(_FA.appender, n < 0 ? message : text);
    }
    send_syslog(slot, message);
    leave_back_end();
}

/* Defines nine functions with the signature a table entry needs, one for each slot, each handing
   its slot to call. The casts to void keep parameters that a given call macro ignores from raising
   warnings. */
#define BACK_ENDS(prefix, call)                                                                             \
    void prefix(const char* c, intptr_t r, int32_t l, const char* m, uint8_t mo)                            \
    {                                                                                                       \
        (void)r;                                                                                            \
        (void)mo;                                                                                           \
        call(SLOT_GENERIC);                                                                                 \
    }                                                                                                       \
    void prefix##Trace(const char* c, intptr_t r, int32_t l, const char* m, uint8_t mo)                     \
    {                                                                                                       \
        (void)r;                                                                                            \
        (void)mo;                                                                                           \
        call(LUZO_LOG_LEVEL_TRACE);                                                                         \
    }                                                                                                       \
    void prefix##Debug(const char* c, intptr_t r, int32_t l, const char* m, uint8_t mo)                     \
    {                                                                                                       \
        (void)r;                                                                                            \
        (void)mo;                                                                                           \
        call(LUZO_LOG_LEVEL_DEBUG);                                                                         \
    }                                                                                                       \
    void prefix##Info(const char* c, intptr_t r, int32_t l, const char* m, uint8_t mo)                      \
    {                                                                                                       \
        (void)r;                                                                                            \
        (void)mo;                                                                                           \
        call(LUZO_LOG_LEVEL_INFO);                                                                          \
    }                                                                                                       \
    void prefix##Warn(const char* c, intptr_t r, int32_t l, const char* m, uint8_t mo)                      \
    {                                                                                                       \
        (void)r;                                                                                            \
        (void)mo;                                                                                           \
        call(LUZO_LOG_LEVEL_WARN);                                                                          \
    }                                                                                                       \
    void prefix##Err(const char* c, intptr_t r, int32_t l, const char* m, uint8_t mo)                       \
    {                                                                                                       \
        (void)r;                                                                                            \
        (void)mo;                                                                                           \
        call(LUZO_LOG_LEVEL_ERR);                                                                           \
    }                                                                                                       \
    void prefix##Crit(const char* c, intptr_t r, int32_t l, const char* m, uint8_t mo)                      \
    {                                                                                                       \
        (void)r;                                                                                            \
        (void)mo;                                                                                           \
        call(LUZO_LOG_LEVEL_CRIT);                                                                          \
    }                                                                                                       \
    void prefix##Alert(const char* c, intptr_t r, int32_t l, const char* m, uint8_t mo)                     \
    {                                                                                                       \
        (void)r;                                                                                            \
        (void)mo;                                                                                           \
        call(LUZO_LOG_LEVEL_ALERT);                                                                         \
    }                                                                                                       \
    void prefix##Emerg(const char* c, intptr_t r, int32_t l, const char* m, uint8_t mo)                     \
    {                                                                                                       \
        (void)r;                                                                                            \
        (void)mo;                                                                                           \
        call(LUZO_LOG_LEVEL_EMERG);                                                                         \
    }

/* These macros use the parameters c, l, m and mo of the functions that BACK_ENDS generates, by
   name. Renaming one there means renaming it here. */
#define CALL_STD(slot) std_back_end(slot, c, l, m)
#define CALL_FA(slot) fa_back_end(slot, c, l, m)
/* The "E" variants also forward mo, which the two plain ones leave out. */
#define CALL_E_STD(slot) e_std_back_end(slot, c, l, m, mo)
#define CALL_E_FA(slot) e_fa_back_end(slot, c, l, m, mo)

/* The plain and "V" families expand to the same bodies under different names. Each gets its own
   table, and the table's address is what later tells the two loggers' settings apart. */
BACK_ENDS(_LUZOLogStd, CALL_STD)
BACK_ENDS(_LUZOVLogStd, CALL_STD)
BACK_ENDS(_LUZOLogFA, CALL_FA)
BACK_ENDS(_LUZOVLogFA, CALL_FA)
BACK_ENDS(_LUZOELogStd, CALL_E_STD)
BACK_ENDS(_LUZOELogFA, CALL_E_FA)

#define TABLE(prefix)                                                                                  \
    {prefix,        prefix##Trace, prefix##Debug, prefix##Info, prefix##Warn,                          \
     prefix##Err,   prefix##Crit,  prefix##Alert, prefix##Emerg}

const LUZOLogging _STD_LOGGING = TABLE(_LUZOLogStd);
/* Like the table above, filled by position: the members of LUZOLogging must be declared as
   generic, then trace up to emerg, or messages would reach the wrong slot. The addresses of these
   tables also serve as identities in the IPC export. */
const LUZOLogging _FA_LOGGING = TABLE(_LUZOLogFA);
const LUZOLogging _VSTD_LOGGING = TABLE(_LUZOVLogStd);
const LUZOLogging _FA_VLOGGING = TABLE(_LUZOVLogFA);
const LUZOLogging _FA_ELOGGING = TABLE(_LUZOELogFA);

/* "E" front ends. */
static void e_front_end(int slot, const char* format, va_list args)
{
    /* Neither a table nor a threshold is consulted on this path, so disabling or filtering a
       logger does not affect it. */
    if (format == NULL) {
        return;
    }
    char buffer[MESSAGE_BUFFER];
    /* Formatted before the lock is taken, so other threads do not wait for this work. */
    const char* message = format_message(buffer, format, args);
    if (!enter_back_end()) {
        return;
    }
    if (!_LOG_GLB.stdoutOff) {
        /* There is no location to show, so messageOnly is 1 and the component and line are
           placeholders that are not printed. */
        e_std_print(slot, NULL, 0, message, 1);
    }
    send_syslog(slot, message);
    leave_back_end();
}

/* Keeps the argument list of the table front ends, so call sites look alike, but ignores
   component, reserved and line. */
#define E_FRONT_END(name, slot)                                                                     \
    void name(const char* component, intptr_t reserved, int32_t line, const char* format, ...)     \
    {                                                                                             \
        (void)component;                                                                          \
        (void)reserved;                                                                           \
        (void)line;                                                                               \
        va_list args;                                                                             \
        va_start(args, format);                                                                   \
        e_front_end(slot, format, args);                                                          \
        va_end(args);                                                                             \
    }

E_FRONT_END(_LUZOELog, SLOT_GENERIC)
E_FRONT_END(_LUZOELogInfo, LUZO_LOG_LEVEL_INFO)
E_FRONT_END(_LUZOELogWarn, LUZO_LOG_LEVEL_WARN)
E_FRONT_END(_LUZOELogErr, LUZO_LOG_LEVEL_ERR)
E_FRONT_END(_LUZOELogCrit, LUZO_LOG_LEVEL_CRIT)
E_FRONT_END(_LUZOELogAlert, LUZO_LOG_LEVEL_ALERT)
E_FRONT_END(_LUZOELogEmerg, LUZO_LOG_LEVEL_EMERG)

void _LUZOELogTrace(const char* component, intptr_t reserved, int32_t line, const char* format, ...)
{
    (void)component;
    (void)reserved;
    (void)line;
    (void)format;
}

/* Discards the message, like the trace variant above: it is neither formatted nor sent to syslog,
   whatever the configured level. */
void _LUZOELogDebug(const char* component, intptr_t reserved, int32_t line, const char* format, ...)
{
    (void)component;
    (void)reserved;
    (void)line;
    (void)format;
}

/* Configuration. */
void LUZOLogSetLevel(uint8_t level)
{
    /* A level above emergency is ignored and the old one stays. Level 0 is accepted and lets
       messages of every level pass. */
    if (level <= LUZO_LOG_LEVEL_EMERG) {
        set_threshold(&_LOGGER, level);
    }
}

uint8_t LUZOLogGetLevel(void)
{
    return threshold_of(&_LOGGER);
}

/* Changes the threshold alone. It can be set while verbose output is off and takes effect once
   that is enabled. */
void LUZOLogSetVerboseLevel(uint8_t level)
{
    if (level <= LUZO_LOG_LEVEL_EMERG) {
        set_threshold(&_VLOGGER, level);
    }
}

uint8_t LUZOLogGetVerboseLevel(void)
{
    return threshold_of(&_VLOGGER);
}

void LUZOLogEnableVerbose(void)
{
    /* Brings back the configured table, including one that was chosen while verbose output was
       off. */
    set_active_table(&_VLOGGER, _VLOGGER.configured);
}

void LUZOLogDisableVerbose(void)
{
    /* Clears just the active pointer, so the configured table is remembered. A thread that has
       already loaded the table may still finish its message. */
    set_active_table(&_VLOGGER, NULL);
}

bool LUZOLogVerboseEnabled(void)
{
    return active_table(&_VLOGGER) != NULL;
}

void LUZOLogDisableStdout(void)
{
    /* Concerns the console only; file and syslog output go on. */
    _LOG_GLB.stdoutOff = 1;
}

void LUZOLogEnableStdout(void)
{
    _LOG_GLB.stdoutOff = 0;
}

void LUZOLogEnablePidPrefixed(void)
{
    /* Affects lines on standard output and in the file; syslog messages carry no such prefix. */
    _LOG_GLB.pidPrefix = 1;
}

void LUZOLogDisablePidPrefixed(void)
{
    _LOG_GLB.pidPrefix = 0;
}

/* Passing NULL returns to syslog(). The sink should not block for long, because the back ends call
   it with the library lock held. */
void LUZOLogSetSyslogSink(LUZOLogSyslogSink sink)
{
    _SYSLOG_SINK = sink;
}

/* Changes a logger's back end without switching it on: a logger that is off records the new table
   as configured and stays off until it is enabled. */
static void point_logger(LuzoLogger* logger, const LUZOLogging* table)
{
    logger->configured = table;
    if (active_table(logger) != NULL) {
        set_active_table(logger, table);
    }
}

/* Takes the appender out of use under the library lock, so no back end is still writing to it. */
static LUZOFileAppender* detach_appender(void)
{
    /* Back ends use the appender while holding this lock, so once it is acquired none is in the
       middle of a write and later ones find NULL. */
    pthread_mutex_lock(&_LOG_GLB.lock);
    LUZOFileAppender* old = _FA.appender;
    _FA.appender = NULL;
    _FA.users = 0;
    pthread_mutex_unlock(&_LOG_GLB.lock);
    /* Ownership passes to the caller, which must release the appender. NULL is returned when there
       was none. */
    return old;
}

/* Accepts NULL, so the result of detach_appender can be passed straight in. It runs after the lock
   has been dropped, so closing the file does not hold up other threads' messages. */
static void release_appender(LUZOFileAppender* appender)
{
    if (appender != NULL) {
        /* Dispose comes first because it works on the structure that free then gives back. */
        LUZOFileAppenderDispose(appender);
        free(appender);
    }
}

/* Gives up one logger's share of the file. Starting from 2, the first call leaves 1 and keeps the
   file open; the second finds 1, detaches the appender and frees it. */
static void release_one_user(void)
{
    /* With no file attached there is nothing to count down, so resetting a logger that uses
       standard output is harmless. */
    if (_FA.appender == NULL) {
        return;
    }
    int32_t before = _FA.users;
    _FA.users = before - 1;
    if (before <= 1) {
        release_appender(detach_appender());
    }
}

/* Sets the main logger's back end, or returns it to standard output on NULL. The table is kept by
   address and not copied, so it must stay valid for as long as it is in use. */
void LUZOLogSetCallbackLogging(const LUZOLogging* table)
{
    if (table != NULL) {
        point_logger(&_LOGGER, table);
        return;
    }
    /* The logger is moved off the file table before its share of the file is given up. */
    point_logger(&_LOGGER, &_STD_LOGGING);
    release_one_user();
}

void LUZOLogSetVerboseCallbackLogging(const LUZOLogging* table)
{
    if (table != NULL) {
        point_logger(&_VLOGGER, table);
        return;
    }
    set_active_table(&_VLOGGER, _VLOGGER.configured);
    release_one_user();
}

/* Returns the configured table, which differs from the active one while the logger is off. */
const LUZOLogging* LUZOLogGetCallbackLogging(void)
{
    return _LOGGER.configured;
}

const LUZOLogging* LUZOLogGetVerboseCallbackLogging(void)
{
    return _VLOGGER.configured;
}

/* Fills a rolling configuration and reports whether it is usable. The kind, size and backup count
   are stored even when the result is false, so the caller has to go by the return value. */
bool LUZOLogLoadRollingConf(LUZOLogRollingConf* conf, int32_t kind, int64_t maxFileSize, int32_t backups,
                            const char* datePattern)
{
    if (conf == NULL) {
        return false;
    }
    conf->kind = kind;
    conf->maxFileSize = maxFileSize;
    conf->backups = backups;
    if (datePattern != NULL) {
        /* Clearing the array first supplies the terminator for the copy below, which copies the
           characters alone. */
        memset(conf->datePattern, 0, sizeof(conf->datePattern));
        size_t length = strlen(datePattern);
        /* The pattern must leave room for its terminator: an array of 32 bytes would take at most
           31 characters. A longer pattern is refused, not cut. */
        if (length >= sizeof(conf->datePattern)) {
            return false;
        }
        memcpy(conf->datePattern, datePattern, length);
        return true;
    }
    /* A missing pattern matters only for date rolling; size rolling does not use one. The pattern
       field is left untouched in this case. */
    return kind != LUZO_LOG_ROLLING_DATE_PATTERN;
}

/* Attaches a log file to both loggers, or detaches it when path is NULL. Returns 0 if the appender
   cannot be created, 1 after a detach, and otherwise the user count, which starts at 2. */
int32_t LUZOLogSetFileAppender(const char* path, const LUZOLogRollingConf* rolling, uint8_t deferred,
                               uint8_t rollOnWrite, uint8_t shared)
{
    if (path == NULL) {
        /* A message that arrives between the detach and the table changes below finds no appender
           and goes to syslog alone. */
        release_appender(detach_appender());
        point_logger(&_LOGGER, &_STD_LOGGING);
        point_logger(&_VLOGGER, &_VSTD_LOGGING);
        return 1;
    }
    /* Created before the old appender is touched, so a failure leaves the current logging setup as
       it was. */
    LUZOFileAppender* appender = LUZOFileAppenderNew(path, 0, deferred, rollOnWrite, shared);
    if (appender == NULL) {
        return 0;
    }
    release_appender(detach_appender());

    /* Rolling is set up, and performed once, while the new appender is still private to this
       thread, so no message is written to it before that. */
    if (rolling != NULL) {
        if (rolling->kind == LUZO_LOG_ROLLING_DATE_PATTERN) {
            LUZOFileAppenderSetRollingInDatePattern(appender, rolling->datePattern);
            LUZOFileAppenderPerformRolling(appender);
        } else if (rolling->kind == LUZO_LOG_ROLLING_FILE_SIZE) {
            LUZOFileAppenderSetRollingInFileSize(appender, rolling->maxFileSize, rolling->backups);
            LUZOFileAppenderPerformRolling(appender);
        }
    }

    /* Published under the lock together with its count, because back ends test and use the pointer
       while holding it. */
    pthread_mutex_lock(&_LOG_GLB.lock);
    _FA.appender = appender;
    _FA.users = 2;
    pthread_mutex_unlock(&_LOG_GLB.lock);
    /* The loggers are pointed at the file tables last, when the appender they write to is already
       in place. */
    point_logger(&_LOGGER, _FA.logging);
    point_logger(&_VLOGGER, _FA.vlogging);
    return _FA.users;
}

/* Goes through the appender registry and not through _FA.appender, and ignores the result. */
void LUZOLogPerformRollingFileAppender(void)
{
    (void)LUZOFileAppenderPerformRollingOnRegistry();
}

void LUZOLogQueryConfiguration(void)
{
}

void LUZOLogSaveConfiguration(void)
{
}

/* Reports IPC errors directly on standard output. It bypasses the loggers, whose state is being
   exported or imported, and so prints even when standard output logging is off. */
static void print_line(const char* text)
{
    printf("%s\n", text);
    fflush(stdout);
}

/* Writes the configuration as a byte record for LUZOLogImportViaIPC. Returns 0 when written, 1
   when the buffer is missing or too small, with the needed length stored in size, and -1 on error.
   A caller can ask with a NULL buffer first and then allocate. */
int LUZOLogExportViaIPC(void* buffer, size_t* size)
{
    if (size == NULL) {
        return -1;
    }
    size_t appenderSize = 0;
    if (_FA.appender != NULL) {
        /* With a NULL buffer the appender answers 1 and reports its length, the same convention as
           this function. */
        if (LUZOFileAppenderExportViaIPC(_FA.appender, NULL, &appenderSize) != 1) {
            print_line("LUZOLogExportViaIPC : ERROR01");
            return -1;
        }
    }
    /* The fixed head takes 9 bytes: flags and threshold for each logger (4), the appender flag (1)
       and the user count (4). Without an appender the whole record is 9 bytes long. */
    size_t total = 9 + appenderSize;
    if (buffer == NULL || *size < total) {
        *size = total;
        return 1;
    }
    /* Table addresses are not sent; each is reduced to 1 for standard output or 2 for the file. A
       table supplied by a caller has no such number, so the export fails. */
    uint8_t kind;
    if (_LOGGER.configured == &_STD_LOGGING) {
        kind = 1;
    } else if (_LOGGER.configured == &_FA_LOGGING) {
        kind = 2;
    } else {
        print_line("LUZOLogExportViaIPC : ERROR02");
        return -1;
    }
    uint8_t vkind;
    if (_VLOGGER.configured == &_VSTD_LOGGING) {
        vkind = 1;
    } else if (_VLOGGER.configured == &_FA_VLOGGING) {
        vkind = 2;
    } else {
        print_line("LUZOLogExportViaIPC : ERROR03");
        return -1;
    }
    uint8_t* out = (uint8_t*)buffer;
    /* The top bit tells whether the logger is active and the low bits which table is configured.
       An active standard output logger gives 0x81; a disabled one set to the file gives 0x02. */
    out[0] = (uint8_t)((active_table(&_LOGGER) != NULL ? 0x80 : 0) | kind);
    out[1] = threshold_of(&_LOGGER);
    out[2] = (uint8_t)((active_table(&_VLOGGER) != NULL ? 0x80 : 0) | vkind);
    out[3] = threshold_of(&_VLOGGER);
    out[4] = _FA.appender != NULL ? 0x80 : 0;
    int32_t users = _FA.users;
    /* Copied bytewise because offset 5 need not be aligned for an int32_t. The count is in native
       byte order, so both sides must share it. */
    memcpy(out + 5, &users, sizeof(users));
    if (_FA.appender != NULL) {
        size_t written = appenderSize;
        if (LUZOFileAppenderExportViaIPC(_FA.appender, out + 9, &written) != 0) {
            print_line("LUZOLogExportViaIPC : ERROR04");
            return -1;
        }
        /* The appender must fill exactly the length it announced, since that length is already
           part of the total. */
        if (written != appenderSize) {
            print_line("LUZOLogExportViaIPC : ERROR05");
            return -1;
        }
    }
    *size = total;
    return 0;
}

/* Restores one logger from its two record bytes, undoing the packing done on export. Returns
   false, with the logger unchanged, when neither table bit is set. */
static bool import_logger(LuzoLogger* logger, uint8_t flags, uint8_t threshold, const LUZOLogging* std,
                          const LUZOLogging* fa)
{
    const LUZOLogging* table;
    if (flags & 0x01) {
        table = std;
    } else if (flags & 0x02) {
        table = fa;
    } else {
        return false;
    }
    logger->configured = table;
    /* The configured table is set even when the top bit is clear, so a logger imported as off can
       be enabled later. Flags 0x81 give an active standard output logger; 0x02 gives the file
       table, configured but inactive. */
    set_active_table(logger, (flags & 0x80) ? table : NULL);
    set_threshold(logger, threshold);
    return true;
}

/* Applies a record made by LUZOLogExportViaIPC. Returns 0 on success and -1 on error. The length
   is checked again before each group of bytes is read. */
int LUZOLogImportViaIPC(const void* record, size_t length)
{
    const uint8_t* in = (const uint8_t*)record;
    if (in == NULL || length <= 1) {
        print_line("LUZOLogImportViaIPC : ERROR01");
        return -1;
    }
    if (!import_logger(&_LOGGER, in[0], in[1], &_STD_LOGGING, &_FA_LOGGING)) {
        print_line("LUZOLogImportViaIPC : ERROR02");
        return -1;
    }
    /* Bytes 2 and 3 describe the verbose logger, so at least 4 bytes are needed here. */
    if (length <= 3) {
        print_line("LUZOLogImportViaIPC : ERROR03");
        return -1;
    }
    if (!import_logger(&_VLOGGER, in[2], in[3], &_VSTD_LOGGING, &_FA_VLOGGING)) {
        print_line("LUZOLogImportViaIPC : ERROR04");
        return -1;
    }
    /* Byte 4 and the count in bytes 5 to 8 need a length of at least 9, which is also the full
       size of a record without an appender. */
    if (length <= 8) {
        print_line("LUZOLogImportViaIPC : ERROR05");
        return -1;
    }
    int32_t users;
    memcpy(&users, in + 5, sizeof(users));
    _FA.users = users;
    if (!(in[4] & 0x80)) {
        _FA.appender = NULL;
        return 0;
    }
    LUZOFileAppender* appender = NULL;
    /* The rest of the record belongs to the appender and starts at byte 9, matching the export. A
       result of 0 with no appender is treated as a failure too. */
    if (LUZOFileAppenderImportViaIPC(in + 9, length - 9, &appender) != 0 || appender == NULL) {
        print_line("LUZOLogImportViaIPC : ERROR06");
        return -1;
    }
    /* The exporting process rolls the file. */
    LUZOFileAppenderClearRolling(appender);
    _FA.appender = appender;
    return 0;
}
