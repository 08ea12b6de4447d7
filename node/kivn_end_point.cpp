#include "node/kivn_end_point.h"

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "node/kivn_end_point_qwtp_utility.h"
#include "node/kivn_end_point_socket_utility.h"
#include "node/kivn_end_point_websocket_utility.h"
#include "protocol/session/kivn_session.h"
#include "protocol/session/kivp_secondary_channel_connectors.h"
#include "protocol/session/kivp_session_operation_handler.h"
#include "runtime/kiv_system.h"
#include "runtime/util/kivu_statistics_recorder.h"

namespace _kiv::node {

using ::luzo::_rt::LuzoIllegalStateException;

KivnEndPoint::KivnEndPoint(::_kiv::transport::KivtClock clock) : KivnPoint(clock) {}

KivnEndPoint::KivnEndPoint(::_kiv::driver::KivdInitiator* initiator, ::_kiv::transport::KivtClock clock)
    : KivnPoint(initiator, nullptr, clock) {}

KivnEndPoint::KivnEndPoint(::_kiv::driver::KivdResponder* responder, ::_kiv::transport::KivtClock clock)
    : KivnPoint(nullptr, responder, clock) {}

KivnEndPoint::~KivnEndPoint() = default;

void KivnEndPoint::queryStatistics(KivnPointStatistics&) {}

void KivnEndPoint::_abortSessionInSetupFailure(uint16_t reason, bool sessionShared, KivnSession* session,
                                               ::_kiv::proto::KivpSessionOperationHandler* operationHandler) {
    if (session == nullptr || (sessionShared && operationHandler == nullptr)) {
        throw ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    const uint16_t used = reason != 0 ? reason : REASON_SETUP_FAILED_;
    _setAbortReason(used);
    if (sessionShared) {
        operationHandler->abort(used);
        session->waitForOperationTerminated(operationHandler);
        session->joinOperation(operationHandler);
        return;
    }
    session->noFurtherOperations();
    session->abort(used);
    session->join();
}

bool KivnEndPoint::_recordAppStatOnFlushTransportStatistics() const {
    return ::_kiv::_rt::KivSystem::isStatLogPerUserInPrivilegeSeparation() || !privilegeSeparationPerformed_;
}

void KivnEndPoint::_onPostOperationPerformed(const std::string& user, const std::string& home,
                                             const std::string& workingDirectory) {
    if (operationPerformed_) {
        return;
    }
    operationPerformed_ = true;
    _generateApplicationStatistics(false);
    if (_recordAppStatOnFlushTransportStatistics()) {
        _recordApplicationStatistics();
    }
    _callback(user, home, workingDirectory);
}

void KivnEndPoint::_onPostPrivilegeSeparationReverted() {
    privilegeSeparationReverted_ = true;
    if (startCalled_ && !_recordAppStatOnFlushTransportStatistics()) {
        if (!applicationStatistics_.isUpdated()) {
            _generateApplicationStatistics(true);
        }
        _recordApplicationStatistics();
    }
}

void KivnEndPoint::_recordApplicationStatistics() {
    const auto* parameters =
        dynamic_cast<const ::_kiv::util::KivuStatisticsRecorderDefaultParameters*>(_getStatisticsRecorderParameters());
    _recordApplicationStatistics(parameters);
    _onPostApplicationStatisticsRecorded();
}

void KivnEndPoint::_recordApplicationStatistics(
    const ::_kiv::util::KivuStatisticsRecorderDefaultParameters* parameters) {
    if (parameters == nullptr || applicationStatisticsRecorded_ || !parameters->isRecordApplicationStatistics()) {
        return;
    }
    const KivnApplicationStatistics& s = applicationStatistics_;
    if (!s.isUpdated()) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Skip logging application statistics ...");
        return;
    }
    struct tm start {};
    struct tm end {};
    s.queryStartDateAndTime(&start);
    s.queryEndDateAndTime(&end);
    recordApplicationStatistics(*parameters, s.operationName(), &start, &end, s.diffUsec(), s.exitCode(),
                                s.remoteHost(), s.username(), s.versionNumber(), s.versionRevised(), s.totalBytes(),
                                s.numberOfPayloadBytes(), s.numberOfFiles(), s.numberOfDirs(), s.encoding(),
                                s.security(), s.compression(), s.proto(), s.local(), s.foreign(), s.pid(),
                                s.noPrintVersion());
}

void KivnEndPoint::_toWaiting() {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "serv_reg_try_lock_ex_to_wait ...");
    if (exclusiveState_ != EX_IDLE_) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "serv_reg_try_lock_ex_to_wait skipped [illegal_state].");
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    if (_clock()(&waitingSince_) != 0) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "serv_reg_try_lock_ex_to_wait skipped [std_ex].");
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, static_cast<int32_t>(errno));
    }
    exclusiveState_ = EX_WAITING_;
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "serv_reg_try_lock_ex_to_wait done.");
}

void KivnEndPoint::_toTimedOut() {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "serv_reg_try_lock_ex_to_timed_out ...");
    if (exclusiveState_ != EX_WAITING_) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "serv_reg_try_lock_ex_to_timed_out skipped [illegal_state].");
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    exclusiveState_ = EX_TIMED_OUT_;
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "serv_reg_try_lock_ex_to_timed_out done.");
}

void KivnEndPoint::_toAcquired() {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "serv_reg_try_lock_ex_to_acquired ...");
    if (exclusiveState_ == EX_TIMED_OUT_ || exclusiveState_ == EX_ACQUIRED_) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "serv_reg_try_lock_ex_to_acquired skipped [illegal_state].");
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    exclusiveState_ = EX_ACQUIRED_;
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "serv_reg_try_lock_ex_to_acquired done.");
}

bool KivnEndPoint::servReg_tryLockEx(bool& timedOut) {
    std::lock_guard<std::mutex> lock(registryMutex_);
    if (exclusiveState_ == EX_TIMED_OUT_ || exclusiveState_ == EX_ACQUIRED_) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    if (sharedHolders_ == 0) {
        if (exclusiveHeld_) {
            throw LuzoIllegalStateException(CLAZZ, __LINE__);
        }
        _toAcquired();
        exclusiveHeld_ = true;
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "servreg_trylock_ex done.");
        return true;
    }
    if (exclusiveState_ == EX_IDLE_) {
        _toWaiting();
        return false;
    }
    struct timeval now {};
    if (_clock()(&now) != 0) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, static_cast<int32_t>(errno));
    }
    if (::_kiv::transport::_kivtMicrosecondsBetween(waitingSince_, now) >= REGISTRY_LOCK_WAIT_USEC_) {
        _toTimedOut();
        timedOut = true;
    }
    return false;
}

void KivnEndPoint::servReg_unlockEx() {
    std::lock_guard<std::mutex> lock(registryMutex_);
    if (sharedHolders_ != 0 || !exclusiveHeld_ || exclusiveState_ != EX_ACQUIRED_) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    // The state stays acquired: an end point is locked exclusively once, before its removal.
    exclusiveHeld_ = false;
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "servreg_unlock_ex done.");
}

bool KivnEndPoint::servReg_tryLockShared() {
    std::lock_guard<std::mutex> lock(registryMutex_);
    if (exclusiveHeld_) {
        return false;
    }
    ++sharedHolders_;
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "servreg_trylock_shared done (%u).", sharedHolders_);
    return true;
}

void KivnEndPoint::servReg_unlockShared(bool& exclusiveMayProceed) {
    std::lock_guard<std::mutex> lock(registryMutex_);
    if (sharedHolders_ == 0) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    --sharedHolders_;
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "servreg_unlock_shared done (%u).", sharedHolders_);
    if (exclusiveState_ == EX_TIMED_OUT_ && sharedHolders_ == 0) {
        exclusiveMayProceed = true;
    }
}

namespace {

// Hands the session layer the connects of a bonded session's further connections: the session
// sits below the node and makes them without naming the node's helpers. Every session that
// bonds belongs to an end point, so this is linked wherever one can be asked for.
const bool CONNECTORS_HANDED_DOWN_ = [] {
    ::_kiv::proto::KivpSecondaryChannelConnectors& connectors = ::_kiv::proto::kivpSecondaryChannelConnectors();
    connectors.qwtp = &KivnEndPointQwtpUtility::_connect;
    connectors.webSocket = &KivnEndPointWebSocketUtility::_connect;
    connectors.socket = &KivnEndPointSocketUtility::_connect;
    return true;
}();

}  // namespace

}  // namespace _kiv::node
