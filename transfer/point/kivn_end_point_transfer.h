#pragma once

#include <sys/time.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/rt/reasons.h"
#include "node/kivn_end_point.h"
#include "protocol/session/kivp_session_statistics.h"
#include "protocol/session/kivp_transport_statistics.h"
#include "transfer/kivdt_initiator_statistics.h"
#include "transfer/kivdt_responder_statistics.h"

namespace _kiv::proto {
class KivpSession;
}  // namespace _kiv::proto

namespace _kiv::driver::_session {
class KivdSessionNegotiationIntercepter;
}  // namespace _kiv::driver::_session

namespace _kiv::driver::transfer {
class KivdtInitiator_;
class KivdtResponder_;
namespace initiator {
class KivdtiEventListener;
class KivdiTransferOutputListener;
}  // namespace initiator
namespace responder {
class KivdtrEventListener;
class KivdrTransferOutputListener;
}  // namespace responder
namespace interaction {
class KivdtOverwriteConfirmationEventHandler;
class KivdTransferFileFilterEventHandler;
}  // namespace interaction
namespace session {
class KivdTransferSessionOperationHandler;
class KivdtSessionDriver;
}  // namespace session
}  // namespace _kiv::driver::transfer

namespace _kiv::node {

class KivnInitiatorTransferProperties;
class KivnProperties;
class KivnResponderProperties;
class KivnTransferHandlers;
class KivnTransferListeners;

// What a transfer end point counted: the session's transport and message counters (primary
// channel and all channels) and the statistics of the driver half it ran.
class KivnEndPointTransferStatistics : public KivnEndPointStatistics {
public:
    KivnEndPointTransferStatistics() = default;
    KivnEndPointTransferStatistics(const KivnEndPointTransferStatistics&) = delete;
    KivnEndPointTransferStatistics& operator=(const KivnEndPointTransferStatistics&) = delete;
    ~KivnEndPointTransferStatistics() override = default;

    void printToStd() override;

    ::_kiv::proto::KivpTransportStatistics& getTransportStatistics() { return transport_; }
    ::_kiv::proto::KivpSessionTxStatistics& getSessionTxStatistics() { return tx_; }
    ::_kiv::proto::KivpSessionRxStatistics& getSessionRxStatistics() { return rx_; }
    ::_kiv::proto::KivpSessionTxStatistics& getSessionTxStatisticsMultipleSupported() { return txAll_; }
    ::_kiv::proto::KivpSessionRxStatistics& getSessionRxStatisticsMultipleSupported() { return rxAll_; }
    ::_kiv::driver::transfer::KivdtInitiatorStatistics& getInitiatorStatistics() { return initiator_; }
    ::_kiv::driver::transfer::KivdtResponderStatistics& getResponderStatistics() { return responder_; }

    void queryForTransport(::_kiv::proto::KivpTransportStatistics& out) const { transport_.query(out); }
    void queryForSessionTx(::_kiv::proto::KivpSessionTxStatistics& out) const { tx_.query(out); }
    void queryForSessionRx(::_kiv::proto::KivpSessionRxStatistics& out) const { rx_.query(out); }
    void queryForSessionTxMultipleSupported(::_kiv::proto::KivpSessionTxStatistics& out) const { txAll_.query(out); }
    void queryForSessionRxMultipleSupported(::_kiv::proto::KivpSessionRxStatistics& out) const { rxAll_.query(out); }
    void queryForInitiator(::_kiv::driver::transfer::KivdtInitiatorStatistics& out) const { initiator_.query(out); }
    void queryForResponder(::_kiv::driver::transfer::KivdtResponderStatistics& out) const { responder_.query(out); }

private:
    ::_kiv::proto::KivpTransportStatistics transport_;
    ::_kiv::proto::KivpSessionTxStatistics tx_;
    ::_kiv::proto::KivpSessionRxStatistics rx_;
    ::_kiv::proto::KivpSessionTxStatistics txAll_;
    ::_kiv::proto::KivpSessionRxStatistics rxAll_;
    ::_kiv::driver::transfer::KivdtInitiatorStatistics initiator_;
    ::_kiv::driver::transfer::KivdtResponderStatistics responder_;
};

// A synchronisation transfer against one remote peer over one session: validates a local
// destination, connects and negotiates when built, loads the driver half of its side when run,
// polls it on the caller's thread and turns its outcome into a 16-bit result.
class KivnEndPointTransfer : public KivnEndPoint {
public:
    static constexpr const char* CLAZZ = "_kiv::node::KivnEndPointTransfer";

    static constexpr uint16_t REASON_NOT_FOUND_ = ::_kiv::reason::FILE_NOT_FOUND;
    static constexpr uint16_t REASON_NOT_DIRECTORY_ = ::_kiv::reason::NOT_DIRECTORY;
    static constexpr uint16_t REASON_DIRECTORIES_OMITTED_ = ::_kiv::reason::DIRECTORIES_OMITTED;
    static constexpr long long POLL_SLEEP_USEC_ = 128000;
    static constexpr long long ABORT_POLL_USEC_ = 16000;

    using Session = ::_kiv::proto::KivpSession;
    using Intercepter = ::_kiv::driver::_session::KivdSessionNegotiationIntercepter;
    using OperationHandler = ::_kiv::driver::transfer::session::KivdTransferSessionOperationHandler;

    // 0 when the local destination of a pull (or a loop-back) is usable, else 0xA001 or 0xA00A;
    // 0 for a push, whose destination is the server's.
    static uint16_t validate(const KivnInitiatorTransferProperties& properties);

    // Connected and negotiated; the bundles are the end point's from the call on, also when it
    // fails (a failure before the operation handler exists deletes them). The clock is read for
    // the run-time limits and the statistics times.
    static KivnEndPointTransfer* build(KivnInitiatorTransferProperties& properties, KivnTransferListeners* listeners,
                                       KivnTransferHandlers* handlers);
    static KivnEndPointTransfer* build(KivnInitiatorTransferProperties& properties, KivnTransferListeners* listeners,
                                       KivnTransferHandlers* handlers, ::_kiv::transport::KivtClock clock);
    // Over an existing session; the end point owns the operation handler, and the session and the
    // intercepter unless shared.
    static KivnEndPointTransfer* buildInSession(Session* session, Intercepter* intercepter,
                                                OperationHandler* operationHandler,
                                                const KivnResponderProperties& properties, bool sessionShared);
    static KivnEndPointTransfer* buildInSession(Session* session, Intercepter* intercepter,
                                                OperationHandler* operationHandler,
                                                KivnInitiatorTransferProperties& properties);

    ~KivnEndPointTransfer() override;

    uint8_t getType() const override { return 1; }
    uint16_t getSequence() const override;
    void execute() override;
    void start() override;
    void shutdown() override;
    bool isWorking() override;
    uint16_t getExitCode() override;
    using KivnPoint::abort;
    using KivnPoint::onAbort;
    void abort(uint16_t reason, const KivnAbortOptions& options) override;
    void onAbort(uint16_t reason, const KivnAbortOptions& options) override;
    void queryStatistics(KivnPointStatistics& statistics) override;
    void printStatistics() override;
    void onCreated() override;
    bool _isAvailableForInteraction() const override { return !server_; }
    void exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;
    void importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;

    void notifyQwtpCongestionMode(const std::string& name) override;
    void performPrivilegeSeparation() override;
    void setupSessionAfterPrivilegeSeparation() override;
    void performSessionNegotiationAfterPrivilegeSeparation() override;
    void revertPrivilegeSeparation() override;
    void createPerformProcessSeparation(int& result) override;
    int getChildProcessID() override;
    void onProcessSeparationFinished() override;
    void onProcessSeparationAborted() override;
    void waitForProcessTerminated() override;
    void unbindTransport() override;
    void closeTransport() override;
    ::_kiv::proto::KivpSessionIdentifier* getSessionIdentifier() override;
    void waitForTransportBoundOnSecondaryChannelCluster() override;
    bool bindTransportOnSecondaryChannels(::_kiv::transport::KivtTxCtrlEndPoint* endPoint, uint16_t channelIndex,
                                          const void* encrypted, size_t encryptedLength, const void* mac,
                                          size_t macLength) override;
    void setupBoundTransportOnSecondaryChannels(uint16_t channelIndex) override;
    void _generateApplicationStatistics(bool noCallbackParameters) override;
    using KivnEndPoint::_generateApplicationStatistics;
    void _recordApplicationStatistics() override;
    void _onPostOperationPerformed() override;
    using KivnEndPoint::_onPostOperationPerformed;

    // Sources added while the sending side runs; LuzoIllegalStateException without one.
    void addSource(const std::string& path);
    void finishAddingSource();

    void _setInitiatorEventListener(::_kiv::driver::transfer::initiator::KivdtiEventListener* listener);
    void _setResponderEventListener(::_kiv::driver::transfer::responder::KivdtrEventListener* listener);
    void _setInitiatorOutputListener(::_kiv::driver::transfer::initiator::KivdiTransferOutputListener* listener);
    void _setResponderOutputListener(::_kiv::driver::transfer::responder::KivdrTransferOutputListener* listener);
    void _setInitiatorOverwriteConfirmationEventHandler(
        ::_kiv::driver::transfer::interaction::KivdtOverwriteConfirmationEventHandler* handler);
    void _setResponderOverwriteConfirmationEventHandler(
        ::_kiv::driver::transfer::interaction::KivdtOverwriteConfirmationEventHandler* handler);
    void _setInitiatorFileFilterEventHandler(
        ::_kiv::driver::transfer::interaction::KivdTransferFileFilterEventHandler* handler);
    void _setResponderFileFilterEventHandler(
        ::_kiv::driver::transfer::interaction::KivdTransferFileFilterEventHandler* handler);

    // The end-of-run summary of the compatible log (nothing while that log is off).
    // A trial run marks its last line " (DRY RUN)".
    static void _recordSyncExRsyncCompatibleLogOnFinished(const ::_kiv::proto::KivpTransportStatistics& transport,
                                                          int64_t elapsed, uint64_t payloadBytes, uint64_t files,
                                                          uint64_t directories, bool dryRun);
    // The summary's rate: payload bytes per second of the elapsed microseconds, 0 when none.
    static uint64_t _bytesPerSecond(uint64_t payloadBytes, int64_t elapsed);
    // Bits per second of bytes moved in microseconds, 0 for no time.
    static float _bitsPerSecond(uint64_t bytes, uint64_t microseconds);

    // Deletions the limit left undone, as this side learnt of them: the sending side's own
    // refusals, or on a receiving side the refusals answered and what it held back itself.
    uint64_t _deletionsStopped() const;

    ::_kiv::driver::transfer::KivdtInitiator_* _getTransferInitiator() const { return initiator_; }
    ::_kiv::driver::transfer::KivdtResponder_* _getTransferResponder() const { return responder_; }
    Session* _getSession() const { return session_; }
    OperationHandler* _getOperationHandler() const { return operationHandler_; }
    int64_t _getTimeToMeasure() const { return timeToMeasure_; }

private:
    KivnEndPointTransfer(Session* session, Intercepter* intercepter, OperationHandler* operationHandler,
                         const KivnProperties& properties, bool server, bool sessionShared,
                         ::_kiv::transport::KivtClock clock);

    void _loadSessionDriver();
    void _startSession();
    void _startProgress() const;
    void _stopProgress() const;
    void _checkTimeToMeasure();
    // Each runs once, however many of the ending paths reach it.
    void _unloadHalf();
    void _closeSession();
    void _joinOperation();
    // Steps after the half stopped: wait for the operation, flush, join, post-operation hook, close.
    void _finishOperation();
    bool _hasPerformingStart() const { return performingStartResult_ == 0; }
    Session* _checkSession(int32_t line) const;

    ::_kiv::driver::transfer::KivdtInitiator_* initiator_ = nullptr;
    ::_kiv::driver::transfer::KivdtResponder_* responder_ = nullptr;
    bool server_ = false;
    bool sessionShared_ = false;
    Session* session_ = nullptr;
    Intercepter* intercepter_ = nullptr;
    OperationHandler* operationHandler_ = nullptr;
    std::unique_ptr<KivnProperties> properties_;
    int performingStartResult_ = -1;
    struct timeval performingStart_ {};
    int64_t timeToMeasure_ = 0;
    bool halfUnloaded_ = false;
    bool sessionClosed_ = false;
    bool operationJoined_ = false;
    // A session driver whose half failed to load: the operation handler still holds its table.
    std::unique_ptr<::_kiv::driver::transfer::session::KivdtSessionDriver> orphanSessionDriver_;
    // When the end point was made: the start of the row when the session knows none.
    int createdResult_ = -1;
    struct timeval created_ {};
};

}  // namespace _kiv::node
