/*
 * Computes a message authentication code in one of two ways, fixed when the object is built: a
 * library MAC does all the work, or two message digests carry out the nested HMAC hash here. A
 * non-null libraryMac_ is the switch that the public calls test. For the own HMAC, init() turns
 * the key into an inner and an outer padded block and feeds the inner one, update() adds message
 * bytes to the inner digest, and doFinal() hashes that result again behind the outer block. init()
 * must succeed before update() or doFinal(), and finishing a message prepares the next one under
 * the same key.
 */
#include "crypto/luzo_mac.h"

#include <openssl/crypto.h>

#include <cstring>
#include <new>
#include <typeinfo>

#include "crypto/crypto_exceptions.h"
#include "crypto/key/luzo_secret_key.h"
#include "crypto/security/security_exceptions.h"
#include "foundation/io/luzo_byte_array_utility.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/text.h"

namespace luzo::crypto {

using ::luzo::_rt::LuzoIllegalArgumentException;
using ::luzo::_rt::LuzoIllegalStateException;
using ::luzo::_rt::LuzoInsufficientBufferException;
using ::luzo::_rt::LuzoNullPointerException;
using ::luzo::_rt::LuzoStdException;
using ::luzo::security::LuzoMessageDigest;
using ::luzo::security::_hash::LuzoAuthenticationMessageCode;
using ::luzo::security::_hash::LuzoHashTransformationFactory;

const std::string LuzoMac::HmacMD5 = "HmacMD5";
const std::string LuzoMac::HmacSHA1 = "HmacSHA1";
const std::string LuzoMac::HmacSHA224 = "HmacSHA224";
const std::string LuzoMac::HmacSHA256 = "HmacSHA256";
const std::string LuzoMac::HmacSHA384 = "HmacSHA384";
const std::string LuzoMac::HmacSHA512 = "HmacSHA512";
const std::string LuzoMac::VmacAES = "VmacAES";
const std::string LuzoMac::VmacAES64 = "VmacAES64";

namespace {

// Every name test goes through this, so "hmacsha256" and "HmacSHA256" select the same algorithm.
bool same(const std::string& a, const std::string& b) { return ::luzo::_rt::tcscasecmp(a.c_str(), b.c_str()) == 0; }

}  // namespace

// OPENSSL_cleanse is used because a plain memset just before delete[] may be optimised away. The
// length travels with the pointer when a WipedBytes is moved, so it must match the allocation it
// came from.
void LuzoMac::Wiped::operator()(uint8_t* p) const noexcept {
    if (p != nullptr) {
        OPENSSL_cleanse(p, length);
        delete[] p;
    }
}

LuzoMac::WipedBytes LuzoMac::_allocate(size_t length) {
    try {
        // A zero length still allocates one byte, so the result is never null, while the length to
        // wipe stays 0. The trailing parentheses zero the bytes.
        WipedBytes bytes(new uint8_t[length == 0 ? 1 : length](), Wiped{length});
        return bytes;
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

bool LuzoMac::isHmac(const std::string& name) {
    return same(name, HmacMD5) || same(name, HmacSHA1) || same(name, HmacSHA224) || same(name, HmacSHA256) ||
           same(name, HmacSHA384) || same(name, HmacSHA512);
}

bool LuzoMac::isVmac(const std::string& name) { return same(name, VmacAES) || same(name, VmacAES64); }

bool LuzoMac::isSupported(const std::string& name) { return isHmac(name) || isVmac(name); }

bool LuzoMac::isEqual(const void* a, size_t aLen, const void* b, size_t bLen) {
    return luzo::io::_util::LuzoByteArrayUtility::isEqual(a, aLen, b, bLen);
}

std::string LuzoMac::_toDigestAlgorithm(const std::string& name) {
    if (same(name, HmacMD5)) return LuzoMessageDigest::MD5;
    if (same(name, HmacSHA1)) return LuzoMessageDigest::SHA_1;
    if (same(name, HmacSHA224)) return LuzoMessageDigest::SHA_224;
    if (same(name, HmacSHA256)) return LuzoMessageDigest::SHA_256;
    if (same(name, HmacSHA384)) return LuzoMessageDigest::SHA_384;
    if (same(name, HmacSHA512)) return LuzoMessageDigest::SHA_512;
    throw ::luzo::security::LuzoNoSuchAlgorithmException(CLAZZ, __LINE__);
}

// VMAC has no implementation here, so its names go to the library whatever useLibraryHmac says;
// the flag matters for HMAC names only.
LuzoMac* LuzoMac::createInstance(const std::string& name, bool useLibraryHmac) {
    if (!isSupported(name)) {
        throw LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    std::unique_ptr<LuzoAuthenticationMessageCode> mac;
    if (isVmac(name) || useLibraryHmac) {
        mac.reset(LuzoHashTransformationFactory::makeMac(name));
    }
    try {
        // The unique_ptr keeps the library MAC until the constructor has finished. If new or the
        // copy of the name throws, it is still freed here; release() comes after that point so
        // that it is not freed twice.
        LuzoMac* created = new LuzoMac(name, mac.get());
        mac.release();
        return created;
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

// Exactly one side is filled: the library MAC, or the pair of digests. With a null mac the name
// must be an HMAC name, since a VMAC name has no digest and raises LuzoNoSuchAlgorithmException.
LuzoMac::LuzoMac(const std::string& name, LuzoAuthenticationMessageCode* mac)
    : algorithm_(name), outerPaddedKey_(nullptr, Wiped{}), innerPaddedKey_(nullptr, Wiped{}) {
    if (mac != nullptr) {
        libraryMac_.reset(mac);
    } else {
        _setupMessageDigest(name);
    }
}

LuzoMac::~LuzoMac() { _destruct(); }

void LuzoMac::_destruct() noexcept {
    libraryMac_.reset();
    outerDigest_.reset();
    innerDigest_.reset();
    outerPaddedKey_.reset();
    innerPaddedKey_.reset();
    blockSize_ = 0;
    initialized_ = false;
}

void LuzoMac::_setupMessageDigest(const std::string& name) {
    std::string digestName = _toDigestAlgorithm(name);
    outerDigest_.reset(LuzoMessageDigest::createInstance(digestName));
    innerDigest_.reset(LuzoMessageDigest::createInstance(digestName));
}

// Needs no key, so a caller can size its output buffer before init().
size_t LuzoMac::getMacLength() const {
    if (libraryMac_) {
        return libraryMac_->getDigestLength();
    }
    _checkDigest();
    return outerDigest_->getDigestLength();
}

void LuzoMac::_checkInitialized() const {
    if (!initialized_) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
}

void LuzoMac::_checkDigest() const {
    if (!outerDigest_) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
}

void LuzoMac::_checkInnerDigest() const {
    if (!innerDigest_) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
}

void LuzoMac::init(const ::luzo::security::key::LuzoKey& key, const void* iv, size_t ivLen) {
    if (libraryMac_) {
        libraryMac_->init(key, iv, ivLen);
        initialized_ = true;
        return;
    }
    _init(key);
}

void LuzoMac::_init(const ::luzo::security::key::LuzoKey& key) {
    // Cleared before anything can throw, so a failed change of key leaves an object that refuses
    // update() and doFinal() instead of one with half-replaced pads.
    initialized_ = false;
    // The dynamic type must be exactly LuzoSecretKey; a class derived from it is refused as well.
    if (typeid(key) != typeid(::luzo::crypto::key::LuzoSecretKey)) {
        throw ::luzo::security::LuzoInvalidKeyException(CLAZZ, __LINE__);
    }
    _checkDigest();
    _checkInnerDigest();
    // The block size decides whether the key is hashed and how long the pads are, so it is set
    // before the pads are made, and _reset() needs both.
    _decideBlockSize();
    _makeKeysPadded(key);
    _reset();
    initialized_ = true;
}

void LuzoMac::_decideBlockSize() {
    // SHA-384 and SHA-512 work on 128-byte blocks, the other supported digests on 64-byte blocks.
    blockSize_ = (same(algorithm_, HmacSHA384) || same(algorithm_, HmacSHA512)) ? 128 : 64;
}

// Brings the key to exactly one block and derives both pads from it. An 80-byte key for HmacSHA1
// exceeds the 64-byte block, so round one hashes it to 20 bytes and _formKey returns false; round
// two copies those 20 bytes, adds 44 zeros and returns true.
void LuzoMac::_makeKeysPadded(const ::luzo::security::key::LuzoKey& key) {
    size_t keyLen = 0;
    try {
        // Asking with no buffer makes the key report its length through the exception. If nothing
        // is raised, keyLen stays 0 and the key is treated as empty.
        key.getEncoded(nullptr, 0);
    } catch (const LuzoInsufficientBufferException& e) {
        keyLen = static_cast<size_t>(e.getRequired());
    }
    WipedBytes current = _allocate(keyLen);
    current.get_deleter().length = keyLen;
    if (keyLen != 0) {
        key.getEncoded(current.get(), keyLen);
    }
    size_t currentLen = keyLen;
    // A key longer than the block is hashed first, then padded: at most two rounds.
    for (int round = 0; round < 2; ++round) {
        size_t required = 0;
        try {
            _formKey(current.get(), currentLen, nullptr, &required);
        } catch (const LuzoInsufficientBufferException& e) {
            required = static_cast<size_t>(e.getRequired());
        }
        WipedBytes next = _allocate(required);
        next.get_deleter().length = required;
        size_t nextLen = required;
        bool done = _formKey(current.get(), currentLen, next.get(), &nextLen);
        current = std::move(next);
        currentLen = nextLen;
        if (done) {
            _makeOKeyPadded(current.get(), currentLen);
            _makeIKeyPadded(current.get(), currentLen);
            return;
        }
    }
    throw LuzoIllegalStateException(CLAZZ, __LINE__);
}

// Called twice per round: with a null out it raises the length it needs, then it fills the buffer.
// False means the output is a hashed key that still has to be padded. It borrows the outer digest,
// which _reset() clears afterwards.
bool LuzoMac::_formKey(const uint8_t* key, size_t keyLen, uint8_t* out, size_t* outLen) {
    if (keyLen > blockSize_) {
        size_t digestLen = outerDigest_->getDigestLength();
        if (out == nullptr || *outLen < digestLen) {
            throw LuzoInsufficientBufferException(CLAZZ, __LINE__, digestLen);
        }
        outerDigest_->reset();
        outerDigest_->update(key, keyLen);
        outerDigest_->digest(out, *outLen);
        *outLen = digestLen;
        return false;
    }
    if (out == nullptr || *outLen < blockSize_) {
        throw LuzoInsufficientBufferException(CLAZZ, __LINE__, blockSize_);
    }
    if (keyLen != 0) {
        std::memcpy(out, key, keyLen);
    }
    std::memset(out + keyLen, 0, blockSize_ - keyLen);
    *outLen = blockSize_;
    return true;
}

void LuzoMac::_makeOKeyPadded(const uint8_t* prepared, size_t length) {
    WipedBytes padded = _allocate(length);
    padded.get_deleter().length = length;
    for (size_t i = 0; i < length; ++i) {
        padded[i] = static_cast<uint8_t>(prepared[i] ^ 0x5c);
    }
    outerPaddedKey_ = std::move(padded);
}

void LuzoMac::_makeIKeyPadded(const uint8_t* prepared, size_t length) {
    WipedBytes padded = _allocate(length);
    padded.get_deleter().length = length;
    for (size_t i = 0; i < length; ++i) {
        padded[i] = static_cast<uint8_t>(prepared[i] ^ 0x36);
    }
    innerPaddedKey_ = std::move(padded);
}

// Puts the digests at the start of a message: the inner one has already taken its padded key,
// while the outer one stays empty until doFinal().
void LuzoMac::_reset() {
    _checkDigest();
    _checkInnerDigest();
    outerDigest_->reset();
    innerDigest_->reset();
    innerDigest_->update(innerPaddedKey_.get(), blockSize_);
}

void LuzoMac::reset() {
    if (libraryMac_) {
        libraryMac_->reset();
        return;
    }
    _checkInitialized();
    _reset();
}

void LuzoMac::update(const void* in, size_t len) {
    _checkInitialized();
    if (libraryMac_) {
        libraryMac_->update(in, len);
        return;
    }
    if (len == 0) {
        return;
    }
    _checkInnerDigest();
    innerDigest_->update(in, len);
}

// The own HMAC is H(outer pad, H(inner pad, message)).
size_t LuzoMac::doFinal(const void* in, size_t len, void* out, size_t cap) {
    _checkInitialized();
    if (out == nullptr) {
        throw LuzoNullPointerException(CLAZZ, __LINE__);
    }
    if (libraryMac_) {
        libraryMac_->update(in, len);
        return libraryMac_->digest(out, cap);
    }
    _checkDigest();
    _checkInnerDigest();
    size_t digestLen = outerDigest_->getDigestLength();
    // Checked before any byte is fed, so after a short buffer the caller can retry with a larger
    // one and lose nothing of the message.
    if (cap < digestLen) {
        throw LuzoShortBufferException(CLAZZ, __LINE__);
    }
    if (len != 0) {
        innerDigest_->update(in, len);
    }
    // The inner hash of every message goes through the same few bytes, not a new allocation.
    uint8_t inner[64];
    // 64 bytes hold the longest digest offered, SHA-512; a longer one would overrun the array.
    if (digestLen > sizeof(inner)) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    try {
        innerDigest_->digest(inner, digestLen);
        outerDigest_->update(outerPaddedKey_.get(), blockSize_);
        outerDigest_->update(inner, digestLen);
        outerDigest_->digest(out, cap);
    } catch (...) {
        // The inner hash depends on the key, so it is wiped on the failing path as well as on the
        // normal one.
        OPENSSL_cleanse(inner, sizeof(inner));
        throw;
    }
    OPENSSL_cleanse(inner, sizeof(inner));
    // The next message starts under the same key even without reset().
    _reset();
    return digestLen;
}

}  // namespace luzo::crypto
