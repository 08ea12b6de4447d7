/*
 * Keeps three process-wide masks in static variables: a remembered copy of the process umask, and
 * one extra mask each for files and directories. The remembered value is only stored and handed
 * back, while the extra masks change what gets created. Opens go through luzo_umask_open_quiet,
 * which takes the file mask off the mode, except for a plain fopen used when there is nothing to
 * add. The fopen variants share one function that turns the mode text into open flags, opens a
 * descriptor and wraps it in a stream. The extra masks are read at the time of each call, so they
 * must be set before the files they are meant for are created.
 */
#define _GNU_SOURCE
#include "foundation/cutil/luzo_umask.h"

#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/cutil/luzo_umask_internal.h"
#include "foundation/log/luzo_log.h"

static const char* const COMPONENT = "luzo/_std/umask";

static uint16_t _UMASK = 0;
/* Zero stands for "no extra mask", so the has functions need no separate flag. */
static uint16_t _FUMASK = 0;
static uint16_t _DUMASK = 0;

void Luzo_umask_save(void)
{
    /* umask can only be read by replacing it, so the value found is put back at once. */
    mode_t current = umask(0);
    umask(current);
    _UMASK = (uint16_t)current;
}

void Luzo_umask_save_given(mode_t mask)
{
    _UMASK = (uint16_t)mask;
}

mode_t Luzo_umask_get(void)
{
    return _UMASK;
}

int Luzo_umask_scan(const char* text, mode_t* mask)
{
    if (text == NULL || mask == NULL) {
        return -1;
    }
    _LUZOLogDebug(COMPONENT, 0, __LINE__, "validate_umask input %s", text);
    /* Turns away the empty text too, as its terminator is below '0'. */
    if (text[0] < '0' || text[0] > '7') {
        return -1;
    }
    /* Four digits at most: longer texts cannot be a umask, and stopping early keeps the value in range. */
    unsigned value = 0;
    size_t digits = 0;
    while (text[digits] >= '0' && text[digits] <= '7') {
        if (digits == 4) {
            return -1;
        }
        value = value * 8 + (unsigned)(text[digits] - '0');
        ++digits;
    }

    /* Printing the value back at each width and comparing whole texts rejects whatever follows the
       digits: "0228" stops at 022, and none of 0022, 022 and 22 equals it. "22" matches at the
       third form. The mask is written only on a match. */
    static const struct {
        const char* format;
        const char* label;
    } forms[] = {{"%04o", "p04o"}, {"%03o", "p03o"}, {"%02o", "p02o"}, {"%01o", "p01o"}};
    for (size_t i = 0; i < sizeof(forms) / sizeof(forms[0]); ++i) {
        char printed[16];
        snprintf(printed, sizeof(printed), forms[i].format, value);
        _LUZOLogDebug(COMPONENT, 0, __LINE__, "validate_umask value for umask validation (%s): %s", forms[i].label,
                      printed);
        if (strcasecmp(printed, text) == 0) {
            *mask = (mode_t)value;
            return 0;
        }
    }
    return -1;
}

int Luzo_umask_set_extras(mode_t fileMask, mode_t directoryMask)
{
    _FUMASK = (uint16_t)fileMask;
    _DUMASK = (uint16_t)directoryMask;
    return 0;
}

void Luzo_umask_clear_extras(void)
{
    _FUMASK = 0;
    _DUMASK = 0;
}

bool Luzo_umask_has_extras(void)
{
    return _FUMASK != 0 || _DUMASK != 0;
}

bool Luzo_umask_has_extra_fumask(void)
{
    return _FUMASK != 0;
}

bool Luzo_umask_has_extra_dumask(void)
{
    return _DUMASK != 0;
}

mode_t Luzo_umask_get_extra_fumask(void)
{
    return _FUMASK;
}

mode_t Luzo_umask_get_extra_dumask(void)
{
    return _DUMASK;
}

int luzo_umask_open_quiet(const char* path, int flags, mode_t mode)
{
    if (path == NULL) {
        errno = EINVAL;
        return -1;
    }
    /* With a file mask of 0077 a mode of 0666 is passed on as 0600. */
    return open(path, flags, mode & ~(mode_t)_FUMASK);
}

int Luzo_umask_open(const char* path, int flags, mode_t mode)
{
    _LUZOLogDebug(COMPONENT, 0, __LINE__, "Luzo_umask_open %s %08o %08o ...", path != NULL ? path : "",
                  (unsigned)flags, (unsigned)mode);
    int fd = luzo_umask_open_quiet(path, flags, mode);
    /* The caller needs the errno of the open, which the log call below may change. */
    int saved = errno;
    _LUZOLogDebug(COMPONENT, 0, __LINE__, "Luzo_umask_open done (%d).", fd);
    errno = saved;
    return fd;
}

/* The mode text as fopen reads it: r, w or a first, then "+" anywhere for update, "x" and "e" as glibc has them. */
static int rwmode_to_flags(const char* mode, int* flags)
{
    _LUZOLogDebug(COMPONENT, 0, __LINE__, "rwmode_to_flags %s ...", mode);
    /* An empty text has no second character to start from, so the search then begins at the
       terminator itself. */
    int update = strchr(mode + (mode[0] != '\0' ? 1 : 0), '+') != NULL;
    switch (mode[0]) {
    case 'r':
        *flags = update ? O_RDWR : O_RDONLY;
        break;
    case 'w':
        *flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
        if (strchr(mode + 1, 'x') != NULL) {
            *flags |= O_EXCL;
        }
        break;
    case 'a':
        *flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
        break;
    default:
        errno = EINVAL;
        _LUZOLogDebug(COMPONENT, 0, __LINE__, "rwmode_to_flags skipped [unknown_mode].");
        return -1;
    }
    if (strchr(mode + 1, 'e') != NULL) {
        *flags |= O_CLOEXEC;
    }
    _LUZOLogDebug(COMPONENT, 0, __LINE__, "rwmode_to_flags done (%08o).", (unsigned)*flags);
    return 0;
}

/* useMode tells whether omode counts, because 0 is itself a mode a caller can ask for. */
static FILE* umask_fopen_oflags_omode(const char* path, const char* mode, int oflags, int useMode, mode_t omode)
{
    if (path == NULL || mode == NULL) {
        errno = EINVAL;
        return NULL;
    }
    _LUZOLogDebug(COMPONENT, 0, __LINE__, "umask_fopen_oflags_omode %s %s %08o %d %08o ...", path, mode,
                  (unsigned)oflags, useMode, (unsigned)omode);
    /* With nothing to add, the C library opens the file and reads the mode text by its own rules;
       rwmode_to_flags is used only past this point. */
    if (oflags == 0 && _FUMASK == 0 && !useMode) {
        return fopen(path, mode);
    }
    int flags = 0;
    if (rwmode_to_flags(mode, &flags) != 0) {
        int saved = errno;
        _LUZOLogDebug(COMPONENT, 0, __LINE__, "umask_fopen_oflags_omode skipped [invalid_rw_mode].");
        errno = saved;
        return NULL;
    }
    /* 0666 is what fopen itself creates files with. */
    mode_t creation = useMode ? omode : 0666;
    _LUZOLogDebug(COMPONENT, 0, __LINE__, "umask_fopen_oflags_omode oflags=%08o omode=%08o.", (unsigned)flags,
                  (unsigned)creation);
    FILE* stream = NULL;
    int fd = Luzo_umask_open(path, flags | oflags, creation);
    if (fd >= 0) {
        /* The open has already created or truncated the file, so fdopen only wraps the descriptor.
           On success fclose will close it; on failure it still has to be closed here, with errno
           kept across the close. */
        stream = fdopen(fd, mode);
        if (stream == NULL) {
            int saved = errno;
            close(fd);
            errno = saved;
        }
    }
    int saved = errno;
    _LUZOLogDebug(COMPONENT, 0, __LINE__, "umask_fopen_oflags_omode done (%p).", (void*)stream);
    errno = saved;
    return stream;
}

FILE* Luzo_umask_fopen(const char* path, const char* mode)
{
    return umask_fopen_oflags_omode(path, mode, 0, 0, 0);
}

FILE* Luzo_umask_fopen_oflags(const char* path, const char* mode, int oflags)
{
    return umask_fopen_oflags_omode(path, mode, oflags, 0, 0);
}

FILE* Luzo_umask_fopen_omode(const char* path, const char* mode, mode_t omode)
{
    return umask_fopen_oflags_omode(path, mode, 0, 1, omode);
}

FILE* Luzo_umask_fopen_oflags_omode(const char* path, const char* mode, int oflags, mode_t omode)
{
    return umask_fopen_oflags_omode(path, mode, oflags, 1, omode);
}

int Luzo_umask_mkdir(const char* path, mode_t mode)
{
    if (path == NULL) {
        errno = EINVAL;
        return -1;
    }
    /* 0777 with a directory mask of 0027 becomes 0750; the file mask plays no part. */
    return mkdir(path, mode & ~(mode_t)_DUMASK);
}
