#pragma once

#include "protocol/session/kivp_session_channel.h"

namespace _kiv::proto {

// The connection over which a session was negotiated. (What the session handler calls of it so
// far; the channel itself joins here in place.)
class KivpSessionPrimaryChannel : public KivpSessionChannel {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::KivpSessionPrimaryChannel";

    static KivpSessionPrimaryChannel* createInstance(::_kiv::transport::KivtTxCtrlEndPoint* endPoint,
                                                     KivpSessionHandler* handler, bool server);
    static KivpSessionPrimaryChannel* createInstance(::_kiv::transport::KivtLocalLoopback* loopback,
                                                     KivpSessionHandler* handler, bool server);
    using KivpSessionChannel::KivpSessionChannel;

    virtual void setupBandwidthManagement(long long sendPerConnection, long long receivePerConnection,
                                          long long send, long long receive) = 0;
};

}  // namespace _kiv::proto
