#include "node/kivn_point.h"

#include <exception>
#include <new>

#include "driver/kivd_initiator.h"
#include "driver/kivd_responder.h"
#include "foundation/cutil/luzo_time.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "runtime/log/kiv_log.h"
#include "runtime/std/kiv_std_signal.h"
#include "runtime/util/kivu_statistics_recorder.h"

namespace _kiv::node {

KivnPoint::KivnPoint(::_kiv::transport::KivtClock clock) : clock_(clock) {
    startTimeResult_ = clock_(&startTime_);
}

KivnPoint::KivnPoint(::_kiv::driver::KivdInitiator* initiator, ::_kiv::driver::KivdResponder* responder,
                     ::_kiv::transport::KivtClock clock)
    : initiator_(initiator), responder_(responder), clock_(clock) {
    startTimeResult_ = clock_(&startTime_);
}

KivnPoint::~KivnPoint() = default;

void KivnPoint::abort(uint16_t reason) { abort(reason, KivnAbortOptions()); }

void KivnPoint::onAbort(uint16_t reason) { onAbort(reason, KivnAbortOptions()); }

void KivnPoint::onAbortSignaled(uint16_t reason) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (signalCount_ > 0) {
            return;
        }
        signalCount_ = 1;
    }
    onAbort(reason);
}

void KivnPoint::setupStatisticsRecording(const ::_kiv::util::KivuStatisticsRecorderParameters& parameters) {
    statisticsParameters_.reset(parameters.createClone());
}

void KivnPoint::queryStatistics(KivnPointStatistics&) {}

void KivnPoint::printStatistics() {}

bool KivnPoint::_printStatistics(KivnPoint& point, KivnPointStatistics& statistics) {
    if (!KIVLogVerboseEnabled()) {
        return false;
    }
    try {
        point.queryStatistics(statistics);
        statistics.printToStd();
    } catch (const ::luzo::_rt::LuzoException& e) {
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
    return true;
}

void KivnPoint::_setInitiator(::_kiv::driver::KivdInitiator* driver) { initiator_.reset(driver); }

void KivnPoint::_setResponder(::_kiv::driver::KivdResponder* driver) { responder_.reset(driver); }

void KivnPoint::_setAbortReason(uint16_t reason) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (abortReason_ == 0) {
        abortReason_ = reason;
    }
}

uint16_t KivnPoint::_getAbortReason() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return abortReason_;
}

void KivnPoint::_setRuntimeLimitation(int64_t seconds) {
    runtimeLimit_ = seconds > 0 ? seconds * 1000000LL : seconds;
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "set_runtime_limit done %lld (%d secs)", static_cast<long long>(runtimeLimit_),
                  static_cast<int>(seconds));
}

void KivnPoint::_setRunUntil(const struct tm* time) {
    if (time == nullptr) {
        runUntil_.reset();
        return;
    }
    if (!runUntil_) {
        runUntil_.reset(new (std::nothrow) struct tm());
        if (!runUntil_) {
            throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
        }
    }
    *runUntil_ = *time;
}

void KivnPoint::_performAbortByRunTimeLimitation() {
    if ((runtimeLimit_ < 0 && !runUntil_) || startTimeResult_ != 0) {
        return;
    }
    struct timeval now {};
    if (clock_(&now) != 0) {
        return;
    }
    if (!runUntil_) {
        const long long elapsed = ::_kiv::transport::_kivtMicrosecondsBetween(startTime_, now);
        if (elapsed >= runtimeLimit_) {
            runtimeLimit_ = -1;
            _stopByRunTimeLimitation();
        }
        return;
    }
    struct tm until = *runUntil_;
    time_t untilSeconds = 0;
    if (_mktime(&until, &untilSeconds) != 0) {
        return;
    }
    const long long nowSeconds = now.tv_sec;
    if (nowSeconds < static_cast<long long>(untilSeconds)) {
        if (nowSeconds == lastRunUntilSecond_) {
            return;
        }
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "check_run_until update_last_checked (%d < %d (%d/%d/%d %d:%d:%d)).",
                      static_cast<int>(nowSeconds), static_cast<int>(untilSeconds), runUntil_->tm_year + 1900,
                      runUntil_->tm_mon + 1, runUntil_->tm_mday, runUntil_->tm_hour, runUntil_->tm_min,
                      runUntil_->tm_sec);
        lastRunUntilSecond_ = nowSeconds;
        return;
    }
    runUntil_.reset();
    _stopByRunTimeLimitation();
}

// Ended as a stop ends the run, not by an abort that waits here for the peer: every wait hears
// it, and the stop watch bounds the end.
void KivnPoint::_stopByRunTimeLimitation() {
    _kiv_std_signal_manager_request_stop();
    onAbortSignaled(REASON_STOPPED_);
}

}  // namespace _kiv::node
