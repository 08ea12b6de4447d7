#pragma once

#include <cstdint>
#include <memory>

#include "protocol/messages/kivp_extra_options_accessors.h"
#include "protocol/messages/kivp_message.h"
#include "protocol/messages/struct/body/kivp_struct_application_attribute_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_challenge_response_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_key_exchange_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_operation_control_extension_bodies.h"
#include "protocol/messages/struct/body/kivp_struct_operation_extra_options_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_path.h"
#include "protocol/messages/struct/body/kivp_struct_protocol_version_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_text_block_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_unc_authentication_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_x509_credential_extension_bundle.h"

namespace _kiv::proto::msg::filter {
class KivpMessageIOFilter;
}

namespace _kiv::proto::msg {

// The session-level request, message type 0x03: authentication rounds after the hello, the
// operation request, and an operation's trailing paths, fins, exit code and aborts. Up to
// nineteen members, each at most once, always chained in one fixed order.
class KivpRequestMessage : public KivpMessage {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::KivpRequestMessage";
    static constexpr uint8_t CMD_ = _struct::header::KivpStructMessageHeader::CMD_TYPE_REQ_;
    static constexpr uint8_t FLAGS_FIN_ = 0x01;
    static constexpr uint8_t FLAGS_VAR_ = 0x02;
    static constexpr uint32_t PAYLOAD_HEAD_LENGTH_ = 4;

    using Destination = _struct::body::KivpStructDestinationExtensionBody;
    using DestinationList = _struct::body::KivpStructDestinationListExtensionBody;
    using Source = _struct::body::KivpStructSourceExtensionBody;
    using ChallengeResponse = _struct::body::KivpStructChallengeResponseExtensionBody;
    using X509Credentials = _struct::body::KivpStructX509CredentialExtensionBundle;
    using KeyExchange = _struct::body::KivpStructKeyExchangeExtensionBody;
    using ProtocolVersion = _struct::body::KivpStructProtocolVersionExtensionBody;
    using TextBlock = _struct::body::KivpStructTextBlockExtensionBody;
    using OperationIndicator = _struct::body::KivpStructOperationIndicatorExtensionBody;
    using Mode = _struct::body::KivpStructModeExtensionBody;
    using Path = _struct::body::KivpStructPathExtensionBody;
    using Fin = _struct::body::KivpStructFinExtensionBody;
    using OperationOptions = _struct::body::KivpStructOperationOptionsExtensionBody;
    using ApplicationAttributes = _struct::body::KivpStructApplicationAttributeExtensionBundle;
    using ExtraOptions = _struct::body::KivpStructOperationExtraOptionsExtensionBundle;
    using ModuleControl = _struct::body::KivpStructOperationModuleControlExtensionBody;
    using UNCRequests = _struct::body::KivpStructUNCAuthenticationRequestExtensionBundle;
    using UNCChallenge = _struct::body::KivpStructUNCAuthenticationChallengeExtensionBody;

    static KivpRequestMessage* createInstance(bool sessionLayer);
    // Around a received header, which the request then owns.
    static KivpRequestMessage* createInstance(KivpMessageHeader* header);

    ~KivpRequestMessage() override;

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

    // Operation indicator (20).
    bool hasOperationIndicator() const noexcept { return indicator_ != nullptr; }
    void clearOperationIndicator() noexcept { indicator_.reset(); }
    void setOperationIndicatorFlags(uint8_t bits) { _indicator()->setFlags(bits); }
    void setOperationIndicatorType(uint8_t type) { _indicator()->setType(type); }
    void setOperationIndicatorSequence(uint16_t sequence) { _indicator()->setSequence(sequence); }
    bool hasOperationIndicatorFlags(uint8_t bits) const noexcept { return indicator_ && indicator_->hasFlags(bits); }
    uint8_t getOperationIndicatorType() const noexcept { return indicator_ ? indicator_->getType() : 0; }
    uint16_t getOperationIndicatorSequence() const noexcept { return indicator_ ? indicator_->getSequence() : 0; }
    void clearOperationIndicatorFlags(uint8_t bits) { _indicator()->clearFlags(bits); }

    // Challenge response (9): always a new body; the request never marks the modifier protected.
    bool hasChallengeResponse() const noexcept { return challengeResponse_ != nullptr; }
    void setChallengeResponse(bool preResponse, uint16_t responseLength, const void* response, uint16_t modifierLength,
                              const void* modifier);
    void queryChallengeResponseOptions(bool* preResponse) const noexcept;
    uint16_t getChallengeResponseLength() const noexcept {
        return challengeResponse_ ? challengeResponse_->getResponseLength() : 0;
    }
    const uint8_t* getChallengeResponsePtr() const noexcept {
        return challengeResponse_ ? challengeResponse_->getResponsePtr() : nullptr;
    }
    uint16_t getChallengeResponseModifierLength() const noexcept {
        return challengeResponse_ ? challengeResponse_->getModifierLength() : 0;
    }
    const uint8_t* getChallengeResponseModifierPtr() const noexcept {
        return challengeResponse_ ? challengeResponse_->getModifierPtr() : nullptr;
    }

    // Destination (5).
    bool hasDestination() const noexcept { return destination_ != nullptr; }
    void clearDestination() noexcept { destination_.reset(); }
    void setDestinationPath(uint16_t length, const void* bytes);
    uint16_t getDestinationPathLength() const noexcept { return destination_ ? destination_->getPathLength() : 0; }
    const uint8_t* getDestinationPathPtr() const noexcept {
        return destination_ ? destination_->getPathPtr() : nullptr;
    }

    // Destination list (81).
    bool hasDestinationList() const noexcept { return destinationList_ != nullptr; }
    void clearDestinationList() noexcept { destinationList_.reset(); }
    void setDestinationListFlags(uint8_t bits);
    void addDestinationListPath(uint16_t length, const void* bytes);
    bool hasDestinationListFlags(uint8_t bits) const noexcept {
        return destinationList_ && destinationList_->hasFlags(bits);
    }
    uint16_t getNumberOfDestinationListPaths() const noexcept {
        return destinationList_ ? destinationList_->getNumberOfPaths() : 0;
    }
    uint16_t getDestinationListPathLength(uint16_t index) const {
        return destinationList_ ? destinationList_->getPathLength(index) : 0;
    }
    const uint8_t* getDestinationListPathPtr(uint16_t index) const {
        return destinationList_ ? destinationList_->getPathPtr(index) : nullptr;
    }
    void clearDestinationListFlags(uint8_t bits) noexcept {
        if (destinationList_) {
            destinationList_->clearFlags(bits);
        }
    }

    // Source (6).
    bool hasSource() const noexcept { return source_ != nullptr; }
    void clearSource() noexcept { source_.reset(); }
    void setSourceFlags(uint8_t bits) { _source()->setFlags(bits); }
    void addSourcePath(uint16_t length, const void* bytes);
    bool hasSourceFlags(uint8_t bits) const noexcept { return source_ && source_->hasFlags(bits); }
    uint16_t getNumberOfSourcePaths() const noexcept { return source_ ? source_->getNumberOfPaths() : 0; }
    uint16_t getSourcePathLength(uint16_t index) const;
    const uint8_t* getSourcePathPtr(uint16_t index) const { return source_ ? source_->getPathPtr(index) : nullptr; }
    void clearSourceFlags(uint8_t bits) noexcept {
        if (source_) {
            source_->clearFlags(bits);
        }
    }

    // Protocol version (19).
    void clearProtocolVersion() noexcept { protocolVersion_.reset(); }
    void setProtocolVersionFirst(uint8_t version) { _protocolVersion()->setFirst(version); }
    void setProtocolVersionSecond(uint8_t version) { _protocolVersion()->setSecond(version); }
    bool hasProtocolVersionFirst() const noexcept { return protocolVersion_ && protocolVersion_->hasFirst(); }
    uint8_t getProtocolVersionFirst() const noexcept { return protocolVersion_ ? protocolVersion_->getFirst() : 0; }
    bool hasProtocolVersionSecond() const noexcept { return protocolVersion_ && protocolVersion_->hasSecond(); }
    uint8_t getProtocolVersionSecond() const noexcept { return protocolVersion_ ? protocolVersion_->getSecond() : 0; }
    void clearProtocolVersionFirst() noexcept {
        if (protocolVersion_) {
            protocolVersion_->clearFirst();
        }
    }
    void clearProtocolVersionSecond() noexcept {
        if (protocolVersion_) {
            protocolVersion_->clearSecond();
        }
    }

    // Text block (80).
    bool hasTextBlock() const noexcept { return textBlock_ != nullptr; }
    void clearTextBlock() noexcept { textBlock_.reset(); }
    void setTextBlockFlags(uint8_t bits) { _textBlock()->setFlags(bits); }
    void setTextBlockSequence(uint32_t sequence) { _textBlock()->setSequence(sequence); }
    void setTextBlockText(uint16_t length, const void* bytes) { _textBlock()->setText(length, bytes); }
    bool hasTextBlockFlags(uint8_t bits) const noexcept { return textBlock_ && textBlock_->hasFlags(bits); }
    uint32_t getTextBlockSequence() const noexcept { return textBlock_ ? textBlock_->getSequence() : 0; }
    uint16_t getTextBlockTextLength() const noexcept { return textBlock_ ? textBlock_->getTextLength() : 0; }
    const uint8_t* getTextBlockTextPtr() const noexcept { return textBlock_ ? textBlock_->getTextPtr() : nullptr; }
    void* takeTextBlockBufferPtr() noexcept { return textBlock_ ? textBlock_->takeBufferPtr() : nullptr; }
    void clearTextBlockFlags(uint8_t bits) noexcept {
        if (textBlock_) {
            textBlock_->clearFlags(bits);
        }
    }

    // Modes (65).
    bool hasModes() const noexcept { return mode_ != nullptr; }
    void clearModes() noexcept { mode_.reset(); }
    void setModes(uint8_t copy, uint8_t overwrite, uint8_t faultAction) {
        _mode()->setModes(copy, overwrite, faultAction);
    }
    uint8_t getModeCopy() const noexcept { return mode_ ? mode_->getModeCopy() : 0; }
    uint8_t getModeOverwrite() const noexcept { return mode_ ? mode_->getModeOverwrite() : 0; }
    uint8_t getModeFaultAction() const noexcept { return mode_ ? mode_->getModeFaultAction() : 0; }

    // Path (83).
    bool hasPath() const noexcept { return path_ != nullptr; }
    void clearPath() noexcept { path_.reset(); }
    void setPath(char separator, uint16_t length, const void* bytes) { _path()->setPath(separator, length, bytes); }
    char getPathSeparator() const noexcept { return path_ ? path_->getPathSeparator() : 0; }
    uint16_t getPathLength() const noexcept { return path_ ? path_->getPathLength() : 0; }
    const uint8_t* getPathPtr() const noexcept { return path_ ? path_->getPathPtr() : nullptr; }

    // Fin (21).
    bool hasFin() const noexcept { return fin_ != nullptr; }
    void clearFin() noexcept { fin_.reset(); }
    void setFinFlags(uint8_t bits) { _fin()->setFlags(bits); }
    void setFinExitCode(uint16_t code) { _fin()->setExitCode(code); }
    bool hasFinFlags(uint8_t bits) const noexcept { return fin_ && fin_->hasFlags(bits); }
    uint16_t getFinExitCode() const noexcept { return fin_ ? fin_->getExitCode() : 0; }
    void clearFinFlags(uint8_t bits) noexcept {
        if (fin_) {
            fin_->clearFlags(bits);
        }
    }

    // Operation options (22).
    bool hasOperationOptions() const noexcept { return operationOptions_ != nullptr; }
    void clearOperationOptions() noexcept { operationOptions_.reset(); }
    void setOperationOptionsFlagOptions(uint32_t options) { _operationOptions()->setFlagOptions(options); }
    uint32_t getOperationOptionsFlagOptions() const noexcept {
        return operationOptions_ ? operationOptions_->getFlagOptions() : 0;
    }

    // X.509 credentials (18).
    uint32_t getNumberOfX509Credentials() const noexcept {
        return credentials_ ? static_cast<uint32_t>(credentials_->size()) : 0;
    }
    void setX509CredentialFlags(uint8_t bits) { _credentials()->setFlags(bits); }
    void setX509CredentialEncoded(uint16_t length, const void* bytes) { _credentials()->setEncoded(length, bytes); }
    void setX509CredentialDigitalSignature(uint8_t algorithm, uint16_t messageLength, const void* message,
                                           uint16_t signatureLength, const void* signature) {
        _credentials()->setDigitalSignature(algorithm, messageLength, message, signatureLength, signature);
    }
    bool hasX509CredentialFlags(uint8_t bits) const noexcept { return credentials_ && credentials_->hasFlags(bits); }
    uint16_t getX509CredentialEncodedLength() const noexcept {
        return credentials_ ? credentials_->getEncodedLength() : 0;
    }
    const uint8_t* getX509CredentialEncodedPtr() const noexcept {
        return credentials_ ? credentials_->getEncodedPtr() : nullptr;
    }
    bool hasX509CredentialDigitalSignature() const noexcept {
        return credentials_ && credentials_->hasDigitalSignature();
    }
    uint8_t getX509CredentialDigitalSignatureAlgorithm() const noexcept {
        return credentials_ ? credentials_->getDigitalSignatureAlgorithm() : 0;
    }
    uint16_t getX509CredentialDigitalSignatureMessageLength() const noexcept {
        return credentials_ ? credentials_->getDigitalSignatureMessageLength() : 0;
    }
    const uint8_t* getX509CredentialDigitalSignatureMessagePtr() const noexcept {
        return credentials_ ? credentials_->getDigitalSignatureMessagePtr() : nullptr;
    }
    uint16_t getX509CredentialDigitalSignatureSignatureLength() const noexcept {
        return credentials_ ? credentials_->getDigitalSignatureSignatureLength() : 0;
    }
    const uint8_t* getX509CredentialDigitalSignatureSignaturePtr() const noexcept {
        return credentials_ ? credentials_->getDigitalSignatureSignaturePtr() : nullptr;
    }
    void clearX509CredentialFlags(uint8_t bits) { _credentials()->clearFlags(bits); }
    void clearX509CredentialDigitalSignature() { _credentials()->clearDigitalSignature(); }
    void fixX509Credential() {
        if (credentials_) {
            credentials_->fix();
        }
    }
    void resetX509CredentialIterator() noexcept {
        if (credentials_) {
            credentials_->resetIterator();
        }
    }
    bool hasNextX509Credential() const noexcept { return credentials_ && credentials_->hasNext(); }
    void nextX509Credential() {
        if (credentials_) {
            credentials_->next();
        }
    }

    // Key exchange (16).
    bool hasKeyExchange() const noexcept { return keyExchange_ != nullptr; }
    void clearKeyExchange() noexcept { keyExchange_.reset(); }
    void setKeyExchange();

    // UNC authentication requests (30).
    uint32_t getNumberOfUNCAuthenticationRequests() const noexcept {
        return uncRequests_ ? static_cast<uint32_t>(uncRequests_->size()) : 0;
    }
    void setUNCAuthenticationRequestFlags(uint16_t bits) { _uncRequests()->setFlags(bits); }
    void setUNCAuthenticationRequestWNetFlags(uint16_t bits) { _uncRequests()->setWNetFlags(bits); }
    void setUNCAuthenticationRequestResourcePath(uint16_t length, const void* bytes) {
        _uncRequests()->setResourcePath(length, bytes);
    }
    void setUNCAuthenticationRequestUsername(uint16_t length, const void* bytes) {
        _uncRequests()->setUsername(length, bytes);
    }
    void setUNCAuthenticationRequestPassword(uint16_t length, const void* bytes) {
        _uncRequests()->setPassword(length, bytes);
    }
    bool hasUNCAuthenticationRequestFlags(uint16_t bits) const noexcept {
        return uncRequests_ && uncRequests_->hasFlags(bits);
    }
    bool hasUNCAuthenticationRequestWNetFlags(uint16_t bits) const noexcept {
        return uncRequests_ && uncRequests_->hasWNetFlags(bits);
    }
    uint16_t getUNCAuthenticationRequestWNetFlags() const noexcept {
        return uncRequests_ ? uncRequests_->getWNetFlags() : 0;
    }
    uint16_t getUNCAuthenticationRequestResourcePathLength() const noexcept {
        return uncRequests_ ? uncRequests_->getResourcePathLength() : 0;
    }
    const uint8_t* getUNCAuthenticationRequestResourcePathPtr() const noexcept {
        return uncRequests_ ? uncRequests_->getResourcePathPtr() : nullptr;
    }
    uint16_t getUNCAuthenticationRequestUsernameLength() const noexcept {
        return uncRequests_ ? uncRequests_->getUsernameLength() : 0;
    }
    const uint8_t* getUNCAuthenticationRequestUsernamePtr() const noexcept {
        return uncRequests_ ? uncRequests_->getUsernamePtr() : nullptr;
    }
    uint16_t getUNCAuthenticationRequestPasswordLength() const noexcept {
        return uncRequests_ ? uncRequests_->getPasswordLength() : 0;
    }
    const uint8_t* getUNCAuthenticationRequestPasswordPtr() const noexcept {
        return uncRequests_ ? uncRequests_->getPasswordPtr() : nullptr;
    }
    void clearUNCAuthenticationRequestFlags(uint16_t bits) { _uncRequests()->clearFlags(bits); }
    void clearUNCAuthenticationRequestWNetFlags(uint16_t bits) { _uncRequests()->clearWNetFlags(bits); }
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

    // UNC authentication challenge (31).
    void setUNCAuthenticationChallengeFlags(uint16_t bits) { _uncChallenge()->setFlags(bits); }
    void setUNCAuthenticationChallengeMessage(uint16_t length, const void* bytes) {
        _uncChallenge()->setMessage(length, bytes);
    }
    bool hasUNCAuthenticationChallengeFlags(uint16_t bits) const noexcept {
        return uncChallenge_ && uncChallenge_->hasFlags(bits);
    }
    uint16_t getUNCAuthenticationChallengeMessageLength() const noexcept {
        return uncChallenge_ ? uncChallenge_->getMessageLength() : 0;
    }
    const uint8_t* getUNCAuthenticationChallengeMessagePtr() const noexcept {
        return uncChallenge_ ? uncChallenge_->getMessagePtr() : nullptr;
    }
    void clearUNCAuthenticationChallengeFlags(uint16_t bits) noexcept {
        if (uncChallenge_) {
            uncChallenge_->clearFlags(bits);
        }
    }

    // Application attributes (25).
    void setApplicationAttributeId(uint8_t id) { _attributes()->setId(id); }
    void setApplicationAttributeStringBytes(uint16_t length, const void* bytes) {
        _attributes()->setStringBytes(length, bytes);
    }
    void setApplicationAttributeUint8(uint8_t value) { _attributes()->setUint8(value); }
    void setApplicationAttributeUint16(uint16_t value) { _attributes()->setUint16(value); }
    void setApplicationAttributeUint32(uint32_t value) { _attributes()->setUint32(value); }
    void setApplicationAttributeUint64(uint64_t value) { _attributes()->setUint64(value); }
    void setApplicationAttributeDouble(double value) { _attributes()->setDouble(value); }
    void setApplicationAttributeFloat(float value) { _attributes()->setFloat(value); }
    uint8_t getApplicationAttributeId() const noexcept { return attributes_ ? attributes_->getId() : 0; }
    bool isApplicationAttributeType(uint8_t type) const noexcept { return attributes_ && attributes_->isType(type); }
    uint16_t getApplicationAttributeStringBytesLength() const {
        return attributes_ ? attributes_->getStringBytesLength() : 0;
    }
    const uint8_t* getApplicationAttributeStringBytesPtr() const {
        return attributes_ ? attributes_->getStringBytesPtr() : nullptr;
    }
    uint8_t getApplicationAttributeUint8() const { return attributes_ ? attributes_->getUint8() : 0; }
    uint16_t getApplicationAttributeUint16() const { return attributes_ ? attributes_->getUint16() : 0; }
    uint32_t getApplicationAttributeUint32() const { return attributes_ ? attributes_->getUint32() : 0; }
    uint64_t getApplicationAttributeUint64() const { return attributes_ ? attributes_->getUint64() : 0; }
    double getApplicationAttributeDouble() const { return attributes_ ? attributes_->getDouble() : 0; }
    float getApplicationAttributeFloat() const { return attributes_ ? attributes_->getFloat() : 0; }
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

    // Operation module control (27).
    bool hasOperationModuleControl() const noexcept { return moduleControl_ != nullptr; }
    void clearOperationModuleControl() noexcept { moduleControl_.reset(); }
    void setOperationModuleControlFlags(uint8_t bits) { _moduleControl()->setFlags(bits); }
    void setOperationModuleControlModuleNumber(uint8_t number) { _moduleControl()->setModuleNumber(number); }
    void setOperationModuleControlResponseCode(uint16_t code) { _moduleControl()->setResponseCode(code); }
    bool hasOperationModuleControlFlags(uint8_t bits) const noexcept {
        return moduleControl_ && moduleControl_->hasFlags(bits);
    }
    uint8_t getOperationModuleControlModuleNumber() const noexcept {
        return moduleControl_ ? moduleControl_->getModuleNumber() : 0;
    }
    uint16_t getOperationModuleControlResponseCode() const noexcept {
        return moduleControl_ ? moduleControl_->getResponseCode() : 0;
    }
    void clearOperationModuleControlFlags(uint8_t bits) { _moduleControl()->clearFlags(bits); }

    // Operation extra options (23): the transfer, change-attributes and remote-operation groups.
    KIVP_XO_TRANSFER_ACCESSORS
    KIVP_XO_TRANSFER_FILTER_PATTERN_LENGTH
    KIVP_XO_CHANGE_ATTRIBUTES_ACCESSORS
    KIVP_XO_REMOTE_OPERATION_ACCESSORS

private:
    explicit KivpRequestMessage(KivpMessageHeader* header);

    OperationIndicator* _indicator();
    Source* _source();
    ProtocolVersion* _protocolVersion();
    TextBlock* _textBlock();
    Mode* _mode();
    Path* _path();
    Fin* _fin();
    OperationOptions* _operationOptions();
    X509Credentials* _credentials();
    UNCRequests* _uncRequests();
    UNCChallenge* _uncChallenge();
    ApplicationAttributes* _attributes();
    ModuleControl* _moduleControl();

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
    std::unique_ptr<Destination> destination_;
    std::unique_ptr<DestinationList> destinationList_;
    std::unique_ptr<Source> source_;
    std::unique_ptr<ChallengeResponse> challengeResponse_;
    std::unique_ptr<X509Credentials> credentials_;
    std::unique_ptr<KeyExchange> keyExchange_;
    std::unique_ptr<ProtocolVersion> protocolVersion_;
    std::unique_ptr<TextBlock> textBlock_;
    std::unique_ptr<OperationIndicator> indicator_;
    std::unique_ptr<Mode> mode_;
    std::unique_ptr<Path> path_;
    std::unique_ptr<Fin> fin_;
    std::unique_ptr<OperationOptions> operationOptions_;
    std::unique_ptr<ApplicationAttributes> attributes_;
    std::unique_ptr<ExtraOptions> extraOptions_;
    std::unique_ptr<ModuleControl> moduleControl_;
    std::unique_ptr<UNCRequests> uncRequests_;
    std::unique_ptr<UNCChallenge> uncChallenge_;
    uint32_t lengthCache_ = 0;
};

}  // namespace _kiv::proto::msg
