/*
 * Gives four handler interfaces one way to put a question to their implementation. Each
 * createPerform names its event and response class and hands its CLAZZ and a lambda to
 * performExactly. That template checks the event's class, asks _createPerform through the lambda,
 * then checks the class of what came back before the caller gets it. A wrong event and a wrong
 * answer throw different exceptions, so the caller's mistake can be told from the
 * implementation's.
 */
#include "security/interaction/handler/kivp_event_handlers.h"

#include <memory>
#include <typeinfo>

#include "foundation/rt/exceptions.h"
#include "foundation/util/interaction/interaction_exceptions.h"

namespace _kiv::proto::interaction::handler {

namespace {

using ::luzo::util::interaction::LuzoInteractiveEvent;
using ::luzo::util::interaction::LuzoInteractiveEventResponse;

// The exact-class rule of every handler interface; the exceptions name the interface.
template <class Event, class Response, class Perform>
LuzoInteractiveEventResponse* performExactly(const char* clazz, const LuzoInteractiveEvent& event,
                                             Perform perform) {
    // typeid on a reference gives the dynamic class, so passing this check also makes the
    // static_cast below sound.
    if (typeid(event) != typeid(Event)) {
        throw ::luzo::_rt::LuzoIllegalArgumentException(clazz, __LINE__, "The event is not of the handled class.");
    }
    // Owned from here on, so a response of the wrong class is deleted when the check below throws.
    std::unique_ptr<Response> answer(perform(static_cast<const Event&>(event)));
    // Null has to leave before the typeid below, which throws std::bad_typeid for a dereferenced
    // null pointer.
    if (!answer) {
        return nullptr;
    }
    if (typeid(*answer) != typeid(Response)) {
        throw ::luzo::util::interaction::LuzoInteractionException(
            clazz, __LINE__, "The answer is not of the expected response class.");
    }
    return answer.release();
}

}  // namespace

LuzoInteractiveEventResponse* KivpUsernameInputEventHandler::createPerform(const LuzoInteractiveEvent& event) {
    // Made inside the member function, the lambda may call the protected _createPerform.
    return performExactly<KivpUsernameInputEvent, KivpUsernameInputEventResponse>(
        CLAZZ, event, [this](const KivpUsernameInputEvent& e) { return _createPerform(e); });
}

LuzoInteractiveEventResponse* KivpPassphraseInputEventHandler::createPerform(const LuzoInteractiveEvent& event) {
    return performExactly<KivpPassphraseInputEvent, KivpPassphraseInputEventResponse>(
        CLAZZ, event, [this](const KivpPassphraseInputEvent& e) { return _createPerform(e); });
}

LuzoInteractiveEventResponse* KivpKnownHostsKeyConfirmationEventHandler::createPerform(
    const LuzoInteractiveEvent& event) {
    return performExactly<KivpKnownHostsKeyConfirmationEvent, KivpKnownHostsKeyConfirmationEventResponse>(
        CLAZZ, event, [this](const KivpKnownHostsKeyConfirmationEvent& e) { return _createPerform(e); });
}

LuzoInteractiveEventResponse* KivpWebSocketProxyAuthenticationEventHandler::createPerform(
    const LuzoInteractiveEvent& event) {
    return performExactly<KivpWebSocketProxyAuthenticationEvent, KivpWebSocketProxyAuthenticationEventResponse>(
        CLAZZ, event, [this](const KivpWebSocketProxyAuthenticationEvent& e) { return _createPerform(e); });
}

}  // namespace _kiv::proto::interaction::handler
