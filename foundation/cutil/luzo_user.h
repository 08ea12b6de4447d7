#ifndef LUZO_FOUNDATION_CUTIL_LUZO_USER_H
#define LUZO_FOUNDATION_CUTIL_LUZO_USER_H

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Text results follow one copy protocol: -1 when size is null, when the entry is not found or the lookup
 * fails (size unchanged); 0 with the text copied and size = its length when the buffer holds it and its NUL;
 * otherwise 1 with size = length + 1.
 */
int Luzo_get_uprof_home_dir(const char* userName, char* buffer, size_t* size);
int Luzo_get_uprof_cur_uname(char* buffer, size_t* size);
int Luzo_uprof_get_home_dir_by_uid(uid_t uid, char* buffer, size_t* size);
int Luzo_uprof_get_username(uid_t uid, char* buffer, size_t* size);
int Luzo_uprof_get_groupname(gid_t gid, char* buffer, size_t* size);

int Luzo_uprof_has_passwd(uid_t uid, uint8_t* found);
int Luzo_uprof_has_passwd_by_uname(const char* userName, uint8_t* found);
int Luzo_uprof_has_group(gid_t gid, uint8_t* found);
int Luzo_uprof_get_uid(const char* userName, uid_t* uid, gid_t* gid);
int Luzo_uprof_get_gid(const char* groupName, gid_t* gid);
int Luzo_uprof_get_gid_by_uid(uid_t uid, gid_t* gid);
/* The result of getgrouplist as it is. */
int Luzo_uprof_get_groups(const char* userName, gid_t baseGid, gid_t* groups, int* count);
int Luzo_uprof_lookup_nobody(uint8_t selectUid, uid_t* uid, gid_t* gid);

int Luzo_uprof_set_getpwr_max_bufsize(uint64_t max);
int Luzo_uprof_set_getgrr_max_bufsize(uint64_t max);
uint64_t Luzo_uprof_get_getpwr_max_bufsize(void);
uint64_t Luzo_uprof_get_getgrr_max_bufsize(void);

#ifdef __cplusplus
}
#endif

#endif
