#pragma once

// The statistics recorder shared by the TCP, WebSocket and QwTP transports. A profile names the
// transport's sample and listener classes, the recorder's class name, the listener it takes from
// the recording parameters and its default listener.

#include <sys/time.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <limits>
#include <memory>
#include <string>

#include "foundation/cutil/luzo_time.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "runtime/kiv_inter_process.h"
#include "runtime/util/kivu_statistics_recorder.h"

namespace _kiv::transport {

// Statistics objects never cross processes.
[[noreturn]] inline void kivtRefuseInterProcess(const char* clazz, int32_t line) {
    _LUZOLogUnexpected(clazz, 0, line, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(clazz, line);
}

// Receives the snapshots of one connection's statistics.
template <class Sample>
class KivtUtilStatisticsListenerOf {
public:
    virtual ~KivtUtilStatisticsListenerOf() = default;
    virtual const std::string& getDestination() const = 0;
    // Whether recording is on.
    virtual bool onSetup(const ::_kiv::util::KivuStatisticsRecorderParameters& parameters,
                         const std::string& identifier) = 0;
    virtual void onUpdate(const tm* localTime, int32_t microseconds, const Sample& current, const Sample& previous,
                          int64_t elapsed, bool final) = 0;
};

// What a socket util asks of its recorder, whatever the transport.
class KivtUtilStatisticsRecording : public ::_kiv::util::KivuStatisticsRecorder {
public:
    virtual void teardownStatisticsRecording() = 0;
    virtual const std::string& getStatisticsRecordingDestination() const = 0;
};

// Takes a snapshot of the live statistics at an interval and hands it to a listener. Set-up,
// runs and teardown happen on one thread.
template <class Profile>
class KivtUtilStatisticsRecorder : public ::_kiv::ipc::KivInterProcessSharedData, public KivtUtilStatisticsRecording {
public:
    using Sample = typename Profile::Sample;
    using Listener = typename Profile::Listener;
    static constexpr const char* CLAZZ = Profile::RECORDER_CLAZZ;

    KivtUtilStatisticsRecorder() {
        if (gettimeofday(&lastRecording_, nullptr) != 0) {
            clockError_ = errno != 0 ? errno : -1;
        }
        // The previous snapshot starts empty, so the first differences are the totals.
        previous_.reset();
    }
    KivtUtilStatisticsRecorder(const KivtUtilStatisticsRecorder&) = delete;
    KivtUtilStatisticsRecorder& operator=(const KivtUtilStatisticsRecorder&) = delete;
    ~KivtUtilStatisticsRecorder() override = default;

    void exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) override {
        kivtRefuseInterProcess(CLAZZ, __LINE__);
    }
    void importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) override {
        kivtRefuseInterProcess(CLAZZ, __LINE__);
    }

    void setupStatisticsRecording(unsigned int seconds,
                                  const ::_kiv::util::KivuStatisticsRecorderParameters& parameters) override {
        const timeval now = _now(__LINE__);
        const int64_t interval = static_cast<int64_t>(seconds) * 1000000LL;
        interval_ = interval > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                                    : static_cast<int32_t>(interval);
        const std::string identifier = master_ != nullptr ? master_->getIdentifier() : std::string();
        Listener* listener = Profile::listenerOf(parameters);
        if (listener == nullptr) {
            ownedListener_.reset(Profile::createDefaultListener());
            listener = ownedListener_.get();
        } else {
            ownedListener_.reset();
        }
        listener_ = listener;
        enabled_ = listener_->onSetup(parameters, identifier);
        _record(now, 0, false);
    }

    unsigned int getStatisticsRecordingInterval() override { return static_cast<unsigned int>(interval_ / 1000000); }

    bool runStatisticsRecording(timeval* next, bool final) override {
        const timeval now = _now(__LINE__);
        const int64_t c = (static_cast<int64_t>(now.tv_sec) - static_cast<int64_t>(lastRecording_.tv_sec)) * 1000000LL +
                          (static_cast<int64_t>(now.tv_usec) - static_cast<int64_t>(lastRecording_.tv_usec));
        if (enabled_) {
            if (final || c >= interval_) {
                _record(now, c, final);
                lastRecording_ = now;
                _split(interval_, next);
                return true;
            }
            _split(interval_ - c, next);
            return false;
        }
        if (c >= interval_) {
            _split(interval_, next);
            lastRecording_ = now;
            _idleInterval();
            return false;
        }
        _split(interval_ - c, next);
        return false;
    }

    void teardownStatisticsRecording() override {
        ownedListener_.reset();
        interval_ = 0;
        enabled_ = false;
        listener_ = nullptr;
    }

    const std::string& getStatisticsRecordingDestination() const override {
        _checkStatListener(__LINE__);
        return listener_->getDestination();
    }

    void setMasterStatistics(Sample* master) { master_ = master; }
    // Gives the live sample a new connection handle, as its setSocket does.
    void setSocketToLastStatistics(int descriptor) {
        _checkMaster(__LINE__);
        master_->setSocket(descriptor);
    }

    bool isEnabled() const { return enabled_; }
    const Sample& getPreviousStatistics() const { return previous_; }

protected:
    // Called with each snapshot once the listener has seen it.
    virtual void _recorded(const Sample&) {}
    // Called when an interval passes while recording is off.
    virtual void _idleInterval() {}

    void _checkMaster(int32_t line) const {
        if (master_ == nullptr) {
            throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, line);
        }
    }
    const Sample* _master() const { return master_; }

private:
    timeval _now(int32_t line) const {
        if (clockError_ != 0) {
            throw ::luzo::_rt::LuzoStdException(CLAZZ, line);
        }
        timeval now {};
        if (gettimeofday(&now, nullptr) != 0) {
            throw ::luzo::_rt::LuzoStdException(CLAZZ, line, static_cast<int32_t>(errno));
        }
        return now;
    }

    void _checkStatListener(int32_t line) const {
        if (listener_ == nullptr) {
            throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, line);
        }
    }

    static void _split(int64_t microseconds, timeval* next) {
        if (next == nullptr) {
            return;
        }
        if (microseconds < 0) {
            microseconds = 0;
        }
        next->tv_sec = static_cast<time_t>(microseconds / 1000000LL);
        next->tv_usec = static_cast<suseconds_t>(microseconds % 1000000LL);
    }

    void _record(const timeval& now, int64_t elapsed, bool final) {
        Sample current;
        current.reset();
        _checkMaster(__LINE__);
        _checkStatListener(__LINE__);
        tm local {};
        const time_t seconds = now.tv_sec;
        const int result = _localtime_s(&local, &seconds);
        if (result != 0) {
            throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, static_cast<int32_t>(result));
        }
        master_->query(current);
        current.makeDiff(previous_);
        current.mergeStateTcpStat(previous_);
        listener_->onUpdate(&local, static_cast<int32_t>(now.tv_usec), current, previous_, elapsed, final);
        previous_ = current;
        _recorded(current);
    }

    timeval lastRecording_ {};
    int32_t clockError_ = 0;
    int32_t interval_ = 1000000;
    Sample* master_ = nullptr;
    Sample previous_;
    bool enabled_ = false;
    std::unique_ptr<Listener> ownedListener_;
    Listener* listener_ = nullptr;
};

}  // namespace _kiv::transport
