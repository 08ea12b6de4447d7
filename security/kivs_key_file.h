#pragma once

#include <memory>
#include <string>

#include "crypto/security/key/luzo_key.h"
#include "pki/cert/luzo_certificate_factory.h"
#include "pki/luzo_pki_text_encoded_credential.h"
#include "runtime/kiv_file.h"
#include "security/kivs_pem_entry_reader.h"

namespace _kiv::security {

// Reads the keys of a key file or key text entry by entry: private and public keys in every
// text form the credential reader knows, and the public key of a certificate.
class KivsKeyFile : public ::_kiv::_rt::KivFile {
public:
    static constexpr const char* CLAZZ = "_kiv::security::KivsKeyFile";

    // What an entry holds, by the signature of its text.
    enum class Kind { NONE, PRIVATE, PUBLIC, CERTIFICATE };
    static Kind kindOf(const ::luzo::security::LuzoPKITextEncodedCredential& entry);

    // Reads the file at path; the pass phrase decrypts encrypted private keys.
    static KivsKeyFile* createInstance(const std::string& path, const std::string& passphrase);
    // Reads the text; the path only names the object. No pass phrase.
    static KivsKeyFile* createByLoadRaw(const std::string& text, const std::string& path);
    static KivsKeyFile* createByLoadRaw(const std::string& text);

    ~KivsKeyFile() override;
    // Refused: a reader is made for one pass.
    ::_kiv::_rt::KivFile* createClone() const override;

    virtual bool hasNextKey();
    // Loads the next entry as createNextKey would and leaves it pending; false for no entry,
    // an entry of no key kind or a standard failure. A failure to load passes as
    // createNextKey maps it, and the entry is gone.
    virtual bool verifyNextKeyLoadable();
    // The key of the next entry (the caller owns it), or null when there is no entry or it
    // holds no key. The entry is gone afterwards, loaded or not.
    virtual ::luzo::security::key::LuzoKey* createNextKey();
    // Hands over the pending entry.
    virtual ::luzo::security::LuzoPKITextEncodedCredential* createNextKeyAsPEM();
    // Whether the text read so far opened an encrypted PKCS #8 block, which is not read.
    bool holdsEncryptedPKCS8() const { return reader_.sawEncryptedPKCS8(); }

private:
    KivsKeyFile(const std::string& path, const std::string& passphrase);
    KivsKeyFile(const std::string& text, const std::string& path, bool);
    void _createFactory();
    // The key of the entry, or null for an entry of no key kind; failures are mapped.
    ::luzo::security::key::LuzoKey* _load(const ::luzo::security::LuzoPKITextEncodedCredential& entry);

    std::string path_;
    std::string passphrase_;
    KivsPEMEntryReader reader_;
    std::unique_ptr<::luzo::security::cert::LuzoCertificateFactory> factory_;
};

}  // namespace _kiv::security
