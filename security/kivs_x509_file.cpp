#include "security/kivs_x509_file.h"

#include <new>

#include "foundation/io/io_exceptions.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "pki/cert/luzo_cert_exceptions.h"

namespace _kiv::security {

using ::luzo::_rt::LuzoException;
using ::luzo::_rt::LuzoIllegalStateException;
using ::luzo::_rt::LuzoRuntimeException;
using ::luzo::_rt::LuzoStdException;
using ::luzo::io::LuzoIOException;
using ::luzo::security::LuzoPKITextEncodedCredential;
using ::luzo::security::cert::LuzoCertificate;
using ::luzo::security::cert::LuzoCertificateFactory;
using ::luzo::security::cert::LuzoCRL;

KivsX509File::KivsX509File(const std::string& path) : KivFile(path), path_(path), reader_(path) {
    try {
        factory_.reset(LuzoCertificateFactory::createInstance("X.509"));
    } catch (const LuzoException& e) {
        throw LuzoStdException(CLAZZ, __LINE__, &e);
    }
}

KivsX509File* KivsX509File::createInstance(const std::string& path) {
    try {
        return new KivsX509File(path);
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivsX509File::~KivsX509File() = default;

::_kiv::_rt::KivFile* KivsX509File::createClone() const {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw LuzoRuntimeException(CLAZZ, __LINE__, "A certificate file reader cannot be cloned.");
}

bool KivsX509File::hasNextX509() { return reader_.fetch(CLAZZ); }

bool KivsX509File::hasNextCertificate() {
    if (!reader_.fetch(CLAZZ)) {
        return false;
    }
    const LuzoPKITextEncodedCredential* entry = reader_.pending();
    return entry->hasSignature(LuzoPKITextEncodedCredential::SIG_CERT_) ||
           entry->hasSignature(LuzoPKITextEncodedCredential::SIG_TRUSTED_CERT_);
}

bool KivsX509File::hasNextCRL() {
    return reader_.fetch(CLAZZ) && reader_.pending()->hasSignature(LuzoPKITextEncodedCredential::SIG_X509_CRL_);
}

LuzoCertificate* KivsX509File::createNextCertificate() {
    if (!hasNextCertificate()) {
        return nullptr;
    }
    std::unique_ptr<LuzoPKITextEncodedCredential> entry(reader_.release());
    try {
        const std::string& text = entry->getContent();
        return factory_->createCertificate(text.data(), text.size());
    } catch (const LuzoIllegalStateException&) {
        throw;
    } catch (const LuzoException& e) {
        throw LuzoIOException(CLAZZ, __LINE__, &e);
    }
}

LuzoCRL* KivsX509File::createNextCRL() {
    if (!hasNextCRL()) {
        return nullptr;
    }
    std::unique_ptr<LuzoPKITextEncodedCredential> entry(reader_.release());
    try {
        const std::string& text = entry->getContent();
        return factory_->createCRL(text.data(), text.size());
    } catch (const LuzoRuntimeException&) {
        throw;
    } catch (const LuzoException& e) {
        throw LuzoIOException(CLAZZ, __LINE__, &e);
    }
}

LuzoPKITextEncodedCredential* KivsX509File::createNextAsPEM() {
    if (!reader_.fetch(CLAZZ)) {
        return nullptr;
    }
    return reader_.release();
}

}  // namespace _kiv::security
