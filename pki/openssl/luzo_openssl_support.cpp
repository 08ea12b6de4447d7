/*
 * Turns OpenSSL's objects and failures into the library's own values and exceptions, and back
 * again. The conversions take the calling class's name and line, so an exception raised here
 * points at the caller. Where an OpenSSL call fails, drainErrors moves this thread's error queue
 * into the exception's text, which also leaves the queue empty for the next call. Keys cross the
 * border as DER in both directions: pkeyOf parses a library key's encoding, and publicKeyOf
 * encodes an EVP_PKEY and hands the bytes to a key factory.
 */
#include "pki/openssl/luzo_openssl_support.h"

#include <openssl/err.h>
#include <openssl/objects.h>

#include <cctype>
#include <climits>
#include <cstring>
#include <new>

#include "crypto/security/key/luzo_key_factory.h"
#include "crypto/security/spec/luzo_key_spec.h"
#include "foundation/rt/exceptions.h"

namespace luzo::security::_pki::openssl::_support {

using ::luzo::_rt::LuzoIllegalArgumentException;
using ::luzo::_rt::LuzoInsufficientBufferException;
using ::luzo::_rt::LuzoStdException;

::luzo::security::LuzoGeneralSecurityException drainErrors(const char* clazz, int32_t line, const char* what) {
    std::string text(what);
    unsigned long code;
    bool first = true;
    // ERR_get_error removes the oldest entry first, so the text lists failures in the order they
    // were raised. Two entries after "d2i_X509 failed." read as "d2i_X509 failed. error:...;
    // error:...".
    while ((code = ERR_get_error()) != 0) {
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof(buffer));
        text += first ? " " : "; ";
        text += buffer;
        first = false;
    }
    return ::luzo::security::LuzoGeneralSecurityException(clazz, line, text);
}

size_t copyOut(const char* clazz, int32_t line, const void* data, size_t length, void* buffer, size_t capacity,
               const char* message) {
    // A null buffer raises even when length is 0, so calling with (nullptr, 0) is how callers ask
    // for the size: they catch the exception and read getRequired().
    if (buffer == nullptr || capacity < length) {
        if (message != nullptr) {
            throw LuzoInsufficientBufferException(clazz, line, length, message);
        }
        throw LuzoInsufficientBufferException(clazz, line, length);
    }
    if (length > 0) {
        std::memcpy(buffer, data, length);
    }
    return length;
}

std::string oidText(const ASN1_OBJECT* object) {
    if (object == nullptr) {
        return std::string();
    }
    char small[128];
    // The last argument 1 asks for digits and dots even when OpenSSL knows a name. The result is
    // the full text length without the terminating NUL, whatever the buffer could hold.
    int needed = OBJ_obj2txt(small, sizeof(small), object, 1);
    if (needed < 0) {
        return std::string();
    }
    // Up to 127 characters fit beside the NUL. A result of 128 means small holds a cut text, so
    // the conversion is repeated into a buffer of 129.
    if (static_cast<size_t>(needed) < sizeof(small)) {
        return std::string(small, static_cast<size_t>(needed));
    }
    std::string text(static_cast<size_t>(needed) + 1, '\0');
    OBJ_obj2txt(text.data(), needed + 1, object, 1);
    // Drops the NUL that OBJ_obj2txt wrote, so size() counts text only.
    text.resize(static_cast<size_t>(needed));
    return text;
}

::luzo::_rt::LuzoBigInteger bigIntegerOf(const char* clazz, int32_t line, const ASN1_INTEGER* integer) {
    BignumPtr number(ASN1_INTEGER_to_BN(integer, nullptr));
    if (!number) {
        throw drainErrors(clazz, line, "The serial number cannot be read.");
    }
    // BN_bn2bin writes the big-endian magnitude without the sign, which is why the sign is passed
    // separately below. A zero serial has 0 bytes and gives an empty vector.
    std::vector<unsigned char> bytes(static_cast<size_t>(BN_num_bytes(number.get())));
    BN_bn2bin(number.get(), bytes.data());
    // A negative serial (a CA's fault, but seen) must not become its positive twin, or the lookup
    // by it finds nothing.
    return ::luzo::_rt::LuzoBigInteger(bytes.data(), bytes.size(), BN_is_negative(number.get()) != 0);
}

Asn1IntegerPtr asn1IntegerOf(const char* clazz, int32_t line, const ::luzo::_rt::LuzoBigInteger& number) {
    // BN_bin2bn takes an int length, so a longer number must be refused before the cast.
    if (number.getLength() > static_cast<size_t>(INT_MAX)) {
        throw LuzoIllegalArgumentException(clazz, line);
    }
    BignumPtr bn(BN_bin2bn(number.getBytes(), static_cast<int>(number.getLength()), nullptr));
    if (!bn) {
        throw drainErrors(clazz, line, "The serial number cannot be converted.");
    }
    // BN_bin2bn reads an unsigned magnitude. The sign has to be set before BN_to_ASN1_INTEGER,
    // which carries it into the result.
    BN_set_negative(bn.get(), number.signum() < 0 ? 1 : 0);
    Asn1IntegerPtr integer(BN_to_ASN1_INTEGER(bn.get(), nullptr));
    if (!integer) {
        throw drainErrors(clazz, line, "The serial number cannot be converted.");
    }
    return integer;
}

EvpPkeyPtr pkeyOf(const char* clazz, int32_t line, const ::luzo::security::key::LuzoPublicKey& key) {
    if (key.getFormat() != ::luzo::security::key::_factory::LuzoX509PublicKey::FORMAT) {
        throw ::luzo::security::LuzoInvalidKeyException(clazz, line, "The given key is not an X.509 encoded key.");
    }
    size_t length = 0;
    try {
        // A size query that is expected to raise. If it returns normally, length stays 0 and the
        // key is refused below.
        key.getEncoded(nullptr, 0);
    } catch (const LuzoInsufficientBufferException& e) {
        length = static_cast<size_t>(e.getRequired());
    }
    if (length == 0 || length > static_cast<size_t>(LONG_MAX)) {
        throw ::luzo::security::LuzoInvalidKeyException(clazz, line, "The given key has no encoding.");
    }
    std::vector<unsigned char> der(length);
    key.getEncoded(der.data(), der.size());
    const unsigned char* p = der.data();
    EvpPkeyPtr pkey(d2i_PUBKEY(nullptr, &p, static_cast<long>(der.size())));
    // d2i_PUBKEY moves p past what it read, so p short of the end means extra bytes follow the
    // key. That is refused as well, even though a key was decoded.
    if (!pkey || p != der.data() + der.size()) {
        ::luzo::security::LuzoGeneralSecurityException cause = drainErrors(clazz, line, "d2i_PUBKEY failed.");
        throw ::luzo::security::LuzoInvalidKeyException(clazz, line, "The given key cannot be decoded.", &cause);
    }
    return pkey;
}

std::unique_ptr<::luzo::security::key::LuzoPublicKey> publicKeyOf(const char* clazz, int32_t line, EVP_PKEY* pkey) {
    if (pkey == nullptr) {
        return nullptr;
    }
    std::vector<unsigned char> der;
    try {
        // encode calls this with a pointer to null, so OpenSSL allocates the output and encode
        // frees it after copying.
        der = encode(clazz, line, [pkey](unsigned char** out) { return i2d_PUBKEY(pkey, out); });
    } catch (const ::luzo::security::LuzoGeneralSecurityException&) {
        return nullptr;
    }
    try {
        std::unique_ptr<::luzo::security::spec::LuzoX509EncodedKeySpec> spec(
            ::luzo::security::spec::LuzoX509EncodedKeySpec::createInstanceFromX509PublicKeyInfo(der.data(),
                                                                                               der.size()));
        // The spec reads the algorithm out of the encoded key, and that name selects the factory;
        // no mapping from OpenSSL key types is kept here.
        std::unique_ptr<::luzo::security::key::LuzoKeyFactory> factory(
            ::luzo::security::key::LuzoKeyFactory::createInstance(spec->getAlgorithm()));
        return std::unique_ptr<::luzo::security::key::LuzoPublicKey>(factory->createPublic(*spec));
    } catch (const ::luzo::security::LuzoGeneralSecurityException&) {
        // A key of an algorithm the key classes do not offer: the certificate holds no key.
        return nullptr;
    }
}

bool startsWithPEMHeader(const void* data, size_t length, const char* label, bool ignoreCase) {
    const char* text = static_cast<const char*>(data);
    size_t at = 0;
    // The cast matters: isspace is undefined for negative values, which a plain char above 0x7F
    // can be.
    while (at < length && std::isspace(static_cast<unsigned char>(text[at]))) {
        ++at;
    }
    std::string header = std::string("-----BEGIN ") + label + "-----";
    // at never exceeds length, so the subtraction cannot wrap. The check also keeps both
    // comparisons inside the data, which need not end in a NUL.
    if (length - at < header.size()) {
        return false;
    }
    if (ignoreCase) {
        return ::strncasecmp(text + at, header.c_str(), header.size()) == 0;
    }
    return std::memcmp(text + at, header.data(), header.size()) == 0;
}

BioPtr memoryBio(const char* clazz, int32_t line, const void* data, size_t length) {
    if (length > static_cast<size_t>(INT_MAX)) {
        throw LuzoIllegalArgumentException(clazz, line);
    }
    // BIO_new_mem_buf does not copy: the bytes must outlive the returned BIO. The limit above also
    // keeps the cast from turning negative, since a negative length makes OpenSSL call strlen.
    BioPtr bio(BIO_new_mem_buf(data, static_cast<int>(length)));
    if (!bio) {
        throw LuzoStdException(clazz, line, std::bad_alloc());
    }
    return bio;
}

time_t timeOfUTC(const char* clazz, int32_t line, const tm* date) {
    if (date == nullptr) {
        throw ::luzo::_rt::LuzoNullPointerException(clazz, line);
    }
    // timegm normalizes the structure it is given, so it works on a copy and the caller's date
    // stays as it was.
    tm copy = *date;
    time_t t = timegm(&copy);
    // -1 is both timegm's failure value and the valid time 1969-12-31 23:59:59 UTC. The normalized
    // fields tell them apart: year 69, month 11, day 31 is the real date.
    if (t == static_cast<time_t>(-1) && !(copy.tm_year == 69 && copy.tm_mon == 11 && copy.tm_mday == 31)) {
        throw LuzoIllegalArgumentException(clazz, line);
    }
    return t;
}

void tmOf(const char* clazz, int32_t line, const ASN1_TIME* time, tm* out) {
    if (out == nullptr) {
        throw ::luzo::_rt::LuzoNullPointerException(clazz, line);
    }
    // ASN1_TIME_to_tm fills in the current time when given a null time, so null has to be refused
    // before the call.
    if (time == nullptr || ASN1_TIME_to_tm(time, out) != 1) {
        throw drainErrors(clazz, line, "The time cannot be read.");
    }
}

}  // namespace luzo::security::_pki::openssl::_support
