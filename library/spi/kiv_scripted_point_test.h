#pragma once

// A node point that plays a scripted run, and a provider point builder that makes it; the
// transfer end points are not built yet, so the provider's outcome is tested over this point.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "library/spi/kiv_transfer_spi_impl.h"
#include "node/kivn_point.h"
#include "transfer/point/kivn_transfer_listeners.h"

namespace kiv_testing {

struct PointScript {
    uint16_t reason = 0;
    // The run waits until it is aborted and ends with the abort's reason.
    bool waitForAbort = false;
    // Raised by execute, or by the builder when buildFailure is set.
    std::function<void()> duringExecute;
    std::function<void()> buildFailure;
};

class ScriptedPoint : public ::_kiv::node::KivnPoint {
public:
    ScriptedPoint(PointScript script, ::_kiv::node::KivnTransferListeners* listeners,
                  ::_kiv::node::KivnTransferHandlers* handlers)
        : script_(std::move(script)), listeners_(listeners), handlers_(handlers), reason_(0) {}

    uint8_t getType() const override { return 1; }
    uint16_t getSequence() const override { return 7; }
    void execute() override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            executing_ = true;
        }
        changed_.notify_all();
        if (script_.duringExecute) {
            script_.duringExecute();
        }
        std::unique_lock<std::mutex> lock(mutex_);
        if (script_.waitForAbort) {
            changed_.wait(lock, [this] { return aborts_ > 0; });
            reason_ = abortReason_;
        } else {
            reason_ = script_.reason;
        }
    }
    void start() override {}
    void shutdown() override {}
    bool isWorking() override { return false; }
    uint16_t getExitCode() override {
        std::lock_guard<std::mutex> lock(mutex_);
        return reason_;
    }
    void abort(uint16_t reason, const ::_kiv::node::KivnAbortOptions& options) override { onAbort(reason, options); }
    void onAbort(uint16_t reason, const ::_kiv::node::KivnAbortOptions& options) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++aborts_;
            abortReason_ = reason;
            abortImmediately_ = options.isImmediately();
        }
        changed_.notify_all();
    }
    void onCreated() override {}
    void printStatistics() override { ++statisticsPrinted_; }

    // Waits until a thread runs execute.
    void waitUntilExecuting() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return executing_; });
    }
    int aborts() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return aborts_;
    }
    uint16_t abortReason() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return abortReason_;
    }
    bool abortImmediately() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return abortImmediately_;
    }
    int statisticsPrinted() const { return statisticsPrinted_; }
    ::_kiv::node::KivnTransferListeners* listeners() const { return listeners_.get(); }
    ::_kiv::node::KivnTransferHandlers* handlers() const { return handlers_.get(); }

private:
    PointScript script_;
    std::unique_ptr<::_kiv::node::KivnTransferListeners> listeners_;
    std::unique_ptr<::_kiv::node::KivnTransferHandlers> handlers_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool executing_ = false;
    uint16_t reason_;
    int aborts_ = 0;
    uint16_t abortReason_ = 0;
    bool abortImmediately_ = false;
    int statisticsPrinted_ = 0;
};

// Installs a builder of scripted points for its lifetime; the last point built stays readable
// while its provider lives.
class ScriptedPointBuilder {
public:
    explicit ScriptedPointBuilder(PointScript script = PointScript()) : script_(std::move(script)) {
        ::kiv::_spi::KivTransferSpiImpl::setPointBuilder(
            [this](::_kiv::node::KivnInitiatorTransferProperties& properties,
                   ::_kiv::node::KivnTransferListeners* listeners,
                   ::_kiv::node::KivnTransferHandlers* handlers) -> ::_kiv::node::KivnPoint* {
                std::unique_ptr<::_kiv::node::KivnTransferListeners> ownedListeners(listeners);
                std::unique_ptr<::_kiv::node::KivnTransferHandlers> ownedHandlers(handlers);
                ++builds_;
                loopback_ = properties.isLoopback();
                if (script_.buildFailure) {
                    script_.buildFailure();
                }
                last_ = new ScriptedPoint(script_, ownedListeners.release(), ownedHandlers.release());
                return last_;
            });
    }
    ~ScriptedPointBuilder() { ::kiv::_spi::KivTransferSpiImpl::resetPointBuilder(); }
    ScriptedPointBuilder(const ScriptedPointBuilder&) = delete;
    ScriptedPointBuilder& operator=(const ScriptedPointBuilder&) = delete;

    PointScript& script() { return script_; }
    ScriptedPoint* last() const { return last_; }
    int builds() const { return builds_; }
    bool builtLoopback() const { return loopback_; }

private:
    PointScript script_;
    ScriptedPoint* last_ = nullptr;
    int builds_ = 0;
    bool loopback_ = false;
};

}  // namespace kiv_testing
