#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "driver/_session/kivd_single_operation_session_operation_handler.h"
#include "node/rename/kivn_initiator_rename_properties.h"
#include "node/rename/kivn_rename_bundles.h"

namespace _kiv::node {
class KivnResponderProperties;
}  // namespace _kiv::node

namespace _kiv::driver::rename::interaction {
class KivdrRenameConfirmationEventHandler;
}  // namespace _kiv::driver::rename::interaction

namespace _kiv::driver::rename::session {

// The rename operation (operation type 5) in a session, one per peer. The client carries the
// three rename options, the destination and the sources into the negotiation; the serving side
// checks the destination inside its document areas before it answers. In the driver layer the
// serving side is the initiator.
class KivdRenameSessionOperationHandler
    : public ::_kiv::driver::_session::KivdSingleOperationSessionOperationHandler {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::rename::session::KivdRenameSessionOperationHandler";

    static constexpr uint8_t OPERATION_TYPE_ = 5;

    static constexpr uint32_t OPT_FORCE_ = 0x001U;
    static constexpr uint32_t OPT_INTERACTIVE_ = 0x002U;
    static constexpr uint32_t OPT_NO_OVERWRITE_ = 0x004U;

    static constexpr uint16_t REASON_OPERATION_NOT_PERMITTED_ = 0xB802;

    using Node = ::_kiv::node::KivnInitiatorRenameProperties;

    // The client of the operation negotiated with the session (sequence 0); takes over both
    // bundles (either may be null).
    static KivdRenameSessionOperationHandler* createInstanceAsSession(
        ::_kiv::proto::KivpSessionProperties* properties, ::_kiv::proto::KivpSessionHandler* sessionHandler,
        ::_kiv::driver::KivdStringConverter* converter, const Node& node, ::_kiv::node::KivnRenameListeners* listeners,
        ::_kiv::node::KivnRenameHandlers* handlers);
    // A client operation over an established session; sequence 0 raises
    // LuzoIllegalArgumentException.
    static KivdRenameSessionOperationHandler* createInstanceOverSession(
        uint16_t sequence, ::_kiv::proto::KivpSessionProperties* properties,
        ::_kiv::proto::KivpSessionHandler* sessionHandler, ::_kiv::driver::KivdStringConverter* converter,
        const Node& node, ::_kiv::node::KivnRenameListeners* listeners, ::_kiv::node::KivnRenameHandlers* handlers);
    // The serving side (document access write). It has to exist before the Hello is notified:
    // its construction clears the session's option word, into which the Hello brings the bits.
    static KivdRenameSessionOperationHandler* createInstanceAsSession(
        ::_kiv::proto::KivpSessionProperties* properties, ::_kiv::proto::KivpSessionHandler* sessionHandler,
        ::_kiv::driver::KivdStringConverter* converter, const ::_kiv::node::KivnResponderProperties& node);
    static KivdRenameSessionOperationHandler* createInstanceOverSession(
        uint16_t sequence, ::_kiv::proto::KivpSessionProperties* properties,
        ::_kiv::proto::KivpSessionHandler* sessionHandler, ::_kiv::driver::KivdStringConverter* converter,
        const ::_kiv::node::KivnResponderProperties& node);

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

    virtual bool isForce() const { return _hasOptions(OPT_FORCE_); }
    virtual bool isInteractive() const { return _hasOptions(OPT_INTERACTIVE_); }
    virtual bool isNoOverwrite() const { return _hasOptions(OPT_NO_OVERWRITE_); }

    ::_kiv::driver::rename::initiator::KivdiRenameEventListener* getInitiatorEventListener() const;
    ::_kiv::driver::rename::responder::KivdrRenameEventListener* getResponderEventListener() const;
    ::_kiv::driver::rename::responder::KivdrRenameOutputListener* getResponderOutputListener() const;
    ::_kiv::driver::rename::interaction::KivdrRenameConfirmationEventHandler* getResponderConfirmationEventHandler()
        const;
    // The serving side's own bundle: a logging wrapper of the serving module's events, which the
    // end point wires into the driver.
    void setupInitiatorEventListener();

protected:
    const char* _className() const override { return CLAZZ; }
    const char* _noAvailableInputText() const override { return "No available input was set for rename."; }
    bool _hasNodeProperties() const override { return node_ != nullptr; }
    void _resetNodeSources() override { node_->resetSourceIterator(); }
    bool _hasNextNodeSource() override { return node_->hasNextSource(); }
    std::string _nextNodeSource() override { return node_->nextSource(); }
    void _validateDestination() override;
    bool _validatesWithoutInput() const override { return false; }

private:
    ::_kiv::node::KivnRenameListeners* listeners_ = nullptr;
    std::unique_ptr<::_kiv::node::KivnRenameListeners> ownListeners_;
    ::_kiv::node::KivnRenameHandlers* handlers_ = nullptr;
    std::unique_ptr<Node> node_;
};

}  // namespace _kiv::driver::rename::session
