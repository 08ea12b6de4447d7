#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "driver/_session/kivd_single_operation_session_operation_handler.h"
#include "operations/chattr/point/kivn_change_attribute_bundles.h"
#include "operations/chattr/point/kivn_initiator_change_attribute_properties.h"
#include "runtime/util/kivu_unix_mode_modifier.h"

namespace _kiv::node {
class KivnResponderProperties;
}  // namespace _kiv::node

namespace _kiv::driver::chattr::session {

// The change-attribute operation (operation type 10) in a session, one per peer. The client
// carries the link options as option bits, the targets as the request's destination list and the
// owner, group or mode to set as change-attribute records; the serving side reads them back. In
// the driver layer the serving side is the initiator.
class KivdChangeAttributeSessionOperationHandler
    : public ::_kiv::driver::_session::KivdSingleOperationSessionOperationHandler {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::chattr::session::KivdChangeAttributeSessionOperationHandler";

    static constexpr uint8_t OPERATION_TYPE_ = 10;

    static constexpr uint32_t OPT_NO_DEREFERENCE_ = 0x01U;
    static constexpr uint32_t OPT_IGNORE_LINK_ = 0x02U;
    static constexpr uint32_t OPT_RECURSIVE_ = 0x04U;
    static constexpr uint32_t OPT_FOLLOW_CMD_LINK_DIR_ = 0x08U;
    static constexpr uint32_t OPT_FOLLOW_ALL_ = 0x10U;
    static constexpr uint32_t OPT_NO_FOLLOW_ = 0x20U;
    // Destination list flag: the target list is complete.
    static constexpr uint8_t TARGETS_COMPLETE_ = 0x80;

    using Node = ::_kiv::node::KivnInitiatorChangeAttributeProperties;
    using Listeners = ::_kiv::node::KivnChangeAttributeListeners;
    using Handlers = ::_kiv::node::KivnChangeAttributeHandlers;

    // The client of the operation negotiated with the session (sequence 0); takes over both
    // bundles (either may be null).
    static KivdChangeAttributeSessionOperationHandler* createInstanceAsSession(
        ::_kiv::proto::KivpSessionProperties* properties, ::_kiv::proto::KivpSessionHandler* sessionHandler,
        ::_kiv::driver::KivdStringConverter* converter, const Node& node, Listeners* listeners, Handlers* handlers);
    // A client operation over an established session; sequence 0 raises
    // LuzoIllegalArgumentException.
    static KivdChangeAttributeSessionOperationHandler* createInstanceOverSession(
        uint16_t sequence, ::_kiv::proto::KivpSessionProperties* properties,
        ::_kiv::proto::KivpSessionHandler* sessionHandler, ::_kiv::driver::KivdStringConverter* converter,
        const Node& node, Listeners* listeners, Handlers* handlers);
    // The serving side: no paths and no change until a request arrives.
    static KivdChangeAttributeSessionOperationHandler* createInstanceAsSession(
        ::_kiv::proto::KivpSessionProperties* properties, ::_kiv::proto::KivpSessionHandler* sessionHandler,
        ::_kiv::driver::KivdStringConverter* converter, const ::_kiv::node::KivnResponderProperties& node);
    static KivdChangeAttributeSessionOperationHandler* createInstanceOverSession(
        uint16_t sequence, ::_kiv::proto::KivpSessionProperties* properties,
        ::_kiv::proto::KivpSessionHandler* sessionHandler, ::_kiv::driver::KivdStringConverter* converter,
        const ::_kiv::node::KivnResponderProperties& node);

    KivdChangeAttributeSessionOperationHandler(uint16_t sequence, ::_kiv::proto::KivpSessionProperties* properties,
                                               ::_kiv::proto::KivpSessionHandler* sessionHandler,
                                               ::_kiv::driver::KivdStringConverter* converter, const Node& node,
                                               Listeners* listeners, Handlers* handlers);
    KivdChangeAttributeSessionOperationHandler(uint16_t sequence, ::_kiv::proto::KivpSessionProperties* properties,
                                               ::_kiv::proto::KivpSessionHandler* sessionHandler,
                                               ::_kiv::driver::KivdStringConverter* converter,
                                               const ::_kiv::node::KivnResponderProperties& node);
    ~KivdChangeAttributeSessionOperationHandler() override;

    virtual bool isNoDereference() const { return _hasOptions(OPT_NO_DEREFERENCE_); }
    virtual bool isIgnoreLink() const { return _hasOptions(OPT_IGNORE_LINK_); }
    virtual bool isRecursive() const { return _hasOptions(OPT_RECURSIVE_); }
    virtual bool isFollowCmdLinkDir() const { return _hasOptions(OPT_FOLLOW_CMD_LINK_DIR_); }
    virtual bool isFollowAll() const { return _hasOptions(OPT_FOLLOW_ALL_); }
    virtual bool isNoFollow() const { return _hasOptions(OPT_NO_FOLLOW_); }
    virtual bool willModifyMode() const;
    virtual bool isUsingModeSubstitute() const { return c_.usingModeSubstitute; }
    virtual bool isUsingModePlus() const { return c_.usingModePlus; }
    virtual bool isUsingModeMinus() const { return c_.usingModeMinus; }
    virtual uint32_t getModesSubstitute() const { return c_.modesSubstitute; }
    virtual uint32_t getModesPlus() const { return c_.modesPlus; }
    virtual uint32_t getModesMinus() const { return c_.modesMinus; }
    virtual const ::_kiv::util::KivuUnixModeModifierList& getModeModifiers() const { return modifiers_; }
    virtual bool willModifyOwner() const { return c_.usingOwnerUidNumber || c_.usingOwnerUidString; }
    virtual bool willModifyGroup() const { return c_.usingOwnerGidNumber || c_.usingOwnerGidString; }
    virtual bool isUsingOwnerUidNumber() const { return c_.usingOwnerUidNumber; }
    virtual bool isUsingOwnerGidNumber() const { return c_.usingOwnerGidNumber; }
    virtual bool isUsingOwnerUidString() const { return c_.usingOwnerUidString; }
    virtual bool isUsingOwnerGidString() const { return c_.usingOwnerGidString; }
    virtual uint32_t getUidNumber() const { return c_.uidNumber; }
    virtual uint32_t getGidNumber() const { return c_.gidNumber; }
    virtual std::string getUidString() const { return c_.uidString; }
    virtual std::string getGidString() const { return c_.gidString; }
    // The targets: on the client what went into the request, on the serving side what came.
    virtual uint16_t getNumberOfPaths() const { return getNumberOfSources(); }
    // std::out_of_range at or past the count.
    virtual std::string getPath(uint16_t index) const { return getSource(index); }
    virtual bool isPathSupplyFinished() const { return isSourceSupplyFinished(); }
    // Client only: the target that did not fit first, then those the node properties still hold.
    virtual bool hasNextSupplyingPath() { return hasNextSupplyingSource(); }
    virtual std::string getNextSuppliyingPath() { return getNextSuppliyingSource(); }

    ::_kiv::driver::chattr::initiator::KivdiChangeAttributeEventListener* getInitiatorEventListener() const;
    ::_kiv::driver::chattr::responder::KivdrChangeAttributeEventListener* getResponderEventListener() const;
    ::_kiv::driver::chattr::responder::KivdrChangeAttributeOutputListener* getResponderOutputListener() const;
    // The serving side's own bundle: a logging wrapper of the serving modules' events.
    void setupInitiatorEventListener();

protected:
    const char* _className() const override { return CLAZZ; }
    const char* _noAvailableInputText() const override {
        return "No available input was set for changing file attributes.";
    }
    bool _hasNodeProperties() const override { return node_ != nullptr; }
    void _resetNodeSources() override { node_->resetPathIterator(); }
    bool _hasNextNodeSource() override { return node_->hasNextPath(); }
    std::string _nextNodeSource() override { return node_->nextPath(); }
    // The serving side answers without a check of its own: each target is checked as it is walked.
    void _validateDestination() override {}

    bool _carriesDestination() const override { return false; }
    void _addRequestPath(::_kiv::proto::msg::KivpRequestMessage* request, uint16_t length,
                         const uint8_t* bytes) override;
    void _markRequestPathsComplete(::_kiv::proto::msg::KivpRequestMessage* request) override;
    void _onRequestPathsOverflow() override;
    bool _readRequestPaths(const ::_kiv::proto::msg::KivpRequestMessage& request,
                           std::vector<std::string>& paths) const override;
    void _fillRequestRecords(::_kiv::proto::msg::KivpRequestMessage* request) override;
    void _readRequestRecords(::_kiv::proto::msg::KivpRequestMessage& request) override;

private:
    struct Change {
        bool usingModeSubstitute = false;
        bool usingModePlus = false;
        bool usingModeMinus = false;
        uint32_t modesSubstitute = 0;
        uint32_t modesPlus = 0;
        uint32_t modesMinus = 0;
        bool usingOwnerUidNumber = false;
        bool usingOwnerGidNumber = false;
        bool usingOwnerUidString = false;
        bool usingOwnerGidString = false;
        uint32_t uidNumber = 0;
        uint32_t gidNumber = 0;
        std::string uidString;
        std::string gidString;
    };

    Listeners* listeners_ = nullptr;
    std::unique_ptr<Listeners> ownListeners_;
    Handlers* handlers_ = nullptr;
    std::unique_ptr<Node> node_;
    Change c_;
    ::_kiv::util::KivuUnixModeModifierList modifiers_;
};

}  // namespace _kiv::driver::chattr::session
