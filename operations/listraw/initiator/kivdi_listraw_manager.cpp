#include "operations/listraw/initiator/kivdi_listraw_manager.h"

#include <sys/time.h>

#include <ctime>

#include "foundation/rt/exceptions.h"
#include "operations/link/kivd_link_utility.h"
#include "operations/listraw/session/kivd_listraw_session_adapters.h"
#include "operations/listraw/session/kivd_listraw_session_manager.h"
#include "protocol/session/records/kivd_document_root.h"
#include "runtime/kiv_system.h"

namespace _kiv::driver::listraw::initiator {

namespace lr = ::luzo::_rt;
using ::_kiv::driver::link::KivdLinkUtility;

void KivdiListRawProperties::setup(session::KivdListRawSessionManager* sessionManager,
                                   const ::_kiv::node::KivnProperties& nodeProperties,
                                   ::_kiv::driver::KivdStringConverter* converter) {
    _setup(sessionManager, nodeProperties, converter);
    pathSupplyFinished_ = sessionManager->isPathSupplyFinished();
}

void KivdiListRawOutputListenerImpl::setup(uint32_t numberOfPaths, LUZOLogHandler* outputLog,
                                           LUZOLogHandler* parameterLog, LUZOLogHandler* callbackOutputLog,
                                           const std::string& foreignEndPoint, const std::string& loginUser) {
    numberOfPaths_ = numberOfPaths;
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

void KivdiListRawOutputListenerImpl::onFileDetermined(uint32_t index, const std::string&, uint16_t,
                                                      const std::string& path) {
    if (parameterLog_ == nullptr) {
        return;
    }
    if (numberOfPaths_ < 2) {
        _LUZOOLog(parameterLog_, CLAZZ, 0, __LINE__, "FILE %s", KivdLinkUtility::printable(path).c_str());
    } else {
        _LUZOOLog(parameterLog_, CLAZZ, 0, __LINE__, "FILE%u %s", index, KivdLinkUtility::printable(path).c_str());
    }
}

void KivdiListRawOutputListenerImpl::onParametersDetermined(const KivdiListRawProperties& properties) {
    if (parameterLog_ == nullptr) {
        return;
    }
    _LUZOOLog(parameterLog_, CLAZZ, 0, __LINE__, "OPT query_type %s", properties.isQueryType() ? "yes" : "no");
    _LUZOOLog(parameterLog_, CLAZZ, 0, __LINE__, "OPT options %s",
              KivdLinkUtility::printable(properties.getOptions()).c_str());
}

void KivdiListRawOutputListenerImpl::onFilePerforming(uint32_t, const std::string&, uint16_t,
                                                      const std::string& path) {
    if (fileOperationLog_ == nullptr) {
        return;
    }
    timeval now {};
    if (gettimeofday(&now, nullptr) != 0) {
        return;
    }
    tm local {};
    const time_t seconds = now.tv_sec;
    if (localtime_r(&seconds, &local) == nullptr) {
        return;
    }
    _LUZOOLog(fileOperationLog_, CLAZZ, 0, __LINE__, "%04d/%02d/%02d %02d:%02d:%02d.%06llu %s %s %s[LR] %s",
              local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
              static_cast<unsigned long long>(now.tv_usec), foreignEndPoint_.c_str(), loginUser_.c_str(),
              "ListFilesRawFormat", KivdLinkUtility::printable(path).c_str());
}

void KivdiListRawManager::setup(session::KivdListRawSessionManager* sessionManager,
                                const ::_kiv::node::KivnProperties& nodeProperties,
                                ::_kiv::driver::KivdStringConverter* converter) {
    _setStringConverter(converter);
    properties_.setup(sessionManager, nodeProperties, converter);
    _setup(sessionManager, properties_, ::_kiv::driver::KivdDocumentRoot::DOC_ACC_READ);
    defaultOutputListener_.setup(properties_.getNumberOfPaths(), properties_.getOutputLogHandler(),
                                 properties_.getCallbackScriptParameterOutputLogHandler(),
                                 properties_.getCallbackScriptOutputOutputLogHandler(), getTransportEndPointForeign(),
                                 getLoginUsername());
    defaultOutputListener_.onParametersDetermined(properties_);
}

}  // namespace _kiv::driver::listraw::initiator
