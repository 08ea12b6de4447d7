#ifndef KIV_RUNTIME_LOG_KIV_CLI_TERMINAL_LOG_H
#define KIV_RUNTIME_LOG_KIV_CLI_TERMINAL_LOG_H

/* The programs' user-facing lines: ordinary lines on standard output (unless quiet) or standard
   error (always), and the progress animation, drawn on a terminal, a pipe or a file alike, each
   write flushed. An ordinary line first ends a pending animation line; a prompt suspends the
   animation. */

#include <stdbool.h>
#include <stdint.h>

#include "foundation/log/luzo_output_log.h"

#ifdef __cplusplus
extern "C" {
#endif

bool KIVCLITerminalLogHandlerSetup(void);
void KIVCLITerminalLogHandlerTeardown(void);
bool KIVCLITerminalLogHandlerGetWorking(void);
bool KIVCLITerminalLogHandlerHasStdout(void);
bool KIVCLITerminalLogHandlerHasStderr(void);
LUZOLogHandler* KIVCLITerminalLogHandlerGetStdout(void);
LUZOLogHandler* KIVCLITerminalLogHandlerGetStderr(void);
void KIVCLITerminalLogHandlerSetQuiet(bool quiet);
bool KIVCLITerminalLogHandlerGetQuiet(void);
/* Notice lines and the animation on standard error instead of standard output, so that standard
   output carries only what the program prints as its result. */
void KIVCLITerminalLogHandlerSetNoticesToStderr(bool toStderr);
bool KIVCLITerminalLogHandlerGetStdoutNotTTY(void);
bool KIVCLITerminalLogHandlerGetAcceptAnimationProgress(void);
bool KIVCLITerminalLogHandlerGetAcceptAnimationResult(void);
bool KIVCLITerminalLogHandlerGetAnimationWorking(void);
bool KIVCLITerminalLogHandlerGetAnimationSuspended(void);
bool KIVCLITerminalLogHandlerGetAnimationSuspendIllegalState(void);

void KIVCLITerminalLogHandlerStartAnimation(void);
void KIVCLITerminalLogHandlerStopAnimation(void);
void KIVCLITerminalLogHandlerFlushPrintingAnimation(void);
bool KIVCLITerminalLogHandlerSuspendAnimation(void);
bool KIVCLITerminalLogHandlerResumeAnimation(void);

/* The text is formatted once, whole however long, and then written as it is. */
void _KIV_CLITerminalLog(bool toStderr, const char* format, ...) LUZO_LOG_PRINTF(2, 3);
/* A line made by the caller, written whole however long it is (a failure line naming a long path
   keeps its closing quote); never read as a format. */
void _KIV_CLITerminalLine(bool toStderr, const char* text);
/* A notice or warning: on standard error, so that standard output holds results alone, and
   silenced by quiet mode as a line to standard output is. */
void _KIV_CLITerminalNotice(const char* format, ...) LUZO_LOG_PRINTF(1, 2);
/* The program's name as its own lines start ("kivpwd: ..."), set by the front end at start-up,
   before any other thread runs. */
void KIVCLITerminalLogSetProgramName(const char* name);
/* A line on standard error that starts with the program's name, where one was set. */
void _KIV_CLITerminalNamedError(const char* format, ...) LUZO_LOG_PRINTF(1, 2);
void _KIV_CLITerminalAnimationProgress(bool first, const char* format, ...) LUZO_LOG_PRINTF(2, 3);
void _KIV_CLITerminalAnimationResult(const char* format, ...) LUZO_LOG_PRINTF(1, 2);

#ifdef __cplusplus
}
#endif

#endif
