#include "driver/transfer/session/kivd_transfer_session_operation_handler.h"
#include "driver/transfer/session/kivdt_session_negotiation_intercepter.h"
#include "node/transfer/kivn_end_point_transfer.h"
#include "testing/kivn_library_defaults.h"
#include "tests/serving/kiv_test_serving_operation.h"

namespace kiv_testing::serving {

// The client's request names the direction: a push loads the receiving half here, a pull the
// sending half, both confined to the document area.
int kivTestServeTransfer(KivTestServingContext& context) {
    // A serving program takes these from its configuration; the values are the library's defaults.
    // The sending half of a pull cannot cut a block of size 0.
    ::_kiv::node::KivnResponderProperties& node = context.responder;
    kiv_testing::kivnLibraryBlockDefaults(node);
    node.setTransportTimeout(context.transportTimeout);
    return kivTestServeOperation<::_kiv::driver::transfer::session::KivdTransferSessionOperationHandler,
                                 ::_kiv::driver::transfer::session::KivdtSessionNegotiationIntercepter,
                                 ::_kiv::node::KivnEndPointTransfer>(context, "kiv_testing::serving::transfer",
                                                                     "transfer");
}

}  // namespace kiv_testing::serving
