#pragma once

#include <cstdint>

#include "node/kivn_end_point_operation.h"
#include "operations/rename/kivd_rename_initiator.h"
#include "operations/rename/kivd_rename_loader.h"
#include "operations/rename/kivd_rename_responder.h"
#include "operations/rename/point/kivn_initiator_rename_properties.h"
#include "operations/rename/point/kivn_rename_bundles.h"
#include "operations/rename/session/kivd_rename_session_manager.h"
#include "operations/rename/session/kivd_rename_session_negotiation_intercepter.h"
#include "operations/rename/session/kivd_rename_session_operation_handler.h"

namespace _kiv::node {

class KivnRenameInitiatorEventListener;
class KivnRenameResponderEventListener;

// The rename operation's classes for the single-operation end point.
struct KivnRenamePointTypes {
    static constexpr const char* CLAZZ = "_kiv::node::KivnEndPointRename";
    static constexpr uint8_t OPERATION_TYPE_ = 5;
    static constexpr const char* APPLICATION_NAME_ = "kivmv";
    static constexpr const char* IN_SESSION_APPLICATION_NAME_ = "rename";

    using Properties = KivnInitiatorRenameProperties;
    using Listeners = KivnRenameListeners;
    using Handlers = KivnRenameHandlers;
    using Statistics = KivnEndPointRenameStatistics;
    using OperationHandler = ::_kiv::driver::rename::session::KivdRenameSessionOperationHandler;
    using Intercepter = ::_kiv::driver::rename::session::KivdRenameSessionNegotiationIntercepter;
    using SessionManager = ::_kiv::driver::rename::session::KivdRenameSessionManager;
    using Initiator = ::_kiv::driver::rename::KivdRenameInitiator;
    using Responder = ::_kiv::driver::rename::KivdRenameResponder;
    using Loader = ::_kiv::driver::rename::KivdRenameLoader;
    using InitiatorEventWrapper = KivnRenameInitiatorEventListener;
    using ResponderEventWrapper = KivnRenameResponderEventListener;
    using InitiatorStatistics = ::_kiv::driver::rename::KivdRenameInitiatorStatistics;
    using ResponderStatistics = ::_kiv::driver::rename::KivdRenameResponderStatistics;
    using InitiatorEventListener = ::_kiv::driver::rename::initiator::KivdiRenameEventListener;
    using ResponderEventListener = ::_kiv::driver::rename::responder::KivdrRenameEventListener;
    using ResponderOutputListener = ::_kiv::driver::rename::responder::KivdrRenameOutputListener;
    using ConfirmationEventHandler = ::_kiv::driver::rename::interaction::KivdrRenameConfirmationEventHandler;

    static void setConfirmationEventHandler(::_kiv::driver::rename::KivdRenameResponder& responder,
                                            ConfirmationEventHandler* handler) {
        responder.setRenameConfirmationEventHandler(handler);
    }
};

// What the rename operation gives the single-operation end point.
struct KivnRenamePointTraits : KivnEndPointOperationTraits<KivnRenamePointTypes> {};

}  // namespace _kiv::node

// Instantiated once, in the source, where the driver's loader and the wrappers are complete.
extern template struct ::_kiv::node::KivnEndPointOperationTraits<::_kiv::node::KivnRenamePointTypes>;

namespace _kiv::node {

// The node end point of the rename operation (type 5): a client end point connects to the host of
// its properties and runs the client's rename module; an end point built inside a session runs
// the module of that session's role.
class KivnEndPointRename : public KivnEndPointOperation<KivnEndPointRename, KivnRenamePointTraits> {
public:
    static constexpr const char* CLAZZ = KivnRenamePointTraits::CLAZZ;

    using KivnEndPointOperation::KivnEndPointOperation;
};

// Builds rename end points; the provider's one way to a running rename operation.
class KivnRenameFactory : public KivnSingleOperationFactory<KivnEndPointRename> {
public:
    static constexpr const char* CLAZZ = "_kiv::node::KivnRenameFactory";
};

}  // namespace _kiv::node
