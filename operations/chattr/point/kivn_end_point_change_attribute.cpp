/*
 * Supplies what the generic single-operation end point needs for change-attribute: creating the
 * session objects, loading the modules, connecting them to listeners, and reading back reasons,
 * statistics and the program name. The operation handler is the link between these steps, since
 * the listeners bound to a module and the wrappers asked for a file reason both come from it. The
 * build functions only choose the end point type and pass on to the shared templates. The listener
 * setters at the end work on a module that is already loaded.
 */
#include "operations/chattr/point/kivn_end_point_change_attribute.h"

#include "operations/chattr/kivd_chattr_loader.h"
#include "operations/chattr/point/kivn_change_attribute_event_listeners.h"

namespace _kiv::node {

using Traits = KivnChangeAttributePointTraits;

// Listeners and handlers may be null.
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

// The modules come back through the two pointer arguments; the return type is void, so a caller
// has to look at those pointers to see which module it got.
void Traits::load(SessionManager* manager, const KivnProperties& properties,
                  ::_kiv::driver::KivdStringConverter* converter, Initiator** initiator, Responder** responder) {
    ::_kiv::driver::chattr::KivdChangeAttributeLoader::load(manager, properties, converter, initiator, responder);
}

// Takes references, so the caller must have made sure that the module and the handler exist. The
// module gets the same listener that initiatorFileReason() asks later, which is how a reason
// recorded during the run gets there.
void Traits::bindInitiator(Initiator& initiator, OperationHandler& operationHandler) {
    initiator.setEventListener(operationHandler.getInitiatorEventListener());
}

void Traits::bindResponder(Responder& responder, OperationHandler& operationHandler) {
    responder.setEventListener(operationHandler.getResponderEventListener());
    // The output listener is passed on as the handler gives it; it plays no part in the file
    // reason.
    responder.setOutputListener(operationHandler.getResponderOutputListener());
}

// Returns 0 in every case where there is no reason to read: no handler, no listener, a listener of
// another type, or a wrapper that has recorded nothing.
uint16_t Traits::initiatorFileReason(const OperationHandler* operationHandler) {
    if (operationHandler == nullptr) {
        return 0;
    }
    // A dynamic_cast of a null pointer gives null, so this one check covers both a missing
    // listener and one that is not the wrapper.
    auto* wrapper =
        dynamic_cast<KivnChangeAttributeInitiatorEventListener*>(operationHandler->getInitiatorEventListener());
    return wrapper != nullptr ? wrapper->getReasonFile() : 0;
}

uint16_t Traits::responderFileReason(const OperationHandler* operationHandler) {
    if (operationHandler == nullptr) {
        return 0;
    }
    // Must name the responder's wrapper: the two wrapper classes are unrelated by inheritance, so
    // a cast to the initiator's would give null and the reason would read as 0.
    auto* wrapper =
        dynamic_cast<KivnChangeAttributeResponderEventListener*>(operationHandler->getResponderEventListener());
    return wrapper != nullptr ? wrapper->getReasonFile() : 0;
}

void Traits::queryInitiator(const Initiator& initiator, Statistics& statistics) {
    initiator.queryStatistis(statistics.getInitiatorStatistics());
}

void Traits::queryResponder(const Responder& responder, Statistics& statistics) {
    responder.queryStatistics(statistics.getResponderStatistics());
}

// One owner or group change is enough for kivchown, even together with a mode change; a mode
// alone, no change at all or a null handler gives kivchmod. The result points to a constant and
// must not be freed.
const char* Traits::applicationName(const OperationHandler* operationHandler) {
    if (operationHandler != nullptr && (operationHandler->willModifyOwner() || operationHandler->willModifyGroup())) {
        return OWNER_APPLICATION_NAME_;
    }
    return APPLICATION_NAME_;
}

// The properties are taken by non-const reference, unlike those of a serving end point, so callers
// should not count on them being unchanged.
KivnEndPointChangeAttribute* KivnEndPointChangeAttribute::build(KivnInitiatorChangeAttributeProperties& properties,
                                                                KivnChangeAttributeListeners* listeners,
                                                                KivnChangeAttributeHandlers* handlers) {
    return buildPoint<KivnEndPointChangeAttribute>(properties, listeners, handlers);
}

// The type of the properties selects the overload: KivnResponderProperties gives a serving end
// point, KivnInitiatorChangeAttributeProperties a client one.
KivnEndPointChangeAttribute* KivnEndPointChangeAttribute::buildInSession(::_kiv::proto::KivpSession* session,
                                                                         SessionIntercepter* intercepter,
                                                                         OperationHandler* operationHandler,
                                                                         const KivnResponderProperties& properties,
                                                                         bool inSession) {
    return buildPointInSession<KivnEndPointChangeAttribute>(session, intercepter, operationHandler, properties,
                                                            inSession);
}

KivnEndPointChangeAttribute* KivnEndPointChangeAttribute::buildInSession(
    ::_kiv::proto::KivpSession* session, SessionIntercepter* intercepter, OperationHandler* operationHandler,
    KivnInitiatorChangeAttributeProperties& properties) {
    return buildPointInSession<KivnEndPointChangeAttribute>(session, intercepter, operationHandler, properties);
}

void KivnEndPointChangeAttribute::_setInitiatorEventListener(
    ::_kiv::driver::chattr::initiator::KivdiChangeAttributeEventListener* listener) {
    // Without a module the listener is dropped, not kept for later, so a call made before loading
    // has no effect afterwards.
    if (_getLoadedInitiator() != nullptr) {
        _getLoadedInitiator()->setEventListener(listener);
    }
}

void KivnEndPointChangeAttribute::_setResponderEventListener(
    ::_kiv::driver::chattr::responder::KivdrChangeAttributeEventListener* listener) {
    // A null listener is passed on to the module as well; only the module itself is checked.
    // responderFileReason() asks the handler's listener and not one handed in here, so files
    // reported to this one alone do not count there.
    if (_getLoadedResponder() != nullptr) {
        _getLoadedResponder()->setEventListener(listener);
    }
}

void KivnEndPointChangeAttribute::_setResponderOutputListener(
    ::_kiv::driver::chattr::responder::KivdrChangeAttributeOutputListener* listener) {
    if (_getLoadedResponder() != nullptr) {
        _getLoadedResponder()->setOutputListener(listener);
    }
}

}  // namespace _kiv::node
