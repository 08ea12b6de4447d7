#pragma once

#include <atomic>
#include <cstddef>

#include "foundation/rt/luzo_thread.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/session/filter/kivp_filter_message_queue.h"
#include "protocol/session/filter/kivp_session_filter_slots.h"
#include "runtime/util/kivu_thread_manager.h"

namespace _kiv::proto::msg::filter {
class KivpMessageDecompressionFilter;
}  // namespace _kiv::proto::msg::filter
namespace _kiv::proto::interaction::listener {
class KivpMessageEventListener;
}  // namespace _kiv::proto::interaction::listener

namespace _kiv::proto::filter {

class KivpSessionChannelBondingFilter;
class KivpSessionDecrypter;

// The inbound decompression stage of a channel: rebuilds the inner message of each compressed
// message and hands it on; plain messages pass through.
class KivpSessionDecompressor : public ::luzo::_rt::LuzoRunnable,
                                public ::_kiv::proto::msg::filter::KivpMessageIOFilterCallback {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::filter::KivpSessionDecompressor";
    static constexpr const char* THREAD_NAME_ = "_kiv::proto::filter::KivpSessionDecompressor_thread";

    static KivpSessionDecompressor* createInstance(KivpSessionHandler* handler, KivpSessionChannel* channel,
                                                   KivpSessionReceiver* receiver, bool header, bool content);
    static KivpSessionDecompressor* createInstance(KivpSessionHandler* handler, KivpSessionChannel* channel,
                                                   KivpSessionDecrypter* decrypter, bool header, bool content);
    KivpSessionDecompressor(const KivpSessionDecompressor&) = delete;
    KivpSessionDecompressor& operator=(const KivpSessionDecompressor&) = delete;
    ~KivpSessionDecompressor() override;

    void setChannelBondingFilter(KivpSessionChannelBondingFilter* filter);
    void setupMaxBufferSizeLimit(size_t size, int channels);
    // The longest message the inflated stream may declare.
    void setReceiveLimit(uint32_t limit);
    void start();
    void stop();
    void halt();
    void join();
    bool isFinished();
    void abort(::luzo::_rt::LuzoException& e);

    // Hand-over from the thread in front; the stage takes the message over.
    KIVP_SESSION_FILTER_NOTIFY_DECLARATIONS
    void notifyCompressed(::_kiv::proto::msg::KivpCompressedMessage* message);

    bool isApplicationFinished() override;
    void run() override;

private:
    KivpSessionDecompressor(KivpSessionHandler* handler, KivpSessionChannel* channel, KivpSessionReceiver* receiver,
                            KivpSessionDecrypter* decrypter, bool header, bool content,
                            ::_kiv::proto::msg::filter::KivpMessageIOFilter* filter);
    static KivpSessionDecompressor* _create(KivpSessionHandler* handler, KivpSessionChannel* channel,
                                            KivpSessionReceiver* receiver, KivpSessionDecrypter* decrypter,
                                            bool header, bool content);

    void _run();
    bool _isFinished();
    void _offerMessage(::_kiv::proto::msg::KivpMessage* message);
    void _deliver(::_kiv::proto::msg::KivpMessage* message);
    void _convertCompressed(::_kiv::proto::msg::KivpCompressedMessage* compressed);
    void _messageEventListenerOnReceived(::_kiv::proto::msg::KivpMessage* message);
    KivpSessionReceiver* _receiver() const;
    void _abort(::luzo::_rt::LuzoException& e);

    KivpSessionHandler* destinationHandler_ = nullptr;
    KivpSessionChannelBondingFilter* bondingFilter_ = nullptr;
    KivpSessionReceiver* receiver_ = nullptr;
    KivpSessionDecrypter* decrypter_ = nullptr;
    KivpSessionHandler* handler_ = nullptr;
    KivpSessionChannel* channel_ = nullptr;
    ::_kiv::proto::interaction::listener::KivpMessageEventListener* listener_ = nullptr;
    KivpFilterMessageQueue queue_;
    bool headerCompression_ = false;
    bool contentCompression_ = false;
    ::_kiv::proto::msg::filter::KivpMessageIOFilter* filter_ = nullptr;
    ::_kiv::proto::msg::filter::KivpMessageDecompressionFilter* decompressionFilter_ = nullptr;
    ::_kiv::util::KivuThreadManager thread_;
    std::atomic<bool> halted_ {false};
    std::atomic<bool> finished_ {false};
};

}  // namespace _kiv::proto::filter
