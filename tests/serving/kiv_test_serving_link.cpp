/*
 * Serves the link operation by joining its session handler, negotiation intercepter and end point
 * into one served operation. The entry function passes the factory's address to the shared
 * kivTestServe, so this code holds only what is particular to link.
 */
#include <memory>

#include "operations/link/point/kivn_end_point_link.h"
#include "operations/link/session/kivd_link_session_negotiation_intercepter.h"
#include "operations/link/session/kivd_link_session_operation_handler.h"
#include "tests/serving/kiv_test_serving_operation.h"

namespace kiv_testing::serving {

std::unique_ptr<KivTestServedOperation> kivTestServedLink(::_kiv::proto::KivpSessionProperties* properties,
                                                          const ::_kiv::node::KivnResponderProperties& responder) {
    // The return converts to a pointer to the base type, so the operation's own types stay out of
    // the caller's signature.
    return std::make_unique<KivTestServedOperationOf<::_kiv::driver::link::session::KivdLinkSessionOperationHandler,
                                                     ::_kiv::driver::link::session::KivdLinkSessionNegotiationIntercepter,
                                                     ::_kiv::node::KivnEndPointLink>>(
        properties, responder, "kiv_testing::serving::link", "link");
}

int kivTestServeLink(KivTestServingContext& context) { return kivTestServe(context, &kivTestServedLink); }

}  // namespace kiv_testing::serving
