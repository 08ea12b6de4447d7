/*
 * Exercises the curve-name and field queries of the converter that
 * LuzoDERConverter::createInstance gives, using keys generated for each test. certificateOf wraps
 * a key pair in a self-signed certificate, so one key can be asked about as a certificate (1), a
 * private key (2) and a public key (3). The tests cover curves with known names, then keys that
 * have an empty or shared name, and last the input that must raise exceptions.
 */
#include "crypto/security/der/luzo_openssl_der_converter.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <vector>

#include "crypto/security/test_keys_test.h"
#include "foundation/rt/exceptions.h"

namespace {

using namespace kiv_crypto_testing;
using luzo::security::_pki::LuzoDERConverter;

// A self-signed certificate over the key, in DER.
std::vector<uint8_t> certificateOf(const DerKeyPair& der) {
    // d2i moves the pointer it is given past the bytes it reads, so it gets this separate copy.
    const unsigned char* p = der.pkcs8.data();
    PKCS8_PRIV_KEY_INFO* info = d2i_PKCS8_PRIV_KEY_INFO(nullptr, &p, static_cast<long>(der.pkcs8.size()));
    // The EVP_PKEY stands on its own once made, so info can be freed at once, while key lives
    // until the certificate is signed.
    EVP_PKEY* key = EVP_PKCS82PKEY(info);
    PKCS8_PRIV_KEY_INFO_free(info);
    X509* x = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
    // Offsets are seconds from now, so the certificate is valid from now for one hour.
    X509_gmtime_adj(X509_getm_notBefore(x), 0);
    X509_gmtime_adj(X509_getm_notAfter(x), 3600);
    X509_NAME* name = X509_get_subject_name(x);
    // The first -1 has the length taken from the terminating null; the second appends the entry at
    // the end of the name.
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("kiv test"), -1, -1, 0);
    // name belongs to x and is copied into the issuer, so it is not freed here. Issuer and subject
    // being equal makes the certificate self-issued.
    X509_set_issuer_name(x, name);
    X509_set_pubkey(x, key);
    // Signing comes last because it covers all the fields set above. Ed25519 hashes internally and
    // must be given a null digest; other keys sign with SHA-256.
    X509_sign(x, key, EVP_PKEY_get_base_id(key) == EVP_PKEY_ED25519 ? nullptr : EVP_sha256());
    // A null out makes i2d_X509 allocate the buffer, which is released with OPENSSL_free after the
    // copy.
    unsigned char* out = nullptr;
    int n = i2d_X509(x, &out);
    std::vector<uint8_t> bytes;
    // A failed encoding gives n of zero or less and so an empty vector, which callers can test
    // for.
    if (n > 0) {
        bytes.assign(out, out + n);
    }
    OPENSSL_free(out);
    X509_free(x);
    EVP_PKEY_free(key);
    return bytes;
}

class LuzoOpenSSLDERConverterTest : public ::testing::Test {
protected:
    std::unique_ptr<LuzoDERConverter> converter_{LuzoDERConverter::createInstance()};
};

TEST_F(LuzoOpenSSLDERConverterTest, NamesCurvesInEveryKind) {
    // Each row holds the curve name, then whether a prime field and whether a binary field is
    // expected; exactly one of the two is true. Names must come back in this spelling, so P-256 is
    // prime256v1.
    const std::vector<std::tuple<const char*, bool, bool>> curves = {
        {"prime256v1", true, false}, {"prime192v1", true, false}, {"secp384r1", true, false},
        {"secp521r1", true, false},  {"secp256k1", true, false},  {"secp112r1", true, false},
        {"sect163k1", false, true},  {"sect571k1", false, true},  {"sect233r1", false, true},
    };
    for (const auto& [curve, prime, binary] : curves) {
        SCOPED_TRACE(curve);
        DerKeyPair der = makeECKey(curve);
        std::vector<uint8_t> certificate = certificateOf(der);
        ASSERT_FALSE(certificate.empty());
        // The pairs point at the vectors above, which must outlive this list.
        const std::vector<std::pair<int, const std::vector<uint8_t>*>> kinds = {
            {1, &certificate}, {2, &der.pkcs8}, {3, &der.spki}};
        for (const auto& [kind, bytes] : kinds) {
            EXPECT_EQ(curve, converter_->getECurveName(kind, bytes->data(), bytes->size())) << kind;
            EXPECT_EQ(prime, converter_->hasECOverPrimeField(kind, bytes->data(), bytes->size())) << kind;
            EXPECT_EQ(binary, converter_->hasECOverBinaryField(kind, bytes->data(), bytes->size())) << kind;
        }
    }
}

TEST_F(LuzoOpenSSLDERConverterTest, ExplicitParametersAndOtherKeys) {
    DerKeyPair explicitKey = makeECKey("secp384r1", true);
    // Shows that the parameters really are written out instead of named by an OID. For P-384 the
    // prime, both coefficients and the order take about 48 bytes each, some 192 in all, well over
    // the 100 asked for.
    ASSERT_GT(explicitKey.spki.size(), makeECKey("secp384r1").spki.size() + 100);
    // With no OID to read, the name has to be found from the parameters themselves.
    EXPECT_EQ("secp384r1", converter_->getECurveName(3, explicitKey.spki.data(), explicitKey.spki.size()));
    EXPECT_EQ("secp384r1", converter_->getECurveName(2, explicitKey.pkcs8.data(), explicitKey.pkcs8.size()));

    // This curve is over a prime field, yet the prime query is expected to be false. The field
    // answers thus cover only curves the converter can name, and callers must be ready for both
    // being false.
    DerKeyPair brainpool = makeECKey("brainpoolP256r1");
    EXPECT_EQ("", converter_->getECurveName(3, brainpool.spki.data(), brainpool.spki.size()));
    EXPECT_FALSE(converter_->hasECOverPrimeField(3, brainpool.spki.data(), brainpool.spki.size()));
    EXPECT_FALSE(converter_->hasECOverBinaryField(3, brainpool.spki.data(), brainpool.spki.size()));

    // Signature and key-agreement types over the same curve share one name, so the name alone does
    // not tell Ed25519 from X25519.
    const std::vector<std::pair<const char*, const char*>> others = {
        {"ED25519", "Curve25519"}, {"X25519", "Curve25519"}, {"ED448", "Curve448"}, {"X448", "Curve448"}};
    for (const auto& [type, name] : others) {
        DerKeyPair der = makeKeyOfType(type);
        EXPECT_EQ(name, converter_->getECurveName(2, der.pkcs8.data(), der.pkcs8.size())) << type;
        EXPECT_EQ(name, converter_->getECurveName(3, der.spki.data(), der.spki.size())) << type;
        EXPECT_FALSE(converter_->hasECOverPrimeField(3, der.spki.data(), der.spki.size())) << type;
    }
    DerKeyPair ed25519 = makeKeyOfType("ED25519");
    // An Ed25519 key can sign its own certificate, which an X25519 key cannot.
    std::vector<uint8_t> certificate = certificateOf(ed25519);
    EXPECT_EQ("Curve25519", converter_->getECurveName(1, certificate.data(), certificate.size()));

    // A well-formed key that is not on a curve gives an empty name, not an exception.
    std::vector<uint8_t> rsa = encodedOf(rsa2048().getPublic());
    EXPECT_EQ("", converter_->getECurveName(3, rsa.data(), rsa.size()));
}

TEST_F(LuzoOpenSSLDERConverterTest, Refusals) {
    DerKeyPair der = makeECKey("prime256v1");
    // 0 and 4 lie just outside the valid range 1 to 3.
    for (int kind : {0, 4, -1}) {
        try {
            converter_->getECurveName(kind, der.spki.data(), der.spki.size());
            FAIL() << kind;
        } catch (const luzo::_rt::LuzoIllegalArgumentException& e) {
            EXPECT_EQ("Unknown type of encoded data as DER.", e.getMessage());
        }
        EXPECT_THROW(converter_->hasECOverPrimeField(kind, der.spki.data(), der.spki.size()),
                     luzo::_rt::LuzoIllegalArgumentException);
    }
    // The data must be one whole object of the kind named.
    std::vector<uint8_t> trailing = der.spki;
    // An ASN.1 decoder may stop happily at the end of the object, so leftover bytes have to be
    // noticed separately.
    trailing.push_back(0);
    // One byte short, so the outer length runs past the end of the data.
    std::vector<uint8_t> cut(der.spki.begin(), der.spki.end() - 1);
    const std::vector<std::pair<int, const std::vector<uint8_t>*>> wrong = {
        {1, &der.spki}, {2, &der.spki}, {3, &der.pkcs8}, {3, &trailing}, {3, &cut}};
    for (const auto& [kind, bytes] : wrong) {
        EXPECT_THROW(converter_->getECurveName(kind, bytes->data(), bytes->size()), luzo::_rt::LuzoStdException)
            << kind;
        EXPECT_THROW(converter_->hasECOverBinaryField(kind, bytes->data(), bytes->size()),
                     luzo::_rt::LuzoStdException);
    }
    EXPECT_THROW(converter_->getECurveName(3, nullptr, 0), luzo::_rt::LuzoStdException);
}

}  // namespace
