// The session handler's channels: the primary channel, the secondary channel cluster and the
// channel queries.
#include <openssl/crypto.h>

#include <memory>
#include <new>
#include <vector>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/session/filter/kivp_session_channel_bonding_filter.h"
#include "protocol/session/kivp_session_channel.h"
#include "protocol/session/kivp_session_handler.h"
#include "protocol/session/kivp_session_pause_handler.h"
#include "protocol/session/kivp_session_primary_channel.h"
#include "protocol/session/kivp_session_privilege_separation_manager.h"
#include "protocol/session/kivp_session_properties.h"
#include "protocol/session/kivp_session_secondary_channel_cluster.h"
#include "protocol/session/kivp_transport_statistics.h"
#include "runtime/kiv_system.h"
#include "security/kivp_key_exchange.h"

namespace _kiv::proto {

namespace lr = ::luzo::_rt;

void KivpSessionHandler::_setPrimaryChannel(KivpSessionChannel* channel) {
    std::unique_ptr<KivpSessionChannel> owned(channel);
    if (primaryChannel != nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    primaryChannel = owned.release();
}

void KivpSessionHandler::buildPrimaryChannel(transport::KivtTxCtrlEndPoint* endPoint) {
    if (primaryChannel != nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    pauseHandler->init(endPoint);
    primaryChannel = KivpSessionPrimaryChannel::createInstance(endPoint, this, isServingSide);
}

void KivpSessionHandler::buildPrimaryChannel(transport::KivtLocalLoopback* loopback) {
    if (primaryChannel != nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    primaryChannel = KivpSessionPrimaryChannel::createInstance(loopback, this, isServingSide);
}

KivpSessionIdentifier* KivpSessionHandler::getSessionIdentifier() const {
    return secondaryChannelCluster != nullptr ? secondaryChannelCluster->getSessionIdentifier() : nullptr;
}

unsigned short KivpSessionHandler::getNumberOfSecondaryChannels() const {
    return secondaryChannelCluster != nullptr ? secondaryChannelCluster->getNumberOfChannels() : 0;
}

void KivpSessionHandler::waitForSecondaryChannelClusterBound() {
    if (secondaryChannelCluster != nullptr && !privilegeSeparationManager->requireIPCForSecondaryChannel()) {
        secondaryChannelCluster->waitForAllChannelsBound();
    }
}

bool KivpSessionHandler::bindTransportOnSecondaryChannels(transport::KivtTxCtrlEndPoint* endPoint,
                                                          unsigned short channelIndex, const void* encrypted,
                                                          size_t encryptedLength, const void* mac, size_t macLength) {
    KivpSessionSecondaryChannelCluster* cluster = _checkSecondaryChannelCluster();
    if (::_kiv::_rt::KivSystem::useProcessSeparation() && privilegeSeparationManager->requireIPCForSecondaryChannel()) {
        throw ipc::KivInterProcessException(CLAZZ, __LINE__);
    }
    return cluster->bindTransport(endPoint, channelIndex, encrypted, encryptedLength, mac, macLength, nullptr);
}

bool KivpSessionHandler::setupBoundTransportOnSecondaryChannels(unsigned short channelIndex) {
    KivpSessionSecondaryChannelCluster* cluster = _checkSecondaryChannelCluster();
    if (::_kiv::_rt::KivSystem::useProcessSeparation() && privilegeSeparationManager->requireIPCForSecondaryChannel()) {
        throw ipc::KivInterProcessException(CLAZZ, __LINE__);
    }
    return cluster->setupBoundTransport(channelIndex, nullptr);
}

void KivpSessionHandler::abortToBindSecondaryChannels() {
    if (secondaryChannelCluster != nullptr) {
        privilegeSeparationManager->closeIpcIOFilter();
    }
}

void KivpSessionHandler::startSecondaryChannelCluster() {
    KivpSessionSecondaryChannelCluster* cluster = _checkSecondaryChannelCluster();
    KivpSessionProperties* props = _checkProps();
    const bool ipc = privilegeSeparationManager->requireIPCForSecondaryChannel();
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "start_sch_cluster (server=%d, wait_for_secondaries=%d, ipc_secondary=%d) ...",
                  isServingSide ? 1 : 0, props->isWaitForSecondaryChannelsStarted() ? 1 : 0, ipc ? 1 : 0);
    if (!isServingSide) {
        cluster->startAllChannels(false, props->getMultipleConnectionDegreeMaximum());
    } else if (!ipc) {
        cluster->setupAndStartAllChannels();
    }
    if (props->isWaitForSecondaryChannelsStarted()) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "start_sch_cluster wait_for_sch_started ...");
        cluster->waitForAllChannelsStarted();
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "start_sch_cluster done.");
}

bool KivpSessionHandler::querySecondaryChannelClusterStartedDateAndTime(struct timeval* time) {
    if (time == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    return secondaryChannelCluster != nullptr && secondaryChannelCluster->queryStartedDateAndTime(time);
}

void KivpSessionHandler::shutdownAllSecondaryChannels(bool first, bool second) {
    KivpSessionSecondaryChannelCluster* cluster = _checkSecondaryChannelCluster();
    cluster->shutdownAllChannels(first, second);
    cluster->_stop();
    cluster->stop();
}

void KivpSessionHandler::joinAllSecondaryChannels() {
    KivpSessionSecondaryChannelCluster* cluster = _checkSecondaryChannelCluster();
    cluster->joinAllChannels();
    cluster->_join();
    cluster->join();
}

void KivpSessionHandler::unbindTransportAllSecondaryChannels() {
    if (secondaryChannelCluster != nullptr) {
        secondaryChannelCluster->unbindTransportAllChannels();
    }
}

void KivpSessionHandler::closeTransportAllSecondaryChannels() {
    if (secondaryChannelCluster != nullptr) {
        secondaryChannelCluster->closeTransportAllChannels();
    }
}

bool KivpSessionHandler::runStatisticsRecording(long long& nextTime, bool flush) {
    return _checkSecondaryChannelCluster()->runStatisticsRecording(nextTime, flush);
}

void KivpSessionHandler::querySecondaryChannelClusterTransportStatistics(KivpTransportStatistics& statistics) {
    _checkSecondaryChannelCluster()->queryTransportStatistics(statistics);
}

void KivpSessionHandler::_loadSharedKeyToSecondaryChannelsCluster() {
    if (secondaryChannelCluster == nullptr) {
        return;
    }
    size_t size = 0;
    bool reported = false;
    try {
        if (protectedKeyManager != nullptr) {
            protectedKeyManager->getDataEncryptionKeyBytes(nullptr, 0);
        }
    } catch (const lr::LuzoInsufficientBufferException& e) {
        size = e.getRequired();
        reported = true;
    }
    if (!reported) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw lr::LuzoRuntimeException(CLAZZ, __LINE__);
    }
    if (size == 0) {
        return;
    }
    std::vector<uint8_t> key;
    try {
        key.assign(size, 0);
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
    struct Wipe {
        std::vector<uint8_t>& bytes;
        ~Wipe() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
    } wipe {key};
    // The cluster authenticates further connections with the data encryption key, on both sides.
    const size_t length = protectedKeyManager->getDataEncryptionKeyBytes(key.data(), key.size());
    secondaryChannelCluster->setupAuthenticationHandler(key.data(), length);
}

int KivpSessionHandler::getNumberOfChannelsEstablished() const {
    if (primaryChannel == nullptr) {
        return 0;
    }
    return 1 + (secondaryChannelCluster != nullptr ? secondaryChannelCluster->countChannelsEstablished() : 0);
}

void KivpSessionHandler::queryChannelsEstablished(KivpProtocolChannelsEstablishedInfo& tcp,
                                                  KivpProtocolChannelsEstablishedInfo& qwtp,
                                                  KivpProtocolChannelsEstablishedInfo& webSocket) const {
    if (primaryChannel == nullptr) {
        return;
    }
    KivpProtocolChannelsEstablishedInfo* chosen = nullptr;
    if (primaryChannel->isSocket()) {
        chosen = &tcp;
    } else if (primaryChannel->isQwtp()) {
        chosen = &qwtp;
    } else if (primaryChannel->isWebSocket()) {
        chosen = &webSocket;
    }
    if (chosen != nullptr) {
        tcp.setPrimary(chosen == &tcp);
        qwtp.setPrimary(chosen == &qwtp);
        webSocket.setPrimary(chosen == &webSocket);
        chosen->incrementConnection();
        std::string second;
        std::string third;
        primaryChannel->queryTransportEndPointDescription(chosen->getProtoDescription(), second, third);
    }
    if (secondaryChannelCluster != nullptr) {
        secondaryChannelCluster->queryChannelsEstablished(tcp, qwtp, webSocket);
    }
}

void KivpSessionHandler::updateBandwidthManagement(long long send, long long receive, long long sendPerConnection,
                                                   long long receivePerConnection) {
    if (primaryChannel == nullptr) {
        return;
    }
    if (auto* primary = dynamic_cast<KivpSessionPrimaryChannel*>(primaryChannel)) {
        primary->setupBandwidthManagement(sendPerConnection, receivePerConnection, send, receive);
    }
    if (secondaryChannelCluster != nullptr) {
        secondaryChannelCluster->updateBandwidthManagement(sendPerConnection, receivePerConnection);
    }
}

void KivpSessionHandler::queryTransportEndPointDescription(std::string& first, std::string& second,
                                                           std::string& third) const {
    if (primaryChannel != nullptr) {
        primaryChannel->queryTransportEndPointDescription(first, second, third);
    }
}

const std::string& KivpSessionHandler::getUsername() const { return _checkProps()->getUsername(); }

const std::string& KivpSessionHandler::getWorkingDirectory() const { return _checkProps()->getWorkingDirectory(); }

std::string& KivpSessionHandler::queryLoginUsernameDescription(std::string& text) const {
    return _checkProps()->queryLoginUsernameDescription(text, false);
}

}  // namespace _kiv::proto
