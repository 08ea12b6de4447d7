#include "driver/link/initiator/kivdi_link_manager.h"

#include <sys/time.h>

#include <ctime>
#include <memory>

#include "driver/kivd_exception.h"
#include "driver/kivd_runner.h"
#include "driver/kivd_utility.h"
#include "driver/link/kivd_link_utility.h"
#include "driver/kivd_operation_worker.h"
#include "driver/link/session/kivd_link_session_adapters.h"
#include "driver/link/session/kivd_link_session_manager.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "runtime/kiv_system.h"

namespace _kiv::driver::link::initiator {

namespace lr = ::luzo::_rt;
using ::_kiv::_rt::KivFile;

KivdiLinkSource::~KivdiLinkSource() = default;
KivdiLinkDestination::~KivdiLinkDestination() = default;
KivdiLinkFile::~KivdiLinkFile() = default;

uint8_t KivdiLinkFile::updateState(uint8_t state, uint8_t* previous) {
    std::lock_guard<std::mutex> lock(_getMutex());
    return _updateState(state, previous);
}

uint8_t KivdiLinkFile::updateState(uint8_t state, uint16_t reason, uint8_t* previous) {
    std::lock_guard<std::mutex> lock(_getMutex());
    return _updateState(state, reason, previous);
}

void KivdiLinkProperties::setup(session::KivdLinkSessionManager* sessionManager,
                                const ::_kiv::node::KivnProperties& nodeProperties,
                                ::_kiv::driver::KivdStringConverter* converter) {
    _setup(sessionManager, nodeProperties, converter);
    sourceSupplyFinished_ = sessionManager->isSourceSupplyFinished();
}

std::string KivdiLinkOutputListenerImpl::printable(const std::string& path) { return KivdLinkUtility::printable(path); }

void KivdiLinkEventListenerImpl::onBegin(KivdLinkEvent&) { _LUZOLogDebug(CLAZZ, 0, __LINE__, "on_begin ..."); }
void KivdiLinkEventListenerImpl::onCompleted(KivdLinkEvent&) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "on_completed ...");
}
void KivdiLinkEventListenerImpl::onFailed(KivdLinkEvent& e) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "on_failed %04X ...", static_cast<unsigned>(e.getReason()));
}
#define KIVDI_FILE_LINE(name, text)                                                                          \
    void KivdiLinkEventListenerImpl::name(KivdiLinkFileEvent& e) {                                           \
        _LUZOLogDebug(CLAZZ, 0, __LINE__, text, e.getSequence(),                                              \
                      KivdiLinkOutputListenerImpl::printable(e.getPath()).c_str());                           \
    }
KIVDI_FILE_LINE(fileOnWaiting, "file_on_waiting %u, %s ...")
KIVDI_FILE_LINE(fileOnConfirming, "file_on_confirming %u, %s ...")
KIVDI_FILE_LINE(fileOnAccepted, "file_on_accepted %u, %s ...")
KIVDI_FILE_LINE(fileOnCreating, "file_on_creating %u, %s ...")
KIVDI_FILE_LINE(fileOnNotifying, "file_on_notifying  %u, %s ...")
KIVDI_FILE_LINE(fileOnCompleted, "file_on_completed %u, %s ...")
#undef KIVDI_FILE_LINE
void KivdiLinkEventListenerImpl::fileOnCreated(KivdiLinkFileEvent& e) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "file_on_created %u, created=%d, %s ...", e.getSequence(), e.isCreated() ? 1 : 0,
                  KivdiLinkOutputListenerImpl::printable(e.getPath()).c_str());
}
void KivdiLinkEventListenerImpl::fileOnRejected(KivdiLinkFileEvent& e) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "file_on_rejected %u, %s, reason=%04X ...", e.getSequence(),
                  KivdiLinkOutputListenerImpl::printable(e.getPath()).c_str(), static_cast<unsigned>(e.getReason()));
}
void KivdiLinkEventListenerImpl::fileOnError(KivdiLinkFileEvent& e) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "file_on_error %u, %s, reason=%04X ...", e.getSequence(),
                  KivdiLinkOutputListenerImpl::printable(e.getPath()).c_str(), static_cast<unsigned>(e.getReason()));
}

void KivdiLinkOutputListenerImpl::setup(uint32_t numberOfTargets, LUZOLogHandler* outputLog,
                                        LUZOLogHandler* parameterLog, LUZOLogHandler* callbackOutputLog,
                                        const std::string& foreignEndPoint, const std::string& loginUser) {
    numberOfTargets_ = numberOfTargets;
    fileOperationLog_ = ::_kiv::_rt::KivSystem::s_getFileOperationLogHandler();
    if (fileOperationLog_ == nullptr) {
        outputLog_ = outputLog;
    } else if (outputLog != nullptr) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    parameterLog_ = parameterLog;
    callbackOutputLog_ = callbackOutputLog;
    foreignEndPoint_ = foreignEndPoint;
    loginUser_ = loginUser;
}

void KivdiLinkOutputListenerImpl::onSourceDetermined(uint32_t index, const std::string&, uint16_t,
                                                     const std::string& path) {
    if (parameterLog_ == nullptr) {
        return;
    }
    if (numberOfTargets_ < 2) {
        _LUZOOLog(parameterLog_, CLAZZ, 0, __LINE__, "TARGET %s", printable(path).c_str());
    } else {
        _LUZOOLog(parameterLog_, CLAZZ, 0, __LINE__, "TARGET%u %s", index, printable(path).c_str());
    }
}

void KivdiLinkOutputListenerImpl::onDestinationDetermined(const std::string&, uint16_t, const std::string& path) {
    if (parameterLog_ != nullptr) {
        _LUZOOLog(parameterLog_, CLAZZ, 0, __LINE__, "LINK_NAME/DIR %s", printable(path).c_str());
    }
}

void KivdiLinkOutputListenerImpl::onParametersDetermined(const KivdiLinkProperties& p) {
    if (parameterLog_ == nullptr) {
        return;
    }
    const struct {
        const char* name;
        bool value;
    } options[] = {{"force", p.isForce()},
                   {"interactive", p.isInteractive()},
                   {"no_dereference", p.isNoDereference()},
                   {"symbolic", p.isSymbolic()},
                   {"logical", p.isLogical()},
                   {"physical", p.isPhysical()},
                   {"dest_dir", p.isDestinationDirectory()},
                   {"no_dest_dir", p.isNoDestinationDirectory()}};
    for (const auto& option : options) {
        _LUZOOLog(parameterLog_, CLAZZ, 0, __LINE__, "OPT %s %s", option.name, option.value ? "yes" : "no");
    }
}

void KivdiLinkOutputListenerImpl::_record(LUZOLogHandler* handler, const char* result, uint16_t reason,
                                          uint32_t sequence, const std::string& path) {
    _LUZOOLog(handler, CLAZZ, 0, __LINE__, "%s %04X FL %08X %s", result, static_cast<unsigned>(reason), sequence,
              printable(path).c_str());
}

void KivdiLinkOutputListenerImpl::_dated(bool creation, const std::string& kind, const std::string& targetPath,
                                         const std::string& linkPath) {
    timeval now {};
    if (gettimeofday(&now, nullptr) != 0) {
        return;
    }
    tm local {};
    const time_t seconds = now.tv_sec;
    if (localtime_r(&seconds, &local) == nullptr) {
        return;
    }
    const std::string target = printable(targetPath);
    const std::string link = printable(linkPath);
    if (creation) {
        _LUZOOLog(fileOperationLog_, CLAZZ, 0, __LINE__, "%04d/%02d/%02d %02d:%02d:%02d.%06llu %s %s %s[FL] %s %s",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<unsigned long long>(now.tv_usec), foreignEndPoint_.c_str(), loginUser_.c_str(),
                  kind.c_str(), target.c_str(), link.c_str());
    } else {
        _LUZOOLog(fileOperationLog_, CLAZZ, 0, __LINE__, "%04d/%02d/%02d %02d:%02d:%02d.%06llu %s %s FL %s %s %s",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<unsigned long long>(now.tv_usec), foreignEndPoint_.c_str(), loginUser_.c_str(),
                  kind.c_str(), target.c_str(), link.c_str());
    }
}

void KivdiLinkOutputListenerImpl::onFileCreated(uint32_t, uint32_t, const std::string&, bool created,
                                                const std::string& targetPath, const std::string& linkPath,
                                                bool symbolic) {
    if (fileOperationLog_ != nullptr && created) {
        _dated(true, symbolic ? "SymbolicLinkCreated" : "LinkCreated", targetPath, linkPath);
    }
}

void KivdiLinkOutputListenerImpl::onFileCompleted(uint32_t, uint32_t sequence, const char* result, uint16_t reason,
                                                  const std::string& path, bool created,
                                                  const std::string& targetPath, const std::string& linkPath,
                                                  bool symbolic) {
    if (callbackOutputLog_ != nullptr) {
        _record(callbackOutputLog_, result, reason, sequence, path);
    }
    if (fileOperationLog_ == nullptr) {
        _record(outputLog_, result, reason, sequence, path);
    } else if (created) {
        _dated(false, symbolic ? "S" : "H", targetPath, linkPath);
    }
}

void KivdiLinkOutputListenerImpl::onFileRejected(uint32_t, uint32_t sequence, const char* result, uint16_t reason,
                                                 const std::string& path) {
    if (callbackOutputLog_ != nullptr) {
        _record(callbackOutputLog_, result, reason, sequence, path);
    }
    _record(outputLog_, result, reason, sequence, path);
}

void KivdiLinkOutputListenerImpl::onFileError(uint32_t, uint32_t sequence, const char* result, uint16_t reason,
                                              const std::string& path) {
    if (callbackOutputLog_ != nullptr) {
        _record(callbackOutputLog_, result, reason, sequence, path);
    }
    _record(outputLog_, result, reason, sequence, path);
}

void KivdiLinkOutputListenerImpl::onFileWaiting(uint32_t, uint32_t sequence, const char* result,
                                                const std::string& path) {
    if (callbackOutputLog_ != nullptr) {
        _LUZOOLog(callbackOutputLog_, CLAZZ, 0, __LINE__, "%s ---- FL %08X %s", result, sequence,
                  printable(path).c_str());
    }
    _LUZOOLog(outputLog_, CLAZZ, 0, __LINE__, "%s ---- FL %08X %s", result, sequence, printable(path).c_str());
}

void KivdiLinkOutputListenerImpl::onFileOmitted(uint64_t count) {
    if (callbackOutputLog_ != nullptr) {
        _LUZOOLog(callbackOutputLog_, CLAZZ, 0, __LINE__, "SW ---- FL %llu FILES OMITTED",
                  static_cast<unsigned long long>(count));
    }
    _LUZOOLog(outputLog_, CLAZZ, 0, __LINE__, "SW ---- FL %llu FILES OMITTED", static_cast<unsigned long long>(count));
}

KivdiLinkManager::FileTable::~FileTable() { _destructFiles(); }

KivdiLinkManager::KivdiLinkManager() : eventListener_(&defaultEventListener_), outputListener_(&defaultOutputListener_) {}

KivdiLinkManager::~KivdiLinkManager() {
    adapter_ = nullptr;
    finderState_ = nullptr;
    requesterState_ = nullptr;
    creatorState_ = nullptr;
}

void KivdiLinkManager::setSessionInitiator(session::KivdLinkInitiatorSessionAdapter* adapter) {
    kivdSetOnce(adapter_, adapter, CLAZZ, __LINE__);
    _bind(adapter);
}

void KivdiLinkManager::setup(session::KivdLinkSessionManager* sessionManager,
                             const ::_kiv::node::KivnProperties& nodeProperties,
                             ::_kiv::driver::KivdStringConverter* converter) {
    _setStringConverter(converter);
    properties_.setup(sessionManager, nodeProperties, converter);
    _setup(sessionManager, properties_, ::_kiv::driver::KivdDocumentRoot::DOC_ACC_WRITE);
    files_.setCapacity(FILE_TABLE_CAPACITY_);
    defaultOutputListener_.setup(static_cast<uint32_t>(properties_.getNumberOfSources()),
                                 properties_.getOutputLogHandler(),
                                 properties_.getCallbackScriptParameterOutputLogHandler(),
                                 properties_.getCallbackScriptOutputOutputLogHandler(), getTransportEndPointForeign(),
                                 getLoginUsername());
    std::unique_ptr<KivFile> destination(::_kiv::driver::KivdUtility::createFileWithHomeAndWorkDir(
        properties_.getDestination(), getHomeDirectory(), getCurrentDirectory()));
    destination_ = std::make_unique<KivdiLinkDestination>(destination->getPath());
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "load_dst %s",
                  KivdiLinkOutputListenerImpl::printable(destination_->getPath()).c_str());
    outputListener_.load()->onParametersDetermined(properties_);
    outputListener_.load()->onDestinationDetermined("", 0, destination_->getPath());
}

void KivdiLinkManager::setFinderState(::_kiv::driver::KivdModuleState* state) {
    kivdSetOnce(finderState_, state, CLAZZ, __LINE__);
}
void KivdiLinkManager::setRequesterState(::_kiv::driver::KivdModuleState* state) {
    kivdSetOnce(requesterState_, state, CLAZZ, __LINE__);
}
void KivdiLinkManager::setCreatorState(::_kiv::driver::KivdModuleState* state) {
    kivdSetOnce(creatorState_, state, CLAZZ, __LINE__);
}
void KivdiLinkManager::setEventListener(KivdiLinkEventListener* listener) {
    eventListener_ = listener != nullptr ? listener : &defaultEventListener_;
}
void KivdiLinkManager::setOutputListener(KivdiLinkOutputListener* listener) {
    outputListener_ = listener != nullptr ? listener : &defaultOutputListener_;
}

session::KivdLinkInitiatorSessionAdapter* KivdiLinkManager::_checkAdapter() const {
    if (adapter_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return adapter_;
}

KivdiLinkDestination& KivdiLinkManager::getDestination() const {
    if (!destination_) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return *destination_;
}

bool KivdiLinkManager::hasDestinationAsDirectory(KivFile* dereferenced) {
    return KivdLinkUtility::isDestinationAsDirectory(getDestination(), dereferenced,
                                                     properties_.isDestinationDirectory(),
                                                     properties_.isNoDestinationDirectory(),
                                                     properties_.getNumberOfSources());
}

bool KivdiLinkManager::putFile(KivdiLinkFile* entry) {
    if (entry == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    ::_kiv::driver::KivdOperationFile* previous = nullptr;
    return files_.put(entry->getSequence(), entry, &previous);
}

KivdiLinkFile* KivdiLinkManager::queryFile(uint32_t sequence) {
    auto* entry = static_cast<KivdiLinkFile*>(files_.get(sequence));
    if (entry == nullptr) {
        _LUZOLogErr(CLAZZ, 0, __LINE__, "Expected file was not found (%u).", sequence);
        throw ::_kiv::driver::KivdException(CLAZZ, __LINE__, 0);
    }
    return entry;
}

KivdiLinkFile* KivdiLinkManager::removeFile(uint32_t sequence) {
    return static_cast<KivdiLinkFile*>(files_.remove(sequence));
}

void KivdiLinkManager::onSourceAdded(KivdiLinkSource& source) {
    outputListener_.load()->onSourceDetermined(source.getIndex(), "", 0, source.getPath());
}

KivFile* KivdiLinkManager::createTargetToAcquire(KivFile& target, KivFile* link) {
    if (properties_.isSymbolic()) {
        return KivdLinkUtility::createSymlinkTarget(target, getCurrentDirectory(),
                                                    properties_.getSymlinkTargetExpandRelativeToAbsolute(), link);
    }
    return KivdLinkUtility::createLinkTarget(target, getCurrentDirectory(), properties_.isLogical());
}

namespace {
void checkEntry(const KivdiLinkFile* entry, const char* clazz, int line) {
    if (entry == nullptr) {
        throw lr::LuzoNullPointerException(clazz, line);
    }
}
KivdiLinkFileEvent eventOf(const KivdiLinkFile& entry, uint16_t reason) {
    KivdiLinkFileEvent event;
    event.setValues(entry.getSourceIndex(), entry.getSequence(), entry.getPath(), entry.isCreated(), reason);
    return event;
}
}  // namespace

void KivdiLinkManager::_step(KivdiLinkFile* entry, uint8_t state,
                             void (KivdiLinkEventListener::*call)(KivdiLinkFileEvent&)) {
    checkEntry(entry, CLAZZ, __LINE__);
    KivdiLinkFileEvent event = eventOf(*entry, 0);
    entry->updateState(state, nullptr);
    (eventListener_.load()->*call)(event);
}

void KivdiLinkManager::notifyFileWaiting(KivdiLinkFile* e) {
    _step(e, STATE_WAITING_, &KivdiLinkEventListener::fileOnWaiting);
}
void KivdiLinkManager::notifyFileConfirming(KivdiLinkFile* e) {
    _step(e, STATE_CONFIRMING_, &KivdiLinkEventListener::fileOnConfirming);
}
void KivdiLinkManager::notifyFileAccepted(KivdiLinkFile* e) {
    _step(e, STATE_ACCEPTED_, &KivdiLinkEventListener::fileOnAccepted);
}
void KivdiLinkManager::notifyFileCreating(KivdiLinkFile* e) {
    _step(e, STATE_CREATING_, &KivdiLinkEventListener::fileOnCreating);
}
void KivdiLinkManager::notifyFileNotifying(KivdiLinkFile* e) {
    _step(e, STATE_NOTIFYING_, &KivdiLinkEventListener::fileOnNotifying);
}

void KivdiLinkManager::notifyFileCreated(KivdiLinkFile* entry) {
    checkEntry(entry, CLAZZ, __LINE__);
    KivdiLinkFileEvent event = eventOf(*entry, 0);
    entry->updateState(STATE_CREATED_, nullptr);
    outputListener_.load()->onFileCreated(entry->getSourceIndex(), entry->getSequence(), entry->getPath(),
                                          entry->isCreated(), entry->getTargetPath(), entry->getLinkPath(),
                                          entry->isSymbolic());
    eventListener_.load()->fileOnCreated(event);
}

void KivdiLinkManager::notifyFileCompleted(KivdiLinkFile* entry) { _end(entry, Ending::COMPLETED, 0); }
void KivdiLinkManager::notifyFileRejected(KivdiLinkFile* entry, uint16_t reason) {
    _end(entry, Ending::REJECTED, reason);
}
void KivdiLinkManager::notifyFileError(KivdiLinkFile* entry, uint16_t reason) { _end(entry, Ending::ERROR, reason); }

void KivdiLinkManager::_end(KivdiLinkFile* entry, Ending ending, uint16_t reason) {
    checkEntry(entry, CLAZZ, __LINE__);
    KivdiLinkFileEvent event = eventOf(*entry, reason);
    KivdiLinkOutputListener* output = outputListener_.load();
    switch (ending) {
        case Ending::COMPLETED:
            entry->updateState(STATE_COMPLETED_, nullptr);
            output->onFileCompleted(entry->getSourceIndex(), entry->getSequence(), "OK", 0, entry->getPath(),
                                    entry->isCreated(), entry->getTargetPath(), entry->getLinkPath(),
                                    entry->isSymbolic());
            break;
        case Ending::REJECTED:
            entry->updateState(STATE_REJECTED_, nullptr);
            output->onFileRejected(entry->getSourceIndex(), entry->getSequence(), (reason & 0x8000) != 0 ? "NG" : "OK",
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
    KivdiLinkEventListener* listener = eventListener_.load();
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

uint64_t KivdiLinkManager::getNumberOfFilesCompleted() const {
    std::lock_guard<std::mutex> lock(counterMutex_);
    return completed_;
}
uint64_t KivdiLinkManager::getNumberOfFilesRejected() const {
    std::lock_guard<std::mutex> lock(counterMutex_);
    return rejected_;
}
uint64_t KivdiLinkManager::getNumberOfFilesError() const {
    std::lock_guard<std::mutex> lock(counterMutex_);
    return failed_;
}

void KivdiLinkManager::onModuleFinished(unsigned char module, unsigned char status,
                                        ::_kiv::driver::KivdModuleState& state) {
    auto& linkState = static_cast<::_kiv::driver::KivdOperationModuleState&>(state);
    if (!supportsOperationModuleControl()) {
        linkState.finish();
        return;
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "on_module_finished initiator mod_num=%u", static_cast<unsigned>(module));
    if (status == ::_kiv::driver::KivdRunner::STATUS_FINISHED_) {
        notifyModuleFinishedNormally(module);
    }
    linkState.finish();
    if (finderState_ != nullptr && finderState_->isFinished() && requesterState_ != nullptr &&
        requesterState_->isFinished() && creatorState_ != nullptr && creatorState_->isFinished()) {
        _checkAdapter()->noFurtherRequests();
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "on_module_finished no_further_requests.");
    }
}

void KivdiLinkManager::notifyFinReceived() {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "notify_fin_received ...");
    KivdManager::notifyFinReceived();
    _finishIfBothFins();
}

void KivdiLinkManager::notifyFinSent() {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "notify_fin_sent ...");
    KivdManager::notifyFinSent();
    _finishIfBothFins();
}

void KivdiLinkManager::_finishIfBothFins() {
    if (!_isFinReceived() || !_isFinSent()) {
        return;
    }
    if (static_cast<int16_t>(getReason()) < 0) {
        notifyFailure(0);
    } else {
        notifyCompleted();
    }
}

void KivdiLinkManager::notifyBegin() {
    KivdiLinkEvent event;
    eventListener_.load()->onBegin(event);
}

void KivdiLinkManager::notifyCompleted() {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "notify_completed ...");
    if (_acquireToNotifyFinishing()) {
        KivdiLinkEvent event;
        eventListener_.load()->onCompleted(event);
    }
}

void KivdiLinkManager::notifyFailure(unsigned short reason) {
    KivdiLinkEvent event;
    event.setValues(reason);
    session::KivdLinkInitiatorSessionAdapter* adapter = _checkAdapter();
    if (!_acquireToNotifyFinishing()) {
        return;
    }
    if (reason != 0) {
        _setReasonNotified(reason);
    }
    eventListener_.load()->onFailed(event);
    if (reason != 0) {
        adapter->noFurtherRequests();
    }
}

bool KivdiLinkManager::_abortRequestReset(unsigned short reason) { return _checkAdapter()->requestReset(reason); }
void KivdiLinkManager::_onAbortCompleted() { _checkAdapter()->abortRequests(); }
void KivdiLinkManager::_onAbortSet() { _checkAdapter()->abortRequests(); }

}  // namespace _kiv::driver::link::initiator
