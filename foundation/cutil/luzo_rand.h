#ifndef LUZO_FOUNDATION_CUTIL_LUZO_RAND_H
#define LUZO_FOUNDATION_CUTIL_LUZO_RAND_H

#ifdef __cplusplus
extern "C" {
#endif

/* A value from the operating system's secure random source; 0, -1 for null, else the source's error number. */
int _rand_s(unsigned int* value);

#ifdef __cplusplus
}
#endif

#endif
