/*
 * Builds the client's answer to a server's authentication challenge. loadChallenge splits the
 * challenge into tokens and sets up the search for private keys; makeResponse then runs one or two
 * passes over the tokens and appends their answers to a fixed buffer, which getResponse copies
 * out. Key candidates, the key file being read and the prompt counters outlive a call, so a
 * repeated makeResponse goes on with the next key or prompt, and canMakeFurtherResponse tells
 * whether that is worthwhile. A pass phrase given in advance is kept between attempts, while one
 * the user typed is erased on failure.
 */
#include "security/kivp_session_client_auth_handler.h"

#include <openssl/crypto.h>
#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "crypto/security/cert/luzo_certificate.h"
#include "crypto/security/spec/luzo_key_spec.h"
#include "foundation/cutil/luzo_sshwire.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/failure_detail.h"
#include "foundation/rt/luzo_system.h"
#include "foundation/rt/reasons.h"
#include "foundation/rt/shown_text.h"
#include "foundation/util/interaction/interaction_exceptions.h"
#include "pki/luzo_pki_text_encoded_credential.h"
#include "protocol/messages/kivp_exception.h"
#include "protocol/messages/struct/body/kivp_struct_block_cipher_extension_body.h"
#include "runtime/log/kiv_cli_terminal_log.h"
#include "runtime/log/kiv_log.h"
#include "runtime/std/kiv_std_signal.h"
#include "security/auth/kivsa_auth_exception.h"
#include "security/auth/kivsa_key_file_finder.h"
#include "security/auth/token/kivsa_auth_token.h"
#include "security/auth/token/kivsa_challenge_response_token.h"
#include "security/auth/token/kivsa_encrypted_token.h"
#include "security/auth/token/kivsa_hashed_token.h"
#include "security/auth/token/kivsa_pka_token.h"
#include "security/kivp_key_exchange.h"
#include "security/kivs_key_file.h"
#include "security/kivs_x509_file.h"

namespace _kiv::proto::security {

using ::_kiv::auth::KivsaAuthException;
using ::_kiv::auth::KivsaUnsupportedAuthKeyException;
using ::_kiv::auth::token::KivsaAuthToken;
using ::_kiv::auth::token::KivsaChallengeResponseToken;
using ::_kiv::auth::token::KivsaEncryptedToken;
using ::_kiv::auth::token::KivsaHashedToken;
using ::_kiv::auth::token::KivsaPKAToken;
using ::_kiv::auth::token::KivsaSimpleKindDigestToken;
using ::_kiv::security::KivsKeyFile;
using ::luzo::_rt::LuzoException;
using ::luzo::_rt::LuzoIllegalArgumentException;
using ::luzo::_rt::LuzoIllegalStateException;
using ::luzo::_rt::LuzoInsufficientBufferException;
using ::luzo::_rt::LuzoNullPointerException;
using ::luzo::_rt::LuzoRuntimeException;
using ::luzo::_rt::LuzoStdException;
using ::luzo::security::LuzoPKITextEncodedCredential;
using ::luzo::security::cert::LuzoCertificate;
using ::luzo::util::interaction::LuzoInteractionException;

namespace {

// These numbers also select entries of SKIP_LINES and skipNoticePrinted_ as module - 1, so PAM, 2,
// uses entry 1. A new module needs an entry in both and a wider range check in _printSkipLine.
constexpr uint8_t MODULE_LOCAL_PASSWORD = 1;
constexpr uint8_t MODULE_PAM = 2;
constexpr uint8_t MODULE_PUBLIC_KEY = 3;
constexpr uint8_t MODULE_WIN_LOGON = 4;
constexpr uint8_t MODULE_LOCAL_HASHED_ACCESS = 5;
constexpr size_t RFC4253_BUFFER_LENGTH = 1024;

const char* const SKIP_LINES[5] = {
    "Local password authentication was skipped subject to client configuration.",
    "PAM authentication was skipped subject to client configuration.",
    "Public key authentication was skipped subject to client configuration.",
    "Windows logon authentication was skipped subject to client configuration.",
    "Hashed access authentication was skipped subject to client configuration.",
};

const char* const UNENCRYPTED_LOGIN_LINE =
    "The session is not encrypted (AcceptableCryptMethod PLAIN): the login travels unencrypted.";
const char* const SECRET_WITHHELD_LINE =
    "The password is not sent: the session is not encrypted and AcceptableCryptMethod does not list PLAIN.";

// The answers that carry the secret itself, or a hash of it anyone on the path could test
// guesses against; an encrypted token carries it under the exchanged key instead.
bool carriesSecretInClear(const KivsaAuthToken& token) {
    const uint8_t type = token.getType();
    return type == KivsaAuthToken::TYPE_PASSWORD_ || type == KivsaAuthToken::TYPE_HASHED_ ||
           type == KivsaAuthToken::TYPE_CHRESP_;
}

// clear() only sets the length to zero and leaves the characters in the buffer, hence the cleanse
// before it. OPENSSL_cleanse is used because a plain memset on memory that is not read again may
// be optimised away.
void wipe(std::string& text) noexcept {
    if (!text.empty()) {
        OPENSSL_cleanse(text.data(), text.size());
    }
    text.clear();
}

void wipe(std::vector<unsigned char>& bytes) noexcept {
    if (!bytes.empty()) {
        OPENSSL_cleanse(bytes.data(), bytes.size());
    }
    bytes.clear();
}

// A heap string of the SSH wire reader, wiped before it is freed.
struct WireString {
    unsigned char* bytes = nullptr;
    size_t length = 0;
    // The wire reader's memory is released with free, not delete. A string that was never filled
    // still has its null pointer and is left alone, so an early exit between two reads needs no
    // extra care.
    ~WireString() {
        if (bytes != nullptr) {
            OPENSSL_cleanse(bytes, length);
            std::free(bytes);
        }
    }
};

// TYPE_HASHED_ serves two purposes: it is a password answer for the ordinary modules, but for
// local hashed access it is made from the hash phrase. Only the module tells them apart, and only
// the first kind counts against the password prompts.
bool isPasswordStyle(const KivsaAuthToken& token) {
    switch (token.getType()) {
        case KivsaAuthToken::TYPE_PASSWORD_:
        case KivsaAuthToken::TYPE_ENCRYPTED_:
        case KivsaAuthToken::TYPE_CHRESP_:
            return true;
        case KivsaAuthToken::TYPE_HASHED_:
            return token.getModule() != MODULE_LOCAL_HASHED_ACCESS;
        default:
            return false;
    }
}

// A certificate counts as public key text as well, so a file holding nothing but a certificate is
// reported as holding a public key and not a private one.
bool isPublicKeyText(const LuzoPKITextEncodedCredential& entry) {
    const KivsKeyFile::Kind kind = KivsKeyFile::kindOf(entry);
    return kind == KivsKeyFile::Kind::PUBLIC || kind == KivsKeyFile::Kind::CERTIFICATE;
}

bool isPrivateKeyText(const LuzoPKITextEncodedCredential& entry) {
    return KivsKeyFile::kindOf(entry) == KivsKeyFile::Kind::PRIVATE;
}

// The key's public form as the agent lists it; empty when it cannot be derived (for example an
// encrypted key text).
std::vector<unsigned char> rfc4253Of(const std::string& text) {
    std::vector<unsigned char> blob;
    try {
        std::unique_ptr<::luzo::security::spec::LuzoRFC4253EncodedKeySpec> spec(
            ::luzo::security::spec::LuzoRFC4253EncodedKeySpec::createInstanceFromPEM(text.data(), text.size()));
        // A form of exactly 1024 bytes is still accepted. A longer one is treated like one that
        // cannot be derived: the blob stays empty, and the key is then used through its text
        // alone.
        if (spec && spec->getEncodedLength() <= RFC4253_BUFFER_LENGTH) {
            blob.resize(spec->getEncodedLength());
            spec->getEncoded(blob.data(), blob.size());
        }
    } catch (const LuzoException&) {
        // getEncoded can fail after the resize, which would leave a blob of zero bytes that looks
        // valid. Clearing it keeps the rule that a blob is either complete or empty.
        blob.clear();
    }
    return blob;
}

}  // namespace

// Candidates.

KivpSessionClientAuthKey* KivpSessionClientAuthKey::createInstance() {
    try {
        return new KivpSessionClientAuthKey();
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

// The text may be an unencrypted private key, so it is overwritten before the string gives its
// memory back.
KivpSessionClientAuthKey::~KivpSessionClientAuthKey() {
    wipe(agentKeyBlob_);
    wipe(privateKeyText_);
}

// Fills the agent half of a candidate and leaves a file half alone. The index is the key's place
// in the agent's list and later its sort key; NO_INDEX_ is refused because it marks a candidate
// that has no agent half.
void KivpSessionClientAuthKey::setRFC4253AgentKey(uint32_t index, const unsigned char* blob, size_t length,
                                                  const std::string& comment) {
    if (index == NO_INDEX_) {
        throw LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    wipe(agentKeyBlob_);
    if (blob != nullptr && length > 0) {
        agentKeyBlob_.assign(blob, blob + length);
    }
    // The family is mapped to the name shown to the user, so "EC" becomes "ECDSA". An unknown
    // family leaves the name empty but keeps the key usable, since the name only serves the
    // progress line.
    const std::string family = ::luzo::security::spec::LuzoRFC4253EncodedKeySpec::parseAlgorithm(blob, length);
    if (::strcasecmp(family.c_str(), "RSA") == 0) {
        agentKeyAlgorithm_ = "RSA";
    } else if (::strcasecmp(family.c_str(), "EC") == 0) {
        agentKeyAlgorithm_ = "ECDSA";
    } else if (::strcasecmp(family.c_str(), "Ed25519") == 0) {
        agentKeyAlgorithm_ = "ED25519";
    } else {
        agentKeyAlgorithm_.clear();
    }
    agentKeyComment_ = comment;
    agentKeyIndex_ = index;
}

// Adds the file half, either to a new candidate or to one that came from the agent. The
// certificate is cloned because the caller's object lives only while its key file is being read.
void KivpSessionClientAuthKey::setPersistentPrivateKeyAsPEM(uint32_t index, const std::string& text,
                                                            const std::string& path,
                                                            const LuzoCertificate* certificate) {
    if (index == NO_INDEX_) {
        throw LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    wipe(privateKeyText_);
    privateKeyText_ = text;
    keyFilePath_ = path;
    certificate_.reset(certificate != nullptr ? certificate->createClone() : nullptr);
    fileKeyIndex_ = index;
}

// A candidate without an agent blob never matches, not even an empty blob. Otherwise two keys
// whose public form could not be derived would be taken for the same key.
bool KivpSessionClientAuthKey::equalsAsRFC4253(const unsigned char* blob, size_t length) const {
    return !agentKeyBlob_.empty() && blob != nullptr && length == agentKeyBlob_.size() &&
           std::memcmp(blob, agentKeyBlob_.data(), length) == 0;
}

// Sorts into three groups: keys held by the agent alone, then keys in both agent and file, then
// keys found only in files. The first two groups follow the agent's order, the last the file
// order. With agent keys 0 (also in a file) and 1 (agent alone) plus one other file key, the order
// is agent 1, agent 0, file key. The checks must stay a strict weak ordering, as list::sort
// depends on it.
bool PreFetchedKeyPrior(const KivpSessionClientAuthKey* a, const KivpSessionClientAuthKey* b) {
    constexpr uint32_t NONE = KivpSessionClientAuthKey::NO_INDEX_;
    const bool aAgent = a->getRFC4253AgentKeyIndex() != NONE;
    const bool aFile = a->getPersistentPrivateKeyIndex() != NONE;
    const bool bAgent = b->getRFC4253AgentKeyIndex() != NONE;
    const bool bFile = b->getPersistentPrivateKeyIndex() != NONE;
    if (!aAgent) {
        // File-only.
        if (bAgent) {
            return false;
        }
        return a->getPersistentPrivateKeyIndex() < b->getPersistentPrivateKeyIndex();
    }
    if (!aFile) {
        // Agent-only.
        if (bFile) {
            return true;
        }
        return a->getRFC4253AgentKeyIndex() < b->getRFC4253AgentKeyIndex();
    }
    // Agent and file.
    if (!bAgent) {
        return true;
    }
    if (!bFile) {
        return false;
    }
    return a->getRFC4253AgentKeyIndex() < b->getRFC4253AgentKeyIndex();
}

// The handler.

KivpSessionClientAuthHandler* KivpSessionClientAuthHandler::createInstance(KivpProtectedKeyManager* keyManager,
                                                                           KivpSessionSecurityProperties* properties) {
    try {
        return new KivpSessionClientAuthHandler(keyManager, properties);
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

// Null pointers are accepted here. Missing properties raise at the first use through
// _properties(), while a missing key manager matters only for encrypted tokens and when deciding
// whether the session is encrypted. The buffer is allocated once, zeroed, and overwritten in place
// from then on.
KivpSessionClientAuthHandler::KivpSessionClientAuthHandler(KivpProtectedKeyManager* keyManager,
                                                           KivpSessionSecurityProperties* properties)
    : keyManager_(keyManager), properties_(properties), response_(new unsigned char[RESPONSE_CAPACITY_]()) {}

KivpSessionClientAuthHandler::~KivpSessionClientAuthHandler() {
    tokens_.clear();
    finder_.reset();
    currentKeyFile_.reset();
    candidates_.clear();
    clientPrivateKey_.reset();
    _wipeResponse();
}

// The whole capacity is wiped and not just responseLength_ bytes. A pass that raises midway has
// already written answers that the length does not count yet.
void KivpSessionClientAuthHandler::_wipeResponse() noexcept {
    OPENSSL_cleanse(response_.get(), RESPONSE_CAPACITY_);
    responseLength_ = 0;
}

KivpSessionSecurityProperties& KivpSessionClientAuthHandler::_properties() const {
    if (properties_ == nullptr) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return *properties_;
}

bool KivpSessionClientAuthHandler::hasClientPrivateKey() const { return clientPrivateKey_ != nullptr; }

const ::luzo::security::key::LuzoPrivateKey& KivpSessionClientAuthHandler::getClientPrivateKey() const {
    if (!clientPrivateKey_) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__, "No client private key.");
    }
    return *clientPrivateKey_;
}

void KivpSessionClientAuthHandler::removeClientPrivateKey() { clientPrivateKey_.reset(); }

// Replaces the tokens, key search and user name of an earlier challenge. The prompt and attempt
// counters, the notices already printed and the noOneToAsk_ flag are not reset, so their limits
// hold across several challenges handled by one object.
void KivpSessionClientAuthHandler::loadChallenge(const void* bytes, unsigned short length,
                                                 const std::string& searchDirectory,
                                                 const std::list<std::string>& keyPaths, const std::string& selector,
                                                 const std::string& userName) {
    KivpSessionSecurityProperties& p = _properties();
    tokens_.clear();
    const unsigned char* at = static_cast<const unsigned char*>(bytes);
    size_t remaining = bytes != nullptr ? length : 0;
    // The tokens lie back to back with no count in front; each load reports how many bytes it
    // took. A 40-byte challenge with tokens of 12 and 28 bytes leaves 28 after the first round and
    // 0 after the second. A null pointer is handled as an empty challenge.
    while (remaining > 0) {
        size_t taken = 0;
        try {
            tokens_.emplace_back(KivsaAuthToken::createByLoad(at, remaining, &taken));
        } catch (const KivsaAuthException& e) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "load_challenge aborted [auth_exception].");
            throw KivpException(CLAZZ, __LINE__, &e, 0);
        }
        // Taking 0 bytes would repeat this loop forever, and taking more than remain would wrap
        // the unsigned remainder to a huge value.
        if (taken == 0 || taken > remaining) {
            _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
            throw KivpException(CLAZZ, __LINE__, "A token took no bytes of the challenge.", 0);
        }
        at += taken;
        remaining -= taken;
    }

    privateKeysSearchDirectory_ = searchDirectory;
    privateKeyPathDescriptions_ = keyPaths;
    privateKeyPathDescriptionSelector_ = selector;
    username_ = userName;
    // Preset means that the user is not asked for a login password: there is no user name to ask
    // for, a hash phrase is used instead, or a pass phrase was already supplied. The flag also
    // keeps error paths from erasing the phrase, so it must be settled before any prompt stores
    // one in the properties.
    if (userName.empty()) {
        passphrasePreset_ = true;
    } else if (!p.getHashphrase().empty()) {
        passphrasePreset_ = true;
    } else {
        passphrasePreset_ = !p.getPassphrase().empty();
    }

    challengeHasPassword_ = false;
    challengeHasPublicKey_ = false;
    // Both flags are remembered for canMakeFurtherResponse, which has to know which kinds of
    // answer the server would take at all.
    for (const auto& token : tokens_) {
        challengeHasPassword_ = challengeHasPassword_ || isPasswordStyle(*token);
        challengeHasPublicKey_ = challengeHasPublicKey_ || token->getType() == KivsaAuthToken::TYPE_PKA_;
    }
    // The finder must exist before _prefetchKeys, which reads from it. A file left open from the
    // previous search is dropped, so that lazy reading starts with the new finder.
    finder_.reset(::_kiv::auth::KivsaKeyFileFinder::createForPrivateKey(
        searchDirectory, ".key", keyPaths, selector, ::luzo::_rt::LuzoSystem::getCurrentUsername(), p.getPassphrase(),
        userName));
    currentKeyFile_.reset();
    prefetched_ = _prefetchKeys();
}

// Returning true means that candidates_ holds all agent and file keys, sorted, and the finder has
// been read to its end. Returning false leaves the finder untouched, and _makePublicKeyResponse
// reads key files one at a time as it needs them. Collecting first lets a key known to both agent
// and file be offered as one candidate.
bool KivpSessionClientAuthHandler::_prefetchKeys() {
    KivpSessionSecurityProperties& p = _properties();
    candidates_.clear();
    if (!p.getSshKeyAgentAuthentication() || p.getPrivateKeyPathBoundSshKeyAgent() ||
        !p.getAuthenticationRetrySupport()) {
        return false;
    }
    unsigned char* list = nullptr;
    size_t listLength = 0;
    bool works = false;
    const uint32_t count = KivsaPKAToken::keyAgentListKeys(nullptr, &list, &listLength, works);
    // The guard takes the list before anything else happens, so it is freed on the early return
    // and when a malformed list raises.
    std::unique_ptr<unsigned char, void (*)(void*)> listGuard(list, std::free);
    if (!works || count == 0) {
        return false;
    }
    const unsigned char* cursor = list;
    size_t remaining = listLength;
    for (uint32_t i = 0; i < count; ++i) {
        // Each identity is a key blob followed by its comment. A null cursor marks a failed read,
        // so the comment is not read after a bad blob, and a truncated list raises instead of
        // giving a partial set of candidates.
        WireString blob;
        WireString comment;
        cursor = Luzo_openssh_marshal_get_string(cursor, &remaining, &blob.bytes, &blob.length);
        if (cursor != nullptr) {
            cursor = Luzo_openssh_marshal_get_string(cursor, &remaining, &comment.bytes, &comment.length);
        }
        if (cursor == nullptr) {
            throw KivsaAuthException(CLAZZ, __LINE__, "The SSH agent's identity list cannot be read.");
        }
        std::unique_ptr<KivpSessionClientAuthKey> candidate(KivpSessionClientAuthKey::createInstance());
        candidate->setRFC4253AgentKey(i, blob.bytes, blob.length,
                                      std::string(reinterpret_cast<const char*>(comment.bytes), comment.length));
        candidates_.push_back(std::move(candidate));
    }

    uint32_t fileIndex = 0;
    while (finder_->hasNext()) {
        std::unique_ptr<KivsKeyFile> file(finder_->createNext());
        std::unique_ptr<LuzoCertificate> certificate;
        try {
            certificate = _findCertificate(file.get());
        } catch (const KivsaAuthException&) {
            // This type is passed on as it is; the broader clause below would otherwise wrap it in
            // a second exception of the same type.
            throw;
        } catch (const LuzoException& e) {
            throw KivsaAuthException(CLAZZ, __LINE__, &e);
        }
        bool heldPrivateKey = false;
        bool heldPublicKey = false;
        while (file->hasNextKey()) {
            std::unique_ptr<LuzoPKITextEncodedCredential> entry(file->createNextKeyAsPEM());
            if (!entry || !isPrivateKeyText(*entry)) {
                // Entries that are not private keys are skipped, but public ones are noted so that
                // a file without a private key can be explained to the user.
                heldPublicKey = heldPublicKey || (entry && isPublicKeyText(*entry));
                continue;
            }
            heldPrivateKey = true;
            std::string text = entry->getContent();
            std::vector<unsigned char> blob = rfc4253Of(text);
            KivpSessionClientAuthKey* match = nullptr;
            // A match needs an agent candidate that has no file half yet. If the same key appears
            // in two files, the first file completes the agent's candidate and the second becomes
            // a candidate of its own.
            for (auto& candidate : candidates_) {
                if (candidate->getPersistentPrivateKeyIndex() == KivpSessionClientAuthKey::NO_INDEX_ &&
                    candidate->equalsAsRFC4253(blob.data(), blob.size())) {
                    match = candidate.get();
                    break;
                }
            }
            if (match != nullptr) {
                match->setPersistentPrivateKeyAsPEM(fileIndex, text, file->getPath(), certificate.get());
            } else {
                std::unique_ptr<KivpSessionClientAuthKey> candidate(KivpSessionClientAuthKey::createInstance());
                candidate->setPersistentPrivateKeyAsPEM(fileIndex, text, file->getPath(), certificate.get());
                candidates_.push_back(std::move(candidate));
            }
            // The index counts private keys across files, not files: two keys in the first file
            // and one in the second get 0, 1 and 2. This keeps the search order when file-only
            // keys are sorted.
            ++fileIndex;
            wipe(text);
            wipe(blob);
        }
        if (!heldPrivateKey) {
            _printUnusedKeyFileLine(*file, heldPublicKey);
        }
    }
    candidates_.sort([](const std::unique_ptr<KivpSessionClientAuthKey>& a,
                        const std::unique_ptr<KivpSessionClientAuthKey>& b) {
        return PreFetchedKeyPrior(a.get(), b.get());
    });
    return true;
}

// Looks for a certificate beside the key file, by name: "my.key" leads to "my.crt" and then
// "my.cer", while "id_rsa" leads to "id_rsa.crt" and "id_rsa.cer". The first certificate found is
// returned and null means there is none. It is not compared with the key here. The extension is
// matched without regard to case, and a file named just ".key" has no base name left and gives
// null.
std::unique_ptr<LuzoCertificate> KivpSessionClientAuthHandler::_findCertificate(const KivsKeyFile* keyFile) const {
    if (keyFile == nullptr) {
        throw LuzoNullPointerException(CLAZZ, __LINE__);
    }
    std::string base = keyFile->getName();
    if (base.size() >= 4 && ::strcasecmp(base.c_str() + base.size() - 4, ".key") == 0) {
        base.resize(base.size() - 4);
    }
    std::unique_ptr<::_kiv::_rt::KivFile> parent(keyFile->createParent());
    if (!parent || base.empty()) {
        return nullptr;
    }
    for (const char* extension : {".crt", ".cer"}) {
        std::unique_ptr<::_kiv::_rt::KivFile> candidate(
            ::_kiv::_rt::KivFile::createInstance(parent->getPath(), base + extension));
        if (!candidate->exists(false)) {
            continue;
        }
        std::unique_ptr<::_kiv::security::KivsX509File> file(
            ::_kiv::security::KivsX509File::createInstance(candidate->getPath()));
        while (file->hasNextX509()) {
            if (file->hasNextCertificate()) {
                std::unique_ptr<LuzoCertificate> certificate(file->createNextCertificate());
                if (certificate) {
                    return certificate;
                }
            } else {
                // An entry of another kind is read and thrown away to reach the next one. If
                // nothing can be read, the loop stops, as it would otherwise stay on the same
                // entry, and the next extension is tried.
                std::unique_ptr<LuzoPKITextEncodedCredential> skipped(file->createNextAsPEM());
                if (!skipped) {
                    break;
                }
            }
        }
    }
    return nullptr;
}

// Builds one complete answer, possibly empty. The previous answer and the private key kept from it
// are discarded first, so neither can be mistaken for part of the new attempt. Being called again
// implies that the last answer was refused, which is why the permission line is printed here.
void KivpSessionClientAuthHandler::makeResponse() {
    KivpSessionSecurityProperties& p = _properties();
    _wipeResponse();
    clientPrivateKey_.reset();
    _printPermissionLine();
    try {
        // A preset pass phrase is never asked for again.
        const bool asksSecretInClear = std::any_of(tokens_.begin(), tokens_.end(), [](const auto& token) {
            return token != nullptr && carriesSecretInClear(*token);
        });
        // When passwords and keys are answered together, the password is asked for before any
        // token is handled. If a token would carry the secret in clear and that is not allowed,
        // this prompt is left out; an encrypted token can still ask later, in _answer.
        // _maySendSecret() comes last in the condition because it may print a notice.
        if (!p.isPubKeyAuthenticationPrior() && !passphrasePreset_ && (!asksSecretInClear || _maySendSecret())) {
            _requestPassword(true);
        }
        // A hash phrase rules out passwords and keys. With keys first, the password pass runs only
        // if the key pass wrote no bytes, so one answer does not mix the two. Otherwise a single
        // pass answers both in the order of the challenge.
        if (!p.getHashphrase().empty()) {
            _pass({.password = false, .publicKey = false, .hash = true});
        } else if (p.isPubKeyAuthenticationPrior()) {
            _pass({.password = false, .publicKey = true, .hash = false});
            if (responseLength_ == 0) {
                _pass({.password = true, .publicKey = false, .hash = false});
            }
        } else {
            _pass({.password = true, .publicKey = true, .hash = false});
        }
        if (responseLength_ > 0) {
            ++answersMade_;
        }
        nothingOffered_ = responseLength_ == 0;
    } catch (const KivpException&) {
        // A phrase the user typed may be the reason for the failure and is erased so that the next
        // attempt asks again. A preset one stays, since nobody would be asked for it a second
        // time.
        if (!passphrasePreset_) {
            p.erasePassphrase();
        }
        throw;
    } catch (const LuzoRuntimeException&) {
        if (!passphrasePreset_) {
            p.erasePassphrase();
        }
        throw;
    } catch (const LuzoStdException&) {
        if (!passphrasePreset_) {
            p.erasePassphrase();
        }
        throw;
    }
}

// Appends the answers of the permitted tokens one after another, in challenge order. The prompt
// count is taken once at the start, so password tokens in a pass are judged alike. With one prompt
// left, a local password token and a PAM token can both be answered from the same typed password.
void KivpSessionClientAuthHandler::_pass(const PassSwitches& switches) {
    const int32_t promptsAtStart = passwordPromptsMade_;
    bool passwordAnsweredInPass = false;
    size_t passBytes = 0;
    for (auto& token : tokens_) {
        if (!token) {
            throw LuzoNullPointerException(CLAZZ, __LINE__);
        }
        if (!_mayAnswer(*token, switches, promptsAtStart)) {
            continue;
        }
        // New bytes go behind both the earlier passes and the earlier tokens of this pass.
        // responseLength_ itself moves only after the loop, so a pass that raises adds nothing to
        // the length getResponse reports.
        const size_t used = responseLength_ + passBytes;
        try {
            passBytes += _answer(*token, response_.get() + used, RESPONSE_CAPACITY_ - used, passwordAnsweredInPass);
        } catch (const KivsaAuthException& e) {
            throw KivpException(CLAZZ, __LINE__, &e, 0);
        }
    }
    responseLength_ = static_cast<uint16_t>(responseLength_ + passBytes);
}

// Permits a secret when a real cipher is in use and its key is loaded, or when the user's own
// cipher list includes the plain method. In the second case, and when refusing, it prints the
// matching notice, once per handler, so calling it is not free of side effects.
bool KivpSessionClientAuthHandler::_maySendSecret() {
    using Cipher = ::_kiv::proto::msg::_struct::body::KivpStructBlockCipherExtensionBody;
    const KivpSessionSecurityProperties& p = _properties();
    if (Cipher::isCryptographicTransformation(p.getBlockCipherTransformation()) && keyManager_ != nullptr &&
        keyManager_->isProtectedKeyLoaded()) {
        return true;
    }
    // Only a user who listed PLAIN on purpose sends a secret in clear, and is told so.
    bool plainListed = false;
    for (size_t i = 0; i < p.getNumberOfBlockCipherTransformations(); ++i) {
        const uint8_t offered = p.getBlockCipherTransformation(i);
        // Plain means a value that is defined but does not encrypt. An undefined number in the
        // list must not count as the user's consent to send a secret in clear.
        plainListed = plainListed || (Cipher::isDefined(offered) && !Cipher::isCryptographicTransformation(offered));
    }
    if (!secretNoticePrinted_) {
        secretNoticePrinted_ = true;
        const char* line = plainListed ? UNENCRYPTED_LOGIN_LINE : SECRET_WITHHELD_LINE;
        _KIV_CLITerminalLog(true, "%s", line);
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "%s", line);
    }
    return plainListed;
}

bool KivpSessionClientAuthHandler::_mayAnswer(const KivsaAuthToken& token, const PassSwitches& switches,
                                              int32_t promptsAtStart) {
    // This covers password, hashed and challenge-response tokens, including local hashed access.
    // Encrypted and public key tokens pass, as they do not show the secret to anyone on the path.
    if (carriesSecretInClear(token) && !_maySendSecret()) {
        return false;
    }
    const KivpSessionSecurityProperties& p = _properties();
    // With a limit of 3, passes that start after 0, 1 or 2 answered prompts may answer password
    // tokens, and a pass that starts after 3 may not. Public key and hashed access tokens return
    // before this limit is applied.
    const bool promptsLeft = promptsAtStart < p.getNumberOfPasswordPrompts();
    bool allowed = false;
    switch (token.getModule()) {
        case MODULE_LOCAL_PASSWORD:
            // The pass switch is tested before the client's configuration, in this case and the
            // others. A token that belongs to a different pass is then left out quietly, without a
            // line claiming that the method is disabled.
            if (!switches.password) return false;
            allowed = p.isLocalPasswordAuthentication();
            break;
        case MODULE_PAM:
            if (!switches.password) return false;
            allowed = p.isPamAuthentication();
            break;
        case MODULE_PUBLIC_KEY:
            if (!switches.publicKey) return false;
            if (!p.isPubKeyAuthentication()) {
                _printSkipLine(MODULE_PUBLIC_KEY);
                return false;
            }
            return true;
        case MODULE_WIN_LOGON:
            if (!switches.password) return false;
            allowed = p.isWinLogonUserAuthentication();
            break;
        case MODULE_LOCAL_HASHED_ACCESS:
            if (!switches.hash) return false;
            if (!p.getLocalHashedAccessAuthentication()) {
                _printSkipLine(MODULE_LOCAL_HASHED_ACCESS);
                return false;
            }
            // The hash phrase is fixed for the session and cannot be typed anew, so a second
            // attempt would only repeat the refused answer.
            return hashedAccessAttempts_ == 0;
        default:
            return false;
    }
    if (!allowed) {
        _printSkipLine(token.getModule());
        return false;
    }
    return promptsLeft;
}

// The range check protects the two five-entry arrays. The flag limits the line to one per module,
// although the same token is looked at again on every retry.
void KivpSessionClientAuthHandler::_printSkipLine(uint8_t module) {
    if (module < 1 || module > 5 || skipNoticePrinted_[module - 1]) {
        return;
    }
    skipNoticePrinted_[module - 1] = true;
    _KIV_CLITerminalLog(true, "%s", SKIP_LINES[module - 1]);
    _LUZOLogInfo(CLAZZ, 0, __LINE__, "%s", SKIP_LINES[module - 1]);
}

void KivpSessionClientAuthHandler::_requestPasswordIfNeeded() {
    KivpSessionSecurityProperties& p = _properties();
    // The phrase already held covers the second and later password tokens of a pass, so one prompt
    // serves them all.
    if (passphrasePreset_ || username_.empty() || !p.getPassphrase().empty()) {
        return;
    }
    _requestPassword(false);
}

void KivpSessionClientAuthHandler::_requestPassword(bool leaveOutIdentity) {
    // Once asking has failed, for example with no terminal to ask on, it is not tried again. The
    // failure is recorded and not raised, so that public key tokens in the same challenge can
    // still be answered.
    if (noOneToAsk_) {
        return;
    }
    try {
        _properties().requestPassphrase("", "", leaveOutIdentity);
    } catch (const LuzoInteractionException& e) {
        noOneToAsk_ = true;
        ::_kiv::reason::noteFailureDetail({::_kiv::reason::AUTH_FAILED, "", "", e.getMessage()});
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "%s", e.getMessage().c_str());
    }
}

// The length goes in as the space available and comes back as the bytes written. Any failure
// raises here, whereas the password branch of _answer queries the token itself to treat a too
// small buffer separately.
size_t KivpSessionClientAuthHandler::_query(const KivsaAuthToken& token, unsigned char* out, size_t space) const {
    size_t length = space;
    int error = KivsaAuthToken::ERROR_OK_;
    if (!token.queryResponse(out, &length, &error)) {
        throw KivpException(CLAZZ, __LINE__, "Querying a response was failed.", 0);
    }
    return length;
}

// Writes one token's answer at out and returns its length. Zero is a normal result and means that
// the token was left unanswered, for instance because nobody could be asked or no key worked; the
// pass then goes on with the next token.
size_t KivpSessionClientAuthHandler::_answer(KivsaAuthToken& token, unsigned char* out, size_t space,
                                             bool& passwordAnsweredInPass) {
    KivpSessionSecurityProperties& p = _properties();
    token.resetToMakeResponse();
    size_t produced = 0;
    const uint8_t type = token.getType();
    // This test has to come before the password branch, which also accepts TYPE_HASHED_ and would
    // use the pass phrase where the hash phrase is wanted.
    if (type == KivsaAuthToken::TYPE_HASHED_ && token.getModule() == MODULE_LOCAL_HASHED_ACCESS) {
        auto& hashed = dynamic_cast<KivsaHashedToken&>(token);
        hashed.setOptionsToMakeResponse(true, KivsaHashedToken::ENC_BASE64_);
        hashed.makeResponse(p.getHashphrase());
        produced = _query(hashed, out, space);
        ++hashedAccessAttempts_;
    } else if (type == KivsaAuthToken::TYPE_PASSWORD_ || type == KivsaAuthToken::TYPE_HASHED_ ||
               type == KivsaAuthToken::TYPE_CHRESP_ || type == KivsaAuthToken::TYPE_ENCRYPTED_) {
        _requestPasswordIfNeeded();
        // A preset phrase is still usable when there is no one to ask. A password found too long
        // stays too long, so it blocks password answers for the rest of this handler's life.
        if ((noOneToAsk_ && !passphrasePreset_) || passwordTooLong_) {
            return 0;
        }
        if (type == KivsaAuthToken::TYPE_CHRESP_) {
            auto& challenge = dynamic_cast<KivsaChallengeResponseToken&>(token);
            auto* digest = dynamic_cast<KivsaSimpleKindDigestToken*>(&challenge);
            // Of the challenge-response kinds only the simple digest is supported. It is computed
            // with the user name, which therefore has to be set before makeResponse below.
            if (challenge.getChallengeResponseType() != KivsaChallengeResponseToken::CHRESP_SIMPLE_KIND_DIGEST_ ||
                digest == nullptr) {
                throw KivpException(CLAZZ, __LINE__, "Unknown type of challenge response.", 0);
            }
            digest->setUsername(username_);
        } else if (type == KivsaAuthToken::TYPE_ENCRYPTED_) {
            if (keyManager_ == nullptr) {
                throw LuzoIllegalStateException(CLAZZ, __LINE__, "No protected key manager.");
            }
            size_t required = 0;
            try {
                // The call with a null buffer is made for its exception, which carries the key
                // length. The key is then read into a buffer of that size, and this local copy is
                // wiped as soon as the token has been given it.
                keyManager_->getDataEncryptionKeyBytes(nullptr, 0);
            } catch (const LuzoInsufficientBufferException& e) {
                required = static_cast<size_t>(e.getRequired());
            }
            std::vector<unsigned char> key(required);
            if (required > 0) {
                keyManager_->getDataEncryptionKeyBytes(key.data(), key.size());
            }
            dynamic_cast<KivsaEncryptedToken&>(token).setKeyToEncrypt(key.data(), key.size());
            wipe(key);
        }
        token.makeResponse(p.getPassphrase());
        size_t length = space;
        int error = KivsaAuthToken::ERROR_OK_;
        if (!token.queryResponse(out, &length, &error)) {
            // ERROR_ISB_ reports that the answer does not fit, with length then holding the size
            // it needs. That is a property of the password and not a broken token, so it is
            // recorded with its numbers and other tokens may still answer.
            if (error != KivsaAuthToken::ERROR_ISB_) {
                throw KivpException(CLAZZ, __LINE__, "Querying a response was failed.", 0);
            }
            // No answer can carry it: the login fails saying why, and the password is not tried again.
            passwordTooLong_ = true;
            const std::string cause = "the password (" + std::to_string(p.getPassphrase().size()) +
                                      " bytes) is too long: its answer needs " + std::to_string(length) +
                                      " bytes, and a login answer holds at most " + std::to_string(RESPONSE_CAPACITY_);
            ::_kiv::reason::noteFailureDetail({::_kiv::reason::AUTH_FAILED, "", "", cause});
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "%s", cause.c_str());
            return 0;
        }
        produced = length;
        // The counter goes up once per pass and not once per token: answering PAM and local
        // password tokens together takes it from 0 to 1. The reference parameter carries that fact
        // from one token to the next.
        if (!passwordAnsweredInPass) {
            passwordAnsweredInPass = true;
            ++passwordPromptsMade_;
        }
    } else if (type == KivsaAuthToken::TYPE_PKA_) {
        auto& pka = dynamic_cast<KivsaPKAToken&>(token);
        pka.setECurveKeySignable(p.getECurvePubKeyAuthentication());
        produced = _makePublicKeyResponse(pka, out, space);
    } else {
        throw KivsaAuthException(CLAZZ, __LINE__, "Unknown type of token.");
    }
    // Only a token that wrote something counts as answered. If several did, the last one decides
    // which refusal message the next makeResponse prints.
    if (produced > 0) {
        lastAnsweredType_ = type;
    }
    return produced;
}

// With keys first, it returns after the first key that gives an answer and leaves the rest for the
// next call. Otherwise it appends an answer for every key that works. Zero means that no remaining
// key could be used.
size_t KivpSessionClientAuthHandler::_makePublicKeyResponse(KivsaPKAToken& token, unsigned char* out, size_t space) {
    const KivpSessionSecurityProperties& p = _properties();
    const bool prior = p.isPubKeyAuthenticationPrior();
    size_t total = 0;
    if (prefetched_) {
        while (!candidates_.empty()) {
            // The candidate leaves the list before it is tried, so a key that fails or raises is
            // not offered a second time.
            std::unique_ptr<KivpSessionClientAuthKey> candidate(std::move(candidates_.front()));
            candidates_.pop_front();
            const size_t n = _answerOnKey(
                token, out + total, space - total, candidate->getRFC4253AgentKeyPtr(),
                candidate->getRFC4253AgentKeyLength(), candidate->getRFC4253AgentKeyAlgorithm(),
                candidate->getRFC4253AgentKeyComment(), candidate->getPersistentPrivateKeyAsPEM(),
                candidate->getPersistentPrivateKeyPath(), candidate->getPersistentPrivateKeyCert());
            total += n;
            if (n > 0 && prior) {
                break;
            }
        }
        return total;
    }
    if (!finder_) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    for (;;) {
        // The open file is a member, so an early return in the middle of it can be resumed. With
        // two private keys in one file and keys first, one call answers with the first key and the
        // next call continues with the second.
        if (!currentKeyFile_) {
            currentKeyFile_.reset(finder_->createNext());
            if (!currentKeyFile_) {
                return total;
            }
            currentKeyFileHeldPrivateKey_ = false;
            currentKeyFileHeldPublicKey_ = false;
        }
        while (currentKeyFile_->hasNextKey()) {
            std::unique_ptr<LuzoPKITextEncodedCredential> entry(currentKeyFile_->createNextKeyAsPEM());
            if (!entry || !isPrivateKeyText(*entry)) {
                currentKeyFileHeldPublicKey_ = currentKeyFileHeldPublicKey_ || (entry && isPublicKeyText(*entry));
                continue;
            }
            currentKeyFileHeldPrivateKey_ = true;
            std::string text = entry->getContent();
            std::vector<unsigned char> blob;
            // Without agent authentication the blob stays empty, and that alone makes _answerOnKey
            // sign with the key text and leave the agent out.
            if (p.getSshKeyAgentAuthentication()) {
                blob = rfc4253Of(text);
            }
            std::unique_ptr<LuzoCertificate> certificate;
            try {
                certificate = _findCertificate(currentKeyFile_.get());
            } catch (const KivsaAuthException&) {
                throw;
            } catch (const LuzoRuntimeException&) {
                throw;
            } catch (const LuzoException& e) {
                throw KivsaAuthException(CLAZZ, __LINE__, &e);
            }
            // The algorithm and comment are empty because they come from the agent's listing,
            // which was not read on this path; the progress line names the key by its file
            // instead.
            const size_t n = _answerOnKey(token, out + total, space - total, blob.data(), blob.size(), "", "", text,
                                          currentKeyFile_->getPath(), certificate.get());
            wipe(text);
            wipe(blob);
            total += n;
            if (n > 0 && prior) {
                return total;
            }
        }
        // This is reached only when the file has been read to its end. The two flags are members
        // for the same reason as the file: a key found in an earlier call must still count.
        if (!currentKeyFileHeldPrivateKey_) {
            _printUnusedKeyFileLine(*currentKeyFile_, currentKeyFileHeldPublicKey_);
        }
        currentKeyFile_.reset();
    }
}

// An encrypted PKCS #8 key is named before a public key, as it is the more useful reason. A file
// with neither is passed over in silence. The set of shown paths limits the line to one per file.
void KivpSessionClientAuthHandler::_printUnusedKeyFileLine(const KivsKeyFile& file, bool heldPublicKey) {
    const char* why = file.holdsEncryptedPKCS8() ? "an encrypted PKCS #8 key (ENCRYPTED PRIVATE KEY) is not read"
                      : heldPublicKey            ? "the file holds a public key, not a private key"
                                                 : nullptr;
    if (why == nullptr || !unusedKeyFilesShown_.insert(file.getPath()).second) {
        return;
    }
    const std::string line =
        "Loading the key was skipped (" + ::luzo::_rt::shownText(file.getPath()) + ", " + why + ").";
    _KIV_CLITerminalNamedError("%s", line.c_str());
    _LUZOLogInfo(CLAZZ, 0, __LINE__, "%s", line.c_str());
}

// An agent key without a file reads "Authenticating with a key using SSH agent (comment, RSA) for
// public key at user@host". If a path is known, it identifies the key and the comment is left out.
// Unless both the host and the user name are known, the end becomes "at remote site".
std::string KivpSessionClientAuthHandler::_authenticatingLine(bool viaAgent, const std::string& path,
                                                              const std::string& comment,
                                                              const std::string& algorithm) const {
    const KivpSessionSecurityProperties& p = _properties();
    // The path comes from a directory listing and the comment and algorithm from the agent or a
    // key file: shown escaped, as any text of a file or a peer on the terminal.
    std::string line = "Authenticating with a key";
    if (!path.empty()) {
        line += " of " + ::luzo::_rt::shownText(path);
    }
    if (viaAgent) {
        line += " using SSH agent";
        if (path.empty() && (!comment.empty() || !algorithm.empty())) {
            line += " (" + ::luzo::_rt::shownText(comment);
            if (!comment.empty() && !algorithm.empty()) {
                line += ", ";
            }
            line += ::luzo::_rt::shownText(algorithm) + ")";
        }
    }
    line += " for public key";
    if (!p.getRemoteHostname().empty() && !username_.empty()) {
        line += " at " + username_ + "@" + p.getRemoteHostname();
    } else {
        line += " at remote site";
    }
    return line;
}

// Answers the token with one key and returns the bytes written. The agent is tried first when
// there is a public blob, with the key text as the fallback. A key that fails while being signed
// with is reported and gives 0, so the caller simply moves on to the next one.
size_t KivpSessionClientAuthHandler::_answerOnKey(KivsaPKAToken& token, unsigned char* out, size_t space,
                                                  const unsigned char* blob, size_t blobLength,
                                                  const std::string& algorithm, const std::string& comment,
                                                  const std::string& text, const std::string& path,
                                                  const LuzoCertificate* certificate) {
    KivpSessionSecurityProperties& p = _properties();
    token.resetToMakeResponse();
    bool viaAgent = false;
    if (blob != nullptr && blobLength > 0) {
        try {
            if (certificate != nullptr) {
                token.setRFC4253PublicKeyToSign(blob, blobLength, *certificate);
            } else {
                token.setRFC4253PublicKeyToSign(blob, blobLength);
            }
            viaAgent = true;
        } catch (const KivsaUnsupportedAuthKeyException& e) {
            // An unsupported key type ends the attempt even if the key text is at hand.
            _printKeyLine(KeyLine::SKIPPED, path, &e);
            return 0;
        } catch (const KivsaAuthException& e) {
            if (text.empty()) {
                // An agent-only key has no text to fall back to.
                _printKeyLine(KeyLine::FAILED, path, &e);
                return 0;
            }
            // The failed agent attempt may have left the token partly set up, so it is reset
            // before the private key text is installed.
            token.resetToMakeResponse();
        }
    }
    if (!viaAgent) {
        if (certificate != nullptr) {
            token.setPrivateKeyToSign(text.data(), text.size(), *certificate);
        } else {
            token.setPrivateKeyToSign(text.data(), text.size());
        }
    }

    // Here nobody is asked about single keys: the phrase already held is tried once and a failure
    // drops the key. The other branch may prompt for each key.
    if (!p.isPubKeyAuthenticationPrior() || passphrasePreset_) {
        try {
            token.makeResponse(p.getPassphrase());
        } catch (const KivsaAuthException& e) {
            _printKeyLine(KeyLine::FAILED, path, &e);
            return 0;
        }
    } else {
        const std::string line = _authenticatingLine(viaAgent, path, comment, algorithm);
        bool made = false;
        try {
            // An empty phrase is tried first, so a key that needs none is used without a prompt. A
            // failure here is expected for a protected key and is not reported; it only leads to
            // the loop below.
            token.makeResponse("");
            made = true;
            _KIV_CLITerminalLog(false, "%s", line.c_str());
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "%s", line.c_str());
        } catch (const KivsaAuthException&) {
        }
        std::unique_ptr<LuzoException> lastFailure;
        for (int32_t i = 0; !made && i < p.getNumberOfPasswordPrompts(); ++i) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "%s", line.c_str());
            try {
                p.requestPassphrase("Passphrase for the key", line, true);
            } catch (const LuzoInteractionException& e) {
                // With nobody to answer the prompt, the remaining rounds would end the same way,
                // so the key is given up at once.
                _printKeyLine(KeyLine::SKIPPED, path, &e);
                return 0;
            }
            // The stop reason is read right after the prompt because the wait for the user is
            // where a stop is likely to arrive. It must not look like a wrong phrase, so it leaves
            // as KivpException and ends the whole answer.
            const uint16_t reason = _kiv_std_signal_manager_stop_reason();
            if (reason == KIV_STD_SIGNAL_REASON_RESOURCE_LIMIT || reason == KIV_STD_SIGNAL_REASON_APP_STOP) {
                _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
                throw KivpException(CLAZZ, __LINE__, reason);
            }
            try {
                token.makeResponse(p.getPassphrase());
                made = true;
            } catch (const KivsaAuthException& e) {
                // Pressing return without typing skips the key: the empty phrase has already
                // failed above, and this is the user's way on to the next key.
                if (p.getPassphrase().empty()) {
                    _printKeyLine(KeyLine::SKIPPED, path, &e);
                    return 0;
                }
                // The wrong phrase is erased before the next prompt. The exception is cloned
                // because it ends with this handler, while the failure is shown only after the
                // last round; with a prompt limit of 0 there is none and a null pointer is passed
                // on.
                p.erasePassphrase();
                lastFailure.reset(e.createClone());
            }
        }
        if (!made) {
            _printKeyLine(KeyLine::FAILED, path, lastFailure.get());
            return 0;
        }
    }

    const size_t written = _query(token, out, space);
    // The private key moves from the token to the handler, where getClientPrivateKey finds it. If
    // several keys answer in one pass, the last one that has a private key is the one kept.
    if (const ::luzo::security::key::LuzoPrivateKey* key = token.getPrivateKey()) {
        clientPrivateKey_.reset(key->createClone());
        token.removePrivateKey();
    }
    return written;
}

// A path "a.key" with the message "bad" gives "Loading the key was skipped (a.key, bad)."; the
// comma is left out when there is no path, as with an agent key. At debug level the log also gets
// the exception's full text, which the terminal line does not show.
void KivpSessionClientAuthHandler::_printKeyLine(KeyLine kind, const std::string& path,
                                                 const LuzoException* failure) const {
    std::string line = kind == KeyLine::SKIPPED ? "Loading the key was skipped ("
                                                : "Loading the key or creating response for authentication was failed (";
    line += path;
    if (failure != nullptr && !failure->getMessages().empty()) {
        if (!path.empty()) {
            line += ", ";
        }
        line += failure->getMessages();
    }
    line += ").";
    _KIV_CLITerminalNamedError("%s", line.c_str());
    if (failure != nullptr && KIVLogGetLevel() <= LUZO_LOG_LEVEL_DEBUG) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "%s %s", line.c_str(), failure->what());
    } else {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "%s", line.c_str());
    }
}

// Prints nothing before the first answer, when the type is still undefined. A refused key gets the
// plain denial, since the user has nothing to correct. With a limit of 3 prompts, a password
// refused after the first asks to try again, and after the third it does not.
void KivpSessionClientAuthHandler::_printPermissionLine() const {
    const KivpSessionSecurityProperties& p = _properties();
    if (!p.isPubKeyAuthenticationPrior() || lastAnsweredType_ == KivsaAuthToken::TYPE_UNDEF_) {
        return;
    }
    if (lastAnsweredType_ == KivsaAuthToken::TYPE_PKA_) {
        _KIV_CLITerminalLog(true, "Permission denied.");
    } else if (passwordPromptsMade_ < p.getNumberOfPasswordPrompts()) {
        _KIV_CLITerminalLog(true, "Permission denied, please try again.");
    } else {
        _KIV_CLITerminalLog(true, "Permission denied.");
    }
}

// A null or too small buffer raises with the length needed, so a caller can ask for the size
// first. The answer stays in place and can be read again until the next makeResponse or a forced
// clear.
unsigned short KivpSessionClientAuthHandler::getResponse(void* buffer, unsigned short size) const {
    if (buffer == nullptr || size < responseLength_) {
        throw LuzoInsufficientBufferException(CLAZZ, __LINE__, responseLength_);
    }
    if (responseLength_ > 0) {
        std::memcpy(buffer, response_.get(), responseLength_);
    }
    return responseLength_;
}

// Tells whether another makeResponse could offer something new. Further attempts exist only when
// keys come first and retries are supported, and a hash phrase already used ends them. Untried
// keys are checked before password prompts, the same order makeResponse follows.
bool KivpSessionClientAuthHandler::canMakeFurtherResponse() const {
    const KivpSessionSecurityProperties& p = _properties();
    if (!p.isPubKeyAuthenticationPrior() || !p.getAuthenticationRetrySupport() ||
        (!p.getHashphrase().empty() && hashedAccessAttempts_ > 0)) {
        return false;
    }
    if (challengeHasPublicKey_ && p.isPubKeyAuthentication()) {
        // Pre-fetched keys not yet tried count as well as files still to read.
        if (prefetched_ && !candidates_.empty()) {
            return true;
        }
        // A file left half read by an early return may hold more keys even if the finder has no
        // further file.
        if (currentKeyFile_ && currentKeyFile_->hasNextKey()) {
            return true;
        }
        if (finder_ && finder_->hasNext()) {
            return true;
        }
    }
    if (challengeHasPassword_ &&
        (p.isPamAuthentication() || p.isWinLogonUserAuthentication() || p.isLocalPasswordAuthentication())) {
        // Prompts still left are of no use once asking has failed, so both conditions must hold.
        return !noOneToAsk_ && passwordPromptsMade_ < p.getNumberOfPasswordPrompts();
    }
    return false;
}

// Without force only a phrase the user typed is erased, and a preset one remains for later
// answers. With force both go, along with the finished answer, which may contain the password
// itself; getResponse then returns 0 bytes.
void KivpSessionClientAuthHandler::clearPassphrase(bool force) {
    if (force) {
        _wipeResponse();
    }
    if (!passphrasePreset_ || force) {
        _properties().erasePassphrase();
    }
}

}  // namespace _kiv::proto::security
