#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "driver/kivd_operation_initiator_half.h"
#include "driver/kivd_operation_statistics.h"
#include "operations/link/initiator/kivdi_link_manager.h"
#include "operations/link/initiator/kivdi_link_modules.h"

namespace _kiv::node {
class KivnProperties;
}  // namespace _kiv::node

namespace _kiv::driver::link {

namespace session {
class KivdLinkInitiatorSessionAdapter;
class KivdLinkSessionManager;
}  // namespace session

// The serving half's counts.
class KivdLinkInitiatorStatistics
    : public ::_kiv::driver::KivdOperationStatistics<::_kiv::driver::KivdInitiatorStatistics, true> {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::link::KivdLinkInitiatorStatistics";
};

class KivdLinkInitiator;

}  // namespace _kiv::driver::link

// Instantiated once, in the source, where the session adapter is complete.
extern template class ::_kiv::driver::KivdOperationInitiatorHalf<
    ::_kiv::driver::link::KivdLinkInitiator, ::_kiv::driver::link::initiator::KivdiLinkManager,
    ::_kiv::driver::link::initiator::KivdiLinkFileFinder, ::_kiv::driver::link::initiator::KivdiLinkFileRequester,
    ::_kiv::driver::link::initiator::KivdiLinkLinkCreator, ::_kiv::driver::link::session::KivdLinkSessionManager,
    ::_kiv::driver::link::session::KivdLinkInitiatorSessionAdapter, ::_kiv::driver::link::KivdLinkInitiatorStatistics>;

namespace _kiv::driver::link {

// The serving half of the link operation: finds the targets, asks the client to confirm each
// link, makes the accepted links and reports each one. The session adapter calls its entry
// points on the session's threads.
class KivdLinkInitiator
    : public ::_kiv::driver::KivdOperationInitiatorHalf<
          KivdLinkInitiator, initiator::KivdiLinkManager, initiator::KivdiLinkFileFinder,
          initiator::KivdiLinkFileRequester, initiator::KivdiLinkLinkCreator, session::KivdLinkSessionManager,
          session::KivdLinkInitiatorSessionAdapter, KivdLinkInitiatorStatistics> {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::link::KivdLinkInitiator";

    ~KivdLinkInitiator() override;

    void setEventListener(initiator::KivdiLinkEventListener* listener) { manager_.setEventListener(listener); }
    initiator::KivdiLinkLinkCreator& getCreator() { return performer_; }

private:
    friend KivdOperationInitiatorHalf;
    KivdLinkInitiator(session::KivdLinkSessionManager* sessionManager, ::_kiv::driver::KivdStringConverter* converter);
    void _wirePerformer();
};

}  // namespace _kiv::driver::link
