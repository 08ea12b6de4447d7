#pragma once

#include "driver/kivd_operation_responder_half.h"
#include "operations/rename/kivd_rename_event.h"
#include "operations/rename/responder/kivdr_rename_manager.h"
#include "operations/rename/responder/kivdr_rename_workers.h"

namespace _kiv::node {
class KivnProperties;
}  // namespace _kiv::node

namespace _kiv::driver::rename {

class KivdRenameResponder;

namespace session {
class KivdRenameResponderSessionAdapter;
class KivdRenameSessionManager;
}  // namespace session

}  // namespace _kiv::driver::rename

// Made where the adapter is complete.
extern template class ::_kiv::driver::KivdOperationResponderHalf<
    ::_kiv::driver::rename::KivdRenameResponder, ::_kiv::driver::rename::responder::KivdrRenameManager,
    ::_kiv::driver::rename::responder::KivdrRenameFileResponder,
    ::_kiv::driver::rename::responder::KivdrRenameFileMonitor,
    ::_kiv::driver::rename::responder::KivdrRenameSourceSupplier,
    ::_kiv::driver::rename::session::KivdRenameSessionManager,
    ::_kiv::driver::rename::session::KivdRenameResponderSessionAdapter,
    ::_kiv::driver::rename::responder::KivdrRenameFile>;

namespace _kiv::driver::rename {

// The client half of the rename operation: supplies the sources, answers the serving side's
// confirm and notify requests, asks before an existing target is overwritten and records each
// file. The session adapter calls its notices on the session's threads.
class KivdRenameResponder
    : public ::_kiv::driver::KivdOperationResponderHalf<
          KivdRenameResponder, responder::KivdrRenameManager, responder::KivdrRenameFileResponder,
          responder::KivdrRenameFileMonitor, responder::KivdrRenameSourceSupplier,
          session::KivdRenameSessionManager, session::KivdRenameResponderSessionAdapter,
          responder::KivdrRenameFile> {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::rename::KivdRenameResponder";

    ~KivdRenameResponder() override;

    // Takes the session manager (also when it fails: the half built so far is deleted with it).
    static KivdRenameResponder* load(session::KivdRenameSessionManager* sessionManager,
                                     const ::_kiv::node::KivnProperties& nodeProperties,
                                     ::_kiv::driver::KivdStringConverter* converter);

    void queryStatistics(KivdRenameResponderStatistics& statistics) const { _queryInto(statistics); }
    // Null puts the manager's built-in one back.
    void setEventListener(responder::KivdrRenameEventListener* listener) { manager_.setEventListener(listener); }
    void setOutputListener(responder::KivdrRenameOutputListener* listener) { manager_.setOutputListener(listener); }
    void setRenameConfirmationEventHandler(interaction::KivdrRenameConfirmationEventHandler* handler) {
        manager_.setRenameConfirmationEventHandler(handler);
    }

protected:
    const char* _clazz() const override { return CLAZZ; }
    void _onConfirm(responder::KivdrRenameFile& file, bool targetExists) override {
        file.setRenameToExists(targetExists);
    }
    void _onNotify(responder::KivdrRenameFile& file, bool renamed) override { file.setRenamed(renamed); }

private:
    friend KivdOperationResponderHalf;
    KivdRenameResponder(session::KivdRenameSessionManager* sessionManager,
                        ::_kiv::driver::KivdStringConverter* converter);
};

}  // namespace _kiv::driver::rename
