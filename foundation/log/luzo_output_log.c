#define _GNU_SOURCE
#include "foundation/log/luzo_output_log.h"

#include <stdarg.h>
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/time.h>
#include <time.h>

#include "foundation/cutil/luzo_time.h"

#define MESSAGE_BUFFER (LUZO_LOG_MESSAGE_MAX + 1)
/* "yyyy/MM/dd HH:mm:ss.uuuuuu " and room to spare. */
#define STAMP_BUFFER 64
#define DEFAULT_OUTPUT_PATH ".kiv.out"

LUZOLogHandler _OLOG_HANDLER = {0, NULL, NULL, 0};

static void release_appender(LUZOFileAppender** slot)
{
    if (*slot != NULL) {
        LUZOFileAppenderDispose(*slot);
        free(*slot);
        *slot = NULL;
    }
}

static void apply_rolling(LUZOFileAppender* appender, const LUZOLogRollingConf* rolling)
{
    if (rolling == NULL) {
        return;
    }
    if (rolling->kind == LUZO_LOG_ROLLING_DATE_PATTERN) {
        LUZOFileAppenderSetRollingInDatePattern(appender, rolling->datePattern);
    } else if (rolling->kind == LUZO_LOG_ROLLING_FILE_SIZE) {
        LUZOFileAppenderSetRollingInFileSize(appender, rolling->maxFileSize, rolling->backups);
    } else {
        return;
    }
    LUZOFileAppenderPerformRolling(appender);
}

LUZOLogHandler* LUZOLogHandlerCreate(const char* path, const LUZOLogRollingConf* rolling, uint8_t deferred,
                                     uint8_t rollOnWrite, uint8_t shared, uint8_t timestamp)
{
    LUZOLogHandler* handler = calloc(1, sizeof(*handler));
    if (handler == NULL) {
        return NULL;
    }
    handler->timestamp = timestamp ? 1 : 0;
    if (path == NULL) {
        handler->standardOutput = 1;
        return handler;
    }
    handler->primary = LUZOFileAppenderNew(path, 0, deferred, rollOnWrite, shared);
    if (handler->primary == NULL) {
        free(handler);
        return NULL;
    }
    apply_rolling(handler->primary, rolling);
    return handler;
}

int64_t LUZOLogHandlerGetLength(LUZOLogHandler* handler)
{
    if (handler == NULL || handler->primary == NULL) {
        return 0;
    }
    return LUZOFileAppenderGetLength(handler->primary);
}

int LUZOLogHandlerLock(LUZOLogHandler* handler)
{
    if (handler == NULL || handler->primary == NULL) {
        return 0;
    }
    return LUZOFileAppenderLock(handler->primary);
}

int LUZOLogHandlerUnlock(LUZOLogHandler* handler)
{
    if (handler == NULL || handler->primary == NULL) {
        return 0;
    }
    return LUZOFileAppenderUnlock(handler->primary);
}

void LUZOLogHandlerRelease(LUZOLogHandler* handler)
{
    if (handler == NULL) {
        return;
    }
    release_appender(&handler->primary);
    release_appender(&handler->secondary);
    free(handler);
}

int LUZOLogHandlerExportViaIPC(LUZOLogHandler* handler, void* buffer, size_t* size)
{
    if (handler == NULL || size == NULL) {
        return -1;
    }
    LUZOFileAppender* appenders[2] = {handler->primary, handler->secondary};
    size_t sizes[2] = {0, 0};
    size_t total = 1;
    for (int i = 0; i < 2; ++i) {
        if (appenders[i] == NULL) {
            continue;
        }
        if (LUZOFileAppenderExportViaIPC(appenders[i], NULL, &sizes[i]) != 1 || sizes[i] > UINT16_MAX) {
            return -1;
        }
        total += 2 + sizes[i];
    }
    if (buffer == NULL || *size < total) {
        *size = total;
        return 1;
    }
    uint8_t* out = (uint8_t*)buffer;
    out[0] = (uint8_t)((handler->standardOutput ? 0x80 : 0) | (handler->primary != NULL ? 0x40 : 0) |
                       (handler->secondary != NULL ? 0x20 : 0) | (handler->timestamp ? 0x10 : 0));
    size_t offset = 1;
    for (int i = 0; i < 2; ++i) {
        if (appenders[i] == NULL) {
            continue;
        }
        uint16_t length = (uint16_t)sizes[i];
        memcpy(out + offset, &length, sizeof(length));
        offset += sizeof(length);
        size_t written = sizes[i];
        if (LUZOFileAppenderExportViaIPC(appenders[i], out + offset, &written) != 0 || written != sizes[i]) {
            return -1;
        }
        offset += written;
    }
    *size = total;
    return 0;
}

int LUZOLogHandlerImportViaIPC(const void* record, size_t length, LUZOLogHandler** handler)
{
    if (record == NULL || handler == NULL || length < 1) {
        return -1;
    }
    const uint8_t* in = (const uint8_t*)record;
    LUZOLogHandler* h = calloc(1, sizeof(*h));
    if (h == NULL) {
        return -1;
    }
    h->standardOutput = (in[0] & 0x80) ? 1 : 0;
    h->timestamp = (in[0] & 0x10) ? 1 : 0;
    const uint8_t present[2] = {(uint8_t)(in[0] & 0x40), (uint8_t)(in[0] & 0x20)};
    LUZOFileAppender** slots[2] = {&h->primary, &h->secondary};
    size_t offset = 1;
    for (int i = 0; i < 2; ++i) {
        if (!present[i]) {
            continue;
        }
        uint16_t size;
        if (length - offset < sizeof(size)) {
            LUZOLogHandlerRelease(h);
            return -1;
        }
        memcpy(&size, in + offset, sizeof(size));
        offset += sizeof(size);
        if (length - offset < size || LUZOFileAppenderImportViaIPC(in + offset, size, slots[i]) != 0) {
            LUZOLogHandlerRelease(h);
            return -1;
        }
        /* The descriptors travel separately (LUZOLogHandlerImportViaIPCSetFileDsecriptors); until then the
           exporter's numbers mean nothing here and must never be closed. */
        LUZOFileAppenderSetDescriptor(*slots[i], -1);
        offset += size;
    }
    *handler = h;
    return 0;
}

int LUZOLogHandlerExportViaIPCGetFileDescriptors(LUZOLogHandler* handler, int* primary, int* secondary)
{
    if (handler == NULL || primary == NULL || secondary == NULL) {
        printf("LUZOLogHandlerExportViaIPC : ERROR01\n");
        fflush(stdout);
        return -1;
    }
    *primary = handler->primary != NULL ? handler->primary->descriptor : -1;
    *secondary = handler->secondary != NULL ? handler->secondary->descriptor : -1;
    return 0;
}

int LUZOLogHandlerImportViaIPCSetFileDsecriptors(LUZOLogHandler* handler, int primary, int secondary)
{
    if (handler == NULL) {
        return -1;
    }
    if ((handler->primary != NULL) != (primary != -1) || (handler->secondary != NULL) != (secondary != -1)) {
        return -1;
    }
    if (handler->primary != NULL) {
        LUZOFileAppenderSetDescriptor(handler->primary, primary);
    }
    if (handler->secondary != NULL) {
        LUZOFileAppenderSetDescriptor(handler->secondary, secondary);
    }
    return 0;
}

void LUZOLogEnableOutput(uint8_t timestamp)
{
    release_appender(&_OLOG_HANDLER.primary);
    release_appender(&_OLOG_HANDLER.secondary);
    _OLOG_HANDLER.standardOutput = 1;
    _OLOG_HANDLER.timestamp = timestamp ? 1 : 0;
}

void LUZOLogDisableOutput(const char* path, uint8_t truncate, const char* secondPath, uint8_t timestamp)
{
    if (path == NULL || path[0] == '\0') {
        path = DEFAULT_OUTPUT_PATH;
    }
    if (_OLOG_HANDLER.primary == NULL || !LUZOFileAppenderEquals(_OLOG_HANDLER.primary, path)) {
        LUZOFileAppender* old = _OLOG_HANDLER.primary;
        _OLOG_HANDLER.primary = LUZOFileAppenderNew(path, truncate, 0, 1, 0);
        release_appender(&old);
    }
    if (secondPath == NULL) {
        release_appender(&_OLOG_HANDLER.secondary);
    } else if (strcmp(secondPath, path) != 0 &&
               (_OLOG_HANDLER.secondary == NULL || !LUZOFileAppenderEquals(_OLOG_HANDLER.secondary, secondPath))) {
        LUZOFileAppender* old = _OLOG_HANDLER.secondary;
        _OLOG_HANDLER.secondary = LUZOFileAppenderNew(secondPath, 1, 0, 1, 0);
        release_appender(&old);
    }
    /* The record takes a line per entry: its lines go out together, not in a write each. */
    LUZOFileAppenderSetBuffered(_OLOG_HANDLER.primary, 1);
    LUZOFileAppenderSetBuffered(_OLOG_HANDLER.secondary, 1);
    _OLOG_HANDLER.standardOutput = 0;
    _OLOG_HANDLER.timestamp = timestamp ? 1 : 0;
}

void LUZOLogFlushOutput(void)
{
    LUZOFileAppenderFlush(_OLOG_HANDLER.primary);
    LUZOFileAppenderFlush(_OLOG_HANDLER.secondary);
}

/* The message, formatted whole: in the stack buffer when it fits, else in memory of its own
   (*owned, for the caller to free). A record line names its file whole however long the name, so
   that two long names differing in their tail never read the same. Without that memory the text
   is the buffer's cut one, and on a formatting error the format itself. */
static const char* format_message(char* buffer, char** owned, const char* format, va_list args)
{
    *owned = NULL;
    if (format[0] == '%' && format[1] == 's' && format[2] == '\0') {
        const char* text = va_arg(args, const char*);
        return text != NULL ? text : "(null)";
    }
    va_list again;
    va_copy(again, args);
    const int length = vsnprintf(buffer, MESSAGE_BUFFER, format, args);
    const char* text = length < 0 ? format : buffer;
    if (length >= 0 && (size_t)length >= MESSAGE_BUFFER) {
        char* whole = malloc((size_t)length + 1);
        if (whole != NULL && vsnprintf(whole, (size_t)length + 1, format, again) == length) {
            *owned = whole;
            text = whole;
        } else {
            free(whole);
        }
    }
    va_end(again);
    return text;
}

/* The prefix, the text and the line end (when newline is set) to an appender as one piece, so
   that another writer of a shared file never comes between them; without the memory for it, in
   two. */
static void write_to(LUZOFileAppender* appender, const char* prefix, const char* text, bool newline)
{
    const size_t head = strlen(prefix);
    const size_t length = strlen(text);
    if (head == 0) {
        LUZOFileAppenderLogLine(appender, text, length, newline);
        return;
    }
    char small[MESSAGE_BUFFER];
    char* piece = head + length <= sizeof(small) ? small : malloc(head + length);
    if (piece == NULL) {
        LUZOFileAppenderLogLine(appender, prefix, head, 0);
        LUZOFileAppenderLogLine(appender, text, length, newline);
        return;
    }
    memcpy(piece, prefix, head);
    memcpy(piece + head, text, length);
    LUZOFileAppenderLogLine(appender, piece, head + length, newline);
    if (piece != small) {
        free(piece);
    }
}

static void output(LUZOLogHandler* h, const char* form, bool stamped, bool secondary, const char* format,
                   va_list args)
{
    if (format == NULL) {
        return;
    }
    char message[MESSAGE_BUFFER];
    char* owned;
    const char* text = format_message(message, &owned, format, args);
    const bool newline = strcmp(form, "%s\n") == 0;
    char prefix[STAMP_BUFFER] = "";
    if (strcmp(form, "\r%s") == 0) {
        prefix[0] = '\r';
        prefix[1] = '\0';
    } else if (stamped && h->timestamp) {
        struct timeval now;
        struct tm tm;
        if (gettimeofday(&now, NULL) != 0 || _localtime_s(&tm, &now.tv_sec) != 0 ||
            snprintf(prefix, sizeof(prefix), "%04d/%02d/%02d %02d:%02d:%02d.%06llu ", tm.tm_year + 1900, tm.tm_mon + 1,
                     tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, (unsigned long long)now.tv_usec) < 0) {
            free(owned);
            return;
        }
    }
    if (h->primary != NULL) {
        write_to(h->primary, prefix, text, newline);
        if (secondary && h->secondary != NULL) {
            write_to(h->secondary, prefix, text, newline);
        }
    } else if (h->standardOutput) {
        printf("%s%s%s", prefix, text, newline ? "\n" : "");
        fflush(stdout);
    }
    free(owned);
}

void _LUZOOLogText(LUZOLogHandler* handler, const char* text, size_t length)
{
    if (text == NULL) {
        return;
    }
    LUZOLogHandler* h = handler != NULL ? handler : &_OLOG_HANDLER;
    if (h->timestamp || h->primary == NULL) {
        _LUZOOLog(handler, NULL, 0, 0, "%s", text);
        return;
    }
    /* Ended as a "%s" message is: up to a zero byte in it. */
    const size_t n = strnlen(text, length);
    LUZOFileAppenderLogLine(h->primary, text, n, 1);
    if (h->secondary != NULL) {
        LUZOFileAppenderLogLine(h->secondary, text, n, 1);
    }
}

#define OUTPUT_WRITER(name, form, stamped, secondary, nullMeansDefault)                                       \
    void name(LUZOLogHandler* handler, const char* component, intptr_t reserved, int32_t line,             \
              const char* format, ...)                                                                      \
    {                                                                                                       \
        (void)component;                                                                                    \
        (void)reserved;                                                                                     \
        (void)line;                                                                                         \
        if (handler == NULL) {                                                                              \
            if (!(nullMeansDefault)) {                                                                      \
                return;                                                                                     \
            }                                                                                               \
            handler = &_OLOG_HANDLER;                                                                       \
        }                                                                                                   \
        va_list args;                                                                                       \
        va_start(args, format);                                                                             \
        output(handler, form, stamped, secondary, format, args);                                            \
        va_end(args);                                                                                       \
    }

OUTPUT_WRITER(_LUZOOLog, "%s\n", true, true, true)
OUTPUT_WRITER(_LUZOOLogNoLB, "%s", false, true, true)
OUTPUT_WRITER(_LUZOOLogCRPrefixedNoLB, "\r%s", false, true, true)
OUTPUT_WRITER(_LUZOSLog, "%s\n", false, false, false)
