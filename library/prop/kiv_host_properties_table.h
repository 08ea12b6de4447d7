#pragma once

#include "library/kiv_log_rolling_configuration.h"

// Every accessor of the host record, once (see kiv_property_table.h for the row kinds). Every row
// but the two rate limits is virtual, in the order of the record's virtual operations.
#define KIV_HOST_PROPERTIES_TABLE(FIELD, CHECKED, GETTER, SECRET, TEXTS, METHOD) \
    FIELD(V, std::string, applicationName_, getApplicationName, setApplicationName, "") \
    FIELD(V, std::string, statisticsLogPath_, getStatisticsLogPath, setStatisticsLogPath, "") \
    FIELD(V, bool, statisticsLogApplication_, isStatisticsLogApplication, setStatisticsLogApplication, false) \
    FIELD(V, ::kiv::KivLogRollingConfiguration, statisticsLogApplicationRollingConfiguration_, getStatisticsLogApplicationRollingConfiguration, setStatisticsLogApplicationRollingConfiguration, ) \
    FIELD(V, bool, statisticsLogApplicationSecurityEx_, isStatisticsLogApplicationSecurityEx, setStatisticsLogApplicationSecurityEx, true) \
    FIELD(V, bool, statisticsLogTransport_, isStatisticsLogTransport, setStatisticsLogTransport, false) \
    FIELD(V, uint32_t, statisticsLogTransportAmountOfCache_, getStatisticsLogTransportAmountOfCache, setStatisticsLogTransportAmountOfCache, 0) \
    FIELD(V, ::kiv::KivLogRollingConfiguration, statisticsLogTransportRollingConfiguration_, getStatisticsLogTransportRollingConfiguration, setStatisticsLogTransportRollingConfiguration, ) \
    GETTER(V, bool, outputLogging_, isOutputLogging, false) \
    GETTER(V, std::string, outputLoggingPath_, getOutputLoggingPath, "") \
    METHOD(V, void, setOutputLogging, (bool on, const std::string& path), (on, path), ) \
    FIELD(V, bool, outputLoggingWithTimestamp_, isOutputLoggingWithTimestamp, setOutputLoggingWithTimestamp, false) \
    GETTER(V, uint32_t, memoryTransferConcurrencyNumThreads_, getMemoryTransferConcurrencyNumThreads, 1) \
    GETTER(V, int32_t, memoryTransferConcurrencyWaitType_, getMemoryTransferConcurrencyWaitType, 1) \
    GETTER(V, uint32_t, memoryTransferConcurrencyExpirationInNsec_, getMemoryTransferConcurrencyExpirationInNsec, 1) \
    METHOD(V, void, setMemoryTransferConcurrency, (uint32_t threads, int32_t waitType, uint32_t expirationInNsec), \
           (threads, waitType, expirationInNsec), ) \
    FIELD(V, std::string, tcpCongestionControl_, getTcpCongestionControl, setTcpCongestionControl, "") \
    FIELD(V, uint64_t, tcpSocketSendBuffer_, getTcpSocketSendBuffer, setTcpSocketSendBuffer, 0) \
    FIELD(V, uint32_t, secondaryChannelConcurrentStartInterval_, getSecondaryChannelConcurrentStartInterval, setSecondaryChannelConcurrentStartInterval, 16) \
    FIELD(P, int64_t, rateLimitationWrite_, getRateLimitationWrite, setRateLimitationWrite, -1) \
    FIELD(P, int64_t, rateLimitationRead_, getRateLimitationRead, setRateLimitationRead, -1)
