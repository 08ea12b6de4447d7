#include "foundation/cutil/luzo_tty.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

static int write_all(int fd, const char* text, size_t length)
{
    while (length > 0) {
        ssize_t n = write(fd, text, length);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        text += n;
        length -= (size_t)n;
    }
    return 0;
}

int tputprompt(const char* text)
{
    if (text == NULL) {
        return -1;
    }
    int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
        int rc = write_all(fd, text, strlen(text));
        close(fd);
        return rc;
    }
    /* Without a terminal the prompt goes with the other notices, never into a result on standard output. */
    if (fprintf(stderr, "%s", text) < 0 || fflush(stderr) != 0) {
        return -1;
    }
    return 0;
}

/* The terminal's settings while a read has its echo off, for a process ending meanwhile. */
static struct termios g_echoing;
static volatile sig_atomic_t g_silenced = 0;

void tty_restore_echo(void)
{
    if (g_silenced) {
        (void)tcsetattr(STDIN_FILENO, TCSANOW, &g_echoing);
    }
}

int tgetpass(char* buffer, size_t* size)
{
    return tgetpass_from(stdin, buffer, size);
}

int tgetpass_from(FILE* in, char* buffer, size_t* size)
{
    if (size == NULL) {
        return -1;
    }
    if (buffer == NULL || *size < 1) {
        errno = EINVAL;
        return -1;
    }
    struct termios saved;
    int haveTerminal = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (haveTerminal) {
        struct termios silent = saved;
        silent.c_lflag &= ~(tcflag_t)ECHO;
        g_echoing = saved;
        g_silenced = 1;
        (void)tcsetattr(STDIN_FILENO, TCSANOW, &silent);
    }

    /* Counted as read, not by strlen: a typed NUL must not hide how long the line was. */
    size_t count = 0;
    while (count + 1 < *size) {
        int c = getc(in);
        if (c == EOF || c == '\n') {
            break;
        }
        buffer[count++] = (char)c;
    }
    buffer[count] = '\0';
    *size = count;

    if (haveTerminal) {
        (void)tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        g_silenced = 0;
    }
    /* The user's Enter was not echoed. */
    (void)tputprompt("\n");
    return 0;
}

int luzo_term_get_width(void)
{
    static const int descriptors[] = {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO};
    for (size_t i = 0; i < sizeof(descriptors) / sizeof(descriptors[0]); ++i) {
        struct winsize ws;
        if (ioctl(descriptors[i], TIOCGWINSZ, &ws) == 0) {
            return ws.ws_col;
        }
    }
    return 0;
}
