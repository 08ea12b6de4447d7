#include "operations/chattr/kivd_chattr_common.h"

#include <sys/time.h>

#include <ctime>

#include "driver/_session/kivd_session_adapter.h"
#include "driver/kivd_utility.h"
#include "foundation/log/luzo_log.h"
#include "foundation/log/luzo_output_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/reasons.h"
#include "operations/chattr/session/kivd_chattr_session_manager.h"

namespace _kiv::driver::chattr {

namespace lr = ::luzo::_rt;

KivdChangeAttributeFile::~KivdChangeAttributeFile() = default;

uint8_t KivdChangeAttributeFile::updateState(uint8_t state, uint8_t* previous) {
    std::lock_guard<std::mutex> lock(_getMutex());
    return _updateState(state, previous);
}

uint8_t KivdChangeAttributeFile::updateState(uint8_t state, uint16_t reason, uint8_t* previous) {
    std::lock_guard<std::mutex> lock(_getMutex());
    return _updateState(state, reason, previous);
}

KivdChangeAttributeProperties::~KivdChangeAttributeProperties() = default;

const std::string& KivdChangeAttributeProperties::nextPath() {
    if (position_ >= paths_.size()) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return paths_[position_++];
}

void KivdChangeAttributeProperties::_setup(session::KivdChangeAttributeSessionManager* sessionManager,
                                           const ::_kiv::node::KivnProperties& nodeProperties,
                                           ::_kiv::driver::KivdStringConverter* converter) {
    if (sessionManager == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    KivdProperties::_setup(sessionManager, nodeProperties, converter);
    noDereference_ = sessionManager->isNoDereference();
    ignoreLink_ = sessionManager->isIgnoreLink();
    recursive_ = sessionManager->isRecursive();
    followCmdLinkDir_ = sessionManager->isFollowCmdLinkDir();
    followAll_ = sessionManager->isFollowAll();
    noFollow_ = sessionManager->isNoFollow();
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup opts %d, %d, %d, %d, %d, %d", noDereference_, ignoreLink_, recursive_,
                  followCmdLinkDir_, followAll_, noFollow_);
    modeSubstitute_ = sessionManager->isUsingModeSubstitute();
    modePlus_ = sessionManager->isUsingModePlus();
    modeMinus_ = sessionManager->isUsingModeMinus();
    substitute_ = sessionManager->getModesSubstitute();
    plus_ = sessionManager->getModesPlus();
    minus_ = sessionManager->getModesMinus();
    modifiers_ = sessionManager->getModeModifiers();
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup mode_modifiers %d, %d", modifiers_.empty(),
                  sessionManager->getModeModifiers().empty());
    uidNumber_ = sessionManager->isUsingOwnerUidNumber();
    gidNumber_ = sessionManager->isUsingOwnerGidNumber();
    uidString_ = sessionManager->isUsingOwnerUidString();
    gidString_ = sessionManager->isUsingOwnerGidString();
    uid_ = sessionManager->getUidNumber();
    gid_ = sessionManager->getGidNumber();
    uidText_ = sessionManager->getUidString();
    gidText_ = sessionManager->getGidString();
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup owner_props %d, %d, %d, %d, %u, %u, %s, %s", uidNumber_, gidNumber_,
                  uidString_, gidString_, uid_, gid_, uidText_.c_str(), gidText_.c_str());
    const uint16_t count = sessionManager->getNumberOfPaths();
    paths_.clear();
    paths_.reserve(count);
    for (uint16_t i = 0; i < count; i++) {
        paths_.push_back(sessionManager->getPath(i));
    }
    position_ = 0;
}

KivdChangeAttributeWorker::~KivdChangeAttributeWorker() = default;

void KivdChangeAttributeManager::notifyFinReceived() {
    _LUZOLogDebug(_clazz(), 0, __LINE__, "notify_fin_received ...");
    KivdManager::notifyFinReceived();
    _finishIfBothFins();
}

void KivdChangeAttributeManager::notifyFinSent() {
    _LUZOLogDebug(_clazz(), 0, __LINE__, "notify_fin_sent ...");
    KivdManager::notifyFinSent();
    _finishIfBothFins();
}

void KivdChangeAttributeManager::_finishIfBothFins() {
    if (!_isFinReceived() || !_isFinSent()) {
        return;
    }
    if (reason::isFailure(getReason())) {
        notifyFailure(0);
    } else {
        notifyCompleted();
    }
}

void KivdChangeAttributeManager::notifyCompleted() {
    _LUZOLogDebug(_clazz(), 0, __LINE__, "notify_completed ...");
    if (_acquireToNotifyFinishing()) {
        KivdChangeAttributeEvent event;
        _eventListener()->onCompleted(event);
    }
}

void KivdChangeAttributeManager::notifyFailure(unsigned short reason) {
    ::_kiv::driver::_session::KivdSessionAdapter* adapter = _adapter();
    KivdChangeAttributeEvent event;
    event.setValues(reason);
    if (!_acquireToNotifyFinishing()) {
        return;
    }
    if (reason != 0) {
        _setReasonNotified(reason);
    }
    _eventListener()->onFailed(event);
    if (reason != 0) {
        adapter->noFurtherRequests();
    }
}

bool KivdChangeAttributeManager::finishModule(uint8_t module, uint8_t status, ::_kiv::driver::KivdModuleState& state) {
    auto& workerState = static_cast<::_kiv::driver::KivdWorkerModuleState&>(state);
    if (!_supportsOperationModuleControl()) {
        workerState.finish();
        return false;
    }
    _LUZOLogDebug(_clazz(), 0, __LINE__, "on_module_finished %s mod_num=%u", _side(), static_cast<unsigned>(module));
    if (status == ::_kiv::driver::KivdRunner::STATUS_FINISHED_) {
        notifyModuleFinishedNormally(module);
    }
    workerState.finish();
    if (_allModulesFinished()) {
        _adapter()->noFurtherRequests();
        _LUZOLogDebug(_clazz(), 0, __LINE__, "on_module_finished no_further_requests.");
    }
    return true;
}

bool KivdChangeAttributeManager::_abortRequestReset(unsigned short reason) { return _adapter()->requestReset(reason); }
void KivdChangeAttributeManager::_onAbortCompleted() { _adapter()->abortRequests(); }
void KivdChangeAttributeManager::_onAbortSet() { _adapter()->abortRequests(); }

void KivdChangeAttributeRecords::result(LUZOLogHandler* handler, const char* clazz, const char* status,
                                        uint16_t reason, uint32_t sequence, const std::string& path) {
    _LUZOOLog(handler, clazz, 0, __LINE__, "%s %04X CA %08X %s", status, static_cast<unsigned>(reason), sequence,
              KivdUtility::printable(path).c_str());
}

void KivdChangeAttributeRecords::waiting(LUZOLogHandler* handler, const char* clazz, const char* status,
                                         uint32_t sequence, const std::string& path) {
    _LUZOOLog(handler, clazz, 0, __LINE__, "%s ---- CA %08X %s", status, sequence, KivdUtility::printable(path).c_str());
}

void KivdChangeAttributeRecords::omitted(LUZOLogHandler* handler, const char* clazz, uint64_t count) {
    _LUZOOLog(handler, clazz, 0, __LINE__, "SW ---- CA %llu FILES OMITTED", static_cast<unsigned long long>(count));
}

void KivdChangeAttributeRecords::dated(LUZOLogHandler* handler, const char* clazz, bool event,
                                       const std::string& peer, const std::string& user, const std::string& path) {
    timeval now {};
    if (gettimeofday(&now, nullptr) != 0) {
        return;
    }
    tm local {};
    const time_t seconds = now.tv_sec;
    if (localtime_r(&seconds, &local) == nullptr) {
        return;
    }
    // The peer, the user and the path come from outside: none starts a line of its own in the log.
    const std::string field = KivdUtility::printable(path);
    const std::string from = KivdUtility::printable(peer);
    const std::string login = KivdUtility::printable(user);
    if (event) {
        _LUZOOLog(handler, clazz, 0, __LINE__, "%04d/%02d/%02d %02d:%02d:%02d.%06llu %s %s %s[CA] %s",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<unsigned long long>(now.tv_usec), from.c_str(), login.c_str(), "FileAttributeModified",
                  field.c_str());
    } else {
        _LUZOOLog(handler, clazz, 0, __LINE__, "%04d/%02d/%02d %02d:%02d:%02d.%06llu %s %s CA %s",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<unsigned long long>(now.tv_usec), from.c_str(), login.c_str(), field.c_str());
    }
}

}  // namespace _kiv::driver::chattr
