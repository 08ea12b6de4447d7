#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "driver/_session/kivd_single_operation_session_operation_handler.h"
#include "driver/kivd_operation_initiator_modules.h"
#include "driver/kivd_utility.h"
#include "driver/kivd_wildcards_filename_filter.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/reasons.h"
#include "protocol/session/kivp_session_properties.h"
#include "protocol/session/records/kivd_document_root.h"
#include "runtime/kiv_file.h"

namespace _kiv::node {
class KivnResponderProperties;
}  // namespace _kiv::node

namespace _kiv::driver {

// A single-operation driver's operation in a session, one per peer, for an operation whose
// client carries its options, a destination and the sources into the negotiation and whose
// serving side (document access write) checks the destination before it answers. `Types` names
// the node properties (Node), the two bundles (Listeners, Handlers) and what they give
// (InitiatorEventListener, ResponderEventListener, ResponderOutputListener,
// ConfirmationEventHandler). The operation (Derived) sets its options from the node properties
// in its client constructor, checks a destination that has to be a directory
// (`_validateDestinationDirectory`) and says with ACCESS_FAILURES_REFUSED_ whether an access or
// permission failure of the check refuses with its own reason rather than as an internal error.
template <class Derived, class Types>
class KivdOperationSessionOperationHandler : public _session::KivdSingleOperationSessionOperationHandler {
public:
    using Node = typename Types::Node;
    using Listeners = typename Types::Listeners;
    using Handlers = typename Types::Handlers;

    static constexpr uint32_t OPT_FORCE_ = 0x001U;
    static constexpr uint32_t OPT_INTERACTIVE_ = 0x002U;

    static constexpr uint16_t REASON_OPERATION_NOT_PERMITTED_ = ::_kiv::reason::OPERATION_NOT_PERMITTED;

    // The client of the operation negotiated with the session (sequence 0); takes over both
    // bundles (either may be null).
    static Derived* createInstanceAsSession(::_kiv::proto::KivpSessionProperties* properties,
                                            ::_kiv::proto::KivpSessionHandler* sessionHandler,
                                            KivdStringConverter* converter, const Node& node, Listeners* listeners,
                                            Handlers* handlers) {
        return _create(listeners, handlers, false, static_cast<uint16_t>(0), false, properties, sessionHandler,
                       converter, node);
    }
    // A client operation over an established session; sequence 0 raises
    // LuzoIllegalArgumentException.
    static Derived* createInstanceOverSession(uint16_t sequence, ::_kiv::proto::KivpSessionProperties* properties,
                                              ::_kiv::proto::KivpSessionHandler* sessionHandler,
                                              KivdStringConverter* converter, const Node& node, Listeners* listeners,
                                              Handlers* handlers) {
        if (!s_hasSequence(sequence)) {
            delete listeners;
            delete handlers;
            throw ::luzo::_rt::LuzoIllegalArgumentException(Derived::CLAZZ, __LINE__,
                                                            "An operation over a session needs a sequence.");
        }
        return _create(listeners, handlers, false, sequence, false, properties, sessionHandler, converter, node);
    }
    // The serving side (document access write). It has to exist before the Hello is notified:
    // its construction clears the session's option word, into which the Hello brings the bits.
    static Derived* createInstanceAsSession(::_kiv::proto::KivpSessionProperties* properties,
                                            ::_kiv::proto::KivpSessionHandler* sessionHandler,
                                            KivdStringConverter* converter,
                                            const ::_kiv::node::KivnResponderProperties& node) {
        Derived* handler = _createServing(0, properties, sessionHandler, converter, node);
        handler->_setDocAcc(KivdDocumentRoot::DOC_ACC_WRITE);
        return handler;
    }
    static Derived* createInstanceOverSession(uint16_t sequence, ::_kiv::proto::KivpSessionProperties* properties,
                                              ::_kiv::proto::KivpSessionHandler* sessionHandler,
                                              KivdStringConverter* converter,
                                              const ::_kiv::node::KivnResponderProperties& node) {
        if (!s_hasSequence(sequence)) {
            throw ::luzo::_rt::LuzoIllegalArgumentException(Derived::CLAZZ, __LINE__,
                                                            "An operation over a session needs a sequence.");
        }
        Derived* handler = _createServing(sequence, properties, sessionHandler, converter, node);
        handler->_setDocAcc(KivdDocumentRoot::DOC_ACC_WRITE);
        return handler;
    }

    ~KivdOperationSessionOperationHandler() override {
        listeners_ = nullptr;
        handlers_ = nullptr;
    }

    virtual bool isForce() const { return _hasOptions(OPT_FORCE_); }
    virtual bool isInteractive() const { return _hasOptions(OPT_INTERACTIVE_); }

    typename Types::InitiatorEventListener* getInitiatorEventListener() const {
        return listeners_ == nullptr ? nullptr : listeners_->getInitiatorEventListener();
    }
    typename Types::ResponderEventListener* getResponderEventListener() const {
        return listeners_ == nullptr ? nullptr : listeners_->getResponderEventListener();
    }
    typename Types::ResponderOutputListener* getResponderOutputListener() const {
        return listeners_ == nullptr ? nullptr : listeners_->getResponderOutputListener();
    }
    typename Types::ConfirmationEventHandler* getResponderConfirmationEventHandler() const {
        return handlers_ == nullptr ? nullptr : handlers_->getResponderConfirmationEventHandler();
    }
    // The serving side's own bundle: a logging wrapper of the serving module's events, which the
    // end point wires into the driver.
    void setupInitiatorEventListener() {
        ownListeners_.reset(Listeners::createInstance(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
        listeners_ = ownListeners_.get();
    }

protected:
    // The client side: sets force and interactive from the node properties, which the operation
    // then reads its own options from.
    KivdOperationSessionOperationHandler(bool established, uint16_t sequence,
                                         ::_kiv::proto::KivpSessionProperties* properties,
                                         ::_kiv::proto::KivpSessionHandler* sessionHandler,
                                         KivdStringConverter* converter, const Node& node, Listeners* listeners,
                                         Handlers* handlers)
        : KivdSingleOperationSessionOperationHandler(established, sequence, Derived::OPERATION_TYPE_, properties,
                                                     sessionHandler, converter, node, listeners, handlers),
          listeners_(listeners),
          handlers_(handlers),
          node_(node.createClone()) {
        _setOptions(sequence, OPT_FORCE_, node_->isForce());
        _setOptions(sequence, OPT_INTERACTIVE_, node_->isInteractive());
    }
    // The serving side.
    KivdOperationSessionOperationHandler(bool established, uint16_t sequence,
                                         ::_kiv::proto::KivpSessionProperties* properties,
                                         ::_kiv::proto::KivpSessionHandler* sessionHandler,
                                         KivdStringConverter* converter,
                                         const ::_kiv::node::KivnResponderProperties& node)
        : KivdSingleOperationSessionOperationHandler(established, sequence, Derived::OPERATION_TYPE_, properties,
                                                     sessionHandler, converter, node) {}

    const char* _className() const override { return Derived::CLAZZ; }
    bool _hasNodeProperties() const override { return node_ != nullptr; }
    void _resetNodeSources() override { node_->resetSourceIterator(); }
    bool _hasNextNodeSource() override { return node_->hasNextSource(); }
    std::string _nextNodeSource() override { return node_->nextSource(); }
    void _validateDestination() override {
        namespace lr = ::luzo::_rt;
        try {
            ::_kiv::proto::KivpSessionProperties* properties = _sessionProperties();
            std::unique_ptr<::_kiv::_rt::KivFile> destination(KivdUtility::createFileWithHomeAndWorkDir(
                getDestination(), properties->getUserHomeDirectory(), properties->getWorkingDirectory()));
            // No system takes such a name: a single target fails alone under it, several have no
            // directory to go into.
            if (const uint16_t tooLong = kivdReasonOfLength(destination->getAbsolutePath()); tooLong != 0) {
                if (_countTargets() > 1) _setupAbortReason(tooLong);
                return;
            }
            const uint16_t refused = _acquireDestination(*destination);
            if (refused != 0) {
                _setupAbortReason(refused);
                return;
            }
            static_cast<Derived*>(this)->_validateDestinationDirectory(*destination);
        } catch (const lr::LuzoSecurityException& e) {
            _setupAbortReason(Derived::ACCESS_FAILURES_REFUSED_ ? REASON_FILE_ACCESS_DENIED_ : REASON_INTERNAL_ERROR_);
            _logCheckFailure(e, __LINE__);
        } catch (const lr::LuzoUnpermittedOperationException& e) {
            _setupAbortReason(Derived::ACCESS_FAILURES_REFUSED_ ? REASON_OPERATION_NOT_PERMITTED_
                                                                : REASON_INTERNAL_ERROR_);
            _logCheckFailure(e, __LINE__);
        } catch (const lr::LuzoException& e) {
            _setupAbortReason(REASON_INTERNAL_ERROR_);
            _logCheckFailure(e, __LINE__);
        }
    }

    const Node& _node() const { return *node_; }

    // How many targets the sources give with their patterns expanded, counted up to two: several
    // need a directory as the destination whether written out or matched, and the run is refused
    // before the first is acted on. A pattern whose directory the areas do not let us read, or
    // one that cannot be used, counts once: it fails alone later.
    size_t _countTargets() {
        namespace lr = ::luzo::_rt;
        const std::vector<std::string>& sources = _getSources();
        if (sources.size() != 1) {
            return sources.size();
        }
        ::_kiv::proto::KivpSessionProperties* properties = _sessionProperties();
        std::unique_ptr<::_kiv::_rt::KivFile> source(KivdUtility::createFileWithHomeAndWorkDir(
            sources.front(), properties->getUserHomeDirectory(), properties->getWorkingDirectory()));
        const std::string name = source->getName();
        if (!KivdUtility::hasWildcards(name)) {
            return 1;
        }
        std::unique_ptr<::_kiv::_rt::KivFile> directory(source->createParent());
        if (directory == nullptr || kivdReasonOfLength(directory->getAbsolutePath()) != 0) {
            return 1;
        }
        int32_t rejected = KivdDocumentRoot::DOC_RJT_REASON_NONE;
        if ((!properties->getDocumentRoots().empty() &&
             !properties->acquire(*directory, KivdDocumentRoot::DOC_ACC_READ, false, rejected)) ||
            kivdListingRefused(&properties->getDocumentRoots(), directory->getPath())) {
            return 1;
        }
        try {
            KivdWildcardsFilenameFilter filter;
            if (!filter.loadWildcardsPattern(name, name, source->getPath(), false)) {
                return 1;
            }
            return kivdListMatchesBeneath(&properties->getDocumentRoots(), directory->getPath(), filter, 2).size() > 1
                       ? 2
                       : 1;
        } catch (const lr::LuzoException& e) {
            _logCheckFailure(e, __LINE__);
            return 1;
        }
    }

private:
    template <class... Args>
    static Derived* _create(Listeners* listeners, Handlers* handlers, Args&&... args) {
        auto* handler = new (std::nothrow) Derived(std::forward<Args>(args)..., listeners, handlers);
        if (handler == nullptr) {
            // The handler would have owned the bundles.
            delete listeners;
            delete handlers;
            throw ::luzo::_rt::LuzoStdException(Derived::CLAZZ, __LINE__, std::bad_alloc());
        }
        return handler;
    }
    static Derived* _createServing(uint16_t sequence, ::_kiv::proto::KivpSessionProperties* properties,
                                   ::_kiv::proto::KivpSessionHandler* sessionHandler, KivdStringConverter* converter,
                                   const ::_kiv::node::KivnResponderProperties& node) {
        auto* handler = new (std::nothrow) Derived(false, sequence, true, properties, sessionHandler, converter, node);
        if (handler == nullptr) {
            throw ::luzo::_rt::LuzoStdException(Derived::CLAZZ, __LINE__, std::bad_alloc());
        }
        return handler;
    }

    Listeners* listeners_ = nullptr;
    std::unique_ptr<Listeners> ownListeners_;
    Handlers* handlers_ = nullptr;
    std::unique_ptr<Node> node_;
};

}  // namespace _kiv::driver
