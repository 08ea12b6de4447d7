/*
 * Encrypts and decrypts single messages with RSA and PKCS #1 v1.5 padding, using Crypto++ objects
 * built from a DER-encoded key. Initialisation recognises a private or public key by its exact
 * type, decodes it, builds an encryptor or decryptor and hands that to the inherited stream, which
 * then processes the data. The stream only refers to that object, so it must be dropped before the
 * object is replaced or freed. The size queries need a successful initialisation first, while IVs,
 * additional data and resync are refused.
 */
#include "crypto/filter/impl/luzo_rsa_filter.h"

#include <crypto++/filters.h>
#include <crypto++/osrng.h>
#include <crypto++/queue.h>
#include <crypto++/rsa.h>

#include <new>
#include <typeinfo>

#include "crypto/filter/impl/luzo_key_bytes.h"
#include "crypto/filter/luzo_filter_utility.h"
#include "crypto/security/key/luzo_key.h"
#include "crypto/security/security_exceptions.h"
#include "foundation/rt/exceptions.h"

namespace luzo::crypto::_filter::impl {

using ::luzo::_rt::LuzoIllegalArgumentException;
using ::luzo::_rt::LuzoIllegalStateException;
using ::luzo::_rt::LuzoStdException;
using ::luzo::_rt::LuzoUnsupportedOperationException;
using ::luzo::security::LuzoInvalidKeyException;
namespace key = ::luzo::security::key;

namespace {
// One text for bad padding and bad length alike, so that no answer tells them apart.
constexpr const char* DECRYPTION_FAILED = "CryptoPP::Exception INVALID_DATA_FORMAT RSA decryption failed.";

// Seeded from the operating system's secure random source when a thread first needs it.
CryptoPP::RandomNumberGenerator& threadRandomPool() {
    // Each thread has its own pool, so no lock is needed; the pool lives as long as its thread.
    // The arguments ask for 32 bytes of seed from the non-blocking source.
    thread_local CryptoPP::AutoSeededRandomPool _prng(false, 32);
    return _prng;
}
}  // namespace

// Defined here so that the header needs no Crypto++ types. Initialisation replaces only the object
// for the new direction, so encrypting_ tells which of the two is in use.
struct LuzoECB_RSA_PKCS1Filter::Objects {
    std::unique_ptr<CryptoPP::RSAES_PKCS1v15_Encryptor> encryptor;
    std::unique_ptr<CryptoPP::RSAES_PKCS1v15_Decryptor> decryptor;
    CryptoPP::InvertibleRSAFunction privateKey;
    CryptoPP::RSAFunction publicKey;
};

LuzoECB_RSA_PKCS1Filter::LuzoECB_RSA_PKCS1Filter() {
    try {
        objects_ = std::make_unique<Objects>();
        name_ = LuzoFilterUtility::toAlgorithmName("RSA", "ECB", "PKCS1Padding");
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
    _setUniformDecryptionFailure(DECRYPTION_FAILED);
}

// The clean-up has to happen here, since the members of this class are already gone when the base
// destructor runs.
LuzoECB_RSA_PKCS1Filter::~LuzoECB_RSA_PKCS1Filter() { _destruct(); }

void LuzoECB_RSA_PKCS1Filter::_destruct() noexcept {
    // The stream refers to the encryptor or decryptor: it goes first.
    _dropFilter();
    if (objects_) {
        objects_->encryptor.reset();
        objects_->decryptor.reset();
    }
    initialized_ = false;
    encrypting_ = false;
    keyIsPrivate_ = false;
}

// After this check the object for the current direction can be dereferenced, which the two size
// queries rely on.
void LuzoECB_RSA_PKCS1Filter::_checkDirection() const {
    if (!initialized_) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__, "Cipher filter is not initialized.");
    }
    if (encrypting_ && !objects_->encryptor) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__, "A cipher for encryption is not found.");
    }
    if (!encrypting_ && !objects_->decryptor) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__, "A cipher for decryption is not found.");
    }
}

// The padding takes at least 11 bytes of the modulus length, in both directions: a 2048-bit key
// gives 256 - 11 = 245.
size_t LuzoECB_RSA_PKCS1Filter::getBlockSize() {
    _checkDirection();
    return encrypting_ ? objects_->encryptor->FixedMaxPlaintextLength()
                       : objects_->decryptor->FixedMaxPlaintextLength();
}

// The input length does not matter, because the answer is the modulus length, 256 for a 2048-bit
// key. For decryption this is more than the plaintext can fill.
size_t LuzoECB_RSA_PKCS1Filter::getOutputSize(size_t) {
    _checkDirection();
    return encrypting_ ? objects_->encryptor->FixedCiphertextLength() : objects_->decryptor->FixedCiphertextLength();
}

void LuzoECB_RSA_PKCS1Filter::init(int mode, const key::LuzoKey& k) { initWithIV(mode, k, nullptr, 0); }

// Works on local objects as long as it can. A refused IV, key type, encoding or mode throws before
// any member changes, so an earlier initialisation stays usable; from the building of the
// encryptor or decryptor onwards, a failure drops the stream.
void LuzoECB_RSA_PKCS1Filter::initWithIV(int mode, const key::LuzoKey& k, void* iv, size_t ivLength) {
    CryptoPP::RandomNumberGenerator& prng = threadRandomPool();
    // A pointer without a length is refused just like a length without a pointer.
    if (iv != nullptr || ivLength != 0) {
        throw LuzoIllegalArgumentException(CLAZZ, __LINE__, "Invalid IV vector size (neither null nor zero).");
    }
    bool isPrivate = false;
    std::unique_ptr<LuzoKeyBytes> der;
    {
        std::unique_ptr<key::LuzoKey> clone(k.createClone());
        const key::LuzoKey& object = *clone;
        // The exact type is compared, so a key class derived from one of these four is refused
        // too.
        const std::type_info& type = typeid(object);
        if (type == typeid(key::LuzoPrivateKey) || type == typeid(key::_factory::LuzoPKCS8PrivateKey)) {
            isPrivate = true;
        } else if (type == typeid(key::LuzoPublicKey) || type == typeid(key::_factory::LuzoX509PublicKey)) {
            isPrivate = false;
        } else {
            throw LuzoInvalidKeyException(CLAZZ, __LINE__, "The given key is neither a private key nor public key.");
        }
        der = std::make_unique<LuzoKeyBytes>(*clone);
    }
    CryptoPP::InvertibleRSAFunction privateKey;
    CryptoPP::RSAFunction publicKey;
    try {
        CryptoPP::ByteQueue queue;
        queue.Put(der->data(), der->size());
        queue.MessageEnd();
        if (isPrivate) {
            // Expects the PKCS #8 form, and the branch below the X.509 form. Both check the
            // algorithm identifier, so a key for another algorithm fails here and is reported as
            // an invalid key.
            privateKey.BERDecode(queue);
        } else {
            publicKey.BERDecode(queue);
        }
    } catch (const CryptoPP::Exception& e) {
        throw LuzoInvalidKeyException(CLAZZ, __LINE__, LuzoFilterUtility::toExceptionMessage(e));
    }
    if (mode != ENCRYPT_MODE && mode != DECRYPT_MODE) {
        throw LuzoIllegalArgumentException(CLAZZ, __LINE__, "Unknown mode for block cipher.");
    }
    // The new encryptor or decryptor is complete before the old one goes; a failure leaves
    // the filter without stream and not initialised, never on a freed object.
    std::unique_ptr<CryptoPP::RSAES_PKCS1v15_Encryptor> encryptor;
    std::unique_ptr<CryptoPP::RSAES_PKCS1v15_Decryptor> decryptor;
    try {
        if (mode == ENCRYPT_MODE) {
            encryptor = std::make_unique<CryptoPP::RSAES_PKCS1v15_Encryptor>();
            if (isPrivate) {
                // A private key also contains the modulus and the public exponent, which is all
                // that encryption needs.
                encryptor->AccessKey().AssignFrom(privateKey);
            } else {
                encryptor->AccessKey().AssignFrom(publicKey);
            }
        } else {
            decryptor = std::make_unique<CryptoPP::RSAES_PKCS1v15_Decryptor>();
            if (isPrivate) {
                decryptor->AccessKey().AssignFrom(privateKey);
            } else {
                // A public key lacks the private values, so this assignment throws and the caller
                // gets an invalid key exception.
                decryptor->AccessKey().AssignFrom(publicKey);
            }
        }
    } catch (const CryptoPP::Exception& e) {
        _dropFilter();
        throw LuzoInvalidKeyException(CLAZZ, __LINE__, LuzoFilterUtility::toExceptionMessage(e));
    } catch (const std::bad_alloc& e) {
        _dropFilter();
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
    // Must precede the assignments below, which free the encryptor or decryptor that the old
    // stream refers to.
    _dropFilter();
    try {
        if (mode == ENCRYPT_MODE) {
            objects_->encryptor = std::move(encryptor);
            _setupPKEncryptionFilter(prng, *objects_->encryptor);
        } else {
            objects_->decryptor = std::move(decryptor);
            _setupPKDecryptionFilter(prng, *objects_->decryptor);
        }
    } catch (const CryptoPP::Exception& e) {
        _dropFilter();
        throw LuzoStdException(CLAZZ, __LINE__, LuzoFilterUtility::toExceptionMessage(e));
    }
    if (isPrivate) {
        objects_->privateKey = privateKey;
    } else {
        objects_->publicKey = publicKey;
    }
    // The state is set last, so an exception further up cannot leave the filter marked as ready.
    keyIsPrivate_ = isPrivate;
    encrypting_ = mode == ENCRYPT_MODE;
    pending_ = 0;
    initialized_ = true;
}

// Padded RSA has no IV, tag or additional data, and each message stands alone, so this call and
// the two resync calls below always throw.
void LuzoECB_RSA_PKCS1Filter::initWithAuth(int, const key::LuzoKey&, const void*, size_t, const void*, size_t,
                                           const void*, size_t) {
    throw LuzoUnsupportedOperationException(CLAZZ, __LINE__);
}

void LuzoECB_RSA_PKCS1Filter::resync(const void*, size_t) { throw LuzoUnsupportedOperationException(CLAZZ, __LINE__); }

void LuzoECB_RSA_PKCS1Filter::resyncWithAuth(const void*, size_t, const void*, size_t, const void*, size_t) {
    throw LuzoUnsupportedOperationException(CLAZZ, __LINE__);
}

}  // namespace luzo::crypto::_filter::impl
