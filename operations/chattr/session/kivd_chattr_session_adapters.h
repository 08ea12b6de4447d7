#pragma once

#include <cstdint>
#include <string>

#include "driver/_session/kivd_single_operation_initiator_session_adapter.h"
#include "driver/_session/kivd_single_operation_responder_session_adapter.h"
#include "operations/chattr/initiator/kivdi_chattr_types.h"
#include "operations/chattr/kivd_chattr_initiator.h"
#include "operations/chattr/kivd_chattr_responder.h"
#include "operations/chattr/session/kivd_chattr_message_queues.h"

namespace _kiv::driver::chattr::session {

// The client side's bridge to the session: it turns the serving side's per-file notifications
// into the notices of KivdChangeAttributeResponder on the session's receiver thread and queues
// the client's answers (one per message: the bundle limits stay 0), trailing target requests,
// module-finished requests and resets. Once closed every offer only logs and answers true.
class KivdChangeAttributeResponderSessionAdapter
    : public ::_kiv::driver::_session::KivdSingleOperationResponderSessionAdapter<
          ::_kiv::driver::chattr::KivdChangeAttributeResponder, mq::KivdChangeAttributeRequestMessageQueue> {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::chattr::session::KivdChangeAttributeResponderSessionAdapter";
    static constexpr uint8_t TYPE_CHANGE_ATTRIBUTES_ = 1;
    static constexpr uint8_t FLAGS_MODIFIED_ = 0x01;

    // LuzoStdException when it cannot be allocated.
    static KivdChangeAttributeResponderSessionAdapter* createInstance(bool loopback, bool noMoreMessagesSupported);

    KivdChangeAttributeResponderSessionAdapter(bool loopback, bool noMoreMessagesSupported)
        : KivdSingleOperationResponderSessionAdapter(loopback, noMoreMessagesSupported) {}
    ~KivdChangeAttributeResponderSessionAdapter() override = default;

    // False while the request has no room for the path.
    virtual bool requestTarget(const std::string& path) { return requestSource(path); }
    virtual void requestTargetFinished() { requestSourceFinished(); }
    // The client's header block size bounds nothing here.
    void requestHeaderBlockSizeSetup(uint64_t, uint64_t) override {}
    void requestHeaderBlockSizeUsing(uint64_t) override {}

protected:
    const char* _className() const override { return CLAZZ; }
    // A reset marks the request queue only: it leaves after every answer already given.
    bool _marksFileResponsesOnSignal() const override { return false; }
    void _deliverSingleFileRequest(::_kiv::driver::chattr::KivdChangeAttributeResponder& handler,
                                   ::_kiv::proto::msg::KivpSingleFileRequestMessage& request) override;
    void _deliverMultipleFileRequestEntry(::_kiv::driver::chattr::KivdChangeAttributeResponder& handler,
                                          ::_kiv::proto::msg::KivpMultipleFileRequestMessage& request) override;
};

// The serving side's bridge to the session: it turns the client's answers and trailing targets
// into the entry points of KivdChangeAttributeInitiator and queues the per-file notifications
// (bundled up to the header block size and the files at once), module-finished requests and
// resets under one mutex and condition. It asks nothing before it acts: no confirm requests.
class KivdChangeAttributeInitiatorSessionAdapter
    : public ::_kiv::driver::_session::KivdSingleOperationInitiatorSessionAdapter<
          ::_kiv::driver::chattr::KivdChangeAttributeInitiator, ::_kiv::driver::chattr::initiator::KivdiChangeAttributeFile,
          ::_kiv::driver::_session::q::KivdUnusedFileRequestMessageQueue<
              ::_kiv::driver::chattr::initiator::KivdiChangeAttributeFile>,
          mq::KivdChangeAttributeNotifyMessageQueue> {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::chattr::session::KivdChangeAttributeInitiatorSessionAdapter";

    static KivdChangeAttributeInitiatorSessionAdapter* createInstance(bool loopback, bool noMoreMessagesSupported);

    KivdChangeAttributeInitiatorSessionAdapter(bool loopback, bool noMoreMessagesSupported)
        : KivdSingleOperationInitiatorSessionAdapter(loopback, noMoreMessagesSupported) {}
    ~KivdChangeAttributeInitiatorSessionAdapter() override = default;

protected:
    const char* _className() const override { return CLAZZ; }
    // A reset marks the request queue only: it leaves after every notification already queued.
    bool _marksRequestsOnSignal() const override { return true; }
    bool _marksFileRequestsOnSignal() const override { return false; }
    void _bindQueues(::_kiv::driver::chattr::KivdChangeAttributeInitiator* handler) override {
        _notifies().setInitiator(handler);
    }
};

}  // namespace _kiv::driver::chattr::session
