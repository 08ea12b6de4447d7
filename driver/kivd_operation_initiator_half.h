#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <string>

#include "driver/kivd_initiator.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/struct/header/kivp_struct_extension_header.h"

namespace _kiv::node {
class KivnProperties;
}  // namespace _kiv::node

namespace _kiv::driver {

// The serving half of a single-operation driver, the same for every such
// operation: it owns the manager, the finder, the requester and the module that
// performs the operation (Performer), the session manager and the adapter;
// wires, starts and unloads them, and turns the adapter's notices into the
// manager's and modules' steps. The operation names its classes and wires what
// its performer and requester call each other (`_wirePerformer`).
template <class Derived, class Manager, class Finder, class Requester, class Performer, class SessionManager,
          class Adapter, class Statistics>
class KivdOperationInitiatorHalf : public KivdInitiator {
public:
    // Defined below, instantiated once by each operation where its adapter is complete.
    ~KivdOperationInitiatorHalf() override;

    // Takes the session manager (also when it fails).
    static Derived* load(SessionManager* sessionManager, const ::_kiv::node::KivnProperties& nodeProperties,
                         KivdStringConverter* converter);

    void start() override {
        performer_.start();
        requester_.start();
        finder_.start();
    }
    bool abort(unsigned short reason, bool immediately) override;
    void unload() override {
        manager_.notifyUnloading();
        finder_.stop();
        finder_.join();
        requester_.stop();
        requester_.join();
        performer_.stop();
        performer_.join();
        manager_.notifyUnloaded();
    }
    bool isPerforming() const override;
    unsigned short getErrorCode() const override { return manager_.getReason(); }

    // The adapter's notices.
    void completeRequest(bool final) {
        if (manager_.isLoaded() && final) {
            manager_.notifyFinSent();
        }
    }
    void completeFileRequest(uint32_t) {}
    void failRequest(bool) {}
    void failFileRequest(uint32_t) {}
    void completeReset(unsigned short reason) {
        if (manager_.isLoaded()) {
            manager_.completeAbort(reason);
        }
    }
    void failReset(unsigned short reason) {
        if (manager_.isLoaded()) {
            manager_.failAbort(reason);
        }
    }
    void notifySignal(bool reset, unsigned short reason) {
        if (manager_.isLoaded() && reset) {
            manager_.notifyFailure(reason);
        }
    }
    void notifyRequest(bool final) {
        if (manager_.isLoaded() && final) {
            manager_.notifyFinReceived();
        }
    }
    void notifyRequestModuleFinished(uint8_t module) {
        if (manager_.isLoaded()) {
            _LUZOLogDebug(Derived::CLAZZ, 0, __LINE__, "notify_req_module_finished initiator mod_num=%u",
                          static_cast<unsigned>(module));
        }
    }
    void notifyRequestSource(const std::string& text) { finder_.notifySource(text); }
    void notifyRequestSourceFinished() { finder_.notifySourceFinished(); }
    // LuzoRuntimeException when acknowledged and error are both set or neither.
    void notifyFileResponse(uint32_t sequence, bool acknowledged, bool error, uint16_t reason) {
        if (acknowledged == error) {
            throw ::luzo::_rt::LuzoRuntimeException(
                Derived::CLAZZ, __LINE__, "The input flags are invalid. Both ack and err are true or Neither.");
        }
        if (manager_.isLoaded()) {
            requester_.notifyFileResponse(sequence, acknowledged ? 0 : reason);
        }
    }
    void notifyHeaderBlockSize(uint32_t size) { requester_.notifyBlockSize(size); }
    void notifyTransportIntoUnavailable() {
        if (manager_.isLoaded()) {
            manager_.setAbort(::_kiv::proto::msg::_struct::header::KivpStructResetExtensionHeader::REASON_NET_UNAVAIL);
        }
    }
    void queryStatistis(Statistics& statistics) const {
        _queryStatistics(statistics);
        statistics.update(manager_.getNumberOfFilesCompleted(), manager_.getNumberOfFilesRejected(),
                          manager_.getNumberOfFilesError());
    }

    Manager& getManager() { return manager_; }
    Finder& getFinder() { return finder_; }
    Requester& getRequester() { return requester_; }

protected:
    KivdOperationInitiatorHalf(SessionManager* sessionManager, KivdStringConverter* converter)
        : sessionManager_(sessionManager) {
        _setStringConverter(converter);
    }

    Manager manager_;
    Finder finder_;
    Requester requester_;
    Performer performer_;
    std::unique_ptr<Adapter> adapter_;
    std::unique_ptr<SessionManager> sessionManager_;

private:
    void _setup(const ::_kiv::node::KivnProperties& nodeProperties);
    Adapter* _checkAdapter() const;
};

template <class Derived, class Manager, class Finder, class Requester, class Performer, class SessionManager,
          class Adapter, class Statistics>
KivdOperationInitiatorHalf<Derived, Manager, Finder, Requester, Performer, SessionManager, Adapter,
                           Statistics>::~KivdOperationInitiatorHalf() {
    finder_.stop();
    requester_.stop();
    performer_.stop();
    finder_.join();
    requester_.join();
    performer_.join();
    sessionManager_.reset();
    adapter_.reset();
}

template <class Derived, class Manager, class Finder, class Requester, class Performer, class SessionManager,
          class Adapter, class Statistics>
Derived* KivdOperationInitiatorHalf<Derived, Manager, Finder, Requester, Performer, SessionManager, Adapter,
                                    Statistics>::load(SessionManager* sessionManager,
                                                      const ::_kiv::node::KivnProperties& nodeProperties,
                                                      KivdStringConverter* converter) {
    std::unique_ptr<Derived> initiator(new (std::nothrow) Derived(sessionManager, converter));
    if (!initiator) {
        delete sessionManager;
        throw ::luzo::_rt::LuzoStdException(Derived::CLAZZ, __LINE__, std::bad_alloc());
    }
    initiator->manager_.notifyLoading();
    initiator->_setup(nodeProperties);
    initiator->manager_.notifyLoaded();
    return initiator.release();
}

template <class Derived, class Manager, class Finder, class Requester, class Performer, class SessionManager,
          class Adapter, class Statistics>
bool KivdOperationInitiatorHalf<Derived, Manager, Finder, Requester, Performer, SessionManager, Adapter,
                                Statistics>::abort(unsigned short reason, bool immediately) {
    if (immediately && adapter_) {
        adapter_->setSignalImmediately();
    }
    return manager_.abort(reason);
}

template <class Derived, class Manager, class Finder, class Requester, class Performer, class SessionManager,
          class Adapter, class Statistics>
bool KivdOperationInitiatorHalf<Derived, Manager, Finder, Requester, Performer, SessionManager, Adapter,
                                Statistics>::isPerforming() const {
    Adapter* adapter = _checkAdapter();
    return !(adapter->isNotAnyMoreRequestesPerformed() && adapter->isNotAnyMoreNotificationArizes());
}

template <class Derived, class Manager, class Finder, class Requester, class Performer, class SessionManager,
          class Adapter, class Statistics>
void KivdOperationInitiatorHalf<Derived, Manager, Finder, Requester, Performer, SessionManager, Adapter,
                                Statistics>::_setup(const ::_kiv::node::KivnProperties& nodeProperties) {
    SessionManager* sessionManager = sessionManager_.get();
    if (sessionManager == nullptr) {
        throw ::luzo::_rt::LuzoNullPointerException(Derived::CLAZZ, __LINE__);
    }
    adapter_.reset(sessionManager->bindTransactionHandler(static_cast<Derived*>(this)));
    if (!adapter_) {
        throw ::luzo::_rt::LuzoNullPointerException(Derived::CLAZZ, __LINE__);
    }
    manager_.setSessionInitiator(adapter_.get());
    manager_.setup(sessionManager, nodeProperties, _getStringConverter());
    manager_.setFinderState(&finder_.getState());
    finder_.setManager(&manager_);
    finder_.setFilesOnWaiting(&requester_.getFilesOnWaiting());
    manager_.setRequesterState(&requester_.getState());
    requester_.setSessionInitiator(adapter_.get());
    requester_.setManager(&manager_);
    requester_.setFinderState(&finder_.getState());
    static_cast<Derived*>(this)->_wirePerformer();
    performer_.setSessionInitiator(adapter_.get());
    performer_.setManager(&manager_);
    performer_.setFileQueueOnAccepted(&requester_.getFilesOnAccepted());
    performer_.setRequesterStateConfirming(&requester_.getStateConfirming());
    finder_.setup();
    requester_.setup();
    performer_.setup();
}

template <class Derived, class Manager, class Finder, class Requester, class Performer, class SessionManager,
          class Adapter, class Statistics>
Adapter* KivdOperationInitiatorHalf<Derived, Manager, Finder, Requester, Performer, SessionManager, Adapter,
                                    Statistics>::_checkAdapter() const {
    if (!adapter_) {
        throw ::luzo::_rt::LuzoIllegalStateException(Derived::CLAZZ, __LINE__);
    }
    return adapter_.get();
}

}  // namespace _kiv::driver
