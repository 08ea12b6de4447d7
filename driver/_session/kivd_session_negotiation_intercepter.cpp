#include "driver/_session/kivd_session_negotiation_intercepter.h"

#include <openssl/crypto.h>

#include <cstdint>
#include <iterator>
#include <list>
#include <new>

#include "driver/_session/kivd_session_operation_handler.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "pki/agent/luzo_agent_client.h"
#include "protocol/messages/kivp_hello_message.h"
#include "protocol/messages/kivp_protocol_version.h"
#include "protocol/messages/kivp_request_message.h"
#include "protocol/messages/kivp_response_message.h"
#include "protocol/messages/struct/body/kivp_struct_application_attribute_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_compressor_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_encoding.h"
#include "protocol/session/kivp_protected_string.h"
#include "protocol/session/kivp_session_handler.h"
#include "protocol/session/kivp_session_properties.h"
#include "protocol/session/kivp_string.h"
#include "protocol/session/records/kivd_string_converter.h"
#include "protocol/session/records/kivn_initiator_properties.h"
#include "protocol/session/records/kivn_responder_properties.h"
#include "protocol/session/version/kivp_protocol_version_utility.h"
#include "runtime/kiv_system.h"
#include "runtime/log/kiv_cli_terminal_log.h"
#include "security/auth/token/kivsa_pka_token.h"
#include "security/interaction/kivp_notification_events.h"
#include "security/interaction/listener/kivp_event_listeners.h"

namespace _kiv::driver::_session {

namespace lr = ::luzo::_rt;
namespace msg = ::_kiv::proto::msg;
using ::_kiv::proto::KivpString;
using ::_kiv::proto::msg::_struct::body::KivpStructApplicationAttributeExtensionBody;
using ::_kiv::proto::msg::_struct::body::KivpStructCompressorExtensionBody;
using ::_kiv::proto::msg::_struct::body::KivpStructEncoding;
using ::_kiv::proto::version::KivpProtocolVersion;
using ::_kiv::proto::version::KivpProtocolVersionUtility;

namespace {

struct Encoding {
    const char* name;
    uint16_t codePage;
};
// The big-endian code pages have no name: they are refused both ways.
const Encoding ENCODINGS[] = {{KivdStringConverter::UTF8_, KivpStructEncoding::UTF_8_},
                              {KivdStringConverter::UTF16_, KivpStructEncoding::UTF_16LE_},
                              {KivdStringConverter::UTF32_, KivpStructEncoding::UTF_32LE_},
                              {KivdStringConverter::US_ASCII_, KivpStructEncoding::US_ASCII_}};

struct Named {
    const char* name;
    uint8_t id;
};
using I = KivdSessionNegotiationIntercepter;
const Named DIGESTS[] = {
    {I::DIGM_NONE_, 1},
    {I::DIGM_MD5_, 4},
    {I::DIGM_SHA160_, 5},
    {I::DIGM_SHA224_, 6},
    {I::DIGM_SHA256_, 7},
    {I::DIGM_SHA384_, 8},
    {I::DIGM_SHA512_, 9},
    {I::DIGM_MM32_, 16},
    {I::DIGM_MM128_, 17},
    {I::DIGM_XXH3_, 18},
    {I::DIGM_XXH128_, 19},
    {I::DIGM_XXH64_, 20},
    {I::DIGM_XXH32_, 21}};

const Named CIPHERS[] = {
    {I::CRPTM_PLAIN_, 1},
    {I::CRPTM_AES128_CBC_, 2},
    {I::CRPTM_AES128_CBC_HMAC_, 2},
    {I::CRPTM_AES192_CBC_, 4},
    {I::CRPTM_AES192_CBC_HMAC_, 4},
    {I::CRPTM_AES256_CBC_, 8},
    {I::CRPTM_AES256_CBC_HMAC_, 8},
    {I::CRPTM_AES128_CBC_VMAC_, 25},
    {I::CRPTM_AES192_CBC_VMAC_, 26},
    {I::CRPTM_AES256_CBC_VMAC_, 27},
    {I::CRPTM_AES128_CBC_VMAC64_, 29},
    {I::CRPTM_AES192_CBC_VMAC64_, 30},
    {I::CRPTM_AES256_CBC_VMAC64_, 31},
    {I::CRPTM_AES128_CTR_HMAC_, 37},
    {I::CRPTM_AES192_CTR_HMAC_, 38},
    {I::CRPTM_AES256_CTR_HMAC_, 39},
    {I::CRPTM_AES128_CTR_VMAC_, 41},
    {I::CRPTM_AES192_CTR_VMAC_, 42},
    {I::CRPTM_AES256_CTR_VMAC_, 43},
    {I::CRPTM_AES128_CTR_VMAC64_, 45},
    {I::CRPTM_AES192_CTR_VMAC64_, 46},
    {I::CRPTM_AES256_CTR_VMAC64_, 47},
    {I::CRPTM_AES128_GCM_, 49},
    {I::CRPTM_AES192_GCM_, 50},
    {I::CRPTM_AES256_GCM_, 51}};

const uint16_t LEVELS[] = {KivpStructCompressorExtensionBody::FLAG_LEVEL_DEF_, KivpStructCompressorExtensionBody::FLAG_LEVEL_0_,
                           KivpStructCompressorExtensionBody::FLAG_LEVEL_1_,   KivpStructCompressorExtensionBody::FLAG_LEVEL_2_,
                           KivpStructCompressorExtensionBody::FLAG_LEVEL_3_,   KivpStructCompressorExtensionBody::FLAG_LEVEL_4_,
                           KivpStructCompressorExtensionBody::FLAG_LEVEL_5_,   KivpStructCompressorExtensionBody::FLAG_LEVEL_6_,
                           KivpStructCompressorExtensionBody::FLAG_LEVEL_7_,   KivpStructCompressorExtensionBody::FLAG_LEVEL_8_,
                           KivpStructCompressorExtensionBody::FLAG_LEVEL_9_};

const char* const UNKNOWN_ATTRIBUTE_TYPE = "Unknown type of attribute is detected. Skipping adding application attributes ...";

// The wire bytes a converter produced, freed (and wiped by KivpString) when the step ends.
std::unique_ptr<KivpString> converted(const KivdStringConverter& converter, const std::string& text, bool secret) {
    std::unique_ptr<KivpString> bytes(converter.convert(text, secret));
    if (!bytes) {
        throw lr::LuzoStdException(KivdSessionNegotiationIntercepter::CLAZZ, __LINE__, std::bad_alloc());
    }
    return bytes;
}

// A protected block from the session handler, wiped before it is freed.
struct ProtectedBytes {
    uint8_t* bytes = nullptr;
    uint16_t length = 0;
    ProtectedBytes() = default;
    ProtectedBytes(const ProtectedBytes&) = delete;
    ProtectedBytes& operator=(const ProtectedBytes&) = delete;
    ~ProtectedBytes() {
        if (bytes != nullptr) {
            OPENSSL_cleanse(bytes, length);
            delete[] bytes;
        }
    }
};

}  // namespace

uint16_t KivdSessionNegotiationIntercepter::toCodePageOnTransport(const std::string& encoding) {
    for (const Encoding& e : ENCODINGS) {
        if (encoding == e.name) {
            return e.codePage;
        }
    }
    throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__, "The given encoding is not supported.");
}

std::string KivdSessionNegotiationIntercepter::toCodePageOnPresentation(uint16_t codePage) {
    for (const Encoding& e : ENCODINGS) {
        if (codePage == e.codePage) {
            return e.name;
        }
    }
    throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__, "The given encoding is not supported.");
}

uint8_t KivdSessionNegotiationIntercepter::toMessageDigestAlgorithmOnTransport(const std::string& digest) {
    for (const Named& d : DIGESTS) {
        if (digest == d.name) {
            return d.id;
        }
    }
    throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__, "The given digest method is not supported.");
}

std::string KivdSessionNegotiationIntercepter::toMessageDigestAlgorithmOnPresentation(uint8_t id) {
    for (const Named& d : DIGESTS) {
        if (id == d.id) {
            return d.name;
        }
    }
    throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__, "The given digest method on transport is not supported.");
}

uint8_t KivdSessionNegotiationIntercepter::toCipherTransformationOnTransport(const std::string& cipher) {
    for (const Named& c : CIPHERS) {
        if (cipher == c.name) {
            return c.id;
        }
    }
    throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__, "The given crypt method is not supported.");
}

uint8_t KivdSessionNegotiationIntercepter::toDeflateAlgorithmOnTransport() {
    return KivpStructCompressorExtensionBody::FLAG_ALG_DEFLATE_;
}

bool KivdSessionNegotiationIntercepter::isDeflateAlgorithmOnPresentation(uint8_t algorithm) {
    return algorithm == KivpStructCompressorExtensionBody::FLAG_ALG_DEFLATE_;
}

uint16_t KivdSessionNegotiationIntercepter::configuredDeflateLevelOnTransport(int32_t level) {
    if (level < INT8_MIN || level > INT8_MAX) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__,
                                               "The given deflate level on presentation is not supported.");
    }
    return toDeflateLevelOnTransport(static_cast<int8_t>(level));
}

uint16_t KivdSessionNegotiationIntercepter::toDeflateLevelOnTransport(int8_t level) {
    const int index = level + 1;
    if (index < 0 || index >= static_cast<int>(std::size(LEVELS))) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__,
                                               "The given deflate level on presentation is not supported.");
    }
    return LEVELS[index];
}

int8_t KivdSessionNegotiationIntercepter::toDeflateLevelOnPresentation(uint16_t flag) {
    for (size_t i = 0; i < std::size(LEVELS); i++) {
        if (flag == LEVELS[i]) {
            return static_cast<int8_t>(static_cast<int>(i) - 1);
        }
    }
    throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__, "The given deflate level on transport is not supported.");
}

// ---------------------------------------------------------------------------------------------

KivdSessionNegotiationIntercepter::KivdSessionNegotiationIntercepter(Properties* properties,
                                                                     const ::_kiv::node::KivnInitiatorProperties& node,
                                                                     AuthenticationListener* listener)
    : initiatorNodeProperties_(node.createClone()), sessionProperties_(properties), authenticationListener_(listener) {
    ::_kiv::_rt::KivSystem::queryHostEncoding(hostEncoding_);
}

KivdSessionNegotiationIntercepter::KivdSessionNegotiationIntercepter(Properties* properties,
                                                                     const ::_kiv::node::KivnResponderProperties& node)
    : responderNodeProperties_(node.createClone()), sessionProperties_(properties) {
    ::_kiv::_rt::KivSystem::queryHostEncoding(hostEncoding_);
}

KivdSessionNegotiationIntercepter::KivdSessionNegotiationIntercepter(const KivdSessionNegotiationIntercepter& other)
    : ::_kiv::proto::KivpSessionNegotiationIntercepter(other),
      applicationType_(other.applicationType_),
      hostEncoding_(other.hostEncoding_),
      inProcess_(other.inProcess_),
      sessionProperties_(other.sessionProperties_),
      sessionHandler_(other.sessionHandler_),
      operationHandler_(other.operationHandler_),
      authenticationListener_(other.authenticationListener_) {}

KivdSessionNegotiationIntercepter& KivdSessionNegotiationIntercepter::operator=(
    const KivdSessionNegotiationIntercepter& other) {
    if (this != &other) {
        _destruct();
        applicationType_ = other.applicationType_;
        hostEncoding_ = other.hostEncoding_;
        inProcess_ = other.inProcess_;
        sessionProperties_ = other.sessionProperties_;
        sessionHandler_ = other.sessionHandler_;
        operationHandler_ = other.operationHandler_;
        authenticationListener_ = other.authenticationListener_;
    }
    return *this;
}

::_kiv::proto::KivpSessionNegotiationIntercepter& KivdSessionNegotiationIntercepter::operator=(
    const ::_kiv::proto::KivpSessionNegotiationIntercepter& other) {
    if (const auto* same = dynamic_cast<const KivdSessionNegotiationIntercepter*>(&other)) {
        *this = *same;
    }
    return *this;
}

KivdSessionNegotiationIntercepter::~KivdSessionNegotiationIntercepter() { _destruct(); }

void KivdSessionNegotiationIntercepter::_destruct() noexcept {
    stringConverter_.reset();
    initiatorNodeProperties_.reset();
    responderNodeProperties_.reset();
    applicationType_ = 0;
    sessionProperties_ = nullptr;
    sessionHandler_ = nullptr;
    operationHandler_ = nullptr;
    authenticationListener_ = nullptr;
}

void KivdSessionNegotiationIntercepter::setSessionHandler(Handler* handler) {
    sessionHandler_ = handler;
    if (operationHandler_ != nullptr) {
        operationHandler_->setSessionHandler(handler);
    }
}

KivdSessionNegotiationIntercepter::Properties* KivdSessionNegotiationIntercepter::_sessionProperties() const {
    _checkSessProps(__LINE__);
    return sessionProperties_;
}

KivdSessionNegotiationIntercepter::Handler* KivdSessionNegotiationIntercepter::_sessionHandler() const {
    _checkSessHandler(__LINE__);
    return sessionHandler_;
}

bool KivdSessionNegotiationIntercepter::_hasSessionOptions(unsigned int bits) const {
    return _sessionProperties()->hasOptions(bits);
}

void KivdSessionNegotiationIntercepter::_setSessionOptions(unsigned int bits) { _sessionProperties()->setOptions(bits); }

void KivdSessionNegotiationIntercepter::_clearSessionOptions(unsigned int bits) {
    _sessionProperties()->clearOptions(bits);
}

void KivdSessionNegotiationIntercepter::setPauseRequiredOutOfOperation(bool required) {
    if (sessionProperties_ != nullptr) {
        sessionProperties_->setPauseRequiredOutOfOperation(required);
    }
}

void KivdSessionNegotiationIntercepter::queryTransportEndPointDescription(std::string& protocol, std::string& local,
                                                                          std::string& foreign) const {
    if (sessionHandler_ != nullptr) {
        sessionHandler_->queryTransportEndPointDescription(protocol, local, foreign);
    }
}

void KivdSessionNegotiationIntercepter::queryLoginUsernameDescription(std::string& name) const {
    if (sessionHandler_ != nullptr) {
        sessionHandler_->queryLoginUsernameDescription(name);
    }
}

bool KivdSessionNegotiationIntercepter::isUsingSessionSecurity() {
    _checkSessHandler(__LINE__);
    return sessionHandler_->hasEncryptionMessageIOFilter(false) && sessionHandler_->hasDecryptionMessageIOFilter(false);
}

bool KivdSessionNegotiationIntercepter::isUserDirecotryFallbackAvailable() {
    return responderNodeProperties_ != nullptr && responderNodeProperties_->isUserDirectoryFallbackAvailable();
}

bool KivdSessionNegotiationIntercepter::isUsingPrivilegeSeparation() {
    _checkResponderNodeProps(__LINE__);
    return responderNodeProperties_->isUsePrivilegeSeparation();
}

void KivdSessionNegotiationIntercepter::_setOperationHandler(KivdSessionOperationHandler* handler) {
    if (operationHandler_ != nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    operationHandler_ = handler;
}

void KivdSessionNegotiationIntercepter::_setStringConverterToOperationHandler() {
    if (operationHandler_ != nullptr) {
        operationHandler_->setStringConverter(stringConverter_.get());
    }
}

void KivdSessionNegotiationIntercepter::_setStringConverterToHandler() {
    _checkSessHandler(__LINE__);
    sessionHandler_->setStringConverter(stringConverter_.get());
}

void KivdSessionNegotiationIntercepter::_checkSessProps(int32_t line) const {
    if (sessionProperties_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, line);
    }
}

void KivdSessionNegotiationIntercepter::_checkSessHandler(int32_t line) const {
    if (sessionHandler_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, line);
    }
}

void KivdSessionNegotiationIntercepter::_checkInitiatorNodeProps(int32_t line) const {
    if (initiatorNodeProperties_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, line);
    }
}

void KivdSessionNegotiationIntercepter::_checkResponderNodeProps(int32_t line) const {
    if (responderNodeProperties_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, line);
    }
}

void KivdSessionNegotiationIntercepter::_checkSconv(int32_t line) const {
    if (stringConverter_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, line);
    }
}

void KivdSessionNegotiationIntercepter::_checkOperationHandler(int32_t line) const {
    if (operationHandler_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, line);
    }
}

// ---------------------------------------------------------------------------------------------
// Hooks.

namespace {

void requireBoth(const void* properties, const void* message, const char* step, int32_t line) {
    if (properties == nullptr || message == nullptr) {
        _LUZOLogDebug(KivdSessionNegotiationIntercepter::CLAZZ, 0, line, "%s: no properties or message.", step);
        throw lr::LuzoNullPointerException(KivdSessionNegotiationIntercepter::CLAZZ, line);
    }
}

template <class M>
M* messageOf(msg::KivpMessage* message, bool kind, const char* step, int32_t line) {
    M* typed = kind ? dynamic_cast<M*>(message) : nullptr;
    if (typed == nullptr) {
        _LUZOLogDebug(KivdSessionNegotiationIntercepter::CLAZZ, 0, line, "%s skipped (msg=%u).", step,
                      static_cast<unsigned>(message->getCommandType()));
    }
    return typed;
}

void logHook(const char* format, int phase, msg::KivpMessage* message, bool parameterExchange, int32_t line) {
    if (message != nullptr) {
        _LUZOLogDebug(KivdSessionNegotiationIntercepter::CLAZZ, 0, line, format, phase,
                      static_cast<unsigned>(message->getCommandType()), parameterExchange ? 1 : 0);
    }
}

// Own attributes into a Hello or a Response, in the order string, 8, 16, 32, 64 bits.
template <class M>
void appendAttributes(M& message, ::_kiv::proto::KivpApplicationAttributes& own, const KivdStringConverter& converter) {
    own.resetIterator();
    while (own.hasNext()) {
        uint8_t id = 0;
        if (own.hasNextAsString()) {
            std::string value;
            own.nextAsString(id, value);
            const std::unique_ptr<KivpString> bytes = converted(converter, value, false);
            message.setApplicationAttributeStringBytes(bytes->getLength(), bytes->getBytesPtr());
        } else if (own.hasNextAsUint8()) {
            uint8_t value = 0;
            own.nextAsUint8(id, value);
            message.setApplicationAttributeUint8(value);
        } else if (own.hasNextAsUint16()) {
            uint16_t value = 0;
            own.nextAsUint16(id, value);
            message.setApplicationAttributeUint16(value);
        } else if (own.hasNextAsUint32()) {
            uint32_t value = 0;
            own.nextAsUint32(id, value);
            message.setApplicationAttributeUint32(value);
        } else if (own.hasNextAsUint64()) {
            uint64_t value = 0;
            own.nextAsUint64(id, value);
            message.setApplicationAttributeUint64(value);
        } else {
            _LUZOLogWarn(KivdSessionNegotiationIntercepter::CLAZZ, 0, __LINE__, "%s", UNKNOWN_ATTRIBUTE_TYPE);
            break;
        }
        message.setApplicationAttributeId(id);
        message.fixApplicationAttribute();
    }
}

// The peer's attributes from a Hello or a Response, by their wire type.
template <class M>
void loadAttributes(M& message, ::_kiv::proto::KivpApplicationAttributes& peer, const KivdStringConverter& converter) {
    using Body = KivpStructApplicationAttributeExtensionBody;
    message.resetApplicationAttributeIterator();
    while (message.hasNextApplicationAttribute()) {
        message.nextApplicationAttribute();
        const uint8_t id = message.getApplicationAttributeId();
        if (message.isApplicationAttributeType(Body::TYPE_STRING_)) {
            const uint16_t length = message.getApplicationAttributeStringBytesLength();
            std::string text;
            if (length != 0) {
                const KivpString bytes(length, message.getApplicationAttributeStringBytesPtr());
                text = converter.invert(bytes, false);
            }
            peer.addAttributeAsString(id, text);
        } else if (message.isApplicationAttributeType(Body::TYPE_UINT8_)) {
            peer.addAttributeAsUint8(id, message.getApplicationAttributeUint8());
        } else if (message.isApplicationAttributeType(Body::TYPE_UINT16_)) {
            peer.addAttributeAsUint16(id, message.getApplicationAttributeUint16());
        } else if (message.isApplicationAttributeType(Body::TYPE_UINT32_)) {
            peer.addAttributeAsUint32(id, message.getApplicationAttributeUint32());
        } else if (message.isApplicationAttributeType(Body::TYPE_UINT64_)) {
            peer.addAttributeAsUint64(id, message.getApplicationAttributeUint64());
        } else {
            _LUZOLogWarn(KivdSessionNegotiationIntercepter::CLAZZ, 0, __LINE__, "%s", UNKNOWN_ATTRIBUTE_TYPE);
            break;
        }
    }
}

std::string inverted(const KivdStringConverter& converter, uint16_t length, const uint8_t* bytes) {
    if (length == 0 || bytes == nullptr) {
        return std::string();
    }
    const KivpString text(length, bytes);
    return converter.invert(text, false);
}

}  // namespace

int KivdSessionNegotiationIntercepter::onNextMessage(Properties* properties, int phase, Message* message,
                                                     bool parameterExchange) {
    if (message == nullptr) {
        return 0;
    }
    switch (phase) {
    case 1:
        _onNextMessageAfterWelcome(properties, message);
        break;
    case 2:
        _onNextMessageAfterHello(properties, message);
        break;
    case 4:
        _onNextMessageAfterResponse(properties, message);
        break;
    default:
        break;
    }
    logHook("on_next_msg %d, msg=%u, op_param_exchange=%d.", phase, message, parameterExchange, __LINE__);
    return 0;
}

int KivdSessionNegotiationIntercepter::onComplete(Properties*, int phase, Message* message, bool parameterExchange) {
    logHook("on_complete %d, msg=%u, op_param_exchange=%d.", phase, message, parameterExchange, __LINE__);
    return 0;
}

int KivdSessionNegotiationIntercepter::onCompleted(Properties*, int phase, Message* message, bool parameterExchange) {
    logHook("on_completed %d, msg=%u, op_param_exchange=%d.", phase, message, parameterExchange, __LINE__);
    return 0;
}

int KivdSessionNegotiationIntercepter::onFail(Properties*, int phase, Message* message, bool parameterExchange) {
    logHook("on_fail %d, msg=%u, op_param_exchange=%d.", phase, message, parameterExchange, __LINE__);
    return 0;
}

int KivdSessionNegotiationIntercepter::onFailed(Properties*, int phase, Message* message, bool parameterExchange) {
    logHook("on_failed %d, msg=%u, op_param_exchange=%d.", phase, message, parameterExchange, __LINE__);
    return 0;
}

int KivdSessionNegotiationIntercepter::onNotify(Properties*, int phase, Message* message, bool parameterExchange) {
    logHook("on_notify %d, msg=%u, op_param_exchange=%d.", phase, message, parameterExchange, __LINE__);
    return 0;
}

int KivdSessionNegotiationIntercepter::onNotified(Properties* properties, int phase, Message* message,
                                                  bool parameterExchange) {
    if (properties != nullptr && (phase == 1 || phase == 2) && properties->getCharacterTransferEncoding() != 0) {
        _loadStringConverter(properties->getCharacterTransferEncoding());
    }
    switch (phase) {
    case 1:
        _onNotifiedAfterWelcome(properties, message);
        break;
    case 2:
        _onNotifiedAfterHello(properties, message);
        break;
    case 4:
        _onNotifiedAfterResponse(properties, message);
        break;
    default:
        break;
    }
    logHook("on_notified %d, msg=%u, op_param_exchange=%d.", phase, message, parameterExchange, __LINE__);
    return 0;
}

void KivdSessionNegotiationIntercepter::_loadStringConverter(unsigned short codePage) {
    stringConverter_.reset();
    try {
        stringConverter_ = std::make_unique<KivdStringConverter>(hostEncoding_, codePage, inProcess_);
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
    if (operationHandler_ != nullptr) {
        operationHandler_->setStringConverter(stringConverter_.get());
    }
    _checkSessHandler(__LINE__);
    sessionHandler_->setStringConverter(stringConverter_.get());
}

void KivdSessionNegotiationIntercepter::_onNextMessageAfterWelcome(Properties* properties, Message* message) {
    _onNextMessageAfterWelcomeSetupApplicationAttributes(properties, message);
    _onNextMessageAfterWelcomeSetupEnvironmentModifiers(properties, message);
    _onNextMessageAfterWelcomeOverrideProtocolVersion(properties, message);
    _onNextMessageAfterWelcomeSetupUNCAuthenticationActivationRequest(properties, message);
}

void KivdSessionNegotiationIntercepter::_onNextMessageAfterHello(Properties* properties, Message* message) {
    _onNextMessageAfterHelloSetupApplicationAttributes(properties, message);
}

void KivdSessionNegotiationIntercepter::_onNextMessageAfterResponse(Properties* properties, Message* message) {
    _onNextMessageAfterResponseSetupUNCAuthenticationRequests(properties, message);
}

void KivdSessionNegotiationIntercepter::_onNotifiedAfterResponse(Properties* properties, Message* message) {
    _onNotifiedAfterResponseLoadApplicationAttributes(properties, message);
    _onNotifiedAfterResponseLoadUNCAuthenticationActivationResponse(properties, message);
}

void KivdSessionNegotiationIntercepter::_onNotifiedAfterWelcome(Properties* properties, Message* message) {
    requireBoth(properties, message, "on_notified_after_welcome", __LINE__);
    if (!message->isWelcome()) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "on_notified_after_welcome skipped (msg=%u).",
                      static_cast<unsigned>(message->getCommandType()));
        return;
    }
    if (!properties->isRequireAuth()) {
        return;
    }
    _checkInitiatorNodeProps(__LINE__);
    _checkSconv(__LINE__);
    if (authenticationListener_ != nullptr) {
        ::_kiv::proto::interaction::KivpAuthenticationEvent event;
        event.setHostname(properties->getRemoteHostname());
        authenticationListener_->onStarted(event);
    }
    const ::_kiv::node::KivnInitiatorProperties& node = *initiatorNodeProperties_;
    if (!node.getHashphrase().empty()) {
        properties->setHashphrase(node.getHashphrase());
    } else {
        if (!node.getUsername().empty()) {
            properties->setUsername(node.getUsername());
        } else {
            properties->requestUsername();
        }
        properties->setUsernameBytes(converted(*stringConverter_, properties->getUsername(), false).release());
        properties->setPassphrase(node.getPassphrase());
    }
    properties->setPrivateKeysSearchDir(node.getPrivateKeySearchDir());
    const std::vector<std::string>& files = node.getPrivateKeyFiles();
    properties->setPrivateKeyPathDescriptions(std::list<std::string>(files.begin(), files.end()));
    properties->setPrivateKeyPathDescriptionSelector(node.getPrivateKeyFileSelector());
}

void KivdSessionNegotiationIntercepter::_onNotifiedAfterHello(Properties* properties, Message* message) {
    requireBoth(properties, message, "on_notified_after_hello", __LINE__);
    if (messageOf<msg::KivpHelloMessage>(message, message->isHello(), "on_notified_after_hello", __LINE__) ==
        nullptr) {
        return;
    }
    _checkSconv(__LINE__);
    if (properties->isRequireAuth() && properties->getUsernameBytes() != nullptr) {
        properties->setUsername(stringConverter_->invert(*properties->getUsernameBytes(), false));
    }
    _onNotifiedAfterHelloLoadApplicationAttributes(properties, message);
    _onNotifiedAfterHelloLoadEnvironmentModifiers(properties, message);
}

void KivdSessionNegotiationIntercepter::_onNextMessageAfterWelcomeSetupApplicationAttributes(Properties* properties,
                                                                                           Message* message) {
    requireBoth(properties, message, "on_next_msg_after_welcome_setup_app_attrs", __LINE__);
    auto* hello = messageOf<msg::KivpHelloMessage>(message, message->isHello(),
                                                   "on_next_msg_after_welcome_setup_app_attrs", __LINE__);
    if (hello == nullptr) {
        return;
    }
    if (!KivpProtocolVersionUtility::isSupported(KivpProtocolVersionUtility::FEATURE_PROTO_APP_ATTR_SUPPORT_,
                                                 properties->getPeerProtocolVersion())) {
        if (properties->getApplicationAttributes()->hasAttributes()) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__,
                         "Sending application attributes will be omitted due to protocol version being incompatible.");
        }
        return;
    }
    _checkSconv(__LINE__);
    appendAttributes(*hello, *properties->getApplicationAttributes(), *stringConverter_);
}

void KivdSessionNegotiationIntercepter::_onNextMessageAfterHelloSetupApplicationAttributes(Properties* properties,
                                                                                         Message* message) {
    requireBoth(properties, message, "on_next_msg_after_hello_setup_app_attrs", __LINE__);
    auto* response = messageOf<msg::KivpResponseMessage>(message, message->isResponse(),
                                                         "on_next_msg_after_hello_setup_app_attrs", __LINE__);
    if (response == nullptr) {
        return;
    }
    if (!KivpProtocolVersionUtility::isSupported(KivpProtocolVersionUtility::FEATURE_PROTO_APP_ATTR_SUPPORT_,
                                                 _sessionHandler()->getNegotiatingProtocolVersion())) {
        if (properties->getApplicationAttributes()->hasAttributes()) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__,
                         "Sending application attributes will be omitted due to protocol version being incompatible.");
        }
        return;
    }
    _checkSconv(__LINE__);
    appendAttributes(*response, *properties->getApplicationAttributes(), *stringConverter_);
}

void KivdSessionNegotiationIntercepter::_onNotifiedAfterHelloLoadApplicationAttributes(Properties* properties,
                                                                                     Message* message) {
    requireBoth(properties, message, "on_notified_after_hello_load_app_attrs", __LINE__);
    auto* hello = messageOf<msg::KivpHelloMessage>(message, message->isHello(),
                                                   "on_notified_after_hello_load_app_attrs", __LINE__);
    if (hello == nullptr) {
        return;
    }
    _checkSconv(__LINE__);
    loadAttributes(*hello, *properties->getCounterApplicationAttributes(), *stringConverter_);
}

void KivdSessionNegotiationIntercepter::_onNotifiedAfterResponseLoadApplicationAttributes(Properties* properties,
                                                                                        Message* message) {
    requireBoth(properties, message, "on_notified_after_resp_load_app_attrs", __LINE__);
    auto* response = messageOf<msg::KivpResponseMessage>(message, message->isResponse(),
                                                         "on_notified_after_resp_load_app_attrs", __LINE__);
    if (response == nullptr) {
        return;
    }
    _checkSconv(__LINE__);
    loadAttributes(*response, *properties->getCounterApplicationAttributes(), *stringConverter_);
}

void KivdSessionNegotiationIntercepter::_onNextMessageAfterWelcomeSetupEnvironmentModifiers(Properties* properties,
                                                                                          Message* message) {
    requireBoth(properties, message, "on_next_msg_after_welcome_setup_env_mods", __LINE__);
    auto* hello = messageOf<msg::KivpHelloMessage>(message, message->isHello(),
                                                   "on_next_msg_after_welcome_setup_env_mods", __LINE__);
    if (hello == nullptr) {
        return;
    }
    ::_kiv::proto::KivpEnvironmentVariableModifierSet* set = properties->getEnvironmentVariableModifierSet();
    if (set == nullptr || !set->isInitialized() || !set->isFixed()) {
        return;
    }
    if (!KivpProtocolVersionUtility::isSupported(KivpProtocolVersionUtility::FEATURE_PROTO_ENV_MOD_SUPPORT_,
                                                 properties->getPeerProtocolVersion())) {
        return;
    }
    _checkSconv(__LINE__);
    const bool response = set->isResponse();
    set->resetIterator();
    while (set->hasNext()) {
        uint8_t command = 0;
        bool overwrite = false;
        std::string name;
        std::string value;
        uint16_t errorCode = 0;
        set->next(command, overwrite, name, value, errorCode);
        uint8_t flags = overwrite ? ENV_MOD_FLAG_OVERWRITE_ : 0;
        if (!set->hasNext()) {
            flags |= ENV_MOD_FLAG_LAST_;
        }
        if (response) {
            flags |= ENV_MOD_FLAG_RESPONSE_;
        }
        hello->setEnvironmentModifierCommand(command);
        hello->setEnvironmentModifierFlags(flags);
        const std::unique_ptr<KivpString> nameBytes = converted(*stringConverter_, name, false);
        hello->setEnvironmentModifierName(nameBytes->getLength(), nameBytes->getBytesPtr());
        const std::unique_ptr<KivpString> valueBytes = converted(*stringConverter_, value, false);
        hello->setEnvironmentModifierValue(valueBytes->getLength(), valueBytes->getBytesPtr());
        hello->setEnvironmentModifierErrorCode(errorCode);
        hello->fixEnvironmentModifier();
    }
}

void KivdSessionNegotiationIntercepter::_onNotifiedAfterHelloLoadEnvironmentModifiers(Properties* properties,
                                                                                    Message* message) {
    requireBoth(properties, message, "on_notified_after_hello_load_env_mods", __LINE__);
    auto* hello = messageOf<msg::KivpHelloMessage>(message, message->isHello(),
                                                   "on_notified_after_hello_load_env_mods", __LINE__);
    if (hello == nullptr) {
        return;
    }
    _checkSconv(__LINE__);
    ::_kiv::proto::KivpEnvironmentVariableModifierSet* set = properties->getEnvironmentVariableModifierSet();
    set->init(false);
    hello->resetEnvironmentModifierIterator();
    while (hello->hasNextEnvironmentModifier()) {
        hello->nextEnvironmentModifier();
        // Each entry stands on its own: an empty name or value stays empty.
        const std::string name = inverted(*stringConverter_, hello->getEnvironmentModifierNameLength(),
                                          hello->getEnvironmentModifierNamePtr());
        const std::string value = inverted(*stringConverter_, hello->getEnvironmentModifierValueLength(),
                                           hello->getEnvironmentModifierValuePtr());
        set->add(hello->getEnvironmentModifierCommand(), hello->hasEnvironmentModifierFlags(ENV_MOD_FLAG_OVERWRITE_),
                 name, value, hello->getEnvironmentModifierErrorCode());
    }
    set->fix();
}

void KivdSessionNegotiationIntercepter::_onNextMessageAfterWelcomeSetupUNCAuthenticationActivationRequest(
    Properties* properties, Message* message) {
    requireBoth(properties, message, "on_next_msg_after_welcome_setup_unc_auth_activate_req", __LINE__);
    auto* hello = messageOf<msg::KivpHelloMessage>(message, message->isHello(),
                                                   "on_next_msg_after_welcome_setup_unc_auth_activate_req", __LINE__);
    if (hello == nullptr) {
        return;
    }
    const bool requested = properties->getUNCAuthentication();
    if (requested) {
        hello->setSessionFlags(SESSION_FLAG_UNC_AUTHENTICATION_);
        // Off until the server confirms it in its Response.
        properties->setUNCAuthentication(false);
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "on_next_msg_after_welcome_setup_unc_auth_activate_req done (unc_auth_req=%d).",
                  requested ? 1 : 0);
}

void KivdSessionNegotiationIntercepter::_onNotifiedAfterResponseLoadUNCAuthenticationActivationResponse(
    Properties* properties, Message* message) {
    requireBoth(properties, message, "on_notified_after_resp_load_unc_auth_activate_resp", __LINE__);
    auto* response = messageOf<msg::KivpResponseMessage>(
        message, message->isResponse(), "on_notified_after_resp_load_unc_auth_activate_resp", __LINE__);
    if (response == nullptr) {
        return;
    }
    properties->setUNCAuthentication(response->hasSessionFlags(SESSION_FLAG_UNC_AUTHENTICATION_));
}

void KivdSessionNegotiationIntercepter::_onNextMessageAfterResponseSetupUNCAuthenticationRequests(
    Properties* properties, Message* message) {
    requireBoth(properties, message, "on_next_msg_after_resp_setup_unc_auth_req", __LINE__);
    auto* request = messageOf<msg::KivpRequestMessage>(message, message->isRequest(),
                                                       "on_next_msg_after_resp_setup_unc_auth_req", __LINE__);
    if (request == nullptr || !properties->getUNCAuthentication() || !_sessionHandler()->isAuthenticationCompleted()) {
        return;
    }
    _checkSconv(__LINE__);
    ::_kiv::proto::security::KivpUNCAuthenticationRequests* requests = properties->getUNCAuthenticationRequests();
    size_t count = 0;
    requests->resetIterator();
    while (requests->hasNext()) {
        requests->next();
        const std::unique_ptr<KivpString> path = converted(*stringConverter_, requests->getPath(), false);
        request->setUNCAuthenticationRequestResourcePath(path->getLength(), path->getBytesPtr());
        {
            const std::unique_ptr<KivpString> name = converted(*stringConverter_, requests->getUsername(), false);
            ProtectedBytes protectedName;
            protectedName.bytes = _createProtectedBytes(*name, protectedName.length);
            request->setUNCAuthenticationRequestUsername(protectedName.length, protectedName.bytes);
        }
        {
            // Converted straight from the request's own copy, so no further host copy of the
            // password exists; the converted bytes are wiped by their string.
            const std::unique_ptr<KivpString> password = converted(*stringConverter_, requests->getPassword(), true);
            ProtectedBytes protectedPassword;
            protectedPassword.bytes = _createProtectedBytes(*password, protectedPassword.length);
            request->setUNCAuthenticationRequestPassword(protectedPassword.length, protectedPassword.bytes);
        }
        request->setUNCAuthenticationRequestWNetFlags(static_cast<uint16_t>(requests->getFlags()));
        request->fixUNCAuthenticationRequest();
        count++;
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "on_next_msg_after_resp_setup_unc_auth_req done (num_requests=%zu).", count);
}

uint8_t* KivdSessionNegotiationIntercepter::_createProtectedBytes(const KivpString& text, uint16_t& length) {
    _checkSessHandler(__LINE__);
    return sessionHandler_->createProtectedBytes(text, length);
}

// ---------------------------------------------------------------------------------------------
// Protocol version.

bool KivdSessionNegotiationIntercepter::_addFeature(std::set<int>& features, int feature) {
    return KivpProtocolVersionUtility::addFeature(features, feature);
}

bool KivdSessionNegotiationIntercepter::_addFeatureUnsupported(std::set<int>& unsupported, int feature,
                                                               unsigned char peerVersion,
                                                               bool orIntroducedInNewerBranch) {
    if (!KivpProtocolVersionUtility::isSupported(feature, peerVersion) ||
        (orIntroducedInNewerBranch && KivpProtocolVersionUtility::isIntroducedInNewerBranch(feature))) {
        KivpProtocolVersionUtility::addFeature(unsupported, feature);
        return true;
    }
    return false;
}

void KivdSessionNegotiationIntercepter::_onNextMessageAfterWelcomeOverrideProtocolVersion(Properties* properties,
                                                                                        Message* message,
                                                                                        std::set<int>& unsupported,
                                                                                        const std::string& label) {
    using U = KivpProtocolVersionUtility;
    _checkInitiatorNodeProps(__LINE__);
    _checkSessProps(__LINE__);
    Properties* session = properties != nullptr ? properties : sessionProperties_;
    const ::_kiv::node::KivnInitiatorProperties& node = *initiatorNodeProperties_;
    const uint8_t peer = session->getPeerProtocolVersion();

    const bool eCurve = U::isSupported(U::FEATURE_ECURVE_PUB_KEY_AUTH_, peer);
    session->setECurvePubKeyAuthentication(eCurve);
    if (!eCurve) {
        U::addFeature(unsupported, U::FEATURE_ECURVE_PUB_KEY_AUTH_);
    }

    bool agentExists = false;
    uint32_t keys = 0;
    try {
        keys = ::_kiv::auth::token::KivsaPKAToken::keyAgentListKeys(nullptr, nullptr, nullptr, agentExists);
    } catch (const std::exception&) {
        keys = 0;
        agentExists = false;
    }
    const bool nodeAgent = node.getSshKeyAgent();
    if (nodeAgent && !agentExists && ::agent_exists()) {
        // The user named an agent that is gone: say so once, then log in without it.
        static const char* const silent =
            "The SSH agent named by SSH_AUTH_SOCK does not answer, so the login goes on without it.";
        _KIV_CLITerminalLog(true, "%s", silent);
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "%s", silent);
    }
    const bool serverAgent = U::isSupported(U::FEATURE_SSH_KA_AUTH_, peer);
    const bool agent = nodeAgent && agentExists && keys >= 1 && serverAgent;
    session->setSshKeyAgentAuthentication(agent);
    const bool nodeBound = node.getPrivateKeyFileBoundSshKeyAgent();
    const bool bound = nodeBound ? agent : false;
    session->setPrivateKeyPathBoundSshKeyAgent(bound);
    _LUZOLogDebug(CLAZZ, 0, __LINE__,
                  "%s::no_modify_proto_ver ssh_key_agent_auth=%d[app=%d, working=%d(keys=%u), server=%d], "
                  "ident-bound-agent=%d[app=%d]",
                  label.c_str(), agent ? 1 : 0, nodeAgent ? 1 : 0, agentExists ? 1 : 0, keys, serverAgent ? 1 : 0,
                  bound ? 1 : 0, nodeBound ? 1 : 0);
    if (!agent) {
        U::addFeature(unsupported, U::FEATURE_SSH_KA_AUTH_);
        if (nodeAgent && agentExists && keys >= 1) {
            static const char* const disabled =
                "SSH key agent feature will be disabled since the server dose not support it.";
            _KIV_CLITerminalLog(true, "%s", disabled);
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "%s", disabled);
        }
    }
    if (session->getLocalHashedAccessHash().empty()) {
        _addFeatureUnsupported(unsupported, U::FEATURE_LOCAL_HASHED_ACCESS_AUTH_, peer, true);
    }
    if (node.getNoEarlierServerCompatibility()) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "%s::no_modify_proto_ver no_earlier_serv_compat", label.c_str());
        return;
    }
    auto* hello = message != nullptr && message->isHello() ? dynamic_cast<msg::KivpHelloMessage*>(message) : nullptr;
    if (hello == nullptr) {
        return;
    }
    const uint8_t version = hello->getProtocolVersion();
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "%s::modify_proto_ver default=%u.%u", label.c_str(),
                  static_cast<unsigned>(KivpProtocolVersion::getVersionNumber(version)),
                  static_cast<unsigned>(KivpProtocolVersion::getVersionRevised(version)));
    std::set<int> features;
    U::queryAllFeatures(features);
    for (int feature : unsupported) {
        U::removeFeature(features, feature);
    }
    const uint8_t minimum = U::getMinimumProtocolVersion(features, version);
    const unsigned number = KivpProtocolVersion::getVersionNumber(minimum);
    const unsigned revised = KivpProtocolVersion::getVersionRevised(minimum);
    if (minimum < version) {
        if (U::isSupported(U::FEATURE_HELLO_PROTO_VER_EXT_FIELD_UTILIZE_, peer)) {
            hello->setProtocolVersionFirst(minimum);
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "%s::send_modified_proto_ver %u.%u, via_hello_ext", label.c_str(), number,
                          revised);
        } else {
            hello->setProtocolVersion(minimum);
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "%s::send_modified_proto_ver %u.%u", label.c_str(), number, revised);
        }
    } else {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "%s::no_modify_proto_ver %u.%u, identical_or_more", label.c_str(), number,
                      revised);
    }
}

}  // namespace _kiv::driver::_session
