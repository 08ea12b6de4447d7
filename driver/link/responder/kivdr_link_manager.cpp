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
