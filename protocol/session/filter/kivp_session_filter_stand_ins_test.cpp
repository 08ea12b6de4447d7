// Link stand-ins for the filter stages and the bonding filter, which land later: no stage or
// bonding is configured in these tests, so none of them is ever called.

#include <cstdlib>

#include "protocol/session/filter/kivp_session_compressor.h"
#include "protocol/session/filter/kivp_session_encrypter.h"
#include "protocol/session/filter/kivp_session_decompressor.h"
#include "protocol/session/filter/kivp_session_decrypter.h"
#include "protocol/session/kivp_session_receiver.h"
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

}  // namespace _kiv::proto::filter
