#include "protocol/session/kivp_session_pause_handler.h"

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/session/kivp_session_clock.h"
#include "protocol/session/kivp_session_sender.h"
#include "transport/kivt_tx_ctrl_end_point.h"

namespace _kiv::proto {

using ::_kiv::proto::msg::KivpNopMessage;

KivpSessionPauseHandler::~KivpSessionPauseHandler() { _destruct(); }

void KivpSessionPauseHandler::_destruct() {
    std::lock_guard<std::mutex> lock(mutex_);
    pendingPause_.reset();
    pendingResume_.reset();
    pendingKeepAlive_.reset();
    localCount_ = 0;
    remoteCount_ = 0;
    idleTiming_ = false;
    idleStart_ = {};
    lastIdleCall_ = {};
    endPoint_ = nullptr;
}

void KivpSessionPauseHandler::init(::_kiv::transport::KivtTxCtrlEndPoint* endPoint) {
    std::lock_guard<std::mutex> lock(mutex_);
    endPoint_ = endPoint;
}

std::unique_ptr<KivpNopMessage> KivpSessionPauseHandler::_createNop(bool sessionLayer, uint8_t flags) {
    std::unique_ptr<KivpNopMessage> nop(KivpNopMessage::createInstance(sessionLayer));
    if (flags != 0) {
        nop->setFlags(flags);
    }
    return nop;
}

bool KivpSessionPauseHandler::isPausingByLocal() {
    std::lock_guard<std::mutex> lock(mutex_);
    return localCount_ != 0;
}

bool KivpSessionPauseHandler::pause(bool local) {
    bool changed = false;
    ::_kiv::transport::KivtTxCtrlEndPoint* endPoint = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (localCount_ != 0) {
            if (local) {
                throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__, "The session is already paused.");
            }
            remoteCount_++;
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "pause remote (%u).", remoteCount_);
            return false;
        }
        const bool remotePaused = remoteCount_ != 0;
        if (local) {
            if (pendingResume_) {
                // The peer has not heard of the resumption yet: both announcements go.
                pendingResume_.reset();
            } else {
                pendingPause_ = _createNop(false, NOP_FLAG_PAUSE_);
            }
            localCount_++;
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "pause local (%u).", localCount_);
        } else {
            remoteCount_++;
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "pause remote (%u).", remoteCount_);
        }
        changed = !remotePaused;
        endPoint = endPoint_;
    }
    if (changed && endPoint != nullptr) {
        endPoint->setTimeoutMonitorSending(false);
    }
    return changed;
}

bool KivpSessionPauseHandler::unpause(bool local) {
    bool changed = false;
    ::_kiv::transport::KivtTxCtrlEndPoint* endPoint = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!local && remoteCount_ == 0) {
            // A count of 0 must not wrap: the session would stay paused for good.
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "unpause remote ignored (not paused by peer).");
            return false;
        }
        if (localCount_ != 0) {
            if (local) {
                if (pendingPause_) {
                    // The peer has not heard of the pause yet: both announcements go.
                    pendingPause_.reset();
                } else {
                    pendingResume_ = _createNop(false, NOP_FLAG_RESUME_);
                }
                localCount_ = 0;
                _LUZOLogDebug(CLAZZ, 0, __LINE__, "unpause local (%u).", localCount_);
                changed = remoteCount_ == 0;
            } else {
                remoteCount_--;
                _LUZOLogDebug(CLAZZ, 0, __LINE__, "unpause remote (%u).", remoteCount_);
                changed = false;
            }
        } else {
            if (local) {
                throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__, "The session is not paused.");
            }
            remoteCount_--;
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "unpause remote (%u).", remoteCount_);
            changed = remoteCount_ == 0;
        }
        endPoint = endPoint_;
    }
    if (changed && endPoint != nullptr) {
        endPoint->setTimeoutMonitorSending(true);
    }
    return changed;
}

KivpNopMessage* KivpSessionPauseHandler::transportIdling(uint32_t timeout, KivpSessionSender* sender) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A bonded connection the others' traffic leaves idle is kept alive paused or not: the peer's
    // receive time-out would take it for a dead link.
    if (sender != nullptr) {
        return sender->transportIdling(timeout);
    }
    if (!_isPausing()) {
        return nullptr;
    }
    _transportIdling(timeout);
    lastIdleCall_ = KivpSessionClock::nowOrThrow(CLAZZ, __LINE__);
    return nullptr;
}

void KivpSessionPauseHandler::_transportIdling(uint32_t timeout) {
    const long long interval = static_cast<long long>(keepAliveIntervalSeconds(timeout)) * 1000000LL;
    if (!idleTiming_) {
        idleStart_ = KivpSessionClock::nowOrThrow(CLAZZ, __LINE__);
        idleTiming_ = true;
        return;
    }
    const struct timeval now = KivpSessionClock::nowOrThrow(CLAZZ, __LINE__);
    if (::_kiv::transport::_kivtMicrosecondsBetween(lastIdleCall_, now) > interval) {
        idleTiming_ = false;
        idleStart_ = {};
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "transport_idling nop_for_keepalive_reset.");
        return;
    }
    if (::_kiv::transport::_kivtMicrosecondsBetween(idleStart_, now) >= interval) {
        // One untaken keep-alive is enough; a second would only replace it.
        if (!pendingKeepAlive_) {
            pendingKeepAlive_ = _createNop(true, 0);
        }
        idleTiming_ = false;
        idleStart_ = {};
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "transport_idling keepalive_set.");
    }
}

KivpNopMessage* KivpSessionPauseHandler::takeNextMessage() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (pendingPause_) {
        return pendingPause_.release();
    }
    if (pendingResume_) {
        return pendingResume_.release();
    }
    return pendingKeepAlive_.release();
}

}  // namespace _kiv::proto
