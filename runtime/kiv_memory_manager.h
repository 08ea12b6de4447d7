#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/ipc/luzo_shared_memory_object.h"
#include "runtime/kiv_alignment_aware_buffer.h"

namespace _kiv::_rt {

// State block of the payload memory manager, private or in shared memory (native byte order).
struct _KIV__RT_MEM_MAN {
    uint32_t ref;
    uint32_t reserved0;
    int64_t total;
    int64_t session;
    uint8_t flags;
    uint8_t reserved1[7];
    uint64_t head;
    uint64_t tail;
    uint64_t sentinel;
};
static_assert(sizeof(_KIV__RT_MEM_MAN) == 56, "memory manager header is 56 bytes");
static_assert(offsetof(_KIV__RT_MEM_MAN, flags) == 24 && offsetof(_KIV__RT_MEM_MAN, head) == 32,
              "memory manager header layout");

// One session of the memory consumption table.
struct _KIV__RT_MEM_MAN_SLOT {
    uint8_t flags;
    uint8_t type;
    uint8_t reserved[6];
    uint64_t id;
};
static_assert(sizeof(_KIV__RT_MEM_MAN_SLOT) == 16, "memory consumption slot is 16 bytes");

// Payload memory accounting of a serving side: the total limit, the per-session limit derived from
// it, the optional table of sessions sharing it (strict mode), reservations and the buffer cache.
class KivMemoryManager {
public:
    static constexpr const char* CLAZZ = "_kiv::_rt::KivMemoryManager";
    static constexpr uint8_t FLAG_STRICT_ = 0x80;
    static constexpr uint8_t FLAG_UPDATED_ = 0x40;
    static constexpr uint8_t SLOT_IN_USE_ = 0x80;
    static constexpr uint8_t SLOT_MANAGED_ = 0x40;
    static constexpr size_t HEADER_SIZE_ = sizeof(_KIV__RT_MEM_MAN);
    static constexpr size_t SLOT_SIZE_ = sizeof(_KIV__RT_MEM_MAN_SLOT);

    static const std::string MANAGER_SHM_NAME_BASE_;
    static std::string MANAGER_SHM_NAME_;

    // Makes the names of the shared objects; replaceable so that tests can choose the name.
    using NameGenerator = std::string (*)(const std::string& current, const std::string& base, bool create);
    static NameGenerator _nameGenerator;

    static KivMemoryManager* createWithSetup(long long memoryLimit, bool strictMemoryManagement,
                                             unsigned short memoryTableEntries, bool shared, bool initialized);

    KivMemoryManager(const KivMemoryManager&) = delete;
    KivMemoryManager& operator=(const KivMemoryManager&) = delete;
    virtual ~KivMemoryManager();

    virtual void teardown();
    virtual void* _malloc(size_t size);
    virtual void* _tryMalloc(size_t size, int mallocType, size_t alignment, bool cache, bool* done);
    virtual void _free(void* p, int mallocType, size_t length, bool cache);
    virtual void _flushCached(int mallocType);
    virtual void _resetAllocation();
    virtual bool _reserve(size_t size);
    virtual void _releaseReservation(size_t size);

    bool getMCMStrictMode();
    long long getMCMSessionLimit(int shift);
    bool getMCMUpdated();
    void setMCMUpdated(bool updated);
    _KIV__RT_MEM_MAN_SLOT* addMCMEntry(unsigned long long id, unsigned char type);
    void setMCMEntryManaged(unsigned long long id, unsigned char type, bool managed);
    _KIV__RT_MEM_MAN_SLOT* removeMCMEntry(unsigned long long id);
    void updateMCM(unsigned short sessions);

    bool isShared() const { return shared_; }
    bool isInitialized() const { return initialized_; }
    long long getReserved() const { return reserved_; }
    // The block in use (null after tear-down); for inspection.
    const _KIV__RT_MEM_MAN* _block() const { return block_; }
    KivAlignmentAwareBufferCache& _cache() { return cache_; }

private:
    KivMemoryManager(long long memoryLimit, bool strict, unsigned short slots, bool shared, bool initialized);

    static size_t _blockSize(bool strict, unsigned short slots);
    void _setupPrivate(long long memoryLimit, bool strict, unsigned short slots);
    void _setupShared(long long memoryLimit, bool strict, unsigned short slots, bool initialized);
    void _setupSharedNamed(const std::string& name, long long memoryLimit, bool strict, unsigned short slots,
                           bool initialized);
    void _teardownShared();
    static void _initTable(_KIV__RT_MEM_MAN* block, long long memoryLimit, bool strict, unsigned short slots);
    void _logSetup(const char* variant, int line);

    _KIV__RT_MEM_MAN* _checkBlock(int line) const;
    // What a strict-mode call needs besides the strict table: an initialised state that must be as
    // given, and a shared table.
    struct StrictNeeds {
        bool needInitialized = false;
        bool initializedMustBe = false;
        bool needShared = false;
    };
    void _checkStrict(int line, const StrictNeeds& needs) const;
    _KIV__RT_MEM_MAN_SLOT* _slotAt(uint64_t offset) const;
    void _logTable(const char* format, unsigned long long id, const _KIV__RT_MEM_MAN_SLOT* slot, int line) const;
    void _logCursor(const char* format, unsigned long long id, uint64_t cursor, int line) const;

    bool shared_ = false;
    bool initialized_ = false;
    std::mutex mutex_;
    // Read by every payload call without the lock.
    std::atomic<bool> tearingDown_ {false};
    std::unique_ptr<unsigned char[]> privateBlock_;
    std::unique_ptr<::luzo::io::LuzoSharedMemoryObject> sharedObject_;
    _KIV__RT_MEM_MAN* block_ = nullptr;
    KivAlignmentAwareBufferCache cache_;
    long long reserved_ = 0;
};

}  // namespace _kiv::_rt
