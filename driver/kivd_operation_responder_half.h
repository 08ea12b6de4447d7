#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>

#include "driver/kivd_responder.h"
#include "driver/kivd_worker.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/struct/header/kivp_struct_extension_header.h"
#include "protocol/session/records/kivd_exception.h"

namespace _kiv::node {
class KivnProperties;
}  // namespace _kiv::node

namespace _kiv::driver {

// The client half of a single-operation driver, the same for every such operation: it owns
// the manager, the three modules, the session manager and the adapter, wires and starts them,
// and turns the adapter's notices into the manager's and modules' steps. The operation gives
// the names of its classes and how a file request's flags land on its entry (`_onConfirm`,
// `_onNotify`). The notices wait for loading (kivdWaitForLoaded) and never use an entry that
// is not in the exchange the request belongs to.
template <class Derived, class Manager, class FileResponder, class FileMonitor, class SourceSupplier, class SessionManager,
          class Adapter, class File>
class KivdOperationResponderHalf : public KivdResponder {
public:
    ~KivdOperationResponderHalf() override;

    void start() override {
        if (sourceSupplier_) {
            sourceSupplier_->start();
        }
        fileMonitor_.start();
        fileResponder_.start();
    }
    bool abort(unsigned short reason, bool immediately) override;
    void unload() override {
        manager_.notifyUnloading();
        fileResponder_.stop();
        fileResponder_.join();
        fileMonitor_.stop();
        fileMonitor_.join();
        if (sourceSupplier_) {
            sourceSupplier_->stop();
            sourceSupplier_->join();
        }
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
    void completeFileResponse(uint32_t) {}
    void failRequest(bool) {}
    void failFileResponse(uint32_t) {}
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
        kivdWaitForLoaded(manager_);
        if (reset) {
            manager_.notifyFailure(reason);
        }
    }
    void notifyRequest(bool final) {
        kivdWaitForLoaded(manager_);
        if (final) {
            fileResponder_.notifyFin();
            fileMonitor_.notifyFin();
            manager_.notifyFinReceived();
        }
    }
    void notifyRequestModuleFinished(uint8_t module) {
        kivdWaitForLoaded(manager_);
        _LUZOLogDebug(_clazz(), 0, __LINE__, "notify_req_module_finished responder mod_num=%u",
                      static_cast<unsigned>(module));
        // Module 2 of the serving side sends the file requests: none follows its end.
        if (module == 2) {
            fileResponder_.notifyFin();
            fileMonitor_.notifyFin();
        }
    }
    // KivdException (reason 0) for a request that is neither confirm nor notify.
    void notifyFileRequest(uint32_t sequence, uint32_t sourceIndex, bool confirm, bool notify,
                           bool requireInteractivePermission, bool targetExists, bool done, char, size_t pathLength,
                           const char* path, bool, bool asDirectory, bool destinationAsDirectory,
                           uint16_t abortReason) {
        using Reasons = ::_kiv::proto::msg::_struct::header::KivpStructResetExtensionHeader;
        kivdWaitForLoaded(manager_);
        const std::string text = path != nullptr ? std::string(path, pathLength) : std::string();
        Adapter* adapter = _checkAdapter();
        if (confirm) {
            bool created = false;
            File* entry = manager_.ensureFile(sequence, sourceIndex, text, asDirectory, destinationAsDirectory, &created);
            if (entry == nullptr) {
                _LUZOLogInfo(_clazz(), 0, __LINE__, "File map full (%u).", sequence);
                adapter->respondFileToConfirm(sequence, Reasons::REASON_FILE_REQQ_FULL);
                return;
            }
            if (!created) {
                // A repeated confirm would answer and end the entry twice.
                _LUZOLogInfo(_clazz(), 0, __LINE__, "File request was duplicated (%u).", sequence);
                return;
            }
            entry->setRequireInteractivePermission(requireInteractivePermission);
            _onConfirm(*entry, targetExists);
            fileResponder_.notifyConfirming(entry, abortReason);
            return;
        }
        if (notify) {
            File* entry = manager_.queryFile(sequence);
            // Only an accepted entry is notified; any other is not in the exchange the notify belongs to.
            if (entry == nullptr || entry->getState() != Manager::STATE_ACCEPTED_) {
                adapter->respondFileToConfirm(sequence, Reasons::REASON_FILE_ENTRY_NOT_FOUND);
                return;
            }
            _onNotify(*entry, done);
            fileMonitor_.notifyNotifying(entry, abortReason);
            return;
        }
        throw KivdException(_clazz(), __LINE__, 0);
    }
    void notifyHeaderBlockSize(uint32_t size) {
        kivdWaitForLoaded(manager_);
        fileResponder_.notifyBlockSize(size);
    }
    void notifyTransportIntoUnavailable() {
        using Reasons = ::_kiv::proto::msg::_struct::header::KivpStructResetExtensionHeader;
        kivdWaitForLoaded(manager_);
        manager_.setAbort(Reasons::REASON_NET_UNAVAIL);
    }

    Manager& getManager() { return manager_; }
    bool hasSourceSupplier() const { return sourceSupplier_ != nullptr; }

protected:
    KivdOperationResponderHalf(SessionManager* sessionManager, KivdStringConverter* converter)
        : sessionManager_(sessionManager) {
        _setStringConverter(converter);
    }

    // Builds, sets up and loads the half; the session manager is the half's from the start, so
    // it goes with a half that fails.
    static Derived* _load(SessionManager* sessionManager, const ::_kiv::node::KivnProperties& nodeProperties,
                          KivdStringConverter* converter, const char* clazz) {
        std::unique_ptr<Derived> half(new (std::nothrow) Derived(sessionManager, converter));
        if (!half) {
            delete sessionManager;
            throw ::luzo::_rt::LuzoStdException(clazz, __LINE__, std::bad_alloc());
        }
        half->manager_.notifyLoading();
        half->_setup(nodeProperties);
        half->manager_.notifyLoaded();
        return half.release();
    }

    template <class Statistics>
    void _queryInto(Statistics& statistics) const {
        _queryStatistics(statistics);
        statistics.update(manager_.getNumberOfFilesCompleted(), manager_.getNumberOfFilesRejected(),
                          manager_.getNumberOfFilesError());
    }

    virtual const char* _clazz() const = 0;
    // A new confirm's extension flag (the target exists) and a notify's done flag.
    virtual void _onConfirm(File& entry, bool targetExists) = 0;
    virtual void _onNotify(File& entry, bool done) = 0;

    Manager manager_;

private:
    void _setup(const ::_kiv::node::KivnProperties& nodeProperties) {
        SessionManager* sessionManager = sessionManager_.get();
        if (sessionManager == nullptr) {
            throw ::luzo::_rt::LuzoNullPointerException(_clazz(), __LINE__);
        }
        adapter_.reset(sessionManager->bindTransactionHandler(static_cast<Derived*>(this)));
        if (!adapter_) {
            throw ::luzo::_rt::LuzoNullPointerException(_clazz(), __LINE__);
        }
        manager_.setSessionResponder(adapter_.get());
        manager_.setup(sessionManager, nodeProperties, _getStringConverter());
        manager_.setFileResponderState(&fileResponder_.getState());
        fileResponder_.setSessionResponder(adapter_.get());
        fileResponder_.setManager(&manager_);
        manager_.setFileMonitorState(&fileMonitor_.getState());
        fileMonitor_.setSessionResponder(adapter_.get());
        fileMonitor_.setManager(&manager_);
        if (!sessionManager->isSourceSupplyFinished()) {
            sourceSupplier_.reset(new (std::nothrow) SourceSupplier());
            if (!sourceSupplier_) {
                throw ::luzo::_rt::LuzoStdException(_clazz(), __LINE__, std::bad_alloc());
            }
            manager_.setSourceSupplierState(&sourceSupplier_->getState());
            sourceSupplier_->setManager(&manager_);
            sourceSupplier_->setSessionResponder(adapter_.get());
            sourceSupplier_->setSessionManager(sessionManager);
        }
        fileResponder_.setup();
        fileMonitor_.setup();
        if (sourceSupplier_) {
            sourceSupplier_->setup();
        }
    }
    Adapter* _checkAdapter() const {
        if (!adapter_) {
            throw ::luzo::_rt::LuzoIllegalStateException(_clazz(), __LINE__);
        }
        return adapter_.get();
    }

    FileResponder fileResponder_;
    FileMonitor fileMonitor_;
    std::unique_ptr<SourceSupplier> sourceSupplier_;
    std::unique_ptr<SessionManager> sessionManager_;
    std::unique_ptr<Adapter> adapter_;
};

template <class Derived, class Manager, class FileResponder, class FileMonitor, class SourceSupplier,
          class SessionManager, class Adapter, class File>
KivdOperationResponderHalf<Derived, Manager, FileResponder, FileMonitor, SourceSupplier, SessionManager, Adapter, File>::~KivdOperationResponderHalf() {
    // The threads end before anything they use goes.
    fileResponder_.stop();
    fileMonitor_.stop();
    if (sourceSupplier_) {
        sourceSupplier_->stop();
    }
    fileResponder_.join();
    fileMonitor_.join();
    if (sourceSupplier_) {
        sourceSupplier_->join();
    }
    adapter_.reset();
    sessionManager_.reset();
    sourceSupplier_.reset();
}

template <class Derived, class Manager, class FileResponder, class FileMonitor, class SourceSupplier,
          class SessionManager, class Adapter, class File>
bool KivdOperationResponderHalf<Derived, Manager, FileResponder, FileMonitor, SourceSupplier, SessionManager, Adapter, File>::abort(unsigned short reason, bool immediately) {
    if (immediately && adapter_) {
        adapter_->setSignalImmediately();
    }
    return manager_.abort(reason);
}

template <class Derived, class Manager, class FileResponder, class FileMonitor, class SourceSupplier,
          class SessionManager, class Adapter, class File>
bool KivdOperationResponderHalf<Derived, Manager, FileResponder, FileMonitor, SourceSupplier, SessionManager, Adapter, File>::isPerforming() const {
    Adapter* adapter = _checkAdapter();
    if (!adapter->isNotAnyMoreRequestesPerformed()) {
        return true;
    }
    return !adapter->isNotAnyMoreNotificationArizes();
}

}  // namespace _kiv::driver
