#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "driver/kivd_operation_initiator_half.h"
#include "operations/rename/kivd_rename_event.h"
#include "operations/rename/initiator/kivdi_rename_manager.h"
#include "operations/rename/initiator/kivdi_rename_modules.h"

namespace _kiv::node {
class KivnProperties;
}  // namespace _kiv::node

namespace _kiv::driver::rename {

namespace session {
class KivdRenameInitiatorSessionAdapter;
class KivdRenameSessionManager;
}  // namespace session

class KivdRenameInitiator;

}  // namespace _kiv::driver::rename

// Instantiated once, in the source, where the session adapter is complete.
extern template class ::_kiv::driver::KivdOperationInitiatorHalf<
    ::_kiv::driver::rename::KivdRenameInitiator, ::_kiv::driver::rename::initiator::KivdiRenameManager,
    ::_kiv::driver::rename::initiator::KivdiRenameFileFinder, ::_kiv::driver::rename::initiator::KivdiRenameFileRequester,
    ::_kiv::driver::rename::initiator::KivdiRenameRenameInvoker, ::_kiv::driver::rename::session::KivdRenameSessionManager,
    ::_kiv::driver::rename::session::KivdRenameInitiatorSessionAdapter, ::_kiv::driver::rename::KivdRenameInitiatorStatistics>;

namespace _kiv::driver::rename {

// The serving half of the rename operation: finds the files of the sources, asks the client to
// confirm each rename, renames the accepted files and reports each one. The session adapter calls
// its entry points on the session's threads.
class KivdRenameInitiator
    : public ::_kiv::driver::KivdOperationInitiatorHalf<
          KivdRenameInitiator, initiator::KivdiRenameManager, initiator::KivdiRenameFileFinder,
          initiator::KivdiRenameFileRequester, initiator::KivdiRenameRenameInvoker, session::KivdRenameSessionManager,
          session::KivdRenameInitiatorSessionAdapter, KivdRenameInitiatorStatistics> {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::rename::KivdRenameInitiator";

    ~KivdRenameInitiator() override;

    void setEventListener(initiator::KivdiRenameEventListener* listener) { manager_.setEventListener(listener); }
    initiator::KivdiRenameRenameInvoker& getInvoker() { return performer_; }

private:
    friend KivdOperationInitiatorHalf;
    KivdRenameInitiator(session::KivdRenameSessionManager* sessionManager, ::_kiv::driver::KivdStringConverter* converter);
    void _wirePerformer();
};

}  // namespace _kiv::driver::rename
