#pragma once

#include <cstddef>
#include <string>

namespace _kiv::security {

// Random bytes for every key, IV, nonce and challenge; digests over one to three byte
// arrays and their verification; certificate tests.
class KivsUtility {
public:
    static constexpr const char* CLAZZ = "_kiv::security::KivsUtility";

    virtual ~KivsUtility();

    // Fills length bytes (a multiple of 4) from the operating system's secure random source.
    static void generateRandomBytes(void* buffer, size_t length);

    // Equal lengths and equal bytes, compared in constant time.
    static bool isEqual(const void* a, size_t aLength, const void* b, size_t bLength);

    // The digest of the arrays, in order, into output; returns its length. A null or short
    // output raises LuzoInsufficientBufferException with the digest length as required size.
    // The later arrays may be null or empty and are then skipped.
    static size_t calculateDigest(const std::string& algorithm, const void* data, size_t length, void* output,
                                  size_t outputSize);
    static size_t calculateDigestTwoByteArrays(const std::string& algorithm, const void* data1, size_t length1,
                                               const void* data2, size_t length2, void* output, size_t outputSize);
    static size_t calculateDigestThreeByteArrays(const std::string& algorithm, const void* data1, size_t length1,
                                                 const void* data2, size_t length2, const void* data3, size_t length3,
                                                 void* output, size_t outputSize);

    // Whether the digest of the arrays equals expected (a different length is a mismatch).
    static bool verifyDigest(const std::string& algorithm, const void* data, size_t length, const void* expected,
                             size_t expectedLength);
    static bool verifyDigestTwoByteArrays(const std::string& algorithm, const void* data1, size_t length1,
                                          const void* data2, size_t length2, const void* expected,
                                          size_t expectedLength);
    static bool verifyDigestThreeByteArrays(const std::string& algorithm, const void* data1, size_t length1,
                                            const void* data2, size_t length2, const void* data3, size_t length3,
                                            const void* expected, size_t expectedLength);

    // Whether a certificate type names X.509, without regard to case.
    static bool isX509Type(const std::string& type);

    // An X.509 certificate that its basic constraints mark as a certification authority.
    template <class X509Certificate>
    static bool isCA(X509Certificate& certificate) {
        return isX509Type(certificate.getType()) && certificate.getBasicConstraints() != -1;
    }

    // An X.509 certificate whose issuer name equals its subject name; the signature is not
    // looked at.
    template <class X509Certificate>
    static bool isSelfSigned(const X509Certificate& certificate) {
        return isX509Type(certificate.getType()) &&
               certificate.getIssuerX500Principal().equals(certificate.getSubjectX500Principal());
    }

private:
    static size_t _calculateDigest(const std::string& algorithm, const void* data1, size_t length1,
                                   const void* data2, size_t length2, const void* data3, size_t length3,
                                   void* output, size_t outputSize);
    static bool _verifyDigest(const std::string& algorithm, const void* data1, size_t length1, const void* data2,
                              size_t length2, const void* data3, size_t length3, const void* expected,
                              size_t expectedLength);
};

}  // namespace _kiv::security
