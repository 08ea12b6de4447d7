#include "security/kivs_utility.h"

#include <openssl/crypto.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "crypto/security/luzo_message_digest.h"
#include "crypto/security/security_exceptions.h"
#include "foundation/cutil/luzo_rand.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/text.h"

namespace _kiv::security {

namespace lr = ::luzo::_rt;
using ::luzo::security::LuzoMessageDigest;

KivsUtility::~KivsUtility() = default;

void KivsUtility::generateRandomBytes(void* buffer, size_t length) {
    if (length % 4 != 0) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    if (length == 0) {
        return;
    }
    if (buffer == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    // One call to the source for the whole buffer (an IV is one call, not one per word).
    const int error = _rand_bytes_s(buffer, length);
    if (error != 0) {
        OPENSSL_cleanse(buffer, length);
        throw lr::LuzoStdException(CLAZZ, __LINE__, static_cast<int32_t>(error));
    }
}

bool KivsUtility::isEqual(const void* a, size_t aLength, const void* b, size_t bLength) {
    return LuzoMessageDigest::isEqual(a, aLength, b, bLength);
}

bool KivsUtility::isX509Type(const std::string& type) { return lr::tcscasecmp(type.c_str(), "X.509") == 0; }

size_t KivsUtility::_calculateDigest(const std::string& algorithm, const void* data1, size_t length1,
                                     const void* data2, size_t length2, const void* data3, size_t length3,
                                     void* output, size_t outputSize) {
    if (data1 == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    std::unique_ptr<LuzoMessageDigest> digest;
    try {
        digest.reset(LuzoMessageDigest::createInstance(algorithm));
    } catch (const ::luzo::security::LuzoNoSuchAlgorithmException& e) {
        throw lr::LuzoRuntimeException(CLAZZ, __LINE__, &e);
    }
    const size_t digestLength = digest->getDigestLength();
    if (output == nullptr || outputSize < digestLength) {
        throw lr::LuzoInsufficientBufferException(CLAZZ, __LINE__, digestLength);
    }
    digest->update(data1, length1);
    if (data2 != nullptr && length2 != 0) {
        digest->update(data2, length2);
    }
    if (data3 != nullptr && length3 != 0) {
        digest->update(data3, length3);
    }
    return digest->digest(output, outputSize);
}

size_t KivsUtility::calculateDigest(const std::string& algorithm, const void* data, size_t length, void* output,
                                    size_t outputSize) {
    return _calculateDigest(algorithm, data, length, nullptr, 0, nullptr, 0, output, outputSize);
}

size_t KivsUtility::calculateDigestTwoByteArrays(const std::string& algorithm, const void* data1, size_t length1,
                                                 const void* data2, size_t length2, void* output,
                                                 size_t outputSize) {
    return _calculateDigest(algorithm, data1, length1, data2, length2, nullptr, 0, output, outputSize);
}

size_t KivsUtility::calculateDigestThreeByteArrays(const std::string& algorithm, const void* data1, size_t length1,
                                                   const void* data2, size_t length2, const void* data3,
                                                   size_t length3, void* output, size_t outputSize) {
    return _calculateDigest(algorithm, data1, length1, data2, length2, data3, length3, output, outputSize);
}

bool KivsUtility::_verifyDigest(const std::string& algorithm, const void* data1, size_t length1, const void* data2,
                                size_t length2, const void* data3, size_t length3, const void* expected,
                                size_t expectedLength) {
    size_t required = 0;
    try {
        _calculateDigest(algorithm, data1, length1, data2, length2, data3, length3, nullptr, 0);
    } catch (const lr::LuzoInsufficientBufferException& e) {
        required = static_cast<size_t>(e.getRequired());
    }
    std::unique_ptr<uint8_t[]> computed(new (std::nothrow) uint8_t[required == 0 ? 1 : required]);
    if (!computed) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    const size_t n =
        _calculateDigest(algorithm, data1, length1, data2, length2, data3, length3, computed.get(), required);
    return isEqual(computed.get(), n, expected, expectedLength);
}

bool KivsUtility::verifyDigest(const std::string& algorithm, const void* data, size_t length, const void* expected,
                               size_t expectedLength) {
    return _verifyDigest(algorithm, data, length, nullptr, 0, nullptr, 0, expected, expectedLength);
}

bool KivsUtility::verifyDigestTwoByteArrays(const std::string& algorithm, const void* data1, size_t length1,
                                            const void* data2, size_t length2, const void* expected,
                                            size_t expectedLength) {
    return _verifyDigest(algorithm, data1, length1, data2, length2, nullptr, 0, expected, expectedLength);
}

bool KivsUtility::verifyDigestThreeByteArrays(const std::string& algorithm, const void* data1, size_t length1,
                                              const void* data2, size_t length2, const void* data3, size_t length3,
                                              const void* expected, size_t expectedLength) {
    return _verifyDigest(algorithm, data1, length1, data2, length2, data3, length3, expected, expectedLength);
}

}  // namespace _kiv::security
