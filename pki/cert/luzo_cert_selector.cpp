/*
 * Holds search criteria for X.509 certificates and tests candidates against them. Setters store
 * clones or byte copies, so the selector does not depend on the caller's objects, and getters
 * return references into it or copy out to the caller's buffer. An unset object or date raises
 * LuzoIllegalStateException when read. match decides from the certificate, issuer and subject
 * objects; the other criteria are kept for whoever reads them. The list criteria share one access
 * rule, in which an open list cannot be read by index.
 */
#include "pki/cert/luzo_cert_selector.h"

#include <new>

#include "crypto/security/key/luzo_key_factory.h"
#include "crypto/security/spec/luzo_key_spec.h"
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

namespace _sel {

// The open state is tested before the index, so an open list raises LuzoIllegalStateException even
// for an index that would also be out of range. The caller passes its class and line so that the
// exception names the place of the call and not this helper.
template <class T>
const T& OpenList<T>::at(const char* clazz, int32_t line, size_t index) const {
    if (open) {
        throw LuzoIllegalStateException(clazz, line);
    }
    if (index >= items.size()) {
        throw LuzoIllegalArgumentException(clazz, line);
    }
    return items[index];
}

}  // namespace _sel

namespace {

constexpr const char* CLAZZ = LuzoX509CertSelector::CLAZZ;

// Null gives null, which lets the copy constructor pass unset criteria through without testing
// each one.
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

// Chosen over the template for X.509 certificates, because their clone is handled as a plain
// LuzoCertificate and has to be cast back.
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
    // The clone stays owned during the cast, so it is freed if a subclass returns a clone that is
    // no X.509 certificate.
    auto* x509 = dynamic_cast<LuzoX509Certificate*>(clone.get());
    if (x509 == nullptr) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw ::luzo::_rt::LuzoRuntimeException(CLAZZ, __LINE__);
    }
    // The base pointer must let go before the new owner takes the same object, or it would be
    // deleted twice.
    clone.release();
    return std::unique_ptr<LuzoX509Certificate>(x509);
}

// The byte criteria: a failing copy leaves the criterion unset.
void storeBytes(std::vector<unsigned char>& into, const unsigned char* bytes, size_t length) {
    // Both refusals come before the clear, so null or zero-length input leaves the earlier value
    // in place. As length 0 is refused, an empty vector can stand for an unset criterion.
    if (bytes == nullptr) {
        throw LuzoNullPointerException(CLAZZ, __LINE__);
    }
    if (length == 0) {
        throw LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    into.clear();
    try {
        into.assign(bytes, bytes + length);
    } catch (const std::bad_alloc& e) {
        into.clear();
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

// The byte-output rule of this class. With 20 stored bytes, a null buffer or a capacity of 10
// raises with 20 as the required length, and a capacity of 20 or more copies and returns 20. An
// unset criterion gives a required length of 0 for a null buffer, and returns 0 for any other.
size_t bytesOut(const std::vector<unsigned char>& bytes, unsigned char* buffer, size_t capacity) {
    if (buffer == nullptr || capacity < bytes.size()) {
        throw LuzoInsufficientBufferException(CLAZZ, __LINE__, bytes.size());
    }
    std::copy(bytes.begin(), bytes.end(), buffer);
    return bytes.size();
}

// The date is copied into a new tm that replaces the old one only at the end, so a failure at any
// step keeps the earlier date. storeBytes differs: its failed copy clears the criterion.
void storeDate(std::unique_ptr<tm>& into, const tm* date) {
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
    into = std::move(copy);
}

// A null output pointer is reported before an unset date, so LuzoNullPointerException wins when
// both apply.
void dateOut(const std::unique_ptr<tm>& date, tm* out) {
    if (out == nullptr) {
        throw LuzoNullPointerException(CLAZZ, __LINE__);
    }
    if (!date) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    int rc = _tm_copy(out, date.get());
    if (rc != 0) {
        throw LuzoStdException(CLAZZ, __LINE__, rc);
    }
}

// A null entry inside the list counts as an internal error and is logged, whereas a bad index or
// an open list raises from at() without a log line.
template <class Holder>
const Holder& holderAt(const _sel::OpenList<std::unique_ptr<Holder>>& list, size_t index) {
    const std::unique_ptr<Holder>& holder = list.at(CLAZZ, __LINE__, index);
    if (!holder) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return *holder;
}

// Probes with a null buffer and reads the length from the exception, so the throw is the normal
// route here. A name of 12 DER bytes yields 12; a text-form name yields 0, which is how the
// callers tell the two forms apart.
template <class Holder>
size_t byteLengthOf(const Holder& holder) {
    try {
        holder.getNameAsBytes(nullptr, 0);
    } catch (const LuzoInsufficientBufferException& e) {
        return static_cast<size_t>(e.getRequired());
    }
    return 0;
}

template <class Holder>
size_t nameAsBytes(const _sel::OpenList<std::unique_ptr<Holder>>& list, size_t index, unsigned char* buffer,
                   size_t capacity) {
    const Holder& holder = holderAt(list, index);
    // Without this test, a text-form name would answer a caller's size query with a required
    // length of 0 instead of a clear failure. Callers should ask the matching isBytesOf method
    // first.
    if (byteLengthOf(holder) == 0) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw ::luzo::_rt::LuzoRuntimeException(CLAZZ, __LINE__);
    }
    return holder.getNameAsBytes(buffer, capacity);
}

template <class Holder>
const std::string& nameAsString(const _sel::OpenList<std::unique_ptr<Holder>>& list, size_t index) {
    const Holder& holder = holderAt(list, index);
    // The counterpart for text: an entry with no text is refused, though with
    // LuzoIllegalStateException where the byte accessor raises LuzoRuntimeException.
    if (holder.getNameAsString().empty()) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return holder.getNameAsString();
}

template <class Holder>
void appendHolder(_sel::OpenList<std::unique_ptr<Holder>>& list, Holder* made) {
    // Takes ownership before the list grows, so the holder is freed if push_back cannot allocate.
    std::unique_ptr<Holder> owned(made);
    try {
        list.items.push_back(std::move(owned));
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

// Appends to the target, which therefore has to start empty, and carries the open state over,
// unlike the usage lists in the copy constructor. An allocation failure in push_back is left for
// createClone to translate.
template <class Holder>
void copyHolders(_sel::OpenList<std::unique_ptr<Holder>>& into, const _sel::OpenList<std::unique_ptr<Holder>>& from) {
    into.open = from.open;
    for (const auto& holder : from.items) {
        into.items.push_back(cloneOf(holder.get()));
    }
}

}  // namespace

LuzoX509CertSelector::~LuzoX509CertSelector() = default;

// Deep copy: objects behind pointers are cloned one by one, while byte criteria and plain values
// are copied directly. A new criterion has to be added here too, or clones will lose it.
LuzoX509CertSelector::LuzoX509CertSelector(const LuzoX509CertSelector& other)
    : LuzoCertSelector(other),
      certificate_(cloneOf(other.certificate_.get())),
      issuer_(cloneOf(other.issuer_.get())),
      subject_(cloneOf(other.subject_.get())),
      serialNumber_(cloneOf(other.serialNumber_.get())),
      subjectPublicKey_(cloneOf(other.subjectPublicKey_.get())),
      issuerBytes_(other.issuerBytes_),
      subjectBytes_(other.subjectBytes_),
      subjectKeyIdentifier_(other.subjectKeyIdentifier_),
      nameConstraints_(other.nameConstraints_),
      authorityKeyIdentifier_(other.authorityKeyIdentifier_),
      basicConstraints_(other.basicConstraints_),
      subjectPublicKeyAlgID_(other.subjectPublicKeyAlgID_),
      matchAllSubjectAltNames_(other.matchAllSubjectAltNames_) {
    // storeDate refuses null, so an unset date has to be skipped here.
    if (other.privateKeyValid_) {
        storeDate(privateKeyValid_, other.privateKeyValid_.get());
    }
    if (other.certificateValid_) {
        storeDate(certificateValid_, other.certificateValid_.get());
    }
    copyHolders(pathToNames_, other.pathToNames_);
    copyHolders(subjectAlternativeNames_, other.subjectAlternativeNames_);
    policies_ = other.policies_;
    // The clone's usage lists are closed whatever the original's state.
    extendedKeyUsage_.items = other.extendedKeyUsage_.items;
    keyUsage_.items = other.keyUsage_.items;
}

LuzoX509CertSelector* LuzoX509CertSelector::createClone() const {
    try {
        return new LuzoX509CertSelector(*this);
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

// Set criteria must all agree and unset ones are ignored, so a selector with no certificate,
// issuer or subject accepts any candidate.
bool LuzoX509CertSelector::match(const LuzoCertificate& certificate) const {
    // The type name is compared without regard to case, so "x.509" counts as X.509.
    const bool x509 = ::luzo::_rt::tcscasecmp(certificate.getType().c_str(), "X.509") == 0;
    // Applied to candidates of every type, before the type is considered. equals is a non-const
    // operation on certificates; calling it from this const method works because unique_ptr does
    // not pass its constness on to the object.
    if (certificate_ && !certificate_->equals(certificate)) {
        return false;
    }
    // Names are compared for X.509 candidates only. With just an issuer set, a candidate of type
    // "PGP" returns true here without being asked for a name.
    if (!x509 || (!issuer_ && !subject_)) {
        return true;
    }
    const auto* candidate = dynamic_cast<const LuzoX509Certificate*>(&certificate);
    if (candidate == nullptr) {
        // Of type X.509 by name only: it offers no names to compare.
        return false;
    }
    if (issuer_ && !issuer_->equals(candidate->getIssuerX500Principal())) {
        return false;
    }
    if (subject_ && !subject_->equals(candidate->getSubjectX500Principal())) {
        return false;
    }
    return true;
}

void LuzoX509CertSelector::addPathToName(int32_t type, unsigned char* bytes, size_t length) {
    appendHolder(pathToNames_, _mod::LuzoPathToName::createInstance(type, bytes, length));
}

void LuzoX509CertSelector::addPathToName(int32_t type, const std::string& name) {
    appendHolder(pathToNames_, _mod::LuzoPathToName::createInstance(type, name));
}

void LuzoX509CertSelector::addSubjectAlternativeName(int32_t type, unsigned char* bytes, size_t length) {
    appendHolder(subjectAlternativeNames_, _mod::LuzoSubjectAlternativeName::createInstance(type, bytes, length));
}

void LuzoX509CertSelector::addSubjectAlternativeName(int32_t type, const std::string& name) {
    appendHolder(subjectAlternativeNames_, _mod::LuzoSubjectAlternativeName::createInstance(type, name));
}

size_t LuzoX509CertSelector::getAuthorityKeyIdentifier(unsigned char* buffer, size_t capacity) const {
    return bytesOut(authorityKeyIdentifier_, buffer, capacity);
}

// The reference points into the selector and ends with it or with the next setCertificate call.
const LuzoX509Certificate& LuzoX509CertSelector::getCertificate() const {
    if (!certificate_) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return *certificate_;
}

void LuzoX509CertSelector::getCertificateValid(tm* out) const { dateOut(certificateValid_, out); }

const std::string& LuzoX509CertSelector::getExtendedKeyUsage(size_t index) const {
    return extendedKeyUsage_.at(CLAZZ, __LINE__, index);
}

const LuzoX500Principal& LuzoX509CertSelector::getIssuer() const {
    if (!issuer_) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return *issuer_;
}

size_t LuzoX509CertSelector::getIssuerAsBytes(unsigned char* buffer, size_t capacity) const {
    return bytesOut(issuerBytes_, buffer, capacity);
}

// Flags are stored as 1 or 0 and turned back into bool here. An index at or past the number of
// flags added raises instead of reading as false.
bool LuzoX509CertSelector::getKeyUsage(size_t index) const { return keyUsage_.at(CLAZZ, __LINE__, index) != 0; }

size_t LuzoX509CertSelector::getNameConstraints(unsigned char* buffer, size_t capacity) const {
    return bytesOut(nameConstraints_, buffer, capacity);
}

// True for an entry in byte form; it decides which of the two getters below will succeed for this
// index.
bool LuzoX509CertSelector::isBytesOfPathToname(size_t index) const {
    return byteLengthOf(holderAt(pathToNames_, index)) > 0;
}

size_t LuzoX509CertSelector::getPathToNameAsBytes(size_t index, unsigned char* buffer, size_t capacity) const {
    return nameAsBytes(pathToNames_, index, buffer, capacity);
}

const std::string& LuzoX509CertSelector::getPathToNameAsString(size_t index) const {
    return nameAsString(pathToNames_, index);
}

const std::string& LuzoX509CertSelector::getPolicy(size_t index) const { return policies_.at(CLAZZ, __LINE__, index); }

void LuzoX509CertSelector::getPrivateKeyValid(tm* out) const { dateOut(privateKeyValid_, out); }

const ::luzo::_rt::LuzoBigInteger& LuzoX509CertSelector::getSerialNumber() const {
    if (!serialNumber_) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return *serialNumber_;
}

const LuzoX500Principal& LuzoX509CertSelector::getSubject() const {
    if (!subject_) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return *subject_;
}

// Same probe as for path names: true means the byte getter applies, false the string getter.
bool LuzoX509CertSelector::isBytesOfSubjectAlternativeName(size_t index) const {
    return byteLengthOf(holderAt(subjectAlternativeNames_, index)) > 0;
}

size_t LuzoX509CertSelector::getSubjectAlternativeNameAsBytes(size_t index, unsigned char* buffer,
                                                              size_t capacity) const {
    return nameAsBytes(subjectAlternativeNames_, index, buffer, capacity);
}

const std::string& LuzoX509CertSelector::getSubjectAlternativeNameAsString(size_t index) const {
    return nameAsString(subjectAlternativeNames_, index);
}

size_t LuzoX509CertSelector::getSubjectAsBytes(unsigned char* buffer, size_t capacity) const {
    return bytesOut(subjectBytes_, buffer, capacity);
}

size_t LuzoX509CertSelector::getSubjectKeyIdentifier(unsigned char* buffer, size_t capacity) const {
    return bytesOut(subjectKeyIdentifier_, buffer, capacity);
}

const ::luzo::security::key::LuzoPublicKey& LuzoX509CertSelector::getSubjectPublicKey() const {
    if (!subjectPublicKey_) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return *subjectPublicKey_;
}

void LuzoX509CertSelector::setAuthorityKeyIdentifier(const unsigned char* bytes, size_t length) {
    storeBytes(authorityKeyIdentifier_, bytes, length);
}

// The clone is complete before the old certificate is released. A failed clone therefore keeps the
// old criterion, and passing the selector's own getCertificate() result is allowed. The other
// setters built on cloneOf behave the same way.
void LuzoX509CertSelector::setCertificate(const LuzoX509Certificate& certificate) {
    certificate_ = cloneOf(&certificate);
}

void LuzoX509CertSelector::setCertificateValid(const tm* date) { storeDate(certificateValid_, date); }

// The text is appended as given: its form is not checked and duplicates are kept.
void LuzoX509CertSelector::addExtendedKeyUsage(const std::string& oid) {
    try {
        extendedKeyUsage_.items.push_back(oid);
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

// Fills the byte form only. The issuer object that match and getIssuer use is stored separately by
// setIssuer, and neither setter updates the other's value.
void LuzoX509CertSelector::setIssuerAsBytes(const unsigned char* bytes, size_t length) {
    storeBytes(issuerBytes_, bytes, length);
}

void LuzoX509CertSelector::setIssuer(const LuzoX500Principal& issuer) { issuer_ = cloneOf(&issuer); }

void LuzoX509CertSelector::addKeyUsage(bool flag) {
    // Flags are positional, one call per index from 0. The eighth call finds 7 stored and
    // succeeds; the ninth finds 8 and raises, leaving the list unchanged.
    if (keyUsage_.items.size() >= 8) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__, "The number of items for key usage is 8.");
    }
    try {
        keyUsage_.items.push_back(flag ? 1 : 0);
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

void LuzoX509CertSelector::setNameConstraints(const unsigned char* bytes, size_t length) {
    storeBytes(nameConstraints_, bytes, length);
}

void LuzoX509CertSelector::addPolicy(const std::string& policy) {
    try {
        policies_.items.push_back(policy);
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

void LuzoX509CertSelector::setPrivateKeyValid(const tm* date) { storeDate(privateKeyValid_, date); }

void LuzoX509CertSelector::setSerialNumber(const ::luzo::_rt::LuzoBigInteger& serial) {
    serialNumber_ = cloneOf(&serial);
}

// As with the issuer, this value is independent of the object given to setSubject and is read back
// through getSubjectAsBytes.
void LuzoX509CertSelector::setSubjectAsBytes(const unsigned char* bytes, size_t length) {
    storeBytes(subjectBytes_, bytes, length);
}

void LuzoX509CertSelector::setSubject(const LuzoX500Principal& subject) { subject_ = cloneOf(&subject); }

void LuzoX509CertSelector::setSubjectKeyIdentifier(const unsigned char* bytes, size_t length) {
    storeBytes(subjectKeyIdentifier_, bytes, length);
}

// Turns an encoded X.509 public key info into a key object: the spec parsed from the bytes names
// the algorithm, and that name selects the factory that builds the key. Only the resulting key is
// kept, not the bytes.
void LuzoX509CertSelector::setSubjectPublicKeyAsBytes(const unsigned char* bytes, size_t length) {
    if (bytes == nullptr) {
        throw LuzoNullPointerException(CLAZZ, __LINE__);
    }
    if (length == 0) {
        throw LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    std::unique_ptr<::luzo::security::spec::LuzoX509EncodedKeySpec> spec(
        ::luzo::security::spec::LuzoX509EncodedKeySpec::createInstanceFromX509PublicKeyInfo(bytes, length));
    std::unique_ptr<::luzo::security::key::LuzoKeyFactory> factory(
        ::luzo::security::key::LuzoKeyFactory::createInstance(spec->getAlgorithm()));
    // Cleared only after the bytes were parsed and a factory was found, so a failure in those
    // steps keeps the earlier key. If createPublic throws, the criterion is left unset.
    subjectPublicKey_.reset();
    subjectPublicKey_.reset(factory->createPublic(*spec));
}

// Writes the same field as setSubjectPublicKeyAsBytes, so whichever of the two succeeds last
// decides the key.
void LuzoX509CertSelector::setSubjectPublicKey(const ::luzo::security::key::LuzoPublicKey& key) {
    subjectPublicKey_ = cloneOf(&key);
}

}  // namespace luzo::security::cert
