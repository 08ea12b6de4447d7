#include "node/rename/kivn_end_point_rename.h"

#include "driver/rename/kivd_rename_loader.h"
#include "node/rename/kivn_rename_event_listeners.h"

namespace _kiv::node {

using Traits = KivnRenamePointTraits;

Traits::OperationHandler* Traits::createOperationHandler(::_kiv::proto::KivpSessionProperties* sessionProperties,
                                                         const Properties& properties, Listeners* listeners,
                                                         Handlers* handlers) {
    return OperationHandler::createInstanceAsSession(sessionProperties, nullptr, nullptr, properties, listeners,
                                                     handlers);
}

Traits::Intercepter* Traits::createIntercepter(::_kiv::proto::KivpSessionProperties* sessionProperties,
                                               OperationHandler* operationHandler, const Properties& properties,
                                               KivnListeners::AuthenticationListener* authentication) {
    return Intercepter::createInstance(sessionProperties, operationHandler, properties, authentication);
}

void Traits::load(SessionManager* manager, const KivnProperties& properties,
                  ::_kiv::driver::KivdStringConverter* converter, Initiator** initiator, Responder** responder) {
    ::_kiv::driver::rename::KivdRenameLoader::load(manager, properties, converter, initiator, responder);
}

void Traits::bindInitiator(Initiator& initiator, OperationHandler& operationHandler) {
    initiator.setEventListener(operationHandler.getInitiatorEventListener());
}

void Traits::bindResponder(Responder& responder, OperationHandler& operationHandler) {
    responder.setEventListener(operationHandler.getResponderEventListener());
    responder.setOutputListener(operationHandler.getResponderOutputListener());
    responder.setRenameConfirmationEventHandler(operationHandler.getResponderConfirmationEventHandler());
}

uint16_t Traits::initiatorFileReason(const OperationHandler* operationHandler) {
    if (operationHandler == nullptr) {
        return 0;
    }
    auto* wrapper = dynamic_cast<KivnRenameInitiatorEventListener*>(operationHandler->getInitiatorEventListener());
    return wrapper != nullptr ? wrapper->getReasonFile() : 0;
}

uint16_t Traits::responderFileReason(const OperationHandler* operationHandler) {
    if (operationHandler == nullptr) {
        return 0;
    }
    auto* wrapper = dynamic_cast<KivnRenameResponderEventListener*>(operationHandler->getResponderEventListener());
    return wrapper != nullptr ? wrapper->getReasonFile() : 0;
}

void Traits::queryInitiator(const Initiator& initiator, Statistics& statistics) {
    initiator.queryStatistis(statistics.getInitiatorStatistics());
}

void Traits::queryResponder(const Responder& responder, Statistics& statistics) {
    responder.queryStatistics(statistics.getResponderStatistics());
}

uint64_t Traits::initiatorFiles(const Initiator& initiator) {
    ::_kiv::driver::rename::KivdRenameInitiatorStatistics statistics;
    initiator.queryStatistis(statistics);
    return statistics.getNumberOfFilesCompleted();
}

uint64_t Traits::responderFiles(const Responder& responder) {
    ::_kiv::driver::rename::KivdRenameResponderStatistics statistics;
    responder.queryStatistics(statistics);
    return statistics.getNumberOfFilesCompleted();
}

KivnEndPointRename* KivnEndPointRename::build(KivnInitiatorRenameProperties& properties, KivnRenameListeners* listeners,
                                          KivnRenameHandlers* handlers) {
    return buildPoint<KivnEndPointRename>(properties, listeners, handlers);
}

KivnEndPointRename* KivnEndPointRename::buildInSession(::_kiv::proto::KivpSession* session,
                                                   SessionIntercepter* intercepter,
                                                   OperationHandler* operationHandler,
                                                   const KivnResponderProperties& properties, bool inSession) {
    return buildPointInSession<KivnEndPointRename>(session, intercepter, operationHandler, properties, inSession);
}

KivnEndPointRename* KivnEndPointRename::buildInSession(::_kiv::proto::KivpSession* session,
                                                   SessionIntercepter* intercepter,
                                                   OperationHandler* operationHandler,
                                                   KivnInitiatorRenameProperties& properties) {
    return buildPointInSession<KivnEndPointRename>(session, intercepter, operationHandler, properties);
}

void KivnEndPointRename::_setInitiatorEventListener(::_kiv::driver::rename::initiator::KivdiRenameEventListener* listener) {
    if (_getLoadedInitiator() != nullptr) {
        _getLoadedInitiator()->setEventListener(listener);
    }
}

void KivnEndPointRename::_setResponderEventListener(::_kiv::driver::rename::responder::KivdrRenameEventListener* listener) {
    if (_getLoadedResponder() != nullptr) {
        _getLoadedResponder()->setEventListener(listener);
    }
}

void KivnEndPointRename::_setResponderOutputListener(
    ::_kiv::driver::rename::responder::KivdrRenameOutputListener* listener) {
    if (_getLoadedResponder() != nullptr) {
        _getLoadedResponder()->setOutputListener(listener);
    }
}

void KivnEndPointRename::_setResponderConfirmationEventHandler(
    ::_kiv::driver::rename::interaction::KivdrRenameConfirmationEventHandler* handler) {
    if (_getLoadedResponder() != nullptr) {
        _getLoadedResponder()->setRenameConfirmationEventHandler(handler);
    }
}

}  // namespace _kiv::node
