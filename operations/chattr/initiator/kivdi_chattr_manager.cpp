#include "operations/chattr/initiator/kivdi_chattr_manager.h"

#include <limits>
#include <new>

#include "driver/kivd_utility.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "operations/chattr/session/kivd_chattr_session_adapters.h"
#include "operations/chattr/session/kivd_chattr_session_manager.h"
#include "runtime/kiv_system.h"

namespace _kiv::driver::chattr::initiator {

namespace lr = ::luzo::_rt;
using R = ::_kiv::driver::chattr::KivdChangeAttributeReasons;
using ::_kiv::driver::KivdUtility;

KivdiChangeAttributeTarget::~KivdiChangeAttributeTarget() = default;

KivdiChangeAttributeTarget* KivdiChangeAttributeTarget::createInstance(const std::string& path, uint32_t index,
                                                                       const std::string& specifier) {
    auto* target = new (std::nothrow) KivdiChangeAttributeTarget(path, index, specifier);
    if (target == nullptr) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    return target;
}

KivdiChangeAttributeFile::~KivdiChangeAttributeFile() = default;

KivdiChangeAttributeFile* KivdiChangeAttributeFile::createInstance(::_kiv::_rt::KivFile* file, uint32_t sequence,
                                                                   const std::string& specifier,
                                                                   uint32_t sourceIndex) {
    if (file == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    auto* created = new (std::nothrow) KivdiChangeAttributeFile(file, sequence, sourceIndex, specifier);
    if (created == nullptr) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    return created;
}

KivdiChangeAttributeProperties::~KivdiChangeAttributeProperties() = default;

void KivdiChangeAttributeProperties::setup(session::KivdChangeAttributeSessionManager* sessionManager,
                                           const ::_kiv::node::KivnProperties& nodeProperties,
                                           ::_kiv::driver::KivdStringConverter* converter) {
    _setup(sessionManager, nodeProperties, converter);
    pathSupplyFinished_ = sessionManager->isPathSupplyFinished();
}

void KivdiChangeAttributeEventListenerImpl::onBegin(KivdChangeAttributeEvent&) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "on_begin ...");
}
void KivdiChangeAttributeEventListenerImpl::onCompleted(KivdChangeAttributeEvent&) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "on_completed ...");
}
void KivdiChangeAttributeEventListenerImpl::onFailed(KivdChangeAttributeEvent& e) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "on_failed %04X ...", static_cast<unsigned>(e.getReason()));
}
#define KIVDI_FILE_LINE(name, text)                                                                       \
    void KivdiChangeAttributeEventListenerImpl::name(KivdiChangeAttributeFileEvent& e) {                  \
        _LUZOLogDebug(CLAZZ, 0, __LINE__, text, e.getSequence(), KivdUtility::printable(e.getPath()).c_str()); \
    }
KIVDI_FILE_LINE(fileOnWaiting, "file_on_waiting %u, %s ...")
KIVDI_FILE_LINE(fileOnAccepted, "file_on_accepted %u, %s ...")
KIVDI_FILE_LINE(fileOnModifying, "file_on_modifying %u, %s ...")
KIVDI_FILE_LINE(fileOnModified, "file_on_modified %u, %s ...")
KIVDI_FILE_LINE(fileOnNotifying, "file_on_notifying %u, %s ...")
KIVDI_FILE_LINE(fileOnCompleted, "file_on_completed %u, %s ...")
#undef KIVDI_FILE_LINE
void KivdiChangeAttributeEventListenerImpl::fileOnRejected(KivdiChangeAttributeFileEvent& e) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "file_on_rejected %u, %s, reason=%04X ...", e.getSequence(),
                  KivdUtility::printable(e.getPath()).c_str(), static_cast<unsigned>(e.getReason()));
}
void KivdiChangeAttributeEventListenerImpl::fileOnError(KivdiChangeAttributeFileEvent& e) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "file_on_error %u, %s, reason=%04X ...", e.getSequence(),
                  KivdUtility::printable(e.getPath()).c_str(), static_cast<unsigned>(e.getReason()));
}

void KivdiChangeAttributeOutputListenerImpl::setup(uint32_t numberOfPaths, LUZOLogHandler* outputLog,
                                                   LUZOLogHandler* callbackScriptParameterLog,
                                                   LUZOLogHandler* callbackScriptOutputLog,
                                                   const std::string& peerEndPoint, const std::string& loginUsername) {
    numberOfPaths_ = numberOfPaths;
    fileOperationLog_ = ::_kiv::_rt::KivSystem::s_getFileOperationLogHandler();
    if (fileOperationLog_ == nullptr) {
        outputLog_ = outputLog;
    } else if (outputLog != nullptr) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    parameterLog_ = callbackScriptParameterLog;
    callbackOutputLog_ = callbackScriptOutputLog;
    peer_ = peerEndPoint;
    user_ = loginUsername;
}

void KivdiChangeAttributeOutputListenerImpl::onFileDetermined(uint32_t sourceIndex, const std::string&, uint16_t,
                                                              const std::string& path) {
    if (parameterLog_ == nullptr) {
        return;
    }
    if (numberOfPaths_ < 2) {
        _LUZOOLog(parameterLog_, CLAZZ, 0, __LINE__, "FILE %s", KivdUtility::printable(path).c_str());
    } else {
        _LUZOOLog(parameterLog_, CLAZZ, 0, __LINE__, "FILE%u %s", sourceIndex, KivdUtility::printable(path).c_str());
    }
}

void KivdiChangeAttributeOutputListenerImpl::onParametersDetermined(KivdiChangeAttributeProperties& p) {
    if (parameterLog_ == nullptr) {
        return;
    }
    const struct {
        const char* name;
        bool value;
    } options[] = {{"no_dereference", p.isNoDereference()},         {"ignore_link", p.isIgnoreLink()},
                   {"recursive", p.isRecursive()},                   {"follow_cmd_link_dir", p.isFollowCmdLinkDir()},
                   {"follow_all", p.isFollowAll()},                  {"no_follow", p.isNoFollow()}};
    for (const auto& option : options) {
        _LUZOOLog(parameterLog_, CLAZZ, 0, __LINE__, "OPT %s %s", option.name, option.value ? "yes" : "no");
    }
}

void KivdiChangeAttributeOutputListenerImpl::onFileCreated(uint32_t, uint32_t, const std::string& path,
                                                           bool serverOutput) {
    if (fileOperationLog_ != nullptr && serverOutput) {
        KivdChangeAttributeRecords::dated(fileOperationLog_, CLAZZ, true, peer_, user_, KivdUtility::printable(path));
    }
}

void KivdiChangeAttributeOutputListenerImpl::onFileCompleted(uint32_t, uint32_t sequence, const std::string& status,
                                                             uint16_t reason, const std::string& path,
                                                             bool serverOutput) {
    const std::string shown = KivdUtility::printable(path);
    if (callbackOutputLog_ != nullptr) {
        KivdChangeAttributeRecords::result(callbackOutputLog_, CLAZZ, status.c_str(), reason, sequence, shown);
    }
    if (fileOperationLog_ == nullptr) {
        KivdChangeAttributeRecords::result(outputLog_, CLAZZ, status.c_str(), reason, sequence, shown);
    } else if (serverOutput) {
        KivdChangeAttributeRecords::dated(fileOperationLog_, CLAZZ, false, peer_, user_, shown);
    }
}

void KivdiChangeAttributeOutputListenerImpl::onFileRejected(uint32_t, uint32_t sequence, const std::string& status,
                                                            uint16_t reason, const std::string& path) {
    const std::string shown = KivdUtility::printable(path);
    if (callbackOutputLog_ != nullptr) {
        KivdChangeAttributeRecords::result(callbackOutputLog_, CLAZZ, status.c_str(), reason, sequence, shown);
    }
    KivdChangeAttributeRecords::result(outputLog_, CLAZZ, status.c_str(), reason, sequence, shown);
}

void KivdiChangeAttributeOutputListenerImpl::onFileError(uint32_t sourceIndex, uint32_t sequence,
                                                         const std::string& status, uint16_t reason,
                                                         const std::string& path) {
    onFileRejected(sourceIndex, sequence, status, reason, path);
}

void KivdiChangeAttributeOutputListenerImpl::onFileWaiting(uint32_t, uint32_t sequence, const std::string& status,
                                                           const std::string& path) {
    const std::string shown = KivdUtility::printable(path);
    if (callbackOutputLog_ != nullptr) {
        KivdChangeAttributeRecords::waiting(callbackOutputLog_, CLAZZ, status.c_str(), sequence, shown);
    }
    KivdChangeAttributeRecords::waiting(outputLog_, CLAZZ, status.c_str(), sequence, shown);
}

void KivdiChangeAttributeOutputListenerImpl::onFileOmitted(uint64_t count) {
    if (callbackOutputLog_ != nullptr) {
        KivdChangeAttributeRecords::omitted(callbackOutputLog_, CLAZZ, count);
    }
    KivdChangeAttributeRecords::omitted(outputLog_, CLAZZ, count);
}

KivdiChangeAttributeManager::FileMap::~FileMap() { _destructFiles(); }

KivdiChangeAttributeManager::KivdiChangeAttributeManager()
    : eventListener_(&defaultEventListener_), outputListener_(&defaultOutputListener_) {
    files_.setCapacity(std::numeric_limits<size_t>::max());
}

KivdiChangeAttributeManager::~KivdiChangeAttributeManager() {
    adapter_ = nullptr;
    finderState_ = nullptr;
    modifierState_ = nullptr;
    requesterState_ = nullptr;
}

void KivdiChangeAttributeManager::setup(session::KivdChangeAttributeSessionManager* sessionManager,
                                        const ::_kiv::node::KivnProperties& nodeProperties,
                                        ::_kiv::driver::KivdStringConverter* converter) {
    _setStringConverter(converter);
    properties_.setup(sessionManager, nodeProperties, converter);
    _setup(sessionManager, properties_, ::_kiv::driver::KivdDocumentRoot::DOC_ACC_WRITE);
    defaultOutputListener_.setup(properties_.getNumberOfPaths(), properties_.getOutputLogHandler(),
                                 properties_.getCallbackScriptParameterOutputLogHandler(),
                                 properties_.getCallbackScriptOutputOutputLogHandler(), getTransportEndPointForeign(),
                                 getLoginUsername());
    outputListener_->onParametersDetermined(properties_);
}

void KivdiChangeAttributeManager::setSessionInitiator(session::KivdChangeAttributeInitiatorSessionAdapter* adapter) {
    ::_kiv::driver::kivdSetOnce(adapter_, adapter, CLAZZ, __LINE__);
    _bind(adapter);
}
void KivdiChangeAttributeManager::setFinderState(::_kiv::driver::KivdModuleState* state) {
    ::_kiv::driver::kivdSetOnce(finderState_, state, CLAZZ, __LINE__);
}
void KivdiChangeAttributeManager::setModifierState(::_kiv::driver::KivdModuleState* state) {
    ::_kiv::driver::kivdSetOnce(modifierState_, state, CLAZZ, __LINE__);
}
void KivdiChangeAttributeManager::setRequesterState(::_kiv::driver::KivdModuleState* state) {
    ::_kiv::driver::kivdSetOnce(requesterState_, state, CLAZZ, __LINE__);
}
void KivdiChangeAttributeManager::setEventListener(KivdiChangeAttributeEventListener* listener) {
    eventListener_ = listener != nullptr ? listener : &defaultEventListener_;
}

session::KivdChangeAttributeInitiatorSessionAdapter* KivdiChangeAttributeManager::_checkAdapter() const {
    if (adapter_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return adapter_;
}

::_kiv::driver::_session::KivdSessionAdapter* KivdiChangeAttributeManager::_adapter() const { return _checkAdapter(); }

bool KivdiChangeAttributeManager::_allModulesFinished() const {
    if (finderState_ == nullptr || modifierState_ == nullptr || requesterState_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return finderState_->isFinished() && modifierState_->isFinished() && requesterState_->isFinished();
}

void KivdiChangeAttributeManager::_checkFile(const KivdiChangeAttributeFile* file) {
    if (file == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__, "The given input file to modify is null.");
    }
}

bool KivdiChangeAttributeManager::putFile(KivdiChangeAttributeFile* file) {
    if (file == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    ::_kiv::driver::KivdOperationFile* previous = nullptr;
    return files_.put(file->getSequence(), file, &previous);
}

namespace {
KivdiChangeAttributeFileEvent eventOf(const KivdiChangeAttributeFile& file, uint16_t reason) {
    KivdiChangeAttributeFileEvent event;
    event.setValues(file.getSourceIndex(), file.getSequence(), file.getPath(), file.isModified(), reason);
    return event;
}
}  // namespace

void KivdiChangeAttributeManager::_state(KivdiChangeAttributeFile* file, uint8_t state,
                                         void (KivdiChangeAttributeEventListener::*raise)(
                                             KivdiChangeAttributeFileEvent&)) {
    _checkFile(file);
    KivdiChangeAttributeFileEvent event = eventOf(*file, 0);
    file->updateState(state, nullptr);
    (eventListener_.load()->*raise)(event);
}

void KivdiChangeAttributeManager::notifyFileAccepted(KivdiChangeAttributeFile* file) {
    _state(file, STATE_ACCEPTED_, &KivdiChangeAttributeEventListener::fileOnAccepted);
}
void KivdiChangeAttributeManager::notifyFileModifying(KivdiChangeAttributeFile* file) {
    _state(file, STATE_MODIFYING_, &KivdiChangeAttributeEventListener::fileOnModifying);
}
void KivdiChangeAttributeManager::notifyFileModified(KivdiChangeAttributeFile* file, uint16_t) {
    _state(file, STATE_MODIFIED_, &KivdiChangeAttributeEventListener::fileOnModified);
}
void KivdiChangeAttributeManager::notifyFileNotifying(KivdiChangeAttributeFile* file) {
    _state(file, STATE_NOTIFYING_, &KivdiChangeAttributeEventListener::fileOnNotifying);
}

void KivdiChangeAttributeManager::notifyFileCompleted(KivdiChangeAttributeFile* file) {
    _checkFile(file);
    KivdiChangeAttributeFileEvent event = eventOf(*file, file->getReason());
    file->updateState(STATE_COMPLETED_, nullptr);
    outputListener_->onFileCompleted(file->getSourceIndex(), file->getSequence(), "OK", 0, file->getPath(),
                                     file->isModified());
    files_.remove(file->getSequence());
    eventListener_.load()->fileOnCompleted(event);
    delete file;
}

void KivdiChangeAttributeManager::notifyFileRejected(KivdiChangeAttributeFile* file, uint16_t reason) {
    _checkFile(file);
    KivdiChangeAttributeFileEvent event = eventOf(*file, reason);
    file->updateState(STATE_REJECTED_, reason, nullptr);
    outputListener_->onFileRejected(file->getSourceIndex(), file->getSequence(), R::statusOf(reason), reason,
                                    file->getPath());
    files_.remove(file->getSequence());
    eventListener_.load()->fileOnRejected(event);
    delete file;
}

void KivdiChangeAttributeManager::discardFile(KivdiChangeAttributeFile* file) {
    _checkFile(file);
    files_.remove(file->getSequence());
    delete file;
}

}  // namespace _kiv::driver::chattr::initiator
