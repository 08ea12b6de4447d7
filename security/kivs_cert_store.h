#pragma once

#include <memory>
#include <string>

#include "pki/cert/luzo_cert_store.h"

namespace _kiv::security {

// The process-wide certificate store: the intermediate CA certificates and the revocation
// lists that certificate paths are checked against. Set up once at start-up.
class KivsCertStore {
public:
    static constexpr const char* CLAZZ = "_kiv::security::KivsCertStore";

    // The CA certificates of the CA file that are not self-signed and the revocation lists of
    // the revocation file, in a "Collection" store. The two paths are not read.
    static void setup(const std::string& caCertificateFile, const std::string& caCertificatePath,
                      const std::string& caRevocationFile, const std::string& caRevocationPath);
    static KivsCertStore& getSystemCertStore();

    KivsCertStore(const KivsCertStore&) = delete;
    KivsCertStore& operator=(const KivsCertStore&) = delete;
    virtual ~KivsCertStore();
    // Null before set-up.
    virtual ::luzo::security::cert::LuzoCertStore* getCertStore() const { return certStore_.get(); }

private:
    KivsCertStore() = default;
    static KivsCertStore& _getSystemCertStore();
    static void _collectIntermediates(::luzo::security::cert::LuzoCollectionCertStoreParameters& collection,
                                      const std::string& caCertificateFile);
    static void _collectRevocations(::luzo::security::cert::LuzoCollectionCertStoreParameters& collection,
                                    const std::string& caRevocationFile);

    std::unique_ptr<::luzo::security::cert::LuzoCertStore> certStore_;
};

}  // namespace _kiv::security
