#pragma once

// One operation's serving function: the serving handler and interceptor exist before the Hello
// arrives (they take the option bits from it), the session is negotiated with the test password
// back end, and the operation's end point runs its serving half inside it.

#include <unistd.h>

#include <cstdio>
#include <memory>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/session/kivp_server_session.h"
#include "protocol/session/kivp_session.h"
#include "protocol/session/kivp_session_properties.h"
#include "protocol/session/kivp_session_secondary_channel_cluster.h"
#include "testing/auth_backend/kiv_file_auth_backend.h"
#include "tests/serving/kiv_test_serving.h"
#include "tests/serving/kiv_test_serving_channel_handler.h"

namespace kiv_testing::serving {

template <class OperationHandler, class Intercepter, class Point>
int kivTestServeOperation(KivTestServingContext& context, const char* clazz, const char* operation) {
    ::_kiv::proto::KivpSessionProperties* properties = kivTestServingSessionProperties(context);
    std::unique_ptr<::_kiv::proto::KivpSessionProperties> ownProperties(properties);
    std::unique_ptr<OperationHandler> handler(
        OperationHandler::createInstanceAsSession(properties, nullptr, nullptr, context.responder));
    std::unique_ptr<Intercepter> intercepter(new Intercepter(properties, handler.get(), context.responder));
    // Passwords and public keys, as a serving side offers them by default.
    ::kiv_testing::KivFileAuthBackend backEnd(context.usersFile, {1, 4});
    std::unique_ptr<::_kiv::proto::KivpSession> session;
    try {
        using Build = ::_kiv::proto::KivpServerSession* (*)(int, ::_kiv::proto::KivpSessionChannelHandler*,
                                                              ::_kiv::proto::KivpSessionProperties*,
                                                              ::_kiv::proto::KivpSessionNegotiationIntercepter*,
                                                              ::_kiv::proto::security::KivpServerAuthHandler*);
        const Build build = context.transport == KivTestTransport::TCP    ? &::_kiv::proto::KivpServerSession::buildInSocket
                            : context.transport == KivTestTransport::QWTP ? &::_kiv::proto::KivpServerSession::buildInQwtp
                                                                          : &::_kiv::proto::KivpServerSession::buildInWebSocket;
        std::unique_ptr<::_kiv::proto::KivpServerSession> serving(
            build(context.descriptor, new KivTestServingChannelHandler(context.reportFile),
                  ownProperties.release(), intercepter.get(), &backEnd));
        serving->setTransportTimeout(context.transportTimeout);
        session.reset(serving->negotiate(handler.get()));
        // The negotiated operation joins the session's registry, as on the client.
        session->validateNegotiatedOperation(handler.get());
    } catch (const ::_kiv::proto::KivpSecondaryChannelBoundException&) {
        // The connection is a further channel of a bonded session here, which owns it now.
        return SECONDARY_CHANNEL_BOUND;
    } catch (const ::luzo::_rt::LuzoException& e) {
        _LUZOLogInfo(clazz, 0, __LINE__, "The %s session was not negotiated. %s", operation, e.what());
        std::fprintf(stderr, "kiv_test_server: the %s session was not negotiated: %s\n", operation, e.what());
        kivTestServingClose(context.descriptor, context.transport);
        return 3;
    }
    std::unique_ptr<Point> point(
        Point::buildInSession(session.get(), intercepter.get(), handler.get(), context.responder, false));
    session.release();
    intercepter.release();
    handler.release();
    // The session closes the connection from now on.
    point->onCreated();
    // A serving side registers its end points, so that the further connections of a bonded
    // session find theirs by the session's identifier.
    bool registered = false;
    int status = 0;
    try {
        ::_kiv::proto::KivpSession::registerEndPoint(point.get());
        registered = true;
        point->execute();
    } catch (const ::luzo::_rt::LuzoException& e) {
        _LUZOLogInfo(clazz, 0, __LINE__, "The %s operation failed. %s", operation, e.what());
        std::fprintf(stderr, "kiv_test_server: the %s operation failed: %s\n", operation, e.what());
        status = 4;
    }
    if (registered) {
        try {
            ::_kiv::proto::KivpSession::unregisterEndPoint(point.get());
        } catch (const ::luzo::_rt::LuzoException& e) {
            std::fprintf(stderr, "kiv_test_server: the %s end point was not unregistered: %s\n", operation, e.what());
        }
    }
    return status;
}

}  // namespace kiv_testing::serving
