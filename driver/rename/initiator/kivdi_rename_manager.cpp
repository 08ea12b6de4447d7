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

template class ::_kiv::driver::KivdOperationInitiatorManager<
    ::_kiv::driver::rename::initiator::KivdiRenameManager, ::_kiv::driver::rename::initiator::KivdiRenameManagerTypes>;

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

KivdiRenameManager::KivdiRenameManager() = default;

KivdiRenameManager::~KivdiRenameManager() = default;

bool KivdiRenameManager::hasDestinationAsDirectory() {
    return KivdRenameUtility::isDestinationAsDirectory(getDestination(), properties_.isDestinationDirectory(),
                                                       properties_.isNoDestinationDirectory(),
                                                       properties_.getNumberOfSources());
}

}  // namespace _kiv::driver::rename::initiator
