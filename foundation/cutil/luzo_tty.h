#ifndef LUZO_FOUNDATION_CUTIL_LUZO_TTY_H
#define LUZO_FOUNDATION_CUTIL_LUZO_TTY_H

#include <stddef.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Writes the text to the controlling terminal, or to standard error without one; 0 or -1. */
int tputprompt(const char* text);
/* Reads one line from standard input with echo off; size in: buffer size, out: text length. */
int tgetpass(char* buffer, size_t* size);
/* As tgetpass, the line read from in (a stream over standard input); echo is set on standard input. */
int tgetpass_from(FILE* in, char* buffer, size_t* size);
/* As tgetpass_from, writing prompt (when not null) with tputprompt once echo is off. A read
   stopped meanwhile (Ctrl-Z, or a read from the background) gives the terminal its settings
   back before the process stops; continued in the foreground, echo is off again and the prompt
   shown again; continued in the background, the terminal is left alone until the read is in the
   foreground again (fg), or until a stop asked meanwhile ends it. */
int tgetpass_prompted(const char* prompt, FILE* in, char* buffer, size_t* size);
/* Gives standard input back the echo a pass-phrase read turned off, when one is reading; for a
   process about to end by a signal. Async-signal-safe. */
void tty_restore_echo(void);
/* Columns of the terminal, 0 when unknown. */
int luzo_term_get_width(void);

#ifdef __cplusplus
}
#endif

#endif
