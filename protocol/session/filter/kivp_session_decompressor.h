#pragma once

#include <cstddef>

#include "protocol/session/filter/kivp_session_filter_slots.h"

namespace _kiv::proto::filter {

class KivpSessionChannelBondingFilter;

// The inbound decompression stage of a channel: rebuilds the inner message of each compressed
// message and hands it on; plain messages pass through.
class KivpSessionDecompressor {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::filter::KivpSessionDecompressor";

    static KivpSessionDecompressor* createInstance(KivpSessionHandler* handler, KivpSessionChannel* channel,
                                                   KivpSessionReceiver* receiver, bool header, bool content);
    virtual ~KivpSessionDecompressor();

    void setChannelBondingFilter(KivpSessionChannelBondingFilter* filter);
    void setupMaxBufferSizeLimit(size_t size, int channels);
    void start();
    void stop();
    void halt();
    void join();
    void abort(::luzo::_rt::LuzoException& e);
    KIVP_SESSION_FILTER_NOTIFY_DECLARATIONS
    void notifyCompressed(::_kiv::proto::msg::KivpCompressedMessage* message);
};

}  // namespace _kiv::proto::filter
