#include "node/link/kivn_end_point_link.h"

#include "driver/link/kivd_link_loader.h"
#include "node/kivn_link_event_listeners.h"

namespace _kiv::node {

using Traits = KivnLinkPointTraits;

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
    ::_kiv::driver::link::KivdLinkLoader::load(manager, properties, converter, initiator, responder);
}

void Traits::bindInitiator(Initiator& initiator, OperationHandler& operationHandler) {
    initiator.setEventListener(operationHandler.getInitiatorEventListener());
}

void Traits::bindResponder(Responder& responder, OperationHandler& operationHandler) {
    responder.setEventListener(operationHandler.getResponderEventListener());
    responder.setOutputListener(operationHandler.getResponderOutputListener());
    responder.setConfirmationEventHandler(operationHandler.getResponderConfirmationEventHandler());
}

uint16_t Traits::initiatorFileReason(const OperationHandler* operationHandler) {
    if (operationHandler == nullptr) {
        return 0;
    }
    auto* wrapper = dynamic_cast<KivnLinkInitiatorEventListener*>(operationHandler->getInitiatorEventListener());
    return wrapper != nullptr ? wrapper->getReasonFile() : 0;
}

uint16_t Traits::responderFileReason(const OperationHandler* operationHandler) {
    if (operationHandler == nullptr) {
        return 0;
    }
    auto* wrapper = dynamic_cast<KivnLinkResponderEventListener*>(operationHandler->getResponderEventListener());
    return wrapper != nullptr ? wrapper->getReasonFile() : 0;
}

void Traits::queryInitiator(const Initiator& initiator, Statistics& statistics) {
    initiator.queryStatistis(statistics.getInitiatorStatistics());
}

void Traits::queryResponder(const Responder& responder, Statistics& statistics) {
    responder.queryStatistics(statistics.getResponderStatistics());
}

uint64_t Traits::initiatorFiles(const Initiator& initiator) {
    ::_kiv::driver::link::KivdLinkInitiatorStatistics statistics;
    initiator.queryStatistis(statistics);
    return statistics.getNumberOfFilesCompleted();
}

uint64_t Traits::responderFiles(const Responder& responder) {
    ::_kiv::driver::link::KivdLinkResponderStatistics statistics;
    responder.queryStatistics(statistics);
    return statistics.getNumberOfFilesCompleted();
}

KivnEndPointLink* KivnEndPointLink::build(KivnInitiatorLinkProperties& properties, KivnLinkListeners* listeners,
                                          KivnLinkHandlers* handlers) {
    return buildPoint<KivnEndPointLink>(properties, listeners, handlers);
}

KivnEndPointLink* KivnEndPointLink::buildInSession(::_kiv::proto::KivpSession* session,
                                                   SessionIntercepter* intercepter,
                                                   OperationHandler* operationHandler,
                                                   const KivnResponderProperties& properties, bool inSession) {
    return buildPointInSession<KivnEndPointLink>(session, intercepter, operationHandler, properties, inSession);
}

KivnEndPointLink* KivnEndPointLink::buildInSession(::_kiv::proto::KivpSession* session,
                                                   SessionIntercepter* intercepter,
                                                   OperationHandler* operationHandler,
                                                   KivnInitiatorLinkProperties& properties) {
    return buildPointInSession<KivnEndPointLink>(session, intercepter, operationHandler, properties);
}

void KivnEndPointLink::_setInitiatorEventListener(::_kiv::driver::link::initiator::KivdiLinkEventListener* listener) {
    if (_getLoadedInitiator() != nullptr) {
        _getLoadedInitiator()->setEventListener(listener);
    }
}

void KivnEndPointLink::_setResponderEventListener(::_kiv::driver::link::responder::KivdrLinkEventListener* listener) {
    if (_getLoadedResponder() != nullptr) {
        _getLoadedResponder()->setEventListener(listener);
    }
}

void KivnEndPointLink::_setResponderOutputListener(
    ::_kiv::driver::link::responder::KivdrLinkOutputListener* listener) {
    if (_getLoadedResponder() != nullptr) {
        _getLoadedResponder()->setOutputListener(listener);
    }
}

void KivnEndPointLink::_setResponderConfirmationEventHandler(
    ::_kiv::driver::link::interaction::KivdrLinkConfirmationEventHandler* handler) {
    if (_getLoadedResponder() != nullptr) {
        _getLoadedResponder()->setConfirmationEventHandler(handler);
    }
}

}  // namespace _kiv::node
