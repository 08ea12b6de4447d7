#include "operations/chattr/session/kivd_chattr_session_operation_handler.h"

#include <memory>
#include <new>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/kivp_exception.h"
#include "protocol/messages/kivp_request_message.h"
#include "protocol/session/kivp_string.h"
#include "protocol/session/records/kivd_document_root.h"
#include "protocol/session/records/kivd_string_converter.h"
#include "protocol/session/records/kivn_responder_properties.h"
#include "protocol/session/version/kivp_protocol_version_utility.h"

namespace _kiv::driver::chattr::session {

namespace lr = ::luzo::_rt;
namespace msg = ::_kiv::proto::msg;
using ::_kiv::proto::KivpException;
using ::_kiv::util::KivuUnixModeModifier;
using Features = ::_kiv::proto::version::KivpProtocolVersionUtility;
using Record = ::_kiv::proto::msg::_struct::body::KivpStructChangeAttributesExtraOptions;
using Handler = KivdChangeAttributeSessionOperationHandler;

namespace {

template <class... Args>
Handler* create(Handler::Listeners* listeners, Handler::Handlers* handlers, Args&&... args) {
    auto* handler = new (std::nothrow) Handler(std::forward<Args>(args)..., listeners, handlers);
    if (handler == nullptr) {
        // The handler would have owned the bundles.
        delete listeners;
        delete handlers;
        throw lr::LuzoStdException(Handler::CLAZZ, __LINE__, std::bad_alloc());
    }
    return handler;
}

Handler* createServing(uint16_t sequence, ::_kiv::proto::KivpSessionProperties* properties,
                       ::_kiv::proto::KivpSessionHandler* sessionHandler, ::_kiv::driver::KivdStringConverter* converter,
                       const ::_kiv::node::KivnResponderProperties& node) {
    auto* handler = new (std::nothrow) Handler(sequence, properties, sessionHandler, converter, node);
    if (handler == nullptr) {
        throw lr::LuzoStdException(Handler::CLAZZ, __LINE__, std::bad_alloc());
    }
    return handler;
}

}  // namespace

Handler* Handler::createInstanceAsSession(::_kiv::proto::KivpSessionProperties* properties,
                                          ::_kiv::proto::KivpSessionHandler* sessionHandler,
                                          ::_kiv::driver::KivdStringConverter* converter, const Node& node,
                                          Listeners* listeners, Handlers* handlers) {
    return create(listeners, handlers, static_cast<uint16_t>(0), properties, sessionHandler, converter, node);
}

Handler* Handler::createInstanceOverSession(uint16_t sequence, ::_kiv::proto::KivpSessionProperties* properties,
                                            ::_kiv::proto::KivpSessionHandler* sessionHandler,
                                            ::_kiv::driver::KivdStringConverter* converter, const Node& node,
                                            Listeners* listeners, Handlers* handlers) {
    if (!s_hasSequence(sequence)) {
        delete listeners;
        delete handlers;
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__, "An operation over a session needs a sequence.");
    }
    return create(listeners, handlers, sequence, properties, sessionHandler, converter, node);
}

Handler* Handler::createInstanceAsSession(::_kiv::proto::KivpSessionProperties* properties,
                                          ::_kiv::proto::KivpSessionHandler* sessionHandler,
                                          ::_kiv::driver::KivdStringConverter* converter,
                                          const ::_kiv::node::KivnResponderProperties& node) {
    return createServing(0, properties, sessionHandler, converter, node);
}

Handler* Handler::createInstanceOverSession(uint16_t sequence, ::_kiv::proto::KivpSessionProperties* properties,
                                            ::_kiv::proto::KivpSessionHandler* sessionHandler,
                                            ::_kiv::driver::KivdStringConverter* converter,
                                            const ::_kiv::node::KivnResponderProperties& node) {
    if (!s_hasSequence(sequence)) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__, "An operation over a session needs a sequence.");
    }
    return createServing(sequence, properties, sessionHandler, converter, node);
}

Handler::KivdChangeAttributeSessionOperationHandler(uint16_t sequence,
                                                     ::_kiv::proto::KivpSessionProperties* properties,
                                                     ::_kiv::proto::KivpSessionHandler* sessionHandler,
                                                     ::_kiv::driver::KivdStringConverter* converter, const Node& node,
                                                     Listeners* listeners, Handlers* handlers)
    : KivdSingleOperationSessionOperationHandler(false, sequence, OPERATION_TYPE_, properties, sessionHandler,
                                                 converter, node, listeners, handlers),
      listeners_(listeners),
      handlers_(handlers),
      node_(node.createClone()) {
    _setOptions(sequence, OPT_NO_DEREFERENCE_, node_->isNoDereference());
    _setOptions(sequence, OPT_IGNORE_LINK_, node_->isIgnoreLink());
    _setOptions(sequence, OPT_RECURSIVE_, node_->isRecursive());
    _setOptions(sequence, OPT_FOLLOW_CMD_LINK_DIR_, node_->isFollowCmdLinkDir());
    _setOptions(sequence, OPT_FOLLOW_ALL_, node_->isFollowAll());
    _setOptions(sequence, OPT_NO_FOLLOW_, node_->isNoFollow());
    c_.usingModeSubstitute = node_->isUsingModeSubstitute();
    c_.usingModePlus = node_->isUsingModePlus();
    c_.usingModeMinus = node_->isUsingModeMinus();
    c_.modesSubstitute = node_->getModesSubstitute();
    c_.modesPlus = node_->getModesPlus();
    c_.modesMinus = node_->getModesMinus();
    if (!node_->getModeModifiers().empty()) {
        modifiers_.clear();
        modifiers_.load(node_->getModeModifiers(), false);
    }
    c_.usingOwnerUidNumber = node_->isUsingOwnerUidNumber();
    c_.usingOwnerGidNumber = node_->isUsingOwnerGidNumber();
    c_.usingOwnerUidString = node_->isUsingOwnerUidString();
    c_.usingOwnerGidString = node_->isUsingOwnerGidString();
    c_.uidNumber = node_->getUidNumber();
    c_.gidNumber = node_->getGidNumber();
    c_.uidString = node_->getUidString();
    c_.gidString = node_->getGidString();
}

Handler::KivdChangeAttributeSessionOperationHandler(uint16_t sequence,
                                                     ::_kiv::proto::KivpSessionProperties* properties,
                                                     ::_kiv::proto::KivpSessionHandler* sessionHandler,
                                                     ::_kiv::driver::KivdStringConverter* converter,
                                                     const ::_kiv::node::KivnResponderProperties& node)
    : KivdSingleOperationSessionOperationHandler(false, sequence, OPERATION_TYPE_, properties, sessionHandler,
                                                 converter, node) {
    // Attributes change only where the document areas let files be written.
    _setDocAcc(::_kiv::driver::KivdDocumentRoot::DOC_ACC_WRITE);
}

Handler::~KivdChangeAttributeSessionOperationHandler() {
    listeners_ = nullptr;
    handlers_ = nullptr;
}

bool Handler::willModifyMode() const {
    return c_.usingModeSubstitute || c_.usingModePlus || c_.usingModeMinus || !modifiers_.empty();
}

::_kiv::driver::chattr::initiator::KivdiChangeAttributeEventListener* Handler::getInitiatorEventListener() const {
    return listeners_ == nullptr ? nullptr : listeners_->getInitiatorEventListener();
}

::_kiv::driver::chattr::responder::KivdrChangeAttributeEventListener* Handler::getResponderEventListener() const {
    return listeners_ == nullptr ? nullptr : listeners_->getResponderEventListener();
}

::_kiv::driver::chattr::responder::KivdrChangeAttributeOutputListener* Handler::getResponderOutputListener() const {
    return listeners_ == nullptr ? nullptr : listeners_->getResponderOutputListener();
}

void Handler::setupInitiatorEventListener() {
    ownListeners_.reset(Listeners::createInstance(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    listeners_ = ownListeners_.get();
}

// ---- the targets travel in the destination list

void Handler::_addRequestPath(msg::KivpRequestMessage* request, uint16_t length, const uint8_t* bytes) {
    request->addDestinationListPath(length, bytes);
}

void Handler::_markRequestPathsComplete(msg::KivpRequestMessage* request) {
    request->setDestinationListFlags(TARGETS_COMPLETE_);
}

void Handler::_onRequestPathsOverflow() {
    if (!_isSupported(Features::FEATURE_LARGE_FINPUT_MKD_LISTRAW_)) {
        // An older server takes no trailing targets: the negotiation step fails.
        throw;
    }
    _LUZOLogInfo(CLAZZ, 0, __LINE__,
                 "A size of target paths might be over limitation each message. Remaining paths will be sent on other "
                 "trailing messages during operation.");
}

bool Handler::_readRequestPaths(const msg::KivpRequestMessage& request, std::vector<std::string>& paths) const {
    for (uint16_t i = 0; i < request.getNumberOfDestinationListPaths(); ++i) {
        paths.push_back(_invert(request.getDestinationListPathLength(i), request.getDestinationListPathPtr(i)));
    }
    return request.hasDestinationListFlags(TARGETS_COMPLETE_);
}

// ---- the change records

void Handler::_fillRequestRecords(msg::KivpRequestMessage* request) {
    if (c_.usingModeSubstitute) {
        request->setChangeAttributesOperationOptionsModesNumberSubst(c_.modesSubstitute);
    }
    if (c_.usingModePlus) {
        request->setChangeAttributesOperationOptionsModesNumberPlus(c_.modesPlus);
    }
    if (c_.usingModeMinus) {
        request->setChangeAttributesOperationOptionsModesNumberMinus(c_.modesMinus);
    }
    if (c_.usingOwnerUidNumber) {
        request->setChangeAttributesOperationOptionsUidNumber(c_.uidNumber);
    }
    if (c_.usingOwnerGidNumber) {
        request->setChangeAttributesOperationOptionsGidNumber(c_.gidNumber);
    }
    if (c_.usingOwnerUidString) {
        std::unique_ptr<::_kiv::proto::KivpString> converted(_convertOperand(c_.uidString));
        request->setChangeAttributesOperationOptionsUidString(converted->getLength(), converted->getBytesPtr());
    }
    if (c_.usingOwnerGidString) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "on_next_req_msg gid_string_to_send %s", c_.gidString.c_str());
        std::unique_ptr<::_kiv::proto::KivpString> converted(_convertOperand(c_.gidString));
        request->setChangeAttributesOperationOptionsGidString(converted->getLength(), converted->getBytesPtr());
    }
    // One record per modifier; the first also holds the numbers and the owner.
    bool first = true;
    modifiers_.resetIterator();
    while (modifiers_.hasNext()) {
        const KivuUnixModeModifier* modifier = modifiers_.getNext();
        if (!first) {
            request->fixChangeAttributesOperationOptions();
        }
        first = false;
        uint8_t operations[KivuUnixModeModifier::MAX_OPERATIONS] = {};
        modifier->getOperations(operations);
        request->setChangeAttributesOperationOptionsModeModifier(modifier->getFlags(), modifier->getMask(),
                                                                 modifier->getModifier(), operations);
    }
    request->fixChangeAttributesOperationOptions();
}

void Handler::_readRequestRecords(msg::KivpRequestMessage& request) {
    request.resetTransferSyncExOptionsIterator();
    if (!request.hasNextTransferSyncExOptions()) {
        throw KivpException(CLAZZ, __LINE__, "A change-attribute request carries no change.", 0);
    }
    request.nextTransferSyncExOptions();
    if (!request.hasChangeAttributesOperationOptions()) {
        throw KivpException(CLAZZ, __LINE__, "A change-attribute request carries another operation's options.", 0);
    }
    const auto mode = [&request](uint8_t bit) { return request.hasChangeAttributesOperationOptionsModeFlags(bit); };
    const auto owner = [&request](uint8_t bit) { return request.hasChangeAttributesOperationOptionsOwnerFlags(bit); };
    c_.usingModeSubstitute = mode(Record::MODE_FLAGS_SUBST_);
    c_.modesSubstitute = c_.usingModeSubstitute ? request.getChangeAttributesOperationOptionsModesNumberSubst() : 0;
    c_.usingModePlus = mode(Record::MODE_FLAGS_PLUS_);
    c_.modesPlus = c_.usingModePlus ? request.getChangeAttributesOperationOptionsModesNumberPlus() : 0;
    c_.usingModeMinus = mode(Record::MODE_FLAGS_MINUS_);
    c_.modesMinus = c_.usingModeMinus ? request.getChangeAttributesOperationOptionsModesNumberMinus() : 0;
    c_.usingOwnerUidNumber = owner(Record::OWNER_FLAGS_UID_NUMBER_);
    c_.uidNumber = c_.usingOwnerUidNumber ? request.getChangeAttributesOperationOptionsUidNumber() : 0;
    c_.usingOwnerGidNumber = owner(Record::OWNER_FLAGS_GID_NUMBER_);
    c_.gidNumber = c_.usingOwnerGidNumber ? request.getChangeAttributesOperationOptionsGidNumber() : 0;
    c_.usingOwnerUidString = owner(Record::OWNER_FLAGS_UID_STRING_);
    c_.uidString = c_.usingOwnerUidString ? _invert(request.getChangeAttributesOperationOptionsUidStringLength(),
                                                    request.getChangeAttributesOperationOptionsUidStringPtr())
                                          : std::string();
    c_.usingOwnerGidString = owner(Record::OWNER_FLAGS_GID_STRING_);
    c_.gidString = c_.usingOwnerGidString ? _invert(request.getChangeAttributesOperationOptionsGidStringLength(),
                                                    request.getChangeAttributesOperationOptionsGidStringPtr())
                                          : std::string();
    if (c_.usingOwnerGidString) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "req_msg_on_notified gid_string_received %s", c_.gidString.c_str());
    }
    modifiers_.clear();
    for (;;) {
        if (request.hasChangeAttributesOperationOptions() && mode(Record::MODE_FLAGS_MODIFIER_)) {
            KivuUnixModeModifier modifier;
            modifier.setFlags(request.getChangeAttributesOperationOptionsModeModifierFlags());
            modifier.setMask(static_cast<uint16_t>(request.getChangeAttributesOperationOptionsModeModifierMask()));
            modifier.setModifier(
                static_cast<uint16_t>(request.getChangeAttributesOperationOptionsModeModifierModifier()));
            uint8_t operations[KivuUnixModeModifier::MAX_OPERATIONS] = {};
            request.getChangeAttributesOperationOptionsModeModifierOperations(operations);
            modifier.setOperations(operations);
            modifiers_.add(modifier);
        }
        if (!request.hasNextTransferSyncExOptions()) {
            break;
        }
        request.nextTransferSyncExOptions();
    }
}

}  // namespace _kiv::driver::chattr::session
