/*
 * Decides whether a revocation list meets a caller's criteria, and stores those criteria as deep
 * copies. Setters clone their argument before replacing the old value, and match compares a list
 * with the accepted issuers and the number bounds. Issuers are kept in two parallel lists, as
 * principals and as encoded names, which the add methods extend together. Each list has its own
 * open flag: after newIssuers or newIssuerNames, the matching fix method must be called before
 * elements can be read by index.
 */
#include "pki/cert/luzo_crl_selector.h"

#include <openssl/err.h>

#include <new>

#include "foundation/cutil/luzo_time.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/text.h"
#include "pki/cert/luzo_x509_crl.h"
#include "pki/luzo_x500_principal_impl.h"
#include "pki/openssl/luzo_openssl_support.h"

namespace luzo::security::cert {

using ::luzo::_rt::LuzoBigInteger;
using ::luzo::_rt::LuzoIllegalArgumentException;
using ::luzo::_rt::LuzoIllegalStateException;
using ::luzo::_rt::LuzoInsufficientBufferException;
using ::luzo::_rt::LuzoNullPointerException;
using ::luzo::_rt::LuzoStdException;
using ::luzo::security::auth::x500::LuzoX500Principal;

namespace {

constexpr const char* CLAZZ = LuzoX509CRLSelector::CLAZZ;
// The X.509 CRL number extension.
constexpr const char* CRL_NUMBER_OID = "2.5.29.20";

// Null gives null, so copying an unset criterion leaves it unset.
template <class T>
std::unique_ptr<T> cloneOf(const T* object) {
    if (object == nullptr) {
        return nullptr;
    }
    try {
        return std::unique_ptr<T>(object->createClone());
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

// Chosen over the template for X.509 certificates, because the clone is held as the base
// LuzoCertificate and has to be cast back to the derived type.
std::unique_ptr<LuzoX509Certificate> cloneOf(const LuzoX509Certificate* certificate) {
    if (certificate == nullptr) {
        return nullptr;
    }
    std::unique_ptr<LuzoCertificate> clone;
    try {
        clone.reset(certificate->createClone());
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
    auto* x509 = dynamic_cast<LuzoX509Certificate*>(clone.get());
    if (x509 == nullptr) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw ::luzo::_rt::LuzoRuntimeException(CLAZZ, __LINE__);
    }
    // Released only after the cast has succeeded; on the failure path above, the base pointer
    // still owns the clone and frees it.
    clone.release();
    return std::unique_ptr<LuzoX509Certificate>(x509);
}

// The list's number from its extension value (an encoded INTEGER), or null when it has none.
std::unique_ptr<LuzoBigInteger> numberOf(const LuzoX509CRL& crl) {
    // The size is learned by asking with no buffer: the exception carries the number of bytes
    // needed. If the call returns normally, required stays 0 and the list counts as having no
    // number.
    size_t required = 0;
    try {
        crl.getExtensionValue(CRL_NUMBER_OID, nullptr, 0);
    } catch (const LuzoInsufficientBufferException& e) {
        required = static_cast<size_t>(e.getRequired());
    }
    if (required == 0) {
        return nullptr;
    }
    std::vector<unsigned char> value;
    try {
        value.resize(required);
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
    size_t length = crl.getExtensionValue(CRL_NUMBER_OID, value.data(), value.size());
    // The value is an encoded INTEGER; OpenSSL reads it.
    const unsigned char* p = value.data();
    ::luzo::security::_pki::openssl::_support::Asn1IntegerPtr integer(
        d2i_ASN1_INTEGER(nullptr, &p, static_cast<long>(length)));
    // A value that does not decode is treated like a missing number. The error queue is cleared so
    // that the failure does not show up in a later OpenSSL check on this thread.
    if (!integer) {
        ERR_clear_error();
        return nullptr;
    }
    return std::make_unique<LuzoBigInteger>(
        ::luzo::security::_pki::openssl::_support::bigIntegerOf(CLAZZ, __LINE__, integer.get()));
}

}  // namespace

LuzoX509CRLSelector::LuzoX509CRLSelector(const LuzoX509CRLSelector& other) : LuzoCRLSelector(other) {
    _copyInDeep(other);
}

LuzoX509CRLSelector& LuzoX509CRLSelector::operator=(const LuzoX509CRLSelector& other) {
    // The self check is essential, since clearing the lists first would destroy the very source of
    // the copy.
    if (this != &other) {
        issuers_.clear();
        issuerNames_.clear();
        certificateChecking_.reset();
        maxCRL_.reset();
        minCRL_.reset();
        dateAndTime_.reset();
        _copyInDeep(other);
    }
    return *this;
}

LuzoX509CRLSelector::~LuzoX509CRLSelector() = default;

// Expects empty lists and no date in the target: issuers and names are appended, and a date is
// written only if the source has one. The open flags are not copied.
void LuzoX509CRLSelector::_copyInDeep(const LuzoX509CRLSelector& other) {
    certificateChecking_ = cloneOf(other.certificateChecking_.get());
    maxCRL_ = cloneOf(other.maxCRL_.get());
    minCRL_ = cloneOf(other.minCRL_.get());
    // setDateAndTime raises on null, so an absent date must be skipped here.
    if (other.dateAndTime_) {
        setDateAndTime(other.dateAndTime_.get());
    }
    for (const auto& issuer : other.issuers_) {
        issuers_.push_back(cloneOf(issuer.get()));
    }
    for (const auto& name : other.issuerNames_) {
        issuerNames_.push_back(cloneOf(name.get()));
    }
}

LuzoX509CRLSelector* LuzoX509CRLSelector::createClone() const {
    try {
        return new LuzoX509CRLSelector(*this);
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

// Applies the cheap tests first: type name, actual class, issuer, and only then the number, which
// has to be decoded. The open flags are not consulted, so issuers added to a list still being
// built already count.
bool LuzoX509CRLSelector::match(const LuzoCRL& crl) const {
    if (::luzo::_rt::tcscasecmp(crl.getType().c_str(), "X.509") != 0) {
        return false;
    }
    const auto* x509 = dynamic_cast<const LuzoX509CRL*>(&crl);
    if (x509 == nullptr) {
        return false;
    }
    // One equal issuer is enough, and an empty list places no restriction on the issuer.
    if (!issuers_.empty()) {
        bool accepted = false;
        for (const auto& issuer : issuers_) {
            if (issuer && issuer->equals(x509->getIssuerX500Principal())) {
                accepted = true;
                break;
            }
        }
        if (!accepted) {
            return false;
        }
    }
    // Leaving here spares the decoding and lets lists without a number through when no bound is
    // set.
    if (!maxCRL_ && !minCRL_) {
        return true;
    }
    std::unique_ptr<LuzoBigInteger> number = numberOf(*x509);
    if (!number) {
        return false;
    }
    // Both bounds are inclusive. With a minimum of 5 and a maximum of 10, the numbers 5 and 10
    // pass, while 11 fails here and 4 fails at the next test. A minimum above the maximum accepts
    // nothing.
    if (maxCRL_ && number->compareTo(*maxCRL_) > 0) {
        return false;
    }
    if (minCRL_ && number->compareTo(*minCRL_) < 0) {
        return false;
    }
    return true;
}

// Encodes a clone of the principal so that both lists receive the same issuer. It does not look at
// the open flags.
void LuzoX509CRLSelector::addIssuer(const LuzoX500Principal& issuer) {
    std::unique_ptr<LuzoX500Principal> clone = cloneOf(&issuer);
    size_t required = 0;
    try {
        clone->getEncoded(nullptr, 0);
    } catch (const LuzoInsufficientBufferException& e) {
        required = static_cast<size_t>(e.getRequired());
    }
    // No size reported means the principal could not state its encoding's length, which is handled
    // as an internal error before either list is touched.
    if (required == 0) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw ::luzo::_rt::LuzoRuntimeException(CLAZZ, __LINE__);
    }
    std::vector<unsigned char> der;
    try {
        der.resize(required);
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
    size_t written = clone->getEncoded(der.data(), der.size());
    std::unique_ptr<_mod::LuzoIssuerName> name(_mod::LuzoIssuerName::createInstance(der.data(), written));
    try {
        // Room is made in both lists before either changes, so the two push_back calls cannot fail
        // and the lists never grow by just one. With two entries in each, both get capacity for at
        // least three first.
        issuers_.reserve(issuers_.size() + 1);
        issuerNames_.reserve(issuerNames_.size() + 1);
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
    issuers_.push_back(std::move(clone));
    issuerNames_.push_back(std::move(name));
}

void LuzoX509CRLSelector::addIssuerName(const unsigned char* name, size_t length) {
    // Decoding comes first, so bytes rejected by the principal raise before anything is appended.
    std::unique_ptr<LuzoX500Principal> principal(::luzo::security::_pki::LuzoX500PrincipalImpl::createInstance(name, length));
    std::unique_ptr<_mod::LuzoIssuerName> holder(_mod::LuzoIssuerName::createInstance(name, length));
    try {
        issuers_.reserve(issuers_.size() + 1);
        issuerNames_.reserve(issuerNames_.size() + 1);
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
    issuers_.push_back(std::move(principal));
    issuerNames_.push_back(std::move(holder));
}

const LuzoX509Certificate& LuzoX509CRLSelector::getCertificateChecking() const {
    if (!certificateChecking_) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return *certificateChecking_;
}

void LuzoX509CRLSelector::getDateAndTime(tm* out) const {
    if (out == nullptr) {
        throw LuzoNullPointerException(CLAZZ, __LINE__);
    }
    if (!dateAndTime_) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    // A nonzero result from the copy is an error code and is passed on in the exception.
    int rc = _tm_copy(out, dateAndTime_.get());
    if (rc != 0) {
        throw LuzoStdException(CLAZZ, __LINE__, rc);
    }
}

// Refuses to read while the names are open, so fixIssuerNames must follow newIssuerNames. The same
// index refers to the same issuer in getIssuer only while neither list has been restarted on its
// own.
size_t LuzoX509CRLSelector::getIssuerName(size_t index, unsigned char* buffer, size_t capacity) const {
    if (issuerNamesOpen_) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    if (index >= issuerNames_.size()) {
        throw LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    if (!issuerNames_[index]) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return issuerNames_[index]->getName(buffer, capacity);
}

// The reference points into this selector and ends when the issuers are restarted, the selector is
// assigned to, or it is destroyed.
const LuzoX500Principal& LuzoX509CRLSelector::getIssuer(size_t index) const {
    if (issuersOpen_) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    if (index >= issuers_.size()) {
        throw LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    if (!issuers_[index]) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return *issuers_[index];
}

// An unset bound raises, so ask hasMaxCRL first. Setting or removing the bound ends the returned
// reference.
const LuzoBigInteger& LuzoX509CRLSelector::getMaxCRL() const {
    if (!maxCRL_) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return *maxCRL_;
}

const LuzoBigInteger& LuzoX509CRLSelector::getMinCRL() const {
    if (!minCRL_) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return *minCRL_;
}

void LuzoX509CRLSelector::setCertificateChecking(const LuzoX509Certificate& certificate) {
    certificateChecking_ = cloneOf(&certificate);
}

// The copy is completed before the member is replaced, so a null argument or a failed copy leaves
// the earlier date in place.
void LuzoX509CRLSelector::setDateAndTime(const tm* date) {
    if (date == nullptr) {
        throw LuzoNullPointerException(CLAZZ, __LINE__);
    }
    std::unique_ptr<tm> copy;
    try {
        copy = std::make_unique<tm>();
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
    int rc = _tm_copy(copy.get(), date);
    if (rc != 0) {
        throw LuzoStdException(CLAZZ, __LINE__, rc);
    }
    dateAndTime_ = std::move(copy);
}

// Drops the issuers at once and opens only this list; the encoded names stay, so the two lists may
// then differ in length.
void LuzoX509CRLSelector::newIssuers() {
    issuers_.clear();
    issuersOpen_ = true;
}

void LuzoX509CRLSelector::newIssuerNames() {
    issuerNames_.clear();
    issuerNamesOpen_ = true;
}

// The clone exists before the old bound is released, so passing the reference from getMaxCRL
// works. The value is not compared with the minimum.
void LuzoX509CRLSelector::setMaxCRLNumber(const LuzoBigInteger& number) { maxCRL_ = cloneOf(&number); }

void LuzoX509CRLSelector::setMinCRLNumber(const LuzoBigInteger& number) { minCRL_ = cloneOf(&number); }

}  // namespace luzo::security::cert
