#include "driver/link/responder/kivdr_link_manager.h"

#include <limits>
#include <memory>

#include "driver/kivd_exception.h"
#include "driver/kivd_runner.h"
#include "driver/link/session/kivd_link_session_adapters.h"
#include "driver/link/session/kivd_link_session_manager.h"
#include "foundation/log/luzo_log.h"
#include "foundation/log/luzo_output_log.h"
#include "foundation/rt/exceptions.h"

namespace _kiv::driver::link::responder {

namespace lr = ::luzo::_rt;
using ::_kiv::driver::link::interaction::KivdrLinkConfirmationEvent;
using ::_kiv::driver::link::interaction::KivdrLinkConfirmationEventHandler;
using ::_kiv::driver::link::interaction::KivdrLinkConfirmationEventResponse;

namespace {
constexpr uint16_t REASON_OUT_OF_DOC_ROOT = 0xAFFE;
}  // namespace

KivdrLinkFile::~KivdrLinkFile() = default;

uint8_t KivdrLinkFile::updateState(uint8_t state, uint8_t* previous) {
    std::lock_guard<std::mutex> lock(_getMutex());
    return _updateState(state, previous);
}

uint8_t KivdrLinkFile::updateState(uint8_t state, uint16_t reason, uint8_t* previous) {
    std::lock_guard<std::mutex> lock(_getMutex());
    return _updateState(state, reason, previous);
}

void KivdrLinkEventListenerImpl::onBegin(KivdLinkEvent&) { _LUZOLogDebug(CLAZZ, 0, __LINE__, "on_begin ..."); }
void KivdrLinkEventListenerImpl::onCompleted(KivdLinkEvent&) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "on_completed ...");
}
void KivdrLinkEventListenerImpl::onFailed(KivdLinkEvent& event) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "on_failed %04X ...", static_cast<unsigned>(event.getReason()));
}
void KivdrLinkEventListenerImpl::fileOnWaiting(KivdrLinkFileEvent& e) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "file_on_waiting %u, %s ...", e.getSequence(), e.getPath().c_str());
}
void KivdrLinkEventListenerImpl::fileOnConfirming(KivdrLinkFileEvent& e) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "file_on_confirming %u, %s ...", e.getSequence(), e.getPath().c_str());
}
void KivdrLinkEventListenerImpl::fileOnAccepted(KivdrLinkFileEvent& e) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "file_on_accepted %u, %s ...", e.getSequence(), e.getPath().c_str());
}
void KivdrLinkEventListenerImpl::fileOnNotifying(KivdrLinkFileEvent& e) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "file_on_notifying %u, %s ...", e.getSequence(), e.getPath().c_str());
}
void KivdrLinkEventListenerImpl::fileOnCompleted(KivdrLinkFileEvent& e) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "file_on_completed %u, %s, created=%d ...", e.getSequence(),
                  e.getPath().c_str(), e.isCreated() ? 1 : 0);
}
void KivdrLinkEventListenerImpl::fileOnRejected(KivdrLinkFileEvent& e) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "file_on_rejected %u, %s, reason=%04X ...", e.getSequence(),
                  e.getPath().c_str(), static_cast<unsigned>(e.getReason()));
}
void KivdrLinkEventListenerImpl::fileOnError(KivdrLinkFileEvent& e) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "file_on_error %u, %s, reason=%04X ...", e.getSequence(), e.getPath().c_str(),
                  static_cast<unsigned>(e.getReason()));
}

void KivdrLinkOutputListenerImpl::_record(const char* result, uint16_t reason, uint32_t sequence,
                                          const std::string& path) {
    _LUZOOLog(handler_, CLAZZ, 0, __LINE__, "%s %04X FL %08X %s", result, static_cast<unsigned>(reason), sequence,
              path.c_str());
}
void KivdrLinkOutputListenerImpl::onFileCompleted(uint32_t, uint32_t sequence, const char* result, uint16_t reason,
                                                  const std::string& path) {
    _record(result, reason, sequence, path);
}
void KivdrLinkOutputListenerImpl::onFileRejected(uint32_t, uint32_t sequence, const char* result, uint16_t reason,
                                                 const std::string& path) {
    _record(result, reason, sequence, path);
}
void KivdrLinkOutputListenerImpl::onFileError(uint32_t, uint32_t sequence, const char* result, uint16_t reason,
                                              const std::string& path) {
    _record(result, reason, sequence, path);
}
void KivdrLinkOutputListenerImpl::onFileWaiting(uint32_t, uint32_t sequence, const char* result,
                                                const std::string& path) {
    _LUZOOLog(handler_, CLAZZ, 0, __LINE__, "%s ---- FL %08X %s", result, sequence, path.c_str());
}
void KivdrLinkOutputListenerImpl::onFileTransfer(uint32_t, uint32_t sequence, const char* result,
                                                 const std::string& path) {
    _LUZOOLog(handler_, CLAZZ, 0, __LINE__, "%s ---- FL %08X %s", result, sequence, path.c_str());
}
void KivdrLinkOutputListenerImpl::onFileOmitted(uint64_t count) {
    _LUZOOLog(handler_, CLAZZ, 0, __LINE__, "SW ---- FL %llu FILES OMITTED", static_cast<unsigned long long>(count));
}

KivdrLinkManager::FileTable::~FileTable() { _destructFiles(); }

KivdrLinkManager::KivdrLinkManager()
    : eventListener_(&defaultEventListener_),
      outputListener_(&defaultOutputListener_),
      confirmationHandler_(&defaultConfirmationHandler_) {
    files_.setCapacity(std::numeric_limits<size_t>::max());
}

KivdrLinkManager::~KivdrLinkManager() {
    adapter_ = nullptr;
}

void KivdrLinkManager::setup(session::KivdLinkSessionManager* sessionManager,
                             const ::_kiv::node::KivnProperties& nodeProperties,
                             ::_kiv::driver::KivdStringConverter* converter) {
    _setStringConverter(converter);
    properties_.setup(sessionManager, nodeProperties, converter);
    _setup(sessionManager, properties_, ::_kiv::driver::KivdDocumentRoot::DOC_ACC_READ);
    defaultOutputListener_.setup(static_cast<uint32_t>(properties_.getNumberOfSources()),
                                 properties_.getOutputLogHandler());
}

void KivdrLinkManager::setSessionResponder(session::KivdLinkResponderSessionAdapter* adapter) {
    ::_kiv::driver::kivdSetOnce(adapter_, adapter, CLAZZ, __LINE__);
    _setResponderAdapter(adapter);
}
void KivdrLinkManager::setEventListener(KivdrLinkEventListener* listener) {
    eventListener_ = listener != nullptr ? listener : &defaultEventListener_;
}
void KivdrLinkManager::setOutputListener(KivdrLinkOutputListener* listener) {
    outputListener_ = listener != nullptr ? listener : &defaultOutputListener_;
}
void KivdrLinkManager::setConfirmationEventHandler(KivdrLinkConfirmationEventHandler* handler) {
    confirmationHandler_ = handler != nullptr ? handler : &defaultConfirmationHandler_;
}

session::KivdLinkResponderSessionAdapter* KivdrLinkManager::_checkAdapter() const {
    if (adapter_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return adapter_;
}

KivdrLinkFile* KivdrLinkManager::ensureFile(uint32_t sequence, uint32_t sourceIndex, const std::string& path,
                                            bool linkAsDirectory, bool destinationAsDirectory, bool* created) {
    if (created != nullptr) {
        *created = false;
    }
    if (auto* found = static_cast<KivdrLinkFile*>(files_.get(sequence)); found != nullptr) {
        return found;
    }
    auto entry = std::make_unique<KivdrLinkFile>(sequence, sourceIndex, path, linkAsDirectory, destinationAsDirectory);
    ::_kiv::driver::KivdOperationFile* previous = nullptr;
    if (!files_.put(sequence, entry.get(), &previous)) {
        return nullptr;
    }
    if (created != nullptr) {
        *created = true;
    }
    return entry.release();
}

KivdrLinkFile* KivdrLinkManager::queryFile(uint32_t sequence) { return static_cast<KivdrLinkFile*>(files_.get(sequence)); }

KivdrLinkFile* KivdrLinkManager::removeFile(uint32_t sequence) {
    return static_cast<KivdrLinkFile*>(files_.remove(sequence));
}

void KivdrLinkManager::_checkEntry(const KivdrLinkFile* entry) {
    if (entry == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__, "The given input transfer file is null.");
    }
}

namespace {
KivdrLinkFileEvent eventOf(const KivdrLinkFile& entry, uint16_t reason) {
    KivdrLinkFileEvent event;
    event.setValues(entry.getSourceIndex(), entry.getSequence(), entry.getSpecifier(), entry.isCreated(), reason);
    return event;
}
}  // namespace

void KivdrLinkManager::notifyFileWaiting(KivdrLinkFile* entry) {
    _checkEntry(entry);
    KivdrLinkFileEvent event = eventOf(*entry, 0);
    entry->updateState(0, nullptr);
    eventListener_.load()->fileOnWaiting(event);
}

void KivdrLinkManager::notifyFileConfirming(KivdrLinkFile* entry) {
    _checkEntry(entry);
    KivdrLinkFileEvent event = eventOf(*entry, 0);
    entry->updateState(STATE_CONFIRMING_, nullptr);
    eventListener_.load()->fileOnConfirming(event);
}

void KivdrLinkManager::notifyFileAccepted(KivdrLinkFile* entry) {
    _checkEntry(entry);
    KivdrLinkFileEvent event = eventOf(*entry, 0);
    entry->updateState(STATE_ACCEPTED_, nullptr);
    eventListener_.load()->fileOnAccepted(event);
}

void KivdrLinkManager::notifyFileNotifying(KivdrLinkFile* entry) {
    _checkEntry(entry);
    KivdrLinkFileEvent event = eventOf(*entry, 0);
    entry->updateState(STATE_NOTIFYING_, nullptr);
    eventListener_.load()->fileOnNotifying(event);
}

void KivdrLinkManager::notifyFileCompleted(KivdrLinkFile* entry) { _end(entry, Ending::COMPLETED, 0); }
void KivdrLinkManager::notifyFileRejected(KivdrLinkFile* entry, uint16_t reason) {
    _end(entry, Ending::REJECTED, reason);
}
void KivdrLinkManager::notifyFileError(KivdrLinkFile* entry, uint16_t reason) { _end(entry, Ending::ERROR, reason); }

void KivdrLinkManager::_end(KivdrLinkFile* entry, Ending ending, uint16_t reason) {
    _checkEntry(entry);
    KivdrLinkFileEvent event = eventOf(*entry, reason);
    const uint8_t state = ending == Ending::COMPLETED  ? STATE_COMPLETED_
                          : ending == Ending::REJECTED ? STATE_REJECTED_
                                                       : STATE_ERROR_;
    uint8_t previous = 0;
    entry->updateState(state, reason, &previous);
    // An entry ends once: a second ending (a peer repeating itself) changes nothing more.
    if (previous == STATE_COMPLETED_ || previous == STATE_REJECTED_ || previous == STATE_ERROR_) {
        return;
    }
    KivdrLinkOutputListener* output = outputListener_.load();
    const bool highBit = (reason & 0x8000) != 0;
    switch (ending) {
        case Ending::COMPLETED:
            output->onFileCompleted(entry->getSourceIndex(), entry->getSequence(), "OK", 0, entry->getSpecifier());
            break;
        case Ending::REJECTED:
            if (reason != REASON_OUT_OF_DOC_ROOT) {
                output->onFileRejected(entry->getSourceIndex(), entry->getSequence(), highBit ? "NG" : "OK", reason,
                                       entry->getSpecifier());
            }
            break;
        case Ending::ERROR:
            if (reason != REASON_OUT_OF_DOC_ROOT) {
                output->onFileError(entry->getSourceIndex(), entry->getSequence(), "NG", reason, entry->getSpecifier());
            }
            break;
    }
    if (files_.get(entry->getSequence()) == entry) {
        files_.remove(entry->getSequence());
    }
    {
        std::lock_guard<std::mutex> lock(counterMutex_);
        (ending == Ending::COMPLETED ? completed_ : ending == Ending::REJECTED ? rejected_ : error_)++;
    }
    KivdrLinkEventListener* listener = eventListener_.load();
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
    releaseFile(entry);
}

void KivdrLinkManager::releaseFile(KivdrLinkFile* entry) {
    if (entry != nullptr && entry->release()) {
        delete entry;
    }
}

uint64_t KivdrLinkManager::getNumberOfFilesCompleted() const {
    std::lock_guard<std::mutex> lock(counterMutex_);
    return completed_;
}
uint64_t KivdrLinkManager::getNumberOfFilesRejected() const {
    std::lock_guard<std::mutex> lock(counterMutex_);
    return rejected_;
}
uint64_t KivdrLinkManager::getNumberOfFilesError() const {
    std::lock_guard<std::mutex> lock(counterMutex_);
    return error_;
}

bool KivdrLinkManager::requestConfirmUI(const std::string& path, bool linkAsDirectory, bool destinationAsDirectory,
                                        bool linkToExists) {
    KivdrLinkConfirmationEvent event;
    event.setDestinationPath(properties_.getDestination());
    event.setSourcePath(path);
    event.setLinkAsDirectory(linkAsDirectory);
    event.setDestinationAsDirectory(destinationAsDirectory);
    event.setLinkToExists(linkToExists);
    std::unique_ptr<::luzo::util::interaction::LuzoInteractiveEventResponse> response(
        confirmationHandler_.load()->createPerform(event));
    if (response == nullptr) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "The response of confirmation about linking a file (%s) was not found.",
                     path.c_str());
        return false;
    }
    return static_cast<KivdrLinkConfirmationEventResponse&>(*response).getValue();
}

void KivdrLinkManager::notifyBegin() {
    KivdrLinkEvent event;
    eventListener_.load()->onBegin(event);
}

void KivdrLinkManager::_raiseCompleted() {
    KivdrLinkEvent event;
    eventListener_.load()->onCompleted(event);
}

void KivdrLinkManager::_raiseFailed(unsigned short reason) {
    KivdrLinkEvent event;
    event.setValues(reason);
    eventListener_.load()->onFailed(event);
}

}  // namespace _kiv::driver::link::responder
