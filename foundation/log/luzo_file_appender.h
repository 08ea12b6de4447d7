#ifndef LUZO_FOUNDATION_LOG_LUZO_FILE_APPENDER_H
#define LUZO_FOUNDATION_LOG_LUZO_FILE_APPENDER_H

#include <pthread.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>
#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    LUZO_FA_DATE_MONTH = 1,
    LUZO_FA_DATE_DAY = 2,
    LUZO_FA_DATE_HOUR = 3,
    LUZO_FA_DATE_MINUTE = 4
};

typedef struct LUZOFileAppender LUZOFileAppender;
typedef int (*LUZOFileAppenderRolling)(LUZOFileAppender* appender);

/* "-" is standard output and "!" standard error: never opened, closed or rolled. */
struct LUZOFileAppender {
    int32_t descriptor;
    uint8_t opened;
    uint8_t truncate;
    char* path;
    int64_t maxFileSize;
    int32_t backups;
    int32_t dateKind;
    struct tm period;
    int64_t nextRollingTime;
    int32_t rollingKind;
    uint8_t rollOnWrite;
    uint8_t shared;
    LUZOFileAppenderRolling rolling;
    pthread_mutex_t lock;
    /* Lines held for one write; only a file that is neither shared nor rolled keeps them. */
    uint8_t buffered;
    char* pending;
    size_t pendingLength;
    size_t pendingLines;
    int64_t pendingSince;
    /* Counts every change of descriptor, so the identity of the file it holds is taken once per change. */
    uint64_t descriptorChange;
    uint64_t identityChange;
    int32_t identityDescriptor;
    uint8_t identityKnown;
    uint8_t identityRegular;
    dev_t identityDevice;
    ino_t identityInode;
    /* The terminal or pipe descriptor stands for, opened again non-blocking for the appender alone:
       its writes never wait, and the description the shell shares keeps its flags. */
    uint8_t quietOpen;
    int32_t quietDescriptor;
    dev_t quietDevice;
    ino_t quietInode;
};

LUZOFileAppender* LUZOFileAppenderNew(const char* path, uint8_t truncate, uint8_t deferred, uint8_t rollOnWrite,
                                      uint8_t shared);
void LUZOFileAppenderSetRollingInFileSize(LUZOFileAppender* appender, int64_t maxFileSize, int32_t backups);
void LUZOFileAppenderSetRollingInDatePattern(LUZOFileAppender* appender, const char* pattern);
void LUZOFileAppenderClearRolling(LUZOFileAppender* appender);
void LUZOFileAppenderPerformRolling(LUZOFileAppender* appender);
int LUZOFileAppenderPerformRollingOnRegistry(void);
void LUZOFileAppenderLog(LUZOFileAppender* appender, const char* text);
/* The same for the first length bytes of text (none of them zero) and, with newline, a line end:
   the bytes LUZOFileAppenderLog writes for that text with its line end. */
void LUZOFileAppenderLogLine(LUZOFileAppender* appender, const char* text, size_t length, uint8_t newline);
/* Buffered, lines are written together: at LUZO_FA_PENDING_LINES lines, once the oldest held is a
   second old, when the buffer fills, and all at a flush, at exit and when the appender goes. A
   reader of the file sees whole lines; a killed process loses at most the last second of lines. */
#define LUZO_FA_PENDING_LINES 256
void LUZOFileAppenderSetBuffered(LUZOFileAppender* appender, uint8_t buffered);
void LUZOFileAppenderFlush(LUZOFileAppender* appender);
/* Every appender of the process. */
void LUZOFileAppenderFlushAll(void);
int64_t LUZOFileAppenderGetLength(LUZOFileAppender* appender);
int LUZOFileAppenderLock(LUZOFileAppender* appender);
int LUZOFileAppenderUnlock(LUZOFileAppender* appender);
int LUZOFileAppenderEquals(const LUZOFileAppender* appender, const char* path);
/* Hands the appender a descriptor received from another process, in place of the one it had. */
void LUZOFileAppenderSetDescriptor(LUZOFileAppender* appender, int32_t descriptor);
/* Leaves the registry and closes the file; the caller frees the appender. */
void LUZOFileAppenderDispose(LUZOFileAppender* appender);
/* 0 written, 1 buffer missing or too small (size holds the record size), -1 failure. */
int LUZOFileAppenderExportViaIPC(LUZOFileAppender* appender, void* buffer, size_t* size);
int LUZOFileAppenderImportViaIPC(const void* record, size_t length, LUZOFileAppender** appender);

typedef struct LuzoFileAppenderRegistryNode {
    struct LuzoFileAppenderRegistryNode* prev;
    struct LuzoFileAppenderRegistryNode* next;
    LUZOFileAppender* appender;
} LuzoFileAppenderRegistryNode;

typedef struct LuzoFileAppenderRegistry {
    pthread_mutex_t lock;
    size_t count;
    LuzoFileAppenderRegistryNode* first;
    LuzoFileAppenderRegistryNode* last;
} LuzoFileAppenderRegistry;

/* The process's registry; every appender made by LUZOFileAppenderNew is in it. */
extern LuzoFileAppenderRegistry _FA_REG;

/* A file by its identity. */
typedef struct LUZOFileIdentity {
    dev_t device;
    ino_t inode;
} LUZOFileIdentity;

/* The regular files this process's appenders write: the one each holds open, or the one at its path
   that it opens on its first line. At most max of them go into identities; returns how many were
   found (which may be more). Standard output and standard error are not counted. */
size_t LUZOFileAppenderListWrittenFiles(LUZOFileIdentity* identities, size_t max);

int LuzoFileAppenderRegistryAdd(LuzoFileAppenderRegistry* registry, LUZOFileAppender* appender);
int LuzoFileAppenderRegistryRemove(LuzoFileAppenderRegistry* registry, LUZOFileAppender* appender);
int LuzoFileAppenderRegistryPerformRolling(LuzoFileAppenderRegistry* registry);

/* Seconds since the epoch that date rolling goes by; null restores the system clock. Meant for tests. */
typedef int64_t (*LUZOFileAppenderClock)(void);
void LUZOFileAppenderSetClock(LUZOFileAppenderClock clock);

#ifdef __cplusplus
}
#endif

#endif
