#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "driver/kivd_manager.h"
#include "driver/kivd_operation_file.h"
#include "driver/kivd_runner.h"
#include "driver/kivd_sequence_generator.h"
#include "driver/kivd_utility.h"
#include "driver/kivd_worker.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/reasons.h"
#include "protocol/session/records/kivd_document_root.h"
#include "protocol/session/records/kivd_exception.h"
#include "runtime/kiv_file.h"

namespace _kiv::node {
class KivnProperties;
}  // namespace _kiv::node

namespace _kiv::driver {

class KivdStringConverter;

// The coordinator of the serving half of a single-operation driver: the file table, the entry
// notifications with their records and counts, the destination and the end of the operation.
// `Types` names the operation's classes (Base, File, Source, Destination, Properties, Event,
// FileEvent, EventListener, EventListenerImpl, OutputListener, OutputListenerImpl, Adapter,
// SessionManager) and the debug line of the loaded destination (LOAD_DESTINATION_LINE). The
// operation (Derived) reports its performed and completed entries to its output listener
// (`_reportPerformed`, `_reportCompleted`) and says whether an entry was performed (`_isPerformed`).
template <class Derived, class Types>
class KivdOperationInitiatorManager : public Types::Base {
public:
    using File = typename Types::File;
    using Source = typename Types::Source;
    using Destination = typename Types::Destination;
    using Properties = typename Types::Properties;
    using FileEvent = typename Types::FileEvent;
    using EventListener = typename Types::EventListener;
    using OutputListener = typename Types::OutputListener;
    using Adapter = typename Types::Adapter;
    using SessionManager = typename Types::SessionManager;

    static constexpr uint8_t STATE_WAITING_ = 0;
    static constexpr uint8_t STATE_CONFIRMING_ = 1;
    static constexpr uint8_t STATE_ACCEPTED_ = 0x12;
    static constexpr uint8_t STATE_NOTIFYING_ = 0x31;
    static constexpr uint8_t STATE_COMPLETED_ = 0x7F;
    static constexpr uint8_t STATE_REJECTED_ = 0xFE;
    static constexpr uint8_t STATE_FAILED_ = 0xFF;
    static constexpr size_t FILE_TABLE_CAPACITY_ = 10000;

    KivdOperationInitiatorManager() : eventListener_(&defaultEventListener_), outputListener_(&defaultOutputListener_) {}
    ~KivdOperationInitiatorManager() override {
        adapter_ = nullptr;
        finderState_ = nullptr;
        requesterState_ = nullptr;
        performerState_ = nullptr;
    }

    void notifyUnloaded() override { KivdManager::notifyUnloaded(); }
    void notifyFinReceived() override;
    void notifyFinSent() override;
    void notifyBegin() override;
    void notifyCompleted() override;
    void notifyFailure(unsigned short reason) override;
    void onModuleFinished(unsigned char module, unsigned char status, KivdModuleState& state) override;
    uint64_t getInitialHeaderBlockSize() const override { return properties_.getInitialHeaderBlockSize(); }
    uint64_t getMaximumHeaderBlockSize() const override { return properties_.getMaximumHeaderBlockSize(); }
    bool isAvailableForInteraction() const override { return properties_.isAvailableForInteraction(); }
    bool isUsingSessionSecurity() const override { return properties_.isUsingSessionSecurity(); }
    bool isUsingPrivilegeSeparation() const override { return properties_.isUsingPrivilegeSeparation(); }

    void setSessionInitiator(Adapter* adapter);
    void setup(SessionManager* sessionManager, const ::_kiv::node::KivnProperties& nodeProperties,
               KivdStringConverter* converter);
    void setFinderState(KivdModuleState* state) { kivdSetOnce(finderState_, state, Derived::CLAZZ, __LINE__); }
    void setRequesterState(KivdModuleState* state) {
        kivdSetOnce(requesterState_, state, Derived::CLAZZ, __LINE__);
    }
    // Null selects the default one.
    void setEventListener(EventListener* listener) {
        eventListener_ = listener != nullptr ? listener : &defaultEventListener_;
    }
    void setOutputListener(OutputListener* listener) {
        outputListener_ = listener != nullptr ? listener : &defaultOutputListener_;
    }
    typename Types::OutputListenerImpl& getDefaultOutputListener() { return defaultOutputListener_; }

    const Properties& getProperties() const { return properties_; }
    Destination& getDestination() const {
        if (!destination_) {
            throw ::luzo::_rt::LuzoIllegalStateException(Derived::CLAZZ, __LINE__);
        }
        return *destination_;
    }
    uint32_t nextSequence() { return sequences_.next(); }
    // The number of targets the destination is judged by: a pattern with several matches counts
    // as several targets once the finder has seen its second match.
    void noteSeveralTargets() { severalTargets_.store(true); }
    size_t getNumberOfTargets() const {
        const size_t sources = properties_.getNumberOfSources();
        return severalTargets_.load() && sources < 2 ? 2 : sources;
    }
    bool putFile(File* entry) {
        if (entry == nullptr) {
            throw ::luzo::_rt::LuzoNullPointerException(Derived::CLAZZ, __LINE__);
        }
        KivdOperationFile* previous = nullptr;
        return files_.put(entry->getSequence(), entry, &previous);
    }
    // ERR "Expected file was not found (%u)." and KivdException (reason 0) for a missing entry.
    File* queryFile(uint32_t sequence) {
        auto* entry = static_cast<File*>(files_.get(sequence));
        if (entry == nullptr) {
            _LUZOLogErr(Derived::CLAZZ, 0, __LINE__, "Expected file was not found (%u).", sequence);
            throw KivdException(Derived::CLAZZ, __LINE__, 0);
        }
        return entry;
    }
    File* removeFile(uint32_t sequence) { return static_cast<File*>(files_.remove(sequence)); }
    size_t getNumberOfFiles() { return files_.size(); }
    void onSourceAdded(Source& source) {
        outputListener_.load()->onSourceDetermined(source.getIndex(), "", 0, source.getPath());
    }

    bool isForce() const { return properties_.isForce(); }
    bool isInteractive() const { return properties_.isInteractive(); }
    uint32_t getMaximumNumberOfFileRequestsOnce() const {
        return static_cast<uint32_t>(properties_.getMaximumNumberOfFilesOnce());
    }

    void notifyFileWaiting(File* entry) { _step(entry, STATE_WAITING_, &EventListener::fileOnWaiting); }
    void notifyFileConfirming(File* entry) { _step(entry, STATE_CONFIRMING_, &EventListener::fileOnConfirming); }
    void notifyFileAccepted(File* entry) { _step(entry, STATE_ACCEPTED_, &EventListener::fileOnAccepted); }
    void notifyFileNotifying(File* entry) { _step(entry, STATE_NOTIFYING_, &EventListener::fileOnNotifying); }
    // The three endings take the entry out of the table and delete it.
    void notifyFileCompleted(File* entry) { _end(entry, Ending::COMPLETED, 0); }
    void notifyFileRejected(File* entry, uint16_t reason) { _end(entry, Ending::REJECTED, reason); }
    void notifyFileError(File* entry, uint16_t reason) { _end(entry, Ending::ERROR, reason); }

    uint64_t getNumberOfFilesCompleted() const {
        std::lock_guard<std::mutex> lock(counterMutex_);
        return completed_;
    }
    uint64_t getNumberOfFilesRejected() const {
        std::lock_guard<std::mutex> lock(counterMutex_);
        return rejected_;
    }
    uint64_t getNumberOfFilesError() const {
        std::lock_guard<std::mutex> lock(counterMutex_);
        return failed_;
    }

    Adapter* _checkAdapter() const {
        if (adapter_ == nullptr) {
            throw ::luzo::_rt::LuzoIllegalStateException(Derived::CLAZZ, __LINE__);
        }
        return adapter_;
    }

protected:
    // The states of the performing module's two steps.
    static constexpr uint8_t STATE_PERFORMING_ = 0x21;
    static constexpr uint8_t STATE_PERFORMED_ = 0x22;

    bool _abortRequestReset(unsigned short reason) override;
    void _onAbortCompleted() override;
    void _onAbortSet() override;

    void _setPerformerState(KivdModuleState* state) {
        kivdSetOnce(performerState_, state, Derived::CLAZZ, __LINE__);
    }
    void _step(File* entry, uint8_t state, void (EventListener::*call)(FileEvent&)) {
        _checkEntry(entry, __LINE__);
        FileEvent event = _eventOf(*entry, 0);
        entry->updateState(state, nullptr);
        (eventListener_.load()->*call)(event);
    }
    // The performing module is done with the entry: its state, its record and its event.
    void _performed(File* entry, void (EventListener::*call)(FileEvent&)) {
        _checkEntry(entry, __LINE__);
        FileEvent event = _eventOf(*entry, 0);
        entry->updateState(STATE_PERFORMED_, nullptr);
        Derived::_reportPerformed(*outputListener_.load(), *entry);
        (eventListener_.load()->*call)(event);
    }

private:
    enum class Ending { COMPLETED, REJECTED, ERROR };

    std::atomic<bool> severalTargets_ {false};

    static void _checkEntry(const File* entry, int line) {
        if (entry == nullptr) {
            throw ::luzo::_rt::LuzoNullPointerException(Derived::CLAZZ, line);
        }
    }
    static FileEvent _eventOf(const File& entry, uint16_t reason) {
        FileEvent event;
        event.setValues(entry.getSourceIndex(), entry.getSequence(), entry.getPath(), Derived::_isPerformed(entry),
                        reason);
        return event;
    }
    void _end(File* entry, Ending ending, uint16_t reason);
    void _finishIfBothFins();

protected:
    typename Types::EventListenerImpl defaultEventListener_;
    typename Types::OutputListenerImpl defaultOutputListener_;
    class FileTable : public KivdOperationFileMap {
    public:
        ~FileTable() override { _destructFiles(); }
    } files_;
    KivdOperationFileSequenceGenerator sequences_;
    Properties properties_;
    std::atomic<EventListener*> eventListener_;
    std::atomic<OutputListener*> outputListener_;
    std::unique_ptr<Destination> destination_;
    Adapter* adapter_ = nullptr;
    KivdModuleState* finderState_ = nullptr;
    KivdModuleState* requesterState_ = nullptr;
    KivdModuleState* performerState_ = nullptr;
    mutable std::mutex counterMutex_;
    uint64_t completed_ = 0;
    uint64_t rejected_ = 0;
    uint64_t failed_ = 0;
};

// The members below use the session classes: each operation instantiates them once, where its
// adapter and session manager are complete.

template <class Derived, class Types>
void KivdOperationInitiatorManager<Derived, Types>::setSessionInitiator(Adapter* adapter) {
    kivdSetOnce(adapter_, adapter, Derived::CLAZZ, __LINE__);
    this->_bind(adapter);
}

template <class Derived, class Types>
void KivdOperationInitiatorManager<Derived, Types>::setup(SessionManager* sessionManager,
                                                          const ::_kiv::node::KivnProperties& nodeProperties,
                                                          KivdStringConverter* converter) {
    this->_setStringConverter(converter);
    properties_.setup(sessionManager, nodeProperties, converter);
    this->_setup(sessionManager, properties_, KivdDocumentRoot::DOC_ACC_WRITE);
    files_.setCapacity(FILE_TABLE_CAPACITY_);
    defaultOutputListener_.setup(static_cast<uint32_t>(properties_.getNumberOfSources()),
                                 properties_.getOutputLogHandler(),
                                 properties_.getCallbackScriptParameterOutputLogHandler(),
                                 properties_.getCallbackScriptOutputOutputLogHandler(),
                                 this->getTransportEndPointForeign(), this->getLoginUsername());
    std::unique_ptr<::_kiv::_rt::KivFile> destination(KivdUtility::createFileWithHomeAndWorkDir(
        properties_.getDestination(), this->getHomeDirectory(), this->getCurrentDirectory()));
    destination_ = std::make_unique<Destination>(destination->getPath());
    _LUZOLogDebug(Derived::CLAZZ, 0, __LINE__, Types::LOAD_DESTINATION_LINE,
                  Types::OutputListenerImpl::printable(destination_->getPath()).c_str());
    outputListener_.load()->onParametersDetermined(properties_);
    outputListener_.load()->onDestinationDetermined("", 0, destination_->getPath());
}

template <class Derived, class Types>
void KivdOperationInitiatorManager<Derived, Types>::_end(File* entry, Ending ending, uint16_t reason) {
    _checkEntry(entry, __LINE__);
    FileEvent event = _eventOf(*entry, reason);
    OutputListener* output = outputListener_.load();
    switch (ending) {
        case Ending::COMPLETED:
            entry->updateState(STATE_COMPLETED_, nullptr);
            Derived::_reportCompleted(*output, *entry);
            break;
        case Ending::REJECTED:
            entry->updateState(STATE_REJECTED_, nullptr);
            output->onFileRejected(entry->getSourceIndex(), entry->getSequence(), reason::isFailure(reason) ? "NG" : "OK",
                                   reason, entry->getPath());
            break;
        case Ending::ERROR:
            entry->updateState(STATE_FAILED_, nullptr);
            output->onFileError(entry->getSourceIndex(), entry->getSequence(), "NG", reason, entry->getPath());
            break;
    }
    if (files_.get(entry->getSequence()) == entry) {
        files_.remove(entry->getSequence());
    }
    {
        std::lock_guard<std::mutex> lock(counterMutex_);
        (ending == Ending::COMPLETED ? completed_ : ending == Ending::REJECTED ? rejected_ : failed_)++;
    }
    EventListener* listener = eventListener_.load();
    switch (ending) {
        case Ending::COMPLETED:
            listener->fileOnCompleted(event);
            break;
        case Ending::REJECTED:
            listener->fileOnRejected(event);
            break;
        case Ending::ERROR:
            listener->fileOnError(event);
            break;
    }
    delete entry;
}

template <class Derived, class Types>
void KivdOperationInitiatorManager<Derived, Types>::onModuleFinished(unsigned char module, unsigned char status,
                                                                     KivdModuleState& state) {
    auto& moduleState = static_cast<KivdWorkerModuleState&>(state);
    if (!this->supportsOperationModuleControl()) {
        moduleState.finish();
        return;
    }
    _LUZOLogDebug(Derived::CLAZZ, 0, __LINE__, "on_module_finished initiator mod_num=%u",
                  static_cast<unsigned>(module));
    if (status == KivdRunner::STATUS_FINISHED_) {
        this->notifyModuleFinishedNormally(module);
    }
    moduleState.finish();
    if (finderState_ != nullptr && finderState_->isFinished() && requesterState_ != nullptr &&
        requesterState_->isFinished() && performerState_ != nullptr && performerState_->isFinished()) {
        _checkAdapter()->noFurtherRequests();
        _LUZOLogDebug(Derived::CLAZZ, 0, __LINE__, "on_module_finished no_further_requests.");
    }
}

template <class Derived, class Types>
void KivdOperationInitiatorManager<Derived, Types>::notifyFinReceived() {
    _LUZOLogDebug(Derived::CLAZZ, 0, __LINE__, "notify_fin_received ...");
    KivdManager::notifyFinReceived();
    _finishIfBothFins();
}

template <class Derived, class Types>
void KivdOperationInitiatorManager<Derived, Types>::notifyFinSent() {
    _LUZOLogDebug(Derived::CLAZZ, 0, __LINE__, "notify_fin_sent ...");
    KivdManager::notifyFinSent();
    _finishIfBothFins();
}

template <class Derived, class Types>
void KivdOperationInitiatorManager<Derived, Types>::_finishIfBothFins() {
    if (!this->_isFinReceived() || !this->_isFinSent()) {
        return;
    }
    if (static_cast<int16_t>(this->getReason()) < 0) {
        notifyFailure(0);
    } else {
        notifyCompleted();
    }
}

template <class Derived, class Types>
void KivdOperationInitiatorManager<Derived, Types>::notifyBegin() {
    typename Types::Event event;
    eventListener_.load()->onBegin(event);
}

template <class Derived, class Types>
void KivdOperationInitiatorManager<Derived, Types>::notifyCompleted() {
    _LUZOLogDebug(Derived::CLAZZ, 0, __LINE__, "notify_completed ...");
    if (this->_acquireToNotifyFinishing()) {
        typename Types::Event event;
        eventListener_.load()->onCompleted(event);
    }
}

template <class Derived, class Types>
void KivdOperationInitiatorManager<Derived, Types>::notifyFailure(unsigned short reason) {
    typename Types::Event event;
    event.setValues(reason);
    Adapter* adapter = _checkAdapter();
    if (!this->_acquireToNotifyFinishing()) {
        return;
    }
    if (reason != 0) {
        this->_setReasonNotified(reason);
    }
    eventListener_.load()->onFailed(event);
    if (reason != 0) {
        adapter->noFurtherRequests();
    }
}

template <class Derived, class Types>
bool KivdOperationInitiatorManager<Derived, Types>::_abortRequestReset(unsigned short reason) {
    return _checkAdapter()->requestReset(reason);
}

template <class Derived, class Types>
void KivdOperationInitiatorManager<Derived, Types>::_onAbortCompleted() {
    _checkAdapter()->abortRequests();
}

template <class Derived, class Types>
void KivdOperationInitiatorManager<Derived, Types>::_onAbortSet() {
    _checkAdapter()->abortRequests();
}

}  // namespace _kiv::driver
