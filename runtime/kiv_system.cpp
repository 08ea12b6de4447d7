/*
 * Holds the one KivSystem of a process and routes its static calls to the memory manager, the
 * version choice, the affinity manager and the statistics it owns. The role is chosen first with
 * init or __init, then _setup builds the parts, and teardown ends them. Payload calls go to the
 * memory manager only in a serving process that has not disabled it; otherwise they use the heap
 * or the static buffer cache. Higher layers hand their steps and version maker down through two
 * accessor functions. SYSTEM_ is a plain pointer without a lock, so set-up and tear-down must not
 * overlap other calls.
 */
#include "runtime/kiv_system.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <vector>

#include "foundation/cutil/luzo_user.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/codepage.h"
#include "foundation/rt/exceptions.h"
#include "pki/luzo_pki_utility.h"
#include "runtime/kiv_alignment_aware_buffer.h"
#include "runtime/kiv_exception.h"
#include "runtime/kiv_transport_steps.h"

namespace _kiv::_rt {

using ::luzo::_rt::LuzoException;
using ::luzo::_rt::LuzoIllegalArgumentException;
using ::luzo::_rt::LuzoIllegalStateException;
using ::luzo::_rt::LuzoNullPointerException;
using ::luzo::_rt::LuzoStdException;
using ::_kiv::util::KivuProcessorAffinityManager;

KivSystem* KivSystem::SYSTEM_ = nullptr;
bool KivSystem::IS_DAEMON_ = false;
// Only disableMemoryManager changes this here, and nothing in this code turns it back.
bool KivSystem::IS_MEM_MAN_DISABLED_ = false;
// Starts as true, so reservations are granted without being counted until this is cleared.
// Reserving and releasing both test it, so it must not change while a reservation is held.
bool KivSystem::IS_MEM_MAN_PAYLOAD_RESRV_DISABLED_ = true;

namespace {

constexpr const char* NOT_INITIALIZED = "System is not initialized yet.";

// The gate in front of the payload calls. A buffer must be released under the same answer it was
// acquired under, because one path ends in the manager and the other in the heap or the static
// cache.
bool servingWithManager() { return KivSystem::IS_DAEMON_ && !KivSystem::IS_MEM_MAN_DISABLED_; }

// Runs one of the transports' steps; skipped while no transport has handed it down.
template <typename Step, typename... Arguments>
void runTransportStep(Step step, Arguments... arguments) {
    if (step != nullptr) {
        step(arguments...);
    }
}

}  // namespace

// The object is built on the first call, so a transport may hand its steps down during load time
// whatever the initialisation order of the source files.
KivTransportSteps& kivTransportSteps() {
    static KivTransportSteps steps;
    return steps;
}

// Returns a reference so that the session layer can assign to it. Being local to the function, the
// pointer is ready even for callers that run during load time.
KivProtocolVersionsMaker& kivProtocolVersionsMaker() {
    static KivProtocolVersionsMaker maker = nullptr;
    return maker;
}

// ---- life cycle ----

void KivSystem::init() {
    // Only forgets the instance; deleting it is the work of teardown. Call this before set-up, not
    // in place of tear-down.
    SYSTEM_ = nullptr;
    IS_DAEMON_ = false;
}

// Chooses the role as well. It has to come before _setup, which hands IS_DAEMON_ to the version
// maker.
void KivSystem::__init(bool isDaemon) {
    SYSTEM_ = nullptr;
    IS_DAEMON_ = isDaemon;
}

bool KivSystem::isDaemon() { return IS_DAEMON_; }

void KivSystem::setup(unsigned maxConcurrentThread, unsigned assignThreadUDPTransport, bool qwtpVerboseLog,
                      size_t getgrrMaxBufferSize, size_t getpwrMaxBufferSize) {
    // The library's start-up: no serving-side separation, memory table or per-user statistics.
    constexpr unsigned MINIMUM_UID = 1;
    // The comparison with the minimum is inclusive, so a value of 1 turns down id 0 and accepts
    // every other id.
    constexpr unsigned MINIMUM_GID = 1;
    constexpr bool USE_PROCESS_SEPARATION = false;
    constexpr bool PROCESS_SEPARATION_INITIALIZED = false;
    constexpr bool USE_PRIVILEGE_SEPARATION = false;
    constexpr bool WITHOUT_SUPPLEMENTAL_GROUP = false;
    // A negative limit of -1 means unlimited, the same value that getMaxBufferSizeLimit gives a
    // client.
    constexpr long long MEMORY_LIMIT = -1;
    constexpr bool STRICT_MEMORY_MANAGEMENT = false;
    constexpr unsigned short MEMORY_TABLE_ENTRIES = 0;
    constexpr bool STAT_LOG_PER_USER = false;
    _setup(maxConcurrentThread, assignThreadUDPTransport, qwtpVerboseLog, MINIMUM_UID, MINIMUM_GID,
           USE_PROCESS_SEPARATION, PROCESS_SEPARATION_INITIALIZED, USE_PRIVILEGE_SEPARATION, WITHOUT_SUPPLEMENTAL_GROUP,
           "", "", MEMORY_LIMIT, STRICT_MEMORY_MANAGEMENT, MEMORY_TABLE_ENTRIES, STAT_LOG_PER_USER, getgrrMaxBufferSize,
           getpwrMaxBufferSize);
}

void KivSystem::_setup(unsigned maxConcurrentThread, unsigned assignThreadUDPTransport, bool qwtpVerboseLog,
                       unsigned minimumUID, unsigned minimumGID, bool useProcessSeparation,
                       bool processSeparationInitialized, bool usePrivilegeSeparation, bool withoutSupplementalGroup,
                       const std::string& processCommand, const std::string& processSeparationCommand,
                       long long memoryLimit, bool strictMemoryManagement, unsigned short memoryTableEntries,
                       bool statLogPerUser, size_t getgrrMaxBufferSize, size_t getpwrMaxBufferSize) {
    // While an instance exists, a further call changes nothing and its arguments are dropped
    // without notice. New settings need a teardown first.
    if (SYSTEM_ != nullptr) {
        return;
    }
    try {
        SYSTEM_ = new KivSystem();
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
    SYSTEM_->_setupInstance(maxConcurrentThread, assignThreadUDPTransport, qwtpVerboseLog, minimumUID, minimumGID,
                            useProcessSeparation, processSeparationInitialized, usePrivilegeSeparation,
                            withoutSupplementalGroup, processCommand, processSeparationCommand, memoryLimit,
                            strictMemoryManagement, memoryTableEntries, statLogPerUser, getgrrMaxBufferSize,
                            getpwrMaxBufferSize);
}

void KivSystem::_setup(unsigned maxConcurrentThread, unsigned assignThreadUDPTransport, bool qwtpVerboseLog,
                       unsigned minimumUID, unsigned minimumGID, bool useProcessSeparation,
                       bool processSeparationInitialized, bool usePrivilegeSeparation, bool withoutSupplementalGroup,
                       const std::string& processCommand, const std::string& processSeparationCommand,
                       long long memoryLimit, bool strictMemoryManagement, unsigned short memoryTableEntries,
                       bool statLogPerUser, const PatternList& allowUsers, const PatternList& allowGroups,
                       const PatternList& denyUsers, const PatternList& denyGroups, bool loginRules,
                       ::_kiv::auth::KivsaUnixGroupsResolver* groupsResolver, size_t getgrrMaxBufferSize,
                       size_t getpwrMaxBufferSize) {
    // Takes ownership before anything can return or throw, so the resolver is freed even when the
    // system exists already or set-up fails.
    std::unique_ptr<::_kiv::auth::KivsaUnixGroupsResolver> resolver(groupsResolver);
    // The shorter overload would return quietly for an existing system, and the assignments below
    // would then replace the login rules of a running one.
    if (SYSTEM_ != nullptr) {
        return;
    }
    _setup(maxConcurrentThread, assignThreadUDPTransport, qwtpVerboseLog, minimumUID, minimumGID, useProcessSeparation,
           processSeparationInitialized, usePrivilegeSeparation, withoutSupplementalGroup, processCommand,
           processSeparationCommand, memoryLimit, strictMemoryManagement, memoryTableEntries, statLogPerUser,
           getgrrMaxBufferSize, getpwrMaxBufferSize);
    // The rules are stored after the inner set-up and without loginMutex_, so login checks may
    // start only once this call has returned.
    SYSTEM_->allowUsers_ = allowUsers;
    SYSTEM_->allowGroups_ = allowGroups;
    SYSTEM_->denyUsers_ = denyUsers;
    SYSTEM_->denyGroups_ = denyGroups;
    SYSTEM_->loginRules_ = loginRules;
    SYSTEM_->groupsResolver_ = std::move(resolver);
}

std::unique_ptr<char[]> KivSystem::_copyCommand(const std::string& command) {
    try {
        // The parentheses zero the array, and the extra byte stays zero because std::string::copy
        // writes no terminator. For "ab" three bytes are allocated: a, b and 0.
        std::unique_ptr<char[]> copy(new char[command.size() + 1]());
        command.copy(copy.get(), command.size());
        return copy;
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

void KivSystem::_setupInstance(unsigned maxConcurrentThread, unsigned assignThreadUDPTransport, bool qwtpVerboseLog,
                               unsigned minimumUID, unsigned minimumGID, bool useProcessSeparation,
                               bool processSeparationInitialized, bool usePrivilegeSeparation,
                               bool withoutSupplementalGroup, const std::string& processCommand,
                               const std::string& processSeparationCommand, long long memoryLimit,
                               bool strictMemoryManagement, unsigned short memoryTableEntries, bool statLogPerUser,
                               size_t getgrrMaxBufferSize, size_t getpwrMaxBufferSize) {
    // The locale belongs to the whole process, so this also affects code outside the runtime.
    // Set-up should run before other threads depend on the locale.
    std::setlocale(LC_ALL, "en_US.UTF-8");
    minimumUID_ = minimumUID;
    minimumGID_ = minimumGID;
    statLogPerUser_ = statLogPerUser;

    // Verbose logging is left out in just one case: separation is in use but not yet initialised.
    // Without separation, or with it initialised, the request is honoured.
    if (qwtpVerboseLog && !(useProcessSeparation && !processSeparationInitialized)) {
        runTransportStep(kivTransportSteps().setQwtpVerbose);
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Verbose log for QwTP is on.");
    }

    statistics_.setup(useProcessSeparation, processSeparationInitialized);
    // Bandwidth is set up once for each value of the first flag, and _teardown takes the two down
    // in the reverse order.
    runTransportStep(kivTransportSteps().setupBandwidth, true, useProcessSeparation, processSeparationInitialized);
    runTransportStep(kivTransportSteps().setupBandwidth, false, useProcessSeparation, processSeparationInitialized);

    // The separate reset matters: in the combined call the new manager would be built before the
    // old one was destroyed, and the two would exist at the same time. The affinity manager below
    // is handled alike.
    memoryManager_.reset();
    memoryManager_.reset(KivMemoryManager::createWithSetup(memoryLimit, strictMemoryManagement, memoryTableEntries,
                                                           useProcessSeparation, processSeparationInitialized));

    versionManager_.reset();
    if (kivProtocolVersionsMaker() != nullptr) {
        // The maker is told the role as it stands now, so changing IS_DAEMON_ after set-up does
        // not change the version choice already made.
        versionManager_.reset(kivProtocolVersionsMaker()(IS_DAEMON_));
    }

    affinityManager_.reset();
    affinityManager_.reset(KivuProcessorAffinityManager::createWithSetup(
        maxConcurrentThread, assignThreadUDPTransport, useProcessSeparation, processSeparationInitialized));

    processSeparationInitialized_ = processSeparationInitialized;
    useProcessSeparation_ = useProcessSeparation;
    usePrivilegeSeparation_ = usePrivilegeSeparation;
    withoutSupplementalGroup_ = withoutSupplementalGroup;

    // The instance keeps its own copies, so the pointers handed out by the command getters do not
    // depend on the caller's strings.
    processCommand_ = _copyCommand(processCommand);
    processSeparationCommand_ = _copyCommand(processSeparationCommand);

    getgrrMaxBufferSize_ = getgrrMaxBufferSize;
    // A refusal is logged but does not stop set-up. The size for user lookups below is treated the
    // same way.
    if (Luzo_uprof_set_getgrr_max_bufsize(getgrrMaxBufferSize) != 0) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Modifying GetGrRMaxBufferSize was failed (8KB will be kept).");
    } else {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup set_getgrr_max_bufsize %zu", getgrrMaxBufferSize);
    }
    getpwrMaxBufferSize_ = getpwrMaxBufferSize;
    if (Luzo_uprof_set_getpwr_max_bufsize(getpwrMaxBufferSize) != 0) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Modifying GetPwRMaxBufferSize was failed (8KB will be kept).");
    } else {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup set_getpwr_max_bufsize %zu", getpwrMaxBufferSize);
    }
}

// Does nothing without an instance, so it may be called twice. IS_DAEMON_ keeps its value, hence
// calls that need the system raise afterwards in a serving process, while a client's payload calls
// go on working from the heap.
void KivSystem::teardown() {
    if (SYSTEM_ == nullptr) {
        return;
    }
    SYSTEM_->_teardown();
    delete SYSTEM_;
    SYSTEM_ = nullptr;
}

// Ends the parts while the objects still exist; the destructor frees them afterwards. The memory
// manager hands out nothing more once its own tear-down has run.
void KivSystem::_teardown() {
    if (memoryManager_) {
        memoryManager_->teardown();
    }
    if (affinityManager_) {
        affinityManager_->teardown();
    }
    runTransportStep(kivTransportSteps().teardownBandwidth, false);
    runTransportStep(kivTransportSteps().teardownBandwidth, true);
    statistics_.teardown();
}

// Spells out the order of release, which would otherwise follow the order in which the members are
// declared.
KivSystem::~KivSystem() {
    memoryManager_.reset();
    affinityManager_.reset();
    versionManager_.reset();
    groupsResolver_.reset();
    processCommand_.reset();
    processSeparationCommand_.reset();
}

// This class supplies no handler, so a caller of the static getter has to accept null in either
// role.
LUZOLogHandler* KivSystem::_getFileOperationLogHandler() { return nullptr; }

LUZOLogHandler* KivSystem::_getApplicationStatisticsLogHandler() { return nullptr; }

// Takes effect at once for every payload call, so it belongs before the first buffer is acquired:
// one that came from the manager would otherwise be released through the heap path. Set-up still
// creates the manager, but the payload calls no longer reach it.
void KivSystem::disableMemoryManager() {
    IS_MEM_MAN_DISABLED_ = true;
    _LUZOLogInfo(CLAZZ, 0, __LINE__, "Memory manager was set to be disabled.");
}

// The caller passes its own line, so the exception points to the call that came too early and not
// to this helper.
KivSystem* KivSystem::_checkSystem(int line) {
    if (SYSTEM_ == nullptr) {
        throw LuzoIllegalStateException(CLAZZ, line, NOT_INITIALIZED);
    }
    return SYSTEM_;
}

// The pointer remains owned by the instance and is valid until teardown; callers use it at once
// and do not keep it.
KivMemoryManager* KivSystem::_memoryManager() {
    if (!memoryManager_) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return memoryManager_.get();
}

KivProtocolVersions* KivSystem::_versionManager() {
    if (!versionManager_) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return versionManager_.get();
}

KivuProcessorAffinityManager* KivSystem::_affinityManager() {
    if (!affinityManager_) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return affinityManager_.get();
}

// ---- host encoding and locale ----

void KivSystem::initHostEncoding() { ::luzo::_rt::_init_codepage(); }

// The output is filled before the test, so after an exception it already holds the name of the
// wide code page.
void KivSystem::queryHostEncoding(std::string& out) {
    ::luzo::_rt::_query_codepage(out);
    if (::luzo::_rt::_is_widecodepage(out)) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
}

void KivSystem::setHostEncoding(const std::string& name) {
    // Tested before anything is set, so a refused name leaves the current encoding as it was.
    if (::luzo::_rt::_is_widecodepage(name)) {
        throw LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    ::luzo::_rt::_set_codepage(name);
}

char* KivSystem::setupLocale() { return _setupLocale(); }

// Gives null when the system lacks this locale, in which case the old one stays in force. The
// string belongs to the C library and must not be freed by the caller.
char* KivSystem::_setupLocale() { return std::setlocale(LC_ALL, "en_US.UTF-8"); }

// ---- payload buffers ----

void* KivSystem::acquirePayloadBuffer(size_t size) {
    // Null is a possible result on both paths: malloc may fail, and the manager gives null once it
    // has been torn down.
    if (!servingWithManager()) {
        return std::malloc(size);
    }
    return _checkSystem(__LINE__)->_memoryManager()->_malloc(size);
}

// On the heap and cache path done becomes true even if the allocation fails, so the caller has to
// test the returned pointer as well. With a manager, setting done is left to _tryMalloc.
void* KivSystem::tryToAcquirePayloadBuffer(size_t size, bool* done, int mallocType, size_t alignment, bool cache) {
    if (done == nullptr) {
        throw LuzoNullPointerException(CLAZZ, __LINE__);
    }
    if (!servingWithManager()) {
        *done = true;
        // Cached aligned buffers of one size are taken back from the buffer cache instead of the heap.
        if (cache && KivAlignmentAwareBuffer::isAlignedMemoryAllocation(mallocType)) {
            return KivAlignmentAwareBufferCache::s_malloc(mallocType, alignment, size);
        }
        return std::malloc(size);
    }
    return _checkSystem(__LINE__)->_memoryManager()->_tryMalloc(size, mallocType, alignment, cache, done);
}

// The malloc type, length and cache flag must be those of the acquisition. They alone decide
// between the buffer cache and the heap, and a cached aligned buffer given with cache set to false
// would reach std::free.
void KivSystem::releasePayloadBuffer(void* p, int mallocType, size_t length, bool cache) {
    if (!servingWithManager()) {
        if (cache && KivAlignmentAwareBuffer::isAlignedMemoryAllocation(mallocType)) {
            KivAlignmentAwareBufferCache::s_free(mallocType, p, length);
            return;
        }
        std::free(p);
        return;
    }
    _checkSystem(__LINE__)->_memoryManager()->_free(p, mallocType, length, cache);
}

// Without a manager this flushes the cache behind the static functions; a serving process flushes
// through its manager instead.
void KivSystem::flushPayloadBufferCached(int mallocType) {
    if (!servingWithManager()) {
        KivAlignmentAwareBufferCache::s_flush(mallocType);
        return;
    }
    _checkSystem(__LINE__)->_memoryManager()->_flushCached(mallocType);
}

bool KivSystem::reservePayloadBuffer(size_t size) {
    // The answer is true when nothing is counted, so callers can treat false as a real shortage.
    // With a limit of 1000 and 600 reserved, 399 more fit but 400 do not.
    if (!servingWithManager() || IS_MEM_MAN_PAYLOAD_RESRV_DISABLED_) {
        return true;
    }
    return _checkSystem(__LINE__)->_memoryManager()->_reserve(size);
}

void KivSystem::releasePayloadBufferReservation(size_t size) {
    // Must mirror the condition in reservePayloadBuffer. If only one side skipped the manager,
    // amounts would pile up, or a release would exceed what is reserved and raise.
    if (!servingWithManager() || IS_MEM_MAN_PAYLOAD_RESRV_DISABLED_) {
        return;
    }
    _checkSystem(__LINE__)->_memoryManager()->_releaseReservation(size);
}

// ---- per-session payload limits ----

bool KivSystem::addMaxBufferSizeLimitEntry(unsigned long long id, unsigned char type) {
    // False has two meanings: no manager is in charge, or the strict table has no free slot.
    // Without strict mode there is no table to fill, so the answer is true and the id is not
    // recorded.
    if (!servingWithManager()) {
        return false;
    }
    KivMemoryManager* manager = _checkSystem(__LINE__)->_memoryManager();
    if (!manager->getMCMStrictMode()) {
        return true;
    }
    return manager->addMCMEntry(id, type) != nullptr;
}

// In strict mode false also means that the id was not in the table, for instance on a second
// removal.
bool KivSystem::removeMaxBufferSizeLimitEntry(unsigned long long id) {
    if (!servingWithManager()) {
        return false;
    }
    KivMemoryManager* manager = _checkSystem(__LINE__)->_memoryManager();
    if (!manager->getMCMStrictMode()) {
        return true;
    }
    return manager->removeMCMEntry(id) != nullptr;
}

void KivSystem::updateMaxBufferSizeLimit(unsigned short sessions) {
    if (!servingWithManager()) {
        return;
    }
    KivMemoryManager* manager = _checkSystem(__LINE__)->_memoryManager();
    // Without strict mode the caller's count divides the total, so 1000 with 3 sessions gives 333
    // each. In strict mode the argument is ignored and the managed entries of the table are
    // counted.
    if (!manager->getMCMStrictMode()) {
        manager->updateMCM(sessions);
    } else if (manager->getMCMUpdated()) {
        // The flag is cleared before the recount. A change that arrives during the recount raises
        // it again and is picked up by the next call; clearing it afterwards would lose that
        // change.
        manager->setMCMUpdated(false);
        manager->updateMCM(0);
    }
}

// The shift divides the session limit by a power of two: 333 with shift 1 gives 166. The manager
// refuses negative shifts and shifts of 63. A result of -1 means that there is no limit.
long long KivSystem::getMaxBufferSizeLimit(int shift) {
    if (!servingWithManager()) {
        return -1;
    }
    return _checkSystem(__LINE__)->_memoryManager()->getMCMSessionLimit(shift);
}

bool KivSystem::hasMaxBufferSizeLimitManagement() {
    if (!servingWithManager()) {
        return false;
    }
    return _checkSystem(__LINE__)->_memoryManager()->getMCMStrictMode();
}

// Does nothing unless a strict table exists. Under the manager's rules the call is for a session
// process and its own entry; the process that set the table up gets an exception.
void KivSystem::setMaxBufferSizeLimitManaged(unsigned long long id, unsigned char type, bool managed) {
    if (!servingWithManager()) {
        return;
    }
    KivMemoryManager* manager = _checkSystem(__LINE__)->_memoryManager();
    if (manager->getMCMStrictMode()) {
        manager->setMCMEntryManaged(id, type, managed);
        // Raised only after the entry has changed. In the other order a recount could slip in
        // between, clear the flag and miss the new state. If the entry call throws, the flag is
        // not raised.
        manager->setMCMUpdated(true);
    }
}

// ---- versions and affinity ----

uint16_t KivSystem::negotiate(unsigned char version) { return _checkSystem(__LINE__)->_versionManager()->negotiate(version); }

// The version calls have no role test, unlike the payload calls: a client also needs set-up to
// have run and a version maker to have been handed down, or they raise.
bool KivSystem::validate(unsigned char version) { return _checkSystem(__LINE__)->_versionManager()->validate(version); }

// Works in either role, so even a client must have been set up before asking.
bool KivSystem::hasNextQwtpAffinityIndex() {
    return _checkSystem(__LINE__)->_affinityManager()->hasNextQwtpAffinityIndex();
}

uint16_t KivSystem::getNextQwtpAffinityIndex() {
    return _checkSystem(__LINE__)->_affinityManager()->getNextQwtpAffinityIndex();
}

// ---- transfer counters ----

void KivSystem::updateTx(size_t n) {
    // Transfers are counted in a serving process only. A client may call this without any set-up,
    // whereas a serving process that has not been set up gets an exception. The other three
    // counter calls follow the same rule.
    if (IS_DAEMON_) {
        _checkSystem(__LINE__)->statistics_.updateTx(n);
    }
}

void KivSystem::updateRx(size_t n) {
    if (IS_DAEMON_) {
        _checkSystem(__LINE__)->statistics_.updateRx(n);
    }
}

void KivSystem::updateTxAcquired(size_t n) {
    if (IS_DAEMON_) {
        _checkSystem(__LINE__)->statistics_.updateTxAcquired(n);
    }
}

void KivSystem::updateRxAcquired(size_t n) {
    if (IS_DAEMON_) {
        _checkSystem(__LINE__)->statistics_.updateRxAcquired(n);
    }
}

// ---- serving-side settings ----

bool KivSystem::usePrivilegeSeparation() { return IS_DAEMON_ && _checkSystem(__LINE__)->usePrivilegeSeparation_; }

// The role is tested first, so a client gets false and never reaches _checkSystem, which raises if
// a serving process asks before set-up. The other flag getters built this way behave alike.
bool KivSystem::useProcessSeparation() { return IS_DAEMON_ && _checkSystem(__LINE__)->useProcessSeparation_; }

bool KivSystem::isProcessSeparationInitialized() {
    return IS_DAEMON_ && _checkSystem(__LINE__)->processSeparationInitialized_;
}

// The string belongs to the instance and is gone after teardown. Null means the process is not
// serving; a serving process without a command gets a pointer to an empty string.
const char* KivSystem::getProcessCommand() {
    return IS_DAEMON_ ? _checkSystem(__LINE__)->processCommand_.get() : nullptr;
}

const char* KivSystem::getProcessSeparationCommand() {
    return IS_DAEMON_ ? _checkSystem(__LINE__)->processSeparationCommand_.get() : nullptr;
}

unsigned KivSystem::getMinimumUIDPrivilegeSeparation() {
    // Raises for a client where the flag getters answer false, because any number returned could
    // be mistaken for a real minimum.
    if (!IS_DAEMON_) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return _checkSystem(__LINE__)->minimumUID_;
}

unsigned KivSystem::getMinimumGIDPrivilegeSeparation() {
    if (!IS_DAEMON_) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return _checkSystem(__LINE__)->minimumGID_;
}

bool KivSystem::isStatLogPerUserInPrivilegeSeparation() {
    return IS_DAEMON_ && _checkSystem(__LINE__)->statLogPerUser_;
}

LUZOLogHandler* KivSystem::s_getFileOperationLogHandler() {
    return IS_DAEMON_ ? _checkSystem(__LINE__)->_getFileOperationLogHandler() : nullptr;
}

LUZOLogHandler* KivSystem::s_getApplicationStatisticsLogHandler() {
    return IS_DAEMON_ ? _checkSystem(__LINE__)->_getApplicationStatisticsLogHandler() : nullptr;
}

bool KivSystem::canPrivilegeSeparationWithoutSupplementalGroup() {
    // Tests SYSTEM_ itself instead of calling _checkSystem, so a question asked before set-up is
    // answered with false and not with an exception. The two id checks below do the same.
    return IS_DAEMON_ && SYSTEM_ != nullptr && SYSTEM_->withoutSupplementalGroup_;
}

// The minimum ids hold whatever login rules are in force; the rules decide logins, not ids.
bool KivSystem::canPrivilegeSeparationByUID(unsigned uid) {
    // The minimum itself is accepted: with 1000 configured, 999 is refused and 1000 passes.
    return IS_DAEMON_ && SYSTEM_ != nullptr && uid >= SYSTEM_->minimumUID_;
}

bool KivSystem::canPrivilegeSeparationByGID(unsigned gid) {
    return IS_DAEMON_ && SYSTEM_ != nullptr && gid >= SYSTEM_->minimumGID_;
}

bool KivSystem::canLogin(const char* user, const void* peerAddress, size_t peerAddressLength) {
    // A process that is not serving, or is not set up yet, admits nobody.
    if (!IS_DAEMON_ || SYSTEM_ == nullptr) {
        return false;
    }
    return SYSTEM_->_canLogin(user, peerAddress, peerAddressLength);
}

void KivSystem::resetProcessShared() {
    if (!IS_DAEMON_ || SYSTEM_ == nullptr) {
        return;
    }
    // Only the memory manager part depends on the manager being enabled; the bandwidth steps and
    // the statistics are reset in either case.
    if (SYSTEM_->memoryManager_ && !IS_MEM_MAN_DISABLED_) {
        SYSTEM_->memoryManager_->_resetAllocation();
    }
    runTransportStep(kivTransportSteps().resetProcessSharedBandwidth, false);
    runTransportStep(kivTransportSteps().resetProcessSharedBandwidth, true);
    SYSTEM_->statistics_.resetProcessShared();
}

// ---- login decision ----

bool KivSystem::_canLogin(const char* user, const void* peerAddress, size_t peerAddressLength) {
    // Without login rules every user passes, before the lock is taken and before any group is
    // looked up, so no resolver is needed then.
    if (!loginRules_) {
        return true;
    }
    // Decisions run one at a time, which also keeps two threads from using the shared groups
    // resolver together.
    std::lock_guard<std::mutex> lock(loginMutex_);
    try {
        std::string userName;
        std::list<std::string> groups;
        const bool allGroupsNamed = _fetchUsernameAndGroups(user, userName, groups);

        _LUZOLogDebug(CLAZZ, 0, __LINE__, "can_login check DenyUsers.");
        // Denials come before permissions, so a user named in both DenyUsers and AllowUsers is
        // refused. The peer address takes part in user patterns only; groups are matched without
        // one.
        if (denyUsers_.matches(userName, peerAddress, peerAddressLength)) {
            return false;
        }
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "can_login check DenyGroups");
        if (!denyGroups_.empty()) {
            // A group without a name could be one of the denied ones.
            if (!allGroupsNamed) {
                return false;
            }
            for (const std::string& group : groups) {
                if (denyGroups_.matches(group, nullptr, 0)) {
                    return false;
                }
            }
        }
        // With no allow list at all, whoever was not denied may log in. As soon as one of the two
        // lists has an entry, a match in either is required: with one user allowed by name and one
        // group listed, another member of that group still passes.
        if (allowUsers_.empty() && allowGroups_.empty()) {
            return true;
        }
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "can_login check AllowUsers");
        if (!allowUsers_.empty() && allowUsers_.matches(userName, peerAddress, peerAddressLength)) {
            return true;
        }
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "can_login check AllowGroups");
        // Groups without a name need no special care here: a missing name can only fail to grant
        // access.
        if (!allowGroups_.empty()) {
            for (const std::string& group : groups) {
                if (allowGroups_.matches(group, nullptr, 0)) {
                    return true;
                }
            }
        }
        return false;
    } catch (const LuzoException& e) {
        if (LUZOLogGetLevel() > LUZO_LOG_LEVEL_DEBUG) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "%s", e.getMessages().c_str());
        } else {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "%s", e.what());
        }
    } catch (const std::exception& e) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Unexpected std::exception was caught.%s", e.what());
    } catch (...) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Unexpected something as exception was caught.");
    }
    // Reached only after an exception was caught and logged. A failed lookup, a missing resolver
    // or a null user therefore ends in a refusal and never reaches the caller as an exception.
    return false;
}

// Collects the names of the primary and supplementary groups. The result is false when at least
// one group id has no name, which matters to the caller only if DenyGroups is set; such groups are
// left out of the list.
bool KivSystem::_fetchUsernameAndGroups(const char* user, std::string& userName, std::list<std::string>& groups) {
    if (!groupsResolver_) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    if (user == nullptr) {
        throw LuzoNullPointerException(CLAZZ, __LINE__);
    }
    userName = user;
    unsigned int primary = 0;
    std::vector<unsigned int> supplementary(MAX_SUPPLEMENTARY_GROUPS_, 0);
    // Goes in as the room in the array and is then read as the number of groups found.
    int count = MAX_SUPPLEMENTARY_GROUPS_;
    groupsResolver_->resolve(user, &primary, supplementary.data(), &count);
    // Has to be tested before the loop, which would otherwise read beyond the end of the array. In
    // _canLogin the exception becomes a refusal.
    if (count > MAX_SUPPLEMENTARY_GROUPS_) {
        throw KivException(CLAZZ, __LINE__,
                           "A number of supplemental groups is got over the maximum to query unexpectedly.");
    }
    // A negative count is taken as no supplementary groups; the primary group is still looked up.
    if (count < 0) {
        count = 0;
    }
    bool allNamed = true;
    auto addName = [&](unsigned int gid) {
        char name[256] = {};
        // One byte less than the array, whose zero fill then ends the name. The variable is set
        // anew for each group because the call receives its address.
        size_t length = sizeof(name) - 1;
        if (Luzo_uprof_get_groupname(static_cast<gid_t>(gid), name, &length) != 0) {
            allNamed = false;
            return;
        }
        // The length is measured from the buffer and capped at 255, so the stored name does not
        // rely on the length reported by the lookup.
        groups.emplace_back(name, strnlen(name, sizeof(name) - 1));
    };
    // The primary group may appear among the supplementary ones too. A name listed twice does no
    // harm, since it only repeats the same match.
    addName(primary);
    for (int i = 0; i < count; i++) {
        addName(supplementary[static_cast<size_t>(i)]);
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "fetch_username_groups UsernameAndGroups[");
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "username %s", userName.c_str());
    // The first number is the named groups including the primary one, the second the supplementary
    // ids. A primary and three supplementary groups, one of them nameless, are logged as 3(3).
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "ngroups %d(%d)", static_cast<int>(groups.size()), count);
    for (const std::string& group : groups) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "groupname %s", group.c_str());
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "]");
    return allNamed;
}

// ---- KivUtility ----

bool KivUtility::startupLibraries() {
    // Runs before the PKI start-up and has no say in the result, which reports the PKI start-up
    // alone. Without a transport the step is skipped.
    runTransportStep(kivTransportSteps().initWebSocketOpenSSLOptions);
    return ::luzo::security::_pki::LuzoPKIUtility::startupPKI();
}

// Undoes the PKI part of startupLibraries only; the transport step has no counterpart here.
void KivUtility::cleanupLibraries() { ::luzo::security::_pki::LuzoPKIUtility::cleanupPKI(); }

}  // namespace _kiv::_rt
