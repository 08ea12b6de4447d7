/*
 * Keeps the state of one side of a session, client or serving, from construction to teardown. The
 * constructor takes over the properties and handlers it is given and builds the key, certificate
 * and authentication helpers unless the session is a local loopback. Negotiation ends in
 * _finishNegotiation(), where a check of cipher, digest and key, evaluated once and then
 * remembered, decides whether the session is established. A client settles its working directory
 * when it is created, the serving side when its directories are determined for an operation.
 * Access rights and process separation are passed on to a manager of their own, and _destruct()
 * undoes everything in dependency order.
 */
#include "protocol/session/kivp_session_handler.h"

#include <openssl/crypto.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <exception>
#include <new>

#include "crypto/security/security_exceptions.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/reasons.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/kivp_exception.h"
#include "protocol/messages/kivp_hello_message.h"
#include "protocol/messages/kivp_nop_message.h"
#include "protocol/messages/kivp_request_message.h"
#include "protocol/messages/kivp_response_message.h"
#include "protocol/messages/kivp_welcome_message.h"
#include "protocol/messages/struct/body/kivp_struct_block_cipher_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_message_digest_extension_body.h"
#include "protocol/session/filter/kivp_session_channel_bonding_filter.h"
#include "protocol/session/kivp_session_channel.h"
#include "protocol/session/kivp_session_channel_handler.h"
#include "protocol/session/kivp_session_identifier.h"
#include "protocol/session/kivp_session_operation_manager.h"
#include "protocol/session/kivp_session_pause_handler.h"
#include "protocol/session/kivp_session_privilege_separation_manager.h"
#include "protocol/session/kivp_session_properties.h"
#include "protocol/session/kivp_session_secondary_channel_cluster.h"
#include "protocol/session/version/kivp_protocol_version_utility.h"
#include "runtime/kiv_file.h"
#include "runtime/kiv_system.h"
#include "runtime/util/kivu_thread_manager.h"
#include "security/interaction/handler/kivp_event_default_handlers.h"
#include "security/kivp_key_exchange.h"
#include "security/kivp_server_cert_handler.h"
#include "security/kivp_server_session_client_auth_handler.h"
#include "security/kivp_server_session_server_cert_handler.h"
#include "security/kivp_session_client_auth_handler.h"

namespace _kiv::proto {

namespace lr = ::luzo::_rt;
using Cipher = msg::_struct::body::KivpStructBlockCipherExtensionBody;
using Digest = msg::_struct::body::KivpStructMessageDigestExtensionBody;
using Version = version::KivpProtocolVersionUtility;

KivpSessionHandler* KivpSessionHandler::createInstanceAsClient(
    KivpSessionProperties* properties, KivpSessionChannelHandler* channelHandler, KnownHostsHandler* knownHosts,
    interaction::listener::KivpAuthenticationEventListener* authenticationListener,
    interaction::listener::KivpMessageEventListener* messageListener,
    interaction::listener::KivpOperationEventListener* operationListener,
    interaction::listener::KivpConnectionEventListener* connectionListener,
    interaction::listener::KivpHostnameResolutionEventListener* resolutionListener, ProxyHandler* proxyHandler,
    ProxyDefaultHandler* proxyDefaultHandler) {
    // Refused before the handler exists, so the caller still owns everything it passed in.
    if (properties == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    std::unique_ptr<KivpSessionHandler> handler;
    try {
        // Held in a unique_ptr because the directory step below can throw. From then on a failure
        // frees the handler together with the properties and channel handler it has taken over.
        handler = std::make_unique<KivpSessionHandler>(false, properties, channelHandler, nullptr, false, knownHosts,
                                                       authenticationListener, messageListener, operationListener,
                                                       connectionListener, resolutionListener, proxyHandler,
                                                       proxyDefaultHandler);
    } catch (const std::bad_alloc& e) {
        // Turned into the runtime's own exception type, so callers need to handle only that
        // family.
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
    handler->_determineDirectoriesAsClient();
    // Ownership passes to the caller, who deletes the handler.
    return handler.release();
}

// Needs an authentication handler as well as properties. Directories are not settled here: that
// step needs an operation to be present and throws without one.
KivpSessionHandler* KivpSessionHandler::createInstanceAsServer(KivpSessionProperties* properties,
                                                               KivpSessionChannelHandler* channelHandler,
                                                               security::KivpServerAuthHandler* authHandler) {
    if (properties == nullptr || authHandler == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    try {
        return new KivpSessionHandler(true, properties, channelHandler, authHandler, false, nullptr, nullptr, nullptr,
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

// With the loopback flag set the constructor builds no key, certificate or authentication helpers,
// and the establishment check accepts any defined cipher. There are no event listeners or proxy
// handlers either.
KivpSessionHandler* KivpSessionHandler::createInstanceAsLocalLoopbackClient(KivpSessionProperties* properties,
                                                                            KivpSessionChannelHandler* channelHandler,
                                                                            KnownHostsHandler* knownHosts) {
    if (properties == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    std::unique_ptr<KivpSessionHandler> handler;
    try {
        handler = std::make_unique<KivpSessionHandler>(false, properties, channelHandler, nullptr, true, knownHosts,
                                                       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
    handler->_determineDirectoriesAsClient();
    return handler.release();
}

// Takes no authentication handler, since the constructor does not build the helper that would use
// one on a loopback session.
KivpSessionHandler* KivpSessionHandler::createInstanceAsLocalLoopbackServer(KivpSessionProperties* properties,
                                                                            KivpSessionChannelHandler* channelHandler) {
    if (properties == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    try {
        return new KivpSessionHandler(true, properties, channelHandler, nullptr, true, nullptr, nullptr, nullptr,
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivpSessionHandler::KivpSessionHandler(
    bool servingSide, KivpSessionProperties* props, KivpSessionChannelHandler* channels,
    security::KivpServerAuthHandler* authHandler, bool localLoopback, KnownHostsHandler* knownHosts,
    interaction::listener::KivpAuthenticationEventListener* authenticationListener,
    interaction::listener::KivpMessageEventListener* messageListener,
    interaction::listener::KivpOperationEventListener* operationListener,
    interaction::listener::KivpConnectionEventListener* connectionListener,
    interaction::listener::KivpHostnameResolutionEventListener* resolutionListener, ProxyHandler* proxyHandler,
    ProxyDefaultHandler* proxyDefaultHandler)
    : isLocalLoopback(localLoopback),
      isServingSide(servingSide),
      operationManager(std::make_unique<KivpSessionOperationManager>()),
      privilegeSeparationManager(std::make_unique<KivpSessionPrivilegeSeparationManager>()),
      pauseHandler(std::make_unique<KivpSessionPauseHandler>()),
      threadManager(std::make_unique<util::KivuThreadManager>()) {
    // Still ahead of the takeover, so the caller keeps its arguments when this throws. The
    // managers created in the initializer list are unique_ptrs and clean up after themselves.
    if (props == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    // From here on the handler owns what it was given; a failure below frees it through _destruct.
    properties = props;
    channelHandler = channels;
    webSocketProxyAuthenticationDefaultHandler = proxyDefaultHandler;
    authenticationEventListener = authenticationListener;
    messageEventListener = messageListener;
    connectionEventListener = connectionListener;
    hostnameResolutionEventListener = resolutionListener;
    webSocketProxyAuthenticationHandler = proxyHandler;
    try {
        // The operation listener goes straight to the operation manager and, unlike the other
        // listeners, is not kept in a field here.
        operationManager->init(properties, this, pauseHandler.get(), operationListener, messageListener, false);
        privilegeSeparationManager->init(properties, this);
        if (!isLocalLoopback) {
            // Comes first because the client authentication and key exchange helpers below are
            // given this pointer.
            protectedKeyManager = security::KivpProtectedKeyManager::createInstance();
            if (isServingSide) {
                try {
                    serverSessionServerCertHandler = security::KivpServerSessionServerCertHandler::createInstance(
                        properties->isUseServerCertSecurity(), properties->isRequireServerCertSecurity(),
                        properties->isRejectFallbackServerCertSecurity());
                } catch (const ::luzo::security::LuzoGeneralSecurityException& e) {
                    // A failure in the certificate set-up leaves as a KivpException, so callers
                    // see the protocol's own type and not the crypto library's.
                    throw KivpException(CLAZZ, __LINE__, &e, 0);
                }
                serverSessionClientAuthHandler = security::KivpServerSessionClientAuthHandler::createInstance(authHandler);
            } else {
                sessionServerCertHandler = security::KivpSessionServerCertHandler::createInstance(
                    properties->isRequireServerCertSecurity(), properties->isRejectFallbackServerCertSecurity(),
                    properties->getRemoteHostname(), properties->isIgnoreCertCNInvalid(),
                    properties->isIgnoreCertDateAndTimeInvalid(), properties->isIgnoreUnknownCA(),
                    properties->isIgnoreRevocation(), properties->isOCSPRevocationEnabled(),
                    properties->getStrictHostKeyChecking(), knownHosts);
                sessionClientAuthHandler = security::KivpSessionClientAuthHandler::createInstance(protectedKeyManager, properties);
            }
            // Built last because it takes pointers to the others. One of the two handlers is null
            // depending on the side: a client has no serverSessionServerCertHandler, and a serving
            // session has no sessionClientAuthHandler.
            keyExchangeHandler = security::KivpKeyExchangeHandler::createInstance(
                properties, protectedKeyManager, serverSessionServerCertHandler, sessionClientAuthHandler);
        }
    } catch (...) {
        // When a constructor throws, the destructor does not run, so the raw pointers taken over
        // so far have to be freed by hand here.
        _destruct();
        throw;
    }
}

KivpSessionHandler::~KivpSessionHandler() { _destruct(); }

// Deleting null does nothing, and the pointer is cleared afterwards. _destruct() can therefore run
// over a partly built handler without freeing anything twice.
template <class T>
static void deleteAndClear(T*& pointer) {
    delete pointer;
    pointer = nullptr;
}

// Shared by the destructor and the constructor's failure path, so any pointer in here may still be
// null.
void KivpSessionHandler::_destruct() {
    // The handler's thread runs on this object and has to be gone before its members are freed.
    if (threadManager) {
        threadManager->teardown();
    }
    if (passphraseCache != nullptr) {
        // Wiped before it is released, with OPENSSL_cleanse because the compiler may drop a plain
        // memset on memory that is about to be freed. The length comes from strlen, so the text
        // must end in a zero byte.
        OPENSSL_cleanse(passphraseCache, std::strlen(passphraseCache));
        delete[] passphraseCache;
        passphraseCache = nullptr;
    }
    // Whatever may still call into the properties or the channel handler goes before them.
    deleteAndClear(secondaryChannelCluster);
    deleteAndClear(channelBondingFilter);
    deleteAndClear(primaryChannel);
    deleteAndClear(encryptionFilter);
    deleteAndClear(decryptionFilter);
    // Goes before the certificate handlers, the client authentication handler and the key manager,
    // because it was given pointers to them.
    deleteAndClear(keyExchangeHandler);
    deleteAndClear(sessionServerCertHandler);
    deleteAndClear(serverSessionServerCertHandler);
    deleteAndClear(sessionClientAuthHandler);
    deleteAndClear(serverSessionClientAuthHandler);
    deleteAndClear(protectedKeyManager);
    deleteAndClear(generalHandler);
    deleteAndClear(pendingNopMessage);
    deleteAndClear(channelHandler);
    deleteAndClear(properties);
    // The identifier is handed back through its registry instead of being deleted here.
    if (sessionIdentifier != nullptr) {
        KivpSessionIdentifier::unregisterUniqueIdentifier(sessionIdentifier);
        sessionIdentifier = nullptr;
    }
    deleteAndClear(webSocketProxyAuthenticationDefaultHandler);
    // From here on the plain fields return to the state of a session that has neither negotiated
    // nor authenticated.
    negotiated = keyExchangeConfigured = userNameProtection = authenticationRequired = onChallenge = false;
    keyExchangeResponsePending = authenticationFinished = authenticationSucceeded = applicationIsolation = false;
    failedAuthenticationTries = 0;
    negotiationFailureReason = 0;
    // Clearing establishmentChecked also drops the remembered result; no other place in this code
    // does that.
    establishmentChecked = establishmentResult = established = noFurtherOperations_ = aborted = false;
    abortReason = 0;
    negotiationMessageCount = 0;
    peerEncodings.clear();
    peerDigests.clear();
    peerCipherTransformations.clear();
    offeredCompressorAlgorithm = decidedCompressorAlgorithm = 0;
    offeredCompressorLevel = decidedCompressorLevel = 0;
    offeredCompressorFlags = decidedCompressorFlags = 0;
    peerCipherFlags = peerCipherFlagsExtension = 0;
    decidedDigest = 1;
    decidedDigestLengthInBits = 0;
    decidedCipher = decidedCipherFlags = decidedCipherFlagsExtension = 0;
    hasNegotiatingVersion = hasValidatedVersion = false;
    negotiatingVersion = validatedVersion = 0;
    // The listeners belong to whoever supplied them, so they are only forgotten. The same holds
    // for the proxy handler below, whereas the default proxy handler above is owned and deleted.
    authenticationEventListener = nullptr;
    messageEventListener = nullptr;
    connectionEventListener = nullptr;
    hostnameResolutionEventListener = nullptr;
    webSocketProxyAuthenticationHandler = nullptr;
    runFinished = false;
}

// A session handler cannot be passed between processes: export and import both log an error and
// throw without touching the filter.
void KivpSessionHandler::exportViaIPCIOFilter(ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ipc::KivInterProcessException(CLAZZ, __LINE__);
}

void KivpSessionHandler::importViaIPCIOFilter(ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ipc::KivInterProcessException(CLAZZ, __LINE__);
}

bool KivpSessionHandler::supportsAuthenticationRetry() const {
    return _checkProps()->getAuthenticationRetrySupport();
}

// False as long as there is no key manager, and the constructor creates none for a loopback
// session.
bool KivpSessionHandler::isProtectedKeyLoaded() const {
    return protectedKeyManager != nullptr && protectedKeyManager->isProtectedKeyLoaded();
}

// Judges by the cipher stored in the properties, not by the negotiated flag, so it can be true
// before negotiation has finished.
bool KivpSessionHandler::_isCipherTransformationNegotiated() const {
    return properties != nullptr && Cipher::isDefined(properties->getBlockCipherTransformation());
}


// The first reason wins, so the root cause is not overwritten by errors that follow from it: after
// 5 and then 6 the field still holds 5. Zero means no reason, so passing 0 leaves the field open
// for a later one.
void KivpSessionHandler::_setAbortReasonOnNegotiation(uint16_t reason) {
    if (negotiationFailureReason != 0) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "set_abort_reason_on_nego skipped [already_set] (%04X).",
                      negotiationFailureReason);
        return;
    }
    negotiationFailureReason = reason;
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "set_abort_reason_on_nego error set (%04X).", reason);
}

// Closes the negotiation for either outcome. Afterwards negotiated is true even on failure;
// established tells whether the session can be used.
void KivpSessionHandler::_finishNegotiation(bool success) {
    if (!isServingSide && sessionClientAuthHandler != nullptr) {
        // The client's private key is needed for authentication only, so it is dropped as soon as
        // negotiation ends, whether that went well or not.
        sessionClientAuthHandler->removeClientPrivateKey();
    }
    negotiated = true;
    if (success) {
        established = _checkEstablished();
    } else {
        established = false;
        // Called for its log lines and its remembered result; the return value is ignored, because
        // a failed negotiation stays unestablished whatever the cipher looks like.
        _checkEstablished();
    }
    // No null check is needed: established can be true only if the check found the properties. The
    // log line below also runs after a failure and has to test for null.
    if (established) {
        properties->setNegotiatedProtocolVersion(negotiatingVersion);
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "finish_neg negotiated %d, %02x", established ? 1 : 0,
                  properties != nullptr ? properties->getNegotiatedProtocolVersion() : 0);
}

// Decides once whether cipher, digest and key fit together and then repeats that answer. Cipher
// and key must be in place before the first call, since later changes are not looked at.
bool KivpSessionHandler::_checkEstablished() {
    if (establishmentChecked) {
        return establishmentResult;
    }
    // False only after authentication has finished and failed. The messages below are then left
    // out, because a missing cipher or key is merely a consequence of that failure; the result
    // itself is not affected.
    const bool notFailed = !authenticationFinished || authenticationSucceeded;
    bool result = false;
    if (properties == nullptr) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Session property was not found in checking establishment.");
    } else {
        const uint8_t cipher = properties->getBlockCipherTransformation();
        if (!Cipher::isDefined(cipher)) {
            if (notFailed) {
                _LUZOLogInfo(CLAZZ, 0, __LINE__,
                             "You could not decide a cipher for communication security including plain mode.");
            }
        } else if (isLocalLoopback) {
            // On a loopback any defined cipher will do; neither the digest nor a key is looked at.
            result = true;
        } else if (Cipher::isCryptographicTransformationRequiringCryptographicDigest(cipher) &&
                   !Digest::isSafeCryptographic(properties->getMessageDigestAlgorithm())) {
            if (notFailed) {
                _LUZOLogInfo(CLAZZ, 0, __LINE__,
                             "A cipher is available, but any secure message digest for it is not available.");
            }
        } else if (Cipher::isCryptographicTransformation(cipher) &&
                   (protectedKeyManager == nullptr || !protectedKeyManager->isProtectedKeyLoaded())) {
            // Reached when the cipher encrypts and its digest is acceptable or not required, but
            // no key has been loaded. Without a key the session may not count as established.
            if (notFailed) {
                _LUZOLogInfo(CLAZZ, 0, __LINE__, "A cipher is chosen, but no protection key for session messages was setup.");
            }
        } else {
            // Left for two cases: a cipher that does not encrypt, and one whose digest, where
            // required, and key are both in place.
            result = true;
        }
    }
    establishmentChecked = true;
    establishmentResult = result;
    return result;
}

// Allowed only with application isolation; otherwise it throws. A second call does nothing,
// because negotiated is already set.
void KivpSessionHandler::finishNegotiation() {
    if (!applicationIsolation) {
        throw lr::LuzoUnsupportedOperationException(CLAZZ, __LINE__);
    }
    if (!negotiated) {
        // Success needs both no recorded failure and either a passed or an unneeded
        // authentication. With reason 0, authenticationRequired true and authenticationSucceeded
        // false, the negotiation is finished as failed.
        _finishNegotiation(negotiationFailureReason == 0 && (authenticationSucceeded || !authenticationRequired));
    }
}

// True in two set-ups: process separation is in use but not yet initialized, or privilege
// separation is in use without process separation. Once process separation has been initialized
// both parts are false.
bool KivpSessionHandler::resumesNegotiationAfterSwitch() {
    using ::_kiv::_rt::KivSystem;
    const bool separated = KivSystem::useProcessSeparation() && !KivSystem::isProcessSeparationInitialized();
    const bool switching = KivSystem::usePrivilegeSeparation() && !KivSystem::useProcessSeparation();
    return separated || switching;
}

// Picks up the serving side's directory work that was left until after the switch. A session of
// the wrong kind gets an unsupported-operation error; the right kind at the wrong moment gets an
// illegal-state error.
void KivpSessionHandler::resumeNegotiation() {
    if (!isServingSide || !resumesNegotiationAfterSwitch() || !applicationIsolation) {
        throw lr::LuzoUnsupportedOperationException(CLAZZ, __LINE__);
    }
    // Must come after authentication has succeeded and before the negotiation is finished.
    if (negotiated || !authenticationSucceeded) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    _determineDirectoriesAsServer();
}

// A welcome is sent by the serving side, hence the complaint on a client. That check only logs;
// whether the message is counted depends on negotiated alone, so the count stops when negotiation
// ends.
void KivpSessionHandler::completeWelcome(msg::KivpWelcomeMessage*) {
    if (!isServingSide) {
        _LUZOLogErr(CLAZZ, 0, __LINE__, "Unexpected notification on session handler.");
    }
    if (!negotiated) {
        negotiationMessageCount++;
    }
}

// A failed send is not counted. Only the unexpected side is logged, at a lower level than for a
// completed one.
void KivpSessionHandler::failWelcome(msg::KivpWelcomeMessage*) {
    if (!isServingSide) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected notification on session handler.");
    }
}

// The mirror image of completeWelcome(): a hello goes out from the client, so here it is the
// serving side that is unexpected.
void KivpSessionHandler::completeHello(msg::KivpHelloMessage*) {
    if (isServingSide) {
        _LUZOLogErr(CLAZZ, 0, __LINE__, "Unexpected notification on session handler.");
    }
    if (!negotiated) {
        negotiationMessageCount++;
    }
}

void KivpSessionHandler::failHello(msg::KivpHelloMessage*) {
    if (isServingSide) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected notification on session handler.");
    }
}

// Directories.

std::string KivpSessionHandler::getHomeDirectory() const { return _checkProps()->getUserHomeDirectory(); }

void KivpSessionHandler::_determineDirectoriesAsClient() {
    KivpSessionProperties* props = _checkProps();
    // A directory that was set beforehand is kept, so the process's current directory serves only
    // as the default.
    if (!props->getWorkingDirectory().empty()) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "determine_curdir_client skipped [already_set].%s",
                      props->getWorkingDirectory().c_str());
        return;
    }
    // Room for any path the system takes: a working directory deeper than 2,047 characters left
    // the run without one, and every relative source failed the run's set-up.
    char buffer[PATH_MAX + 1] = {};
    // getcwd gets one byte less than the zeroed buffer holds, so the last byte stays a terminator.
    // On failure the buffer's content is not defined; it is emptied, and the working directory
    // then still counts as not set.
    if (::getcwd(buffer, sizeof(buffer) - 1) == nullptr) {
        buffer[0] = '\0';
    }
    props->setWorkingDirectory(buffer);
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "determine_curdir_client done %s", buffer);
}

// The fallback to the document root needs both the user's setting and a negotiatingVersion of 0.
// With any other version a missing home is handled by the reject rule instead.
bool KivpSessionHandler::_isHomeDirectoryFallbackAvailableInDeterminDirectories() const {
    return _checkProps()->isUserDirectoryFallbackAvailable() && negotiatingVersion == 0;
}

bool KivpSessionHandler::_requireToCheckAcquisitionInDeterminDirectories() const {
    return _isHomeDirectoryFallbackAvailableInDeterminDirectories();
}

// The setting is consulted only if the negotiated version supports the feature. For other versions
// a missing home directory is a reason to reject, whatever the properties say.
bool KivpSessionHandler::_isRejectOnUserHomeDirectoryNotFound() const {
    if (Version::isSupported(Version::FEATURE_AVAILABLE_ON_USER_HOME_NOT_FOUND_, negotiatingVersion)) {
        return _checkProps()->isRejectOnUserHomeDirectoryNotFound();
    }
    return true;
}

// Does nothing on a client. On the serving side an operation must be present, because its document
// access decides how the working directory is checked.
void KivpSessionHandler::_determineDirectoriesAsServer() {
    if (!isServingSide) {
        return;
    }
    _LUZOLogTrace(CLAZZ, 0, __LINE__, "_retainOperationHandler");
    KivpSessionOperationHandler* operation = _retainOperationHandler(0, false, true);
    if (operation == nullptr) {
        // Nothing was retained in this case, so there is nothing to release.
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    try {
        // An operation that already has a sequence comes after the directories were settled, so
        // they are only verified. Without a sequence they are determined now.
        if (operation->hasSequence()) {
            KivpSessionProperties* props = _checkProps();
            if (props->getUserHomeDirectory().empty() || props->getWorkingDirectory().empty()) {
                throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
            }
        } else {
            _determineDirectoriesAsServer(operation->getDocAcc());
        }
    } catch (...) {
        // The operation was retained above and has to be released on the failure path as well as
        // on the normal one.
        operation->release();
        throw;
    }
    operation->release();
}

// Settles the home directory first, then the working directory. A home that exists is preferred,
// and the default document root fills in where there is none or where the fallback applies.
void KivpSessionHandler::_determineDirectoriesAsServer(int32_t access) {
    KivpSessionProperties* props = _checkProps();
    const bool fallback = _isHomeDirectoryFallbackAvailableInDeterminDirectories();
    std::string home = props->getUserHomeDirectory();
    std::unique_ptr<::_kiv::_rt::KivFile> homeFile;
    if (!home.empty()) {
        homeFile = std::make_unique<::_kiv::_rt::KivFile>(home);
        if (homeFile->exists(false)) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "determine_dirs_server home %s", home.c_str());
        } else if (fallback) {
            // The missing home is cleared in the local copy, in the properties and as a file, so
            // the steps below treat the user as having no home and turn to the document root.
            home.clear();
            props->setUserHomeDirectory(home);
            homeFile.reset();
        } else if (_isRejectOnUserHomeDirectoryNotFound()) {
            // If rejecting is switched off, the missing path is kept: home "/home/u" stays set
            // and, with no fallback, becomes the working directory below although it does not
            // exist.
            throw KivpException(CLAZZ, __LINE__, "Home directory of a user was not found.", reason::FILE_NOT_FOUND);
        }
    }
    const ::_kiv::driver::KivdDocumentRoot* root = props->getDefaultDocumentRoot();
    // Only the property is changed. The local home and homeFile stay empty, so the working
    // directory is taken from the document root by the last branch.
    if (home.empty() && root != nullptr) {
        props->setUserHomeDirectory(root->getPath());
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "determine_dirs_server home_from_docroot %s", root->getPath().c_str());
    }
    // Called once the home directory is final, and ahead of the early return, so it also runs when
    // a working directory was already given.
    props->setupHomeIsolation();
    if (!props->getWorkingDirectory().empty()) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "determine_dirs_server skipped [curdir_already_set] %s",
                      props->getWorkingDirectory().c_str());
        return;
    }
    if (homeFile) {
        int32_t reason = 0;
        // Access is tried only if there is a fallback to turn to and a right was asked for. With
        // home "/home/u", root "/srv" and a refused access, the home stays "/home/u" and the
        // working directory becomes "/srv".
        if (!fallback || access == 0 || props->acquire(*homeFile, access, reason)) {
            props->setWorkingDirectory(home);
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "determine_dirs_server curdir %s", home.c_str());
            return;
        }
    }
    // Without a document root the working directory stays empty, and a later call for an operation
    // that has a sequence then throws.
    if (root != nullptr) {
        props->setWorkingDirectory(root->getPath());
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "determine_dirs_server curdir_from_docroot %s", root->getPath().c_str());
    }
}

// Privilege separation hooks.

void KivpSessionHandler::applyAccessRights() {
    // The rights change before the operation manager hears of it. If the change throws, the
    // operations are not told that it happened.
    privilegeSeparationManager->applyAccessRights();
    operationManager->onPrivilegeSeparationPerformed();
}

bool KivpSessionHandler::revertAccessRights() {
    const bool answer = privilegeSeparationManager->revertAccessRights();
    // The operation manager is told whatever the answer was; the caller gets the answer and has to
    // check it.
    operationManager->onPrivilegeSeparationReverted();
    return answer;
}

bool KivpSessionHandler::isPrivileged() { return privilegeSeparationManager->isPrivileged(); }

// This and the calls after it are only forwarded. The state of the child process lives in the
// manager, so the handler has none to keep in step.
void KivpSessionHandler::createPerformProcessSeparation(int& childProcessId, int first, int second, int third,
                                                        bool flag1, bool flag2) {
    privilegeSeparationManager->createPerformProcessSeparation(childProcessId, first, second, third, flag1, flag2);
}

int KivpSessionHandler::getChildProcessID() const { return privilegeSeparationManager->getChildProcessID(); }

bool KivpSessionHandler::onProcessSeparationFinished() {
    return privilegeSeparationManager->onProcessSeparationFinished();
}

void KivpSessionHandler::onProcessSeparationAborted() { privilegeSeparationManager->onProcessSeparationAborted(); }

void KivpSessionHandler::waitForProcessTerminated() { privilegeSeparationManager->waitForProcessTerminated(); }

// The handler's own thread.

void KivpSessionHandler::start() {
    try {
        threadManager->start(this, "_kiv::proto::KivpSessionHandler_thread");
    } catch (const lr::LuzoException& e) {
        // Above debug level the collected messages are logged as information; at debug level or
        // below it the what() text goes to the debug log instead.
        if (LUZOLogGetLevel() > LUZO_LOG_LEVEL_DEBUG) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "Starting a thread on session handler was failed. %s",
                         e.getMessages().c_str());
        } else {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "Starting a thread on session handler was failed. %s", e.what());
        }
        // Passed on after logging, so the caller learns that no thread is running and that run()
        // will not be entered.
        throw;
    }
}

void KivpSessionHandler::stop() { threadManager->stop(); }

void KivpSessionHandler::join() { threadManager->join(); }

// The entry point of the handler's thread. A runtime exception is logged and ends here, as nobody
// further up the thread could act on it.
void KivpSessionHandler::run() {
    try {
        _run();
    } catch (const lr::LuzoException& e) {
        if (LUZOLogGetLevel() > LUZO_LOG_LEVEL_DEBUG) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "%s", e.getMessages().c_str());
        } else {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "%s", e.what());
        }
    }
    // Reached after a normal return and after a logged exception alike, so the end of the run is
    // reported in both cases.
    _runFinished();
}

void KivpSessionHandler::_run() { _waitForSecondaryChannels(); }

// Does not wait at all: it throws at once, so _run() ends through this exception and not by
// returning.
void KivpSessionHandler::_waitForSecondaryChannels() { throw ipc::KivInterProcessException(CLAZZ, __LINE__); }

}  // namespace _kiv::proto
