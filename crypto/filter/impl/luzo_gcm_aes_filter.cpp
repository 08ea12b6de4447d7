/*
 * Encrypts and decrypts AES-GCM messages, writing straight into the caller's buffer and parking
 * what does not fit. A start stores the IV, picks the direction and either builds a key schedule
 * or, through _restart, reuses the one the context holds; a resync begins the next message under
 * the same key. _directUpdate and _directFinal then feed _cipher, and _directFinal appends or
 * checks the tag. After that, finished blocks further input until the next start or resync. Both
 * directions share one Objects, so starting one drops output still waiting from the other.
 */
#include "crypto/filter/impl/luzo_gcm_aes_filter.h"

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
constexpr const char* IV_SIZE_MESSAGE = "Invalid IV vector size (not 16 in bytes).";
}

namespace {

// The text a failed tag was always reported with, which callers and logs know.
constexpr const char* TAG_MISMATCH =
    "CryptoPP::Exception DATA_INTEGRITY_CHECK_FAILED HashVerificationFilter: message hash or MAC not valid";
constexpr const char* NEEDS_IV = "The message is over; a new IV is needed for the next one.";

// Takes the key length in bytes. The nullptr for other lengths lets initWithAuth refuse the key
// before a context is touched.
const EVP_CIPHER* cipherFor(size_t keyLength) {
    switch (keyLength) {
        case 16: return EVP_aes_128_gcm();
        case 24: return EVP_aes_192_gcm();
        case 32: return EVP_aes_256_gcm();
        default: return nullptr;
    }
}

}  // namespace

// State of the message under way, plus the two directions that outlive it. Each direction keeps
// its own context and key, so switching between encrypting and decrypting does not cost a new key
// schedule; the fields below them are reset at every message start.
struct LuzoGCM_AESFilter::Objects {
    LuzoEvpDirection encryption;
    LuzoEvpDirection decryption;
    // Points at one of the two members above. It is null until a key was first set, and update and
    // final refuse to run while it is.
    LuzoEvpDirection* current = nullptr;
    // The message is over: until a new IV is set, nothing more goes through.
    bool finished = false;
    // Decryption: the tag came with the initialisation, else it is the last 16 input bytes.
    bool tagGiven = false;
    // The length as given, not as copied: a 20-byte tag puts 16 bytes into tag but leaves 20 here,
    // and _directFinal then refuses it.
    size_t tagLength = 0;
    uint8_t tag[TAG_SIZE] = {};
    // The newest input bytes of a decryption without a separate tag, at most 16. They are not
    // deciphered while they may still turn out to be the tag.
    uint8_t held[TAG_SIZE] = {};
    size_t heldCount = 0;
    LuzoCipherSpill spill;

    ~Objects() {
        OPENSSL_cleanse(tag, sizeof(tag));
        OPENSSL_cleanse(held, sizeof(held));
    }
};

LuzoGCM_AESFilter::LuzoGCM_AESFilter() {
    try {
        objects_ = std::make_unique<Objects>();
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

// The delegated constructor has completed by the time the padding is checked, so a throw from here
// still runs the destructor and finds objects_ set.
LuzoGCM_AESFilter::LuzoGCM_AESFilter(const std::string& padding) : LuzoGCM_AESFilter() {
    if (LuzoFilterUtility::lookupPadding(padding) != LuzoFilterUtility::NO_PADDING) {
        throw LuzoNoSuchPaddingException(CLAZZ, __LINE__,
                                         "The given padding rather than NoPadding is not supported ont CTR mode.");
    }
    name_ = LuzoFilterUtility::toAlgorithmName("AES", "GCM", LuzoFilterUtility::NO_PADDING);
}

LuzoGCM_AESFilter::~LuzoGCM_AESFilter() { _destruct(); }

void LuzoGCM_AESFilter::_destruct() noexcept {
    _dropFilter();
    _wipeSpill();
    initialized_ = false;
    encrypting_ = false;
    paddingScheme_ = 0;
    OPENSSL_cleanse(iv_, sizeof(iv_));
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

bool LuzoGCM_AESFilter::canResync() const { return true; }

void LuzoGCM_AESFilter::init(int, const ::luzo::security::key::LuzoKey&) {
    // A message cannot start here without an IV, so this form is refused for both modes.
    throw LuzoUnsupportedOperationException(CLAZZ, __LINE__);
}

void LuzoGCM_AESFilter::initWithIV(int mode, const ::luzo::security::key::LuzoKey& key, void* iv, size_t ivLength) {
    // With no additional data and no tag passed, a decryption takes the last 16 input bytes as the
    // tag.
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
    if (mode != ENCRYPT_MODE && mode != DECRYPT_MODE) {
        throw LuzoIllegalArgumentException(CLAZZ, __LINE__, "Unknown mode for block cipher.");
    }
    if (cipherFor(keyBytes->size()) == nullptr) {
        // The same text the block filters give for a refused key, so callers see one form for every cipher.
        throw ::luzo::security::LuzoInvalidKeyException(
            CLAZZ, __LINE__,
            "CryptoPP::Exception INVALID_ARGUMENT AES: " + std::to_string(keyBytes->size()) +
                " is not a valid key length");
    }
    // A failed start leaves the filter uninitialised, as a failed key schedule did.
    initialized_ = false;
    // iv_ has to be filled before this call, since _start and _restart read the IV from there.
    _start(mode == ENCRYPT_MODE, keyBytes->data(), keyBytes->size(), aad, aadLength, tag, tagLength);
    encrypting_ = mode == ENCRYPT_MODE;
    pending_ = 0;
    initialized_ = true;
}

void LuzoGCM_AESFilter::_start(bool encrypt, const uint8_t* key, size_t keyLength, const void* aad, size_t aadLength,
                               const void* tag, size_t tagLength) {
    LuzoEvpDirection& d = encrypt ? objects_->encryption : objects_->decryption;
    EVP_CIPHER_CTX* context = d.context();
    const int enc = encrypt ? 1 : 0;
    const bool sameKey = d.holdsKey(key, keyLength);
    if (!sameKey) {
        // The old key is forgotten first: if a step below fails, the context may be half set, and
        // a later start under the old key must build its schedule again rather than trust it.
        d.forgetKey();
        // The order matters. The cipher is chosen first, then the IV length, because GCM in
        // OpenSSL defaults to 12 bytes, and only then are key and IV given. The null cipher in the
        // last call keeps the earlier choice and its 16-byte IV length.
        if (EVP_CipherInit_ex(context, cipherFor(keyLength), nullptr, nullptr, nullptr, enc) != 1 ||
            EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(IV_SIZE), nullptr) != 1 ||
            EVP_CipherInit_ex(context, nullptr, nullptr, key, iv_, enc) != 1) {
            throw ::luzo::security::LuzoInvalidKeyException(CLAZZ, __LINE__, "The key could not be set.");
        }
        d.rememberKey(key, keyLength);
    }
    objects_->current = &d;
    if (sameKey) {
        _restart(aad, aadLength, tag, tagLength);
    } else {
        // The context holds the new IV already; the rest of a message's start follows.
        _wipeSpill();
        objects_->finished = false;
        objects_->heldCount = 0;
        objects_->tagGiven = false;
        objects_->tagLength = 0;
        const bool additionalData = aad != nullptr && aadLength != 0;
        if (additionalData) {
            int n = 0;
            // A null output marks these bytes as additional data: they are authenticated but not
            // encrypted, and have to go in before any text.
            if (EVP_CipherUpdate(context, nullptr, &n, static_cast<const uint8_t*>(aad),
                                 static_cast<int>(aadLength)) != 1) {
                throw LuzoStdException(CLAZZ, __LINE__, "The additional data could not be taken.");
            }
        }
        if (!encrypt && additionalData && tag != nullptr && tagLength != 0) {
            objects_->tagGiven = true;
            objects_->tagLength = tagLength;
            std::memcpy(objects_->tag, tag, std::min(tagLength, TAG_SIZE));
        }
    }
}

// Begins a message on a direction that already holds its key schedule. It expects current to be
// set and iv_ to hold the new IV. Everything left from the previous message, finished or not, is
// dropped first.
void LuzoGCM_AESFilter::_restart(const void* aad, size_t aadLength, const void* tag, size_t tagLength) {
    LuzoEvpDirection& d = *objects_->current;
    EVP_CIPHER_CTX* context = d.context();
    // The direction is read from which member current points to, so it does not depend on
    // encrypting_, which initWithAuth updates only after the start succeeded.
    const int enc = &d == &objects_->encryption ? 1 : 0;
    _wipeSpill();
    objects_->finished = false;
    objects_->heldCount = 0;
    objects_->tagGiven = false;
    objects_->tagLength = 0;
    // Only the IV is new: the key schedule stays.
    if (EVP_CipherInit_ex(context, nullptr, nullptr, nullptr, iv_, enc) != 1) {
        throw LuzoStdException(CLAZZ, __LINE__, "The IV could not be set.");
    }
    const bool additionalData = aad != nullptr && aadLength != 0;
    if (additionalData) {
        int n = 0;
        if (EVP_CipherUpdate(context, nullptr, &n, static_cast<const uint8_t*>(aad), static_cast<int>(aadLength)) !=
            1) {
            throw LuzoStdException(CLAZZ, __LINE__, "The additional data could not be taken.");
        }
    }
    // Only with additional data does a separate tag count; without, the tag ends the input.
    if (enc == 0 && additionalData && tag != nullptr && tagLength != 0) {
        objects_->tagGiven = true;
        objects_->tagLength = tagLength;
        // At most 16 bytes are copied, which keeps a longer tag within the array; tagLength still
        // records the real length for the check at the end.
        std::memcpy(objects_->tag, tag, std::min(tagLength, TAG_SIZE));
    }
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
    LuzoEvpDirection& d = encrypting_ ? objects_->encryption : objects_->decryption;
    // Without a key in this direction no message can start: the IV is stored and the call returns
    // without an error.
    if (!d.isKeyed()) {
        return;
    }
    objects_->current = &d;
    _restart(aad, aadLength, tag, tagLength);
}

void LuzoGCM_AESFilter::_wipeSpill() noexcept { objects_->spill.clear(); }

size_t LuzoGCM_AESFilter::_drainSpill(uint8_t* out, size_t outCapacity) noexcept {
    return objects_->spill.drain(out, outCapacity);
}

// Gives out waiting bytes first, then the output for the new input, and returns how many bytes
// went to out. With 4 bytes waiting, room for 10 and 12 bytes of input, it drains 4, runs all 12
// into the spill, drains 6 more and returns 10, leaving 6 for the next call. With no input it only
// drains.
size_t LuzoGCM_AESFilter::_cipher(const uint8_t* in, size_t inLength, uint8_t* out, size_t outCapacity) {
    Objects& o = *objects_;
    EVP_CIPHER_CTX* context = o.current->context();
    size_t produced = _drainSpill(out, outCapacity);
    if (inLength == 0) {
        return produced;
    }
    auto run = [&](const uint8_t* from, size_t length, uint8_t* to) {
        // The length of one call is an int.
        while (length > 0) {
            const size_t piece = std::min<size_t>(length, INT_MAX / 2);
            int written = 0;
            // GCM works as a stream, so each piece must yield as many bytes as it took; the
            // callers' arithmetic relies on that.
            if (EVP_CipherUpdate(context, to, &written, from, static_cast<int>(piece)) != 1 ||
                static_cast<size_t>(written) != piece) {
                throw LuzoStdException(CLAZZ, __LINE__, "The cipher refused its input.");
            }
            from += piece;
            to += piece;
            length -= piece;
        }
    };
    // Writing directly is right only when nothing waits any more, else new output would overtake
    // older bytes.
    if (o.spill.waiting() == 0 && inLength <= outCapacity - produced) {
        run(in, inLength, out + produced);
        return produced + inLength;
    }
    // The rest waits in the spill, behind what is still there.
    run(in, inLength, o.spill.reserve(inLength));
    // Committed only after the whole input went through, so a throw above adds no bytes to those
    // waiting.
    o.spill.commit(inLength);
    return produced + _drainSpill(out + produced, outCapacity - produced);
}

size_t LuzoGCM_AESFilter::_directUpdate(const void* in, size_t inLength, void* out, size_t outCapacity) {
    Objects& o = *objects_;
    if (o.finished || o.current == nullptr) {
        throw LuzoStdException(CLAZZ, __LINE__, NEEDS_IV);
    }
    const auto* bytes = static_cast<const uint8_t*>(in);
    auto* to = static_cast<uint8_t*>(out);
    if (encrypting_ || o.tagGiven) {
        // When encrypting, or when the tag came separately, all input is text and nothing needs
        // holding back.
        return _cipher(bytes, inLength, to, outCapacity);
    }
    // The last TAG_SIZE bytes of all input are held back: they are the tag.
    const size_t total = o.heldCount + inLength;
    // While no more than 16 bytes have come, all of them could be the tag, so they are only
    // collected; the call can still give out what waits in the spill.
    if (total <= TAG_SIZE) {
        if (inLength != 0) {
            std::memcpy(o.held + o.heldCount, bytes, inLength);
        }
        o.heldCount = total;
        return _drainSpill(to, outCapacity);
    }
    // Everything but the newest 16 bytes is now known to be text, and the held bytes go first as
    // they are older. With 10 held and 10 new, release is 4: 4 held bytes are deciphered, 6 move
    // to the front and the 10 new ones follow them, making 16 again. With 16 held and 20 new,
    // release is 20: all 16 held bytes and 4 new ones go through, and the last 16 new ones are
    // kept.
    const size_t release = total - TAG_SIZE;
    const size_t fromHeld = std::min(o.heldCount, release);
    size_t produced = _cipher(o.held, fromHeld, to, outCapacity);
    const size_t fromInput = release - fromHeld;
    produced += _cipher(bytes, fromInput, to + produced, outCapacity - produced);
    const size_t keptHeld = o.heldCount - fromHeld;
    std::memmove(o.held, o.held + fromHeld, keptHeld);
    if (inLength > fromInput) {
        std::memcpy(o.held + keptHeld, bytes + fromInput, inLength - fromInput);
    }
    o.heldCount = TAG_SIZE;
    return produced;
}

size_t LuzoGCM_AESFilter::_directFinal(const void* in, size_t inLength, void* out, size_t outCapacity) {
    Objects& o = *objects_;
    if (o.finished || o.current == nullptr) {
        throw LuzoStdException(CLAZZ, __LINE__, NEEDS_IV);
    }
    auto* to = static_cast<uint8_t*>(out);
    EVP_CIPHER_CTX* context = o.current->context();
    if (encrypting_) {
        // Checked before any input is consumed, so a caller with too small a buffer gets the error
        // while the message is still open. With 4 bytes waiting and 20 of input, 40 bytes are
        // needed. Once this passes, _cipher leaves nothing in the spill and 16 bytes remain for
        // the tag.
        const size_t need = o.spill.waiting() + inLength + TAG_SIZE;
        if (need > outCapacity) {
            throw LuzoIllegalStateException(CLAZZ, __LINE__, "Unexpected maximum retrievable length.");
        }
        size_t produced = _cipher(static_cast<const uint8_t*>(in), inLength, to, outCapacity);
        int written = 0;
        o.finished = true;
        // Finishing GCM yields no more text, so the tag goes to the same position, right behind
        // the last ciphertext byte.
        if (EVP_EncryptFinal_ex(context, to + produced, &written) != 1 ||
            EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_GET_TAG, static_cast<int>(TAG_SIZE), to + produced) != 1) {
            throw LuzoStdException(CLAZZ, __LINE__, "The tag could not be made.");
        }
        pending_ = 0;
        return produced + TAG_SIZE;
    }
    o.finished = true;
    size_t produced = 0;
    try {
        o.finished = false;
        // Takes the last input like any update; without a separate tag, the bytes left in held
        // afterwards are the tag.
        produced = _directUpdate(in, inLength, out, outCapacity);
        o.finished = true;
        // Plaintext that does not fit has already passed through the context, so unlike in
        // encryption this ends the message.
        if (o.spill.waiting() != 0) {
            throw LuzoIllegalStateException(CLAZZ, __LINE__, "Unexpected maximum retrievable length.");
        }
        // Fewer than 16 bytes came in the whole message, for example 10, so there is no complete
        // tag to check.
        if (!o.tagGiven && o.heldCount != TAG_SIZE) {
            throw LuzoIllegalStateException(CLAZZ, __LINE__, "Invalid length of authentication tag data is input.");
        }
        // A separate tag must be exactly 16 bytes. One of 12 is not refused at the start but here,
        // with the same text as a wrong tag.
        const bool tagUsable = !o.tagGiven || o.tagLength == TAG_SIZE;
        int written = 0;
        if (!tagUsable ||
            EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_TAG, static_cast<int>(TAG_SIZE),
                                o.tagGiven ? o.tag : o.held) != 1 ||
            EVP_DecryptFinal_ex(context, to + produced, &written) != 1) {
            throw LuzoStdException(CLAZZ, __LINE__,
                                   std::string(TAG_MISMATCH));
        }
    } catch (...) {
        // Whatever went wrong, the message is over: unserved plaintext and held bytes are wiped,
        // and the next update or final asks for a new IV.
        o.finished = true;
        _wipeSpill();
        OPENSSL_cleanse(o.held, sizeof(o.held));
        o.heldCount = 0;
        pending_ = 0;
        throw;
    }
    OPENSSL_cleanse(o.held, sizeof(o.held));
    o.heldCount = 0;
    pending_ = 0;
    return produced;
}

}  // namespace luzo::crypto::_filter::impl
