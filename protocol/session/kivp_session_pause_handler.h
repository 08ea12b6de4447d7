#pragma once

#include <sys/time.h>

#include <cstdint>
#include <memory>
#include <mutex>

#include "protocol/messages/kivp_nop_message.h"

namespace _kiv::transport {
class KivtTxCtrlEndPoint;
}  // namespace _kiv::transport

namespace _kiv::proto {

class KivpSessionSender;

// Counts the pauses of this side (0 or 1) and of the peer, queues the NOP messages that tell the
// peer of a local pause (flag 0x80) or resumption (flag 0x40), and while the session is paused
// makes keep-alive NOPs so that the peer's receive time-out does not end it. The session is
// paused while either count is not 0. Every operation takes the mutex; the end point's send
// time-out monitor is switched outside it. Time comes from the session clock.
class KivpSessionPauseHandler {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::KivpSessionPauseHandler";

    static constexpr uint8_t NOP_FLAG_PAUSE_ = 0x80;
    static constexpr uint8_t NOP_FLAG_RESUME_ = 0x40;

    KivpSessionPauseHandler() = default;
    KivpSessionPauseHandler(const KivpSessionPauseHandler&) = delete;
    KivpSessionPauseHandler& operator=(const KivpSessionPauseHandler&) = delete;
    virtual ~KivpSessionPauseHandler();

    // The end point whose send monitor follows the pause; borrowed, null for the loop-back.
    void init(::_kiv::transport::KivtTxCtrlEndPoint* endPoint);

    virtual bool isPausingByLocal();
    // True when the session has just changed between running and paused. A local pause while
    // paused locally, and a local resume while not, raise LuzoIllegalStateException.
    virtual bool pause(bool local);
    virtual bool unpause(bool local);
    // From a sender's idle pass: with a sender (a bonded connection) its own timing answers,
    // paused or running; without, a keep-alive NOP made by the timing waits for takeNextMessage,
    // and nothing happens while running.
    virtual ::_kiv::proto::msg::KivpNopMessage* transportIdling(uint32_t timeout, KivpSessionSender* sender);
    // The pause NOP, else the resume NOP, else the keep-alive NOP; the caller owns it.
    virtual ::_kiv::proto::msg::KivpNopMessage* takeNextMessage();

    // The spacing of keep-alives never exceeds this: it must stay below the peer's time-out, which this
    // side does not know (the serving side's default is 10 seconds), not below its own.
    static constexpr uint32_t KEEP_ALIVE_CEILING_SECONDS_ = 3;

    // The interval between keep-alives for a transport time-out in seconds.
    static uint32_t keepAliveIntervalSeconds(uint32_t timeout) {
        const uint32_t own = timeout / 16 != 0 ? timeout / 16 : KEEP_ALIVE_CEILING_SECONDS_;
        return own < KEEP_ALIVE_CEILING_SECONDS_ ? own : KEEP_ALIVE_CEILING_SECONDS_;
    }

private:
    bool _isPausing() const { return localCount_ != 0 || remoteCount_ != 0; }
    void _transportIdling(uint32_t timeout);
    void _destruct();
    static std::unique_ptr<::_kiv::proto::msg::KivpNopMessage> _createNop(bool sessionLayer, uint8_t flags);

    std::mutex mutex_;
    uint32_t localCount_ = 0;
    uint32_t remoteCount_ = 0;
    bool idleTiming_ = false;
    struct timeval idleStart_ {};
    struct timeval lastIdleCall_ {};
    ::_kiv::transport::KivtTxCtrlEndPoint* endPoint_ = nullptr;
    std::unique_ptr<::_kiv::proto::msg::KivpNopMessage> pendingPause_;
    std::unique_ptr<::_kiv::proto::msg::KivpNopMessage> pendingResume_;
    std::unique_ptr<::_kiv::proto::msg::KivpNopMessage> pendingKeepAlive_;
};

}  // namespace _kiv::proto
