#include "operations/pwd/session/kivd_pwd_session_operation_handler.h"

#include <new>

#include "foundation/rt/exceptions.h"
#include "protocol/session/records/kivn_responder_properties.h"

namespace _kiv::driver::pwd::session {

namespace lr = ::luzo::_rt;
using Handler = KivdPrintWorkingDirectorySessionOperationHandler;

namespace {

Handler* createClient(uint16_t sequence, ::_kiv::proto::KivpSessionProperties* properties,
                      ::_kiv::proto::KivpSessionHandler* sessionHandler, ::_kiv::driver::KivdStringConverter* converter,
                      const Handler::Node& node, Handler::Listeners* listeners, Handler::Handlers* handlers) {
    auto* handler =
        new (std::nothrow) Handler(sequence, properties, sessionHandler, converter, node, listeners, handlers);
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
    return createClient(0, properties, sessionHandler, converter, node, listeners, handlers);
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
    return createClient(sequence, properties, sessionHandler, converter, node, listeners, handlers);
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

Handler::KivdPrintWorkingDirectorySessionOperationHandler(uint16_t sequence,
                                                                 ::_kiv::proto::KivpSessionProperties* properties,
                                                                 ::_kiv::proto::KivpSessionHandler* sessionHandler,
                                                                 ::_kiv::driver::KivdStringConverter* converter,
                                                                 const Node& node, Listeners* listeners,
                                                                 Handlers* handlers)
    : KivdSingleOperationSessionOperationHandler(false, sequence, OPERATION_TYPE_, properties, sessionHandler,
                                                 converter, node, listeners, handlers),
      listeners_(listeners) {
    _setOptions(sequence, OPT_PHYSICAL_, node.isPhysical());
    _setOptions(sequence, OPT_LOGICAL_, node.isLogical());
}

Handler::KivdPrintWorkingDirectorySessionOperationHandler(uint16_t sequence,
                                                                 ::_kiv::proto::KivpSessionProperties* properties,
                                                                 ::_kiv::proto::KivpSessionHandler* sessionHandler,
                                                                 ::_kiv::driver::KivdStringConverter* converter,
                                                                 const ::_kiv::node::KivnResponderProperties& node)
    : KivdSingleOperationSessionOperationHandler(false, sequence, OPERATION_TYPE_, properties, sessionHandler,
                                                 converter, node) {}

Handler::~KivdPrintWorkingDirectorySessionOperationHandler() { listeners_ = nullptr; }

::_kiv::driver::pwd::initiator::KivdiPrintWorkingDirectoryEventListener* Handler::getInitiatorEventListener() const {
    return listeners_ == nullptr ? nullptr : listeners_->getInitiatorEventListener();
}

::_kiv::driver::pwd::responder::KivdrPrintWorkingDirectoryEventListener* Handler::getResponderEventListener() const {
    return listeners_ == nullptr ? nullptr : listeners_->getResponderEventListener();
}

::_kiv::driver::pwd::responder::KivdrPrintWorkingDirectoryOutputListener* Handler::getResponderOutputListener() const {
    return listeners_ == nullptr ? nullptr : listeners_->getResponderOutputListener();
}

}  // namespace _kiv::driver::pwd::session
