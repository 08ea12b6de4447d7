// The process's registry of node end points by their sessions' identifiers.
#include <algorithm>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/reasons.h"
#include "protocol/messages/kivp_exception.h"
#include "protocol/messages/struct/header/kivp_struct_extension_header.h"
#include "protocol/session/kivn_exception.h"
#include "protocol/session/kivp_registered_end_point.h"
#include "protocol/session/kivp_session.h"
#include "protocol/session/kivp_session_clock.h"
#include "protocol/session/kivp_session_identifier.h"

namespace _kiv::proto {

namespace lr = ::luzo::_rt;
using ::_kiv::node::KivnException;
using Reset = ::_kiv::proto::msg::_struct::header::KivpStructResetExtensionHeader;

// One mutex guards both sets, and the condition variable is waited on with that same mutex. The
// two waits on it release the mutex meanwhile, so other threads can register, look up or leave.
std::mutex KivpSession::EP_REGISTRY_MUTEX_;
std::condition_variable KivpSession::EP_REGISTRY_COND_;
// The sets hold raw pointers and nothing here deletes them, so an end point must be unregistered
// before it is destroyed. This set takes those that have an identifier when registered, the next
// one those without. Unregistering chooses the set by the identifier again, so it must not change
// in between.
std::set<KivpRegisteredEndPoint*> KivpSession::EP_REGISTRY_MC_;
std::set<KivpRegisteredEndPoint*> KivpSession::EP_REGISTRY_SC_;

namespace {

constexpr uint16_t REASON_DUPLICATE_ID_ = ::_kiv::reason::DUPLICATE_ID;
constexpr uint16_t REASON_END_POINT_BUSY_ = ::_kiv::reason::END_POINT_BUSY;

// Two identifiers are equal when neither orders before the other. They are compared by value, so a
// copy built from the same bytes matches; a null on either side matches nothing, not even another
// null.
bool sameIdentifier(const KivpSessionIdentifier* a, const KivpSessionIdentifier* b) {
    return a != nullptr && b != nullptr && !a->lessThan(b) && !b->lessThan(a);
}

// The set is ordered by pointer, not by identifier, so this walks through it. Callers hold
// EP_REGISTRY_MUTEX_, and must keep it for as long as they rely on the result.
KivpRegisteredEndPoint* findIn(const std::set<KivpRegisteredEndPoint*>& set, const KivpSessionIdentifier* identifier) {
    for (KivpRegisteredEndPoint* each : set) {
        if (sameIdentifier(each->getSessionIdentifier(), identifier)) {
            return each;
        }
    }
    return nullptr;
}

// Starting from 0 the waits run 1000, 2000, 4000 and so on up to 64000 microseconds, where they
// stay.
long long nextBackoff(long long wait) {
    return wait == 0 ? KivpSession::BACKOFF_FIRST_MICROSECONDS_
                     : std::min(wait * 2, KivpSession::BACKOFF_MAX_MICROSECONDS_);
}

}  // namespace

// The duplicate check and the insert share one hold of the mutex, so two threads cannot both
// register the same identifier. The protocol exception travels on as the cause of a KivnException.
void KivpSession::registerEndPoint(KivpRegisteredEndPoint* endPoint) {
    if (endPoint == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    try {
        std::lock_guard<std::mutex> lock(EP_REGISTRY_MUTEX_);
        const KivpSessionIdentifier* identifier = endPoint->getSessionIdentifier();
        if (identifier == nullptr) {
            // No notification is needed here, since lookups search just the other set.
            EP_REGISTRY_SC_.insert(endPoint);
            return;
        }
        if (findIn(EP_REGISTRY_MC_, identifier) != nullptr) {
            throw KivpException(CLAZZ, __LINE__, REASON_DUPLICATE_ID_);
        }
        EP_REGISTRY_MC_.insert(endPoint);
        // Wakes lookups in findEndPoint that wait for this identifier to appear.
        EP_REGISTRY_COND_.notify_all();
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "reg_ep done (ep=%p).", static_cast<void*>(endPoint));
    } catch (const KivpException& e) {
        throw KivnException(CLAZZ, __LINE__, &e);
    }
}

// An unknown identifier is an error, while an end point without one is erased silently even if it
// was never registered.
void KivpSession::unregisterEndPoint(KivpRegisteredEndPoint* endPoint) {
    if (endPoint == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    try {
        std::unique_lock<std::mutex> lock(EP_REGISTRY_MUTEX_);
        const KivpSessionIdentifier* identifier = endPoint->getSessionIdentifier();
        if (identifier == nullptr) {
            EP_REGISTRY_SC_.erase(endPoint);
            return;
        }
        if (findIn(EP_REGISTRY_MC_, identifier) == nullptr) {
            throw KivpException(CLAZZ, __LINE__, Reset::REASON_SESS_NOT_FOUND);
        }
        long long wait = 0;
        bool told = false;
        for (;;) {
            bool timedOut = false;
            // The exclusive lock shows that no lookup still holds the end point shared. The erase
            // comes before the unlock.
            if (endPoint->servReg_tryLockEx(timedOut)) {
                _LUZOLogDebug(CLAZZ, 0, __LINE__, "unreg_ep done (ep=%p).", static_cast<void*>(endPoint));
                EP_REGISTRY_MC_.erase(endPoint);
                endPoint->servReg_unlockEx();
                return;
            }
            if (timedOut) {
                _LUZOLogDebug(CLAZZ, 0, __LINE__, "unreg_ep done (ep=%p, timed_out).", static_cast<void*>(endPoint));
                // The end point leaves the registry even though others still hold it; the
                // exception tells the caller that they do.
                EP_REGISTRY_MC_.erase(endPoint);
                throw KivpException(CLAZZ, __LINE__, REASON_END_POINT_BUSY_);
            }
            if (!told) {
                _LUZOLogInfo(CLAZZ, 0, __LINE__,
                             "Others are handling an end point (ep=%p). So retrying exclusive lock for it ...",
                             static_cast<void*>(endPoint));
                told = true;
            }
            // No wait before the second attempt, then a doubling back-off.
            if (wait > 0) {
                KivpSessionClock::waitFor(EP_REGISTRY_COND_, lock, wait);
            }
            wait = nextBackoff(wait);
        }
    } catch (const KivpException& e) {
        throw KivnException(CLAZZ, __LINE__, &e);
    }
}

// A found end point comes back locked shared, and the caller must release it with
// servReg_unlockShared. An unknown identifier gives null, a lock that stays unavailable an
// exception. Both kinds of waiting are measured from the one start time.
KivpRegisteredEndPoint* KivpSession::findEndPoint(const KivpSessionIdentifier* identifier) {
    const struct timeval start = KivpSessionClock::nowOrThrow(CLAZZ, __LINE__);
    long long wait = 0;
    try {
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(EP_REGISTRY_MUTEX_);
                KivpRegisteredEndPoint* found = findIn(EP_REGISTRY_MC_, identifier);
                if (found == nullptr) {
                    // A session of this process gave the identifier out in its answer but has not
                    // registered its end point yet: a further connection of that session can come
                    // first, on a busy machine by far. It waits for it, as long as for a busy one.
                    const struct timeval now = KivpSessionClock::nowOrThrow(CLAZZ, __LINE__);
                    if (!KivpSessionIdentifier::isGivenOut(identifier) ||
                        ::_kiv::transport::_kivtMicrosecondsBetween(start, now) > REGISTRY_BUSY_MICROSECONDS_) {
                        return nullptr;
                    }
                    // The back-off steps before the wait, so the first wait is 1000 microseconds
                    // and not 0.
                    wait = nextBackoff(wait);
                    KivpSessionClock::waitFor(EP_REGISTRY_COND_, lock, wait);
                    continue;
                }
                // Locking under the registry mutex keeps unregisterEndPoint from removing the end
                // point between the search and the lock.
                if (found->servReg_tryLockShared()) {
                    return found;
                }
            }
            const struct timeval now = KivpSessionClock::nowOrThrow(CLAZZ, __LINE__);
            if (::_kiv::transport::_kivtMicrosecondsBetween(start, now) > REGISTRY_BUSY_MICROSECONDS_) {
                throw KivpException(CLAZZ, __LINE__, REASON_END_POINT_BUSY_);
            }
            // The mutex is already released here, so whoever holds the end point can finish with
            // the registry. The first sleep is 0.
            KivpSessionClock::sleepMicroseconds(wait);
            wait = nextBackoff(wait);
        }
    } catch (const KivpException& e) {
        throw KivnException(CLAZZ, __LINE__, &e);
    }
}

size_t KivpSession::getNumberOfEndPoints(bool transferOnly) {
    std::lock_guard<std::mutex> lock(EP_REGISTRY_MUTEX_);
    if (!transferOnly) {
        return EP_REGISTRY_MC_.size() + EP_REGISTRY_SC_.size();
    }
    // End points with an identifier count whatever their type; the others count for types 1 and
    // 126. With one identified end point and others of types 1, 5 and 126, the result is 3 instead
    // of 4.
    size_t count = EP_REGISTRY_MC_.size();
    for (KivpRegisteredEndPoint* each : EP_REGISTRY_SC_) {
        if (each->getType() == 1 || each->getType() == 126) {
            count++;
        }
    }
    return count;
}

}  // namespace _kiv::proto
