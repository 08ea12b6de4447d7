/*
 * Serves the change-attribute operation in two forms, one with the document area as configured and
 * one with a copy of it that grants reading at most. Both run through the same factory, so they
 * differ only in the context they pass on.
 */
#include <memory>

#include "operations/chattr/point/kivn_end_point_change_attribute.h"
#include "operations/chattr/session/kivd_chattr_session_negotiation_intercepter.h"
#include "operations/chattr/session/kivd_chattr_session_operation_handler.h"
#include "tests/serving/kiv_test_serving_operation.h"

namespace kiv_testing::serving {

std::unique_ptr<KivTestServedOperation> kivTestServedChattr(::_kiv::proto::KivpSessionProperties* properties,
                                                            const ::_kiv::node::KivnResponderProperties& responder) {
    return std::make_unique<
        KivTestServedOperationOf<::_kiv::driver::chattr::session::KivdChangeAttributeSessionOperationHandler,
                                 ::_kiv::driver::chattr::session::KivdChangeAttributeSessionNegotiationIntercepter,
                                 ::_kiv::node::KivnEndPointChangeAttribute>>(properties, responder,
                                                                             "kiv_testing::serving::chattr", "chattr");
}

int kivTestServeChattr(KivTestServingContext& context) { return kivTestServe(context, &kivTestServedChattr); }

// The same document area without the right to write, where no attribute may change.
int kivTestServeChattrReadOnly(KivTestServingContext& context) {
    // A fresh context leaves the caller's roots unchanged. Fields not copied here keep their
    // defaults: bondedConnections stays 0, so no further connections are offered, and reportFile
    // stays empty, so no byte counts are written.
    KivTestServingContext readOnly;
    // Both contexts now hold the same descriptor number, and the call below closes it or hands it
    // to the session, so it must not be closed again through the caller's context.
    readOnly.descriptor = context.descriptor;
    readOnly.transport = context.transport;
    readOnly.usersFile = context.usersFile;
    readOnly.transportTimeout = context.transportTimeout;
    readOnly.serverCertificateSecurity = context.serverCertificateSecurity;
    // Roots are added in their original order, each with its own read right, so a root that was
    // not readable stays that way.
    for (size_t i = 0; i < context.responder.getNumberOfDocumentRootProperties(); ++i) {
        const ::_kiv::node::KivnDocumentRootProperty& root = context.responder.getDocumentRootProperty(i);
        readOnly.responder.addDocumentRootProperty(root.getName(), root.getReject(), root.getPath(),
                                                   root.getPathResolve(), root.getHomeIsolation(),
                                                   root.getAccessRead(), false, false, false);
    }
    readOnly.responder.setMaximumAuthenticationTries(context.responder.getMaximumAuthenticationTries());
    return kivTestServeChattr(readOnly);
}

}  // namespace kiv_testing::serving
