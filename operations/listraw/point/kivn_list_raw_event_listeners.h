#pragma once

#include "node/kivn_single_operation_event_listener.h"
#include "operations/listraw/initiator/kivdi_listraw_manager.h"
#include "operations/listraw/responder/kivdr_listraw_manager.h"

namespace _kiv::node {

// In front of the caller's listener of the serving side's raw-listing module. The operation has
// no file events: no file reason is ever kept.
class KivnListRawInitiatorEventListener
    : public KivnSingleOperationEventListener<::_kiv::driver::listraw::initiator::KivdiListRawEventListener,
                                              ::_kiv::driver::listraw::initiator::KivdiListRawEventListenerImpl> {
public:
    static constexpr const char* CLAZZ = "_kiv::node::KivnListRawInitiatorEventListener";
    using Listener = ::_kiv::driver::listraw::initiator::KivdiListRawEventListener;
    using RunEvent = ::_kiv::driver::listraw::KivdListRawEvent;

    // LuzoStdException when it cannot be allocated.
    static KivnListRawInitiatorEventListener* createInstance(Listener* userListener, bool useUserOnly) {
        return _create<KivnListRawInitiatorEventListener>(userListener, useUserOnly);
    }
    using KivnSingleOperationEventListener::KivnSingleOperationEventListener;

    void onBegin(RunEvent& event) override { _forward(&Listener::onBegin, event); }
    void onCompleted(RunEvent& event) override { _forward(&Listener::onCompleted, event); }
    void onFailed(RunEvent& event) override { _forward(&Listener::onFailed, event); }
};

// The client module's twin.
class KivnListRawResponderEventListener
    : public KivnSingleOperationEventListener<::_kiv::driver::listraw::responder::KivdrListRawEventListener,
                                              ::_kiv::driver::listraw::responder::KivdrListRawEventListenerImpl> {
public:
    static constexpr const char* CLAZZ = "_kiv::node::KivnListRawResponderEventListener";
    using Listener = ::_kiv::driver::listraw::responder::KivdrListRawEventListener;
    using RunEvent = ::_kiv::driver::listraw::KivdListRawEvent;

    static KivnListRawResponderEventListener* createInstance(Listener* userListener, bool useUserOnly) {
        return _create<KivnListRawResponderEventListener>(userListener, useUserOnly);
    }
    using KivnSingleOperationEventListener::KivnSingleOperationEventListener;

    void onBegin(RunEvent& event) override { _forward(&Listener::onBegin, event); }
    void onCompleted(RunEvent& event) override { _forward(&Listener::onCompleted, event); }
    void onFailed(RunEvent& event) override { _forward(&Listener::onFailed, event); }
};

}  // namespace _kiv::node
