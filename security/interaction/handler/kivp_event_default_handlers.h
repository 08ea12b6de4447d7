#pragma once

#include <memory>

#include "security/interaction/handler/kivp_event_handlers.h"

namespace _kiv::proto::interaction::handler {

// The handlers used where no other was installed: each prints its prompt on the controlling
// terminal (standard output without one) and reads the answer from standard input, holding the
// standard-output lock from the prompt until the answer is read. Every read takes its whole
// input line, so nothing of one answer reaches the next prompt.

// "Login as:". A line of more than 99 characters is refused with LuzoInteractionException.
class KivpUsernameInputEventDefaultHandler : public KivpUsernameInputEventHandler {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::interaction::handler::KivpUsernameInputEventDefaultHandler";

    ~KivpUsernameInputEventDefaultHandler() override = default;

protected:
    KivpUsernameInputEventResponse* _createPerform(const KivpUsernameInputEvent& event) override;
};

// A password or a key's pass phrase, read with echo off. A line of 1,024 characters or more is
// refused with LuzoInteractionException.
class KivpPassphraseInputEventDefaultHandler : public KivpPassphraseInputEventHandler {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::interaction::handler::KivpPassphraseInputEventDefaultHandler";

    ~KivpPassphraseInputEventDefaultHandler() override = default;

    // Standard input that carries the run's data (a list read from "-") holds no pass phrase:
    // without a terminal nobody is asked. Set at start-up, before any session runs.
    static void setStandardInputCarriesData(bool carries);

protected:
    KivpPassphraseInputEventResponse* _createPerform(const KivpPassphraseInputEvent& event) override;
};

// Accepts the key when the answer begins with y or Y.
class KivpKnownHostsKeyConfirmationEventDefaultHandler : public KivpKnownHostsKeyConfirmationEventHandler {
public:
    static constexpr const char* CLAZZ =
        "_kiv::proto::interaction::handler::KivpKnownHostsKeyConfirmationEventDeafultHandler";

    ~KivpKnownHostsKeyConfirmationEventDefaultHandler() override = default;

protected:
    KivpKnownHostsKeyConfirmationEventResponse* _createPerform(
        const KivpKnownHostsKeyConfirmationEvent& event) override;
};

// Asks once per handler: later questions (another challenge on the same connection) get the
// first answer without a prompt. Used on its connection's transport thread only.
class KivpWebSocketProxyAuthenticationEventDefaultHandler : public KivpWebSocketProxyAuthenticationEventHandler {
public:
    static constexpr const char* CLAZZ =
        "_kiv::proto::interaction::handler::KivpWebSocketProxyAuthenticationEventDeafultHandler";

    static KivpWebSocketProxyAuthenticationEventDefaultHandler* createInstance();

    KivpWebSocketProxyAuthenticationEventDefaultHandler() = default;
    KivpWebSocketProxyAuthenticationEventDefaultHandler(const KivpWebSocketProxyAuthenticationEventDefaultHandler&) =
        delete;
    KivpWebSocketProxyAuthenticationEventDefaultHandler& operator=(
        const KivpWebSocketProxyAuthenticationEventDefaultHandler&) = delete;
    ~KivpWebSocketProxyAuthenticationEventDefaultHandler() override = default;

protected:
    KivpWebSocketProxyAuthenticationEventResponse* _createPerform(
        const KivpWebSocketProxyAuthenticationEvent& event) override;

private:
    std::unique_ptr<KivpWebSocketProxyAuthenticationEventResponse> cached_;
};

}  // namespace _kiv::proto::interaction::handler
