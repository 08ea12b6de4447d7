#pragma once

#include <sys/time.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>

#include "foundation/rt/reasons.h"
#include "transport/kivt_clock.h"

namespace _kiv::driver {
class KivdInitiator;
class KivdResponder;
}  // namespace _kiv::driver

namespace _kiv::util {
class KivuStatisticsRecorderParameters;
}  // namespace _kiv::util

namespace _kiv::node {

// How an abort should act: immediately stops the operation without letting it finish its
// current work.
class KivnAbortOptions {
public:
    KivnAbortOptions() = default;
    KivnAbortOptions(const KivnAbortOptions&) = default;
    KivnAbortOptions& operator=(const KivnAbortOptions&) = default;
    virtual ~KivnAbortOptions() = default;

    void setImmediately(bool immediately) { immediately_ = immediately; }
    bool isImmediately() const { return immediately_; }

private:
    bool immediately_ = false;
};

// Root of the statistics records a point fills; prints nothing itself.
class KivnPointStatistics {
public:
    KivnPointStatistics() = default;
    KivnPointStatistics(const KivnPointStatistics&) = default;
    KivnPointStatistics& operator=(const KivnPointStatistics&) = default;
    virtual ~KivnPointStatistics() = default;
    virtual void printToStd() {}
};

class KivnEndPointStatistics : public KivnPointStatistics {};

// One running operation as the programs see it: built, executed (or started, polled and shut
// down), aborted, asked for statistics and for its 16-bit result. Holds the bound driver halves,
// the first abort reason recorded and the run-time limits.
class KivnPoint {
public:
    static constexpr const char* CLAZZ = "_kiv::node::KivnPoint";

    static constexpr uint16_t REASON_STOPPED_ = ::_kiv::reason::APPLICATION_ABORTED;
    static constexpr uint16_t REASON_RESOURCE_LIMIT_ = ::_kiv::reason::RESOURCE_LIMIT;
    static constexpr uint16_t REASON_SETUP_FAILED_ = ::_kiv::reason::SETUP_FAILURE;

    // The clock is read for the start time and the run-time checks; the runtime's time source by
    // default. The initiator and responder given are the point's, deleted with it.
    explicit KivnPoint(::_kiv::transport::KivtClock clock = ::_kiv::transport::KivtTimeSourceClock);
    KivnPoint(::_kiv::driver::KivdInitiator* initiator, ::_kiv::driver::KivdResponder* responder,
              ::_kiv::transport::KivtClock clock = ::_kiv::transport::KivtTimeSourceClock);
    KivnPoint(const KivnPoint&) = delete;
    KivnPoint& operator=(const KivnPoint&) = delete;
    virtual ~KivnPoint();

    virtual uint8_t getType() const = 0;
    virtual uint16_t getSequence() const = 0;
    // Runs the operation to its end on this thread; its outcome is getExitCode(). Raises
    // KivnException, with the cause, when loading the driver or starting the session fails, and
    // LuzoIllegalStateException when the session is gone.
    virtual void execute() = 0;
    // The same set-up as execute, then returns while the operation runs; raises as execute.
    virtual void start() = 0;
    // Ends a started operation; LuzoIllegalStateException when it has no session.
    virtual void shutdown() = 0;
    // Also checks signals and the run-time limits; LuzoIllegalStateException without a session.
    virtual bool isWorking() = 0;
    // The 16-bit reason of the run, 0 for success.
    virtual uint16_t getExitCode() = 0;
    // Blocks until the operation has ended.
    virtual void abort(uint16_t reason);
    virtual void abort(uint16_t reason, const KivnAbortOptions& options) = 0;
    // Only hands the abort to the driver.
    virtual void onAbort(uint16_t reason);
    virtual void onAbort(uint16_t reason, const KivnAbortOptions& options) = 0;
    virtual void setupStatisticsRecording(const ::_kiv::util::KivuStatisticsRecorderParameters& parameters);
    virtual void queryStatistics(KivnPointStatistics& statistics);
    virtual void printStatistics();
    virtual void onCreated() = 0;
    virtual bool _isAvailableForInteraction() const { return false; }
    virtual void _setRuntimeLimitation(int64_t seconds);
    virtual void _setRunUntil(const struct tm* time);
    virtual void _performAbortByRunTimeLimitation();
    void _stopByRunTimeLimitation();

    // Passes on only the first signal's reason.
    void onAbortSignaled(uint16_t reason);

    // False when verbose logging is off; failures while printing are logged and swallowed.
    static bool _printStatistics(KivnPoint& point, KivnPointStatistics& statistics);

    void _setInitiator(::_kiv::driver::KivdInitiator* driver);
    void _setResponder(::_kiv::driver::KivdResponder* driver);
    ::_kiv::driver::KivdInitiator* _getInitiator() const { return initiator_.get(); }
    ::_kiv::driver::KivdResponder* _getResponder() const { return responder_.get(); }
    // First non-zero reason wins.
    void _setAbortReason(uint16_t reason);
    uint16_t _getAbortReason() const;

    // The start time read at construction; false when that read failed.
    bool _queryStartTime(struct timeval& time) const {
        time = startTime_;
        return startTimeResult_ == 0;
    }
    int64_t _getRuntimeLimitation() const { return runtimeLimit_; }
    bool _hasRunUntil() const { return runUntil_ != nullptr; }
    const ::_kiv::util::KivuStatisticsRecorderParameters* _getStatisticsRecorderParameters() const {
        return statisticsParameters_.get();
    }

protected:
    ::_kiv::transport::KivtClock _clock() const { return clock_; }

private:
    std::unique_ptr<::_kiv::driver::KivdInitiator> initiator_;
    std::unique_ptr<::_kiv::driver::KivdResponder> responder_;
    uint16_t abortReason_ = 0;
    struct timeval startTime_ {};
    int startTimeResult_ = -1;
    std::unique_ptr<::_kiv::util::KivuStatisticsRecorderParameters> statisticsParameters_;
    mutable std::mutex mutex_;
    int signalCount_ = 0;
    int64_t runtimeLimit_ = -1;
    std::unique_ptr<struct tm> runUntil_;
    long long lastRunUntilSecond_ = 0;
    ::_kiv::transport::KivtClock clock_;
};

}  // namespace _kiv::node
