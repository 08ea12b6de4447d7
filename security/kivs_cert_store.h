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

    static constexpr const char* CA_REVOCATION_FILE_ = "CARevocationFile";
    static constexpr const char* CA_REVOCATION_PATH_ = "CARevocationPath";

    // The CA certificates of the CA file that are not self-signed and the revocation lists of
    // the revocation file, in a "Collection" store. The two paths are not read. A revocation file
    // the user named (revocationFileNamed) that cannot be read or holds no list is kept as the
    // revocation file problem, and so is a revocation path given at all (empty when none is set);
    // a default file that is missing only contributes nothing.
    static void setup(const std::string& caCertificateFile, const std::string& caCertificatePath,
                      const std::string& caRevocationFile, const std::string& caRevocationPath,
                      bool revocationFileNamed = false);
    static KivsCertStore& getSystemCertStore();

    KivsCertStore(const KivsCertStore&) = delete;
    KivsCertStore& operator=(const KivsCertStore&) = delete;
    virtual ~KivsCertStore();
    // Null before set-up.
    virtual ::luzo::security::cert::LuzoCertStore* getCertStore() const { return certStore_.get(); }
    // Why the named revocation file cannot serve, as the run's failure line says it (the file
    // and the cause); empty when it serves or none was named. Revocation is then undecidable.
    const std::string& getRevocationFileProblem() const { return revocationFileProblem_; }

private:
    KivsCertStore() = default;
    static KivsCertStore& _getSystemCertStore();
    static void _collectIntermediates(::luzo::security::cert::LuzoCollectionCertStoreParameters& collection,
                                      const std::string& caCertificateFile);
    // The problem of the revocation file (empty for none) once its lists are collected.
    static std::string _collectRevocations(::luzo::security::cert::LuzoCollectionCertStoreParameters& collection,
                                           const std::string& caRevocationFile);

    std::unique_ptr<::luzo::security::cert::LuzoCertStore> certStore_;
    std::string revocationFileProblem_;
};

}  // namespace _kiv::security
