#include "driver/pwd/session/kivd_pwd_session_negotiation_intercepter.h"
#include "driver/pwd/session/kivd_pwd_session_operation_handler.h"
#include "node/pwd/kivn_end_point_print_working_directory.h"
#include "tests/serving/kiv_test_serving_operation.h"

namespace kiv_testing::serving {

int kivTestServePrintWorkingDirectory(KivTestServingContext& context) {
    return kivTestServeOperation<::_kiv::driver::pwd::session::KivdPrintWorkingDirectorySessionOperationHandler,
                                 ::_kiv::driver::pwd::session::KivdPrintWorkingDirectorySessionNegotiationIntercepter,
                                 ::_kiv::node::KivnEndPointPrintWorkingDirectory>(context, "kiv_testing::serving::pwd",
                                                                                 "pwd");
}

}  // namespace kiv_testing::serving
