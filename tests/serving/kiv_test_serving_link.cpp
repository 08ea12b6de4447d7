#include <unistd.h>

#include <cstdio>
#include <memory>

#include "driver/link/session/kivd_link_session_negotiation_intercepter.h"
#include "driver/link/session/kivd_link_session_operation_handler.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "node/link/kivn_end_point_link.h"
#include "protocol/session/kivp_server_session.h"
#include "protocol/session/kivp_session.h"
#include "protocol/session/kivp_session_channel_default_handler.h"
#include "protocol/session/kivp_session_properties.h"
#include "testing/auth_backend/kiv_file_auth_backend.h"
#include "tests/serving/kiv_test_serving.h"

namespace kiv_testing::serving {

namespace {
constexpr const char* CLAZZ = "kiv_testing::serving::link";
}

int kivTestServeLink(KivTestServingContext& context) {
    using ::_kiv::driver::link::session::KivdLinkSessionNegotiationIntercepter;
    using ::_kiv::driver::link::session::KivdLinkSessionOperationHandler;
    // The serving handler exists before the Hello arrives: it takes the option bits from it.
    ::_kiv::proto::KivpSessionProperties* properties = kivTestServingSessionProperties(context);
    std::unique_ptr<::_kiv::proto::KivpSessionProperties> ownProperties(properties);
    std::unique_ptr<KivdLinkSessionOperationHandler> handler(
        KivdLinkSessionOperationHandler::createInstanceAsSession(properties, nullptr, nullptr, context.responder));
    std::unique_ptr<KivdLinkSessionNegotiationIntercepter> intercepter(
        new KivdLinkSessionNegotiationIntercepter(properties, handler.get(), context.responder));
    ::kiv_testing::KivFileAuthBackend backEnd(context.usersFile, {1});
    std::unique_ptr<::_kiv::proto::KivpSession> session;
    try {
        std::unique_ptr<::_kiv::proto::KivpServerSession> serving(::_kiv::proto::KivpServerSession::buildInSocket(
            context.descriptor, ::_kiv::proto::KivpSessionChannelDefaultHandler::createInstance(),
            ownProperties.release(), intercepter.get(), &backEnd));
        serving->setTransportTimeout(context.transportTimeout);
        session.reset(serving->negotiate(handler.get()));
        // The negotiated operation joins the session's registry, as on the client.
        session->validateNegotiatedOperation(handler.get());
    } catch (const ::luzo::_rt::LuzoException& e) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "The link session was not negotiated. %s", e.what());
        std::fprintf(stderr, "kiv_test_server: the link session was not negotiated: %s\n", e.what());
        ::close(context.descriptor);
        return 3;
    }
    std::unique_ptr<::_kiv::node::KivnEndPointLink> point(::_kiv::node::KivnEndPointLink::buildInSession(
        session.get(), intercepter.get(), handler.get(), context.responder, false));
    session.release();
    intercepter.release();
    handler.release();
    // The session closes the connection from now on.
    point->onCreated();
    try {
        point->execute();
    } catch (const ::luzo::_rt::LuzoException& e) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "The link operation failed. %s", e.what());
        std::fprintf(stderr, "kiv_test_server: the link operation failed: %s\n", e.what());
        return 4;
    }
    return 0;
}

}  // namespace kiv_testing::serving
