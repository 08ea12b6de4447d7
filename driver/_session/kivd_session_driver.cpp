#include "driver/_session/kivd_session_driver.h"

#include <cstdlib>

#include "driver/_session/kivd_session_operation_handler.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/kivp_protocol_version.h"
#include "protocol/session/kivp_session_properties.h"
#include "protocol/session/version/kivp_protocol_version_utility.h"
#include "runtime/kiv_file.h"

namespace _kiv::driver::_session {

namespace lr = ::luzo::_rt;
using ::_kiv::proto::KivpSessionProperties;
using ::_kiv::proto::version::KivpProtocolVersion;
using ::_kiv::proto::version::KivpProtocolVersionUtility;

KivdSessionDriver::KivdSessionDriver(KivpSessionProperties* properties, KivdSessionOperationHandler* handler)
    : properties_(properties), handler_(handler) {}

KivdSessionDriver::~KivdSessionDriver() {
    std::free(table_);
    table_ = nullptr;
    properties_ = nullptr;
    handler_ = nullptr;
}

void KivdSessionDriver::_setSessionDriverHandle(_KFMP_SESS_DRIVER* table) {
    if (table_ != table) {
        std::free(table_);
    }
    table_ = table;
}

KivpSessionProperties* KivdSessionDriver::_checkSessionProperties() const {
    if (properties_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "Session properties are not set.");
    }
    return properties_;
}

KivdSessionOperationHandler* KivdSessionDriver::_checkSessOperationHandler() const {
    if (handler_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "An operation handler is not set.");
    }
    return handler_;
}

bool KivdSessionDriver::_isClosingSignalOnAbort() const {
    return _checkSessOperationHandler()->hasSequence() &&
           KivpProtocolVersionUtility::isSupported(KivpProtocolVersionUtility::FEATURE_NO_MORE_MSG_ON_OPR_ABORT_,
                                                   _checkSessionProperties()->getNegotiatedProtocolVersion());
}

uint8_t KivdSessionDriver::getProtocolVersion() const { return _checkSessionProperties()->getNegotiatedProtocolVersion(); }
uint8_t KivdSessionDriver::getProtocolVersionNumber() const {
    return KivpProtocolVersion::getVersionNumber(getProtocolVersion());
}
uint8_t KivdSessionDriver::getProtocolVersionRevised() const {
    return KivpProtocolVersion::getVersionRevised(getProtocolVersion());
}

#define KIVD_SESSION_FORWARD_(Type, name) \
    Type KivdSessionDriver::name() const { return _checkSessionProperties()->name(); }

KIVD_SESSION_FORWARD_(bool, isNoApplicationIO)
KIVD_SESSION_FORWARD_(uint32_t, getNoApplicationIONumberOfFiles)
KIVD_SESSION_FORWARD_(uint64_t, getNoApplicationIOFileSize)
KIVD_SESSION_FORWARD_(bool, isNoApplicationIOUsingSpecialDevices)
KIVD_SESSION_FORWARD_(bool, isNoApplicationIOReadingDevZero)
KIVD_SESSION_FORWARD_(bool, isNoApplicationIOReadingDevZeroViaMmap)
KIVD_SESSION_FORWARD_(uint32_t, getNoApplicationIOTimeToMeasureInSec)
KIVD_SESSION_FORWARD_(uint16_t, getCharacterTransferEncoding)
KIVD_SESSION_FORWARD_(uint8_t, getMessageDigestAlgorithm)
KIVD_SESSION_FORWARD_(uint16_t, getMessageDigestLengthInBits)
KIVD_SESSION_FORWARD_(uint8_t, getCompressorAlgorithm)
KIVD_SESSION_FORWARD_(uint16_t, getCompressorLevel)
KIVD_SESSION_FORWARD_(bool, isContentCompression)
KIVD_SESSION_FORWARD_(bool, isContentSecurity)
KIVD_SESSION_FORWARD_(const uint8_t*, getSharedKeyPtr)
KIVD_SESSION_FORWARD_(uint16_t, getSharedKeyLength)
KIVD_SESSION_FORWARD_(uint64_t, getBufferSize)
KIVD_SESSION_FORWARD_(const std::string&, getUsername)
KIVD_SESSION_FORWARD_(const std::string&, getUserHomeDirectory)
KIVD_SESSION_FORWARD_(const std::string&, getWorkingDirectory)
KIVD_SESSION_FORWARD_(bool, isUsingCallbackScript)
KIVD_SESSION_FORWARD_(const std::string&, getCallbackScriptDataStorePath)
KIVD_SESSION_FORWARD_(bool, hasUnixUserPermissioin)
KIVD_SESSION_FORWARD_(uint32_t, getUnixUserPermissioinUID)
KIVD_SESSION_FORWARD_(uint32_t, getUnixUserPermissioinGID)
KIVD_SESSION_FORWARD_(bool, isApplyUserPermission)
KIVD_SESSION_FORWARD_(bool, hasNoChildDirectoryToAcquire)
KIVD_SESSION_FORWARD_(bool, hasSpecificFilesToAcquire)
KIVD_SESSION_FORWARD_(bool, hasMultipleSpecificFilesToAcquire)

#undef KIVD_SESSION_FORWARD_

uint8_t KivdSessionDriver::getBlockCipherTransformation() const {
    return static_cast<uint8_t>(_checkSessionProperties()->getBlockCipherTransformation() & 0xFF);
}

uint8_t* KivdSessionDriver::takeSharedKeyPtr() { return _checkSessionProperties()->takeSharedKeyPtr(); }

void KivdSessionDriver::setWorkingDirectory(const std::string& directory) {
    _checkSessionProperties()->setWorkingDirectory(directory);
}

void KivdSessionDriver::queryPathsToAcquireAsSpecificFiles(std::list<std::string>& paths) const {
    _checkSessionProperties()->queryPathsToAcquireAsSpecificFiles(paths);
}

const std::string& KivdSessionDriver::getCallbackScriptParameterSavedPath() const {
    return _checkSessOperationHandler()->getCallbackScriptParametersSavedPath();
}
const std::string& KivdSessionDriver::getCallbackScriptOutputSavedPath() const {
    return _checkSessOperationHandler()->getCallbackScriptOutputSavedPath();
}
LUZOLogHandler* KivdSessionDriver::getCallbackScriptParameterOutputLogHandler() const {
    return _checkSessOperationHandler()->getCallbackScriptParameterOutputLogHandler();
}
LUZOLogHandler* KivdSessionDriver::getCallbackScriptOutputOutputLogHandler() const {
    return _checkSessOperationHandler()->getCallbackScriptOutputOutputLogHandler();
}
void KivdSessionDriver::prepareCallbackResources() { _checkSessOperationHandler()->prepareCallbackResources(); }

void KivdSessionDriver::queryMaxBufferSizeLimitParameters(bool& managed, int& factor, bool& encrypted,
                                                          bool& compressed, unsigned int& limit) {
    _checkSessOperationHandler()->queryMaxBufferSizeLimitParameters(managed, factor, encrypted, compressed, limit);
}

bool KivdSessionDriver::_acquire(::_kiv::_rt::KivFile& file, DOC_ACC access, bool referent, DOC_RJT_REASON& reason,
                                 bool specific) {
    _checkSessOperationHandler();
    KivpSessionProperties* properties = _checkSessionProperties();
    int32_t rejected = reason;
    const bool ok = specific ? properties->acquireAsSpecificFiles(file, access, referent, rejected)
                             : properties->acquire(file, access, referent, rejected);
    reason = static_cast<DOC_RJT_REASON>(rejected);
    return ok;
}

bool KivdSessionDriver::_acquire(::_kiv::_rt::KivFile& file, bool referent, ::_kiv::_rt::KivFile& other,
                                 bool otherReferent, DOC_RJT_REASON& reason, bool specific) {
    _checkSessOperationHandler();
    KivpSessionProperties* properties = _checkSessionProperties();
    int32_t rejected = reason;
    const bool ok = specific ? properties->acquireAsSpecificFiles(file, referent, other, otherReferent, rejected)
                             : properties->acquire(file, referent, other, otherReferent, rejected);
    reason = static_cast<DOC_RJT_REASON>(rejected);
    return ok;
}

const ::_kiv::driver::KivdDocumentRoots* KivdSessionDriver::getDocumentRoots() const {
    if (!isServer()) {
        return nullptr;
    }
    const ::_kiv::driver::KivdDocumentRoots& roots = _checkSessionProperties()->getDocumentRoots();
    return roots.empty() ? nullptr : &roots;
}

bool KivdSessionDriver::acquire(::_kiv::_rt::KivFile& file, DOC_ACC access, DOC_RJT_REASON& reason) {
    return _acquire(file, access, false, reason, false);
}
bool KivdSessionDriver::acquire(::_kiv::_rt::KivFile& file, DOC_ACC access, bool referent, DOC_RJT_REASON& reason) {
    return _acquire(file, access, referent, reason, false);
}
bool KivdSessionDriver::acquire(::_kiv::_rt::KivFile& file, ::_kiv::_rt::KivFile& other, DOC_RJT_REASON& reason) {
    return _acquire(file, false, other, false, reason, false);
}
bool KivdSessionDriver::acquire(::_kiv::_rt::KivFile& file, bool referent, ::_kiv::_rt::KivFile& other,
                                bool otherReferent, DOC_RJT_REASON& reason) {
    return _acquire(file, referent, other, otherReferent, reason, false);
}
bool KivdSessionDriver::acquireAsSpecificFiles(::_kiv::_rt::KivFile& file, DOC_ACC access, DOC_RJT_REASON& reason) {
    return _acquire(file, access, false, reason, true);
}
bool KivdSessionDriver::acquireAsSpecificFiles(::_kiv::_rt::KivFile& file, DOC_ACC access, bool referent,
                                               DOC_RJT_REASON& reason) {
    return _acquire(file, access, referent, reason, true);
}
bool KivdSessionDriver::acquireAsSpecificFiles(::_kiv::_rt::KivFile& file, ::_kiv::_rt::KivFile& other,
                                               DOC_RJT_REASON& reason) {
    return _acquire(file, false, other, false, reason, true);
}
bool KivdSessionDriver::acquireAsSpecificFiles(::_kiv::_rt::KivFile& file, bool referent, ::_kiv::_rt::KivFile& other,
                                               bool otherReferent, DOC_RJT_REASON& reason) {
    return _acquire(file, referent, other, otherReferent, reason, true);
}

}  // namespace _kiv::driver::_session
