#include "driver/transfer/session/kivd_transfer_session_operation_handler.h"
#include "driver/transfer/session/kivdt_session_negotiation_intercepter.h"
#include "node/kivn_end_point_transfer.h"
#include "tests/serving/kiv_test_serving_operation.h"

namespace kiv_testing::serving {

// The client's request names the direction: a push loads the receiving half here, a pull the
// sending half, both confined to the document area.
int kivTestServeTransfer(KivTestServingContext& context) {
    // A serving program takes these from its configuration; the values are the library's defaults.
    // The sending half of a pull cannot cut a block of size 0.
    ::_kiv::node::KivnResponderProperties& node = context.responder;
    node.setBufferSize(1073741824);
    node.setMaximumFileSizeToSend(-1);
    node.setMaximumFileSizeToRecv(-1);
    node.setInitialHeaderBlockSize(4096);
    node.setInitialContentBlockSize(524288);
    node.setMaximumHeaderBlockSize(10485760);
    node.setMaximumContentBlockSize(104857600);
    node.setMaximumNumberOfFilesOnce(50);
    node.setUseFileLock(true);
    node.setFileLockRetryInterval(3);
    node.setTransportTimeout(context.transportTimeout);
    return kivTestServeOperation<::_kiv::driver::transfer::session::KivdTransferSessionOperationHandler,
                                 ::_kiv::driver::transfer::session::KivdtSessionNegotiationIntercepter,
                                 ::_kiv::node::KivnEndPointTransfer>(context, "kiv_testing::serving::transfer",
                                                                     "transfer");
}

}  // namespace kiv_testing::serving
