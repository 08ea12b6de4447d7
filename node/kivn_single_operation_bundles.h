#pragma once

#include <memory>
#include <new>
#include <utility>

#include "foundation/rt/exceptions.h"
#include "protocol/session/records/kivn_handlers.h"
#include "protocol/session/records/kivn_listeners.h"

namespace _kiv::node {

// A single-operation caller's listeners: the wrapper of each driver half (always made, owned) in
// front of the caller's event listeners, the caller's output listener and the base's listeners
// (not owned). Each operation names its types.
template <class InitiatorWrapper, class ResponderWrapper, class OutputListener>
class KivnSingleOperationListeners : public KivnListeners {
public:
    KivnSingleOperationListeners(const KivnSingleOperationListeners&) = delete;
    KivnSingleOperationListeners& operator=(const KivnSingleOperationListeners&) = delete;
    ~KivnSingleOperationListeners() override { responderOutputListener_ = nullptr; }

    InitiatorWrapper* getInitiatorEventListener() const { return initiatorEventListener_.get(); }
    ResponderWrapper* getResponderEventListener() const { return responderEventListener_.get(); }
    OutputListener* getResponderOutputListener() const { return responderOutputListener_; }

protected:
    // Makes both wrappers (over the caller's listeners, which may be null) and the bundle;
    // LuzoStdException naming allocationClazz when the bundle cannot be allocated. The bundle
    // class befriends this base for its constructor.
    template <class Bundle, class InitiatorListener, class ResponderListener>
    static Bundle* _create(const char* allocationClazz, InitiatorListener* initiatorListener,
                           ResponderListener* responderListener, OutputListener* output, const KivnListeners& base) {
        std::unique_ptr<InitiatorWrapper> initiator(InitiatorWrapper::createInstance(initiatorListener, false));
        std::unique_ptr<ResponderWrapper> responder(ResponderWrapper::createInstance(responderListener, false));
        try {
            return new Bundle(base, std::move(initiator), std::move(responder), output);
        } catch (const std::bad_alloc& e) {
            throw ::luzo::_rt::LuzoStdException(allocationClazz, __LINE__, e);
        }
    }

    KivnSingleOperationListeners(const KivnListeners& base, std::unique_ptr<InitiatorWrapper> initiator,
                                 std::unique_ptr<ResponderWrapper> responder, OutputListener* output)
        : KivnListeners(base),
          initiatorEventListener_(std::move(initiator)),
          responderEventListener_(std::move(responder)),
          responderOutputListener_(output) {}

private:
    std::unique_ptr<InitiatorWrapper> initiatorEventListener_;
    std::unique_ptr<ResponderWrapper> responderEventListener_;
    OutputListener* responderOutputListener_ = nullptr;
};

// A single-operation caller's handlers: the client's confirmation handler besides the base's;
// owns none. No WebSocket proxy handler: the connection then brings its default one.
template <class ConfirmationHandler>
class KivnSingleOperationHandlers : public KivnHandlers {
public:
    KivnSingleOperationHandlers(ConfirmationHandler* confirmation,
                                KnownHostsKeyConfirmationHandler* knownHostsKeyConfirmation,
                                PassphraseInputHandler* passphraseInput, UsernameInputHandler* usernameInput)
        : KivnHandlers(knownHostsKeyConfirmation, passphraseInput, usernameInput, nullptr),
          confirmation_(confirmation) {}
    ~KivnSingleOperationHandlers() override { confirmation_ = nullptr; }

    ConfirmationHandler* getResponderConfirmationEventHandler() const { return confirmation_; }

private:
    ConfirmationHandler* confirmation_ = nullptr;
};

}  // namespace _kiv::node
