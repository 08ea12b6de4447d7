#include "driver/listraw/session/kivd_listraw_session_negotiation_intercepter.h"
#include "driver/listraw/session/kivd_listraw_session_operation_handler.h"
#include "node/listraw/kivn_end_point_list_raw.h"
#include "tests/serving/kiv_test_serving_operation.h"

namespace kiv_testing::serving {

int kivTestServeListRaw(KivTestServingContext& context) {
    return kivTestServeOperation<::_kiv::driver::listraw::session::KivdListRawSessionOperationHandler,
                                 ::_kiv::driver::listraw::session::KivdListRawSessionNegotiationIntercepter,
                                 ::_kiv::node::KivnEndPointListRaw>(context, "kiv_testing::serving::listraw",
                                                                    "listraw");
}

}  // namespace kiv_testing::serving
