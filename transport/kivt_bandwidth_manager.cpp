/*
 * Hands out bytes per 250 ms interval, through one manager per direction for the process and
 * through contexts for connections and sessions. A context's grant is cut by its own budget, then
 * by its parent, then by the manager, and what the manager refuses returns to the parent. No timer
 * runs: the call that finds an interval over is served first and refills afterwards. A manager
 * needs a set-up before use; its record lives in the object or in shared memory, where a user
 * count decides who unlinks it. Locks are taken from context to parent to manager, the shared lock
 * last.
 */
#include "transport/kivt_bandwidth_manager.h"

#include <cerrno>
#include <cstring>
#include <exception>

#include "foundation/io/io_exceptions.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "runtime/kiv_inter_process_utility.h"
#include "runtime/kiv_shared_region.h"
#include "runtime/kiv_transport_steps.h"
#include "transport/qwtp/qwtp.h"

namespace _kiv::transport {

using ::luzo::_rt::LuzoException;
using ::luzo::_rt::LuzoIllegalArgumentException;
using ::luzo::_rt::LuzoIllegalStateException;
using ::luzo::_rt::LuzoNullPointerException;
using ::luzo::_rt::LuzoStdException;
using ::luzo::io::LuzoSharedMemoryObject;

const std::string KivtBandwidthManager::DEFAULT_MANAGER_INBOUND_SHM_NAME_BASE_ = "/kiv_bw_man_inbound";
const std::string KivtBandwidthManager::DEFAULT_MANAGER_OUTBOUND_SHM_NAME_BASE_ = "/kiv_bw_man_outbound";
// The names in use are kept per direction, not per manager object. They start empty, are filled by
// a shared set-up and are cleared by the tear-down of a manager that was set up with a fresh name.
std::string KivtBandwidthManager::DEFAULT_MANAGER_INBOUND_SHM_NAME_;
std::string KivtBandwidthManager::DEFAULT_MANAGER_OUTBOUND_SHM_NAME_;
// Construction attaches no record, so these instances throw an illegal-state exception on acquire
// until s_setup has run.
KivtBandwidthManager KivtBandwidthManager::DEFAULT_MANAGER_INBOUND_(true);
KivtBandwidthManager KivtBandwidthManager::DEFAULT_MANAGER_OUTBOUND_(false);
KivtBandwidthManager::NameGenerator KivtBandwidthManager::_nameGenerator =
    &::_kiv::ipc::KivInterProcessUtility::generateSharedName;
// Null means gettimeofday. Managers, contexts and throughput samples all read this one pointer, so
// replacing it moves them together.
KivtBandwidthClock KivtBandwidthManager::_clock = nullptr;

namespace {

struct timeval now(const char* clazz, int line) {
    struct timeval tv {};
    KivtBandwidthClock clock = KivtBandwidthManager::_clock;
    const int result = clock != nullptr ? clock(&tv) : ::gettimeofday(&tv, nullptr);
    if (result != 0) {
        // Saved before the log call, which may itself change errno.
        const int error = errno;
        _LUZOLogUnexpected(clazz, 0, line, "Internal error.");
        throw LuzoStdException(clazz, line, static_cast<int32_t>(error));
    }
    return tv;
}

// A clock that went backwards counts as a finished interval.
bool intervalPassed(int64_t startSeconds, int32_t startMicroseconds, const struct timeval& t, int32_t interval) {
    // The microsecond part may be negative and is balanced by the seconds: from 5000 s 900000 us
    // to 5001 s 150000 us gives 1000000 - 750000 = 250000, which just completes an interval. The
    // 64-bit casts keep the product from overflowing where time_t is narrow.
    const int64_t elapsed = (static_cast<int64_t>(t.tv_sec) - startSeconds) * 1000000 +
                            (static_cast<int64_t>(t.tv_usec) - static_cast<int64_t>(startMicroseconds));
    return elapsed >= interval || elapsed < 0;
}

}  // namespace

// An all-zero record has a total limit of 0, which means grant nothing, not unlimited. Each set-up
// therefore writes -1 right after this call.
void _initKIV_TRANSPORT_BW_MAN(_KIV_TRANSPORT_BW_MAN* record) {
    if (record != nullptr) {
        std::memset(record, 0, sizeof(*record));
    }
}

// ---- KivtBandwidthManager ----

KivtBandwidthManager::~KivtBandwidthManager() {
    // Unmaps without changing the users of the shared record.
    sharedObject_.reset();
    record_ = nullptr;
}

KivtBandwidthManager& KivtBandwidthManager::getDefaultInstance(bool inbound) {
    return inbound ? DEFAULT_MANAGER_INBOUND_ : DEFAULT_MANAGER_OUTBOUND_;
}

void KivtBandwidthManager::s_setup(bool inbound, bool shared, bool freshName) {
    KivtBandwidthManager& manager = getDefaultInstance(inbound);
    manager.inbound_ = inbound;
    manager._setup(shared, freshName);
}

void KivtBandwidthManager::s_teardown(bool inbound) { getDefaultInstance(inbound)._teardown(); }

void KivtBandwidthManager::s_resetProcessShared(bool inbound) { getDefaultInstance(inbound)._resetProcessShared(); }

std::string& KivtBandwidthManager::_nameInUse() const {
    return inbound_ ? DEFAULT_MANAGER_INBOUND_SHM_NAME_ : DEFAULT_MANAGER_OUTBOUND_SHM_NAME_;
}

const std::string& KivtBandwidthManager::_baseName() const {
    return inbound_ ? DEFAULT_MANAGER_INBOUND_SHM_NAME_BASE_ : DEFAULT_MANAGER_OUTBOUND_SHM_NAME_BASE_;
}

// A private record has no shared object, and the manager's own mutex, which callers already hold,
// is enough. The shared lock adds exclusion between processes.
void KivtBandwidthManager::_lockShared() {
    if (sharedObject_) {
        sharedObject_->lock();
    }
}

void KivtBandwidthManager::_unlockShared() {
    if (sharedObject_) {
        sharedObject_->unlock();
    }
}

void KivtBandwidthManager::_setup(bool shared, bool freshName) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Cleared before the record is built: if a shared set-up throws, the record stays null and
    // later calls throw an illegal-state exception instead of quietly granting 0 as after a
    // tear-down.
    tornDown_ = false;
    sharedObject_.reset();
    record_ = nullptr;
    if (shared) {
        _setupShared(freshName);
    } else {
        _setupPrivate();
    }
    freshName_ = freshName;
}

void KivtBandwidthManager::_setupPrivate() {
    _initKIV_TRANSPORT_BW_MAN(&private_);
    private_.totalLimit = -1;
    record_ = &private_;
}

void KivtBandwidthManager::_setupShared(bool freshName) {
    std::string name;
    try {
        name = _nameGenerator(_nameInUse(), _baseName(), freshName);
    } catch (const LuzoIllegalArgumentException& e) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__, &e);
    }
    // An empty result from the generator means keep the name already in use.
    if (!name.empty()) {
        _nameInUse() = name;
    }
    _setupSharedNamed(_nameInUse(), freshName);
}

void KivtBandwidthManager::_setupSharedNamed(const std::string& name, bool freshName) {
    _KIV_TRANSPORT_BW_MAN* record = nullptr;
    // The region is either new, and the first callback fills it and counts this process as user 1,
    // or already there, and the second callback joins it without touching limit or budget. Both
    // hand the mapped address out through the captured pointer.
    std::unique_ptr<LuzoSharedMemoryObject> object = ::_kiv::ipc::openSharedRegion(
        CLAZZ, name, sizeof(_KIV_TRANSPORT_BW_MAN), freshName,
        "A previous shared memory for bandwidth manager was found and it was unlinked.",
        [&](void* region) {
            record = static_cast<_KIV_TRANSPORT_BW_MAN*>(region);
            _initKIV_TRANSPORT_BW_MAN(record);
            record->users = 1;
            record->totalLimit = -1;
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup_shared done (%u, initial).", record->users);
        },
        [&](void* region) {
            record = static_cast<_KIV_TRANSPORT_BW_MAN*>(region);
            // One more user would wrap the count to 0, and a tear-down could then take the record
            // for unused, so joining is refused.
            if (record->users == 0xFFFFFFFFu) {
                return false;
            }
            record->users++;
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup_shared done (%u).", record->users);
            return true;
        });
    // The members are set only once the region is open; an exception above leaves both null, as
    // _setup put them.
    sharedObject_ = std::move(object);
    record_ = record;
}

void KivtBandwidthManager::_teardown() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (sharedObject_) {
        _teardownShared();
    } else {
        _initKIV_TRANSPORT_BW_MAN(&private_);
        record_ = nullptr;
    }
    // From here on acquire and getTotalLimitation return 0 and a new total limit is ignored, until
    // the next set-up. The register calls do not look at this flag and throw because the record is
    // null.
    tornDown_ = true;
}

// Takes this process off the user count; the process that brings it to 0 wipes the record and
// unlinks the name. Failures are logged and not passed on, so a tear-down runs to its end either
// way.
void KivtBandwidthManager::_teardownShared() {
    if (!sharedObject_ || record_ == nullptr) {
        return;
    }
    try {
        sharedObject_->lock();
        // Keeps an already empty count at 0 instead of wrapping it to the largest value.
        if (record_->users > 0) {
            record_->users--;
        }
        const uint32_t users = record_->users;
        if (users == 0) {
            _initKIV_TRANSPORT_BW_MAN(record_);
            record_ = nullptr;
            sharedObject_->unlock();
            sharedObject_->unlink();
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "teardown_shared (%u, unlinked).", users);
        } else {
            // The record lies inside the mapping, so the pointer is dropped before the object is
            // closed. The name stays for the processes still counted.
            record_ = nullptr;
            sharedObject_->unlock();
            sharedObject_->close();
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "teardown_shared (%u).", users);
            if (freshName_) {
                _LUZOLogDebug(CLAZZ, 0, __LINE__, "teardown_shared notice [might_be_left] (%s).", _nameInUse().c_str());
            }
        }
    } catch (const LuzoException& e) {
        if (LUZOLogGetLevel() > LUZO_LOG_LEVEL_DEBUG) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "Closing or unlinking share bandwidth manager statistics was failed. %s",
                         e.getMessages().c_str());
        } else {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "Closing or unlinking share bandwidth manager statistics was failed. %s",
                          e.what());
        }
    }
    sharedObject_.reset();
    record_ = nullptr;
    if (freshName_) {
        // This process made the name; a later set-up makes a new one.
        _nameInUse().clear();
    }
}

// Changes neither budget nor user count; it only logs the state. Every exception ends here, so the
// caller can run it as a step that cannot fail.
void KivtBandwidthManager::_resetProcessShared() {
    try {
        _printState();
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
}

// Callers pass their own line, so the exception points at the public method that was called too
// early rather than at this helper.
_KIV_TRANSPORT_BW_MAN* KivtBandwidthManager::_checkRecord(std::unique_lock<std::mutex>& lock, int line) {
    if (record_ == nullptr) {
        lock.unlock();
        throw LuzoIllegalStateException(CLAZZ, line);
    }
    return record_;
}

// With a shared record the new limit holds for every attached process. It refills the budget at
// once but leaves the running interval's start alone. A limit of 8000000 bits per second gives
// 8000000 >> 2 >> 3 = 250000 bytes per interval; limits from 0 to 31 give 0 bytes and so stop all
// grants.
void KivtBandwidthManager::setTotalBandwidthManagement(int64_t limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (tornDown_) {
        return;
    }
    _KIV_TRANSPORT_BW_MAN* record = _checkRecord(lock, __LINE__);
    _lockShared();
    if (limit > MAX_LIMIT_) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "set_total_bwmgt %s to unlimited [given_over_5gbps] (given : %lld bps).",
                      _direction(), static_cast<long long>(limit));
        record->totalLimit = -1;
    } else {
        record->totalLimit = limit;
        // For -1 the old budget values stay in the record, but acquire ignores them while the
        // limit is -1.
        if (limit != -1) {
            record->intervalBudget = _intervalBudgetOf(limit);
            record->remaining = record->intervalBudget;
        }
    }
    _unlockShared();
}

int64_t KivtBandwidthManager::getTotalLimitation() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (tornDown_) {
        // After a tear-down 0 is returned, while -1 stands for unlimited.
        return 0;
    }
    _KIV_TRANSPORT_BW_MAN* record = _checkRecord(lock, __LINE__);
    _lockShared();
    const int64_t limit = record->totalLimit;
    _unlockShared();
    return limit;
}

// Stores nothing about the context: it checks for null and for a record that is set up. The
// unregister and update calls end in the same checks.
void KivtBandwidthManager::registerBandwidthManagement(const void* context) {
    if (context == nullptr) {
        throw LuzoNullPointerException(CLAZZ, __LINE__);
    }
    std::unique_lock<std::mutex> lock(mutex_);
    _checkRecord(lock, __LINE__);
    _lockShared();
    _unlockShared();
}

void KivtBandwidthManager::unregisterBandwidthManagement(const void* context) {
    registerBandwidthManagement(context);
}

void KivtBandwidthManager::updateBandwidthManagement(const void* context, int64_t) {
    registerBandwidthManagement(context);
}

// Grants at most what is left, so with 250000 bytes per interval three requests for 200000 yield
// 200000, 50000 and 0. The result may be less than asked, and callers must send no more than that.
int64_t KivtBandwidthManager::acquire(int64_t n) {
    if (n < 0) {
        throw LuzoIllegalArgumentException(CLAZZ, __LINE__, "Invalid acquiring request to consume transport.");
    }
    std::unique_lock<std::mutex> lock(mutex_);
    if (tornDown_) {
        return 0;
    }
    _KIV_TRANSPORT_BW_MAN* record = _checkRecord(lock, __LINE__);
    _lockShared();
    try {
        int64_t grant = n;
        const bool limited = record->totalLimit != -1;
        if (limited) {
            if (record->remaining <= 0) {
                grant = 0;
            } else if (record->remaining < n) {
                grant = record->remaining;
            }
            record->remaining -= grant;
        }
        record->acquired += grant;
        const struct timeval t = now(CLAZZ, __LINE__);
        // A record that has never been used starts at time 0, so its first call counts as a
        // finished interval and refills the budget after its own grant. Bytes left over are not
        // carried on, however long the pause was.
        if (intervalPassed(record->intervalStartSeconds, record->intervalStartMicroseconds, t, INTERVAL_)) {
            if (limited) {
                record->remaining = record->intervalBudget;
            }
            record->acquired = 0;
            record->intervalStartSeconds = static_cast<int64_t>(t.tv_sec);
            record->intervalStartMicroseconds = static_cast<int32_t>(t.tv_usec);
        }
        _unlockShared();
        return grant;
    } catch (...) {
        _unlockShared();
        throw;
    }
}

void KivtBandwidthManager::_printState() {
    std::lock_guard<std::mutex> lock(mutex_);
    uint32_t users = 0;
    long long acquired = 0;
    long long limit = 0;
    if (record_ != nullptr) {
        _lockShared();
        users = record_->users;
        acquired = static_cast<long long>(record_->acquired);
        limit = static_cast<long long>(record_->totalLimit);
        _unlockShared();
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "print_state [ref=%u, %lld/%lld, inbound=%d]", users, acquired, limit,
                  inbound_ ? 1 : 0);
}

uint32_t KivtBandwidthManager::_users() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (record_ == nullptr) {
        return 0;
    }
    _lockShared();
    const uint32_t users = record_->users;
    _unlockShared();
    return users;
}

// ---- KivtBandwidthManagedChannelContext ----

namespace {

// The samples are stamped with the budgets' own clock.
int budgetClock(struct timeval* tv) {
    KivtBandwidthClock clock = KivtBandwidthManager::_clock;
    return clock != nullptr ? clock(tv) : ::gettimeofday(tv, nullptr);
}

}  // namespace

KivtBandwidthManagedChannelContext::KivtBandwidthManagedChannelContext() : throughputQueue_(&budgetClock) {
    throughputQueue_.init(INTERVAL_);
}

double KivtBandwidthManagedChannelContext::getThroughput(int32_t window, bool* complete) {
    return throughputQueue_.getThroughput(window, complete);
}

// The direction is read here and not again, so setInbound has to come before this call.
void KivtBandwidthManagedChannelContext::loadManager() {
    std::lock_guard<std::mutex> lock(mutex_);
    manager_ = &KivtBandwidthManager::getDefaultInstance(inbound_);
}

void KivtBandwidthManagedChannelContext::unloadManager() {
    // The mutex makes this wait for a grant that is using the manager at the moment.
    std::lock_guard<std::mutex> lock(mutex_);
    manager_ = nullptr;
}

void KivtBandwidthManagedChannelContext::setParentBandwidthManagement(KivtBandwidthManagedChannelContext* parent) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A context that were its own parent would lock itself twice.
    parent_ = parent == this ? nullptr : parent;
}

void KivtBandwidthManagedChannelContext::setBandwidthManagement(int64_t limit) {
    std::lock_guard<std::mutex> lock(mutex_);
    const char* direction = inbound_ ? "inbound" : "outbound";
    if (limit > KivtBandwidthManager::MAX_LIMIT_) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "set_bwmgt %s to unlimited [given_over_5gbps] (given : %lld bps).", direction,
                      static_cast<long long>(limit));
        limit = -1;
    }
    limit_ = limit;
    // The budget starts full, and the interval restarts below, so grants that follow count against
    // a whole 250 ms. For 100000000 bits per second that is 3125000 bytes.
    if (limit_ != -1) {
        intervalBudget_ = KivtBandwidthManager::_intervalBudgetOf(limit_);
        remaining_ = intervalBudget_;
    }
    _setIntervalStart(now(CLAZZ, __LINE__));
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "set_bwmgt %s set %lld", direction, static_cast<long long>(limit_));
}

bool KivtBandwidthManagedChannelContext::isBandwidthManaged() {
    std::lock_guard<std::mutex> lock(mutex_);
    return limit_ != -1;
}

int64_t KivtBandwidthManagedChannelContext::getLimitation() {
    std::lock_guard<std::mutex> lock(mutex_);
    return limit_;
}

// Only computes the cut and deducts nothing; acquire calls it with the mutex held. With 125000
// bytes left, a request for 1000000 becomes 125000.
int64_t KivtBandwidthManagedChannelContext::_limit(int64_t n) {
    if (limit_ == -1) {
        return n;
    }
    if (remaining_ <= 0) {
        return 0;
    }
    return n < remaining_ ? n : remaining_;
}

// Changes only when an acquire closes an interval, so without traffic it keeps the older value; it
// is 0 before the first close.
int64_t KivtBandwidthManagedChannelContext::_lastIntervalAcquired() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastIntervalAcquired_;
}

// The bytes go to whichever interval is running now, even if they were granted in the one before.
void KivtBandwidthManagedChannelContext::_giveBack(int64_t n) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (limit_ != -1) {
        remaining_ += n;
    }
    acquired_ -= n;
}

// Refunds this context alone; the parent and the manager still count the bytes as used.
void KivtBandwidthManagedChannelContext::revertAcquired(int64_t n) { _giveBack(n); }

int64_t KivtBandwidthManagedChannelContext::acquire(int64_t n) {
    if (n < 0) {
        throw LuzoIllegalArgumentException(CLAZZ, __LINE__, "Invalid acquiring request to consume transport.");
    }
    // With no limit of its own and no manager to ask, a context needs no mutex, so these fields
    // are atomic.
    if (limit_.load() == -1 && (manager_.load() == nullptr || noAcquisitionByManager_.load())) {
        return _acquireUnlimited(n);
    }
    // Held across the calls to parent and manager, so a parent must never call back into its
    // child.
    std::lock_guard<std::mutex> lock(mutex_);
    const bool limited = limit_ != -1;
    // A spent budget skips parent and manager but must still reach the interval check below, or it
    // would never be refilled.
    if (limited && remaining_ <= 0) {
        n = 0;
    } else {
        n = _limit(n);
        int64_t parentGrant = n;
        KivtBandwidthManagedChannelContext* parent = parent_.load();
        KivtBandwidthManager* manager = manager_.load();
        if (n > 0 && parent != nullptr) {
            n = parent->acquire(n);
            parentGrant = n;
            if (n <= 0) {
                n = 0;
            }
        }
        if (n > 0 && manager != nullptr && !noAcquisitionByManager_) {
            n = manager->acquire(n);
            // The parent has already charged its full grant. If it gave 500 and the manager allows
            // 200, the missing 300 go back to it. This context's own budget is charged only at the
            // end, with the final figure, and needs no refund.
            if (n < parentGrant && parent != nullptr) {
                const int64_t difference = parentGrant - n;
                _LUZOLogDebug(CLAZZ, 0, __LINE__, "acquire revert %ld", static_cast<long>(difference));
                parent->_giveBack(difference);
            }
        }
    }
    if (n < 0) {
        n = 0;
    }
    if (limited) {
        remaining_ -= n;
    }
    acquired_ += n;
    _closeIntervalIfPassed(now(CLAZZ, __LINE__));
    return n;
}

void KivtBandwidthManagedChannelContext::_setIntervalStart(const struct timeval& t) {
    // Seconds and microseconds are packed into one atomic number, so a reader without the mutex
    // cannot see half of an update.
    intervalStartStamp_ = static_cast<int64_t>(t.tv_sec) * 1000000 + static_cast<int64_t>(t.tv_usec);
}

bool KivtBandwidthManagedChannelContext::_intervalPassed(const struct timeval& t) const {
    const int64_t start = intervalStartStamp_.load();
    return intervalPassed(start / 1000000, static_cast<int32_t>(start % 1000000), t, INTERVAL_);
}

void KivtBandwidthManagedChannelContext::_closeIntervalIfPassed(const struct timeval& t) {
    if (!_intervalPassed(t)) {
        return;
    }
    if (limit_ != -1) {
        remaining_ = intervalBudget_;
    }
    // Read and cleared in one step, because unlimited grants add to this counter without the mutex
    // and one landing in between would be lost.
    const int64_t total = acquired_.exchange(0);
    lastIntervalAcquired_ = total;
    throughputQueue_.addBytesTransfered(total);
    _setIntervalStart(t);
}

// The clock is checked on each grant, but the mutex is taken only when an interval seems over. A
// request for 0 bytes leaves the parent alone and can still close the interval.
int64_t KivtBandwidthManagedChannelContext::_acquireUnlimited(int64_t n) {
    KivtBandwidthManagedChannelContext* parent = parent_.load();
    if (n > 0 && parent != nullptr) {
        n = parent->acquire(n);
        if (n < 0) {
            n = 0;
        }
    }
    acquired_ += n;
    if (_intervalPassed(now(CLAZZ, __LINE__))) {
        std::lock_guard<std::mutex> lock(mutex_);
        // Read again under the mutex: another grant may have closed the interval after this clock read.
        _closeIntervalIfPassed(now(CLAZZ, __LINE__));
    }
    return n;
}

// Refuses whatever filter is given, null included, since it is never read.
void KivtBandwidthManagedChannelContext::exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

void KivtBandwidthManagedChannelContext::importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

namespace {

// Hands the runtime the bandwidth managers' process-wide steps and QwTP's verbose switch: the
// runtime sits below the transports and runs them in its set-up without naming them.
const bool STEPS_HANDED_DOWN_ = [] {
    ::_kiv::_rt::KivTransportSteps& steps = ::_kiv::_rt::kivTransportSteps();
    steps.setupBandwidth = &KivtBandwidthManager::s_setup;
    steps.teardownBandwidth = &KivtBandwidthManager::s_teardown;
    steps.resetProcessSharedBandwidth = &KivtBandwidthManager::s_resetProcessShared;
    steps.setQwtpVerbose = &qwtp_global_set_verbose;
    // The value itself carries nothing; initialising the constant is what makes the lambda run
    // while the program's static objects are set up.
    return true;
}();

}  // namespace

}  // namespace _kiv::transport
