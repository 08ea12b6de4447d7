// Certificates, certificate paths, revocation lists and distinguished names, PEM or DER: every
// reader of the certificate factory over the same bytes, and the queries a validator makes of
// what they return.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "foundation/rt/luzo_big_integer.h"
#include "pki/cert/luzo_certificate_factory.h"
#include "pki/cert/luzo_x509_certificate.h"
#include "pki/cert/luzo_x509_crl.h"
#include "pki/luzo_x500_principal_impl.h"

namespace lc = luzo::security::cert;
namespace lr = luzo::_rt;

namespace {

// The size a query asks for, then the query into a buffer of that size; both must agree.
template <class Query>
size_t probe(Query query) {
    // Stays 0 if the null query returns normally. A query with something to deliver is expected to
    // throw LuzoInsufficientBufferException, whose getRequired() gives the size.
    size_t required = 0;
    try {
        required = query(nullptr, 0);
        if (required != 0) __builtin_trap();  // a null buffer never takes bytes
    } catch (const lr::LuzoInsufficientBufferException& e) {
        required = e.getRequired();
    }
    // Zero means there is nothing to fetch, so the second call is skipped and no query sees an
    // empty vector's data pointer.
    if (required == 0) {
        return 0;
    }
    std::vector<unsigned char> buffer(required);
    // The buffer has exactly the announced size, so writing even one byte more leaves the
    // allocation. If 300 bytes were announced, the second call has to return 300 as well; a
    // shorter or longer count traps.
    if (query(buffer.data(), buffer.size()) != required) __builtin_trap();
    return required;
}

// Runs for single certificates, for the members of a path and for those of the creation context.
// Exceptions not caught inside go to the caller's try and end that reader's block.
void certificateQueries(const lc::LuzoCertificate& certificate) {
    probe([&](void* b, size_t n) { return certificate.getEncoded(b, n); });
    // The pointer form of dynamic_cast gives null for another certificate type, which then gets
    // only the encoding query above.
    const auto* x509 = dynamic_cast<const lc::LuzoX509Certificate*>(&certificate);
    if (x509 == nullptr) {
        return;
    }
    x509->getSubjectX500Principal().getName();
    x509->getIssuerX500Principal().getName();
    probe([&](void* b, size_t n) { return x509->getSubjectX500Principal().getEncoded(b, n); });
    x509->getBasicConstraints();
    x509->getVersion();
    x509->getSigAlgName();
    x509->hasUnsupportedCriticalExtension();
    for (size_t i = 0; i < x509->getNumberOfKeyUsages(); ++i) x509->getKeyUsage(i);
    for (size_t i = 0; i < x509->getNumberOfExtendedKeyUsages(); ++i) x509->getExtendedKeyUsage(i);
    // These are the X.509 identifiers of basic constraints, key usage and subject alternative
    // name. The first two were read in parsed form above; here all three are fetched as raw
    // values.
    for (const char* oid : {"2.5.29.19", "2.5.29.15", "2.5.29.17"}) {
        probe([&](void* b, size_t n) { return x509->getExtensionValue(oid, static_cast<unsigned char*>(b), n); });
    }
    probe([&](void* b, size_t n) { return x509->getTBSCertificate(b, n); });
    probe([&](void* b, size_t n) { return x509->getSignature(b, n); });
    probe([&](void* b, size_t n) { return x509->getSigAlgParams(b, n); });
    tm date = {};
    x509->getNotBefore(&date);
    x509->getNotAfter(&date);
    // The key has a try of its own, so a certificate whose key is refused still goes on to be
    // cloned and the caller's remaining queries still run.
    try {
        x509->getPublicKey();
    } catch (const lr::LuzoException&) {
    }
    std::unique_ptr<lc::LuzoCertificate> clone(certificate.createClone());
}

// Follows the same pattern as certificateQueries: a list of another type is left alone, and
// exceptions not caught here end the caller's block.
void crlQueries(const lc::LuzoCRL& crl) {
    const auto* x509 = dynamic_cast<const lc::LuzoX509CRL*>(&crl);
    if (x509 == nullptr) {
        return;
    }
    probe([&](void* b, size_t n) { return x509->getEncoded(b, n); });
    probe([&](void* b, size_t n) { return x509->getTBSCertList(b, n); });
    x509->getIssuerX500Principal().getName();
    x509->getVersion();
    x509->hasUnsupportedCriticalExtension();
    probe([&](void* b, size_t n) { return x509->getExtensionValue("2.5.29.20", static_cast<unsigned char*>(b), n); });
    tm date = {};
    bool present = false;
    x509->getThisUpdate(&date);
    x509->getNextUpdate(&date, &present);
    const size_t count = x509->getNumberOfRevokedCertificates();
    // At most 64 entries are visited, which bounds the work for a long list, as each entry also
    // costs two lookups by serial number.
    for (size_t i = 0; i < count && i < 64; ++i) {
        const lc::LuzoX509CRLEntry& entry = x509->getRevokedCertificate(i);
        probe([&](void* b, size_t n) { return entry.getEncoded(b, n); });
        entry.getRevocationDate(&date);
        entry.getRevocationReason();
        entry.hasExtensions();
        // A refused issuer is passed over for this entry alone; the serial number lookups below
        // still run.
        try {
            if (entry.hasCertificateIssuer()) entry.getCertificateIssuer().getName();
        } catch (const lr::LuzoException&) {
        }
        // A serial number taken from a listed entry has to be found again. The entry returned by
        // the next call is not compared with this one, as a list may repeat a serial number.
        if (!x509->hasRevokedCertificateBySerialNumber(entry.getSerialNumber())) __builtin_trap();
        x509->getRevokedCertificateBySerialNumber(entry.getSerialNumber());
    }
    // Serial number 1 may or may not be in the list, so this answer is not checked.
    const unsigned char serial[] = {0x01};
    x509->hasRevokedCertificateBySerialNumber(lr::LuzoBigInteger(serial, sizeof(serial)));
    std::unique_ptr<lc::LuzoCRL> clone(crl.createClone());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Built on the first call and shared by all later inputs, so the readers below work on one
    // factory throughout.
    static const std::unique_ptr<lc::LuzoCertificateFactory> factory(lc::LuzoCertificateFactory::createInstance("X.509"));
    // Each reader has its own try block, so bytes refused as a certificate are still offered as a
    // revocation list, a path, a certificate sequence and a name.
    try {
        std::unique_ptr<lc::LuzoCertificate> certificate(factory->createCertificate(data, size));
        certificateQueries(*certificate);
    } catch (const lr::LuzoException&) {
    }
    try {
        std::unique_ptr<lc::LuzoCRL> crl(factory->createCRL(data, size));
        crlQueries(*crl);
    } catch (const lr::LuzoException&) {
    }
    try {
        std::unique_ptr<lc::LuzoCertPath> path(factory->createCertPath(data, size));
        for (size_t i = 0; i < path->getNumberOfCertificates(); ++i) certificateQueries(path->getCertificate(i));
        // The path is encoded first in its default form and then once in each encoding it lists
        // itself, so every name passed to getEncodedWithEncoding comes from the path.
        probe([&](void* b, size_t n) { return path->getEncoded(b, n); });
        for (size_t i = 0; i < path->getNumberOfEncodings(); ++i) {
            const std::string encoding = path->getEncoding(i);
            probe([&](void* b, size_t n) { return path->getEncodedWithEncoding(b, n, encoding); });
        }
    } catch (const lr::LuzoException&) {
    }
    try {
        std::unique_ptr<lc::ctx::LuzoCertificateFactoryCertificatesCreationContext> context(
            factory->createCreateCertificatesContext(data, size));
        // The limit counts steps, not certificates: a null result is skipped but still uses up one
        // of the 64, so the loop ends even if hasNext() stays true.
        for (int i = 0; i < 64 && context->hasNext(); ++i) {
            std::unique_ptr<lc::LuzoCertificate> next(context->createNextCertificate());
            if (next) certificateQueries(*next);
        }
    } catch (const lr::LuzoException&) {
    }
    try {
        // Here the whole input is read as a name, without the factory, which reaches the name
        // reader even when no certificate around it would parse.
        std::unique_ptr<luzo::security::_pki::LuzoX500PrincipalImpl> name(
            luzo::security::_pki::LuzoX500PrincipalImpl::createInstance(data, size));
        name->getName();
        probe([&](void* b, size_t n) { return name->getEncoded(b, n); });
        if (!name->equals(*name)) __builtin_trap();
    } catch (const lr::LuzoException&) {
    }
    return 0;
}
