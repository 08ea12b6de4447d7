#include "crypto/filter/impl/luzo_gcm_aes_filter.h"

#include <crypto++/aes.h>
#include <crypto++/gcm.h>

#include <cstring>
#include <new>

#include "crypto/crypto_exceptions.h"
#include "crypto/filter/impl/luzo_key_bytes.h"
#include "crypto/filter/luzo_filter_utility.h"
#include "foundation/rt/exceptions.h"

namespace luzo::crypto::_filter::impl {

using ::luzo::_rt::LuzoIllegalArgumentException;
using ::luzo::_rt::LuzoIllegalStateException;
using ::luzo::_rt::LuzoStdException;
using ::luzo::_rt::LuzoUnsupportedOperationException;

namespace {
constexpr const char* IV_SIZE_MESSAGE = "Invalid IV vector size (not 16 in bytes).";
}

struct LuzoGCM_AESFilter::Objects {
    CryptoPP::GCM<CryptoPP::AES, CryptoPP::GCM_2K_Tables>::Encryption encryption;
    CryptoPP::GCM<CryptoPP::AES, CryptoPP::GCM_2K_Tables>::Decryption decryption;
    // Resynchronising an object that never had a key would touch buffers it lacks.
    bool encryptionKeyed = false;
    bool decryptionKeyed = false;
};

LuzoGCM_AESFilter::LuzoGCM_AESFilter() {
    try {
        objects_ = std::make_unique<Objects>();
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

LuzoGCM_AESFilter::LuzoGCM_AESFilter(const std::string& padding) : LuzoGCM_AESFilter() {
    if (LuzoFilterUtility::lookupPadding(padding) != LuzoFilterUtility::NO_PADDING) {
        throw LuzoNoSuchPaddingException(CLAZZ, __LINE__,
                                         "The given padding rather than NoPadding is not supported ont CTR mode.");
    }
    name_ = LuzoFilterUtility::toAlgorithmName("AES", "GCM", LuzoFilterUtility::NO_PADDING);
}

LuzoGCM_AESFilter::~LuzoGCM_AESFilter() { _destruct(); }

void LuzoGCM_AESFilter::_destruct() noexcept {
    // The stream refers to the mode objects, which go before the base does.
    _dropFilter();
    initialized_ = false;
    encrypting_ = false;
    paddingScheme_ = 0;
}

void LuzoGCM_AESFilter::getIV(void* out, size_t capacity) {
    if (capacity < IV_SIZE) {
        throw LuzoShortBufferException(CLAZZ, __LINE__, IV_SIZE_MESSAGE);
    }
    std::memcpy(out, iv_, IV_SIZE);
}

size_t LuzoGCM_AESFilter::getOutputSize(size_t inputLength) {
    if (!initialized_) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__, "Cipher filter is not initialized.");
    }
    return inputLength;
}

bool LuzoGCM_AESFilter::canResync() const { return objects_->encryption.IsResynchronizable(); }

void LuzoGCM_AESFilter::init(int, const ::luzo::security::key::LuzoKey&) {
    throw LuzoUnsupportedOperationException(CLAZZ, __LINE__);
}

void LuzoGCM_AESFilter::initWithIV(int mode, const ::luzo::security::key::LuzoKey& key, void* iv, size_t ivLength) {
    initWithAuth(mode, key, iv, ivLength, nullptr, 0, nullptr, 0);
}

void LuzoGCM_AESFilter::initWithAuth(int mode, const ::luzo::security::key::LuzoKey& key, const void* iv,
                                     size_t ivLength, const void* aad, size_t aadLength, const void* tag,
                                     size_t tagLength) {
    if (ivLength != IV_SIZE) {
        throw LuzoIllegalArgumentException(CLAZZ, __LINE__, IV_SIZE_MESSAGE);
    }
    std::unique_ptr<LuzoKeyBytes> keyBytes = readSecretKeyBytes(key, CLAZZ, __LINE__);
    std::memcpy(iv_, iv, IV_SIZE);
    auto keyObject = [&](CryptoPP::AuthenticatedSymmetricCipher& object, bool& keyed) {
        try {
            object.SetKeyWithIV(keyBytes->data(), keyBytes->size(), iv_, IV_SIZE);
        } catch (const CryptoPP::Exception& e) {
            throw ::luzo::security::LuzoInvalidKeyException(CLAZZ, __LINE__, LuzoFilterUtility::toExceptionMessage(e));
        }
        keyed = true;
    };
    try {
        if (mode == ENCRYPT_MODE) {
            keyObject(objects_->encryption, objects_->encryptionKeyed);
            _setupEncryptionFilter(objects_->encryption, aad, aadLength);
        } else if (mode == DECRYPT_MODE) {
            keyObject(objects_->decryption, objects_->decryptionKeyed);
            _setupDecryptionFilter(objects_->decryption, aad, aadLength, tag, tagLength);
        } else {
            throw LuzoIllegalArgumentException(CLAZZ, __LINE__, "Unknown mode for block cipher.");
        }
    } catch (const CryptoPP::Exception& e) {
        throw LuzoStdException(CLAZZ, __LINE__, LuzoFilterUtility::toExceptionMessage(e));
    }
    encrypting_ = mode == ENCRYPT_MODE;
    pending_ = 0;
    initialized_ = true;
}

void LuzoGCM_AESFilter::resync(const void* iv, size_t ivLength) {
    resyncWithAuth(iv, ivLength, nullptr, 0, nullptr, 0);
}

void LuzoGCM_AESFilter::resyncWithAuth(const void* iv, size_t ivLength, const void* aad, size_t aadLength,
                                       const void* tag, size_t tagLength) {
    if (ivLength != IV_SIZE) {
        throw LuzoIllegalArgumentException(CLAZZ, __LINE__, IV_SIZE_MESSAGE);
    }
    std::memcpy(iv_, iv, IV_SIZE);
    try {
        if (encrypting_) {
            if (objects_->encryptionKeyed) {
                objects_->encryption.Resynchronize(iv_, static_cast<int>(IV_SIZE));
                _setupEncryptionFilter(objects_->encryption, aad, aadLength);
            }
        } else if (objects_->decryptionKeyed) {
            objects_->decryption.Resynchronize(iv_, static_cast<int>(IV_SIZE));
            _setupDecryptionFilter(objects_->decryption, aad, aadLength, tag, tagLength);
        }
    } catch (const CryptoPP::Exception& e) {
        throw LuzoStdException(CLAZZ, __LINE__, LuzoFilterUtility::toExceptionMessage(e));
    }
}

}  // namespace luzo::crypto::_filter::impl
