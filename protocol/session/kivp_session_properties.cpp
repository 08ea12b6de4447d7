#include "protocol/session/kivp_session_properties.h"

#include <arpa/inet.h>
#include <openssl/crypto.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/failure_detail.h"
#include "foundation/rt/reasons.h"
#include "foundation/util/interaction/interaction_exceptions.h"
#include "foundation/util/luzo_path_text.h"
#include "protocol/messages/kivp_protocol_version.h"
#include "protocol/session/records/kivn_initiator_properties.h"
#include "protocol/session/records/kivn_responder_properties.h"

namespace _kiv::proto {

namespace lr = ::luzo::_rt;
namespace hd = ::_kiv::proto::interaction::handler;
using ::_kiv::proto::interaction::KivpPassphraseInputEvent;
using ::_kiv::proto::interaction::KivpUsernameInputEvent;

hd::KivpUsernameInputEventDefaultHandler KivpSessionProperties::USERNAME_INPUT_DEFAULT_HANDLER_;
hd::KivpPassphraseInputEventDefaultHandler KivpSessionProperties::PASSPHRASE_INPUT_DEFAULT_HANDLER_;

namespace {

void wipe(std::string& secret) noexcept {
    if (!secret.empty()) {
        OPENSSL_cleanse(secret.data(), secret.size());
    }
    secret.clear();
}

// Copies a secret without leaving an unwiped copy behind when the copy fails half way.
void replaceSecret(std::string& secret, const std::string& value) {
    wipe(secret);
    secret = value;
}

}  // namespace

KivpSessionProperties::KivpSessionProperties()
    : multipleConnectionDegreeMaximum_(-1),
      usernameHandler_(&USERNAME_INPUT_DEFAULT_HANDLER_),
      passphraseHandler_(&PASSPHRASE_INPUT_DEFAULT_HANDLER_),
      applicationAttributes_(std::make_unique<KivpApplicationAttributes>()),
      counterApplicationAttributes_(std::make_unique<KivpApplicationAttributes>()),
      environmentVariableModifierSet_(std::make_unique<KivpEnvironmentVariableModifierSet>()),
      environmentVariableModifierSetAsResponse_(std::make_unique<KivpEnvironmentVariableModifierSet>()),
      uncAuthenticationRequests_(std::make_unique<::_kiv::proto::security::KivpUNCAuthenticationRequests>()) {}

KivpSessionProperties::~KivpSessionProperties() { _destruct(); }

KivpSessionProperties* KivpSessionProperties::createInstance(uint8_t applicationType,
                                                             hd::KivpUsernameInputEventHandler* usernameHandler,
                                                             hd::KivpPassphraseInputEventHandler* passphraseHandler,
                                                             const ::_kiv::node::KivnInitiatorProperties& node) {
    std::unique_ptr<KivpSessionProperties> created;
    try {
        created.reset(new KivpSessionProperties());
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
    KivpSessionProperties& p = *created;
    p.applicationType_ = applicationType;
    if (usernameHandler != nullptr) {
        p.usernameHandler_ = usernameHandler;
    }
    if (passphraseHandler != nullptr) {
        p.passphraseHandler_ = passphraseHandler;
    }
    p.connectionPort_ = node.getPort();
    p.connectionTimeout_ = node.getTransportTimeout();
    p.connectionQwtpPort_ = node.getQwtpPort();
    p.connectionQwtpCongControl_ = node.getQwtpCongControl();
    p.connectionQwtpSendingBufferSize_ = static_cast<uint64_t>(node.getQwtpSendingBufferSize());
    p.connectionQwtpReceivingBufferSize_ = static_cast<uint64_t>(node.getQwtpReceivingBufferSize());
    p.connectionQwtpMss_ = static_cast<uint32_t>(node.getQwtpMss());
    p.connectionQwtpExtensionBufferSize_ = node.getQwtpExtensionBufferSize();
    p.connectionQwtpTargetThroughput_ = node.getQwtpTargetThroughput();
    p.connectionQwtpPaceControl_ = node.isQwtpPaceControl();
    p.tcpCongestionControl_ = node.getTcpCongControl();
    p.tcpSocketSendBuffer_ = node.getTcpSocketSendBuffer();
    p.outOfOrderHeaderMessaging_ = node.isOutOfOrderHeaderMessaging();
    p.waitForSecondaryChannelsStarted_ = node.isWaitForSecondaryChannelsStarted();
    p.secondaryChannelConcurrentStartInterval_ = node.getSecondaryChannelConcurrentStartInterval();
    p.webSocketNoSecure_ = node.isWebSocketNoSecure();
    p.webSocketSecureIgnoreCertCNInvalid_ = node.isWebSocketSecureIgnoreCertCNInvalid();
    p.webSocketSecureIgnoreCertDateAndTimeInvalid_ = node.isWebSocketSecureIgnoreCertDateAndTimeInvalid();
    p.webSocketSecureIgnoreUnknownCA_ = node.isWebSocketSecureIgnoreUnknownCA();
    p.webSocketSecureIgnoreRevocation_ = node.isWebSocketSecureIgnoreRevocation();
    p.webSocketSecureOptions_ = node.getWebSocketSecureOptions();
    p.webSocketCipherSuites_ = node.getWebSocketCipherSuites();
    p.webSocketCipherList_ = node.getWebSocketCipherList();
    p.webSocketCAFilePath_ = node.getWebSocketCAFilePath();
    p.webSocketProxyDirect_ = node.getWebSocketProxyDirect();
    p.webSocketProxy_ = node.getWebSocketProxy();
    p.webSocketProxyBypassList_ = node.getWebSocketProxyBypassList();
    p.multipleConnectionDegreeMaximum_ = node.getMultipleConnectionDegreeMaximum();
    return created.release();
}

void KivpSessionProperties::exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

void KivpSessionProperties::importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

void KivpSessionProperties::setNoApplicationIO(uint32_t numberOfFiles, uint64_t fileSize, bool usingSpecialDevices,
                                               bool readingDevZero, bool readingDevZeroViaMmap,
                                               uint32_t timeToMeasureInSec) noexcept {
    noAppIONumberOfFiles_ = numberOfFiles;
    noAppIOFileSize_ = fileSize;
    noAppIOUsingSpecialDevices_ = usingSpecialDevices;
    noAppIOReadingDevZero_ = readingDevZero;
    noAppIOReadingDevZeroViaMmap_ = readingDevZeroViaMmap;
    noAppIOTimeToMeasureInSec_ = timeToMeasureInSec;
}

void KivpSessionProperties::setPeerProtocolVersion(uint8_t version) {
    if (peerProtocolVersion_ != 0 && peerProtocolVersion_ >= version) {
        return;
    }
    peerProtocolVersion_ = version;
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "set_peer_proto_ver ver=%u.%u",
                  unsigned {version::KivpProtocolVersion::getVersionNumber(version)},
                  unsigned {version::KivpProtocolVersion::getVersionRevised(version)});
}

void KivpSessionProperties::addCharacterTransferEncoding(uint16_t codePage) { encodings_.push_back(codePage); }

uint16_t KivpSessionProperties::getCharacterTransferEncoding(size_t index) const {
    if (index >= encodings_.size()) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__,
                                               "The given index of an encoding is over the number of them saved.");
    }
    return encodings_[index];
}

void KivpSessionProperties::addMessageDigestAlgorithm(uint8_t algorithm) { digests_.push_back(algorithm); }

uint8_t KivpSessionProperties::getMessageDigestAlgorithm(size_t index) const {
    if (index >= digests_.size()) {
        throw lr::LuzoIllegalArgumentException(
            CLAZZ, __LINE__, "The given index of an algorithm of digest is over the number of them saved.");
    }
    return digests_[index];
}

void KivpSessionProperties::addBlockCipherTransformation(uint8_t transformation) {
    ciphers_.push_back(transformation);
}

uint8_t KivpSessionProperties::getBlockCipherTransformation(size_t index) const {
    if (index >= ciphers_.size()) {
        throw lr::LuzoIllegalArgumentException(
            CLAZZ, __LINE__, "The given index of a transformation for cipher is over the number of them saved.");
    }
    return ciphers_[index];
}

void KivpSessionProperties::setMessageDigset(uint8_t algorithm, uint16_t lengthInBits) noexcept {
    messageDigestAlgorithm_ = algorithm;
    messageDigestLengthInBits_ = lengthInBits;
}

void KivpSessionProperties::setCompressor(uint8_t algorithm, uint16_t level, bool headerMessages,
                                          bool contentMessages, bool content) noexcept {
    compressorAlgorithm_ = algorithm;
    compressorLevel_ = level;
    headerMessageCompression_ = headerMessages;
    contentMessageCompression_ = contentMessages;
    contentCompression_ = content;
}

void KivpSessionProperties::setBlockCipherTransformation(uint8_t transformation, bool headerMessages,
                                                         bool contentMessages, bool content) noexcept {
    blockCipherTransformation_ = transformation;
    headerMessageSecurity_ = headerMessages;
    contentMessageSecurity_ = contentMessages;
    contentSecurity_ = content;
}

void KivpSessionProperties::setSharedKey(const void* bytes, uint16_t length) { _load_shared_key(bytes, length); }

void KivpSessionProperties::_load_shared_key(const void* bytes, uint16_t length) {
    if (bytes == nullptr && length != 0) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    std::unique_ptr<uint8_t[]> block;
    try {
        block.reset(new uint8_t[length == 0 ? 1 : length]);
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
    if (length != 0) {
        std::memcpy(block.get(), bytes, length);
    }
    if (sharedKey_) {
        OPENSSL_cleanse(sharedKey_.get(), sharedKeyLength_);
    }
    sharedKey_ = std::move(block);
    sharedKeyLength_ = length;
}

uint8_t* KivpSessionProperties::takeSharedKeyPtr() noexcept {
    sharedKeyLength_ = 0;
    return sharedKey_.release();
}

void KivpSessionProperties::setPassphrase(const std::string& passphrase) { replaceSecret(passphrase_, passphrase); }

void KivpSessionProperties::erasePassphrase() noexcept { wipe(passphrase_); }

void KivpSessionProperties::setHashphrase(const std::string& hashphrase) { replaceSecret(hashphrase_, hashphrase); }

void KivpSessionProperties::addSecondaryChannelServiceProperties(
    const KivpSessionSecondaryChannelServiceProperties& properties) {
    std::unique_ptr<KivpSessionSecondaryChannelServiceProperties> clone(properties.createClone());
    try {
        secondaryChannelServices_.push_back(std::move(clone));
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

void KivpSessionProperties::querySecondaryChannelServiceProperties(
    size_t index, KivpSessionSecondaryChannelServiceProperties& destination) const {
    if (index >= secondaryChannelServices_.size()) {
        throw lr::LuzoIllegalArgumentException(
            CLAZZ, __LINE__, "The given index of secondary channel service properties is over the number of them saved.");
    }
    secondaryChannelServices_[index]->query(destination);
}

void KivpSessionProperties::setPeerInetAddress(const void* bytes, size_t length) {
    if (bytes == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    if (length == 0) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    std::unique_ptr<uint8_t[]> block;
    try {
        block.reset(new uint8_t[length]);
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
    std::memcpy(block.get(), bytes, length);
    peerInetAddress_ = std::move(block);
    peerInetAddressLength_ = length;

    char text[INET6_ADDRSTRLEN] = {0};
    const char* formatted = nullptr;
    errno = 0;
    if (length == 16) {
        formatted = ::inet_ntop(AF_INET6, peerInetAddress_.get(), text, sizeof(text));
    } else if (length == 4) {
        formatted = ::inet_ntop(AF_INET, peerInetAddress_.get(), text, sizeof(text));
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "set_peer_inet_address done %zu, %p, %d, %s", length,
                  static_cast<const void*>(formatted), errno, text);
}

void KivpSessionProperties::requestUsername() {
    KivpUsernameInputEvent event;
    event.setHostname(remoteHostname_);
    std::unique_ptr<::luzo::util::interaction::LuzoInteractiveEventResponse> response;
    try {
        response.reset(usernameHandler_->createPerform(event));
    } catch (const ::luzo::util::interaction::LuzoInteractionException& e) {
        // Nobody to ask: the name stays empty and the run's failure line says why.
        ::_kiv::reason::noteFailureDetail({::_kiv::reason::AUTH_REQUIRED, "", "", e.getMessage()});
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "%s", e.getMessage().c_str());
        return;
    }
    auto* answer = dynamic_cast<::luzo::util::interaction::LuzoInputEventResponse*>(response.get());
    if (answer == nullptr) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "The response of entering user name was not found.");
        return;
    }
    username_ = answer->getValue();
}

void KivpSessionProperties::requestPassphrase() { requestPassphrase(std::string(), std::string(), false); }

void KivpSessionProperties::requestPassphrase(const std::string& prompt, const std::string& prePrompt,
                                              bool leaveOutIdentity) {
    KivpPassphraseInputEvent event;
    if (!leaveOutIdentity) {
        event.setHostname(remoteHostname_);
        event.setUsername(username_);
    }
    event.setPromptMessage(prompt);
    event.setPrePromptMessage(prePrompt);
    std::unique_ptr<::luzo::util::interaction::LuzoInteractiveEventResponse> response(
        passphraseHandler_->createPerform(event));
    auto* answer = dynamic_cast<::luzo::util::interaction::LuzoInputEventResponse*>(response.get());
    if (answer == nullptr) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "The response of entering pass phrase was not found.");
        return;
    }
    std::string value = answer->getValue();
    replaceSecret(passphrase_, value);
    wipe(value);
}

std::string& KivpSessionProperties::queryLoginUsernameDescription(std::string& out, bool space) const {
    out = username_.empty() ? std::string("anonymous") : username_;
    if (!authModuleName_.empty()) {
        if (space) {
            out += " ";
        }
        out += "[" + authModuleName_ + "]";
    }
    return out;
}

void KivpSessionProperties::_destructSecondaryChannelServiceProps() noexcept { secondaryChannelServices_.clear(); }

void KivpSessionProperties::_destruct() noexcept {
    usernameBytes_.reset();
    userSecurityContext_.reset();
    defaultDocumentRoot_.reset();
    peerInetAddress_.reset();
    peerInetAddressLength_ = 0;
    if (sharedKey_) {
        OPENSSL_cleanse(sharedKey_.get(), sharedKeyLength_);
        sharedKey_.reset();
    }
    sharedKeyLength_ = 0;
    _destructSecondaryChannelServiceProps();
    wipe(passphrase_);
    wipe(hashphrase_);
}

void KivpSessionProperties::loadResponderNodeProperties(const ::_kiv::node::KivnResponderProperties& node) {
    idleTimeout_ = node.getIdleTimeout();
    userDirectoryFallbackAvailable_ = node.isUserDirectoryFallbackAvailable();
    rejectOnUserHomeDirectoryNotFound_ = node.isRejectOnUserHomeDirectoryNotFound();
    maximumAuthenticationTries_ = node.getMaximumAuthenticationTries();
    const size_t count = node.getNumberOfDocumentRootProperties();
    for (size_t i = 0; i < count; ++i) {
        const ::_kiv::node::KivnDocumentRootProperty& root = node.getDocumentRootProperty(i);
        _addDocumentRoot(root.getName(), root.getReject(), root.getPath(), root.getPathResolve(),
                         root.getHomeIsolation(), root.getAccessRead(), root.getAccessWrite(),
                         root.getAccessOverwrite(), root.getAccessDelete(), nullptr);
    }
}

void KivpSessionProperties::_addDocumentRoot(
    const std::string& name, bool reject, const std::string& path, int32_t pathResolve, bool homeIsolation,
    bool read, bool write, bool overwrite, bool deletion,
    const ::_kiv::proto::security::KivpPrivilegeSeparationLocalHashedAccessAuthz* authz) {
    std::unique_ptr<::_kiv::driver::KivdDocumentRoot> root(
        ::_kiv::driver::KivdDocumentRoot::createInstance(name, reject, path, pathResolve, homeIsolation));
    root->setAccesses(read, write, overwrite, deletion);
    if (authz != nullptr && authz->isDefined()) {
        root->setNoChildDirectory(authz->getNoChildDirectory());
        for (size_t i = 0; i < authz->getNumberOfSpecificFiles(); ++i) {
            root->addSpecificFile(authz->getSpecificFile(i));
        }
    }
    documentRoots_.addDocumentRoot(*root);
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "add_docroot [%s]", root->toString().c_str());
    if (!defaultDocumentRoot_ && !reject) {
        defaultDocumentRoot_ = std::move(root);
    }
}

void KivpSessionProperties::setUnixUserPermission(uint32_t uid, uint32_t gid, uint16_t numberOfGroups,
                                                  const uint32_t* groups, bool lookupGroups,
                                                  const std::string& username) {
    unixUsername_ = username;
    unixUid_ = uid;
    unixGid_ = gid;
    unixNumberOfGroups_ = numberOfGroups;
    unixGroups_.fill(0);
    if (groups != nullptr) {
        std::memcpy(unixGroups_.data(), groups, sizeof(uint32_t) * MAX_GROUPS_);
    }
    unixLookupGroups_ = lookupGroups;
    hasUnixUserPermission_ = true;
}

uint32_t KivpSessionProperties::getUnixUserPermissioinGroup(size_t index) const {
    if (index >= MAX_GROUPS_) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    return unixGroups_[index];
}

void KivpSessionProperties::setUserSecurityContext(const ::luzo::_rt::LuzoUserSecurityContext& context) {
    userSecurityContext_.reset(context.createClone());
}

::luzo::_rt::LuzoUserSecurityContext* KivpSessionProperties::getUserSecurityContext() const {
    if (!userSecurityContext_) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return userSecurityContext_.get();
}

void KivpSessionProperties::setUserHomeDirectory(const std::string& path) {
    userHomeDirectory_ = path;
    if (usingCallbackScript_) {
        callbackScriptPath_ = ::luzo::util::LuzoPathText::replaceTildeAsHomeDirectory(callbackScriptPath_, path);
        callbackScriptDataStorePath_ =
            ::luzo::util::LuzoPathText::replaceTildeAsHomeDirectory(callbackScriptDataStorePath_, path);
    }
}

void KivpSessionProperties::setUmasks(const ::_kiv::proto::security::KivpPrivilegeSeparationUmask& user,
                                      const ::_kiv::proto::security::KivpPrivilegeSeparationUmask& anonymous) {
    umask_ = user;
    umaskAnonymous_ = anonymous;
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "set_umasks done (user=%s, anonymous=%s).", umask_.toString().c_str(),
                  umaskAnonymous_.toString().c_str());
}

void KivpSessionProperties::setUmask(const ::_kiv::proto::security::KivpPrivilegeSeparationUmask& user) {
    umask_ = user;
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "set_umask done (%s).", umask_.toString().c_str());
}

void KivpSessionProperties::setUmaskApplied(const ::_kiv::proto::security::KivpPrivilegeSeparationUmask& applied) {
    umaskApplied_ = applied;
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "set_umask_applied done (%s).", umaskApplied_.toString().c_str());
}

void KivpSessionProperties::setLocalHashedAccessAuthorizations(
    const std::string& hash,
    const std::list<::_kiv::proto::security::KivpPrivilegeSeparationLocalHashedAccessAuthz>& authorizations) {
    if (hash.empty() || authorizations.empty()) {
        return;
    }
    documentRoots_.clear();
    localHashedAccessHash_ = hash;
    for (const auto& authz : authorizations) {
        _addDocumentRoot("hashed_access_control", false, authz.getPath(),
                         ::_kiv::driver::KivdDocumentRoot::DOC_PRSLV_NORMALIZED, false, authz.getReadable(),
                         authz.getWritable(), false, false, &authz);
    }
}

void KivpSessionProperties::_setupHomeIsolation() {
    if (!userHomeDirectory_.empty()) {
        documentRoots_.setupHomeIsolation(userHomeDirectory_);
    }
}

void KivpSessionProperties::setCallbackScript(bool inUse, const std::string& path, const std::string& dataStorePath,
                                              bool homeIsolation, bool homeIsolationLogical, bool noSymbolicLink) {
    callbackScriptPath_ = path;
    callbackScriptDataStorePath_ = dataStorePath;
    usingCallbackScript_ = inUse;
    callbackScriptHomeIsolation_ = homeIsolation;
    callbackScriptHomeIsolationLogical_ = homeIsolationLogical;
    callbackScriptNoSymbolicLink_ = noSymbolicLink;
}

bool KivpSessionProperties::acquire(const ::_kiv::_rt::KivFile& file, int32_t access, int32_t& reason) {
    return documentRoots_.acquire(file, access, false, reason);
}

bool KivpSessionProperties::_acquire(const ::_kiv::_rt::KivFile& file, int32_t access, bool referent,
                                     int32_t& reason) {
    return documentRoots_.acquire(file, access, referent, reason);
}

bool KivpSessionProperties::acquire(const ::_kiv::_rt::KivFile& file, const ::_kiv::_rt::KivFile& other,
                                    int32_t& reason) {
    return documentRoots_.acquire(file, false, other, false, reason);
}

bool KivpSessionProperties::_acquire(const ::_kiv::_rt::KivFile& file, bool referent,
                                     const ::_kiv::_rt::KivFile& other, bool otherReferent, int32_t& reason) {
    return documentRoots_.acquire(file, referent, other, otherReferent, reason);
}

bool KivpSessionProperties::acquireAsSpecificFiles(const ::_kiv::_rt::KivFile& file, int32_t access,
                                                   int32_t& reason) {
    return documentRoots_.acquireAsSpecificFiles(file, access, false, reason);
}

bool KivpSessionProperties::_acquireAsSpecificFiles(const ::_kiv::_rt::KivFile& file, int32_t access,
                                                    bool referent, int32_t& reason) {
    return documentRoots_.acquireAsSpecificFiles(file, access, referent, reason);
}

bool KivpSessionProperties::acquireAsSpecificFiles(const ::_kiv::_rt::KivFile& file,
                                                   const ::_kiv::_rt::KivFile& other, int32_t& reason) {
    return documentRoots_.acquireAsSpecificFiles(file, false, other, false, reason);
}

bool KivpSessionProperties::_acquireAsSpecificFiles(const ::_kiv::_rt::KivFile& file, bool referent,
                                                    const ::_kiv::_rt::KivFile& other, bool otherReferent,
                                                    int32_t& reason) {
    return documentRoots_.acquireAsSpecificFiles(file, referent, other, otherReferent, reason);
}

}  // namespace _kiv::proto
