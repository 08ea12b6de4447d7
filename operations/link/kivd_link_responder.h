#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/kivd_operation_responder_half.h"
#include "operations/link/kivd_link_event.h"
#include "operations/link/responder/kivdr_link_manager.h"
#include "operations/link/responder/kivdr_link_workers.h"

namespace _kiv::node {
class KivnProperties;
}  // namespace _kiv::node

namespace _kiv::driver::link {

class KivdLinkResponder;

namespace session {
class KivdLinkResponderSessionAdapter;
class KivdLinkSessionManager;
}  // namespace session

}  // namespace _kiv::driver::link

// Made where the adapter is complete.
extern template class ::_kiv::driver::KivdOperationResponderHalf<
    ::_kiv::driver::link::KivdLinkResponder, ::_kiv::driver::link::responder::KivdrLinkManager,
    ::_kiv::driver::link::responder::KivdrLinkFileResponder, ::_kiv::driver::link::responder::KivdrLinkFileMonitor,
    ::_kiv::driver::link::responder::KivdrLinkSourceSupplier, ::_kiv::driver::link::session::KivdLinkSessionManager,
    ::_kiv::driver::link::session::KivdLinkResponderSessionAdapter, ::_kiv::driver::link::responder::KivdrLinkFile>;

namespace _kiv::driver::link {

// The client half of the link operation: supplies the targets, answers the serving side's
// confirm and notify requests and records each entry. The session adapter calls its notices on
// the session's receiver thread.
class KivdLinkResponder
    : public ::_kiv::driver::KivdOperationResponderHalf<
          KivdLinkResponder, responder::KivdrLinkManager, responder::KivdrLinkFileResponder,
          responder::KivdrLinkFileMonitor, responder::KivdrLinkSourceSupplier, session::KivdLinkSessionManager,
          session::KivdLinkResponderSessionAdapter, responder::KivdrLinkFile> {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::link::KivdLinkResponder";

    ~KivdLinkResponder() override;

    // Takes the session manager (also when it fails: the half built so far is deleted with it).
    static KivdLinkResponder* load(session::KivdLinkSessionManager* sessionManager,
                                   const ::_kiv::node::KivnProperties& nodeProperties,
                                   ::_kiv::driver::KivdStringConverter* converter);

    void queryStatistics(KivdLinkResponderStatistics& statistics) const { _queryInto(statistics); }
    void setEventListener(responder::KivdrLinkEventListener* listener) { manager_.setEventListener(listener); }
    void setOutputListener(responder::KivdrLinkOutputListener* listener) { manager_.setOutputListener(listener); }
    void setConfirmationEventHandler(interaction::KivdrLinkConfirmationEventHandler* handler) {
        manager_.setConfirmationEventHandler(handler);
    }

protected:
    const char* _clazz() const override { return CLAZZ; }
    void _onConfirm(responder::KivdrLinkFile& entry, bool targetExists) override { entry.setLinkToExists(targetExists); }
    void _onNotify(responder::KivdrLinkFile& entry, bool done) override { entry.setCreated(done); }

private:
    friend KivdOperationResponderHalf;
    KivdLinkResponder(session::KivdLinkSessionManager* sessionManager, ::_kiv::driver::KivdStringConverter* converter);
};

}  // namespace _kiv::driver::link
