#pragma once

#include <cstdint>
#include <string>

#include "library/command/kiv_command_property_face.h"
#include "library/kiv_log_rolling_configuration.h"
#include "library/prop/kiv_host_properties.h"
#include "library/prop/kiv_session_properties.h"

// The terminal's faces expand the record tables through the command faces' machinery. The slot
// moves the command settings define stay theirs: each one a terminal face places differently is
// saved, replaced and restored around the expansion, so the faces come out the same whichever
// header a file includes first.

namespace kiv::terminal {

// The settings of the local host a terminal runs with: application name, statistics logs and the
// output record. The host's tuning (TCP, memory-copy concurrency, secondary-channel start, rate
// limits) is not offered.
class KivTerminalProperties {
public:
    static constexpr const char* CLAZZ = "kiv::terminal::KivTerminalProperties";

    // A new object with a default record; the caller owns it.
    static KivTerminalProperties* createInstance();

    virtual ~KivTerminalProperties();
    // A new object holding a copy of this object's record; the caller owns it.
    virtual KivTerminalProperties* createClone() const;

#pragma push_macro("KIV_COMMAND_SLOT_getMemoryTransferConcurrencyNumThreads")
#pragma push_macro("KIV_COMMAND_SLOT_getMemoryTransferConcurrencyWaitType")
#pragma push_macro("KIV_COMMAND_SLOT_getMemoryTransferConcurrencyExpirationInNsec")
#pragma push_macro("KIV_COMMAND_SLOT_setMemoryTransferConcurrency")
#pragma push_macro("KIV_COMMAND_SLOT_getTcpCongestionControl")
#pragma push_macro("KIV_COMMAND_SLOT_getTcpSocketSendBuffer")
#pragma push_macro("KIV_COMMAND_SLOT_getSecondaryChannelConcurrentStartInterval")
#pragma push_macro("KIV_COMMAND_SLOT_getRateLimitationWrite")
#pragma push_macro("KIV_COMMAND_SLOT_getRateLimitationRead")
#undef KIV_COMMAND_SLOT_getMemoryTransferConcurrencyNumThreads
#undef KIV_COMMAND_SLOT_getMemoryTransferConcurrencyWaitType
#undef KIV_COMMAND_SLOT_getMemoryTransferConcurrencyExpirationInNsec
#undef KIV_COMMAND_SLOT_setMemoryTransferConcurrency
#undef KIV_COMMAND_SLOT_getTcpCongestionControl
#undef KIV_COMMAND_SLOT_getTcpSocketSendBuffer
#undef KIV_COMMAND_SLOT_getSecondaryChannelConcurrentStartInterval
#undef KIV_COMMAND_SLOT_getRateLimitationWrite
#undef KIV_COMMAND_SLOT_getRateLimitationRead
#define KIV_COMMAND_SLOT_getMemoryTransferConcurrencyNumThreads ~, SKIP
#define KIV_COMMAND_SLOT_getMemoryTransferConcurrencyWaitType ~, SKIP
#define KIV_COMMAND_SLOT_getMemoryTransferConcurrencyExpirationInNsec ~, SKIP
#define KIV_COMMAND_SLOT_setMemoryTransferConcurrency ~, SKIP
#define KIV_COMMAND_SLOT_getTcpCongestionControl ~, SKIP
#define KIV_COMMAND_SLOT_getTcpSocketSendBuffer ~, SKIP
#define KIV_COMMAND_SLOT_getSecondaryChannelConcurrentStartInterval ~, SKIP
#define KIV_COMMAND_SLOT_getRateLimitationWrite ~, SKIP
#define KIV_COMMAND_SLOT_getRateLimitationRead ~, SKIP
#define KIV_COMMAND_RECORD hostProps_
    KIV_COMMAND_FACE(VIRTUAL, KIV_HOST_PROPERTIES_TABLE)
    KIV_COMMAND_FACE(PLAIN, KIV_HOST_PROPERTIES_TABLE)
#undef KIV_COMMAND_RECORD
#pragma pop_macro("KIV_COMMAND_SLOT_getMemoryTransferConcurrencyNumThreads")
#pragma pop_macro("KIV_COMMAND_SLOT_getMemoryTransferConcurrencyWaitType")
#pragma pop_macro("KIV_COMMAND_SLOT_getMemoryTransferConcurrencyExpirationInNsec")
#pragma pop_macro("KIV_COMMAND_SLOT_setMemoryTransferConcurrency")
#pragma pop_macro("KIV_COMMAND_SLOT_getTcpCongestionControl")
#pragma pop_macro("KIV_COMMAND_SLOT_getTcpSocketSendBuffer")
#pragma pop_macro("KIV_COMMAND_SLOT_getSecondaryChannelConcurrentStartInterval")
#pragma pop_macro("KIV_COMMAND_SLOT_getRateLimitationWrite")
#pragma pop_macro("KIV_COMMAND_SLOT_getRateLimitationRead")

protected:
    KivTerminalProperties() = default;

    ::kiv::_prop::KivHostProperties hostProps_;

private:
    KivTerminalProperties(const KivTerminalProperties&) = delete;
    KivTerminalProperties& operator=(const KivTerminalProperties&) = delete;
};

// The settings of the one connection a terminal holds: every session setting but the transport
// and driver tuning left to the engine.
class KivTerminalConnectProperties {
public:
    static constexpr const char* CLAZZ = "kiv::terminal::KivTerminalConnectProperties";

    // A new object with a default record; the caller owns it.
    static KivTerminalConnectProperties* createInstance();

    virtual ~KivTerminalConnectProperties();
    // A new object holding a copy of this object's record; the caller owns it.
    virtual KivTerminalConnectProperties* createClone() const;

#pragma push_macro("KIV_COMMAND_SLOT_getBandwidthLimitationSend")
#pragma push_macro("KIV_COMMAND_SLOT_getBandwidthLimitationRecv")
#pragma push_macro("KIV_COMMAND_SLOT_getBandwidthLimitationSendConnection")
#pragma push_macro("KIV_COMMAND_SLOT_getBandwidthLimitationRecvConnection")
#pragma push_macro("KIV_COMMAND_SLOT_getQwtpExtensionBufferSize")
#pragma push_macro("KIV_COMMAND_SLOT_getQwtpTargetThroughput")
#pragma push_macro("KIV_COMMAND_SLOT_isDisableInternalPerformanceProfiling")
#pragma push_macro("KIV_COMMAND_SLOT_isDisableRateControl")
#pragma push_macro("KIV_COMMAND_SLOT_isOutOfOrderHeaderMessaging")
#pragma push_macro("KIV_COMMAND_SLOT_isSkipChunkSupplier")
#pragma push_macro("KIV_COMMAND_SLOT_isWaitForSecondaryChannelsStarted")
#pragma push_macro("KIV_COMMAND_SLOT_removeDigestMethod")
#undef KIV_COMMAND_SLOT_getBandwidthLimitationSend
#undef KIV_COMMAND_SLOT_getBandwidthLimitationRecv
#undef KIV_COMMAND_SLOT_getBandwidthLimitationSendConnection
#undef KIV_COMMAND_SLOT_getBandwidthLimitationRecvConnection
#undef KIV_COMMAND_SLOT_getQwtpExtensionBufferSize
#undef KIV_COMMAND_SLOT_getQwtpTargetThroughput
#undef KIV_COMMAND_SLOT_isDisableInternalPerformanceProfiling
#undef KIV_COMMAND_SLOT_isDisableRateControl
#undef KIV_COMMAND_SLOT_isOutOfOrderHeaderMessaging
#undef KIV_COMMAND_SLOT_isSkipChunkSupplier
#undef KIV_COMMAND_SLOT_isWaitForSecondaryChannelsStarted
#undef KIV_COMMAND_SLOT_removeDigestMethod
#define KIV_COMMAND_SLOT_getQwtpExtensionBufferSize ~, SKIP
#define KIV_COMMAND_SLOT_getQwtpTargetThroughput ~, SKIP
#define KIV_COMMAND_SLOT_isDisableInternalPerformanceProfiling ~, SKIP
#define KIV_COMMAND_SLOT_isDisableRateControl ~, SKIP
#define KIV_COMMAND_SLOT_isOutOfOrderHeaderMessaging ~, SKIP
#define KIV_COMMAND_SLOT_isSkipChunkSupplier ~, SKIP
#define KIV_COMMAND_SLOT_isWaitForSecondaryChannelsStarted ~, SKIP
#define KIV_COMMAND_SLOT_removeDigestMethod ~, SKIP
#define KIV_COMMAND_RECORD sessionProps_
    KIV_COMMAND_FACE(VIRTUAL, KIV_SESSION_PROPERTIES_TABLE)
    KIV_COMMAND_FACE(PLAIN, KIV_SESSION_PROPERTIES_TABLE)
#undef KIV_COMMAND_RECORD
#pragma pop_macro("KIV_COMMAND_SLOT_getBandwidthLimitationSend")
#pragma pop_macro("KIV_COMMAND_SLOT_getBandwidthLimitationRecv")
#pragma pop_macro("KIV_COMMAND_SLOT_getBandwidthLimitationSendConnection")
#pragma pop_macro("KIV_COMMAND_SLOT_getBandwidthLimitationRecvConnection")
#pragma pop_macro("KIV_COMMAND_SLOT_getQwtpExtensionBufferSize")
#pragma pop_macro("KIV_COMMAND_SLOT_getQwtpTargetThroughput")
#pragma pop_macro("KIV_COMMAND_SLOT_isDisableInternalPerformanceProfiling")
#pragma pop_macro("KIV_COMMAND_SLOT_isDisableRateControl")
#pragma pop_macro("KIV_COMMAND_SLOT_isOutOfOrderHeaderMessaging")
#pragma pop_macro("KIV_COMMAND_SLOT_isSkipChunkSupplier")
#pragma pop_macro("KIV_COMMAND_SLOT_isWaitForSecondaryChannelsStarted")
#pragma pop_macro("KIV_COMMAND_SLOT_removeDigestMethod")

protected:
    KivTerminalConnectProperties() = default;

    ::kiv::_prop::KivSessionProperties sessionProps_;

private:
    KivTerminalConnectProperties(const KivTerminalConnectProperties&) = delete;
    KivTerminalConnectProperties& operator=(const KivTerminalConnectProperties&) = delete;
};

}  // namespace kiv::terminal
