#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "driver/kivd_operation_client_files.h"
#include "driver/kivd_operation_responder_files_manager.h"
#include "operations/rename/interaction/kivdr_rename_confirmation.h"
#include "operations/rename/kivd_rename_manager.h"
#include "operations/rename/responder/kivdr_rename_types.h"

namespace _kiv::driver::rename::session {
class KivdRenameResponderSessionAdapter;
class KivdRenameSessionManager;
}  // namespace _kiv::driver::rename::session

namespace _kiv::driver::rename::responder {

class KivdrRenameManager;

// The classes the shared client-half manager works with.
struct KivdrRenameManagerTypes {
    using Base = ::_kiv::driver::rename::KivdRenameManager;
    using File = KivdrRenameFile;
    using Files = ::_kiv::driver::KivdOperationClientFiles<KivdrRenameFile, KivdrRenameFileEvent, KivdrRenameEventListener,
                                                           KivdrRenameOutputListener, &KivdrRenameFile::isRenamed>;
    using Event = KivdrRenameEvent;
    using EventListener = KivdrRenameEventListener;
    using EventListenerImpl = KivdrRenameEventListenerImpl;
    using OutputListener = KivdrRenameOutputListener;
    using OutputListenerImpl = KivdrRenameOutputListenerImpl;
    using Properties = KivdrRenameProperties;
    using ConfirmationEvent = ::_kiv::driver::rename::interaction::KivdrRenameConfirmationEvent;
    using ConfirmationEventHandler = ::_kiv::driver::rename::interaction::KivdrRenameConfirmationEventHandler;
    using ConfirmationEventDefaultHandler = ::_kiv::driver::rename::interaction::KivdrRenameConfirmationEventDefaultHandler;
    using ConfirmationEventResponse = ::_kiv::driver::rename::interaction::KivdrRenameConfirmationEventResponse;
    using Adapter = session::KivdRenameResponderSessionAdapter;
    using SessionManager = session::KivdRenameSessionManager;
    static constexpr const char* NO_CONFIRMATION_LINE =
        "The response of confirmation about renaming a file (%s) was not found.";
};

}  // namespace _kiv::driver::rename::responder

// Instantiated once, in the source, where the session classes are complete.
extern template class ::_kiv::driver::KivdOperationResponderFilesManager<
    ::_kiv::driver::rename::responder::KivdrRenameManager, ::_kiv::driver::rename::responder::KivdrRenameManagerTypes>;

namespace _kiv::driver::rename::responder {

// The coordinator of the rename client: the file map, the entry transitions with their records
// and counts, the end of the operation and the overwrite question.
class KivdrRenameManager
    : public ::_kiv::driver::KivdOperationResponderFilesManager<KivdrRenameManager, KivdrRenameManagerTypes> {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::rename::responder::KivdrRenameManager";

    KivdrRenameManager();
    ~KivdrRenameManager() override;

    virtual bool isNoOverwrite() const { return properties_.isNoOverwrite(); }

    void setRenameConfirmationEventHandler(
        ::_kiv::driver::rename::interaction::KivdrRenameConfirmationEventHandler* handler) {
        _setConfirmationEventHandler(handler);
    }

private:
    friend KivdOperationResponderFilesManager;
    static void _fillConfirmation(::_kiv::driver::rename::interaction::KivdrRenameConfirmationEvent& event,
                                  bool renameAsDirectory, bool destinationAsDirectory, bool renameToExists) {
        event.setRenameAsDirectory(renameAsDirectory);
        event.setDestinationAsDirectory(destinationAsDirectory);
        event.setRenameToExists(renameToExists);
    }
};

}  // namespace _kiv::driver::rename::responder
