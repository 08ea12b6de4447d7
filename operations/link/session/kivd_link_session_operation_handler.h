#pragma once

#include <cstdint>
#include <string>

#include "driver/kivd_operation_session_operation_handler.h"
#include "operations/link/point/kivn_initiator_link_properties.h"
#include "operations/link/point/kivn_link_bundles.h"

namespace _kiv::_rt {
class KivFile;
}  // namespace _kiv::_rt

namespace _kiv::node {
class KivnResponderProperties;
}  // namespace _kiv::node

namespace _kiv::driver::link::interaction {
class KivdrLinkConfirmationEventHandler;
}  // namespace _kiv::driver::link::interaction

namespace _kiv::driver::link::session {

class KivdLinkSessionOperationHandler;

// The classes the shared session operation handler works with.
struct KivdLinkSessionOperationHandlerTypes {
    using Node = ::_kiv::node::KivnInitiatorLinkProperties;
    using Listeners = ::_kiv::node::KivnLinkListeners;
    using Handlers = ::_kiv::node::KivnLinkHandlers;
    using InitiatorEventListener = ::_kiv::driver::link::initiator::KivdiLinkEventListener;
    using ResponderEventListener = ::_kiv::driver::link::responder::KivdrLinkEventListener;
    using ResponderOutputListener = ::_kiv::driver::link::responder::KivdrLinkOutputListener;
    using ConfirmationEventHandler = ::_kiv::driver::link::interaction::KivdrLinkConfirmationEventHandler;
};

// The link operation (operation type 11) in a session, one per peer. The client carries the link
// options, the link name or directory (destination) and the targets (sources) into the
// negotiation; the serving side checks the destination inside its document areas before it
// answers. In the driver layer the serving side is the initiator.
class KivdLinkSessionOperationHandler
    : public ::_kiv::driver::KivdOperationSessionOperationHandler<KivdLinkSessionOperationHandler,
                                                                  KivdLinkSessionOperationHandlerTypes> {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::link::session::KivdLinkSessionOperationHandler";

    static constexpr uint8_t OPERATION_TYPE_ = 11;

    static constexpr uint32_t OPT_NO_DEREFERENCE_ = 0x004U;
    static constexpr uint32_t OPT_SYMBOLIC_ = 0x008U;
    static constexpr uint32_t OPT_LOGICAL_ = 0x010U;
    static constexpr uint32_t OPT_PHYSICAL_ = 0x020U;
    static constexpr uint32_t OPT_SYMLINK_TARGET_EXPAND_RELATIVE_ = 0x100U;

    // An access failure while checking the destination refuses it with its own reason.
    static constexpr bool ACCESS_FAILURES_REFUSED_ = true;

    KivdLinkSessionOperationHandler(bool established, uint16_t sequence, bool serving,
                                    ::_kiv::proto::KivpSessionProperties* properties,
                                    ::_kiv::proto::KivpSessionHandler* sessionHandler,
                                    ::_kiv::driver::KivdStringConverter* converter, const Node& node,
                                    ::_kiv::node::KivnLinkListeners* listeners,
                                    ::_kiv::node::KivnLinkHandlers* handlers);
    KivdLinkSessionOperationHandler(bool established, uint16_t sequence, bool serving,
                                    ::_kiv::proto::KivpSessionProperties* properties,
                                    ::_kiv::proto::KivpSessionHandler* sessionHandler,
                                    ::_kiv::driver::KivdStringConverter* converter,
                                    const ::_kiv::node::KivnResponderProperties& node);
    ~KivdLinkSessionOperationHandler() override;

    virtual bool isNoDereference() const { return _hasOptions(OPT_NO_DEREFERENCE_); }
    virtual bool isSymbolic() const { return _hasOptions(OPT_SYMBOLIC_); }
    virtual bool isLogical() const { return _hasOptions(OPT_LOGICAL_); }
    virtual bool isPhysical() const { return _hasOptions(OPT_PHYSICAL_); }
    virtual bool getSymlinkTargetExpandRelativeToAbsolute() const {
        return _hasOptions(OPT_SYMLINK_TARGET_EXPAND_RELATIVE_);
    }
    // A Hello already built keeps what it has.
    virtual void setSymlinkTargetExpandRelativeToAbsolute(bool on);
    // Client only: whether the user accepts that relative targets are expanded.
    virtual bool getSymlinkTargetAcceptExpandRelativeToAbsolute() const;

protected:
    const char* _noAvailableInputText() const override { return "No available input was set for link."; }

private:
    friend KivdOperationSessionOperationHandler;
    // A destination taken as a directory (dereferenced unless no-dereference) has to be one.
    void _validateDestinationDirectory(::_kiv::_rt::KivFile& destination);
};

}  // namespace _kiv::driver::link::session
