#include "operations/pwd/point/kivn_end_point_print_working_directory.h"

#include "operations/pwd/kivd_pwd_loader.h"

namespace _kiv::node {

using Traits = KivnPrintWorkingDirectoryPointTraits;
using Point = KivnEndPointPrintWorkingDirectory;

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
    ::_kiv::driver::pwd::KivdPrintWorkingDirectoryLoader::load(manager, properties, converter, initiator, responder);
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

Point* Point::build(KivnInitiatorPrintWorkingDirectoryProperties& properties,
                    KivnPrintWorkingDirectoryListeners* listeners, KivnPrintWorkingDirectoryHandlers* handlers) {
    return buildPoint<Point>(properties, listeners, handlers);
}

Point* Point::buildInSession(::_kiv::proto::KivpSession* session, SessionIntercepter* intercepter,
                             OperationHandler* operationHandler, const KivnResponderProperties& properties,
                             bool inSession) {
    return buildPointInSession<Point>(session, intercepter, operationHandler, properties, inSession);
}

Point* Point::buildInSession(::_kiv::proto::KivpSession* session, SessionIntercepter* intercepter,
                             OperationHandler* operationHandler,
                             KivnInitiatorPrintWorkingDirectoryProperties& properties) {
    return buildPointInSession<Point>(session, intercepter, operationHandler, properties);
}

void Point::_setInitiatorEventListener(
    ::_kiv::driver::pwd::initiator::KivdiPrintWorkingDirectoryEventListener* listener) {
    if (_getLoadedInitiator() != nullptr) {
        _getLoadedInitiator()->setEventListener(listener);
    }
}

void Point::_setResponderEventListener(
    ::_kiv::driver::pwd::responder::KivdrPrintWorkingDirectoryEventListener* listener) {
    if (_getLoadedResponder() != nullptr) {
        _getLoadedResponder()->setEventListener(listener);
    }
}

void Point::_setResponderOutputListener(
    ::_kiv::driver::pwd::responder::KivdrPrintWorkingDirectoryOutputListener* listener) {
    if (_getLoadedResponder() != nullptr) {
        _getLoadedResponder()->setOutputListener(listener);
    }
}

}  // namespace _kiv::node
