#pragma once

// One operation's serving half over one accepted connection: its handler and interceptor take
// part in the negotiation (they take the option bits from the Hello), and once the session is
// negotiated the operation's end point runs the serving half inside it.

#include <unistd.h>

#include <memory>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/session/kivp_session.h"
#include "protocol/session/kivp_session_negotiation_intercepter.h"
#include "protocol/session/kivp_session_operation_handler.h"
#include "protocol/session/kivp_session_properties.h"
#include "tests/serving/kiv_test_serving.h"
#include "tests/serving/kiv_test_serving_log.h"

namespace kiv_testing::serving {

class KivTestServedOperation {
public:
    virtual ~KivTestServedOperation() = default;
    virtual ::_kiv::proto::KivpSessionOperationHandler* handler() const = 0;
    virtual ::_kiv::proto::KivpSessionNegotiationIntercepter* intercepter() const = 0;
    // Runs the serving half in the negotiated session, which it takes with the handler and the
    // interceptor: 0 when the operation ran, else 4.
    virtual int run(std::unique_ptr<::_kiv::proto::KivpSession> session) = 0;
};

// Makes an operation's handler and interceptor over the session's properties.
using KivTestServedOperationFactory = std::unique_ptr<KivTestServedOperation> (*)(
    ::_kiv::proto::KivpSessionProperties* properties, const ::_kiv::node::KivnResponderProperties& responder);

std::unique_ptr<KivTestServedOperation> kivTestServedTransfer(::_kiv::proto::KivpSessionProperties* properties,
                                                              const ::_kiv::node::KivnResponderProperties& responder);
std::unique_ptr<KivTestServedOperation> kivTestServedListRaw(::_kiv::proto::KivpSessionProperties* properties,
                                                             const ::_kiv::node::KivnResponderProperties& responder);
std::unique_ptr<KivTestServedOperation> kivTestServedRename(::_kiv::proto::KivpSessionProperties* properties,
                                                            const ::_kiv::node::KivnResponderProperties& responder);
std::unique_ptr<KivTestServedOperation> kivTestServedPrintWorkingDirectory(
    ::_kiv::proto::KivpSessionProperties* properties, const ::_kiv::node::KivnResponderProperties& responder);
std::unique_ptr<KivTestServedOperation> kivTestServedChattr(::_kiv::proto::KivpSessionProperties* properties,
                                                            const ::_kiv::node::KivnResponderProperties& responder);
std::unique_ptr<KivTestServedOperation> kivTestServedLink(::_kiv::proto::KivpSessionProperties* properties,
                                                          const ::_kiv::node::KivnResponderProperties& responder);

// The factory of the operation a client's Hello names by its type, null for one not served.
KivTestServedOperationFactory kivTestServedOperationOfType(uint8_t type);

// Negotiates a session over the context's connection for the operation the factory makes.
int kivTestServe(KivTestServingContext& context, KivTestServedOperationFactory factory);

template <class OperationHandler, class Intercepter, class Point>
class KivTestServedOperationOf final : public KivTestServedOperation {
public:
    KivTestServedOperationOf(::_kiv::proto::KivpSessionProperties* properties,
                             const ::_kiv::node::KivnResponderProperties& responder, const char* clazz,
                             const char* name)
        : properties_(properties),
          handler_(OperationHandler::createInstanceAsSession(properties, nullptr, nullptr, responder)),
          intercepter_(new Intercepter(properties, handler_.get(), responder)),
          responder_(responder),
          clazz_(clazz),
          name_(name) {}

    ::_kiv::proto::KivpSessionOperationHandler* handler() const override { return handler_.get(); }
    ::_kiv::proto::KivpSessionNegotiationIntercepter* intercepter() const override { return intercepter_.get(); }

    int run(std::unique_ptr<::_kiv::proto::KivpSession> session) override {
        std::unique_ptr<Point> point(
            Point::buildInSession(session.get(), intercepter_.get(), handler_.get(), responder_, false));
        session.release();
        intercepter_.release();
        handler_.release();
        // The session closes the connection from now on.
        point->onCreated();
        // A serving side registers its end points, so that the further connections of a bonded
        // session find theirs by the session's identifier.
        bool registered = false;
        bool switched = false;
        int status = 0;
        try {
            ::_kiv::proto::KivpSession::registerEndPoint(point.get());
            registered = true;
            // A login with a system user acts with that user's rights, as a daemon's sessions do.
            // Where logins are mapped the sessions run as such a daemon's, whose switch refuses a
            // login without one; where none is, a login acts with this process's own rights.
            const bool mapped = properties_->hasUnixUserPermissioin();
            if (mapped || kivTestServingMapsLogins()) {
                if (!kivTestServingOwnProcess()) {
                    throw ::luzo::_rt::LuzoSecurityException(
                        clazz_, __LINE__,
                        mapped ? "A login with a system user is served over TCP in a process of its own."
                               : "A login without a system user is refused where logins map to system users.");
                }
                point->performPrivilegeSeparation();
                switched = true;
                _endWithTheListeningProcess();
                // Only now the operation's parameters: each path it names is judged as the login.
                point->performSessionNegotiationAfterPrivilegeSeparation();
            }
            point->execute();
        } catch (const ::luzo::_rt::LuzoException& e) {
            _LUZOLogInfo(clazz_, 0, __LINE__, "The %s operation failed. %s", name_, e.what());
            kivTestServingLogLine("kiv_test_server: the %s operation failed: %s", name_, e.what());
            status = 4;
        }
        if (switched) {
            try {
                point->revertPrivilegeSeparation();
                _endWithTheListeningProcess();
            } catch (const ::luzo::_rt::LuzoException& e) {
                kivTestServingLogLine("kiv_test_server: the %s session did not give back its rights: %s", name_,
                                      e.what());
                status = 4;
            }
        }
        if (registered) {
            try {
                ::_kiv::proto::KivpSession::unregisterEndPoint(point.get());
            } catch (const ::luzo::_rt::LuzoException& e) {
                kivTestServingLogLine("kiv_test_server: the %s end point was not unregistered: %s", name_,
                                      e.what());
            }
        }
        return status;
    }

private:
    // The switch of the effective ids forgot that this process dies with the listening one: a
    // session left running on its own would go on writing into the area.
    void _endWithTheListeningProcess() const {
        if (!kivTestServingEndWithTheListeningProcess()) {
            kivTestServingLogLine("kiv_test_server: the %s session's process outlived the serving process", name_);
            ::_exit(4);
        }
    }

    ::_kiv::proto::KivpSessionProperties* const properties_;
    std::unique_ptr<OperationHandler> handler_;
    std::unique_ptr<Intercepter> intercepter_;
    const ::_kiv::node::KivnResponderProperties& responder_;
    const char* const clazz_;
    const char* const name_;
};

}  // namespace kiv_testing::serving
