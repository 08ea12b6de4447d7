// Test-only double of the channel base and the sender, until the session runtime lands: the
// channel answers from its fields, the sender's keep-alive from a test-set hook.

#include "protocol/session/kivp_session_channel.h"
#include "protocol/session/kivp_session_channel_double_test.h"
#include "foundation/rt/exceptions.h"
#include "protocol/session/kivp_session_identifier.h"
#include "protocol/session/kivp_session_primary_channel.h"
#include "protocol/session/kivp_session_sender.h"

namespace kiv_testing {
ChannelDoubleStatistics channelDoubleStatistics;
SenderDoubleHook senderDoubleHook;
}  // namespace kiv_testing

namespace _kiv::proto {

KivpSessionChannel::KivpSessionChannel(KivpSessionHandler* handler, KivpSessionChannelHandler* channelHandler,
                                       unsigned short index, bool server, bool canSendHeader, bool canSendContent)
    : index_(index), server_(server), canSendHeader_(canSendHeader), canSendContent_(canSendContent),
      handler_(handler), channelHandler_(channelHandler) {}
KivpSessionChannel::~KivpSessionChannel() = default;
unsigned short KivpSessionChannel::getIndex() const { return index_; }
bool KivpSessionChannel::isServer() const { return server_; }
bool KivpSessionChannel::isSetup() const { return setup_; }
bool KivpSessionChannel::isFinished() const { return finished_; }
bool KivpSessionChannel::isConnected() const { return kiv_testing::channelDoubleStatistics.connected; }
::_kiv::transport::KivtTxCtrlEndPoint* KivpSessionChannel::getTxcTep() const { return txcTep_; }
bool KivpSessionChannel::isSocket() const { return kiv_testing::channelDoubleStatistics.socket >= 0; }
int KivpSessionChannel::getSocket() const { return kiv_testing::channelDoubleStatistics.socket; }
bool KivpSessionChannel::isQwtp() const { return false; }
int KivpSessionChannel::getQwtpSocket() const { return -1; }
bool KivpSessionChannel::isWebSocket() const { return false; }
int KivpSessionChannel::getWebSocket() const { return -1; }
void KivpSessionChannel::queryPresentationStatistics(float& sender, float&, float&) const {
    sender = kiv_testing::channelDoubleStatistics.sendRate;
}
bool KivpSessionChannel::canSendHeader() const { return canSendHeader_; }
bool KivpSessionChannel::canSendContent() const { return canSendContent_; }
bool KivpSessionChannel::worksWithEncryption() const { return kiv_testing::channelDoubleStatistics.encryption; }
bool KivpSessionChannel::worksWithCompression() const { return false; }
void KivpSessionChannel::queryTransportEndPointDescription(std::string& first, std::string&, std::string&) const {
    first = "test channel";
}
void KivpSessionChannel::setupMaxBufferSizeLimit(unsigned int, bool) {}
void KivpSessionChannel::queryMaxBufferSizeLimitParameters(bool& encrypted, bool& compressed,
                                                           unsigned int& limit) const {
    encrypted = kiv_testing::channelDoubleStatistics.encryption;
    compressed = false;
    limit = 0;
}

// The primary channel has not landed: building one is refused in these tests.
KivpSessionPrimaryChannel* KivpSessionPrimaryChannel::createInstance(::_kiv::transport::KivtTxCtrlEndPoint*,
                                                                     KivpSessionHandler*, bool) {
    throw ::luzo::_rt::LuzoUnsupportedOperationException(CLAZZ, __LINE__);
}
KivpSessionPrimaryChannel* KivpSessionPrimaryChannel::createInstance(::_kiv::transport::KivtLocalLoopback*,
                                                                     KivpSessionHandler*, bool) {
    throw ::luzo::_rt::LuzoUnsupportedOperationException(CLAZZ, __LINE__);
}

// The session identifier's process registry has not landed; the handler only unregisters.
void KivpSessionIdentifier::unregisterUniqueIdentifier(KivpSessionIdentifier*) {}

::_kiv::proto::msg::KivpNopMessage* KivpSessionSender::transportIdling(uint32_t timeout) {
    return kiv_testing::senderDoubleHook ? kiv_testing::senderDoubleHook(timeout) : nullptr;
}

}  // namespace _kiv::proto
