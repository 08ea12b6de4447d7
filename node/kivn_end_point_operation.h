#pragma once

#include <cstdint>

#include "node/kivn_end_point_single_operation.h"

namespace _kiv::node {

// What a single-operation driver whose client half takes a confirmation handler gives the end
// point, built on the operation's classes (`Types`): everything KivnEndPointSingleOperation asks
// of its traits, and Loader, the two logging wrappers of the bundles' event listeners
// (InitiatorEventWrapper, ResponderEventWrapper), the two halves' statistics
// (InitiatorStatistics, ResponderStatistics) and setConfirmationEventHandler(responder, handler).
// Each operation instantiates the functions once, in its source, where the driver is complete.
template <class Types>
struct KivnEndPointOperationTraits : Types {
    using Properties = typename Types::Properties;
    using Listeners = typename Types::Listeners;
    using Handlers = typename Types::Handlers;
    using Statistics = typename Types::Statistics;
    using OperationHandler = typename Types::OperationHandler;
    using Intercepter = typename Types::Intercepter;
    using SessionManager = typename Types::SessionManager;
    using Initiator = typename Types::Initiator;
    using Responder = typename Types::Responder;

    static OperationHandler* createOperationHandler(::_kiv::proto::KivpSessionProperties* sessionProperties,
                                                    const Properties& properties, Listeners* listeners,
                                                    Handlers* handlers);
    static Intercepter* createIntercepter(::_kiv::proto::KivpSessionProperties* sessionProperties,
                                          OperationHandler* operationHandler, const Properties& properties,
                                          KivnListeners::AuthenticationListener* authentication);
    static void load(SessionManager* manager, const KivnProperties& properties,
                     ::_kiv::driver::KivdStringConverter* converter, Initiator** initiator, Responder** responder);
    static void bindInitiator(Initiator& initiator, OperationHandler& operationHandler);
    static void bindResponder(Responder& responder, OperationHandler& operationHandler);
    static uint16_t initiatorFileReason(const OperationHandler* operationHandler);
    static uint16_t responderFileReason(const OperationHandler* operationHandler);
    static void queryInitiator(const Initiator& initiator, Statistics& statistics);
    static void queryResponder(const Responder& responder, Statistics& statistics);
    static uint64_t initiatorFiles(const Initiator& initiator);
    static uint64_t responderFiles(const Responder& responder);
};

// The node end point of such an operation: a client end point connects to the host of its
// properties and runs the client's module; an end point built inside a session runs the module
// of that session's role. `Derived` is the operation's end point.
template <class Derived, class Traits>
class KivnEndPointOperation : public KivnEndPointSingleOperation<Traits> {
    using Base = KivnEndPointSingleOperation<Traits>;

public:
    using typename Base::Handlers;
    using typename Base::Listeners;
    using typename Base::OperationHandler;
    using typename Base::Properties;
    using typename Base::SessionIntercepter;

    using Base::Base;

    // Connected and negotiated; the bundles (either may be null) are the end point's from the
    // call on. Failures are KivnException with the transport's or the protocol's exception as
    // cause; nothing stays connected.
    static Derived* build(Properties& properties, Listeners* listeners, Handlers* handlers) {
        return Base::template buildPoint<Derived>(properties, listeners, handlers);
    }
    // The serving side inside a session a serving process accepted; the three objects become the
    // end point's (the session and the intercepter unless inSession).
    static Derived* buildInSession(::_kiv::proto::KivpSession* session, SessionIntercepter* intercepter,
                                   OperationHandler* operationHandler, const KivnResponderProperties& properties,
                                   bool inSession) {
        return Base::template buildPointInSession<Derived>(session, intercepter, operationHandler, properties,
                                                           inSession);
    }
    // A client operation inside an existing session, which stays its owner's.
    static Derived* buildInSession(::_kiv::proto::KivpSession* session, SessionIntercepter* intercepter,
                                   OperationHandler* operationHandler, Properties& properties) {
        return Base::template buildPointInSession<Derived>(session, intercepter, operationHandler, properties);
    }

    // Hand the listener or handler to the loaded module; nothing without one.
    void _setInitiatorEventListener(typename Traits::InitiatorEventListener* listener) {
        if (this->_getLoadedInitiator() != nullptr) {
            this->_getLoadedInitiator()->setEventListener(listener);
        }
    }
    void _setResponderEventListener(typename Traits::ResponderEventListener* listener) {
        if (this->_getLoadedResponder() != nullptr) {
            this->_getLoadedResponder()->setEventListener(listener);
        }
    }
    void _setResponderOutputListener(typename Traits::ResponderOutputListener* listener) {
        if (this->_getLoadedResponder() != nullptr) {
            this->_getLoadedResponder()->setOutputListener(listener);
        }
    }
    void _setResponderConfirmationEventHandler(typename Traits::ConfirmationEventHandler* handler) {
        if (this->_getLoadedResponder() != nullptr) {
            Traits::setConfirmationEventHandler(*this->_getLoadedResponder(), handler);
        }
    }
};

template <class Types>
typename Types::OperationHandler* KivnEndPointOperationTraits<Types>::createOperationHandler(
    ::_kiv::proto::KivpSessionProperties* sessionProperties, const Properties& properties, Listeners* listeners,
    Handlers* handlers) {
    return OperationHandler::createInstanceAsSession(sessionProperties, nullptr, nullptr, properties, listeners,
                                                     handlers);
}

template <class Types>
typename Types::Intercepter* KivnEndPointOperationTraits<Types>::createIntercepter(
    ::_kiv::proto::KivpSessionProperties* sessionProperties, OperationHandler* operationHandler,
    const Properties& properties, KivnListeners::AuthenticationListener* authentication) {
    return Intercepter::createInstance(sessionProperties, operationHandler, properties, authentication);
}

template <class Types>
void KivnEndPointOperationTraits<Types>::load(SessionManager* manager, const KivnProperties& properties,
                                              ::_kiv::driver::KivdStringConverter* converter, Initiator** initiator,
                                              Responder** responder) {
    Types::Loader::load(manager, properties, converter, initiator, responder);
}

template <class Types>
void KivnEndPointOperationTraits<Types>::bindInitiator(Initiator& initiator, OperationHandler& operationHandler) {
    initiator.setEventListener(operationHandler.getInitiatorEventListener());
}

template <class Types>
void KivnEndPointOperationTraits<Types>::bindResponder(Responder& responder, OperationHandler& operationHandler) {
    responder.setEventListener(operationHandler.getResponderEventListener());
    responder.setOutputListener(operationHandler.getResponderOutputListener());
    Types::setConfirmationEventHandler(responder, operationHandler.getResponderConfirmationEventHandler());
}

template <class Types>
uint16_t KivnEndPointOperationTraits<Types>::initiatorFileReason(const OperationHandler* operationHandler) {
    if (operationHandler == nullptr) {
        return 0;
    }
    auto* wrapper =
        dynamic_cast<typename Types::InitiatorEventWrapper*>(operationHandler->getInitiatorEventListener());
    return wrapper != nullptr ? wrapper->getReasonFile() : 0;
}

template <class Types>
uint16_t KivnEndPointOperationTraits<Types>::responderFileReason(const OperationHandler* operationHandler) {
    if (operationHandler == nullptr) {
        return 0;
    }
    auto* wrapper =
        dynamic_cast<typename Types::ResponderEventWrapper*>(operationHandler->getResponderEventListener());
    return wrapper != nullptr ? wrapper->getReasonFile() : 0;
}

template <class Types>
void KivnEndPointOperationTraits<Types>::queryInitiator(const Initiator& initiator, Statistics& statistics) {
    initiator.queryStatistis(statistics.getInitiatorStatistics());
}

template <class Types>
void KivnEndPointOperationTraits<Types>::queryResponder(const Responder& responder, Statistics& statistics) {
    responder.queryStatistics(statistics.getResponderStatistics());
}

template <class Types>
uint64_t KivnEndPointOperationTraits<Types>::initiatorFiles(const Initiator& initiator) {
    typename Types::InitiatorStatistics statistics;
    initiator.queryStatistis(statistics);
    return statistics.getNumberOfFilesCompleted();
}

template <class Types>
uint64_t KivnEndPointOperationTraits<Types>::responderFiles(const Responder& responder) {
    typename Types::ResponderStatistics statistics;
    responder.queryStatistics(statistics);
    return statistics.getNumberOfFilesCompleted();
}

}  // namespace _kiv::node
