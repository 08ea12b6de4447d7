#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "library/command/kiv_command_property_face.h"
#include "library/kiv_log_rolling_configuration.h"
#include "library/prop/kiv_host_properties.h"
#include "library/prop/kiv_operation_properties.h"
#include "library/prop/kiv_session_properties.h"

// Where the common face places a row other than its record does. The bandwidth limits are virtual
// after the host's rows, the host tuning is not virtual, the rate limits are for subclasses.
#define KIV_COMMAND_SLOT_getBandwidthLimitationSend ~, LATE
#define KIV_COMMAND_SLOT_getBandwidthLimitationRecv ~, LATE
#define KIV_COMMAND_SLOT_getBandwidthLimitationSendConnection ~, LATE
#define KIV_COMMAND_SLOT_getBandwidthLimitationRecvConnection ~, LATE
#define KIV_COMMAND_SLOT_getMemoryTransferConcurrencyNumThreads ~, P
#define KIV_COMMAND_SLOT_getMemoryTransferConcurrencyWaitType ~, P
#define KIV_COMMAND_SLOT_getMemoryTransferConcurrencyExpirationInNsec ~, P
#define KIV_COMMAND_SLOT_setMemoryTransferConcurrency ~, P
#define KIV_COMMAND_SLOT_getTcpCongestionControl ~, P
#define KIV_COMMAND_SLOT_getTcpSocketSendBuffer ~, P
#define KIV_COMMAND_SLOT_getSecondaryChannelConcurrentStartInterval ~, P
#define KIV_COMMAND_SLOT_getRateLimitationWrite ~, HIDE
#define KIV_COMMAND_SLOT_getRateLimitationRead ~, HIDE
// Read while a run is set up and torn down, where nothing may raise.
#define KIV_COMMAND_NOTHROW_isValidateDocumentPointInCanonical ~, noexcept
#define KIV_COMMAND_NOTHROW_getRunTimeLimitation ~, noexcept
#define KIV_COMMAND_NOTHROW_queryRunUntil ~, noexcept

namespace kiv::command {

// The settings every command shares: the session record, the host record and the operation record
// of the subclass, behind one set of forwarders. Only subclasses are made; each hands the base
// the address of its own operation record.
class KivCommandProperties {
public:
    static constexpr const char* CLAZZ = "kiv::command::KivCommandProperties";

    virtual ~KivCommandProperties();

    // A new, independent copy of the whole object; the caller owns it.
    virtual KivCommandProperties* createClone() const = 0;

    // The virtual forwarders, in the order of the virtual operations.
#define KIV_COMMAND_RECORD sessionProps_
    KIV_COMMAND_FACE(VIRTUAL, KIV_SESSION_PROPERTIES_TABLE)
#undef KIV_COMMAND_RECORD
#define KIV_COMMAND_RECORD hostProps_
    KIV_COMMAND_FACE(VIRTUAL, KIV_HOST_PROPERTIES_TABLE)
#undef KIV_COMMAND_RECORD
#define KIV_COMMAND_RECORD sessionProps_
    KIV_COMMAND_FACE(LATE, KIV_SESSION_PROPERTIES_TABLE)
#undef KIV_COMMAND_RECORD
#define KIV_COMMAND_RECORD _operationProps()
    KIV_COMMAND_FACE(VIRTUAL, KIV_OPERATION_PROPERTIES_TABLE)
#undef KIV_COMMAND_RECORD

#define KIV_COMMAND_RECORD sessionProps_
    KIV_COMMAND_FACE(PLAIN, KIV_SESSION_PROPERTIES_TABLE)
#undef KIV_COMMAND_RECORD
#define KIV_COMMAND_RECORD hostProps_
    KIV_COMMAND_FACE(PLAIN, KIV_HOST_PROPERTIES_TABLE)
#undef KIV_COMMAND_RECORD
#define KIV_COMMAND_RECORD _operationProps()
    KIV_COMMAND_FACE(PLAIN, KIV_OPERATION_PROPERTIES_TABLE)
#undef KIV_COMMAND_RECORD

    // Method names as configurations write them, to the numbers the session record takes; any
    // letter case, whole names only.
    static int32_t toCryptMethod(const std::string& name);
    static int32_t toDigestMethod(const std::string& name);

protected:
    explicit KivCommandProperties(::kiv::_prop::KivOperationProperties* operationProps);

#define KIV_COMMAND_RECORD hostProps_
    KIV_COMMAND_FACE(HIDDEN, KIV_HOST_PROPERTIES_TABLE)
#undef KIV_COMMAND_RECORD

    // Takes the host and session records of `other`; `ownOperationProps` is this object's own
    // record, which the subclass then assigns from the source's.
    void _copyInDeep(const KivCommandProperties& other, ::kiv::_prop::KivOperationProperties* ownOperationProps);
    void _destruct();

    // Whole-text comparison without regard to ASCII letter case.
    static bool _sameName(const std::string& text, const char* name);

    // The records behind the forwarders; the operation record only while the pointer is set.
    ::kiv::_prop::KivHostProperties& _hostProps() { return hostProps_; }
    ::kiv::_prop::KivSessionProperties& _sessionProps() { return sessionProps_; }
    ::kiv::_prop::KivOperationProperties& _operationProps();
    const ::kiv::_prop::KivOperationProperties& _operationProps() const;

private:
    KivCommandProperties(const KivCommandProperties&) = delete;
    KivCommandProperties& operator=(const KivCommandProperties&) = delete;

    void _checkOperationProps() const;

    ::kiv::_prop::KivHostProperties hostProps_;
    ::kiv::_prop::KivSessionProperties sessionProps_;
    // The subclass's own record, not owned.
    ::kiv::_prop::KivOperationProperties* operationProps_ = nullptr;
};

}  // namespace kiv::command
