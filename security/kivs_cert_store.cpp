/*
 * Fills the process-wide certificate store from two PEM files and remembers why the revocation
 * settings cannot be honoured. setup() collects the intermediates and then the revocation lists
 * into one collection, builds a store from it and puts that into the single instance. A problem
 * with the revocation file is not raised but kept as text beside the store, for whoever judges a
 * path later. Calling setup() again replaces both the store and the text.
 */
#include "security/kivs_cert_store.h"

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/shown_text.h"
#include "pki/cert/luzo_x509_certificate.h"
#include "pki/luzo_pki_utility.h"
#include "security/kivs_utility.h"
#include "security/kivs_x509_file.h"

namespace _kiv::security {

using ::luzo::security::LuzoPKITextEncodedCredential;
using ::luzo::security::_pki::LuzoPKIUtility;
using ::luzo::security::cert::LuzoCertificate;
using ::luzo::security::cert::LuzoCertStore;
using ::luzo::security::cert::LuzoCollectionCertStoreParameters;
using ::luzo::security::cert::LuzoCRL;
using ::luzo::security::cert::LuzoX509Certificate;

KivsCertStore::~KivsCertStore() = default;

KivsCertStore& KivsCertStore::_getSystemCertStore() {
    // Created on first use, with no store in it until setup() has run.
    static KivsCertStore instance;
    return instance;
}

KivsCertStore& KivsCertStore::getSystemCertStore() { return _getSystemCertStore(); }

void KivsCertStore::_collectIntermediates(LuzoCollectionCertStoreParameters& collection,
                                          const std::string& caCertificateFile) {
    std::unique_ptr<KivsX509File> file(KivsX509File::createInstance(caCertificateFile));
    while (file->hasNextX509()) {
        if (!file->hasNextCertificate()) {
            // An entry of another kind, such as a private key, must still be consumed; otherwise
            // hasNextX509() would keep reporting it and the loop would not end.
            std::unique_ptr<LuzoPKITextEncodedCredential> skipped(file->createNextAsPEM());
            continue;
        }
        std::unique_ptr<LuzoCertificate> certificate(file->createNextCertificate());
        auto* x509 = dynamic_cast<LuzoX509Certificate*>(certificate.get());
        // Self-signed authorities are left out because being a root is a matter of trust, which
        // this store does not grant; it only helps to build paths.
        if (x509 != nullptr && KivsUtility::isCA(*x509) && !KivsUtility::isSelfSigned(*x509)) {
            collection.addCertificate(*certificate);
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "collect_from_ca_file loaded %s",
                          LuzoPKIUtility::getSubjectName(*certificate).c_str());
        }
    }
}

std::string KivsCertStore::_collectRevocations(LuzoCollectionCertStoreParameters& collection,
                                               const std::string& caRevocationFile) {
    std::unique_ptr<KivsX509File> file(KivsX509File::createInstance(caRevocationFile));
    int index = 0;
    while (file->hasNextX509()) {
        if (!file->hasNextCRL()) {
            std::unique_ptr<LuzoPKITextEncodedCredential> skipped(file->createNextAsPEM());
            continue;
        }
        std::unique_ptr<LuzoCRL> crl(file->createNextCRL());
        if (!crl) {
            // Not counted, so a file with nothing but such entries is reported as holding no list.
            continue;
        }
        collection.addCRL(*crl);
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "collect_from_ca_revoke_file loaded CRL[%d]%s", index,
                      LuzoPKIUtility::getIssuerName(*crl).c_str());
        ++index;
    }
    const std::string shown =
        std::string(CA_REVOCATION_FILE_) + " \"" + ::luzo::_rt::shownText(caRevocationFile) + "\"";
    // Checked before the count: a file that cannot be opened also yields no list, and the message
    // should give the real cause.
    if (file->getReadError() != 0) {
        return "cannot read " + shown + ": " + ::luzo::_rt::LuzoStdException::toErrorMessage(file->getReadError());
    }
    if (index == 0) {
        return shown + " holds no revocation list";
    }
    return std::string();
}

void KivsCertStore::setup(const std::string& caCertificateFile, const std::string&, const std::string& caRevocationFile,
                          const std::string& caRevocationPath, bool revocationFileNamed) {
    std::unique_ptr<LuzoCollectionCertStoreParameters> collection(LuzoCollectionCertStoreParameters::createInstance());
    _collectIntermediates(*collection, caCertificateFile);
    const std::string problem = _collectRevocations(*collection, caRevocationFile);
    std::unique_ptr<LuzoCertStore> store(LuzoCertStore::createInstance("Collection", *collection));
    KivsCertStore& instance = _getSystemCertStore();
    // Replaced only after everything has been read and built, so an exception on the way leaves
    // the earlier store in place. A pointer taken from getCertStore() before this line is dangling
    // after it.
    instance.certStore_ = std::move(store);
    // Lists from an unnamed file are still used; only the complaint about it is dropped.
    instance.revocationFileProblem_ = revocationFileNamed ? problem : std::string();
    // Lists in a directory are not read: one named there would go unchecked, so the setting refuses.
    if (instance.revocationFileProblem_.empty() && !caRevocationPath.empty()) {
        // Reached only if the file gave no problem, so the file's message comes first when both
        // are at fault.
        instance.revocationFileProblem_ = std::string(CA_REVOCATION_PATH_) + " \"" +
                                          ::luzo::_rt::shownText(caRevocationPath) +
                                          "\" is not read; name the revocation lists in " + CA_REVOCATION_FILE_;
    }
}

}  // namespace _kiv::security
