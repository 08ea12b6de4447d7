#ifndef LUZO_FOUNDATION_CUTIL_LUZO_UMASK_H
#define LUZO_FOUNDATION_CUTIL_LUZO_UMASK_H

#include <stdbool.h>
#include <stdio.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

void Luzo_umask_save(void);
void Luzo_umask_save_given(mode_t mask);
mode_t Luzo_umask_get(void);
/* Octal text of one to four digits; 0 with the value, or -1. */
int Luzo_umask_scan(const char* text, mode_t* mask);

int Luzo_umask_set_extras(mode_t fileMask, mode_t directoryMask);
void Luzo_umask_clear_extras(void);
bool Luzo_umask_has_extras(void);
bool Luzo_umask_has_extra_fumask(void);
bool Luzo_umask_has_extra_dumask(void);
mode_t Luzo_umask_get_extra_fumask(void);
mode_t Luzo_umask_get_extra_dumask(void);

/* open/fopen/mkdir with the extra umask taken off the mode; the process umask applies on top. */
int Luzo_umask_open(const char* path, int flags, mode_t mode);
FILE* Luzo_umask_fopen(const char* path, const char* mode);
FILE* Luzo_umask_fopen_oflags(const char* path, const char* mode, int oflags);
FILE* Luzo_umask_fopen_omode(const char* path, const char* mode, mode_t omode);
FILE* Luzo_umask_fopen_oflags_omode(const char* path, const char* mode, int oflags, mode_t omode);
int Luzo_umask_mkdir(const char* path, mode_t mode);

#ifdef __cplusplus
}
#endif

#endif
