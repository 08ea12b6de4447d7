#include "protocol/session/kivp_session_secondary_channel_authentication_handler.h"

#include <openssl/crypto.h>

#include <cstring>
#include <new>

#include "crypto/key/luzo_secret_key.h"
#include "crypto/luzo_cipher.h"
#include "crypto/luzo_mac.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/kivp_exception.h"
#include "security/kivs_utility.h"

namespace _kiv::proto {

namespace lr = ::luzo::_rt;
using ::luzo::crypto::LuzoCipher;
using ::luzo::crypto::LuzoMac;
using ::luzo::crypto::key::LuzoSecretKey;

namespace {

const char* const TRANSFORMATION = "AES/CBC/PKCS5Padding";
const char* const MAC_INVALID = "MAC is invalid.";

}  // namespace

void KivpSessionSecondaryChannelAuthenticationHandler::WipedBytes::wipe() {
    if (!bytes.empty()) {
        OPENSSL_cleanse(bytes.data(), bytes.size());
    }
}

void KivpSessionSecondaryChannelAuthenticationHandler::WipedBytes::resize(size_t length) {
    wipe();
    try {
        bytes.assign(length, 0);
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivpSessionSecondaryChannelAuthenticationHandler::KivpSessionSecondaryChannelAuthenticationHandler() = default;

KivpSessionSecondaryChannelAuthenticationHandler::~KivpSessionSecondaryChannelAuthenticationHandler() {
    ready_ = false;
}

void KivpSessionSecondaryChannelAuthenticationHandler::exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

void KivpSessionSecondaryChannelAuthenticationHandler::importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

bool KivpSessionSecondaryChannelAuthenticationHandler::isReady() const {
    std::lock_guard<std::mutex> guard(lock_);
    return ready_;
}

void KivpSessionSecondaryChannelAuthenticationHandler::setup(const void* key, size_t keyLength, size_t dataLength) {
    std::lock_guard<std::mutex> guard(lock_);
    if (key == nullptr || keyLength < KEY_LENGTH_) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    ready_ = false;
    data_.resize(dataLength);
    if (dataLength != 0) {
        // The generator fills whole 32-bit words.
        WipedBytes drawn;
        drawn.resize((dataLength + 3) & ~static_cast<size_t>(3));
        ::_kiv::security::KivsUtility::generateRandomBytes(drawn.data(), drawn.size());
        std::memcpy(data_.data(), drawn.data(), dataLength);
    }
    try {
        cipher_.reset(LuzoCipher::createInstance(TRANSFORMATION));
        key_.reset(new LuzoSecretKey(key, KEY_LENGTH_, "AES"));
        mac_.reset(LuzoMac::createInstance(LuzoMac::HmacSHA256, false));
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
    mac_->init(*key_, nullptr, 0);
    ready_ = true;
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup done.");
}

void KivpSessionSecondaryChannelAuthenticationHandler::_checkCrypto(int line) const {
    if (cipher_ == nullptr || key_ == nullptr || mac_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, line);
    }
}

size_t KivpSessionSecondaryChannelAuthenticationHandler::_macOver(uint16_t channelIndex, const unsigned char* data,
                                                                  size_t length, unsigned char* out,
                                                                  size_t capacity) {
    const unsigned char index[2] = {static_cast<unsigned char>(channelIndex & 0xFF),
                                    static_cast<unsigned char>((channelIndex >> 8) & 0xFF)};
    mac_->reset();
    mac_->update(index, sizeof(index));
    return mac_->doFinal(data, length, out, capacity);
}

void KivpSessionSecondaryChannelAuthenticationHandler::queryMessageAuthenticationCode(uint16_t channelIndex, void* out,
                                                                                      size_t* outLength, void* mac,
                                                                                      size_t* macLength) {
    std::lock_guard<std::mutex> guard(lock_);
    if (outLength == nullptr || macLength == nullptr) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    if (!ready_) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Skipping querying MAC for connecting secondary channels.");
        *outLength = 0;
        *macLength = 0;
        return;
    }
    _checkCrypto(__LINE__);
    const size_t block = cipher_->getBlockSize();
    const size_t needed = data_.size() + 2 * block;
    const size_t macNeeded = mac_->getMacLength();
    if (out == nullptr || mac == nullptr || *outLength < needed || *macLength < macNeeded) {
        *outLength = needed;
        *macLength = macNeeded;
        throw lr::LuzoInsufficientBufferException(CLAZZ, __LINE__, needed);
    }
    iv_.resize(block);
    ::_kiv::security::KivsUtility::generateRandomBytes(iv_.data(), iv_.size());
    *macLength = _macOver(channelIndex, data_.data(), data_.size(), static_cast<unsigned char*>(mac), *macLength);
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "query_mac gen_len=%llu", static_cast<unsigned long long>(data_.size()));
    unsigned char* bytes = static_cast<unsigned char*>(out);
    std::memset(bytes, 0, needed);
    std::memcpy(bytes, iv_.data(), block);
    cipher_->initWithIV(LuzoCipher::ENCRYPT_MODE, *key_, iv_.data(), iv_.size());
    const size_t encrypted = cipher_->doFinal(data_.data(), data_.size(), bytes + block, needed - block);
    *outLength = block + encrypted;
}

void KivpSessionSecondaryChannelAuthenticationHandler::validateMessageAuthenticationCode(uint16_t channelIndex,
                                                                                         const void* in,
                                                                                         size_t inLength,
                                                                                         const void* mac,
                                                                                         size_t macLength) {
    std::lock_guard<std::mutex> guard(lock_);
    // Without a key no proof can be checked, so none is accepted.
    if (!ready_) {
        throw KivpException(CLAZZ, __LINE__, MAC_INVALID, 0);
    }
    _checkCrypto(__LINE__);
    const size_t block = cipher_->getBlockSize();
    const size_t macExpected = mac_->getMacLength();
    if (in == nullptr || mac == nullptr || inLength < block || static_cast<uint16_t>(macLength) != macExpected) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    const unsigned char* bytes = static_cast<const unsigned char*>(in);
    decrypted_.resize(inLength - block);
    calculatedMac_.resize(macExpected);
    iv_.resize(block);
    std::memcpy(iv_.data(), bytes, block);
    size_t plain = 0;
    try {
        cipher_->initWithIV(LuzoCipher::DECRYPT_MODE, *key_, iv_.data(), iv_.size());
        plain = cipher_->doFinal(bytes + block, inLength - block, decrypted_.data(), decrypted_.size());
    } catch (const lr::LuzoException&) {
        // A proof that does not decrypt fails like a wrong tag: no hint about the padding.
        throw KivpException(CLAZZ, __LINE__, MAC_INVALID, 0);
    }
    const size_t calculated =
        _macOver(channelIndex, decrypted_.data(), plain, calculatedMac_.data(), calculatedMac_.size());
    if (!LuzoMac::isEqual(calculatedMac_.data(), calculated, mac, macLength)) {
        throw KivpException(CLAZZ, __LINE__, MAC_INVALID, 0);
    }
}

void KivpSessionSecondaryChannelAuthenticationHandler::teardown() { std::lock_guard<std::mutex> guard(lock_); }

}  // namespace _kiv::proto
