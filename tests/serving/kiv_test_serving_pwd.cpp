/*
 * Binds the handler, the negotiation interceptor and the end point of the working-directory
 * operation into one served operation. The factory only builds it; kivTestServe negotiates the
 * session and runs it.
 */
#include <memory>

#include "operations/pwd/point/kivn_end_point_print_working_directory.h"
#include "operations/pwd/session/kivd_pwd_session_negotiation_intercepter.h"
#include "operations/pwd/session/kivd_pwd_session_operation_handler.h"
#include "tests/serving/kiv_test_serving_operation.h"

namespace kiv_testing::serving {

// The properties are borrowed here: the caller passes a raw pointer and keeps ownership until the
// session is built. Reached by name through the function below, or by the type code in a Hello.
std::unique_ptr<KivTestServedOperation> kivTestServedPrintWorkingDirectory(::_kiv::proto::KivpSessionProperties* properties,
                                                                           const ::_kiv::node::KivnResponderProperties& responder) {
    return std::make_unique<KivTestServedOperationOf<::_kiv::driver::pwd::session::KivdPrintWorkingDirectorySessionOperationHandler,
                                                     ::_kiv::driver::pwd::session::KivdPrintWorkingDirectorySessionNegotiationIntercepter,
                                                     ::_kiv::node::KivnEndPointPrintWorkingDirectory>>(
        properties, responder, "kiv_testing::serving::pwd", "pwd");
}

int kivTestServePrintWorkingDirectory(KivTestServingContext& context) { return kivTestServe(context, &kivTestServedPrintWorkingDirectory); }

}  // namespace kiv_testing::serving
