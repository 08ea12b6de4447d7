#include "protocol/messages/filter/kivp_message_decryption_filter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "crypto/luzo_cipher.h"
#include "crypto/luzo_mac.h"
#include "foundation/cutil/luzo_wipe.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/filter/kivp_message_buffer_pool.h"
#include "protocol/messages/kivp_exception.h"
#include "protocol/messages/kivp_message_header.h"
#include "protocol/messages/kivp_secure_message.h"

namespace _kiv::proto::msg::filter {

namespace lr = ::luzo::_rt;
using ::_kiv::proto::KivpException;
using ::luzo::crypto::LuzoCipher;
using ::luzo::crypto::LuzoMac;

KivpMessageDecryptionFilter::KivpMessageDecryptionFilter(uint8_t cipherId, const uint8_t* key, size_t keyLength,
                                                         uint8_t digestId, bool noDataIntegrityChecking,
                                                         const uint8_t* aaData, size_t aaDataLength)
    : KivpMessageSecurityStage(CLAZZ,
                               "Disabling MAC for data integrity checking on this security channel for decryption.",
                               cipherId, key, keyLength, digestId, noDataIntegrityChecking, aaData, aaDataLength) {
    expected_ = 0;
}

KivpMessageDecryptionFilter::~KivpMessageDecryptionFilter() {
    _release_plain();
    std::free(macComputed_);
}

void KivpMessageDecryptionFilter::_release_plain() noexcept {
    // The pool wipes the whole block as it takes it back.
    KivpMessageBufferPool::shared().release(plain_, plainCapacity_);
    plain_ = nullptr;
    plainCapacity_ = 0;
    plainDirty_ = 0;
    position_ = 0;
    left_ = 0;
}

void* KivpMessageDecryptionFilter::_take_block(size_t length, size_t* capacity, size_t* offset) noexcept {
    // Only the whole rest of a verified message goes, so nothing of it stays to be served.
    if (plain_ == nullptr || length == 0 || length != left_ || secure_ == nullptr) {
        return nullptr;
    }
    void* block = plain_;
    *capacity = plainCapacity_;
    *offset = position_;
    plain_ = nullptr;
    plainCapacity_ = 0;
    plainDirty_ = 0;
    position_ += length;
    left_ = 0;
    return block;
}

void KivpMessageDecryptionFilter::_forget() noexcept {
    secure_ = nullptr;
    innerHeader_ = nullptr;
    innerMessage_ = nullptr;
}

void KivpMessageDecryptionFilter::_wipe_plaintext() noexcept {
    if (plain_ != nullptr && plainDirty_ != 0) {
        luzo_wipe(plain_, plainDirty_);
    }
    plainDirty_ = 0;
    position_ = 0;
    left_ = 0;
}

void KivpMessageDecryptionFilter::_checkpoint(int point, uint32_t expectedAtStart, uint32_t sequenceAtStart,
                                              uint32_t sequence) const {
    // Both values only change at the end of a good message; a change in between is a fault.
    if (expected_ != expectedAtStart) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "SEQ_MEMBER_UNEXP_CHANGED P%d : %u != %u", point, expectedAtStart,
                     expected_);
    }
    if (point >= 11 && sequence != sequenceAtStart) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "SEQ_LOCAL_UNEXP_CHANGED P%d : %u != %u", point, sequenceAtStart, sequence);
    }
}

void KivpMessageDecryptionFilter::setEncrypted(KivpSecureMessage* secure) {
    if (secure == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    _check_cipher(__LINE__);
    // Nothing of an earlier message stays readable, whatever this one turns out to be: none of
    // it is served from here on, the bytes the new plaintext does not overwrite are wiped once it
    // is verified, and all of them if this message fails.
    _forget();
    position_ = 0;
    left_ = 0;
    const uint32_t sequence = secure->getMessageBodyEncodingSequence();
    if (sequence == lastSeen_) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "SEQ_DUPLICATION : prev(%u) == in(%u)", lastSeen_, sequence);
    }
    if (static_cast<uint32_t>(sequence - lastSeen_) != 1) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "SEQ_JUMP : prev(%u) - in(%u) != 1", lastSeen_, sequence);
    }
    lastSeen_ = sequence;
    try {
        _decrypt(secure, sequence);
    } catch (...) {
        _wipe_plaintext();
        throw;
    }
    secure_ = secure;
}

void KivpMessageDecryptionFilter::_decrypt(KivpSecureMessage* secure, uint32_t sequence) {
    const uint32_t expectedAtStart = expected_;
    const uint32_t sequenceAtStart = sequence;
    _checkpoint(1, expectedAtStart, sequenceAtStart, sequence);

    innerType_ = secure->getMessageBodyEncodingCommandType();
    encrypted_ = static_cast<const uint8_t*>(secure->getEncryptedPtr());
    encryptedLength_ = static_cast<size_t>(secure->getEncryptedLength());
    receivedMac_ = nullptr;
    receivedMacLength_ = 0;
    if (mac_) {
        // Without a MAC in force a received one is not looked at.
        receivedMac_ = static_cast<const uint8_t*>(secure->getMacPtr());
        receivedMacLength_ = secure->getMacLength();
    }
    _checkpoint(3, expectedAtStart, sequenceAtStart, sequence);

    const size_t block = cipher_->getBlockSize();
    if (encrypted_ == nullptr || encryptedLength_ < block) {
        throw KivpException(CLAZZ, __LINE__, "Unexpected encryption data received in decryption filter.", 0);
    }
    const size_t capacity = encryptedLength_ - block;
    // Where the plaintext starts in the block.
    size_t base = 0;
    size_t sectionCapacity = 0;
    uint8_t* section = nullptr;
    if (encryptedLength_ >= KivpMessageBufferPool::MIN_POOLED_) {
        section = static_cast<uint8_t*>(secure->takeReceivedSection(&sectionCapacity));
    }
    if (section != nullptr) {
        // A large section is decrypted where it arrived: each plaintext byte takes the place of
        // its ciphertext byte, one cipher block in, so no second block of the message's size is
        // written. The block is the stage's now and goes back to the pool wiped.
        _release_plain();
        plain_ = section;
        plainCapacity_ = sectionCapacity;
        plainDirty_ = 0;
        base = block;
    } else if (plain_ == nullptr || plainCapacity_ < capacity) {
        // The section has arrived whole, so its length admits the block; the cipher writes no
        // byte that is served before it is written.
        size_t got = 0;
        auto* buffer = static_cast<uint8_t*>(KivpMessageBufferPool::shared().acquire(capacity, &got));
        if (buffer == nullptr) {
            throw lr::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
        }
        _release_plain();
        plain_ = buffer;
        plainCapacity_ = got;
        plainDirty_ = 0;
    }
    _checkpoint(5, expectedAtStart, sequenceAtStart, sequence);

    if (!iv_) {
        iv_.reset(new (std::nothrow) uint8_t[block]);
        if (!iv_) {
            throw lr::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
        }
        ivLength_ = block;
    }
    std::memcpy(iv_.get(), encrypted_, ivLength_);
    _update_aad(expected_);
    if (mac_) {
        _key_mac_for_message();
    }
    _checkpoint(7, expectedAtStart, sequenceAtStart, sequence);

    if (mac_) {
        const size_t length = mac_->getMacLength();
        if (receivedMac_ == nullptr || receivedMacLength_ != length) {
            throw KivpException(CLAZZ, __LINE__, "Unexpected MAC data received in decryption filter.", 0);
        }
        if (macComputed_ == nullptr || macComputedLength_ < length) {
            auto* buffer = static_cast<uint8_t*>(std::calloc(length, 1));
            if (buffer == nullptr) {
                throw lr::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
            }
            std::free(macComputed_);
            macComputed_ = buffer;
        }
        macComputedLength_ = static_cast<uint16_t>(length);
        mac_->reset();
        _feed_sequence_and_type(sequence, innerType_);
    }
    _checkpoint(8, expectedAtStart, sequenceAtStart, sequence);

    _init_cipher(LuzoCipher::DECRYPT_MODE);
    // The cipher writes no further than this into the buffer; an earlier message may have used more.
    plainDirty_ = std::max(plainDirty_, base + capacity);
    uint8_t* const plain = plain_ + base;
    const size_t room = plainCapacity_ - base;
    size_t produced = 0;
    for (size_t at = block; at < encryptedLength_;) {
        const size_t piece = encryptedLength_ - at < CIPHER_SLICE_ ? encryptedLength_ - at : CIPHER_SLICE_;
        produced += cipher_->update(encrypted_ + at, piece, plain + produced, room - produced);
        at += piece;
    }
    try {
        if (mac_ && produced > 0) {
            mac_->update(plain, produced);
        }
    } catch (const lr::LuzoException& e) {
        throw KivpException(CLAZZ, __LINE__, &e, 0);
    }
    _checkpoint(9, expectedAtStart, sequenceAtStart, sequence);
    size_t last = 0;
    bool paddingFailed = false;
    try {
        last = cipher_->doFinal(nullptr, 0, plain + produced, room - produced);
    } catch (const lr::LuzoException&) {
        // Under a MAC a bad padding must fail exactly like a bad MAC; two different
        // failures would tell a peer which forged blocks decrypt to valid padding.
        if (!mac_) {
            throw;
        }
        paddingFailed = true;
    }
    if (mac_) {
        try {
            mac_->doFinal(plain + produced, last, macComputed_, macComputedLength_);
        } catch (const lr::LuzoException& e) {
            throw KivpException(CLAZZ, __LINE__, &e, 0);
        }
    }
    produced += last;
    _checkpoint(10, expectedAtStart, sequenceAtStart, sequence);

    const bool macMatches =
        mac_ && LuzoMac::isEqual(receivedMac_, receivedMacLength_, macComputed_, macComputedLength_);
    if (mac_ && (paddingFailed || !macMatches)) {
        throw KivpException(CLAZZ, __LINE__, "MAC in secure message is invalid.", 0);
    }
    _checkpoint(11, expectedAtStart, sequenceAtStart, sequence);

    if (sequence != expected_) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__,
                     "INVALID SEQ OF SECURE MESSAGE : %u != %u (type=%u, decrypted[len=%u], encrypted[len=%u], "
                     "mac[%p, %u], macCalc[%p, %u]).",
                     expected_, sequence, static_cast<unsigned>(innerType_), static_cast<unsigned>(produced),
                     static_cast<unsigned>(encryptedLength_), static_cast<const void*>(receivedMac_),
                     static_cast<unsigned>(receivedMacLength_), static_cast<const void*>(macComputed_),
                     static_cast<unsigned>(mac_ ? macComputedLength_ : 0));
        throw KivpException(CLAZZ, __LINE__, "The received sequence in secure message is invalid.", 0);
    }
    _checkpoint(12, expectedAtStart, sequenceAtStart, sequence);

    // What is left of earlier plaintext past this message's goes now.
    if (plainDirty_ > base + produced) {
        luzo_wipe(plain + produced, plainDirty_ - base - produced);
        plainDirty_ = base + produced;
    }
    // Only verified plaintext becomes readable.
    position_ = base;
    left_ = produced;
    expected_ = sequence + 1;
    _checkpoint(21, expectedAtStart + 1, sequenceAtStart, sequence);
}

void KivpMessageDecryptionFilter::msg_header_start(KivpMessageHeader* header) {
    if (header == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    innerHeader_ = header;
}

void KivpMessageDecryptionFilter::msg_header_end(bool endOfStream) {
    if (endOfStream) {
        _forget();
    }
}

void KivpMessageDecryptionFilter::msg_header_end(const ::_kiv::_rt::KivException&) { _forget(); }

void KivpMessageDecryptionFilter::msg_payload_start(KivpMessage* message) {
    if (message == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    innerMessage_ = message;
}

size_t KivpMessageDecryptionFilter::s_recv(void* buffer, size_t length, int, bool) {
    if (length > left_) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    if (length > 0) {
        std::memcpy(buffer, plain_ + position_, length);
        position_ += length;
        left_ -= length;
    }
    return length;
}

void KivpMessageDecryptionFilter::msg_payload_end() {
    if (left_ != 0) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
}

void KivpMessageDecryptionFilter::msg_payload_end(const ::_kiv::_rt::KivException&) { _forget(); }

void KivpMessageDecryptionFilter::s_send(const void*, size_t, int) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw lr::LuzoRuntimeException(CLAZZ, __LINE__);
}

}  // namespace _kiv::proto::msg::filter
