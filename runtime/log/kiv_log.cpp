#include "runtime/log/kiv_log.h"

#include <strings.h>

extern "C" {

LUZOLogHandler* KIVStdoutLogHandlerCreate(void) { return LUZOLogHandlerCreate("-", nullptr, 0, 0, 0, 0); }

LUZOLogHandler* KIVStderrLogHandlerCreate(void) { return LUZOLogHandlerCreate("!", nullptr, 0, 0, 0, 0); }

LUZOLogHandler* KIVLogHandlerCreate(const char* path, const LUZOLogRollingConf* rolling, uint8_t deferred,
                                    uint8_t rollOnWrite, uint8_t shared, uint8_t timestamp) {
    if (path != nullptr && (strcasecmp(path, "-") == 0 || strcasecmp(path, "!") == 0)) {
        return nullptr;
    }
    return LUZOLogHandlerCreate(path, rolling, deferred, rollOnWrite, shared, timestamp);
}

int64_t KIVLogHandlerGetLength(LUZOLogHandler* handler) { return LUZOLogHandlerGetLength(handler); }
int KIVLogHandlerLock(LUZOLogHandler* handler) { return LUZOLogHandlerLock(handler); }
int KIVLogHandlerUnlock(LUZOLogHandler* handler) { return LUZOLogHandlerUnlock(handler); }
void KIVLogHandlerRelease(LUZOLogHandler* handler) { LUZOLogHandlerRelease(handler); }

bool KIVLogLoadRollingConf(LUZOLogRollingConf* conf, int32_t kind, int64_t maxFileSize, int32_t backups,
                           const char* datePattern) {
    return LUZOLogLoadRollingConf(conf, kind, maxFileSize, backups, datePattern);
}

int32_t KIVLogSetFileAppender(const char* path, const LUZOLogRollingConf* rolling, uint8_t deferred,
                              uint8_t rollOnWrite, uint8_t shared) {
    return LUZOLogSetFileAppender(path, rolling, deferred, rollOnWrite, shared);
}

void KIVLogPerformRollingFileAppender(void) { LUZOLogPerformRollingFileAppender(); }
void KIVLogDisableStdout(void) { LUZOLogDisableStdout(); }
void KIVLogEnableStdout(void) { LUZOLogEnableStdout(); }
void KIVLogDisablePidPrefixed(void) { LUZOLogDisablePidPrefixed(); }
void KIVLogEnablePidPrefixed(void) { LUZOLogEnablePidPrefixed(); }
void KIVLogEnableOutput(uint8_t timestamp) { LUZOLogEnableOutput(timestamp); }
void KIVLogDisableOutput(const char* path, uint8_t truncate, const char* secondPath, uint8_t timestamp) {
    LUZOLogDisableOutput(path, truncate, secondPath, timestamp);
}
void KIVLogFlushOutput(void) { LUZOLogFlushOutput(); }
void KIVLogSetCallbackLogging(const LUZOLogging* table) { LUZOLogSetCallbackLogging(table); }
void KIVLogSetVerboseCallbackLogging(const LUZOLogging* table) { LUZOLogSetVerboseCallbackLogging(table); }
void KIVLogSetLevel(uint8_t level) { LUZOLogSetLevel(level); }
uint8_t KIVLogGetLevel(void) { return LUZOLogGetLevel(); }
void KIVLogSetVerboseLevel(uint8_t level) { LUZOLogSetVerboseLevel(level); }
void KIVLogEnableVerbose(void) { LUZOLogEnableVerbose(); }
void KIVLogDisableVerbose(void) { LUZOLogDisableVerbose(); }
bool KIVLogVerboseEnabled(void) { return LUZOLogVerboseEnabled(); }
void KIVLogQueryConfiguration(void) { LUZOLogQueryConfiguration(); }
void KIVLogSaveConfiguration(void) { LUZOLogSaveConfiguration(); }

}  // extern "C"
