#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "library/spi/kiv_operation_spi.h"
#include "node/kivn_initiator_transfer_properties.h"

namespace _kiv::node {
class KivnPoint;
class KivnTransferListeners;
class KivnTransferHandlers;
}  // namespace _kiv::node
namespace _kiv::driver::transfer {
class KivdtOutputParser;
}
namespace kiv {
class KivRecordContext;
}
namespace kiv::command {
class KivTransferCommandProperties;
}
namespace kiv::_mod {
class KivdtiEventListenerAPI;
class KivdtrEventListenerAPI;
class KivdiTransferOutputListenerAPI;
class KivdrTransferOutputListenerAPI;
class KivpSecurityHandler;
class KivdtiOverwriteConfirmationEventAPIHandler;
class KivdtrOverwriteConfirmationEventAPIHandler;
class KivdiTransferFileFilterEventHandlerAPI;
class KivdrTransferFileFilterEventHandlerAPI;
class KivpAuthenticationEventListenerAPI;
class KivpConnectionEventListenerAPI;
class KivpSessionEventListenerAPI;
class KivpOperationEventListenerAPI;
class KivtSocketStatisticsListenerAPI;
class KivtQwtpStatisticsListenerAPI;
class KivtWebSocketStatisticsListenerAPI;
class KivnApplicationStatisticsListenerAPI;
}  // namespace kiv::_mod

namespace kiv::_spi {

class KivRecordContextImpl;

// The provider behind every transfer command: copies the public settings into the node
// properties, checks a resumed run, wraps the caller's listeners and handlers in adapters, builds
// and runs the node point and turns its reason into the command's exit code.
class KivTransferSpiImpl : public KivTransferSpi {
public:
    static constexpr const char* CLAZZ = "kiv::_spi::KivTransferSpiImpl";

    // How the point is built; the node's transfer factory unless a test scripts the point.
    using PointBuilder = std::function<::_kiv::node::KivnPoint*(
        ::_kiv::node::KivnInitiatorTransferProperties&, ::_kiv::node::KivnTransferListeners*,
        ::_kiv::node::KivnTransferHandlers*)>;
    static void setPointBuilder(PointBuilder builder);
    static void resetPointBuilder();

    // A provider set up from the properties and, when resuming, checked against the resume file;
    // the caller owns it. A null context makes a private single-run one.
    static KivTransferSpiImpl* createInstance(const ::kiv::command::KivTransferCommandProperties& properties,
                                              ::kiv::KivRecordContext* context);

    KivTransferSpiImpl(const KivTransferSpiImpl&) = delete;
    KivTransferSpiImpl& operator=(const KivTransferSpiImpl&) = delete;
    ~KivTransferSpiImpl() override;

    uint16_t getSequence() const override;
    // Never raises for a failed run: its outcome is the exit code and the reason.
    void execute() override;
    void start() override;
    void shutdown() override;
    bool isWorking() override;
    bool isFinished() override { return finished_; }
    uint8_t getExitCode() override { return exitCode_; }
    uint16_t getReason() override { return reason_; }
    void onAbort(uint16_t reason, const KivAbortOptionsSpi& options) override;
    void abort(uint16_t reason, const KivAbortOptionsSpi& options) override;
    void setSecurityInteractionHandler(::kiv::interaction::KivSecurityInteractionHandler* handler) override;
    void setAuthenticationEventListener(::kiv::evt::session::KivAuthenticationEventListener* listener) override;
    void setConnectionEventListener(::kiv::evt::session::KivConnectionEventListener* listener) override;
    void setSessionEventListener(::kiv::evt::session::KivSessionEventListener* listener) override;
    void setOperationEventListener(::kiv::evt::session::KivOperationEventListener* listener) override;
    void setTcpStatisticsListener(::kiv::stat::KivTcpStatisticsListener* listener) override;
    void setQwtpStatisticsListener(::kiv::stat::KivQwtpStatisticsListener* listener) override;
    void setWsStatisticsListener(::kiv::stat::KivWsStatisticsListener* listener) override;
    void setApplicationStatisticsListener(::kiv::stat::KivApplicationStatisticsListener* listener) override;
    void addSource(const std::string& path) override;
    void finishAddingSources() override;
    void setInitiatorEventListener(::kiv::evt::transfer::KivTransferInitiatorEventListener* listener) override;
    void setResponderEventListener(::kiv::evt::transfer::KivTransferResponderEventListener* listener) override;
    void setInitiatorOutputListener(::kiv::output::KivTransferInitiatorOutputListener* listener) override;
    void setResponderOutputListener(::kiv::output::KivTransferResponderOutputListener* listener) override;
    void setInitiatorInteractionHandler(::kiv::interaction::KivTransferInitiatorInteractionHandler* handler) override;
    void setResponderInteractionHandler(::kiv::interaction::KivTransferResponderInteractionHandler* handler) override;

    // The settings the point is built from.
    const ::_kiv::node::KivnInitiatorTransferProperties& getNodeProperties() const { return nodeProps_; }

private:
    KivTransferSpiImpl();

    void _setup(const ::kiv::command::KivTransferCommandProperties& properties);
    void _setupRsyncCompatibleLog(const ::kiv::command::KivTransferCommandProperties& properties);
    void _copySettings(const ::kiv::command::KivTransferCommandProperties& properties);
    void _setupAheadListing(const ::kiv::command::KivTransferCommandProperties& properties);
    bool _getNoApplicationIOUsingSpecialDevices(const ::kiv::command::KivTransferCommandProperties& properties) const;
    void _validateResuming();
    bool _checkResumeHeader(int expectedType, uint32_t index, const std::string& description, bool skipTransfer);

    void _prepare();
    void _announceSides();
    // The reason of the run into the exit code, by the one rule.
    uint8_t _toExitCode(uint16_t reason) const;
    void _logReason(uint16_t reason) const;
    void _takeReasonFromFailure(uint16_t reason);
    void _onPrepareFailed(const ::luzo::_rt::LuzoException& e);
    void _onRunFailed(const ::luzo::_rt::LuzoException& e);
    void _readReasonOfPoint();
    void _printStatistics();
    void _finish();
    void _checkNotPrepared(int line, const char* message) const;

    mutable std::mutex mutex_;
    ::_kiv::node::KivnInitiatorTransferProperties nodeProps_;
    // Owned, deleted in the destructor before the adapters it calls; atomic because abort and
    // onAbort read it from other threads.
    std::atomic<::_kiv::node::KivnPoint*> point_ {nullptr};
    uint8_t exitCode_ = 0;
    uint16_t reason_ = 0;
    bool reasonSet_ = false;
    bool finished_ = false;
    bool skipIsSuccess_ = false;
    // Borrowed: the caller's context, or ownRecordContext_ when none was given.
    KivRecordContextImpl* recordContext_ = nullptr;
    // Owned adapters, lent to the point; they go after it, the record context first, in reverse of
    // their order here.
    std::unique_ptr<::kiv::_mod::KivnApplicationStatisticsListenerAPI> applicationStatisticsAdapter_;
    std::unique_ptr<::kiv::_mod::KivtWebSocketStatisticsListenerAPI> wsStatisticsAdapter_;
    std::unique_ptr<::kiv::_mod::KivtQwtpStatisticsListenerAPI> qwtpStatisticsAdapter_;
    std::unique_ptr<::kiv::_mod::KivtSocketStatisticsListenerAPI> tcpStatisticsAdapter_;
    std::unique_ptr<::kiv::_mod::KivpOperationEventListenerAPI> operationAdapter_;
    std::unique_ptr<::kiv::_mod::KivpSessionEventListenerAPI> sessionAdapter_;
    std::unique_ptr<::kiv::_mod::KivpConnectionEventListenerAPI> connectionAdapter_;
    std::unique_ptr<::kiv::_mod::KivpAuthenticationEventListenerAPI> authenticationAdapter_;
    std::unique_ptr<::kiv::_mod::KivpSecurityHandler> securityHandler_;
    // Owned: the reader of the previous run's output record, made only when resuming.
    std::unique_ptr<::_kiv::driver::transfer::KivdtOutputParser> outputParser_;
    std::unique_ptr<::kiv::_mod::KivdrTransferFileFilterEventHandlerAPI> responderFileFilterAdapter_;
    std::unique_ptr<::kiv::_mod::KivdiTransferFileFilterEventHandlerAPI> initiatorFileFilterAdapter_;
    std::unique_ptr<::kiv::_mod::KivdtrOverwriteConfirmationEventAPIHandler> responderOverwriteAdapter_;
    std::unique_ptr<::kiv::_mod::KivdtiOverwriteConfirmationEventAPIHandler> initiatorOverwriteAdapter_;
    std::unique_ptr<::kiv::_mod::KivdrTransferOutputListenerAPI> responderOutputAdapter_;
    std::unique_ptr<::kiv::_mod::KivdiTransferOutputListenerAPI> initiatorOutputAdapter_;
    std::unique_ptr<::kiv::_mod::KivdtrEventListenerAPI> responderEventAdapter_;
    std::unique_ptr<::kiv::_mod::KivdtiEventListenerAPI> initiatorEventAdapter_;
    // Owned: the private single-run context made when the caller gave none.
    std::unique_ptr<KivRecordContextImpl> ownRecordContext_;
};

}  // namespace kiv::_spi
