#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "driver/kivd_manager.h"
#include "driver/kivd_operation_responder_manager.h"
#include "foundation/log/luzo_log.h"
#include "foundation/util/interaction/luzo_interactive_event.h"
#include "protocol/session/records/kivd_document_root.h"

namespace _kiv::node {
class KivnProperties;
}  // namespace _kiv::node

namespace _kiv::driver {

class KivdStringConverter;

// The coordinator of the client half of a single-operation driver: the file table, the entry
// transitions with their records and counts, the end of the operation and the confirmation
// question. `Types` names the operation's classes (Base, File, Files, Event, EventListener,
// EventListenerImpl, OutputListener, OutputListenerImpl, Properties, ConfirmationEvent,
// ConfirmationEventHandler, ConfirmationEventDefaultHandler, ConfirmationEventResponse, Adapter,
// SessionManager) and the INFO line of an unanswered question (NO_CONFIRMATION_LINE). The
// operation (Derived) fills the question's flags (`_fillConfirmation`).
template <class Derived, class Types>
class KivdOperationResponderFilesManager : public KivdOperationResponderManager<typename Types::Base> {
public:
    using File = typename Types::File;
    using Files = typename Types::Files;
    using EventListener = typename Types::EventListener;
    using OutputListener = typename Types::OutputListener;
    using Properties = typename Types::Properties;
    using ConfirmationEventHandler = typename Types::ConfirmationEventHandler;

    static constexpr uint8_t STATE_CONFIRMING_ = Files::STATE_CONFIRMING_;
    static constexpr uint8_t STATE_ACCEPTED_ = Files::STATE_ACCEPTED_;
    static constexpr uint8_t STATE_NOTIFYING_ = Files::STATE_NOTIFYING_;
    static constexpr uint8_t STATE_COMPLETED_ = Files::STATE_COMPLETED_;
    static constexpr uint8_t STATE_REJECTED_ = Files::STATE_REJECTED_;
    static constexpr uint8_t STATE_ERROR_ = Files::STATE_ERROR_;

    KivdOperationResponderFilesManager()
        : files_(Derived::CLAZZ, &defaultEventListener_, &defaultOutputListener_),
          confirmationHandler_(&defaultConfirmationHandler_) {}
    ~KivdOperationResponderFilesManager() override = default;

    void notifyUnloaded() override { KivdManager::notifyUnloaded(); }
    void notifyBegin() override {
        typename Types::Event event;
        files_.eventListener()->onBegin(event);
    }
    uint64_t getInitialHeaderBlockSize() const override { return properties_.getInitialHeaderBlockSize(); }
    uint64_t getMaximumHeaderBlockSize() const override { return properties_.getMaximumHeaderBlockSize(); }
    bool isAvailableForInteraction() const override { return properties_.isAvailableForInteraction(); }
    bool isUsingSessionSecurity() const override { return properties_.isUsingSessionSecurity(); }
    bool isUsingPrivilegeSeparation() const override { return properties_.isUsingPrivilegeSeparation(); }
    virtual bool isForce() const { return properties_.isForce(); }
    virtual bool isInteractive() const { return properties_.isInteractive(); }
    // True means go ahead; no response is no.
    virtual bool requestConfirmUI(const std::string& path, bool asDirectory, bool destinationAsDirectory,
                                  bool toExists) {
        typename Types::ConfirmationEvent event;
        event.setDestinationPath(properties_.getDestination());
        event.setSourcePath(path);
        Derived::_fillConfirmation(event, asDirectory, destinationAsDirectory, toExists);
        std::unique_ptr<::luzo::util::interaction::LuzoInteractiveEventResponse> response(
            confirmationHandler_.load()->createPerform(event));
        if (response == nullptr) {
            _LUZOLogInfo(Derived::CLAZZ, 0, __LINE__, Types::NO_CONFIRMATION_LINE, path.c_str());
            return false;
        }
        return static_cast<typename Types::ConfirmationEventResponse&>(*response).getValue();
    }

    void setup(typename Types::SessionManager* sessionManager, const ::_kiv::node::KivnProperties& nodeProperties,
               KivdStringConverter* converter);
    void setSessionResponder(typename Types::Adapter* adapter);
    // Null restores the default one.
    void setEventListener(EventListener* listener) { files_.setEventListener(listener); }
    void setOutputListener(OutputListener* listener) { files_.setOutputListener(listener); }

    // The entry of that sequence, or a new one; null when the table refuses a new entry.
    File* ensureFile(uint32_t sequence, uint32_t sourceIndex, const std::string& path, bool asDirectory,
                     bool destinationAsDirectory, bool* created = nullptr) {
        return files_.ensure(sequence, sourceIndex, path, asDirectory, destinationAsDirectory, created);
    }
    File* queryFile(uint32_t sequence) { return files_.query(sequence); }
    File* removeFile(uint32_t sequence) { return files_.remove(sequence); }
    size_t getNumberOfFiles() { return files_.size(); }

    void notifyFileConfirming(File* entry) { files_.notifyConfirming(entry); }
    void notifyFileAccepted(File* entry) { files_.notifyAccepted(entry); }
    void notifyFileNotifying(File* entry) { files_.notifyNotifying(entry); }
    // The three endings take the entry out of the table and give up the table's hold on it.
    void notifyFileCompleted(File* entry) { files_.notifyCompleted(entry); }
    void notifyFileRejected(File* entry, uint16_t reason) { files_.notifyRejected(entry, reason); }
    void notifyFileError(File* entry, uint16_t reason) { files_.notifyError(entry, reason); }
    // Gives up one hold; the last deletes the entry.
    void releaseFile(File* entry) { Files::release(entry); }

    uint32_t getMaximumNumberOfFileResponsesOnce() const { return properties_.getMaximumNumberOfFilesOnce(); }
    const Properties& getProperties() const { return properties_; }

    uint64_t getNumberOfFilesCompleted() const { return files_.completed(); }
    uint64_t getNumberOfFilesRejected() const { return files_.rejected(); }
    uint64_t getNumberOfFilesError() const { return files_.error(); }

protected:
    const char* _clazz() const override { return Derived::CLAZZ; }
    void _raiseCompleted() override {
        typename Types::Event event;
        files_.eventListener()->onCompleted(event);
    }
    void _raiseFailed(unsigned short reason) override {
        typename Types::Event event;
        event.setValues(reason);
        files_.eventListener()->onFailed(event);
    }
    // Null restores the default one.
    void _setConfirmationEventHandler(ConfirmationEventHandler* handler) {
        confirmationHandler_ = handler != nullptr ? handler : &defaultConfirmationHandler_;
    }

    typename Types::EventListenerImpl defaultEventListener_;
    typename Types::OutputListenerImpl defaultOutputListener_;
    typename Types::ConfirmationEventDefaultHandler defaultConfirmationHandler_;
    Files files_;
    std::atomic<ConfirmationEventHandler*> confirmationHandler_;
    Properties properties_;
};

// Instantiated by each operation where its session classes are complete.
template <class Derived, class Types>
void KivdOperationResponderFilesManager<Derived, Types>::setup(typename Types::SessionManager* sessionManager,
                                                               const ::_kiv::node::KivnProperties& nodeProperties,
                                                               KivdStringConverter* converter) {
    this->_setStringConverter(converter);
    properties_.setup(sessionManager, nodeProperties, converter);
    this->_setup(sessionManager, properties_, KivdDocumentRoot::DOC_ACC_READ);
    defaultOutputListener_.setup(static_cast<uint32_t>(properties_.getNumberOfSources()),
                                 properties_.getOutputLogHandler());
}

template <class Derived, class Types>
void KivdOperationResponderFilesManager<Derived, Types>::setSessionResponder(typename Types::Adapter* adapter) {
    this->_setResponderAdapter(adapter);
}

}  // namespace _kiv::driver
