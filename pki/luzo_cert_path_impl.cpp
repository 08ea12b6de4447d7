/*
 * Reads certificate paths from PEM certificate blocks, PEM or DER PKCS7, or a list of
 * certificates, and writes them back as PKCS7. The object owns its certificates in path order, and
 * the order survives cloning, comparing and encoding. Reading tries the PEM certificate headers
 * first and hands other input to the PKCS7 reader. Failed OpenSSL calls are reported through one
 * helper that turns the OpenSSL error queue into the cause of the exception.
 */
#include "pki/luzo_cert_path_impl.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>

#include <climits>
#include <new>

#include "foundation/rt/exceptions.h"
#include "foundation/rt/text.h"
#include "pki/cert/luzo_cert_exceptions.h"
#include "pki/openssl/luzo_openssl_support.h"
#include "pki/openssl/luzo_openssl_x509_certificate.h"

namespace luzo::security::_pki {

using ::luzo::_rt::LuzoIllegalArgumentException;
using ::luzo::_rt::LuzoInsufficientBufferException;
using ::luzo::_rt::LuzoStdException;
using ::luzo::security::LuzoGeneralSecurityException;
using ::luzo::security::cert::LuzoCertificate;
using ::luzo::security::cert::LuzoCertificateException;
using ::luzo::security::cert::LuzoCertPath;
using ::luzo::security::cert::param::LuzoCertificateFactoryCertPathCreationParameter;
using openssl::LuzoOpenSSLX509Certificate;
namespace support = openssl::_support;

const std::string LuzoCertPathImpl::ENCODING_PKCS7 = "PKCS7";

namespace {

// Takes the caller's line, so the exception points to the failing call and not to this helper.
[[noreturn]] void fail(int32_t line, const char* what, const char* message) {
    LuzoGeneralSecurityException cause = support::drainErrors(LuzoCertPathImpl::CLAZZ, line, what);
    throw LuzoCertificateException(LuzoCertPathImpl::CLAZZ, line, message, &cause);
}

// Text with a PKCS7 header is read as PEM; other input is taken for DER and must be one complete
// structure.
support::Pkcs7Ptr pkcs7Of(const void* data, size_t length) {
    if (support::startsWithPEMHeader(data, length, "PKCS7", false)) {
        support::BioPtr bio = support::memoryBio(LuzoCertPathImpl::CLAZZ, __LINE__, data, length);
        support::Pkcs7Ptr p7(PEM_read_bio_PKCS7(bio.get(), nullptr, nullptr, nullptr));
        if (!p7) {
            fail(__LINE__, "PEM_read_bio_PKCS7 failed.", "The given PEM text is not a PKCS7 certificate path.");
        }
        return p7;
    }
    // d2i_PKCS7 takes its length as a long, so a larger size_t has to be refused before the cast
    // below.
    if (data == nullptr || length == 0 || length > static_cast<size_t>(LONG_MAX)) {
        fail(__LINE__, "d2i_PKCS7 failed.", "No encoded certificate path is given.");
    }
    const unsigned char* start = static_cast<const unsigned char*>(data);
    const unsigned char* p = start;
    support::Pkcs7Ptr p7(d2i_PKCS7(nullptr, &p, static_cast<long>(length)));
    // d2i_PKCS7 moves p past the bytes it used. A 100-byte structure in a 103-byte buffer leaves p
    // at start + 100, and the three extra bytes make the input invalid.
    if (!p7 || p != start + length) {
        fail(__LINE__, "d2i_PKCS7 failed.", "The given bytes are not a DER PKCS7 certificate path.");
    }
    return p7;
}

}  // namespace

LuzoCertPathImpl* LuzoCertPathImpl::createInstance(const void* data, size_t length) {
    // The unique_ptr owns the path until release, so an exception from a broken certificate frees
    // what was read so far.
    std::unique_ptr<LuzoCertPathImpl> path;
    try {
        path.reset(new LuzoCertPathImpl());
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
    if (support::startsWithPEMHeader(data, length, "CERTIFICATE", false) ||
        support::startsWithPEMHeader(data, length, "TRUSTED CERTIFICATE", false)) {
        support::BioPtr bio = support::memoryBio(CLAZZ, __LINE__, data, length);
        for (;;) {
            // The AUX reader accepts plain certificate blocks as well as trusted ones, which is
            // why both headers lead into this loop.
            support::X509Ptr x509(PEM_read_bio_X509_AUX(bio.get(), nullptr, nullptr, nullptr));
            if (!x509) {
                unsigned long last = ERR_peek_last_error();
                // Running out of blocks shows up as PEM_R_NO_START_LINE, the normal end once a
                // certificate has been read. With none read yet, or with another error, the text
                // is refused as a whole and no partial path is returned.
                if (!path->certificates_.empty() && ERR_GET_LIB(last) == ERR_LIB_PEM &&
                    ERR_GET_REASON(last) == PEM_R_NO_START_LINE) {
                    // The end-of-text error must not stay in the queue, where a later OpenSSL
                    // failure on this thread would pick it up.
                    ERR_clear_error();
                    break;
                }
                fail(__LINE__, "PEM_read_bio_X509_AUX failed.", "A PEM certificate in the given text is broken.");
            }
            path->certificates_.emplace_back(LuzoOpenSSLX509Certificate::createInstance(std::move(x509)));
        }
        return path.release();
    }
    support::Pkcs7Ptr p7 = pkcs7Of(data, length);
    // The member d is a union, so d.sign may be read only after the type is known to be signed.
    if (!PKCS7_type_is_signed(p7.get()) || p7->d.sign == nullptr) {
        throw LuzoCertificateException(CLAZZ, __LINE__, "The PKCS7 data holds no signed data.");
    }
    STACK_OF(X509)* certificates = p7->d.sign->cert;
    // The certificate set is optional. For a null stack sk_X509_num returns -1, the loop is
    // skipped and the path comes out empty.
    for (int i = 0; i < sk_X509_num(certificates); ++i) {
        // The PKCS7 object frees its own certificates when this method ends, so the path needs
        // duplicates.
        support::X509Ptr copy(X509_dup(sk_X509_value(certificates, i)));
        if (!copy) {
            throw LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
        }
        path->certificates_.emplace_back(LuzoOpenSSLX509Certificate::createInstance(std::move(copy)));
    }
    return path.release();
}

LuzoCertPathImpl* LuzoCertPathImpl::createInstance(const LuzoCertificateFactoryCertPathCreationParameter& parameter) {
    try {
        std::unique_ptr<LuzoCertPathImpl> path(new LuzoCertPathImpl());
        for (size_t i = 0; i < parameter.getNumberOfCertificates(); ++i) {
            // The clones make the path independent of the parameter's lifetime.
            path->certificates_.emplace_back(parameter.getCertificate(i).createClone());
        }
        return path.release();
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

LuzoCertPathImpl::LuzoCertPathImpl(const LuzoCertPathImpl& other) : LuzoCertPath(other) {
    for (const auto& certificate : other.certificates_) {
        certificates_.emplace_back(certificate->createClone());
    }
}

LuzoCertPathImpl::~LuzoCertPathImpl() = default;

LuzoCertPathImpl* LuzoCertPathImpl::createClone() const {
    try {
        return new LuzoCertPathImpl(*this);
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

// Order counts: the same certificates in another sequence make a different path. The other path
// may be of another class, so it is read through its public methods.
bool LuzoCertPathImpl::equals(const LuzoCertPath& other) const {
    if (&other == this) {
        return true;
    }
    if (::luzo::_rt::tcscasecmp(getType().c_str(), other.getType().c_str()) != 0 ||
        other.getNumberOfCertificates() != certificates_.size()) {
        return false;
    }
    // The counts are equal by now, so index i is valid in both paths.
    for (size_t i = 0; i < certificates_.size(); ++i) {
        if (!certificates_[i]->equals(other.getCertificate(i))) {
            return false;
        }
    }
    return true;
}

const LuzoCertificate& LuzoCertPathImpl::getCertificate(size_t index) const {
    if (index >= certificates_.size()) {
        throw LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    return *certificates_[index];
}

size_t LuzoCertPathImpl::getEncoded(void* buffer, size_t capacity) const {
    return getEncodedWithEncoding(buffer, capacity, ENCODING_PKCS7);
}

size_t LuzoCertPathImpl::getEncodedWithEncoding(void* buffer, size_t capacity, const std::string& encoding) const {
    // The name is checked before the buffer is looked at, so an unknown name is reported even with
    // a null buffer.
    if (::luzo::_rt::tcscasecmp(encoding.c_str(), ENCODING_PKCS7.c_str()) != 0) {
        throw LuzoCertificateException(CLAZZ, __LINE__, "Unknown encoding of certificate path was given.");
    }
    // The structure is signed data around an empty data content, and no signer is added to it; it
    // only carries certificates.
    support::Pkcs7Ptr p7(PKCS7_new());
    if (!p7 || PKCS7_set_type(p7.get(), NID_pkcs7_signed) != 1 || PKCS7_content_new(p7.get(), NID_pkcs7_data) != 1) {
        throw LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    for (const auto& certificate : certificates_) {
        // A certificate of the OpenSSL class lends its X509 directly. One of another class is
        // encoded and decoded again into an X509 that lives for this loop pass.
        const auto* x509 = dynamic_cast<const LuzoOpenSSLX509Certificate*>(certificate.get());
        support::X509Ptr decoded;
        if (x509 == nullptr) {
            if (::luzo::_rt::tcscasecmp(certificate->getType().c_str(), "X.509") != 0) {
                throw LuzoCertificateException(CLAZZ, __LINE__, "A certificate in the path is not X.509 certificate.");
            }
            size_t length = 0;
            try {
                // Called with no buffer to learn the size: the exception carries the required
                // length. If nothing is thrown, length stays 0 and the decoding below fails.
                certificate->getEncoded(nullptr, 0);
            } catch (const LuzoInsufficientBufferException& e) {
                length = static_cast<size_t>(e.getRequired());
            }
            std::vector<unsigned char> der(length);
            if (length > 0) {
                certificate->getEncoded(der.data(), der.size());
            }
            const unsigned char* p = der.data();
            decoded.reset(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
            if (!decoded) {
                fail(__LINE__, "d2i_X509 failed.", "A certificate in the path cannot be encoded.");
            }
        }
        // PKCS7_add_certificate takes its own reference.
        X509* one = decoded ? decoded.get() : const_cast<X509*>(x509->_x509());
        if (PKCS7_add_certificate(p7.get(), one) != 1) {
            fail(__LINE__, "PKCS7_add_certificate failed.", "A certificate in the path cannot be encoded.");
        }
    }
    PKCS7* raw = p7.get();
    std::vector<unsigned char> der =
        support::encode(CLAZZ, __LINE__, [raw](unsigned char** out) { return i2d_PKCS7(raw, out); });
    // The encoding is built in full on each call, even when the caller passes no buffer and just
    // wants the length.
    return support::copyOut(CLAZZ, __LINE__, der.data(), der.size(), buffer, capacity,
                            "The given length is less than the length encoded.");
}

const std::string& LuzoCertPathImpl::getEncoding(size_t index) const {
    // The valid range follows getNumberOfEncodings, which is 1, so 0 is the one accepted index.
    if (index >= 1) {
        throw LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    return ENCODING_PKCS7;
}

}  // namespace luzo::security::_pki
