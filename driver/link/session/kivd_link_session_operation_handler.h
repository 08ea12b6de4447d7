#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "driver/_session/kivd_single_operation_session_operation_handler.h"
#include "node/kivn_initiator_link_properties.h"
#include "node/kivn_link_bundles.h"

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

// The link operation (operation type 11) in a session, one per peer. The client carries the link
// options, the link name or directory (destination) and the targets (sources) into the
// negotiation; the serving side checks the destination inside its document areas before it
// answers. In the driver layer the serving side is the initiator.
class KivdLinkSessionOperationHandler : public ::_kiv::driver::_session::KivdSingleOperationSessionOperationHandler {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::link::session::KivdLinkSessionOperationHandler";

    static constexpr uint8_t OPERATION_TYPE_ = 11;

    static constexpr uint32_t OPT_FORCE_ = 0x001U;
    static constexpr uint32_t OPT_INTERACTIVE_ = 0x002U;
    static constexpr uint32_t OPT_NO_DEREFERENCE_ = 0x004U;
    static constexpr uint32_t OPT_SYMBOLIC_ = 0x008U;
    static constexpr uint32_t OPT_LOGICAL_ = 0x010U;
    static constexpr uint32_t OPT_PHYSICAL_ = 0x020U;
    static constexpr uint32_t OPT_SYMLINK_TARGET_EXPAND_RELATIVE_ = 0x100U;

    using Node = ::_kiv::node::KivnInitiatorLinkProperties;

    // The client of the operation negotiated with the session (sequence 0); takes over both
    // bundles (either may be null).
    static KivdLinkSessionOperationHandler* createInstanceAsSession(
        ::_kiv::proto::KivpSessionProperties* properties, ::_kiv::proto::KivpSessionHandler* sessionHandler,
        ::_kiv::driver::KivdStringConverter* converter, const Node& node, ::_kiv::node::KivnLinkListeners* listeners,
        ::_kiv::node::KivnLinkHandlers* handlers);
    // A client operation over an established session; sequence 0 raises
    // LuzoIllegalArgumentException.
    static KivdLinkSessionOperationHandler* createInstanceOverSession(
        uint16_t sequence, ::_kiv::proto::KivpSessionProperties* properties,
        ::_kiv::proto::KivpSessionHandler* sessionHandler, ::_kiv::driver::KivdStringConverter* converter,
        const Node& node, ::_kiv::node::KivnLinkListeners* listeners, ::_kiv::node::KivnLinkHandlers* handlers);
    // The serving side (document access write). It has to exist before the Hello is notified:
    // its construction clears the session's option word, into which the Hello brings the bits.
    static KivdLinkSessionOperationHandler* createInstanceAsSession(
        ::_kiv::proto::KivpSessionProperties* properties, ::_kiv::proto::KivpSessionHandler* sessionHandler,
        ::_kiv::driver::KivdStringConverter* converter, const ::_kiv::node::KivnResponderProperties& node);
    static KivdLinkSessionOperationHandler* createInstanceOverSession(
        uint16_t sequence, ::_kiv::proto::KivpSessionProperties* properties,
        ::_kiv::proto::KivpSessionHandler* sessionHandler, ::_kiv::driver::KivdStringConverter* converter,
        const ::_kiv::node::KivnResponderProperties& node);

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

    virtual bool isForce() const { return _hasOptions(OPT_FORCE_); }
    virtual bool isInteractive() const { return _hasOptions(OPT_INTERACTIVE_); }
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

    ::_kiv::driver::link::initiator::KivdiLinkEventListener* getInitiatorEventListener() const;
    ::_kiv::driver::link::responder::KivdrLinkEventListener* getResponderEventListener() const;
    ::_kiv::driver::link::responder::KivdrLinkOutputListener* getResponderOutputListener() const;
    ::_kiv::driver::link::interaction::KivdrLinkConfirmationEventHandler* getResponderConfirmationEventHandler() const;
    // The serving side's own bundle: a logging wrapper of the serving module's events, which the
    // end point wires into the driver.
    void setupInitiatorEventListener();

protected:
    const char* _className() const override { return CLAZZ; }
    const char* _noAvailableInputText() const override { return "No available input was set for link."; }
    bool _hasNodeProperties() const override { return node_ != nullptr; }
    void _resetNodeSources() override { node_->resetSourceIterator(); }
    bool _hasNextNodeSource() override { return node_->hasNextSource(); }
    std::string _nextNodeSource() override { return node_->nextSource(); }
    void _validateDestination() override;

private:
    ::_kiv::node::KivnLinkListeners* listeners_ = nullptr;
    std::unique_ptr<::_kiv::node::KivnLinkListeners> ownListeners_;
    ::_kiv::node::KivnLinkHandlers* handlers_ = nullptr;
    std::unique_ptr<Node> node_;
};

}  // namespace _kiv::driver::link::session
