#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "driver/kivd_operation_client_files.h"
#include "driver/kivd_operation_file.h"
#include "driver/kivd_operation_responder_files_manager.h"
#include "operations/link/interaction/kivdr_link_confirmation.h"
#include "operations/link/kivd_link_manager.h"
#include "operations/link/responder/kivdr_link_types.h"

namespace _kiv::driver::link::session {
class KivdLinkResponderSessionAdapter;
class KivdLinkSessionManager;
}  // namespace _kiv::driver::link::session

namespace _kiv::driver::link::responder {

class KivdrLinkManager;

// The classes the shared client-half manager works with.
struct KivdrLinkManagerTypes {
    using Base = ::_kiv::driver::link::KivdLinkManager;
    using File = KivdrLinkFile;
    using Files = ::_kiv::driver::KivdOperationClientFiles<KivdrLinkFile, KivdrLinkFileEvent, KivdrLinkEventListener,
                                                           KivdrLinkOutputListener, &KivdrLinkFile::isCreated>;
    using Event = KivdrLinkEvent;
    using EventListener = KivdrLinkEventListener;
    using EventListenerImpl = KivdrLinkEventListenerImpl;
    using OutputListener = KivdrLinkOutputListener;
    using OutputListenerImpl = KivdrLinkOutputListenerImpl;
    using Properties = KivdrLinkProperties;
    using ConfirmationEvent = ::_kiv::driver::link::interaction::KivdrLinkConfirmationEvent;
    using ConfirmationEventHandler = ::_kiv::driver::link::interaction::KivdrLinkConfirmationEventHandler;
    using ConfirmationEventDefaultHandler = ::_kiv::driver::link::interaction::KivdrLinkConfirmationEventDefaultHandler;
    using ConfirmationEventResponse = ::_kiv::driver::link::interaction::KivdrLinkConfirmationEventResponse;
    using Adapter = session::KivdLinkResponderSessionAdapter;
    using SessionManager = session::KivdLinkSessionManager;
    static constexpr const char* NO_CONFIRMATION_LINE =
        "The response of confirmation about linking a file (%s) was not found.";
};

}  // namespace _kiv::driver::link::responder

// Instantiated once, in the source, where the session classes are complete.
extern template class ::_kiv::driver::KivdOperationResponderFilesManager<
    ::_kiv::driver::link::responder::KivdrLinkManager, ::_kiv::driver::link::responder::KivdrLinkManagerTypes>;

namespace _kiv::driver::link::responder {

// The coordinator of the client half: the file table, the entry transitions with their records
// and counts, the end of the operation and the confirmation question.
class KivdrLinkManager
    : public ::_kiv::driver::KivdOperationResponderFilesManager<KivdrLinkManager, KivdrLinkManagerTypes> {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::link::responder::KivdrLinkManager";

    KivdrLinkManager();
    ~KivdrLinkManager() override;

    virtual bool isNoDereference() const { return properties_.isNoDereference(); }

    void setSessionResponder(session::KivdLinkResponderSessionAdapter* adapter);
    void setConfirmationEventHandler(::_kiv::driver::link::interaction::KivdrLinkConfirmationEventHandler* handler) {
        _setConfirmationEventHandler(handler);
    }

    void notifyFileWaiting(KivdrLinkFile* entry) { files_.notifyWaiting(entry); }

    session::KivdLinkResponderSessionAdapter* _checkAdapter() const;

private:
    friend KivdOperationResponderFilesManager;
    static void _fillConfirmation(::_kiv::driver::link::interaction::KivdrLinkConfirmationEvent& event,
                                  bool linkAsDirectory, bool destinationAsDirectory, bool linkToExists) {
        event.setLinkAsDirectory(linkAsDirectory);
        event.setDestinationAsDirectory(destinationAsDirectory);
        event.setLinkToExists(linkToExists);
    }

    session::KivdLinkResponderSessionAdapter* adapter_ = nullptr;
};

}  // namespace _kiv::driver::link::responder
