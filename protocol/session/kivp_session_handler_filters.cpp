// The session handler's secure message filters and session event.
#include <openssl/crypto.h>

#include <memory>
#include <new>
#include <vector>

#include "crypto/security/security_exceptions.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/kivp_exception.h"
#include "protocol/messages/struct/body/kivp_struct_block_cipher_extension_body.h"
#include "protocol/messages/struct/header/kivp_struct_protocol_header.h"
#include "protocol/session/kivp_session_channel.h"
#include "protocol/session/kivp_session_handler.h"
#include "protocol/session/kivp_session_properties.h"
#include "security/interaction/kivp_notification_events.h"
#include "security/kivp_key_exchange.h"
#include "security/kivp_server_cert_handler.h"
#include "transport/kivt_qwtp_util.h"
#include "transport/kivt_socket_util.h"
#include "transport/kivt_websocket_util.h"

namespace _kiv::proto {

namespace lr = ::luzo::_rt;
using Cipher = msg::_struct::body::KivpStructBlockCipherExtensionBody;
using Filter = msg::filter::KivpMessageIOFilter;

bool KivpSessionHandler::_isSecureCipherTransformationChoosen() const {
    return properties != nullptr && Cipher::isCryptographicTransformation(properties->getBlockCipherTransformation());
}

bool KivpSessionHandler::hasEncryptionMessageIOFilter(bool requireMac) const {
    return encryptionFilter != nullptr && (!requireMac || encryptionFilter->hasMac());
}

bool KivpSessionHandler::hasDecryptionMessageIOFilter(bool requireMac) const {
    return decryptionFilter != nullptr && (!requireMac || decryptionFilter->hasMac());
}

std::string KivpSessionHandler::getEncryptionMessageIOFilterMacAlgorithm() const {
    if (encryptionFilter == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return encryptionFilter->getMacAlgorithm();
}

std::string KivpSessionHandler::getDecryptionMessageIOFilterMacAlgorithm() const {
    if (decryptionFilter == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return decryptionFilter->getMacAlgorithm();
}

Filter* KivpSessionHandler::getEncryptionMessageIOFilter() {
    if (encryptionFilter == nullptr) {
        _setupSecureMessageIOFilters();
    }
    return encryptionFilter;
}

Filter* KivpSessionHandler::getDecryptionMessageIOFilter() {
    if (decryptionFilter == nullptr) {
        _setupSecureMessageIOFilters();
    }
    return decryptionFilter;
}

void KivpSessionHandler::createSecureMessageIOFilters(Filter** encryption, Filter** decryption) {
    _createSecureMessageIOFilters(encryption, decryption);
}

namespace {

// The session key read into memory that is wiped before it is freed.
class KeyBuffer {
public:
    explicit KeyBuffer(size_t size) : bytes_(size, 0) {}
    KeyBuffer(const KeyBuffer&) = delete;
    KeyBuffer& operator=(const KeyBuffer&) = delete;
    ~KeyBuffer() { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }
    uint8_t* data() { return bytes_.data(); }
    size_t size() const { return bytes_.size(); }

private:
    std::vector<uint8_t> bytes_;
};

}  // namespace

void KivpSessionHandler::_createSecureMessageIOFilters(Filter** encryption, Filter** decryption) {
    if (encryption == nullptr || decryption == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    *encryption = nullptr;
    *decryption = nullptr;
    if (isLocalLoopback || properties == nullptr || !Cipher::isDefined(properties->getBlockCipherTransformation()) ||
        !Cipher::isCryptographicTransformation(properties->getBlockCipherTransformation()) ||
        protectedKeyManager == nullptr || !protectedKeyManager->isProtectedKeyLoaded()) {
        return;
    }
    KivpSessionProperties* props = _checkProps();
    size_t size = 0;
    try {
        protectedKeyManager->getDataEncryptionKeyBytes(nullptr, 0);
    } catch (const lr::LuzoInsufficientBufferException& e) {
        size = e.getRequired();
    }
    if (size == 0) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw lr::LuzoRuntimeException(CLAZZ, __LINE__);
    }
    std::unique_ptr<KeyBuffer> key;
    try {
        key = std::make_unique<KeyBuffer>(size);
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
    const size_t keyLength = protectedKeyManager->getDataEncryptionKeyBytes(key->data(), key->size());
    uint8_t aad[AAD_LENGTH_] = {};
    queryAaData(aad, sizeof(aad));
    std::unique_ptr<Filter> encrypter;
    std::unique_ptr<Filter> decrypter;
    try {
        encrypter.reset(Filter::createEncryptionIOFilter(props->getBlockCipherTransformation(), key->data(), keyLength,
                                                          props->getMessageDigestAlgorithm(),
                                                          props->isNoDataIntegrityChecking(), aad, sizeof(aad)));
        decrypter.reset(Filter::createDecryptionIOFilter(props->getBlockCipherTransformation(), key->data(), keyLength,
                                                          props->getMessageDigestAlgorithm(),
                                                          props->isNoDataIntegrityChecking(), aad, sizeof(aad)));
    } catch (const ::luzo::security::LuzoGeneralSecurityException& e) {
        throw KivpException(CLAZZ, __LINE__, &e, 0);
    }
    *encryption = encrypter.release();
    *decryption = decrypter.release();
}

void KivpSessionHandler::_setupSecureMessageIOFilters() {
    Filter* encryption = nullptr;
    Filter* decryption = nullptr;
    _createSecureMessageIOFilters(&encryption, &decryption);
    std::unique_ptr<Filter> e(encryption);
    std::unique_ptr<Filter> d(decryption);
    if (e && d) {
        delete encryptionFilter;
        delete decryptionFilter;
        encryptionFilter = e.release();
        decryptionFilter = d.release();
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup_secure_msg_filter done.");
    } else if (e || d) {
        throw lr::LuzoRuntimeException(CLAZZ, __LINE__);
    }
}

size_t KivpSessionHandler::queryAaData(uint8_t* buffer, size_t length) const {
    if (buffer == nullptr || length < AAD_LENGTH_) {
        return 0;
    }
    uint8_t kind = 0;
    unsigned short port = 0;
    if (primaryChannel != nullptr) {
        if (primaryChannel->isSocket()) {
            kind = 1;
            const int socket = primaryChannel->getSocket();
            port = isServingSide ? transport::KivtSocketUtil::_get_sockport(socket)
                                 : transport::KivtSocketUtil::_get_peerport(socket);
        } else if (primaryChannel->isQwtp()) {
            kind = 2;
            port = transport::KivtQwtpUtil::_get_udp_port(primaryChannel->getQwtpSocket());
        } else if (primaryChannel->isWebSocket()) {
            kind = 3;
            const int ws = primaryChannel->getWebSocket();
            port = isServingSide ? transport::KivtWebSocketUtil::_get_sockport(ws)
                                 : transport::KivtWebSocketUtil::_get_peerport(ws);
        }
    }
    buffer[0] = msg::_struct::header::KivpStructProtocolHeader::MAGIC_;
    buffer[1] = 2;
    buffer[2] = kind;
    buffer[3] = 0;
    buffer[4] = static_cast<uint8_t>(port >> 8);
    buffer[5] = static_cast<uint8_t>(port & 0xFF);
    buffer[6] = 0;
    buffer[7] = 0;
    return AAD_LENGTH_;
}

bool KivpSessionHandler::isOperationExchangeAvailable() const {
    if (isLocalLoopback) {
        return true;
    }
    if (properties != nullptr) {
        const uint8_t cipher = properties->getBlockCipherTransformation();
        if (Cipher::isDefined(cipher) && !Cipher::isCryptographicTransformation(cipher)) {
            return true;
        }
    }
    return protectedKeyManager != nullptr && protectedKeyManager->isProtectedKeyLoaded();
}

size_t KivpSessionHandler::getSharedKeyBytes(void* buffer, size_t length) const {
    if (isLocalLoopback) {
        return 0;
    }
    return _checkProtectedKeyManager()->getDataEncryptionKeyBytes(buffer, length);
}

void KivpSessionHandler::querySessionEvent(interaction::KivpSessionEvent& event) const {
    event.reset();
    std::string cipher;
    if (encryptionFilter != nullptr) {
        cipher = encryptionFilter->getCipherAlgorithm();
        if (encryptionFilter->hasMac()) {
            cipher += "/" + encryptionFilter->getMacAlgorithm();
        }
    }
    event.setEncryptionCipher(cipher);
    if (sessionServerCertHandler != nullptr) {
        sessionServerCertHandler->querySessionEvent(event);
    }
}

}  // namespace _kiv::proto
