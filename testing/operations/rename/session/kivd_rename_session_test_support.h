#pragma once

// Both peers of a rename negotiation without a session (see the single-operation support).

#include "testing/driver/_session/kivd_single_operation_session_test_support.h"
#include "operations/rename/session/kivd_rename_session_operation_handler.h"
#include "operations/rename/point/kivn_initiator_rename_properties.h"

namespace kivd_rename_session_test {

using namespace ::kivd_single_operation_session_test;
using Handler = ::_kiv::driver::rename::session::KivdRenameSessionOperationHandler;
using Node = ::_kiv::node::KivnInitiatorRenameProperties;
using Peers = ::kivd_single_operation_session_test::OperationPeers<Handler, Node>;

}  // namespace kivd_rename_session_test
