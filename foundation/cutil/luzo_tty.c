#include "foundation/cutil/luzo_tty.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdbool.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "foundation/cutil/luzo_stop.h"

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
/* A pass-phrase read on a terminal is under way. */
static volatile sig_atomic_t g_reading = 0;
/* Echo is off by this read's hand: the terminal is the read's to give back. Exchanged, since a stop
   and a continue may be heard on two threads at once. */
static atomic_int g_held = 0;

/* The job-control stops heard while echo is off: the terminal gets its modes back before the
   process stops, since the shell that continues it does not give them back to the read. */
static const int g_stops[] = {SIGTSTP, SIGTTIN, SIGTTOU};
#define STOP_COUNT (sizeof(g_stops) / sizeof(g_stops[0]))
static struct sigaction g_stopActions[STOP_COUNT];
static int g_stopTaken[STOP_COUNT];
/* A read continued in the background, brought to the foreground while it waits (fg after bg),
   hears it only by the continue the shell sends then. */
static struct sigaction g_continueAction;
static int g_continueTaken = 0;
/* The prompt of the read under way, shown again when it is continued. */
static const char* volatile g_prompt = NULL;

void tty_restore_echo(void)
{
    if (atomic_exchange(&g_held, 0) != 0) {
        (void)tcsetattr(STDIN_FILENO, TCSANOW, &g_echoing);
    }
}

static void silence(void)
{
    struct termios silent = g_echoing;
    silent.c_lflag &= ~(tcflag_t)ECHO;
    (void)tcsetattr(STDIN_FILENO, TCSANOW, &silent);
}

/* tputprompt's way, with async-signal-safe calls only. */
static void put_prompt_again(void)
{
    const char* prompt = g_prompt;
    if (prompt == NULL) {
        return;
    }
    int fd = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    (void)write_all(fd >= 0 ? fd : STDERR_FILENO, prompt, strlen(prompt));
    if (fd >= 0) {
        close(fd);
    }
}

static bool in_foreground(void)
{
    return tcgetpgrp(STDIN_FILENO) == getpgrp();
}

/* A continued read turns echo off again and asks again, in the foreground only: in the background
   the terminal is the shell's, and a stop asked meanwhile ends the read instead. Async-signal-safe. */
static void take_terminal(void)
{
    if (!g_reading || luzo_stop_requested() || !in_foreground() || atomic_exchange(&g_held, 1) != 0) {
        return;
    }
    silence();
    put_prompt_again();
}

/* Gives the terminal back, stops as the signal would have, and once continued takes it again.
   The handler masks the stops and the continue while it runs, so the terminal calls here never
   stop the process themselves. */
static void on_stop(int signal)
{
    int saved = errno;
    tty_restore_echo();
    struct sigaction ours;
    struct sigaction stop;
    memset(&stop, 0, sizeof(stop));
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    (void)sigaction(signal, &stop, &ours);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    (void)pthread_sigmask(SIG_UNBLOCK, &only, NULL);
    /* Directed at this thread, so the stop happens here, before raise returns. */
    (void)raise(signal);
    (void)pthread_sigmask(SIG_BLOCK, &only, NULL);
    (void)sigaction(signal, &ours, NULL);
    take_terminal();
    errno = saved;
}

static void on_continue(int signal)
{
    (void)signal;
    int saved = errno;
    take_terminal();
    errno = saved;
}

static void hear_stops(void)
{
    struct sigaction action;
    memset(&action, 0, sizeof(action));
    action.sa_handler = on_stop;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < STOP_COUNT; ++i) {
        sigaddset(&action.sa_mask, g_stops[i]);
    }
    sigaddset(&action.sa_mask, SIGCONT);
    /* A read the stop interrupted goes on. */
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < STOP_COUNT; ++i) {
        g_stopTaken[i] = 0;
        if (sigaction(g_stops[i], NULL, &g_stopActions[i]) != 0) {
            continue;
        }
        /* Ignored (a shell without job control): the read cannot be stopped. */
        if ((g_stopActions[i].sa_flags & SA_SIGINFO) == 0 && g_stopActions[i].sa_handler == SIG_IGN) {
            continue;
        }
        g_stopTaken[i] = sigaction(g_stops[i], &action, NULL) == 0;
    }
    action.sa_handler = on_continue;
    g_continueTaken = sigaction(SIGCONT, &action, &g_continueAction) == 0;
}

static void leave_stops(void)
{
    for (size_t i = 0; i < STOP_COUNT; ++i) {
        if (g_stopTaken[i]) {
            (void)sigaction(g_stops[i], &g_stopActions[i], NULL);
            g_stopTaken[i] = 0;
        }
    }
    if (g_continueTaken) {
        (void)sigaction(SIGCONT, &g_continueAction, NULL);
        g_continueTaken = 0;
    }
}

/* Gives back the echo the read still holds; never stopped for it by SIGTTOU, since a read ended
   in the background (by a stop) must end the process, not stop it again. True when it held it. */
static bool give_back_at_end(const struct termios* saved)
{
    if (atomic_exchange(&g_held, 0) == 0) {
        return false;
    }
    sigset_t output;
    sigset_t before;
    sigemptyset(&output);
    sigaddset(&output, SIGTTOU);
    (void)pthread_sigmask(SIG_BLOCK, &output, &before);
    (void)tcsetattr(STDIN_FILENO, TCSANOW, saved);
    (void)pthread_sigmask(SIG_SETMASK, &before, NULL);
    return true;
}

int tgetpass(char* buffer, size_t* size)
{
    return tgetpass_from(stdin, buffer, size);
}

int tgetpass_from(FILE* in, char* buffer, size_t* size)
{
    return tgetpass_prompted(NULL, in, buffer, size);
}

int tgetpass_prompted(const char* prompt, FILE* in, char* buffer, size_t* size)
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
        g_echoing = saved;
        g_prompt = prompt;
        g_reading = 1;
        hear_stops();
        /* Started in the background, this stops the process by SIGTTOU, which gives it back. */
        atomic_store(&g_held, 1);
        silence();
    }
    if (prompt != NULL) {
        (void)tputprompt(prompt);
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

    /* The user's Enter was not echoed; a read that ended where the terminal was not its own (in
       the background, by a stop) writes nothing more there. */
    bool lineEnd = !haveTerminal;
    if (haveTerminal) {
        /* A stop from here on finds the read over and leaves the terminal alone. */
        g_reading = 0;
        lineEnd = give_back_at_end(&saved);
        leave_stops();
        g_prompt = NULL;
    }
    if (lineEnd) {
        (void)tputprompt("\n");
    }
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
