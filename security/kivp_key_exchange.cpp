#include "security/kivp_key_exchange.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <vector>

#include "crypto/key/luzo_secret_key.h"
#include "crypto/luzo_cipher.h"
#include "crypto/security/security_exceptions.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/kivp_exception.h"
#include "protocol/messages/kivp_hello_message.h"
#include "protocol/messages/kivp_response_message.h"
#include "security/kivp_server_session_server_cert_handler.h"
#include "security/kivp_session_client_auth_handler.h"
#include "security/kivs_utility.h"

namespace _kiv::proto::security {

using ::_kiv::proto::KivpException;
using ::_kiv::security::KivsUtility;
using ::luzo::_rt::LuzoIllegalArgumentException;
using ::luzo::_rt::LuzoIllegalStateException;
using ::luzo::_rt::LuzoInsufficientBufferException;
using ::luzo::_rt::LuzoNullPointerException;
using ::luzo::_rt::LuzoRuntimeException;
using ::luzo::_rt::LuzoStdException;
using ::luzo::crypto::LuzoCipher;
using ::luzo::crypto::key::LuzoSecretKey;

const std::string KivpProtectedDataEncryptionKeyManager::CIPHER_TRANSFORM_ = "AES/CBC/PKCS5Padding";
const std::string KivpProtectedDataEncryptionKeyManager::CIPHER_KEY_ALG_ = "AES";
const std::string KivpProtectedKeyManager::CIPHER_TRANSFORM_ = "RSA/ECB/PKCS1Padding";
const std::string KivpKeyExchangeHandler::PK_DIGEST_ALG_ = "SHA-512";

namespace {

constexpr size_t AES_KEY_LENGTH = 32;
std::atomic<KivpProtectedKeyManagerUtility::ReleaseObserver> releaseObserver{nullptr};

[[noreturn]] void internalError(const char* clazz, int32_t line) {
    _LUZOLogUnexpected(clazz, 0, line, "Internal error.");
    throw LuzoIllegalArgumentException(clazz, line, "Internal error.");
}

// The modulus length of an RSA private key given as PKCS #8 DER; 0 when it cannot be read.
size_t modulusLengthOf(const ::luzo::security::key::LuzoPrivateKey& key) {
    std::vector<unsigned char> der;
    try {
        key.getEncoded(nullptr, 0);
    } catch (const LuzoInsufficientBufferException& e) {
        der.assign(static_cast<size_t>(e.getRequired()), 0);
    }
    if (der.empty()) {
        return 0;
    }
    key.getEncoded(der.data(), der.size());
    const unsigned char* p = der.data();
    EVP_PKEY* pkey = d2i_AutoPrivateKey(nullptr, &p, static_cast<long>(der.size()));
    OPENSSL_cleanse(der.data(), der.size());
    if (pkey == nullptr) {
        return 0;
    }
    const int size = EVP_PKEY_get_size(pkey);
    EVP_PKEY_free(pkey);
    return size > 0 ? static_cast<size_t>(size) : 0;
}

}  // namespace

// --- KivpProtectedKeyManagerUtility

size_t KivpProtectedKeyManagerUtility::generateKeyBytes(size_t size, void** out) {
    if (out == nullptr) {
        throw LuzoNullPointerException(CLAZZ, __LINE__);
    }
    void* bytes = std::calloc(size == 0 ? 1 : size, 1);
    if (bytes == nullptr) {
        throw LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    try {
        generateRandomBytes(bytes, size);
    } catch (...) {
        releaseBytes(bytes, size);
        throw;
    }
    *out = bytes;
    return size;
}

void KivpProtectedKeyManagerUtility::generateRandomBytes(void* buffer, size_t length) {
    KivsUtility::generateRandomBytes(buffer, length);
}

void KivpProtectedKeyManagerUtility::eraseBytes(void* bytes, size_t length) {
    if (bytes != nullptr && length != 0) {
        OPENSSL_cleanse(bytes, length);
    }
}

void KivpProtectedKeyManagerUtility::releaseBytes(void* bytes, size_t length) {
    if (bytes == nullptr) {
        return;
    }
    eraseBytes(bytes, length);
    if (ReleaseObserver observer = releaseObserver.load()) {
        observer(bytes, length);
    }
    std::free(bytes);
}

size_t KivpProtectedKeyManagerUtility::calculateDigest(const std::string& algorithm, const void* data, size_t length,
                                                       void* out, size_t outLength) {
    return KivsUtility::calculateDigest(algorithm, data, length, out, outLength);
}

bool KivpProtectedKeyManagerUtility::verifyDigest(const std::string& algorithm, const void* data, size_t length,
                                                  const void* expected, size_t expectedLength) {
    return KivsUtility::verifyDigest(algorithm, data, length, expected, expectedLength);
}

void KivpProtectedKeyManagerUtility::_setReleaseObserver(ReleaseObserver observer) { releaseObserver = observer; }

// --- KivpKeyBytes

unsigned char* KivpKeyBytes::allocate(size_t length) {
    reset();
    bytes_ = static_cast<unsigned char*>(std::calloc(length == 0 ? 1 : length, 1));
    if (bytes_ == nullptr) {
        throw LuzoStdException(KivpProtectedKeyManagerUtility::CLAZZ, __LINE__, std::bad_alloc());
    }
    length_ = length;
    capacity_ = length;
    return bytes_;
}

void KivpKeyBytes::assign(const void* bytes, size_t length) {
    allocate(length);
    if (length != 0) {
        std::memcpy(bytes_, bytes, length);
    }
}

void KivpKeyBytes::reset() noexcept {
    KivpProtectedKeyManagerUtility::releaseBytes(bytes_, capacity_);
    bytes_ = nullptr;
    length_ = 0;
    capacity_ = 0;
}

size_t KivpKeyBytes::copyTo(const char* clazz, void* buffer, size_t size) const {
    const size_t n = length();
    if (buffer == nullptr || size < n) {
        throw LuzoInsufficientBufferException(clazz, __LINE__, n);
    }
    if (n != 0) {
        std::memcpy(buffer, bytes_, n);
    }
    return n;
}

// --- KivpProtectedDataEncryptionKeyManager

KivpProtectedDataEncryptionKeyManager::~KivpProtectedDataEncryptionKeyManager() = default;

void KivpProtectedDataEncryptionKeyManager::_clear() noexcept {
    protected_.reset();
    key_.reset();
}

void KivpProtectedDataEncryptionKeyManager::generateProctectedKeyBytes(unsigned short slot, const void* sharedKey,
                                                                       size_t sharedKeyLength) {
    _clear();
    slot_ = slot;
    KivpProtectedKeyManagerUtility::generateRandomBytes(key_.allocate(KEY_LENGTH), KEY_LENGTH);
    if (sharedKey == nullptr || sharedKeyLength < AES_KEY_LENGTH) {
        internalError(CLAZZ, __LINE__);
    }
    LuzoSecretKey aes(sharedKey, AES_KEY_LENGTH, CIPHER_KEY_ALG_);
    std::unique_ptr<LuzoCipher> cipher(LuzoCipher::createInstance(CIPHER_TRANSFORM_));
    const size_t block = cipher->getBlockSize();
    unsigned char* out = protected_.allocate(2 * block + KEY_LENGTH);
    KivpProtectedKeyManagerUtility::generateRandomBytes(out, block);
    cipher->initWithIV(LuzoCipher::ENCRYPT_MODE, aes, out, block);
    size_t n = cipher->update(key_.data(), KEY_LENGTH, out + block, block + KEY_LENGTH);
    n += cipher->doFinal(nullptr, 0, out + block + n, block + KEY_LENGTH - n);
    protected_.shrink(block + n);
}

bool KivpProtectedDataEncryptionKeyManager::notifyProtectedKeyBytes(const void* protectedBytes, size_t length,
                                                                    const std::string& digestAlgorithm,
                                                                    const void* digest, size_t digestLength,
                                                                    unsigned short slot, const void* sharedKey,
                                                                    size_t sharedKeyLength) {
    _clear();
    slot_ = slot;
    std::unique_ptr<LuzoCipher> cipher(LuzoCipher::createInstance(CIPHER_TRANSFORM_));
    const size_t block = cipher->getBlockSize();
    // The vector and at least one whole block of ciphertext, or it is not ours.
    if (protectedBytes == nullptr || length < 2 * block || length % block != 0) {
        throw KivpException(CLAZZ, __LINE__, "The protected data encryption key has an invalid length.", 0);
    }
    protected_.assign(protectedBytes, length);
    if (sharedKey == nullptr || sharedKeyLength < AES_KEY_LENGTH) {
        internalError(CLAZZ, __LINE__);
    }
    LuzoSecretKey aes(sharedKey, AES_KEY_LENGTH, CIPHER_KEY_ALG_);
    std::vector<unsigned char> iv(protected_.data(), protected_.data() + block);
    cipher->initWithIV(LuzoCipher::DECRYPT_MODE, aes, iv.data(), block);
    const size_t cipherLength = length - block;
    unsigned char* plain = key_.allocate(cipherLength);
    try {
        size_t n = cipher->update(protected_.data() + block, cipherLength, plain, cipherLength);
        n += cipher->doFinal(nullptr, 0, plain + n, cipherLength - n);
        key_.shrink(n);
    } catch (...) {
        _clear();
        throw;
    }
    if (key_.length() == 0 ||
        !KivpProtectedKeyManagerUtility::verifyDigest(digestAlgorithm, key_.data(), key_.length(), digest,
                                                      digestLength)) {
        _clear();
        throw KivpException(CLAZZ, __LINE__, "Validation of protected key bytes for data encryption was failed.", 0);
    }
    return true;
}

size_t KivpProtectedDataEncryptionKeyManager::getProtectedKeyBytes(void* buffer, size_t size,
                                                                   unsigned short* slot) const {
    if (slot == nullptr) {
        throw LuzoNullPointerException(CLAZZ, __LINE__);
    }
    *slot = slot_;
    return protected_.copyTo(CLAZZ, buffer, size);
}

size_t KivpProtectedDataEncryptionKeyManager::getDeprotectionDigest(const std::string& algorithm, void* out,
                                                                    size_t size) {
    return KivpProtectedKeyManagerUtility::calculateDigest(algorithm, key_.data(), key_.length(), out, size);
}

void KivpProtectedDataEncryptionKeyManager::exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

void KivpProtectedDataEncryptionKeyManager::importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

// --- KivpProtectedKeyManager

KivpProtectedKeyManager* KivpProtectedKeyManager::createInstance() {
    try {
        return new KivpProtectedKeyManager();
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivpProtectedKeyManager::~KivpProtectedKeyManager() = default;

bool KivpProtectedKeyManager::generateProctectedKeyBytes(const ::luzo::security::key::LuzoPublicKey& publicKey) {
    if (shared_.length() != 0) {
        return false;
    }
    KivpProtectedKeyManagerUtility::generateRandomBytes(shared_.allocate(SHARED_KEY_LENGTH), SHARED_KEY_LENGTH);
    try {
        std::unique_ptr<LuzoCipher> cipher(LuzoCipher::createInstance(CIPHER_TRANSFORM_));
        cipher->init(LuzoCipher::ENCRYPT_MODE, publicKey);
        unsigned char* out = protected_.allocate(PROTECTED_BUFFER_LENGTH);
        size_t n = cipher->update(shared_.data(), SHARED_KEY_LENGTH, out, PROTECTED_BUFFER_LENGTH);
        n += cipher->doFinal(nullptr, 0, out + n, PROTECTED_BUFFER_LENGTH - n);
        protected_.shrink(n);
        dataEncryptionKey_.generateProctectedKeyBytes(0, shared_.data(), shared_.length());
    } catch (...) {
        protected_.reset();
        shared_.reset();
        throw;
    }
    return true;
}

bool KivpProtectedKeyManager::notifyProtectedKeyBytes(const void* protectedBytes, size_t length,
                                                      const std::string& digestAlgorithm, const void* digest,
                                                      size_t digestLength,
                                                      const ::luzo::security::key::LuzoPrivateKey& privateKey) {
    if (shared_.length() != 0) {
        return false;
    }
    const size_t modulus = modulusLengthOf(privateKey);
    if (protectedBytes == nullptr || length == 0 || modulus == 0 || length > modulus) {
        throw KivpException(CLAZZ, __LINE__, "The protected shared key has an invalid length.", 0);
    }
    protected_.assign(protectedBytes, length);
    try {
        std::unique_ptr<LuzoCipher> cipher(LuzoCipher::createInstance(CIPHER_TRANSFORM_));
        cipher->init(LuzoCipher::DECRYPT_MODE, privateKey);
        unsigned char* plain = shared_.allocate(PROTECTED_BUFFER_LENGTH);
        size_t n = cipher->update(protected_.data(), length, plain, PROTECTED_BUFFER_LENGTH);
        n += cipher->doFinal(nullptr, 0, plain + n, PROTECTED_BUFFER_LENGTH - n);
        shared_.shrink(n);
        if (n != SHARED_KEY_LENGTH) {
            _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
            throw LuzoIllegalStateException(CLAZZ, __LINE__, "Internal error.");
        }
    } catch (...) {
        shared_.reset();
        protected_.reset();
        throw;
    }
    if (!KivpProtectedKeyManagerUtility::verifyDigest(digestAlgorithm, shared_.data(), shared_.length(), digest,
                                                      digestLength)) {
        shared_.reset();
        protected_.reset();
        throw KivpException(CLAZZ, __LINE__, "Validation of protected key bytes for master encryption was failed.", 0);
    }
    return true;
}

bool KivpProtectedKeyManager::notifyProtectedDataEncryptionKeyBytes(const void* protectedBytes, size_t length,
                                                                    const std::string& digestAlgorithm,
                                                                    const void* digest, size_t digestLength,
                                                                    unsigned short slot) {
    if (slot != 0) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw LuzoStdException(CLAZZ, __LINE__, "Internal error.");
    }
    return dataEncryptionKey_.notifyProtectedKeyBytes(protectedBytes, length, digestAlgorithm, digest, digestLength,
                                                      slot, shared_.data(), shared_.length());
}

bool KivpProtectedKeyManager::isProtectedKeyLoaded() const {
    return shared_.length() != 0 && protected_.length() != 0 && dataEncryptionKey_.isProtectedKeyLoaded();
}

size_t KivpProtectedKeyManager::getDeprotectionKeyDigest(const std::string& algorithm, void* out, size_t size) {
    return KivpProtectedKeyManagerUtility::calculateDigest(algorithm, shared_.data(), shared_.length(), out, size);
}

void KivpProtectedKeyManager::updateDataEncryptionKey() {
    dataEncryptionKey_.generateProctectedKeyBytes(0, shared_.data(), shared_.length());
}

void KivpProtectedKeyManager::exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

void KivpProtectedKeyManager::importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

// --- KivpKeyExchangeHandler

KivpKeyExchangeHandler* KivpKeyExchangeHandler::createInstance(KivpSessionSecurityProperties* properties,
                                                               KivpProtectedKeyManager* manager,
                                                               KivpServerSessionServerCertHandler* serverCertHandler,
                                                               KivpSessionClientAuthHandler* clientAuthHandler) {
    try {
        return new KivpKeyExchangeHandler(properties, manager, serverCertHandler, clientAuthHandler);
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivpKeyExchangeHandler::~KivpKeyExchangeHandler() {
    properties_ = nullptr;
    manager_ = nullptr;
    serverCertHandler_ = nullptr;
    clientAuthHandler_ = nullptr;
}

namespace {

size_t probe(const std::function<void()>& query) {
    try {
        query();
    } catch (const LuzoInsufficientBufferException& e) {
        return static_cast<size_t>(e.getRequired());
    }
    return 0;
}

}  // namespace

template <class Message>
void KivpKeyExchangeHandler::_setup(Message& message) {
    unsigned char digest[64] = {};
    size_t length = probe([this] { manager_->getProtectedKeyBytes(nullptr, 0); });
    if (length != 0) {
        KivpKeyBytes copy;
        manager_->getProtectedKeyBytes(copy.allocate(length), length);
        const size_t digestLength = manager_->getDeprotectionKeyDigest(PK_DIGEST_ALG_, digest, sizeof(digest));
        message.setKeyExchangeResponse(KEY_FORMAT_SHARED, 0, static_cast<uint16_t>(length), copy.data(),
                                       KEY_HASH_SHA512, static_cast<uint16_t>(digestLength), digest);
    }
    unsigned short slot = 0;
    length = probe([this, &slot] { manager_->getProtectedDataEncryptionKeyBytes(nullptr, 0, &slot); });
    if (length != 0) {
        KivpKeyBytes copy;
        manager_->getProtectedDataEncryptionKeyBytes(copy.allocate(length), length, &slot);
        const size_t digestLength =
            manager_->getDeprotectionDataEncryptionKeyDigest(PK_DIGEST_ALG_, digest, sizeof(digest));
        message.set2ndKeyExchangeResponse(KEY_FORMAT_DATA_ENCRYPTION, slot, static_cast<uint16_t>(length),
                                          copy.data(), KEY_HASH_SHA512, static_cast<uint16_t>(digestLength), digest);
    }
    OPENSSL_cleanse(digest, sizeof(digest));
}

template <class Message>
void KivpKeyExchangeHandler::_load(Message& message, const ::luzo::security::key::LuzoPrivateKey& key) {
    if (manager_->notifyProtectedKeyBytes(message.getKeyExchangeResponseKeyPtr(),
                                          message.getKeyExchangeResponseKeyLength(), PK_DIGEST_ALG_,
                                          message.getKeyExchangeResponseKeyHashPtr(),
                                          message.getKeyExchangeResponseKeyHashLength(), key)) {
        manager_->notifyProtectedDataEncryptionKeyBytes(
            message.get2ndKeyExchangeResponseKeyPtr(), message.get2ndKeyExchangeResponseKeyLength(), PK_DIGEST_ALG_,
            message.get2ndKeyExchangeResponseKeyHashPtr(), message.get2ndKeyExchangeResponseKeyHashLength(),
            message.get2ndKeyExchangeResponseKeySlot());
    }
}

void KivpKeyExchangeHandler::setupResponse(msg::KivpHelloMessage* hello, msg::KivpResponseMessage* response) {
    if ((hello == nullptr) == (response == nullptr)) {
        throw LuzoIllegalArgumentException(CLAZZ, __LINE__, "Exactly one of a hello and a response is needed.");
    }
    if (manager_ == nullptr) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__, "No protected key manager is given.");
    }
    if (hello != nullptr) {
        _setup(*hello);
    } else {
        _setup(*response);
    }
    _loadDataEncryptionKey();
}

void KivpKeyExchangeHandler::loadResponse(msg::KivpHelloMessage* hello, msg::KivpResponseMessage* response) {
    if ((hello == nullptr) == (response == nullptr)) {
        throw LuzoIllegalArgumentException(CLAZZ, __LINE__, "Exactly one of a hello and a response is needed.");
    }
    if (manager_ == nullptr) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__, "No protected key manager is given.");
    }
    if (hello != nullptr) {
        if (!hello->hasKeyExchangeResponse() || !hello->has2ndKeyExchangeResponse()) {
            return;
        }
        if (hello->getKeyExchangeResponseKeyHashAlgorithm() != KEY_HASH_SHA512 ||
            hello->get2ndKeyExchangeResponseKeyHashAlgorithm() != KEY_HASH_SHA512) {
            throw KivpException(CLAZZ, __LINE__, static_cast<uint16_t>(0));
        }
        if (serverCertHandler_ == nullptr || !serverCertHandler_->hasSessionPrivateKey()) {
            throw KivpException(CLAZZ, __LINE__, static_cast<uint16_t>(0));
        }
        try {
            _load(*hello, serverCertHandler_->getSessionPrivateKey());
        } catch (const ::luzo::security::LuzoGeneralSecurityException& e) {
            throw KivpException(CLAZZ, __LINE__, &e, 0);
        }
    } else {
        if (!response->hasKeyExchangeResponse() || !response->has2ndKeyExchangeResponse()) {
            return;
        }
        if (response->getKeyExchangeResponseKeyHashAlgorithm() != KEY_HASH_SHA512 ||
            response->get2ndKeyExchangeResponseKeyHashAlgorithm() != KEY_HASH_SHA512) {
            throw KivpException(CLAZZ, __LINE__, static_cast<uint16_t>(0));
        }
        if (clientAuthHandler_ == nullptr || !clientAuthHandler_->hasClientPrivateKey()) {
            throw KivpException(CLAZZ, __LINE__, static_cast<uint16_t>(0));
        }
        try {
            _load(*response, clientAuthHandler_->getClientPrivateKey());
        } catch (...) {
            clientAuthHandler_->removeClientPrivateKey();
            throw;
        }
        clientAuthHandler_->removeClientPrivateKey();
    }
    _loadDataEncryptionKey();
}

void KivpKeyExchangeHandler::_loadDataEncryptionKey() {
    const size_t length = probe([this] { manager_->getDataEncryptionKeyBytes(nullptr, 0); });
    if (length == 0) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw LuzoRuntimeException(CLAZZ, __LINE__, "Internal error.");
    }
    KivpKeyBytes copy;
    manager_->getDataEncryptionKeyBytes(copy.allocate(length), length);
    if (properties_ == nullptr) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__, "No session properties are given.");
    }
    properties_->setSharedKey(copy.data(), static_cast<uint16_t>(length));
}

}  // namespace _kiv::proto::security
