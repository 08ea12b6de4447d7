/*
 * Binds the rename operation's handler, negotiation interceptor and end point into one served
 * operation, which kivTestServe then negotiates and runs on the given context.
 */
#include <memory>

#include "operations/rename/point/kivn_end_point_rename.h"
#include "operations/rename/session/kivd_rename_session_negotiation_intercepter.h"
#include "operations/rename/session/kivd_rename_session_operation_handler.h"
#include "tests/serving/kiv_test_serving_operation.h"

namespace kiv_testing::serving {

// Takes no ownership of the properties. The same factory serves a start-up by name and a Hello
// that carries the rename type code, so a change here affects both.
std::unique_ptr<KivTestServedOperation> kivTestServedRename(::_kiv::proto::KivpSessionProperties* properties,
                                                            const ::_kiv::node::KivnResponderProperties& responder) {
    return std::make_unique<KivTestServedOperationOf<::_kiv::driver::rename::session::KivdRenameSessionOperationHandler,
                                                     ::_kiv::driver::rename::session::KivdRenameSessionNegotiationIntercepter,
                                                     ::_kiv::node::KivnEndPointRename>>(
        properties, responder, "kiv_testing::serving::rename", "rename");
}

int kivTestServeRename(KivTestServingContext& context) { return kivTestServe(context, &kivTestServedRename); }

}  // namespace kiv_testing::serving
