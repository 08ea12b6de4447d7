/*
 * Decides whether a server may be believed and, if so, yields the session public key it signed.
 * The setters collect a certificate with its chain or a bare host key, plus the signed message and
 * signature, and validate() then does the work. A certificate is judged by its path, a bare key by
 * the user's known_hosts file and, where the mode asks for it, by the user. In both cases the
 * signature must verify before the message is read as the session key. Refusals return false,
 * while misuse and a stopped run throw.
 */
#include "security/kivp_server_cert_handler.h"

#include <new>

#include "crypto/security/luzo_message_digest.h"
#include "crypto/security/luzo_signature.h"
#include "crypto/security/spec/luzo_key_spec.h"
#include "foundation/cutil/luzo_base64.h"
#include "foundation/io/io_exceptions.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/failure_detail.h"
#include "foundation/rt/luzo_system.h"
#include "foundation/rt/reasons.h"
#include "foundation/rt/text.h"
#include "foundation/util/interaction/interaction_exceptions.h"
#include "pki/cert/luzo_cert_path.h"
#include "pki/luzo_pki_utility.h"
#include "protocol/messages/kivp_exception.h"
#include "runtime/log/kiv_cli_terminal_log.h"
#include "runtime/std/kiv_std_signal.h"
#include "security/interaction/kivp_question_events.h"
#include "security/kivs_caught_log.h"
#include "security/kivs_cert_path_validator.h"
#include "security/kivs_cert_store.h"
#include "security/kivs_key_store.h"
#include "security/kivs_known_hosts.h"
#include "security/kivs_utility.h"

namespace _kiv::proto::security {

using ::_kiv::proto::interaction::KivpKnownHostsKeyConfirmationEvent;
using ::_kiv::proto::interaction::handler::KivpKnownHostsKeyConfirmationEventDefaultHandler;
using ::_kiv::proto::interaction::handler::KivpKnownHostsKeyConfirmationEventHandler;
using ::_kiv::security::KivsCertPathValidator;
using ::_kiv::security::KivsKnownHost;
using ::_kiv::security::KivsKnownHostsFile;
using ::luzo::_rt::LuzoException;
using ::luzo::_rt::LuzoIllegalArgumentException;
using ::luzo::_rt::LuzoIllegalStateException;
using ::luzo::_rt::LuzoInsufficientBufferException;
using ::luzo::_rt::LuzoRuntimeException;
using ::luzo::_rt::LuzoStdException;
using ::luzo::security::LuzoSignature;
using ::luzo::security::_pki::LuzoPKIUtility;
using ::luzo::security::cert::LuzoCertificateFactory;
using ::luzo::security::cert::LuzoCertPath;
using ::luzo::security::cert::param::LuzoCertificateFactoryCertPathCreationParameter;
using ::luzo::security::key::LuzoKeyFactory;
using ::luzo::security::key::LuzoPublicKey;
using ::luzo::security::spec::LuzoX509EncodedKeySpec;

// One instance serves every handler object that was created without a confirmation handler of its
// own.
KivpKnownHostsKeyConfirmationEventDefaultHandler KivpSessionServerCertHandler::KH_KEY_CONFIRM_DEFAULT_HANDLER_;

namespace {

constexpr const char* SIGNATURE_FAILURE = "Validation of the server certificate was failed.";
// This text is passed as a format string with the path as its one argument, so it must keep
// exactly one %s.
constexpr const char* NOT_FOUND =
    "The host key given from the server was not found in your known_hosts file (%s). So the key will be rejected.";
constexpr const char* CHANGED_WARNING =
    "!![WARNING] A server key might be changed or unexpected key might be requested.!!";

// The user sees why the server was refused: a known_hosts file that cannot be read or written
// otherwise ends the run with no word about the file.
void reportKnownHostsFailure(int32_t line, const LuzoException& e) {
    // The line number comes from the caller, so the diagnostic log tells a failed read from a
    // failed save, though the text is the same.
    _KIV_CLITerminalLog(true, "An I/O error occurred in processing a known_hosts file. %s", e.getMessages().c_str());
    ::_kiv::security::kivsLogCaught(KivpSessionServerCertHandler::CLAZZ, line,
                                    "An I/O error occurred in processing a known_hosts file. %s", e);
}

size_t encodedLengthOf(const LuzoPublicKey& key) {
    try {
        // Asking with no buffer is expected to fail, and the exception carries the size needed. A
        // call that returns normally gives no size, so it is treated as an internal error below.
        key.getEncoded(nullptr, 0);
    } catch (const LuzoInsufficientBufferException& e) {
        return static_cast<size_t>(e.getRequired());
    }
    _LUZOLogUnexpected(KivpSessionServerCertHandler::CLAZZ, 0, __LINE__, "Internal error.");
    throw LuzoRuntimeException(KivpSessionServerCertHandler::CLAZZ, __LINE__, "Internal error.");
}

std::vector<unsigned char> copyOf(const void* bytes, size_t length) {
    try {
        const auto* p = static_cast<const unsigned char*>(bytes);
        // The handler keeps its own copy, so the caller's buffer may go away before validate()
        // runs. A length of 0 gives an empty vector.
        return std::vector<unsigned char>(p, p + length);
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(KivpSessionServerCertHandler::CLAZZ, __LINE__, e);
    }
}

}  // namespace

// The key factory is fixed to RSA, which the algorithm label built in _computeFingerPrint relies
// on. A confirmation handler passed in is called later, during validate(), so it must still exist
// then.
KivpSessionServerCertHandler::KivpSessionServerCertHandler(
    bool require, bool rejectFallback, const std::string& remoteHostname, bool ignoreCertCNInvalid,
    bool ignoreCertDateAndTimeInvalid, bool ignoreUnknownCA, bool ignoreRevocation, bool ocspRevocationEnabled,
    int32_t strictHostKeyChecking, KivpKnownHostsKeyConfirmationEventHandler* handler)
    : KivpServerCertHandler(require, rejectFallback),
      remoteHostname_(remoteHostname),
      ignoreCertCNInvalid_(ignoreCertCNInvalid),
      ignoreCertDateAndTimeInvalid_(ignoreCertDateAndTimeInvalid),
      ignoreUnknownCA_(ignoreUnknownCA),
      ignoreRevocation_(ignoreRevocation),
      ocspRevocationEnabled_(ocspRevocationEnabled),
      strictHostKeyChecking_(strictHostKeyChecking),
      keyFactory_(LuzoKeyFactory::createInstance("RSA")),
      certificateFactory_(LuzoCertificateFactory::createInstance("X.509")),
      handler_(handler != nullptr ? handler : &KH_KEY_CONFIRM_DEFAULT_HANDLER_) {}

KivpSessionServerCertHandler::~KivpSessionServerCertHandler() = default;

KivpSessionServerCertHandler* KivpSessionServerCertHandler::createInstance(
    bool requireServerCertSecurity, bool rejectFallbackServerCertSecurity, const std::string& remoteHostname,
    bool ignoreCertCNInvalid, bool ignoreCertDateAndTimeInvalid, bool ignoreUnknownCA, bool ignoreRevocation,
    bool ocspRevocationEnabled, int32_t strictHostKeyChecking, KivpKnownHostsKeyConfirmationEventHandler* handler) {
    // The constructor does not check the mode, so it is checked here, before anything is built. An
    // unknown value that got through would surface only when an unlisted host turns up.
    if (!_supportedStrictHostKeyChecking(strictHostKeyChecking)) {
        throw LuzoIllegalArgumentException(CLAZZ, __LINE__, "Unsupported value of StrictHostKeyChecking.");
    }
    try {
        // The caller owns the returned object.
        return new KivpSessionServerCertHandler(requireServerCertSecurity, rejectFallbackServerCertSecurity,
                                                remoteHostname, ignoreCertCNInvalid, ignoreCertDateAndTimeInvalid,
                                                ignoreUnknownCA, ignoreRevocation, ocspRevocationEnabled,
                                                strictHostKeyChecking, handler);
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

// Takes the key as an X.509 public key structure. The new key is built before the old one is
// replaced, so bytes that fail to parse leave the earlier key in place. If a certificate is set as
// well, validate() uses the certificate and ignores this key.
void KivpSessionServerCertHandler::setEncodedServerPublicKey(const void* bytes, size_t length) {
    if (!keyFactory_) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    std::unique_ptr<LuzoX509EncodedKeySpec> spec(LuzoX509EncodedKeySpec::createInstanceFromX509PublicKeyInfo(bytes, length));
    serverPublicKey_.reset(keyFactory_->createPublic(*spec));
}

void KivpSessionServerCertHandler::setEncodedServerCertificate(const void* bytes, size_t length) {
    if (!certificateFactory_) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    // Setting a certificate moves validate() to the path check, and known_hosts is then not
    // consulted.
    serverCertificate_.reset(certificateFactory_->createCertificate(bytes, length));
}

// The order of calls counts: _validateChain puts these certificates after the server's own, in the
// order they were added.
void KivpSessionServerCertHandler::addEncodedChainCertificate(const void* bytes, size_t length) {
    if (!certificateFactory_) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    std::unique_ptr<::luzo::security::cert::LuzoCertificate> certificate(
        certificateFactory_->createCertificate(bytes, length));
    try {
        // If the vector cannot grow, the local pointer still owns the certificate and frees it.
        chain_.push_back(std::move(certificate));
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

// The message has two uses: it is the data the signature covers and, once that verifies, the
// encoded session public key.
void KivpSessionServerCertHandler::setMessage(const void* bytes, size_t length) { message_ = copyOf(bytes, length); }

void KivpSessionServerCertHandler::setSignature(const void* bytes, size_t length) {
    signature_ = copyOf(bytes, length);
}

// Has a key to return only after validate() has succeeded. The reference refers to an object this
// handler owns, so it must not be used after the handler is gone.
const LuzoPublicKey& KivpSessionServerCertHandler::getSessionPublicKey() const {
    if (!sessionPublicKey_) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__, "No session public key is held.");
    }
    return *sessionPublicKey_;
}

void KivpSessionServerCertHandler::querySessionEvent(::_kiv::proto::interaction::KivpSessionEvent& event) const {
    // Both strings are filled by _computeFingerPrint, which runs only for a bare host key. After a
    // certificate check they are empty and the event is left as it came.
    if (!fingerPrint_.empty()) {
        event.setServerKeyFingerPrint("SHA256:" + fingerPrint_);
    }
    if (!serverKeyAlgorithm_.empty()) {
        event.setServerKeyAlgorithm(serverKeyAlgorithm_);
    }
}

std::string KivpSessionServerCertHandler::_getHomeDirectory() const {
    return ::luzo::_rt::LuzoSystem::getHomeDirectory(nullptr);
}

// Drops the certificate and the host key once a verdict is reached, but keeps any session key. A
// later validate() without new credentials therefore returns true after a success and throws if no
// session key was ever obtained.
void KivpSessionServerCertHandler::_releaseCredentials() {
    serverCertificate_.reset();
    serverPublicKey_.reset();
}

// Runs in a fixed order: judge the certificate or host key, verify the signature, save a newly
// accepted host, then build the session key. Each false return releases the credentials first.
bool KivpSessionServerCertHandler::validate() {
    std::unique_ptr<KivsKnownHost> candidate;
    std::string knownHostsPath;
    // This value stands for the certificate branch too, which never changes it, so a certificate
    // never leads to a known_hosts save.
    HostDecision decision = HostDecision::KNOWN;
    if (serverCertificate_) {
        // The factory is needed only at the end, to build the session key, but its absence is
        // caught before any checking or asking starts.
        if (!keyFactory_) {
            throw LuzoIllegalStateException(CLAZZ, __LINE__);
        }
        if (!_validateChain()) {
            _releaseCredentials();
            return false;
        }
    } else if (!serverPublicKey_) {
        // The credentials of an earlier successful run were released, so the session key it left
        // is the proof that the check was done.
        if (sessionPublicKey_) {
            return true;
        }
        throw LuzoIllegalStateException(CLAZZ, __LINE__, "No server credential was given.");
    } else {
        if (!keyFactory_) {
            throw LuzoIllegalStateException(CLAZZ, __LINE__);
        }
        // This may wait for the user's answer. It fills the candidate entry and the path that the
        // save below needs.
        decision = _decideKnownHost(candidate, knownHostsPath);
        if (decision == HostDecision::REJECT) {
            _releaseCredentials();
            return false;
        }
    }
    if (!_verifySignature()) {
        _KIV_CLITerminalLog(true, "%s", SIGNATURE_FAILURE);
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "%s", SIGNATURE_FAILURE);
        _releaseCredentials();
        return false;
    }
    // known_hosts changes only once the server has proved it holds the key.
    if (decision == HostDecision::ACCEPT_AND_SAVE) {
        // A failed save refuses the server although its signature verified, so an accepted key is
        // never used without being recorded.
        try {
            KivsKnownHostsFile::save(knownHostsPath, *candidate);
        } catch (const LuzoException& e) {
            reportKnownHostsFailure(__LINE__, e);
            _releaseCredentials();
            return false;
        }
    }
    // The message is parsed as a key only here, after the signature has shown that the server
    // vouches for these bytes.
    std::unique_ptr<LuzoX509EncodedKeySpec> spec(
        LuzoX509EncodedKeySpec::createInstanceFromX509PublicKeyInfo(message_.data(), message_.size()));
    sessionPublicKey_.reset(keyFactory_->createPublic(*spec));
    _releaseCredentials();
    return true;
}

// Needs a certificate or a host key to be present, which validate() ensures. The certificate goes
// first, as it does there, so the signature is checked against the same credential that was
// judged.
bool KivpSessionServerCertHandler::_verifySignature() {
    std::unique_ptr<LuzoSignature> signature(LuzoSignature::createInstance(LuzoSignature::SHA256_RSA));
    if (serverCertificate_) {
        signature->initVerify(*serverCertificate_);
    } else {
        signature->initVerify(*serverPublicKey_);
    }
    signature->update(message_.data(), message_.size());
    return signature->verify(signature_.data(), signature_.size());
}

bool KivpSessionServerCertHandler::_validateChain() {
    if (!certificateFactory_) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    std::unique_ptr<LuzoCertificateFactoryCertPathCreationParameter> parameter(
        LuzoCertificateFactoryCertPathCreationParameter::createInstance());
    // The server's certificate goes in first and the chain follows, so the path starts at the
    // server.
    parameter->addCertificate(*serverCertificate_);
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "validate_chain server_cert %s",
                  LuzoPKIUtility::getSubjectName(*serverCertificate_).c_str());
    for (size_t i = 0; i < chain_.size(); ++i) {
        if (!chain_[i]) {
            throw LuzoIllegalStateException(CLAZZ, __LINE__);
        }
        parameter->addCertificate(*chain_[i]);
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "validate_chain chain_cert[%d] : %s", static_cast<int>(i),
                      LuzoPKIUtility::getSubjectName(*chain_[i]).c_str());
    }
    std::unique_ptr<LuzoCertPath> path(certificateFactory_->createCertPath(*parameter));
    std::unique_ptr<KivsCertPathValidator> validator(KivsCertPathValidator::createInstance(*path));
    // The ignore flags are only handed on here; the validator applies them along with the host
    // name.
    validator->setup(remoteHostname_, ignoreCertCNInvalid_, ignoreCertDateAndTimeInvalid_, ignoreUnknownCA_,
                     ignoreRevocation_, ocspRevocationEnabled_);
    if (validator->validate()) {
        return true;
    }
    // A stop during the revocation question (a responder that never answers) is the run stopped,
    // not a certificate refused.
    if (const uint16_t stopped = _kiv_std_signal_manager_stop_reason(); stopped != 0) {
        throw ::_kiv::proto::KivpException(CLAZZ, __LINE__, stopped);
    }
    // The reason reaches the terminal with the run's failure line, not only the diagnostic log.
    const std::string unreadable =
        ::_kiv::security::KivsKeyStore::getTrustFileProblem(::_kiv::security::KivsKeyStore::TrustFile::KIVP);
    const std::string& revocation = ::_kiv::security::KivsCertStore::getSystemCertStore().getRevocationFileProblem();
    // One cause is reported, the most basic first: an unreadable trust file, then a revocation
    // file problem, then the validator's own reason. With revocation ignored, a revocation file
    // problem is passed over and the validator's reason is given.
    std::string cause;
    if (!unreadable.empty()) {
        cause = unreadable;
    } else if (!ignoreRevocation_ && !revocation.empty()) {
        cause = revocation;
    } else {
        cause = "the server certificate could not be verified (" + validator->getFailure() + "); see CACertificateFile";
    }
    ::_kiv::reason::noteFailureDetail({::_kiv::reason::KEY_EXHG_REQUIRED, "", "", cause});
    return false;
}

// KNOWN means the host's first entry holds this key, ACCEPT_AND_SAVE that the key may be used and
// must be recorded, and REJECT that the server is refused. Nothing is written here: validate()
// saves the candidate after the signature check.
KivpSessionServerCertHandler::HostDecision KivpSessionServerCertHandler::_decideKnownHost(
    std::unique_ptr<KivsKnownHost>& candidate, std::string& path) {
    if (!serverPublicKey_ || handler_ == nullptr) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    KivpKnownHostsKeyConfirmationEvent event;
    try {
        // A host name or key that cannot form an entry could be neither compared nor saved, so it
        // is refused at once.
        candidate.reset(KivsKnownHost::createInstance(remoteHostname_, *serverPublicKey_));
    } catch (const LuzoException& e) {
        ::_kiv::security::kivsLogCaught(CLAZZ, __LINE__, "The given host key or its host name is invalid.  %s", e);
        return HostDecision::REJECT;
    }
    const std::string home = _getHomeDirectory();
    // Without a home directory there is no known_hosts path to read or to save to.
    if (home.empty()) {
        return HostDecision::REJECT;
    }
    path = home + "/.kiv/known_hosts";
    // The two flags end up as opposites: an entry with another key makes the host changed, and no
    // entry at all leaves it new.
    bool hitAlternative = false;
    bool newUnknown = true;
    try {
        std::unique_ptr<KivsKnownHostsFile> file;
        try {
            file.reset(KivsKnownHostsFile::createInstance(path));
        } catch (const ::luzo::io::LuzoFileNotFoundException&) {
            // No file yet reads as an empty one.
        }
        // A missing file leaves the pointer null, so the loop is skipped and the host counts as
        // new. Other errors while reading reach the outer catch and refuse the server.
        while (file && file->hasNextHost()) {
            std::unique_ptr<KivsKnownHost> host(file->createNextHost());
            // Host names compare without regard to case, so an entry for HOST.example serves
            // host.example.
            if (host->isComment() ||
                ::luzo::_rt::tcscasecmp(host->getHostname().c_str(), remoteHostname_.c_str()) != 0) {
                continue;
            }
            // Only the host's first entry counts.
            if (host->equals(*candidate)) {
                // A known key needs no question, but its fingerprint is still computed so that
                // querySessionEvent can report it.
                _computeFingerPrint();
                return HostDecision::KNOWN;
            }
            // If a host is listed with key A and then key B, a server offering B stops at A and
            // counts as changed.
            hitAlternative = true;
            newUnknown = false;
            break;
        }
    } catch (const LuzoException& e) {
        reportKnownHostsFailure(__LINE__, e);
        return HostDecision::REJECT;
    }
    // Not asking accepts only a host never seen: a changed key needs the user's say.
    if (strictHostKeyChecking_ == STRICT_YES || (strictHostKeyChecking_ == STRICT_NO && hitAlternative)) {
        // STRICT_YES refuses new and changed hosts alike. STRICT_NO refuses a changed key, with a
        // warning, and lets a new one through to be saved below.
        if (strictHostKeyChecking_ == STRICT_NO) {
            _KIV_CLITerminalLog(true, "%s", CHANGED_WARNING);
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "%s", CHANGED_WARNING);
        }
        _KIV_CLITerminalLog(true, NOT_FOUND, path.c_str());
        _LUZOLogInfo(CLAZZ, 0, __LINE__, NOT_FOUND, path.c_str());
        return HostDecision::REJECT;
    }
    // Needed by both remaining modes: the question shows the fingerprint, and querySessionEvent
    // reports it for a key accepted unasked.
    _computeFingerPrint();
    if (strictHostKeyChecking_ == STRICT_NO) {
        return HostDecision::ACCEPT_AND_SAVE;
    }
    // createInstance refuses unknown modes, so this guards against a value that slipped past it,
    // which must not be taken as permission to ask.
    if (strictHostKeyChecking_ != STRICT_ASK) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__, "Unsupported value of StrictHostKeyChecking.");
    }
    event.setHostname(remoteHostname_);
    event.setFingerPrintAlgorithm("SHA256");
    event.setFingerPrint(fingerPrint_);
    // These flags let the handler word the question differently for a changed key and for a new
    // host.
    event.setHitAlternativeKnownHostKey(hitAlternative);
    event.setNewUnknownHostKey(newUnknown);
    event.setKnownHostsPath(path);
    std::unique_ptr<::luzo::util::interaction::LuzoInteractiveEventResponse> response;
    try {
        response.reset(handler_->createPerform(event));
    } catch (const ::luzo::util::interaction::LuzoInteractionException& e) {
        // Nobody could be asked: the refusal says why with the run's failure line.
        ::_kiv::reason::noteFailureDetail({::_kiv::reason::KEY_EXHG_REQUIRED, "", "", e.getMessage()});
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "%s", e.getMessage().c_str());
        return HostDecision::REJECT;
    }
    // A stop while the question waited leaves no answer: the run was stopped, no key refused.
    if (const uint16_t stopped = _kiv_std_signal_manager_stop_reason(); stopped != 0) {
        throw ::_kiv::proto::KivpException(CLAZZ, __LINE__, stopped);
    }
    // The cast gives null both for a missing response and for one of another type, so anything but
    // a real confirmation refuses the key.
    const auto* answer = dynamic_cast<const ::luzo::util::interaction::LuzoConfirmationEventResponse*>(response.get());
    if (answer == nullptr) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "The response of confirmation about known_hosts was not found.");
        return HostDecision::REJECT;
    }
    if (!answer->getValue()) {
        // The run's failure line says the user turned the key down, as ssh's "Host key verification failed."
        ::_kiv::reason::noteFailureDetail(
            {::_kiv::reason::KEY_EXHG_REQUIRED, "", "",
             std::string("host key verification failed: the ") + (hitAlternative ? "changed" : "unknown") +
                 " key SHA256:" + fingerPrint_ + " of host " + remoteHostname_ + " was not accepted"});
        return HostDecision::REJECT;
    }
    // The user's yes covers new and changed keys alike, and the save still waits for the
    // signature.
    return HostDecision::ACCEPT_AND_SAVE;
}

// Fills the fingerprint and the algorithm label together from the encoded host key. The
// fingerprint is the Base64 of its SHA-256 digest, without the prefix, which the callers add.
void KivpSessionServerCertHandler::_computeFingerPrint() {
    if (!serverPublicKey_) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    std::vector<unsigned char> der;
    try {
        // The size is asked for first, so the buffer matches the encoding exactly and no spare
        // bytes enter the digest.
        der.assign(encodedLengthOf(*serverPublicKey_), 0);
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
    serverPublicKey_->getEncoded(der.data(), der.size());
    unsigned char digest[32] = {};
    size_t digestLength =
        ::_kiv::security::KivsUtility::calculateDigest("SHA-256", der.data(), der.size(), digest, sizeof(digest));
    // A 32-byte digest becomes at most 44 Base64 characters, which fits. The length variable
    // passes the capacity in and brings the text length back.
    char text[64] = {};
    size_t textLength = sizeof(text);
    if (Luzo_base64_encode(digest, digestLength, text, &textLength, 0) != 0) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw LuzoStdException(CLAZZ, __LINE__, "Internal error.");
    }
    fingerPrint_.assign(text, textLength);
    const size_t length = der.size();
    // The size is inferred from the encoded length, not read from the key. The limits are modulus
    // sizes in bytes (2048 / 8 = 256, 3072 / 8 = 384, 4096 / 8 = 512), and an encoding is longer
    // than its modulus. So 294 bytes gives 2048, and anything from 512 up gives 4096.
    const int bits = length < 256 ? 1024 : length < 384 ? 2048 : length < 512 ? 3072 : 4096;
    serverKeyAlgorithm_ = "RSA " + std::to_string(bits);
}

}  // namespace _kiv::proto::security
