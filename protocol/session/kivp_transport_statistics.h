#pragma once

#include <cstdint>
#include <string>

namespace _kiv::proto {

// Elapsed time, bytes, mean throughputs and limits of a session's connections, summed over its
// channels: with several channels only the byte counts stay meaningful.
class KivpTransportStatistics {
public:
    KivpTransportStatistics() = default;
    KivpTransportStatistics(const KivpTransportStatistics&) = default;
    KivpTransportStatistics& operator=(const KivpTransportStatistics&) = default;
    ~KivpTransportStatistics();

    void update(long long elapsed, unsigned long long tx, unsigned long long rx, double meanTx, double meanRx,
                long long limitTx, long long limitRx);
    void query(KivpTransportStatistics& out) const { out = *this; }

    long long getElapsed() const { return elapsed_; }
    unsigned long long getTx() const { return tx_; }
    unsigned long long getRx() const { return rx_; }
    double getMeanTx() const { return meanTx_; }
    double getMeanRx() const { return meanRx_; }
    long long getLimitTx() const { return limitTx_; }
    long long getLimitRx() const { return limitRx_; }

    void printToStd();

private:
    long long elapsed_ = 0;
    unsigned long long tx_ = 0;
    unsigned long long rx_ = 0;
    double meanTx_ = 0.0;
    double meanRx_ = 0.0;
    long long limitTx_ = -1;
    long long limitRx_ = -1;
};

// What the session established for one transport kind: whether the primary channel is of it,
// how many connections, and the description of the first.
class KivpProtocolChannelsEstablishedInfo {
public:
    KivpProtocolChannelsEstablishedInfo() = default;
    KivpProtocolChannelsEstablishedInfo(const KivpProtocolChannelsEstablishedInfo&) = default;
    KivpProtocolChannelsEstablishedInfo& operator=(const KivpProtocolChannelsEstablishedInfo&) = default;
    virtual ~KivpProtocolChannelsEstablishedInfo();

    bool isPrimary() const { return primary_; }
    void setPrimary(bool primary) { primary_ = primary; }
    unsigned int getNumberOfConnections() const { return connections_; }
    void incrementConnection() { ++connections_; }
    std::string& getProtoDescription() { return description_; }

private:
    bool primary_ = false;
    unsigned int connections_ = 0;
    std::string description_;
};

}  // namespace _kiv::proto
