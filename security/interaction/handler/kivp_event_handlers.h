/*
 * Declares four question interfaces that split the call in two: the public createPerform takes the
 * general event type, the protected pure virtual _createPerform the interface's own one. Code
 * holding just a LuzoInteractiveEventHandler can ask through the first, while an implementation
 * overrides the second and needs no casts or class checks. The interfaces hold no data members of
 * their own.
 */
#pragma once

#include "foundation/util/interaction/luzo_interactive_event.h"
#include "security/interaction/kivp_question_events.h"

namespace _kiv::proto::interaction::handler {

// Answer the engine's questions. createPerform takes exactly the interface's event class (a
// derived class does not pass) and hands back exactly its response class, or null when there is
// no answer; the caller owns the response. Implementations answer in _createPerform.

class KivpUsernameInputEventHandler : public ::luzo::util::interaction::LuzoInteractiveEventHandler {
public:
    // Passed by createPerform to its exceptions, so a class refusal carries this name even when
    // the implementation declares a CLAZZ of its own.
    static constexpr const char* CLAZZ = "_kiv::proto::interaction::handler::KivpUsernameInputEventHandler";

    ~KivpUsernameInputEventHandler() override = default;
    ::luzo::util::interaction::LuzoInteractiveEventResponse* createPerform(
        const ::luzo::util::interaction::LuzoInteractiveEvent& event) override;

protected:
    // Runs after the event's class has been checked. The result goes straight into a
    // std::unique_ptr, so it must be a heap object that nobody else owns, or null.
    virtual KivpUsernameInputEventResponse* _createPerform(const KivpUsernameInputEvent& event) = 0;
};

class KivpPassphraseInputEventHandler : public ::luzo::util::interaction::LuzoInteractiveEventHandler {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::interaction::handler::KivpPassphraseInputEventHandler";

    ~KivpPassphraseInputEventHandler() override = default;
    ::luzo::util::interaction::LuzoInteractiveEventResponse* createPerform(
        const ::luzo::util::interaction::LuzoInteractiveEvent& event) override;

protected:
    virtual KivpPassphraseInputEventResponse* _createPerform(const KivpPassphraseInputEvent& event) = 0;
};

class KivpKnownHostsKeyConfirmationEventHandler : public ::luzo::util::interaction::LuzoInteractiveEventHandler {
public:
    static constexpr const char* CLAZZ =
        "_kiv::proto::interaction::handler::KivpKnownHostsKeyConfirmationEventHandler";

    ~KivpKnownHostsKeyConfirmationEventHandler() override = default;
    ::luzo::util::interaction::LuzoInteractiveEventResponse* createPerform(
        const ::luzo::util::interaction::LuzoInteractiveEvent& event) override;

protected:
    // A rejected key is an answer too: a response whose value is false, not null.
    virtual KivpKnownHostsKeyConfirmationEventResponse* _createPerform(
        const KivpKnownHostsKeyConfirmationEvent& event) = 0;
};

class KivpWebSocketProxyAuthenticationEventHandler : public ::luzo::util::interaction::LuzoInteractiveEventHandler {
public:
    static constexpr const char* CLAZZ =
        "_kiv::proto::interaction::handler::KivpWebSocketProxyAuthenticationEventHandler";

    ~KivpWebSocketProxyAuthenticationEventHandler() override = default;
    ::luzo::util::interaction::LuzoInteractiveEventResponse* createPerform(
        const ::luzo::util::interaction::LuzoInteractiveEvent& event) override;

protected:
    // An implementation that keeps its answer for later questions must return a separate object,
    // since the returned one is deleted by its receiver.
    virtual KivpWebSocketProxyAuthenticationEventResponse* _createPerform(
        const KivpWebSocketProxyAuthenticationEvent& event) = 0;
};

}  // namespace _kiv::proto::interaction::handler
