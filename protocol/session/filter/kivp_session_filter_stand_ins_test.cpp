// Link stand-ins for the filter stages and the bonding filter, which land later: no stage or
// bonding is configured in these tests, so none of them is ever called.

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "protocol/session/filter/kivp_session_compressor.h"
#include "protocol/session/filter/kivp_session_encrypter.h"
#include "protocol/session/filter/kivp_session_decompressor.h"
#include "protocol/session/filter/kivp_session_decrypter.h"
#include "protocol/session/filter/kivp_session_channel_bonding_filter.h"
#include "protocol/session/kivp_session_receiver.h"
#include "protocol/session/kivp_session_identifier.h"
#include "protocol/session/kivp_session_secondary_channel_cluster.h"
#include "protocol/session/kivp_session_sender.h"

namespace _kiv::proto::filter {

KivpSessionCompressor::~KivpSessionCompressor() { std::abort(); }
void KivpSessionCompressor::setChannelBondingFilter(KivpSessionChannelBondingFilter*) { std::abort(); }
void KivpSessionCompressor::setupMaxBufferSizeLimit(size_t, int) { std::abort(); }
void KivpSessionCompressor::start() { std::abort(); }
void KivpSessionCompressor::stop() { std::abort(); }
void KivpSessionCompressor::halt() { std::abort(); }
void KivpSessionCompressor::join() { std::abort(); }
bool KivpSessionCompressor::isFinished() { std::abort(); }
void KivpSessionCompressor::waitForNextMessage(int) { std::abort(); }
void KivpSessionCompressor::onNoTransportWorkAnyMore() { std::abort(); }
float KivpSessionCompressor::getThroughputOfContent() const { std::abort(); }
unsigned short KivpSessionCompressor::nextMessage(::_kiv::proto::msg::KivpRequestMessage**, ::_kiv::proto::msg::KivpResponseMessage**, ::_kiv::proto::msg::KivpFileRequestMessage**, ::_kiv::proto::msg::KivpDataChunkMessage**, ::_kiv::proto::msg::KivpFileResponseMessage**, ::_kiv::proto::msg::KivpFileSyncRequestMessage**, ::_kiv::proto::msg::KivpFileSyncResponseMessage**, ::_kiv::proto::msg::KivpTextBlockMessage**, ::_kiv::proto::msg::KivpSignalMessage**, ::_kiv::proto::msg::KivpNopMessage**, ::_kiv::proto::msg::KivpCompressedMessage**, ::_kiv::proto::msg::KivpSecureMessage**) { std::abort(); }
KivpSessionCompressor* KivpSessionCompressor::createInstance(KivpSessionHandler*, KivpSessionChannel*, KivpSessionSender*, bool, bool, uint16_t) { std::abort(); }
void KivpSessionCompressor::completeCompressed(::_kiv::proto::msg::KivpCompressedMessage*) { std::abort(); }
void KivpSessionCompressor::failCompressed(::_kiv::proto::msg::KivpCompressedMessage*) { std::abort(); }
KivpSessionEncrypter::~KivpSessionEncrypter() { std::abort(); }
void KivpSessionEncrypter::setChannelBondingFilter(KivpSessionChannelBondingFilter*) { std::abort(); }
void KivpSessionEncrypter::setupMaxBufferSizeLimit(size_t, int) { std::abort(); }
void KivpSessionEncrypter::start() { std::abort(); }
void KivpSessionEncrypter::stop() { std::abort(); }
void KivpSessionEncrypter::halt() { std::abort(); }
void KivpSessionEncrypter::join() { std::abort(); }
bool KivpSessionEncrypter::isFinished() { std::abort(); }
void KivpSessionEncrypter::waitForNextMessage(int) { std::abort(); }
void KivpSessionEncrypter::onNoTransportWorkAnyMore() { std::abort(); }
float KivpSessionEncrypter::getThroughputOfContent() const { std::abort(); }
unsigned short KivpSessionEncrypter::nextMessage(::_kiv::proto::msg::KivpRequestMessage**, ::_kiv::proto::msg::KivpResponseMessage**, ::_kiv::proto::msg::KivpFileRequestMessage**, ::_kiv::proto::msg::KivpDataChunkMessage**, ::_kiv::proto::msg::KivpFileResponseMessage**, ::_kiv::proto::msg::KivpFileSyncRequestMessage**, ::_kiv::proto::msg::KivpFileSyncResponseMessage**, ::_kiv::proto::msg::KivpTextBlockMessage**, ::_kiv::proto::msg::KivpSignalMessage**, ::_kiv::proto::msg::KivpNopMessage**, ::_kiv::proto::msg::KivpCompressedMessage**, ::_kiv::proto::msg::KivpSecureMessage**) { std::abort(); }
KivpSessionEncrypter* KivpSessionEncrypter::createInstance(KivpSessionHandler*, KivpSessionChannel*, KivpSessionSender*, bool, bool, uint8_t, const void*, size_t, uint8_t, bool, const void*, size_t) { std::abort(); }
KivpSessionEncrypter* KivpSessionEncrypter::createInstance(KivpSessionHandler*, KivpSessionChannel*, KivpSessionSender*, bool, bool, ::_kiv::proto::msg::filter::KivpMessageIOFilter*) { std::abort(); }
KivpSessionCompressor* KivpSessionEncrypter::createCompressionFilter(bool, bool, uint16_t) { std::abort(); }
void KivpSessionEncrypter::completeSecure(::_kiv::proto::msg::KivpSecureMessage*) { std::abort(); }
void KivpSessionEncrypter::failSecure(::_kiv::proto::msg::KivpSecureMessage*) { std::abort(); }
KivpSessionDecompressor::~KivpSessionDecompressor() { std::abort(); }
void KivpSessionDecompressor::setChannelBondingFilter(KivpSessionChannelBondingFilter*) { std::abort(); }
void KivpSessionDecompressor::setupMaxBufferSizeLimit(size_t, int) { std::abort(); }
void KivpSessionDecompressor::start() { std::abort(); }
void KivpSessionDecompressor::stop() { std::abort(); }
void KivpSessionDecompressor::halt() { std::abort(); }
void KivpSessionDecompressor::join() { std::abort(); }
KivpSessionDecompressor* KivpSessionDecompressor::createInstance(KivpSessionHandler*, KivpSessionChannel*, KivpSessionReceiver*, bool, bool) { std::abort(); }
void KivpSessionDecompressor::notifyCompressed(::_kiv::proto::msg::KivpCompressedMessage*) { std::abort(); }
void KivpSessionDecompressor::abort(::luzo::_rt::LuzoException&) { std::abort(); }
void KivpSessionDecompressor::notifyRequest(::_kiv::proto::msg::KivpRequestMessage*) { std::abort(); }
void KivpSessionDecompressor::notifyResponse(::_kiv::proto::msg::KivpResponseMessage*) { std::abort(); }
void KivpSessionDecompressor::notifyFileRequest(::_kiv::proto::msg::KivpFileRequestMessage*) { std::abort(); }
void KivpSessionDecompressor::notifyFileResponse(::_kiv::proto::msg::KivpFileResponseMessage*) { std::abort(); }
void KivpSessionDecompressor::notifyFileSyncRequest(::_kiv::proto::msg::KivpFileSyncRequestMessage*) { std::abort(); }
void KivpSessionDecompressor::notifyFileSyncResponse(::_kiv::proto::msg::KivpFileSyncResponseMessage*) { std::abort(); }
void KivpSessionDecompressor::notifyDataChunk(::_kiv::proto::msg::KivpDataChunkMessage*) { std::abort(); }
void KivpSessionDecompressor::notifyTextBlock(::_kiv::proto::msg::KivpTextBlockMessage*) { std::abort(); }
void KivpSessionDecompressor::notifySignal(::_kiv::proto::msg::KivpSignalMessage*) { std::abort(); }
void KivpSessionDecompressor::notifyNop(::_kiv::proto::msg::KivpNopMessage*) { std::abort(); }
KivpSessionDecrypter::~KivpSessionDecrypter() { std::abort(); }
void KivpSessionDecrypter::setChannelBondingFilter(KivpSessionChannelBondingFilter*) { std::abort(); }
void KivpSessionDecrypter::setupMaxBufferSizeLimit(size_t, int) { std::abort(); }
void KivpSessionDecrypter::start() { std::abort(); }
void KivpSessionDecrypter::stop() { std::abort(); }
void KivpSessionDecrypter::halt() { std::abort(); }
void KivpSessionDecrypter::join() { std::abort(); }
KivpSessionDecrypter* KivpSessionDecrypter::createInstance(KivpSessionHandler*, KivpSessionChannel*, KivpSessionReceiver*, bool, bool, uint8_t, const void*, size_t, uint8_t, bool, const void*, size_t) { std::abort(); }
KivpSessionDecrypter* KivpSessionDecrypter::createInstance(KivpSessionHandler*, KivpSessionChannel*, KivpSessionReceiver*, bool, bool, ::_kiv::proto::msg::filter::KivpMessageIOFilter*) { std::abort(); }
KivpSessionDecompressor* KivpSessionDecrypter::createDecompressionFilter(bool, bool) { std::abort(); }
void KivpSessionDecrypter::notifySecure(::_kiv::proto::msg::KivpSecureMessage*) { std::abort(); }
void KivpSessionDecrypter::abort(::luzo::_rt::LuzoException&) { std::abort(); }
void KivpSessionDecrypter::notifyRequest(::_kiv::proto::msg::KivpRequestMessage*) { std::abort(); }
void KivpSessionDecrypter::notifyResponse(::_kiv::proto::msg::KivpResponseMessage*) { std::abort(); }
void KivpSessionDecrypter::notifyFileRequest(::_kiv::proto::msg::KivpFileRequestMessage*) { std::abort(); }
void KivpSessionDecrypter::notifyFileResponse(::_kiv::proto::msg::KivpFileResponseMessage*) { std::abort(); }
void KivpSessionDecrypter::notifyFileSyncRequest(::_kiv::proto::msg::KivpFileSyncRequestMessage*) { std::abort(); }
void KivpSessionDecrypter::notifyFileSyncResponse(::_kiv::proto::msg::KivpFileSyncResponseMessage*) { std::abort(); }
void KivpSessionDecrypter::notifyDataChunk(::_kiv::proto::msg::KivpDataChunkMessage*) { std::abort(); }
void KivpSessionDecrypter::notifyTextBlock(::_kiv::proto::msg::KivpTextBlockMessage*) { std::abort(); }
void KivpSessionDecrypter::notifySignal(::_kiv::proto::msg::KivpSignalMessage*) { std::abort(); }
void KivpSessionDecrypter::notifyNop(::_kiv::proto::msg::KivpNopMessage*) { std::abort(); }
// The negotiation builds one for a bonded session and deletes it with the handler; nothing else
// is called on it in these tests.
KivpSessionChannelBondingFilter::~KivpSessionChannelBondingFilter() = default;
KivpSessionChannelBondingFilter* KivpSessionChannelBondingFilter::createInstance(KivpSessionHandler*) {
    return new KivpSessionChannelBondingFilter;
}
void KivpSessionChannelBondingFilter::registerChannel(KivpSessionChannel*) { std::abort(); }
void KivpSessionChannelBondingFilter::setupMaxBufferSizeLimit() { std::abort(); }
void KivpSessionChannelBondingFilter::queryMaxBufferSizeLimitParameters(int&, bool&, bool&, unsigned int&) { std::abort(); }
void KivpSessionChannelBondingFilter::updateBlockSize(uint32_t) { std::abort(); }
bool KivpSessionChannelBondingFilter::isFinishedOutbound() { std::abort(); }
bool KivpSessionChannelBondingFilter::isOutboundWindowFullInEoSReached() { std::abort(); }
void KivpSessionChannelBondingFilter::onTransportEndOfStreamReached(KivpSessionChannel*) { std::abort(); }
void KivpSessionChannelBondingFilter::onTransportNormallyFinished(KivpSessionChannel*) { std::abort(); }
void KivpSessionChannelBondingFilter::noTransportWorkAnyMore(KivpSessionChannel*, unsigned short) { std::abort(); }
void KivpSessionChannelBondingFilter::waitForNextMessage(int) { std::abort(); }
unsigned short KivpSessionChannelBondingFilter::nextMessage(::_kiv::proto::msg::KivpRequestMessage**, ::_kiv::proto::msg::KivpResponseMessage**, ::_kiv::proto::msg::KivpFileRequestMessage**, ::_kiv::proto::msg::KivpDataChunkMessage**, ::_kiv::proto::msg::KivpFileResponseMessage**, ::_kiv::proto::msg::KivpFileSyncRequestMessage**, ::_kiv::proto::msg::KivpFileSyncResponseMessage**, ::_kiv::proto::msg::KivpTextBlockMessage**, ::_kiv::proto::msg::KivpSignalMessage**, ::_kiv::proto::msg::KivpNopMessage**) { std::abort(); }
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

// The session identifier's process registry is not in yet either: generated identifiers stay in
// a process-wide pool and all encode to the same bytes.
namespace _kiv::proto {
namespace {
const unsigned char STAND_IN_ID_[16] = {'s', 't', 'a', 'n', 'd', '-', 'i', 'n', ' ', 's', 'e', 's', 's', 'i', 'o', 'n'};
std::vector<std::unique_ptr<KivpSessionIdentifier>>& identifierPool() {
    static std::vector<std::unique_ptr<KivpSessionIdentifier>> pool;
    return pool;
}

// A cluster that only keeps the channels it is given; the negotiation tests read them back.
class StandInCluster : public KivpSessionSecondaryChannelCluster {
public:
    KivpSessionIdentifier* getSessionIdentifier() const override { return nullptr; }
    unsigned short getNumberOfChannels() const override { return channels_; }
    void setupAuthenticationHandler(const void*, size_t) override {}
    void addChannel(unsigned short, bool, bool, unsigned short, bool, bool, const std::string&,
                    KivpSessionHandler*) override {
        channels_++;
    }
    void fixChannels() override {}
    bool bindTransport(::_kiv::transport::KivtTxCtrlEndPoint*, unsigned short, const void*, size_t, const void*,
                       size_t, ::_kiv::ipc::KivInterProcessIOFilter*) override { std::abort(); }
    bool setupBoundTransport(unsigned short, ::_kiv::ipc::KivInterProcessIOFilter*) override { std::abort(); }
    void waitForAllChannelsBound() override { std::abort(); }
    void startAllChannels(bool, int) override { std::abort(); }
    void setupAndStartAllChannels() override { std::abort(); }
    void waitForAllChannelsStarted() override { std::abort(); }
    bool queryStartedDateAndTime(struct timeval*) override { std::abort(); }
    void shutdownAllChannels(bool, bool) override { std::abort(); }
    void _stop() override { std::abort(); }
    void stop() override { std::abort(); }
    void joinAllChannels() override { std::abort(); }
    void _join() override { std::abort(); }
    void join() override { std::abort(); }
    void unbindTransportAllChannels() override { std::abort(); }
    void closeTransportAllChannels() override { std::abort(); }
    bool runStatisticsRecording(long long&, bool) override { std::abort(); }
    void queryTransportStatistics(KivpTransportStatistics&) override { std::abort(); }
    int countChannelsEstablished() override { return 0; }
    void queryChannelsEstablished(KivpProtocolChannelsEstablishedInfo&, KivpProtocolChannelsEstablishedInfo&,
                                  KivpProtocolChannelsEstablishedInfo&) override {}
    void updateBandwidthManagement(long long, long long) override { std::abort(); }
    void run() override {}

private:
    unsigned short channels_ = 0;
};
}  // namespace

void KivpSessionIdentifier::unregisterUniqueIdentifier(KivpSessionIdentifier*) {}
KivpSessionIdentifier* KivpSessionIdentifier::generateUniqueIdentifier() {
    identifierPool().push_back(std::make_unique<KivpSessionIdentifier>());
    return identifierPool().back().get();
}
size_t KivpSessionIdentifier::getEncodedLength() const { return sizeof(STAND_IN_ID_); }
const void* KivpSessionIdentifier::getEncodedPtr() const { return STAND_IN_ID_; }

KivpSessionSecondaryChannelCluster* KivpSessionSecondaryChannelCluster::createInstance(
    const void*, size_t, bool, KivpSessionChannel*, bool, uint32_t,
    ::_kiv::proto::interaction::listener::KivpConnectionEventListener*,
    ::_kiv::proto::interaction::listener::KivpHostnameResolutionEventListener*,
    ::_kiv::proto::interaction::handler::KivpWebSocketProxyAuthenticationEventHandler*) {
    return new StandInCluster;
}
}  // namespace _kiv::proto
