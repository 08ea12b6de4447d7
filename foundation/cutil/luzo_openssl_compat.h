#pragma once

/* Accessors over OpenSSL 3 that the key and certificate code calls instead of the
 * OpenSSL functions of the same names, so that version differences stay in one place.
 * Each forwards its arguments and returns OpenSSL's result unchanged. */

#include <openssl/bn.h>
#include <openssl/types.h>
#include <openssl/x509.h>

#ifdef __cplusplus
extern "C" {
#endif

int Luzo_openssl_compat_RSA_set0_key(RSA* r, BIGNUM* n, BIGNUM* e, BIGNUM* d);
int Luzo_openssl_compat_RSA_set0_factors(RSA* r, BIGNUM* p, BIGNUM* q);
int Luzo_openssl_compat_RSA_set0_crt_params(RSA* r, BIGNUM* dmp1, BIGNUM* dmq1, BIGNUM* iqmp);
void Luzo_openssl_compat_X509_CRL_get0_signature(const X509_CRL* crl, const ASN1_BIT_STRING** psig,
                                                 const X509_ALGOR** palg);
const ASN1_INTEGER* Luzo_openssl_compat_X509_REVOKED_get0_serialNumber(const X509_REVOKED* x);
const ASN1_TIME* Luzo_openssl_compat_X509_REVOKED_get0_revocationDate(const X509_REVOKED* x);
X509_REVOKED* Luzo_openssl_compat_X509_REVOKED_dup(const X509_REVOKED* x);

#ifdef __cplusplus
}
#endif
