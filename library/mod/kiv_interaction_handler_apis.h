#pragma once

#include <memory>

#include "library/interaction/kiv_interaction_handlers.h"
#include "security/interaction/handler/kivp_event_handlers.h"
#include "transfer/kivdt_interaction_handlers.h"

// The engine's question handlers on top of a caller's public handler. A standard exception of
// the handler (or of reading the question for it) is logged at INFO and answered with no
// response; anything else propagates. Without a public handler there is no response.
namespace kiv::_mod {

class KivdtiOverwriteConfirmationEventAPIHandler
    : public ::_kiv::driver::transfer::interaction::KivdtOverwriteConfirmationEventHandler {
public:
    static constexpr const char* CLAZZ = "kiv::_mod::KivdtiOverwriteConfirmationEventAPIHandler";
    using Handler = ::kiv::interaction::KivTransferInitiatorInteractionHandler;

    static KivdtiOverwriteConfirmationEventAPIHandler* createInstance(Handler* handler);
    explicit KivdtiOverwriteConfirmationEventAPIHandler(Handler* handler) noexcept : handler_(handler) {}
    ~KivdtiOverwriteConfirmationEventAPIHandler() override = default;

protected:
    // LuzoIllegalStateException when the handler no longer supports the question.
    ::luzo::util::interaction::LuzoConfirmationEventResponse* _createPerform(
        const ::_kiv::driver::transfer::interaction::KivdtOverwriteConfirmationEvent& event) override;

private:
    Handler* handler_;
};

class KivdtrOverwriteConfirmationEventAPIHandler
    : public ::_kiv::driver::transfer::interaction::KivdtOverwriteConfirmationEventHandler {
public:
    static constexpr const char* CLAZZ = "kiv::_mod::KivdtrOverwriteConfirmationEventAPIHandler";
    using Handler = ::kiv::interaction::KivTransferResponderInteractionHandler;

    static KivdtrOverwriteConfirmationEventAPIHandler* createInstance(Handler* handler);
    explicit KivdtrOverwriteConfirmationEventAPIHandler(Handler* handler) noexcept : handler_(handler) {}
    ~KivdtrOverwriteConfirmationEventAPIHandler() override = default;

protected:
    ::luzo::util::interaction::LuzoConfirmationEventResponse* _createPerform(
        const ::_kiv::driver::transfer::interaction::KivdtOverwriteConfirmationEvent& event) override;

private:
    Handler* handler_;
};

class KivdiTransferFileFilterEventHandlerAPI
    : public ::_kiv::driver::transfer::interaction::KivdTransferFileFilterEventHandler {
public:
    static constexpr const char* CLAZZ = "kiv::_mod::KivdiTransferFileFilterEventHandlerAPI";
    using Handler = ::kiv::interaction::KivTransferInitiatorInteractionHandler;

    static KivdiTransferFileFilterEventHandlerAPI* createInstance(Handler* handler);
    explicit KivdiTransferFileFilterEventHandlerAPI(Handler* handler) noexcept : handler_(handler) {}
    ~KivdiTransferFileFilterEventHandlerAPI() override = default;

protected:
    // LuzoIllegalStateException when the handler no longer filters.
    ::luzo::util::interaction::LuzoConfirmationEventResponse* _createPerform(
        const ::_kiv::driver::transfer::interaction::KivdTransferFileFilterEvent& event) override;

private:
    Handler* handler_;
};

class KivdrTransferFileFilterEventHandlerAPI
    : public ::_kiv::driver::transfer::interaction::KivdTransferFileFilterEventHandler {
public:
    static constexpr const char* CLAZZ = "kiv::_mod::KivdrTransferFileFilterEventHandlerAPI";
    using Handler = ::kiv::interaction::KivTransferResponderInteractionHandler;

    static KivdrTransferFileFilterEventHandlerAPI* createInstance(Handler* handler);
    explicit KivdrTransferFileFilterEventHandlerAPI(Handler* handler) noexcept : handler_(handler) {}
    ~KivdrTransferFileFilterEventHandlerAPI() override = default;

protected:
    ::luzo::util::interaction::LuzoConfirmationEventResponse* _createPerform(
        const ::_kiv::driver::transfer::interaction::KivdTransferFileFilterEvent& event) override;

private:
    Handler* handler_;
};

class KivpUsernameInputEventAPIHandler : public ::_kiv::proto::interaction::handler::KivpUsernameInputEventHandler {
public:
    static constexpr const char* CLAZZ = "kiv::_mod::KivpUsernameInputEventAPIHandler";
    using Handler = ::kiv::interaction::KivSecurityInteractionHandler;

    static KivpUsernameInputEventAPIHandler* createInstance(Handler* handler);
    explicit KivpUsernameInputEventAPIHandler(Handler* handler) noexcept : handler_(handler) {}
    ~KivpUsernameInputEventAPIHandler() override = default;

protected:
    ::_kiv::proto::interaction::KivpUsernameInputEventResponse* _createPerform(
        const ::_kiv::proto::interaction::KivpUsernameInputEvent& event) override;

private:
    Handler* handler_;
};

class KivpPassphraseInputEventAPIHandler
    : public ::_kiv::proto::interaction::handler::KivpPassphraseInputEventHandler {
public:
    static constexpr const char* CLAZZ = "kiv::_mod::KivpPassphraseInputEventAPIHandler";
    using Handler = ::kiv::interaction::KivSecurityInteractionHandler;

    static KivpPassphraseInputEventAPIHandler* createInstance(Handler* handler);
    explicit KivpPassphraseInputEventAPIHandler(Handler* handler) noexcept : handler_(handler) {}
    ~KivpPassphraseInputEventAPIHandler() override = default;

protected:
    ::_kiv::proto::interaction::KivpPassphraseInputEventResponse* _createPerform(
        const ::_kiv::proto::interaction::KivpPassphraseInputEvent& event) override;

private:
    Handler* handler_;
};

class KivpKnownHostsKeyConfirmationEventAPIHandler
    : public ::_kiv::proto::interaction::handler::KivpKnownHostsKeyConfirmationEventHandler {
public:
    static constexpr const char* CLAZZ = "kiv::_mod::KivpKnownHostsKeyConfirmationEventAPIHandler";
    using Handler = ::kiv::interaction::KivSecurityInteractionHandler;

    static KivpKnownHostsKeyConfirmationEventAPIHandler* createInstance(Handler* handler);
    explicit KivpKnownHostsKeyConfirmationEventAPIHandler(Handler* handler) noexcept : handler_(handler) {}
    ~KivpKnownHostsKeyConfirmationEventAPIHandler() override = default;

protected:
    // No response (so the session rejects the key) without a public handler.
    ::_kiv::proto::interaction::KivpKnownHostsKeyConfirmationEventResponse* _createPerform(
        const ::_kiv::proto::interaction::KivpKnownHostsKeyConfirmationEvent& event) override;

private:
    Handler* handler_;
};

// The three security adapters around one public security handler, for the session.
class KivpSecurityHandler {
public:
    static constexpr const char* CLAZZ = "kiv::_mod::KivpSecurityHandler";
    using Handler = ::kiv::interaction::KivSecurityInteractionHandler;

    static KivpSecurityHandler* createInstance(Handler* handler);
    explicit KivpSecurityHandler(Handler* handler);
    KivpSecurityHandler(const KivpSecurityHandler&) = delete;
    KivpSecurityHandler& operator=(const KivpSecurityHandler&) = delete;
    virtual ~KivpSecurityHandler();

    KivpKnownHostsKeyConfirmationEventAPIHandler* getKnownHostsKeyConfirmationEventHandler() const {
        return knownHostsKeyConfirmation_.get();
    }
    KivpPassphraseInputEventAPIHandler* getPassphraseInputEventHandler() const { return passphraseInput_.get(); }
    KivpUsernameInputEventAPIHandler* getUsernameInputEventHandler() const { return usernameInput_.get(); }

private:
    std::unique_ptr<KivpKnownHostsKeyConfirmationEventAPIHandler> knownHostsKeyConfirmation_;
    std::unique_ptr<KivpPassphraseInputEventAPIHandler> passphraseInput_;
    std::unique_ptr<KivpUsernameInputEventAPIHandler> usernameInput_;
};

}  // namespace kiv::_mod
