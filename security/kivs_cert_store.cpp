#include "security/kivs_cert_store.h"

#include "foundation/log/luzo_log.h"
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
    static KivsCertStore instance;
    return instance;
}

KivsCertStore& KivsCertStore::getSystemCertStore() { return _getSystemCertStore(); }

void KivsCertStore::_collectIntermediates(LuzoCollectionCertStoreParameters& collection,
                                          const std::string& caCertificateFile) {
    std::unique_ptr<KivsX509File> file(KivsX509File::createInstance(caCertificateFile));
    while (file->hasNextX509()) {
        if (!file->hasNextCertificate()) {
            std::unique_ptr<LuzoPKITextEncodedCredential> skipped(file->createNextAsPEM());
            continue;
        }
        std::unique_ptr<LuzoCertificate> certificate(file->createNextCertificate());
        auto* x509 = dynamic_cast<LuzoX509Certificate*>(certificate.get());
        if (x509 != nullptr && KivsUtility::isCA(*x509) && !KivsUtility::isSelfSigned(*x509)) {
            collection.addCertificate(*certificate);
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "collect_from_ca_file loaded %s",
                          LuzoPKIUtility::getSubjectName(*certificate).c_str());
        }
    }
}

void KivsCertStore::_collectRevocations(LuzoCollectionCertStoreParameters& collection,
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
            continue;
        }
        collection.addCRL(*crl);
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "collect_from_ca_revoke_file loaded CRL[%d]%s", index,
                      LuzoPKIUtility::getIssuerName(*crl).c_str());
        ++index;
    }
}

void KivsCertStore::setup(const std::string& caCertificateFile, const std::string&,
                          const std::string& caRevocationFile, const std::string&) {
    std::unique_ptr<LuzoCollectionCertStoreParameters> collection(LuzoCollectionCertStoreParameters::createInstance());
    _collectIntermediates(*collection, caCertificateFile);
    _collectRevocations(*collection, caRevocationFile);
    std::unique_ptr<LuzoCertStore> store(LuzoCertStore::createInstance("Collection", *collection));
    _getSystemCertStore().certStore_ = std::move(store);
}

}  // namespace _kiv::security
