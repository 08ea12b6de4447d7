#include "driver/rename/initiator/kivdi_rename_manager.h"

#include <sys/time.h>

#include <ctime>
#include <memory>

#include "driver/kivd_exception.h"
#include "driver/kivd_runner.h"
#include "driver/kivd_utility.h"
#include "driver/kivd_worker.h"
#include "driver/rename/kivd_rename_utility.h"
#include "driver/rename/session/kivd_rename_session_adapters.h"
#include "driver/rename/session/kivd_rename_session_manager.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "runtime/kiv_system.h"

namespace _kiv::driver::rename::initiator {

namespace lr = ::luzo::_rt;
using ::_kiv::_rt::KivFile;

KivdiRenameSource::~KivdiRenameSource() = default;
KivdiRenameDestination::~KivdiRenameDestination() = default;
KivdiRenameFile::~KivdiRenameFile() = default;

uint8_t KivdiRenameFile::updateState(uint8_t state, uint8_t* previous) {
    std::lock_guard<std::mutex> lock(_getMutex());
    return _updateState(state, previous);
}

uint8_t KivdiRenameFile::updateState(uint8_t state, uint16_t reason, uint8_t* previous) {
    std::lock_guard<std::mutex> lock(_getMutex());
    return _updateState(state, reason, previous);
}

void KivdiRenameProperties::setup(session::KivdRenameSessionManager* sessionManager,
                                const ::_kiv::node::KivnProperties& nodeProperties,
                                ::_kiv::driver::KivdStringConverter* converter) {
    _setup(sessionManager, nodeProperties, converter);
    sourceSupplyFinished_ = sessionManager->isSourceSupplyFinished();
}

std::string KivdiRenameOutputListenerImpl::printable(const std::string& path) {
    return ::_kiv::driver::KivdUtility::printable(path);
}

void KivdiRenameOutputListenerImpl::setup(uint32_t numberOfSources, LUZOLogHandler* outputLog,
                                        LUZOLogHandler* parameterLog, LUZOLogHandler* callbackOutputLog,
                                        const std::string& foreignEndPoint, const std::string& loginUser) {
    numberOfSources_ = numberOfSources;
    fileOperationLog_ = ::_kiv::_rt::KivSystem::s_getFileOperationLogHandler();
    // A serving process with a file-operation log keeps its records there; the given output log is
    // dropped rather than failing the load.
    outputLog_ = fileOperationLog_ == nullptr ? outputLog : nullptr;
    parameterLog_ = parameterLog;
    callbackOutputLog_ = callbackOutputLog;
    foreignEndPoint_ = foreignEndPoint;
    loginUser_ = loginUser;
}

void KivdiRenameOutputListenerImpl::onSourceDetermined(uint32_t index, const std::string&, uint16_t,
                                                       const std::string& path) {
    if (parameterLog_ == nullptr) {
        return;
    }
    if (numberOfSources_ < 2) {
        _LUZOOLog(parameterLog_, CLAZZ, 0, __LINE__, "SRC %s", printable(path).c_str());
    } else {
        _LUZOOLog(parameterLog_, CLAZZ, 0, __LINE__, "SRC%u %s", index, printable(path).c_str());
    }
}

void KivdiRenameOutputListenerImpl::onDestinationDetermined(const std::string&, uint16_t, const std::string& path) {
    if (parameterLog_ != nullptr) {
        _LUZOOLog(parameterLog_, CLAZZ, 0, __LINE__, "DST %s", printable(path).c_str());
    }
}

void KivdiRenameOutputListenerImpl::onParametersDetermined(const KivdiRenameProperties& p) {
    if (parameterLog_ == nullptr) {
        return;
    }
    const struct {
        const char* name;
        bool value;
    } options[] = {{"force", p.isForce()},
                   {"interactive", p.isInteractive()},
                   {"no_overwrite", p.isNoOverwrite()},
                   {"dest_dir", p.isDestinationDirectory()},
                   {"no_dest_dir", p.isNoDestinationDirectory()}};
    for (const auto& option : options) {
        _LUZOOLog(parameterLog_, CLAZZ, 0, __LINE__, "OPT %s %s", option.name, option.value ? "yes" : "no");
    }
}

void KivdiRenameOutputListenerImpl::_record(LUZOLogHandler* handler, const char* result, uint16_t reason,
                                          uint32_t sequence, const std::string& path) {
    _LUZOOLog(handler, CLAZZ, 0, __LINE__, "%s %04X FM %08X %s", result, static_cast<unsigned>(reason), sequence,
              printable(path).c_str());
}

void KivdiRenameOutputListenerImpl::_dated(bool renamedLine, const std::string& fromPath,
                                           const std::string& toPath) {
    timeval now {};
    if (gettimeofday(&now, nullptr) != 0) {
        return;
    }
    tm local {};
    const time_t seconds = now.tv_sec;
    if (localtime_r(&seconds, &local) == nullptr) {
        return;
    }
    const std::string from = printable(fromPath);
    const std::string to = printable(toPath);
    if (renamedLine) {
        _LUZOOLog(fileOperationLog_, CLAZZ, 0, __LINE__, "%04d/%02d/%02d %02d:%02d:%02d.%06llu %s %s %s[FM] %s %s",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<unsigned long long>(now.tv_usec), printable(foreignEndPoint_).c_str(),
                  printable(loginUser_).c_str(), "FileRenamed", from.c_str(), to.c_str());
    } else {
        _LUZOOLog(fileOperationLog_, CLAZZ, 0, __LINE__, "%04d/%02d/%02d %02d:%02d:%02d.%06llu %s %s FM %s %s",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<unsigned long long>(now.tv_usec), printable(foreignEndPoint_).c_str(),
                  printable(loginUser_).c_str(), from.c_str(), to.c_str());
    }
}

void KivdiRenameOutputListenerImpl::onFileRenamed(uint32_t, uint32_t, const std::string&, bool renamed,
                                                  const std::string& fromPath, const std::string& toPath) {
    if (fileOperationLog_ != nullptr && renamed) {
        _dated(true, fromPath, toPath);
    }
}

void KivdiRenameOutputListenerImpl::onFileCompleted(uint32_t, uint32_t sequence, const char* result, uint16_t reason,
                                                    const std::string& path, bool renamed,
                                                    const std::string& fromPath, const std::string& toPath) {
    if (callbackOutputLog_ != nullptr) {
        _record(callbackOutputLog_, result, reason, sequence, path);
    }
    if (fileOperationLog_ == nullptr) {
        _record(outputLog_, result, reason, sequence, path);
    } else if (renamed) {
        _dated(false, fromPath, toPath);
    }
}

void KivdiRenameOutputListenerImpl::onFileRejected(uint32_t, uint32_t sequence, const char* result, uint16_t reason,
                                                 const std::string& path) {
    if (callbackOutputLog_ != nullptr) {
        _record(callbackOutputLog_, result, reason, sequence, path);
    }
    _record(outputLog_, result, reason, sequence, path);
}

void KivdiRenameOutputListenerImpl::onFileError(uint32_t, uint32_t sequence, const char* result, uint16_t reason,
                                              const std::string& path) {
    if (callbackOutputLog_ != nullptr) {
        _record(callbackOutputLog_, result, reason, sequence, path);
    }
    _record(outputLog_, result, reason, sequence, path);
}

void KivdiRenameOutputListenerImpl::onFileWaiting(uint32_t, uint32_t sequence, const char* result,
                                                const std::string& path) {
    if (callbackOutputLog_ != nullptr) {
        _LUZOOLog(callbackOutputLog_, CLAZZ, 0, __LINE__, "%s ---- FM %08X %s", result, sequence,
                  printable(path).c_str());
    }
    _LUZOOLog(outputLog_, CLAZZ, 0, __LINE__, "%s ---- FM %08X %s", result, sequence, printable(path).c_str());
}

void KivdiRenameOutputListenerImpl::onFileOmitted(uint64_t count) {
    if (callbackOutputLog_ != nullptr) {
        _LUZOOLog(callbackOutputLog_, CLAZZ, 0, __LINE__, "SW ---- FM %llu FILES OMITTED",
                  static_cast<unsigned long long>(count));
    }
    _LUZOOLog(outputLog_, CLAZZ, 0, __LINE__, "SW ---- FM %llu FILES OMITTED", static_cast<unsigned long long>(count));
}

KivdiRenameManager::FileTable::~FileTable() { _destructFiles(); }

KivdiRenameManager::KivdiRenameManager() : eventListener_(&defaultEventListener_), outputListener_(&defaultOutputListener_) {}

KivdiRenameManager::~KivdiRenameManager() {
    adapter_ = nullptr;
    finderState_ = nullptr;
    requesterState_ = nullptr;
    invokerState_ = nullptr;
}

void KivdiRenameManager::setSessionInitiator(session::KivdRenameInitiatorSessionAdapter* adapter) {
    ::_kiv::driver::kivdSetOnce(adapter_, adapter, CLAZZ, __LINE__);
    _bind(adapter);
}

void KivdiRenameManager::setup(session::KivdRenameSessionManager* sessionManager,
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
    destination_ = std::make_unique<KivdiRenameDestination>(destination->getPath());
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "load_dest %s",
                  KivdiRenameOutputListenerImpl::printable(destination_->getPath()).c_str());
    outputListener_.load()->onParametersDetermined(properties_);
    outputListener_.load()->onDestinationDetermined("", 0, destination_->getPath());
}

void KivdiRenameManager::setFinderState(::_kiv::driver::KivdModuleState* state) {
    ::_kiv::driver::kivdSetOnce(finderState_, state, CLAZZ, __LINE__);
}
void KivdiRenameManager::setRequesterState(::_kiv::driver::KivdModuleState* state) {
    ::_kiv::driver::kivdSetOnce(requesterState_, state, CLAZZ, __LINE__);
}
void KivdiRenameManager::setRenameInvokerState(::_kiv::driver::KivdModuleState* state) {
    ::_kiv::driver::kivdSetOnce(invokerState_, state, CLAZZ, __LINE__);
}
void KivdiRenameManager::setEventListener(KivdiRenameEventListener* listener) {
    eventListener_ = listener != nullptr ? listener : &defaultEventListener_;
}
void KivdiRenameManager::setOutputListener(KivdiRenameOutputListener* listener) {
    outputListener_ = listener != nullptr ? listener : &defaultOutputListener_;
}

session::KivdRenameInitiatorSessionAdapter* KivdiRenameManager::_checkAdapter() const {
    if (adapter_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return adapter_;
}

KivdiRenameDestination& KivdiRenameManager::getDestination() const {
    if (!destination_) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return *destination_;
}

bool KivdiRenameManager::hasDestinationAsDirectory() {
    return KivdRenameUtility::isDestinationAsDirectory(getDestination(), properties_.isDestinationDirectory(),
                                                       properties_.isNoDestinationDirectory(),
                                                       properties_.getNumberOfSources());
}

bool KivdiRenameManager::putFile(KivdiRenameFile* entry) {
    if (entry == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    ::_kiv::driver::KivdOperationFile* previous = nullptr;
    return files_.put(entry->getSequence(), entry, &previous);
}

KivdiRenameFile* KivdiRenameManager::queryFile(uint32_t sequence) {
    auto* entry = static_cast<KivdiRenameFile*>(files_.get(sequence));
    if (entry == nullptr) {
        _LUZOLogErr(CLAZZ, 0, __LINE__, "Expected file was not found (%u).", sequence);
        throw ::_kiv::driver::KivdException(CLAZZ, __LINE__, 0);
    }
    return entry;
}

KivdiRenameFile* KivdiRenameManager::removeFile(uint32_t sequence) {
    return static_cast<KivdiRenameFile*>(files_.remove(sequence));
}

void KivdiRenameManager::onSourceAdded(KivdiRenameSource& source) {
    outputListener_.load()->onSourceDetermined(source.getIndex(), "", 0, source.getPath());
}

namespace {
void checkEntry(const KivdiRenameFile* entry, const char* clazz, int line) {
    if (entry == nullptr) {
        throw lr::LuzoNullPointerException(clazz, line);
    }
}
KivdiRenameFileEvent eventOf(const KivdiRenameFile& entry, uint16_t reason) {
    KivdiRenameFileEvent event;
    event.setValues(entry.getSourceIndex(), entry.getSequence(), entry.getPath(), entry.isRenamed(), reason);
    return event;
}
}  // namespace

void KivdiRenameManager::_step(KivdiRenameFile* entry, uint8_t state,
                             void (KivdiRenameEventListener::*call)(KivdiRenameFileEvent&)) {
    checkEntry(entry, CLAZZ, __LINE__);
    KivdiRenameFileEvent event = eventOf(*entry, 0);
    entry->updateState(state, nullptr);
    (eventListener_.load()->*call)(event);
}

void KivdiRenameManager::notifyFileWaiting(KivdiRenameFile* e) {
    _step(e, STATE_WAITING_, &KivdiRenameEventListener::fileOnWaiting);
}
void KivdiRenameManager::notifyFileConfirming(KivdiRenameFile* e) {
    _step(e, STATE_CONFIRMING_, &KivdiRenameEventListener::fileOnConfirming);
}
void KivdiRenameManager::notifyFileAccepted(KivdiRenameFile* e) {
    _step(e, STATE_ACCEPTED_, &KivdiRenameEventListener::fileOnAccepted);
}
void KivdiRenameManager::notifyFileRenaming(KivdiRenameFile* e) {
    _step(e, STATE_RENAMING_, &KivdiRenameEventListener::fileOnRenaming);
}
void KivdiRenameManager::notifyFileNotifying(KivdiRenameFile* e) {
    _step(e, STATE_NOTIFYING_, &KivdiRenameEventListener::fileOnNotifying);
}

void KivdiRenameManager::notifyFileRenamed(KivdiRenameFile* entry) {
    checkEntry(entry, CLAZZ, __LINE__);
    KivdiRenameFileEvent event = eventOf(*entry, 0);
    entry->updateState(STATE_RENAMED_, nullptr);
    outputListener_.load()->onFileRenamed(entry->getSourceIndex(), entry->getSequence(), entry->getPath(),
                                          entry->isRenamed(), entry->getFromPath(), entry->getToPath());
    eventListener_.load()->fileOnRenamed(event);
}

void KivdiRenameManager::notifyFileCompleted(KivdiRenameFile* entry) { _end(entry, Ending::COMPLETED, 0); }
void KivdiRenameManager::notifyFileRejected(KivdiRenameFile* entry, uint16_t reason) {
    _end(entry, Ending::REJECTED, reason);
}
void KivdiRenameManager::notifyFileError(KivdiRenameFile* entry, uint16_t reason) { _end(entry, Ending::ERROR, reason); }

void KivdiRenameManager::_end(KivdiRenameFile* entry, Ending ending, uint16_t reason) {
    checkEntry(entry, CLAZZ, __LINE__);
    KivdiRenameFileEvent event = eventOf(*entry, reason);
    KivdiRenameOutputListener* output = outputListener_.load();
    switch (ending) {
        case Ending::COMPLETED:
            entry->updateState(STATE_COMPLETED_, nullptr);
            output->onFileCompleted(entry->getSourceIndex(), entry->getSequence(), "OK", 0, entry->getPath(),
                                    entry->isRenamed(), entry->getFromPath(), entry->getToPath());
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
    KivdiRenameEventListener* listener = eventListener_.load();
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

uint64_t KivdiRenameManager::getNumberOfFilesCompleted() const {
    std::lock_guard<std::mutex> lock(counterMutex_);
    return completed_;
}
uint64_t KivdiRenameManager::getNumberOfFilesRejected() const {
    std::lock_guard<std::mutex> lock(counterMutex_);
    return rejected_;
}
uint64_t KivdiRenameManager::getNumberOfFilesError() const {
    std::lock_guard<std::mutex> lock(counterMutex_);
    return failed_;
}

void KivdiRenameManager::onModuleFinished(unsigned char module, unsigned char status,
                                        ::_kiv::driver::KivdModuleState& state) {
    auto& moduleState = static_cast<::_kiv::driver::KivdWorkerModuleState&>(state);
    if (!supportsOperationModuleControl()) {
        moduleState.finish();
        return;
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "on_module_finished initiator mod_num=%u", static_cast<unsigned>(module));
    if (status == ::_kiv::driver::KivdRunner::STATUS_FINISHED_) {
        notifyModuleFinishedNormally(module);
    }
    moduleState.finish();
    if (finderState_ != nullptr && finderState_->isFinished() && requesterState_ != nullptr &&
        requesterState_->isFinished() && invokerState_ != nullptr && invokerState_->isFinished()) {
        _checkAdapter()->noFurtherRequests();
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "on_module_finished no_further_requests.");
    }
}

void KivdiRenameManager::notifyFinReceived() {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "notify_fin_received ...");
    KivdManager::notifyFinReceived();
    _finishIfBothFins();
}

void KivdiRenameManager::notifyFinSent() {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "notify_fin_sent ...");
    KivdManager::notifyFinSent();
    _finishIfBothFins();
}

void KivdiRenameManager::_finishIfBothFins() {
    if (!_isFinReceived() || !_isFinSent()) {
        return;
    }
    if (static_cast<int16_t>(getReason()) < 0) {
        notifyFailure(0);
    } else {
        notifyCompleted();
    }
}

void KivdiRenameManager::notifyBegin() {
    KivdiRenameEvent event;
    eventListener_.load()->onBegin(event);
}

void KivdiRenameManager::notifyCompleted() {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "notify_completed ...");
    if (_acquireToNotifyFinishing()) {
        KivdiRenameEvent event;
        eventListener_.load()->onCompleted(event);
    }
}

void KivdiRenameManager::notifyFailure(unsigned short reason) {
    KivdiRenameEvent event;
    event.setValues(reason);
    session::KivdRenameInitiatorSessionAdapter* adapter = _checkAdapter();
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

bool KivdiRenameManager::_abortRequestReset(unsigned short reason) { return _checkAdapter()->requestReset(reason); }
void KivdiRenameManager::_onAbortCompleted() { _checkAdapter()->abortRequests(); }
void KivdiRenameManager::_onAbortSet() { _checkAdapter()->abortRequests(); }

}  // namespace _kiv::driver::rename::initiator
