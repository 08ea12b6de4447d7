#pragma once

#include <cstdint>

#include "node/kivn_failed_file_detail.h"
#include "node/kivn_single_operation_event_listener.h"
#include "operations/link/initiator/kivdi_link_types.h"
#include "operations/link/responder/kivdr_link_types.h"

namespace _kiv::node {

// In front of the caller's listener of the serving side's link module.
class KivnLinkInitiatorEventListener
    : public KivnSingleOperationEventListener<::_kiv::driver::link::initiator::KivdiLinkEventListener,
                                              ::_kiv::driver::link::initiator::KivdiLinkEventListenerImpl> {
public:
    static constexpr const char* CLAZZ = "_kiv::node::KivnLinkInitiatorEventListener";
    using Listener = ::_kiv::driver::link::initiator::KivdiLinkEventListener;
    using FileEvent = ::_kiv::driver::link::initiator::KivdiLinkFileEvent;
    using RunEvent = ::_kiv::driver::link::KivdLinkEvent;

    // LuzoStdException when it cannot be allocated.
    static KivnLinkInitiatorEventListener* createInstance(Listener* userListener, bool useUserOnly) {
        return _create<KivnLinkInitiatorEventListener>(userListener, useUserOnly);
    }
    using KivnSingleOperationEventListener::KivnSingleOperationEventListener;

    void onBegin(RunEvent& event) override { _forward(&Listener::onBegin, event); }
    void onCompleted(RunEvent& event) override { _forward(&Listener::onCompleted, event); }
    void onFailed(RunEvent& event) override { _forward(&Listener::onFailed, event); }
    void fileOnWaiting(FileEvent& event) override { _forward(&Listener::fileOnWaiting, event); }
    void fileOnConfirming(FileEvent& event) override { _forward(&Listener::fileOnConfirming, event); }
    void fileOnAccepted(FileEvent& event) override { _forward(&Listener::fileOnAccepted, event); }
    void fileOnCreating(FileEvent& event) override { _forward(&Listener::fileOnCreating, event); }
    void fileOnCreated(FileEvent& event) override { _forward(&Listener::fileOnCreated, event); }
    void fileOnNotifying(FileEvent& event) override { _forward(&Listener::fileOnNotifying, event); }
    void fileOnCompleted(FileEvent& event) override { _forwardResult(&Listener::fileOnCompleted, event); }
    void fileOnRejected(FileEvent& event) override { _forwardResult(&Listener::fileOnRejected, event); }
    void fileOnError(FileEvent& event) override { _forwardResult(&Listener::fileOnError, event); }
};

// The client module's twin.
class KivnLinkResponderEventListener
    : public KivnSingleOperationEventListener<::_kiv::driver::link::responder::KivdrLinkEventListener,
                                              ::_kiv::driver::link::responder::KivdrLinkEventListenerImpl> {
public:
    static constexpr const char* CLAZZ = "_kiv::node::KivnLinkResponderEventListener";
    using Listener = ::_kiv::driver::link::responder::KivdrLinkEventListener;
    using FileEvent = ::_kiv::driver::link::responder::KivdrLinkFileEvent;
    using RunEvent = ::_kiv::driver::link::KivdLinkEvent;

    // LuzoStdException when it cannot be allocated.
    static KivnLinkResponderEventListener* createInstance(Listener* userListener, bool useUserOnly) {
        return _create<KivnLinkResponderEventListener>(userListener, useUserOnly);
    }
    using KivnSingleOperationEventListener::KivnSingleOperationEventListener;

    void onBegin(RunEvent& event) override { _forward(&Listener::onBegin, event); }
    void onCompleted(RunEvent& event) override { _forward(&Listener::onCompleted, event); }
    void onFailed(RunEvent& event) override { _forward(&Listener::onFailed, event); }
    void fileOnWaiting(FileEvent& event) override { _forward(&Listener::fileOnWaiting, event); }
    void fileOnConfirming(FileEvent& event) override { _forward(&Listener::fileOnConfirming, event); }
    void fileOnAccepted(FileEvent& event) override { _forward(&Listener::fileOnAccepted, event); }
    void fileOnNotifying(FileEvent& event) override { _forward(&Listener::fileOnNotifying, event); }
    void fileOnCompleted(FileEvent& event) override {
        kivnShowFailedFile(event.getReason(), reason::CREATE_LINK_ERROR, "cannot create link", event.getPath());
        _forwardResult(&Listener::fileOnCompleted, event);
    }
    void fileOnRejected(FileEvent& event) override {
        kivnShowFailedFile(event.getReason(), reason::CREATE_LINK_ERROR, "cannot create link", event.getPath());
        _forwardResult(&Listener::fileOnRejected, event);
    }
    void fileOnError(FileEvent& event) override {
        kivnShowFailedFile(event.getReason(), reason::CREATE_LINK_ERROR, "cannot create link", event.getPath());
        _forwardResult(&Listener::fileOnError, event);
    }
};

}  // namespace _kiv::node
