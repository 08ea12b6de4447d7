/*
 * Fills the process-wide key store from certificate and key files and answers whether a server can
 * use it. Each setup builds a fresh store on the side, adds the trusted CA and, for a server, the
 * key entries, and moves it into the singleton as the last step. If loading throws, the store in
 * place before stays. The singleton itself has no lock, so setup belongs before other threads use
 * it; the trust file messages are kept apart from it under their own mutex.
 */
#include "security/kivs_key_store.h"

#include <mutex>

#include "crypto/security/key/luzo_key.h"
#include "foundation/io/io_exceptions.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "pki/cert/luzo_x509_certificate.h"
#include "pki/luzo_pki_utility.h"
#include "security/kivs_key_file.h"
#include "security/kivs_utility.h"
#include "security/kivs_x509_file.h"

namespace _kiv::security {

using ::luzo::_rt::LuzoException;
using ::luzo::_rt::LuzoNullPointerException;
using ::luzo::io::LuzoIOException;
using ::luzo::security::LuzoPKITextEncodedCredential;
using ::luzo::security::_pki::LuzoPKIUtility;
using ::luzo::security::cert::LuzoCertificate;
using ::luzo::security::cert::LuzoX509Certificate;
using ::luzo::security::key::LuzoKey;
using ::luzo::security::key::LuzoKeyStore;

const std::string KivsKeyStore::KIV_SERVER_PRIVKEY_ENTRY_NAME_ = "kiv.server";
const std::string KivsKeyStore::KIV_SERVER_PUBKEY_ENTRY_NAME_ = "kiv.server.pub";

namespace {

// Nothing looks the trusted entry up by name: the path validator takes every certificate entry.
const std::string TRUSTED_ALIAS("cert-\0", 6);

// Only the first entry counts: if it holds no key the result is null, even when a key follows. A
// missing file also gives null, but a key that fails to parse throws. The pass phrase is empty, so
// an encrypted key cannot be opened. A successful check leaves the entry pending, which is why
// createNextKey returns that same key.
std::unique_ptr<LuzoKey> firstKey(const std::string& path) {
    std::unique_ptr<KivsKeyFile> file(KivsKeyFile::createInstance(path, ""));
    if (!file->verifyNextKeyLoadable()) {
        return nullptr;
    }
    return std::unique_ptr<LuzoKey>(file->createNextKey());
}

bool isRSAPrivate(const LuzoKey* key) {
    return key != nullptr && LuzoPKIUtility::isRSAKeyAlg(key->getAlgorithm()) && LuzoKeyStore::isPrivateKey(*key);
}

}  // namespace

KivsKeyStore::~KivsKeyStore() = default;

KivsKeyStore& KivsKeyStore::_getSystemKeyStore() {
    static KivsKeyStore instance;
    return instance;
}

KivsKeyStore& KivsKeyStore::getSystemKeyStore() { return _getSystemKeyStore(); }

// Finding no fitting certificate is not an error: the store is then left without a trusted entry.
void KivsKeyStore::_collectTrusted(LuzoKeyStore& store, const std::string& caCertificateFile) {
    std::unique_ptr<KivsX509File> file(KivsX509File::createInstance(caCertificateFile));
    while (file->hasNextX509()) {
        if (!file->hasNextCertificate()) {
            // The entry must be taken out even though it is not wanted; left pending, it would be
            // found again on each pass and the loop would not end.
            std::unique_ptr<LuzoPKITextEncodedCredential> skipped(file->createNextAsPEM());
            continue;
        }
        std::unique_ptr<LuzoCertificate> certificate(file->createNextCertificate());
        auto* x509 = dynamic_cast<LuzoX509Certificate*>(certificate.get());
        // Both tests are needed. With an intermediate CA, root2 and root1 in this order, the
        // intermediate fails the self-signed test, root2 is stored, and root1 is never read.
        if (x509 != nullptr && KivsUtility::isCA(*x509) && KivsUtility::isSelfSigned(*x509)) {
            store.setCertificateEntry(TRUSTED_ALIAS, *certificate);
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "collect_from_ca_file loaded %s",
                          LuzoPKIUtility::getSubjectName(*certificate).c_str());
            return;
        }
    }
}

void KivsKeyStore::_loadServerKeys(LuzoKeyStore& store, const std::string& serverKeyFile,
                                   const std::string& serverCertificateFile, const std::string& chainFile) {
    // The public key file picks the route. For "server", an RSA public key in "server.pub" means a
    // bare key pair, and the certificate and chain files are not opened; otherwise the private key
    // needs a certificate.
    std::unique_ptr<LuzoKey> publicKey = firstKey(serverKeyFile + ".pub");
    if (publicKey && LuzoPKIUtility::isRSAKeyAlg(publicKey->getAlgorithm()) &&
        LuzoKeyStore::isPublicKey(*publicKey)) {
        _LUZOVLogDebug(CLAZZ, 0, __LINE__, "Server public key found.");
        store.newKeyEntry(KIV_SERVER_PUBKEY_ENTRY_NAME_, *publicKey, nullptr, 0);
        store.fixKeyEntry();
        // The public entry is closed before this one is opened. If no RSA private key is found,
        // the public entry stays alone and isServerKeysLoaded answers false.
        std::unique_ptr<LuzoKey> privateKey = firstKey(serverKeyFile);
        if (isRSAPrivate(privateKey.get())) {
            _LUZOVLogDebug(CLAZZ, 0, __LINE__, "Server key with an RSA public key found.");
            store.newKeyEntry(KIV_SERVER_PRIVKEY_ENTRY_NAME_, *privateKey, nullptr, 0);
            store.fixKeyEntry();
        }
        return;
    }
    std::unique_ptr<LuzoKey> privateKey = firstKey(serverKeyFile);
    if (!isRSAPrivate(privateKey.get())) {
        _LUZOVLogDebug(CLAZZ, 0, __LINE__, "Server key not found.");
        return;
    }
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "Server key found.");
    // From here the entry is open, and each way out must close it: fixKeyEntry on success,
    // revertKeyEntry when the certificate is missing or something throws.
    store.newKeyEntry(KIV_SERVER_PRIVKEY_ENTRY_NAME_, *privateKey, nullptr, 0);
    try {
        std::unique_ptr<KivsX509File> certificates(KivsX509File::createInstance(serverCertificateFile));
        std::unique_ptr<LuzoCertificate> certificate(certificates->createNextCertificate());
        if (!certificate) {
            // Without its certificate the key cannot be offered.
            _LUZOVLogDebug(CLAZZ, 0, __LINE__, "Server certificate not found.");
            store.revertKeyEntry();
            return;
        }
        _LUZOVLogDebug(CLAZZ, 0, __LINE__, "Server certificate found.");
        // The server's own certificate goes in first, then the chain file in file order. A chain
        // file with an intermediate and a root gives 1 + 2 = 3 certificates; an empty one leaves
        // just the server's.
        store.addKeyEntryCertificate(*certificate);
        std::unique_ptr<KivsX509File> chain(KivsX509File::createInstance(chainFile));
        while (chain->hasNextX509()) {
            if (!chain->hasNextCertificate()) {
                throw LuzoIOException(
                    CLAZZ, __LINE__,
                    "An entry other than certificates is found in a file supposed to contain only X.509 entries.");
            }
            std::unique_ptr<LuzoCertificate> next(chain->createNextCertificate());
            // Catches what the check above lets through: a certificate entry that yields no object
            // or is of another certificate type.
            if (!next || !KivsUtility::isX509Type(next->getType())) {
                throw LuzoIOException(
                    CLAZZ, __LINE__,
                    "An entry other than X.509 certificates is found in a file supposed to contain only X.509 entries.");
            }
            store.addKeyEntryCertificate(*next);
        }
        store.fixKeyEntry();
        _LUZOVLogDebug(CLAZZ, 0, __LINE__, "Server key entry was loaded.");
    } catch (...) {
        _LUZOVLogDebug(CLAZZ, 0, __LINE__, "Server certificate chain loading was failed.");
        // Drops the half-built entry, then rethrows, so setup ends before it replaces the current
        // store.
        store.revertKeyEntry();
        throw;
    }
}

void KivsKeyStore::setup(const std::string& caCertificateFile, const std::string&) {
    std::unique_ptr<LuzoKeyStore> store(LuzoKeyStore::createInstance());
    _collectTrusted(*store, caCertificateFile);
    // This frees the previous store, so pointers got earlier from getKeyStore must be fetched
    // again.
    _getSystemKeyStore().keyStore_ = std::move(store);
}

void KivsKeyStore::setup(const std::string& serverKeyFile, const std::string& serverCertificateFile,
                         const std::string& serverCertificateChainFile, const std::string& caCertificateFile,
                         const std::string&) {
    std::unique_ptr<LuzoKeyStore> store(LuzoKeyStore::createInstance());
    _collectTrusted(*store, caCertificateFile);
    _loadServerKeys(*store, serverKeyFile, serverCertificateFile, serverCertificateChainFile);
    _getSystemKeyStore().keyStore_ = std::move(store);
}

namespace {

std::mutex& trustFileProblemMutex() {
    static std::mutex mutex;
    return mutex;
}

// Returns a reference to shared state, so the caller must hold trustFileProblemMutex for as long
// as it uses it.
std::string& trustFileProblem(KivsKeyStore::TrustFile file) {
    static std::string lines[2];
    return lines[file == KivsKeyStore::TrustFile::WSS ? 1 : 0];
}

}  // namespace

void KivsKeyStore::setTrustFileProblem(TrustFile file, const std::string& line) {
    const std::lock_guard<std::mutex> lock(trustFileProblemMutex());
    trustFileProblem(file) = line;
}

std::string KivsKeyStore::getTrustFileProblem(TrustFile file) {
    const std::lock_guard<std::mutex> lock(trustFileProblemMutex());
    // The copy is made before the guard unlocks, so a later set cannot change what the caller
    // holds.
    return trustFileProblem(file);
}

bool KivsKeyStore::isServerKeysLoaded() {
    try {
        const LuzoKeyStore* store = _getSystemKeyStore().getKeyStore();
        if (store == nullptr || !store->hasKey(KIV_SERVER_PRIVKEY_ENTRY_NAME_, nullptr, 0)) {
            return false;
        }
        // A private key alone is not enough: it needs its certificate or the separate public key,
        // matching the two routes of _loadServerKeys.
        return store->hasCertificate(KIV_SERVER_PRIVKEY_ENTRY_NAME_) ||
               store->hasKey(KIV_SERVER_PUBKEY_ENTRY_NAME_, nullptr, 0);
    } catch (const LuzoException&) {
        // A store that fails to answer counts as not loaded.
        return false;
    }
}

}  // namespace _kiv::security
