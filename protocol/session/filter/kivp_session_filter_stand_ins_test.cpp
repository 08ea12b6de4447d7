// Link stand-ins for the bonding filter, which lands later: no bonding is configured in these
// tests, so none of them is ever called.

#include <cstdlib>

#include "protocol/session/filter/kivp_session_channel_bonding_filter.h"
#include "protocol/session/kivp_session_identifier.h"

namespace _kiv::proto::filter {

// std::abort() ends the process even where assert is compiled out, so a test that strays into
// bonding stops there and does not run on with an invented result. Tearing down an encrypter does
// not lead here: its destructor only clears its pointer to the filter.
KivpSessionChannelBondingFilter::~KivpSessionChannelBondingFilter() { std::abort(); }
KivpSessionChannelBondingFilter* KivpSessionChannelBondingFilter::createInstance(KivpSessionHandler*) { std::abort(); }
void KivpSessionChannelBondingFilter::registerChannel(KivpSessionChannel*) { std::abort(); }
void KivpSessionChannelBondingFilter::setupMaxBufferSizeLimit() { std::abort(); }
void KivpSessionChannelBondingFilter::queryMaxBufferSizeLimitParameters(int&, bool&, bool&, unsigned int&) { std::abort(); }
void KivpSessionChannelBondingFilter::updateBlockSize(uint32_t) { std::abort(); }
// No return value is needed, since std::abort() does not return. The encrypter asks this only when
// a bonding filter has been set.
bool KivpSessionChannelBondingFilter::isFinishedOutbound() { std::abort(); }
bool KivpSessionChannelBondingFilter::isOutboundWindowFullInEoSReached() { std::abort(); }
void KivpSessionChannelBondingFilter::onTransportEndOfStreamReached(KivpSessionChannel*) { std::abort(); }
void KivpSessionChannelBondingFilter::onTransportNormallyFinished(KivpSessionChannel*) { std::abort(); }
void KivpSessionChannelBondingFilter::noTransportWorkAnyMore(KivpSessionChannel*, unsigned short) { std::abort(); }
void KivpSessionChannelBondingFilter::waitForNextMessage(int) { std::abort(); }
// The parameter list has to match the class declaration exactly, or the definition does not
// compile; a change to the declaration must be repeated here.
unsigned short KivpSessionChannelBondingFilter::nextMessage(::_kiv::proto::msg::KivpRequestMessage**, ::_kiv::proto::msg::KivpResponseMessage**, ::_kiv::proto::msg::KivpFileRequestMessage**, ::_kiv::proto::msg::KivpDataChunkMessage**, ::_kiv::proto::msg::KivpFileResponseMessage**, ::_kiv::proto::msg::KivpFileSyncRequestMessage**, ::_kiv::proto::msg::KivpFileSyncResponseMessage**, ::_kiv::proto::msg::KivpTextBlockMessage**, ::_kiv::proto::msg::KivpSignalMessage**, ::_kiv::proto::msg::KivpNopMessage**) { std::abort(); }
// The notify functions take no hold of the message, and their parameters are unnamed because
// nothing reads them.
void KivpSessionChannelBondingFilter::notifyRequest(::_kiv::proto::msg::KivpRequestMessage*) { std::abort(); }
void KivpSessionChannelBondingFilter::notifyResponse(::_kiv::proto::msg::KivpResponseMessage*) { std::abort(); }
void KivpSessionChannelBondingFilter::notifyFileRequest(::_kiv::proto::msg::KivpFileRequestMessage*) { std::abort(); }
void KivpSessionChannelBondingFilter::notifyFileResponse(::_kiv::proto::msg::KivpFileResponseMessage*) { std::abort(); }
void KivpSessionChannelBondingFilter::notifyFileSyncRequest(::_kiv::proto::msg::KivpFileSyncRequestMessage*) { std::abort(); }
void KivpSessionChannelBondingFilter::notifyFileSyncResponse(::_kiv::proto::msg::KivpFileSyncResponseMessage*) { std::abort(); }
void KivpSessionChannelBondingFilter::notifyDataChunk(::_kiv::proto::msg::KivpDataChunkMessage*) { std::abort(); }
void KivpSessionChannelBondingFilter::notifyTextBlock(::_kiv::proto::msg::KivpTextBlockMessage*) { std::abort(); }
void KivpSessionChannelBondingFilter::notifySignal(::_kiv::proto::msg::KivpSignalMessage*) { std::abort(); }
void KivpSessionChannelBondingFilter::notifyNop(::_kiv::proto::msg::KivpNopMessage*) { std::abort(); }

}  // namespace _kiv::proto::filter

// The session identifier's process registry is not in yet either; the handler only unregisters.
namespace _kiv::proto {
// Unlike the functions above, this one must return, because the handler does call it. The
// identifier is neither changed nor freed. Linking a second definition beside this one would break
// the one-definition rule.
void KivpSessionIdentifier::unregisterUniqueIdentifier(KivpSessionIdentifier*) {}
}  // namespace _kiv::proto
