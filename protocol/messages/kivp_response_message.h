#pragma once

#include <cstdint>
#include <memory>

#include "protocol/messages/kivp_extra_options_accessors.h"
#include "protocol/messages/kivp_message.h"
#include "protocol/messages/struct/body/kivp_struct_application_attribute_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_block_cipher_response_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_challenge_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_compressor_response_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_environment_variable_modifier_extension_bundle.h"
#include "protocol/messages/struct/body/kivp_struct_error_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_key_exchange_response_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_message_digest_response_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_operation_control_extension_bodies.h"
#include "protocol/messages/struct/body/kivp_struct_operation_extra_options_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_path.h"
#include "protocol/messages/struct/body/kivp_struct_protocol_version_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_secondary_channel_option_extension_bundle.h"
#include "protocol/messages/struct/body/kivp_struct_session_properties_response_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_unc_authentication_extension_body.h"

namespace _kiv::proto::msg::filter {
class KivpMessageIOFilter;
}

namespace _kiv::proto::msg {

// The serving side's answer, message type 0x21: to the hello and each authentication round,
// to a bonded connection, to an operation's request and to its fin, and the results of
// environment-variable modifiers. A flags byte and up to seventeen bodies in a fixed order.
class KivpResponseMessage : public KivpMessage {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::KivpResponseMessage";
    static constexpr uint8_t CMD_ = _struct::header::KivpStructMessageHeader::CMD_TYPE_RESP_;
    static constexpr uint8_t FLAGS_ACK_ = 0x01;
    static constexpr uint8_t FLAGS_NEG_ = 0x02;
    static constexpr uint8_t FLAGS_VAR_ = 0x04;
    static constexpr uint32_t PAYLOAD_HEAD_LENGTH_ = 4;

    using SessionProperties = _struct::body::KivpStructSessionPropertiesResponseExtensionBody;
    using Challenge = _struct::body::KivpStructChallengeExtensionBody;
    using BlockCipher = _struct::body::KivpStructBlockCipherResponseExtensionBody;
    using Compressor = _struct::body::KivpStructCompressorResponseExtensionBody;
    using MessageDigest = _struct::body::KivpStructMessageDigestResponseExtensionBody;
    using KeyExchangeResponse = _struct::body::KivpStructKeyExchangeResponseExtensionBody;
    using Error = _struct::body::KivpStructErrorExtensionBody;
    using ProtocolVersion = _struct::body::KivpStructProtocolVersionExtensionBody;
    using ApplicationAttributes = _struct::body::KivpStructApplicationAttributeExtensionBundle;
    using EnvironmentModifiers = _struct::body::KivpStructEnvironmentVariableModifierExtensionBundle;
    using ExtraOptions = _struct::body::KivpStructOperationExtraOptionsExtensionBundle;
    using ModuleControl = _struct::body::KivpStructOperationModuleControlExtensionBody;
    using Source = _struct::body::KivpStructSourceExtensionBody;
    using SecondaryChannelOptions = _struct::body::KivpStructSecondaryChannelOptionExtensionBundle;
    using UNCRequests = _struct::body::KivpStructUNCAuthenticationRequestExtensionBundle;

    static KivpResponseMessage* createInstance(bool sessionLayer);
    // Around a received header, which the response then owns.
    static KivpResponseMessage* createInstance(KivpMessageHeader* header);

    ~KivpResponseMessage() override;

    void _fix2send();
    uint32_t _length() override;
    void s_send(filter::KivpMessageIOFilter* filter);
    void s_recv(filter::KivpMessageIOFilter* filter);
    void _validate4recv() const noexcept {}
    void _reset_length_cache() noexcept { lengthCache_ = 0; }
    void _set_next_message_header(uint8_t id) noexcept { firstBodyId_ = id; }
    uint8_t _get_next_message_header() const noexcept { return firstBodyId_; }
    void _set_flags(uint8_t flags) noexcept { flags_ = flags; }

    bool hasFlags(uint8_t bits) const noexcept { return (flags_ & bits) == bits; }
    void setFlags(uint8_t bits) noexcept { flags_ |= bits; }
    void clearFlags(uint8_t bits) noexcept { flags_ = static_cast<uint8_t>(flags_ & ~bits); }

    // Session properties response (2).
    bool hasSessionProperties() const noexcept { return sessionProperties_ != nullptr; }
    bool hasSessionFlags(uint8_t bits) const noexcept {
        return sessionProperties_ && sessionProperties_->hasFlags(bits);
    }
    void setSessionFlags(uint8_t bits) { _sessionProperties()->setFlags(bits); }
    void clearSessionFlags(uint8_t bits) { _sessionProperties()->clearFlags(bits); }
    void setSessionQwtpCongModeResponse(uint16_t mode) { _sessionProperties()->setQwtpCongModeResponse(mode); }
    uint16_t getSessionQwtpCongModeResponse() const noexcept {
        return sessionProperties_ ? sessionProperties_->getQwtpCongModeResponse() : 0;
    }
    void setSessionBufferSize(uint64_t size) { _sessionProperties()->setBufferSize(size); }
    uint64_t getSessionBufferSize() const noexcept {
        return sessionProperties_ ? sessionProperties_->getBufferSize() : 0;
    }
    void setSessionIdEncoded(uint16_t length, const void* bytes) { _sessionProperties()->setIdEncoded(length, bytes); }
    uint16_t getSessionIdEncodedLength() const noexcept;
    const uint8_t* getSessionIdEncodedPtr() const noexcept {
        return sessionProperties_ ? sessionProperties_->getIdEncodedPtr() : nullptr;
    }
    void addSessionSecondaryChannelOption(uint16_t portNumber, bool tcp, bool qwtp, uint16_t qwtpPortNumber, bool wss,
                                          bool ws, uint16_t hostnameLength, const void* hostname) {
        _sessionProperties()->addSecondaryChannelOption(portNumber, tcp, qwtp, qwtpPortNumber, wss, ws, hostnameLength,
                                                        hostname);
    }
    uint16_t getNumberOfSessionSecondaryChannelOptions() const noexcept {
        return sessionProperties_ ? sessionProperties_->getNumberOfSecondaryChannelOptions() : 0;
    }
    bool hasSessionSecondaryChannelOptionFlags(uint16_t index, uint8_t flags) const {
        return sessionProperties_ && sessionProperties_->hasSecondaryChannelOptionFlags(index, flags);
    }
    uint16_t getSessionSecondaryChannelOptionPortNumber(uint16_t index) const {
        return sessionProperties_ ? sessionProperties_->getSecondaryChannelOptionPortNumber(index) : 0;
    }
    uint16_t getSessionSecondaryChannelOptionQwtpPortNumber(uint16_t index) const {
        return sessionProperties_ ? sessionProperties_->getSecondaryChannelOptionQwtpPortNumber(index) : 0;
    }
    uint16_t getSessionSecondaryChannelOptionHostnameLength(uint16_t index) const {
        return sessionProperties_ ? sessionProperties_->getSecondaryChannelOptionHostnameLength(index) : 0;
    }
    const uint8_t* getSessionSecondaryChannelOptionHostnamePtr(uint16_t index) const {
        return sessionProperties_ ? sessionProperties_->getSecondaryChannelOptionHostnamePtr(index) : nullptr;
    }
    void clearSessionProperties() noexcept { sessionProperties_.reset(); }

    // Challenge (8): always a new body.
    bool hasChallenge() const noexcept { return challenge_ != nullptr; }
    void setChallenge(bool preChallenge, bool authRequired, uint16_t challengeLength, const void* challenge,
                      uint16_t realmLength, const void* realm);
    void queryChallengeOptions(bool* preChallenge, bool* authRequired) const noexcept;
    uint16_t getChallengeLength() const noexcept { return challenge_ ? challenge_->getChallengeLength() : 0; }
    const uint8_t* getChallengePtr() const noexcept { return challenge_ ? challenge_->getChallengePtr() : nullptr; }
    uint16_t getChallengeRealmLength() const noexcept { return challenge_ ? challenge_->getRealmLength() : 0; }
    const uint8_t* getChallengeRealmPtr() const noexcept { return challenge_ ? challenge_->getRealmPtr() : nullptr; }

    // Block cipher response (11).
    bool hasBlockCipher() const noexcept { return blockCipher_ != nullptr; }
    bool hasBlockCipherFlags(uint8_t bits) const noexcept { return blockCipher_ && blockCipher_->hasFlags(bits); }
    void addBlockCipherFlags(uint8_t bits) { _blockCipher()->addFlags(bits); }
    void clearBlockCipherFlags(uint8_t bits) { _blockCipher()->clearFlags(bits); }
    uint8_t getBlockCipherFlags() const noexcept { return blockCipher_ ? blockCipher_->getFlags() : 0; }
    bool hasBlockCipherFlagsExtension(uint8_t bits) const noexcept {
        return blockCipher_ && blockCipher_->hasFlagsExtension(bits);
    }
    void addBlockCipherFlagsExtension(uint8_t bits) { _blockCipher()->addFlagsExtension(bits); }
    void clearBlockCipherFlagsExtension(uint8_t bits) { _blockCipher()->clearFlagsExtension(bits); }
    uint8_t getBlockCipherFlagsExtension() const noexcept {
        return blockCipher_ ? blockCipher_->getFlagsExtension() : 0;
    }
    void setBlockCipherTransformation(uint16_t id) { _blockCipher()->setTransformation(id); }
    uint16_t getBlockCipherTransformation() const noexcept {
        return blockCipher_ ? blockCipher_->getTransformation() : 0;
    }
    void clearBlockCipher() noexcept { blockCipher_.reset(); }

    // Compressor response (13).
    bool hasCompressor() const noexcept { return compressor_ != nullptr; }
    bool hasCompressorFlags(uint8_t bits) const noexcept { return compressor_ && compressor_->hasFlags(bits); }
    void addCompressorFlags(uint8_t bits) { _compressor()->addFlags(bits); }
    void clearCompressorFlags(uint8_t bits) { _compressor()->clearFlags(bits); }
    uint8_t getCompressorFlags() const noexcept { return compressor_ ? compressor_->getFlags() : 0; }
    void setCompressorScheme(uint8_t algorithm, uint16_t level);
    uint8_t getCompressorSchemeAlgorithm() const noexcept {
        return compressor_ ? compressor_->getSchemeAlgorithm() : 0;
    }
    uint16_t getCompressorSchemeLevel() const noexcept { return compressor_ ? compressor_->getSchemeLevel() : 0; }
    void clearCompressor() noexcept { compressor_.reset(); }

    // Message digest response (15). A digest of no whole byte (id 1, "none") sends no body.
    bool hasMessageDigest() const noexcept { return messageDigest_ != nullptr; }
    void setMessageDigest(uint8_t algorithm, uint16_t lengthInBits);
    uint8_t getMessageDigestAlgorithm() const noexcept {
        return messageDigest_ ? messageDigest_->getDigestAlgorithm() : 0;
    }
    uint32_t getMessageDigestLengthInBits() const noexcept {
        return messageDigest_ ? messageDigest_->getDigestLengthInBits() : 0;
    }
    void clearMessageDigest() noexcept { messageDigest_.reset(); }

    // Key exchange responses (17, 17).
    bool hasKeyExchangeResponse() const noexcept { return keyExchange_ != nullptr; }
    void setKeyExchangeResponse(uint8_t keyFormat, uint16_t keySlot, uint16_t keyLength, const void* key,
                                uint8_t keyHashAlgorithm, uint16_t keyHashLength, const void* keyHash);
    uint8_t getKeyExchangeResponseKeyFormat() const noexcept { return keyExchange_ ? keyExchange_->getKeyFormat() : 0; }
    uint16_t getKeyExchangeResponseKeySlot() const noexcept { return keyExchange_ ? keyExchange_->getKeySlot() : 0; }
    uint16_t getKeyExchangeResponseKeyLength() const noexcept {
        return keyExchange_ ? keyExchange_->getKeyLength() : 0;
    }
    const uint8_t* getKeyExchangeResponseKeyPtr() const noexcept {
        return keyExchange_ ? keyExchange_->getKeyBytesPtr() : nullptr;
    }
    uint8_t getKeyExchangeResponseKeyHashAlgorithm() const noexcept {
        return keyExchange_ ? keyExchange_->getKeyHashAlgorithm() : 0;
    }
    uint16_t getKeyExchangeResponseKeyHashLength() const noexcept {
        return keyExchange_ ? keyExchange_->getKeyHashLength() : 0;
    }
    const uint8_t* getKeyExchangeResponseKeyHashPtr() const noexcept {
        return keyExchange_ ? keyExchange_->getKeyHashPtr() : nullptr;
    }
    void clearKeyExchangeResponse() noexcept { keyExchange_.reset(); }
    bool has2ndKeyExchangeResponse() const noexcept { return keyExchange2nd_ != nullptr; }
    void set2ndKeyExchangeResponse(uint8_t keyFormat, uint16_t keySlot, uint16_t keyLength, const void* key,
                                   uint8_t keyHashAlgorithm, uint16_t keyHashLength, const void* keyHash);
    uint8_t get2ndKeyExchangeResponseKeyFormat() const noexcept {
        return keyExchange2nd_ ? keyExchange2nd_->getKeyFormat() : 0;
    }
    uint16_t get2ndKeyExchangeResponseKeySlot() const noexcept {
        return keyExchange2nd_ ? keyExchange2nd_->getKeySlot() : 0;
    }
    uint16_t get2ndKeyExchangeResponseKeyLength() const noexcept {
        return keyExchange2nd_ ? keyExchange2nd_->getKeyLength() : 0;
    }
    const uint8_t* get2ndKeyExchangeResponseKeyPtr() const noexcept {
        return keyExchange2nd_ ? keyExchange2nd_->getKeyBytesPtr() : nullptr;
    }
    uint8_t get2ndKeyExchangeResponseKeyHashAlgorithm() const noexcept {
        return keyExchange2nd_ ? keyExchange2nd_->getKeyHashAlgorithm() : 0;
    }
    uint16_t get2ndKeyExchangeResponseKeyHashLength() const noexcept {
        return keyExchange2nd_ ? keyExchange2nd_->getKeyHashLength() : 0;
    }
    const uint8_t* get2ndKeyExchangeResponseKeyHashPtr() const noexcept {
        return keyExchange2nd_ ? keyExchange2nd_->getKeyHashPtr() : nullptr;
    }
    void clear2ndKeyExchangeResponse() noexcept { keyExchange2nd_.reset(); }

    // Error (127).
    bool hasError() const noexcept { return error_ != nullptr; }
    void setError(uint16_t reason) { _error()->setReason(reason); }
    uint16_t getErrorReason() const noexcept { return error_ ? error_->getReason() : 0; }
    void clearError() noexcept { error_.reset(); }

    // Protocol version (19).
    bool hasProtocolVersionFirst() const noexcept { return protocolVersion_ && protocolVersion_->hasFirst(); }
    void setProtocolVersionFirst(uint8_t version) { _protocolVersion()->setFirst(version); }
    uint8_t getProtocolVersionFirst() const noexcept { return protocolVersion_ ? protocolVersion_->getFirst() : 0; }
    void clearProtocolVersionFirst() noexcept {
        if (protocolVersion_) {
            protocolVersion_->clearFirst();
        }
    }
    bool hasProtocolVersionSecond() const noexcept { return protocolVersion_ && protocolVersion_->hasSecond(); }
    void setProtocolVersionSecond(uint8_t version) { _protocolVersion()->setSecond(version); }
    uint8_t getProtocolVersionSecond() const noexcept { return protocolVersion_ ? protocolVersion_->getSecond() : 0; }
    void clearProtocolVersionSecond() noexcept {
        if (protocolVersion_) {
            protocolVersion_->clearSecond();
        }
    }
    void clearProtocolVersion() noexcept { protocolVersion_.reset(); }

    // Application attributes (25).
    bool hasApplicationAttribute() const noexcept { return attributes_ != nullptr; }
    void fixApplicationAttribute();
    void resetApplicationAttributeIterator() noexcept {
        if (attributes_) {
            attributes_->resetIterator();
        }
    }
    bool hasNextApplicationAttribute() const noexcept { return attributes_ && attributes_->hasNext(); }
    void nextApplicationAttribute() {
        if (attributes_) {
            attributes_->next();
        }
    }
    void setApplicationAttributeId(uint8_t id) { _attributes()->setId(id); }
    uint8_t getApplicationAttributeId() const noexcept { return attributes_ ? attributes_->getId() : 0; }
    bool isApplicationAttributeType(uint8_t type) const noexcept { return attributes_ && attributes_->isType(type); }
    void setApplicationAttributeStringBytes(uint16_t length, const void* bytes) {
        _attributes()->setStringBytes(length, bytes);
    }
    uint16_t getApplicationAttributeStringBytesLength() const {
        return attributes_ ? attributes_->getStringBytesLength() : 0;
    }
    const uint8_t* getApplicationAttributeStringBytesPtr() const {
        return attributes_ ? attributes_->getStringBytesPtr() : nullptr;
    }
    void setApplicationAttributeUint8(uint8_t value) { _attributes()->setUint8(value); }
    void setApplicationAttributeUint16(uint16_t value) { _attributes()->setUint16(value); }
    void setApplicationAttributeUint32(uint32_t value) { _attributes()->setUint32(value); }
    void setApplicationAttributeUint64(uint64_t value) { _attributes()->setUint64(value); }
    void setApplicationAttributeDouble(double value) { _attributes()->setDouble(value); }
    void setApplicationAttributeFloat(float value) { _attributes()->setFloat(value); }
    uint8_t getApplicationAttributeUint8() const { return attributes_ ? attributes_->getUint8() : 0; }
    uint16_t getApplicationAttributeUint16() const { return attributes_ ? attributes_->getUint16() : 0; }
    uint32_t getApplicationAttributeUint32() const { return attributes_ ? attributes_->getUint32() : 0; }
    uint64_t getApplicationAttributeUint64() const { return attributes_ ? attributes_->getUint64() : 0; }
    double getApplicationAttributeDouble() const { return attributes_ ? attributes_->getDouble() : 0; }
    float getApplicationAttributeFloat() const { return attributes_ ? attributes_->getFloat() : 0; }

    // Environment-variable modifiers (26).
    bool hasEnvironmentModifier() const noexcept { return modifiers_ != nullptr; }
    void fixEnvironmentModifier();
    void resetEnvironmentModifierIterator() noexcept {
        if (modifiers_) {
            modifiers_->resetIterator();
        }
    }
    bool hasNextEnvironmentModifier() const noexcept { return modifiers_ && modifiers_->hasNext(); }
    void nextEnvironmentModifier() {
        if (modifiers_) {
            modifiers_->next();
        }
    }
    bool hasEnvironmentModifierFlags(uint8_t bits) const noexcept { return modifiers_ && modifiers_->hasFlags(bits); }
    void setEnvironmentModifierFlags(uint8_t bits) { _modifiers()->setFlags(bits); }
    void clearEnvironmentModifierFlags(uint8_t bits) { _modifiers()->clearFlags(bits); }
    void setEnvironmentModifierCommand(uint8_t command) { _modifiers()->setCommand(command); }
    uint8_t getEnvironmentModifierCommand() const noexcept { return modifiers_ ? modifiers_->getCommand() : 0; }
    void setEnvironmentModifierErrorCode(uint16_t code) { _modifiers()->setErrorCode(code); }
    uint16_t getEnvironmentModifierErrorCode() const noexcept { return modifiers_ ? modifiers_->getErrorCode() : 0; }
    void setEnvironmentModifierName(uint16_t length, const void* bytes) { _modifiers()->setName(length, bytes); }
    uint16_t getEnvironmentModifierNameLength() const noexcept { return modifiers_ ? modifiers_->getNameLength() : 0; }
    const uint8_t* getEnvironmentModifierNamePtr() const noexcept {
        return modifiers_ ? modifiers_->getNamePtr() : nullptr;
    }
    void setEnvironmentModifierValue(uint16_t length, const void* bytes) { _modifiers()->setValue(length, bytes); }
    uint16_t getEnvironmentModifierValueLength() const noexcept {
        return modifiers_ ? modifiers_->getValueLength() : 0;
    }
    const uint8_t* getEnvironmentModifierValuePtr() const noexcept {
        return modifiers_ ? modifiers_->getValuePtr() : nullptr;
    }

    // Operation module control (27).
    bool hasOperationModuleControl() const noexcept { return moduleControl_ != nullptr; }
    bool hasOperationModuleControlFlags(uint8_t bits) const noexcept {
        return moduleControl_ && moduleControl_->hasFlags(bits);
    }
    void setOperationModuleControlFlags(uint8_t bits) { _moduleControl()->setFlags(bits); }
    void clearOperationModuleControlFlags(uint8_t bits) { _moduleControl()->clearFlags(bits); }
    void setOperationModuleControlModuleNumber(uint8_t number) { _moduleControl()->setModuleNumber(number); }
    uint8_t getOperationModuleControlModuleNumber() const noexcept {
        return moduleControl_ ? moduleControl_->getModuleNumber() : 0;
    }
    void setOperationModuleControlResponseCode(uint16_t code) { _moduleControl()->setResponseCode(code); }
    uint16_t getOperationModuleControlResponseCode() const noexcept {
        return moduleControl_ ? moduleControl_->getResponseCode() : 0;
    }
    void clearOperationModuleControl() noexcept { moduleControl_.reset(); }

    // Source (6).
    bool hasSource() const noexcept { return source_ != nullptr; }
    bool hasSourceFlags(uint8_t bits) const noexcept { return source_ && source_->hasFlags(bits); }
    void setSourceFlags(uint8_t bits) { _source()->setFlags(bits); }
    void clearSourceFlags(uint8_t bits) noexcept {
        if (source_) {
            source_->clearFlags(bits);
        }
    }
    void addSourcePath(uint16_t length, const void* bytes);
    uint16_t getNumberOfSourcePaths() const noexcept { return source_ ? source_->getNumberOfPaths() : 0; }
    uint16_t getSourcePathLength(uint16_t index) const;
    const uint8_t* getSourcePathPtr(uint16_t index) const { return source_ ? source_->getPathPtr(index) : nullptr; }
    void clearSource() noexcept { source_.reset(); }

    // Secondary channel options (28).
    uint32_t getNumberOfSecondaryChannelOptions() const noexcept {
        return channelOptions_ ? static_cast<uint32_t>(channelOptions_->size()) : 0;
    }
    void fixSecondaryChannelOption() {
        if (channelOptions_) {
            channelOptions_->fix();
        }
    }
    void resetSecondaryChannelOptionIterator() noexcept {
        if (channelOptions_) {
            channelOptions_->resetIterator();
        }
    }
    bool hasNextSecondaryChannelOption() const noexcept { return channelOptions_ && channelOptions_->hasNext(); }
    void nextSecondaryChannelOption() {
        if (channelOptions_) {
            channelOptions_->next();
        }
    }
    bool hasSecondaryChannelOptionFlags(uint8_t bits) const noexcept {
        return channelOptions_ && channelOptions_->hasFlags(bits);
    }
    void setSecondaryChannelOptionFlags(uint8_t bits) { _channelOptions()->setFlags(bits); }
    void clearSecondaryChannelOptionFlags(uint8_t bits) { _channelOptions()->clearFlags(bits); }
    uint16_t getSecondaryChannelOptionPortNumber() const noexcept {
        return channelOptions_ ? channelOptions_->getPortNumber() : 0;
    }
    void setSecondaryChannelOptionPortNumber(uint16_t port) { _channelOptions()->setPortNumber(port); }
    uint16_t getSecondaryChannelOptionQwtpPortNumber() const noexcept {
        return channelOptions_ ? channelOptions_->getQwtpPortNumber() : 0;
    }
    // The name as the system has always spelt it.
    void setQSecondaryChannelOptionwtpPortNumber(uint16_t port) { _channelOptions()->setQwtpPortNumber(port); }
    uint16_t getSecondaryChannelOptionHostnameLength() const noexcept {
        return channelOptions_ ? channelOptions_->getHostnameLength() : 0;
    }
    const uint8_t* getSecondaryChannelOptionHostnamePtr() const noexcept {
        return channelOptions_ ? channelOptions_->getHostnamePtr() : nullptr;
    }
    void setSecondaryChannelOptionHostname(uint16_t length, const void* bytes) {
        _channelOptions()->setHostname(length, bytes);
    }

    // UNC authentication requests (30).
    uint32_t getNumberOfUNCAuthenticationRequests() const noexcept {
        return uncRequests_ ? static_cast<uint32_t>(uncRequests_->size()) : 0;
    }
    void fixUNCAuthenticationRequest();
    void resetUNCAuthenticationRequestIterator() noexcept {
        if (uncRequests_) {
            uncRequests_->resetIterator();
        }
    }
    bool hasNextUNCAuthenticationRequest() const noexcept { return uncRequests_ && uncRequests_->hasNext(); }
    void nextUNCAuthenticationRequest() {
        if (uncRequests_) {
            uncRequests_->next();
        }
    }
    bool hasUNCAuthenticationRequestFlags(uint16_t bits) const noexcept {
        return uncRequests_ && uncRequests_->hasFlags(bits);
    }
    void setUNCAuthenticationRequestFlags(uint16_t bits) { _uncRequests()->setFlags(bits); }
    void clearUNCAuthenticationRequestFlags(uint16_t bits) { _uncRequests()->clearFlags(bits); }
    bool hasUNCAuthenticationRequestWNetFlags(uint16_t bits) const noexcept {
        return uncRequests_ && uncRequests_->hasWNetFlags(bits);
    }
    uint16_t getUNCAuthenticationRequestWNetFlags() const noexcept {
        return uncRequests_ ? uncRequests_->getWNetFlags() : 0;
    }
    void setUNCAuthenticationRequestWNetFlags(uint16_t bits) { _uncRequests()->setWNetFlags(bits); }
    void clearUNCAuthenticationRequestWNetFlags(uint16_t bits) { _uncRequests()->clearWNetFlags(bits); }
    void setUNCAuthenticationRequestResourcePath(uint16_t length, const void* bytes) {
        _uncRequests()->setResourcePath(length, bytes);
    }
    uint16_t getUNCAuthenticationRequestResourcePathLength() const noexcept {
        return uncRequests_ ? uncRequests_->getResourcePathLength() : 0;
    }
    const uint8_t* getUNCAuthenticationRequestResourcePathPtr() const noexcept {
        return uncRequests_ ? uncRequests_->getResourcePathPtr() : nullptr;
    }
    void setUNCAuthenticationRequestUsername(uint16_t length, const void* bytes) {
        _uncRequests()->setUsername(length, bytes);
    }
    uint16_t getUNCAuthenticationRequestUsernameLength() const noexcept {
        return uncRequests_ ? uncRequests_->getUsernameLength() : 0;
    }
    const uint8_t* getUNCAuthenticationRequestUsernamePtr() const noexcept {
        return uncRequests_ ? uncRequests_->getUsernamePtr() : nullptr;
    }
    void setUNCAuthenticationRequestPassword(uint16_t length, const void* bytes) {
        _uncRequests()->setPassword(length, bytes);
    }
    uint16_t getUNCAuthenticationRequestPasswordLength() const noexcept {
        return uncRequests_ ? uncRequests_->getPasswordLength() : 0;
    }
    const uint8_t* getUNCAuthenticationRequestPasswordPtr() const noexcept {
        return uncRequests_ ? uncRequests_->getPasswordPtr() : nullptr;
    }

    // Operation extra options (23): the transfer and change-attributes groups.
    KIVP_XO_TRANSFER_ACCESSORS
    KIVP_XO_CHANGE_ATTRIBUTES_ACCESSORS

private:
    explicit KivpResponseMessage(KivpMessageHeader* header);

    SessionProperties* _sessionProperties();
    BlockCipher* _blockCipher();
    Compressor* _compressor();
    Error* _error();
    ProtocolVersion* _protocolVersion();
    ApplicationAttributes* _attributes();
    EnvironmentModifiers* _modifiers();
    ModuleControl* _moduleControl();
    Source* _source();
    SecondaryChannelOptions* _channelOptions();
    UNCRequests* _uncRequests();

    const ExtraOptions* _xo_bundle() const noexcept { return extraOptions_.get(); }
    ExtraOptions* _xo_bundle_present() noexcept { return extraOptions_.get(); }
    ExtraOptions* _xo_bundle_make();
    KIVP_XO_PRIVATE_ACCESS

    void _prepare_ext_chain();
    uint8_t _send_ext(uint8_t id, filter::KivpMessageIOFilter* filter);
    uint8_t _recv_ext(uint8_t id, filter::KivpMessageIOFilter* filter);
    void _log(int line) const;

    uint8_t firstBodyId_ = 0;
    uint8_t flags_ = 0;
    std::unique_ptr<SessionProperties> sessionProperties_;
    std::unique_ptr<Challenge> challenge_;
    std::unique_ptr<BlockCipher> blockCipher_;
    std::unique_ptr<Compressor> compressor_;
    std::unique_ptr<MessageDigest> messageDigest_;
    std::unique_ptr<KeyExchangeResponse> keyExchange_;
    std::unique_ptr<KeyExchangeResponse> keyExchange2nd_;
    std::unique_ptr<Error> error_;
    std::unique_ptr<ProtocolVersion> protocolVersion_;
    std::unique_ptr<ApplicationAttributes> attributes_;
    std::unique_ptr<EnvironmentModifiers> modifiers_;
    std::unique_ptr<ExtraOptions> extraOptions_;
    std::unique_ptr<ModuleControl> moduleControl_;
    std::unique_ptr<Source> source_;
    std::unique_ptr<SecondaryChannelOptions> channelOptions_;
    std::unique_ptr<UNCRequests> uncRequests_;
    uint32_t lengthCache_ = 0;
    KeyExchangeResponse* keyExchangeCursor_ = nullptr;
};

}  // namespace _kiv::proto::msg
