#include "library/mod/kiv_statistics_listener_apis.h"

#include "library/mod/kiv_mod_create.h"

namespace kiv::_mod {

namespace stat {

void KivTcpStatisticsAPI::setValues(const std::string& identifier, const tm* dateAndTime, int32_t dateAndTimeUsec,
                                    int64_t diff, uint64_t tx, uint64_t rx, uint64_t txAcq, uint64_t rxAcq,
                                    double txThroughput, double rxThroughput, double txMeanThroughput,
                                    double rxMeanThroughput, uint64_t cwnd, uint32_t rtt, uint32_t retrans,
                                    uint32_t rcvSpace, uint32_t sndMss, uint32_t rcvMss) {
    if (dateAndTime == nullptr) {
        return;
    }
    _setTransportValues(identifier, *dateAndTime, dateAndTimeUsec, diff, tx, rx, txAcq, rxAcq, txThroughput,
                        rxThroughput, txMeanThroughput, rxMeanThroughput);
    cwnd_ = cwnd;
    rtt_ = rtt;
    retrans_ = retrans;
    rcvSpace_ = rcvSpace;
    sndMss_ = sndMss;
    rcvMss_ = rcvMss;
}

void KivWsStatisticsAPI::setValues(const std::string& identifier, const tm* dateAndTime, int32_t dateAndTimeUsec,
                                   int64_t diff, uint64_t tx, uint64_t rx, uint64_t txAcq, uint64_t rxAcq,
                                   double txThroughput, double rxThroughput, double txMeanThroughput,
                                   double rxMeanThroughput, uint64_t cwnd, uint32_t rtt, uint32_t retrans,
                                   uint32_t rcvSpace, uint32_t sndMss, uint32_t rcvMss) {
    if (dateAndTime == nullptr) {
        return;
    }
    _setTransportValues(identifier, *dateAndTime, dateAndTimeUsec, diff, tx, rx, txAcq, rxAcq, txThroughput,
                        rxThroughput, txMeanThroughput, rxMeanThroughput);
    cwnd_ = cwnd;
    rtt_ = rtt;
    retrans_ = retrans;
    rcvSpace_ = rcvSpace;
    sndMss_ = sndMss;
    rcvMss_ = rcvMss;
}

void KivQwtpStatisticsAPI::setValues(const std::string& identifier, const tm* dateAndTime, int32_t dateAndTimeUsec,
                                     int64_t diff, uint64_t tx, uint64_t rx, uint64_t txAcq, uint64_t rxAcq,
                                     double txThroughput, double rxThroughput, double txMeanThroughput,
                                     double rxMeanThroughput, uint64_t cwnd, uint64_t rtt, uint64_t retrans,
                                     uint64_t cong, uint64_t mss, uint64_t maxThroughputInBytes,
                                     uint64_t longCtxWait, uint64_t sndbufUsedInBytes, uint64_t rcvbufUsedInBytes,
                                     uint64_t measuredSendThpInBytes, uint64_t measuredRecvThpInBytes,
                                     uint64_t notifiedRecvBufSizeInBytes, uint64_t sendCompletedSeq,
                                     uint64_t state, uint64_t curTargetThpInBytes) {
    if (dateAndTime == nullptr) {
        return;
    }
    _setTransportValues(identifier, *dateAndTime, dateAndTimeUsec, diff, tx, rx, txAcq, rxAcq, txThroughput,
                        rxThroughput, txMeanThroughput, rxMeanThroughput);
    cwnd_ = cwnd;
    rtt_ = rtt;
    retrans_ = retrans;
    cong_ = cong;
    mss_ = mss;
    maxThroughputInBytes_ = maxThroughputInBytes;
    longCtxWait_ = longCtxWait;
    sndbufUsedInBytes_ = sndbufUsedInBytes;
    rcvbufUsedInBytes_ = rcvbufUsedInBytes;
    measuredSendThpInBytes_ = measuredSendThpInBytes;
    measuredRecvThpInBytes_ = measuredRecvThpInBytes;
    notifiedRecvBufSizeInBytes_ = notifiedRecvBufSizeInBytes;
    sendCompletedSeq_ = sendCompletedSeq;
    state_ = state;
    curTargetThpInBytes_ = curTargetThpInBytes;
}

void KivApplicationStatisticsAPI::setValues(const tm* start, const tm* end, int64_t diffUsec,
                                            const std::string& operationName, uint16_t exitCode,
                                            const std::string& remoteHost, const std::string& username,
                                            uint64_t totalBytes, uint64_t numberOfPayloadBytes,
                                            uint64_t numberOfFiles, uint64_t numberOfDirs,
                                            const std::string& encoding, const std::string& security,
                                            const std::string& compressor, const std::string& proto,
                                            const std::string& local, const std::string& foreign, int32_t pid,
                                            bool noPrintProtocolVersion, uint8_t protocolVersionNumber,
                                            uint8_t protocolVersionRevised) {
    if (start == nullptr || end == nullptr) {
        return;
    }
    _setDateAndTimes(*start, *end);
    diffUsec_ = diffUsec;
    operationName_ = operationName;
    exitCode_ = exitCode;
    remoteHost_ = remoteHost;
    username_ = username;
    totalBytes_ = totalBytes;
    numberOfPayloadBytes_ = numberOfPayloadBytes;
    numberOfFiles_ = numberOfFiles;
    numberOfDirs_ = numberOfDirs;
    encoding_ = encoding;
    security_ = security;
    compressor_ = compressor;
    proto_ = proto;
    local_ = local;
    foreign_ = foreign;
    pid_ = pid;
    noPrintProtocolVersion_ = noPrintProtocolVersion;
    protocolVersionNumber_ = protocolVersionNumber;
    protocolVersionRevised_ = protocolVersionRevised;
}

}  // namespace stat

namespace {

// Bits per second over an interval in microseconds; in floating point, since an interval under
// a millisecond must not divide by zero nor a longer one lose its remainder.
double throughput(uint64_t bytes, int64_t intervalMicroseconds) {
    if (intervalMicroseconds <= 0) {
        return 0;
    }
    return static_cast<double>(bytes) * 8.0 * 1000000.0 / static_cast<double>(intervalMicroseconds);
}

// The plain socket and the TCP connection under a WebSocket report the same TCP values; only
// the record and the sample types differ.
template <class Record, class Listener, class Sample>
void updateTcpRecord(Listener* listener, const tm* localTime, int32_t microseconds, const Sample& current,
                     int64_t elapsed, bool final) {
    Record record;
    if (localTime == nullptr || listener == nullptr) {
        return;
    }
    record.setValues(current.getIdentifier(), localTime, microseconds, elapsed, current.txDiff(), current.rxDiff(),
                     current.txAcquireDiff(), current.rxAcquireDiff(), throughput(current.txDiff(), elapsed),
                     throughput(current.rxDiff(), elapsed), current.mean_tx(), current.mean_rx(), current.tcp_cwnd(),
                     current.tcp_rtt(), current.tcp_retrans(), current.tcp_rcvSpace(), current.tcp_sndMss(),
                     current.tcp_rcvMss());
    listener->update(record, final);
}

}  // namespace

KivtSocketStatisticsListenerAPI* KivtSocketStatisticsListenerAPI::createInstance(Listener* listener) {
    return kivModCreate<KivtSocketStatisticsListenerAPI>(CLAZZ, __LINE__, listener);
}

const std::string& KivtSocketStatisticsListenerAPI::getDestination() const {
    return listener_ != nullptr ? listener_->getDestination() : none_;
}

bool KivtSocketStatisticsListenerAPI::onSetup(const ::_kiv::util::KivuStatisticsRecorderParameters&,
                                              const std::string& identifier) {
    return listener_ != nullptr && listener_->setup(identifier);
}

void KivtSocketStatisticsListenerAPI::onUpdate(const tm* localTime, int32_t microseconds, const Sample& current,
                                               const Sample&, int64_t elapsed, bool final) noexcept {
    updateTcpRecord<stat::KivTcpStatisticsAPI>(listener_, localTime, microseconds, current, elapsed, final);
}

KivtWebSocketStatisticsListenerAPI* KivtWebSocketStatisticsListenerAPI::createInstance(Listener* listener) {
    return kivModCreate<KivtWebSocketStatisticsListenerAPI>(CLAZZ, __LINE__, listener);
}

const std::string& KivtWebSocketStatisticsListenerAPI::getDestination() const {
    return listener_ != nullptr ? listener_->getDestination() : none_;
}

bool KivtWebSocketStatisticsListenerAPI::onSetup(const ::_kiv::util::KivuStatisticsRecorderParameters&,
                                                 const std::string& identifier) {
    return listener_ != nullptr && listener_->setup(identifier);
}

void KivtWebSocketStatisticsListenerAPI::onUpdate(const tm* localTime, int32_t microseconds, const Sample& current,
                                                  const Sample&, int64_t elapsed, bool final) noexcept {
    updateTcpRecord<stat::KivWsStatisticsAPI>(listener_, localTime, microseconds, current, elapsed, final);
}

KivtQwtpStatisticsListenerAPI* KivtQwtpStatisticsListenerAPI::createInstance(Listener* listener) {
    return kivModCreate<KivtQwtpStatisticsListenerAPI>(CLAZZ, __LINE__, listener);
}

const std::string& KivtQwtpStatisticsListenerAPI::getDestination() const {
    return listener_ != nullptr ? listener_->getDestination() : none_;
}

bool KivtQwtpStatisticsListenerAPI::onSetup(const ::_kiv::util::KivuStatisticsRecorderParameters&,
                                            const std::string& identifier) {
    return listener_ != nullptr && listener_->setup(identifier);
}

void KivtQwtpStatisticsListenerAPI::onUpdate(const tm* localTime, int32_t microseconds, const Sample& current,
                                             const Sample&, int64_t elapsed, bool final) noexcept {
    stat::KivQwtpStatisticsAPI record;
    if (localTime == nullptr || listener_ == nullptr) {
        return;
    }
    record.setValues(current.getIdentifier(), localTime, microseconds, elapsed, current.txDiff(), current.rxDiff(),
                     current.txAcquireDiff(), current.rxAcquireDiff(), throughput(current.txDiff(), elapsed),
                     throughput(current.rxDiff(), elapsed), current.mean_tx(), current.mean_rx(),
                     current.qwtp_cwnd(), current.qwtp_rtt(), current.qwtp_retrans(), current.qwtp_cong(),
                     current.qwtp_mss(), current.qwtp_maxThpInBytes(), current.qwtp_longCtxWait(),
                     current.qwtp_sndbufUsedInBytes(), current.qwtp_rcvbufUsedInBytes(),
                     current.qwtp_measuredSendThpInBytes(), current.qwtp_measuredRecvThpInBytes(),
                     current.qwtp_notifiedRecvBufSizeInBytes(), current.qwtp_sendCompletedSeq(), current.qwtp_state(),
                     current.qwtp_curTargetThpInBytes());
    listener_->update(record, final);
}

KivnApplicationStatisticsListenerAPI* KivnApplicationStatisticsListenerAPI::createInstance(Listener* listener) {
    return kivModCreate<KivnApplicationStatisticsListenerAPI>(CLAZZ, __LINE__, listener);
}

void KivnApplicationStatisticsListenerAPI::onRecord(
    const struct tm* start, const struct tm* end, int64_t elapsed, const std::string& operationName,
    uint16_t exitCode, const std::string& remoteHost, const std::string& user, uint64_t totalBytes,
    uint64_t payloadBytes, uint64_t files, uint64_t directories, const std::string& encoding,
    const std::string& security, const std::string& compression, const std::string& proto, const std::string& local,
    const std::string& foreign, int pid, bool noPrintVersion, uint8_t versionNumber,
    uint8_t versionRevision) noexcept {
    if (listener_ == nullptr || start == nullptr || end == nullptr) {
        return;
    }
    stat::KivApplicationStatisticsAPI record;
    record.setValues(start, end, elapsed, operationName, exitCode, remoteHost, user, totalBytes, payloadBytes, files,
                     directories, encoding, security, compression, proto, local, foreign, pid, noPrintVersion,
                     versionNumber, versionRevision);
    listener_->record(record);
}

}  // namespace kiv::_mod
