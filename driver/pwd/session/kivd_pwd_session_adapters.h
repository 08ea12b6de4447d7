#pragma once

#include <cstdint>

#include "driver/_session/kivd_session_adapter.h"

namespace _kiv::driver::pwd {
class KivdPrintWorkingDirectoryText;
}  // namespace _kiv::driver::pwd

namespace _kiv::driver::pwd::session {

// The client side's bridge to the session: it hands the server's text blocks and FIN to
// KivdPrintWorkingDirectoryResponder on the receiver thread. The client sends no requests of
// the operation's own.
class KivdPrintWorkingDirectoryResponderSessionAdapter
    : public ::_kiv::driver::_session::KivdResponderSessionAdapter {
public:
    static constexpr const char* CLAZZ =
        "_kiv::driver::pwd::session::KivdPrintWorkingDirectoryResponderSessionAdapter";

    using KivdResponderSessionAdapter::KivdResponderSessionAdapter;
    ~KivdPrintWorkingDirectoryResponderSessionAdapter() override = default;
};

// The serving side's bridge to the session: it queues the directory text as a text block.
class KivdPrintWorkingDirectoryInitiatorSessionAdapter
    : public ::_kiv::driver::_session::KivdInitiatorSessionAdapter {
public:
    static constexpr const char* CLAZZ =
        "_kiv::driver::pwd::session::KivdPrintWorkingDirectoryInitiatorSessionAdapter";

    using KivdInitiatorSessionAdapter::KivdInitiatorSessionAdapter;
    ~KivdPrintWorkingDirectoryInitiatorSessionAdapter() override = default;

    // False while the text-block queue is full; the text stays the caller's.
    virtual bool requestText(::_kiv::driver::pwd::KivdPrintWorkingDirectoryText* text) = 0;
    // While the text-block queue is full, waits that long (0: 16000 microseconds).
    virtual void waitForRequestText(uint32_t microseconds) = 0;
    virtual void flushTextBlockRequests() = 0;
    // Closes the open bundle; with wait, until the sender took every closed one or the
    // transport has gone.
    virtual void shutdownTextBlocks(bool wait) = 0;
};

}  // namespace _kiv::driver::pwd::session
