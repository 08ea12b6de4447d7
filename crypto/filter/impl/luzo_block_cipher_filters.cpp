#include "crypto/filter/impl/luzo_block_cipher_filters.h"

#include <crypto++/aes.h>
#include <crypto++/blowfish.h>
#include <crypto++/des.h>
#include <crypto++/filters.h>
#include <crypto++/modes.h>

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

template <LuzoBlockAlgorithm A>
struct CipherOf;
template <>
struct CipherOf<LuzoBlockAlgorithm::AES> {
    using type = CryptoPP::AES;
};
template <>
struct CipherOf<LuzoBlockAlgorithm::DES> {
    using type = CryptoPP::DES;
};
template <>
struct CipherOf<LuzoBlockAlgorithm::DES_EDE3> {
    using type = CryptoPP::DES_EDE3;
};
template <>
struct CipherOf<LuzoBlockAlgorithm::Blowfish> {
    using type = CryptoPP::Blowfish;
};

template <class C, LuzoBlockMode M>
struct ModesOf;
template <class C>
struct ModesOf<C, LuzoBlockMode::ECB> {
    using Enc = typename CryptoPP::ECB_Mode<C>::Encryption;
    using Dec = typename CryptoPP::ECB_Mode<C>::Decryption;
};
template <class C>
struct ModesOf<C, LuzoBlockMode::CBC> {
    using Enc = typename CryptoPP::CBC_Mode<C>::Encryption;
    using Dec = typename CryptoPP::CBC_Mode<C>::Decryption;
};
template <class C>
struct ModesOf<C, LuzoBlockMode::CTR> {
    // One CTR object serves either direction; each direction keeps its own.
    using Enc = typename CryptoPP::CTR_Mode<C>::Encryption;
    using Dec = typename CryptoPP::CTR_Mode<C>::Encryption;
};

std::string ivSizeMessage(size_t size) {
    return "Invalid IV vector size (not " + std::to_string(size) + " in bytes).";
}

}  // namespace

template <class Traits>
struct LuzoBlockModeObjects {
    using Modes = ModesOf<typename CipherOf<Traits::ALGORITHM>::type, Traits::MODE>;
    typename Modes::Enc encryption;
    typename Modes::Dec decryption;
    // A mode object is resynchronised only once it has a key: before, it has no buffers.
    bool encryptionKeyed = false;
    bool decryptionKeyed = false;
};

template <class Traits>
LuzoBlockCipherFilter<Traits>::LuzoBlockCipherFilter() {
    try {
        modes_ = std::make_unique<LuzoBlockModeObjects<Traits>>();
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(Traits::CLAZZ, __LINE__, e);
    }
}

template <class Traits>
LuzoBlockCipherFilter<Traits>::LuzoBlockCipherFilter(const std::string& padding) : LuzoBlockCipherFilter() {
    int scheme = LuzoFilterUtility::lookupPadding(padding);
    if constexpr (Traits::MODE == LuzoBlockMode::CTR) {
        if (scheme != LuzoFilterUtility::NO_PADDING) {
            throw LuzoNoSuchPaddingException(Traits::CLAZZ, __LINE__,
                                             "The given padding rather than NoPadding is not supported ont CTR mode.");
        }
    }
    paddingScheme_ = scheme;
    const char* modeWord = Traits::MODE == LuzoBlockMode::ECB   ? "ECB"
                           : Traits::MODE == LuzoBlockMode::CBC ? "CBC"
                                                                : "CTR";
    name_ = LuzoFilterUtility::toAlgorithmName(Traits::WORD, modeWord, scheme);
}

template <class Traits>
LuzoBlockCipherFilter<Traits>::~LuzoBlockCipherFilter() {
    _destruct();
}

template <class Traits>
void LuzoBlockCipherFilter<Traits>::_destruct() noexcept {
    // The stream refers to the mode objects, which go before the base does.
    _dropFilter();
    initialized_ = false;
    encrypting_ = false;
    paddingScheme_ = 0;
}

template <class Traits>
void LuzoBlockCipherFilter<Traits>::getIV(void* out, size_t capacity) {
    if constexpr (IV_SIZE == 0) {
        (void)out;
        (void)capacity;
    } else {
        if (capacity < IV_SIZE) {
            throw LuzoShortBufferException(Traits::CLAZZ, __LINE__, ivSizeMessage(IV_SIZE));
        }
        std::memcpy(out, iv_, IV_SIZE);
    }
}

template <class Traits>
size_t LuzoBlockCipherFilter<Traits>::getOutputSize(size_t inputLength) {
    if (!initialized_) {
        throw LuzoIllegalStateException(Traits::CLAZZ, __LINE__, "Cipher filter is not initialized.");
    }
    if constexpr (Traits::MODE == LuzoBlockMode::CTR) {
        return inputLength;
    } else {
        size_t total = static_cast<size_t>(pending_) + inputLength;
        if (encrypting_ && paddingScheme_ == LuzoFilterUtility::PKCS5_PADDING) {
            return (total / BLOCK_SIZE + 1) * BLOCK_SIZE;
        }
        return LuzoFilterUtility::getOutputSize(total, 0, BLOCK_SIZE);
    }
}

template <class Traits>
bool LuzoBlockCipherFilter<Traits>::canResync() const {
    return modes_->encryption.IsResynchronizable();
}

template <class Traits>
void LuzoBlockCipherFilter<Traits>::init(int mode, const ::luzo::security::key::LuzoKey& key) {
    if constexpr (Traits::MODE == LuzoBlockMode::ECB) {
        initWithIV(mode, key, nullptr, 0);
    } else {
        (void)mode;
        (void)key;
        throw LuzoUnsupportedOperationException(Traits::CLAZZ, __LINE__);
    }
}

template <class Traits>
void LuzoBlockCipherFilter<Traits>::initWithIV(int mode, const ::luzo::security::key::LuzoKey& key, void* iv,
                                               size_t ivLength) {
    if constexpr (Traits::MODE == LuzoBlockMode::ECB) {
        if (ivLength != 0) {
            throw LuzoIllegalArgumentException(Traits::CLAZZ, __LINE__, "ECB dose not use IV.");
        }
    } else {
        if (ivLength != IV_SIZE) {
            throw LuzoIllegalArgumentException(Traits::CLAZZ, __LINE__, ivSizeMessage(IV_SIZE));
        }
    }
    std::unique_ptr<LuzoKeyBytes> keyBytes = readSecretKeyBytes(key, Traits::CLAZZ, __LINE__);
    if constexpr (IV_SIZE != 0) {
        std::memcpy(iv_, iv, IV_SIZE);
    }
    auto keyMode = [&](auto& modeObject, bool& keyed) {
        try {
            if constexpr (Traits::MODE == LuzoBlockMode::ECB) {
                modeObject.SetKey(keyBytes->data(), keyBytes->size());
            } else {
                modeObject.SetKeyWithIV(keyBytes->data(), keyBytes->size(), iv_, IV_SIZE);
            }
        } catch (const CryptoPP::Exception& e) {
            throw ::luzo::security::LuzoInvalidKeyException(Traits::CLAZZ, __LINE__,
                                                            LuzoFilterUtility::toExceptionMessage(e));
        }
        keyed = true;
        try {
            _setupFilter(modeObject, paddingScheme_);
        } catch (const CryptoPP::Exception& e) {
            throw LuzoStdException(Traits::CLAZZ, __LINE__, LuzoFilterUtility::toExceptionMessage(e));
        }
    };
    if (mode == ENCRYPT_MODE) {
        keyMode(modes_->encryption, modes_->encryptionKeyed);
    } else if (mode == DECRYPT_MODE) {
        keyMode(modes_->decryption, modes_->decryptionKeyed);
    } else {
        throw LuzoIllegalArgumentException(Traits::CLAZZ, __LINE__, "Unknown mode for block cipher.");
    }
    encrypting_ = mode == ENCRYPT_MODE;
    pending_ = 0;
    initialized_ = true;
}

template <class Traits>
void LuzoBlockCipherFilter<Traits>::initWithAuth(int, const ::luzo::security::key::LuzoKey&, const void*, size_t,
                                                 const void*, size_t, const void*, size_t) {
    throw LuzoUnsupportedOperationException(Traits::CLAZZ, __LINE__);
}

template <class Traits>
void LuzoBlockCipherFilter<Traits>::resync(const void* iv, size_t ivLength) {
    if constexpr (Traits::MODE == LuzoBlockMode::ECB) {
        (void)iv;
        (void)ivLength;
        throw LuzoUnsupportedOperationException(Traits::CLAZZ, __LINE__);
    } else {
        if (ivLength != IV_SIZE) {
            throw LuzoIllegalArgumentException(Traits::CLAZZ, __LINE__, ivSizeMessage(IV_SIZE));
        }
        std::memcpy(iv_, iv, IV_SIZE);
        auto restart = [&](auto& modeObject, bool keyed) {
            if (!keyed) {
                return;
            }
            try {
                modeObject.Resynchronize(iv_, static_cast<int>(IV_SIZE));
                _setupFilter(modeObject, paddingScheme_);
            } catch (const CryptoPP::Exception& e) {
                throw LuzoStdException(Traits::CLAZZ, __LINE__, LuzoFilterUtility::toExceptionMessage(e));
            }
        };
        if (encrypting_) {
            restart(modes_->encryption, modes_->encryptionKeyed);
        } else {
            restart(modes_->decryption, modes_->decryptionKeyed);
        }
    }
}

template <class Traits>
void LuzoBlockCipherFilter<Traits>::resyncWithAuth(const void*, size_t, const void*, size_t, const void*, size_t) {
    throw LuzoUnsupportedOperationException(Traits::CLAZZ, __LINE__);
}

template class LuzoBlockCipherFilter<ECB_AESTraits>;
template class LuzoBlockCipherFilter<CBC_AESTraits>;
template class LuzoBlockCipherFilter<CTR_AESTraits>;
template class LuzoBlockCipherFilter<ECB_DESTraits>;
template class LuzoBlockCipherFilter<CBC_DESTraits>;
template class LuzoBlockCipherFilter<CTR_DESTraits>;
template class LuzoBlockCipherFilter<ECB_DES_EDE3Traits>;
template class LuzoBlockCipherFilter<CBC_DES_EDE3Traits>;
template class LuzoBlockCipherFilter<CTR_DES_EDE3Traits>;
template class LuzoBlockCipherFilter<ECB_BlowfishTraits>;
template class LuzoBlockCipherFilter<CBC_BlowfishTraits>;
template class LuzoBlockCipherFilter<CTR_BlowfishTraits>;

}  // namespace luzo::crypto::_filter::impl
