#pragma once

#include <atomic>
#include <cstddef>

#include "foundation/rt/luzo_thread.h"
#include "protocol/session/filter/kivp_filter_message_queue.h"
#include "protocol/messages/kivp_message.h"
#include "protocol/session/filter/kivp_session_filter_slots.h"
#include "protocol/session/filter/kivp_session_filter_util.h"
#include "runtime/util/kivu_thread_manager.h"

namespace luzo::_rt {
class LuzoException;
}  // namespace luzo::_rt

namespace _kiv::proto::filter {

class KivpSessionChannelBondingFilter;

// What the four stage threads of a channel share: their queue and thread, the halted and
// finished flags, the bonding filter in front, the content counters and the thread body that
// gives up what is queued when the loop ends.
class KivpSessionStage : public ::luzo::_rt::LuzoRunnable {
public:
    KivpSessionStage(const KivpSessionStage&) = delete;
    KivpSessionStage& operator=(const KivpSessionStage&) = delete;
    ~KivpSessionStage() override = default;

    void setupMaxBufferSizeLimit(size_t size, int channels);
    void stop();
    void join();
    bool isFinished();
    // Every message handed to this inbound stage has gone on to the next one or the session.
    virtual bool isDrained() { return queue_.isDrained(); }
    void waitForNextMessage(int microseconds);
    // The stage and the thread behind it, waiting on its queue, look again whether their work has ended.
    void wakeWaiters() { queue_.notifyWaiters(); }
    // Bits per second of content conversion; 0 before the first.
    float getThroughputOfContent() const;
    void abort(::luzo::_rt::LuzoException& e);

    void run() override;

protected:
    KivpSessionStage(const char* clazz, KivpSessionHandler* handler, KivpSessionChannel* channel);

    void _start(const char* threadName, const char* failure);
    // Sets the bonding filter in front once; `taken` says another stage already stands there.
    void _setBondingFilter(KivpSessionChannelBondingFilter* filter, bool taken, const char* role);
    // Writes the message into an encoding I/O filter, counting its bytes and time when timed.
    void _writeCounted(::_kiv::proto::msg::KivpMessage* message, ::_kiv::proto::msg::filter::KivpMessageIOFilter* filter,
                       bool timed);

    // Converts each plain message of an outbound pass, data chunk first, through
    // convert(message, converted, timed); the slot is cleared before the call, since from then on the
    // queue or the wrapping message holds it. True when there was one.
    template <class Convert>
    static bool _convertPlain(KivpSessionFilterSlots& slots, bool header, bool content, Convert&& convert) {
        bool handled = false;
        auto one = [&](auto*& slot, bool converted, bool timed) {
            if (slot != nullptr) {
                slot->_fix2send();
                ::_kiv::proto::msg::KivpMessage* message = slot;
                slot = nullptr;
                convert(message, converted, timed);
                handled = true;
            }
        };
        one(slots.dataChunk, content, true);
        one(slots.textBlock, content, false);
        one(slots.request, header, false);
        one(slots.response, header, false);
        one(slots.fileRequest, header, false);
        one(slots.fileResponse, header, false);
        one(slots.fileSyncRequest, header, false);
        one(slots.fileSyncResponse, header, false);
        one(slots.signal, header, false);
        one(slots.nop, header, false);
        return handled;
    }
    // An outbound pass found nothing: waits on what stands in front (the bonding filter, the
    // session handler or the stage in front), else sleeps, and backs the wait off.
    void _waitInFront(unsigned int& wait, KivpSessionHandler* source, KivpSessionStage* stageInFront);

    virtual void _run() = 0;
    virtual void _abort(::luzo::_rt::LuzoException& e) = 0;
    // Closes the queue and gives up what it still holds, each stage toward its own side.
    virtual void _releaseQueued() = 0;

    const char* clazz_;
    KivpSessionHandler* handler_ = nullptr;
    KivpSessionChannel* channel_ = nullptr;
    KivpSessionChannelBondingFilter* bondingFilter_ = nullptr;
    KivpFilterMessageQueue queue_;
    ::_kiv::util::KivuThreadManager thread_;
    std::atomic<bool> halted_ {false};
    std::atomic<bool> finished_ {false};

private:
    std::atomic<unsigned long long> contentBytes_ {0};
    std::atomic<unsigned long long> contentTime_ {0};
};

}  // namespace _kiv::proto::filter
