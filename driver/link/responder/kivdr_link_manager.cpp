#include "driver/link/responder/kivdr_link_manager.h"

#include <limits>
#include <memory>

#include "driver/kivd_exception.h"
#include "driver/kivd_runner.h"
#include "driver/link/session/kivd_link_session_adapters.h"
#include "driver/link/session/kivd_link_session_manager.h"
#include "foundation/log/luzo_log.h"
#include "foundation/log/luzo_output_log.h"
#include "foundation/rt/exceptions.h"

namespace _kiv::driver::link::responder {

namespace lr = ::luzo::_rt;
using ::_kiv::driver::link::interaction::KivdrLinkConfirmationEvent;
using ::_kiv::driver::link::interaction::KivdrLinkConfirmationEventHandler;
using ::_kiv::driver::link::interaction::KivdrLinkConfirmationEventResponse;

KivdrLinkFile::~KivdrLinkFile() = default;

uint8_t KivdrLinkFile::updateState(uint8_t state, uint8_t* previous) {
    std::lock_guard<std::mutex> lock(_getMutex());
    return _updateState(state, previous);
}

uint8_t KivdrLinkFile::updateState(uint8_t state, uint16_t reason, uint8_t* previous) {
    std::lock_guard<std::mutex> lock(_getMutex());
    return _updateState(state, reason, previous);
}

void KivdrLinkEventListenerImpl::onBegin(KivdLinkEvent&) { _LUZOLogDebug(CLAZZ, 0, __LINE__, "on_begin ..."); }
void KivdrLinkEventListenerImpl::onCompleted(KivdLinkEvent&) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "on_completed ...");
}
void KivdrLinkEventListenerImpl::onFailed(KivdLinkEvent& event) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "on_failed %04X ...", static_cast<unsigned>(event.getReason()));
}
void KivdrLinkEventListenerImpl::fileOnWaiting(KivdrLinkFileEvent& e) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "file_on_waiting %u, %s ...", e.getSequence(), e.getPath().c_str());
}
void KivdrLinkEventListenerImpl::fileOnConfirming(KivdrLinkFileEvent& e) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "file_on_confirming %u, %s ...", e.getSequence(), e.getPath().c_str());
}
void KivdrLinkEventListenerImpl::fileOnAccepted(KivdrLinkFileEvent& e) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "file_on_accepted %u, %s ...", e.getSequence(), e.getPath().c_str());
}
void KivdrLinkEventListenerImpl::fileOnNotifying(KivdrLinkFileEvent& e) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "file_on_notifying %u, %s ...", e.getSequence(), e.getPath().c_str());
}
void KivdrLinkEventListenerImpl::fileOnCompleted(KivdrLinkFileEvent& e) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "file_on_completed %u, %s, created=%d ...", e.getSequence(),
                  e.getPath().c_str(), e.isCreated() ? 1 : 0);
}
void KivdrLinkEventListenerImpl::fileOnRejected(KivdrLinkFileEvent& e) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "file_on_rejected %u, %s, reason=%04X ...", e.getSequence(),
                  e.getPath().c_str(), static_cast<unsigned>(e.getReason()));
}
void KivdrLinkEventListenerImpl::fileOnError(KivdrLinkFileEvent& e) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "file_on_error %u, %s, reason=%04X ...", e.getSequence(), e.getPath().c_str(),
                  static_cast<unsigned>(e.getReason()));
}

void KivdrLinkOutputListenerImpl::_record(const char* result, uint16_t reason, uint32_t sequence,
                                          const std::string& path) {
    _LUZOOLog(handler_, CLAZZ, 0, __LINE__, "%s %04X FL %08X %s", result, static_cast<unsigned>(reason), sequence,
              path.c_str());
}
void KivdrLinkOutputListenerImpl::onFileCompleted(uint32_t, uint32_t sequence, const char* result, uint16_t reason,
                                                  const std::string& path) {
    _record(result, reason, sequence, path);
}
void KivdrLinkOutputListenerImpl::onFileRejected(uint32_t, uint32_t sequence, const char* result, uint16_t reason,
                                                 const std::string& path) {
    _record(result, reason, sequence, path);
}
void KivdrLinkOutputListenerImpl::onFileError(uint32_t, uint32_t sequence, const char* result, uint16_t reason,
                                              const std::string& path) {
    _record(result, reason, sequence, path);
}
void KivdrLinkOutputListenerImpl::onFileWaiting(uint32_t, uint32_t sequence, const char* result,
                                                const std::string& path) {
    _LUZOOLog(handler_, CLAZZ, 0, __LINE__, "%s ---- FL %08X %s", result, sequence, path.c_str());
}
void KivdrLinkOutputListenerImpl::onFileTransfer(uint32_t, uint32_t sequence, const char* result,
                                                 const std::string& path) {
    _LUZOOLog(handler_, CLAZZ, 0, __LINE__, "%s ---- FL %08X %s", result, sequence, path.c_str());
}
void KivdrLinkOutputListenerImpl::onFileOmitted(uint64_t count) {
    _LUZOOLog(handler_, CLAZZ, 0, __LINE__, "SW ---- FL %llu FILES OMITTED", static_cast<unsigned long long>(count));
}

KivdrLinkManager::KivdrLinkManager()
    : files_(CLAZZ, &defaultEventListener_, &defaultOutputListener_), confirmationHandler_(&defaultConfirmationHandler_) {}

KivdrLinkManager::~KivdrLinkManager() {
    adapter_ = nullptr;
}

void KivdrLinkManager::setup(session::KivdLinkSessionManager* sessionManager,
                             const ::_kiv::node::KivnProperties& nodeProperties,
                             ::_kiv::driver::KivdStringConverter* converter) {
    _setStringConverter(converter);
    properties_.setup(sessionManager, nodeProperties, converter);
    _setup(sessionManager, properties_, ::_kiv::driver::KivdDocumentRoot::DOC_ACC_READ);
    defaultOutputListener_.setup(static_cast<uint32_t>(properties_.getNumberOfSources()),
                                 properties_.getOutputLogHandler());
}

void KivdrLinkManager::setSessionResponder(session::KivdLinkResponderSessionAdapter* adapter) {
    ::_kiv::driver::kivdSetOnce(adapter_, adapter, CLAZZ, __LINE__);
    _setResponderAdapter(adapter);
}
void KivdrLinkManager::setEventListener(KivdrLinkEventListener* listener) {
    files_.setEventListener(listener);
}
void KivdrLinkManager::setOutputListener(KivdrLinkOutputListener* listener) { files_.setOutputListener(listener); }
void KivdrLinkManager::setConfirmationEventHandler(KivdrLinkConfirmationEventHandler* handler) {
    confirmationHandler_ = handler != nullptr ? handler : &defaultConfirmationHandler_;
}

session::KivdLinkResponderSessionAdapter* KivdrLinkManager::_checkAdapter() const {
    if (adapter_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return adapter_;
}

bool KivdrLinkManager::requestConfirmUI(const std::string& path, bool linkAsDirectory, bool destinationAsDirectory,
                                        bool linkToExists) {
    KivdrLinkConfirmationEvent event;
    event.setDestinationPath(properties_.getDestination());
    event.setSourcePath(path);
    event.setLinkAsDirectory(linkAsDirectory);
    event.setDestinationAsDirectory(destinationAsDirectory);
    event.setLinkToExists(linkToExists);
    std::unique_ptr<::luzo::util::interaction::LuzoInteractiveEventResponse> response(
        confirmationHandler_.load()->createPerform(event));
    if (response == nullptr) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "The response of confirmation about linking a file (%s) was not found.",
                     path.c_str());
        return false;
    }
    return static_cast<KivdrLinkConfirmationEventResponse&>(*response).getValue();
}

void KivdrLinkManager::notifyBegin() {
    KivdrLinkEvent event;
    files_.eventListener()->onBegin(event);
}

void KivdrLinkManager::_raiseCompleted() {
    KivdrLinkEvent event;
    files_.eventListener()->onCompleted(event);
}

void KivdrLinkManager::_raiseFailed(unsigned short reason) {
    KivdrLinkEvent event;
    event.setValues(reason);
    files_.eventListener()->onFailed(event);
}

}  // namespace _kiv::driver::link::responder
