#pragma once

#include <cstdint>
#include <string>

#include "driver/kivd_operation_session_operation_handler.h"
#include "operations/rename/point/kivn_initiator_rename_properties.h"
#include "operations/rename/point/kivn_rename_bundles.h"

namespace _kiv::_rt {
class KivFile;
}  // namespace _kiv::_rt

namespace _kiv::node {
class KivnResponderProperties;
}  // namespace _kiv::node

namespace _kiv::driver::rename::interaction {
class KivdrRenameConfirmationEventHandler;
}  // namespace _kiv::driver::rename::interaction

namespace _kiv::driver::rename::session {

class KivdRenameSessionOperationHandler;

// The classes the shared session operation handler works with.
struct KivdRenameSessionOperationHandlerTypes {
    using Node = ::_kiv::node::KivnInitiatorRenameProperties;
    using Listeners = ::_kiv::node::KivnRenameListeners;
    using Handlers = ::_kiv::node::KivnRenameHandlers;
    using InitiatorEventListener = ::_kiv::driver::rename::initiator::KivdiRenameEventListener;
    using ResponderEventListener = ::_kiv::driver::rename::responder::KivdrRenameEventListener;
    using ResponderOutputListener = ::_kiv::driver::rename::responder::KivdrRenameOutputListener;
    using ConfirmationEventHandler = ::_kiv::driver::rename::interaction::KivdrRenameConfirmationEventHandler;
};

// The rename operation (operation type 5) in a session, one per peer. The client carries the
// three rename options, the destination and the sources into the negotiation; the serving side
// checks the destination inside its document areas before it answers. In the driver layer the
// serving side is the initiator.
class KivdRenameSessionOperationHandler
    : public ::_kiv::driver::KivdOperationSessionOperationHandler<KivdRenameSessionOperationHandler,
                                                                  KivdRenameSessionOperationHandlerTypes> {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::rename::session::KivdRenameSessionOperationHandler";

    static constexpr uint8_t OPERATION_TYPE_ = 5;

    static constexpr uint32_t OPT_NO_OVERWRITE_ = 0x004U;

    // An access or permission failure while checking the destination refuses with its reason.
    static constexpr bool ACCESS_FAILURES_REFUSED_ = true;

    KivdRenameSessionOperationHandler(bool established, uint16_t sequence, bool serving,
                                      ::_kiv::proto::KivpSessionProperties* properties,
                                      ::_kiv::proto::KivpSessionHandler* sessionHandler,
                                      ::_kiv::driver::KivdStringConverter* converter, const Node& node,
                                      ::_kiv::node::KivnRenameListeners* listeners,
                                      ::_kiv::node::KivnRenameHandlers* handlers);
    KivdRenameSessionOperationHandler(bool established, uint16_t sequence, bool serving,
                                      ::_kiv::proto::KivpSessionProperties* properties,
                                      ::_kiv::proto::KivpSessionHandler* sessionHandler,
                                      ::_kiv::driver::KivdStringConverter* converter,
                                      const ::_kiv::node::KivnResponderProperties& node);
    ~KivdRenameSessionOperationHandler() override;

    virtual bool isNoOverwrite() const { return _hasOptions(OPT_NO_OVERWRITE_); }

protected:
    const char* _noAvailableInputText() const override { return "No available input was set for rename."; }
    bool _validatesWithoutInput() const override { return false; }

private:
    friend KivdOperationSessionOperationHandler;
    // A destination taken as a directory has to be one, a symbolic link followed.
    void _validateDestinationDirectory(::_kiv::_rt::KivFile& destination);
};

}  // namespace _kiv::driver::rename::session
