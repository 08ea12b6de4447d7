/*
 * Holds the inputs of a PKIX path validation and hands them out again. Keys, certificates,
 * principals, selectors, checkers and dates are copied on the way in, so the object keeps its own;
 * certificate stores are the exception and stay bare pointers. The anchor, store and checker lists
 * share one protocol: a new method empties and opens the list, a fix method closes it, and reading
 * elements while it is open raises LuzoIllegalStateException. Anchors and initial policies are
 * read through cursors kept in the parameters object, so two readers of one object move each
 * other's position. The factories return raw pointers that the caller owns.
 */
#include "pki/cert/luzo_pkix_parameters.h"

#include <iterator>
#include <new>

#include "foundation/cutil/luzo_time.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/text.h"

namespace luzo::security::cert {

using ::luzo::_rt::LuzoIllegalArgumentException;
using ::luzo::_rt::LuzoIllegalStateException;
using ::luzo::_rt::LuzoInsufficientBufferException;
using ::luzo::_rt::LuzoNullPointerException;
using ::luzo::_rt::LuzoStdException;
using ::luzo::security::auth::x500::LuzoX500Principal;
using ::luzo::security::key::LuzoPublicKey;

namespace {

// Takes ownership of the raw pointer from createClone at once, so no caller handles an unowned
// object. Null in gives null out, which lets optional members be copied without a test at the call
// site. Only std::bad_alloc is translated; other exceptions pass through unchanged.
template <class T>
std::unique_ptr<T> cloneOf(const char* clazz, const T* object) {
    if (object == nullptr) {
        return nullptr;
    }
    try {
        return std::unique_ptr<T>(object->createClone());
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(clazz, __LINE__, e);
    }
}

std::unique_ptr<LuzoPublicKey> keyCloneOf(const char* clazz, const LuzoPublicKey& key) {
    try {
        return std::unique_ptr<LuzoPublicKey>(key.createClone());
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(clazz, __LINE__, e);
    }
}

// Separate from cloneOf because the clone is held through the base type LuzoCertificate and has to
// be cast back to LuzoX509Certificate before it can be returned.
std::unique_ptr<LuzoX509Certificate> certificateCloneOf(const char* clazz, const LuzoX509Certificate* certificate) {
    if (certificate == nullptr) {
        return nullptr;
    }
    std::unique_ptr<LuzoCertificate> clone;
    try {
        clone.reset(certificate->createClone());
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(clazz, __LINE__, e);
    }
    // The clone stays owned by the base pointer until the cast has succeeded, so the throw below
    // still frees it. Releasing it earlier would leak it on that path.
    auto* x509 = dynamic_cast<LuzoX509Certificate*>(clone.get());
    if (x509 == nullptr) {
        _LUZOLogUnexpected(clazz, 0, __LINE__, "Internal error.");
        throw ::luzo::_rt::LuzoRuntimeException(clazz, __LINE__);
    }
    clone.release();
    return std::unique_ptr<LuzoX509Certificate>(x509);
}

std::unique_ptr<tm> dateCopyOf(const char* clazz, const tm* date) {
    std::unique_ptr<tm> copy;
    try {
        copy = std::make_unique<tm>();
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(clazz, __LINE__, e);
    }
    // _tm_copy reports failure through a non-zero code rather than an exception; the code is
    // passed on in LuzoStdException and the unfinished copy is freed by its unique_ptr.
    int rc = _tm_copy(copy.get(), date);
    if (rc != 0) {
        throw LuzoStdException(clazz, __LINE__, rc);
    }
    return copy;
}

}  // namespace

// ---- trust anchor

LuzoTrustAnchor::LuzoTrustAnchor(const std::string& caName, const LuzoPublicKey& key,
                                 const unsigned char* nameConstraints, size_t length)
    : caName_(caName), publicKey_(keyCloneOf(CLAZZ, key)) {
    _setNameConstraints(nameConstraints, length);
}

// An anchor built this way has a principal but an empty CA name, and the constructor above gives
// the reverse. Callers tell them apart with hasCA.
LuzoTrustAnchor::LuzoTrustAnchor(const LuzoX500Principal& ca, const LuzoPublicKey& key,
                                 const unsigned char* nameConstraints, size_t length)
    : ca_(cloneOf(CLAZZ, &ca)), publicKey_(keyCloneOf(CLAZZ, key)) {
    _setNameConstraints(nameConstraints, length);
}

LuzoTrustAnchor::LuzoTrustAnchor(const LuzoX509Certificate& certificate, const unsigned char* nameConstraints,
                                 size_t length)
    : trustedCert_(certificateCloneOf(CLAZZ, &certificate)) {
    // Key and subject are read from the anchor's own copy of the certificate. This has to happen
    // in the body: ca_ and publicKey_ are declared before trustedCert_, so in the initializer list
    // they would be set first and would dereference a null trustedCert_.
    publicKey_ = keyCloneOf(CLAZZ, trustedCert_->getPublicKey());
    ca_ = cloneOf(CLAZZ, &trustedCert_->getSubjectX500Principal());
    _setNameConstraints(nameConstraints, length);
}

LuzoTrustAnchor::LuzoTrustAnchor(const LuzoTrustAnchor& other) { _copyInDeep(other); }

// The members are emptied first because _copyInDeep leaves publicKey_ alone when the source has no
// key; without the reset the old key would survive next to the new name. The self-assignment test
// is needed for the same reason, as the clearing would otherwise destroy the source.
LuzoTrustAnchor& LuzoTrustAnchor::operator=(const LuzoTrustAnchor& other) {
    if (this != &other) {
        caName_.clear();
        ca_.reset();
        publicKey_.reset();
        trustedCert_.reset();
        nameConstraints_.clear();
        _copyInDeep(other);
    }
    return *this;
}

LuzoTrustAnchor::~LuzoTrustAnchor() = default;

void LuzoTrustAnchor::_copyInDeep(const LuzoTrustAnchor& other) {
    caName_ = other.caName_;
    ca_ = cloneOf(CLAZZ, other.ca_.get());
    // keyCloneOf takes a reference, so a default-constructed anchor, which has no key, must be
    // tested for here; the other two pointers go through helpers that accept null.
    if (other.publicKey_) {
        publicKey_ = keyCloneOf(CLAZZ, *other.publicKey_);
    }
    trustedCert_ = certificateCloneOf(CLAZZ, other.trustedCert_.get());
    nameConstraints_ = other.nameConstraints_;
}

// A null pointer or a zero length means no constraints and leaves the vector as it is, which is
// empty when the constructors call this.
void LuzoTrustAnchor::_setNameConstraints(const unsigned char* nameConstraints, size_t length) {
    if (nameConstraints != nullptr && length > 0) {
        try {
            nameConstraints_.assign(nameConstraints, nameConstraints + length);
        } catch (const std::bad_alloc& e) {
            throw LuzoStdException(CLAZZ, __LINE__, e);
        }
    }
}

LuzoTrustAnchor* LuzoTrustAnchor::createClone() const {
    try {
        return new LuzoTrustAnchor(*this);
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

// Raises LuzoIllegalStateException for an anchor made from a CA name or by default; ask hasCA
// first.
const LuzoX500Principal& LuzoTrustAnchor::getCA() const {
    if (!ca_) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return *ca_;
}

const LuzoPublicKey& LuzoTrustAnchor::getPublicKey() const {
    if (!publicKey_) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return *publicKey_;
}

size_t LuzoTrustAnchor::getNameConstraints(unsigned char* buffer, size_t capacity) const {
    // With 40 bytes held, a capacity of 40 copies them and returns 40, while a capacity of 39 or a
    // null buffer raises the exception carrying 40. A call with null and 0 therefore asks for the
    // length, and simply returns 0 when there are no constraints.
    if (capacity < nameConstraints_.size() || (buffer == nullptr && !nameConstraints_.empty())) {
        throw LuzoInsufficientBufferException(CLAZZ, __LINE__, nameConstraints_.size());
    }
    std::copy(nameConstraints_.begin(), nameConstraints_.end(), buffer);
    return nameConstraints_.size();
}

// ---- parameters

LuzoPKIXParameters* LuzoPKIXParameters::createInstance() {
    try {
        return new LuzoPKIXParameters();
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

LuzoPKIXParameters* LuzoPKIXParameters::createInstance(::luzo::security::key::LuzoKeyStore* keyStore) {
    // The unique_ptr frees the new object if loading throws, for instance on a null key store;
    // release hands it to the caller only after everything has succeeded.
    std::unique_ptr<LuzoPKIXParameters> made(createInstance());
    made->_loadTrustAnchors(keyStore);
    return made.release();
}

LuzoPKIXParameters::LuzoPKIXParameters(const LuzoCertSelector& targetConstraints) {
    // A virtual call inside a constructor runs this class's own version, so an override in a
    // derived class takes no part here.
    setTargetCertConstraints(targetConstraints);
}

LuzoPKIXParameters::LuzoPKIXParameters(::luzo::security::key::LuzoKeyStore* keyStore,
                                       const LuzoCertSelector& targetConstraints) {
    _loadTrustAnchors(keyStore);
    setTargetCertConstraints(targetConstraints);
}

// The open flags and fixed_ are carried over, so a copy of fixed parameters also refuses new
// anchors. The store pointers are shared with the source, while anchors, checkers, selector and
// date are cloned. The cursors are not listed and start at 0, so a copy taken halfway through the
// anchors begins again at the first one.
LuzoPKIXParameters::LuzoPKIXParameters(const LuzoPKIXParameters& other)
    : LuzoCertPathParameters(other),
      fixed_(other.fixed_),
      anchorsOpen_(other.anchorsOpen_),
      storesOpen_(other.storesOpen_),
      stores_(other.stores_),
      checkersOpen_(other.checkersOpen_),
      policiesOpen_(other.policiesOpen_),
      policies_(other.policies_),
      anyPolicyInhibited_(other.anyPolicyInhibited_),
      explicitPolicyRequired_(other.explicitPolicyRequired_),
      policyMappingInhibited_(other.policyMappingInhibited_),
      revocationEnabled_(other.revocationEnabled_),
      ocspRevocationEnabled_(other.ocspRevocationEnabled_),
      serverPurposeRequired_(other.serverPurposeRequired_),
      policyQualifiersRejected_(other.policyQualifiersRejected_),
      sigProvider_(other.sigProvider_),
      targetConstraints_(cloneOf(CLAZZ, other.targetConstraints_.get())) {
    if (other.date_) {
        date_ = dateCopyOf(CLAZZ, other.date_.get());
    }
    for (const auto& anchor : other.anchors_) {
        anchors_.push_back(cloneOf(CLAZZ, anchor.get()));
    }
    for (const auto& checker : other.checkers_) {
        checkers_.push_back(cloneOf(CLAZZ, checker.get()));
    }
}

LuzoPKIXParameters::~LuzoPKIXParameters() = default;

// Adds to the anchors already present and does not look for duplicates: one certificate under two
// aliases gives two anchors. A key store without suitable entries adds none and raises nothing.
void LuzoPKIXParameters::_loadTrustAnchors(::luzo::security::key::LuzoKeyStore* keyStore) {
    if (keyStore == nullptr) {
        throw LuzoNullPointerException(CLAZZ, __LINE__);
    }
    // The alias iterator belongs to the key store, so a caller who is walking the same store loses
    // its position here.
    keyStore->resetAliasIterator();
    while (keyStore->hasNextAlias()) {
        std::string alias = keyStore->nextAlias();
        if (!keyStore->isCertificateEntry(alias)) {
            continue;
        }
        const LuzoCertificate& certificate = keyStore->getCertificate(alias);
        const auto* x509 = dynamic_cast<const LuzoX509Certificate*>(&certificate);
        // Both the type name and the class must match, since the anchor constructor needs the
        // LuzoX509Certificate interface. Anything else is skipped rather than treated as an error.
        if (::luzo::_rt::tcscasecmp(certificate.getType().c_str(), "X.509") != 0 || x509 == nullptr) {
            continue;
        }
        // The local anchor carries no name constraints and may go out of scope at the end of the
        // round, because addTrustAnchor stores a clone.
        LuzoTrustAnchor anchor(*x509, nullptr, 0);
        addTrustAnchor(anchor);
    }
}

LuzoPKIXParameters* LuzoPKIXParameters::createClone() const {
    try {
        // Names the class explicitly, so builder parameters are cut down to their base part and
        // the maximum path length is not in the copy.
        return new LuzoPKIXParameters(*this);
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

void LuzoPKIXParameters::addTrustAnchor(const LuzoTrustAnchor& anchor) {
    if (fixed_) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    // The clone is complete before the list is touched; if push_back runs out of memory, the list
    // is unchanged and the clone is freed.
    std::unique_ptr<LuzoTrustAnchor> clone = cloneOf(CLAZZ, &anchor);
    try {
        anchors_.push_back(std::move(clone));
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

void LuzoPKIXParameters::addCertPathChecker(const LuzoPKIXCertPathChecker& checker) {
    std::unique_ptr<LuzoPKIXCertPathChecker> clone = cloneOf(CLAZZ, &checker);
    try {
        checkers_.push_back(std::move(clone));
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

void LuzoPKIXParameters::addCertStore(LuzoCertStore* store) {
    try {
        stores_.push_back(store);
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

// The index runs from 0 to the count less one: with two checkers, 1 is the last valid index and 2
// raises LuzoIllegalArgumentException. An open list is reported first, whatever the index.
const LuzoPKIXCertPathChecker& LuzoPKIXParameters::getCertPathChecker(size_t index) const {
    if (checkersOpen_) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    if (index >= checkers_.size()) {
        throw LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    if (!checkers_[index]) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return *checkers_[index];
}

LuzoCertStore* LuzoPKIXParameters::getCertStore(size_t index) const {
    if (storesOpen_) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    if (index >= stores_.size()) {
        throw LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    // addCertStore keeps whatever pointer it is given, so a null one comes to light here, when it
    // is read.
    if (stores_[index] == nullptr) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return stores_[index];
}

void LuzoPKIXParameters::getDate(tm* out) const {
    if (out == nullptr) {
        throw LuzoNullPointerException(CLAZZ, __LINE__);
    }
    if (!date_) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    int rc = _tm_copy(out, date_.get());
    if (rc != 0) {
        throw LuzoStdException(CLAZZ, __LINE__, rc);
    }
}

void LuzoPKIXParameters::resetInitialPoliciesIterator() { nextPolicy_ = 0; }

bool LuzoPKIXParameters::hasNextInitialPolicy() const { return nextPolicy_ < policies_.size(); }

// The result refers to lastPolicy_, so the next call or newInitialPolicies changes the text behind
// it; copy the string to keep it.
const std::string& LuzoPKIXParameters::nextInitialPolicy() {
    if (nextPolicy_ >= policies_.size()) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    // A std::set has no access by index, so each call walks from the beginning. Policies come out
    // in the set's sorted order, not in the order of insertion.
    lastPolicy_ = *std::next(policies_.begin(), static_cast<std::ptrdiff_t>(nextPolicy_));
    ++nextPolicy_;
    return lastPolicy_;
}

const LuzoCertSelector& LuzoPKIXParameters::getTargetCertConstraints() const {
    if (!targetConstraints_) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return *targetConstraints_;
}

// Const because the cursor is mutable: walking the anchors counts as reading, yet it changes state
// shared by all users of the object.
void LuzoPKIXParameters::resetTrustAnchorsIterator() const {
    if (anchorsOpen_) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    nextAnchor_ = 0;
}

bool LuzoPKIXParameters::hasNextTrustAnchor() const {
    if (anchorsOpen_) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return nextAnchor_ < anchors_.size();
}

const LuzoTrustAnchor& LuzoPKIXParameters::nextTrustAnchor() const {
    if (anchorsOpen_ || nextAnchor_ >= anchors_.size()) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    // The cursor moves on after the element is chosen: with two anchors, the calls return elements
    // 0 and 1 and the third raises LuzoIllegalStateException. The reference dies when
    // newTrustAnchors clears the list.
    return *anchors_[nextAnchor_++];
}

void LuzoPKIXParameters::newCertPathCheckers() {
    checkers_.clear();
    checkersOpen_ = true;
}

// Only the pointers are dropped; the stores themselves are not deleted.
void LuzoPKIXParameters::newCertStores() {
    stores_.clear();
    storesOpen_ = true;
}

void LuzoPKIXParameters::setDate(tm* date) {
    if (date == nullptr) {
        throw LuzoNullPointerException(CLAZZ, __LINE__);
    }
    // The old date is replaced only once the copy has succeeded, so a failure leaves it in force.
    date_ = dateCopyOf(CLAZZ, date);
}

void LuzoPKIXParameters::newInitialPolicies() {
    policies_.clear();
    policiesOpen_ = true;
    // Cursor and last result are cleared along with the set, so a later walk starts at the first
    // of the new policies.
    nextPolicy_ = 0;
    lastPolicy_.clear();
}

// The clone is made before the old selector is freed, so passing the reference obtained from
// getTargetCertConstraints works.
void LuzoPKIXParameters::setTargetCertConstraints(const LuzoCertSelector& selector) {
    targetConstraints_ = cloneOf(CLAZZ, &selector);
}

void LuzoPKIXParameters::newTrustAnchors() {
    anchors_.clear();
    anchorsOpen_ = true;
    // Has to be done here, since resetTrustAnchorsIterator raises an exception while the list is
    // open.
    nextAnchor_ = 0;
}

// ---- builder parameters

LuzoPKIXBuilderParameters* LuzoPKIXBuilderParameters::createInstance() {
    try {
        return new LuzoPKIXBuilderParameters();
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

LuzoPKIXBuilderParameters* LuzoPKIXBuilderParameters::createInstance(const LuzoCertSelector& targetConstraints) {
    std::unique_ptr<LuzoPKIXBuilderParameters> made(createInstance());
    made->setTargetCertConstraints(targetConstraints);
    return made.release();
}

LuzoPKIXBuilderParameters* LuzoPKIXBuilderParameters::createInstance(::luzo::security::key::LuzoKeyStore* keyStore) {
    // This finds the class's own createInstance, which hides the base's, so the object is a full
    // builder. Errors from _loadTrustAnchors still carry the base class's CLAZZ, as that constant
    // is bound where the method is defined.
    std::unique_ptr<LuzoPKIXBuilderParameters> made(createInstance());
    made->_loadTrustAnchors(keyStore);
    return made.release();
}

LuzoPKIXBuilderParameters* LuzoPKIXBuilderParameters::createInstance(::luzo::security::key::LuzoKeyStore* keyStore,
                                                                     const LuzoCertSelector& targetConstraints) {
    std::unique_ptr<LuzoPKIXBuilderParameters> made(createInstance(keyStore));
    made->setTargetCertConstraints(targetConstraints);
    return made.release();
}

}  // namespace luzo::security::cert
