#include "protocol/session/kivp_session_secondary_channel_double_test.h"

#include <algorithm>

#include "protocol/session/kivp_session_secondary_channel.h"

namespace kiv_testing {
SecondaryChannelDouble secondaryChannelDouble;
}  // namespace kiv_testing

namespace _kiv::proto {

namespace {
void record(const KivpSessionSecondaryChannel& channel, const std::string& call) {
    kiv_testing::secondaryChannelDouble.calls.push_back(std::to_string(channel.getIndex()) + ":" + call);
}
}  // namespace

KivpSessionSecondaryChannel::KivpSessionSecondaryChannel(KivpSessionHandler* handler, unsigned short channelIndex,
                                                         bool server)
    : KivpSessionChannel(handler, nullptr, channelIndex, server, true, true) {}

KivpSessionSecondaryChannel* KivpSessionSecondaryChannel::createInstance(unsigned short port, bool, bool, unsigned short,
                                                                         bool, bool, const std::string& hostname,
                                                                         KivpSessionHandler* handler,
                                                                         unsigned short channelIndex, bool server,
                                                                         KivpSessionSecondaryChannelCluster*) {
    auto* channel = new KivpSessionSecondaryChannel(handler, channelIndex, server);
    record(*channel, "create " + std::to_string(port) + " " + hostname + (server ? " server" : " client"));
    return channel;
}

KivpSessionSecondaryChannel::~KivpSessionSecondaryChannel() = default;
bool KivpSessionSecondaryChannel::isPrimary() const { return false; }
bool KivpSessionSecondaryChannel::isSecondary() const { return true; }
bool KivpSessionSecondaryChannel::isLocalLoopback() const { return false; }
::_kiv::transport::KivtLocalLoopback* KivpSessionSecondaryChannel::getLocalLoopback() const { return nullptr; }
void KivpSessionSecondaryChannel::_setup() {}
void KivpSessionSecondaryChannel::___start() { record(*this, "___start"); }
void KivpSessionSecondaryChannel::__start() { record(*this, "__start"); }
void KivpSessionSecondaryChannel::__stop() { record(*this, "__stop"); }
void KivpSessionSecondaryChannel::__join() { record(*this, "__join"); }
void KivpSessionSecondaryChannel::setupAndStart() { record(*this, "setupAndStart"); }

bool KivpSessionSecondaryChannel::bindTransport(::_kiv::transport::KivtTxCtrlEndPoint*, unsigned short channelIndex,
                                                const void*, size_t, const void*, size_t,
                                                ::_kiv::ipc::KivInterProcessIOFilter*, bool* busy) {
    record(*this, "bind " + std::to_string(channelIndex));
    const auto& busyList = kiv_testing::secondaryChannelDouble.busy;
    *busy = std::find(busyList.begin(), busyList.end(), getIndex()) != busyList.end();
    return kiv_testing::secondaryChannelDouble.accepting == getIndex();
}

bool KivpSessionSecondaryChannel::setupBoundTransport(unsigned short channelIndex,
                                                      ::_kiv::ipc::KivInterProcessIOFilter*) {
    record(*this, "setupBound " + std::to_string(channelIndex));
    return kiv_testing::secondaryChannelDouble.accepting == getIndex();
}

void KivpSessionSecondaryChannel::shutdown(bool, bool) { record(*this, "shutdown"); }
void KivpSessionSecondaryChannel::join() { record(*this, "join"); }
void KivpSessionSecondaryChannel::unbindTransport() { record(*this, "unbind"); }
bool KivpSessionSecondaryChannel::isEstablished() { return kiv_testing::secondaryChannelDouble.established; }
void KivpSessionSecondaryChannel::waitForBound() { record(*this, "waitForBound"); }
void KivpSessionSecondaryChannel::waitForStarted() { record(*this, "waitForStarted"); }

KivpSecondaryChannelBindException::~KivpSecondaryChannelBindException() = default;
const char* KivpSecondaryChannelBindException::what() const noexcept {
    return _what("_kiv::proto::KivpSecondaryChannelBindException");
}
KivpSecondaryChannelBindException* KivpSecondaryChannelBindException::createClone() const noexcept {
    return _cloneOf(*this);
}

}  // namespace _kiv::proto
