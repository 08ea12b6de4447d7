#include "runtime/kiv_memory_manager.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "foundation/io/io_exceptions.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "runtime/kiv_inter_process_utility.h"
#include "runtime/kiv_shared_region.h"

namespace _kiv::_rt {

using ::luzo::_rt::LuzoException;
using ::luzo::_rt::LuzoIllegalArgumentException;
using ::luzo::_rt::LuzoIllegalStateException;
using ::luzo::_rt::LuzoNullPointerException;
using ::luzo::_rt::LuzoStdException;
using ::luzo::io::LuzoSharedMemoryObject;

const std::string KivMemoryManager::MANAGER_SHM_NAME_BASE_ = "/kiv_mem_man";
std::string KivMemoryManager::MANAGER_SHM_NAME_;
KivMemoryManager::NameGenerator KivMemoryManager::_nameGenerator = &::_kiv::ipc::KivInterProcessUtility::generateSharedName;

namespace {

// Logs a tear-down failure the way every reported-only exception is logged.
void logReported(const char* clazz, int line, const char* format, const LuzoException& e) {
    if (LUZOLogGetLevel() > LUZO_LOG_LEVEL_DEBUG) {
        _LUZOLogInfo(clazz, 0, line, format, e.getMessages().c_str());
    } else {
        _LUZOLogDebug(clazz, 0, line, format, e.what());
    }
}

}  // namespace

KivMemoryManager* KivMemoryManager::createWithSetup(long long memoryLimit, bool strictMemoryManagement,
                                                    unsigned short memoryTableEntries, bool shared, bool initialized) {
    try {
        return new KivMemoryManager(memoryLimit, strictMemoryManagement, memoryTableEntries, shared, initialized);
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivMemoryManager::KivMemoryManager(long long memoryLimit, bool strict, unsigned short slots, bool shared,
                                   bool initialized) {
    if (strict && slots == 0) {
        throw LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    if (shared) {
        _setupShared(memoryLimit, strict, slots, initialized);
    } else {
        _setupPrivate(memoryLimit, strict, slots);
    }
    shared_ = shared;
    initialized_ = initialized;
    cache_.bind(this);
}

KivMemoryManager::~KivMemoryManager() {
    // Unmaps without touching the reference count or the name.
    sharedObject_.reset();
    block_ = nullptr;
}

size_t KivMemoryManager::_blockSize(bool strict, unsigned short slots) {
    return HEADER_SIZE_ + (strict ? SLOT_SIZE_ * (static_cast<size_t>(slots) + 1) : 0);
}

void KivMemoryManager::_initTable(_KIV__RT_MEM_MAN* block, long long memoryLimit, bool strict, unsigned short slots) {
    block->total = memoryLimit;
    block->session = memoryLimit;
    if (strict) {
        block->flags = FLAG_STRICT_;
        block->head = HEADER_SIZE_;
        block->sentinel = HEADER_SIZE_;
        block->tail = HEADER_SIZE_ + SLOT_SIZE_ * slots;
    }
}

void KivMemoryManager::_logSetup(const char* variant, int line) {
    const _KIV__RT_MEM_MAN* b = block_;
    const unsigned char* base = reinterpret_cast<const unsigned char*>(b);
    if ((b->flags & FLAG_STRICT_) != 0) {
        _LUZOLogDebug(CLAZZ, 0, line,
                      "setup_mcm done (strict%s, limit=%lld[total %lld], size=%zu[head=%p(%zu), tail=%p(%zu), "
                      "sentinel=%p(%zu)])",
                      variant, static_cast<long long>(b->session), static_cast<long long>(b->total),
                      static_cast<size_t>(b->tail + SLOT_SIZE_), static_cast<const void*>(base + b->head),
                      static_cast<size_t>(b->head), static_cast<const void*>(base + b->tail),
                      static_cast<size_t>(b->tail), static_cast<const void*>(base + b->sentinel),
                      static_cast<size_t>(b->sentinel));
    } else {
        _LUZOLogDebug(CLAZZ, 0, line, "setup_mcm done (simple%s, limit=%lld[total %lld])", variant,
                      static_cast<long long>(b->session), static_cast<long long>(b->total));
    }
}

void KivMemoryManager::_setupPrivate(long long memoryLimit, bool strict, unsigned short slots) {
    const size_t size = _blockSize(strict, slots);
    try {
        privateBlock_.reset(new unsigned char[size]());
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
    block_ = reinterpret_cast<_KIV__RT_MEM_MAN*>(privateBlock_.get());
    _initTable(block_, memoryLimit, strict, slots);
    _logSetup("", __LINE__);
}

void KivMemoryManager::_setupShared(long long memoryLimit, bool strict, unsigned short slots, bool initialized) {
    std::string name;
    try {
        name = _nameGenerator(MANAGER_SHM_NAME_, MANAGER_SHM_NAME_BASE_, initialized);
    } catch (const LuzoIllegalArgumentException& e) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__, &e);
    }
    if (!name.empty()) {
        MANAGER_SHM_NAME_ = name;
    }
    _setupSharedNamed(MANAGER_SHM_NAME_, memoryLimit, strict, slots, initialized);
}

void KivMemoryManager::_setupSharedNamed(const std::string& name, long long memoryLimit, bool strict,
                                         unsigned short slots, bool initialized) {
    const size_t size = _blockSize(strict, slots);
    _KIV__RT_MEM_MAN* block = nullptr;
    std::unique_ptr<LuzoSharedMemoryObject> object = ::_kiv::ipc::openSharedRegion(
        CLAZZ, name, size, initialized, "A previous shared memory for memory manager was found and it was unlinked.",
        [&](void* region) {
            block = static_cast<_KIV__RT_MEM_MAN*>(region);
            std::memset(block, 0, size);
            block->ref = 1;
            _initTable(block, memoryLimit, strict, slots);
            _LUZOLogDebug(CLAZZ, 0, __LINE__,
                          "setup_shared done (%u, initial, limit=%lld[total %lld], strict=%d).", block->ref,
                          static_cast<long long>(block->session), static_cast<long long>(block->total),
                          strict ? 1 : 0);
        },
        [&](void* region) {
            block = static_cast<_KIV__RT_MEM_MAN*>(region);
            if (block->ref == 0xFFFFFFFFu) {
                return false;
            }
            block->ref++;
            block_ = block;
            _logSetup(" [child]", __LINE__);
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup_shared done (%u).", block->ref);
            return true;
        });
    sharedObject_ = std::move(object);
    block_ = block;
}

void KivMemoryManager::teardown() {
    tearingDown_ = true;
    if (sharedObject_) {
        _teardownShared();
        return;
    }
    if (block_ != nullptr) {
        std::memset(block_, 0, HEADER_SIZE_);
    }
    block_ = nullptr;
}

void KivMemoryManager::_teardownShared() {
    try {
        sharedObject_->lock();
        _KIV__RT_MEM_MAN* block = block_;
        uint32_t ref = 0;
        if (block != nullptr) {
            if (block->ref > 0) {
                block->ref--;
            }
            ref = block->ref;
        }
        if (block != nullptr && ref == 0) {
            std::memset(block, 0, HEADER_SIZE_);
            block_ = nullptr;
            sharedObject_->unlock();
            sharedObject_->unlink();
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "teardown_shared done (%u, unlinked).", ref);
        } else {
            block_ = nullptr;
            sharedObject_->unlock();
            sharedObject_->close();
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "teardown_shared done (%u).", ref);
            if (initialized_) {
                _LUZOLogDebug(CLAZZ, 0, __LINE__, "teardown_shared notice [might_be_left_over] (%s).",
                              MANAGER_SHM_NAME_.c_str());
            }
        }
    } catch (const LuzoException& e) {
        logReported(CLAZZ, __LINE__, "Closing or unlinking share memory manager was failed. %s", e);
    }
    sharedObject_.reset();
    block_ = nullptr;
    if (initialized_) {
        // This process made the name; a later set-up makes a new one.
        MANAGER_SHM_NAME_.clear();
    }
}

void* KivMemoryManager::_malloc(size_t size) {
    if (tearingDown_ || block_ == nullptr) {
        return nullptr;
    }
    return std::malloc(size);
}

void* KivMemoryManager::_tryMalloc(size_t size, int, size_t, bool, bool* done) {
    if (done == nullptr) {
        throw LuzoNullPointerException(CLAZZ, __LINE__);
    }
    *done = true;
    return _malloc(size);
}

void KivMemoryManager::_free(void* p, int, size_t, bool) {
    if (p == nullptr || tearingDown_ || block_ == nullptr) {
        return;
    }
    std::free(p);
}

void KivMemoryManager::_flushCached(int mallocType) {
    if (!tearingDown_) {
        cache_.flush(mallocType);
    }
}

void KivMemoryManager::_resetAllocation() {
    const _KIV__RT_MEM_MAN* b = _checkBlock(__LINE__);
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "print_state ref=%u, %lld.", b->ref, static_cast<long long>(b->total));
}

bool KivMemoryManager::_reserve(size_t size) {
    std::unique_lock<std::mutex> lock(mutex_, std::defer_lock);
    if (sharedObject_) {
        sharedObject_->lock();
    } else {
        lock.lock();
    }
    bool accepted = true;
    if (block_ != nullptr && block_->total >= 0) {
        if (reserved_ + static_cast<long long>(size) >= block_->total) {
            accepted = false;
        } else {
            reserved_ += static_cast<long long>(size);
        }
    }
    if (sharedObject_) {
        sharedObject_->unlock();
    }
    return accepted;
}

void KivMemoryManager::_releaseReservation(size_t size) {
    std::unique_lock<std::mutex> lock(mutex_, std::defer_lock);
    if (sharedObject_) {
        sharedObject_->lock();
    } else {
        lock.lock();
    }
    if (block_ != nullptr && block_->total >= 0) {
        if (static_cast<long long>(size) > reserved_) {
            const std::string message = "Size to release in memory manager is over the reserved one already (size=" +
                                        std::to_string(size) + ", reserved =" + std::to_string(reserved_) + ").";
            if (sharedObject_) {
                sharedObject_->unlock();
            }
            throw LuzoIllegalArgumentException(CLAZZ, __LINE__, message);
        }
        reserved_ -= static_cast<long long>(size);
    }
    if (sharedObject_) {
        sharedObject_->unlock();
    }
}

_KIV__RT_MEM_MAN* KivMemoryManager::_checkBlock(int line) const {
    if (block_ == nullptr) {
        throw LuzoIllegalStateException(CLAZZ, line);
    }
    return block_;
}

void KivMemoryManager::_checkStrict(int line, const StrictNeeds& needs) const {
    const _KIV__RT_MEM_MAN* b = _checkBlock(line);
    if ((b->flags & FLAG_STRICT_) == 0) {
        throw LuzoIllegalStateException(CLAZZ, line);
    }
    if (needs.needInitialized && initialized_ != needs.initializedMustBe) {
        throw LuzoIllegalStateException(CLAZZ, line);
    }
    if (needs.needShared && !shared_) {
        throw LuzoIllegalStateException(CLAZZ, line);
    }
}

_KIV__RT_MEM_MAN_SLOT* KivMemoryManager::_slotAt(uint64_t offset) const {
    return reinterpret_cast<_KIV__RT_MEM_MAN_SLOT*>(reinterpret_cast<unsigned char*>(block_) + offset);
}

void KivMemoryManager::_logTable(const char* format, unsigned long long id, const _KIV__RT_MEM_MAN_SLOT* slot,
                                 int line) const {
    const unsigned char* base = reinterpret_cast<const unsigned char*>(block_);
    _LUZOLogDebug(CLAZZ, 0, line, format, id, static_cast<const void*>(slot), slot != nullptr ? slot->type : 0,
                  slot != nullptr ? slot->flags : 0, static_cast<const void*>(base + block_->head),
                  static_cast<size_t>(block_->head), static_cast<const void*>(base + block_->tail),
                  static_cast<size_t>(block_->tail), static_cast<const void*>(base + block_->sentinel),
                  static_cast<size_t>(block_->sentinel));
}

void KivMemoryManager::_logCursor(const char* format, unsigned long long id, uint64_t cursor, int line) const {
    const unsigned char* base = reinterpret_cast<const unsigned char*>(block_);
    _LUZOLogDebug(CLAZZ, 0, line, format, id, static_cast<const void*>(base + cursor),
                  static_cast<const void*>(base + block_->head), static_cast<size_t>(block_->head),
                  static_cast<const void*>(base + block_->tail), static_cast<size_t>(block_->tail),
                  static_cast<const void*>(base + block_->sentinel), static_cast<size_t>(block_->sentinel));
}

bool KivMemoryManager::getMCMStrictMode() { return (_checkBlock(__LINE__)->flags & FLAG_STRICT_) != 0; }

long long KivMemoryManager::getMCMSessionLimit(int shift) {
    const _KIV__RT_MEM_MAN* b = _checkBlock(__LINE__);
    if (shift < 0 || shift >= 63) {
        throw LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    if (b->session < 0) {
        return -1;
    }
    return static_cast<long long>(b->session >> shift);
}

bool KivMemoryManager::getMCMUpdated() {
    _checkStrict(__LINE__, {});
    return (block_->flags & FLAG_UPDATED_) != 0;
}

void KivMemoryManager::setMCMUpdated(bool updated) {
    _checkStrict(__LINE__, {});
    if (updated) {
        block_->flags |= FLAG_UPDATED_;
    } else {
        block_->flags &= static_cast<uint8_t>(~FLAG_UPDATED_);
    }
}

_KIV__RT_MEM_MAN_SLOT* KivMemoryManager::addMCMEntry(unsigned long long id, unsigned char type) {
    _checkStrict(__LINE__, {.needInitialized = true, .initializedMustBe = true, .needShared = true});
    std::lock_guard<std::mutex> lock(mutex_);
    _KIV__RT_MEM_MAN* b = block_;
    _KIV__RT_MEM_MAN_SLOT* slot = nullptr;
    for (uint64_t cur = b->head; cur < b->sentinel; cur += SLOT_SIZE_) {
        _KIV__RT_MEM_MAN_SLOT* s = _slotAt(cur);
        if ((s->flags & SLOT_IN_USE_) == 0) {
            if (cur == b->tail) {
                throw LuzoIllegalStateException(CLAZZ, __LINE__);
            }
            slot = s;
            break;
        }
    }
    bool atSentinel = false;
    if (slot == nullptr) {
        if (b->sentinel == b->tail) {
            _logCursor("mcm_full (%llu, cur=%p, head=%p(%zu), tail=%p(%zu), sentinel=%p(%zu)).", id, b->sentinel, __LINE__);
            return nullptr;
        }
        slot = _slotAt(b->sentinel);
        atSentinel = true;
    }
    std::memset(slot, 0, SLOT_SIZE_);
    slot->flags = static_cast<uint8_t>(SLOT_IN_USE_ | (type == 1 ? SLOT_MANAGED_ : 0));
    slot->type = type;
    slot->id = id;
    if (atSentinel) {
        b->sentinel += SLOT_SIZE_;
        std::memset(_slotAt(b->sentinel), 0, SLOT_SIZE_);
    }
    b->flags |= FLAG_UPDATED_;
    _logTable("mcm_entry_added (%llu[%p, type=%02X, flags=%02X], head=%p(%zu), tail=%p(%zu), sentinel=%p(%zu)).", id,
              slot, __LINE__);
    return slot;
}

_KIV__RT_MEM_MAN_SLOT* KivMemoryManager::removeMCMEntry(unsigned long long id) {
    _checkStrict(__LINE__, {.needInitialized = true, .initializedMustBe = true, .needShared = true});
    std::lock_guard<std::mutex> lock(mutex_);
    _KIV__RT_MEM_MAN* b = block_;
    uint64_t found = 0;
    bool hit = false;
    for (uint64_t cur = b->head; cur < b->sentinel; cur += SLOT_SIZE_) {
        const _KIV__RT_MEM_MAN_SLOT* s = _slotAt(cur);
        if ((s->flags & SLOT_IN_USE_) != 0 && s->id == id) {
            found = cur;
            hit = true;
            break;
        }
    }
    if (!hit || found == b->tail) {
        _logCursor("mcm_not_found (%llu, cur=%p, head=%p(%zu), tail=%p(%zu), sentinel=%p(%zu)).", id,
                   hit ? found : b->sentinel, __LINE__);
        return nullptr;
    }
    _KIV__RT_MEM_MAN_SLOT* slot = _slotAt(found);
    std::memset(slot, 0, SLOT_SIZE_);
    if (found + SLOT_SIZE_ == b->sentinel) {
        uint64_t sentinel = b->head;
        for (uint64_t cur = found;; cur -= SLOT_SIZE_) {
            if ((_slotAt(cur)->flags & SLOT_IN_USE_) != 0) {
                sentinel = cur + SLOT_SIZE_;
                break;
            }
            if (cur == b->head) {
                break;
            }
        }
        b->sentinel = sentinel;
        std::memset(_slotAt(b->sentinel), 0, SLOT_SIZE_);
    }
    b->flags |= FLAG_UPDATED_;
    _logTable("mcm_entry_removed (%llu[%p, type=%02X, flags=%02X], head=%p(%zu), tail=%p(%zu), sentinel=%p(%zu)).", id,
              slot, __LINE__);
    return slot;
}

void KivMemoryManager::setMCMEntryManaged(unsigned long long id, unsigned char type, bool managed) {
    _checkStrict(__LINE__, {.needInitialized = true, .initializedMustBe = false, .needShared = true});
    _KIV__RT_MEM_MAN* b = block_;
    _KIV__RT_MEM_MAN_SLOT* slot = nullptr;
    uint64_t at = 0;
    for (uint64_t cur = b->head; cur < b->sentinel; cur += SLOT_SIZE_) {
        _KIV__RT_MEM_MAN_SLOT* s = _slotAt(cur);
        if (s->id == id) {
            slot = s;
            at = cur;
            break;
        }
    }
    if (slot == nullptr || at == b->tail || (slot->flags & SLOT_IN_USE_) == 0 || slot->type != type) {
        return;
    }
    const bool wasManaged = (slot->flags & SLOT_MANAGED_) != 0;
    const unsigned char* base = reinterpret_cast<const unsigned char*>(b);
    auto logManaged = [&](const char* format, int line) {
        _LUZOLogDebug(CLAZZ, 0, line, format, id, static_cast<const void*>(slot), slot->type,
                      (slot->flags & SLOT_MANAGED_) != 0 ? 1 : 0, static_cast<const void*>(base + b->head),
                      static_cast<size_t>(b->head), static_cast<const void*>(base + b->tail),
                      static_cast<size_t>(b->tail), static_cast<const void*>(base + b->sentinel),
                      static_cast<size_t>(b->sentinel));
    };
    if (type == 1) {
        // A synchronisation transfer always counts towards the per-session limit.
        if (!wasManaged) {
            _LUZOLogWarn(CLAZZ, 0, __LINE__,
                         "A file transfer command might not be managed in the memory consumption management.");
        }
    } else if (managed != wasManaged) {
        if (managed) {
            slot->flags |= SLOT_MANAGED_;
            logManaged("mcm_on_session_going_to_on (%llu[%p, type=%02X, managed=%d], head=%p(%zu), tail=%p(%zu), "
                       "sentinel=%p(%zu)).",
                       __LINE__);
        } else {
            slot->flags &= static_cast<uint8_t>(~SLOT_MANAGED_);
            logManaged("mcm_on_session_going_to_off (%llu[%p, type=%02X, managed=%d], head=%p(%zu), tail=%p(%zu), "
                       "sentinel=%p(%zu)).",
                       __LINE__);
        }
    }
    b->flags |= FLAG_UPDATED_;
    logManaged("mcm_entry_set_managed (%llu[%p, type=%02X, managed=%d], head=%p(%zu), tail=%p(%zu), sentinel=%p(%zu)).",
               __LINE__);
}

void KivMemoryManager::updateMCM(unsigned short sessions) {
    _KIV__RT_MEM_MAN* b = _checkBlock(__LINE__);
    if (b->total < 0) {
        b->session = b->total;
        return;
    }
    const int64_t before = b->session;
    unsigned long count = sessions;
    if ((b->flags & FLAG_STRICT_) == 0) {
        b->session = sessions == 0 ? b->total : b->total / static_cast<int64_t>(sessions);
    } else {
        _checkStrict(__LINE__, {.needInitialized = true, .initializedMustBe = true, .needShared = true});
        if (sessions != 0) {
            throw LuzoIllegalArgumentException(CLAZZ, __LINE__);
        }
        std::lock_guard<std::mutex> lock(mutex_);
        count = 0;
        for (uint64_t cur = b->head; cur < b->sentinel; cur += SLOT_SIZE_) {
            if (_slotAt(cur)->flags > 0xBF) {
                count++;
            }
        }
        b->session = count == 0 ? b->total : b->total / static_cast<int64_t>(count);
    }
    if (b->session != before) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "mcm_updated (limit=%lld[total %lld], num_entries=%lu).",
                      static_cast<long long>(b->session), static_cast<long long>(b->total), count);
    }
}

}  // namespace _kiv::_rt
