#pragma once

#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "pki/cert/luzo_cert_exceptions.h"
#include "pki/cert/luzo_cert_path.h"
#include "pki/cert/luzo_cert_path_validator.h"
#include "pki/cert/luzo_pkix_parameters.h"
#include "pki/openssl/luzo_openssl_support.h"

namespace luzo::security::_pki {

class LuzoRevocationChecker;

namespace _validator {
struct StoreFree {
    void operator()(X509_STORE* p) const noexcept { X509_STORE_free(p); }
};
struct StoreCtxFree {
    void operator()(X509_STORE_CTX* p) const noexcept { X509_STORE_CTX_free(p); }
};
struct X509StackFree {
    void operator()(STACK_OF(X509) * p) const noexcept { sk_X509_pop_free(p, X509_free); }
};
struct CrlStackFree {
    void operator()(STACK_OF(X509_CRL) * p) const noexcept { sk_X509_CRL_pop_free(p, X509_CRL_free); }
};
}  // namespace _validator

// Dates, signatures, authority constraints, unhandled critical extensions and (through the
// revocation checker's lists) revocation of a path under one trust anchor. init() runs the one
// OpenSSL verification; check() then walks the path from the anchor end and raises the verdict
// at the certificate it names.
class LuzoBaseCertPathChecker : public ::luzo::security::cert::LuzoCertPathChecker {
public:
    static constexpr const char* CLAZZ = "luzo::security::_pki::LuzoBaseCertPathChecker";

    // certificates are the path's, index 0 the target; at is the validation time. The
    // revocation checker, when given, adds its lists to the verification; serverPurpose asks the
    // target to be fit to serve TLS. Keys and digests are held to the TLS default security level.
    LuzoBaseCertPathChecker(const ::luzo::security::cert::LuzoCertPath& path,
                            const std::vector<openssl::_support::X509Ptr>& certificates,
                            const ::luzo::security::cert::LuzoTrustAnchor& anchor, time_t at,
                            const LuzoRevocationChecker* revocation, bool serverPurpose);

    void check(const ::luzo::security::cert::LuzoCertificate& certificate) override;
    void init(bool forward) override;
    bool isForwardCheckingSupported() const override { return false; }

    // The verified chain (target first, trusted end last) and the trust it was built on; valid
    // after a passing init().
    STACK_OF(X509) * chain() const { return X509_STORE_CTX_get0_chain(ctx_.get()); }
    X509_STORE* store() const { return store_.get(); }
    STACK_OF(X509) * untrusted() const { return untrusted_.get(); }

private:
    void verify();

    const ::luzo::security::cert::LuzoCertPath& path_;
    const std::vector<openssl::_support::X509Ptr>& certificates_;
    const ::luzo::security::cert::LuzoTrustAnchor& anchor_;
    time_t at_;
    const LuzoRevocationChecker* revocation_;
    bool serverPurpose_;
    std::unique_ptr<X509_STORE, _validator::StoreFree> store_;
    std::unique_ptr<STACK_OF(X509), _validator::X509StackFree> untrusted_;
    std::unique_ptr<X509_STORE_CTX, _validator::StoreCtxFree> ctx_;
    std::unique_ptr<STACK_OF(X509_CRL), _validator::CrlStackFree> lists_;
    size_t position_ = 0;
    bool failed_ = false;
    int32_t failIndex_ = 0;
    ::luzo::security::cert::LuzoCertPathValidatorException::Reason failReason_ =
        ::luzo::security::cert::LuzoCertPathValidatorException::UNDETERMINED_REVOCATION_STATUS;
    std::string failMessage_;
};

// Revocation of a path: the revocation lists of the parameters' stores (taken with an empty
// selector) for the base checker's verification, and, while OCSP is enabled, the responder each
// certificate names, asked from the anchor end.
class LuzoRevocationChecker : public ::luzo::security::cert::LuzoCertPathChecker {
public:
    static constexpr const char* CLAZZ = "luzo::security::_pki::LuzoRevocationChecker";

    LuzoRevocationChecker(const ::luzo::security::cert::LuzoCertPath& path,
                          const ::luzo::security::cert::LuzoPKIXParameters& parameters, time_t at);

    // The stores' lists whose signature verifies under their issuer's key (a certificate of
    // the path, the anchor's certificate or a key-only anchor's key) and whose dates hold;
    // the caller owns the stack.
    STACK_OF(X509_CRL) * createListsFor(const std::vector<openssl::_support::X509Ptr>& certificates, X509* anchorCert,
                                       EVP_PKEY* anchorKey) const;

    // Whether the stores hold any revocation list at all.
    bool holdsLists() const { return !lists_.empty(); }

    // The verified chain the responders are asked along; set before init().
    void setVerified(const LuzoBaseCertPathChecker* verified) { verified_ = verified; }

    void check(const ::luzo::security::cert::LuzoCertificate& certificate) override;
    void init(bool forward) override;
    bool isForwardCheckingSupported() const override { return false; }

private:
    const ::luzo::security::cert::LuzoCertPath& path_;
    bool ocsp_;
    time_t at_;
    std::vector<openssl::_support::X509CrlPtr> lists_;
    const LuzoBaseCertPathChecker* verified_ = nullptr;
    size_t position_ = 0;
};

// One path validation: the path's certificates read and their names chained, then each trust
// anchor in order under the base checker, the revocation checker when revocation is enabled
// and clones of the parameters' checkers, until one anchor passes.
class LuzoCertPathValidatorImpl {
public:
    static constexpr const char* CLAZZ = "luzo::security::_pki::LuzoCertPathValidatorImpl";

    LuzoCertPathValidatorImpl(const ::luzo::security::cert::LuzoCertPath& path,
                              const ::luzo::security::cert::LuzoPKIXParameters& parameters)
        : path_(path), parameters_(parameters) {}

    // A new LuzoPKIXCertPathValidatorResult owned by the caller.
    ::luzo::security::cert::LuzoCertPathValidatorResult* createValidate();

private:
    [[noreturn]] void fail(int32_t line, const std::string& message, int32_t index,
                           ::luzo::security::cert::LuzoCertPathValidatorException::Reason reason) const;
    void readPath();
    void checkNames() const;
    bool isTried(const ::luzo::security::cert::LuzoTrustAnchor& anchor, X509* anchorCert) const;
    void checkPath(const ::luzo::security::cert::LuzoTrustAnchor& anchor, LuzoRevocationChecker* revocation) const;
    void walk(::luzo::security::cert::LuzoCertPathChecker& checker) const;

    const ::luzo::security::cert::LuzoCertPath& path_;
    const ::luzo::security::cert::LuzoPKIXParameters& parameters_;
    std::vector<openssl::_support::X509Ptr> certificates_;
    time_t at_ = 0;
};

}  // namespace luzo::security::_pki
