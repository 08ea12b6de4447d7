#pragma once

namespace _kiv::proto::interaction::handler {
class KivpKnownHostsKeyConfirmationEventHandler;
class KivpPassphraseInputEventHandler;
class KivpUsernameInputEventHandler;
class KivpWebSocketProxyAuthenticationEventHandler;
}  // namespace _kiv::proto::interaction::handler

namespace _kiv::node {

// The interaction handlers a caller hands to a point. Owns none of them; each getter answers null
// for a handler not given (a null proxy handler leaves a WebSocket connection its default proxy
// authentication). Each operation derives its own bundle.
class KivnHandlers {
public:
    using KnownHostsKeyConfirmationHandler = ::_kiv::proto::interaction::handler::KivpKnownHostsKeyConfirmationEventHandler;
    using PassphraseInputHandler = ::_kiv::proto::interaction::handler::KivpPassphraseInputEventHandler;
    using UsernameInputHandler = ::_kiv::proto::interaction::handler::KivpUsernameInputEventHandler;
    using WebSocketProxyAuthHandler = ::_kiv::proto::interaction::handler::KivpWebSocketProxyAuthenticationEventHandler;

    KivnHandlers() = default;
    KivnHandlers(KnownHostsKeyConfirmationHandler* knownHostsKeyConfirmation, PassphraseInputHandler* passphraseInput,
                 UsernameInputHandler* usernameInput, WebSocketProxyAuthHandler* webSocketProxyAuth)
        : knownHostsKeyConfirmation_(knownHostsKeyConfirmation),
          passphraseInput_(passphraseInput),
          usernameInput_(usernameInput),
          webSocketProxyAuth_(webSocketProxyAuth) {}
    KivnHandlers(const KivnHandlers&) = default;
    KivnHandlers& operator=(const KivnHandlers&) = default;
    virtual ~KivnHandlers() {
        knownHostsKeyConfirmation_ = nullptr;
        passphraseInput_ = nullptr;
        usernameInput_ = nullptr;
        webSocketProxyAuth_ = nullptr;
    }

    KnownHostsKeyConfirmationHandler* getKnownHostsKeyConfirmationEventHandler() const {
        return knownHostsKeyConfirmation_;
    }
    PassphraseInputHandler* getPassphraseInputEventHandler() const { return passphraseInput_; }
    UsernameInputHandler* getUsernameInputEventHandler() const { return usernameInput_; }
    WebSocketProxyAuthHandler* getWebSocketProxyAuthHandler() const { return webSocketProxyAuth_; }

private:
    KnownHostsKeyConfirmationHandler* knownHostsKeyConfirmation_ = nullptr;
    PassphraseInputHandler* passphraseInput_ = nullptr;
    UsernameInputHandler* usernameInput_ = nullptr;
    WebSocketProxyAuthHandler* webSocketProxyAuth_ = nullptr;
};

}  // namespace _kiv::node
