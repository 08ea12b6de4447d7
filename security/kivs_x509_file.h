#pragma once

#include <memory>
#include <string>

#include "crypto/security/cert/luzo_certificate.h"
#include "pki/cert/luzo_certificate_factory.h"
#include "pki/cert/luzo_crl.h"
#include "pki/luzo_pki_text_encoded_credential.h"
#include "runtime/kiv_file.h"
#include "security/kivs_pem_entry_reader.h"

namespace _kiv::security {

// Reads the certificates and revocation lists of a PEM file entry by entry. The file is
// opened on first use; one that cannot be opened yields no entries.
class KivsX509File : public ::_kiv::_rt::KivFile {
public:
    static constexpr const char* CLAZZ = "_kiv::security::KivsX509File";

    // A new reader owned by the caller; a certificate-factory failure raises LuzoStdException.
    static KivsX509File* createInstance(const std::string& path);

    ~KivsX509File() override;
    // Refused: a reader is made for one pass.
    ::_kiv::_rt::KivFile* createClone() const override;

    virtual bool hasNextX509();
    // A PEM block labelled CERTIFICATE or TRUSTED CERTIFICATE is next.
    virtual bool hasNextCertificate();
    // A PEM block labelled X509 CRL is next.
    virtual bool hasNextCRL();
    // The next certificate (the caller owns it), or null when the next entry is none.
    virtual ::luzo::security::cert::LuzoCertificate* createNextCertificate();
    virtual ::luzo::security::cert::LuzoCRL* createNextCRL();
    // Hands over the next entry of any kind, or null at the end.
    virtual ::luzo::security::LuzoPKITextEncodedCredential* createNextAsPEM();
    // The error number of a file that could not be opened or read so far; 0 when none.
    int getReadError() const { return reader_.error(); }

private:
    explicit KivsX509File(const std::string& path);

    std::string path_;
    KivsPEMEntryReader reader_;
    std::unique_ptr<::luzo::security::cert::LuzoCertificateFactory> factory_;
};

}  // namespace _kiv::security
