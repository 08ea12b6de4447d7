/*
 * Validates an X.509 path against the caller's trust anchors, leaving signatures, dates and
 * constraints to OpenSSL. The path is read, its names are checked, and the time and revocation
 * lists are fixed once; then the anchors whose name fits the last issuer are tried until one
 * passes. For an anchor, the base checker verifies the chain in one go and reports a failure when
 * the walk reaches the certificate concerned. The revocation checker then uses that verified chain
 * for OCSP, and clones of the caller's checkers follow. Index 0 is the target, the last index is
 * next to the anchor, and walks run from last to first.
 */
#include "pki/luzo_cert_path_validator_impl.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <new>

#include "foundation/rt/exceptions.h"
#include "foundation/rt/text.h"
#include "pki/cert/luzo_cert_selector.h"
#include "pki/cert/luzo_crl_selector.h"
#include "pki/luzo_x500_principal_impl.h"
#include "pki/openssl/luzo_openssl_ocsp_validator.h"
#include "pki/openssl/luzo_openssl_x509_certificate.h"
#include "pki/openssl/luzo_openssl_x509_crl.h"

namespace luzo::security::_pki {

using ::luzo::_rt::LuzoInsufficientBufferException;
using ::luzo::_rt::LuzoStdException;
using ::luzo::security::cert::LuzoCertificate;
using ::luzo::security::cert::LuzoCertPath;
using ::luzo::security::cert::LuzoCertPathChecker;
using ::luzo::security::cert::LuzoCertPathValidatorException;
using ::luzo::security::cert::LuzoCertPathValidatorResult;
using ::luzo::security::cert::LuzoCRL;
using ::luzo::security::cert::LuzoPKIXCertPathChecker;
using ::luzo::security::cert::LuzoPKIXCertPathValidatorResult;
using ::luzo::security::cert::LuzoPKIXParameters;
using ::luzo::security::cert::LuzoTrustAnchor;
using ::luzo::security::cert::LuzoX509CRLSelector;
using Reason = LuzoCertPathValidatorException::Reason;
namespace support = openssl::_support;
using namespace _validator;

namespace {

// Asks for the size with a null buffer, reads it from the exception, then encodes into a buffer of
// that size. If the first call does not throw, the result is empty and a decoder given it fails.
template <class T>
std::vector<unsigned char> encodingOf(const T& object) {
    size_t length = 0;
    try {
        object.getEncoded(nullptr, 0);
    } catch (const LuzoInsufficientBufferException& e) {
        length = static_cast<size_t>(e.getRequired());
    }
    std::vector<unsigned char> der(length);
    if (length > 0) {
        object.getEncoded(der.data(), der.size());
    }
    return der;
}

// The OpenSSL certificate behind a certificate of the model, with a reference of its own.
support::X509Ptr x509Of(const LuzoCertificate& certificate) {
    if (const auto* mine = dynamic_cast<const openssl::LuzoOpenSSLX509Certificate*>(&certificate)) {
        X509* x = const_cast<X509*>(mine->_x509());
        // The returned pointer drops a reference when it is destroyed, so one is added here to
        // leave the certificate object's own intact.
        X509_up_ref(x);
        return support::X509Ptr(x);
    }
    std::vector<unsigned char> der = encodingOf(certificate);
    const unsigned char* p = der.data();
    // Bytes that do not decode give a null pointer, not an exception.
    return support::X509Ptr(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
}

// Returns null for a list that is not X.509 or does not decode; the revocation checker leaves such
// lists out.
support::X509CrlPtr crlOf(const LuzoCRL& crl) {
    if (const auto* mine = dynamic_cast<const openssl::LuzoOpenSSLX509CRL*>(&crl)) {
        X509_CRL* c = const_cast<X509_CRL*>(mine->_crl());
        X509_CRL_up_ref(c);
        return support::X509CrlPtr(c);
    }
    const auto* x509 = dynamic_cast<const ::luzo::security::cert::LuzoX509CRL*>(&crl);
    if (x509 == nullptr) {
        return nullptr;
    }
    std::vector<unsigned char> der = encodingOf(*x509);
    const unsigned char* p = der.data();
    return support::X509CrlPtr(d2i_X509_CRL(nullptr, &p, static_cast<long>(der.size())));
}

// The level a TLS context of this library asks by default (the build's and the configuration's):
// a key or digest too weak for a TLS peer is as weak in a session's certificate.
int defaultSecurityLevel(const char* clazz) {
    // The level is found once per process and kept. If the lambda throws, the static stays
    // uninitialised and the next call tries again.
    static const int level = [clazz] {
        std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context(SSL_CTX_new(TLS_method()), SSL_CTX_free);
        if (!context) {
            ERR_clear_error();
            throw LuzoStdException(clazz, __LINE__, std::bad_alloc());
        }
        return SSL_CTX_get_security_level(context.get());
    }();
    return level;
}

// A null message means that OpenSSL's own text for the error code is used.
struct Verdict {
    Reason reason;
    const char* message;
};

// Translates the OpenSSL verification error into the reason given to the caller. Expiry, signature
// and revocation errors have reasons of their own.
Verdict verdictOf(int error) {
    switch (error) {
        case X509_V_ERR_CERT_HAS_EXPIRED:
            return {LuzoCertPathValidatorException::EXPIRED, "Certificate is expired."};
        case X509_V_ERR_CERT_NOT_YET_VALID:
            return {LuzoCertPathValidatorException::NOT_YET_VALID, "Certificate is not yet valid."};
        case X509_V_ERR_CERT_SIGNATURE_FAILURE:
        case X509_V_ERR_UNABLE_TO_DECRYPT_CERT_SIGNATURE:
            return {LuzoCertPathValidatorException::INVALID_SIGNATURE, "Signature in certificate is invalid."};
        case X509_V_ERR_CERT_REVOKED:
            return {LuzoCertPathValidatorException::REVOKED, "A certificate is revoked detected by a local CRL."};
        default:
            // This reason also covers errors that have nothing to do with revocation, such as an
            // exceeded path length, so the message is what tells them apart.
            return {LuzoCertPathValidatorException::UNDETERMINED_REVOCATION_STATUS, nullptr};
    }
}

}  // namespace

// --- LuzoBaseCertPathChecker

LuzoBaseCertPathChecker::LuzoBaseCertPathChecker(const LuzoCertPath& path,
                                                 const std::vector<support::X509Ptr>& certificates,
                                                 const LuzoTrustAnchor& anchor, time_t at,
                                                 const LuzoRevocationChecker* revocation, bool serverPurpose)
    : path_(path),
      certificates_(certificates),
      anchor_(anchor),
      at_(at),
      revocation_(revocation),
      serverPurpose_(serverPurpose) {}

// The complete verification happens here and its failure is only recorded; check throws it later,
// at the right certificate.
void LuzoBaseCertPathChecker::init(bool /*forward*/) {
    failed_ = false;
    position_ = certificates_.size();
    verify();
}

void LuzoBaseCertPathChecker::check(const LuzoCertificate& /*certificate*/) {
    // More calls than certificates since init, or no init at all on a fresh count of 0, end here
    // instead of wrapping the unsigned position.
    if (position_ == 0) {
        throw LuzoCertPathValidatorException(CLAZZ, __LINE__, "Internal error.", nullptr, path_, 0,
                                             LuzoCertPathValidatorException::UNDETERMINED_REVOCATION_STATUS);
    }
    // The argument is ignored and the place in the path comes from counting down. With three
    // certificates and a failure at index 1, the first call stands for index 2 and passes, and the
    // second throws.
    --position_;
    if (failed_ && static_cast<int32_t>(position_) == failIndex_) {
        throw LuzoCertPathValidatorException(CLAZZ, __LINE__, failMessage_, nullptr, path_, failIndex_, failReason_);
    }
}

void LuzoBaseCertPathChecker::verify() {
    // The path must hold at least one certificate, which readPath ensures; this method also uses
    // back() and element 0.
    const int32_t last = static_cast<int32_t>(certificates_.size() - 1);
    support::X509Ptr anchorCert;
    if (anchor_.hasTrustedCert()) {
        anchorCert = x509Of(*anchor_.getTrustedCert());
    }
    store_.reset(X509_STORE_new());
    untrusted_.reset(sk_X509_new_null());
    ctx_.reset(X509_STORE_CTX_new());
    lists_.reset();
    if (!store_ || !untrusted_ || !ctx_) {
        throw LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    support::EvpPkeyPtr anchorKey;
    unsigned long flags = 0;
    if (anchorCert) {
        // The store takes its own reference, so it keeps the anchor after anchorCert is released
        // at the end of this method. The OCSP check still needs that store.
        X509_STORE_add_cert(store_.get(), anchorCert.get());
    } else {
        // A key-only anchor: its signature on the last certificate is checked here, the rest
        // with that certificate as the trusted end.
        anchorKey = support::pkeyOf(CLAZZ, __LINE__, anchor_.getPublicKey());
        // OpenSSL builds chains to a certificate, not to a bare key, so this one signature has to
        // be checked by hand.
        if (X509_verify(certificates_.back().get(), anchorKey.get()) != 1) {
            ERR_clear_error();
            failed_ = true;
            failIndex_ = last;
            failReason_ = LuzoCertPathValidatorException::INVALID_SIGNATURE;
            failMessage_ = "Signature in certificate is invalid.";
            return;
        }
        X509_STORE_add_cert(store_.get(), certificates_.back().get());
        // The last certificate is usually not self-signed. Without this flag OpenSSL would not
        // accept it as the end of a chain.
        flags |= X509_V_FLAG_PARTIAL_CHAIN;
    }
    // Starts at 1 because the target at index 0 is handed to X509_STORE_CTX_init separately. The
    // others are merely offered for chain building and are not trusted.
    for (size_t i = 1; i < certificates_.size(); ++i) {
        // The stack takes over one reference per certificate, so it is added before the push and
        // given back when the push fails.
        X509_up_ref(certificates_[i].get());
        if (sk_X509_push(untrusted_.get(), certificates_[i].get()) <= 0) {
            X509_free(certificates_[i].get());
            throw LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
        }
    }
    if (X509_STORE_CTX_init(ctx_.get(), store_.get(), certificates_[0].get(), untrusted_.get()) != 1) {
        throw LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(ctx_.get());
    // Validity is judged at the requested time, which may lie in the past, and not by the current
    // clock.
    X509_VERIFY_PARAM_set_time(param, at_);
    X509_VERIFY_PARAM_set_auth_level(param, defaultSecurityLevel(CLAZZ));
    if (serverPurpose_ && X509_STORE_CTX_set_purpose(ctx_.get(), X509_PURPOSE_SSL_SERVER) != 1) {
        ERR_clear_error();
        throw LuzoStdException(CLAZZ, __LINE__, "The server purpose cannot be set.");
    }
    if (revocation_ != nullptr) {
        lists_.reset(revocation_->createListsFor(certificates_, anchorCert.get(), anchorKey.get()));
        // The context borrows the stack and does not free it, so lists_ has to keep it alive for
        // as long as ctx_ may use it.
        X509_STORE_CTX_set0_crls(ctx_.get(), lists_.get());
        // With revocation lists at hand, a certificate whose issuer has no valid one among them is
        // of unknown standing and refused; without any, only OCSP can speak.
        if (revocation_->holdsLists()) {
            // CRL_CHECK alone covers just the target; CRL_CHECK_ALL extends the check to the rest
            // of the chain.
            flags |= X509_V_FLAG_CRL_CHECK | X509_V_FLAG_CRL_CHECK_ALL;
        }
    }
    X509_VERIFY_PARAM_set_flags(param, flags);
    int rc = X509_verify_cert(ctx_.get());
    // The verification result is kept in the context, not in the error queue, so clearing the
    // queue loses nothing that is read below.
    ERR_clear_error();
    if (rc != 1) {
        int error = X509_STORE_CTX_get_error(ctx_.get());
        int depth = X509_STORE_CTX_get_error_depth(ctx_.get());
        Verdict verdict = verdictOf(error);
        failed_ = true;
        // OpenSSL counts depth from the target, as the path does, but the anchor certificate lies
        // one past the path. With three certificates, an error at depth 3 is reported at index 2,
        // and a negative depth at index 0.
        failIndex_ = depth < 0 ? 0 : (depth > last ? last : depth);
        failReason_ = verdict.reason;
        failMessage_ = verdict.message != nullptr ? verdict.message : X509_verify_cert_error_string(error);
    }
}

// --- LuzoRevocationChecker

LuzoRevocationChecker::LuzoRevocationChecker(const LuzoCertPath& path, const LuzoPKIXParameters& parameters,
                                             time_t at)
    : path_(path), ocsp_(parameters.isOCSPRevocationEnabled()), at_(at) {
    // The selector is given no criteria. The lists are collected once per validation, and
    // createListsFor narrows them for the anchor being tried.
    LuzoX509CRLSelector every;
    for (size_t s = 0; s < parameters.getNumberOfCertStores(); ++s) {
        ::luzo::security::cert::LuzoCertStore* store = parameters.getCertStore(s);
        size_t count = store->getNumberOfCRLs(every);
        for (size_t i = 0; i < count; ++i) {
            support::X509CrlPtr crl = crlOf(store->getCRL(every, i));
            if (crl) {
                lists_.push_back(std::move(crl));
            }
        }
    }
    // Lists that failed to decode may have left errors behind, which must not be taken for the
    // cause of a later failure.
    ERR_clear_error();
}

// Selects the lists that are current at the validation time and signed by a certificate of the
// path or by the anchor. The caller owns the returned stack. It is built anew for each anchor, as
// a list may verify under one anchor and not under another.
STACK_OF(X509_CRL) * LuzoRevocationChecker::createListsFor(const std::vector<support::X509Ptr>& certificates,
                                                          X509* anchorCert, EVP_PKEY* anchorKey) const {
    std::unique_ptr<STACK_OF(X509_CRL), CrlStackFree> kept(sk_X509_CRL_new_null());
    if (!kept) {
        throw LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    // X509_cmp_time takes a pointer to a non-const time_t, which a const method cannot give for
    // its member.
    time_t at = at_;
    for (const support::X509CrlPtr& crl : lists_) {
        X509_CRL* c = crl.get();
        // X509_cmp_time gives 1 for a later time and -1 for an earlier or equal one, so a list
        // issued exactly at the validation time is kept.
        if (X509_cmp_time(X509_CRL_get0_lastUpdate(c), &at) > 0) {
            continue;
        }
        const ASN1_TIME* next = X509_CRL_get0_nextUpdate(c);
        // An equal time compares as -1, so a list is already out of date at the very second of its
        // nextUpdate. A time that cannot be compared gives 0 and drops the list too. A list
        // without nextUpdate has no end.
        if (next != nullptr && X509_cmp_time(next, &at) <= 0) {
            continue;
        }
        const X509_NAME* issuer = X509_CRL_get_issuer(c);
        bool verified = false;
        auto tryIssuer = [&](X509* candidate) {
            // A matching name alone is not enough, as two certificates can share a subject under
            // different keys. The search goes on until one key verifies the signature.
            if (!verified && candidate != nullptr && X509_NAME_cmp(X509_get_subject_name(candidate), issuer) == 0) {
                EVP_PKEY* key = X509_get0_pubkey(candidate);
                verified = key != nullptr && X509_CRL_verify(c, key) == 1;
            }
        };
        for (const support::X509Ptr& certificate : certificates) {
            tryIssuer(certificate.get());
        }
        tryIssuer(anchorCert);
        // A key-only anchor has no certificate to compare with. Its name is taken from the issuer
        // of the last path certificate, whose signature the base checker has verified with this
        // same key.
        if (!verified && anchorKey != nullptr &&
            X509_NAME_cmp(X509_get_issuer_name(certificates.back().get()), issuer) == 0) {
            verified = X509_CRL_verify(c, anchorKey) == 1;
        }
        if (verified) {
            // The new stack needs a reference of its own, because lists_ keeps the list for the
            // next anchor.
            X509_CRL_up_ref(c);
            if (sk_X509_CRL_push(kept.get(), c) <= 0) {
                X509_CRL_free(c);
                throw LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
            }
        }
    }
    // Failed signature attempts are a normal part of the search, so their errors are dropped.
    ERR_clear_error();
    return kept.release();
}

void LuzoRevocationChecker::init(bool /*forward*/) {
    position_ = path_.getNumberOfCertificates();
}

// The lists were applied in the base checker's verification; here each certificate of the
// verified chain that names a responder is asked, and the answer must chain to the same anchor.
void LuzoRevocationChecker::check(const LuzoCertificate& /*certificate*/) {
    using openssl::LuzoOpenSSLOCSPValidator;
    // The verified chain is lent by checkPath just for the walk, so a call outside it is refused.
    if (position_ == 0 || verified_ == nullptr) {
        throw LuzoCertPathValidatorException(CLAZZ, __LINE__, "Internal error.", nullptr, path_, 0,
                                             LuzoCertPathValidatorException::UNDETERMINED_REVOCATION_STATUS);
    }
    const int i = static_cast<int>(--position_);
    STACK_OF(X509)* chain = verified_->chain();
    // Asking OCSP takes the issuer's certificate at i + 1. Three path certificates and an anchor
    // certificate make a chain of 4, so indexes 0 to 2 are asked. Under a key-only anchor the
    // chain is 3 long and index 2 is passed over, having no issuer certificate.
    if (!ocsp_ || i > sk_X509_num(chain) - 2) {
        return;
    }
    LuzoOpenSSLOCSPValidator::Status status;
    try {
        status = LuzoOpenSSLOCSPValidator::check(sk_X509_value(chain, i), sk_X509_value(chain, i + 1),
                                                 verified_->store(), verified_->untrusted());
    } catch (const ::luzo::security::LuzoGeneralSecurityException& e) {
        // A failed OCSP exchange refuses the path instead of being ignored; the original exception
        // goes along as the cause.
        throw LuzoCertPathValidatorException(CLAZZ, __LINE__, e.getMessage(), &e, path_, i,
                                             LuzoCertPathValidatorException::UNDETERMINED_REVOCATION_STATUS);
    }
    if (status == LuzoOpenSSLOCSPValidator::Status::REVOKED) {
        throw LuzoCertPathValidatorException(CLAZZ, __LINE__, "A certificate is in revoked status on OCSP.", nullptr,
                                             path_, i, LuzoCertPathValidatorException::REVOKED);
    }
    // The responder's "unknown" is refused like a failed exchange. Statuses other than this and
    // REVOKED let the walk go on.
    if (status == LuzoOpenSSLOCSPValidator::Status::UNKNOWN) {
        throw LuzoCertPathValidatorException(CLAZZ, __LINE__, "A certificate is in unknown status on OCSP.", nullptr,
                                             path_, i, LuzoCertPathValidatorException::UNDETERMINED_REVOCATION_STATUS);
    }
}

// --- LuzoCertPathValidatorImpl

void LuzoCertPathValidatorImpl::fail(int32_t line, const std::string& message, int32_t index, Reason reason) const {
    throw LuzoCertPathValidatorException(CLAZZ, line, message, nullptr, path_, index, reason);
}

// Fills certificates_ so that its index i is the path's index i; later steps use the two side by
// side and report failures by that index.
void LuzoCertPathValidatorImpl::readPath() {
    size_t count = path_.getNumberOfCertificates();
    for (size_t i = 0; i < count; ++i) {
        const LuzoCertificate& certificate = path_.getCertificate(i);
        if (::luzo::_rt::tcscasecmp(certificate.getType().c_str(), "X.509") != 0) {
            fail(__LINE__, "A certificate in the given certificate path is not X.509 certificate.",
                 static_cast<int32_t>(i), LuzoCertPathValidatorException::UNDETERMINED_REVOCATION_STATUS);
        }
        support::X509Ptr x509 = x509Of(certificate);
        if (!x509) {
            ERR_clear_error();
            fail(__LINE__, "A certificate in the given certificate path cannot be read.", static_cast<int32_t>(i),
                 LuzoCertPathValidatorException::UNDETERMINED_REVOCATION_STATUS);
        }
        certificates_.push_back(std::move(x509));
    }
    // The steps after this one take the first and last certificate without asking whether they
    // exist.
    if (certificates_.empty()) {
        fail(__LINE__, "The given certificate path is empty.", 0,
             LuzoCertPathValidatorException::UNDETERMINED_REVOCATION_STATUS);
    }
}

// Compares names before the costlier signature work. For three certificates it compares 0 with 1
// and 1 with 2; the issuer of 2 just has to be non-empty here, and isTried compares it with the
// anchor.
void LuzoCertPathValidatorImpl::checkNames() const {
    for (size_t i = 0; i < certificates_.size(); ++i) {
        const X509_NAME* issuer = X509_get_issuer_name(certificates_[i].get());
        if (X509_NAME_entry_count(issuer) == 0) {
            fail(__LINE__, "Issuer DN is empty.", static_cast<int32_t>(i), LuzoCertPathValidatorException::NAME_CHAINING);
        }
        if (i + 1 < certificates_.size() &&
            X509_NAME_cmp(issuer, X509_get_subject_name(certificates_[i + 1].get())) != 0) {
            fail(__LINE__, "An issuer in a certificate in the path is not same to a subject in the previous one in it.",
                 static_cast<int32_t>(i), LuzoCertPathValidatorException::NAME_CHAINING);
        }
    }
}

// Decides by name whether an anchor could have issued the last certificate. The anchor's
// certificate is preferred, then its CA principal, then its CA name as text; an anchor with none
// of them is not tried. A match proves nothing yet, since the signature is checked later.
bool LuzoCertPathValidatorImpl::isTried(const LuzoTrustAnchor& anchor, X509* anchorCert) const {
    const X509_NAME* lastIssuer = X509_get_issuer_name(certificates_.back().get());
    if (anchorCert != nullptr) {
        return X509_NAME_cmp(X509_get_subject_name(anchorCert), lastIssuer) == 0;
    }
    if (anchor.hasCA()) {
        std::vector<unsigned char> der = encodingOf(anchor.getCA());
        // The principal is turned into an X509_NAME so that OpenSSL's name comparison applies,
        // which ignores differences in letter case and spacing. An undecodable name counts as no
        // match.
        const unsigned char* p = der.data();
        support::X509NamePtr name(d2i_X509_NAME(nullptr, &p, static_cast<long>(der.size())));
        ERR_clear_error();
        return name && X509_NAME_cmp(name.get(), lastIssuer) == 0;
    }
    if (anchor.getCAName().empty()) {
        return false;
    }
    std::vector<unsigned char> der =
        support::encode(CLAZZ, __LINE__, [lastIssuer](unsigned char** out) { return i2d_X509_NAME(lastIssuer, out); });
    std::unique_ptr<LuzoX500PrincipalImpl> principal(LuzoX500PrincipalImpl::createInstance(der.data(), der.size()));
    // This is an exact text comparison, so the anchor's name has to be written the way
    // LuzoX500PrincipalImpl prints it.
    return principal->getName() == anchor.getCAName();
}

void LuzoCertPathValidatorImpl::walk(LuzoCertPathChecker& checker) const {
    checker.init(false);
    // The decrement sits in the condition because i is unsigned. A count of 3 visits 2, 1 and 0
    // and then stops without wrapping.
    for (size_t i = certificates_.size(); i-- > 0;) {
        checker.check(path_.getCertificate(i));
    }
}

// Returns normally when the path holds under this anchor and throws at the first refusal. The base
// walk has to come first, because the revocation walk relies on a chain that is already verified.
void LuzoCertPathValidatorImpl::checkPath(const LuzoTrustAnchor& anchor, LuzoRevocationChecker* revocation) const {
    LuzoBaseCertPathChecker base(path_, certificates_, anchor, at_, revocation, parameters_.isServerPurposeRequired());
    walk(base);
    if (revocation != nullptr) {
        // The revocation checker outlives base, so the pointer is lent for this walk and taken
        // back after it.
        revocation->setVerified(&base);
        walk(*revocation);
        revocation->setVerified(nullptr);
    }
    for (size_t c = 0; c < parameters_.getNumberOfCertPathCheckers(); ++c) {
        // A checker gathers state while it walks. Working on a clone gives the next anchor a fresh
        // start and leaves the caller's checker as it was.
        std::unique_ptr<LuzoPKIXCertPathChecker> checker(parameters_.getCertPathChecker(c).createClone());
        walk(*checker);
    }
}

// Path and name errors are thrown at once, as no anchor could mend them. Failures under a single
// anchor are held back until the remaining anchors have been tried. The caller owns the result.
LuzoCertPathValidatorResult* LuzoCertPathValidatorImpl::createValidate() {
    readPath();
    checkNames();
    if (parameters_.hasDate()) {
        tm date{};
        parameters_.getDate(&date);
        at_ = support::timeOfUTC(CLAZZ, __LINE__, &date);
    } else {
        // The clock is read once, so the certificates, the lists and all anchors are judged at the
        // same moment.
        at_ = time(nullptr);
    }
    std::unique_ptr<LuzoRevocationChecker> revocation;
    if (parameters_.isRevocationEnabled()) {
        revocation = std::make_unique<LuzoRevocationChecker>(path_, parameters_, at_);
    }
    std::unique_ptr<LuzoCertPathValidatorException> kept;
    parameters_.resetTrustAnchorsIterator();
    while (parameters_.hasNextTrustAnchor()) {
        const LuzoTrustAnchor& anchor = parameters_.nextTrustAnchor();
        support::X509Ptr anchorCert;
        if (anchor.hasTrustedCert()) {
            anchorCert = x509Of(*anchor.getTrustedCert());
            if (!anchorCert) {
                ERR_clear_error();
                // An anchor whose certificate cannot be read is passed over, so it does not spoil
                // the others.
                continue;
            }
        }
        if (!isTried(anchor, anchorCert.get())) {
            continue;
        }
        try {
            checkPath(anchor, revocation.get());
        } catch (const LuzoCertPathValidatorException& e) {
            // The exception object ends with this handler, so a clone is kept. A later failure
            // replaces an earlier one, and the last is what the caller sees.
            kept.reset(e.createClone());
            continue;
        }
        // The result carries the public key of the target, the certificate at index 0.
        return LuzoPKIXCertPathValidatorResult::createInstance(anchor, path_.getCertificate(0).getPublicKey());
    }
    // A failure under an anchor that matched by name says more than the general message below,
    // which is left for the case where no anchor was tried.
    if (kept) {
        throw *kept;
    }
    throw LuzoCertPathValidatorException(CLAZZ, __LINE__,
                                         "No valid trust anchor was found in certificate path validation.", nullptr,
                                         path_, 0, LuzoCertPathValidatorException::NO_TRUST_ANCHOR);
}

}  // namespace luzo::security::_pki
