/*
 * Answers questions about users and groups from the system databases through the reentrant getpw
 * and getgr calls. Most public functions fill in a Lookup, choose a producer and pass both to
 * run_lookup, which retries with larger buffers until the entry fits or a limit is reached. The
 * producer then copies what the caller wants while the buffer still exists, and its return value
 * becomes the function's result. The two buffer limits are shared by the whole process and can be
 * changed at run time. Group lists are the exception: they come straight from getgrouplist.
 */
#define _GNU_SOURCE
#include "foundation/cutil/luzo_user.h"

#include <errno.h>
#include <grp.h>
#include <pwd.h>
#include <stdbool.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "foundation/log/luzo_log.h"

static const char* const COMPONENT = "luzo/_std/uprof";

/* Both the first buffer size and the lowest limit that set_max accepts. The size_t cast matters
   because the value is also passed to %zu in log formats. */
#define LOOKUP_INITIAL_BUFSIZE ((size_t)8192)

/* Starting from 8192 bytes, this allows three doublings for user entries; the group limit below
   allows six, as a group entry also carries its member list. */
static uint64_t _GETPW_R_BUFSIZE_MAX = 65536;
static uint64_t _GETGR_R_BUFSIZE_MAX = 524288;

/* The kind decides which database call is made, which key field is read, and whether pw or gr
   holds the entry. */
typedef enum { BY_PW_NAME, BY_PW_UID, BY_GR_NAME, BY_GR_GID } LookupKind;

/* One question and its answer. The name is borrowed and must stay valid until run_lookup returns.
   The strings inside pw and gr point into run_lookup's buffer, so they must not be used after it. */
typedef struct Lookup {
    LookupKind kind;
    const char* name;
    uid_t uid;
    gid_t gid;
    /* A format taking exactly one int, the error code. */
    const char* limitMessage;
    /* A format whose arguments must stay in the order run_lookup passes them: int, size_t,
       pointer, int, size_t, size_t. */
    const char* stepRecord;
    struct passwd pw;
    struct group gr;
    /* Set by run_lookup before the producer runs; producers must check it before reading pw or gr. */
    bool found;
} Lookup;

/* Whatever the caller wants from the entry, taken while the lookup buffer is still alive. */
typedef int (*LookupResult)(const Lookup* lookup, void* context);

/* The return code and the found flag are separate because these calls return 0 with a null result
   when there is simply no such entry. */
static int call_database(Lookup* lk, char* buffer, size_t size, bool* found)
{
    int rc;
    if (lk->kind == BY_PW_NAME || lk->kind == BY_PW_UID) {
        struct passwd* result = NULL;
        rc = lk->kind == BY_PW_NAME ? getpwnam_r(lk->name, &lk->pw, buffer, size, &result)
                                    : getpwuid_r(lk->uid, &lk->pw, buffer, size, &result);
        *found = result != NULL;
    } else {
        struct group* result = NULL;
        rc = lk->kind == BY_GR_NAME ? getgrnam_r(lk->name, &lk->gr, buffer, size, &result)
                                    : getgrgid_r(lk->gid, &lk->gr, buffer, size, &result);
        *found = result != NULL;
    }
    return rc;
}

/* Tells an answer, which may be "no such entry", from a failure. ENOENT counts as an answer only
   for lookups by name; for an id it is reported as an error. */
static bool is_answer(const Lookup* lk, int rc)
{
    bool byName = lk->kind == BY_PW_NAME || lk->kind == BY_GR_NAME;
    return rc == 0 || (byName && rc == ENOENT);
}

static const char* plain_error_message(LookupKind kind)
{
    switch (kind) {
    case BY_PW_NAME:
        return "Error on getpwnam_r : %d.";
    case BY_PW_UID:
        return "Error on getpwuid_r : %d.";
    case BY_GR_NAME:
        return "Error on getgrnam_r : %d.";
    default:
        return "Error on getgrgid_r : %d.";
    }
}

/* The messages of a lookup come from a table, so the format is not a literal here. */
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"

static int run_lookup(Lookup* lk, LookupResult produce, void* context)
{
    /* Read once here, so a limit changed during a lookup applies from the next one on. */
    size_t max = (size_t)(lk->kind == BY_PW_NAME || lk->kind == BY_PW_UID ? _GETPW_R_BUFSIZE_MAX
                                                                            : _GETGR_R_BUFSIZE_MAX);
    /* The first try uses the stack, so an entry that fits in 8192 bytes costs no allocation. */
    char stackBuffer[LOOKUP_INITIAL_BUFSIZE];
    memset(stackBuffer, 0, sizeof(stackBuffer));
    char* heap = NULL;
    size_t size = LOOKUP_INITIAL_BUFSIZE;
    bool found = false;
    int failure = 0;

    int rc = call_database(lk, stackBuffer, size, &found);
    /* ERANGE means the buffer was too small, the one error worth another try. */
    if (rc == ERANGE) {
        for (;;) {
            /* Checked before growing, so a limit of 8192 allows no second try. The 1 set here and
               the -1 for other errors differ only in the log record; the caller gets -1 for both. */
            if (size >= max) {
                _LUZOLogInfo(COMPONENT, 0, __LINE__, lk->limitMessage, ERANGE);
                failure = 1;
                break;
            }
            /* Doubles up to the limit without passing it: a limit of 20000 gives 8192, 16384,
               20000. */
            size_t grown = size * 2 < max ? size * 2 : max;
            /* The old contents are of no use, as the next call fills the buffer from the start;
               freeing first also avoids holding two buffers. */
            free(heap);
            heap = calloc(1, grown);
            if (heap == NULL) {
                /* Nothing is left to free here, and the producer is not run. */
                return -1;
            }
            size = grown;
            rc = call_database(lk, heap, size, &found);
            if (rc == ERANGE) {
                continue;
            }
            if (!is_answer(lk, rc)) {
                _LUZOLogInfo(COMPONENT, 0, __LINE__, plain_error_message(lk->kind), rc);
                failure = -1;
            }
            break;
        }
    } else if (!is_answer(lk, rc)) {
        _LUZOLogInfo(COMPONENT, 0, __LINE__, plain_error_message(lk->kind), rc);
        failure = -1;
    }

    /* After a failure the entry never counts as found, whatever the last call reported. */
    lk->found = failure == 0 && found;
    _LUZOLogDebug(COMPONENT, 0, __LINE__, lk->stepRecord, failure, size, (void*)heap, (int)lk->found,
                  LOOKUP_INITIAL_BUFSIZE, max);

    /* Must come before the free, because the strings of the entry lie in the buffer. */
    int result = failure == 0 ? produce(lk, context) : -1;
    free(heap);
    return result;
}

/* A limit below the initial size is refused with a warning, yet the result is still 0; read the
   limit back to learn whether it was taken. */
static int set_max(uint64_t* limit, uint64_t max, const char* warning)
{
    if (max < LOOKUP_INITIAL_BUFSIZE) {
        _LUZOLogWarn(COMPONENT, 0, __LINE__, warning, (size_t)max, LOOKUP_INITIAL_BUFSIZE);
    } else {
        *limit = max;
    }
    return 0;
}

#pragma GCC diagnostic pop

/* Copy protocol of every text result. */
typedef struct TextOut {
    char* buffer;
    /* In: the room in buffer. Out: the text length without the terminator after a copy, or the
       room needed, terminator included, when it did not fit. */
    size_t* size;
    int field; /* 0 home directory, 1 user name, 2 group name */
} TextOut;

/* Returns 0 when copied, 1 when the buffer is null or too small, and -1 without touching the size
   when there is no entry or no text. For "/root", a size of 6 succeeds and becomes 5, while a size
   of 5 gives 1 and becomes 6. */
static int produce_text(const Lookup* lk, void* context)
{
    TextOut* out = (TextOut*)context;
    if (!lk->found) {
        return -1;
    }
    /* The field must match the lookup: 0 and 1 read the user entry, 2 the group entry. */
    const char* text = out->field == 0 ? lk->pw.pw_dir : (out->field == 1 ? lk->pw.pw_name : lk->gr.gr_name);
    if (text == NULL) {
        return -1;
    }
    size_t length = strlen(text);
    /* The size is not read when buffer is null, so a caller may ask for the needed room without
       setting it first. */
    if (out->buffer != NULL && *out->size >= length + 1) {
        memcpy(out->buffer, text, length + 1);
        *out->size = length;
        return 0;
    }
    *out->size = length + 1;
    return 1;
}

/* A missing entry is a valid answer here, unlike in the other producers, so -1 from these lookups
   means that the database could not be asked. */
static int produce_found(const Lookup* lk, void* context)
{
    *(uint8_t*)context = lk->found ? 1 : 0;
    return 0;
}

/* uid may be null when only the group is wanted; gid must point somewhere. */
typedef struct IdsOut {
    uid_t* uid;
    gid_t* gid;
} IdsOut;

/* A lookup by group name yields that group's id; otherwise the ids come from the user entry, whose
   gid is the primary group. Not meant to be paired with BY_GR_GID. */
static int produce_ids(const Lookup* lk, void* context)
{
    IdsOut* out = (IdsOut*)context;
    if (!lk->found) {
        return -1;
    }
    if (lk->kind == BY_GR_NAME) {
        *out->gid = lk->gr.gr_gid;
        return 0;
    }
    if (out->uid != NULL) {
        *out->uid = lk->pw.pw_uid;
    }
    *out->gid = lk->pw.pw_gid;
    return 0;
}

/* The four builders clear the whole structure first, so that the key fields and the entry the kind
   does not use stay zero. */
static Lookup pw_by_name(const char* name, const char* limitMessage, const char* stepRecord)
{
    Lookup lk;
    memset(&lk, 0, sizeof(lk));
    lk.kind = BY_PW_NAME;
    lk.name = name;
    lk.limitMessage = limitMessage;
    lk.stepRecord = stepRecord;
    return lk;
}

static Lookup pw_by_uid(uid_t uid, const char* limitMessage, const char* stepRecord)
{
    Lookup lk;
    memset(&lk, 0, sizeof(lk));
    lk.kind = BY_PW_UID;
    lk.uid = uid;
    lk.limitMessage = limitMessage;
    lk.stepRecord = stepRecord;
    return lk;
}

/* The group counterpart of pw_by_name; the entry lands in gr, so it needs a producer that reads
   gr. */
static Lookup gr_by_name(const char* name, const char* limitMessage, const char* stepRecord)
{
    Lookup lk;
    memset(&lk, 0, sizeof(lk));
    lk.kind = BY_GR_NAME;
    lk.name = name;
    lk.limitMessage = limitMessage;
    lk.stepRecord = stepRecord;
    return lk;
}

static Lookup gr_by_gid(gid_t gid, const char* limitMessage, const char* stepRecord)
{
    Lookup lk;
    memset(&lk, 0, sizeof(lk));
    lk.kind = BY_GR_GID;
    lk.gid = gid;
    lk.limitMessage = limitMessage;
    lk.stepRecord = stepRecord;
    return lk;
}

/* A null or empty name means the user running the process. The directory comes from the user
   database, not from the HOME variable. Results are those of produce_text: 0, 1 or -1. */
int Luzo_get_uprof_home_dir(const char* userName, char* buffer, size_t* size)
{
    if (size == NULL) {
        return -1;
    }
    TextOut out = {buffer, size, 0};
    Lookup lk;
    if (userName != NULL && userName[0] != '\0') {
        lk = pw_by_name(userName, "Error on _getpwnam_r in _get_uprof_home_dir_posix : %d.",
                        "_get_uprof_home_dir_posix _getpwnam_r err=%d, buf_len=%zu, buf_m=%p, found=%d, "
                        "init/max=%zu/%zu");
    } else {
        lk = pw_by_uid(getuid(), "Error on _getpwuid_r in _get_uprof_home_dir_posix : %d.",
                       "_get_uprof_home_dir_posix _getpwuid_r err=%d, buf_len=%zu, buf_m=%p, found=%d, "
                       "init/max=%zu/%zu");
    }
    return run_lookup(&lk, produce_text, &out);
}

int Luzo_get_uprof_cur_uname(char* buffer, size_t* size)
{
    if (size == NULL) {
        return -1;
    }
    TextOut out = {buffer, size, 1};
    /* getuid gives the real user id, so a set-user-ID program gets the name of whoever started it. */
    Lookup lk = pw_by_uid(getuid(), "Error on _getpwuid_r in _get_uprof_cur_uname_posix : %d.",
                          "_get_uprof_cur_uname_posix _getpwuid_r err=%d, buf_len=%zu, buf_m=%p, found=%d, "
                          "init/max=%zu/%zu");
    return run_lookup(&lk, produce_text, &out);
}

int Luzo_uprof_get_home_dir_by_uid(uid_t uid, char* buffer, size_t* size)
{
    if (size == NULL) {
        return -1;
    }
    TextOut out = {buffer, size, 0};
    Lookup lk = pw_by_uid(uid, "Error on _getpwuid_r in get_home_dir_by_uid : %d.",
                          "get_home_dir_by_uid _getpwuid_r err=%d, buf_len=%zu, buf_m=%p, found=%d, "
                          "init/max=%zu/%zu");
    return run_lookup(&lk, produce_text, &out);
}

int Luzo_uprof_get_username(uid_t uid, char* buffer, size_t* size)
{
    if (size == NULL) {
        return -1;
    }
    TextOut out = {buffer, size, 1};
    Lookup lk = pw_by_uid(uid, "Error on _getpwuid_r in get_username : %d.",
                          "get_username _getpwuid_r err=%d, buf_len=%zu, buf_m=%p, found=%d, init/max=%zu/%zu");
    return run_lookup(&lk, produce_text, &out);
}

int Luzo_uprof_get_groupname(gid_t gid, char* buffer, size_t* size)
{
    if (size == NULL) {
        return -1;
    }
    /* Field 2 reads the group entry, hence the lookup by gid below. */
    TextOut out = {buffer, size, 2};
    Lookup lk = gr_by_gid(gid, "Error on _getgrgid_r in get_groupname : %d.",
                          "get_groupname _getgrgid_r err=%d, buf_len=%zu, buf_m=%p, found=%d, init/max=%zu/%zu");
    return run_lookup(&lk, produce_text, &out);
}

int Luzo_uprof_has_passwd(uid_t uid, uint8_t* found)
{
    if (found == NULL) {
        return -1;
    }
    /* The answer goes to a local first, so the caller's value stays as it was when the lookup
       fails. */
    uint8_t answer = 0;
    Lookup lk = pw_by_uid(uid, "Error on _getpwuid_r in has_passwd : %d.",
                          "has_passwd _getpwuid_r err=%d, buf_len=%zu, buf_m=%p, found=%d, init/max=%zu/%zu");
    if (run_lookup(&lk, produce_found, &answer) != 0) {
        return -1;
    }
    *found = answer;
    return 0;
}

/* Unlike the check by uid, an ENOENT from the database here means "no such user" and gives 0 with
   found set to 0. */
int Luzo_uprof_has_passwd_by_uname(const char* userName, uint8_t* found)
{
    if (userName == NULL || found == NULL) {
        return -1;
    }
    uint8_t answer = 0;
    Lookup lk = pw_by_name(userName, "Error on _getpwnam_r in has_passwd_by_uname : %d.",
                           "has_passwd_by_uname _getpwnam_r err=%d, buf_len=%zu, buf_m=%p, found=%d, "
                           "init/max=%zu/%zu");
    if (run_lookup(&lk, produce_found, &answer) != 0) {
        return -1;
    }
    *found = answer;
    return 0;
}

int Luzo_uprof_has_group(gid_t gid, uint8_t* found)
{
    if (found == NULL) {
        return -1;
    }
    uint8_t answer = 0;
    Lookup lk = gr_by_gid(gid, "Error on _getgrgid_r in has_group : %d.",
                          "has_group _getgrgid_r err=%d, buf_len=%zu, buf_m=%p, found=%d, init/max=%zu/%zu");
    if (run_lookup(&lk, produce_found, &answer) != 0) {
        return -1;
    }
    *found = answer;
    return 0;
}

int Luzo_uprof_get_uid(const char* userName, uid_t* uid, gid_t* gid)
{
    if (userName == NULL || uid == NULL || gid == NULL) {
        return -1;
    }
    /* Both ids are collected locally, so the caller sees either both change or neither. */
    uid_t u = 0;
    gid_t g = 0;
    IdsOut out = {&u, &g};
    Lookup lk = pw_by_name(userName, "Error on _getpwnam_r in get_uid : %d.",
                           "get_uid _getpwnam_r err=%d, buf_len=%zu, buf_m=%p, found=%d, init/max=%zu/%zu");
    if (run_lookup(&lk, produce_ids, &out) != 0) {
        return -1;
    }
    *uid = u;
    *gid = g;
    return 0;
}

int Luzo_uprof_get_gid(const char* groupName, gid_t* gid)
{
    if (groupName == NULL || gid == NULL) {
        return -1;
    }
    gid_t g = 0;
    /* The null uid is never followed: a lookup by group name returns from produce_ids before
       reaching it. */
    IdsOut out = {NULL, &g};
    Lookup lk = gr_by_name(groupName, "Error on _getgrnam_r in get_gid : %d.",
                           "get_gid _getgrnam_r err=%d, buf_len=%zu, buf_m=%p, found=%d, init/max=%zu/%zu");
    if (run_lookup(&lk, produce_ids, &out) != 0) {
        return -1;
    }
    *gid = g;
    return 0;
}

int Luzo_uprof_get_gid_by_uid(uid_t uid, gid_t* gid)
{
    if (gid == NULL) {
        return -1;
    }
    gid_t g = 0;
    /* With uid null, produce_ids skips the user id and stores just the primary group. */
    IdsOut out = {NULL, &g};
    Lookup lk = pw_by_uid(uid, "Error on _getpwuid_r in get_gid_by_uid : %d.",
                          "get_gid_by_uid _getpwuid_r err=%d, buf_len=%zu, buf_m=%p, found=%d, init/max=%zu/%zu");
    if (run_lookup(&lk, produce_ids, &out) != 0) {
        return -1;
    }
    *gid = g;
    return 0;
}

int Luzo_uprof_get_groups(const char* userName, gid_t baseGid, gid_t* groups, int* count)
{
    /* A null array is accepted with a count of 0, which lets a caller ask for the number of groups
       first: getgrouplist then returns -1 and stores the count needed. The same -1 with errno
       EINVAL marks bad arguments. */
    if (userName == NULL || count == NULL || (groups == NULL && *count > 0)) {
        errno = EINVAL;
        return -1;
    }
    return getgrouplist(userName, baseGid, groups, count);
}

/* Replaces ids that are 0 with those of the user "nobody". selectUid chooses which of the two is
   tested, but the replacement covers both: with selectUid 1, a uid of 1000 leaves everything
   alone, while a uid of 0 overwrites the gid as well. */
int Luzo_uprof_lookup_nobody(uint8_t selectUid, uid_t* uid, gid_t* gid)
{
    if (uid == NULL || gid == NULL) {
        return -1;
    }
    if ((selectUid && *uid != 0) || (!selectUid && *gid != 0)) {
        return 0;
    }
    return Luzo_uprof_get_uid("nobody", uid, gid);
}

/* Affects later user lookups only; group lookups have their own limit. */
int Luzo_uprof_set_getpwr_max_bufsize(uint64_t max)
{
    return set_max(&_GETPW_R_BUFSIZE_MAX, max,
                   "The given max buffer size for getpwxxx_r is less than the initial one (%zu < %zu as max < "
                   "init). So that given size will be ignored.");
}

int Luzo_uprof_set_getgrr_max_bufsize(uint64_t max)
{
    return set_max(&_GETGR_R_BUFSIZE_MAX, max,
                   "The given max buffer size for getgrxxx_r is less than the initial one (%zu < %zu as max < "
                   "init). So that given size will be ignored.");
}

/* Shows the limit in force, which is the old one if the last value set was too small. */
uint64_t Luzo_uprof_get_getpwr_max_bufsize(void)
{
    return _GETPW_R_BUFSIZE_MAX;
}

uint64_t Luzo_uprof_get_getgrr_max_bufsize(void)
{
    return _GETGR_R_BUFSIZE_MAX;
}
