#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "driver/_session/kivd_single_operation_session_operation_handler.h"
#include "operations/pwd/point/kivn_initiator_print_working_directory_properties.h"
#include "operations/pwd/point/kivn_print_working_directory_bundles.h"

namespace _kiv::node {
class KivnResponderProperties;
}  // namespace _kiv::node

namespace _kiv::driver::pwd::session {

// The print-working-directory operation (operation type 7) in a session, one per peer. Its only
// parameters are the two option bits, which the operation negotiated with the session carries in
// the Hello's session options; a sequenced one sends them in the request's operation options. The
// request carries no paths and no records. In the driver layer the serving side is the initiator.
class KivdPrintWorkingDirectorySessionOperationHandler
    : public ::_kiv::driver::_session::KivdSingleOperationSessionOperationHandler {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::pwd::session::KivdPrintWorkingDirectorySessionOperationHandler";

    static constexpr uint8_t OPERATION_TYPE_ = 7;

    static constexpr uint32_t OPT_PHYSICAL_ = 0x01U;
    static constexpr uint32_t OPT_LOGICAL_ = 0x02U;

    using Node = ::_kiv::node::KivnInitiatorPrintWorkingDirectoryProperties;
    using Listeners = ::_kiv::node::KivnPrintWorkingDirectoryListeners;
    using Handlers = ::_kiv::node::KivnPrintWorkingDirectoryHandlers;

    // The client of the operation negotiated with the session (sequence 0); takes over both
    // bundles (either may be null).
    static KivdPrintWorkingDirectorySessionOperationHandler* createInstanceAsSession(
        ::_kiv::proto::KivpSessionProperties* properties, ::_kiv::proto::KivpSessionHandler* sessionHandler,
        ::_kiv::driver::KivdStringConverter* converter, const Node& node, Listeners* listeners, Handlers* handlers);
    // A client operation over an established session; sequence 0 raises
    // LuzoIllegalArgumentException.
    static KivdPrintWorkingDirectorySessionOperationHandler* createInstanceOverSession(
        uint16_t sequence, ::_kiv::proto::KivpSessionProperties* properties,
        ::_kiv::proto::KivpSessionHandler* sessionHandler, ::_kiv::driver::KivdStringConverter* converter,
        const Node& node, Listeners* listeners, Handlers* handlers);
    // The serving side: the bits come with the Hello or the request.
    static KivdPrintWorkingDirectorySessionOperationHandler* createInstanceAsSession(
        ::_kiv::proto::KivpSessionProperties* properties, ::_kiv::proto::KivpSessionHandler* sessionHandler,
        ::_kiv::driver::KivdStringConverter* converter, const ::_kiv::node::KivnResponderProperties& node);
    static KivdPrintWorkingDirectorySessionOperationHandler* createInstanceOverSession(
        uint16_t sequence, ::_kiv::proto::KivpSessionProperties* properties,
        ::_kiv::proto::KivpSessionHandler* sessionHandler, ::_kiv::driver::KivdStringConverter* converter,
        const ::_kiv::node::KivnResponderProperties& node);

    KivdPrintWorkingDirectorySessionOperationHandler(uint16_t sequence,
                                                     ::_kiv::proto::KivpSessionProperties* properties,
                                                     ::_kiv::proto::KivpSessionHandler* sessionHandler,
                                                     ::_kiv::driver::KivdStringConverter* converter, const Node& node,
                                                     Listeners* listeners, Handlers* handlers);
    KivdPrintWorkingDirectorySessionOperationHandler(uint16_t sequence,
                                                     ::_kiv::proto::KivpSessionProperties* properties,
                                                     ::_kiv::proto::KivpSessionHandler* sessionHandler,
                                                     ::_kiv::driver::KivdStringConverter* converter,
                                                     const ::_kiv::node::KivnResponderProperties& node);
    ~KivdPrintWorkingDirectorySessionOperationHandler() override;

    virtual bool isLogical() const { return _hasOptions(OPT_LOGICAL_); }
    virtual bool isPhysical() const { return _hasOptions(OPT_PHYSICAL_); }

    ::_kiv::driver::pwd::initiator::KivdiPrintWorkingDirectoryEventListener* getInitiatorEventListener() const;
    ::_kiv::driver::pwd::responder::KivdrPrintWorkingDirectoryEventListener* getResponderEventListener() const;
    ::_kiv::driver::pwd::responder::KivdrPrintWorkingDirectoryOutputListener* getResponderOutputListener() const;
    // The serving side keeps its drivers' own logging listeners: nothing to set up.
    void setupInitiatorEventListener() {}

protected:
    const char* _className() const override { return CLAZZ; }
    const char* _noAvailableInputText() const override { return ""; }
    bool _needsPaths() const override { return false; }
    // No paths: nothing of the operation goes into the request but its indicator and options.
    bool _hasNodeProperties() const override { return false; }
    void _resetNodeSources() override {}
    bool _hasNextNodeSource() override { return false; }
    std::string _nextNodeSource() override { return std::string(); }
    void _validateDestination() override {}
    bool _carriesDestination() const override { return false; }
    void _markRequestPathsComplete(::_kiv::proto::msg::KivpRequestMessage*) override {}
    bool _readRequestPaths(const ::_kiv::proto::msg::KivpRequestMessage&, std::vector<std::string>&) const override {
        return true;
    }

private:
    Listeners* listeners_ = nullptr;
};

}  // namespace _kiv::driver::pwd::session
