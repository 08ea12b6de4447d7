#pragma once

#include <cstdint>
#include <string>

#include "driver/_session/kivd_session_adapter.h"

namespace _kiv::driver::listraw {
class KivdListRawText;
}  // namespace _kiv::driver::listraw

namespace _kiv::driver::listraw::session {

// The client side's bridge to the session: it hands the server's text blocks, exit code and
// FIN to KivdListRawResponder on the receiver thread and queues the trailing path requests.
// Once closed every offer only logs and answers true.
class KivdListRawResponderSessionAdapter : public ::_kiv::driver::_session::KivdResponderSessionAdapter {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::listraw::session::KivdListRawResponderSessionAdapter";

    using KivdResponderSessionAdapter::KivdResponderSessionAdapter;
    ~KivdListRawResponderSessionAdapter() override = default;

    // Whether a path request is pending (not yet taken by the sender).
    virtual bool hasRequestMessage() const = 0;
    // False when the path does not fit into the pending path request.
    virtual bool requestPath(const std::string& path) = 0;
    // The last path request (destination list flag 0x80).
    virtual void requestPathFinished() = 0;
};

// The serving side's bridge to the session: it hands the client's trailing paths and requests
// to KivdListRawInitiator and queues the text blocks (bundled) and the exit code, which leaves
// only after every bundle closed before it.
class KivdListRawInitiatorSessionAdapter : public ::_kiv::driver::_session::KivdInitiatorSessionAdapter {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::listraw::session::KivdListRawInitiatorSessionAdapter";

    using KivdInitiatorSessionAdapter::KivdInitiatorSessionAdapter;
    ~KivdListRawInitiatorSessionAdapter() override = default;

    virtual void setMaximumNumberOfTextBlocks(uint32_t maximum) = 0;
    virtual bool requestContentBlockSizeSetup(uint32_t initial, uint32_t maximum) = 0;
    // False while the text-block queue is full; the text stays the caller's.
    virtual bool requestText(::_kiv::driver::listraw::KivdListRawText* text) = 0;
    // While the text-block queue is full, waits that long (0: 16000 microseconds).
    virtual void waitForRequestText(uint32_t microseconds) = 0;
    // False while an exit code is pending or a closed bundle is still listed.
    virtual bool requestExitCode(uint16_t exitCode) = 0;
    virtual void waitForRequestExitCode(uint32_t microseconds) = 0;
    virtual void flushTextBlockRequests() = 0;
    // Closes the open bundle; with wait, until the sender took every closed one or the
    // transport has gone.
    virtual void shutdownTextBlocks(bool wait) = 0;
};

}  // namespace _kiv::driver::listraw::session
