/*
 * Carries out the client's side of coordinating renames. Setup passes the session manager, node
 * properties and string converter to the properties object, then configures the base class and the
 * output listener from it. Begin, completion and failure are raised as events on whichever event
 * listener the file map currently holds. The overwrite question takes its own path: an event is
 * filled in, the current confirmation handler answers it, and a missing answer counts as no.
 */
#include "driver/rename/responder/kivdr_rename_manager.h"

#include <memory>
#include <mutex>
#include <new>

#include "driver/kivd_document_root.h"
#include "driver/rename/session/kivd_rename_session_adapters.h"
#include "driver/rename/session/kivd_rename_session_manager.h"
#include "foundation/log/luzo_log.h"
#include "foundation/log/luzo_output_log.h"
#include "foundation/rt/exceptions.h"

namespace _kiv::driver::rename::responder {

namespace lr = ::luzo::_rt;
using ::_kiv::driver::rename::interaction::KivdrRenameConfirmationEvent;
using ::_kiv::driver::rename::interaction::KivdrRenameConfirmationEventHandler;
using ::_kiv::driver::rename::interaction::KivdrRenameConfirmationEventResponse;

// The source index comes last here but second in the constructor. An index passed where a bool
// belongs converts silently, so check the argument order when changing either signature.
KivdrRenameFile* KivdrRenameFile::createInstance(uint32_t sequence, const std::string& specifier,
                                                 bool renameAsDirectory, bool destinationAsDirectory,
                                                 uint32_t sourceIndex) {
    auto* file = new (std::nothrow)
        KivdrRenameFile(sequence, sourceIndex, specifier, renameAsDirectory, destinationAsDirectory);
    if (file == nullptr) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    return file;
}

KivdrRenameFile::~KivdrRenameFile() = default;

// Takes the entry's mutex and then runs the inherited _updateState, so a caller must not already
// hold that mutex: std::mutex is not recursive.
uint8_t KivdrRenameFile::updateState(uint8_t state, uint8_t* previous) {
    std::lock_guard<std::mutex> lock(_getMutex());
    return _updateState(state, previous);
}

uint8_t KivdrRenameFile::updateState(uint8_t state, uint16_t reason, uint8_t* previous) {
    std::lock_guard<std::mutex> lock(_getMutex());
    return _updateState(state, reason, previous);
}

void KivdrRenameProperties::setup(session::KivdRenameSessionManager* sessionManager,
                                  const ::_kiv::node::KivnProperties& nodeProperties,
                                  ::_kiv::driver::KivdStringConverter* converter) {
    _setup(sessionManager, nodeProperties, converter);
}

KivdrRenameManager::KivdrRenameManager()
    : files_(CLAZZ, &defaultEventListener_, &defaultOutputListener_), confirmationHandler_(&defaultConfirmationHandler_) {}

KivdrRenameManager::~KivdrRenameManager() = default;

void KivdrRenameManager::setup(session::KivdRenameSessionManager* sessionManager,
                               const ::_kiv::node::KivnProperties& nodeProperties,
                               ::_kiv::driver::KivdStringConverter* converter) {
    _setStringConverter(converter);
    // Has to come before the next two calls: _setup is given properties_, and the output listener
    // reads its source count and log handler from it.
    properties_.setup(sessionManager, nodeProperties, converter);
    _setup(sessionManager, properties_, ::_kiv::driver::KivdDocumentRoot::DOC_ACC_READ);
    defaultOutputListener_.setup(static_cast<uint32_t>(properties_.getNumberOfSources()),
                                 properties_.getOutputLogHandler());
}

void KivdrRenameManager::setSessionResponder(session::KivdRenameResponderSessionAdapter* adapter) {
    _setResponderAdapter(adapter);
}

void KivdrRenameManager::setRenameConfirmationEventHandler(KivdrRenameConfirmationEventHandler* handler) {
    // Replacing null with the built-in handler keeps this pointer non-null, which is why
    // requestConfirmUI calls through it unchecked. The handler is not owned here and must outlive
    // its use.
    confirmationHandler_ = handler != nullptr ? handler : &defaultConfirmationHandler_;
}

bool KivdrRenameManager::requestConfirmUI(const std::string& sourcePath, bool renameAsDirectory,
                                          bool destinationAsDirectory, bool renameToExists) {
    KivdrRenameConfirmationEvent event;
    event.setDestinationPath(properties_.getDestination());
    event.setSourcePath(sourcePath);
    event.setRenameAsDirectory(renameAsDirectory);
    event.setDestinationAsDirectory(destinationAsDirectory);
    event.setRenameToExists(renameToExists);
    // The response belongs to this function, and unique_ptr deletes it on both return paths.
    std::unique_ptr<::luzo::util::interaction::LuzoInteractiveEventResponse> response(
        confirmationHandler_.load()->createPerform(event));
    if (response == nullptr) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "The response of confirmation about renaming a file (%s) was not found.",
                     sourcePath.c_str());
        return false;
    }
    // The cast is unchecked, so a custom handler has to return a
    // KivdrRenameConfirmationEventResponse or null.
    return static_cast<KivdrRenameConfirmationEventResponse&>(*response).getValue();
}

void KivdrRenameManager::notifyBegin() {
    // The event lives on the stack, so a listener must not keep a reference to it after returning.
    KivdrRenameEvent event;
    files_.eventListener()->onBegin(event);
}

void KivdrRenameManager::_raiseCompleted() {
    KivdrRenameEvent event;
    files_.eventListener()->onCompleted(event);
}

void KivdrRenameManager::_raiseFailed(unsigned short reason) {
    KivdrRenameEvent event;
    event.setValues(reason);
    files_.eventListener()->onFailed(event);
}

}  // namespace _kiv::driver::rename::responder
