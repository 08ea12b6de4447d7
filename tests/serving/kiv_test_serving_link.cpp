#include "driver/link/session/kivd_link_session_negotiation_intercepter.h"
#include "driver/link/session/kivd_link_session_operation_handler.h"
#include "node/link/kivn_end_point_link.h"
#include "tests/serving/kiv_test_serving_operation.h"

namespace kiv_testing::serving {

int kivTestServeLink(KivTestServingContext& context) {
    return kivTestServeOperation<::_kiv::driver::link::session::KivdLinkSessionOperationHandler,
                                 ::_kiv::driver::link::session::KivdLinkSessionNegotiationIntercepter,
                                 ::_kiv::node::KivnEndPointLink>(context, "kiv_testing::serving::link", "link");
}

}  // namespace kiv_testing::serving
