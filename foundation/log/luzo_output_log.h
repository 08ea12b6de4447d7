#ifndef LUZO_FOUNDATION_LOG_LUZO_OUTPUT_LOG_H
#define LUZO_FOUNDATION_LOG_LUZO_OUTPUT_LOG_H

#include <stddef.h>
#include <stdint.h>

#include "foundation/log/luzo_file_appender.h"
#include "foundation/log/luzo_log.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Where output-log text goes: one or two appenders, or standard output. */
typedef struct LUZOLogHandler {
    uint8_t standardOutput;
    LUZOFileAppender* primary;
    LUZOFileAppender* secondary;
    uint8_t timestamp;
} LUZOLogHandler;

LUZOLogHandler* LUZOLogHandlerCreate(const char* path, const LUZOLogRollingConf* rolling, uint8_t deferred,
                                     uint8_t rollOnWrite, uint8_t shared, uint8_t timestamp);
int64_t LUZOLogHandlerGetLength(LUZOLogHandler* handler);
int LUZOLogHandlerLock(LUZOLogHandler* handler);
int LUZOLogHandlerUnlock(LUZOLogHandler* handler);
void LUZOLogHandlerRelease(LUZOLogHandler* handler);
/* 0 written, 1 buffer missing or too small (size holds the total), -1 failure. */
int LUZOLogHandlerExportViaIPC(LUZOLogHandler* handler, void* buffer, size_t* size);
int LUZOLogHandlerImportViaIPC(const void* record, size_t length, LUZOLogHandler** handler);
int LUZOLogHandlerExportViaIPCGetFileDescriptors(LUZOLogHandler* handler, int* primary, int* secondary);
int LUZOLogHandlerImportViaIPCSetFileDsecriptors(LUZOLogHandler* handler, int primary, int secondary);

/* The process-wide output handler that a null handler stands for. */
extern LUZOLogHandler _OLOG_HANDLER;

void LUZOLogEnableOutput(uint8_t timestamp);
/* A null or empty path is ".kiv.out". */
void LUZOLogDisableOutput(const char* path, uint8_t truncate, const char* secondPath, uint8_t timestamp);
/* Writes out the record's held lines (the file's are written in whole lines, at least every second). */
void LUZOLogFlushOutput(void);

void _LUZOOLog(LUZOLogHandler* handler, const char* component, intptr_t reserved, int32_t line, const char* format,
               ...) LUZO_LOG_PRINTF(5, 6);
void _LUZOOLogNoLB(LUZOLogHandler* handler, const char* component, intptr_t reserved, int32_t line,
                   const char* format, ...) LUZO_LOG_PRINTF(5, 6);
void _LUZOOLogCRPrefixedNoLB(LUZOLogHandler* handler, const char* component, intptr_t reserved, int32_t line,
                             const char* format, ...) LUZO_LOG_PRINTF(5, 6);
/* The line _LUZOOLog(handler, component, 0, line, "%s", text) writes, for a text of the given length
   made by the caller (a record line per entry): without the formatting and the copies on the way. */
void _LUZOOLogText(LUZOLogHandler* handler, const char* text, size_t length);
/* A null handler writes nothing. */
void _LUZOSLog(LUZOLogHandler* handler, const char* component, intptr_t reserved, int32_t line, const char* format,
               ...) LUZO_LOG_PRINTF(5, 6);

#ifdef __cplusplus
}
#endif

#endif
