#include "security/auth/token/kivsa_hashed_token.h"

#include <cstring>
#include <new>

#include "foundation/cutil/luzo_base64.h"
#include "foundation/rt/exceptions.h"
#include "security/auth/kivsa_auth_exception.h"
#include "security/kivs_utility.h"

namespace _kiv::auth::token {

namespace lr = ::luzo::_rt;
using ::_kiv::security::KivsUtility;

KivsaHashedToken::KivsaHashedToken(uint8_t algorithm, const void* hash, size_t length)
    : KivsaAuthToken(TYPE_HASHED_), algorithm_(algorithm) {
    hash_.assign(hash, length);
}

KivsaHashedToken::KivsaHashedToken(const KivsaHashedToken& other)
    : KivsaAuthToken(other),
      algorithm_(other.algorithm_),
      hash_(other.hash_),
      makeRawData_(other.makeRawData_),
      encoding_(other.encoding_) {}

KivsaHashedToken& KivsaHashedToken::operator=(const KivsaHashedToken& other) {
    if (this != &other) {
        KivsaAuthToken::operator=(other);
        algorithm_ = other.algorithm_;
        hash_ = other.hash_;
        makeRawData_ = other.makeRawData_;
        encoding_ = other.encoding_;
        result_.reset();
    }
    return *this;
}

KivsaHashedToken::~KivsaHashedToken() = default;

KivsaHashedToken* KivsaHashedToken::createClone() const {
    try {
        return new KivsaHashedToken(*this);
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

bool KivsaHashedToken::queryChallenge(void* buffer, size_t* length, int* error) const {
    const size_t total = HEADER_LENGTH_ + 4;
    if (!_fits(buffer, length, error, total) || !_queryChallenge(buffer, length, error)) {
        *length = total;
        return false;
    }
    KivsaTokenWriter out(static_cast<uint8_t*>(buffer) + HEADER_LENGTH_);
    out.put8(algorithm_);
    out.put8(0);
    out.put16(0);
    *length = total;
    return true;
}

bool KivsaHashedToken::queryResponse(void* buffer, size_t* length, int* error) const {
    const size_t n = hash_.size();
    if (n > 0xFFFF) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "Unexpected length of response.");
    }
    const size_t total = HEADER_LENGTH_ + 4 + n;
    if (!_fits(buffer, length, error, total) || !_queryResponse(buffer, length, error)) {
        *length = total;
        return false;
    }
    KivsaTokenWriter out(static_cast<uint8_t*>(buffer) + HEADER_LENGTH_);
    out.put8(algorithm_);
    out.put8(0);
    out.put16(static_cast<uint16_t>(n));
    out.put(hash_.data(), n);
    *length = total;
    return true;
}

void KivsaHashedToken::setOptionsToMakeResponse(bool makeRawData, uint8_t encoding) {
    if (makeRawData && encoding != ENC_BASE64_) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    makeRawData_ = makeRawData;
    encoding_ = makeRawData ? encoding : 0;
}

void KivsaHashedToken::makeResponse(const std::string& secret) {
    if (makeRawData_) {
        _makeResponseAsRawData(secret);
        return;
    }
    if (algorithm_ != ALG_SHA256_) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "Unknown digest algorithm is set.");
    }
    const size_t n = std::strlen(secret.c_str());
    size_t required = 0;
    try {
        KivsUtility::calculateDigest("SHA-256", secret.c_str(), n, nullptr, 0);
    } catch (const lr::LuzoInsufficientBufferException& e) {
        required = static_cast<size_t>(e.getRequired());
    }
    KivsaTokenBytes hash;
    hash.allocate(required);
    KivsUtility::calculateDigest("SHA-256", secret.c_str(), n, hash.data(), hash.size());
    hash_ = hash;
}

void KivsaHashedToken::_makeResponseAsRawData(const std::string& secret) {
    if (encoding_ != ENC_BASE64_) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    // Only characters of the URL-safe alphabet (and padding) may appear.
    size_t usable = 0;
    if (Luzo_base64_estimate_decode_input(secret.data(), secret.size(), 1, &usable) != 0 ||
        usable != secret.size()) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    size_t size = 0;
    if (Luzo_base64_decode(secret.data(), secret.size(), nullptr, &size, 1) != 1) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    KivsaTokenBytes decoded;
    decoded.allocate(size);
    size_t length = decoded.size();
    if (Luzo_base64_decode(secret.data(), secret.size(), decoded.data(), &length, 1) != 0) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    size_t expected = 0;
    if (algorithm_ == ALG_SHA256_) {
        expected = 32;
    } else if (algorithm_ == ALG_SHA512_) {
        expected = 64;
    } else {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    if (length != expected) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    decoded.shorten(length);
    hash_.assign(decoded.data(), length);
}

bool KivsaHashedToken::verifyResponse(void*) { return false; }

void KivsaHashedToken::setResult(KivsaAuthTokenResult* result) {
    if (result == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    result_.reset(result);
}

void KivsaHashedToken::load(const void* data, size_t length, size_t* consumed) {
    size_t header = 0;
    _load(data, length, &header);
    KivsaTokenReader in(static_cast<const uint8_t*>(data) + header, length - header);
    uint8_t algorithm = 0;
    uint16_t n = 0;
    if (!in.get8(algorithm) || !in.skip(1) || !in.get16(n)) {
        throw KivsaAuthException(CLAZZ, __LINE__,
                                 "Insufficient buffer length to read trailing header of authentication token.");
    }
    if (!hasFlags(FLAGS_CHALLENGE_)) {
        const uint8_t* bytes = nullptr;
        if (!in.view(bytes, n)) {
            throw KivsaAuthException(CLAZZ, __LINE__,
                                     "Insufficient buffer length to read trailing payload of authentication token.");
        }
        hash_.assign(bytes, n);
    }
    algorithm_ = algorithm;
    if (consumed != nullptr) {
        *consumed = header + in.consumed();
    }
}

}  // namespace _kiv::auth::token
