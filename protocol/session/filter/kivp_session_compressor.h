#pragma once

#include <cstddef>
#include <cstdint>

#include "protocol/session/filter/kivp_session_filter_slots.h"

namespace _kiv::proto::filter {

class KivpSessionChannelBondingFilter;

// The outbound compression stage of a channel: pulls messages from the stage in front, deflates
// them into compressed messages and hands those to the stage behind it.
class KivpSessionCompressor {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::filter::KivpSessionCompressor";

    static KivpSessionCompressor* createInstance(KivpSessionHandler* handler, KivpSessionChannel* channel,
                                                 KivpSessionSender* sender, bool header, bool content,
                                                 uint16_t level);
    virtual ~KivpSessionCompressor();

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
    void completeCompressed(::_kiv::proto::msg::KivpCompressedMessage* message);
    void failCompressed(::_kiv::proto::msg::KivpCompressedMessage* message);
    void onNoTransportWorkAnyMore();
};

}  // namespace _kiv::proto::filter
