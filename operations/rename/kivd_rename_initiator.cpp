/*
 * Builds the serving half of the rename out of the shared operation template and connects its
 * modules. The constructor only passes its arguments on; the wiring step then links requester,
 * performer and manager.
 */
#include "operations/rename/kivd_rename_initiator.h"

#include <new>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "operations/rename/session/kivd_rename_session_adapters.h"
#include "operations/rename/session/kivd_rename_session_manager.h"
#include "protocol/messages/struct/header/kivp_struct_extension_header.h"

// Must name the same arguments as the extern template declaration in the header, which keeps other
// sources from instantiating it; a mismatch would surface as undefined symbols at link time.
template class ::_kiv::driver::KivdOperationInitiatorHalf<
    ::_kiv::driver::rename::KivdRenameInitiator, ::_kiv::driver::rename::initiator::KivdiRenameManager,
    ::_kiv::driver::rename::initiator::KivdiRenameFileFinder,
    ::_kiv::driver::rename::initiator::KivdiRenameFileRequester,
    ::_kiv::driver::rename::initiator::KivdiRenameRenameInvoker,
    ::_kiv::driver::rename::session::KivdRenameSessionManager,
    ::_kiv::driver::rename::session::KivdRenameInitiatorSessionAdapter,
    ::_kiv::driver::rename::KivdRenameInitiatorStatistics>;

namespace _kiv::driver::rename {

KivdRenameInitiator::KivdRenameInitiator(session::KivdRenameSessionManager* sessionManager,
                                         ::_kiv::driver::KivdStringConverter* converter)
    : KivdOperationInitiatorHalf(sessionManager, converter) {}

KivdRenameInitiator::~KivdRenameInitiator() = default;

// Hands out pointers into members of this object, so they hold only while it lives.
void KivdRenameInitiator::_wirePerformer() {
    requester_.setInvokerState(&performer_.getState());
    manager_.setRenameInvokerState(&performer_.getState());
    performer_.setFileQueueOnRenamePerformed(&requester_.getFilesOnRenamePerformed());
}

}  // namespace _kiv::driver::rename
