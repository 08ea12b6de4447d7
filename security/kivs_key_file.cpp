/*
 * Walks the text entries of a key file and turns them into key objects. The entry reader holds at
 * most one pending entry: the hasNext and verify calls look at it, while the create calls take it
 * out. kindOf sorts an entry by its signature and _load parses it accordingly, turning most parse
 * failures into LuzoIOException so that callers see one error type for bad key text. An entry that
 * failed to load is used up, so a caller may catch the error and go on with the next one.
 */
#include "security/kivs_key_file.h"

#include <exception>
#include <new>

#include "crypto/security/key/luzo_key_factory.h"
#include "crypto/security/security_exceptions.h"
#include "crypto/security/spec/luzo_key_spec.h"
#include "foundation/io/io_exceptions.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/text.h"
#include "pki/cert/luzo_cert_exceptions.h"

namespace _kiv::security {

using ::luzo::_rt::LuzoException;
using ::luzo::_rt::LuzoIllegalArgumentException;
using ::luzo::_rt::LuzoIllegalStateException;
using ::luzo::_rt::LuzoRuntimeException;
using ::luzo::_rt::LuzoStdException;
using ::luzo::io::LuzoIOException;
using ::luzo::security::LuzoPKITextEncodedCredential;
using ::luzo::security::key::LuzoKey;
using ::luzo::security::key::LuzoKeyFactory;
using Credential = LuzoPKITextEncodedCredential;

KivsKeyFile::Kind KivsKeyFile::kindOf(const Credential& entry) {
    for (const std::string* kind : {&Credential::SIG_PRIVATE_KEY_, &Credential::SIG_RSA_PRIVATE_KEY_,
                                     &Credential::SIG_EC_PRIVATE_KEY_, &Credential::SIG_OPENSSH_PRIVATE_KEY_,
                                     &Credential::SIG_PUTTY_PRIVATE_KEY_2_, &Credential::SIG_PUTTY_PRIVATE_KEY_3_}) {
        if (entry.hasSignature(*kind)) return Kind::PRIVATE;
    }
    for (const std::string* kind : {&Credential::SIG_PUBLIC_KEY_, &Credential::SIG_RSA_PUBLIC_KEY_,
                                     &Credential::SIG_OPENSSH_RFC4253_KEY_, &Credential::SIG_SSH2_PUBLIC_KEY_}) {
        if (entry.hasSignature(*kind)) return Kind::PUBLIC;
    }
    if (entry.hasSignature(Credential::SIG_CERT_) || entry.hasSignature(Credential::SIG_TRUSTED_CERT_)) {
        return Kind::CERTIFICATE;
    }
    return Kind::NONE;
}

KivsKeyFile::KivsKeyFile(const std::string& path, const std::string& passphrase)
    : KivFile(path), path_(path), passphrase_(passphrase), reader_(path) {
    _createFactory();
}

// The unnamed bool only sets this overload apart from the path constructor, which also takes two
// strings. passphrase_ stays empty, so _load tries private keys with an empty pass phrase.
KivsKeyFile::KivsKeyFile(const std::string& text, const std::string& path, bool)
    : KivFile(path), path_(path), reader_(text, true) {
    _createFactory();
}

void KivsKeyFile::_createFactory() {
    try {
        // Runs inside both constructors, so a failure here means no object is made, even for a
        // file that holds no certificate.
        factory_.reset(::luzo::security::cert::LuzoCertificateFactory::createInstance("X.509"));
    } catch (const LuzoException& e) {
        throw LuzoStdException(CLAZZ, __LINE__, &e);
    }
}

KivsKeyFile* KivsKeyFile::createInstance(const std::string& path, const std::string& passphrase) {
    try {
        return new KivsKeyFile(path, passphrase);
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivsKeyFile* KivsKeyFile::createByLoadRaw(const std::string& text, const std::string& path) {
    try {
        return new KivsKeyFile(text, path, true);
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivsKeyFile* KivsKeyFile::createByLoadRaw(const std::string& text) { return createByLoadRaw(text, ""); }

// Works on the object's own copy of the pass phrase; the string given to createInstance remains
// the caller's to clear.
KivsKeyFile::~KivsKeyFile() { ::luzo::_rt::tsclear(passphrase_); }

::_kiv::_rt::KivFile* KivsKeyFile::createClone() const {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw LuzoRuntimeException(CLAZZ, __LINE__, "A key file reader cannot be cloned.");
}

// True for any entry, even one that holds no key, because the kind is not looked at. Asking again
// does not move on: the entry stays pending until it is taken.
bool KivsKeyFile::hasNextKey() { return reader_.fetch(CLAZZ); }

// The text is used in place, so the entry must outlive the call; createNextKey keeps it in a local
// for that reason. The caller owns the returned key.
LuzoKey* KivsKeyFile::_load(const Credential& entry) {
    const std::string& text = entry.getContent();
    switch (kindOf(entry)) {
        case Kind::PRIVATE:
        case Kind::PUBLIC:
            try {
                std::unique_ptr<::luzo::security::spec::LuzoEncodedKeySpec> spec;
                if (kindOf(entry) == Kind::PRIVATE) {
                    spec.reset(::luzo::security::spec::LuzoPKCS8EncodedKeySpec::createInstanceFromPEM(
                        text.data(), text.size(), passphrase_.c_str()));
                } else {
                    spec.reset(
                        ::luzo::security::spec::LuzoX509EncodedKeySpec::createInstanceFromPEM(text.data(), text.size()));
                }
                // The algorithm comes from the parsed key, not from the signature line, since a
                // plain private or public key block does not name one.
                std::unique_ptr<LuzoKeyFactory> factory(LuzoKeyFactory::createInstance(spec->getAlgorithm()));
                if (kindOf(entry) == Kind::PRIVATE) {
                    return factory->createPrivate(*spec);
                }
                return factory->createPublic(*spec);
            } catch (const ::luzo::security::LuzoInvalidKeySpecException& e) {
                // Handlers are tried from top to bottom, so their order sets the result: a bad key
                // spec or argument becomes LuzoIOException, other runtime exceptions pass
                // unchanged, and what is left is mapped. Moving the runtime handler up or down
                // changes what callers catch.
                throw LuzoIOException(CLAZZ, __LINE__, &e);
            } catch (const LuzoIllegalArgumentException& e) {
                throw LuzoIOException(CLAZZ, __LINE__, &e);
            } catch (const LuzoRuntimeException&) {
                throw;
            } catch (const LuzoException& e) {
                throw LuzoIOException(CLAZZ, __LINE__, &e);
            } catch (const std::exception&) {
                throw LuzoIOException(CLAZZ, __LINE__);
            }
        case Kind::CERTIFICATE:
            if (!factory_) {
                throw LuzoIllegalStateException(CLAZZ, __LINE__, "No certificate factory.");
            }
            try {
                std::unique_ptr<::luzo::security::cert::LuzoCertificate> certificate(
                    factory_->createCertificate(text.data(), text.size()));
                // The certificate is destroyed on return, so the caller gets a clone of its key,
                // not a reference into it.
                return certificate->getPublicKey().createClone();
            } catch (const LuzoIllegalStateException&) {
                throw;
            } catch (const LuzoException& e) {
                throw LuzoIOException(CLAZZ, __LINE__, &e);
            } catch (const std::exception&) {
                throw LuzoIOException(CLAZZ, __LINE__);
            }
        case Kind::NONE:
            break;
    }
    return nullptr;
}

bool KivsKeyFile::verifyNextKeyLoadable() {
    if (!reader_.fetch(CLAZZ)) {
        return false;
    }
    // An entry of no key kind stays pending, so calling this again gives the same false. To get
    // past it a caller must take it with createNextKey, which returns null, or createNextKeyAsPEM.
    if (kindOf(*reader_.pending()) == Kind::NONE) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "verify_next_key_loadable unexpected type");
        return false;
    }
    try {
        // The key is only a trial and is freed here; createNextKey parses the same entry again,
        // including any decryption.
        std::unique_ptr<LuzoKey> key(_load(*reader_.pending()));
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "verify_next_key_loadable done (loadable=%d).", key ? 1 : 0);
        return key != nullptr;
    } catch (const LuzoIOException& e) {
        // A standard failure beneath the mapping only means the key could not be tried.
        reader_.drop();
        // This false differs from the ones above: the entry has already been dropped, so the next
        // call reads the one after it.
        if (e.hasCause() && dynamic_cast<const LuzoStdException*>(&e.getCause()) != nullptr) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "verify_next_key_loadable skipped [std_except].");
            return false;
        }
        throw;
    } catch (...) {
        // Other failures use up the entry too, so a loop that catches them does not meet the same
        // entry twice.
        reader_.drop();
        throw;
    }
}

LuzoKey* KivsKeyFile::createNextKey() {
    if (!reader_.fetch(CLAZZ)) {
        return nullptr;
    }
    // Taken from the reader before loading, so the entry is freed even when _load throws, and the
    // next call starts on the following one.
    std::unique_ptr<Credential> entry(reader_.release());
    return _load(*entry);
}

Credential* KivsKeyFile::createNextKeyAsPEM() {
    if (!reader_.fetch(CLAZZ)) {
        return nullptr;
    }
    // No kind check is made, so entries without a key come out as well; the caller owns the
    // result.
    return reader_.release();
}

}  // namespace _kiv::security
