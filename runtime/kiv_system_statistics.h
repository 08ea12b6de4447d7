#pragma once

#include <sys/time.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/ipc/luzo_shared_memory_object.h"

namespace _kiv::_rt {

// Counters of one direction, private or in shared memory (native byte order).
struct _KIV__RT_SYS_STAT {
    uint32_t ref;
    uint32_t reserved;
    uint64_t bytes;
    uint64_t acquired;
};
static_assert(sizeof(_KIV__RT_SYS_STAT) == 24, "statistics block is 24 bytes");

// Transfer counters of a process: bytes moved and bytes granted by bandwidth budgets, per
// direction. With process separation all processes of a serving side add to one shared block.
class KivSystemStatistics {
public:
    static constexpr const char* CLAZZ = "_kiv::_rt::KivSystemStatistics";

    static const std::string SYS_STAT_TX_SHM_NAME_BASE_;
    static const std::string SYS_STAT_RX_SHM_NAME_BASE_;
    static std::string SYS_STAT_TX_SHM_NAME_;
    static std::string SYS_STAT_RX_SHM_NAME_;

    using NameGenerator = std::string (*)(const std::string& current, const std::string& base, bool create);
    static NameGenerator _nameGenerator;

    KivSystemStatistics();
    // Copies are private snapshots: counts and start time, no shared objects.
    KivSystemStatistics(const KivSystemStatistics& other);
    KivSystemStatistics& operator=(const KivSystemStatistics& other);
    virtual ~KivSystemStatistics();

    void setup(bool shared, bool initialized);
    void teardown();

    void updateTx(size_t n);
    void updateRx(size_t n);
    void updateTxAcquired(size_t n);
    void updateRxAcquired(size_t n);
    uint64_t tx() const;
    uint64_t rx() const;
    uint64_t txAcquired() const;
    uint64_t rxAcquired() const;

    void query(KivSystemStatistics& out) const;
    void resetProcessShared();

    const struct timeval& getStartTime() const { return start_; }
    // Processes attached to the direction's block (0 when private or torn down).
    uint32_t _references(bool txDirection) const;

private:
    void _setupShared(bool txDirection, bool initialized);
    void _setupSharedNamed(bool txDirection, const std::string& name, bool initialized);
    void _teardownDirection(bool txDirection);
    void _add(bool txDirection, bool acquired, size_t n);
    uint64_t _read(bool txDirection, bool acquired) const;
    void _snapshotFrom(const KivSystemStatistics& other);

    mutable std::mutex txMutex_;
    mutable std::mutex rxMutex_;
    struct timeval start_ {};
    int startResult_ = 0;
    bool initialized_ = false;
    _KIV__RT_SYS_STAT txPrivate_ {};
    _KIV__RT_SYS_STAT rxPrivate_ {};
    std::unique_ptr<::luzo::io::LuzoSharedMemoryObject> txShared_;
    std::unique_ptr<::luzo::io::LuzoSharedMemoryObject> rxShared_;
    _KIV__RT_SYS_STAT* txBlock_ = nullptr;
    _KIV__RT_SYS_STAT* rxBlock_ = nullptr;
};

}  // namespace _kiv::_rt
