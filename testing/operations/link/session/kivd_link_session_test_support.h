#pragma once

// Both peers of a link negotiation without a session (see the single-operation support).

#include "testing/driver/_session/kivd_single_operation_session_test_support.h"
#include "operations/link/session/kivd_link_session_operation_handler.h"
#include "operations/link/point/kivn_initiator_link_properties.h"

namespace kivd_link_session_test {

using namespace ::kivd_single_operation_session_test;
using Handler = ::_kiv::driver::link::session::KivdLinkSessionOperationHandler;
using Node = ::_kiv::node::KivnInitiatorLinkProperties;
using Peers = ::kivd_single_operation_session_test::OperationPeers<Handler, Node>;

}  // namespace kivd_link_session_test
