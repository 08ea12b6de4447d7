#include "runtime/kiv_system_statistics.h"

#include <cerrno>
#include <cstring>

#include "foundation/io/io_exceptions.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "runtime/kiv_inter_process_utility.h"
#include "runtime/kiv_shared_region.h"

namespace _kiv::_rt {

using ::luzo::_rt::LuzoException;
using ::luzo::_rt::LuzoIllegalArgumentException;
using ::luzo::_rt::LuzoIllegalStateException;
using ::luzo::io::LuzoSharedMemoryObject;

const std::string KivSystemStatistics::SYS_STAT_TX_SHM_NAME_BASE_ = "/kiv_sys_stat_tx";
const std::string KivSystemStatistics::SYS_STAT_RX_SHM_NAME_BASE_ = "/kiv_sys_stat_rx";
std::string KivSystemStatistics::SYS_STAT_TX_SHM_NAME_;
std::string KivSystemStatistics::SYS_STAT_RX_SHM_NAME_;
KivSystemStatistics::NameGenerator KivSystemStatistics::_nameGenerator =
    &::_kiv::ipc::KivInterProcessUtility::generateSharedName;

namespace {

// The log texts of each direction, as they have always read.
struct Texts {
    const char* created;
    const char* leftover;
    const char* attached;
    const char* unlinked;
    const char* closed;
    const char* leftBehind;
    const char* failed;
};
const Texts TX_TEXTS = {"setup_shared_tx done (%u, initial).",
                        "A previous shared memory for transport sending statistics was found and it was unlinked.",
                        "setup_shared_tx done (%u).",
                        "teardown_shared_tx done (%u, unlinked).",
                        "teardown_shared_tx done (%u).",
                        "teardown_shared_tx notice [might_be_left_over] (%s).",
                        "Closing or unlinking share transport sending statistics was failed. %s"};
const Texts RX_TEXTS = {"setup_shared_rx (%u, initial).",
                        "A previous shared memory for transport receiving statistics was found and it was unlinked.",
                        "setup_shared_rx done (%u).",
                        "teardown_shared_rx done (%u, unlinked).",
                        "teardown_shared_rx done (%u).",
                        "teardown_shared_rx done [might_be_left_over] (%s).",
                        "Closing or unlinking share transport receiving statistics was failed. %s"};

}  // namespace

KivSystemStatistics::KivSystemStatistics() {
    txBlock_ = &txPrivate_;
    rxBlock_ = &rxPrivate_;
    if (::gettimeofday(&start_, nullptr) != 0) {
        startResult_ = errno;
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Initializing a data and time on a statistics (err=%d).", startResult_);
    }
}

KivSystemStatistics::KivSystemStatistics(const KivSystemStatistics& other) {
    txBlock_ = &txPrivate_;
    rxBlock_ = &rxPrivate_;
    _snapshotFrom(other);
}

KivSystemStatistics& KivSystemStatistics::operator=(const KivSystemStatistics& other) {
    if (this != &other) {
        // The other's mutexes are taken and let go before ours, so two objects assigned to each
        // other at once never hold one mutex each while waiting for the other's.
        KivSystemStatistics snapshot(other);
        std::scoped_lock lock(txMutex_, rxMutex_);
        txShared_.reset();
        rxShared_.reset();
        txBlock_ = &txPrivate_;
        rxBlock_ = &rxPrivate_;
        std::memset(&txPrivate_, 0, sizeof(txPrivate_));
        std::memset(&rxPrivate_, 0, sizeof(rxPrivate_));
        start_ = snapshot.start_;
        startResult_ = snapshot.startResult_;
        txPrivate_ = snapshot.txPrivate_;
        rxPrivate_ = snapshot.rxPrivate_;
    }
    return *this;
}

KivSystemStatistics::~KivSystemStatistics() {
    // Unmaps without touching the reference counts or the names.
    txShared_.reset();
    rxShared_.reset();
}

void KivSystemStatistics::_snapshotFrom(const KivSystemStatistics& other) {
    std::lock_guard<std::mutex> txLock(other.txMutex_);
    std::lock_guard<std::mutex> rxLock(other.rxMutex_);
    start_ = other.start_;
    startResult_ = other.startResult_;
    auto copy = [](const KivSystemStatistics& from, bool tx, _KIV__RT_SYS_STAT& to) {
        std::memset(&to, 0, sizeof(to));
        _KIV__RT_SYS_STAT* block = tx ? from.txBlock_ : from.rxBlock_;
        LuzoSharedMemoryObject* object = tx ? from.txShared_.get() : from.rxShared_.get();
        if (block == nullptr) {
            return;
        }
        if (object != nullptr) {
            object->lock();
        }
        to.bytes = block->bytes;
        to.acquired = block->acquired;
        if (object != nullptr) {
            object->unlock();
        }
    };
    copy(other, true, txPrivate_);
    copy(other, false, rxPrivate_);
}

void KivSystemStatistics::query(KivSystemStatistics& out) const {
    if (&out == this) {
        return;
    }
    out = *this;
}

void KivSystemStatistics::setup(bool shared, bool initialized) {
    std::lock_guard<std::mutex> txLock(txMutex_);
    std::lock_guard<std::mutex> rxLock(rxMutex_);
    if (shared) {
        _setupShared(true, initialized);
        _setupShared(false, initialized);
    } else {
        std::memset(&txPrivate_, 0, sizeof(txPrivate_));
        std::memset(&rxPrivate_, 0, sizeof(rxPrivate_));
        txBlock_ = &txPrivate_;
        rxBlock_ = &rxPrivate_;
    }
    initialized_ = initialized;
}

void KivSystemStatistics::_setupShared(bool tx, bool initialized) {
    std::string& current = tx ? SYS_STAT_TX_SHM_NAME_ : SYS_STAT_RX_SHM_NAME_;
    const std::string& base = tx ? SYS_STAT_TX_SHM_NAME_BASE_ : SYS_STAT_RX_SHM_NAME_BASE_;
    std::string name;
    try {
        name = _nameGenerator(current, base, initialized);
    } catch (const LuzoIllegalArgumentException& e) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__, &e);
    }
    if (!name.empty()) {
        current = name;
    }
    _setupSharedNamed(tx, current, initialized);
}

void KivSystemStatistics::_setupSharedNamed(bool tx, const std::string& name, bool initialized) {
    const Texts& texts = tx ? TX_TEXTS : RX_TEXTS;
    _KIV__RT_SYS_STAT* block = nullptr;
    std::unique_ptr<LuzoSharedMemoryObject> object = ::_kiv::ipc::openSharedRegion(
        CLAZZ, name, sizeof(_KIV__RT_SYS_STAT), initialized, texts.leftover,
        [&](void* region) {
            block = static_cast<_KIV__RT_SYS_STAT*>(region);
            std::memset(block, 0, sizeof(*block));
            block->ref = 1;
            _LUZOLogDebug(CLAZZ, 0, __LINE__, texts.created, block->ref);
        },
        [&](void* region) {
            block = static_cast<_KIV__RT_SYS_STAT*>(region);
            if (block->ref == 0xFFFFFFFFu) {
                return false;
            }
            block->ref++;
            _LUZOLogDebug(CLAZZ, 0, __LINE__, texts.attached, block->ref);
            return true;
        });
    (tx ? txShared_ : rxShared_) = std::move(object);
    (tx ? txBlock_ : rxBlock_) = block;
}

void KivSystemStatistics::teardown() {
    std::lock_guard<std::mutex> txLock(txMutex_);
    std::lock_guard<std::mutex> rxLock(rxMutex_);
    _teardownDirection(true);
    _teardownDirection(false);
}

void KivSystemStatistics::_teardownDirection(bool tx) {
    const Texts& texts = tx ? TX_TEXTS : RX_TEXTS;
    std::unique_ptr<LuzoSharedMemoryObject>& held = tx ? txShared_ : rxShared_;
    _KIV__RT_SYS_STAT*& blockRef = tx ? txBlock_ : rxBlock_;
    std::string& name = tx ? SYS_STAT_TX_SHM_NAME_ : SYS_STAT_RX_SHM_NAME_;
    if (!held) {
        std::memset(tx ? &txPrivate_ : &rxPrivate_, 0, sizeof(_KIV__RT_SYS_STAT));
        blockRef = nullptr;
        return;
    }
    try {
        held->lock();
        _KIV__RT_SYS_STAT* block = blockRef;
        if (block != nullptr && block->ref > 0) {
            block->ref--;
        }
        const uint32_t ref = block != nullptr ? block->ref : 0;
        if (ref == 0) {
            if (block != nullptr) {
                std::memset(block, 0, sizeof(*block));
            }
            blockRef = nullptr;
            held->unlock();
            held->unlink();
            _LUZOLogDebug(CLAZZ, 0, __LINE__, texts.unlinked, ref);
        } else {
            blockRef = nullptr;
            held->unlock();
            held->close();
            _LUZOLogDebug(CLAZZ, 0, __LINE__, texts.closed, ref);
            if (initialized_) {
                _LUZOLogDebug(CLAZZ, 0, __LINE__, texts.leftBehind, name.c_str());
            }
        }
    } catch (const LuzoException& e) {
        if (LUZOLogGetLevel() > LUZO_LOG_LEVEL_DEBUG) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, texts.failed, e.getMessages().c_str());
        } else {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, texts.failed, e.what());
        }
    }
    held.reset();
    blockRef = nullptr;
    if (initialized_) {
        // This process made the name; a later set-up makes a new one.
        name.clear();
    }
}

void KivSystemStatistics::_add(bool tx, bool acquired, size_t n) {
    std::lock_guard<std::mutex> lock(tx ? txMutex_ : rxMutex_);
    _KIV__RT_SYS_STAT* block = tx ? txBlock_ : rxBlock_;
    if (block == nullptr) {
        return;
    }
    LuzoSharedMemoryObject* object = tx ? txShared_.get() : rxShared_.get();
    if (object != nullptr) {
        object->lock();
    }
    if (acquired) {
        block->acquired += n;
    } else {
        block->bytes += n;
    }
    if (object != nullptr) {
        object->unlock();
    }
}

uint64_t KivSystemStatistics::_read(bool tx, bool acquired) const {
    std::lock_guard<std::mutex> lock(tx ? txMutex_ : rxMutex_);
    const _KIV__RT_SYS_STAT* block = tx ? txBlock_ : rxBlock_;
    if (block == nullptr) {
        return 0;
    }
    LuzoSharedMemoryObject* object = tx ? txShared_.get() : rxShared_.get();
    if (object != nullptr) {
        object->lock();
    }
    const uint64_t value = acquired ? block->acquired : block->bytes;
    if (object != nullptr) {
        object->unlock();
    }
    return value;
}

uint32_t KivSystemStatistics::_references(bool tx) const {
    std::lock_guard<std::mutex> lock(tx ? txMutex_ : rxMutex_);
    const _KIV__RT_SYS_STAT* block = tx ? txBlock_ : rxBlock_;
    LuzoSharedMemoryObject* object = tx ? txShared_.get() : rxShared_.get();
    if (block == nullptr || object == nullptr) {
        return 0;
    }
    object->lock();
    const uint32_t ref = block->ref;
    object->unlock();
    return ref;
}

void KivSystemStatistics::updateTx(size_t n) { _add(true, false, n); }
void KivSystemStatistics::updateRx(size_t n) { _add(false, false, n); }
void KivSystemStatistics::updateTxAcquired(size_t n) { _add(true, true, n); }
void KivSystemStatistics::updateRxAcquired(size_t n) { _add(false, true, n); }
uint64_t KivSystemStatistics::tx() const { return _read(true, false); }
uint64_t KivSystemStatistics::rx() const { return _read(false, false); }
uint64_t KivSystemStatistics::txAcquired() const { return _read(true, true); }
uint64_t KivSystemStatistics::rxAcquired() const { return _read(false, true); }

void KivSystemStatistics::resetProcessShared() {
    const KivSystemStatistics snapshot(*this);
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "SystemStatTx[ref=%u, %llu, %llu]", _references(true),
                  static_cast<unsigned long long>(snapshot.txPrivate_.acquired),
                  static_cast<unsigned long long>(snapshot.txPrivate_.bytes));
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "SystemStatRx[ref=%u, %llu, %llu]", _references(false),
                  static_cast<unsigned long long>(snapshot.rxPrivate_.acquired),
                  static_cast<unsigned long long>(snapshot.rxPrivate_.bytes));
}

}  // namespace _kiv::_rt
