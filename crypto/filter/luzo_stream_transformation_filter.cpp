/*
 * Moves data through one Crypto++ stream, from the caller's input to the caller's output. A
 * subclass first calls one of the setup methods, which build the stream, and has to set
 * initialized_ itself; update may then run many times before doFinal ends the message. Input goes
 * through _defChannelPut, which chooses the channel and, when a tag is expected at the end of the
 * input, keeps the last 16 bytes back until _messageEnd. pending_ counts the input bytes not yet
 * matched by output. Filters that answer true to _isDirect bypass the stream entirely.
 */
#include "crypto/filter/luzo_stream_transformation_filter.h"

#include <crypto++/cryptlib.h>
#include <crypto++/filters.h>
#include <crypto++/pubkey.h>

#include <openssl/crypto.h>

#include <cstring>
#include <new>

#include "crypto/crypto_exceptions.h"
#include "crypto/filter/luzo_filter_utility.h"
#include "foundation/rt/exceptions.h"

namespace luzo::crypto::_filter {

using ::luzo::_rt::LuzoIllegalStateException;
using ::luzo::_rt::LuzoStdException;
using impl::LuzoFilterUtility;

namespace {
constexpr const char* NOT_INITIALIZED = "Cipher filter is not initialized.";
constexpr const char* PUT_NOT_ACCEPTED = "Please support buffering in update for put result.";
}  // namespace

LuzoStreamTransformationFilter::LuzoStreamTransformationFilter() = default;

LuzoStreamTransformationFilter::~LuzoStreamTransformationFilter() { _destruct(); }

void LuzoStreamTransformationFilter::_destruct() noexcept {
    stream_.reset();
    pending_ = 0;
    initialized_ = false;
    encrypting_ = false;
    additionalData_ = false;
    aeStream_ = nullptr;
    adStream_ = nullptr;
    heldTag_ = false;
    // A plain memset on an object about to die may be removed by the optimiser; OPENSSL_cleanse is
    // made not to be.
    OPENSSL_cleanse(heldTagBuffer_, sizeof(heldTagBuffer_));
    heldTagPosition_ = nullptr;
    heldTagCount_ = 0;
}

// The two raw pointers only point at the object stream_ owns, so they must be cleared with it or
// they would dangle. pending_, initialized_ and encrypting_ are left alone, which lets a setup
// method replace the stream during initialisation.
void LuzoStreamTransformationFilter::_clearStream() noexcept {
    stream_.reset();
    aeStream_ = nullptr;
    adStream_ = nullptr;
    additionalData_ = false;
    heldTag_ = false;
    heldTagPosition_ = nullptr;
    heldTagCount_ = 0;
}

void LuzoStreamTransformationFilter::_dropFilter() noexcept {
    _clearStream();
    initialized_ = false;
}

template <class Make>
void LuzoStreamTransformationFilter::_installStream(Make make) {
    // The old stream goes first, so if the allocation fails there is none at all, and _checkFilter
    // refuses further use instead of data running through the old cipher.
    _clearStream();
    try {
        stream_.reset(make());
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

size_t LuzoStreamTransformationFilter::update(const void* in, size_t inLength, void* out, size_t outCapacity) {
    if (!initialized_) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__, NOT_INITIALIZED);
    }
    // Must come before _checkFilter, since a direct filter need not have a stream.
    if (_isDirect()) {
        return _directUpdate(in, inLength, out, outCapacity);
    }
    _checkFilter();
    try {
        // Crypto++ returns the number of bytes it did not take, so anything but zero means input
        // would be lost.
        if (_defChannelPut(in, inLength) != 0) {
            throw LuzoIllegalStateException(CLAZZ, __LINE__, PUT_NOT_ACCEPTED);
        }
        pending_ += inLength;
        size_t ready = static_cast<size_t>(stream_->MaxRetrievable());
        // Suppose 20 bytes go in, 16 are ready and there is room for 10: 10 are written, pending_
        // grows by 20 - 10 = 10, and the other 6 ready bytes wait in the stream.
        size_t taken = ready < outCapacity ? ready : outCapacity;
        if (taken > 0) {
            taken = stream_->Get(static_cast<uint8_t*>(out), taken);
        }
        pending_ -= taken;
        return taken;
    } catch (const CryptoPP::Exception& e) {
        throw LuzoStdException(CLAZZ, __LINE__, LuzoFilterUtility::toExceptionMessage(e));
    }
}

size_t LuzoStreamTransformationFilter::doFinal(const void* in, size_t inLength, void* out, size_t outCapacity) {
    if (!initialized_) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__, NOT_INITIALIZED);
    }
    // Checked before any input is fed, so that a caller told of a short buffer has not yet had
    // this input consumed.
    if (getOutputSize(inLength) > outCapacity) {
        throw LuzoShortBufferException(CLAZZ, __LINE__);
    }
    if (_isDirect()) {
        return _directFinal(in, inLength, out, outCapacity);
    }
    _checkFilter();
    try {
        if (_defChannelPut(in, inLength) != 0) {
            throw LuzoIllegalStateException(CLAZZ, __LINE__, PUT_NOT_ACCEPTED);
        }
        _messageEnd();
        pending_ += inLength;
        size_t ready = static_cast<size_t>(stream_->MaxRetrievable());
        // The earlier check relied on the subclass's estimate; this one compares the real amount,
        // so that Get cannot write past the end of the output buffer.
        if (ready > outCapacity) {
            throw LuzoIllegalStateException(CLAZZ, __LINE__, "Unexpected maximum retrievable length.");
        }
        size_t taken = ready > 0 ? stream_->Get(static_cast<uint8_t*>(out), ready) : 0;
        // The output keeps message boundaries: step past the one just ended, or the
        // next message's output would stay out of reach.
        stream_->GetNextMessage();
        // The message is over and all its output is out: nothing is pending. Subtracting the
        // padded output from the input count would wrap below zero and skew the output size
        // asked of the next message.
        pending_ = 0;
        return taken;
    } catch (const CryptoPP::Exception& e) {
        // An encrypting filter, or one with no such text set, reports the Crypto++ error type and
        // text instead.
        if (uniformDecryptionFailure_ != nullptr && !encrypting_) {
            throw LuzoStdException(CLAZZ, __LINE__, std::string(uniformDecryptionFailure_));
        }
        throw LuzoStdException(CLAZZ, __LINE__, LuzoFilterUtility::toExceptionMessage(e));
    }
}

// Reached only when a subclass answers true to _isDirect without supplying its own version.
size_t LuzoStreamTransformationFilter::_directUpdate(const void*, size_t, void*, size_t) {
    throw LuzoIllegalStateException(CLAZZ, __LINE__);
}

size_t LuzoStreamTransformationFilter::_directFinal(const void*, size_t, void*, size_t) {
    throw LuzoIllegalStateException(CLAZZ, __LINE__);
}

void LuzoStreamTransformationFilter::_setupFilter(CryptoPP::StreamTransformation& mode, int paddingScheme) {
    _installStream([&] {
        // The null attachment makes Crypto++ attach a message queue of its own, from which update
        // and doFinal fetch the output. The stream keeps a reference to the mode object and does
        // not own it, so the subclass must keep that object alive as long as the stream.
        return new CryptoPP::StreamTransformationFilter(
            mode, nullptr, static_cast<CryptoPP::BlockPaddingSchemeDef::BlockPaddingScheme>(paddingScheme));
    });
}

void LuzoStreamTransformationFilter::_setupPKEncryptionFilter(CryptoPP::RandomNumberGenerator& rng,
                                                              const CryptoPP::PK_Encryptor& encryptor) {
    // Here too the generator and the encryptor are only referenced and must outlive the stream.
    _installStream([&] { return new CryptoPP::PK_EncryptorFilter(rng, encryptor, nullptr); });
}

void LuzoStreamTransformationFilter::_setupPKDecryptionFilter(CryptoPP::RandomNumberGenerator& rng,
                                                              const CryptoPP::PK_Decryptor& decryptor) {
    _installStream([&] { return new CryptoPP::PK_DecryptorFilter(rng, decryptor, nullptr); });
}

void LuzoStreamTransformationFilter::_setupEncryptionFilter(CryptoPP::AuthenticatedSymmetricCipher& cipher,
                                                            const void* aad, size_t aadLength) {
    stream_.reset();
    aeStream_ = nullptr;
    adStream_ = nullptr;
    // A null pointer or a zero length both mean no additional data. This flag later decides
    // whether input goes through named channels or a plain Put.
    additionalData_ = aad != nullptr && aadLength != 0;
    try {
        stream_.reset(new CryptoPP::AuthenticatedEncryptionFilter(cipher, nullptr, false, static_cast<int>(TAG_SIZE),
                                                                  CryptoPP::DEFAULT_CHANNEL,
                                                                  CryptoPP::BlockPaddingSchemeDef::DEFAULT_PADDING));
    } catch (const std::bad_alloc& e) {
        additionalData_ = false;
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
    aeStream_ = stream_.get();
    if (additionalData_) {
        // Additional data has to reach the cipher before the message itself. Its channel is closed
        // right here, which is why _messageEnd closes only the default channel when encrypting.
        stream_->ChannelPut(CryptoPP::AAD_CHANNEL, static_cast<const uint8_t*>(aad), aadLength);
        stream_->ChannelMessageEnd(CryptoPP::AAD_CHANNEL);
    }
    heldTag_ = false;
    heldTagPosition_ = nullptr;
    heldTagCount_ = 0;
}

void LuzoStreamTransformationFilter::_setupDecryptionFilter(CryptoPP::AuthenticatedSymmetricCipher& cipher,
                                                            const void* aad, size_t aadLength, const void* tag,
                                                            size_t tagLength) {
    stream_.reset();
    aeStream_ = nullptr;
    adStream_ = nullptr;
    additionalData_ = aad != nullptr && aadLength != 0;
    bool tagGiven = tag != nullptr && tagLength != 0;
    // Without a separate tag, the tag is expected as the last 16 bytes of the input. This value is
    // provisional: it is set back to false below when there is no additional data.
    heldTag_ = !tagGiven;
    heldTagPosition_ = nullptr;
    heldTagCount_ = 0;
    // The position flag must agree with the order of the puts: a tag given separately is fed below
    // ahead of the ciphertext, otherwise it follows it. THROW_EXCEPTION makes a tag mismatch
    // surface as a Crypto++ exception when the message ends, which doFinal translates.
    CryptoPP::word32 flags = CryptoPP::AuthenticatedDecryptionFilter::THROW_EXCEPTION |
                             (additionalData_ && tagGiven ? CryptoPP::AuthenticatedDecryptionFilter::MAC_AT_BEGIN
                                                          : CryptoPP::AuthenticatedDecryptionFilter::MAC_AT_END);
    try {
        stream_.reset(new CryptoPP::AuthenticatedDecryptionFilter(cipher, nullptr, flags, static_cast<int>(TAG_SIZE),
                                                                  CryptoPP::BlockPaddingSchemeDef::DEFAULT_PADDING));
    } catch (const std::bad_alloc& e) {
        additionalData_ = false;
        heldTag_ = false;
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
    adStream_ = stream_.get();
    if (additionalData_) {
        if (tagGiven) {
            stream_->ChannelPut(CryptoPP::DEFAULT_CHANNEL, static_cast<const uint8_t*>(tag), tagLength);
        }
        // Unlike in encryption, this channel stays open until _messageEnd.
        stream_->ChannelPut(CryptoPP::AAD_CHANNEL, static_cast<const uint8_t*>(aad), aadLength);
        heldTagPosition_ = heldTagBuffer_;
        heldTagCount_ = 0;
    } else {
        // With a plain Put nothing needs to be held back here, because Crypto++ itself splits the
        // trailing tag from the input.
        heldTag_ = false;
        heldTagPosition_ = nullptr;
        heldTagCount_ = 0;
    }
}

void LuzoStreamTransformationFilter::_checkFilter() const {
    if (!stream_) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
}

// Passes only after _setupDecryptionFilter has built the current stream; _checkEFilter is its
// counterpart for authenticated encryption.
void LuzoStreamTransformationFilter::_checkDFilter() const {
    if (adStream_ == nullptr) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
}

void LuzoStreamTransformationFilter::_checkEFilter() const {
    if (aeStream_ == nullptr) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
}

// Accepts a length of zero as nothing to do, so _defChannelPut can pass on an empty held part or
// an empty remainder without testing for it.
void LuzoStreamTransformationFilter::_putOrFail(const uint8_t* data, size_t length, bool onChannel) {
    if (length == 0) {
        return;
    }
    size_t left = onChannel ? stream_->ChannelPut(CryptoPP::DEFAULT_CHANNEL, data, length) : stream_->Put(data, length);
    if (left != 0) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__, PUT_NOT_ACCEPTED);
    }
}

// Returns the number of bytes not accepted, as Put does. On the path that holds the tag back it
// returns 0, because _putOrFail throws if anything is left over.
size_t LuzoStreamTransformationFilter::_defChannelPut(const void* in, size_t length) {
    _checkFilter();
    const auto* bytes = static_cast<const uint8_t*>(in);
    if (length == 0) {
        return 0;
    }
    if (!additionalData_) {
        return stream_->Put(bytes, length);
    }
    if (!heldTag_) {
        return stream_->ChannelPut(CryptoPP::DEFAULT_CHANNEL, bytes, length);
    }
    // The last TAG_SIZE bytes of all input are held back: they are the tag, passed at the end.
    size_t held = heldTagCount_;
    // Everything so far might still be the tag, so nothing is released: 4 held bytes and 12 new
    // ones just fill the buffer.
    if (length + held <= TAG_SIZE) {
        std::memcpy(heldTagBuffer_ + held, bytes, length);
        heldTagCount_ = held + length;
    } else if (length < TAG_SIZE) {
        // With 10 bytes held and 9 new ones, 3 are too many: the 3 oldest are released, the other
        // 7 move to the front and the 9 new ones follow, making 16 again. memmove is needed
        // because source and target can overlap.
        size_t release = length + held - TAG_SIZE;
        _putOrFail(heldTagBuffer_, release, true);
        std::memmove(heldTagBuffer_, heldTagBuffer_ + release, held - release);
        std::memcpy(heldTagBuffer_ + (held - release), bytes, length);
        heldTagCount_ = TAG_SIZE;
    } else {
        // The new input alone can fill the buffer, so all held bytes turn out to be ciphertext and
        // must go out first to keep the order. With 5 held and 20 new bytes, the 5 go, then the
        // first 4 new ones, and the last 16 are held.
        _putOrFail(heldTagBuffer_, held, true);
        _putOrFail(bytes, length - TAG_SIZE, true);
        std::memcpy(heldTagBuffer_, bytes + (length - TAG_SIZE), TAG_SIZE);
        heldTagCount_ = TAG_SIZE;
    }
    heldTagPosition_ = heldTagBuffer_ + heldTagCount_;
    return 0;
}

void LuzoStreamTransformationFilter::_messageEnd() {
    _checkFilter();
    if (!additionalData_) {
        // Without additional data a plain message end is enough, matching the plain Put in
        // _defChannelPut.
        stream_->MessageEnd();
        return;
    }
    if (!encrypting_) {
        // Closes the channel that _setupDecryptionFilter left open; it has to happen before the
        // message channel ends.
        stream_->ChannelMessageEnd(CryptoPP::AAD_CHANNEL);
        if (heldTag_) {
            // Fewer than 16 held bytes mean that the whole input was shorter than a tag.
            if (heldTagCount_ != TAG_SIZE) {
                throw LuzoIllegalStateException(CLAZZ, __LINE__, "Invalid length of authentication tag data is input.");
            }
            // The held bytes are now known to be the tag and follow the last ciphertext, as
            // MAC_AT_END expects.
            _putOrFail(heldTagBuffer_, TAG_SIZE, true);
            heldTagCount_ = 0;
            heldTagPosition_ = heldTagBuffer_;
        }
    }
    // Ending this channel completes the message: encryption appends the tag to the output,
    // decryption checks it.
    stream_->ChannelMessageEnd(CryptoPP::DEFAULT_CHANNEL);
}

}  // namespace luzo::crypto::_filter
