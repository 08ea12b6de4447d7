#ifndef KIV_DRIVER_TRANSFER_KIVD_TRANSFER_RSYNC_COMPATIBLE_LOG_H
#define KIV_DRIVER_TRANSFER_KIVD_TRANSFER_RSYNC_COMPATIBLE_LOG_H

/* The compatible logger: one process-wide record of the information categories the user asked
   for (the info word), quiet, human-readable numbers and an optional log file. Category
   messages go to standard output, uncategorised ones (errors and warnings) to standard error,
   and both are copied into the log file with a date and process-id prefix. Set up before the
   transfer's threads start and only read afterwards. */

#include <stdbool.h>

#include "foundation/log/luzo_log.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Categories the sides print with. */
#define KIV_RSYNC_COMPAT_INFO_DEL 0x4ULL
#define KIV_RSYNC_COMPAT_INFO_NAME 0x100ULL
#define KIV_RSYNC_COMPAT_INFO_PROGRESS1 0x400ULL
#define KIV_RSYNC_COMPAT_INFO_PROGRESS2 0x800ULL
#define KIV_RSYNC_COMPAT_INFO_STATS 0x4000ULL
#define KIV_RSYNC_COMPAT_INFO_STATS2 0x8000ULL
#define KIV_RSYNC_COMPAT_INFO_SYMSAFE 0x20000ULL

/* logFile empty for none. A further set-up replaces the record and releases the one it
   replaces. False, installing nothing, when the record cannot be made; false, installing the
   record without a file, when the log file cannot be opened: the reason and "Ignoring "log file"
   setting." go to standard error. */
bool KIVRsyncCompatLogHandlerSetup(const char* logFile, bool quiet, unsigned long long infoWord,
                                   unsigned long long debugWord, bool ignored, bool humanReadable);
void KIVRsyncCompatLogHandlerTeardown(void);

bool KIVRsyncCompatLogHandlerGetWorking(void);
/* Whether a line of these categories would be shown now (a record is set up, not quiet, the words
   name them); uncategorised lines (both 0) always are while a record is set up. */
bool KIVRsyncCompatLogHandlerShows(unsigned long long infoBits, unsigned long long debugBits);
// Uncategorised lines (failures) written since the handler was set up.
unsigned long long KIVRsyncCompatLogHandlerGetErrorLines(void);
bool KIVRsyncCompatLogHandlerGetQuiet(void);
bool KIVRsyncCompatLogHandlerGetHumanReadable(void);
bool KIVRsyncCompatLogHandlerGetProgress1(void);
bool KIVRsyncCompatLogHandlerGetProgress2(void);
bool KIVRsyncCompatLogHandlerHasInfoFlags(unsigned long long bits);
bool KIVRsyncCompatLogHandlerHasDebugFlags(unsigned long long bits);
bool KIVRsyncCompatLogHandlerHasStdout(void);
bool KIVRsyncCompatLogHandlerHasStderr(void);

/* Comma-separated words, compared without regard to case; unknown words change nothing. */
unsigned long long KIVRsyncCompatibleLogInfoFlagsLoad(const char* words);
unsigned long long KIVRsyncCompatibleLogInfoFlagsAdd(unsigned long long word, const char* name);
/* Whether the word names an info item a user may give, with or without its level number. */
bool KIVRsyncCompatibleLogInfoItemKnown(const char* word);
/* Debug words are accepted and ignored: always 0. */
unsigned long long KIVRsyncCompatibleLogDebugFlagsLoad(const char* words);
unsigned long long KIVRsyncCompatibleLogDebugFlagsAdd(unsigned long long word, const char* name);

/* The text is formatted once (at most 2048 characters) and then written as it is. */
void _KIV_RsyncCompatLog(unsigned long long infoBits, unsigned long long debugBits, int ignored, const char* format,
                         ...) LUZO_LOG_PRINTF(4, 5);
void _KIV_RsyncCompatAnimationProgress(bool newLine, unsigned long long infoBits, unsigned long long debugBits,
                                       int ignored, const char* format, ...) LUZO_LOG_PRINTF(5, 6);
void _KIV_RsyncCompatAnimationResult(unsigned long long infoBits, unsigned long long debugBits, int ignored,
                                     const char* format, ...) LUZO_LOG_PRINTF(4, 5);

#ifdef __cplusplus
}
#endif

#endif
