#define _GNU_SOURCE
#include "foundation/log/luzo_file_appender.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "foundation/cutil/luzo_stop.h"
#include "foundation/cutil/luzo_time.h"
#include "foundation/cutil/luzo_umask_internal.h"
#include "foundation/log/luzo_log.h"
#include "foundation/log/luzo_log_internal.h"

#define LOG_FILE_MODE 0640
#define COPY_BLOCK 8192
#define PENDING_CAPACITY 65536
#define WRITE_ROOM_SLICE_MS 20

LuzoFileAppenderRegistry _FA_REG = {PTHREAD_MUTEX_INITIALIZER, 0, NULL, NULL};

static LUZOFileAppenderClock _CLOCK = NULL;

void LUZOFileAppenderSetClock(LUZOFileAppenderClock clock)
{
    _CLOCK = clock;
}

int64_t luzo_log_clock_now(void)
{
    return _CLOCK != NULL ? _CLOCK() : (int64_t)time(NULL);
}

static bool is_stdout_path(const char* path)
{
    return strcmp(path, "-") == 0;
}

static bool is_stderr_path(const char* path)
{
    return strcmp(path, "!") == 0;
}

static bool is_standard_path(const char* path)
{
    return is_stdout_path(path) || is_stderr_path(path);
}

/* The log library must not log from here: its lock may already be held by this thread. */
static int open_path(const char* path, bool truncate)
{
    if (is_stdout_path(path)) {
        return STDOUT_FILENO;
    }
    if (is_stderr_path(path)) {
        return STDERR_FILENO;
    }
    /* A link planted where the log or record file goes is refused (ELOOP), never written through. */
    int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (truncate ? O_TRUNC : O_APPEND);
    return luzo_umask_open_quiet(path, flags, LOG_FILE_MODE);
}

/* A terminal or pipe whose reader stopped reading holds a write for as long as it stays so: its
   writes wait for room in slices and give up once a stop was requested, the rest of the text
   dropped. After a write that found no room, the room is waited for by time: a terminal polls
   writable while it has any room, however little. 1 to write, 0 to ask again, -1 to give up. */
static int wait_for_room(int fd, bool full)
{
    /* Once stopped, a line finds room at once or not at all: the lines after it wait no slice each. */
    const bool stopping = luzo_stop_requested();
    if (stopping && full) {
        errno = EINTR;
        return -1;
    }
    struct pollfd room = {fd, POLLOUT, 0};
    const int ready = poll(&room, full ? 0 : 1, stopping ? 0 : WRITE_ROOM_SLICE_MS);
    if (ready < 0 && errno != EINTR) {
        return -1;
    }
    if (ready <= 0) {
        if (stopping || luzo_stop_requested()) {
            errno = EINTR;
            return -1;
        }
        return full ? 1 : 0;
    }
    return 1;
}

static void close_quiet(LUZOFileAppender* a)
{
    if (a->quietOpen) {
        close(a->quietDescriptor);
        a->quietOpen = 0;
    }
}

/* The non-blocking descriptor for a terminal or pipe, opened anew when fd now stands for another
   file; -1 where it cannot be opened. O_NONBLOCK is never set on fd itself: its description is
   shared with the shell and the rest of a pipeline, which would meet EAGAIN on their own reads
   and writes, and keep the flag if this process died before putting it back. */
static int quiet_descriptor(LUZOFileAppender* a, int fd, const struct stat* status)
{
    if (a->quietOpen && a->quietDevice == status->st_dev && a->quietInode == status->st_ino) {
        return a->quietDescriptor;
    }
    close_quiet(a);
    /* Only a pipe or a terminal is opened again: another device (a pseudo-terminal's master among
       them) may hand a new open something else than the file fd has. */
    int number;
    if (!S_ISFIFO(status->st_mode) && (!isatty(fd) || ioctl(fd, TIOCGPTN, &number) == 0)) {
        return -1;
    }
    char link[32];
    snprintf(link, sizeof(link), "/proc/self/fd/%d", fd);
    const int quiet = open(link, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat opened;
    if (quiet < 0) {
        return -1;
    }
    if (fstat(quiet, &opened) != 0 || opened.st_dev != status->st_dev || opened.st_ino != status->st_ino) {
        close(quiet);
        return -1;
    }
    a->quietOpen = 1;
    a->quietDescriptor = quiet;
    a->quietDevice = status->st_dev;
    a->quietInode = status->st_ino;
    return quiet;
}

/* One write that never waits where the file would make it: a socket is sent to without waiting, a
   terminal or pipe written through its non-blocking descriptor; without one, a piece of at most
   PIPE_BUF bytes, which fits the room of a pipe that polls writable. */
static ssize_t write_piece(int fd, int quiet, bool socket, const char* text, size_t length)
{
    if (socket) {
        return send(fd, text, length, MSG_DONTWAIT | MSG_NOSIGNAL);
    }
    if (quiet >= 0) {
        return write(quiet, text, length);
    }
    return write(fd, text, length > PIPE_BUF ? PIPE_BUF : length);
}

static int write_all(LUZOFileAppender* a, const char* text, size_t length)
{
    const int fd = a->descriptor;
    struct stat status;
    const bool known = fstat(fd, &status) == 0;
    /* A regular file takes the whole text at once and never holds it. */
    const bool waits = !known || !S_ISREG(status.st_mode);
    const bool socket = known && S_ISSOCK(status.st_mode);
    const int quiet = waits && known && !socket ? quiet_descriptor(a, fd, &status) : -1;
    bool full = false;
    while (length > 0) {
        if (waits) {
            const int room = wait_for_room(fd, full);
            if (room < 0) {
                return -1;
            }
            if (room == 0) {
                continue;
            }
        }
        ssize_t n = waits ? write_piece(fd, quiet, socket, text, length) : write(fd, text, length);
        full = waits && n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        if (n < 0) {
            if (errno == EINTR || full) {
                continue;
            }
            return -1;
        }
        text += n;
        length -= (size_t)n;
    }
    return 0;
}

static void set_descriptor(LUZOFileAppender* a, int fd)
{
    close_quiet(a);
    a->descriptor = fd;
    ++a->descriptorChange;
}

static void close_file(LUZOFileAppender* a)
{
    if (a->descriptor >= 0 && !is_standard_path(a->path)) {
        close(a->descriptor);
    }
    set_descriptor(a, -1);
}

static int reopen(LUZOFileAppender* a, bool truncate)
{
    int fd = open_path(a->path, truncate);
    if (fd < 0) {
        return -1;
    }
    set_descriptor(a, fd);
    return 0;
}

/* Keeps errno of the failure across the clean-up calls. */
static int fail_keeping_errno(int saved)
{
    errno = saved != 0 ? saved : EIO;
    return -1;
}

static int copy_file(const char* source, const char* destination)
{
    int in = open(source, O_RDONLY);
    if (in < 0) {
        return -1;
    }
    int out = luzo_umask_open_quiet(destination, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, LOG_FILE_MODE);
    if (out < 0) {
        int saved = errno;
        close(in);
        return fail_keeping_errno(saved);
    }
    char block[COPY_BLOCK];
    int rc = 0;
    for (;;) {
        ssize_t n = read(in, block, sizeof(block));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            rc = -1;
            break;
        }
        if (n == 0) {
            break;
        }
        ssize_t w = write(out, block, (size_t)n);
        if (w != n) {
            if (w >= 0) {
                errno = EIO;
            }
            rc = -1;
            break;
        }
    }
    int saved = errno;
    if (close(out) != 0 && rc == 0) {
        saved = errno;
        rc = -1;
    }
    close(in);
    return rc == 0 ? 0 : fail_keeping_errno(saved);
}

static char* numbered_path(const char* path, int number)
{
    char* name = NULL;
    if (asprintf(&name, "%s.%d", path, number) < 0) {
        return NULL;
    }
    return name;
}

/* Moves path.(i-1) to path.i from the oldest down; in shared mode the file itself is copied, not moved. */
static int shift_backups(LUZOFileAppender* a)
{
    for (int i = a->backups; i >= 1; --i) {
        char* source = i > 1 ? numbered_path(a->path, i - 1) : strdup(a->path);
        char* destination = numbered_path(a->path, i);
        int rc = 0;
        struct stat st;
        if (source == NULL || destination == NULL) {
            errno = ENOMEM;
            rc = -1;
        } else if (lstat(source, &st) != 0) {
            rc = errno == ENOENT ? 1 : -1;
        } else if (i == a->backups && unlink(destination) != 0 && errno != ENOENT) {
            rc = -1;
        } else if (i == 1 && a->shared) {
            rc = copy_file(a->path, destination);
        } else {
            rc = rename(source, destination);
        }
        int saved = errno;
        free(source);
        free(destination);
        if (rc < 0) {
            return fail_keeping_errno(saved);
        }
    }
    return 0;
}

static int roll_by_size(LUZOFileAppender* a)
{
    if (a->descriptor < 0) {
        errno = EBADF;
        return -1;
    }
    struct stat st;
    if (fstat(a->descriptor, &st) != 0) {
        return -1;
    }
    if (st.st_size < a->maxFileSize) {
        return 0;
    }
    if (a->shared) {
        if (flock(a->descriptor, LOCK_EX) != 0) {
            return -1;
        }
        if (fstat(a->descriptor, &st) != 0) {
            int saved = errno;
            flock(a->descriptor, LOCK_UN);
            return fail_keeping_errno(saved);
        }
        /* Another process rolled while we waited for the lock. */
        if (st.st_size < a->maxFileSize) {
            flock(a->descriptor, LOCK_UN);
            return 0;
        }
    } else if (!is_standard_path(a->path)) {
        int rc = close(a->descriptor);
        set_descriptor(a, -1);
        if (rc != 0) {
            int saved = errno;
            reopen(a, false);
            return fail_keeping_errno(saved);
        }
    }

    int rc = a->backups > 0 ? shift_backups(a) : 0;
    if (rc == 0) {
        if (a->shared) {
            rc = ftruncate(a->descriptor, 0);
            if (rc == 0) {
                flock(a->descriptor, LOCK_UN);
                return 0;
            }
        } else {
            rc = reopen(a, true);
            if (rc == 0) {
                return 0;
            }
        }
    }
    int saved = errno;
    if (a->shared) {
        flock(a->descriptor, LOCK_UN);
    } else if (a->descriptor < 0) {
        reopen(a, false);
    }
    return fail_keeping_errno(saved);
}

/* Start of T's period and the first instant of the next one. */
static void next_period(int kind, const struct tm* t, struct tm* start, int64_t* next)
{
    struct tm s = *t;
    struct tm n;
    time_t seconds;
    switch (kind) {
    case LUZO_FA_DATE_MONTH:
        s.tm_hour = s.tm_min = s.tm_sec = 0;
        n = s;
        n.tm_mday = 1;
        if (++n.tm_mon > 11) {
            n.tm_mon = 0;
            ++n.tm_year;
        }
        break;
    case LUZO_FA_DATE_DAY:
        s.tm_hour = s.tm_min = s.tm_sec = 0;
        /* The next calendar day's midnight, whether the day has 23, 24 or 25 hours. */
        n = s;
        ++n.tm_mday;
        break;
    case LUZO_FA_DATE_HOUR: {
        s.tm_min = s.tm_sec = 0;
        struct tm c = s;
        c.tm_isdst = -1;
        seconds = mktime(&c) + 3600;
        localtime_r(&seconds, &n);
        n.tm_min = n.tm_sec = 0;
        break;
    }
    default: {
        s.tm_sec = 0;
        struct tm c = s;
        c.tm_isdst = -1;
        seconds = mktime(&c) + 60;
        localtime_r(&seconds, &n);
        n.tm_sec = 0;
        break;
    }
    }
    n.tm_isdst = -1;
    *next = (int64_t)mktime(&n);
    *start = s;
}

static void period_label(const LUZOFileAppender* a, char* label, size_t size)
{
    const struct tm* p = &a->period;
    int year = p->tm_year + 1900, month = p->tm_mon + 1;
    switch (a->dateKind) {
    case LUZO_FA_DATE_MONTH:
        snprintf(label, size, "%04d-%02d", year, month);
        break;
    case LUZO_FA_DATE_DAY:
        snprintf(label, size, "%04d-%02d-%02d", year, month, p->tm_mday);
        break;
    case LUZO_FA_DATE_HOUR:
        snprintf(label, size, "%04d-%02d-%02d-%02d", year, month, p->tm_mday, p->tm_hour);
        break;
    default:
        snprintf(label, size, "%04d-%02d-%02d-%02d-%02d", year, month, p->tm_mday, p->tm_hour, p->tm_min);
        break;
    }
}

static int roll_by_date(LUZOFileAppender* a)
{
    int64_t now = luzo_log_clock_now();
    if (now < a->nextRollingTime) {
        return 0;
    }
    char label[64];
    period_label(a, label, sizeof(label));
    char* destination = NULL;
    if (asprintf(&destination, "%s.%s", a->path, label) < 0) {
        errno = ENOMEM;
        return -1;
    }

    int rc;
    if (a->shared) {
        rc = flock(a->descriptor, LOCK_EX);
        if (rc == 0) {
            struct stat st;
            /* Another process saw the period end first and has already made the copy. */
            if (lstat(destination, &st) != 0) {
                rc = copy_file(a->path, destination);
                if (rc == 0) {
                    rc = ftruncate(a->descriptor, 0);
                }
            }
            int saved = errno;
            flock(a->descriptor, LOCK_UN);
            errno = saved;
        }
    } else {
        close_file(a);
        rc = rename(a->path, destination);
        if (rc == 0) {
            rc = reopen(a, true);
        }
    }
    int saved = errno;
    free(destination);
    if (rc != 0) {
        if (a->descriptor < 0) {
            reopen(a, false);
        }
        return fail_keeping_errno(saved);
    }

    time_t current = (time_t)now;
    struct tm t;
    if (_localtime_s(&t, &current) == 0) {
        next_period(a->dateKind, &t, &a->period, &a->nextRollingTime);
    }
    return 0;
}

/* Seconds of a clock that never goes back; read without a system call. */
static int64_t steady_seconds(void)
{
    struct timespec now;
    if (clock_gettime(CLOCK_MONOTONIC_COARSE, &now) != 0) {
        return 0;
    }
    return (int64_t)now.tv_sec;
}

/* Once the exit flush has run, nothing is held any more: a line logged later goes straight out. */
static volatile bool _EXITING = false;

static bool keeps_lines(const LUZOFileAppender* a)
{
    return !_EXITING && a->buffered && a->pending != NULL && !a->shared && a->rolling == NULL && a->descriptor >= 0;
}

/* Writes what is held: all of it, or only up to its last line end, so that a reader never meets a
   line cut short. Held text the write fails on is dropped, as an unbuffered line would have been. */
static void write_pending(LUZOFileAppender* a, bool all)
{
    if (a->pendingLength == 0) {
        return;
    }
    size_t length = a->pendingLength;
    if (!all) {
        while (length > 0 && a->pending[length - 1] != '\n') {
            --length;
        }
        if (length == 0) {
            return;
        }
    }
    if (a->descriptor >= 0) {
        (void)write_all(a, a->pending, length);
    }
    memmove(a->pending, a->pending + length, a->pendingLength - length);
    a->pendingLength -= length;
    a->pendingLines = 0;
    a->pendingSince = steady_seconds();
}

static void start_flusher(void);

/* A text and, when newline is set, its line end: held while the file keeps lines, else written at
   once (after what is held, so that lines keep their order) as one piece. */
static void write_bytes(LUZOFileAppender* a, const char* text, size_t length, bool newline)
{
    const size_t total = length + (newline ? 1 : 0);
    const bool keeping = keeps_lines(a);
    if (!keeping || a->pendingLength + total > PENDING_CAPACITY) {
        write_pending(a, true);
    }
    if (keeping && total <= PENDING_CAPACITY) {
        if (a->pendingLength == 0) {
            a->pendingSince = steady_seconds();
            start_flusher();
        }
        char* out = a->pending + a->pendingLength;
        memcpy(out, text, length);
        if (newline) {
            out[length] = '\n';
        }
        a->pendingLength += total;
        for (const char* end = memchr(out, '\n', total); end != NULL;
             end = memchr(end + 1, '\n', total - (size_t)(end + 1 - out))) {
            ++a->pendingLines;
        }
        if (a->pendingLines >= LUZO_FA_PENDING_LINES || steady_seconds() - a->pendingSince >= 1) {
            write_pending(a, false);
        }
        return;
    }
    /* A shared file is never kept in lines, so only a text written at once takes its lock. */
    const bool locked = a->shared && a->rollingKind != 0;
    if (locked && flock(a->descriptor, LOCK_SH) != 0) {
        return;
    }
    if (!newline) {
        (void)write_all(a, text, length);
    } else {
        /* One write, so that other writers of a shared file do not come between a line and its end;
           without the memory for it, two writes rather than a lost line. */
        char small[LUZO_LOG_MESSAGE_MAX + 2];
        char* line = total <= sizeof(small) ? small : malloc(total);
        if (line != NULL) {
            memcpy(line, text, length);
            line[length] = '\n';
            (void)write_all(a, line, total);
            if (line != small) {
                free(line);
            }
        } else if (write_all(a, text, length) == 0) {
            (void)write_all(a, "\n", 1);
        }
    }
    if (locked) {
        flock(a->descriptor, LOCK_UN);
    }
}

static void write_text(LUZOFileAppender* a, const char* text) { write_bytes(a, text, strlen(text), false); }

/* A failed roll is reported once in the file and turns rolling off for good. */
static void run_rolling(LUZOFileAppender* a)
{
    if (a->rolling(a) == 0) {
        return;
    }
    int err = errno;
    a->rolling = NULL;
    if (a->descriptor < 0) {
        return;
    }
    char notice[128];
    snprintf(notice, sizeof(notice), "Log rotation was failed and the rotation will be disabled (err=%d).", err);
    write_text(a, notice);
}

LUZOFileAppender* LUZOFileAppenderNew(const char* path, uint8_t truncate, uint8_t deferred, uint8_t rollOnWrite,
                                      uint8_t shared)
{
    if (path == NULL) {
        errno = EINVAL;
        return NULL;
    }
    int fd = -1;
    if (!deferred) {
        fd = open_path(path, truncate != 0);
        if (fd < 0) {
            return NULL;
        }
    }
    LUZOFileAppender* a = calloc(1, sizeof(*a));
    char* copy = strdup(path);
    if (a == NULL || copy == NULL || pthread_mutex_init(&a->lock, NULL) != 0) {
        free(a);
        free(copy);
        if (fd >= 0 && !is_standard_path(path)) {
            close(fd);
        }
        errno = ENOMEM;
        return NULL;
    }
    set_descriptor(a, fd);
    a->opened = deferred ? 0 : 1;
    a->truncate = truncate ? 1 : 0;
    a->path = copy;
    a->rollOnWrite = rollOnWrite ? 1 : 0;
    a->shared = shared ? 1 : 0;
    (void)LuzoFileAppenderRegistryAdd(&_FA_REG, a);
    return a;
}

void LUZOFileAppenderSetRollingInFileSize(LUZOFileAppender* appender, int64_t maxFileSize, int32_t backups)
{
    if (appender == NULL || is_standard_path(appender->path) || pthread_mutex_lock(&appender->lock) != 0) {
        return;
    }
    appender->dateKind = 0;
    memset(&appender->period, 0, sizeof(appender->period));
    appender->nextRollingTime = 0;
    appender->maxFileSize = maxFileSize;
    appender->backups = backups;
    appender->rollingKind = LUZO_LOG_ROLLING_FILE_SIZE;
    appender->rolling = roll_by_size;
    pthread_mutex_unlock(&appender->lock);
}

void LUZOFileAppenderSetRollingInDatePattern(LUZOFileAppender* appender, const char* pattern)
{
    if (appender == NULL || pattern == NULL || is_standard_path(appender->path)) {
        return;
    }
    int kind;
    if (strcasecmp(pattern, "yyyy-MM") == 0) {
        kind = LUZO_FA_DATE_MONTH;
    } else if (strcasecmp(pattern, "yyyy-MM-dd") == 0) {
        kind = LUZO_FA_DATE_DAY;
    } else if (strcasecmp(pattern, "yyyy-MM-dd-HH") == 0) {
        kind = LUZO_FA_DATE_HOUR;
    } else if (strcasecmp(pattern, "yyyy-MM-dd-HH-mm") == 0) {
        kind = LUZO_FA_DATE_MINUTE;
    } else {
        return;
    }
    if (pthread_mutex_lock(&appender->lock) != 0) {
        return;
    }
    struct stat st;
    struct tm modified;
    if (stat(appender->path, &st) == 0 && _localtime_s(&modified, &st.st_mtime) == 0) {
        next_period(kind, &modified, &appender->period, &appender->nextRollingTime);
        appender->dateKind = kind;
        appender->rollingKind = LUZO_LOG_ROLLING_DATE_PATTERN;
        appender->rolling = roll_by_date;
        appender->maxFileSize = 0;
        appender->backups = 0;
    }
    pthread_mutex_unlock(&appender->lock);
}

void LUZOFileAppenderClearRolling(LUZOFileAppender* appender)
{
    if (appender == NULL || pthread_mutex_lock(&appender->lock) != 0) {
        return;
    }
    appender->rolling = NULL;
    appender->rollingKind = 0;
    appender->maxFileSize = 0;
    appender->backups = 0;
    appender->dateKind = 0;
    pthread_mutex_unlock(&appender->lock);
}

void LUZOFileAppenderPerformRolling(LUZOFileAppender* appender)
{
    if (appender == NULL || is_standard_path(appender->path) || pthread_mutex_lock(&appender->lock) != 0) {
        return;
    }
    if (appender->rolling != NULL && appender->descriptor >= 0 && !appender->rollOnWrite) {
        run_rolling(appender);
    }
    pthread_mutex_unlock(&appender->lock);
}

int LUZOFileAppenderPerformRollingOnRegistry(void)
{
    return LuzoFileAppenderRegistryPerformRolling(&_FA_REG);
}

/* Under the appender's lock: opens the file on its first line and rolls it when due. False when
   there is nothing to write to. */
static bool ready_to_write(LUZOFileAppender* appender)
{
    if (!appender->opened) {
        if (appender->descriptor != -1) {
            return false;
        }
        int fd = open_path(appender->path, appender->truncate != 0);
        if (fd >= 0) {
            set_descriptor(appender, fd);
            appender->opened = 1;
        }
    }
    if (appender->rolling != NULL && appender->descriptor >= 0 && appender->rollOnWrite) {
        run_rolling(appender);
    }
    return appender->descriptor >= 0;
}

void LUZOFileAppenderLog(LUZOFileAppender* appender, const char* text)
{
    if (appender == NULL || text == NULL || pthread_mutex_lock(&appender->lock) != 0) {
        return;
    }
    if (ready_to_write(appender)) {
        write_text(appender, text);
    }
    pthread_mutex_unlock(&appender->lock);
}

void LUZOFileAppenderLogLine(LUZOFileAppender* appender, const char* text, size_t length, uint8_t newline)
{
    if (appender == NULL || text == NULL || pthread_mutex_lock(&appender->lock) != 0) {
        return;
    }
    if (ready_to_write(appender)) {
        write_bytes(appender, text, length, newline != 0);
    }
    pthread_mutex_unlock(&appender->lock);
}

void LUZOFileAppenderSetDescriptor(LUZOFileAppender* appender, int32_t descriptor)
{
    if (appender == NULL || pthread_mutex_lock(&appender->lock) != 0) {
        return;
    }
    set_descriptor(appender, descriptor);
    pthread_mutex_unlock(&appender->lock);
}

int64_t LUZOFileAppenderGetLength(LUZOFileAppender* appender)
{
    if (appender == NULL || pthread_mutex_lock(&appender->lock) != 0) {
        return -1;
    }
    int64_t length = -1;
    struct stat st;
    if (appender->descriptor >= 0 && fstat(appender->descriptor, &st) == 0) {
        length = (int64_t)st.st_size + (int64_t)appender->pendingLength;
    }
    pthread_mutex_unlock(&appender->lock);
    return length;
}

static int lock_file(LUZOFileAppender* appender, int operation)
{
    if (appender == NULL || pthread_mutex_lock(&appender->lock) != 0) {
        return 0;
    }
    int result = 1;
    write_pending(appender, true);
    if (appender->descriptor >= 0 && flock(appender->descriptor, operation) != 0) {
        result = 0;
    }
    pthread_mutex_unlock(&appender->lock);
    return result;
}

int LUZOFileAppenderLock(LUZOFileAppender* appender)
{
    return lock_file(appender, LOCK_EX | LOCK_NB);
}

int LUZOFileAppenderUnlock(LUZOFileAppender* appender)
{
    return lock_file(appender, LOCK_UN);
}

int LUZOFileAppenderEquals(const LUZOFileAppender* appender, const char* path)
{
    /* Exact: the file system tells case apart. */
    return appender != NULL && path != NULL && appender->path != NULL && strcmp(appender->path, path) == 0;
}

void LUZOFileAppenderDispose(LUZOFileAppender* appender)
{
    if (appender == NULL) {
        return;
    }
    (void)LuzoFileAppenderRegistryRemove(&_FA_REG, appender);
    if (pthread_mutex_lock(&appender->lock) != 0) {
        return;
    }
    write_pending(appender, true);
    free(appender->pending);
    appender->pending = NULL;
    appender->buffered = 0;
    if (appender->path != NULL) {
        close_file(appender);
    }
    free(appender->path);
    appender->path = NULL;
    appender->rolling = NULL;
    pthread_mutex_unlock(&appender->lock);
    pthread_mutex_destroy(&appender->lock);
}

/* Export record, host byte order: see the offsets in put_record. */
#define RECORD_FIXED 95

static size_t record_size(const LUZOFileAppender* a)
{
    return RECORD_FIXED + strlen(a->path);
}

static uint8_t* put(uint8_t* out, const void* value, size_t size)
{
    memcpy(out, value, size);
    return out + size;
}

static uint8_t* put_i32(uint8_t* out, int32_t value)
{
    return put(out, &value, sizeof(value));
}

static uint8_t* put_i64(uint8_t* out, int64_t value)
{
    return put(out, &value, sizeof(value));
}

int LUZOFileAppenderExportViaIPC(LUZOFileAppender* appender, void* buffer, size_t* size)
{
    if (appender == NULL || size == NULL || appender->path == NULL) {
        return -1;
    }
    if (pthread_mutex_lock(&appender->lock) != 0) {
        return -1;
    }
    size_t length = strlen(appender->path);
    if (length > UINT16_MAX) {
        pthread_mutex_unlock(&appender->lock);
        return -1;
    }
    size_t total = record_size(appender);
    if (buffer == NULL || *size < total) {
        *size = total;
        pthread_mutex_unlock(&appender->lock);
        return 1;
    }
    /* Whoever takes the descriptor writes after what this process has already logged. */
    write_pending(appender, true);
    uint8_t* out = (uint8_t*)buffer;
    out = put_i32(out, appender->descriptor);
    uint16_t pathLength = (uint16_t)length;
    out = put(out, &pathLength, sizeof(pathLength));
    out = put(out, appender->path, length + 1);
    out = put_i64(out, appender->maxFileSize);
    out = put_i32(out, appender->backups);
    out = put_i32(out, appender->dateKind);
    const struct tm* p = &appender->period;
    const int32_t fields[9] = {p->tm_sec, p->tm_min,
                               p->tm_hour, p->tm_mday, p->tm_mon, p->tm_year, p->tm_wday, p->tm_yday,
                               p->tm_isdst};
    for (size_t i = 0; i < 9; ++i) {
        out = put_i32(out, fields[i]);
    }
    memset(out, 0, 4);
    out += 4;
    out = put_i64(out, (int64_t)p->tm_gmtoff);
    memset(out, 0, 8);
    out += 8;
    out = put_i64(out, appender->nextRollingTime);
    out = put_i32(out, appender->rollingKind);
    *out++ = appender->opened;
    *out++ = appender->truncate;
    *out++ = appender->rollOnWrite;
    *out++ = appender->shared;
    *size = total;
    pthread_mutex_unlock(&appender->lock);
    return 0;
}

/* Reads fields in order and refuses any that does not fit in what is left. */
typedef struct RecordReader {
    const uint8_t* next;
    size_t left;
} RecordReader;

static bool take(RecordReader* r, void* value, size_t size)
{
    if (r->left < size) {
        return false;
    }
    memcpy(value, r->next, size);
    r->next += size;
    r->left -= size;
    return true;
}

int LUZOFileAppenderImportViaIPC(const void* record, size_t length, LUZOFileAppender** appender)
{
    if (record == NULL || appender == NULL) {
        return -1;
    }
    RecordReader r = {(const uint8_t*)record, length};
    int32_t descriptor;
    uint16_t pathLength;
    if (!take(&r, &descriptor, sizeof(descriptor)) || !take(&r, &pathLength, sizeof(pathLength)) ||
        r.left < (size_t)pathLength + 1 || r.next[pathLength] != '\0') {
        return -1;
    }
    char* path = strndup((const char*)r.next, pathLength);
    if (path == NULL || strlen(path) != pathLength) {
        free(path);
        return -1;
    }
    r.next += (size_t)pathLength + 1;
    r.left -= (size_t)pathLength + 1;

    LUZOFileAppender* a = calloc(1, sizeof(*a));
    if (a == NULL) {
        free(path);
        return -1;
    }
    set_descriptor(a, descriptor);
    a->path = path;
    int32_t fields[9];
    uint8_t padding[4], ignored[8];
    int64_t gmtoff;
    bool ok = take(&r, &a->maxFileSize, sizeof(a->maxFileSize)) && take(&r, &a->backups, sizeof(a->backups)) &&
              take(&r, &a->dateKind, sizeof(a->dateKind));
    for (size_t i = 0; ok && i < 9; ++i) {
        ok = take(&r, &fields[i], sizeof(fields[i]));
    }
    ok = ok && take(&r, padding, sizeof(padding)) && take(&r, &gmtoff, sizeof(gmtoff)) &&
         take(&r, ignored, sizeof(ignored)) && take(&r, &a->nextRollingTime, sizeof(a->nextRollingTime)) &&
         take(&r, &a->rollingKind, sizeof(a->rollingKind)) && take(&r, &a->opened, 1) &&
         take(&r, &a->truncate, 1) && take(&r, &a->rollOnWrite, 1) && take(&r, &a->shared, 1);
    if (!ok || pthread_mutex_init(&a->lock, NULL) != 0) {
        free(path);
        free(a);
        return -1;
    }
    a->period.tm_sec = fields[0];
    a->period.tm_min = fields[1];
    a->period.tm_hour = fields[2];
    a->period.tm_mday = fields[3];
    a->period.tm_mon = fields[4];
    a->period.tm_year = fields[5];
    a->period.tm_wday = fields[6];
    a->period.tm_yday = fields[7];
    a->period.tm_isdst = fields[8];
    a->period.tm_gmtoff = (long)gmtoff;
    /* Date rolling does not survive the transfer. */
    a->rolling = a->rollingKind == LUZO_LOG_ROLLING_FILE_SIZE ? roll_by_size : NULL;
    *appender = a;
    return 0;
}

int LuzoFileAppenderRegistryAdd(LuzoFileAppenderRegistry* registry, LUZOFileAppender* appender)
{
    if (registry == NULL || appender == NULL) {
        return -1;
    }
    LuzoFileAppenderRegistryNode* node = calloc(1, sizeof(*node));
    if (node == NULL || pthread_mutex_lock(&registry->lock) != 0) {
        free(node);
        return -1;
    }
    node->appender = appender;
    node->prev = registry->last;
    if (registry->last != NULL) {
        registry->last->next = node;
    } else {
        registry->first = node;
    }
    registry->last = node;
    ++registry->count;
    pthread_mutex_unlock(&registry->lock);
    return 0;
}

int LuzoFileAppenderRegistryRemove(LuzoFileAppenderRegistry* registry, LUZOFileAppender* appender)
{
    if (registry == NULL || appender == NULL || pthread_mutex_lock(&registry->lock) != 0) {
        return -1;
    }
    LuzoFileAppenderRegistryNode* node = registry->first;
    while (node != NULL && node->appender != appender) {
        node = node->next;
    }
    if (node == NULL) {
        pthread_mutex_unlock(&registry->lock);
        return -1;
    }
    if (node->prev != NULL) {
        node->prev->next = node->next;
    } else {
        registry->first = node->next;
    }
    if (node->next != NULL) {
        node->next->prev = node->prev;
    } else {
        registry->last = node->prev;
    }
    --registry->count;
    pthread_mutex_unlock(&registry->lock);
    free(node);
    return 0;
}

/* An open file keeps its identity until the descriptor changes; a deferred one is looked up by path
   each time, since another process may create or replace it before the first line. */
static bool written_file(LUZOFileAppender* a, LUZOFileIdentity* identity)
{
    struct stat status;
    if (a->descriptor < 0) {
        if (lstat(a->path, &status) != 0 || !S_ISREG(status.st_mode)) {
            return false;
        }
        identity->device = status.st_dev;
        identity->inode = status.st_ino;
        return true;
    }
    if (!a->identityKnown || a->identityChange != a->descriptorChange || a->identityDescriptor != a->descriptor) {
        if (fstat(a->descriptor, &status) != 0) {
            return false;
        }
        a->identityKnown = 1;
        a->identityChange = a->descriptorChange;
        a->identityDescriptor = a->descriptor;
        a->identityRegular = S_ISREG(status.st_mode) ? 1 : 0;
        a->identityDevice = status.st_dev;
        a->identityInode = status.st_ino;
    }
    identity->device = a->identityDevice;
    identity->inode = a->identityInode;
    return a->identityRegular != 0;
}

size_t LUZOFileAppenderListWrittenFiles(LUZOFileIdentity* identities, size_t max)
{
    if (pthread_mutex_lock(&_FA_REG.lock) != 0) {
        return 0;
    }
    size_t found = 0;
    for (LuzoFileAppenderRegistryNode* node = _FA_REG.first; node != NULL; node = node->next) {
        LUZOFileAppender* a = node->appender;
        if (a == NULL || a->path == NULL || is_standard_path(a->path) || pthread_mutex_lock(&a->lock) != 0) {
            continue;
        }
        LUZOFileIdentity identity;
        const bool regular = written_file(a, &identity);
        pthread_mutex_unlock(&a->lock);
        if (!regular) {
            continue;
        }
        if (found < max && identities != NULL) {
            identities[found] = identity;
        }
        ++found;
    }
    pthread_mutex_unlock(&_FA_REG.lock);
    return found;
}

int LuzoFileAppenderRegistryPerformRolling(LuzoFileAppenderRegistry* registry)
{
    if (registry == NULL || pthread_mutex_lock(&registry->lock) != 0) {
        return -1;
    }
    for (LuzoFileAppenderRegistryNode* node = registry->first; node != NULL; node = node->next) {
        LUZOFileAppenderPerformRolling(node->appender);
    }
    pthread_mutex_unlock(&registry->lock);
    return 0;
}

/* ---- held lines: the flusher, exit and fork */

static pthread_mutex_t _FLUSHER_LOCK = PTHREAD_MUTEX_INITIALIZER;
static bool _FLUSHER_STARTED = false;
static bool _HOOKS_SET = false;

static void flush_registry(bool all)
{
    if (pthread_mutex_lock(&_FA_REG.lock) != 0) {
        return;
    }
    for (LuzoFileAppenderRegistryNode* node = _FA_REG.first; node != NULL; node = node->next) {
        LUZOFileAppender* a = node->appender;
        if (a != NULL && a->buffered && pthread_mutex_lock(&a->lock) == 0) {
            write_pending(a, all);
            pthread_mutex_unlock(&a->lock);
        }
    }
    pthread_mutex_unlock(&_FA_REG.lock);
}

static void* flusher_run(void* unused)
{
    (void)unused;
    for (;;) {
        struct timespec second = {1, 0};
        while (nanosleep(&second, &second) != 0 && errno == EINTR) {
        }
        flush_registry(false);
    }
    return NULL;
}

static void flush_at_exit(void)
{
    _EXITING = true;
    flush_registry(true);
}

static void before_fork(void)
{
    (void)pthread_mutex_lock(&_FA_REG.lock);
}

static void after_fork_in_parent(void)
{
    pthread_mutex_unlock(&_FA_REG.lock);
}

/* The child's copies of held lines are the parent's to write; the flusher thread did not come along. */
static void after_fork_in_child(void)
{
    for (LuzoFileAppenderRegistryNode* node = _FA_REG.first; node != NULL; node = node->next) {
        if (node->appender != NULL) {
            node->appender->pendingLength = 0;
            node->appender->pendingLines = 0;
        }
    }
    _FLUSHER_STARTED = false;
    pthread_mutex_unlock(&_FA_REG.lock);
}

static void set_hooks(void)
{
    if (pthread_mutex_lock(&_FLUSHER_LOCK) != 0) {
        return;
    }
    if (!_HOOKS_SET) {
        _HOOKS_SET = atexit(flush_at_exit) == 0 &&
                     pthread_atfork(before_fork, after_fork_in_parent, after_fork_in_child) == 0;
    }
    pthread_mutex_unlock(&_FLUSHER_LOCK);
}

/* Called with an appender's lock held: never takes the registry's. */
static void start_flusher(void)
{
    if (_FLUSHER_STARTED || pthread_mutex_lock(&_FLUSHER_LOCK) != 0) {
        return;
    }
    if (!_FLUSHER_STARTED) {
        pthread_t thread;
        pthread_attr_t attributes;
        if (pthread_attr_init(&attributes) == 0) {
            if (pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) == 0 &&
                pthread_create(&thread, &attributes, flusher_run, NULL) == 0) {
                _FLUSHER_STARTED = true;
            }
            pthread_attr_destroy(&attributes);
        }
    }
    pthread_mutex_unlock(&_FLUSHER_LOCK);
}

void LUZOFileAppenderSetBuffered(LUZOFileAppender* appender, uint8_t buffered)
{
    if (appender == NULL) {
        return;
    }
    if (buffered) {
        set_hooks();
    }
    if (pthread_mutex_lock(&appender->lock) != 0) {
        return;
    }
    /* Standard output and error are written by others too: what goes there is never held back. */
    if (buffered && appender->path != NULL && is_standard_path(appender->path)) {
        buffered = 0;
    }
    if (buffered && !_EXITING && appender->pending == NULL) {
        appender->pending = malloc(PENDING_CAPACITY);
    }
    if (!buffered || appender->pending == NULL || _EXITING) {
        write_pending(appender, true);
        free(appender->pending);
        appender->pending = NULL;
        appender->buffered = 0;
    } else {
        appender->buffered = 1;
    }
    pthread_mutex_unlock(&appender->lock);
}

void LUZOFileAppenderFlush(LUZOFileAppender* appender)
{
    if (appender == NULL || pthread_mutex_lock(&appender->lock) != 0) {
        return;
    }
    write_pending(appender, true);
    pthread_mutex_unlock(&appender->lock);
}

void LUZOFileAppenderFlushAll(void)
{
    flush_registry(true);
}
