/* The RSA_set0_* calls are deprecated in OpenSSL 3 but remain the way to fill a legacy
 * RSA key from its parts. */
#define OPENSSL_SUPPRESS_DEPRECATED

#include "foundation/cutil/luzo_openssl_compat.h"

#include <openssl/rsa.h>

/* On success r owns the numbers passed in and the caller must not free them; on failure (0) they
   stay with the caller. The two setters below follow the same rule. */
int Luzo_openssl_compat_RSA_set0_key(RSA* r, BIGNUM* n, BIGNUM* e, BIGNUM* d)
{
    return RSA_set0_key(r, n, e, d);
}

int Luzo_openssl_compat_RSA_set0_factors(RSA* r, BIGNUM* p, BIGNUM* q)
{
    return RSA_set0_factors(r, p, q);
}

int Luzo_openssl_compat_RSA_set0_crt_params(RSA* r, BIGNUM* dmp1, BIGNUM* dmq1, BIGNUM* iqmp)
{
    return RSA_set0_crt_params(r, dmp1, dmq1, iqmp);
}

/* The pointers stored here belong to crl: they must not be freed or used after it is gone. */
void Luzo_openssl_compat_X509_CRL_get0_signature(const X509_CRL* crl, const ASN1_BIT_STRING** psig,
                                                 const X509_ALGOR** palg)
{
    X509_CRL_get0_signature(crl, psig, palg);
}

const ASN1_INTEGER* Luzo_openssl_compat_X509_REVOKED_get0_serialNumber(const X509_REVOKED* x)
{
    return X509_REVOKED_get0_serialNumber(x);
}

const ASN1_TIME* Luzo_openssl_compat_X509_REVOKED_get0_revocationDate(const X509_REVOKED* x)
{
    return X509_REVOKED_get0_revocationDate(x);
}

/* Unlike the getters above, this returns a new object that the caller must free. */
X509_REVOKED* Luzo_openssl_compat_X509_REVOKED_dup(const X509_REVOKED* x)
{
    return X509_REVOKED_dup(x);
}
