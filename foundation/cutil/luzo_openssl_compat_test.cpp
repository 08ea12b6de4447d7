// The test builds legacy RSA keys, which OpenSSL 3 marks deprecated.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "foundation/cutil/luzo_openssl_compat.h"

#include <gtest/gtest.h>

#include <openssl/asn1.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/rsa.h>

#include <memory>

namespace {

// These deleters let unique_ptr free OpenSSL objects also when a failed ASSERT leaves a test
// early.
struct RsaFree {
    void operator()(RSA* r) const { RSA_free(r); }
};
struct RevokedFree {
    void operator()(X509_REVOKED* r) const { X509_REVOKED_free(r); }
};
struct CrlFree {
    void operator()(X509_CRL* c) const { X509_CRL_free(c); }
};
struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};

// The caller owns the result. In the RSA test it goes straight to a setter and is not freed here,
// so the test counts on the key owning it from then on.
BIGNUM* bn(unsigned long v)
{
    BIGNUM* b = BN_new();
    BN_set_word(b, v);
    return b;
}

TEST(LuzoOpensslCompat, RsaSettersTakeOwnershipOfTheParts)
{
    std::unique_ptr<RSA, RsaFree> rsa(RSA_new());
    ASSERT_TRUE(rsa);
    // n and e are required the first time.
    EXPECT_EQ(0, Luzo_openssl_compat_RSA_set0_key(rsa.get(), nullptr, nullptr, nullptr));
    // A consistent toy key: 3233 = 61 * 53, and 17 * 413 = 7021 = 9 * 780 + 1, where 780 is the
    // least common multiple of 60 and 52.
    ASSERT_EQ(1, Luzo_openssl_compat_RSA_set0_key(rsa.get(), bn(3233), bn(17), bn(413)));
    ASSERT_EQ(1, Luzo_openssl_compat_RSA_set0_factors(rsa.get(), bn(61), bn(53)));
    // Derived from the key above: 413 mod 60 = 53, 413 mod 52 = 49, and 53 * 38 = 2014 = 33 * 61 +
    // 1, so 38 is the inverse of q modulo p.
    ASSERT_EQ(1, Luzo_openssl_compat_RSA_set0_crt_params(rsa.get(), bn(53), bn(49), bn(38)));

    const BIGNUM *n, *e, *d, *p, *q, *dmp1, *dmq1, *iqmp;
    // The get0 calls lend pointers into the key, so none of them is freed.
    RSA_get0_key(rsa.get(), &n, &e, &d);
    RSA_get0_factors(rsa.get(), &p, &q);
    RSA_get0_crt_params(rsa.get(), &dmp1, &dmq1, &iqmp);
    EXPECT_EQ(3233u, BN_get_word(n));
    EXPECT_EQ(17u, BN_get_word(e));
    EXPECT_EQ(413u, BN_get_word(d));
    EXPECT_EQ(61u, BN_get_word(p));
    EXPECT_EQ(53u, BN_get_word(q));
    EXPECT_EQ(38u, BN_get_word(iqmp));
}

TEST(LuzoOpensslCompat, RevokedEntryAccessorsAndCopy)
{
    std::unique_ptr<X509_REVOKED, RevokedFree> rev(X509_REVOKED_new());
    ASSERT_TRUE(rev);
    ASN1_INTEGER* serial = ASN1_INTEGER_new();
    ASN1_INTEGER_set(serial, 4242);
    ASSERT_EQ(1, X509_REVOKED_set_serialNumber(rev.get(), serial));
    // The entry keeps its own copy of the serial number, and likewise of the date below, so the
    // originals are freed here.
    ASN1_INTEGER_free(serial);
    ASN1_TIME* when = ASN1_TIME_set(nullptr, 1700000000);
    ASSERT_EQ(1, X509_REVOKED_set_revocationDate(rev.get(), when));
    ASN1_TIME_free(when);

    std::unique_ptr<X509_REVOKED, RevokedFree> copy(Luzo_openssl_compat_X509_REVOKED_dup(rev.get()));
    ASSERT_TRUE(copy);
    // Both pointers free their entry at the end of the test, so the copy has to be a separate
    // object.
    ASSERT_NE(rev.get(), copy.get());
    EXPECT_EQ(4242, ASN1_INTEGER_get(Luzo_openssl_compat_X509_REVOKED_get0_serialNumber(copy.get())));
    EXPECT_EQ(0, ASN1_TIME_compare(X509_REVOKED_get0_revocationDate(rev.get()),
                                   Luzo_openssl_compat_X509_REVOKED_get0_revocationDate(copy.get())));
}

TEST(LuzoOpensslCompat, CrlSignatureAccessor)
{
    std::unique_ptr<EVP_PKEY, PkeyFree> key(EVP_EC_gen("P-256"));
    ASSERT_TRUE(key);
    std::unique_ptr<X509_CRL, CrlFree> crl(X509_CRL_new());
    ASSERT_TRUE(crl);
    // The encoded version counts from zero: 1 stands for a version 2 CRL.
    ASSERT_EQ(1, X509_CRL_set_version(crl.get(), 1));
    ASN1_TIME* now = ASN1_TIME_set(nullptr, 1700000000);
    ASSERT_EQ(1, X509_CRL_set1_lastUpdate(crl.get(), now));
    ASN1_TIME_free(now);
    // Signing comes after the fields are set because the signature covers them. The call returns
    // the signature's length, hence the test for more than 0.
    ASSERT_GT(X509_CRL_sign(crl.get(), key.get(), EVP_sha256()), 0);

    const ASN1_BIT_STRING* sig = nullptr;
    const X509_ALGOR* alg = nullptr;
    Luzo_openssl_compat_X509_CRL_get0_signature(crl.get(), &sig, &alg);
    ASSERT_NE(nullptr, sig);
    ASSERT_NE(nullptr, alg);
    EXPECT_GT(ASN1_STRING_length(sig), 0);
    const ASN1_OBJECT* oid = nullptr;
    X509_ALGOR_get0(&oid, nullptr, nullptr, alg);
    // The algorithm follows from the P-256 key and the SHA-256 digest used for signing.
    EXPECT_EQ(NID_ecdsa_with_SHA256, OBJ_obj2nid(oid));
}

}  // namespace
