#pragma once

#include "operations/pwd/initiator/kivdi_pwd_manager.h"
#include "operations/pwd/session/kivd_pwd_session_adapters.h"
#include "operations/pwd/kivd_pwd_types.h"
#include "operations/pwd/responder/kivdr_pwd_manager.h"
#include "node/kivn_single_operation_event_listener.h"

namespace _kiv::node {

// In front of the caller's listener of the serving side's resolver. The operation has no file
// events: the reasons stay 0.
class KivnPrintWorkingDirectoryInitiatorEventListener
    : public KivnSingleOperationEventListener<
          ::_kiv::driver::pwd::initiator::KivdiPrintWorkingDirectoryEventListener,
          ::_kiv::driver::pwd::initiator::KivdiPrintWorkingDirectoryEventListenerImpl> {
public:
    static constexpr const char* CLAZZ = "_kiv::node::KivnPrintWorkingDirectoryInitiatorEventListener";
    using Listener = ::_kiv::driver::pwd::initiator::KivdiPrintWorkingDirectoryEventListener;
    using RunEvent = ::_kiv::driver::pwd::KivdPrintWorkingDirectoryEvent;

    // LuzoStdException when it cannot be allocated.
    static KivnPrintWorkingDirectoryInitiatorEventListener* createInstance(Listener* userListener, bool useUserOnly) {
        return _create<KivnPrintWorkingDirectoryInitiatorEventListener>(userListener, useUserOnly);
    }
    using KivnSingleOperationEventListener::KivnSingleOperationEventListener;

    void onBegin(RunEvent& event) override { _forward(&Listener::onBegin, event); }
    void onCompleted(RunEvent& event) override { _forward(&Listener::onCompleted, event); }
    void onFailed(RunEvent& event) override { _forward(&Listener::onFailed, event); }
};

// The client module's twin.
class KivnPrintWorkingDirectoryResponderEventListener
    : public KivnSingleOperationEventListener<
          ::_kiv::driver::pwd::responder::KivdrPrintWorkingDirectoryEventListener,
          ::_kiv::driver::pwd::responder::KivdrPrintWorkingDirectoryEventListenerImpl> {
public:
    static constexpr const char* CLAZZ = "_kiv::node::KivnPrintWorkingDirectoryResponderEventListener";
    using Listener = ::_kiv::driver::pwd::responder::KivdrPrintWorkingDirectoryEventListener;
    using RunEvent = ::_kiv::driver::pwd::KivdPrintWorkingDirectoryEvent;

    static KivnPrintWorkingDirectoryResponderEventListener* createInstance(Listener* userListener, bool useUserOnly) {
        return _create<KivnPrintWorkingDirectoryResponderEventListener>(userListener, useUserOnly);
    }
    using KivnSingleOperationEventListener::KivnSingleOperationEventListener;

    void onBegin(RunEvent& event) override { _forward(&Listener::onBegin, event); }
    void onCompleted(RunEvent& event) override { _forward(&Listener::onCompleted, event); }
    void onFailed(RunEvent& event) override { _forward(&Listener::onFailed, event); }
};

}  // namespace _kiv::node
