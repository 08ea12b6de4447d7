/*
 * Serves the raw listing operation with the shared serving routine, which gets the address of a
 * factory for the listing's handler, intercepter and end point. The factory has the same signature
 * as those of link and chattr, which lets one routine take them all; a change to its parameters
 * has to be made in each of them.
 */
#include <memory>

#include "operations/listraw/point/kivn_end_point_list_raw.h"
#include "operations/listraw/session/kivd_listraw_session_negotiation_intercepter.h"
#include "operations/listraw/session/kivd_listraw_session_operation_handler.h"
#include "tests/serving/kiv_test_serving_operation.h"

namespace kiv_testing::serving {

std::unique_ptr<KivTestServedOperation> kivTestServedListRaw(::_kiv::proto::KivpSessionProperties* properties,
                                                             const ::_kiv::node::KivnResponderProperties& responder) {
    return std::make_unique<KivTestServedOperationOf<::_kiv::driver::listraw::session::KivdListRawSessionOperationHandler,
                                                     ::_kiv::driver::listraw::session::KivdListRawSessionNegotiationIntercepter,
                                                     ::_kiv::node::KivnEndPointListRaw>>(
        properties, responder, "kiv_testing::serving::listraw", "listraw");
}

int kivTestServeListRaw(KivTestServingContext& context) { return kivTestServe(context, &kivTestServedListRaw); }

}  // namespace kiv_testing::serving
