#pragma once

#include <cstddef>
#include <cstdint>

#include "protocol/session/filter/kivp_session_filter_slots.h"

namespace _kiv::proto::filter {

// The one filter of a session over several connections: numbers outbound messages, spreads them
// over the channels, reorders what they receive and decides for the session when one fails.
class KivpSessionChannelBondingFilter {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::filter::KivpSessionChannelBondingFilter";

    static KivpSessionChannelBondingFilter* createInstance(KivpSessionHandler* handler);
    virtual ~KivpSessionChannelBondingFilter();

    // Binds the filter to the channel's outermost stages.
    void registerChannel(KivpSessionChannel* channel);
    void updateBlockSize(uint32_t size);
    bool isFinishedOutbound();
    bool isOutboundWindowFullInEoSReached();
    void onTransportEndOfStreamReached(KivpSessionChannel* channel);
    void onTransportNormallyFinished(KivpSessionChannel* channel);
    void noTransportWorkAnyMore(KivpSessionChannel* channel, unsigned short reason);
    void waitForNextMessage(int microseconds);
    void setupMaxBufferSizeLimit();
    void queryMaxBufferSizeLimitParameters(int& channels, bool& encrypted, bool& compressed, unsigned int& limit);
    // The ten plain slots; a null slot is not filled.
    unsigned short nextMessage(::_kiv::proto::msg::KivpRequestMessage** request,
                               ::_kiv::proto::msg::KivpResponseMessage** response,
                               ::_kiv::proto::msg::KivpFileRequestMessage** fileRequest,
                               ::_kiv::proto::msg::KivpDataChunkMessage** dataChunk,
                               ::_kiv::proto::msg::KivpFileResponseMessage** fileResponse,
                               ::_kiv::proto::msg::KivpFileSyncRequestMessage** fileSyncRequest,
                               ::_kiv::proto::msg::KivpFileSyncResponseMessage** fileSyncResponse,
                               ::_kiv::proto::msg::KivpTextBlockMessage** textBlock,
                               ::_kiv::proto::msg::KivpSignalMessage** signal,
                               ::_kiv::proto::msg::KivpNopMessage** nop);
    KIVP_SESSION_FILTER_NOTIFY_DECLARATIONS
};

}  // namespace _kiv::proto::filter
