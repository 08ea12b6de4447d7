/*
 * Instantiates the shared initiator half for links and connects the link creator with the
 * requester and the manager.
 */
#include "operations/link/kivd_link_initiator.h"

#include <new>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "operations/link/session/kivd_link_session_adapters.h"
#include "operations/link/session/kivd_link_session_manager.h"
#include "protocol/messages/struct/header/kivp_struct_extension_header.h"

// The arguments must match the extern template declaration in the header, or the members that it
// promises would have no definition to link against.
template class ::_kiv::driver::KivdOperationInitiatorHalf<
    ::_kiv::driver::link::KivdLinkInitiator, ::_kiv::driver::link::initiator::KivdiLinkManager,
    ::_kiv::driver::link::initiator::KivdiLinkFileFinder, ::_kiv::driver::link::initiator::KivdiLinkFileRequester,
    ::_kiv::driver::link::initiator::KivdiLinkLinkCreator, ::_kiv::driver::link::session::KivdLinkSessionManager,
    ::_kiv::driver::link::session::KivdLinkInitiatorSessionAdapter, ::_kiv::driver::link::KivdLinkInitiatorStatistics>;

namespace _kiv::driver::link {

KivdLinkInitiator::KivdLinkInitiator(session::KivdLinkSessionManager* sessionManager,
                                     ::_kiv::driver::KivdStringConverter* converter)
    : KivdOperationInitiatorHalf(sessionManager, converter) {}

KivdLinkInitiator::~KivdLinkInitiator() = default;

// The requester and the manager get a pointer to the creator's state, and the creator gets one to
// the requester's queue of created files. These point into sibling members, so nothing is copied.
void KivdLinkInitiator::_wirePerformer() {
    requester_.setCreatorState(&performer_.getState());
    manager_.setCreatorState(&performer_.getState());
    performer_.setFileQueueOnCreationPerformed(&requester_.getFilesOnCreationPerformed());
}

}  // namespace _kiv::driver::link
