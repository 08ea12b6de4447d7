#include "operations/listraw/point/kivn_end_point_list_raw.h"

#include "operations/listraw/kivd_listraw_loader.h"

namespace _kiv::node {

using Traits = KivnListRawPointTraits;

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
    ::_kiv::driver::listraw::KivdListRawLoader::load(manager, properties, converter, initiator, responder);
}

void Traits::bindInitiator(Initiator& initiator, OperationHandler& operationHandler) {
    initiator.setEventListener(operationHandler.getInitiatorEventListener());
}

void Traits::bindResponder(Responder& responder, OperationHandler& operationHandler) {
    responder.setEventListener(operationHandler.getResponderEventListener());
    responder.setOutputListener(operationHandler.getResponderOutputListener());
}

void Traits::queryInitiator(const Initiator& initiator, Statistics& statistics) {
    initiator.queryStatistis(statistics.getInitiatorStatistics());
}

void Traits::queryResponder(const Responder& responder, Statistics& statistics) {
    responder.queryStatistics(statistics.getResponderStatistics());
}

KivnEndPointListRaw* KivnEndPointListRaw::build(KivnInitiatorListRawProperties& properties,
                                                KivnListRawListeners* listeners, KivnListRawHandlers* handlers) {
    return buildPoint<KivnEndPointListRaw>(properties, listeners, handlers);
}

KivnEndPointListRaw* KivnEndPointListRaw::buildInSession(::_kiv::proto::KivpSession* session,
                                                         SessionIntercepter* intercepter,
                                                         OperationHandler* operationHandler,
                                                         const KivnResponderProperties& properties, bool inSession) {
    return buildPointInSession<KivnEndPointListRaw>(session, intercepter, operationHandler, properties, inSession);
}

KivnEndPointListRaw* KivnEndPointListRaw::buildInSession(::_kiv::proto::KivpSession* session,
                                                         SessionIntercepter* intercepter,
                                                         OperationHandler* operationHandler,
                                                         KivnInitiatorListRawProperties& properties) {
    return buildPointInSession<KivnEndPointListRaw>(session, intercepter, operationHandler, properties);
}

void KivnEndPointListRaw::_setInitiatorEventListener(
    ::_kiv::driver::listraw::initiator::KivdiListRawEventListener* listener) {
    if (_getLoadedInitiator() != nullptr) {
        _getLoadedInitiator()->setEventListener(listener);
    }
}

void KivnEndPointListRaw::_setResponderEventListener(
    ::_kiv::driver::listraw::responder::KivdrListRawEventListener* listener) {
    if (_getLoadedResponder() != nullptr) {
        _getLoadedResponder()->setEventListener(listener);
    }
}

void KivnEndPointListRaw::_setResponderOutputListener(
    ::_kiv::driver::listraw::responder::KivdrListRawOutputListener* listener) {
    if (_getLoadedResponder() != nullptr) {
        _getLoadedResponder()->setOutputListener(listener);
    }
}

}  // namespace _kiv::node
