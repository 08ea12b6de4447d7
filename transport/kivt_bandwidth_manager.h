#pragma once

#include <sys/time.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/ipc/luzo_shared_memory_object.h"
#include "runtime/kiv_inter_process.h"
#include "transport/kivt_throughput.h"

namespace _kiv::transport {

// Budget of one process-wide direction; in shared memory it is the content of the shared object.
struct _KIV_TRANSPORT_BW_MAN {
    uint32_t users;
    int64_t totalLimit;
    int64_t intervalBudget;
    int64_t remaining;
    int64_t acquired;
    int64_t intervalStartSeconds;
    int32_t intervalStartMicroseconds;
};

void _initKIV_TRANSPORT_BW_MAN(_KIV_TRANSPORT_BW_MAN* record);

// Where the budgets read the time; gettimeofday unless replaced (tests drive it).
using KivtBandwidthClock = int (*)(struct timeval*);

// Process-wide byte budget of one direction per 250 ms interval, private to the process or shared
// by the processes of a serving side. It is unlimited until a total limit is set.
class KivtBandwidthManager {
public:
    static constexpr const char* CLAZZ = "_kiv::transport::KivtBandwidthManager";
    static constexpr int32_t INTERVAL_ = 250000;
    static constexpr int32_t INTERVAL_COUNT_ = 4;
    static constexpr int32_t INTERVAL_COUNT_SHIFT_ = 2;
    static constexpr int64_t MAX_LIMIT_ = 10000000000LL;

    static const std::string DEFAULT_MANAGER_INBOUND_SHM_NAME_BASE_;
    static const std::string DEFAULT_MANAGER_OUTBOUND_SHM_NAME_BASE_;
    static std::string DEFAULT_MANAGER_INBOUND_SHM_NAME_;
    static std::string DEFAULT_MANAGER_OUTBOUND_SHM_NAME_;
    static KivtBandwidthManager DEFAULT_MANAGER_INBOUND_;
    static KivtBandwidthManager DEFAULT_MANAGER_OUTBOUND_;

    using NameGenerator = std::string (*)(const std::string& current, const std::string& base, bool create);
    static NameGenerator _nameGenerator;
    static KivtBandwidthClock _clock;

    static void s_setup(bool inbound, bool shared, bool freshName);
    static KivtBandwidthManager& getDefaultInstance(bool inbound);
    static void s_teardown(bool inbound);
    static void s_resetProcessShared(bool inbound);

    // Bytes per interval for a limit in bits per second.
    static int64_t _intervalBudgetOf(int64_t limit) { return (limit >> INTERVAL_COUNT_SHIFT_) >> 3; }

    explicit KivtBandwidthManager(bool inbound = false) : inbound_(inbound) {}
    KivtBandwidthManager(const KivtBandwidthManager&) = delete;
    KivtBandwidthManager& operator=(const KivtBandwidthManager&) = delete;
    virtual ~KivtBandwidthManager();

    void _setup(bool shared, bool freshName);
    void _teardown();
    void _resetProcessShared();

    void setTotalBandwidthManagement(int64_t limit);
    int64_t getTotalLimitation();
    void registerBandwidthManagement(const void* context);
    void unregisterBandwidthManagement(const void* context);
    void updateBandwidthManagement(const void* context, int64_t value);
    int64_t acquire(int64_t n);
    bool isInbound() const { return inbound_; }
    void _printState();

    // Processes attached to the shared record (0 when private); for inspection.
    uint32_t _users();

private:
    std::string& _nameInUse() const;
    const std::string& _baseName() const;
    const char* _direction() const { return inbound_ ? "inbound" : "outbound"; }
    _KIV_TRANSPORT_BW_MAN* _checkRecord(std::unique_lock<std::mutex>& lock, int line);
    void _setupShared(bool freshName);
    void _setupSharedNamed(const std::string& name, bool freshName);
    void _setupPrivate();
    void _teardownShared();
    void _lockShared();
    void _unlockShared();

    bool inbound_;
    bool freshName_ = false;
    bool tornDown_ = false;
    std::mutex mutex_;
    std::unique_ptr<::luzo::io::LuzoSharedMemoryObject> sharedObject_;
    _KIV_TRANSPORT_BW_MAN* record_ = nullptr;
    _KIV_TRANSPORT_BW_MAN private_ {};
};

// Byte budget of one direction of a connection or a session. A grant is bounded by this budget,
// then by the parent's (the session's) and by the process manager's.
class KivtBandwidthManagedChannelContext : public ::_kiv::ipc::KivInterProcessSharedData {
public:
    static constexpr const char* CLAZZ = "_kiv::transport::KivtBandwidthManagedChannelContext";
    static constexpr int32_t INTERVAL_ = 250000;
    static constexpr int32_t INTERVAL_COUNT_ = 4;
    static constexpr int32_t INTERVAL_COUNT_SHIFT_ = 2;

    KivtBandwidthManagedChannelContext();
    KivtBandwidthManagedChannelContext(const KivtBandwidthManagedChannelContext&) = delete;
    KivtBandwidthManagedChannelContext& operator=(const KivtBandwidthManagedChannelContext&) = delete;
    ~KivtBandwidthManagedChannelContext() override = default;

    int32_t getId() const { return id_; }
    void setInbound(bool inbound) { inbound_ = inbound; }
    void setNoAcquisitionByManager(bool flag) { noAcquisitionByManager_ = flag; }
    void loadManager();
    void unloadManager();
    void setParentBandwidthManagement(KivtBandwidthManagedChannelContext* parent);
    void setBandwidthManagement(int64_t limit);
    bool isBandwidthManaged();
    int64_t getLimitation();
    int64_t acquire(int64_t n);
    void revertAcquired(int64_t n);
    int64_t _limit(int64_t n);
    // Bytes granted in the interval that ended last.
    int64_t _lastIntervalAcquired();
    // Bits per second granted over the last window microseconds, from one sample per finished interval.
    double getThroughput(int32_t window, bool* complete);

    void exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;
    void importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;

private:
    void _giveBack(int64_t n);
    // A grant of a context without a limit or a manager: only the parent can cut it, and the mutex
    // is taken only to close a finished interval.
    int64_t _acquireUnlimited(int64_t n);
    // Whether the interval started last had ended by t (or t lies before it).
    bool _intervalPassed(const struct timeval& t) const;
    // Under the mutex: when the interval ended by t, starts the next one and samples the bytes granted.
    void _closeIntervalIfPassed(const struct timeval& t);
    void _setIntervalStart(const struct timeval& t);

    std::atomic<bool> noAcquisitionByManager_ {false};
    bool inbound_ = false;
    std::atomic<KivtBandwidthManager*> manager_ {nullptr};
    std::atomic<KivtBandwidthManagedChannelContext*> parent_ {nullptr};
    KivtThroughputQueue throughputQueue_;
    std::mutex mutex_;
    int32_t id_ = 0;
    std::atomic<int64_t> limit_ {-1};
    int64_t intervalBudget_ = 0;
    int64_t remaining_ = 0;
    std::atomic<int64_t> acquired_ {0};
    // The interval start in microseconds; atomic for the check made without the mutex.
    std::atomic<int64_t> intervalStartStamp_ {0};
    int64_t lastIntervalAcquired_ = 0;
};

}  // namespace _kiv::transport
