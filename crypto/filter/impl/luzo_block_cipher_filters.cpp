/*
 * Implements a block cipher filter for AES, DES, triple DES and Blowfish in ECB, CBC and CTR,
 * choosing one of two engines per combination at compile time. An init call checks mode, IV and
 * key, then either keys an OpenSSL context through _start or a Crypto++ mode object through
 * _keyCryptoPP. On the OpenSSL side, updates and finals go through _feed, which cuts the input
 * into whole blocks, keeps the rest in a tail and parks output the caller has no room for in a
 * spill. Padding is added and checked here in _directFinal. The fields iv_, encrypting_,
 * paddingScheme_ and pending_ carry the state between calls, so an init must come before data.
 */
#include "crypto/filter/impl/luzo_block_cipher_filters.h"

#include <crypto++/aes.h>
#include <crypto++/blowfish.h>
#include <crypto++/des.h>
#include <crypto++/filters.h>
#include <crypto++/modes.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "crypto/crypto_exceptions.h"
#include "crypto/filter/impl/luzo_evp_direction.h"
#include "crypto/filter/impl/luzo_key_bytes.h"
#include "crypto/filter/luzo_filter_utility.h"
#include "foundation/rt/exceptions.h"

namespace luzo::crypto::_filter::impl {

using ::luzo::_rt::LuzoIllegalArgumentException;
using ::luzo::_rt::LuzoIllegalStateException;
using ::luzo::_rt::LuzoStdException;
using ::luzo::_rt::LuzoUnsupportedOperationException;

namespace {

// Maps an algorithm to its Crypto++ cipher class. The primary template has no body, so using an
// algorithm that lacks a specialisation stops the build instead of picking a wrong cipher.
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

// Maps a cipher class and a mode to the Crypto++ types for each direction. Enc and Dec are
// different types in ECB and CBC, so code that handles either direction has to be generic, as the
// lambdas in _keyCryptoPP and resync are.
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
// CTR enciphers a counter and XORs the result with the data, so undoing it is the same operation
// and the cipher's own decryption is not needed.
template <class C>
struct ModesOf<C, LuzoBlockMode::CTR> {
    // One CTR object serves either direction; each direction keeps its own.
    using Enc = typename CryptoPP::CTR_Mode<C>::Encryption;
    using Dec = typename CryptoPP::CTR_Mode<C>::Encryption;
};

// The argument is the length the mode demands, not the one it was given: passing 16 yields "(not
// 16 in bytes)". Callers therefore pass IV_SIZE, also when a caller's output buffer is too short
// for the IV.
std::string ivSizeMessage(size_t size) {
    return "Invalid IV vector size (not " + std::to_string(size) + " in bytes).";
}

// OpenSSL's default provider has AES in all three modes and triple DES in ECB and CBC; single DES
// and Blowfish are only in its legacy provider, and it has no triple DES in CTR: those stay on
// Crypto++.
template <class Traits>
constexpr bool RUNS_ON_EVP = Traits::ALGORITHM == LuzoBlockAlgorithm::AES ||
                             (Traits::ALGORITHM == LuzoBlockAlgorithm::DES_EDE3 && Traits::MODE != LuzoBlockMode::CTR);

// The texts the refusals always had, which callers and logs know.
constexpr const char* PLAIN_NOT_MULTIPLE =
    "CryptoPP::Exception INVALID_DATA_FORMAT StreamTransformationFilter: plaintext length is not a multiple of "
    "block size and NO_PADDING is specified";
constexpr const char* CIPHER_NOT_MULTIPLE =
    "CryptoPP::Exception INVALID_DATA_FORMAT StreamTransformationFilter: ciphertext length is not a multiple of "
    "block size";
constexpr const char* BAD_PADDING =
    "CryptoPP::Exception INVALID_DATA_FORMAT StreamTransformationFilter: invalid PKCS #7 block padding found";

// The OpenSSL name of the cipher for a key length, or null when the cipher takes no key of that
// length.
template <class Traits>
const char* evpNameFor(size_t keyLength) {
    if constexpr (Traits::ALGORITHM == LuzoBlockAlgorithm::AES) {
        static constexpr const char* NAMES[3][3] = {{"AES-128-ECB", "AES-128-CBC", "AES-128-CTR"},
                                                    {"AES-192-ECB", "AES-192-CBC", "AES-192-CTR"},
                                                    {"AES-256-ECB", "AES-256-CBC", "AES-256-CTR"}};
        // The enumerator's number picks the column, so the columns must stay in the numeric order
        // of LuzoBlockMode. Reordering either one alone would silently select another mode.
        const int mode = static_cast<int>(Traits::MODE);
        switch (keyLength) {
            case 16: return NAMES[0][mode];
            case 24: return NAMES[1][mode];
            case 32: return NAMES[2][mode];
            default: return nullptr;
        }
    } else {
        // Only triple DES in ECB or CBC gets here, as every caller is guarded by RUNS_ON_EVP. It
        // takes three full 8-byte keys, 24 bytes; a 16-byte two-key form yields null and so is
        // refused.
        if (keyLength != 24) {
            return nullptr;
        }
        return Traits::MODE == LuzoBlockMode::ECB ? "DES-EDE3-ECB" : "DES-EDE3-CBC";
    }
}

// The refusal of a key length, in the words it always had: the cipher and, but for ECB, the mode.
template <class Traits>
std::string keyLengthMessage(size_t keyLength) {
    // Built by hand because the OpenSSL path refuses the length before any cipher sees the key. On
    // the Crypto++ path the library raises its own exception and this function is not used.
    std::string text("CryptoPP::Exception INVALID_ARGUMENT ");
    text += Traits::WORD;
    if constexpr (Traits::MODE == LuzoBlockMode::CBC) {
        text += "/CBC";
    } else if constexpr (Traits::MODE == LuzoBlockMode::CTR) {
        text += "/CTR";
    }
    text += ": " + std::to_string(keyLength) + " is not a valid key length";
    return text;
}

// The state for the Crypto++ path: one mode object per direction, each with a flag telling whether
// it has had a key. The flags are set in _keyCryptoPP and read in resync.
template <class Traits, bool EVP = RUNS_ON_EVP<Traits>>
struct ObjectsOf {
    using Modes = ModesOf<typename CipherOf<Traits::ALGORITHM>::type, Traits::MODE>;
    typename Modes::Enc encryption;
    typename Modes::Dec decryption;
    // A mode object is resynchronised only once it has a key: before, it has no buffers.
    bool encryptionKeyed = false;
    bool decryptionKeyed = false;
};

// The state for the OpenSSL path. Each direction has its own context and remembered key, so going
// back and forth between encrypting and decrypting under one key does not redo the key setup. The
// tail and the spill are shared, since only one message is under way at a time.
template <class Traits>
struct ObjectsOf<Traits, true> {
    static constexpr size_t BLOCK = Traits::BLOCK_SIZE;
    LuzoEvpDirection encryption;
    LuzoEvpDirection decryption;
    // Input not yet given to the cipher: a partial block and, decrypting a padded message, the
    // block that may be the last one.
    uint8_t tail[2 * BLOCK] = {};
    // Bytes in use at the front of tail. After _feed it is below one block, or below two while
    // decrypting a padded message, so with 16-byte blocks it is at most 15 or 31. In CTR it stays
    // 0. The two-block size of tail depends on this limit.
    size_t tailLength = 0;
    LuzoCipherSpill spill;

    ~ObjectsOf() { OPENSSL_cleanse(tail, sizeof(tail)); }

    // Forgets the data of the current message but leaves both contexts and their keys alone, so
    // that _start can go on with a key already set.
    void dropMessage() noexcept {
        OPENSSL_cleanse(tail, sizeof(tail));
        tailLength = 0;
        spill.clear();
    }
};

}  // namespace

// The complete type behind modes_. Creating and destroying the objects needs it, so the
// constructors and the destructor have to stay below this definition.
template <class Traits>
struct LuzoBlockModeObjects : ObjectsOf<Traits> {};

template <class Traits>
LuzoBlockCipherFilter<Traits>::LuzoBlockCipherFilter() {
    try {
        modes_ = std::make_unique<LuzoBlockModeObjects<Traits>>();
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(Traits::CLAZZ, __LINE__, e);
    }
}

// Delegates first, so modes_ exists before the padding is looked at. Once the delegated
// constructor has finished, a throw from this body runs the destructor, and _destruct can then
// rely on modes_ being there.
template <class Traits>
LuzoBlockCipherFilter<Traits>::LuzoBlockCipherFilter(const std::string& padding) : LuzoBlockCipherFilter() {
    int scheme = LuzoFilterUtility::lookupPadding(padding);
    if constexpr (Traits::MODE == LuzoBlockMode::CTR) {
        // CTR works on single bytes and has no block to fill up, so a padding scheme would have no
        // meaning. The refusal comes before paddingScheme_ and name_ are set.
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
    if constexpr (RUNS_ON_EVP<Traits>) {
        modes_->dropMessage();
    }
    initialized_ = false;
    encrypting_ = false;
    paddingScheme_ = 0;
    OPENSSL_cleanse(iv_, sizeof(iv_));
}

template <class Traits>
bool LuzoBlockCipherFilter<Traits>::_isDirect() const {
    // Fixed at compile time. When true, _directUpdate and _directFinal do the work; when false,
    // the data goes through the stream made by _setupFilter, and _directFinal throws if it is
    // called.
    return RUNS_ON_EVP<Traits>;
}

template <class Traits>
void LuzoBlockCipherFilter<Traits>::getIV(void* out, size_t capacity) {
    // For ECB this does nothing and leaves the output untouched, whatever the capacity. Otherwise
    // it gives the IV last passed to an init or resync call, not the chaining value the cipher has
    // reached since.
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
            // Padding always adds at least one byte, so a total that is already whole blocks grows
            // by a full one: with 16-byte blocks, 20 bytes give 32 and 32 give 48. The total
            // includes bytes taken in earlier and not yet given out.
            return (total / BLOCK_SIZE + 1) * BLOCK_SIZE;
        }
        return LuzoFilterUtility::getOutputSize(total, 0, BLOCK_SIZE);
    }
}

template <class Traits>
bool LuzoBlockCipherFilter<Traits>::canResync() const {
    if constexpr (RUNS_ON_EVP<Traits>) {
        return Traits::MODE != LuzoBlockMode::ECB;
    } else {
        // Asks the encryption object whatever the current direction, because the answer depends on
        // the mode alone. It needs no key, so the call works before init.
        return modes_->encryption.IsResynchronizable();
    }
}

template <class Traits>
void LuzoBlockCipherFilter<Traits>::init(int mode, const ::luzo::security::key::LuzoKey& key) {
    // Only ECB can start without an IV. The other modes refuse here rather than run with one the
    // caller never chose.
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
        // Must come before the cipher is keyed: _start and _keyCryptoPP take no IV argument and
        // read iv_ instead. The length was checked above, so exactly IV_SIZE bytes are read from
        // the caller.
        std::memcpy(iv_, iv, IV_SIZE);
    }
    if constexpr (RUNS_ON_EVP<Traits>) {
        // Mode and key length are both checked before _start, so a bad argument leaves the
        // contexts and the key they hold as they were. _start also relies on this, as it passes
        // the result of evpNameFor on without a null check.
        if (mode != ENCRYPT_MODE && mode != DECRYPT_MODE) {
            throw LuzoIllegalArgumentException(Traits::CLAZZ, __LINE__, "Unknown mode for block cipher.");
        }
        if (evpNameFor<Traits>(keyBytes->size()) == nullptr) {
            throw ::luzo::security::LuzoInvalidKeyException(Traits::CLAZZ, __LINE__,
                                                            keyLengthMessage<Traits>(keyBytes->size()));
        }
        _start(mode == ENCRYPT_MODE, keyBytes->data(), keyBytes->size());
        // The direction and the counters change only after _start has succeeded; a throw from it
        // skips these lines.
        encrypting_ = mode == ENCRYPT_MODE;
        pending_ = 0;
        initialized_ = true;
    } else {
        _keyCryptoPP(mode, *keyBytes);
    }
}

template <class Traits>
void LuzoBlockCipherFilter<Traits>::_keyCryptoPP(int mode, const LuzoKeyBytes& keyBytes) {
    if constexpr (RUNS_ON_EVP<Traits>) {
        (void)mode;
        (void)keyBytes;
    } else {
        // Generic because the two directions are different types. A failure while setting the key
        // is reported as an invalid key, one while building the stream as a general error, hence
        // the two try blocks.
        auto keyMode = [&](auto& modeObject, bool& keyed) {
            try {
                if constexpr (Traits::MODE == LuzoBlockMode::ECB) {
                    modeObject.SetKey(keyBytes.data(), keyBytes.size());
                } else {
                    modeObject.SetKeyWithIV(keyBytes.data(), keyBytes.size(), iv_, IV_SIZE);
                }
            } catch (const CryptoPP::Exception& e) {
                throw ::luzo::security::LuzoInvalidKeyException(Traits::CLAZZ, __LINE__,
                                                                LuzoFilterUtility::toExceptionMessage(e));
            }
            // Set before the stream is built: the object has its key from here on, even if
            // _setupFilter throws, and a later resync may use it.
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
        if constexpr (RUNS_ON_EVP<Traits>) {
            // The direction is that of the last init; resync cannot change it. If that direction
            // never got a key, the new IV is stored in iv_ and the call returns without an error.
            LuzoEvpDirection& d = encrypting_ ? modes_->encryption : modes_->decryption;
            if (!d.isKeyed()) {
                return;
            }
            // What the message so far still held is dropped; only the IV is new.
            modes_->dropMessage();
            // Null for the cipher and the key tells OpenSSL to keep both and replace only the IV,
            // so the key schedule is not computed again.
            if (EVP_CipherInit_ex(d.context(), nullptr, nullptr, nullptr, iv_, encrypting_ ? 1 : 0) != 1) {
                throw LuzoStdException(Traits::CLAZZ, __LINE__, "The IV could not be set.");
            }
        } else {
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
}

template <class Traits>
void LuzoBlockCipherFilter<Traits>::_start(bool encrypt, const uint8_t* key, size_t keyLength) {
    if constexpr (RUNS_ON_EVP<Traits>) {
        LuzoEvpDirection& d = encrypt ? modes_->encryption : modes_->decryption;
        EVP_CIPHER_CTX* context = d.context();
        const int enc = encrypt ? 1 : 0;
        const unsigned char* iv = IV_SIZE != 0 ? iv_ : nullptr;
        // Whatever the last message left is dropped, as a new stream dropped it.
        modes_->dropMessage();
        if (d.holdsKey(key, keyLength)) {
            // The key schedule stays; only the IV is new. ECB has none, and holds nothing else.
            if (IV_SIZE != 0 && EVP_CipherInit_ex(context, nullptr, nullptr, nullptr, iv, enc) != 1) {
                throw LuzoStdException(Traits::CLAZZ, __LINE__, "The IV could not be set.");
            }
            return;
        }
        // The remembered key is dropped before the context changes and recorded again only after
        // both OpenSSL calls succeed. Otherwise a failed init would leave holdsKey matching a key
        // the context does not really hold, and the next call would skip the setup.
        d.forgetKey();
        const EVP_CIPHER* cipher = d.fetch(evpNameFor<Traits>(keyLength));
        // Padding is done here: the context never holds back a block, and chains on over the end
        // of a message because its final step is never called.
        if (EVP_CipherInit_ex2(context, cipher, key, iv, enc, nullptr) != 1 ||
            EVP_CIPHER_CTX_set_padding(context, 0) != 1) {
            throw ::luzo::security::LuzoInvalidKeyException(Traits::CLAZZ, __LINE__, "The key could not be set.");
        }
        d.rememberKey(key, keyLength);
    } else {
        (void)encrypt;
        (void)key;
        (void)keyLength;
    }
}

// Runs the context of the current direction over the input and writes as many bytes as it reads.
// In ECB and CBC the length must be whole blocks; a partial one would stay in the context, make
// written smaller than piece and end in the exception. A length of 0 does nothing.
template <class Traits>
void LuzoBlockCipherFilter<Traits>::_run(const uint8_t* in, size_t inLength, uint8_t* out) {
    if constexpr (RUNS_ON_EVP<Traits>) {
        EVP_CIPHER_CTX* context = (encrypting_ ? modes_->encryption : modes_->decryption).context();
        // The length of one call is an int; pieces of whole blocks keep the context from holding any.
        constexpr size_t MAX_PIECE = (INT_MAX / 2) / BLOCK_SIZE * BLOCK_SIZE;
        while (inLength > 0) {
            const size_t piece = std::min(inLength, MAX_PIECE);
            int written = 0;
            if (EVP_CipherUpdate(context, out, &written, in, static_cast<int>(piece)) != 1 ||
                static_cast<size_t>(written) != piece) {
                throw LuzoStdException(Traits::CLAZZ, __LINE__, "The cipher refused its input.");
            }
            in += piece;
            out += piece;
            inLength -= piece;
        }
    } else {
        (void)in;
        (void)inLength;
        (void)out;
    }
}

// Moves input through the cipher and returns the number of bytes written to out, never more than
// outCapacity. All input is consumed at once; what cannot be ciphered yet waits in the tail, and
// what does not fit in out waits in the spill for the next call.
template <class Traits>
size_t LuzoBlockCipherFilter<Traits>::_feed(const uint8_t* in, size_t inLength, uint8_t* out, size_t outCapacity) {
    if constexpr (RUNS_ON_EVP<Traits>) {
        auto& o = *modes_;
        // Older output has to leave before anything new is written, or the bytes would reach the
        // caller out of order.
        size_t produced = o.spill.drain(out, outCapacity);
        // CTR gives out every byte at once; ECB and CBC whole blocks, and decrypting a padded
        // message they keep back the block that may be the last.
        constexpr bool STREAM = Traits::MODE == LuzoBlockMode::CTR;
        const size_t hold =
            !STREAM && !encrypting_ && paddingScheme_ == LuzoFilterUtility::PKCS5_PADDING ? BLOCK_SIZE : 0;
        const size_t total = o.tailLength + inLength;
        size_t release = 0;
        if (STREAM) {
            release = total;
        } else if (total >= hold + BLOCK_SIZE) {
            // With 16-byte blocks, 40 bytes and nothing held back release 32 and keep 8. When
            // decrypting a padded message the same 40 release 16 and keep 24, and 32 release 16
            // and keep a whole block, which may turn out to be the padding.
            release = (total - hold) / BLOCK_SIZE * BLOCK_SIZE;
        }
        if (release == 0) {
            // The test keeps memcpy away from a null input on an empty call. The copy fits because
            // a total that releases nothing is below two blocks.
            if (inLength != 0) {
                std::memcpy(o.tail + o.tailLength, in, inLength);
                o.tailLength = total;
            }
            return produced;
        }
        // Writing straight to the caller is allowed only if nothing older still waits and the
        // whole release fits. Otherwise all of it goes behind what the spill holds, and as much as
        // fits is drained from there.
        const bool direct = o.spill.waiting() == 0 && release <= outCapacity - produced;
        uint8_t* to = direct ? out + produced : o.spill.reserve(release);
        // The kept bytes come first: whole blocks of them alone, else completed from the input.
        size_t fromTail = std::min(o.tailLength, release);
        size_t fromInput = release - fromTail;
        // Completes a partial block from the input. Holding 5 bytes and given 30, with 16-byte
        // blocks, release is 32: 11 bytes fill the tail to 16, another 16 run directly from the
        // input and 3 are kept. The input always has enough for the fill, because release is a
        // multiple of the block size.
        if (fromTail != 0 && fromTail % BLOCK_SIZE != 0 && fromInput != 0) {
            const size_t fill = BLOCK_SIZE - fromTail % BLOCK_SIZE;
            std::memcpy(o.tail + o.tailLength, in, fill);
            o.tailLength += fill;
            fromTail += fill;
            fromInput -= fill;
            in += fill;
            inLength -= fill;
        }
        _run(o.tail, fromTail, to);
        _run(in, fromInput, to + fromTail);
        const size_t keptTail = o.tailLength - fromTail;
        // When the tail held more than was released, its remainder must move to the front before
        // the unused input is appended. Holding 20 and given 20 while decrypting padded data, 16
        // run, 4 move down and the 20 new bytes follow them.
        std::memmove(o.tail, o.tail + fromTail, keptTail);
        std::memcpy(o.tail + keptTail, in + fromInput, inLength - fromInput);
        o.tailLength = keptTail + inLength - fromInput;
        // Clears everything beyond the bytes still in use, including the copies the move left
        // behind.
        OPENSSL_cleanse(o.tail + o.tailLength, sizeof(o.tail) - o.tailLength);
        if (direct) {
            return produced + release;
        }
        o.spill.commit(release);
        return produced + o.spill.drain(out + produced, outCapacity - produced);
    } else {
        (void)in;
        (void)inLength;
        (void)out;
        (void)outCapacity;
        return 0;
    }
}

template <class Traits>
size_t LuzoBlockCipherFilter<Traits>::_directUpdate(const void* in, size_t inLength, void* out, size_t outCapacity) {
    const size_t produced = _feed(static_cast<const uint8_t*>(in), inLength, static_cast<uint8_t*>(out), outCapacity);
    // Keeps pending_ at the number of bytes taken in and not yet given out: 5 held, 30 in and 32
    // out leave 3. getOutputSize counts on it. If _feed throws, pending_ is not changed.
    pending_ += inLength;
    pending_ -= produced;
    return produced;
}

template <class Traits>
size_t LuzoBlockCipherFilter<Traits>::_directFinal(const void* in, size_t inLength, void* out, size_t outCapacity) {
    if constexpr (RUNS_ON_EVP<Traits>) {
        auto& o = *modes_;
        auto* to = static_cast<uint8_t*>(out);
        const auto* bytes = static_cast<const uint8_t*>(in);
        if constexpr (Traits::MODE == LuzoBlockMode::CTR) {
            // Checked before any input is taken, so a buffer that is too short leaves the CTR
            // message as it was. The block modes differ: there a refusal ends the message.
            if (o.spill.waiting() + inLength > outCapacity) {
                throw LuzoIllegalStateException(Traits::CLAZZ, __LINE__, "Unexpected maximum retrievable length.");
            }
            const size_t produced = _feed(bytes, inLength, to, outCapacity);
            pending_ = 0;
            return produced;
        } else {
            const bool padded = paddingScheme_ == LuzoFilterUtility::PKCS5_PADDING;
            uint8_t last[BLOCK_SIZE];
            size_t produced = 0;
            try {
                // Everything but what only the end decides goes through as in an update; the
                // caller's room was checked against all the message can still give.
                produced = _feed(bytes, inLength, to, outCapacity);
                // Anything still waiting means the caller's buffer was too small. No later call
                // belongs to this message, so the rest could not be delivered.
                if (o.spill.waiting() != 0) {
                    throw LuzoIllegalStateException(Traits::CLAZZ, __LINE__, "Unexpected maximum retrievable length.");
                }
                if (encrypting_ && padded) {
                    // Encrypting holds nothing back, so the tail is shorter than a block and count
                    // runs from 1 to the block size. With 16-byte blocks, 4 bytes left get 12
                    // bytes of value 12; an empty tail gets a full block of value 16.
                    const size_t count = BLOCK_SIZE - o.tailLength;
                    std::memcpy(last, o.tail, o.tailLength);
                    std::memset(last + o.tailLength, static_cast<int>(count), count);
                    if (produced + BLOCK_SIZE > outCapacity) {
                        throw LuzoIllegalStateException(Traits::CLAZZ, __LINE__,
                                                        "Unexpected maximum retrievable length.");
                    }
                    _run(last, BLOCK_SIZE, to + produced);
                    produced += BLOCK_SIZE;
                } else if (!padded) {
                    if (o.tailLength != 0) {
                        throw LuzoStdException(Traits::CLAZZ, __LINE__,
                                               encrypting_ ? PLAIN_NOT_MULTIPLE : CIPHER_NOT_MULTIPLE);
                    }
                } else {
                    // The held-back rule leaves exactly one block here if the ciphertext was whole
                    // blocks and not empty. A total of 40 leaves 24 and an empty message leaves 0;
                    // both are refused, since padded ciphertext has at least one block.
                    if (o.tailLength != BLOCK_SIZE) {
                        throw LuzoStdException(Traits::CLAZZ, __LINE__, CIPHER_NOT_MULTIPLE);
                    }
                    _run(o.tail, BLOCK_SIZE, last);
                    // Checked without branching on the bytes: every pad byte holds the count.
                    const uint8_t count = last[BLOCK_SIZE - 1];
                    // A count of 0 or above the block size is marked here and the loop still runs
                    // in full. For a count too large, the subtraction in the loop wraps to a huge
                    // number, no index matches, and this mark alone causes the refusal.
                    unsigned bad = static_cast<unsigned>(count == 0) | static_cast<unsigned>(count > BLOCK_SIZE);
                    for (size_t i = 0; i < BLOCK_SIZE; ++i) {
                        const unsigned inPad = static_cast<unsigned>(i >= BLOCK_SIZE - count);
                        bad |= inPad & static_cast<unsigned>(last[i] != count);
                    }
                    if (bad != 0) {
                        throw LuzoStdException(Traits::CLAZZ, __LINE__, BAD_PADDING);
                    }
                    // Between 0 and one byte less than a block: a last byte of 4 in a 16-byte
                    // block keeps 12, a block of pure padding keeps none. The room is checked
                    // against this real size, so a buffer that is exactly long enough is accepted.
                    const size_t kept = BLOCK_SIZE - count;
                    if (produced + kept > outCapacity) {
                        throw LuzoIllegalStateException(Traits::CLAZZ, __LINE__,
                                                        "Unexpected maximum retrievable length.");
                    }
                    std::memcpy(to + produced, last, kept);
                    produced += kept;
                }
            } catch (...) {
                // Any exception ends the message: the plaintext block, the tail and the spill are
                // cleared and pending_ returns to 0, so the call cannot be repeated with a larger
                // buffer. Blocks _feed had already written stay in the caller's buffer.
                OPENSSL_cleanse(last, sizeof(last));
                o.dropMessage();
                pending_ = 0;
                throw;
            }
            OPENSSL_cleanse(last, sizeof(last));
            o.dropMessage();
            pending_ = 0;
            return produced;
        }
    } else {
        (void)in;
        (void)inLength;
        (void)out;
        (void)outCapacity;
        throw LuzoIllegalStateException(Traits::CLAZZ, __LINE__);
    }
}

template <class Traits>
void LuzoBlockCipherFilter<Traits>::resyncWithAuth(const void*, size_t, const void*, size_t, const void*, size_t) {
    throw LuzoUnsupportedOperationException(Traits::CLAZZ, __LINE__);
}

// The member bodies are visible only in this file, so other files can link only against the
// combinations instantiated here. A new algorithm or mode needs its own line below, besides its
// traits and the mappings at the top.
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
