/*
 * Prepares the cipher, the key and the integrity check that the encryption and decryption stages
 * use for each message. The constructor settles which check applies, and the protected methods
 * then redo the per-message part. A derived stage has to set iv_ and ivLength_ first, then call
 * _update_aad before _init_cipher, because the cipher is given aad_ as it stands at that moment. A
 * separate MAC has to be keyed by _key_mac_for_message before data is fed to it.
 */
#include "protocol/messages/filter/kivp_message_security_stage.h"

#include <algorithm>
#include <cstring>

#include "crypto/luzo_cipher.h"
#include "crypto/luzo_mac.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/filter/kivp_message_filter_utility.h"

namespace _kiv::proto::msg::filter {

namespace lr = ::luzo::_rt;
using ::luzo::crypto::LuzoCipher;
using ::luzo::crypto::LuzoMac;

// Ends in one of three states: a separate MAC, an authenticating cipher with additional data, or
// neither. For an authenticating cipher noDataIntegrityChecking has no effect, since its own check
// cannot be left out here.
KivpMessageSecurityStage::KivpMessageSecurityStage(const char* clazz, const char* disablingWarning, uint8_t cipherId,
                                                   const uint8_t* key, size_t keyLength, uint8_t digestId,
                                                   bool noDataIntegrityChecking, const uint8_t* aaData,
                                                   size_t aaDataLength)
    : clazz_(clazz), cipherId_(cipherId) {
    cipher_.reset(LuzoCipher::createInstance(KivpMessageFilterUtility::toLuzoCipherTransformation(cipherId)));
    keyLength_ = KivpMessageFilterUtility::toLuzoCipherKeyLength(cipherId);
    if (key == nullptr) {
        throw lr::LuzoNullPointerException(clazz_, __LINE__);
    }
    // A longer key is accepted and cut: if the cipher needs 16 bytes and 32 are given, the first
    // 16 are used.
    if (keyLength < keyLength_) {
        throw lr::LuzoIllegalArgumentException(clazz_, __LINE__);
    }
    key_ = ::luzo::crypto::key::LuzoSecretKey(key, keyLength_,
                                              KivpMessageFilterUtility::toLuzoCipherKeyAlgorithm(cipherId));
    if (!noDataIntegrityChecking && !cipher_->canAuthenticateMessage()) {
        mac_.reset(LuzoMac::createInstance(KivpMessageFilterUtility::toLuzoMacAlgorithm(cipherId, digestId), false));
        if (LuzoMac::isHmac(mac_->getAlgorithm())) {
            // An HMAC depends on the key alone and is keyed once here; _key_mac_for_message then
            // returns without doing anything.
            mac_->init(key_, nullptr, 0);
        } else {
            // The VMAC is keyed with the cipher's own key and takes the IV, which travels in
            // clear, as its nonce: one key serves cipher and MAC alike. Peers rely on this
            // form, so it stays.
            macKeyedPerMessage_ = true;
        }
    } else if (cipher_->canAuthenticateMessage()) {
        if (aaData != nullptr) {
            // At most 8 session bytes are copied. Shorter input leaves the rest of them zero, as
            // aad_ starts zeroed, and longer input cannot reach the fields set below.
            std::memcpy(aad_, aaData, std::min(aaDataLength, SESSION_AAD_LENGTH_));
        }
        aad_[8] = cipherId;
        aad_[9] = static_cast<uint8_t>(keyLength_);
        // A nonzero length also serves as the switch by which _update_aad and _init_cipher
        // recognise an authenticating cipher.
        aadLength_ = AAD_LENGTH_;
    } else {
        _LUZOLogWarn(clazz_, 0, __LINE__, "%s", disablingWarning);
    }
}

KivpMessageSecurityStage::~KivpMessageSecurityStage() = default;

// Takes the line of the calling method, so that the exception points there and not here.
void KivpMessageSecurityStage::_check_cipher(int32_t line) const {
    if (!cipher_) {
        throw lr::LuzoIllegalStateException(clazz_, line);
    }
}

std::string KivpMessageSecurityStage::getCipherAlgorithm() const {
    _check_cipher(__LINE__);
    return cipher_->getAlgorithm();
}

bool KivpMessageSecurityStage::hasMac() const {
    _check_cipher(__LINE__);
    return mac_ != nullptr || cipher_->canAuthenticateMessage();
}

// An authenticating cipher has no mac_ and reports the fixed name instead. With no check in force
// at all this throws, so callers should ask hasMac first.
std::string KivpMessageSecurityStage::getMacAlgorithm() const {
    _check_cipher(__LINE__);
    if (cipher_->canAuthenticateMessage()) {
        return AEAD_;
    }
    if (!mac_) {
        throw lr::LuzoIllegalStateException(clazz_, __LINE__);
    }
    return mac_->getAlgorithm();
}

void KivpMessageSecurityStage::exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(clazz_, 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(clazz_, __LINE__);
}

void KivpMessageSecurityStage::importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(clazz_, 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(clazz_, __LINE__);
}

// Has to run again for every message, since both the IV bytes and the sequence change. The
// sequence goes in high byte first: 0x01020304 fills bytes 12 to 15 with 01 02 03 04.
void KivpMessageSecurityStage::_update_aad(uint32_t sequence) {
    if (aadLength_ == 0) {
        return;
    }
    if (!iv_ || ivLength_ < 2) {
        throw lr::LuzoIllegalStateException(clazz_, __LINE__);
    }
    aad_[10] = iv_[0];
    aad_[11] = iv_[1];
    aad_[12] = static_cast<uint8_t>(sequence >> 24);
    aad_[13] = static_cast<uint8_t>(sequence >> 16);
    aad_[14] = static_cast<uint8_t>(sequence >> 8);
    aad_[15] = static_cast<uint8_t>(sequence);
}

void KivpMessageSecurityStage::_key_mac_for_message() {
    if (!macKeyedPerMessage_) {
        return;
    }
    // A key object with an empty algorithm name counts as no key.
    if (!mac_ || !iv_ || ivLength_ == 0 || key_.getAlgorithm().empty()) {
        throw lr::LuzoIllegalStateException(clazz_, __LINE__);
    }
    mac_->init(key_, iv_.get(), ivLength_);
}

// Relies on iv_ being set. Without additional data it takes the plain IV form, which also serves a
// cipher paired with a separate MAC.
void KivpMessageSecurityStage::_init_cipher(int mode) {
    if (aadLength_ != 0) {
        cipher_->initWithAuth(mode, key_, iv_.get(), ivLength_, aad_, aadLength_, nullptr, 0);
    } else {
        cipher_->initWithIV(mode, key_, iv_.get(), ivLength_);
    }
}

// Needs a MAC in force, as mac_ is used unchecked. Here the low byte comes first, unlike in
// _update_aad: 0x01020304 is fed as 04 03 02 01, followed by the type. Both ends must keep this
// order or the MACs differ.
void KivpMessageSecurityStage::_feed_sequence_and_type(uint32_t sequence, uint8_t type) {
    const uint8_t bytes[5] = {static_cast<uint8_t>(sequence), static_cast<uint8_t>(sequence >> 8),
                              static_cast<uint8_t>(sequence >> 16), static_cast<uint8_t>(sequence >> 24), type};
    mac_->update(bytes, sizeof(bytes));
}

}  // namespace _kiv::proto::msg::filter
