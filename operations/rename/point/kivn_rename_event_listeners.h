#pragma once

#include <cstdint>

#include "node/kivn_failed_file_detail.h"
#include "node/kivn_single_operation_event_listener.h"
#include "operations/rename/initiator/kivdi_rename_events.h"
#include "operations/rename/responder/kivdr_rename_types.h"

namespace _kiv::node {

// In front of the caller's listener of the serving side's rename module.
class KivnRenameInitiatorEventListener
    : public KivnSingleOperationEventListener<::_kiv::driver::rename::initiator::KivdiRenameEventListener,
                                              ::_kiv::driver::rename::initiator::KivdiRenameEventListenerImpl> {
public:
    static constexpr const char* CLAZZ = "_kiv::node::KivnRenameInitiatorEventListener";
    using Listener = ::_kiv::driver::rename::initiator::KivdiRenameEventListener;
    using FileEvent = ::_kiv::driver::rename::initiator::KivdiRenameFileEvent;
    using RunEvent = ::_kiv::driver::rename::KivdRenameEvent;

    // LuzoStdException when it cannot be allocated.
    static KivnRenameInitiatorEventListener* createInstance(Listener* userListener, bool useUserOnly) {
        return _create<KivnRenameInitiatorEventListener>(userListener, useUserOnly);
    }
    using KivnSingleOperationEventListener::KivnSingleOperationEventListener;

    void onBegin(RunEvent& event) override { _forward(&Listener::onBegin, event); }
    void onCompleted(RunEvent& event) override { _forward(&Listener::onCompleted, event); }
    void onFailed(RunEvent& event) override { _forward(&Listener::onFailed, event); }
    void fileOnWaiting(FileEvent& event) override { _forward(&Listener::fileOnWaiting, event); }
    void fileOnConfirming(FileEvent& event) override { _forward(&Listener::fileOnConfirming, event); }
    void fileOnAccepted(FileEvent& event) override { _forward(&Listener::fileOnAccepted, event); }
    void fileOnRenaming(FileEvent& event) override { _forward(&Listener::fileOnRenaming, event); }
    void fileOnRenamed(FileEvent& event) override { _forward(&Listener::fileOnRenamed, event); }
    void fileOnNotifying(FileEvent& event) override { _forward(&Listener::fileOnNotifying, event); }
    void fileOnCompleted(FileEvent& event) override { _forwardResult(&Listener::fileOnCompleted, event); }
    void fileOnRejected(FileEvent& event) override { _forwardResult(&Listener::fileOnRejected, event); }
    void fileOnError(FileEvent& event) override { _forwardResult(&Listener::fileOnError, event); }
};

// The client module's twin.
class KivnRenameResponderEventListener
    : public KivnSingleOperationEventListener<::_kiv::driver::rename::responder::KivdrRenameEventListener,
                                              ::_kiv::driver::rename::responder::KivdrRenameEventListenerImpl> {
public:
    static constexpr const char* CLAZZ = "_kiv::node::KivnRenameResponderEventListener";
    using Listener = ::_kiv::driver::rename::responder::KivdrRenameEventListener;
    using FileEvent = ::_kiv::driver::rename::responder::KivdrRenameFileEvent;
    using RunEvent = ::_kiv::driver::rename::KivdRenameEvent;

    // LuzoStdException when it cannot be allocated.
    static KivnRenameResponderEventListener* createInstance(Listener* userListener, bool useUserOnly) {
        return _create<KivnRenameResponderEventListener>(userListener, useUserOnly);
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
        kivnShowFailedFile(event.getReason(), reason::RENAME_ERROR, "cannot rename file", event.getPath());
        _forwardResult(&Listener::fileOnCompleted, event);
    }
    void fileOnRejected(FileEvent& event) override {
        kivnShowFailedFile(event.getReason(), reason::RENAME_ERROR, "cannot rename file", event.getPath());
        _forwardResult(&Listener::fileOnRejected, event);
    }
    void fileOnError(FileEvent& event) override {
        kivnShowFailedFile(event.getReason(), reason::RENAME_ERROR, "cannot rename file", event.getPath());
        _forwardResult(&Listener::fileOnError, event);
    }
};

}  // namespace _kiv::node
