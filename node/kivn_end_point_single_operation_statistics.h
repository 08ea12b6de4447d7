#pragma once

#include "node/kivn_point.h"
#include "protocol/session/kivp_session_statistics.h"
#include "protocol/session/kivp_transport_statistics.h"

namespace _kiv::node {

// The statistics record of a single-operation end point: the session's transport and message
// counts, once for the primary channel and once summed over every channel of a bonded session,
// and the counts of the operation's two driver halves.
template <class InitiatorStatistics, class ResponderStatistics>
class KivnEndPointSingleOperationStatistics : public KivnEndPointStatistics {
public:
    static constexpr const char* MULTIPLE_AWARE_ = ", multiple aware";

    ::_kiv::proto::KivpTransportStatistics& getTransportStatistics() { return transport_; }
    ::_kiv::proto::KivpSessionTxStatistics& getSessionTxStatistics() { return sessionTx_; }
    ::_kiv::proto::KivpSessionRxStatistics& getSessionRxStatistics() { return sessionRx_; }
    ::_kiv::proto::KivpSessionTxStatistics& getSessionTxStatisticsMultipleSupported() { return sessionTxMultiple_; }
    ::_kiv::proto::KivpSessionRxStatistics& getSessionRxStatisticsMultipleSupported() { return sessionRxMultiple_; }
    InitiatorStatistics& getInitiatorStatistics() { return initiator_; }
    ResponderStatistics& getResponderStatistics() { return responder_; }

    void queryForTransport(::_kiv::proto::KivpTransportStatistics& out) const { transport_.query(out); }
    void queryForSessionTx(::_kiv::proto::KivpSessionTxStatistics& out) const { sessionTx_.query(out); }
    void queryForSessionRx(::_kiv::proto::KivpSessionRxStatistics& out) const { sessionRx_.query(out); }
    void queryForSessionTxMultipleSupported(::_kiv::proto::KivpSessionTxStatistics& out) const {
        sessionTxMultiple_.query(out);
    }
    void queryForSessionRxMultipleSupported(::_kiv::proto::KivpSessionRxStatistics& out) const {
        sessionRxMultiple_.query(out);
    }
    void queryForInitiator(InitiatorStatistics& out) const { initiator_.query(out); }
    void queryForResponder(ResponderStatistics& out) const { responder_.query(out); }

    void printToStd() override {
        KivnEndPointStatistics::printToStd();
        transport_.printToStd();
        sessionTx_.printToStd(nullptr);
        sessionTxMultiple_.printToStd(MULTIPLE_AWARE_);
        sessionRx_.printToStd(nullptr);
        sessionRxMultiple_.printToStd(MULTIPLE_AWARE_);
        initiator_.printToStd();
        responder_.printToStd();
    }

private:
    ::_kiv::proto::KivpTransportStatistics transport_;
    ::_kiv::proto::KivpSessionTxStatistics sessionTx_;
    ::_kiv::proto::KivpSessionRxStatistics sessionRx_;
    ::_kiv::proto::KivpSessionTxStatistics sessionTxMultiple_;
    ::_kiv::proto::KivpSessionRxStatistics sessionRxMultiple_;
    InitiatorStatistics initiator_;
    ResponderStatistics responder_;
};

}  // namespace _kiv::node
