#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "foundation/rt/luzo_thread.h"
#include "runtime/util/kivu_thread_manager.h"
#include "transport/kivt_throughput_based_optimizer.h"

namespace _kiv::proto::evt {
class KivpEvent;
class KivpTxUnitSizeEvent;
class KivpTxUnitSizeSetupEvent;
class KivpPauseEvent;
}  // namespace _kiv::proto::evt
namespace _kiv::proto::filter {
class KivpSessionChannelBondingFilter;
}  // namespace _kiv::proto::filter

namespace _kiv::proto {

class KivpSessionHandler;
class KivpSessionChannel;
class KivpSessionPrimaryChannel;

// The one event thread of a session: every 64 ms it performs the next event a driver addressed
// to the session (unit size, unit-size setup, pause), then feeds the measured send throughput to
// the optimiser and tells the drivers of each newly proposed unit size.
class KivpSessionEventHandler : public ::luzo::_rt::LuzoRunnable {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::KivpSessionEventHandler";
    static constexpr const char* THREAD_NAME_ = "_kiv::proto::KivpSessionEventHandler_thread";
    static constexpr int32_t MI_ = 3000000;
    static constexpr long long STEP_MICROSECONDS_ = 64000;

    static KivpSessionEventHandler* createInstance(KivpSessionHandler* handler);
    KivpSessionEventHandler(const KivpSessionEventHandler&) = delete;
    KivpSessionEventHandler& operator=(const KivpSessionEventHandler&) = delete;
    ~KivpSessionEventHandler() override;

    void setChannelBondingFilter(::_kiv::proto::filter::KivpSessionChannelBondingFilter* filter) {
        bondingFilter_ = filter;
    }
    void setPrimaryChannel(KivpSessionPrimaryChannel* channel);
    void start();
    void stop();
    void join();
    void run() override;

private:
    explicit KivpSessionEventHandler(KivpSessionHandler* handler);
    void _perform();
    void _perform(::_kiv::proto::evt::KivpEvent* event);
    void _performTxUnitSize(::_kiv::proto::evt::KivpTxUnitSizeEvent* event);
    void _performTxUnitSizeSetup(::_kiv::proto::evt::KivpTxUnitSizeSetupEvent* event);
    void _performPause(::_kiv::proto::evt::KivpPauseEvent* event);
    void _notifyTxUnitSizeHeader();
    void _notifyTxUnitSizeContent();
    // The pause between steps; a stop ends it at once, so that joining the session does not wait
    // out a step.
    void _pace();

    KivpSessionHandler* handler_ = nullptr;
    ::_kiv::proto::filter::KivpSessionChannelBondingFilter* bondingFilter_ = nullptr;
    KivpSessionChannel* primaryChannel_ = nullptr;
    ::_kiv::util::KivuThreadManager thread_;
    ::_kiv::transport::KivtThroughputBasedOptimizer optimizer_;
    uint32_t lastHeaderSize_ = 0;
    std::unique_ptr<::_kiv::proto::evt::KivpTxUnitSizeEvent> headerEvent_;
    uint32_t lastContentSize_ = 0;
    std::unique_ptr<::_kiv::proto::evt::KivpTxUnitSizeEvent> contentEvent_;
    std::mutex paceLock_;
    std::condition_variable paceSignal_;
};

}  // namespace _kiv::proto
