#pragma once

#include <cstddef>
#include <cstdint>

#include "protocol/session/filter/kivp_session_filter_slots.h"

namespace _kiv::proto::filter {

class KivpSessionChannelBondingFilter;
class KivpSessionCompressor;

// The outbound encryption stage of a channel: turns the messages of the stage in front into secure
// messages for the sender. With compression in force it creates the compression stage in front.
class KivpSessionEncrypter {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::filter::KivpSessionEncrypter";

    static KivpSessionEncrypter* createInstance(KivpSessionHandler* handler, KivpSessionChannel* channel,
                                                KivpSessionSender* sender, bool header, bool content,
                                                uint8_t cipher, const void* key, size_t keyLength, uint8_t digest,
                                                bool noDataIntegrityChecking, const void* aad, size_t aadLength);
    static KivpSessionEncrypter* createInstance(KivpSessionHandler* handler, KivpSessionChannel* channel,
                                                KivpSessionSender* sender, bool header, bool content,
                                                ::_kiv::proto::msg::filter::KivpMessageIOFilter* filter);
    virtual ~KivpSessionEncrypter();

    KivpSessionCompressor* createCompressionFilter(bool header, bool content, uint16_t level);
    void setChannelBondingFilter(KivpSessionChannelBondingFilter* filter);
    void setupMaxBufferSizeLimit(size_t size, int channels);
    void start();
    void stop();
    void halt();
    void join();
    bool isFinished();
    float getThroughputOfContent() const;
    void waitForNextMessage(int microseconds);
    KIVP_SESSION_FILTER_NEXT_MESSAGE_DECLARATION
    void completeSecure(::_kiv::proto::msg::KivpSecureMessage* message);
    void failSecure(::_kiv::proto::msg::KivpSecureMessage* message);
    void onNoTransportWorkAnyMore();
};

}  // namespace _kiv::proto::filter
