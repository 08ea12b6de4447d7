#pragma once

#include <cstdint>
#include <string>

#include "driver/_session/kivd_single_operation_initiator_session_adapter.h"
#include "driver/_session/kivd_single_operation_responder_session_adapter.h"
#include "operations/rename/kivd_rename_file.h"
#include "operations/rename/kivd_rename_initiator.h"
#include "operations/rename/kivd_rename_responder.h"
#include "operations/rename/session/kivd_rename_message_queues.h"

namespace _kiv::driver::rename::session {

// The client side's bridge to the session: it turns the server's messages into the notices of
// KivdRenameResponder on the session's receiver thread and queues the client's file responses
// (one response per message), source requests, module-finished requests, resets and events. An
// inbound request waits for the module to bind. Once closed every offer only logs and answers
// true.
class KivdRenameResponderSessionAdapter
    : public ::_kiv::driver::_session::KivdSingleOperationResponderSessionAdapter<
          ::_kiv::driver::rename::KivdRenameResponder, mq::KivdRenameRequestMessageQueue> {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::rename::session::KivdRenameResponderSessionAdapter";

    // LuzoStdException when it cannot be allocated.
    static KivdRenameResponderSessionAdapter* createInstance(bool loopback, bool noMoreMessagesSupported);

    KivdRenameResponderSessionAdapter(bool loopback, bool noMoreMessagesSupported)
        : KivdSingleOperationResponderSessionAdapter(loopback, noMoreMessagesSupported) {}
    ~KivdRenameResponderSessionAdapter() override = default;

protected:
    const char* _className() const override { return CLAZZ; }
    bool _bundlesByHeaderBlockSize() const override { return false; }
    ::_kiv::driver::rename::KivdRenameResponder* _requestHandler() override { return _awaitHandler(); }
    void _deliverSingleFileRequest(::_kiv::driver::rename::KivdRenameResponder& handler,
                                   ::_kiv::proto::msg::KivpSingleFileRequestMessage& request) override;
    void _deliverMultipleFileRequestEntry(::_kiv::driver::rename::KivdRenameResponder& handler,
                                          ::_kiv::proto::msg::KivpMultipleFileRequestMessage& request) override;
};

// The serving side's bridge to the session: it turns the client's messages into the entry
// points of KivdRenameInitiator and queues the confirm and notify request entries, module-finished
// requests and resets under one mutex and condition; a reset marks all three queues. Once closed
// every offer only logs and answers true. A confirm entry carries 0x01 when permission is
// required, 0x10 for a directory else 0x20, 0x40 when the destination is a directory and the
// extension flag 0x01 when the target exists; a notify entry 0x02 when renamed and 0x10 or 0x20.
class KivdRenameInitiatorSessionAdapter
    : public ::_kiv::driver::_session::KivdSingleOperationInitiatorSessionAdapter<
          ::_kiv::driver::rename::KivdRenameInitiator, ::_kiv::driver::rename::KivdRenameFile,
          mq::KivdRenameConfirmMessageQueue, mq::KivdRenameNotifyMessageQueue> {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::rename::session::KivdRenameInitiatorSessionAdapter";

    static KivdRenameInitiatorSessionAdapter* createInstance(bool loopback, bool noMoreMessagesSupported);

    KivdRenameInitiatorSessionAdapter(bool loopback, bool noMoreMessagesSupported)
        : KivdSingleOperationInitiatorSessionAdapter(loopback, noMoreMessagesSupported) {}
    ~KivdRenameInitiatorSessionAdapter() override = default;

protected:
    const char* _className() const override { return CLAZZ; }
    void _bindQueues(::_kiv::driver::rename::KivdRenameInitiator* handler) override {
        _confirms().setRenameInitiator(handler);
    }
    bool _marksRequestsOnSignal() const override { return true; }
};

}  // namespace _kiv::driver::rename::session
