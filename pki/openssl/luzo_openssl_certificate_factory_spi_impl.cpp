/*
 * Creates certificates, certificate paths and revocation lists from memory or from files. File
 * overloads read the whole content and pass it to the memory overload, so both share one decoding
 * path. For certificates and revocation lists the start of the data decides between PEM, decoded
 * here through a memory BIO, and everything else, which goes to the X.509 classes as it is. The
 * creation context walks through several concatenated certificates, using an offset into its own
 * copy of the data that moves forward on success and on failure alike.
 */
#include "pki/openssl/luzo_openssl_certificate_factory_spi_impl.h"

#include <openssl/err.h>
#include <openssl/pem.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <new>

#include "foundation/io/luzo_file_utility.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/text.h"
#include "pki/cert/luzo_cert_exceptions.h"
#include "pki/luzo_cert_path_impl.h"
#include "pki/openssl/luzo_openssl_support.h"
#include "pki/openssl/luzo_openssl_x509_certificate.h"
#include "pki/openssl/luzo_openssl_x509_crl.h"

namespace luzo::security::_pki {

LuzoCertificateFactorySpiImpl* LuzoCertificateFactorySpiImpl::createInstance(const std::string& type) {
    return openssl::LuzoOpenSSLCertificateFactorySpiImpl::createInstance(type);
}

namespace openssl {

using ::luzo::_rt::LuzoIllegalStateException;
using ::luzo::_rt::LuzoStdException;
using ::luzo::security::LuzoGeneralSecurityException;
using ::luzo::security::cert::LuzoCertificate;
using ::luzo::security::cert::LuzoCertificateException;
using ::luzo::security::cert::LuzoCertPath;
using ::luzo::security::cert::LuzoCRL;
using ::luzo::security::cert::LuzoCRLException;
using ::luzo::security::cert::ctx::LuzoCertificateFactoryCertificatesCreationContext;
namespace support = _support;

namespace {

// The full header lines, dashes included, are searched for, so the plain marker cannot match
// inside a trusted one.
const char* const PEM_CERTIFICATE_BEGIN = "-----BEGIN CERTIFICATE-----";
const char* const PEM_TRUSTED_CERTIFICATE_BEGIN = "-----BEGIN TRUSTED CERTIFICATE-----";

// Both labels count because readPEM accepts either kind of block.
bool isPEMCertificate(const void* data, size_t length) {
    return support::startsWithPEMHeader(data, length, "CERTIFICATE", false) ||
           support::startsWithPEMHeader(data, length, "TRUSTED CERTIFICATE", false);
}

// Lets a unique_ptr hold the file buffer, so it is freed even when decoding throws.
struct FreeBuffer {
    void operator()(void* p) const noexcept { std::free(p); }
};

// The whole content of a file, released with free.
std::unique_ptr<void, FreeBuffer> contentOf(const ::luzo::io::LuzoFile& file, size_t* length) {
    uint64_t size = 0;
    std::unique_ptr<void, FreeBuffer> content(::luzo::io::_util::LuzoFileUtility::readFully(file, &size));
    *length = static_cast<size_t>(size);
    return content;
}

// One PEM certificate (or trusted certificate) from the bio; null with OpenSSL's queue filled
// when the block does not decode.
support::X509Ptr readPEM(BIO* bio) { return support::X509Ptr(PEM_read_bio_X509_AUX(bio, nullptr, nullptr, nullptr)); }

}  // namespace

// The type is checked before anything is allocated; a name other than X.509 raises
// LuzoCertificateException. The caller owns the returned object.
LuzoOpenSSLCertificateFactorySpiImpl* LuzoOpenSSLCertificateFactorySpiImpl::createInstance(const std::string& type) {
    if (::luzo::_rt::tcscasecmp(type.c_str(), "X.509") != 0) {
        throw LuzoCertificateException(CLAZZ, __LINE__, "Unknown type of certificate factory was given.");
    }
    try {
        return new LuzoOpenSSLCertificateFactorySpiImpl();
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

// Reads a single certificate: further PEM blocks after the first are not looked at, and data
// holding several needs a creation context. Null data skips the PEM test and goes straight to the
// certificate class.
LuzoCertificate* LuzoOpenSSLCertificateFactorySpiImpl::createCertificate(const void* data, size_t length) {
    if (data != nullptr && isPEMCertificate(data, length)) {
        support::BioPtr bio = support::memoryBio(CLAZZ, __LINE__, data, length);
        support::X509Ptr x509 = readPEM(bio.get());
        if (!x509) {
            // The queue is drained into cause before the throw, so the exception carries OpenSSL's
            // reason and the queue does not keep it for an unrelated call.
            LuzoGeneralSecurityException cause = support::drainErrors(CLAZZ, __LINE__, "PEM_read_bio_X509 failed.");
            throw LuzoCertificateException(CLAZZ, __LINE__, "The given PEM certificate cannot be decoded.", &cause);
        }
        return LuzoOpenSSLX509Certificate::createInstance(std::move(x509));
    }
    return LuzoOpenSSLX509Certificate::createInstance(data, length);
}

LuzoCertificate* LuzoOpenSSLCertificateFactorySpiImpl::createCertificate(const ::luzo::io::LuzoFile& file) {
    size_t length = 0;
    std::unique_ptr<void, FreeBuffer> content = contentOf(file, &length);
    return createCertificate(content.get(), length);
}

LuzoCertificateFactoryCertificatesCreationContext* LuzoOpenSSLCertificateFactorySpiImpl::createCreateCertificatesContext(
    const void* data, size_t length) {
    try {
        return new LuzoOpenSSLCertificatesCreationContext(data, length);
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

LuzoCertificateFactoryCertificatesCreationContext* LuzoOpenSSLCertificateFactorySpiImpl::createCreateCertificatesContext(
    const ::luzo::io::LuzoFile& file) {
    size_t length = 0;
    std::unique_ptr<void, FreeBuffer> content = contentOf(file, &length);
    // The context copies the bytes into text_, so the file buffer can be released on return.
    return createCreateCertificatesContext(content.get(), length);
}

LuzoCertPath* LuzoOpenSSLCertificateFactorySpiImpl::createCertPath(const void* data, size_t length) {
    return LuzoCertPathImpl::createInstance(data, length);
}

LuzoCertPath* LuzoOpenSSLCertificateFactorySpiImpl::createCertPath(const ::luzo::io::LuzoFile& file) {
    size_t length = 0;
    std::unique_ptr<void, FreeBuffer> content = contentOf(file, &length);
    return createCertPath(content.get(), length);
}

LuzoCertPath* LuzoOpenSSLCertificateFactorySpiImpl::createCertPath(
    const ::luzo::security::cert::param::LuzoCertificateFactoryCertPathCreationParameter& parameter) {
    return LuzoCertPathImpl::createInstance(parameter);
}

// Follows the same pattern as createCertificate, but failures of the PEM branch raise
// LuzoCRLException.
LuzoCRL* LuzoOpenSSLCertificateFactorySpiImpl::createCRL(const void* data, size_t length) {
    if (data != nullptr && support::startsWithPEMHeader(data, length, "X509 CRL", true)) {
        support::BioPtr bio = support::memoryBio(CLAZZ, __LINE__, data, length);
        support::X509CrlPtr crl(PEM_read_bio_X509_CRL(bio.get(), nullptr, nullptr, nullptr));
        if (!crl) {
            LuzoGeneralSecurityException cause =
                support::drainErrors(CLAZZ, __LINE__, "PEM_read_bio_X509_CRL failed.");
            throw LuzoCRLException(CLAZZ, __LINE__, "The given PEM revocation list cannot be decoded.", &cause);
        }
        return LuzoOpenSSLX509CRL::createInstance(std::move(crl));
    }
    return LuzoOpenSSLX509CRL::createInstance(data, length);
}

LuzoCRL* LuzoOpenSSLCertificateFactorySpiImpl::createCRL(const ::luzo::io::LuzoFile& file) {
    size_t length = 0;
    std::unique_ptr<void, FreeBuffer> content = contentOf(file, &length);
    return createCRL(content.get(), length);
}

// ---- context

LuzoOpenSSLCertificatesCreationContext::LuzoOpenSSLCertificatesCreationContext(const void* data, size_t length) {
    // Null or empty input leaves text_ empty, so hasNext is false from the start instead of the
    // constructor failing.
    if (data != nullptr && length > 0) {
        text_.assign(static_cast<const char*>(data), length);
    }
    // The format is chosen once from the start of the data and holds for the whole walk; a DER
    // start means that later PEM blocks are not searched for.
    pem_ = isPEMCertificate(text_.data(), text_.size());
}

// Finds the nearer of the two headers at or after offset_. npos is the largest size_t, so a
// missing header loses the comparison: 40 and npos give 40, and npos comes back only when neither
// is found. offset_ stays as it is, so hasNext can be called repeatedly.
size_t LuzoOpenSSLCertificatesCreationContext::_nextBlock() const {
    size_t plain = text_.find(PEM_CERTIFICATE_BEGIN, offset_);
    size_t trusted = text_.find(PEM_TRUSTED_CERTIFICATE_BEGIN, offset_);
    return plain < trusted ? plain : trusted;
}

// True promises an attempt, not a certificate. In PEM text a header must still follow, so trailing
// notes end the walk; in DER any byte left counts, and stray bytes make the next create call
// throw.
bool LuzoOpenSSLCertificatesCreationContext::hasNext() {
    if (pem_) {
        return _nextBlock() != std::string::npos;
    }
    return offset_ < text_.size();
}

LuzoCertificate* LuzoOpenSSLCertificatesCreationContext::createNextCertificate() {
    // Beyond this check a PEM header is known to exist, so start is not npos, and in DER mode at
    // least one byte remains.
    if (!hasNext()) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    if (pem_) {
        size_t start = _nextBlock();
        size_t remaining = text_.size() - start;
        support::BioPtr bio = support::memoryBio(CLAZZ, __LINE__, text_.data() + start, remaining);
        support::X509Ptr x509 = readPEM(bio.get());
        if (!x509) {
            // The broken block is passed over so that the next call reads the one after it.
            offset_ = start + 1;
            LuzoGeneralSecurityException cause = support::drainErrors(CLAZZ, __LINE__, "PEM_read_bio_X509 failed.");
            throw LuzoCertificateException(CLAZZ, __LINE__, "A PEM certificate in the text cannot be decoded.",
                                           &cause);
        }
        // What the BIO has not yet handed out shows where the block ended. With start 100, 900
        // bytes remaining and 300 pending, offset_ becomes 700, just after the lines that were
        // read.
        long pending = BIO_pending(bio.get());
        offset_ = start + remaining - static_cast<size_t>(pending > 0 ? pending : 0);
        // offset_ has already moved, so an exception from createInstance does not make the next
        // call read the same block again.
        return LuzoOpenSSLX509Certificate::createInstance(std::move(x509));
    }
    const unsigned char* start = reinterpret_cast<const unsigned char*>(text_.data()) + offset_;
    size_t remaining = text_.size() - offset_;
    const unsigned char* p = start;
    // d2i_X509 takes a long, so the length is capped at LONG_MAX. It reads one certificate and
    // moves p to its end, leaving any that follow.
    support::X509Ptr x509(
        d2i_X509(nullptr, &p, static_cast<long>(remaining > static_cast<size_t>(LONG_MAX) ? LONG_MAX : remaining)));
    if (!x509) {
        // DER has no header to search for after a broken element, so the walk ends here: hasNext
        // is false from now on, unlike in PEM mode, where later blocks are still tried.
        offset_ = text_.size();
        LuzoGeneralSecurityException cause = support::drainErrors(CLAZZ, __LINE__, "d2i_X509 failed.");
        throw LuzoCertificateException(CLAZZ, __LINE__, "A DER certificate in the data cannot be decoded.", &cause);
    }
    // Certificates lie back to back: after one of 900 bytes and one of 800, offset_ is 900 and
    // then 1700.
    offset_ += static_cast<size_t>(p - start);
    return LuzoOpenSSLX509Certificate::createInstance(std::move(x509));
}

}  // namespace openssl

}  // namespace luzo::security::_pki
