#pragma once

#include "foundation/rt/luzo_thread.h"

namespace _kiv::proto {
class KivpSessionHandler;
class KivpSessionChannel;
}  // namespace _kiv::proto

namespace _kiv::proto::filter {

// Spreads a bonded session's messages over its channels. (Declared for the session handler's
// calls; the filter itself joins here in place.)
class KivpSessionChannelBondingFilter : public ::luzo::_rt::LuzoRunnable {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::filter::KivpSessionChannelBondingFilter";

    static KivpSessionChannelBondingFilter* createInstance(KivpSessionHandler* handler);
    ~KivpSessionChannelBondingFilter() override = default;

    void registerChannel(KivpSessionChannel* channel);
    void onTransportNormallyFinished(KivpSessionChannel* channel);
    void updateBufferSize(unsigned int size);
    void start();
    void stop();
    void join();
    virtual void setupMaxBufferSizeLimit() = 0;
    virtual void queryMaxBufferSizeLimitParameters(int& channels, bool& encrypted, bool& compressed,
                                                   unsigned int& limit) = 0;
};

}  // namespace _kiv::proto::filter
