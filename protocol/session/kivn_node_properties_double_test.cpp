// Test-only double of the node properties the session reads, until the node layer lands: plain
// stores and reads over the fields the node headers declare.

#include <stdexcept>

#include "foundation/rt/exceptions.h"
#include "node/kivn_initiator_properties.h"
#include "node/kivn_responder_properties.h"

namespace _kiv::node {

KivnDocumentRootProperty::KivnDocumentRootProperty() = default;
KivnDocumentRootProperty::KivnDocumentRootProperty(const std::string& name, bool reject, const std::string& path,
                                                   int pathResolve, bool homeIsolation)
    : name_(name), reject_(reject), path_(path), pathResolve_(pathResolve), homeIsolation_(homeIsolation) {}
KivnDocumentRootProperty::KivnDocumentRootProperty(const KivnDocumentRootProperty&) = default;
KivnDocumentRootProperty& KivnDocumentRootProperty::operator=(const KivnDocumentRootProperty&) = default;
KivnDocumentRootProperty::~KivnDocumentRootProperty() = default;
void KivnDocumentRootProperty::exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}
void KivnDocumentRootProperty::importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}
KivnDocumentRootProperty* KivnDocumentRootProperty::createClone() const { return new KivnDocumentRootProperty(*this); }
void KivnDocumentRootProperty::setAccessPermission(bool read, bool write, bool overwrite, bool deletion) {
    read_ = read;
    write_ = write;
    overwrite_ = overwrite;
    delete_ = deletion;
}
std::string KivnDocumentRootProperty::getName() const { return name_; }
bool KivnDocumentRootProperty::getReject() const { return reject_; }
std::string KivnDocumentRootProperty::getPath() const { return path_; }
int KivnDocumentRootProperty::getPathResolve() const { return pathResolve_; }
bool KivnDocumentRootProperty::getHomeIsolation() const { return homeIsolation_; }
bool KivnDocumentRootProperty::getAccessRead() const { return read_; }
bool KivnDocumentRootProperty::getAccessWrite() const { return write_; }
bool KivnDocumentRootProperty::getAccessOverwrite() const { return overwrite_; }
bool KivnDocumentRootProperty::getAccessDelete() const { return delete_; }

KivnProperties::KivnProperties() = default;
KivnProperties::KivnProperties(const KivnProperties& other) : KivInterProcessSharedData() { *this = other; }
KivnProperties& KivnProperties::operator=(const KivnProperties& other) {
    if (this != &other) {
        transportTimeout_ = other.transportTimeout_;
        documentRoots_.clear();
        for (const auto& root : other.documentRoots_) {
            documentRoots_.emplace_back(root->createClone());
        }
        qwtpTargetThroughput_ = other.qwtpTargetThroughput_;
        tcpCongControl_ = other.tcpCongControl_;
        tcpSocketSendBuffer_ = other.tcpSocketSendBuffer_;
    }
    return *this;
}
KivnProperties::~KivnProperties() = default;
void KivnProperties::exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}
void KivnProperties::importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}
KivnProperties* KivnProperties::createClone() const { return new KivnProperties(*this); }
uint32_t KivnProperties::getTransportTimeout() const { return transportTimeout_; }
void KivnProperties::setTransportTimeout(uint32_t seconds) { transportTimeout_ = seconds; }
void KivnProperties::addDocumentRootProperty(const std::string& name, bool reject, const std::string& path,
                                             int pathResolve, bool homeIsolation, bool read, bool write,
                                             bool overwrite, bool deletion) {
    auto root = std::make_unique<KivnDocumentRootProperty>(name, reject, path, pathResolve, homeIsolation);
    root->setAccessPermission(read, write, overwrite, deletion);
    documentRoots_.push_back(std::move(root));
}
size_t KivnProperties::getNumberOfDocumentRootProperties() const { return documentRoots_.size(); }
const KivnDocumentRootProperty& KivnProperties::getDocumentRootProperty(size_t index) const {
    return *documentRoots_.at(index);
}
void KivnProperties::setQwtpTargetThroughput(int64_t throughput) { qwtpTargetThroughput_ = throughput; }
int64_t KivnProperties::getQwtpTargetThroughput() const { return qwtpTargetThroughput_; }
void KivnProperties::setTcpCongControl(const std::string& name) { tcpCongControl_ = name; }
const std::string& KivnProperties::getTcpCongControl() const { return tcpCongControl_; }
void KivnProperties::setTcpSocketSendBuffer(uint64_t bytes) { tcpSocketSendBuffer_ = bytes; }
uint64_t KivnProperties::getTcpSocketSendBuffer() const { return tcpSocketSendBuffer_; }

const char* const KivnInitiatorProperties::TRANSPORT_SOCK_ = "sock";
const char* const KivnInitiatorProperties::TRANSPORT_QWTP_ = "qwtp";
const char* const KivnInitiatorProperties::TRANSPORT_WS_ = "ws";
KivnInitiatorProperties::KivnInitiatorProperties() = default;
KivnInitiatorProperties::KivnInitiatorProperties(const KivnInitiatorProperties&) = default;
KivnInitiatorProperties& KivnInitiatorProperties::operator=(const KivnInitiatorProperties&) = default;
KivnInitiatorProperties::~KivnInitiatorProperties() = default;
KivnInitiatorProperties* KivnInitiatorProperties::createClone() const { return new KivnInitiatorProperties(*this); }

#define KIVN_DOUBLE_ACCESSORS(T, field, getter, setter)           \
    T KivnInitiatorProperties::getter() const { return field; } \
    void KivnInitiatorProperties::setter(T value) { field = value; }
KIVN_DOUBLE_ACCESSORS(uint16_t, port_, getPort, setPort)
KIVN_DOUBLE_ACCESSORS(uint16_t, qwtpPort_, getQwtpPort, setQwtpPort)
KIVN_DOUBLE_ACCESSORS(int64_t, qwtpSendingBufferSize_, getQwtpSendingBufferSize, setQwtpSendingBufferSize)
KIVN_DOUBLE_ACCESSORS(int64_t, qwtpReceivingBufferSize_, getQwtpReceivingBufferSize, setQwtpReceivingBufferSize)
KIVN_DOUBLE_ACCESSORS(int32_t, qwtpMss_, getQwtpMss, setQwtpMss)
KIVN_DOUBLE_ACCESSORS(uint64_t, qwtpExtensionBufferSize_, getQwtpExtensionBufferSize, setQwtpExtensionBufferSize)
KIVN_DOUBLE_ACCESSORS(bool, qwtpPaceControl_, isQwtpPaceControl, setQwtpPaceControl)
KIVN_DOUBLE_ACCESSORS(bool, webSocketNoSecure_, isWebSocketNoSecure, setWebSocketNoSecure)
KIVN_DOUBLE_ACCESSORS(bool, webSocketSecureIgnoreCertCNInvalid_, isWebSocketSecureIgnoreCertCNInvalid,
                      setWebSocketSecureIgnoreCertCNInvalid)
KIVN_DOUBLE_ACCESSORS(bool, webSocketSecureIgnoreCertDateAndTimeInvalid_,
                      isWebSocketSecureIgnoreCertDateAndTimeInvalid, setWebSocketSecureIgnoreCertDateAndTimeInvalid)
KIVN_DOUBLE_ACCESSORS(bool, webSocketSecureIgnoreUnknownCA_, isWebSocketSecureIgnoreUnknownCA,
                      setWebSocketSecureIgnoreUnknownCA)
KIVN_DOUBLE_ACCESSORS(bool, webSocketSecureIgnoreRevocation_, isWebSocketSecureIgnoreRevocation,
                      setWebSocketSecureIgnoreRevocation)
KIVN_DOUBLE_ACCESSORS(bool, webSocketProxyDirect_, getWebSocketProxyDirect, setWebSocketProxyDirect)
KIVN_DOUBLE_ACCESSORS(bool, outOfOrderHeaderMessaging_, isOutOfOrderHeaderMessaging, setOutOfOrderHeaderMessaging)
KIVN_DOUBLE_ACCESSORS(bool, waitForSecondaryChannelsStarted_, isWaitForSecondaryChannelsStarted,
                      setWaitForSecondaryChannelsStarted)
KIVN_DOUBLE_ACCESSORS(uint32_t, secondaryChannelConcurrentStartInterval_, getSecondaryChannelConcurrentStartInterval,
                      setSecondaryChannelConcurrentStartInterval)
KIVN_DOUBLE_ACCESSORS(int32_t, multipleConnectionDegreeMaximum_, getMultipleConnectionDegreeMaximum,
                      setMultipleConnectionDegreeMaximum)
#undef KIVN_DOUBLE_ACCESSORS

#define KIVN_DOUBLE_TEXT(field, getter, setter)                                    \
    const std::string& KivnInitiatorProperties::getter() const { return field; } \
    void KivnInitiatorProperties::setter(const std::string& value) { field = value; }
KIVN_DOUBLE_TEXT(qwtpCongControl_, getQwtpCongControl, setQwtpCongControl)
KIVN_DOUBLE_TEXT(webSocketSecureOptions_, getWebSocketSecureOptions, setWebSocketSecureOptions)
KIVN_DOUBLE_TEXT(webSocketCipherSuites_, getWebSocketCipherSuites, setWebSocketCipherSuites)
KIVN_DOUBLE_TEXT(webSocketCipherList_, getWebSocketCipherList, setWebSocketCipherList)
KIVN_DOUBLE_TEXT(webSocketCAFilePath_, getWebSocketCAFilePath, setWebSocketCAFilePath)
KIVN_DOUBLE_TEXT(webSocketProxy_, getWebSocketProxy, setWebSocketProxy)
KIVN_DOUBLE_TEXT(webSocketProxyBypassList_, getWebSocketProxyBypassList, setWebSocketProxyBypassList)
#undef KIVN_DOUBLE_TEXT

KivnResponderProperties::KivnResponderProperties() = default;
KivnResponderProperties::KivnResponderProperties(const KivnResponderProperties&) = default;
KivnResponderProperties& KivnResponderProperties::operator=(const KivnResponderProperties&) = default;
KivnResponderProperties::~KivnResponderProperties() = default;
void KivnResponderProperties::exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}
void KivnResponderProperties::importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}
KivnResponderProperties* KivnResponderProperties::createClone() const { return new KivnResponderProperties(*this); }
uint32_t KivnResponderProperties::getIdleTimeout() const { return idleTimeout_; }
void KivnResponderProperties::setIdleTimeout(uint32_t seconds) { idleTimeout_ = seconds; }
int32_t KivnResponderProperties::getMaximumAuthenticationTries() const { return maximumAuthenticationTries_; }
void KivnResponderProperties::setMaximumAuthenticationTries(int32_t tries) { maximumAuthenticationTries_ = tries; }
bool KivnResponderProperties::isUserDirectoryFallbackAvailable() const { return userDirectoryFallbackAvailable_; }
void KivnResponderProperties::setUserDirectoryFallbackAvailable(bool on) { userDirectoryFallbackAvailable_ = on; }
bool KivnResponderProperties::isRejectOnUserHomeDirectoryNotFound() const {
    return rejectOnUserHomeDirectoryNotFound_;
}
void KivnResponderProperties::setRejectOnUserHomeDirectoryNotFound(bool on) { rejectOnUserHomeDirectoryNotFound_ = on; }

}  // namespace _kiv::node
