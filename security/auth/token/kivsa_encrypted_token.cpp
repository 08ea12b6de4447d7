/*
 * Carries a password encrypted with a shared key, together with a digest that proves it was
 * decrypted correctly. The client calls setKeyToEncrypt and then makeResponse, which fills the
 * cipher text, the nonce and the digest that queryResponse writes. The serving side loads those
 * bytes, needs a key resolver, and has verifyResponse decrypt, recompute the digest and keep the
 * password only if it matches. Both sides use the first KEY_LENGTH_ bytes of the key for the
 * cipher as well as for the digest, so they must agree on that part. Algorithm numbers are taken
 * from a challenge as they come and checked before use.
 */
#include "security/auth/token/kivsa_encrypted_token.h"

#include <openssl/crypto.h>

#include <cstring>
#include <memory>
#include <new>

#include "crypto/key/luzo_secret_key.h"
#include "crypto/luzo_cipher.h"
#include "crypto/security/security_exceptions.h"
#include "foundation/rt/exceptions.h"
#include "security/auth/kivsa_auth_exception.h"
#include "security/kivs_utility.h"

namespace _kiv::auth::token {

namespace lr = ::luzo::_rt;
using ::_kiv::security::KivsUtility;
using ::luzo::crypto::LuzoCipher;
using ::luzo::crypto::key::LuzoSecretKey;

namespace {
constexpr const char* ALGORITHMS_REFUSED =
    "Encryption algorithm is not AES256/CBC/PKCS5Padding or the digest algorithm is not SHA256 for an encrypted "
    "token.";
constexpr const char* KEY_TOO_SHORT = "Key length is insufficient for an encrypted token.";
constexpr const char* TRAILING_HEADER = "Insufficient buffer length to read trailing header of authentication token.";
constexpr const char* TRAILING_PAYLOAD =
    "Insufficient buffer length to read trailing payload of authentication token.";
// The nonce pointer handed to the digest when an answer carries none.
const uint8_t NO_NONCE = 0;
}  // namespace

KivsaEncryptedToken::KivsaEncryptedToken(uint8_t cipherAlgorithm, const void* encrypted, size_t length)
    : KivsaAuthToken(TYPE_ENCRYPTED_), cipherAlgorithm_(cipherAlgorithm) {
    encrypted_.assign(encrypted, length);
}

// Copies what goes over the wire and nothing else: key, resolver, decrypted password and result
// are left out, so a clone has to be given a key or resolver before it can make or verify a
// response.
KivsaEncryptedToken::KivsaEncryptedToken(const KivsaEncryptedToken& other)
    : KivsaAuthToken(other),
      cipherAlgorithm_(other.cipherAlgorithm_),
      digestAlgorithm_(other.digestAlgorithm_),
      nonce_(other.nonce_),
      encrypted_(other.encrypted_),
      digest_(other.digest_) {}

// Ends in the same state as the copy constructor, so whatever this token held beyond the wire
// fields has to be dropped explicitly.
KivsaEncryptedToken& KivsaEncryptedToken::operator=(const KivsaEncryptedToken& other) {
    // Assigning a token to itself would otherwise lose its key, password and result.
    if (this != &other) {
        KivsaAuthToken::operator=(other);
        cipherAlgorithm_ = other.cipherAlgorithm_;
        digestAlgorithm_ = other.digestAlgorithm_;
        nonce_ = other.nonce_;
        encrypted_ = other.encrypted_;
        digest_ = other.digest_;
        keyResolver_ = nullptr;
        key_.release();
        password_.release();
        result_.reset();
    }
    return *this;
}

KivsaEncryptedToken::~KivsaEncryptedToken() = default;

KivsaEncryptedToken* KivsaEncryptedToken::createClone() const {
    try {
        return new KivsaEncryptedToken(*this);
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

// Clears the three parts of a response; the key and the algorithm numbers stay, so makeResponse
// can be called again.
void KivsaEncryptedToken::resetToMakeResponse() {
    encrypted_.release();
    nonce_.release();
    digest_.release();
}

void KivsaEncryptedToken::setKeyToEncrypt(const void* key, size_t length) { key_.assign(key, length); }

void KivsaEncryptedToken::_eraseKey() noexcept {
    if (key_.data() != nullptr) {
        // OPENSSL_cleanse is used because a plain memset on memory that is not read again may be
        // optimised away.
        OPENSSL_cleanse(key_.data(), key_.size());
    }
}

void KivsaEncryptedToken::setResult(KivsaAuthTokenResult* result) {
    // Refused before the held result is touched; a valid pointer passes into the token's ownership
    // and replaces the old one.
    if (result == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    result_.reset(result);
}

// Only the pair 1 and 1 is supported. makeResponse and verifyResponse both call this before they
// touch a cipher, since load accepts other numbers in a challenge.
void KivsaEncryptedToken::_checkAlgorithms() const {
    if (cipherAlgorithm_ != 1 || digestAlgorithm_ != 1) {
        throw KivsaAuthException(CLAZZ, __LINE__, ALGORITHMS_REFUSED);
    }
}

bool KivsaEncryptedToken::queryChallenge(void* buffer, size_t* length, int* error) const {
    // A challenge has a fixed size of 8 bytes, as it carries only the two algorithm numbers and
    // two zero bytes.
    const size_t total = HEADER_LENGTH_ + 4;
    if (!_fits(buffer, length, error, total) || !_queryChallenge(buffer, length, error)) {
        *length = total;
        return false;
    }
    KivsaTokenWriter out(static_cast<uint8_t*>(buffer) + HEADER_LENGTH_);
    out.put8(cipherAlgorithm_);
    out.put8(digestAlgorithm_);
    // Fills the two bytes that load skips in a challenge.
    out.put16(0);
    *length = total;
    return true;
}

bool KivsaEncryptedToken::queryResponse(void* buffer, size_t* length, int* error) const {
    // Both sizes go into 16-bit fields; the digest has no size field, because its length follows
    // from the algorithm.
    if (encrypted_.size() > 0xFFFF || nonce_.size() > 0xFFFF) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "Unexpected length of response.");
    }
    const size_t total = HEADER_LENGTH_ + 8 + encrypted_.size() + nonce_.size() + digest_.size();
    // The room for the whole token is checked before the header is written, and a refusal reports
    // the whole size, not that of the header.
    if (!_fits(buffer, length, error, total) || !_queryResponse(buffer, length, error)) {
        *length = total;
        return false;
    }
    KivsaTokenWriter out(static_cast<uint8_t*>(buffer) + HEADER_LENGTH_);
    out.put8(cipherAlgorithm_);
    out.put8(digestAlgorithm_);
    // The nonce's size comes before that of the cipher text, although the cipher text comes first
    // in the payload below. load depends on both orders.
    out.put16(static_cast<uint16_t>(nonce_.size()));
    out.put16(0);
    out.put16(static_cast<uint16_t>(encrypted_.size()));
    out.put(encrypted_.data(), encrypted_.size());
    out.put(nonce_.data(), nonce_.size());
    out.put(digest_.data(), digest_.size());
    *length = total;
    return true;
}

void KivsaEncryptedToken::makeResponse(const std::string& secret) {
    // A key that was never set is an error of state; one that is set but too short gets its own
    // message below.
    if (key_.empty()) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    _checkAlgorithms();
    // A longer key is accepted, but only its first KEY_LENGTH_ bytes are used.
    if (key_.size() < KEY_LENGTH_) {
        throw KivsaAuthException(CLAZZ, __LINE__, KEY_TOO_SHORT);
    }
    const size_t p = secret.size();
    try {
        std::unique_ptr<LuzoCipher> cipher(LuzoCipher::createInstance(CIPHER_TRANSFORM_));
        const size_t b = cipher->getBlockSize();
        // The initial vector, then the padded cipher text: b + (p / b + 1) * b bytes.
        const size_t e = b + (p / b + 1) * b;
        // With 16-byte blocks, 5 characters give 16 + 16 = 32 bytes, and 16 characters give 16 +
        // 32 = 48, since padding adds a whole block to a full one. The longest secret that passes
        // has 65503 characters, which makes 65520 bytes; one more would make 65536, too much for
        // the 16-bit field.
        if (e > 0xFFFF) {
            throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "Unexpected length of response.");
        }
        KivsaTokenBytes encrypted;
        // An upper bound that avoids a second allocation: for 5 characters 37 bytes are reserved
        // and 32 used, for 16 characters all 48 are used.
        encrypted.allocate(p + 2 * b);
        // The random initial vector is made in place as the first block, so it travels in front of
        // the cipher text and verifyResponse can find it there.
        KivsUtility::generateRandomBytes(encrypted.data(), b);
        LuzoSecretKey key(key_.data(), KEY_LENGTH_, CIPHER_KEY_ALG_);
        cipher->initWithIV(LuzoCipher::ENCRYPT_MODE, key, encrypted.data(), b);
        uint8_t* out = encrypted.data() + b;
        const size_t capacity = encrypted.size() - b;
        size_t n = cipher->update(secret.data(), p, out, capacity);
        // update may hold back an incomplete block; doFinal pads and writes it behind what is
        // already there, so the two counts are added up.
        n += cipher->doFinal(nullptr, 0, out + n, capacity - n);
        encrypted.shorten(b + n);

        KivsaTokenBytes nonce;
        nonce.allocate(NONCE_LENGTH_);
        KivsUtility::generateRandomBytes(nonce.data(), nonce.size());
        KivsaTokenBytes digest;
        digest.allocate(DIGEST_LENGTH_);
        // The digest covers the nonce, the key and the plain secret, in that order. verifyResponse
        // has to feed the same three parts in the same order.
        KivsUtility::calculateDigestThreeByteArrays(MSGDIG_ALG_, nonce.data(), nonce.size(), key_.data(),
                                                    KEY_LENGTH_, secret.data(), p, digest.data(), digest.size());
        // The members are replaced last, so a failure in the cipher or the digest leaves the
        // earlier response as it was.
        encrypted_ = encrypted;
        nonce_ = nonce;
        digest_ = digest;
    } catch (const ::luzo::security::LuzoGeneralSecurityException& e) {
        throw KivsaAuthException(CLAZZ, __LINE__, &e);
    }
}

// Throws when the check cannot be carried out, for want of a resolver, a usable key or decryptable
// data, and gives false only when the digest does not match. The argument is not used.
bool KivsaEncryptedToken::verifyResponse(void*) {
    _checkAlgorithms();
    if (keyResolver_ == nullptr) {
        throw KivsaAuthException(CLAZZ, __LINE__);
    }
    size_t required = 0;
    try {
        // Asks for the size with a null buffer, which the resolver must answer with
        // LuzoInsufficientBufferException. A normal return gives no size, so it counts as a
        // failure.
        keyResolver_->queryTokenDecryptionKey(nullptr, 0);
        throw KivsaAuthException(CLAZZ, __LINE__);
    } catch (const lr::LuzoInsufficientBufferException& e) {
        required = static_cast<size_t>(e.getRequired());
    }
    KivsaTokenBytes key;
    key.allocate(required);
    const size_t keyLength = keyResolver_->queryTokenDecryptionKey(key.data(), key.size());
    // The resolver's count is not taken on faith: one larger than the buffer is refused, like one
    // too small for the cipher.
    if (keyLength < KEY_LENGTH_ || keyLength > key.size()) {
        throw KivsaAuthException(CLAZZ, __LINE__, KEY_TOO_SHORT);
    }
    KivsaTokenBytes decrypted;
    try {
        std::unique_ptr<LuzoCipher> cipher(LuzoCipher::createInstance(CIPHER_TRANSFORM_));
        const size_t b = cipher->getBlockSize();
        // Without at least one block there is no initial vector to read, and the subtraction for
        // the cipher text's length below would wrap around.
        if (encrypted_.size() < b) {
            throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__,
                                                   "Insufficient length of data to read an initial vector.");
        }
        LuzoSecretKey secretKey(key.data(), KEY_LENGTH_, CIPHER_KEY_ALG_);
        cipher->initWithIV(LuzoCipher::DECRYPT_MODE, secretKey, encrypted_.data(), b);
        const size_t length = encrypted_.size() - b;
        // Leaves room for one block more than the cipher text has.
        decrypted.allocate(length + b);
        size_t n = cipher->update(encrypted_.data() + b, length, decrypted.data(), decrypted.size());
        n += cipher->doFinal(nullptr, 0, decrypted.data() + n, decrypted.size() - n);
        // Cuts the buffer to the bytes the cipher produced, so the padding does not enter the
        // digest or the password.
        decrypted.shorten(n);
    } catch (const ::luzo::security::LuzoGeneralSecurityException& e) {
        throw KivsaAuthException(CLAZZ, __LINE__, &e);
    } catch (const lr::LuzoStdException& e) {
        // The cipher reports a padding that does not decode this way.
        throw KivsaAuthException(CLAZZ, __LINE__, &e);
    }
    // An empty nonce still needs a valid address for the digest call, which then reads zero bytes
    // from it.
    const uint8_t* nonce = nonce_.empty() ? &NO_NONCE : nonce_.data();
    if (!KivsUtility::verifyDigestThreeByteArrays(MSGDIG_ALG_, nonce, nonce_.size(), key.data(), KEY_LENGTH_,
                                                  decrypted.data(), decrypted.size(), digest_.data(),
                                                  digest_.size())) {
        // On a mismatch the decrypted bytes are not kept, and password_ stays as it was.
        return false;
    }
    password_.assignText(reinterpret_cast<const char*>(decrypted.data()), decrypted.size());
    // An empty password is a valid one; if storing it left no storage, it is stored again from a
    // real empty text.
    if (password_.data() == nullptr) {
        password_.assignText("", 0);
    }
    return true;
}

// Reads a challenge when that flag is set and treats anything else as a response, even with a
// flags byte of 0.
void KivsaEncryptedToken::load(const void* data, size_t length, size_t* consumed) {
    size_t header = 0;
    _load(data, length, &header);
    KivsaTokenReader in(static_cast<const uint8_t*>(data) + header, length - header);
    uint8_t cipherAlgorithm = 0;
    uint8_t digestAlgorithm = 0;
    if (hasFlags(FLAGS_CHALLENGE_)) {
        if (!in.get8(cipherAlgorithm) || !in.get8(digestAlgorithm) || !in.skip(2)) {
            throw KivsaAuthException(CLAZZ, __LINE__, TRAILING_HEADER);
        }
        cipherAlgorithm_ = cipherAlgorithm;
        digestAlgorithm_ = digestAlgorithm;
    } else {
        uint16_t n = 0;
        uint16_t e = 0;
        // The fields are the two algorithms, the nonce's size, two skipped bytes and the size of
        // the encrypted data, 8 bytes in all.
        if (!in.get8(cipherAlgorithm) || !in.get8(digestAlgorithm) || !in.get16(n) || !in.skip(2) ||
            !in.get16(e)) {
            throw KivsaAuthException(CLAZZ, __LINE__, TRAILING_HEADER);
        }
        // The encrypted data begins with an initial vector of one 16-byte block, so a smaller size
        // cannot be right.
        if (e < 16) {
            throw KivsaAuthException(CLAZZ, __LINE__, "Insufficient length of an encrypted data less than a block size.");
        }
        const uint8_t* encrypted = nullptr;
        const uint8_t* nonce = nullptr;
        const uint8_t* digest = nullptr;
        if (!in.view(encrypted, e) || !in.view(nonce, n)) {
            throw KivsaAuthException(CLAZZ, __LINE__, TRAILING_PAYLOAD);
        }
        // The digest's length is not sent but follows from its algorithm, so the number must be
        // known before the digest can be read. The cipher number is left for _checkAlgorithms.
        if (digestAlgorithm != 1) {
            throw KivsaAuthException(CLAZZ, __LINE__, "Unknown digest algorithm for token.");
        }
        if (!in.view(digest, DIGEST_LENGTH_)) {
            throw KivsaAuthException(CLAZZ, __LINE__, TRAILING_PAYLOAD);
        }
        // Nothing is stored until all three parts have been read, so a cut response does not leave
        // a mix of old and new parts.
        encrypted_.assign(encrypted, e);
        nonce_.assign(nonce, n);
        digest_.assign(digest, DIGEST_LENGTH_);
        cipherAlgorithm_ = cipherAlgorithm;
        digestAlgorithm_ = digestAlgorithm;
    }
    if (consumed != nullptr) {
        *consumed = header + in.consumed();
    }
}

}  // namespace _kiv::auth::token
