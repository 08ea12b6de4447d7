#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "driver/kivd_wakeup.h"
#include "foundation/rt/luzo_thread.h"
#include "node/kivn_initiator_transfer_properties.h"
#include "node/kivn_point.h"
#include "protocol/session/kivp_session_statistics.h"
#include "protocol/session/kivp_transport_statistics.h"
#include "transfer/kivdt_initiator_statistics.h"
#include "transfer/kivdt_responder_statistics.h"

namespace _kiv::proto {
class KivpSession;
class KivpSessionProperties;
}  // namespace _kiv::proto

namespace _kiv::transport {
class KivtLocalLoopbackChannel;
}  // namespace _kiv::transport

namespace _kiv::driver {
class KivdStringConverter;
}  // namespace _kiv::driver

namespace _kiv::driver::transfer {
class KivdtInitiator_;
class KivdtLocalCopy;
class KivdtResponder_;
namespace session {
class KivdTransferSessionOperationHandler;
class KivdtSessionDriver;
class KivdtSessionNegotiationIntercepter;
}  // namespace session
}  // namespace _kiv::driver::transfer

namespace _kiv::node {

class KivnTransferHandlers;
class KivnTransferInitiatorEventListener;
class KivnTransferListeners;
class KivnTransferResponderEventListener;

// What a local copy counted: both sessions' transport and message counters and both halves'.
class KivnInPointTransferStatistics : public KivnPointStatistics {
public:
    KivnInPointTransferStatistics() = default;
    KivnInPointTransferStatistics(const KivnInPointTransferStatistics&) = delete;
    KivnInPointTransferStatistics& operator=(const KivnInPointTransferStatistics&) = delete;
    ~KivnInPointTransferStatistics() override = default;

    void printToStd() override;

    ::_kiv::proto::KivpTransportStatistics& getClientTransportStatistics() { return clientTransport_; }
    ::_kiv::proto::KivpSessionTxStatistics& getClientSessionTxStatistics() { return clientTx_; }
    ::_kiv::proto::KivpSessionRxStatistics& getClientSessionRxStatistics() { return clientRx_; }
    ::_kiv::proto::KivpSessionTxStatistics& getClientSessionTxStatisticsMultipleSupported() { return clientTxAll_; }
    ::_kiv::proto::KivpSessionRxStatistics& getClientSessionRxStatisticsMultipleSupported() { return clientRxAll_; }
    ::_kiv::proto::KivpTransportStatistics& getServerTransportStatistics() { return serverTransport_; }
    ::_kiv::proto::KivpSessionTxStatistics& getServerSessionTxStatistics() { return serverTx_; }
    ::_kiv::proto::KivpSessionRxStatistics& getServerSessionRxStatistics() { return serverRx_; }
    ::_kiv::proto::KivpSessionTxStatistics& getServerSessionTxStatisticsMultipleSupported() { return serverTxAll_; }
    ::_kiv::proto::KivpSessionRxStatistics& getServerSessionRxStatisticsMultipleSupported() { return serverRxAll_; }
    ::_kiv::driver::transfer::KivdtInitiatorStatistics& getInitiatorStatistics() { return initiator_; }
    ::_kiv::driver::transfer::KivdtResponderStatistics& getResponderStatistics() { return responder_; }

    void queryForClientTransport(::_kiv::proto::KivpTransportStatistics& out) const { clientTransport_.query(out); }
    void queryForClientSessionTx(::_kiv::proto::KivpSessionTxStatistics& out) const { clientTx_.query(out); }
    void queryForClientSessionRx(::_kiv::proto::KivpSessionRxStatistics& out) const { clientRx_.query(out); }
    void queryForClientSessionTxMultipleSupported(::_kiv::proto::KivpSessionTxStatistics& out) const {
        clientTxAll_.query(out);
    }
    void queryForClientSessionRxMultipleSupported(::_kiv::proto::KivpSessionRxStatistics& out) const {
        clientRxAll_.query(out);
    }
    void queryForServerTransport(::_kiv::proto::KivpTransportStatistics& out) const { serverTransport_.query(out); }
    void queryForServerSessionTx(::_kiv::proto::KivpSessionTxStatistics& out) const { serverTx_.query(out); }
    void queryForServerSessionRx(::_kiv::proto::KivpSessionRxStatistics& out) const { serverRx_.query(out); }
    void queryForServerSessionTxMultipleSupported(::_kiv::proto::KivpSessionTxStatistics& out) const {
        serverTxAll_.query(out);
    }
    void queryForServerSessionRxMultipleSupported(::_kiv::proto::KivpSessionRxStatistics& out) const {
        serverRxAll_.query(out);
    }
    void queryForInitiator(::_kiv::driver::transfer::KivdtInitiatorStatistics& out) const { initiator_.query(out); }
    void queryForResponder(::_kiv::driver::transfer::KivdtResponderStatistics& out) const { responder_.query(out); }

private:
    ::_kiv::proto::KivpTransportStatistics clientTransport_;
    ::_kiv::proto::KivpSessionTxStatistics clientTx_;
    ::_kiv::proto::KivpSessionRxStatistics clientRx_;
    ::_kiv::proto::KivpSessionTxStatistics clientTxAll_;
    ::_kiv::proto::KivpSessionRxStatistics clientRxAll_;
    ::_kiv::proto::KivpTransportStatistics serverTransport_;
    ::_kiv::proto::KivpSessionTxStatistics serverTx_;
    ::_kiv::proto::KivpSessionRxStatistics serverRx_;
    ::_kiv::proto::KivpSessionTxStatistics serverTxAll_;
    ::_kiv::proto::KivpSessionRxStatistics serverRxAll_;
    ::_kiv::driver::transfer::KivdtInitiatorStatistics initiator_;
    ::_kiv::driver::transfer::KivdtResponderStatistics responder_;
};

// A local copy: both halves of the transfer in this process, each on its own session, the two
// sessions talking over an in-process loop-back channel. The serving half is built and
// negotiated on a thread of its own while the caller's thread does the client's half.
class KivnInPointTransfer : public KivnPoint, public ::luzo::_rt::LuzoRunnable {
public:
    static constexpr const char* CLAZZ = "_kiv::node::KivnInPointTransfer";
    static constexpr const char* THREAD_NAME_ = "_kiv::node::KivnInPointTransfer_thread";
    // How often execute() asks the halves whether they still perform: a copy ends within this
    // much of its last answer, not 16 ms later.
    static constexpr long long POLL_USEC_ = 1000;
    // Until both halves rang the end of their runs: then only a signal or the run-time limit is
    // looked at, which this much later is soon enough.
    static constexpr long long WAIT_FOR_END_USEC_ = 20000;
    // After an abort, how long one half may go on waiting for a peer half that has stopped.
    static constexpr long long ABORT_GRACE_USEC_ = 5000000;
    // The same after a stop, which must end the run within its bound.
    static constexpr long long STOPPED_GRACE_USEC_ = 300000;

    // Built, negotiated and both halves loaded; takes the bundles over (also when it fails).
    static KivnInPointTransfer* buildAsLocalLoopback(const KivnInitiatorTransferProperties& properties,
                                                     KivnTransferListeners* listeners, KivnTransferHandlers* handlers);
    static KivnInPointTransfer* buildAsLocalLoopback(const KivnInitiatorTransferProperties& properties,
                                                     KivnTransferListeners* listeners, KivnTransferHandlers* handlers,
                                                     ::_kiv::transport::KivtClock clock);

    ~KivnInPointTransfer() override;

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
    // Stops like abort: a caught signal or the library's abort ends a local copy too.
    void onAbort(uint16_t reason, const KivnAbortOptions& options) override { abort(reason, options); }
    void queryStatistics(KivnPointStatistics& statistics) override;
    void printStatistics() override;
    void onCreated() override {}

    // The serving thread's body.
    void run() override;

private:
    KivnInPointTransfer(const KivnInitiatorTransferProperties& properties, KivnTransferListeners* listeners,
                        KivnTransferHandlers* handlers, ::_kiv::transport::KivtClock clock);

    void _buildClient();
    void _serve();
    // Ends the serving thread: closes the channel first when asked, so that a negotiation still
    // waiting on it gives up.
    void _endServingThread(bool closeChannel);
    void _loadDriverInSession(::_kiv::proto::KivpSession* session,
                              ::_kiv::driver::transfer::session::KivdTransferSessionOperationHandler* handler,
                              std::unique_ptr<::_kiv::driver::transfer::session::KivdtSessionDriver>& sessionDriver,
                              ::_kiv::driver::KivdStringConverter* converter);
    void _requireHalves(bool illegalState, int32_t line) const;
    void _startSessions(bool wrap);
    void _startHalves();
    void _recordSummary(int64_t elapsed);
    void _stop();
    // The listeners no longer ring this in-point's end bell.
    void _takeEndBellsOff();
    // Either half still performing; false once a half left alone after an abort has had its grace.
    bool _halvesPerforming();
    KivnTransferInitiatorEventListener* _initiatorEventListener() const;
    KivnTransferResponderEventListener* _responderEventListener() const;
    // Deletions the limit left undone: the sending half's refusals and what the receiving half
    // held back itself (its copies of the refusals are the same deletions).
    uint64_t _deletionsStopped() const;

    mutable std::mutex mutex_;
    ::_kiv::driver::transfer::KivdtInitiator_* initiator_ = nullptr;
    ::_kiv::driver::transfer::KivdtResponder_* responder_ = nullptr;
    KivnInitiatorTransferProperties properties_;
    std::unique_ptr<KivnTransferListeners> listeners_;
    std::unique_ptr<KivnTransferHandlers> handlers_;
    // Made here like a serving side's when the caller gave no listeners: the failed files' reasons.
    std::unique_ptr<KivnTransferInitiatorEventListener> ownInitiatorListener_;
    std::unique_ptr<KivnTransferResponderEventListener> ownResponderListener_;
    std::atomic<bool> servingDone_ {false};
    // The building thread waits on it for the serving thread's done flag.
    std::mutex servingDoneMutex_;
    std::condition_variable servingDoneCondition_;
    std::unique_ptr<::_kiv::proto::KivpSession> clientSession_;
    std::unique_ptr<::_kiv::proto::KivpSession> servingSession_;
    std::unique_ptr<::_kiv::proto::KivpSessionProperties> servingProperties_;
    std::unique_ptr<::_kiv::driver::transfer::session::KivdtSessionNegotiationIntercepter> clientIntercepter_;
    std::unique_ptr<::_kiv::driver::transfer::session::KivdtSessionNegotiationIntercepter> servingIntercepter_;
    std::unique_ptr<::_kiv::driver::transfer::session::KivdTransferSessionOperationHandler> clientHandler_;
    std::unique_ptr<::_kiv::driver::transfer::session::KivdTransferSessionOperationHandler> servingHandler_;
    std::unique_ptr<::_kiv::transport::KivtLocalLoopbackChannel> channel_;
    std::unique_ptr<::luzo::_rt::LuzoThread> servingThread_;
    // Session drivers whose half failed to load: their operation handler still holds the table.
    std::vector<std::unique_ptr<::_kiv::driver::transfer::session::KivdtSessionDriver>> orphans_;
    // A serving session whose half failed to load.
    std::vector<std::unique_ptr<::_kiv::proto::KivpSession>> orphanSessions_;
    bool halvesUnloaded_ = false;
    bool sessionsClosed_ = false;
    // When one half alone went on performing after an abort; whether it was given up on.
    std::optional<std::chrono::steady_clock::time_point> loneHalfSince_;
    // Rung by each half's listener at the end of its run; the listeners it is set on.
    ::_kiv::driver::KivdWakeup endBell_;
    // Rung by each half's adapter as what isPerforming answers changes; set while the halves run.
    ::_kiv::driver::KivdWakeup performingBell_;
    bool performingBelled_ = false;
    KivnTransferInitiatorEventListener* initiatorBelled_ = nullptr;
    KivnTransferResponderEventListener* responderBelled_ = nullptr;
    bool loneHalfAbandoned_ = false;
    // Shared by both halves; null where a bandwidth limit keeps file data in this process.
    std::shared_ptr<::_kiv::driver::transfer::KivdtLocalCopy> localCopy_;
};

}  // namespace _kiv::node
