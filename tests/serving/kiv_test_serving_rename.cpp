#include "driver/rename/session/kivd_rename_session_negotiation_intercepter.h"
#include "driver/rename/session/kivd_rename_session_operation_handler.h"
#include "node/rename/kivn_end_point_rename.h"
#include "tests/serving/kiv_test_serving_operation.h"

namespace kiv_testing::serving {

int kivTestServeRename(KivTestServingContext& context) {
    return kivTestServeOperation<::_kiv::driver::rename::session::KivdRenameSessionOperationHandler,
                                 ::_kiv::driver::rename::session::KivdRenameSessionNegotiationIntercepter,
                                 ::_kiv::node::KivnEndPointRename>(context, "kiv_testing::serving::rename", "rename");
}

}  // namespace kiv_testing::serving
