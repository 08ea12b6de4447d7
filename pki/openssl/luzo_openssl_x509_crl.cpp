/*
 * Presents an OpenSSL X509_CRL through the LuzoX509CRL interface and its revoked entries through
 * LuzoX509CRLEntry. DER bytes are decoded first; the list constructor then keeps the encoding,
 * reads issuer and signature algorithm, and builds one wrapper per entry while carrying the
 * current certificate issuer along. Entry wrappers hold their own encoding, serial, date and
 * extensions, whereas the list goes back to the X509_CRL for lookups, signature checks, dates and
 * list extensions. The constructor must walk the entries before any lookup, because a lookup makes
 * OpenSSL sort its own stack. Entries handed out by pointer or reference belong to the list and
 * end with it.
 */
#include "pki/openssl/luzo_openssl_x509_crl.h"

#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/x509v3.h>

#include <climits>
#include <new>

#include "foundation/rt/exceptions.h"
#include "pki/cert/luzo_cert_exceptions.h"

namespace luzo::security::_pki::openssl {

using ::luzo::_rt::LuzoBigInteger;
using ::luzo::_rt::LuzoIllegalArgumentException;
using ::luzo::_rt::LuzoInsufficientBufferException;
using ::luzo::_rt::LuzoStdException;
using ::luzo::security::LuzoGeneralSecurityException;
using ::luzo::security::auth::x500::LuzoX500Principal;
using ::luzo::security::cert::LuzoCRLException;
using ::luzo::security::cert::LuzoCRLReason;
using ::luzo::security::cert::LuzoX509Certificate;
using ::luzo::security::cert::LuzoX509CRL;
using ::luzo::security::cert::LuzoX509CRLEntry;
namespace support = _support;

namespace {

// Reads the reason code extension of one entry. The OpenSSL call gives null when the extension is
// absent, repeated or undecodable, and all three cases end as UNSPECIFIED.
LuzoCRLReason reasonOf(const X509_REVOKED* revoked) {
    int critical = 0;
    auto* code = static_cast<ASN1_ENUMERATED*>(X509_REVOKED_get_ext_d2i(revoked, NID_crl_reason, &critical, nullptr));
    if (code == nullptr) {
        return LuzoCRLReason::UNSPECIFIED;
    }
    long value = ASN1_ENUMERATED_get(code);
    ASN1_ENUMERATED_free(code);
    // Only codes 0 to 10 may reach the cast: 1 is cast as it is, while 12, or a number too large
    // for a long, becomes UNSPECIFIED.
    if (value < 0 || value > 10) {
        return LuzoCRLReason::UNSPECIFIED;
    }
    return static_cast<LuzoCRLReason>(value);
}

// Decodes exactly one list that must fill the whole buffer. Null means failure; the argument check
// below returns it without putting anything on OpenSSL's error queue.
support::X509CrlPtr decode(const void* der, size_t length) {
    // d2i_X509_CRL takes its length as a long, so a larger size_t has to be refused before the
    // cast could change its value.
    if (der == nullptr || length == 0 || length > static_cast<size_t>(LONG_MAX)) {
        return nullptr;
    }
    const unsigned char* start = static_cast<const unsigned char*>(der);
    const unsigned char* p = start;
    support::X509CrlPtr crl(d2i_X509_CRL(nullptr, &p, static_cast<long>(length)));
    // d2i_X509_CRL moves p past the bytes it used and accepts trailing data. With a 500-byte list
    // in a 503-byte buffer, p stops at start + 500, the message reports 3 bytes, and the decoded
    // list is dropped. Raising an error here gives the caller a cause to report.
    if (crl && p != start + length) {
        ERR_raise_data(ERR_LIB_ASN1, ASN1_R_TOO_LONG, "%zu bytes follow the revocation list",
                       static_cast<size_t>(start + length - p));
        crl.reset();
    }
    return crl;
}

// Goes from OpenSSL's name to a principal by way of its DER form. createInstance returns a raw
// pointer, which the unique_ptr takes over at once.
std::unique_ptr<LuzoX500PrincipalImpl> principalOf(const X509_NAME* name) {
    std::vector<unsigned char> der = support::encode(LuzoOpenSSLX509CRL::CLAZZ, __LINE__,
                                                     [name](unsigned char** out) { return i2d_X509_NAME(name, out); });
    return std::unique_ptr<LuzoX500PrincipalImpl>(LuzoX500PrincipalImpl::createInstance(der.data(), der.size()));
}

// The directory name of an entry's certificate issuer extension; an extension without one
// gives the empty name, which no issuer of a certificate that names its issuer matches.
std::unique_ptr<LuzoX500PrincipalImpl> certificateIssuerOf(const X509_REVOKED* revoked, bool* present) {
    int critical = 0;
    auto* names =
        static_cast<GENERAL_NAMES*>(X509_REVOKED_get_ext_d2i(revoked, NID_certificate_issuer, &critical, nullptr));
    *present = names != nullptr;
    if (names == nullptr) {
        return nullptr;
    }
    // From here on the decoded names are freed on every way out, including an exception from
    // principalOf. The loop may go on using the raw pointer because owned lives until the function
    // returns.
    std::unique_ptr<GENERAL_NAMES, support::OpenSSLFree<GENERAL_NAMES, GENERAL_NAMES_free>> owned(names);
    for (int i = 0; i < sk_GENERAL_NAME_num(names); ++i) {
        const GENERAL_NAME* name = sk_GENERAL_NAME_value(names, i);
        // Other kinds of general name, such as DNS names or URIs, are passed over; the first
        // directory name wins if there are several.
        if (name->type == GEN_DIRNAME) {
            return principalOf(name->d.directoryName);
        }
    }
    support::X509NamePtr empty(X509_NAME_new());
    if (!empty) {
        throw LuzoStdException(LuzoOpenSSLX509CRL::CLAZZ, __LINE__, std::bad_alloc());
    }
    return principalOf(empty.get());
}

// Copies out the content of the extension's OCTET STRING, without that string's own tag and
// length. The caller passes its class and line so that a failure is reported at the caller's
// position.
size_t extensionValue(X509_EXTENSION* extension, const char* clazz, int32_t line, unsigned char* buffer,
                      size_t capacity) {
    const ASN1_OCTET_STRING* value = X509_EXTENSION_get_data(extension);
    return support::copyOut(clazz, line, ASN1_STRING_get0_data(value), static_cast<size_t>(ASN1_STRING_length(value)),
                            buffer, capacity);
}

}  // namespace

// ---- entry

LuzoOpenSSLX509CRLEntry::LuzoOpenSSLX509CRLEntry(const X509_REVOKED* revoked, const LuzoX500PrincipalImpl& crlIssuer,
                                                 const LuzoX500PrincipalImpl& certificateIssuer)
    : LuzoX509CRLEntry(crlIssuer, certificateIssuer, reasonOf(revoked)) {
    // The entry keeps its own encoding, so equals and getEncoded work without the X509_REVOKED,
    // which belongs to the list.
    der_ = support::encode(CLAZZ, __LINE__,
                           [revoked](unsigned char** out) { return i2d_X509_REVOKED(revoked, out); });
    const ASN1_INTEGER* serial = X509_REVOKED_get0_serialNumber(revoked);
    // The serial is held in two forms: serial_ is what getSerialNumber returns, and asn1Serial_
    // lets the list compare with ASN1_INTEGER_cmp without converting on each step of a search. The
    // second is a duplicate because the original is owned by the X509_REVOKED.
    serial_ = support::bigIntegerOf(CLAZZ, __LINE__, serial);
    asn1Serial_.reset(ASN1_INTEGER_dup(serial));
    if (!asn1Serial_) {
        throw LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    support::tmOf(CLAZZ, __LINE__, X509_REVOKED_get0_revocationDate(revoked), &revocationDate_);
    int count = X509_REVOKED_get_ext_count(revoked);
    for (int i = 0; i < count; ++i) {
        X509_EXTENSION* extension = X509_REVOKED_get_ext(revoked, i);
        const ASN1_OCTET_STRING* value = X509_EXTENSION_get_data(extension);
        const unsigned char* bytes = ASN1_STRING_get0_data(value);
        // Each extension is stored with its OID as text for getExtensionValue and its NID for
        // hasUnsupportedCriticalExtension. An OID that OpenSSL does not know gets NID_undef, so it
        // can still be found by its text.
        extensions_.push_back(Extension{support::oidText(X509_EXTENSION_get_object(extension)),
                                        OBJ_obj2nid(X509_EXTENSION_get_object(extension)),
                                        X509_EXTENSION_get_critical(extension) != 0,
                                        std::vector<unsigned char>(bytes, bytes + ASN1_STRING_length(value))});
    }
}

// Written out because asn1Serial_ has a single owner and must be duplicated; the remaining members
// copy themselves. A new member has to be added to this list too, or a clone would carry only its
// default value.
LuzoOpenSSLX509CRLEntry::LuzoOpenSSLX509CRLEntry(const LuzoOpenSSLX509CRLEntry& other)
    : LuzoX509CRLEntry(other),
      der_(other.der_),
      serial_(other.serial_),
      asn1Serial_(ASN1_INTEGER_dup(other.asn1Serial_.get())),
      revocationDate_(other.revocationDate_),
      extensions_(other.extensions_) {
    if (!asn1Serial_) {
        throw LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
}

LuzoOpenSSLX509CRLEntry::~LuzoOpenSSLX509CRLEntry() = default;

LuzoOpenSSLX509CRLEntry* LuzoOpenSSLX509CRLEntry::createClone() const {
    try {
        return new LuzoOpenSSLX509CRLEntry(*this);
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

// Two entries are equal when their DER encodings match byte for byte. For another implementation
// of the interface the encoding has to be fetched through getEncoded.
bool LuzoOpenSSLX509CRLEntry::equals(const LuzoX509CRLEntry& other) const {
    if (&other == this) {
        return true;
    }
    if (const auto* mine = dynamic_cast<const LuzoOpenSSLX509CRLEntry*>(&other)) {
        return mine->der_ == der_;
    }
    size_t length = 0;
    try {
        // An empty buffer is offered only to learn the size from the exception. If nothing is
        // thrown, length stays 0 and the size comparison below decides.
        other.getEncoded(nullptr, 0);
    } catch (const LuzoInsufficientBufferException& e) {
        length = static_cast<size_t>(e.getRequired());
    }
    if (length != der_.size()) {
        return false;
    }
    std::vector<unsigned char> theirs(length);
    other.getEncoded(theirs.data(), theirs.size());
    return theirs == der_;
}

size_t LuzoOpenSSLX509CRLEntry::getEncoded(void* buffer, size_t capacity) const {
    return support::copyOut(CLAZZ, __LINE__, der_.data(), der_.size(), buffer, capacity);
}

void LuzoOpenSSLX509CRLEntry::getRevocationDate(tm* out) const {
    if (out == nullptr) {
        throw ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    *out = revocationDate_;
}

// Compares OID texts without regard to case and returns 0 when the entry has no such extension.
// The first match in encoding order is used.
size_t LuzoOpenSSLX509CRLEntry::getExtensionValue(const std::string& oid, unsigned char* buffer,
                                                  size_t capacity) const {
    for (const Extension& extension : extensions_) {
        if (::strcasecmp(extension.oid.c_str(), oid.c_str()) == 0) {
            return support::copyOut(CLAZZ, __LINE__, extension.value.data(), extension.value.size(), buffer,
                                    capacity);
        }
    }
    return 0;
}

bool LuzoOpenSSLX509CRLEntry::hasUnsupportedCriticalExtension() const {
    for (const Extension& extension : extensions_) {
        // The certificate issuer is accepted because the list constructor has already applied it
        // to the entries. Any other critical extension makes the answer true, even a reason code
        // marked critical, although reasonOf reads it.
        if (extension.critical && extension.nid != NID_certificate_issuer) {
            return true;
        }
    }
    return false;
}

// ---- list

LuzoOpenSSLX509CRL* LuzoOpenSSLX509CRL::createInstance(const void* der, size_t length) {
    support::X509CrlPtr crl = decode(der, length);
    if (!crl) {
        support::throwUndecodable<LuzoCRLException>(CLAZZ, __LINE__, "d2i_X509_CRL failed.",
                                                    "The given bytes are not a DER revocation list.");
    }
    return createInstance(std::move(crl));
}

LuzoOpenSSLX509CRL* LuzoOpenSSLX509CRL::createInstance(support::X509CrlPtr crl) {
    // The constructor is private, so the helper gets a lambda; being written inside a member
    // function, the lambda may call it.
    return support::adoptDecoded<LuzoCRLException>(
        CLAZZ, __LINE__, std::move(crl), "The revocation list cannot be read.",
        [](support::X509CrlPtr owned) { return new LuzoOpenSSLX509CRL(std::move(owned)); });
}

LuzoOpenSSLX509CRL::LuzoOpenSSLX509CRL(support::X509CrlPtr crl) : crl_(std::move(crl)) {
    // The parameter has been moved from by now, so the body works through the pointer held by
    // crl_.
    X509_CRL* c = crl_.get();
    der_ = support::encode(CLAZZ, __LINE__, [c](unsigned char** out) { return i2d_X509_CRL(c, out); });
    issuer_ = principalOf(X509_CRL_get_issuer(c));

    const ASN1_BIT_STRING* signature = nullptr;
    const X509_ALGOR* algorithm = nullptr;
    // This is the algorithm field next to the signature, outside the signed part. The pointers are
    // borrowed from the X509_CRL and must not be freed.
    X509_CRL_get0_signature(c, &signature, &algorithm);
    const ASN1_OBJECT* object = nullptr;
    X509_ALGOR_get0(&object, nullptr, nullptr, algorithm);
    sigAlgOID_ = support::oidText(object);
    // The name comes from OpenSSL's object table: OID 1.2.840.113549.1.1.11, for example, gives
    // sha256WithRSAEncryption.
    const char* longName = OBJ_nid2ln(X509_CRL_get_signature_nid(c));
    sigAlgName_ = longName != nullptr ? longName : sigAlgOID_;

    // Entries in list order: a certificate issuer named by one entry of an indirect list
    // holds for the entries after it until another is named.
    STACK_OF(X509_REVOKED)* revoked = X509_CRL_get_REVOKED(c);
    // current points at a principal, not at a slot of named, so it stays valid when the vector
    // grows and moves its unique_ptrs.
    const LuzoX500PrincipalImpl* current = issuer_.get();
    std::vector<std::unique_ptr<LuzoX500PrincipalImpl>> named;
    // For four entries where the second names X and the fourth names Y, the issuers passed on are
    // the list's issuer, X, X and Y. A list without entries has a null stack, whose count is -1,
    // so the loop does not run.
    for (int i = 0; i < sk_X509_REVOKED_num(revoked); ++i) {
        const X509_REVOKED* one = sk_X509_REVOKED_value(revoked, i);
        bool present = false;
        std::unique_ptr<LuzoX500PrincipalImpl> issuer = certificateIssuerOf(one, &present);
        if (present) {
            namesCertificateIssuers_ = true;
            named.push_back(std::move(issuer));
            current = named.back().get();
        }
        // The X509_REVOKED pointer is stored beside the wrapper so that _findBySerial can turn
        // OpenSSL's result back into an entry. Sorting the stack later rearranges pointers only,
        // so source stays valid and entries_ keeps its order.
        entries_.push_back(Entry{one, std::make_unique<LuzoOpenSSLX509CRLEntry>(one, *issuer_, *current)});
    }
    // Optional parts read above, such as an extension that does not decode, can leave errors on
    // the thread's queue. Left there, they could be taken for the cause of a later, unrelated
    // failure.
    ERR_clear_error();
}

LuzoOpenSSLX509CRL::~LuzoOpenSSLX509CRL() = default;

// Decodes the stored encoding again, so the clone has its own X509_CRL and its own entries and
// shares neither with this list.
LuzoOpenSSLX509CRL* LuzoOpenSSLX509CRL::createClone() const { return createInstance(der_.data(), der_.size()); }

// Follows the same scheme as the entry's equals: identity first, then stored encodings, then an
// encoding fetched after a size probe.
bool LuzoOpenSSLX509CRL::equals(const LuzoX509CRL& other) const {
    if (&other == this) {
        return true;
    }
    if (const auto* mine = dynamic_cast<const LuzoOpenSSLX509CRL*>(&other)) {
        return mine->der_ == der_;
    }
    size_t length = 0;
    try {
        other.getEncoded(nullptr, 0);
    } catch (const LuzoInsufficientBufferException& e) {
        length = static_cast<size_t>(e.getRequired());
    }
    if (length != der_.size()) {
        return false;
    }
    std::vector<unsigned char> theirs(length);
    other.getEncoded(theirs.data(), theirs.size());
    return theirs == der_;
}

size_t LuzoOpenSSLX509CRL::getEncoded(void* buffer, size_t capacity) const {
    return support::copyOut(CLAZZ, __LINE__, der_.data(), der_.size(), buffer, capacity,
                            "The given length is less than the length encoded.");
}

const LuzoX500Principal& LuzoOpenSSLX509CRL::getIssuerX500Principal() const { return *issuer_; }

void LuzoOpenSSLX509CRL::getNextUpdate(tm* out, bool* present) const {
    if (out == nullptr || present == nullptr) {
        throw ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    // The next update is an optional field of a list. When it is missing, present becomes false
    // and out is left untouched.
    const ASN1_TIME* next = X509_CRL_get0_nextUpdate(crl_.get());
    *present = next != nullptr;
    if (next != nullptr) {
        support::tmOf(CLAZZ, __LINE__, next, out);
    }
}

// Finds an entry by serial number alone and returns null if there is none. With revokedOnly set,
// an entry whose reason is removeFromCRL is not returned. The pointer is borrowed from entries_.
const LuzoOpenSSLX509CRLEntry* LuzoOpenSSLX509CRL::_findBySerial(const LuzoBigInteger& serial,
                                                                 bool revokedOnly) const {
    support::Asn1IntegerPtr wanted = support::asn1IntegerOf(CLAZZ, __LINE__, serial);
    X509_REVOKED* found = nullptr;
    // OpenSSL sorts its entry list on the first lookup, under the list's own lock.
    int rc = X509_CRL_get0_by_serial(crl_.get(), &found, wanted.get());
    if (rc != 0 && found != nullptr) {
        // OpenSSL answers 0 for not found, 1 for revoked and 2 for an entry with reason
        // removeFromCRL, so only 1 passes when revokedOnly is set.
        if (revokedOnly && rc != 1) {
            return nullptr;
        }
        for (const Entry& entry : entries_) {
            // Matching by address rather than serial picks the very entry OpenSSL chose, even if
            // the serial occurs more than once.
            if (entry.source == found) {
                return entry.entry.get();
            }
        }
        return nullptr;
    }
    // When no entry names a certificate issuer, OpenSSL's negative answer is final and the scan is
    // skipped.
    if (!namesCertificateIssuers_) {
        return nullptr;
    }
    // OpenSSL's lookup without an issuer passes over entries that name a certificate issuer.
    for (const Entry& entry : entries_) {
        // Takes the first match in list order, whoever its issuer is. If serial 5 occurs first
        // with removeFromCRL and then with another reason, revokedOnly skips the first and returns
        // the second; without revokedOnly the first is returned.
        if (ASN1_INTEGER_cmp(entry.entry->_serial(), wanted.get()) == 0 &&
            !(revokedOnly && entry.entry->getRevocationReason() == LuzoCRLReason::REMOVE_FROM_CRL)) {
            return entry.entry.get();
        }
    }
    return nullptr;
}

bool LuzoOpenSSLX509CRL::hasRevokedCertificateBySerialNumber(const LuzoBigInteger& serial) const {
    return _findBySerial(serial, true) != nullptr;
}

const LuzoX509CRLEntry& LuzoOpenSSLX509CRL::getRevokedCertificateBySerialNumber(const LuzoBigInteger& serial) const {
    // Asks with revokedOnly off, so an entry with reason removeFromCRL can be returned here
    // although hasRevokedCertificateBySerialNumber does not count it.
    const LuzoOpenSSLX509CRLEntry* entry = _findBySerial(serial, false);
    if (entry == nullptr) {
        throw LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    return *entry;
}

const LuzoOpenSSLX509CRLEntry* LuzoOpenSSLX509CRL::_findFor(const LuzoX509Certificate& certificate) const {
    if (_findBySerial(certificate.getSerialNumber(), true) == nullptr) {
        return nullptr;
    }
    support::Asn1IntegerPtr wanted = support::asn1IntegerOf(CLAZZ, __LINE__, certificate.getSerialNumber());
    // A serial is unique only within one issuer, so a match goes on to the issuer check instead of
    // ending the search. If X and Y both revoked serial 5 and the certificate comes from Y, the
    // entry of X is passed over and that of Y is returned.
    for (const Entry& entry : entries_) {
        if (ASN1_INTEGER_cmp(entry.entry->_serial(), wanted.get()) != 0 ||
            entry.entry->getRevocationReason() == LuzoCRLReason::REMOVE_FROM_CRL) {
            continue;
        }
        if (_namesIssuer(*entry.entry, certificate.getIssuerX500Principal())) {
            return entry.entry.get();
        }
    }
    return nullptr;
}

bool LuzoOpenSSLX509CRL::hasRevokedCertificate(const LuzoX509Certificate& certificate) const {
    return _findFor(certificate) != nullptr;
}

const LuzoX509CRLEntry& LuzoOpenSSLX509CRL::getRevokedCertificate(const LuzoX509Certificate& certificate) const {
    const LuzoOpenSSLX509CRLEntry* entry = _findFor(certificate);
    if (entry == nullptr) {
        throw LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    return *entry;
}

// The index starts at 0 and follows entries_, which lookups do not reorder. An index equal to the
// number of entries is already refused.
const LuzoX509CRLEntry& LuzoOpenSSLX509CRL::getRevokedCertificate(size_t index) const {
    if (index >= entries_.size()) {
        throw LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    return *entries_[index].entry;
}

size_t LuzoOpenSSLX509CRL::getSigAlgParams(void* buffer, size_t capacity) const {
    const ASN1_BIT_STRING* signature = nullptr;
    const X509_ALGOR* algorithm = nullptr;
    X509_CRL_get0_signature(crl_.get(), &signature, &algorithm);
    int type = V_ASN1_UNDEF;
    const void* value = nullptr;
    X509_ALGOR_get0(nullptr, &type, &value, algorithm);
    // Absent parameters and an explicit NULL both count as none and give 0. SHA-256 with RSA
    // usually carries NULL, and ECDSA leaves the parameters out; RSASSA-PSS has a real structure
    // that is encoded below.
    if (type == V_ASN1_UNDEF || type == V_ASN1_NULL) {
        return 0;
    }
    support::Asn1TypePtr parameters(ASN1_TYPE_new());
    // value still belongs to the X509_CRL. ASN1_TYPE_set1 copies it, so freeing parameters leaves
    // the list intact.
    if (!parameters || ASN1_TYPE_set1(parameters.get(), type, value) != 1) {
        throw LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    ASN1_TYPE* p = parameters.get();
    std::vector<unsigned char> der =
        support::encode(CLAZZ, __LINE__, [p](unsigned char** out) { return i2d_ASN1_TYPE(p, out); });
    return support::copyOut(CLAZZ, __LINE__, der.data(), der.size(), buffer, capacity);
}

size_t LuzoOpenSSLX509CRL::getSignature(void* buffer, size_t capacity) const {
    const ASN1_BIT_STRING* signature = nullptr;
    const X509_ALGOR* algorithm = nullptr;
    X509_CRL_get0_signature(crl_.get(), &signature, &algorithm);
    // These are the signature bytes alone: the octet that counts unused bits in a BIT STRING's
    // encoding is not part of the string's data.
    return support::copyOut(CLAZZ, __LINE__, ASN1_STRING_get0_data(signature),
                            static_cast<size_t>(ASN1_STRING_length(signature)), buffer, capacity);
}

size_t LuzoOpenSSLX509CRL::getTBSCertList(void* buffer, size_t capacity) const {
    // Re-encoding marks the parsed object as changed, so it is done on a copy of our own.
    support::X509CrlPtr copy = decode(der_.data(), der_.size());
    if (!copy) {
        throw support::drainErrors(CLAZZ, __LINE__, "d2i_X509_CRL failed.");
    }
    X509_CRL* c = copy.get();
    std::vector<unsigned char> tbs =
        support::encode(CLAZZ, __LINE__, [c](unsigned char** out) { return i2d_re_X509_CRL_tbs(c, out); });
    return support::copyOut(CLAZZ, __LINE__, tbs.data(), tbs.size(), buffer, capacity);
}

void LuzoOpenSSLX509CRL::getThisUpdate(tm* out) const {
    support::tmOf(CLAZZ, __LINE__, X509_CRL_get0_lastUpdate(crl_.get()), out);
}

// The encoded version counts from zero: a version 2 list stores 1 and yields 2, and a list without
// the field yields 1.
int LuzoOpenSSLX509CRL::getVersion() const { return static_cast<int>(X509_CRL_get_version(crl_.get())) + 1; }

void LuzoOpenSSLX509CRL::verify(const ::luzo::security::key::LuzoPublicKey& key) const {
    support::EvpPkeyPtr pkey = support::pkeyOf(CLAZZ, __LINE__, key);
    // Only 1 means a good signature; 0 for a mismatch and a negative result for an error both end
    // in the exception. Dates, issuer and extensions are not looked at here.
    if (X509_CRL_verify(crl_.get(), pkey.get()) != 1) {
        LuzoGeneralSecurityException cause = support::drainErrors(CLAZZ, __LINE__, "X509_CRL_verify failed.");
        throw LuzoCRLException(CLAZZ, __LINE__, "Signature in the revocation list is invalid.", &cause);
    }
}

size_t LuzoOpenSSLX509CRL::getExtensionValue(const std::string& oid, unsigned char* buffer, size_t capacity) const {
    std::unique_ptr<ASN1_OBJECT, support::OpenSSLFree<ASN1_OBJECT, ASN1_OBJECT_free>> object(
        OBJ_txt2obj(oid.c_str(), 1));
    if (!object) {
        ERR_clear_error();
        return 0;
    }
    // Starting at -1 makes the search begin with the first extension; a negative result means that
    // none has this OID.
    int at = X509_CRL_get_ext_by_OBJ(crl_.get(), object.get(), -1);
    if (at < 0) {
        return 0;
    }
    return extensionValue(X509_CRL_get_ext(crl_.get(), at), CLAZZ, __LINE__, buffer, capacity);
}

bool LuzoOpenSSLX509CRL::hasUnsupportedCriticalExtension() const {
    int count = X509_CRL_get_ext_count(crl_.get());
    for (int i = 0; i < count; ++i) {
        X509_EXTENSION* extension = X509_CRL_get_ext(crl_.get(), i);
        if (X509_EXTENSION_get_critical(extension) == 0) {
            continue;
        }
        int nid = OBJ_obj2nid(X509_EXTENSION_get_object(extension));
        // An extension with an OID unknown to OpenSSL has NID_undef, matches none of the three and
        // therefore counts as unsupported when critical.
        if (nid != NID_issuing_distribution_point && nid != NID_authority_key_identifier && nid != NID_delta_crl) {
            return true;
        }
    }
    return false;
}

}  // namespace luzo::security::_pki::openssl
