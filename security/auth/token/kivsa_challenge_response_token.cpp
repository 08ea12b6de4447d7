/*
 * Implements challenge-response tokens: the shared body format, and the digest kind that proves
 * knowledge of a password against a nonce. On the client, load moves the challenge's data into the
 * nonce, and makeResponse needs the user name set and puts the answer into the data. On the
 * serving side, a token built with a generated nonce is sent; the token loaded from the answer
 * then needs setNonce, setUsername and setPasswordDigest before verifyResponse. Missing inputs
 * raise an exception, while a wrong answer just gives false.
 */
#include "security/auth/token/kivsa_challenge_response_token.h"

#include <new>

#include "foundation/rt/exceptions.h"
#include "security/auth/kivsa_auth_exception.h"
#include "security/kivs_utility.h"

namespace _kiv::auth::token {

namespace lr = ::luzo::_rt;
using ::_kiv::security::KivsUtility;

namespace {
constexpr const char* TRAILING_HEADER = "Insufficient buffer length to read trailing header of authentication token.";
// A named object and not a literal, because the digest calls take the address of each part.
const uint8_t COLON = ':';

// A digest into out, asking first for its size.
void digestInto(const char* algorithm, const void* a, size_t aLength, const void* b, size_t bLength, const void* c,
                size_t cLength, KivsaTokenBytes& out) {
    // The size is learned from an exception: a null output of capacity 0 makes the utility throw,
    // and the exception carries the number of bytes needed, 32 for SHA-256. Other exceptions pass
    // through to the caller.
    size_t required = 0;
    try {
        KivsUtility::calculateDigestThreeByteArrays(algorithm, a, aLength, b, bLength, c, cLength, nullptr, 0);
    } catch (const lr::LuzoInsufficientBufferException& e) {
        required = static_cast<size_t>(e.getRequired());
    }
    out.allocate(required);
    KivsUtility::calculateDigestThreeByteArrays(algorithm, a, aLength, b, bLength, c, cLength, out.data(),
                                                out.size());
}
}  // namespace

KivsaChallengeResponseToken* KivsaChallengeResponseToken::createInstance(const void* data, size_t length) {
    // Five bytes are the least that reach the kind: the 4-byte header and the first body byte at
    // index 4. Nothing is consumed, so the caller can load the same bytes from their start.
    if (data == nullptr || length < HEADER_LENGTH_ + 1) {
        throw KivsaAuthException(CLAZZ, __LINE__, TRAILING_HEADER);
    }
    switch (static_cast<const uint8_t*>(data)[HEADER_LENGTH_]) {
        case CHRESP_SIMPLE_KIND_DIGEST_:
            try {
                return new KivsaSimpleKindDigestToken();
            } catch (const std::bad_alloc& e) {
                throw lr::LuzoStdException(CLAZZ, __LINE__, e);
            }
        default:
            throw KivsaAuthException(CLAZZ, __LINE__, "Unexpected type of challenge response token was found.");
    }
}

// The result is left out on purpose: it has a single owner, so a copy starts with none.
KivsaChallengeResponseToken::KivsaChallengeResponseToken(const KivsaChallengeResponseToken& other)
    : KivsaAuthToken(other), challengeResponseType_(other.challengeResponseType_), data_(other.data_) {}

KivsaChallengeResponseToken& KivsaChallengeResponseToken::operator=(const KivsaChallengeResponseToken& other) {
    // Without this check, assigning a token to itself would delete its own result below.
    if (this != &other) {
        KivsaAuthToken::operator=(other);
        challengeResponseType_ = other.challengeResponseType_;
        data_ = other.data_;
        result_.reset();
    }
    return *this;
}

KivsaChallengeResponseToken::~KivsaChallengeResponseToken() = default;

// Takes ownership and deletes the result held before. Null is refused first, so a failed call
// leaves the held result in place.
void KivsaChallengeResponseToken::setResult(KivsaAuthTokenResult* result) {
    if (result == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    result_.reset(result);
}

// Can only cut: a length above the current size is refused, not padded.
void KivsaChallengeResponseToken::_trimData(uint16_t length) {
    if (length > data_.size()) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    data_.shorten(length);
}

void KivsaChallengeResponseToken::_loadData(uint8_t type, const void* bytes, size_t length) {
    challengeResponseType_ = type;
    // Null bytes mean no data, whatever length says; the kind is set in both cases.
    if (bytes == nullptr) {
        data_.release();
    } else {
        data_.assign(bytes, length);
    }
}

bool KivsaChallengeResponseToken::_queryBody(void* buffer, size_t* length, int* error, bool challenge) const {
    const size_t n = data_.size();
    // The length field has 16 bits. The check precedes the size answer, so asking for the size of
    // an oversized token throws as well.
    if (n > 0xFFFF) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "Unexpected length of response.");
    }
    // For a 32-byte nonce this is 4 + 4 + 32 = 40.
    const size_t total = HEADER_LENGTH_ + 4 + n;
    // The whole size is tested before the header is written, so a buffer with room for the header
    // alone is not half filled. On refusal, length is set to the size of the whole token.
    if (!_fits(buffer, length, error, total) || !_query(buffer, length, error, challenge)) {
        *length = total;
        return false;
    }
    KivsaTokenWriter out(static_cast<uint8_t*>(buffer) + HEADER_LENGTH_);
    out.put8(challengeResponseType_);
    out.put8(0);
    out.put16(static_cast<uint16_t>(n));
    out.put(data_.data(), n);
    *length = total;
    return true;
}

void KivsaChallengeResponseToken::_load(const void* data, size_t length, size_t* consumed) {
    size_t header = 0;
    KivsaAuthToken::_load(data, length, &header);
    // The body starts where the header reader stopped, so the reader is given only the bytes that
    // are left.
    KivsaTokenReader in(static_cast<const uint8_t*>(data) + header, length - header);
    uint8_t type = 0;
    uint16_t n = 0;
    if (!in.get8(type) || !in.skip(1) || !in.get16(n)) {
        throw KivsaAuthException(CLAZZ, __LINE__, TRAILING_HEADER);
    }
    const uint8_t* bytes = nullptr;
    // The announced length is checked against the bytes that remain. Bytes beyond it are not an
    // error; they belong to the next token, which the caller finds through consumed.
    if (!in.view(bytes, n)) {
        throw KivsaAuthException(CLAZZ, __LINE__,
                                 "Insufficient buffer length to read trailing payload of authentication token.");
    }
    // Kind and data are replaced only once the body is known to be complete.
    _loadData(type, bytes, n);
    if (consumed != nullptr) {
        *consumed = header + in.consumed();
    }
}

KivsaSimpleKindDigestToken::KivsaSimpleKindDigestToken(bool generateNonce)
    : KivsaChallengeResponseToken(CHRESP_SIMPLE_KIND_DIGEST_) {
    if (generateNonce) {
        _generateNonce();
    }
}

KivsaSimpleKindDigestToken::~KivsaSimpleKindDigestToken() = default;

KivsaSimpleKindDigestToken* KivsaSimpleKindDigestToken::createClone() const {
    try {
        return new KivsaSimpleKindDigestToken(*this);
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

// The nonce goes into the data, where the writing methods send it from, and not into nonce_. The
// token that checks the answer gets it through setNonce.
void KivsaSimpleKindDigestToken::_generateNonce() {
    KivsaTokenBytes nonce;
    nonce.allocate(NONCE_LENGTH_);
    KivsUtility::generateRandomBytes(nonce.data(), nonce.size());
    _storeData(nonce.data(), nonce.size());
}

// Reads the challenge's data, so it expects the token that generated the nonce; one filled by load
// from a challenge has had its data emptied.
void KivsaSimpleKindDigestToken::setNonce(const KivsaSimpleKindDigestToken& challenge) {
    nonce_.assign(challenge.getDataPtr(), challenge.getDataLength());
}

void KivsaSimpleKindDigestToken::load(const void* data, size_t length, size_t* consumed) {
    _load(data, length, consumed);
    // A received challenge gives up its data to the nonce, which frees the data for the response.
    // The copy must come before the clearing. A received response keeps its data, and nonce_ is
    // left alone.
    if (hasFlags(FLAGS_CHALLENGE_)) {
        nonce_.assign(_getDataPtr(), _getDataLength());
        _clearData();
    }
}

// For the user "bob" the digest covers 3 + 1 + 32 = 36 bytes. Both inputs must be set: an empty
// one would still give a valid-looking hash, so it is refused here for making and verifying alike.
void KivsaSimpleKindDigestToken::_calculateHA1(KivsaTokenBytes& out) const {
    if (username_.empty()) {
        throw KivsaAuthException(CLAZZ, __LINE__,
                                 "User name is empty in calculating hash for making response or validating it.");
    }
    if (passwordDigest_.empty()) {
        throw KivsaAuthException(CLAZZ, __LINE__,
                                 "Password digest is empty in calculating hash for making response or validating it.");
    }
    digestInto(MSGDIG_ALG_, username_.data(), username_.size(), &COLON, 1, passwordDigest_.data(),
               passwordDigest_.size(), out);
}

void KivsaSimpleKindDigestToken::makeResponse(const std::string& secret) {
    static const uint8_t none = 0;
    KivsaTokenBytes pd;
    // An empty secret is hashed as zero bytes from a non-null address.
    digestInto(MSGDIG_ALG_, secret.empty() ? &none : reinterpret_cast<const uint8_t*>(secret.data()), secret.size(),
               nullptr, 0, nullptr, 0, pd);
    // Stored before the nonce is checked, because _calculateHA1 reads the member; it stays set if
    // the call then throws.
    passwordDigest_ = pd;
    if (nonce_.empty()) {
        throw KivsaAuthException(CLAZZ, __LINE__, "Nonce is null or zero-length on a simple digest token in making response.");
    }
    KivsaTokenBytes ha1;
    _calculateHA1(ha1);
    KivsaTokenBytes response;
    // Covers 32 + 1 + 32 = 65 bytes for a nonce of the usual length. The nonce is not used up, so
    // a second call can answer the same challenge with another secret.
    digestInto(MSGDIG_ALG_, nonce_.data(), nonce_.size(), &COLON, 1, ha1.data(), ha1.size(), response);
    _storeData(response.data(), response.size());
}

bool KivsaSimpleKindDigestToken::verifyResponse(void*) {
    if (nonce_.empty()) {
        throw KivsaAuthException(CLAZZ, __LINE__,
                                 "Nonce is null or zero-length on a simple digest token in validation for response.");
    }
    if (getDataLength() == 0) {
        throw KivsaAuthException(CLAZZ, __LINE__,
                                 "Data is null or zero-length on a simple digest token in validation for response.");
    }
    KivsaTokenBytes ha1;
    _calculateHA1(ha1);
    // Recomputes the outer digest from the nonce and HA1 and compares it with the received data;
    // the password itself is not needed on this side.
    return KivsUtility::verifyDigestThreeByteArrays(MSGDIG_ALG_, nonce_.data(), nonce_.size(), &COLON, 1, ha1.data(),
                                                    ha1.size(), getDataPtr(), getDataLength());
}

}  // namespace _kiv::auth::token
