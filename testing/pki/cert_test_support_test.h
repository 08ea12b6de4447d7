/*
 * Turns encoded certificates and revocation lists into the library's X.509 objects and reads its
 * byte outputs whole. certOf and crlOf go through a fresh factory and narrow the general result to
 * the X.509 type. bytesOf relies on requiredBy to learn the length before it fetches.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "pki/cert/luzo_certificate_factory.h"
#include "pki/cert/luzo_x509_certificate.h"
#include "pki/cert/luzo_x509_crl.h"
#include "testing/pki_fixture.h"

namespace kiv_pki_testing {

namespace fx = kiv_testing::pki;

inline std::unique_ptr<luzo::security::cert::LuzoCertificateFactory> factory() {
    return std::unique_ptr<luzo::security::cert::LuzoCertificateFactory>(
        luzo::security::cert::LuzoCertificateFactory::createInstance("X.509"));
}

inline std::unique_ptr<luzo::security::cert::LuzoX509Certificate> certOf(const std::string& encoded) {
    std::unique_ptr<luzo::security::cert::LuzoCertificate> made(
        factory()->createCertificate(encoded.data(), encoded.size()));
    auto* x509 = dynamic_cast<luzo::security::cert::LuzoX509Certificate*>(made.get());
    // Ownership moves only if the cast succeeded. Otherwise made still frees the object and the
    // caller gets an empty pointer, so test the result before using it.
    if (x509 != nullptr) {
        made.release();
    }
    return std::unique_ptr<luzo::security::cert::LuzoX509Certificate>(x509);
}

inline std::unique_ptr<luzo::security::cert::LuzoX509CRL> crlOf(const std::string& encoded) {
    std::unique_ptr<luzo::security::cert::LuzoCRL> made(factory()->createCRL(encoded.data(), encoded.size()));
    auto* x509 = dynamic_cast<luzo::security::cert::LuzoX509CRL*>(made.get());
    if (x509 != nullptr) {
        made.release();
    }
    return std::unique_ptr<luzo::security::cert::LuzoX509CRL>(x509);
}

// The length that a byte output asks for when given no buffer.
template <class Probe>
size_t requiredBy(Probe&& probe) {
    // The length comes from the exception. A probe that returns normally needs no buffer and
    // counts as 0.
    try {
        probe(nullptr, 0);
    } catch (const luzo::_rt::LuzoInsufficientBufferException& e) {
        return static_cast<size_t>(e.getRequired());
    }
    return 0;
}

// A byte output read whole: probe the length, then fetch.
template <class Output>
std::vector<unsigned char> bytesOf(Output&& output) {
    // The output is called twice, so it must be repeatable. If the probe asks for 72 bytes and the
    // fetch writes 70, the vector shrinks to 70; a length of 0 skips the fetch.
    std::vector<unsigned char> bytes(requiredBy(output));
    if (!bytes.empty()) {
        size_t written = output(bytes.data(), bytes.size());
        bytes.resize(written);
    }
    return bytes;
}

inline fx::Name name(const std::string& cn) { return {{"CN", cn}, {"O", "Kiv Test"}, {"C", "XX"}}; }

}  // namespace kiv_pki_testing
