/*
 * Holds the latest figures of a session's connections and prints the byte totals; the values are
 * stored as given, with no arithmetic here.
 */
#include "protocol/session/kivp_transport_statistics.h"

#include <cstdio>

namespace _kiv::proto {

KivpTransportStatistics::~KivpTransportStatistics() {
    elapsed_ = 0;
    tx_ = 0;
    rx_ = 0;
    meanTx_ = 0.0;
    meanRx_ = 0.0;
    limitTx_ = 0;
    limitRx_ = 0;
}

// Each call replaces the whole set, so summing over several channels has to be done before it.
void KivpTransportStatistics::update(long long elapsed, unsigned long long tx, unsigned long long rx, double meanTx,
                                     double meanRx, long long limitTx, long long limitRx) {
    elapsed_ = elapsed;
    tx_ = tx;
    rx_ = rx;
    meanTx_ = meanTx;
    meanRx_ = meanRx;
    limitTx_ = limitTx;
    limitRx_ = limitRx;
}

void KivpTransportStatistics::printToStd() {
    std::printf("Transport statistics : tx/rx %llu bytes/%llu bytes\n", tx_, rx_);
}

KivpProtocolChannelsEstablishedInfo::~KivpProtocolChannelsEstablishedInfo() {
    primary_ = false;
    connections_ = 0;
}

}  // namespace _kiv::proto
