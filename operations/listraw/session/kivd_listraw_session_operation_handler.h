#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "driver/_session/kivd_single_operation_session_operation_handler.h"
#include "operations/listraw/point/kivn_initiator_list_raw_properties.h"
#include "operations/listraw/point/kivn_list_raw_bundles.h"

namespace _kiv::node {
class KivnResponderProperties;
}  // namespace _kiv::node

namespace _kiv::driver::listraw::session {

// The raw-listing operation (operation type 3) in a session, one per peer. The client carries the
// query switch as option bit 0x01, the listing options as the request's text block and the paths
// as its destination list; the serving side reads them back. In the driver layer the serving side
// is the initiator.
class KivdListRawSessionOperationHandler : public ::_kiv::driver::_session::KivdSingleOperationSessionOperationHandler {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::listraw::session::KivdListRawSessionOperationHandler";

    static constexpr uint8_t OPERATION_TYPE_ = 3;
    static constexpr uint32_t OPT_QUERY_TYPE_ = 0x01U;
    // Destination list flag: the path list is complete.
    static constexpr uint8_t PATHS_COMPLETE_ = 0x80;

    using Node = ::_kiv::node::KivnInitiatorListRawProperties;
    using Listeners = ::_kiv::node::KivnListRawListeners;
    using Handlers = ::_kiv::node::KivnListRawHandlers;

    // The client of the operation negotiated with the session (sequence 0); takes over both
    // bundles (either may be null).
    static KivdListRawSessionOperationHandler* createInstanceAsSession(
        ::_kiv::proto::KivpSessionProperties* properties, ::_kiv::proto::KivpSessionHandler* sessionHandler,
        ::_kiv::driver::KivdStringConverter* converter, const Node& node, Listeners* listeners, Handlers* handlers);
    // A client operation over an established session; sequence 0 raises
    // LuzoIllegalArgumentException.
    static KivdListRawSessionOperationHandler* createInstanceOverSession(
        uint16_t sequence, ::_kiv::proto::KivpSessionProperties* properties,
        ::_kiv::proto::KivpSessionHandler* sessionHandler, ::_kiv::driver::KivdStringConverter* converter,
        const Node& node, Listeners* listeners, Handlers* handlers);
    // The serving side: list access in the document areas; nothing to list until a request arrives.
    static KivdListRawSessionOperationHandler* createInstanceAsSession(
        ::_kiv::proto::KivpSessionProperties* properties, ::_kiv::proto::KivpSessionHandler* sessionHandler,
        ::_kiv::driver::KivdStringConverter* converter, const ::_kiv::node::KivnResponderProperties& node);
    static KivdListRawSessionOperationHandler* createInstanceOverSession(
        uint16_t sequence, ::_kiv::proto::KivpSessionProperties* properties,
        ::_kiv::proto::KivpSessionHandler* sessionHandler, ::_kiv::driver::KivdStringConverter* converter,
        const ::_kiv::node::KivnResponderProperties& node);

    KivdListRawSessionOperationHandler(uint16_t sequence, ::_kiv::proto::KivpSessionProperties* properties,
                                       ::_kiv::proto::KivpSessionHandler* sessionHandler,
                                       ::_kiv::driver::KivdStringConverter* converter, const Node& node,
                                       Listeners* listeners, Handlers* handlers);
    KivdListRawSessionOperationHandler(uint16_t sequence, ::_kiv::proto::KivpSessionProperties* properties,
                                       ::_kiv::proto::KivpSessionHandler* sessionHandler,
                                       ::_kiv::driver::KivdStringConverter* converter,
                                       const ::_kiv::node::KivnResponderProperties& node);
    ~KivdListRawSessionOperationHandler() override;

    virtual bool isQueryType() const { return _hasOptions(OPT_QUERY_TYPE_); }
    // The listing options: on the client what it sends, on the serving side what came.
    virtual const std::string& getOptions() const { return options_; }
    virtual uint16_t getNumberOfPaths() const { return getNumberOfSources(); }
    // std::out_of_range at or past the count.
    virtual std::string getPath(uint16_t index) const { return getSource(index); }
    virtual bool isPathSupplyFinished() const { return isSourceSupplyFinished(); }
    // Client only: the path that did not fit first, then those the node properties still hold.
    virtual bool hasNextSupplyingPath() { return hasNextSupplyingSource(); }
    virtual std::string getNextSuppliyingPath() { return getNextSuppliyingSource(); }

    ::_kiv::driver::listraw::initiator::KivdiListRawEventListener* getInitiatorEventListener() const;
    ::_kiv::driver::listraw::responder::KivdrListRawEventListener* getResponderEventListener() const;
    ::_kiv::driver::listraw::responder::KivdrListRawOutputListener* getResponderOutputListener() const;
    // The serving side sets up no bundle of its own: its module's default listener logs.
    void setupInitiatorEventListener() {}

protected:
    const char* _className() const override { return CLAZZ; }
    const char* _noAvailableInputText() const override { return "No available input was set for listing files."; }
    bool _hasNodeProperties() const override { return node_ != nullptr; }
    void _resetNodeSources() override { node_->resetPathIterator(); }
    bool _hasNextNodeSource() override { return node_->hasNextPath(); }
    std::string _nextNodeSource() override { return node_->nextPath(); }
    // Each path is checked by the serving module as it comes.
    void _validateDestination() override {}

    bool _carriesDestination() const override { return false; }
    // Without paths the serving side lists its working directory.
    bool _needsPaths() const override { return false; }
    void _addRequestPath(::_kiv::proto::msg::KivpRequestMessage* request, uint16_t length,
                         const uint8_t* bytes) override;
    void _markRequestPathsComplete(::_kiv::proto::msg::KivpRequestMessage* request) override;
    void _onRequestPathsOverflow() override;
    bool _readRequestPaths(const ::_kiv::proto::msg::KivpRequestMessage& request,
                           std::vector<std::string>& paths) const override;
    void _fillRequestRecords(::_kiv::proto::msg::KivpRequestMessage* request) override;
    void _readRequestRecords(::_kiv::proto::msg::KivpRequestMessage& request) override;

private:
    Listeners* listeners_ = nullptr;
    Handlers* handlers_ = nullptr;
    std::unique_ptr<Node> node_;
    std::string options_;
};

}  // namespace _kiv::driver::listraw::session
