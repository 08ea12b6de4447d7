#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/log/luzo_output_log.h"
#include "runtime/kiv_memory_manager.h"
#include "runtime/kiv_protocol_versions.h"
#include "runtime/kiv_system_statistics.h"
#include "runtime/util/kivu_processor_affinity_manager.h"
#include "runtime/util/kivu_unix_user_group_name_pattern.h"

namespace _kiv::auth {

// How a serving side finds the groups of a user that logs in.
class KivsaUnixGroupsResolver {
public:
    virtual ~KivsaUnixGroupsResolver() = default;
    // count: in the capacity of groups, out the number of supplementary groups.
    virtual void resolve(const char* user, unsigned int* primaryGroup, unsigned int* groups, int* count) = 0;
};

}  // namespace _kiv::auth

namespace _kiv::_rt {

// The process runtime: one object per process, reached through static functions, owning the
// process-wide services of every session and the settings only a serving side uses.
class KivSystem {
public:
    static constexpr const char* CLAZZ = "_kiv::_rt::KivSystem";
    static constexpr int MAX_SUPPLEMENTARY_GROUPS_ = 1000;

    static KivSystem* SYSTEM_;
    static bool IS_DAEMON_;
    static bool IS_MEM_MAN_DISABLED_;
    static bool IS_MEM_MAN_PAYLOAD_RESRV_DISABLED_;

    using PatternList = ::_kiv::util::KivuUnixUserGroupNamePatternList;

    // Life cycle. setup and _setup make the process's one runtime, a second call changing nothing,
    // and raise LuzoStdException when memory runs out; teardown deletes it (nothing without one).
    static void init();
    static void __init(bool isDaemon);
    static bool isDaemon();
    static void setup(unsigned maxConcurrentThread, unsigned assignThreadUDPTransport, bool qwtpVerboseLog,
                      size_t getgrrMaxBufferSize, size_t getpwrMaxBufferSize);
    static void _setup(unsigned maxConcurrentThread, unsigned assignThreadUDPTransport, bool qwtpVerboseLog,
                       unsigned minimumUID, unsigned minimumGID, bool useProcessSeparation,
                       bool processSeparationInitialized, bool usePrivilegeSeparation, bool withoutSupplementalGroup,
                       const std::string& processCommand, const std::string& processSeparationCommand,
                       long long memoryLimit, bool strictMemoryManagement, unsigned short memoryTableEntries,
                       bool statLogPerUser, size_t getgrrMaxBufferSize, size_t getpwrMaxBufferSize);
    // Serving side: the login rules and the groups resolver (owned from here on, and deleted at
    // once when the runtime already stands) on top.
    static void _setup(unsigned maxConcurrentThread, unsigned assignThreadUDPTransport, bool qwtpVerboseLog,
                       unsigned minimumUID, unsigned minimumGID, bool useProcessSeparation,
                       bool processSeparationInitialized, bool usePrivilegeSeparation, bool withoutSupplementalGroup,
                       const std::string& processCommand, const std::string& processSeparationCommand,
                       long long memoryLimit, bool strictMemoryManagement, unsigned short memoryTableEntries,
                       bool statLogPerUser, const PatternList& allowUsers, const PatternList& allowGroups,
                       const PatternList& denyUsers, const PatternList& denyGroups, bool loginRules,
                       ::_kiv::auth::KivsaUnixGroupsResolver* groupsResolver, size_t getgrrMaxBufferSize,
                       size_t getpwrMaxBufferSize);
    static void teardown();
    static void disableMemoryManager();

    // Host encoding and locale.
    static void initHostEncoding();
    // LuzoIllegalStateException when the host encoding is a wide one (UTF-16, UTF-32).
    static void queryHostEncoding(std::string& out);
    // LuzoIllegalArgumentException for the name of a wide encoding.
    static void setHostEncoding(const std::string& name);
    // The C library's locale text (the C library's to keep), or null when "en_US.UTF-8" is not there.
    static char* setupLocale();
    static char* _setupLocale();

    // Payload buffers. What these hand out is the caller's, given back through
    // releasePayloadBuffer with the same type, length and cache flag. On a serving side with the
    // memory manager they raise LuzoIllegalStateException before init.
    static void* acquirePayloadBuffer(size_t size);
    // LuzoNullPointerException for a null done.
    static void* tryToAcquirePayloadBuffer(size_t size, bool* done, int mallocType, size_t alignment, bool cache);
    static void releasePayloadBuffer(void* p, int mallocType, size_t length, bool cache);
    static void flushPayloadBufferCached(int mallocType);
    static bool reservePayloadBuffer(size_t size);
    static void releasePayloadBufferReservation(size_t size);

    // Per-session payload limits.
    static bool addMaxBufferSizeLimitEntry(unsigned long long id, unsigned char type);
    static bool removeMaxBufferSizeLimitEntry(unsigned long long id);
    static void updateMaxBufferSizeLimit(unsigned short sessions);
    static long long getMaxBufferSizeLimit(int shift);
    static bool hasMaxBufferSizeLimitManagement();
    static void setMaxBufferSizeLimitManaged(unsigned long long id, unsigned char type, bool managed);

    // Protocol versions and processor affinity.
    static uint16_t negotiate(unsigned char version);
    static bool validate(unsigned char version);
    static bool hasNextQwtpAffinityIndex();
    static uint16_t getNextQwtpAffinityIndex();

    // Transfer counters.
    static void updateTx(size_t n);
    static void updateRx(size_t n);
    static void updateTxAcquired(size_t n);
    static void updateRxAcquired(size_t n);

    // Serving-side settings.
    static bool usePrivilegeSeparation();
    static bool useProcessSeparation();
    static bool isProcessSeparationInitialized();
    static const char* getProcessCommand();
    static const char* getProcessSeparationCommand();
    static unsigned getMinimumUIDPrivilegeSeparation();
    static unsigned getMinimumGIDPrivilegeSeparation();
    static bool isStatLogPerUserInPrivilegeSeparation();
    static LUZOLogHandler* s_getFileOperationLogHandler();
    static LUZOLogHandler* s_getApplicationStatisticsLogHandler();
    static bool canPrivilegeSeparationWithoutSupplementalGroup();
    static bool canPrivilegeSeparationByUID(unsigned uid);
    static bool canPrivilegeSeparationByGID(unsigned gid);
    static bool canLogin(const char* user, const void* peerAddress, size_t peerAddressLength);
    static void resetProcessShared();

    KivSystem(const KivSystem&) = delete;
    KivSystem& operator=(const KivSystem&) = delete;
    virtual ~KivSystem();
    virtual LUZOLogHandler* _getFileOperationLogHandler();
    virtual LUZOLogHandler* _getApplicationStatisticsLogHandler();

    // Instance side.
    void _setupInstance(unsigned maxConcurrentThread, unsigned assignThreadUDPTransport, bool qwtpVerboseLog,
                        unsigned minimumUID, unsigned minimumGID, bool useProcessSeparation,
                        bool processSeparationInitialized, bool usePrivilegeSeparation,
                        bool withoutSupplementalGroup, const std::string& processCommand,
                        const std::string& processSeparationCommand, long long memoryLimit,
                        bool strictMemoryManagement, unsigned short memoryTableEntries, bool statLogPerUser,
                        size_t getgrrMaxBufferSize, size_t getpwrMaxBufferSize);
    void _teardown();
    bool _canLogin(const char* user, const void* peerAddress, size_t peerAddressLength);
    // Fills the user name and group names; true when every group had a name.
    bool _fetchUsernameAndGroups(const char* user, std::string& userName, std::list<std::string>& groups);
    KivMemoryManager* _memoryManager();
    KivSystemStatistics& _statistics() { return statistics_; }

protected:
    KivSystem() = default;

private:
    static KivSystem* _checkSystem(int line);
    KivProtocolVersions* _versionManager();
    ::_kiv::util::KivuProcessorAffinityManager* _affinityManager();
    static std::unique_ptr<char[]> _copyCommand(const std::string& command);

    bool processSeparationInitialized_ = false;
    bool useProcessSeparation_ = false;
    bool usePrivilegeSeparation_ = false;
    bool withoutSupplementalGroup_ = false;
    std::unique_ptr<char[]> processCommand_;
    std::unique_ptr<char[]> processSeparationCommand_;
    std::unique_ptr<KivMemoryManager> memoryManager_;
    std::unique_ptr<KivProtocolVersions> versionManager_;
    std::unique_ptr<::_kiv::util::KivuProcessorAffinityManager> affinityManager_;
    unsigned minimumUID_ = 1;
    unsigned minimumGID_ = 1;
    bool statLogPerUser_ = false;
    PatternList allowUsers_;
    PatternList allowGroups_;
    PatternList denyUsers_;
    PatternList denyGroups_;
    bool loginRules_ = false;
    std::mutex loginMutex_;
    std::unique_ptr<::_kiv::auth::KivsaUnixGroupsResolver> groupsResolver_;
    size_t getgrrMaxBufferSize_ = 0;
    size_t getpwrMaxBufferSize_ = 0;
    KivSystemStatistics statistics_;
};

// Starts and stops the libraries the process runtime needs.
class KivUtility {
public:
    static constexpr const char* CLAZZ = "_kiv::_rt::KivUtility";

    virtual ~KivUtility() = default;
    static bool startupLibraries();
    static void cleanupLibraries();
};

}  // namespace _kiv::_rt
