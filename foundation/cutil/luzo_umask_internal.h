#ifndef LUZO_FOUNDATION_CUTIL_LUZO_UMASK_INTERNAL_H
#define LUZO_FOUNDATION_CUTIL_LUZO_UMASK_INTERNAL_H

#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Luzo_umask_open without its log lines, for the log library's own files (it must not log into itself). */
int luzo_umask_open_quiet(const char* path, int flags, mode_t mode);

#ifdef __cplusplus
}
#endif

#endif
