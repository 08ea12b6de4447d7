/*
 * Turns a DER-encoded X.500 name into a principal object and compares such principals. The bytes
 * are decoded once at creation to check them and to build the display text, and then kept
 * unchanged as the encoding handed out later. Comparison works on the encodings and never on the
 * text, because the text leaves out attributes without a label, so different names can share one
 * text.
 */
#include "pki/luzo_x500_principal_impl.h"

#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <climits>
#include <new>

#include "foundation/rt/exceptions.h"
#include "pki/openssl/luzo_openssl_support.h"

namespace luzo::security::_pki {

using ::luzo::_rt::LuzoIllegalArgumentException;
using ::luzo::_rt::LuzoInsufficientBufferException;
using ::luzo::_rt::LuzoStdException;
using ::luzo::security::auth::x500::LuzoX500Principal;
namespace support = openssl::_support;

namespace {

// A null result tells textOf to leave the attribute out, as happens for an emailAddress.
const char* labelOf(int nid) {
    switch (nid) {
        case NID_commonName:
            return "CN";
        case NID_countryName:
            return "C";
        case NID_localityName:
            return "L";
        case NID_stateOrProvinceName:
            return "ST";
        case NID_organizationName:
            return "O";
        case NID_organizationalUnitName:
            return "OU";
        default:
            return nullptr;
    }
}

// Gives null for null, empty or oversized input as well as for bytes that do not decode, so
// callers have one check to make.
support::X509NamePtr decode(const void* der, size_t length) {
    if (der == nullptr || length == 0 || length > static_cast<size_t>(LONG_MAX)) {
        return nullptr;
    }
    const unsigned char* start = static_cast<const unsigned char*>(der);
    const unsigned char* p = start;
    support::X509NamePtr name(d2i_X509_NAME(nullptr, &p, static_cast<long>(length)));
    // d2i_X509_NAME moves p past what it consumed. A 40-byte name in a 42-byte buffer leaves p at
    // start + 40, so the name is dropped rather than accepted with two stray bytes.
    if (name && p != start + length) {
        name.reset();
    }
    return name;
}

std::string textOf(const X509_NAME* name) {
    std::string text;
    int count = X509_NAME_entry_count(name);
    for (int i = 0; i < count; ++i) {
        const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
        const char* label = labelOf(OBJ_obj2nid(X509_NAME_ENTRY_get_object(entry)));
        if (label == nullptr) {
            continue;
        }
        unsigned char* utf8 = nullptr;
        int length = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(entry));
        if (length < 0) {
            continue;
        }
        // OpenSSL allocated the UTF-8 buffer; owning it before the appends frees it even if one of
        // them throws.
        support::OpenSSLBytes owned(utf8);
        // Testing the text rather than the index keeps a skipped first attribute from leaving a
        // leading separator.
        if (!text.empty()) {
            text += ", ";
        }
        text += label;
        text += '=';
        text.append(reinterpret_cast<const char*>(utf8), static_cast<size_t>(length));
    }
    return text;
}

}  // namespace

LuzoX500PrincipalImpl* LuzoX500PrincipalImpl::createInstance(const void* der, size_t length) {
    support::X509NamePtr name = decode(der, length);
    if (!name) {
        ::luzo::security::LuzoGeneralSecurityException cause =
            support::drainErrors(CLAZZ, __LINE__, "d2i_X509_NAME failed.");
        throw LuzoIllegalArgumentException(CLAZZ, __LINE__, "The given bytes are not a DER name.", &cause);
    }
    try {
        const unsigned char* bytes = static_cast<const unsigned char*>(der);
        return new LuzoX500PrincipalImpl(textOf(name.get()), std::vector<unsigned char>(bytes, bytes + length));
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

LuzoX500PrincipalImpl* LuzoX500PrincipalImpl::createClone() const {
    try {
        return new LuzoX500PrincipalImpl(*this);
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

size_t LuzoX500PrincipalImpl::getEncoded(void* buffer, size_t capacity) const {
    return support::copyOut(CLAZZ, __LINE__, der_.data(), der_.size(), buffer, capacity);
}

bool LuzoX500PrincipalImpl::equals(const LuzoX500Principal& other) const {
    if (&other == this) {
        return true;
    }
    std::vector<unsigned char> otherDer;
    if (const auto* impl = dynamic_cast<const LuzoX500PrincipalImpl*>(&other)) {
        if (impl->der_ == der_) {
            return true;
        }
        // Differing bytes do not settle it: names that differ only in letter case or string type
        // can still match in canonical form, so both are decoded below.
        otherDer = impl->der_;
    } else {
        // A foreign implementation is asked for its size first: the call without a buffer is
        // expected to throw, and the exception carries the required length. If nothing is thrown,
        // length stays 0, decode gives null and the result is false.
        size_t length = 0;
        try {
            other.getEncoded(nullptr, 0);
        } catch (const LuzoInsufficientBufferException& e) {
            length = static_cast<size_t>(e.getRequired());
        }
        otherDer.resize(length);
        if (length > 0) {
            other.getEncoded(otherDer.data(), otherDer.size());
        }
    }
    support::X509NamePtr mine = decode(der_.data(), der_.size());
    support::X509NamePtr theirs = decode(otherDer.data(), otherDer.size());
    if (!mine || !theirs) {
        // Failed decoding may leave entries in OpenSSL's error queue, which a later drainErrors
        // would otherwise report as its own.
        ERR_clear_error();
        return false;
    }
    return X509_NAME_cmp(mine.get(), theirs.get()) == 0;
}

}  // namespace luzo::security::_pki
