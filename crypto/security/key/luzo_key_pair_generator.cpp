/*
 * Generates RSA key pairs with Crypto++ and returns them as DER-encoded key objects. createKeyPair
 * uses the size last accepted by initialize, or the default if there was none, and derives the
 * public key from the new private key. Both are encoded, copied into key objects and handed to a
 * LuzoKeyPair that owns them.
 */
#include "crypto/security/key/luzo_key_pair_generator.h"

#include <crypto++/osrng.h>
#include <crypto++/queue.h>
#include <crypto++/rsa.h>
#include <crypto++/secblock.h>

#include <new>

#include "crypto/filter/luzo_filter_utility.h"
#include "crypto/security/security_exceptions.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/text.h"

namespace luzo::security::key {

using ::luzo::_rt::LuzoIllegalArgumentException;
using ::luzo::_rt::LuzoIllegalStateException;
using ::luzo::_rt::LuzoStdException;

// Null pointers are accepted here; the matching getter then raises LuzoIllegalStateException.
LuzoKeyPair::LuzoKeyPair(LuzoPrivateKey* privateKey, LuzoPublicKey* publicKey)
    : private_(privateKey), public_(publicKey) {}

const LuzoPrivateKey& LuzoKeyPair::getPrivate() const {
    if (!private_) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return *private_;
}

const LuzoPublicKey& LuzoKeyPair::getPublic() const {
    if (!public_) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return *public_;
}

LuzoKeyPairGenerator* LuzoKeyPairGenerator::createInstance(const std::string& algorithm) {
    if (::luzo::_rt::tcscasecmp(algorithm.c_str(), "RSA") != 0) {
        throw LuzoNoSuchAlgorithmException(CLAZZ, __LINE__, "The given algorithm is not supported.");
    }
    try {
        return new LuzoKeyPairGenerator(algorithm);
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

void LuzoKeyPairGenerator::initialize(unsigned bits) {
    // Both limits are included: 1024 and 16384 pass, 1023 raises. A refused size leaves the
    // earlier setting in place.
    if (bits < MIN_BITS || bits > MAX_BITS) {
        throw LuzoIllegalArgumentException(CLAZZ, __LINE__, "The given key size is not supported.");
    }
    bits_ = bits;
}

namespace {

// Crypto++ generators must not be used by several threads at once, so each thread has its own pool
// and the reference should stay on that thread.
CryptoPP::RandomNumberGenerator& keyRandomPool() {
    // Seeded with 32 bytes from the operating system's secure source at a thread's first use.
    thread_local CryptoPP::AutoSeededRandomPool _prng(false, 32);
    return _prng;
}

template <class Key>
CryptoPP::SecByteBlock encodedOf(const Key& key) {
    // The queue grows as the encoder writes, so the DER length is known only afterwards.
    // SecByteBlock wipes its memory on release, which matters when the key is private.
    CryptoPP::ByteQueue queue;
    key.DEREncode(queue);
    CryptoPP::SecByteBlock bytes(static_cast<size_t>(queue.MaxRetrievable()));
    queue.Get(bytes, bytes.size());
    return bytes;
}

}  // namespace

LuzoKeyPair* LuzoKeyPairGenerator::createKeyPair() {
    try {
        CryptoPP::InvertibleRSAFunction privateKey;
        privateKey.Initialize(keyRandomPool(), bits_, CryptoPP::Integer(65537));
        // Takes just the modulus and public exponent from the private key.
        CryptoPP::RSAFunction publicKey(privateKey);
        CryptoPP::SecByteBlock privateDer = encodedOf(privateKey);
        CryptoPP::SecByteBlock publicDer = encodedOf(publicKey);
        std::unique_ptr<LuzoPrivateKey> privateObject(
            new _factory::LuzoPKCS8PrivateKey(privateDer.data(), privateDer.size(), "RSA"));
        std::unique_ptr<LuzoPublicKey> publicObject(
            new _factory::LuzoX509PublicKey(publicDer.data(), publicDer.size(), "RSA"));
        // The smart pointers keep both keys until the pair exists, so a failed allocation here
        // frees them. They must let go right afterwards, or the keys would be deleted twice.
        LuzoKeyPair* pair = new LuzoKeyPair(privateObject.get(), publicObject.get());
        privateObject.release();
        publicObject.release();
        return pair;
    } catch (const CryptoPP::Exception& e) {
        throw LuzoStdException(CLAZZ, __LINE__,
                               ::luzo::crypto::_filter::impl::LuzoFilterUtility::toExceptionMessage(e));
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

}  // namespace luzo::security::key
