// The session handler's negotiation of both sides: the client's welcome, hello, responses and
// requests, and the serving side's welcome, decisions, responses and secondary channel options.
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "crypto/security/security_exceptions.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/failure_detail.h"
#include "foundation/rt/reasons.h"
#include "protocol/messages/kivp_exception.h"
#include "protocol/messages/kivp_hello_message.h"
#include "protocol/messages/kivp_message_header.h"
#include "protocol/messages/kivp_protocol_version.h"
#include "protocol/messages/kivp_request_message.h"
#include "protocol/messages/kivp_response_message.h"
#include "protocol/messages/kivp_welcome_message.h"
#include "protocol/messages/struct/body/kivp_struct_block_cipher_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_encoding.h"
#include "protocol/messages/struct/body/kivp_struct_message_digest_extension_body.h"
#include "protocol/session/filter/kivp_session_channel_bonding_filter.h"
#include "protocol/session/kivp_session_channel_handler.h"
#include "protocol/session/kivp_session_handler.h"
#include "protocol/session/kivp_session_identifier.h"
#include "protocol/session/kivp_session_operation_handler.h"
#include "protocol/session/kivp_session_properties.h"
#include "protocol/session/kivp_session_secondary_channel_cluster.h"
#include "protocol/session/kivp_session_secondary_channel_service_properties.h"
#include "protocol/session/kivp_session_utility.h"
#include "protocol/session/kivp_string.h"
#include "protocol/session/version/kivp_incompatible_protocol_version_exception.h"
#include "protocol/session/version/kivp_protocol_version_manager.h"
#include "protocol/session/version/kivp_protocol_version_utility.h"
#include "runtime/kiv_protocol_versions.h"
#include "runtime/kiv_system.h"
#include "runtime/log/kiv_cli_terminal_log.h"
#include "security/auth/kivsa_auth_exception.h"
#include "security/interaction/kivp_notification_events.h"
#include "security/interaction/listener/kivp_event_listeners.h"
#include "security/kivp_key_exchange.h"
#include "security/kivp_server_cert_handler.h"
#include "security/kivp_server_session_client_auth_handler.h"
#include "security/kivp_server_session_server_cert_handler.h"
#include "security/kivp_session_client_auth_handler.h"
#include "security/kivs_caught_log.h"

namespace _kiv::proto {

namespace lr = ::luzo::_rt;
using Cipher = msg::_struct::body::KivpStructBlockCipherExtensionBody;
using Digest = msg::_struct::body::KivpStructMessageDigestExtensionBody;
using Encoding = msg::_struct::body::KivpStructEncoding;
using Version = version::KivpProtocolVersionUtility;
using PV = version::KivpProtocolVersion;
using Response = msg::KivpResponseMessage;

namespace {

// Local names for the reasons used below. Most are recorded with _setAbortReasonOnNegotiation, and
// the recorded reason later goes to the peer as the abort of a hello, request or response;
// REASON_PROTO_ERROR is thrown instead. REASON_AUTH_FAILED is also compared against: when
// authentication retry is supported, it closes the login through _finishAuthentication before the
// negotiation itself is finished.
constexpr uint16_t REASON_AUTH_REQUIRED = ::_kiv::reason::AUTH_REQUIRED;
constexpr uint16_t REASON_AUTH_FAILED = ::_kiv::reason::AUTH_FAILED;
constexpr uint16_t REASON_NEGOTIATION_FAILED = ::_kiv::reason::NEGOTIATION_FAILED;
constexpr uint16_t REASON_KEY_EXHG_REQUIRED = ::_kiv::reason::KEY_EXHG_REQUIRED;
constexpr uint16_t REASON_INCOMPATIBLE_VERSION = ::_kiv::reason::INCOMPATIBLE_VERSION;
constexpr uint16_t REASON_PROTO_ERROR = ::_kiv::reason::PROTO_ERROR;
constexpr uint16_t REASON_INTERNAL_ERROR = ::_kiv::reason::INTERNAL_ERROR;

// One byte carries both numbers of a protocol version. These two helpers split it for the "%u.%u"
// log formats and widen the result to unsigned, which is the type %u expects.
unsigned major(uint8_t version) { return PV::getVersionNumber(version); }
unsigned minor(uint8_t version) { return PV::getVersionRevised(version); }

// Prints a line on the terminal and logs it at INFO.
void tell(const char* clazz, int line, const char* text) {
    // The text is passed as an argument of "%s" and not as the format itself, so a percent sign in
    // a message is printed as it stands.
    _KIV_CLITerminalLog(false, "%s", text);
    _LUZOLogInfo(clazz, 0, line, "%s", text);
}

// Reads one of the server certificate handler's byte blocks: the size first, then the bytes.
template <class Fetch>
std::vector<unsigned char> fetchBytes(const char* clazz, Fetch fetch) {
    // The fetch function is called twice: first with a null buffer and length 0 to learn the size,
    // then with a buffer of that size. Callers wrap a handler getter in a lambda with this
    // (buffer, length) shape.
    size_t size = 0;
    try {
        size = fetch(nullptr, 0);
    } catch (const lr::LuzoInsufficientBufferException& e) {
        // A getter may answer the size probe by returning the size or by throwing with the
        // required length. Both lead to the same value, so the exception is a normal result at
        // this point.
        size = static_cast<size_t>(e.getRequired());
    }
    std::vector<unsigned char> bytes;
    // A block of size zero comes back as an empty vector, without a second call. Callers check
    // empty() to decide whether a missing block is acceptable or an error.
    if (size == 0) {
        return bytes;
    }
    try {
        bytes.assign(size, 0);
    } catch (const std::bad_alloc& e) {
        // Running out of memory is turned into the runtime's own exception type, so callers do not
        // have to handle std::bad_alloc separately.
        throw lr::LuzoStdException(clazz, __LINE__, e);
    }
    try {
        const size_t got = fetch(bytes.data(), bytes.size());
        // The second call may deliver less than the probe announced, and the vector must not keep
        // zero padding that would then be sent as data. With a probe of 1200 and 1184 bytes
        // delivered, the result has 1184 bytes. A count above the probed size is cut to that size,
        // so resize never grows the vector here.
        bytes.resize(got < size ? got : size);
    } catch (const lr::LuzoInsufficientBufferException& e) {
        // A buffer that is still too small on the second call means that the block no longer
        // matches its probed size. The probe is not repeated; the failure is passed on with the
        // original exception as its cause.
        throw KivpException(clazz, __LINE__, &e, 0);
    }
    return bytes;
}

// Narrows a length to the 16 bits the message setters take. 65535 is the largest value that
// passes; 65536 throws, where a plain cast would turn it into 0 and describe the block wrongly to
// the peer.
uint16_t wireLength(const char* clazz, size_t length) {
    if (length > 0xFFFF) {
        throw KivpException(clazz, __LINE__, 0);
    }
    return static_cast<uint16_t>(length);
}

}  // namespace

// Versions.

void KivpSessionHandler::_setNegotiatingProtocolVersion(uint8_t version) {
    // The negotiating version is written once. Setting the same version again is accepted
    // silently, so a repeated call does no harm. The separate flag is needed because the byte
    // alone cannot tell "not set yet" from a real value.
    if (!hasNegotiatingVersion) {
        negotiatingVersion = version;
        hasNegotiatingVersion = true;
        return;
    }
    // A second, different version would leave decisions already made from the first one standing,
    // such as application isolation and retry support, so the session is stopped as an internal
    // inconsistency.
    if (negotiatingVersion != version) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Different negotiating protocol version is found (current=%u.%u, new=%u.%u).",
                     major(negotiatingVersion), minor(negotiatingVersion), major(version), minor(version));
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
}

// Same write-once rule as for the negotiating version, but for the version that has been
// confirmed. The client sets it after KivSystem::validate accepts the server's choice; the serving
// side sets it when the second message of the negotiation arrives. Feature checks made after that
// point rely on it.
void KivpSessionHandler::_setValidatedProtocolVersion(uint8_t version) {
    if (!hasValidatedVersion) {
        validatedVersion = version;
        hasValidatedVersion = true;
        return;
    }
    if (validatedVersion != version) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Different validated protocol version is found (current=%u.%u, new=%u.%u).",
                     major(validatedVersion), minor(validatedVersion), major(version), minor(version));
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
}

// Client: welcome.

void KivpSessionHandler::notifyWelcome(msg::KivpWelcomeMessage* welcome) {
    // A null welcome is ignored and leaves the session unchanged.
    if (welcome == nullptr) {
        return;
    }
    KivpSessionProperties* props = _checkProps();
    const uint8_t peerVersion = welcome->getProtocolVersion();
    props->setPeerProtocolVersion(peerVersion);
    // The server's encodings are collected before _decideEncoding runs, because that method
    // searches this list. With the list still empty it would settle on UTF-8 whatever the server
    // offered.
    for (uint16_t i = 0; i < welcome->getNumberOfEncodings(); i++) {
        const uint16_t encoding = welcome->getEncoding(i);
        peerEncodings.push_back(encoding);
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "notify_welcome_msg encoding=%u", encoding);
    }
    const uint16_t codePage = _decideEncoding();
    props->setCharacterTransferEncoding(codePage);
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "notify_welcome_msg code_page=%u", codePage);

    bool preChallenge = false;
    bool required = false;
    bool localHashedAccess = false;
    // The three options keep their false defaults when the welcome has no challenge block, which
    // means a session without authentication. A server that requires authentication must also
    // announce the pre-challenge; the opposite combination is refused as a protocol error.
    if (welcome->hasChallenge()) {
        welcome->queryChallengeOptions(&preChallenge, &required, &localHashedAccess);
        if (required && !preChallenge) {
            throw KivpException(CLAZZ, __LINE__, REASON_PROTO_ERROR);
        }
    }
    // Kept in the handler as well as in the properties. The certificate check below, nextHello and
    // _notifyFirstResponse all branch on this member, so it has to be set before
    // _collectServerCertificateAndChain is called.
    authenticationRequired = required;
    props->setRequireAuth(required);
    // The server's announcement counts only if its protocol version has the feature. Clearing the
    // flag here makes nextHello abort when the user has configured a hashphrase, instead of
    // attempting that login.
    if (localHashedAccess && !Version::isSupported(Version::FEATURE_LOCAL_HASHED_ACCESS_AUTH_, peerVersion)) {
        localHashedAccess = false;
        tell(CLAZZ, __LINE__, "Disabling local hashed access authentication if the server dose not support it.");
    }
    props->setLocalHashedAccessAuthAvailable(localHashedAccess);
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "notify_welcome_msg auth_required=%d, lha_available=%d.", required ? 1 : 0,
                  localHashedAccess ? 1 : 0);

    _collectServerCertificateAndChain(welcome);

    // On a local loopback both protections are off whatever the versions say. Otherwise they are
    // derived from the version in the welcome. The isolation value is a first estimate:
    // _notifyFirstResponse works it out again from the negotiated version and aborts if the two
    // differ.
    if (isLocalLoopback) {
        userNameProtection = false;
        applicationIsolation = false;
    } else {
        userNameProtection = Version::isSupported(Version::FEATURE_UNAME_PROTECT_, peerVersion);
        applicationIsolation = Version::isSupported(Version::FEATURE_APP_ISO_ON_SESS_NEGO_, peerVersion);
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__,
                  "notify_welcome_msg username_protection=%d, kex_configured=%d, app_iso_on_sess_nego=%d, "
                  "proto_ver=%u.%u",
                  userNameProtection ? 1 : 0, keyExchangeConfigured ? 1 : 0, applicationIsolation ? 1 : 0,
                  major(peerVersion), minor(peerVersion));
    _messageEventListenerOnNotified(welcome);
}

// Picks the client's encoding by its own order of preference; the order in the welcome has no
// influence. With own encodings A, B and a server list of B, A, the result is A. If the two lists
// share nothing, or one of them is empty, UTF-8 is used.
uint16_t KivpSessionHandler::_decideEncoding() {
    KivpSessionProperties* props = _checkProps();
    for (size_t i = 0; i < props->getNumberOfCharacterTransferEncodings(); i++) {
        const uint16_t own = props->getCharacterTransferEncoding(i);
        if (_findInEncodingsNotified(own)) {
            return own;
        }
    }
    return Encoding::UTF_8_;
}

// Hands the server's credentials to the certificate handler, validates them and prepares the key
// material for the client's answer. The outcome is keyExchangeResponsePending: it becomes true
// only at the very end, and nextHello adds a key exchange response to the hello only if it is set.
// A missing welcome is an error here, unlike in notifyWelcome, and a loopback session skips the
// whole step.
void KivpSessionHandler::_collectServerCertificateAndChain(msg::KivpWelcomeMessage* welcome) {
    if (welcome == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    if (isLocalLoopback) {
        return;
    }
    security::KivpSessionServerCertHandler* certHandler = _checkSessServerCertHandler();
    // A server may send no credentials at all. That is acceptable only while the configuration
    // does not require server certificate security; the session then goes on without a key
    // exchange.
    if (welcome->getNumberOfX509Credentials() == 0) {
        if (!certHandler->requireServerCertSecurity()) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "collect_server_cert_and_chain skipped [nothing_received].");
            return;
        }
        ::_kiv::reason::noteFailureDetail(
            {REASON_KEY_EXHG_REQUIRED, "", "",
             "the server offered no certificate or key, and RequireServerCertificateSecurity is yes"});
        // The failure detail noted just before gives the cause in words, while the exception
        // carries the reason code that ends the session.
        throw KivpException(CLAZZ, __LINE__,
                            "RequireServerCertifycateSecurity is on, but the server did not send any keys for the "
                            "security required.",
                            REASON_KEY_EXHG_REQUIRED);
    }
    keyExchangeConfigured = true;
    // The credentials are read in order and the position matters: the first one is the server's
    // own certificate or public key, and those after it are chain certificates. The serving side
    // writes them in that order in _prepareServerCertificateAndChain.
    welcome->resetX509CredentialIterator();
    if (!welcome->hasNextX509Credential()) {
        throw KivpException(CLAZZ, __LINE__, 0);
    }
    welcome->nextX509Credential();
    // Flag 0x80 marks an encoded certificate and 0x40 a bare public key, the same values the
    // serving side sets. A first credential with neither flag cannot be interpreted and ends the
    // negotiation.
    if (welcome->hasX509CredentialFlags(0x80)) {
        certHandler->setEncodedServerCertificate(welcome->getX509CredentialEncodedPtr(),
                                                 welcome->getX509CredentialEncodedLength());
    } else if (welcome->hasX509CredentialFlags(0x40)) {
        certHandler->setEncodedServerPublicKey(welcome->getX509CredentialEncodedPtr(),
                                               welcome->getX509CredentialEncodedLength());
    } else {
        throw KivpException(CLAZZ, __LINE__, 0);
    }
    // The signed message and its signature are read from the first credential, so both must be
    // taken before the iterator moves on to the chain. Validation needs them together with the
    // key.
    certHandler->setMessage(welcome->getX509CredentialDigitalSignatureMessagePtr(),
                            welcome->getX509CredentialDigitalSignatureMessageLength());
    certHandler->setSignature(welcome->getX509CredentialDigitalSignatureSignaturePtr(),
                              welcome->getX509CredentialDigitalSignatureSignatureLength());
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "collect_server_cert_and_chain server_cert_msg_sig_loaded (%d, %d, %d).",
                  static_cast<int>(welcome->getX509CredentialEncodedLength()),
                  static_cast<int>(welcome->getX509CredentialDigitalSignatureMessageLength()),
                  static_cast<int>(welcome->getX509CredentialDigitalSignatureSignatureLength()));
    // The chain certificates have to be loaded before validate() is called. This loop does nothing
    // when the server sent a bare key, since the serving side adds a chain only to a certificate.
    while (welcome->hasNextX509Credential()) {
        welcome->nextX509Credential();
        certHandler->addEncodedChainCertificate(welcome->getX509CredentialEncodedPtr(),
                                                welcome->getX509CredentialEncodedLength());
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "collect_server_cert_and_chain chain_loaded (%d).",
                      static_cast<int>(welcome->getX509CredentialEncodedLength()));
    }
    try {
        // Falling back needs all three conditions at once: no authentication, server certificate
        // security not required, and fallback not rejected. The early return then leaves
        // keyExchangeResponsePending false, so the hello carries no key exchange response. In the
        // other cases the session ends with REASON_KEY_EXHG_REQUIRED.
        if (!certHandler->validate()) {
            // No password or token answer may go to a server whose key failed: a session that
            // authenticates ends here whatever the fallback switches say.
            if (!authenticationRequired && !certHandler->requireServerCertSecurity() &&
                !certHandler->rejectFallbackServerCertSecurity()) {
                _LUZOLogInfo(CLAZZ, 0, __LINE__,
                             "The server certificate is invalid. So no server certificate security will be used in "
                             "this session.");
                return;
            }
            throw KivpException(CLAZZ, __LINE__,
                                "The server certificate is invalid and stop the transfer subject to security "
                                "constraints.",
                                REASON_KEY_EXHG_REQUIRED);
        }
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "collect_server_cert_and_chain server_cert_valid [ready_to_make_sec].");
        // Key bytes are generated from the session public key only after validation has succeeded.
        // If the manager reports that it generated none, the method returns without a pending
        // response and the session continues without one.
        if (!_checkProtectedKeyManager()->generateProctectedKeyBytes(certHandler->getSessionPublicKey())) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "collect_server_cert_and_chain skipped [no_gen_protected_key_performed].");
            return;
        }
    } catch (const ::luzo::security::LuzoGeneralSecurityException& e) {
        throw KivpException(CLAZZ, __LINE__, &e, 0);
    }
    // Reached only with a validated server key and freshly generated key bytes. The flag is
    // consumed once by _setupKeyExchangeResponse.
    keyExchangeResponsePending = true;
}

// Client: hello.

void KivpSessionHandler::nextHello(msg::KivpHelloMessage** out, msg::KivpSignalMessage** signal) {
    (void)signal;
    // Once the session is negotiated there is no further hello to send. The caller's pointer is
    // then left untouched, so the caller should initialise it.
    if (out == nullptr || negotiated) {
        return;
    }
    KivpSessionProperties* props = _checkProps();
    // The hello is owned here until release() at the end, so an exception from one of the steps in
    // between frees it. After that the caller owns it.
    std::unique_ptr<msg::KivpHelloMessage> hello(msg::KivpHelloMessage::createInstance(true));
    hello->setApplicationType(props->getApplicationType());
    hello->setOptions(props->getOptionsAsInt());
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "next_hello_msg app_type=%u, sess_opts=%08x.", props->getApplicationType(),
                  props->getOptionsAsInt());
    // The session flags are plain bits that notifyHello reads back: 0x08 for out-of-order header
    // messaging and 0x04 for waiting until the secondary channels have started. A value changed
    // here has to change there too.
    if (props->isOutOfOrderHeaderMessaging()) {
        hello->setSessionFlags(0x08);
    }
    if (props->isWaitForSecondaryChannelsStarted()) {
        hello->setSessionFlags(0x04);
    }
    hello->setQwtpCongModeRequest(props->getQwtpCongestionModeToRequest());
    hello->setBufferSize(props->getBufferSizeToNotify());
    // This is the encoding chosen in notifyWelcome. The serving side takes it over as it is, so
    // both ends use the client's choice.
    hello->setEncoding(props->getCharacterTransferEncoding());
    // The digests go out as a list of what the client can accept. Their order does not decide the
    // outcome: the serving side walks its own list and takes its first entry that also appears
    // here.
    for (size_t i = 0; i < props->getNumberOfMessageDigestAlgorithms(); i++) {
        const uint8_t digest = props->getMessageDigestAlgorithm(i);
        hello->addMessageDigestAlgorithm(digest);
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "next_hello_msg digest_alg=%u", digest);
    }
    // Algorithm 0 means that no compression is offered, and the serving side reads a 0 in the
    // hello the same way. The levels are a bit set, of which _decideCompressor accepts exactly one
    // bit.
    if (props->getCompressorAlgorithmToNotify() != 0) {
        hello->setCompressorFlags(props->getCompressorAlgorithmToNotify(), props->getCompressorLevelsToNotify());
        hello->addCompressorFlags(props->getCompressorFlagsToNotify());
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "next_hello_msg compress_spec=[%08x %08x %02x]",
                      props->getCompressorAlgorithmToNotify(), props->getCompressorLevelsToNotify(),
                      props->getCompressorFlagsToNotify());
    }
    // Flags are sent only along with at least one transformation, because notifyHello reads them
    // under the same condition. Bit 0x80 of the extension asks the server to turn data integrity
    // checking off; its answer is examined in _notifyFirstResponse.
    if (props->getNumberOfBlockCipherTransformations() > 0) {
        hello->addBlockCipherFlags(props->getBlockCipherFlagsToNotify());
        hello->addBlockCipherFlagsExtension(props->getBlockCipherFlagsExtensionToNotify());
        for (size_t i = 0; i < props->getNumberOfBlockCipherTransformations(); i++) {
            const uint8_t cipher = props->getBlockCipherTransformation(i);
            hello->addBlockCipherTransformation(cipher);
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "next_hello_msg cipher=%u", cipher);
        }
    }
    // A file count of 0 stands for "no such request" on both sides, so the specification is left
    // out in that case even when the option is switched on.
    if (props->isNoApplicationIO() && props->getNoApplicationIONumberOfFiles() != 0) {
        hello->setNoApplicationIOSpec(props->getNoApplicationIONumberOfFiles(), props->getNoApplicationIOFileSize());
        // The device flags and the measuring time belong to an extension of this feature and go
        // only to servers whose version has it. The bits 0x80, 0x40 and 0x20 stand for special
        // devices, reading from /dev/zero, and reading it through mmap; notifyHello unpacks them
        // in the same order.
        if (Version::isSupported(Version::FEATURE_NO_APP_IO_EXT_, props->getPeerProtocolVersion())) {
            if (props->isNoApplicationIOUsingSpecialDevices()) {
                hello->setNoApplicationIOFlags(0x80);
            }
            if (props->isNoApplicationIOReadingDevZero()) {
                hello->setNoApplicationIOFlags(0x40);
            }
            if (props->isNoApplicationIOReadingDevZeroViaMmap()) {
                hello->setNoApplicationIOFlags(0x20);
            }
            hello->setNoApplicationIOTimeToMeasure(props->getNoApplicationIOTimeToMeasureInSec());
        }
    }
    // The key exchange response goes into the hello before the user name is set. The serving side
    // follows the same order and loads the response before it reads the name.
    if (!isLocalLoopback && keyExchangeResponsePending) {
        _setupKeyExchangeResponse(hello.get(), nullptr);
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "next_hello_msg shared_key_len=%u", hello->getKeyExchangeResponseKeyLength());
    }
    // Two ways to name the user: a configured hashphrase selects local hashed access
    // authentication and takes precedence, otherwise the user name from the properties is used.
    // Without required authentication the hello carries no name.
    if (authenticationRequired) {
        if (!props->getHashphrase().empty()) {
            // The hashphrase is usable only if notifyWelcome found the method available. Otherwise
            // the hello is still delivered, now with the abort reason in it, so that the server
            // also learns that the negotiation has ended and finishes its own side in notifyHello.
            if (!props->getLocalHashedAccessAuthAvailable()) {
                _setAbortReasonOnNegotiation(REASON_AUTH_REQUIRED);
                tell(CLAZZ, __LINE__, "Use another authentication rather than the local hashed access authentication.");
                hello->setAbort(negotiationFailureReason);
                _finishNegotiation(false);
            }
            _setUsername(nullptr, hello.get(), true);
        } else {
            const KivpString* name = props->getUsernameBytes();
            // Both forms of the name are checked: the byte form may not exist, and an existing one
            // may still belong to an empty name. Either case ends in an abort with
            // REASON_AUTH_REQUIRED, since the server could not start a login without knowing the
            // user.
            if (name == nullptr || props->getUsername().empty()) {
                _setAbortReasonOnNegotiation(REASON_AUTH_REQUIRED);
                // Where the name could not be asked, the run's failure line says so instead.
                const auto detail = ::_kiv::reason::peekFailureDetail();
                if (detail && detail->reason == REASON_AUTH_REQUIRED) {
                    _LUZOLogInfo(CLAZZ, 0, __LINE__,
                                 "No username was found thought the server require authentication.");
                } else {
                    tell(CLAZZ, __LINE__, "No username was found thought the server require authentication.");
                }
                hello->setAbort(negotiationFailureReason);
                _finishNegotiation(false);
            }
            _setUsername(name, hello.get(), false);
        }
    }
    *out = hello.release();
}

// Writes the client's key exchange answer into the message it is given; nextHello passes the hello
// and a null response. The pending flag is cleared after setupResponse returns, so the answer is
// sent once, and an exception from the handler leaves the flag set.
void KivpSessionHandler::_setupKeyExchangeResponse(msg::KivpHelloMessage* hello, msg::KivpResponseMessage* response) {
    if (isLocalLoopback || !keyExchangeResponsePending) {
        return;
    }
    _checkKeyExchangeHandler()->setupResponse(hello, response);
    keyExchangeResponsePending = false;
}

// Client: responses.

void KivpSessionHandler::_notifyResponseOnNegotiation(msg::KivpResponseMessage* response) {
    // The version in the header of each response replaces the stored peer version. For a first
    // response this happens before _notifyFirstResponse, which logs that value when the isolation
    // results disagree.
    KivpSessionProperties* props = _checkProps();
    props->setPeerProtocolVersion(response->getProtocolVersion());
    // A response without the negotiation flag does not take part in this exchange. It is reported
    // to the listener and changes nothing in the negotiation state.
    if (!response->hasFlags(Response::FLAGS_NEG_)) {
        _messageEventListenerOnNotified(response);
        return;
    }
    try {
        // A response without an abort is treated as reason 0. The check for failure comes before
        // the round is looked at, because an aborted response need not contain the version and
        // decisions the later branches expect.
        const uint16_t abortReason = response->hasAbort() ? response->getAbortReason() : 0;
        if (reason::isFailure(abortReason)) {
            _setAbortReasonOnNegotiation(abortReason);
            // With retry support a refused login has a state of its own, so it is closed first and
            // marked as ended by the server. The negotiation is finished in failure afterwards,
            // whatever the reason was.
            if (supportsAuthenticationRetry() && abortReason == REASON_AUTH_FAILED) {
                serverEndedLogin = true;
                _finishAuthentication(false);
            }
            _finishNegotiation(false);
            _LUZOLogInfo(CLAZZ, 0, __LINE__,
                         "A response from the server on negotiation has an error. So it was finished in failure.");
        } else if (negotiationMessageCount < 2) {
            // negotiationMessageCount tells the rounds apart. Below 2 the response carries the
            // server's decisions; from 2 on it carries the result of the login, and round 2 also
            // brings the transport settings.
            _notifyFirstResponse(response);
        } else {
            // Congestion mode and secondary channels are read in this round alone, although a
            // login with retries may take further rounds. The serving side likewise stops sending
            // them after count 2, and a second load would fail because the channel cluster already
            // exists.
            if (negotiationMessageCount == 2) {
                if (response->hasSessionProperties()) {
                    props->setQwtpCongestionMode(response->getSessionQwtpCongModeResponse());
                    _loadSupposedSecondaryChannels(response);
                } else {
                    // Without session properties the server has stated no congestion mode and
                    // offered no secondary channels, so a fixed mode is set and the session stays
                    // on its primary connection.
                    props->setQwtpCongestionMode(1);
                }
            }
            // The acknowledge flag separates a granted login from one that was refused or is still
            // going on. The serving side sets it once authentication has succeeded or was not
            // required.
            if (response->hasFlags(Response::FLAGS_ACK_)) {
                _performAuthenticationOnPositiveResponseNotified(response);
            } else {
                _performAuthenticationOnNonPositiveResponseNotified(response);
            }
        }
    } catch (...) {
        // The listener also hears of a response whose handling failed, and it is told before the
        // exception moves on. The regular call stands after the try block, so the same response is
        // not reported twice.
        _messageEventListenerOnNotified(response);
        throw;
    }
    _messageEventListenerOnNotified(response);
}

// The first response: versions, retry support, the challenge and the server's decisions. A
// failure records its reason, which the following request carries.
void KivpSessionHandler::_notifyFirstResponse(msg::KivpResponseMessage* response) {
    KivpSessionProperties* props = _checkProps();
    // The client accepts one settled version. A second version would be a counter-proposal that it
    // has no way to answer, and without the first there is nothing to validate, so both cases
    // throw instead of recording an abort reason.
    if (response->hasProtocolVersionSecond()) {
        throw KivpException(CLAZZ, __LINE__, "The response with alternative protocol version from the server is not supported.", 0);
    }
    if (!response->hasProtocolVersionFirst()) {
        throw KivpException(CLAZZ, __LINE__, "The response from the server dose not include a negotiated version of protocol.", 0);
    }
    const uint8_t version = response->getProtocolVersionFirst();
    // The server's choice is recorded as negotiating before it is checked. It becomes the
    // validated version only further down, after KivSystem::validate has accepted it.
    _setNegotiatingProtocolVersion(version);
    bool compatible = false;
    try {
        // Validation can refuse a version by returning false or by throwing. Both are brought to
        // the same result, so an unsuitable version ends as an orderly abort and not as an
        // exception.
        compatible = ::_kiv::_rt::KivSystem::validate(version);
    } catch (const version::KivpIncompatibleProtocolVersionException&) {
        compatible = false;
    }
    if (!compatible) {
        _setAbortReasonOnNegotiation(REASON_INCOMPATIBLE_VERSION);
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Incompatible protocol version is detected.");
        return;
    }
    _setValidatedProtocolVersion(version);

    bool isolation = false;
    bool retry = false;
    // Both values stay false on a loopback, which matches what notifyWelcome stored for isolation.
    // Retry also depends on authentication being required, because without a login there is
    // nothing to repeat.
    if (!isLocalLoopback) {
        isolation = Version::isSupported(Version::FEATURE_APP_ISO_ON_SESS_NEGO_, validatedVersion);
        retry = authenticationRequired && Version::isSupported(Version::FEATURE_AUTH_RETRY_SUPPORT_, validatedVersion);
    }
    props->setAuthenticationRetrySupport(retry);
    // Asking again makes sense only if the server allows another attempt and the user types the
    // password. A passphrase given in advance would be the same on each attempt, so the number of
    // prompts is reduced to one.
    if (!retry || !props->getPassphrase().empty()) {
        props->setNumberOfPasswordPrompts(1);
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__,
                  "notify_resp_msg app_iso_on_sess_nego %d(%d), auth_retry_support=%d, num_pw_prompts=%d, "
                  "proto_ver %u.%u",
                  isolation ? 1 : 0, applicationIsolation ? 1 : 0, retry ? 1 : 0, props->getNumberOfPasswordPrompts(),
                  major(validatedVersion), minor(validatedVersion));
    // The client first derived isolation from the version in the welcome and now from the
    // negotiated version. Suppose the first has the feature and the second does not: the stored
    // value is 1, the new one 0, and the session is aborted, since both ends must agree on how it
    // continues after the login.
    if (isolation != applicationIsolation) {
        _setAbortReasonOnNegotiation(REASON_INTERNAL_ERROR);
        const uint8_t peer = props->getPeerProtocolVersion();
        _LUZOLogInfo(CLAZZ, 0, __LINE__,
                     "Availabilities of application isolation on privilege separation detected from protocol versions "
                     "the server responded were inconsistent (pre-detected=%d[ver=%u.%u], detected=%d[ver=%u.%u]).",
                     applicationIsolation ? 1 : 0, major(peer), minor(peer), isolation ? 1 : 0,
                     major(validatedVersion), minor(validatedVersion));
        return;
    }
    if (authenticationRequired) {
        // Authentication is required, yet the server sent no challenge, so there is nothing to
        // answer. The login is closed as failed and the reason is recorded; the following request
        // reports it to the server.
        if (!response->hasChallenge()) {
            _finishAuthentication(false);
            _setAbortReasonOnNegotiation(REASON_AUTH_FAILED);
            _LUZOLogInfo(CLAZZ, 0, __LINE__,
                         "Authentication failed since no challenge is found.\nIt might be because the user dose not "
                         "exist on the server or the server cannot find available authentication methods for the "
                         "user.");
            return;
        }
        _checkSessClientAuthHandler()->loadChallenge(response->getChallengePtr(), response->getChallengeLength(),
                                                     props->getPrivateKeysSearchDir(),
                                                     props->getPrivateKeyPathDescriptions(),
                                                     props->getPrivateKeyPathDescriptionSelector(), props->getUsername());
        // Set after the challenge has been loaded, so an exception while loading leaves it false.
        // The flag makes _prepareRequestOnNegotiation build the authentication answer for the next
        // request.
        onChallenge = true;
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "notify_resp_msg auth_started [challenge_loaded].");
    }
    // Digest, compressor and cipher are optional parts of the response. The serving side leaves
    // out what it has not chosen, and the matching properties then keep their earlier values.
    if (response->hasMessageDigest()) {
        props->setMessageDigset(response->getMessageDigestAlgorithm(),
                                static_cast<uint16_t>(response->getMessageDigestLengthInBits()));
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "notify_resp_msg digest_spec[%u, %u]", response->getMessageDigestAlgorithm(),
                      response->getMessageDigestLengthInBits());
    }
    if (response->hasCompressor()) {
        props->setCompressor(response->getCompressorSchemeAlgorithm(), response->getCompressorSchemeLevel(),
                             response->hasCompressorFlags(0x80), response->hasCompressorFlags(0x40),
                             response->hasCompressorFlags(0x01));
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "notify_resp_msg compress_spec[%u, %u, %02x]",
                      response->getCompressorSchemeAlgorithm(), response->getCompressorSchemeLevel(),
                      response->getCompressorFlags());
    }
    // The three cipher flags 0x80, 0x40 and 0x01 are passed on as the server returned them. The
    // serving side removes 0x01 in _decideCipherTransformation before it answers.
    if (response->hasBlockCipher()) {
        props->setBlockCipherTransformation(static_cast<uint8_t>(response->getBlockCipherTransformation()),
                                            response->hasBlockCipherFlags(0x80), response->hasBlockCipherFlags(0x40),
                                            response->hasBlockCipherFlags(0x01));
        props->setNoDataIntegrityChecking(response->hasBlockCipherFlagsExtension(0x80));
        // Detects a refused request to switch integrity checking off. If the client sent extension
        // 0x80 and the server answered 0x00, checking stays on while the client's own bit is still
        // set. The session goes on with checking only if the configuration accepts that; otherwise
        // it is aborted with REASON_NEGOTIATION_FAILED.
        if (!props->isNoDataIntegrityChecking() && (props->getBlockCipherFlagsExtensionToNotify() & 0x80) != 0) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__,
                         "Client requested disabling data integrity checking on security channel, but it was rejected "
                         "by the server.");
            if (!props->isAcceptDataIntegrityCheckingOnRejection()) {
                _setAbortReasonOnNegotiation(REASON_NEGOTIATION_FAILED);
                return;
            }
        }
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "notify_resp_msg cipher_spec[%u, %02x, %02x]",
                      response->getBlockCipherTransformation(), response->getBlockCipherFlags(),
                      response->getBlockCipherFlagsExtension());
    }
    if (response->hasSessionProperties()) {
        props->setBufferSize(response->getSessionBufferSize());
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "notify_resp_msg sess_buffer_size (%llu).",
                      static_cast<unsigned long long>(response->getSessionBufferSize()));
    } else {
        // The largest 64-bit value stands for "no limit", the same convention that
        // _decideBufferSize uses on the serving side.
        props->setBufferSize(std::numeric_limits<uint64_t>::max());
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Session buffer size is unlimited.");
    }
}

// Client: requests.

void KivpSessionHandler::_prepareRequestOnNegotiation(msg::KivpRequestMessage* request) {
    // The request is the caller's object and is only filled in here. Null is a programming error
    // and throws, unlike a null welcome or hello, which is ignored.
    if (request == nullptr) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "prepare_req_msg_on_neg skipped [null_ptr].");
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "prepare_req_msg_on_neg ...");
    // A non-zero reason was recorded while handling an earlier message, for example in
    // _notifyFirstResponse. This request is where the server learns of it; no authentication
    // answer is added, and the negotiation is finished in failure on the client as well.
    if (negotiationFailureReason != 0) {
        request->setAbort(negotiationFailureReason);
        if (supportsAuthenticationRetry() && negotiationFailureReason == REASON_AUTH_FAILED) {
            _finishAuthentication(false);
        }
        _finishNegotiation(false);
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "prepare_req_msg_on_neg skipped [aborted, %04x].", negotiationFailureReason);
        return;
    }
    // Set once the server's challenge has been loaded. A session without authentication sends its
    // request with nothing added here.
    if (onChallenge) {
        _prepareRequestOnMakingAuthResponseInChallenge(request);
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "prepare_req_msg_on_neg done.");
}

// Builds the cluster of secondary channels from the options in a response. Both sides use it: the
// client with the response it received, the serving side with the response it has just filled.
// Both therefore derive the same channels from the same data. With no options nothing is created
// and the session keeps its primary connection alone.
void KivpSessionHandler::_loadSupposedSecondaryChannels(msg::KivpResponseMessage* response) {
    const uint16_t options = response->getNumberOfSessionSecondaryChannelOptions();
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "load_sch (%d, %u) ...", response->hasSessionProperties() ? 1 : 0, options);
    if (!response->hasSessionProperties() || options == 0) {
        return;
    }
    // A session has one cluster. Loading a second one would replace channels that may already be
    // in use, so this counts as an illegal state.
    if (secondaryChannelCluster != nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    KivpSessionProperties* props = _checkProps();
    // The user asked for a single connection, but the server offered more. This is only reported
    // and the channels are still set up. The serving side does not get here with that setting,
    // because it returns before adding options.
    if (props->getNoMultipleConnection()) {
        tell(CLAZZ, __LINE__,
             "The server responded information to build a bonding function of connections though you requested an "
             "option to use a single connection explicitly. That might make some difference of performance from the "
             "normal way in high throughput on broadband networks.");
    }
    channelBondingFilter = filter::KivpSessionChannelBondingFilter::createInstance(this);
    // The session identifier from the response goes into the cluster together with the primary
    // channel; the cluster also receives the listeners its connections need for connecting, name
    // resolution and proxy authentication.
    secondaryChannelCluster = KivpSessionSecondaryChannelCluster::createInstance(
        response->getSessionIdEncodedPtr(), response->getSessionIdEncodedLength(), isServingSide, primaryChannel,
        props->isOutOfOrderHeaderMessaging(), props->getSecondaryChannelConcurrentStartInterval(),
        connectionEventListener, hostnameResolutionEventListener, webSocketProxyAuthenticationHandler);
    _checkChannelHandler()->onSessionIdLoaded(response->getSessionIdEncodedLength(), response->getSessionIdEncodedPtr());
    for (uint16_t i = 0; i < options; i++) {
        std::string hostname;
        // A host name is present only if flag 0x80 is set on the option. It is copied with its
        // explicit length, because the bytes in the message need not end with a zero. Without the
        // flag the name stays empty.
        if (response->hasSessionSecondaryChannelOptionFlags(i, 0x80)) {
            hostname.assign(reinterpret_cast<const char*>(response->getSessionSecondaryChannelOptionHostnamePtr(i)),
                            response->getSessionSecondaryChannelOptionHostnameLength(i));
        }
        // The flag bits describe how the channel is reached and are passed in the order that
        // addChannel takes them. The index i selects the same option in each of these calls.
        secondaryChannelCluster->addChannel(
            response->getSessionSecondaryChannelOptionPortNumber(i), response->hasSessionSecondaryChannelOptionFlags(i, 0x01),
            response->hasSessionSecondaryChannelOptionFlags(i, 0x08), response->getSessionSecondaryChannelOptionQwtpPortNumber(i),
            response->hasSessionSecondaryChannelOptionFlags(i, 0x04), response->hasSessionSecondaryChannelOptionFlags(i, 0x02),
            hostname, this);
    }
    // The channel list is closed only after the last option has been added, and the shared key is
    // handed to the cluster when its channels are complete.
    secondaryChannelCluster->fixChannels();
    _loadSharedKeyToSecondaryChannelsCluster();
}

// Serving side: welcome.

void KivpSessionHandler::nextWelcome(msg::KivpWelcomeMessage** out, msg::KivpSignalMessage** signal) {
    (void)signal;
    // As with nextHello, nothing is produced once the session is negotiated, and the caller's
    // pointer is left as it was.
    if (out == nullptr || negotiated) {
        return;
    }
    KivpSessionProperties* props = _checkProps();
    bool required = false;
    bool localHashedAccess = false;
    // Without an authentication handler the session is offered as one that needs no login, and
    // both flags stay false. A handler that cannot name its schemes is an error: going on with the
    // false defaults would open the session without authentication.
    if (serverSessionClientAuthHandler != nullptr &&
        !serverSessionClientAuthHandler->querySchemes(&required, &localHashedAccess)) {
        throw KivpException(CLAZZ, __LINE__, 0);
    }
    // Remembered for the following rounds: notifyHello reads a user name only if this is set, and
    // the first response contains a challenge only in that case.
    authenticationRequired = required;
    props->setRequireAuth(required);
    props->setLocalHashedAccessAuthAvailable(localHashedAccess);
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "next_welcome_msg auth_required=%d, lha_available=%d.", required ? 1 : 0,
                  localHashedAccess ? 1 : 0);
    std::unique_ptr<msg::KivpWelcomeMessage> welcome(msg::KivpWelcomeMessage::createInstance(true));
    welcome->setBufferSize(props->getBufferSizeToNotify());
    // The encodings are offered as a plain list. The client chooses by its own preference, so the
    // order here does not influence the result.
    for (size_t i = 0; i < props->getNumberOfCharacterTransferEncodings(); i++) {
        const uint16_t encoding = props->getCharacterTransferEncoding(i);
        welcome->addEncoding(encoding);
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "next_welcome_msg encoding=%u", encoding);
    }
    welcome->setChallenge(true, required, localHashedAccess, 0, nullptr, 0, nullptr);
    _prepareServerCertificateAndChain(welcome.get());
    welcome->setKeyExchange();
    *out = welcome.release();
}

// The counterpart of _collectServerCertificateAndChain. It writes the server's own certificate or
// key as the first credential, together with a signed message, and then the chain. Nothing is
// added on a loopback or when server certificate security is switched off.
void KivpSessionHandler::_prepareServerCertificateAndChain(msg::KivpWelcomeMessage* welcome) {
    if (isLocalLoopback) {
        return;
    }
    security::KivpServerSessionServerCertHandler* certHandler = _checkServSessServerCertHandler();
    if (!certHandler->isUseServerCertSecurity()) {
        return;
    }
    keyExchangeConfigured = true;
    std::vector<unsigned char> encoded;
    uint8_t flags = 0;
    // A certificate takes precedence over a bare public key when both are loaded. The flag records
    // which of the two was sent and later decides whether a chain follows. If the feature is on
    // but neither is loaded, the configuration is inconsistent and the session stops.
    if (certHandler->hasServerCertificate()) {
        encoded = fetchBytes(CLAZZ, [&](void* b, size_t n) { return certHandler->getEncodedServerCertificate(b, n); });
        flags = 0x80;
    } else if (certHandler->hasServerPublicKey()) {
        encoded = fetchBytes(CLAZZ, [&](void* b, size_t n) { return certHandler->getEncodedServerPublicKey(b, n); });
        flags = 0x40;
    } else {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__,
                                            "Server certificate security is enabled, but any server keys are not loaded.");
    }
    if (encoded.empty()) {
        return;
    }
    welcome->setX509CredentialFlags(flags);
    welcome->setX509CredentialEncoded(wireLength(CLAZZ, encoded.size()), encoded.data());
    const std::vector<unsigned char> message =
        fetchBytes(CLAZZ, [&](void* b, size_t n) { return certHandler->getMessage(b, n); });
    const std::vector<unsigned char> signature =
        fetchBytes(CLAZZ, [&](void* b, size_t n) { return certHandler->getSignature(b, n); });
    // Message and signature are only useful as a pair, because the client passes both to its
    // validation. An offered key without one of them is therefore treated as an error and not
    // sent.
    if (message.empty() || signature.empty()) {
        throw KivpException(CLAZZ, __LINE__, 0);
    }
    welcome->setX509CredentialDigitalSignature(1, wireLength(CLAZZ, message.size()), message.data(),
                                               wireLength(CLAZZ, signature.size()), signature.data());
    // Closes the current credential, so the next set calls describe a new one. Without it the
    // chain certificates would not follow as entries of their own.
    welcome->fixX509Credential();
    // A chain belongs to a certificate, not to a bare key. An empty certificate inside the chain
    // is an error, because skipping it would leave a gap between its neighbours.
    if (flags == 0x80) {
        for (size_t i = 0; i < certHandler->getNumberOfCertificatesInChain(); i++) {
            const std::vector<unsigned char> chain = fetchBytes(
                CLAZZ, [&](void* b, size_t n) { return certHandler->getEncodedServerCertificateInChain(i, b, n); });
            if (chain.empty()) {
                throw KivpException(CLAZZ, __LINE__, 0);
            }
            welcome->setX509CredentialEncoded(wireLength(CLAZZ, chain.size()), chain.data());
            welcome->fixX509Credential();
        }
    }
}

// Serving side: hello.

void KivpSessionHandler::notifyHello(msg::KivpHelloMessage* hello) {
    // A null hello is ignored, and the listener is not called either.
    if (hello == nullptr) {
        return;
    }
    try {
        KivpSessionProperties* props = _checkProps();
        const uint8_t peerVersion = hello->getProtocolVersion();
        props->setPeerProtocolVersion(peerVersion);
        // The client may already give up in its hello, for instance when it has no user name. The
        // reason is taken over, the negotiation finished, and the rest of the hello is not read.
        const uint16_t abortReason = hello->hasAbort() ? hello->getAbortReason() : 0;
        if (reason::isFailure(abortReason)) {
            _setAbortReasonOnNegotiation(abortReason);
            _finishNegotiation(false);
            _LUZOLogInfo(CLAZZ, 0, __LINE__,
                         "A hello to the server on negotiation has an error. So it was finished in failure.");
            _messageEventListenerOnNotified(hello);
            return;
        }
        // The version in the message header is the default; a version given in the hello's
        // extension takes precedence for the negotiation. The header version is still used below
        // to decide on user name protection.
        uint8_t clientVersion = peerVersion;
        if (hello->hasProtocolVersionFirst()) {
            clientVersion = hello->getProtocolVersionFirst();
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "notify_hello_msg client_proto_ver %u.%u, via_hello_ext",
                          major(clientVersion), minor(clientVersion));
        } else {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "notify_hello_msg client_proto_ver %u.%u", major(clientVersion),
                          minor(clientVersion));
        }
        try {
            // KivSystem::negotiate answers with a range packed into 16 bits. It is usable only if
            // it comes down to a single version, which is why taking its minimum is enough
            // afterwards.
            const uint16_t range = ::_kiv::_rt::KivSystem::negotiate(clientVersion);
            if (!PV::isVersionRangeIdent(range)) {
                _setAbortReasonOnNegotiation(REASON_INTERNAL_ERROR);
                _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected negotiation result of protocol version.");
                _messageEventListenerOnNotified(hello);
                return;
            }
            _setNegotiatingProtocolVersion(PV::getVersionMinimum(range));
        } catch (const version::KivpIncompatibleProtocolVersionException&) {
            // There is no common version, but the client should still be told. The reason is
            // recorded and the method returns normally; _prepareResponseOnNegotiation then sends
            // it as an abort.
            _setAbortReasonOnNegotiation(REASON_INCOMPATIBLE_VERSION);
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "Incompatible protocol version is detected.");
            _messageEventListenerOnNotified(hello);
            return;
        }

        bool retry = false;
        if (isLocalLoopback) {
            userNameProtection = false;
            applicationIsolation = false;
        } else {
            userNameProtection = Version::isSupported(Version::FEATURE_UNAME_PROTECT_, peerVersion);
            // Isolation and retry follow the negotiated version, the one that goes into the first
            // response. The client repeats this calculation with the same version and compares the
            // isolation result with its earlier estimate.
            applicationIsolation = Version::isSupported(Version::FEATURE_APP_ISO_ON_SESS_NEGO_, negotiatingVersion);
            retry = authenticationRequired &&
                    Version::isSupported(Version::FEATURE_AUTH_RETRY_SUPPORT_, negotiatingVersion);
        }
        props->setAuthenticationRetrySupport(retry);
        // A client without retry support gets one attempt, whatever the configuration allows.
        if (!retry) {
            props->setMaximumAuthenticationTries(1);
        }
        _LUZOLogDebug(CLAZZ, 0, __LINE__,
                      "notify_hello_msg username_protection=%d, kex_configured=%d, app_iso_on_sess_nego=%d(proc_sep=%d), "
                      "auth_retry_support=%d, max_auth_tries=%d, proto_ver %u.%u",
                      userNameProtection ? 1 : 0, keyExchangeConfigured ? 1 : 0, applicationIsolation ? 1 : 0,
                      ::_kiv::_rt::KivSystem::useProcessSeparation() ? 1 : 0, retry ? 1 : 0,
                      props->getMaximumAuthenticationTries(), major(negotiatingVersion), minor(negotiatingVersion));
        _determineLocalHashedAccessAuthAvailableByRemoteClient(clientVersion);

        if (!isLocalLoopback) {
            // The key exchange response has to be loaded first, because isProtectedKeyLoaded() is
            // asked right after it and again when the cipher is chosen.
            _loadKeyExchangeResponse(hello, nullptr);
            if (_checkServSessServerCertHandler()->requireServerCertSecurity() && !isProtectedKeyLoaded()) {
                // The reason is only recorded and the hello is read to its end.
                // _prepareResponseOnNegotiation checks the reason first, so the client receives
                // the abort instead of a challenge.
                _setAbortReasonOnNegotiation(REASON_KEY_EXHG_REQUIRED);
                _LUZOLogInfo(CLAZZ, 0, __LINE__, "Key exchange is required since RequireServerCertificateSecurity is yes.");
            }
        }
        if (authenticationRequired) {
            // With a maximum of 0 tries, authentication is closed as failed before it begins.
            // _prepareResponseOnFirstRequiring2ndSequence then finds it failed and answers with
            // REASON_AUTH_FAILED. Without retry support the maximum has just been set to 1, so
            // this case does not arise.
            if (retry && props->getMaximumAuthenticationTries() < 1) {
                _finishAuthentication(false);
                _LUZOLogInfo(CLAZZ, 0, __LINE__, "Authentication was rejected since MaximumAuthenticationTries is 0.");
            } else {
                KivpString* name = _getUsername(hello);
                // If no name can be obtained from the hello, the properties are left unchanged.
                if (name != nullptr) {
                    props->setUsernameBytes(name);
                }
            }
        }
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "notify_hello_msg code_page=%u", hello->getEncoding());
        props->setApplicationType(hello->getApplicationType());
        props->setOptionsAsInt(hello->getOptions());
        if (hello->getNoApplicationIOSpecNumberOfFiles() != 0) {
            props->setNoApplicationIO(hello->getNoApplicationIOSpecNumberOfFiles(), hello->getNoApplicationIOSpecFileLength(),
                                      hello->hasNoApplicationIOFlags(0x80), hello->hasNoApplicationIOFlags(0x40),
                                      hello->hasNoApplicationIOFlags(0x20), hello->getNoApplicationIOTimeToMeasure());
        }

        // The client's offers are stored first and judged afterwards. Flags are read only along
        // with a list of transformations, matching the way nextHello writes them.
        if (hello->getBlockCipherNumberOfTransformations() > 0) {
            peerCipherFlags = hello->getBlockCipherFlags();
            peerCipherFlagsExtension = hello->getBlockCipherFlagsExtension();
            for (uint16_t i = 0; i < hello->getBlockCipherNumberOfTransformations(); i++) {
                const uint8_t cipher = hello->getBlockCipherTransformation(i);
                peerCipherTransformations.push_back(cipher);
                _LUZOLogDebug(CLAZZ, 0, __LINE__, "notify_hello_msg cipher=%u", cipher);
            }
        }
        // The cipher must be decided before the digest, because some transformations restrict
        // which digests _decideDigest may choose.
        _decideCipherTransformation();
        if (Cipher::isDefined(decidedCipher)) {
            props->setBlockCipherTransformation(decidedCipher, (decidedCipherFlags & 0x80) != 0,
                                                (decidedCipherFlags & 0x40) != 0, (decidedCipherFlags & 0x01) != 0);
            props->setNoDataIntegrityChecking((decidedCipherFlagsExtension & 0x80) != 0);
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "notify_hello_msg cipher_spec[%u, %02x, %02x]", decidedCipher,
                          decidedCipherFlags, decidedCipherFlagsExtension);
        }
        for (uint16_t i = 0; i < hello->getNumberOfMessageDigestAlgorithms(); i++) {
            const uint8_t digest = hello->getMessageDigestAlgorithm(i);
            peerDigests.push_back(digest);
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "notify_hello_msg digest_alg=%u", digest);
        }
        _decideDigest();
        if (Digest::isDefined(decidedDigest)) {
            props->setMessageDigset(decidedDigest, decidedDigestLengthInBits);
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "notify_hello_msg digest_spec[%u, %u]", decidedDigest,
                          decidedDigestLengthInBits);
        }
        // Algorithm 0 means that the client offered no compression, and the offered values then
        // stay as they were. The decision is still made below, so decidedCompressorAlgorithm is
        // set in both cases.
        if (hello->getCompressorFlagsAlgorithm() != 0) {
            offeredCompressorAlgorithm = hello->getCompressorFlagsAlgorithm();
            offeredCompressorLevel = hello->getCompressorFlagsLevel();
            offeredCompressorFlags = hello->getCompressorFlags();
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "notify_hello_msg compress %u, %u, %02x", offeredCompressorAlgorithm,
                          offeredCompressorLevel, offeredCompressorFlags);
        }
        _decideCompressor();
        if (decidedCompressorAlgorithm != 0) {
            props->setCompressor(decidedCompressorAlgorithm, decidedCompressorLevel, (decidedCompressorFlags & 0x80) != 0,
                                 (decidedCompressorFlags & 0x40) != 0, false);
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "notify_hello_msg compress_spec[%u, %u, %02x]", decidedCompressorAlgorithm,
                          decidedCompressorLevel, decidedCompressorFlags);
        }
        // The smaller of the two limits applies to the session. It is stored in the properties,
        // from where the first response passes it to the client.
        const uint64_t bufferSize = _decideBufferSize(props->getBufferSizeToNotify(), hello->getBufferSize());
        props->setBufferSize(bufferSize);
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "notify_hello_msg sess_buffer_size (%llu, hello=%llu, to_notify=%llu).",
                      static_cast<unsigned long long>(bufferSize), static_cast<unsigned long long>(hello->getBufferSize()),
                      static_cast<unsigned long long>(props->getBufferSizeToNotify()));
        // These bits can only switch a property on. An unset bit leaves the value from the
        // server's own configuration as it is.
        if (hello->hasSessionFlags(0x08)) {
            props->setOutOfOrderHeaderMessaging(true);
        }
        if (hello->hasSessionFlags(0x04)) {
            props->setWaitForSecondaryChannelsStarted(true);
        }
        if (hello->hasSessionFlags(0x02)) {
            props->setNoMultipleConnection(true);
        }
        // Only the client's wish is stored here. The mode actually used is settled in
        // _prepareResponseOfTransportConfiguration.
        props->setQwtpCongestionModeToRequest(hello->getQwtpCongModeRequest());
        props->setCharacterTransferEncoding(hello->getEncoding());
    } catch (...) {
        _messageEventListenerOnNotified(hello);
        throw;
    }
    _messageEventListenerOnNotified(hello);
}

// Chooses the cipher in the server's order of preference, limited to what the client offered. With
// server list X, Y and client list Y, X the result is X. The first match ends the search; if there
// is none, the decided fields keep the values they had before.
void KivpSessionHandler::_decideCipherTransformation() {
    KivpSessionProperties* props = _checkProps();
    // If the configuration rules out block ciphers, the choice is fixed without looking at the
    // client's offer, and both flag bytes are cleared.
    if (props->isNoBlockCipherTransformation()) {
        decidedCipher = 1;
        decidedCipherFlags = 0;
        decidedCipherFlagsExtension = 0;
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "decided_cipher skipped [force_plain].");
        return;
    }
    // Without a loaded key, cryptographic transformations cannot be used on a remote session, so
    // they are passed over. If certificate security is required, nothing is skipped here:
    // notifyHello has then already recorded REASON_KEY_EXHG_REQUIRED for a missing key. Loopback
    // sessions are not restricted.
    const bool skipCryptographic = !isLocalLoopback && !_checkServSessServerCertHandler()->requireServerCertSecurity() &&
                                   !isProtectedKeyLoaded();
    bool skipNoted = false;
    for (size_t i = 0; i < props->getNumberOfBlockCipherTransformations(); i++) {
        const uint8_t cipher = props->getBlockCipherTransformation(i);
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "decide_cipher transform=%u", cipher);
        if (skipCryptographic && Cipher::isCryptographicTransformation(cipher)) {
            // The notice is logged once per decision, even if several transformations in the list
            // are skipped.
            if (!skipNoted) {
                _LUZOLogInfo(CLAZZ, 0, __LINE__,
                             "Cryptographic transformation was skipped since server certificate security is not "
                             "required and a key exchange is not performed.");
                skipNoted = true;
            }
            continue;
        }
        if (!_findInTransformationsNotified(cipher)) {
            continue;
        }
        decidedCipher = cipher;
        // The client's flags are taken over except for bit 0x01, so 0xC1 becomes 0xC0. The result
        // is both applied here and returned to the client in the first response.
        decidedCipherFlags = static_cast<uint8_t>(peerCipherFlags & ~0x01);
        decidedCipherFlagsExtension = peerCipherFlagsExtension;
        // The server may insist on integrity checking. Clearing bit 0x80 of the extension is the
        // refusal the client looks for: 0x80 becomes 0x00, and other bits remain as requested.
        if (props->isRequireDataIntegrityChecking() && (peerCipherFlagsExtension & 0x80) != 0) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "Rejecting a request from the client to disable data integrity checking.");
            decidedCipherFlagsExtension = static_cast<uint8_t>(decidedCipherFlagsExtension & ~0x80);
        }
        return;
    }
}

// Chooses the digest in the server's order of preference, like the cipher. If the decided
// transformation needs a cryptographic digest, other algorithms are passed over even if the client
// offered them.
void KivpSessionHandler::_decideDigest() {
    KivpSessionProperties* props = _checkProps();
    const bool cryptographicOnly = Cipher::isCryptographicTransformationRequiringCryptographicDigest(decidedCipher);
    bool skipNoted = false;
    for (size_t i = 0; i < props->getNumberOfMessageDigestAlgorithms(); i++) {
        const uint8_t digest = props->getMessageDigestAlgorithm(i);
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "decide_digest alg=%u", digest);
        if (cryptographicOnly && !Digest::isSafeCryptographic(digest)) {
            if (!skipNoted) {
                _LUZOLogInfo(CLAZZ, 0, __LINE__,
                             "Non-cryptographic hash was skipped since a cipher transformation was chosen for transport.");
                skipNoted = true;
            }
            continue;
        }
        // The length comes from the digest itself and is stored with it, because the response
        // reports both to the client.
        if (_findInDigestsNotified(digest)) {
            decidedDigest = digest;
            decidedDigestLengthInBits = Digest::lengthInBits(digest);
            return;
        }
    }
    // Unlike the cipher, the digest always gets a value: when no common algorithm is left, this
    // fixed entry with a length of 0 bits is used.
    decidedDigest = 1;
    decidedDigestLengthInBits = 0;
}

void KivpSessionHandler::_decideCompressor() {
    const uint16_t level = offeredCompressorLevel;
    // Accepts a level only if exactly one bit is set. 0x0010 & 0x000F is 0, so it passes; 0x0018 &
    // 0x0017 is 0x0010, so two bits are refused. Zero needs its own test, since it would pass the
    // bit check as well. A refused level switches compression off and does not end the session.
    if (level != 0 && (level & (level - 1)) == 0) {
        decidedCompressorAlgorithm = offeredCompressorAlgorithm;
        decidedCompressorLevel = level;
        // Bit 0x01 is removed from the client's flags before they are used and returned;
        // accordingly notifyHello passes false for it to the properties.
        decidedCompressorFlags = static_cast<uint8_t>(offeredCompressorFlags & ~0x01);
    } else {
        decidedCompressorAlgorithm = 0;
        decidedCompressorLevel = 0;
    }
}

// Returns the smaller limit, with 0 on either side meaning that this side sets none. For 0 and
// 65536 the result is 65536; for 0 and 0 it is the largest 64-bit value. Without the replacement,
// a 0 would win the comparison and leave a buffer of size zero.
uint64_t KivpSessionHandler::_decideBufferSize(uint64_t a, uint64_t b) {
    const uint64_t unlimited = std::numeric_limits<uint64_t>::max();
    const uint64_t first = a == 0 ? unlimited : a;
    const uint64_t second = b == 0 ? unlimited : b;
    return first < second ? first : second;
}

// Searches the encodings collected from the welcome. An empty list matches nothing, which sends
// _decideEncoding to its UTF-8 fallback.
bool KivpSessionHandler::_findInEncodingsNotified(uint16_t id) const {
    for (uint16_t value : peerEncodings) {
        if (value == id) {
            return true;
        }
    }
    return false;
}

// Searches the digests collected from the hello, so notifyHello has to fill the list before
// _decideDigest runs.
bool KivpSessionHandler::_findInDigestsNotified(uint8_t id) const {
    for (uint8_t value : peerDigests) {
        if (value == id) {
            return true;
        }
    }
    return false;
}

// Searches the transformations collected from the hello. With no offers the answer is false, and
// no cipher from the server's list is chosen.
bool KivpSessionHandler::_findInTransformationsNotified(uint8_t id) const {
    for (uint8_t value : peerCipherTransformations) {
        if (value == id) {
            return true;
        }
    }
    return false;
}

// Reads the client's key exchange answer; notifyHello passes the hello and a null response. A
// loopback session has no key exchange, so the handler is not asked for at all.
void KivpSessionHandler::_loadKeyExchangeResponse(msg::KivpHelloMessage* hello, msg::KivpResponseMessage* response) {
    if (!isLocalLoopback) {
        _checkKeyExchangeHandler()->loadResponse(hello, response);
    }
}

// Serving side: responses.

void KivpSessionHandler::_prepareResponseOnNegotiation(msg::KivpResponseMessage* response) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "prepare_resp_msg_on_neg ...");
    if (response == nullptr) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "prepare_resp_msg_on_neg skipped [null_ptr].");
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    // A reason recorded while reading the client's message takes precedence over the normal
    // answer. The response then contains just the negotiation flag and the abort, without version
    // or decisions, and the negotiation is finished in failure on this side too.
    if (negotiationFailureReason != 0) {
        response->setFlags(Response::FLAGS_NEG_);
        response->setAbort(negotiationFailureReason);
        if (supportsAuthenticationRetry() && negotiationFailureReason == REASON_AUTH_FAILED) {
            _finishAuthentication(false);
        }
        _finishNegotiation(false);
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "prepare_resp_msg_on_neg skipped [aborted, %04x].", negotiationFailureReason);
        return;
    }
    // The first response normally opens a second round. If the session is already negotiated at
    // that point, or from the second round on, the answer reports the state of the authentication
    // instead.
    if (negotiationMessageCount > 1 || (negotiationMessageCount == 1 && negotiated)) {
        _prepareResponseOnFirstNegotiatedOrFollowing(response);
    } else {
        _prepareResponseOnFirstRequiring2ndSequence(response);
    }
    // The server's decisions are sent once, in the first response, which is where the client reads
    // them in _notifyFirstResponse. The version sent is the negotiating one, as it is not
    // confirmed until the client's next request arrives.
    if (negotiationMessageCount == 1) {
        KivpSessionProperties* props = _checkProps();
        response->setProtocolVersionFirst(negotiatingVersion);
        if (Digest::isDefined(props->getMessageDigestAlgorithm())) {
            response->setMessageDigest(props->getMessageDigestAlgorithm(), props->getMessageDigestLengthInBits());
        }
        if (props->getCompressorAlgorithm() != 0) {
            response->setCompressorScheme(props->getCompressorAlgorithm(), props->getCompressorLevel());
            // Scheme and level come from the properties, the flags from the decision made in
            // notifyHello. An undefined or unchosen entry is left out, so the client keeps its own
            // value.
            response->addCompressorFlags(decidedCompressorFlags);
        }
        if (Cipher::isDefined(props->getBlockCipherTransformation())) {
            response->setBlockCipherTransformation(props->getBlockCipherTransformation());
            response->addBlockCipherFlags(decidedCipherFlags);
            response->addBlockCipherFlagsExtension(decidedCipherFlagsExtension);
        }
        response->setSessionBufferSize(props->getBufferSize());
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "prepare_resp_msg_on_nego ses_buffer_size %llu",
                      static_cast<unsigned long long>(props->getBufferSize()));
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "prepare_resp_msg_on_neg done.");
}

// Fills the first response of a session that needs another round. It carries the negotiation flag
// without an acknowledgement, and a challenge if the client has to log in.
void KivpSessionHandler::_prepareResponseOnFirstRequiring2ndSequence(msg::KivpResponseMessage* response) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "prepare_resp_msg_on_first_requiring_2nd_seq ...");
    response->setFlags(Response::FLAGS_NEG_);
    if (!authenticationRequired) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "prepare_resp_msg_on_first_requiring_2nd_seq skipped [no_auth_required].");
        return;
    }
    // Authentication can already have failed here, namely when notifyHello found a maximum of 0
    // tries. The abort replaces the challenge, so the client does not begin a login that cannot
    // succeed.
    if (supportsAuthenticationRetry() && isAuthenticationFailed()) {
        _setAbortReasonOnNegotiation(REASON_AUTH_FAILED);
        response->setAbort(negotiationFailureReason);
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "prepare_resp_msg_on_first_requiring_2nd_seq skipped [auth_already_failed].");
        return;
    }
    _prepareChallengeOnFirstResponse(response);
}

// Three outcomes are told apart: authentication still running gives the negotiation flag alone, a
// finished and accepted session adds the acknowledgement, and a failed login gives the flag
// without it. The client branches on the acknowledgement in _notifyResponseOnNegotiation.
void KivpSessionHandler::_prepareResponseOnFirstNegotiatedOrFollowing(msg::KivpResponseMessage* response) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "prepare_resp_msg_on_first_negotiated_or_following ...");
    if (!authenticationFinished) {
        response->setFlags(Response::FLAGS_NEG_);
        // The transport settings go out up to the second message even if the login is still
        // running, because the client reads them in that round. Later retry rounds leave them out.
        if (negotiationMessageCount <= 2) {
            _prepareResponseOfTransportConfiguration(response);
        }
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "prepare_resp_msg_on_first_negotiated_or_following done (auth_finished).");
        return;
    }
    if (!authenticationRequired || authenticationSucceeded) {
        response->setFlags(Response::FLAGS_NEG_ | Response::FLAGS_ACK_);
        if (negotiationMessageCount <= 2) {
            _prepareResponseOfTransportConfiguration(response);
        }
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "prepare_resp_msg_on_first_negotiated_or_following done.");
        return;
    }
    _checkEstablished();
    response->setFlags(Response::FLAGS_NEG_);
    // The failure is recorded in both cases, but the abort is attached only with retry support.
    // Without it, the missing acknowledgement is what tells the client that the login was refused.
    _setAbortReasonOnNegotiation(REASON_AUTH_FAILED);
    if (supportsAuthenticationRetry()) {
        response->setAbort(negotiationFailureReason);
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "prepare_resp_msg_on_first_negotiated_or_following done (auth_failed, %04x).",
                  negotiationFailureReason);
}

void KivpSessionHandler::_prepareResponseOfTransportConfiguration(msg::KivpResponseMessage* response) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "prepare_resp_msg_transport_conf ...");
    KivpSessionProperties* props = _checkProps();
    const uint16_t requested = props->getQwtpCongestionModeToRequest();
    uint16_t mode = 0;
    // With an authentication handler, the congestion mode results from the client's request and
    // the modes the configuration adds or removes. Without one, the request is reduced to on or
    // off: a requested 0 stays 0, and 3 becomes 1.
    if (serverSessionClientAuthHandler != nullptr) {
        try {
            mode = serverSessionClientAuthHandler->queryQwtpCongestionModeFlags(
                requested, props->getQwtpCongestionModesPlus(), props->getQwtpCongestionModesMinus());
        } catch (const ::_kiv::auth::KivsaAuthException& e) {
            throw KivpException(CLAZZ, __LINE__, &e, 0);
        }
    } else {
        mode = requested != 0 ? 1 : 0;
    }
    // The mode is both sent and stored, so the two ends work with the same value.
    response->setSessionQwtpCongModeResponse(mode);
    props->setQwtpCongestionMode(mode);
    _prepareResponseForSupposedSecondaryChannels(response);
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "prepare_resp_msg_transport_conf done.");
}

// Offers further connections to the client. The application type and the confirmed protocol
// version must both support them, and the client must not have asked for a single connection. The
// response is filled first and then read back by _loadSupposedSecondaryChannels, which sets up the
// server's own side.
void KivpSessionHandler::_prepareResponseForSupposedSecondaryChannels(msg::KivpResponseMessage* response) {
    KivpSessionProperties* props = _checkProps();
    if (!KivpSessionOperationHandler::s_supportsMultipleConnection(props->getApplicationType())) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "prepare_resp_msg_sch skipped [app_type_mcd_not_supported].");
        return;
    }
    if (!Version::isSupported(Version::FEATURE_MULTI_CONN_, validatedVersion)) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "prepare_resp_msg_sch skipped [mcd_not_supported, ver=(%u.%u)].",
                      major(validatedVersion), minor(validatedVersion));
        return;
    }
    if (props->getNoMultipleConnection()) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "prepare_resp_msg_sch skipped [mcd_not_requested].");
        return;
    }
    const size_t entries = props->getNumberOfSecondaryChannelServiceProperties();
    unsigned short running = 0;
    for (size_t e = 0; e < entries; e++) {
        KivpSessionSecondaryChannelServiceProperties entry;
        props->querySecondaryChannelServiceProperties(e, entry);
        uint16_t port = entry.getBasePort();
        uint16_t qwtpPort = entry.getBaseQwtpPort();
        // Ports are counted upwards only for a QWTP entry configured with several ports from its
        // base. In the other cases all channels of an entry share the same port numbers.
        const bool advance = entry.isQwtp() && entry.isMultiplePortFromBase();
        const std::string& hostname = entry.getHostname();
        const int32_t degree = entry.getMultipleDegree();
        int32_t first = 0;
        if (e == 0) {
            // An identifier is needed only if there can be more than one connection, so that they
            // can be assigned to the same session. It is generated with the first entry, and one
            // that already exists is not replaced.
            if ((entries > 1 || degree > 1) && sessionIdentifier == nullptr) {
                sessionIdentifier = KivpSessionIdentifier::generateUniqueIdentifier();
                response->setSessionIdEncoded(wireLength(CLAZZ, sessionIdentifier->getEncodedLength()),
                                              sessionIdentifier->getEncodedPtr());
            }
            // The first port of the first entry belongs to the primary connection.
            if (advance) {
                port = KivpSessionUtility::nextPortNumber(port);
                qwtpPort = KivpSessionUtility::nextPortNumber(qwtpPort);
            }
            // Channel 0 of the first entry is the primary connection, so counting starts at 1.
            // With one entry of degree 3 this gives two options, using the next port and the one
            // after it. A second entry of degree 2 starts at 0 and adds two more from its own base
            // port. A single entry of degree 1 adds none.
            first = 1;
        }
        for (int32_t channel = first; channel < degree; channel++) {
            response->addSessionSecondaryChannelOption(port, entry.isTcp(), entry.isQwtp(), qwtpPort, entry.isWss(),
                                                       entry.isWs(), wireLength(CLAZZ, hostname.size()),
                                                       hostname.empty() ? nullptr : hostname.data());
            // Numbers the options across all entries, starting at 1, so the channel handler
            // receives a running number and not an index within one entry.
            running++;
            _checkChannelHandler()->onSecondaryChannelOptionLoaded(running, port, entry.isTcp(), entry.isQwtp(), qwtpPort,
                                                                   entry.isWss(), entry.isWs(), hostname);
            // Moves on after the option has been written, so the current channel keeps its port
            // and the next one in this entry gets the following number.
            if (advance) {
                port = KivpSessionUtility::nextPortNumber(port);
                qwtpPort = KivpSessionUtility::nextPortNumber(qwtpPort);
            }
        }
    }
    // If no option was added, this call returns without creating a cluster.
    _loadSupposedSecondaryChannels(response);
}

void KivpSessionHandler::_completeResponseOnNegotiation(msg::KivpResponseMessage* response) {
    // In the first round there is nothing to finish yet. If the response contains a challenge, the
    // session now waits for the client's answer, which the flag records.
    if (negotiationMessageCount < 2) {
        if (response->hasChallenge()) {
            onChallenge = true;
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "complete_resp auth_started [challenge_loaded].");
        }
        return;
    }
    const bool acknowledged = response->hasFlags(Response::FLAGS_ACK_);
    // Without retry support the second response settles the negotiation, successfully or not
    // according to the acknowledgement. Two cases stay open here: sessions with retry, whose login
    // may go on, and accepted sessions with application isolation. A refused session is finished
    // even with isolation.
    if (!supportsAuthenticationRetry() && !(applicationIsolation && acknowledged)) {
        _finishNegotiation(acknowledged);
    }
}

// Serving side: requests.

void KivpSessionHandler::_notifyRequestOnNegotiation(msg::KivpRequestMessage* request) {
    try {
        _checkProps()->setPeerProtocolVersion(request->getProtocolVersion());
        const uint16_t abortReason = request->hasAbort() ? request->getAbortReason() : 0;
        // The client's abort is handled before the round is considered, so an aborted request does
        // not reach the authentication. With retry support a REASON_AUTH_FAILED means that the
        // client has stopped answering, and the login is closed with that cause.
        if (reason::isFailure(abortReason)) {
            _setAbortReasonOnNegotiation(abortReason);
            if (supportsAuthenticationRetry() && abortReason == REASON_AUTH_FAILED) {
                loginFailureCause = "the client had no further answer";
                _finishAuthentication(false);
            }
            _finishNegotiation(false);
            _LUZOLogInfo(CLAZZ, 0, __LINE__,
                         "A request to the server on negotiation has an error. So it was finished in failure.");
        } else if (negotiationMessageCount > 1) {
            // The client has read the first response with the negotiated version and continued
            // without an abort, which confirms the version. The check for multiple connections
            // uses the validated version, so it must be set before the next response is prepared.
            if (negotiationMessageCount == 2) {
                _setValidatedProtocolVersion(negotiatingVersion);
            }
            _performAuthenticationOnRequestNotified(request);
            // The request is counted in both statistics after its authentication step has
            // returned. An aborted request, or one whose handling throws, is not counted.
            rxStatistics.countNumberOfRequestsCompleted(1);
            rxStatisticsMultipleSupported.countNumberOfRequestsCompleted(1);
        }
    } catch (...) {
        // The listener is told of the request even if handling it failed, and the exception then
        // continues to the caller.
        _messageEventListenerOnNotified(request);
        throw;
    }
    _messageEventListenerOnNotified(request);
}

}  // namespace _kiv::proto

// The runtime makes the process's version manager at set-up without naming the session layer:
// the negotiation, which asks it, hands the maker down at load time. Extern so that a process
// that negotiates nothing itself (a test of the runtime) can still link it.
extern "C" const bool kivp_version_managers_handed_down = [] {
    ::_kiv::_rt::kivProtocolVersionsMaker() = [](bool serving) -> ::_kiv::_rt::KivProtocolVersions* {
        // The runtime passes in which side the process is on, and the choice of manager follows
        // from that: the server's manager when serving, the client's otherwise.
        if (serving) {
            return ::_kiv::proto::version::KivpProtocolVersionServerManager::createInstance();
        }
        return ::_kiv::proto::version::KivpProtocolVersionClientManager::createInstance();
    };
    // The value itself carries no information. It gives the constant an initialiser, so that the
    // assignment above runs while the program is being loaded, before main begins.
    return true;
}();
