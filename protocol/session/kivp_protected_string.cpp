/*
 * Encrypts one string under a shared key, writes and parses its protected form, and decrypts it
 * again with a digest check. A key must be loaded first; then either setString or
 * _loadProtectedBytes fills the encrypted part, nonce and digest that getProetctedBytes and
 * decrypt read. Both build their results in local Bytes buffers and swap them into the members at
 * the end, so a failure leaves the previous state in place. Parsing checks lengths and ids only,
 * and authenticity is first decided in decrypt.
 */
#include "protocol/session/kivp_protected_string.h"

#include <openssl/crypto.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "crypto/key/luzo_secret_key.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/kivp_exception.h"
#include "protocol/messages/struct/header/kivp_struct_extension_header.h"
#include "protocol/messages/struct/kivp_wire_cursor.h"
#include "security/kivs_utility.h"

namespace _kiv::proto {

namespace lr = ::luzo::_rt;
using ::_kiv::proto::msg::_struct::header::KivpStructResetExtensionHeader;
using ::_kiv::security::KivsUtility;
using ::luzo::crypto::LuzoCipher;
using ::luzo::crypto::key::LuzoSecretKey;

const std::string KivpProtectedString::CIPHER_TRANSFORM_ = "AES/CBC/PKCS5Padding";
const std::string KivpProtectedString::CIPHER_KEY_ALG_ = "AES";
const std::string KivpProtectedString::MSGDIG_ALG_ = "SHA-256";

namespace {

constexpr uint8_t CIPHER_AES256_CBC = 1;
constexpr uint8_t DIGEST_SHA256 = 1;
constexpr size_t KEY_LENGTH = 32;
constexpr size_t NONCE_LENGTH = 32;
constexpr size_t DIGEST_LENGTH = 32;
constexpr size_t HEADER_LENGTH = 8;

// Writes the low 16 bits in big-endian order, so 48 becomes 0x00 0x30. Higher bits are dropped, so
// callers must pass values up to 65535.
void put16(uint8_t* at, size_t value) {
    at[0] = static_cast<uint8_t>((value >> 8) & 0xFF);
    at[1] = static_cast<uint8_t>(value & 0xFF);
}

}  // namespace

// A size of 0 yields null and leaves the object empty, so a null data() also means that nothing is
// stored. Since reset runs first, the old bytes are gone even if the new allocation fails.
uint8_t* KivpProtectedString::Bytes::allocate(size_t size) {
    reset();
    if (size == 0) {
        return nullptr;
    }
    auto* bytes = static_cast<uint8_t*>(std::calloc(size, 1));
    if (bytes == nullptr) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    data_ = bytes;
    size_ = size;
    return bytes;
}

void KivpProtectedString::Bytes::reset() noexcept {
    if (data_ != nullptr) {
        // A plain memset just before free may be removed by the optimiser as a dead store;
        // OPENSSL_cleanse is made not to be.
        OPENSSL_cleanse(data_, size_);
        std::free(data_);
    }
    data_ = nullptr;
    size_ = 0;
}

// Exchanges ownership without copying. After a swap with a local, that local holds the old bytes
// and its destructor wipes them.
void KivpProtectedString::Bytes::swap(Bytes& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
}

KivpProtectedString::~KivpProtectedString() { _clear(); }

// Besides wiping the buffers this sets both ids and the key length to 0, a state that _requireKey
// refuses.
void KivpProtectedString::_clear() noexcept {
    encrypted_.reset();
    nonce_.reset();
    digest_.reset();
    key_.reset();
    cipher_.reset();
    nonceLength_ = 0;
    encryptedLength_ = 0;
    digestLength_ = 0;
    keyLength_ = 0;
    cipherId_ = 0;
    digestId_ = 0;
}

KivpProtectedString* KivpProtectedString::createInstance(const void* key, size_t keyLength) {
    // The unique_ptr owns the object until release, so a key or form that is refused by a throw
    // does not leak it. The caller owns the returned pointer.
    std::unique_ptr<KivpProtectedString> made(new (std::nothrow) KivpProtectedString(CIPHER_AES256_CBC, DIGEST_SHA256));
    if (!made) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    made->_loadKey(key, keyLength);
    return made.release();
}

KivpProtectedString* KivpProtectedString::createInstance(const void* key, size_t keyLength,
                                                         const void* protectedBytes, size_t protectedLength) {
    std::unique_ptr<KivpProtectedString> made(createInstance(key, keyLength));
    made->_loadProtectedBytes(protectedBytes, protectedLength);
    return made.release();
}

void KivpProtectedString::_loadKey(const void* key, size_t keyLength) {
    if (key == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    if (keyLength < KEY_LENGTH) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__, "The key is too short.");
    }
    if (cipherId_ != CIPHER_AES256_CBC || digestId_ != DIGEST_SHA256) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "Unknown cipher or digest.");
    }
    // The key is copied and the cipher created before any member changes. If creating the cipher
    // throws, the copy is wiped by its destructor and the object keeps its former key state. Bytes
    // of the key after the first 32 are never read.
    Bytes copy;
    std::memcpy(copy.allocate(KEY_LENGTH), key, KEY_LENGTH);
    std::unique_ptr<LuzoCipher> cipher(LuzoCipher::createInstance(CIPHER_TRANSFORM_));
    key_.swap(copy);
    keyLength_ = KEY_LENGTH;
    cipher_ = std::move(cipher);
}

// The caller passes its own line number, so the exception names the place where the key was
// missing and not this helper.
void KivpProtectedString::_requireKey(int32_t line) const {
    if (cipherId_ != CIPHER_AES256_CBC || digestId_ != DIGEST_SHA256 || keyLength_ < KEY_LENGTH) {
        throw lr::LuzoIllegalStateException(CLAZZ, line, "No key is loaded.");
    }
}

void KivpProtectedString::setString(const KivpString& text) {
    _requireKey(__LINE__);
    if (!cipher_) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "No cipher is loaded.");
    }
    // The AES block size is 16, so the longest accepted text is 65535 - 32 = 65503 bytes.
    const size_t blockSize = cipher_->getBlockSize();
    const size_t textLength = text.getLength();
    // The encryption buffer holds the vector, the text and a padding block within a 16-bit size.
    if (textLength + 2 * blockSize > 0xFFFF) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__, "The text is too long to protect.");
    }

    Bytes encrypted;
    uint8_t* out = encrypted.allocate(textLength + 2 * blockSize);
    // The random vector goes straight into the first block of the output, where decrypt later
    // looks for it. CBC needs a fresh one for each encryption, or equal texts under one key would
    // start with equal cipher blocks.
    KivsUtility::generateRandomBytes(out, blockSize);
    size_t written = 0;
    try {
        const LuzoSecretKey key(key_.data(), KEY_LENGTH, CIPHER_KEY_ALG_);
        cipher_->initWithIV(LuzoCipher::ENCRYPT_MODE, key, out, blockSize);
        // Padding adds 1 to 16 bytes, so one block beyond the text is enough. A 5-byte text gets a
        // capacity of 21 and uses 16; a 16-byte text gets 32 and uses all of it, because a full
        // padding block is added.
        const size_t capacity = textLength + blockSize;
        if (textLength > 0) {
            written = cipher_->update(text.getBytesPtr(), textLength, out + blockSize, capacity);
        }
        // Runs for an empty text too, which then consists of one padding block. The offset and the
        // remaining capacity both move on by what update has already written.
        written += cipher_->doFinal(nullptr, 0, out + blockSize + written, capacity - written);
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    } catch (const lr::LuzoException& e) {
        throw KivpException(CLAZZ, __LINE__, &e, 0);
    }

    Bytes nonce;
    KivsUtility::generateRandomBytes(nonce.allocate(NONCE_LENGTH), NONCE_LENGTH);
    size_t required = 0;
    try {
        // Passing no output buffer makes the call answer with LuzoInsufficientBufferException,
        // whose required size is used for the real call below. The order nonce, key, text must
        // stay the same as in decrypt, or no digest would verify.
        KivsUtility::calculateDigestThreeByteArrays(MSGDIG_ALG_, nonce.data(), NONCE_LENGTH, key_.data(), KEY_LENGTH,
                                                    text.getBytesPtr(), textLength, nullptr, 0);
    } catch (const lr::LuzoInsufficientBufferException& e) {
        required = static_cast<size_t>(e.getRequired());
    }
    Bytes digest;
    const size_t digestLength = KivsUtility::calculateDigestThreeByteArrays(
        MSGDIG_ALG_, nonce.data(), NONCE_LENGTH, key_.data(), KEY_LENGTH, text.getBytesPtr(), textLength,
        digest.allocate(required), required);
    // The protected form carries no digest length and the parser reads exactly 32 bytes, so a
    // digest of another size could not be read back.
    if (digestLength != DIGEST_LENGTH) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw lr::LuzoRuntimeException(CLAZZ, __LINE__, "Unexpected digest length.");
    }

    encrypted_.swap(encrypted);
    // Stores the bytes in use, not the bytes allocated: for a 5-byte text 37 are allocated, but 16
    // of vector and 16 of cipher text count.
    encryptedLength_ = static_cast<uint16_t>(blockSize + written);
    nonce_.swap(nonce);
    nonceLength_ = static_cast<uint16_t>(NONCE_LENGTH);
    digest_.swap(digest);
    digestLength_ = digestLength;
}

uint16_t KivpProtectedString::getProetctedBytes(void* buffer, uint16_t length) {
    if (encrypted_.data() == nullptr || nonce_.data() == nullptr || digest_.data() == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "Nothing is protected yet.");
    }
    // Header, nonce and digest take 72 bytes. The longest text that still fits has 65439 bytes:
    // padded to 65440 plus the 16-byte vector it gives 65456, and 65528 in total. Longer texts up
    // to 65503 can be set and decrypted but not exported.
    const size_t total = HEADER_LENGTH + encryptedLength_ + nonceLength_ + digestLength_;
    // The form's length is answered in 16 bits; a longer form could not be told.
    if (total > 0xFFFF) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "The protected form is too long.");
    }
    // Calling with null and 0 is the way to ask for the size. Nothing has been written at this
    // point.
    if (buffer == nullptr || length < total) {
        throw lr::LuzoInsufficientBufferException(CLAZZ, __LINE__, total);
    }
    auto* out = static_cast<uint8_t*>(buffer);
    out[0] = cipherId_;
    out[1] = digestId_;
    put16(out + 2, nonceLength_);
    put16(out + 4, 0);
    put16(out + 6, encryptedLength_);
    // For a 5-byte text the encrypted part starts at 8, the nonce at 40 and the digest at 72, and
    // the total is 104.
    size_t at = HEADER_LENGTH;
    std::memcpy(out + at, encrypted_.data(), encryptedLength_);
    at += encryptedLength_;
    std::memcpy(out + at, nonce_.data(), nonceLength_);
    at += nonceLength_;
    std::memcpy(out + at, digest_.data(), digestLength_);
    return static_cast<uint16_t>(total);
}

void KivpProtectedString::_loadProtectedBytes(const void* bytes, size_t length) {
    // An absent form is not an error: the object stays as the key-only factory left it, ready for
    // setString.
    if (bytes == nullptr || length == 0) {
        return;
    }
    if (length < HEADER_LENGTH) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__, "Insufficient length to read a header.");
    }
    ::_kiv::proto::msg::_struct::KivpWireCursor cursor(static_cast<const uint8_t*>(bytes), length);
    const uint8_t cipherId = cursor.get8();
    const uint8_t digestId = cursor.get8();
    if (cipherId != CIPHER_AES256_CBC || digestId != DIGEST_SHA256) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__, "Unknown cipher or digest.");
    }
    const uint16_t nonceLength = cursor.get16();
    // Skips the 16-bit field that getProetctedBytes writes as 0; its content is not checked.
    cursor.skip(2);
    const uint16_t encryptedLength = cursor.get16();
    // Each length is compared with what remains before the cursor hands out bytes, so a length
    // claimed by the sender can neither cause a read past the input nor a large allocation without
    // matching data.
    if (encryptedLength > cursor.remaining()) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__, "Insufficient length to read an encrypted data.");
    }
    Bytes encrypted;
    if (encryptedLength > 0) {
        std::memcpy(encrypted.allocate(encryptedLength), cursor.bytes(encryptedLength), encryptedLength);
    }
    if (nonceLength > cursor.remaining()) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__, "Insufficient length to read a nonce data.");
    }
    Bytes nonce;
    if (nonceLength > 0) {
        std::memcpy(nonce.allocate(nonceLength), cursor.bytes(nonceLength), nonceLength);
    }
    // Only a shortage is refused. Bytes after the 32 of the digest are left unread.
    if (cursor.remaining() < DIGEST_LENGTH) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__, "Insufficient length to read a digest data.");
    }
    Bytes digest;
    std::memcpy(digest.allocate(DIGEST_LENGTH), cursor.bytes(DIGEST_LENGTH), DIGEST_LENGTH);

    encrypted_.swap(encrypted);
    encryptedLength_ = encryptedLength;
    nonce_.swap(nonce);
    nonceLength_ = nonceLength;
    digest_.swap(digest);
    digestLength_ = DIGEST_LENGTH;
}

size_t KivpProtectedString::decrypt(void* buffer, size_t length) {
    _requireKey(__LINE__);
    const size_t capacity = buffer == nullptr ? 0 : length;
    // The buffer must hold the whole encrypted part although the clear text is at least 17 bytes
    // shorter, namely the vector and one or more padding bytes. For "carol" 32 bytes are asked for
    // and 5 are returned.
    if (capacity < encryptedLength_) {
        throw lr::LuzoInsufficientBufferException(CLAZZ, __LINE__, encryptedLength_);
    }
    if (!cipher_) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "No cipher is loaded.");
    }
    const size_t blockSize = cipher_->getBlockSize();
    // Also catches an object with a key but nothing protected, whose encrypted length of 0 passes
    // the size check above.
    if (encryptedLength_ < blockSize) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__,
                                               "Insufficient length of data to read an initial vector.");
    }
    auto* out = static_cast<uint8_t*>(buffer);
    size_t written = 0;
    try {
        const LuzoSecretKey key(key_.data(), KEY_LENGTH, CIPHER_KEY_ALG_);
        cipher_->initWithIV(LuzoCipher::DECRYPT_MODE, key, encrypted_.data(), blockSize);
        written = cipher_->update(encrypted_.data() + blockSize, encryptedLength_ - blockSize, out, capacity);
        written += cipher_->doFinal(nullptr, 0, out + written, capacity - written);
    } catch (const std::bad_alloc& e) {
        // The whole buffer is wiped, not just the written part, because after a throw written does
        // not tell how far the cipher got.
        OPENSSL_cleanse(out, capacity);
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    } catch (const lr::LuzoException& e) {
        // Blocks decrypted before the failure must not stay behind.
        OPENSSL_cleanse(out, capacity);
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw KivpException(CLAZZ, __LINE__, &e, 0);
    }

    // A received form may state a nonce length of 0, which leaves nonce_.data() null. This byte
    // supplies a valid pointer in that case; with length 0 it adds nothing to the digest.
    static const uint8_t noNonce = 0;
    bool verified = false;
    try {
        // CBC decryption alone does not notice every change: a bit flipped in the vector flips the
        // same bit in the first clear block and leaves the padding intact. The digest over nonce,
        // key and clear text detects that.
        verified = KivsUtility::verifyDigestThreeByteArrays(
            MSGDIG_ALG_, nonceLength_ > 0 ? nonce_.data() : &noNonce, nonceLength_, key_.data(), KEY_LENGTH, out,
            written, digest_.data(), digestLength_);
    } catch (...) {
        OPENSSL_cleanse(out, capacity);
        throw;
    }
    if (!verified) {
        OPENSSL_cleanse(out, capacity);
        throw KivpException(CLAZZ, __LINE__, "The digest does not match.",
                            KivpStructResetExtensionHeader::REASON_DIGEST_ERROR);
    }
    return written;
}

KivpString* KivpProtectedString::createString() {
    size_t required = 0;
    try {
        // Asks for the size only: a null buffer has capacity 0, so any encrypted part raises the
        // exception with its length. Other exceptions, such as the one for a missing key, pass
        // through to the caller.
        decrypt(nullptr, 0);
    } catch (const lr::LuzoInsufficientBufferException& e) {
        required = static_cast<size_t>(e.getRequired());
    }
    // The intermediate clear text lives in a Bytes buffer, so it is wiped on return and also when
    // building the string throws.
    Bytes clear;
    const size_t length = decrypt(clear.allocate(required), required);
    try {
        return new KivpString(static_cast<uint16_t>(length), clear.data());
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

}  // namespace _kiv::proto
