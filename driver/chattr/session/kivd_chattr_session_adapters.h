#pragma once

#include <cstdint>
#include <string>

#include "driver/_session/kivd_session_adapter.h"

namespace _kiv::driver::chattr::initiator {
class KivdiChangeAttributeFile;
}  // namespace _kiv::driver::chattr::initiator

namespace _kiv::driver::chattr::session {

// The client side's bridge to the session: it turns the serving side's per-file notifications
// into the notices of KivdChangeAttributeResponder on the session's receiver thread and queues
// the client's answers, trailing target requests, module-finished requests and resets.
class KivdChangeAttributeResponderSessionAdapter : public ::_kiv::driver::_session::KivdResponderSessionAdapter {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::chattr::session::KivdChangeAttributeResponderSessionAdapter";

    using KivdResponderSessionAdapter::KivdResponderSessionAdapter;
    ~KivdChangeAttributeResponderSessionAdapter() override = default;

    // False while the request queue refuses the path.
    virtual bool requestTarget(const std::string& path) = 0;
    // Whether a target request is still waiting to be sent.
    virtual bool hasRequestMessage() const = 0;
    virtual void requestTargetFinished() = 0;
    // Reason 0 acknowledges, any other is an error with that reason. False while the response
    // queue is full.
    virtual bool respondFileToNotify(uint32_t sequence, uint16_t reason) = 0;
    // While the response queue is full, waits that long (0: 16000 microseconds).
    virtual void waitForRespondFile(long long microseconds) = 0;
    virtual void flushFileResponses() = 0;
};

// The serving side's bridge to the session: it turns the client's answers and trailing targets
// into the entry points of KivdChangeAttributeInitiator and queues the per-file notifications
// (sequence, source index, modified flag, reason when not 0, specifier), module-finished
// requests, resets and the final request.
class KivdChangeAttributeInitiatorSessionAdapter : public ::_kiv::driver::_session::KivdInitiatorSessionAdapter {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::chattr::session::KivdChangeAttributeInitiatorSessionAdapter";

    using KivdInitiatorSessionAdapter::KivdInitiatorSessionAdapter;
    ~KivdChangeAttributeInitiatorSessionAdapter() override = default;

    // False while the notification queue is full.
    virtual bool requestFileToNotify(::_kiv::driver::chattr::initiator::KivdiChangeAttributeFile& file,
                                     uint16_t reason) = 0;
    // While the notification queue is full, waits that long (0: 16000 microseconds).
    virtual void waitForRequestFileToNotify(long long microseconds) = 0;
    // No further notifications; with wait, until the queue is empty or the transport has gone.
    virtual void shutdownFileRequests(bool wait) = 0;
    virtual void setMaximumNumberOfFileRequests(uint32_t maximum) = 0;
    virtual void requestHeaderBlockSizeSetup(uint64_t initial, uint64_t maximum) = 0;
};

}  // namespace _kiv::driver::chattr::session
