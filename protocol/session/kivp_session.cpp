// The session facade: builders, lifecycle, forwards and statistics.
#include "protocol/session/kivp_session.h"

#include <memory>
#include <new>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/session/filter/kivp_session_channel_bonding_filter.h"
#include "protocol/session/kivp_server_session.h"
#include "protocol/session/kivp_session_channel_default_handler.h"
#include "protocol/session/kivp_session_clock.h"
#include "protocol/session/kivp_session_event_handler.h"
#include "protocol/session/kivp_session_handler.h"
#include "protocol/session/kivp_session_negotiation_intercepter.h"
#include "protocol/session/kivp_session_primary_channel.h"
#include "protocol/session/kivp_session_properties.h"
#include "protocol/session/kivp_session_statistics.h"
#include "protocol/session/kivp_transport_statistics.h"
#include "security/interaction/handler/kivp_event_default_handlers.h"
#include "transport/kivt_local_loopback.h"
#include "transport/kivt_tx_ctrl_end_point.h"

namespace _kiv::proto {

namespace lr = ::luzo::_rt;
using ::_kiv::transport::KivtTxCtrlEndPoint;

KivpSession::KivpSession(KivpSessionHandler* handler, KivpSessionEventHandler* eventHandler,
                         KivpSessionNegotiationIntercepter* intercepter, SessionListener* sessionListener,
                         bool serverSide)
    : handler_(handler),
      intercepter_(intercepter),
      sessionListener_(sessionListener),
      serverSide_(serverSide),
      eventHandler_(eventHandler),
      primaryChannel_(_takePrimaryChannel(handler)) {
    KivpSessionClock::now(&lastProgress_);
}

KivpSession::~KivpSession() {
    delete handler_;
    handler_ = nullptr;
    delete eventHandler_;
    eventHandler_ = nullptr;
    delete serverSession_;
    serverSession_ = nullptr;
    encryptionFilter_ = nullptr;
    decryptionFilter_ = nullptr;
    intercepter_ = nullptr;
    sessionListener_ = nullptr;
    primaryChannel_ = nullptr;
    bondingFilter_ = nullptr;
}

KivpSessionPrimaryChannel* KivpSession::_takePrimaryChannel(KivpSessionHandler* handler) {
    if (handler == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    auto* channel = dynamic_cast<KivpSessionPrimaryChannel*>(handler->getPrimaryChannel());
    if (channel == nullptr) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    return channel;
}

KivpSession* KivpSession::_buildClient(KivtTxCtrlEndPoint* endPoint, ::_kiv::transport::KivtLocalLoopback* loopback,
                                       KivpSessionProperties* properties,
                                       KivpSessionNegotiationIntercepter* intercepter, KnownHostsHandler* knownHosts,
                                       AuthenticationListener* authenticationListener,
                                       MessageListener* messageListener, OperationListener* operationListener,
                                       ConnectionListener* connectionListener,
                                       ResolutionListener* resolutionListener, ProxyHandler* proxyHandler,
                                       ProxyDefaultHandler* proxyDefaultHandler, SessionListener* sessionListener) {
    std::unique_ptr<KivtTxCtrlEndPoint> ownedEndPoint(endPoint);
    std::unique_ptr<KivpSessionProperties> ownedProperties(properties);
    std::unique_ptr<ProxyDefaultHandler> ownedProxyDefault(proxyDefaultHandler);
    std::unique_ptr<KivpSessionHandler> handler;
    std::unique_ptr<KivpSessionEventHandler> eventHandler;
    try {
        if (intercepter == nullptr) {
            throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
        }
        std::unique_ptr<KivpSessionChannelHandler> channelHandler(KivpSessionChannelDefaultHandler::createInstance());
        // The handler owns what it is given from the call on, also when it fails.
        KivpSessionProperties* props = ownedProperties.release();
        if (loopback != nullptr) {
            handler.reset(KivpSessionHandler::createInstanceAsLocalLoopbackClient(props, channelHandler.release(),
                                                                                  knownHosts));
        } else {
            handler.reset(KivpSessionHandler::createInstanceAsClient(
                props, channelHandler.release(), knownHosts, authenticationListener, messageListener,
                operationListener, connectionListener, resolutionListener, proxyHandler, ownedProxyDefault.release()));
        }
        if (loopback != nullptr) {
            handler->buildPrimaryChannel(loopback);
        } else {
            handler->buildPrimaryChannel(ownedEndPoint.get());
            ownedEndPoint.release();
        }
        eventHandler.reset(KivpSessionEventHandler::createInstance(handler.get()));
        intercepter->setSessionHandler(handler.get());
        auto* session = new KivpSession(handler.get(), eventHandler.get(), intercepter,
                                        loopback != nullptr ? nullptr : sessionListener, false);
        handler.release();
        eventHandler.release();
        return session;
    } catch (const std::bad_alloc& e) {
        if (ownedEndPoint) {
            ownedEndPoint->setCloseProhibited(true);
        }
        if (handler && handler->getPrimaryChannel() != nullptr && handler->getPrimaryChannel()->getTxcTep() != nullptr) {
            handler->getPrimaryChannel()->getTxcTep()->setCloseProhibited(true);
        }
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    } catch (...) {
        // What was made goes; the caller's descriptor stays open.
        if (ownedEndPoint) {
            ownedEndPoint->setCloseProhibited(true);
        }
        if (handler && handler->getPrimaryChannel() != nullptr && handler->getPrimaryChannel()->getTxcTep() != nullptr) {
            handler->getPrimaryChannel()->getTxcTep()->setCloseProhibited(true);
        }
        throw;
    }
}

namespace {

// The end point over a descriptor the session owns from then on.
template <class Create>
KivtTxCtrlEndPoint* endPointOver(Create create) {
    try {
        return create();
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(KivpSession::CLAZZ, __LINE__, e);
    }
}

}  // namespace

KivpSession* KivpSession::buildInSocket(int descriptor, KivpSessionProperties* properties,
                                        KivpSessionNegotiationIntercepter* intercepter, KnownHostsHandler* knownHosts,
                                        AuthenticationListener* authenticationListener,
                                        MessageListener* messageListener, OperationListener* operationListener,
                                        ConnectionListener* connectionListener,
                                        ResolutionListener* resolutionListener, SessionListener* sessionListener) {
    std::unique_ptr<KivpSessionProperties> owned(properties);
    KivtTxCtrlEndPoint* endPoint =
        endPointOver([&] { return KivtTxCtrlEndPoint::createWithSocket(descriptor, false); });
    return _buildClient(endPoint, nullptr, owned.release(), intercepter, knownHosts, authenticationListener,
                        messageListener, operationListener, connectionListener, resolutionListener, nullptr, nullptr,
                        sessionListener);
}

KivpSession* KivpSession::buildInQwtp(int descriptor, KivpSessionProperties* properties,
                                      KivpSessionNegotiationIntercepter* intercepter, KnownHostsHandler* knownHosts,
                                      AuthenticationListener* authenticationListener, MessageListener* messageListener,
                                      OperationListener* operationListener, ConnectionListener* connectionListener,
                                      ResolutionListener* resolutionListener, SessionListener* sessionListener) {
    std::unique_ptr<KivpSessionProperties> owned(properties);
    if (!owned) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    const long long throughput = owned->getConnectionQwtpTargetThroughput();
    KivtTxCtrlEndPoint* endPoint =
        endPointOver([&] { return KivtTxCtrlEndPoint::createWithQwtp(descriptor, throughput, false); });
    return _buildClient(endPoint, nullptr, owned.release(), intercepter, knownHosts, authenticationListener,
                        messageListener, operationListener, connectionListener, resolutionListener, nullptr, nullptr,
                        sessionListener);
}

KivpSession* KivpSession::buildInWebSocket(int descriptor, KivpSessionProperties* properties,
                                           KivpSessionNegotiationIntercepter* intercepter,
                                           KnownHostsHandler* knownHosts,
                                           AuthenticationListener* authenticationListener,
                                           MessageListener* messageListener, OperationListener* operationListener,
                                           ConnectionListener* connectionListener,
                                           ResolutionListener* resolutionListener, ProxyHandler* proxyHandler,
                                           ProxyDefaultHandler* proxyDefaultHandler,
                                           SessionListener* sessionListener) {
    std::unique_ptr<KivpSessionProperties> owned(properties);
    std::unique_ptr<ProxyDefaultHandler> ownedDefault(proxyDefaultHandler);
    if (!owned) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    const bool secure = !owned->isWebSocketNoSecure();
    KivtTxCtrlEndPoint* endPoint =
        endPointOver([&] { return KivtTxCtrlEndPoint::createWithWebSocket(descriptor, secure, false); });
    return _buildClient(endPoint, nullptr, owned.release(), intercepter, knownHosts, authenticationListener,
                        messageListener, operationListener, connectionListener, resolutionListener, proxyHandler,
                        ownedDefault.release(), sessionListener);
}

KivpSession* KivpSession::buildAsLocalLoopback(::_kiv::transport::KivtLocalLoopback* loopback,
                                               KivpSessionProperties* properties,
                                               KivpSessionNegotiationIntercepter* intercepter,
                                               KnownHostsHandler* knownHosts) {
    if (loopback == nullptr) {
        delete properties;
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    return _buildClient(nullptr, loopback, properties, intercepter, knownHosts, nullptr, nullptr, nullptr, nullptr,
                        nullptr, nullptr, nullptr, nullptr);
}

KivpSession* KivpSession::buildByHandler(KivpSessionHandler* handler) {
    KivpSessionPrimaryChannel* channel = _takePrimaryChannel(handler);
    if (channel->isLocalLoopback() ? channel->getLocalLoopback() == nullptr : channel->getTxcTep() == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    try {
        std::unique_ptr<KivpSessionEventHandler> eventHandler(KivpSessionEventHandler::createInstance(handler));
        auto* session = new KivpSession(handler, eventHandler.get(), nullptr, nullptr, true);
        eventHandler.release();
        return session;
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

void KivpSession::exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

void KivpSession::importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

KivpSessionHandler* KivpSession::_checkHandler(int line) const {
    if (handler_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, line);
    }
    return handler_;
}

KivpSessionPrimaryChannel* KivpSession::_checkPrimaryChannel(int line) const {
    if (primaryChannel_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, line);
    }
    return primaryChannel_;
}

KivpSessionNegotiationIntercepter* KivpSession::_checkIntercepter(int line) const {
    if (intercepter_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, line);
    }
    return intercepter_;
}

KivpSessionEventHandler* KivpSession::_checkEventHandler(int line) const {
    if (eventHandler_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, line);
    }
    return eventHandler_;
}

// State answers and the operation registry.

bool KivpSession::isNegotiated() const { return _checkHandler(__LINE__)->isNegotiated(); }
bool KivpSession::isEstablished() const { return _checkHandler(__LINE__)->isEstablished(); }
bool KivpSession::isAborted() const { return _checkHandler(__LINE__)->isAborted(); }
uint16_t KivpSession::getAbortReason() const { return _checkHandler(__LINE__)->getAbortReason(); }
bool KivpSession::canAcceptFurtherOperation() { return _checkHandler(__LINE__)->canAcceptFurtherOperation(); }
void KivpSession::loadSessionDriver(_KFMP_SESS_DRIVER* driver) { _checkHandler(__LINE__)->loadSessionDriver(driver); }
void KivpSession::loadOperationGeneralHandler(KivpSessionOperationGeneralHandler* handler) {
    _checkHandler(__LINE__)->loadOperationGeneralHandler(handler);
}
void KivpSession::waitForOperationTerminated(KivpSessionOperationHandler* operation) {
    _checkHandler(__LINE__)->waitForOperationTerminated(operation);
}
void KivpSession::joinOperation(KivpSessionOperationHandler* operation) {
    _checkHandler(__LINE__)->unloadOperationHandler(operation);
}
void KivpSession::noFurtherOperations() { _checkHandler(__LINE__)->noFurtherOperations(); }

// Running.

void KivpSession::start() {
    _checkEventHandler(__LINE__);
    KivpSessionPrimaryChannel* channel = _checkPrimaryChannel(__LINE__);
    KivpSessionHandler* handler = _checkHandler(__LINE__);
    bondingFilter_ = handler->getChannelBondingFilter();
    if (bondingFilter_ != nullptr) {
        KivpSessionProperties* properties = handler->getProperties();
        if (properties == nullptr) {
            throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
        }
        bondingFilter_->updateBufferSize(properties->getBufferSize());
        eventHandler_->setChannelBondingFilter(bondingFilter_);
    } else {
        eventHandler_->setChannelBondingFilter(nullptr);
        eventHandler_->setPrimaryChannel(channel);
    }
    channel->setup();
    channel->setupReceiveLimit(KivpSessionChannel::receiveLimitOf(handler->getProperties()->getBufferSize()));
    channel->start();
    eventHandler_->start();
    if (_checkHandler(__LINE__)->hasSecondaryChannelCluster()) {
        handler->startSecondaryChannelCluster();
    }
    if (bondingFilter_ != nullptr) {
        bondingFilter_->start();
    }
}

void KivpSession::shutdown(bool first, bool second) {
    KivpSessionHandler* handler = _checkHandler(__LINE__);
    KivpSessionPrimaryChannel* channel = _checkPrimaryChannel(__LINE__);
    handler->noFurtherOperations();
    channel->shutdown(first, second);
    if (handler->hasSecondaryChannelCluster()) {
        handler->shutdownAllSecondaryChannels(first, second);
    }
    if (bondingFilter_ != nullptr) {
        bondingFilter_->stop();
    }
}

void KivpSession::abort(uint16_t reason) {
    KivpSessionPrimaryChannel* channel = _checkPrimaryChannel(__LINE__);
    channel->abort(static_cast<unsigned short>(reason));
    if (handler_ != nullptr && handler_->hasSecondaryChannelCluster()) {
        handler_->shutdownAllSecondaryChannels(false, false);
    }
    if (bondingFilter_ != nullptr) {
        bondingFilter_->stop();
    }
}

void KivpSession::halt() { _checkPrimaryChannel(__LINE__)->halt(); }

void KivpSession::join() {
    _checkPrimaryChannel(__LINE__)->join();
    if (eventHandler_ != nullptr) {
        eventHandler_->stop();
        eventHandler_->join();
    }
    if (_checkHandler(__LINE__)->hasSecondaryChannelCluster()) {
        handler_->joinAllSecondaryChannels();
    }
    if (bondingFilter_ != nullptr) {
        bondingFilter_->join();
    }
}

void KivpSession::ownTransport() {
    if (primaryChannel_ != nullptr) {
        primaryChannel_->ownTransport();
    }
}

bool KivpSession::unbindTransport() {
    KivpSessionHandler* handler = _checkHandler(__LINE__);
    if (!handler->hasSecondaryChannelCluster()) {
        return false;
    }
    handler->unbindTransportAllSecondaryChannels();
    return true;
}

void KivpSession::closeTransport() {
    _checkPrimaryChannel(__LINE__)->closeTransport();
    if (_checkHandler(__LINE__)->hasSecondaryChannelCluster()) {
        handler_->closeTransportAllSecondaryChannels();
    }
}

// Settings.

void KivpSession::setTransportTimeout(unsigned int timeout, unsigned int ioTimeout) {
    _checkPrimaryChannel(__LINE__)->setTransportTimeout(timeout, ioTimeout);
}

void KivpSession::notifyQwtpCongestionMode(const std::string& mode) {
    _checkPrimaryChannel(__LINE__)->notifyQwtpCongestionMode(mode);
}

void KivpSession::setBandwidthManagement(long long send, long long receive, long long sendPerConnection,
                                         long long receivePerConnection, bool disableRateControl) {
    _checkPrimaryChannel(__LINE__)->setupBandwidthManagement(sendPerConnection, receivePerConnection, send, receive,
                                                             false, disableRateControl);
}

void KivpSession::updateBandwidthManagement(long long send, long long receive, long long sendPerConnection,
                                            long long receivePerConnection) {
    _checkHandler(__LINE__)->updateBandwidthManagement(send, receive, sendPerConnection, receivePerConnection);
}

void KivpSession::setupMaxBufferSizeLimit() { _checkHandler(__LINE__)->setupMaxBufferSizeLimit(); }

// Secondary channels.

KivpSessionIdentifier* KivpSession::getIdentifier() const { return _checkHandler(__LINE__)->getSessionIdentifier(); }

void KivpSession::waitForTransportBoundOnSecondaryChannelCluster() {
    _checkHandler(__LINE__)->waitForSecondaryChannelClusterBound();
}

bool KivpSession::bindTransportOnSecondaryChannels(KivtTxCtrlEndPoint* endPoint, unsigned short channelIndex,
                                                   const void* encrypted, size_t encryptedLength, const void* mac,
                                                   size_t macLength) {
    return _checkHandler(__LINE__)->bindTransportOnSecondaryChannels(endPoint, channelIndex, encrypted,
                                                                     encryptedLength, mac, macLength);
}

bool KivpSession::setupBoundTransportOnSecondaryChannels(unsigned short channelIndex) {
    return _checkHandler(__LINE__)->setupBoundTransportOnSecondaryChannels(channelIndex);
}

// Queries.

KivpSessionProperties* KivpSession::getProperties() const { return _checkHandler(__LINE__)->getProperties(); }
std::string KivpSession::getUsername() const { return _checkHandler(__LINE__)->getUsername(); }
std::string KivpSession::getHomeDirectory() const { return _checkHandler(__LINE__)->getHomeDirectory(); }
std::string KivpSession::getWorkingDirectory() const { return _checkHandler(__LINE__)->getWorkingDirectory(); }
bool KivpSession::queryStartedDateAndTime(struct timeval* time) const {
    return _checkHandler(__LINE__)->querySecondaryChannelClusterStartedDateAndTime(time);
}
int KivpSession::getNumberOfChannelsEstablished() const {
    return _checkHandler(__LINE__)->getNumberOfChannelsEstablished();
}
void KivpSession::queryChannelsEstablished(KivpProtocolChannelsEstablishedInfo& tcp,
                                           KivpProtocolChannelsEstablishedInfo& qwtp,
                                           KivpProtocolChannelsEstablishedInfo& webSocket) const {
    _checkHandler(__LINE__)->queryChannelsEstablished(tcp, qwtp, webSocket);
}
void KivpSession::queryRxStatistics(KivpSessionRxStatistics& statistics) const {
    if (handler_ != nullptr) {
        handler_->queryRxStatistics(statistics);
    }
}
void KivpSession::queryTxStatistics(KivpSessionTxStatistics& statistics) const {
    if (handler_ != nullptr) {
        handler_->queryTxStatistics(statistics);
    }
}
void KivpSession::queryRxStatisticsMultipleSupported(KivpSessionRxStatistics& statistics) const {
    if (handler_ != nullptr) {
        handler_->queryRxStatisticsMultipleSupported(statistics);
    }
}
void KivpSession::queryTxStatisticsMultipleSupported(KivpSessionTxStatistics& statistics) const {
    if (handler_ != nullptr) {
        handler_->queryTxStatisticsMultipleSupported(statistics);
    }
}

void KivpSession::queryTransportEndPointDescription(std::string& protocol, std::string& local,
                                                    std::string& foreign) const {
    _checkPrimaryChannel(__LINE__)->queryTransportEndPointDescription(protocol, local, foreign);
}

void KivpSession::queryTransportStatistics(KivpTransportStatistics& statistics) const {
    _checkPrimaryChannel(__LINE__)->queryTransportStatistics(statistics);
    if (handler_ != nullptr && handler_->hasSecondaryChannelCluster()) {
        handler_->querySecondaryChannelClusterTransportStatistics(statistics);
    }
}

void KivpSession::queryProtocolVersion(uint8_t& number, uint8_t& revision) const {
    KivpSessionProperties* properties = getProperties();
    if (properties == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    const uint8_t version = properties->getNegotiatedProtocolVersion();
    number = static_cast<uint8_t>(version >> 3);
    revision = static_cast<uint8_t>(version & 0x07);
}

bool KivpSession::isUsingSecurity(bool requireMac) const {
    KivpSessionHandler* handler = _checkHandler(__LINE__);
    return handler->hasEncryptionMessageIOFilter(requireMac) && handler->hasDecryptionMessageIOFilter(requireMac);
}

std::string KivpSession::getMacAlgorithm() const {
    if (!isUsingSecurity(true)) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return handler_->getEncryptionMessageIOFilterMacAlgorithm();
}

// Privilege and process separation.

void KivpSession::performPrivilegeSeparation() { _checkPrimaryChannel(__LINE__)->performPrivilegeSeparation(); }
bool KivpSession::revertPrivilegeSeparation() { return _checkPrimaryChannel(__LINE__)->revertPrivilegeSeparation(); }
void KivpSession::createPerformProcessSeparation(int& childProcessId) {
    _checkPrimaryChannel(__LINE__)->createPerformProcessSeparation(childProcessId);
}
int KivpSession::getChildProcessID() const { return _checkPrimaryChannel(__LINE__)->getChildProcessID(); }
bool KivpSession::onProcessSeparationFinished() {
    return _checkPrimaryChannel(__LINE__)->onProcessSeparationFinished();
}
void KivpSession::onProcessSeparationAborted() {
    if (primaryChannel_ != nullptr) {
        primaryChannel_->onProcessSeparationAborted();
    }
}
void KivpSession::waitForProcessTerminated() { _checkPrimaryChannel(__LINE__)->waitForProcessTerminated(); }

// Statistics recording and the progress line.

void KivpSession::setupStatisticsRecording(unsigned int seconds,
                                           const ::_kiv::util::KivuStatisticsRecorderParameters& parameters) {
    _checkPrimaryChannel(__LINE__)->setupStatisticsRecording(seconds, parameters);
}

unsigned int KivpSession::getStatisticsRecordingInterval() {
    return _checkPrimaryChannel(__LINE__)->getStatisticsRecordingInterval();
}

bool KivpSession::runStatisticsRecording(timeval* next, bool final) {
    const bool written = _checkPrimaryChannel(__LINE__)->runStatisticsRecording(next, final);
    if (handler_ != nullptr && handler_->hasSecondaryChannelCluster()) {
        long long scratch = 0;
        handler_->runStatisticsRecording(scratch, final);
    }
    if (written) {
        _logProgress();
    }
    return written;
}

void KivpSession::_logProgress() {
    struct timeval now {};
    if (KivpSessionClock::now(&now) != 0) {
        return;
    }
    if (::_kiv::transport::_kivtMicrosecondsBetween(lastProgress_, now) < PROGRESS_INTERVAL_MICROSECONDS_) {
        return;
    }
    try {
        _checkHandler(__LINE__);
        _checkPrimaryChannel(__LINE__);
        KivpTransportStatistics statistics;
        queryTransportStatistics(statistics);
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "progress (tx=%llu bytes, rx=%llu bytes).", statistics.getTx(),
                      statistics.getRx());
        lastProgress_ = now;
    } catch (const lr::LuzoException&) {
    } catch (const std::exception& e) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Unexpected std::exception was caught.%s", e.what());
    } catch (...) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Unexpected something as exception was caught.");
    }
}

}  // namespace _kiv::proto
