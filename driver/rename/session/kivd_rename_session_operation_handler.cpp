#include "driver/rename/session/kivd_rename_session_operation_handler.h"

#include <memory>
#include <new>

#include "driver/kivd_document_root.h"
#include "driver/kivd_utility.h"
#include "driver/rename/kivd_rename_utility.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "node/kivn_responder_properties.h"
#include "protocol/session/kivp_session_properties.h"
#include "runtime/kiv_file.h"

namespace _kiv::driver::rename::session {

namespace lr = ::luzo::_rt;
using ::_kiv::_rt::KivFile;
using ::_kiv::driver::KivdDocumentRoot;
using ::_kiv::driver::rename::KivdRenameUtility;

namespace {

template <class... Args>
KivdRenameSessionOperationHandler* create(::_kiv::node::KivnRenameListeners* listeners,
                                          ::_kiv::node::KivnRenameHandlers* handlers, Args&&... args) {
    auto* handler =
        new (std::nothrow) KivdRenameSessionOperationHandler(std::forward<Args>(args)..., listeners, handlers);
    if (handler == nullptr) {
        // The handler would have owned the bundles.
        delete listeners;
        delete handlers;
        throw lr::LuzoStdException(KivdRenameSessionOperationHandler::CLAZZ, __LINE__, std::bad_alloc());
    }
    return handler;
}

KivdRenameSessionOperationHandler* createServing(uint16_t sequence, ::_kiv::proto::KivpSessionProperties* properties,
                                                 ::_kiv::proto::KivpSessionHandler* sessionHandler,
                                                 ::_kiv::driver::KivdStringConverter* converter,
                                                 const ::_kiv::node::KivnResponderProperties& node) {
    auto* handler = new (std::nothrow)
        KivdRenameSessionOperationHandler(false, sequence, true, properties, sessionHandler, converter, node);
    if (handler == nullptr) {
        throw lr::LuzoStdException(KivdRenameSessionOperationHandler::CLAZZ, __LINE__, std::bad_alloc());
    }
    return handler;
}

}  // namespace

KivdRenameSessionOperationHandler* KivdRenameSessionOperationHandler::createInstanceAsSession(
    ::_kiv::proto::KivpSessionProperties* properties, ::_kiv::proto::KivpSessionHandler* sessionHandler,
    ::_kiv::driver::KivdStringConverter* converter, const Node& node, ::_kiv::node::KivnRenameListeners* listeners,
    ::_kiv::node::KivnRenameHandlers* handlers) {
    return create(listeners, handlers, false, static_cast<uint16_t>(0), false, properties, sessionHandler, converter,
                  node);
}

KivdRenameSessionOperationHandler* KivdRenameSessionOperationHandler::createInstanceOverSession(
    uint16_t sequence, ::_kiv::proto::KivpSessionProperties* properties,
    ::_kiv::proto::KivpSessionHandler* sessionHandler, ::_kiv::driver::KivdStringConverter* converter,
    const Node& node, ::_kiv::node::KivnRenameListeners* listeners, ::_kiv::node::KivnRenameHandlers* handlers) {
    if (!s_hasSequence(sequence)) {
        delete listeners;
        delete handlers;
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__, "An operation over a session needs a sequence.");
    }
    return create(listeners, handlers, false, sequence, false, properties, sessionHandler, converter, node);
}

KivdRenameSessionOperationHandler* KivdRenameSessionOperationHandler::createInstanceAsSession(
    ::_kiv::proto::KivpSessionProperties* properties, ::_kiv::proto::KivpSessionHandler* sessionHandler,
    ::_kiv::driver::KivdStringConverter* converter, const ::_kiv::node::KivnResponderProperties& node) {
    KivdRenameSessionOperationHandler* handler = createServing(0, properties, sessionHandler, converter, node);
    handler->_setDocAcc(KivdDocumentRoot::DOC_ACC_WRITE);
    return handler;
}

KivdRenameSessionOperationHandler* KivdRenameSessionOperationHandler::createInstanceOverSession(
    uint16_t sequence, ::_kiv::proto::KivpSessionProperties* properties,
    ::_kiv::proto::KivpSessionHandler* sessionHandler, ::_kiv::driver::KivdStringConverter* converter,
    const ::_kiv::node::KivnResponderProperties& node) {
    if (!s_hasSequence(sequence)) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__, "An operation over a session needs a sequence.");
    }
    KivdRenameSessionOperationHandler* handler = createServing(sequence, properties, sessionHandler, converter, node);
    handler->_setDocAcc(KivdDocumentRoot::DOC_ACC_WRITE);
    return handler;
}

KivdRenameSessionOperationHandler::KivdRenameSessionOperationHandler(
    bool established, uint16_t sequence, bool serving, ::_kiv::proto::KivpSessionProperties* properties,
    ::_kiv::proto::KivpSessionHandler* sessionHandler, ::_kiv::driver::KivdStringConverter* converter,
    const Node& node, ::_kiv::node::KivnRenameListeners* listeners, ::_kiv::node::KivnRenameHandlers* handlers)
    : KivdSingleOperationSessionOperationHandler(established, sequence, OPERATION_TYPE_, properties, sessionHandler,
                                                 converter, node, listeners, handlers),
      listeners_(listeners),
      handlers_(handlers),
      node_(node.createClone()) {
    (void)serving;
    _setOptions(sequence, OPT_FORCE_, node_->isForce());
    _setOptions(sequence, OPT_INTERACTIVE_, node_->isInteractive());
    _setOptions(sequence, OPT_NO_OVERWRITE_, node_->isNoOverwrite());
    _setDestination(node_->getDestination());
}

KivdRenameSessionOperationHandler::KivdRenameSessionOperationHandler(
    bool established, uint16_t sequence, bool serving, ::_kiv::proto::KivpSessionProperties* properties,
    ::_kiv::proto::KivpSessionHandler* sessionHandler, ::_kiv::driver::KivdStringConverter* converter,
    const ::_kiv::node::KivnResponderProperties& node)
    : KivdSingleOperationSessionOperationHandler(established, sequence, OPERATION_TYPE_, properties, sessionHandler,
                                                 converter, node) {
    (void)serving;
}

KivdRenameSessionOperationHandler::~KivdRenameSessionOperationHandler() {
    listeners_ = nullptr;
    handlers_ = nullptr;
}

::_kiv::driver::rename::initiator::KivdiRenameEventListener*
KivdRenameSessionOperationHandler::getInitiatorEventListener() const {
    return listeners_ == nullptr ? nullptr : listeners_->getInitiatorEventListener();
}

::_kiv::driver::rename::responder::KivdrRenameEventListener*
KivdRenameSessionOperationHandler::getResponderEventListener() const {
    return listeners_ == nullptr ? nullptr : listeners_->getResponderEventListener();
}

::_kiv::driver::rename::responder::KivdrRenameOutputListener*
KivdRenameSessionOperationHandler::getResponderOutputListener() const {
    return listeners_ == nullptr ? nullptr : listeners_->getResponderOutputListener();
}

::_kiv::driver::rename::interaction::KivdrRenameConfirmationEventHandler*
KivdRenameSessionOperationHandler::getResponderConfirmationEventHandler() const {
    return handlers_ == nullptr ? nullptr : handlers_->getResponderConfirmationEventHandler();
}

void KivdRenameSessionOperationHandler::setupInitiatorEventListener() {
    ownListeners_.reset(::_kiv::node::KivnRenameListeners::createInstance(
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
        nullptr));
    listeners_ = ownListeners_.get();
}

void KivdRenameSessionOperationHandler::_validateDestination() {
    try {
        ::_kiv::proto::KivpSessionProperties* properties = _sessionProperties();
        std::unique_ptr<KivFile> destination(KivdUtility::createFileWithHomeAndWorkDir(
            getDestination(), properties->getUserHomeDirectory(), properties->getWorkingDirectory()));
        const uint16_t refused = _acquireDestination(*destination);
        if (refused != 0) {
            _setupAbortReason(refused);
            return;
        }
        if (!KivdRenameUtility::isDestinationAsDirectory(*destination, false, false, _getSources().size())) {
            return;
        }
        if (!destination->exists(false)) {
            _setupAbortReason(REASON_FILE_NOT_FOUND_);
        } else if (!destination->isDirectory(false)) {
            _setupAbortReason(REASON_NOT_DIRECTORY_);
        }
    } catch (const lr::LuzoSecurityException& e) {
        _setupAbortReason(REASON_FILE_ACCESS_DENIED_);
        _logCheckFailure(e, __LINE__);
    } catch (const lr::LuzoUnpermittedOperationException& e) {
        _setupAbortReason(REASON_OPERATION_NOT_PERMITTED_);
        _logCheckFailure(e, __LINE__);
    } catch (const lr::LuzoException& e) {
        _setupAbortReason(REASON_INTERNAL_ERROR_);
        _logCheckFailure(e, __LINE__);
    }
}

}  // namespace _kiv::driver::rename::session
