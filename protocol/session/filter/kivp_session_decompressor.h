/*
 * Declares the stage that sits last on the inbound path when compression is in force, fed either
 * by the receiver or by the decrypter. Threads in front call the notify methods, which take
 * messages over, and the stage works on them in its own _run. Compressed messages have their own
 * entry, notifyCompressed, and their own conversion step, while the other kinds arrive ready to be
 * handed on. The decrypter also asks this stage whether it is drained before it reports itself
 * drained.
 */
#pragma once

#include <atomic>
#include <cstddef>

#include "protocol/session/filter/kivp_session_stage.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/session/filter/kivp_session_filter_slots.h"

namespace _kiv::proto::msg::filter {
class KivpMessageDecompressionFilter;
}  // namespace _kiv::proto::msg::filter
namespace _kiv::proto::interaction::listener {
class KivpMessageEventListener;
}  // namespace _kiv::proto::interaction::listener

namespace _kiv::proto::filter {

// Forward declarations only: the decrypter's header names this class the same way, so including
// one header from the other would make a cycle. A source file that calls into either class has to
// include its full header.
class KivpSessionChannelBondingFilter;
class KivpSessionDecrypter;

// The inbound decompression stage of a channel: rebuilds the inner message of each compressed
// message and hands it on; plain messages pass through.
class KivpSessionDecompressor : public KivpSessionStage,
                                public ::_kiv::proto::msg::filter::KivpMessageIOFilterCallback {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::filter::KivpSessionDecompressor";
    static constexpr const char* THREAD_NAME_ = "_kiv::proto::filter::KivpSessionDecompressor_thread";

    static KivpSessionDecompressor* createInstance(KivpSessionHandler* handler, KivpSessionChannel* channel,
                                                   KivpSessionReceiver* receiver, bool header, bool content);
    // KivpSessionDecrypter::createDecompressionFilter uses this overload and passes itself as the
    // stage in front, so what arrives here has already been decrypted or passed the check for
    // plain messages.
    static KivpSessionDecompressor* createInstance(KivpSessionHandler* handler, KivpSessionChannel* channel,
                                                   KivpSessionDecrypter* decrypter, bool header, bool content);
    // A copy would share filter_ and the other raw pointers with its source, so copying is ruled
    // out.
    KivpSessionDecompressor(const KivpSessionDecompressor&) = delete;
    KivpSessionDecompressor& operator=(const KivpSessionDecompressor&) = delete;
    ~KivpSessionDecompressor() override;

    void setChannelBondingFilter(KivpSessionChannelBondingFilter* filter);
    // The longest message the inflated stream may declare.
    void setReceiveLimit(uint32_t limit);
    void start();
    void halt();

    // Hand-over from the thread in front; the stage takes the message over.
    void notifyRequest(::_kiv::proto::msg::KivpRequestMessage* message);
    void notifyResponse(::_kiv::proto::msg::KivpResponseMessage* message);
    void notifyFileRequest(::_kiv::proto::msg::KivpFileRequestMessage* message);
    void notifyFileResponse(::_kiv::proto::msg::KivpFileResponseMessage* message);
    void notifyFileSyncRequest(::_kiv::proto::msg::KivpFileSyncRequestMessage* message);
    void notifyFileSyncResponse(::_kiv::proto::msg::KivpFileSyncResponseMessage* message);
    void notifyDataChunk(::_kiv::proto::msg::KivpDataChunkMessage* message);
    void notifyTextBlock(::_kiv::proto::msg::KivpTextBlockMessage* message);
    void notifySignal(::_kiv::proto::msg::KivpSignalMessage* message);
    void notifyNop(::_kiv::proto::msg::KivpNopMessage* message);
    // KivpSessionDecrypter::_convertSecure calls this directly with the inner message of a secure
    // one. The decrypter's listener has not been told of that message, since it skips the event
    // for compressed ones.
    void notifyCompressed(::_kiv::proto::msg::KivpCompressedMessage* message);

    bool isApplicationFinished() override;

private:
    KivpSessionDecompressor(KivpSessionHandler* handler, KivpSessionChannel* channel, KivpSessionReceiver* receiver,
                            KivpSessionDecrypter* decrypter, bool header, bool content,
                            ::_kiv::proto::msg::filter::KivpMessageIOFilter* filter);
    // Takes the parameters of both createInstance overloads together, the receiver as well as the
    // decrypter.
    static KivpSessionDecompressor* _create(KivpSessionHandler* handler, KivpSessionChannel* channel,
                                            KivpSessionReceiver* receiver, KivpSessionDecrypter* decrypter,
                                            bool header, bool content);

    void _run() override;
    bool _isFinished();
    void _offerMessage(::_kiv::proto::msg::KivpMessage* message);
    void _deliver(::_kiv::proto::msg::KivpMessage* message);
    void _convertCompressed(::_kiv::proto::msg::KivpCompressedMessage* compressed);
    void _messageEventListenerOnReceived(::_kiv::proto::msg::KivpMessage* message);
    KivpSessionReceiver* _receiver() const;
    void _abort(::luzo::_rt::LuzoException& e) override;
    void _releaseQueued() override;

    KivpSessionHandler* destinationHandler_ = nullptr;
    // The stage in front: one createInstance overload takes a receiver, the other takes the
    // decrypter kept in the next field.
    KivpSessionReceiver* receiver_ = nullptr;
    KivpSessionDecrypter* decrypter_ = nullptr;
    ::_kiv::proto::interaction::listener::KivpMessageEventListener* listener_ = nullptr;
    bool headerCompression_ = false;
    bool contentCompression_ = false;
    ::_kiv::proto::msg::filter::KivpMessageIOFilter* filter_ = nullptr;
    ::_kiv::proto::msg::filter::KivpMessageDecompressionFilter* decompressionFilter_ = nullptr;
};

}  // namespace _kiv::proto::filter
