#include "operations/listraw/session/kivd_listraw_session_operation_handler.h"

#include <memory>
#include <new>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/kivp_request_message.h"
#include "protocol/session/kivp_session_handler.h"
#include "protocol/session/kivp_string.h"
#include "protocol/session/records/kivd_document_root.h"
#include "protocol/session/records/kivd_string_converter.h"
#include "protocol/session/records/kivn_responder_properties.h"
#include "protocol/session/version/kivp_protocol_version_utility.h"

namespace _kiv::driver::listraw::session {

namespace lr = ::luzo::_rt;
namespace msg = ::_kiv::proto::msg;
using Features = ::_kiv::proto::version::KivpProtocolVersionUtility;
using Handler = KivdListRawSessionOperationHandler;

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

Handler::KivdListRawSessionOperationHandler(uint16_t sequence, ::_kiv::proto::KivpSessionProperties* properties,
                                             ::_kiv::proto::KivpSessionHandler* sessionHandler,
                                             ::_kiv::driver::KivdStringConverter* converter, const Node& node,
                                             Listeners* listeners, Handlers* handlers)
    : KivdSingleOperationSessionOperationHandler(false, sequence, OPERATION_TYPE_, properties, sessionHandler,
                                                 converter, node, listeners, handlers),
      listeners_(listeners),
      handlers_(handlers),
      node_(node.createClone()),
      options_(node_->getOptions()) {
    _setOptions(sequence, OPT_QUERY_TYPE_, node_->isQueryType());
}

Handler::KivdListRawSessionOperationHandler(uint16_t sequence, ::_kiv::proto::KivpSessionProperties* properties,
                                             ::_kiv::proto::KivpSessionHandler* sessionHandler,
                                             ::_kiv::driver::KivdStringConverter* converter,
                                             const ::_kiv::node::KivnResponderProperties& node)
    : KivdSingleOperationSessionOperationHandler(false, sequence, OPERATION_TYPE_, properties, sessionHandler,
                                                 converter, node) {
    // Listing needs read access to the document areas.
    _setDocAcc(::_kiv::driver::KivdDocumentRoot::DOC_ACC_READ);
}

Handler::~KivdListRawSessionOperationHandler() {
    listeners_ = nullptr;
    handlers_ = nullptr;
}

::_kiv::driver::listraw::initiator::KivdiListRawEventListener* Handler::getInitiatorEventListener() const {
    return listeners_ == nullptr ? nullptr : listeners_->getInitiatorEventListener();
}

::_kiv::driver::listraw::responder::KivdrListRawEventListener* Handler::getResponderEventListener() const {
    return listeners_ == nullptr ? nullptr : listeners_->getResponderEventListener();
}

::_kiv::driver::listraw::responder::KivdrListRawOutputListener* Handler::getResponderOutputListener() const {
    return listeners_ == nullptr ? nullptr : listeners_->getResponderOutputListener();
}

// ---- the paths travel in the destination list

void Handler::_addRequestPath(msg::KivpRequestMessage* request, uint16_t length, const uint8_t* bytes) {
    request->addDestinationListPath(length, bytes);
}

void Handler::_markRequestPathsComplete(msg::KivpRequestMessage* request) {
    request->setDestinationListFlags(PATHS_COMPLETE_);
}

void Handler::_onRequestPathsOverflow() {
    ::_kiv::proto::KivpSessionHandler* session = _sessionHandler();
    if (!session->hasValidatedProtocolVersion() ||
        !Features::isSupported(Features::FEATURE_LARGE_FINPUT_MKD_LISTRAW_, session->getValidatedProtocolVersion())) {
        // A server that takes no trailing paths: the negotiation step fails.
        throw;
    }
    _LUZOLogInfo(CLAZZ, 0, __LINE__,
                 "A size of paths might be over limitation each message. Remaining paths will be sent on other "
                 "trailing messages during operation.");
}

bool Handler::_readRequestPaths(const msg::KivpRequestMessage& request, std::vector<std::string>& paths) const {
    for (uint16_t i = 0; i < request.getNumberOfDestinationListPaths(); ++i) {
        paths.push_back(_invert(request.getDestinationListPathLength(i), request.getDestinationListPathPtr(i)));
    }
    return request.hasDestinationListFlags(PATHS_COMPLETE_);
}

// ---- the listing options travel in the text block

void Handler::_fillRequestRecords(msg::KivpRequestMessage* request) {
    if (options_.empty()) {
        return;
    }
    std::unique_ptr<::_kiv::proto::KivpString> converted(_sconv()->convert(options_, false));
    request->setTextBlockFlags(0);
    request->setTextBlockSequence(0);
    request->setTextBlockText(converted->getLength(), converted->getBytesPtr());
}

void Handler::_readRequestRecords(msg::KivpRequestMessage& request) {
    options_.clear();
    if (request.hasTextBlock()) {
        options_ = _invert(request.getTextBlockTextLength(), request.getTextBlockTextPtr());
    }
}

}  // namespace _kiv::driver::listraw::session
