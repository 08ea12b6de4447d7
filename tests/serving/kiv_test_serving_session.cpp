// Negotiating a served session, for an operation named at start-up or for the one the client's
// Hello asks for.

#include <unistd.h>

#include <functional>
#include <memory>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/kivp_exception.h"
#include "protocol/messages/kivp_hello_message.h"
#include "protocol/session/kivp_server_session.h"
#include "protocol/session/kivp_session.h"
#include "protocol/session/kivp_session_handler.h"
#include "protocol/session/kivp_session_properties.h"
#include "protocol/session/kivp_session_secondary_channel_cluster.h"
#include "runtime/kiv_inter_process.h"
#include "runtime/kiv_system.h"
#include "testing/auth_backend/kiv_file_auth_backend.h"
#include "tests/serving/kiv_test_serving.h"
#include "tests/serving/kiv_test_serving_channel_handler.h"
#include "tests/serving/kiv_test_serving_log.h"
#include "tests/serving/kiv_test_serving_operation.h"

namespace kiv_testing::serving {

namespace {

using ::_kiv::proto::KivpSessionNegotiationIntercepter;
using ::_kiv::proto::KivpSessionProperties;
using ::_kiv::proto::msg::KivpMessage;

constexpr const char* CLAZZ = "kiv_testing::serving::session";

// Until the Hello is handled no operation takes part (the Welcome carries nothing of one); the
// Hello's operation type then chooses the operation, which the session loads and which gets this
// and every later step.
class KivTestChoosingIntercepter final : public KivpSessionNegotiationIntercepter {
public:
    static constexpr const char* CLAZZ = "kiv_testing::serving::KivTestChoosingIntercepter";

    KivTestChoosingIntercepter(KivpSessionProperties* properties, const ::_kiv::node::KivnResponderProperties& responder)
        : properties_(properties), responder_(responder) {}

    void exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) override {
        throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
    }
    void importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) override {
        throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
    }
    void setSessionHandler(::_kiv::proto::KivpSessionHandler* handler) override {
        handler_ = handler;
        if (chosen_ != nullptr) {
            chosen_->intercepter()->setSessionHandler(handler);
        }
    }
    unsigned char getApplicationType() override {
        return chosen_ != nullptr ? chosen_->intercepter()->getApplicationType() : 0;
    }
    int onNextMessage(KivpSessionProperties* p, int phase, KivpMessage* m, bool x) override {
        return chosen_ != nullptr ? chosen_->intercepter()->onNextMessage(p, phase, m, x) : 0;
    }
    int onComplete(KivpSessionProperties* p, int phase, KivpMessage* m, bool x) override {
        return chosen_ != nullptr ? chosen_->intercepter()->onComplete(p, phase, m, x) : 0;
    }
    int onCompleted(KivpSessionProperties* p, int phase, KivpMessage* m, bool x) override {
        return chosen_ != nullptr ? chosen_->intercepter()->onCompleted(p, phase, m, x) : 0;
    }
    int onFail(KivpSessionProperties* p, int phase, KivpMessage* m, bool x) override {
        return chosen_ != nullptr ? chosen_->intercepter()->onFail(p, phase, m, x) : 0;
    }
    int onFailed(KivpSessionProperties* p, int phase, KivpMessage* m, bool x) override {
        return chosen_ != nullptr ? chosen_->intercepter()->onFailed(p, phase, m, x) : 0;
    }
    int onNotify(KivpSessionProperties* p, int phase, KivpMessage* m, bool x) override {
        if (chosen_ == nullptr && m != nullptr && m->isHello()) {
            _choose(static_cast<::_kiv::proto::msg::KivpHelloMessage*>(m)->getApplicationType());
        }
        return chosen_ != nullptr ? chosen_->intercepter()->onNotify(p, phase, m, x) : 0;
    }
    int onNotified(KivpSessionProperties* p, int phase, KivpMessage* m, bool x) override {
        return chosen_ != nullptr ? chosen_->intercepter()->onNotified(p, phase, m, x) : 0;
    }
    int validate(KivpSessionProperties* p, int phase) override {
        return chosen_ != nullptr ? chosen_->intercepter()->validate(p, phase) : 0;
    }
    int setup(KivpSessionProperties* p, int phase) override {
        return chosen_ != nullptr ? chosen_->intercepter()->setup(p, phase) : 0;
    }

    KivTestServedOperation* chosen() const { return chosen_.get(); }
    std::unique_ptr<KivTestServedOperation> take() { return std::move(chosen_); }

private:
    void _choose(uint8_t type) {
        const KivTestServedOperationFactory factory = kivTestServedOperationOfType(type);
        if (factory == nullptr || handler_ == nullptr) {
            throw ::_kiv::proto::KivpException(CLAZZ, __LINE__, "The operation asked for is not served here.", 0);
        }
        std::unique_ptr<KivTestServedOperation> chosen = factory(properties_, responder_);
        chosen->intercepter()->setSessionHandler(handler_);
        handler_->loadOperationHandler(chosen->handler());
        chosen_ = std::move(chosen);
    }

    KivpSessionProperties* const properties_;
    const ::_kiv::node::KivnResponderProperties& responder_;
    ::_kiv::proto::KivpSessionHandler* handler_ = nullptr;
    std::unique_ptr<KivTestServedOperation> chosen_;
};

// Negotiates a session through the interceptor, with the handler loaded first when there is one,
// then runs the operation that `negotiated` gives.
int serveSession(KivTestServingContext& context, std::unique_ptr<KivpSessionProperties> properties,
                 KivpSessionNegotiationIntercepter* intercepter, ::_kiv::proto::KivpSessionOperationHandler* handler,
                 const std::function<std::unique_ptr<KivTestServedOperation>()>& negotiated) {
    // Passwords and public keys, as a serving side offers them by default.
    ::kiv_testing::KivFileAuthBackend backEnd(context.usersFile, {1, 4});
    // The session holds the operation's handler: it goes first.
    std::unique_ptr<KivTestServedOperation> operation;
    std::unique_ptr<::_kiv::proto::KivpSession> session;
    try {
        using Build = ::_kiv::proto::KivpServerSession* (*)(int, ::_kiv::proto::KivpSessionChannelHandler*,
                                                              KivpSessionProperties*, KivpSessionNegotiationIntercepter*,
                                                              ::_kiv::proto::security::KivpServerAuthHandler*);
        const Build build = context.transport == KivTestTransport::TCP    ? &::_kiv::proto::KivpServerSession::buildInSocket
                            : context.transport == KivTestTransport::QWTP ? &::_kiv::proto::KivpServerSession::buildInQwtp
                                                                          : &::_kiv::proto::KivpServerSession::buildInWebSocket;
        std::unique_ptr<::_kiv::proto::KivpServerSession> serving(
            build(context.descriptor, new KivTestServingChannelHandler(context.reportFile), properties.release(),
                  intercepter, &backEnd));
        serving->setTransportTimeout(context.transportTimeout);
        session.reset(serving->negotiate(handler));
        operation = negotiated();
        if (::_kiv::_rt::KivSystem::usePrivilegeSeparation()) {
            // The operation's parameters come once the login's rights are in force: the session
            // keeps the server session for that last exchange, with the operation's interceptor.
            session->setupAfterNegotiationOnServer(serving.release(), operation->intercepter());
        }
        // The negotiated operation joins the session's registry, as on the client (under privilege
        // separation only after that exchange).
        session->validateNegotiatedOperationAfterSessionNegotiationOnServiceProcess(operation->handler(), false);
    } catch (const ::_kiv::proto::KivpSecondaryChannelBoundException& e) {
        // A further connection of a bonded session: a joined one is that session's now, which
        // closes it as it ends; a refused one (no such session, a proof or channel refused) is
        // still this thread's, and nobody else would ever close it.
        if (e.getReason() != 0) {
            kivTestServingClose(context.descriptor, context.transport);
        }
        return SECONDARY_CHANNEL_BOUND;
    } catch (const ::luzo::_rt::LuzoException& e) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "The session was not negotiated. %s", e.what());
        kivTestServingLogLine("kiv_test_server: the session was not negotiated: %s", e.what());
        kivTestServingClose(context.descriptor, context.transport);
        return 3;
    }
    return operation->run(std::move(session));
}

}  // namespace

int kivTestServe(KivTestServingContext& context, KivTestServedOperationFactory factory) {
    std::unique_ptr<KivpSessionProperties> properties(kivTestServingSessionProperties(context));
    std::unique_ptr<KivTestServedOperation> operation = factory(properties.get(), context.responder);
    KivTestServedOperation* const served = operation.get();
    return serveSession(context, std::move(properties), served->intercepter(), served->handler(),
                        [&operation] { return std::move(operation); });
}

int kivTestServeRequestedOperation(KivTestServingContext& context) {
    kivTestServingTransferDefaults(context.responder, context.transportTimeout);
    std::unique_ptr<KivpSessionProperties> properties(kivTestServingSessionProperties(context));
    KivTestChoosingIntercepter choosing(properties.get(), context.responder);
    return serveSession(context, std::move(properties), &choosing, nullptr, [&choosing] {
        if (choosing.chosen() == nullptr) {
            throw ::_kiv::proto::KivpException(CLAZZ, __LINE__, "No operation was asked for.", 0);
        }
        return choosing.take();
    });
}

}  // namespace kiv_testing::serving
