/*
 * Stores clones of the list issuer, the certificate issuer and the revocation reason, so that two
 * entries never share a principal. Copy construction and assignment meet in one deep-copy step,
 * which builds on a null-tolerant clone helper. An entry made by the default constructor has
 * neither principal; it can be copied, but both issuer queries throw on it.
 */
#include "pki/cert/luzo_x509_crl_entry.h"

#include <new>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"

namespace luzo::security::cert {

using ::luzo::_rt::LuzoIllegalStateException;
using ::luzo::security::auth::x500::LuzoX500Principal;

namespace {

// A null principal gives a null clone, which lets an entry without issuers be copied.
std::unique_ptr<LuzoX500Principal> cloneOf(const LuzoX500Principal* principal) {
    if (principal == nullptr) {
        return nullptr;
    }
    try {
        return std::unique_ptr<LuzoX500Principal>(principal->createClone());
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(LuzoX509CRLEntry::CLAZZ, __LINE__, e);
    }
}

}  // namespace

LuzoX509CRLEntry::LuzoX509CRLEntry(const LuzoX500Principal& crlIssuer, const LuzoX500Principal& certificateIssuer,
                                   LuzoCRLReason reason)
    : crlIssuer_(cloneOf(&crlIssuer)), certificateIssuer_(cloneOf(&certificateIssuer)), reason_(reason) {}

LuzoX509CRLEntry::~LuzoX509CRLEntry() { _destruct(); }

LuzoX509CRLEntry::LuzoX509CRLEntry(const LuzoX509CRLEntry& other) : LuzoX509Extension(other) { _copyInDeep(other); }

LuzoX509CRLEntry& LuzoX509CRLEntry::operator=(const LuzoX509CRLEntry& other) {
    if (this != &other) {
        LuzoX509Extension::operator=(other);
        _copyInDeep(other);
    }
    return *this;
}

void LuzoX509CRLEntry::_copyInDeep(const LuzoX509CRLEntry& other) {
    // Both clones are made before a member changes, so a failed allocation leaves the two
    // principals and the reason as they were.
    std::unique_ptr<LuzoX500Principal> crlIssuer = cloneOf(other.crlIssuer_.get());
    std::unique_ptr<LuzoX500Principal> certificateIssuer = cloneOf(other.certificateIssuer_.get());
    crlIssuer_ = std::move(crlIssuer);
    certificateIssuer_ = std::move(certificateIssuer);
    reason_ = other.reason_;
}

void LuzoX509CRLEntry::_destruct() noexcept {
    crlIssuer_.reset();
    certificateIssuer_.reset();
    reason_ = LuzoCRLReason::UNSPECIFIED;
}

bool LuzoX509CRLEntry::hasCertificateIssuer() const {
    if (!crlIssuer_ || !certificateIssuer_) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    // The certificate issuer is stored even when it equals the list issuer, so the answer comes
    // from comparing the two names, not from a null test.
    return !crlIssuer_->equals(*certificateIssuer_);
}

const LuzoX500Principal& LuzoX509CRLEntry::getCertificateIssuer() const {
    if (!crlIssuer_ || !certificateIssuer_) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    // Equal issuers also raise the exception, so a caller asks hasCertificateIssuer first.
    if (crlIssuer_->equals(*certificateIssuer_)) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return *certificateIssuer_;
}

}  // namespace luzo::security::cert
