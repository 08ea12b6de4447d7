#pragma once

#include <cstdint>
#include <string>

#include "driver/_session/kivd_session_adapter.h"

namespace _kiv::driver::rename {
class KivdRenameFile;
}  // namespace _kiv::driver::rename

namespace _kiv::driver::rename::session {

// The client side's bridge to the session: it turns the server's messages into the notices of
// KivdRenameResponder on the session's receiver thread and queues the client's file responses,
// source requests, module-finished requests, resets and events. Once closed every offer only
// logs and answers true.
class KivdRenameResponderSessionAdapter : public ::_kiv::driver::_session::KivdResponderSessionAdapter {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::rename::session::KivdRenameResponderSessionAdapter";

    using KivdResponderSessionAdapter::KivdResponderSessionAdapter;
    ~KivdRenameResponderSessionAdapter() override = default;

    // Reason 0 acknowledges, any other is an error with that reason. False while the response
    // queue is full.
    virtual bool respondFileToConfirm(uint32_t sequence, uint16_t reason) = 0;
    virtual bool respondFileToNotify(uint32_t sequence, uint16_t reason) = 0;
    // While the response queue is full, waits that long (0: 16000 microseconds).
    virtual void waitForRespondFile(long long microseconds) = 0;
    virtual void flushFileResponses() = 0;
    virtual void setMaximumNumberOfFileResponses(uint32_t maximum) = 0;
    virtual void requestHeaderBlockSizeSetup(uint64_t initial, uint64_t maximum) = 0;
    virtual void requestHeaderBlockSizeUsing(uint64_t size) = 0;
    virtual bool hasRequestMessage() const = 0;
    virtual bool requestSource(const std::string& text) = 0;
    virtual void requestSourceFinished() = 0;
};

// The serving side's bridge to the session: it turns the client's messages into the entry
// points of KivdRenameInitiator and queues the confirm and notify request entries (copied when
// taken), module-finished requests, resets and the FIN request. Once closed every offer only
// logs and answers true. A confirm entry carries 0x01 when permission is required, 0x10 for a
// directory else 0x20, 0x40 when the destination is a directory and the extension flag 0x01
// when the target exists; a notify entry 0x02 when renamed and 0x10 or 0x20 as above.
class KivdRenameInitiatorSessionAdapter : public ::_kiv::driver::_session::KivdInitiatorSessionAdapter {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::rename::session::KivdRenameInitiatorSessionAdapter";

    using KivdInitiatorSessionAdapter::KivdInitiatorSessionAdapter;
    ~KivdRenameInitiatorSessionAdapter() override = default;

    // False while the file-request queue is full.
    virtual bool requestFileToConfirm(::_kiv::driver::rename::KivdRenameFile& file, uint16_t reason) = 0;
    virtual bool requestFileToNotify(::_kiv::driver::rename::KivdRenameFile& file, uint16_t reason) = 0;
    // While the file-request queue is full, wait that long (0: 16000 microseconds).
    virtual void waitForRequestFileToConfirm(long long microseconds) = 0;
    virtual void waitForRequestFileToNotify(long long microseconds) = 0;
    virtual void flushFileRequestsToConfirm() = 0;
    virtual void flushFileRequestsToNotify() = 0;
    // No further entries; with wait, until both file-request queues are sent or the transport
    // has gone.
    virtual void shutdownFileRequests(bool wait) = 0;
    virtual void setMaximumNumberOfFileRequests(uint32_t maximum) = 0;
    virtual void requestHeaderBlockSizeSetup(uint64_t initial, uint64_t maximum) = 0;
    virtual void requestHeaderBlockSizeUsing(uint64_t size) = 0;
};

}  // namespace _kiv::driver::rename::session
