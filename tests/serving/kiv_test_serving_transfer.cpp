#include <memory>

#include "testing/kivn_library_defaults.h"
#include "tests/serving/kiv_test_serving_operation.h"
#include "transfer/point/kivn_end_point_transfer.h"
#include "transfer/session/kivd_transfer_session_operation_handler.h"
#include "transfer/session/kivdt_session_negotiation_intercepter.h"

namespace kiv_testing::serving {

void kivTestServingTransferDefaults(::_kiv::node::KivnResponderProperties& node, unsigned int transportTimeout) {
    // A serving program takes these from its configuration; the values are the library's defaults.
    // The sending half of a pull cannot cut a block of size 0.
    kiv_testing::kivnLibraryBlockDefaults(node);
    node.setTransportTimeout(transportTimeout);
}

// The client's request names the direction: a push loads the receiving half here, a pull the
// sending half, both confined to the document area.
std::unique_ptr<KivTestServedOperation> kivTestServedTransfer(::_kiv::proto::KivpSessionProperties* properties,
                                                              const ::_kiv::node::KivnResponderProperties& responder) {
    return std::make_unique<
        KivTestServedOperationOf<::_kiv::driver::transfer::session::KivdTransferSessionOperationHandler,
                                 ::_kiv::driver::transfer::session::KivdtSessionNegotiationIntercepter,
                                 ::_kiv::node::KivnEndPointTransfer>>(properties, responder,
                                                                      "kiv_testing::serving::transfer", "transfer");
}

int kivTestServeTransfer(KivTestServingContext& context) {
    kivTestServingTransferDefaults(context.responder, context.transportTimeout);
    return kivTestServe(context, &kivTestServedTransfer);
}

}  // namespace kiv_testing::serving
