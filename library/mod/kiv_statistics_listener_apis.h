#pragma once

#include <time.h>

#include <cstdint>
#include <string>

#include "library/stat/kiv_statistics.h"
#include "node/kivn_application_statistics.h"
#include "transport/kivt_qwtp_util_statistics.h"
#include "transport/kivt_socket_util_statistics.h"
#include "transport/kivt_websocket_util_statistics.h"

// The public statistics records with the one way of filling them. setValues stores nothing
// when a time pointer is null; times are copied field by field, without the zone name.
namespace kiv::_mod::stat {

class KivTcpStatisticsAPI : public ::kiv::stat::KivTcpStatistics {
public:
    KivTcpStatisticsAPI() = default;
    ~KivTcpStatisticsAPI() override = default;

    void setValues(const std::string& identifier, const tm* dateAndTime, int32_t dateAndTimeUsec, int64_t diff,
                   uint64_t tx, uint64_t rx, uint64_t txAcq, uint64_t rxAcq, double txThroughput,
                   double rxThroughput, double txMeanThroughput, double rxMeanThroughput, uint64_t cwnd,
                   uint32_t rtt, uint32_t retrans, uint32_t rcvSpace, uint32_t sndMss, uint32_t rcvMss);
};

class KivWsStatisticsAPI : public ::kiv::stat::KivWsStatistics {
public:
    KivWsStatisticsAPI() = default;
    ~KivWsStatisticsAPI() override = default;

    void setValues(const std::string& identifier, const tm* dateAndTime, int32_t dateAndTimeUsec, int64_t diff,
                   uint64_t tx, uint64_t rx, uint64_t txAcq, uint64_t rxAcq, double txThroughput,
                   double rxThroughput, double txMeanThroughput, double rxMeanThroughput, uint64_t cwnd,
                   uint32_t rtt, uint32_t retrans, uint32_t rcvSpace, uint32_t sndMss, uint32_t rcvMss);
};

class KivQwtpStatisticsAPI : public ::kiv::stat::KivQwtpStatistics {
public:
    KivQwtpStatisticsAPI() = default;
    ~KivQwtpStatisticsAPI() override = default;

    void setValues(const std::string& identifier, const tm* dateAndTime, int32_t dateAndTimeUsec, int64_t diff,
                   uint64_t tx, uint64_t rx, uint64_t txAcq, uint64_t rxAcq, double txThroughput,
                   double rxThroughput, double txMeanThroughput, double rxMeanThroughput, uint64_t cwnd,
                   uint64_t rtt, uint64_t retrans, uint64_t cong, uint64_t mss, uint64_t maxThroughputInBytes,
                   uint64_t longCtxWait, uint64_t sndbufUsedInBytes, uint64_t rcvbufUsedInBytes,
                   uint64_t measuredSendThpInBytes, uint64_t measuredRecvThpInBytes,
                   uint64_t notifiedRecvBufSizeInBytes, uint64_t sendCompletedSeq, uint64_t state,
                   uint64_t curTargetThpInBytes);
};

class KivApplicationStatisticsAPI : public ::kiv::stat::KivApplicationStatistics {
public:
    KivApplicationStatisticsAPI() = default;
    ~KivApplicationStatisticsAPI() override = default;

    void setValues(const tm* start, const tm* end, int64_t diffUsec, const std::string& operationName,
                   uint16_t exitCode, const std::string& remoteHost, const std::string& username,
                   uint64_t totalBytes, uint64_t numberOfPayloadBytes, uint64_t numberOfFiles, uint64_t numberOfDirs,
                   const std::string& encoding, const std::string& security, const std::string& compressor,
                   const std::string& proto, const std::string& local, const std::string& foreign, int32_t pid,
                   bool noPrintProtocolVersion, uint8_t protocolVersionNumber, uint8_t protocolVersionRevised);
};

}  // namespace kiv::_mod::stat

// The engine's statistics listeners on top of a caller's public listener (not owned, may be
// null). A transport listener given to a command takes the place of the engine's default one.
namespace kiv::_mod {

class KivtSocketStatisticsListenerAPI : public ::_kiv::transport::KivtSocketUtilStatisticsListener {
public:
    static constexpr const char* CLAZZ = "kiv::_mod::KivtSocketStatisticsListenerAPI";
    using Listener = ::kiv::stat::KivTcpStatisticsListener;
    using Sample = ::_kiv::transport::KivtSocketUtilStatistics;

    static KivtSocketStatisticsListenerAPI* createInstance(Listener* listener);
    explicit KivtSocketStatisticsListenerAPI(Listener* listener) noexcept : listener_(listener) {}
    ~KivtSocketStatisticsListenerAPI() override = default;

    // The listener's, or empty without one.
    const std::string& getDestination() const override;
    // The listener's answer, false without one; the recording parameters are not passed on.
    bool onSetup(const ::_kiv::util::KivuStatisticsRecorderParameters& parameters,
                 const std::string& identifier) override;
    // Nothing for a null time or without a listener.
    void onUpdate(const tm* localTime, int32_t microseconds, const Sample& current, const Sample& previous,
                  int64_t elapsed, bool final) noexcept override;

private:
    Listener* listener_;
    std::string none_;
};

class KivtWebSocketStatisticsListenerAPI : public ::_kiv::transport::KivtWebSocketUtilStatisticsListener {
public:
    static constexpr const char* CLAZZ = "kiv::_mod::KivtWebSocketStatisticsListenerAPI";
    using Listener = ::kiv::stat::KivWsStatisticsListener;
    using Sample = ::_kiv::transport::KivtWebSocketUtilStatistics;

    static KivtWebSocketStatisticsListenerAPI* createInstance(Listener* listener);
    explicit KivtWebSocketStatisticsListenerAPI(Listener* listener) noexcept : listener_(listener) {}
    ~KivtWebSocketStatisticsListenerAPI() override = default;

    const std::string& getDestination() const override;
    bool onSetup(const ::_kiv::util::KivuStatisticsRecorderParameters& parameters,
                 const std::string& identifier) override;
    void onUpdate(const tm* localTime, int32_t microseconds, const Sample& current, const Sample& previous,
                  int64_t elapsed, bool final) noexcept override;

private:
    Listener* listener_;
    std::string none_;
};

class KivtQwtpStatisticsListenerAPI : public ::_kiv::transport::KivtQwtpUtilStatisticsListener {
public:
    static constexpr const char* CLAZZ = "kiv::_mod::KivtQwtpStatisticsListenerAPI";
    using Listener = ::kiv::stat::KivQwtpStatisticsListener;
    using Sample = ::_kiv::transport::KivtQwtpUtilStatistics;

    static KivtQwtpStatisticsListenerAPI* createInstance(Listener* listener);
    explicit KivtQwtpStatisticsListenerAPI(Listener* listener) noexcept : listener_(listener) {}
    ~KivtQwtpStatisticsListenerAPI() override = default;

    const std::string& getDestination() const override;
    bool onSetup(const ::_kiv::util::KivuStatisticsRecorderParameters& parameters,
                 const std::string& identifier) override;
    void onUpdate(const tm* localTime, int32_t microseconds, const Sample& current, const Sample& previous,
                  int64_t elapsed, bool final) noexcept override;

private:
    Listener* listener_;
    std::string none_;
};

class KivnApplicationStatisticsListenerAPI : public ::_kiv::node::KivnApplicationStatisticsListener {
public:
    static constexpr const char* CLAZZ = "kiv::_mod::KivnApplicationStatisticsListenerAPI";
    using Listener = ::kiv::stat::KivApplicationStatisticsListener;

    static KivnApplicationStatisticsListenerAPI* createInstance(Listener* listener);
    explicit KivnApplicationStatisticsListenerAPI(Listener* listener) noexcept : listener_(listener) {}
    ~KivnApplicationStatisticsListenerAPI() override = default;

    // Delivered only with both times.
    void onRecord(const struct tm* start, const struct tm* end, int64_t elapsed, const std::string& operationName,
                  uint16_t exitCode, const std::string& remoteHost, const std::string& user, uint64_t totalBytes,
                  uint64_t payloadBytes, uint64_t files, uint64_t directories, const std::string& encoding,
                  const std::string& security, const std::string& compression, const std::string& proto,
                  const std::string& local, const std::string& foreign, int pid, bool noPrintVersion,
                  uint8_t versionNumber, uint8_t versionRevision) noexcept override;

private:
    Listener* listener_;
};

}  // namespace kiv::_mod
