#ifndef KIV_RUNTIME_LOG_KIV_LOG_H
#define KIV_RUNTIME_LOG_KIV_LOG_H

/* The engine's C log interface: forwarders to the foundation's LUZOLog functions, and the
   creation of log handlers, of which only the two terminal creators make "-" and "!". */

#include <stdbool.h>
#include <stdint.h>

#include "foundation/log/luzo_log.h"
#include "foundation/log/luzo_output_log.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Standard output ("-") and standard error ("!"), without rolling and without time stamps. */
LUZOLogHandler* KIVStdoutLogHandlerCreate(void);
LUZOLogHandler* KIVStderrLogHandlerCreate(void);
/* Null for "-" and "!" (in any letter case); any other path goes to LUZOLogHandlerCreate. */
LUZOLogHandler* KIVLogHandlerCreate(const char* path, const LUZOLogRollingConf* rolling, uint8_t deferred,
                                    uint8_t rollOnWrite, uint8_t shared, uint8_t timestamp);
int64_t KIVLogHandlerGetLength(LUZOLogHandler* handler);
int KIVLogHandlerLock(LUZOLogHandler* handler);
int KIVLogHandlerUnlock(LUZOLogHandler* handler);
void KIVLogHandlerRelease(LUZOLogHandler* handler);

bool KIVLogLoadRollingConf(LUZOLogRollingConf* conf, int32_t kind, int64_t maxFileSize, int32_t backups,
                           const char* datePattern);
int32_t KIVLogSetFileAppender(const char* path, const LUZOLogRollingConf* rolling, uint8_t deferred,
                              uint8_t rollOnWrite, uint8_t shared);
void KIVLogPerformRollingFileAppender(void);
void KIVLogDisableStdout(void);
void KIVLogEnableStdout(void);
void KIVLogDisablePidPrefixed(void);
void KIVLogEnablePidPrefixed(void);
void KIVLogEnableOutput(uint8_t timestamp);
void KIVLogDisableOutput(const char* path, uint8_t truncate, const char* secondPath, uint8_t timestamp);
/* Writes out the record lines held for one write. */
void KIVLogFlushOutput(void);
void KIVLogSetCallbackLogging(const LUZOLogging* table);
void KIVLogSetVerboseCallbackLogging(const LUZOLogging* table);
void KIVLogSetLevel(uint8_t level);
uint8_t KIVLogGetLevel(void);
void KIVLogSetVerboseLevel(uint8_t level);
void KIVLogEnableVerbose(void);
void KIVLogDisableVerbose(void);
bool KIVLogVerboseEnabled(void);
void KIVLogQueryConfiguration(void);
void KIVLogSaveConfiguration(void);

#ifdef __cplusplus
}
#endif

#endif
