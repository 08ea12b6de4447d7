#include "driver/link/session/kivd_link_session_operation_handler.h"

#include <memory>
#include <new>

#include "driver/kivd_document_root.h"
#include "driver/kivd_utility.h"
#include "driver/link/kivd_link_utility.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "node/kivn_responder_properties.h"
#include "protocol/session/kivp_session_properties.h"
#include "runtime/kiv_file.h"

namespace _kiv::driver::link::session {

namespace lr = ::luzo::_rt;
using ::_kiv::_rt::KivFile;
using ::_kiv::driver::KivdDocumentRoot;
using ::_kiv::driver::link::KivdLinkUtility;

namespace {

template <class... Args>
KivdLinkSessionOperationHandler* create(::_kiv::node::KivnLinkListeners* listeners,
                                        ::_kiv::node::KivnLinkHandlers* handlers, Args&&... args) {
    auto* handler = new (std::nothrow) KivdLinkSessionOperationHandler(std::forward<Args>(args)..., listeners, handlers);
    if (handler == nullptr) {
        // The handler would have owned the bundles.
        delete listeners;
        delete handlers;
        throw lr::LuzoStdException(KivdLinkSessionOperationHandler::CLAZZ, __LINE__, std::bad_alloc());
    }
    return handler;
}

KivdLinkSessionOperationHandler* createServing(uint16_t sequence, ::_kiv::proto::KivpSessionProperties* properties,
                                               ::_kiv::proto::KivpSessionHandler* sessionHandler,
                                               ::_kiv::driver::KivdStringConverter* converter,
                                               const ::_kiv::node::KivnResponderProperties& node) {
    auto* handler = new (std::nothrow)
        KivdLinkSessionOperationHandler(false, sequence, true, properties, sessionHandler, converter, node);
    if (handler == nullptr) {
        throw lr::LuzoStdException(KivdLinkSessionOperationHandler::CLAZZ, __LINE__, std::bad_alloc());
    }
    return handler;
}

}  // namespace

KivdLinkSessionOperationHandler* KivdLinkSessionOperationHandler::createInstanceAsSession(
    ::_kiv::proto::KivpSessionProperties* properties, ::_kiv::proto::KivpSessionHandler* sessionHandler,
    ::_kiv::driver::KivdStringConverter* converter, const Node& node, ::_kiv::node::KivnLinkListeners* listeners,
    ::_kiv::node::KivnLinkHandlers* handlers) {
    return create(listeners, handlers, false, static_cast<uint16_t>(0), false, properties, sessionHandler, converter,
                  node);
}

KivdLinkSessionOperationHandler* KivdLinkSessionOperationHandler::createInstanceOverSession(
    uint16_t sequence, ::_kiv::proto::KivpSessionProperties* properties,
    ::_kiv::proto::KivpSessionHandler* sessionHandler, ::_kiv::driver::KivdStringConverter* converter,
    const Node& node, ::_kiv::node::KivnLinkListeners* listeners, ::_kiv::node::KivnLinkHandlers* handlers) {
    if (!s_hasSequence(sequence)) {
        delete listeners;
        delete handlers;
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__, "An operation over a session needs a sequence.");
    }
    return create(listeners, handlers, false, sequence, false, properties, sessionHandler, converter, node);
}

KivdLinkSessionOperationHandler* KivdLinkSessionOperationHandler::createInstanceAsSession(
    ::_kiv::proto::KivpSessionProperties* properties, ::_kiv::proto::KivpSessionHandler* sessionHandler,
    ::_kiv::driver::KivdStringConverter* converter, const ::_kiv::node::KivnResponderProperties& node) {
    KivdLinkSessionOperationHandler* handler = createServing(0, properties, sessionHandler, converter, node);
    handler->_setDocAcc(KivdDocumentRoot::DOC_ACC_WRITE);
    return handler;
}

KivdLinkSessionOperationHandler* KivdLinkSessionOperationHandler::createInstanceOverSession(
    uint16_t sequence, ::_kiv::proto::KivpSessionProperties* properties,
    ::_kiv::proto::KivpSessionHandler* sessionHandler, ::_kiv::driver::KivdStringConverter* converter,
    const ::_kiv::node::KivnResponderProperties& node) {
    if (!s_hasSequence(sequence)) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__, "An operation over a session needs a sequence.");
    }
    KivdLinkSessionOperationHandler* handler = createServing(sequence, properties, sessionHandler, converter, node);
    handler->_setDocAcc(KivdDocumentRoot::DOC_ACC_WRITE);
    return handler;
}

KivdLinkSessionOperationHandler::KivdLinkSessionOperationHandler(
    bool established, uint16_t sequence, bool serving, ::_kiv::proto::KivpSessionProperties* properties,
    ::_kiv::proto::KivpSessionHandler* sessionHandler, ::_kiv::driver::KivdStringConverter* converter,
    const Node& node, ::_kiv::node::KivnLinkListeners* listeners, ::_kiv::node::KivnLinkHandlers* handlers)
    : KivdSingleOperationSessionOperationHandler(established, sequence, OPERATION_TYPE_, properties, sessionHandler,
                                                 converter, node, listeners, handlers),
      listeners_(listeners),
      handlers_(handlers),
      node_(node.createClone()) {
    (void)serving;
    _setOptions(sequence, OPT_FORCE_, node_->isForce());
    _setOptions(sequence, OPT_INTERACTIVE_, node_->isInteractive());
    _setOptions(sequence, OPT_NO_DEREFERENCE_, node_->isNoDereference());
    _setOptions(sequence, OPT_SYMBOLIC_, node_->isSymbolic());
    _setOptions(sequence, OPT_LOGICAL_, node_->isLogical());
    _setOptions(sequence, OPT_PHYSICAL_, node_->isPhysical());
    _setOptions(sequence, OPT_SYMLINK_TARGET_EXPAND_RELATIVE_, node_->getSymlinkTargetExpandRelativeToAbsolute());
    _setDestination(node_->getDestination());
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "construct symlink_target_expand_relative=%d",
                  getSymlinkTargetExpandRelativeToAbsolute() ? 1 : 0);
}

KivdLinkSessionOperationHandler::KivdLinkSessionOperationHandler(
    bool established, uint16_t sequence, bool serving, ::_kiv::proto::KivpSessionProperties* properties,
    ::_kiv::proto::KivpSessionHandler* sessionHandler, ::_kiv::driver::KivdStringConverter* converter,
    const ::_kiv::node::KivnResponderProperties& node)
    : KivdSingleOperationSessionOperationHandler(established, sequence, OPERATION_TYPE_, properties, sessionHandler,
                                                 converter, node) {
    (void)serving;
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "construct symlink_target_expand_relative=%d",
                  getSymlinkTargetExpandRelativeToAbsolute() ? 1 : 0);
}

KivdLinkSessionOperationHandler::~KivdLinkSessionOperationHandler() {
    listeners_ = nullptr;
    handlers_ = nullptr;
}

void KivdLinkSessionOperationHandler::setSymlinkTargetExpandRelativeToAbsolute(bool on) {
    _setOptions(getSequence(), OPT_SYMLINK_TARGET_EXPAND_RELATIVE_, on);
}

bool KivdLinkSessionOperationHandler::getSymlinkTargetAcceptExpandRelativeToAbsolute() const {
    _checkNodeProps(__LINE__);
    return node_->getSymlinkTargetAcceptExpandRelativeToAbsolute();
}

::_kiv::driver::link::initiator::KivdiLinkEventListener* KivdLinkSessionOperationHandler::getInitiatorEventListener()
    const {
    return listeners_ == nullptr ? nullptr : listeners_->getInitiatorEventListener();
}

::_kiv::driver::link::responder::KivdrLinkEventListener* KivdLinkSessionOperationHandler::getResponderEventListener()
    const {
    return listeners_ == nullptr ? nullptr : listeners_->getResponderEventListener();
}

::_kiv::driver::link::responder::KivdrLinkOutputListener*
KivdLinkSessionOperationHandler::getResponderOutputListener() const {
    return listeners_ == nullptr ? nullptr : listeners_->getResponderOutputListener();
}

::_kiv::driver::link::interaction::KivdrLinkConfirmationEventHandler*
KivdLinkSessionOperationHandler::getResponderConfirmationEventHandler() const {
    return handlers_ == nullptr ? nullptr : handlers_->getResponderConfirmationEventHandler();
}

void KivdLinkSessionOperationHandler::setupInitiatorEventListener() {
    ownListeners_.reset(::_kiv::node::KivnLinkListeners::createInstance(
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
        nullptr));
    listeners_ = ownListeners_.get();
}

// ---- the destination on the serving side

void KivdLinkSessionOperationHandler::_validateDestination() {
    try {
        ::_kiv::proto::KivpSessionProperties* properties = _sessionProperties();
        std::unique_ptr<KivFile> destination(KivdUtility::createFileWithHomeAndWorkDir(
            getDestination(), properties->getUserHomeDirectory(), properties->getWorkingDirectory()));
        const uint16_t refused = _acquireDestination(*destination);
        if (refused != 0) {
            _setupAbortReason(refused);
            return;
        }
        const bool noDereference = isNoDereference();
        std::unique_ptr<KivFile> dereferenced(
            KivdLinkUtility::createDestinationDereferenced(*destination, noDereference));
        if (!KivdLinkUtility::isDestinationAsDirectory(*destination, dereferenced.get(), false, false,
                                                       _getSources().size())) {
            return;
        }
        const KivFile& tested = dereferenced != nullptr ? *dereferenced : *destination;
        if (!tested.exists(noDereference)) {
            _setupAbortReason(REASON_FILE_NOT_FOUND_);
        } else if (!tested.isDirectory(noDereference)) {
            _setupAbortReason(REASON_NOT_DIRECTORY_);
        }
    } catch (const lr::LuzoException& e) {
        _setupAbortReason(REASON_INTERNAL_ERROR_);
        _logCheckFailure(e, __LINE__);
    }
}

}  // namespace _kiv::driver::link::session
