/*
 * Encrypts one outgoing message at a time into a secure message laid out as IV followed by
 * ciphertext, with a separate MAC when one is in force. msg_header_start draws the IV, binds the
 * sequence into the AAD and MAC and readies the output block; s_send then appends ciphertext, and
 * msg_payload_end completes it and builds the secure message, which takeEncrypted hands over. The
 * calls must come in that order, since each relies on state the one before left behind. The
 * counter moves on only when a message completes, so an abandoned one leaves no gap in the
 * sequence.
 */
#include "protocol/messages/filter/kivp_message_encryption_filter.h"

#include <openssl/crypto.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "crypto/luzo_cipher.h"
#include "crypto/luzo_mac.h"
#include "foundation/cutil/luzo_rand.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/filter/kivp_message_buffer_pool.h"
#include "protocol/messages/kivp_compressed_message.h"
#include "protocol/messages/kivp_message_exception.h"
#include "protocol/messages/kivp_message_header.h"
#include "protocol/messages/kivp_secure_message.h"
#include "protocol/messages/struct/header/kivp_struct_extension_header.h"

namespace _kiv::proto::msg::filter {

namespace lr = ::luzo::_rt;
using ::luzo::crypto::LuzoCipher;
using _struct::header::KivpStructBodyEncodingExtensionHeader;

KivpMessageEncryptionFilter::KivpMessageEncryptionFilter(uint8_t cipherId, const uint8_t* key, size_t keyLength,
                                                         uint8_t digestId, bool noDataIntegrityChecking,
                                                         const uint8_t* aaData, size_t aaDataLength)
    : KivpMessageSecurityStage(CLAZZ,
                               "Disabling MAC for data integrity checking on this security channel for encryption.",
                               cipherId, key, keyLength, digestId, noDataIntegrityChecking, aaData, aaDataLength) {}

KivpMessageEncryptionFilter::~KivpMessageEncryptionFilter() {
    _drop();
    // The output only ever held IV, ciphertext and tag.
    KivpMessageBufferPool::shared().release(output_, outputAllocated_, false);
    std::free(macOutput_);
}

// Returns the stage to idle and may be called in any state. When sourceTaken_ is set, the source
// came out of a compressed message and belongs to the secure message, so it is not detached before
// the reset.
void KivpMessageEncryptionFilter::_drop() noexcept {
    if (secure_ != nullptr && !sourceTaken_) {
        // The written message is still its caller's.
        secure_->takeSource();
    }
    secure_.reset();
    outerHeader_.reset();
    innerHeader_ = nullptr;
    innerMessage_ = nullptr;
    payloadStarted_ = false;
    sourceTaken_ = false;
}

// Doubles as a size query: a null or short buffer makes it throw with the needed length, one
// cipher block, inside the exception.
size_t KivpMessageEncryptionFilter::_generate_iv(void* buffer, size_t capacity) const {
    const size_t needed = cipher_->getBlockSize();
    if (buffer == nullptr || capacity < needed) {
        throw lr::LuzoInsufficientBufferException(CLAZZ, __LINE__, needed);
    }
    // The IV in one call to the system's secure source, the one the security layer draws its keys from.
    const int error = _rand_bytes_s(buffer, needed);
    if (error != 0) {
        OPENSSL_cleanse(buffer, needed);
        throw lr::LuzoStdException(CLAZZ, __LINE__, static_cast<int32_t>(error));
    }
    return needed;
}

void KivpMessageEncryptionFilter::msg_header_start(KivpMessageHeader* header) {
    if (header == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    _check_cipher(__LINE__);
    // Discards a finished message nobody took, even if the header is then refused as already
    // secure. A null header fails earlier and leaves that message in place.
    _drop();
    if (header->isSecure()) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    std::unique_ptr<KivpMessageHeader> outer(KivpMessageHeader::createInstance(true));

    if (!iv_) {
        try {
            // Called only to learn the IV length from the exception; the buffer is then kept for
            // later messages.
            _generate_iv(nullptr, 0);
        } catch (const lr::LuzoInsufficientBufferException& e) {
            ivLength_ = static_cast<size_t>(e.getRequired());
        }
        iv_.reset(new (std::nothrow) uint8_t[ivLength_ == 0 ? 1 : ivLength_]);
        if (!iv_) {
            throw lr::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
        }
    }
    // A fresh IV for each message, including one that reuses the sequence of an abandoned message.
    if (_generate_iv(iv_.get(), ivLength_) != ivLength_) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw lr::LuzoRuntimeException(CLAZZ, __LINE__);
    }

    // The message works on a copy; counter_ itself stays put until msg_payload_end succeeds.
    sequence_ = counter_;
    _update_aad(sequence_);
    if (mac_) {
        _key_mac_for_message();
        const auto length = static_cast<uint16_t>(mac_->getMacLength());
        if (macOutput_ == nullptr || macLength_ < length) {
            auto* buffer = static_cast<uint8_t*>(std::calloc(length, 1));
            if (buffer == nullptr) {
                throw lr::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
            }
            std::free(macOutput_);
            macOutput_ = buffer;
        } else {
            // Reached only with a buffer left by an unfinished message, as a finished one gives
            // its buffer away. The old length is cleared before macLength_ takes the new value.
            std::memset(macOutput_, 0, macLength_);
        }
        macLength_ = length;
        mac_->reset();
    }

    outer->addMessageBodyEncodingFlags(KivpStructBodyEncodingExtensionHeader::FLAGS_ENCRYPTED_);
    outer->setMessageBodyEncodingSequence(sequence_);
    const uint8_t type = header->getCommandType();
    if (mac_) {
        // Sequence and type enter the MAC ahead of the plaintext. The decryption stage feeds them
        // in the same order, and its MAC comparison would fail otherwise.
        _feed_sequence_and_type(sequence_, type);
    }
    outer->setMessageBodyEncodingCommandType(type);
    outer->setNonEncodedCommandType(header->isCompressed() ? header->getNonEncodedCommandType() : type);

    _init_cipher(LuzoCipher::ENCRYPT_MODE);

    const size_t block = cipher_->getBlockSize();
    // One extra block for the IV and one for what the cipher adds at the end. With a length of 100
    // and a block of 16, this gives 132.
    const size_t needed = static_cast<size_t>(header->getLength()) + 2 * block;
    // The section comes from the pool and goes back there with the secure message; only the
    // bytes the cipher writes are ever sent, so it needs no clearing first.
    if (output_ == nullptr || outputAllocated_ < needed) {
        size_t capacity = 0;
        auto* buffer = static_cast<uint8_t*>(KivpMessageBufferPool::shared().acquire(needed, &capacity));
        if (buffer == nullptr) {
            throw lr::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
        }
        KivpMessageBufferPool::shared().release(output_, outputAllocated_, false);
        output_ = buffer;
        outputAllocated_ = capacity;
    }
    // A buffer kept from an earlier message may be larger; this message has what it declares.
    outputCapacity_ = needed;
    if (ivLength_ > outputCapacity_) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    // The IV travels as the first block of the section, where the decryption stage reads it;
    // ciphertext is appended after it.
    std::memcpy(output_, iv_.get(), ivLength_);
    outputPosition_ = ivLength_;
    inputTaken_ = 0;
    innerHeader_ = header;
    outerHeader_ = std::move(outer);
}

void KivpMessageEncryptionFilter::msg_header_end(bool endOfStream) {
    if (endOfStream) {
        _drop();
    }
}

void KivpMessageEncryptionFilter::msg_header_end(const ::_kiv::_rt::KivException&) { _drop(); }

void KivpMessageEncryptionFilter::msg_payload_start(KivpMessage* message) {
    if (message == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    if (message->isSecure()) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    if (!outerHeader_ || innerHeader_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    if (secure_ != nullptr) {
        secure_->takeSource();
        secure_.reset();
    }
    innerMessage_ = message;
    payloadStarted_ = true;
}

// Needs only the outer header, so bytes are also accepted before msg_payload_start. The position
// advances by what the cipher reports, not by the input size, because a block cipher may hold back
// a partial block until doFinal. The MAC covers the plaintext, not the ciphertext.
void KivpMessageEncryptionFilter::s_send(const void* data, size_t length, int) {
    if (outerHeader_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t at = 0; at < length;) {
        const size_t piece = length - at < CIPHER_SLICE_ ? length - at : CIPHER_SLICE_;
        outputPosition_ +=
            cipher_->update(bytes + at, piece, output_ + outputPosition_, outputCapacity_ - outputPosition_);
        at += piece;
    }
    inputTaken_ += length;
    if (mac_ && length > 0) {
        mac_->update(data, length);
    }
}

void KivpMessageEncryptionFilter::msg_payload_end() {
    if (!payloadStarted_ || !outerHeader_) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    outputPosition_ += cipher_->doFinal(nullptr, 0, output_ + outputPosition_, outputCapacity_ - outputPosition_);
    const size_t block = cipher_->getBlockSize();
    const size_t room = outputCapacity_ - outputPosition_;
    // More than a block to spare means fewer bytes were sent than the header declared. With 132
    // reserved and 16-byte padding, 100 bytes end at 128 and leave 4, which passes; 80 bytes end
    // at 112 and leave 20, which is refused.
    if (room > block) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__,
                     "Unexpected remaining length of encrypted data (seq=%u, remaining=%zu[proc=%zu, supp=%zu], "
                     "block_size=%zu, msg_type=%u, msg_get_length=%u).",
                     sequence_, room, outputPosition_, static_cast<size_t>(inputTaken_), block,
                     static_cast<unsigned>(innerHeader_->getCommandType()), innerHeader_->getLength());
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw lr::LuzoStdException(CLAZZ, __LINE__);
    }
    if (mac_) {
        try {
            mac_->doFinal(nullptr, 0, macOutput_, macLength_);
        } catch (const lr::LuzoException& e) {
            throw KivpMessageException(CLAZZ, __LINE__, &e);
        }
    }
    // The source: the message itself, or the one a compressed message stands for.
    KivpMessage* source = innerMessage_;
    auto* compressed = innerMessage_->isCompressed() ? dynamic_cast<KivpCompressedMessage*>(innerMessage_) : nullptr;
    if (compressed != nullptr && compressed->getSource() != nullptr) {
        source = compressed->getSource();
    } else {
        // Without a source to stand for, the compressed message itself becomes the source.
        compressed = nullptr;
    }
    // The header is released only after creation succeeds, so a throw here leaves it owned by
    // outerHeader_.
    secure_.reset(KivpSecureMessage::createInstance(outerHeader_.get(), source));
    outerHeader_.release();  // the secure message owns it now
    if (compressed != nullptr) {
        // Detached only now that the secure message exists; had creation thrown, the compressed
        // message would still hold its source.
        compressed->takeSource();
        sourceTaken_ = true;
    }
    secure_->setEncryptedPoolBufferPtr(outputPosition_, output_, outputAllocated_);
    // The block now belongs to the secure message. Clearing the pointer keeps the destructor from
    // releasing it a second time and makes the next message acquire its own.
    output_ = nullptr;
    outputAllocated_ = 0;
    outputCapacity_ = 0;
    outputPosition_ = 0;
    if (mac_) {
        secure_->setMacBufferPtr(macLength_, macOutput_);
        macOutput_ = nullptr;
        macLength_ = 0;
    }
    // The last step of a good message: the receiver accepts only the sequence following the
    // previous one.
    counter_ = sequence_ + 1;
    payloadStarted_ = false;
}

// A failed payload keeps the output block and MAC buffer for reuse and leaves counter_ unchanged.
void KivpMessageEncryptionFilter::msg_payload_end(const ::_kiv::_rt::KivException&) { _drop(); }

// Passes ownership to the caller, so a second call returns null, as does a call while a payload is
// still open.
KivpSecureMessage* KivpMessageEncryptionFilter::takeEncrypted() noexcept {
    if (secure_ == nullptr || payloadStarted_) {
        return nullptr;
    }
    KivpSecureMessage* taken = secure_.release();
    innerHeader_ = nullptr;
    innerMessage_ = nullptr;
    sourceTaken_ = false;
    return taken;
}

}  // namespace _kiv::proto::msg::filter
