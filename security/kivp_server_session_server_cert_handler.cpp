/*
 * Prepares what a server shows a client to prove its identity, then hands it out in encoded form.
 * createInstance does all the preparation: it finds the server key in the system key store, clones
 * the certificates stored with it, generates a session key pair, and signs the encoded session
 * public key with the server key. The getters then read that fixed result, except for the bare
 * server public key, which is looked up in the store on each call. When the feature is off or no
 * usable server key exists, the handler is still created but holds no session key.
 */
#include "security/kivp_server_session_server_cert_handler.h"

#include <openssl/crypto.h>

#include <cstring>
#include <new>

#include "crypto/security/key/luzo_key_pair_generator.h"
#include "crypto/security/key/luzo_key_store.h"
#include "crypto/security/luzo_signature.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "pki/luzo_pki_utility.h"
#include "security/kivs_key_store.h"

namespace _kiv::proto::security {

using ::_kiv::security::KivsKeyStore;
using ::luzo::_rt::LuzoException;
using ::luzo::_rt::LuzoIllegalArgumentException;
using ::luzo::_rt::LuzoIllegalStateException;
using ::luzo::_rt::LuzoInsufficientBufferException;
using ::luzo::_rt::LuzoNullPointerException;
using ::luzo::_rt::LuzoStdException;
using ::luzo::security::LuzoSignature;
using ::luzo::security::_pki::LuzoPKIUtility;
using ::luzo::security::key::LuzoKeyPair;
using ::luzo::security::key::LuzoKeyPairGenerator;
using ::luzo::security::key::LuzoKeyStore;
using ::luzo::security::key::LuzoPrivateKey;

// The first alias names the private key together with its certificate chain, the second the bare
// public key. They are separate entries, so a store may hold either one without the other.
const std::string KivpServerSessionServerCertHandler::ALIAS_ = "kiv.server";
const std::string KivpServerSessionServerCertHandler::ALIAS_PUB_ = "kiv.server.pub";

namespace {

// An RSA signature is as long as the key's modulus, so 1024 bytes hold one made with a server key
// of up to 8192 bits; a 2048-bit key fills 256 of them.
constexpr size_t SIGNATURE_BUFFER_SIZE = 1024;

LuzoKeyStore& systemKeyStore() {
    LuzoKeyStore* store = KivsKeyStore::getSystemKeyStore().getKeyStore();
    if (store == nullptr) {
        throw LuzoNullPointerException(KivpServerSessionServerCertHandler::CLAZZ, __LINE__,
                                       "No system key sotre is loaded.");
    }
    return *store;
}

// Callers can learn the size by passing a null buffer: the exception carries the required length.
// For 256 stored bytes, a size of 100 raises with 256, while a size of 300 copies and returns 256.
// An empty vector with a non-null buffer returns 0, and memcpy is skipped since data() may then be
// null.
size_t copyOut(const std::vector<unsigned char>& bytes, void* buffer, size_t size) {
    if (buffer == nullptr || size < bytes.size()) {
        throw LuzoInsufficientBufferException(KivpServerSessionServerCertHandler::CLAZZ, __LINE__, bytes.size());
    }
    if (!bytes.empty()) {
        std::memcpy(buffer, bytes.data(), bytes.size());
    }
    return bytes.size();
}

}  // namespace

KivpServerSessionServerCertHandler::KivpServerSessionServerCertHandler(bool use, bool require, bool rejectFallback)
    : KivpServerCertHandler(require, rejectFallback), use_(use) {}

KivpServerSessionServerCertHandler::~KivpServerSessionServerCertHandler() {
    if (!signature_.empty()) {
        OPENSSL_cleanse(signature_.data(), signature_.size());
    }
    use_ = false;
}

// The unique_ptr owns the handler while the preparation runs, because key store access, key
// generation and signing can all raise; release comes only once everything is in place.
KivpServerSessionServerCertHandler* KivpServerSessionServerCertHandler::createInstance(
    bool useServerCertSecurity, bool requireServerCertSecurity, bool rejectFallbackServerCertSecurity) {
    std::unique_ptr<KivpServerSessionServerCertHandler> handler;
    try {
        handler.reset(new KivpServerSessionServerCertHandler(useServerCertSecurity, requireServerCertSecurity,
                                                             rejectFallbackServerCertSecurity));
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
    handler->_generateMessageAndSignature();
    return handler.release();
}

// Returning early is not an error: a store without a usable private key leaves message, signature
// and session keys empty, and hasSessionPrivateKey() then reports false.
void KivpServerSessionServerCertHandler::_generateMessageAndSignature() {
    if (!use_) {
        return;
    }
    LuzoKeyStore& store = systemKeyStore();
    if (!store.containsAlias(ALIAS_) || !store.hasKey(ALIAS_, nullptr, 0)) {
        return;
    }
    // The key is used in place and not cloned, so its store entry has to stay until the signature
    // is made at the end of this method.
    const auto* serverKey = dynamic_cast<const LuzoPrivateKey*>(&store.getKey(ALIAS_, nullptr, 0));
    if (serverKey == nullptr || !LuzoKeyStore::isPrivateKey(*serverKey)) {
        return;
    }
    const size_t n = store.getNumberOfCertificatesInChain(ALIAS_);
    // Certificate 0 is the server's own and the rest go to chain_ in store order. With n = 3,
    // certificates 1 and 2 become chain_[0] and chain_[1], and getNumberOfCertificatesInChain()
    // returns 2.
    if (n != 0) {
        serverCertificate_.reset(store.getCertificateInChain(ALIAS_, 0).createClone());
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "gen_msg_sig server_cert %s",
                      LuzoPKIUtility::getSubjectName(*serverCertificate_).c_str());
        for (size_t i = 1; i < n; ++i) {
            std::unique_ptr<::luzo::security::cert::LuzoCertificate> next(
                store.getCertificateInChain(ALIAS_, i).createClone());
            if (!next) {
                _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
                throw LuzoIllegalStateException(CLAZZ, __LINE__, "Internal error.");
            }
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "gen_msg_sig chain_cert[%u] : %s", static_cast<unsigned>(i),
                          LuzoPKIUtility::getSubjectName(*next).c_str());
            chain_.push_back(std::move(next));
        }
    }
    {
        // The two halves are cloned because the pair that owns them is freed at the end of this
        // block.
        std::unique_ptr<LuzoKeyPairGenerator> generator(LuzoKeyPairGenerator::createInstance("RSA"));
        generator->initialize(2048);
        std::unique_ptr<LuzoKeyPair> pair(generator->createKeyPair());
        sessionPrivateKey_.reset(pair->getPrivate().createClone());
        sessionPublicKey_.reset(pair->getPublic().createClone());
    }
    size_t length = 0;
    try {
        // A null buffer makes getEncoded raise with the length it needs. If it returns normally
        // instead, length stays 0 and the check below stops the work.
        sessionPublicKey_->getEncoded(nullptr, 0);
    } catch (const LuzoInsufficientBufferException& e) {
        length = static_cast<size_t>(e.getRequired());
    }
    if (length == 0) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw LuzoStdException(CLAZZ, __LINE__, "Internal error.");
    }
    message_.assign(length, 0);
    sessionPublicKey_->getEncoded(message_.data(), message_.size());

    // The signature is made with the long-lived server key, not with the new session key. That
    // ties the session public key to the server's identity, which the client can check against the
    // certificate or the known key.
    std::unique_ptr<LuzoSignature> signer(LuzoSignature::createInstance(LuzoSignature::SHA256_RSA));
    signer->initSign(*serverKey);
    signer->update(message_.data(), message_.size());
    unsigned char signature[SIGNATURE_BUFFER_SIZE] = {};
    const size_t produced = signer->sign(signature, sizeof(signature));
    signature_.assign(signature, signature + produced);
}

const LuzoPrivateKey& KivpServerSessionServerCertHandler::getSessionPrivateKey() const {
    if (!hasSessionPrivateKey()) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__, "No session private key is held.");
    }
    return *sessionPrivateKey_;
}

// A lookup failure inside the try counts as having no key. Fetching the store lies outside it, so
// a key store that was not loaded still raises instead of looking like a missing entry.
bool KivpServerSessionServerCertHandler::hasServerPublicKey() const {
    if (!use_) {
        return false;
    }
    LuzoKeyStore& store = systemKeyStore();
    try {
        return store.containsAlias(ALIAS_PUB_) && store.hasKey(ALIAS_PUB_, nullptr, 0) &&
               LuzoKeyStore::isPublicKey(store.getKey(ALIAS_PUB_, nullptr, 0));
    } catch (const LuzoException&) {
        return false;
    }
}

size_t KivpServerSessionServerCertHandler::getEncodedServerPublicKey(void* buffer, size_t size) const {
    if (!hasServerPublicKey()) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__, "No server public key is held.");
    }
    return systemKeyStore().getKey(ALIAS_PUB_, nullptr, 0).getEncoded(buffer, size);
}

// Without a certificate the size query still works: a null buffer raises with a required length of
// 0, and a real buffer gets 0 bytes.
size_t KivpServerSessionServerCertHandler::getEncodedServerCertificate(void* buffer, size_t size) const {
    if (!serverCertificate_) {
        if (buffer == nullptr) {
            throw LuzoInsufficientBufferException(CLAZZ, __LINE__, 0);
        }
        return 0;
    }
    return serverCertificate_->getEncoded(buffer, size);
}

// The index counts from the first certificate after the server's own, so 0 here is certificate 1
// of the key store's chain.
size_t KivpServerSessionServerCertHandler::getEncodedServerCertificateInChain(size_t index, void* buffer,
                                                                              size_t size) const {
    if (index >= chain_.size()) {
        throw LuzoIllegalArgumentException(CLAZZ, __LINE__, "The index is out of the certificate chain.");
    }
    return chain_[index]->getEncoded(buffer, size);
}

size_t KivpServerSessionServerCertHandler::getMessage(void* buffer, size_t size) const {
    return copyOut(message_, buffer, size);
}

size_t KivpServerSessionServerCertHandler::getSignature(void* buffer, size_t size) const {
    return copyOut(signature_, buffer, size);
}

}  // namespace _kiv::proto::security
