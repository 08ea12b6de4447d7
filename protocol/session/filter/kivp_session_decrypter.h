#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "protocol/session/filter/kivp_session_stage.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/session/filter/kivp_session_filter_slots.h"

namespace _kiv::proto::msg::filter {
class KivpMessageDecryptionFilter;
}  // namespace _kiv::proto::msg::filter
namespace _kiv::proto::interaction::listener {
class KivpMessageEventListener;
}  // namespace _kiv::proto::interaction::listener

namespace _kiv::proto::filter {

class KivpSessionChannelBondingFilter;
class KivpSessionDecompressor;

// The inbound decryption stage of a channel: rebuilds the inner message of each secure message
// and hands it on. With compression in force it creates the decompression stage behind it.
// In a protected session it refuses a plain message of a protected kind: only the session-layer
// reset Signal an end point sends on abort may come in clear.
class KivpSessionDecrypter : public KivpSessionStage,
                             public ::_kiv::proto::msg::filter::KivpMessageIOFilterCallback {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::filter::KivpSessionDecrypter";
    static constexpr const char* THREAD_NAME_ = "_kiv::proto::filter::KivpSessionDecrypter_thread";

    static KivpSessionDecrypter* createInstance(KivpSessionHandler* handler, KivpSessionChannel* channel,
                                                KivpSessionReceiver* receiver, bool header, bool content,
                                                uint8_t cipher, const void* key, size_t keyLength, uint8_t digest,
                                                bool noDataIntegrityChecking, const void* aad, size_t aadLength);
    // Uses the session's I/O filter without owning it.
    static KivpSessionDecrypter* createInstance(KivpSessionHandler* handler, KivpSessionChannel* channel,
                                                KivpSessionReceiver* receiver, bool header, bool content,
                                                ::_kiv::proto::msg::filter::KivpMessageIOFilter* filter);
    KivpSessionDecrypter(const KivpSessionDecrypter&) = delete;
    KivpSessionDecrypter& operator=(const KivpSessionDecrypter&) = delete;
    ~KivpSessionDecrypter() override;

    KivpSessionDecompressor* createDecompressionFilter(bool header, bool content);
    void setChannelBondingFilter(KivpSessionChannelBondingFilter* filter);
    void start();
    // Sets the halted flag only: the loop ends at its next test.
    void halt();

    // Hand-over from the receiver thread; the stage takes the message over.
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
    void notifySecure(::_kiv::proto::msg::KivpSecureMessage* message);
    // A compressed message outside a secure one: an internal error.
    void notifyCompressed(::_kiv::proto::msg::KivpCompressedMessage* message);

    // Hand-back from the decompression stage after delivery.
    void requestOnNotified(::_kiv::proto::msg::KivpRequestMessage* message);
    void responseOnNotified(::_kiv::proto::msg::KivpResponseMessage* message);
    void fileRequestOnNotified(::_kiv::proto::msg::KivpFileRequestMessage* message);
    void fileResponseOnNotified(::_kiv::proto::msg::KivpFileResponseMessage* message);
    void fileSyncRequestOnNotified(::_kiv::proto::msg::KivpFileSyncRequestMessage* message);
    void fileSyncResponseOnNotified(::_kiv::proto::msg::KivpFileSyncResponseMessage* message);
    void dataChunkOnNotified(::_kiv::proto::msg::KivpDataChunkMessage* message);
    void textBlockOnNotified(::_kiv::proto::msg::KivpTextBlockMessage* message);
    void signalOnNotified(::_kiv::proto::msg::KivpSignalMessage* message);
    void nopOnNotified(::_kiv::proto::msg::KivpNopMessage* message);

    KivpSessionReceiver* getReceiver() const { return receiver_; }

    bool isApplicationFinished() override;
    // The decompression stage behind it too.
    bool isDrained() override;

private:
    KivpSessionDecrypter(KivpSessionHandler* handler, KivpSessionChannel* channel, KivpSessionReceiver* receiver,
                         bool header, bool content, ::_kiv::proto::msg::filter::KivpMessageIOFilter* ownFilter,
                         ::_kiv::proto::msg::filter::KivpMessageIOFilter* filter);

    void _run() override;
    bool _isFinished();
    void _offerMessage(::_kiv::proto::msg::KivpMessage* message);
    void _checkReceiver(int line) const;
    void _checkProtected(::_kiv::proto::msg::KivpMessage* message) const;
    void _deliver(::_kiv::proto::msg::KivpMessage* message);
    void _convertSecure(::_kiv::proto::msg::KivpSecureMessage* secure);
    void _messageEventListenerOnReceived(::_kiv::proto::msg::KivpMessage* message);
    void _abort(::luzo::_rt::LuzoException& e) override;
    void _releaseQueued() override;

    KivpSessionHandler* destinationHandler_ = nullptr;
    KivpSessionDecompressor* decompressor_ = nullptr;
    KivpSessionReceiver* receiver_ = nullptr;
    ::_kiv::proto::interaction::listener::KivpMessageEventListener* listener_ = nullptr;
    bool headerSecurity_ = false;
    bool contentSecurity_ = false;
    ::_kiv::proto::msg::filter::KivpMessageIOFilter* ownFilter_ = nullptr;
    ::_kiv::proto::msg::filter::KivpMessageIOFilter* filter_ = nullptr;
    ::_kiv::proto::msg::filter::KivpMessageDecryptionFilter* decryptionFilter_ = nullptr;
};

}  // namespace _kiv::proto::filter
