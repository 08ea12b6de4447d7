#pragma once

#include <cstdint>
#include <string>

#include "driver/_session/kivd_single_operation_initiator_session_adapter.h"
#include "driver/_session/kivd_single_operation_responder_session_adapter.h"
#include "operations/link/kivd_link_file.h"
#include "operations/link/kivd_link_initiator.h"
#include "operations/link/kivd_link_responder.h"
#include "operations/link/session/kivd_link_message_queues.h"

namespace _kiv::driver::link::session {

// The client side's bridge to the session: it turns the server's messages into the notices of
// KivdLinkResponder on the session's receiver thread and queues the client's file responses,
// source requests, module-finished requests, resets and events. Once closed every offer only
// logs and answers true.
class KivdLinkResponderSessionAdapter
    : public ::_kiv::driver::_session::KivdSingleOperationResponderSessionAdapter<::_kiv::driver::link::KivdLinkResponder,
                                                                                 mq::KivdLinkRequestMessageQueue> {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::link::session::KivdLinkResponderSessionAdapter";

    // LuzoStdException when it cannot be allocated.
    static KivdLinkResponderSessionAdapter* createInstance(bool loopback, bool noMoreMessagesSupported);

    KivdLinkResponderSessionAdapter(bool loopback, bool noMoreMessagesSupported)
        : KivdSingleOperationResponderSessionAdapter(loopback, noMoreMessagesSupported) {}
    ~KivdLinkResponderSessionAdapter() override = default;

protected:
    const char* _className() const override { return CLAZZ; }
    void _deliverSingleFileRequest(::_kiv::driver::link::KivdLinkResponder& handler,
                                   ::_kiv::proto::msg::KivpSingleFileRequestMessage& request) override;
    void _deliverMultipleFileRequestEntry(::_kiv::driver::link::KivdLinkResponder& handler,
                                          ::_kiv::proto::msg::KivpMultipleFileRequestMessage& request) override;
};

// The serving side's bridge to the session: it turns the client's messages into the entry
// points of KivdLinkInitiator and queues the confirm and notify request entries (copied when
// taken), module-finished requests, resets under one mutex and condition. Once closed every
// offer only logs and answers true. The entry's flags: 0x01 interactive permission required (with
// the extension flag 0x01 when the link name exists), 0x02 (notify) the link was created, 0x10
// the target is a directory, 0x20 in a confirm entry the link is made inside the destination
// directory and in a notify entry the target is not a directory.
class KivdLinkInitiatorSessionAdapter
    : public ::_kiv::driver::_session::KivdSingleOperationInitiatorSessionAdapter<
          ::_kiv::driver::link::KivdLinkInitiator, ::_kiv::driver::link::KivdLinkFile, mq::KivdLinkConfirmMessageQueue,
          mq::KivdLinkNotifyMessageQueue> {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::link::session::KivdLinkInitiatorSessionAdapter";

    static KivdLinkInitiatorSessionAdapter* createInstance(bool loopback, bool noMoreMessagesSupported);

    KivdLinkInitiatorSessionAdapter(bool loopback, bool noMoreMessagesSupported)
        : KivdSingleOperationInitiatorSessionAdapter(loopback, noMoreMessagesSupported) {}
    ~KivdLinkInitiatorSessionAdapter() override = default;

protected:
    const char* _className() const override { return CLAZZ; }
    void _bindQueues(::_kiv::driver::link::KivdLinkInitiator* handler) override {
        _confirms().setLinkInitiator(handler);
    }
};

}  // namespace _kiv::driver::link::session
