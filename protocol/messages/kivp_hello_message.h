#pragma once

#include <cstdint>
#include <memory>

#include "protocol/messages/kivp_message.h"
#include "protocol/messages/struct/body/kivp_struct_application_attribute_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_block_cipher_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_challenge_response_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_compressor_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_encoding.h"
#include "protocol/messages/struct/body/kivp_struct_key_exchange_response_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_message_digest_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_no_application_io_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_path.h"
#include "protocol/messages/struct/body/kivp_struct_protocol_version_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_secondary_channel_request_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_session_properties.h"

namespace _kiv::proto::msg::filter {
class KivpMessageIOFilter;
}

namespace _kiv::proto::msg {

// The client's offer, message type 0x02: the operation it wants, what it offers for the
// session, who the user is and its half of the key exchange. A bonded extra connection's
// hello carries only the secondary channel request.
class KivpHelloMessage : public KivpMessage {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::KivpHelloMessage";
    static constexpr uint8_t CMD_ = _struct::header::KivpStructMessageHeader::CMD_TYPE_HELLO_;
    static constexpr uint8_t FLAGS_SRC_ = 0x01;
    static constexpr uint32_t FIXED_LENGTH_ = 12;

    using Destination = _struct::body::KivpStructDestinationExtensionBody;
    using Source = _struct::body::KivpStructSourceExtensionBody;
    using NoApplicationIO = _struct::body::KivpStructNoApplicationIOExtensionBody;
    using ChallengeResponse = _struct::body::KivpStructChallengeResponseExtensionBody;
    using BlockCipher = _struct::body::KivpStructBlockCipherExtensionBody;
    using Compressor = _struct::body::KivpStructCompressorExtensionBody;
    using MessageDigest = _struct::body::KivpStructMessageDigestExtensionBody;
    using KeyExchangeResponse = _struct::body::KivpStructKeyExchangeResponseExtensionBody;
    using ProtocolVersion = _struct::body::KivpStructProtocolVersionExtensionBody;
    using ApplicationAttributes = _struct::body::KivpStructApplicationAttributeExtensionBundle;
    using SecondaryChannelRequest = _struct::body::KivpStructSecondaryChannelRequestExtensionBody;

    static KivpHelloMessage* createInstance(bool sessionLayer);
    // Around a received header, which the hello then owns.
    static KivpHelloMessage* createInstance(KivpMessageHeader* header);

    ~KivpHelloMessage() override;

    void _fix2send();
    uint32_t _length() override;
    void s_send(filter::KivpMessageIOFilter* filter);
    void s_recv(filter::KivpMessageIOFilter* filter);
    void _validate4recv() const noexcept {}
    void _reset_length_cache() noexcept { lengthCache_ = 0; }
    void _set_next_message_header(uint8_t id) noexcept { firstBodyId_ = id; }
    uint8_t _get_next_message_header() const noexcept { return firstBodyId_; }

    // Hello flags.
    bool hasFlags(uint8_t bits) const noexcept { return (flags_ & bits) == bits; }
    void setFlags(uint8_t bits) noexcept { flags_ |= bits; }
    void clearFlags(uint8_t bits) noexcept { flags_ = static_cast<uint8_t>(flags_ & ~bits); }
    void _set_flags(uint8_t flags) noexcept { flags_ = flags; }

    void setApplicationType(uint8_t type) noexcept { applicationType_ = type; }
    void _set_app_type(uint8_t type) noexcept { applicationType_ = type; }
    uint8_t getApplicationType() const noexcept { return applicationType_; }

    // Kept as given; cut to their widths (6, 6 and 4 bits) when written.
    void setModes(uint8_t copy, uint8_t overwrite, uint8_t faultAction) noexcept;
    void _set_modes(uint8_t copy, uint8_t overwrite, uint8_t faultAction) noexcept;
    uint8_t getModeCopy() const noexcept { return modeCopy_; }
    uint8_t getModeOverwrite() const noexcept { return modeOverwrite_; }
    uint8_t getModeFaultAction() const noexcept { return modeFaultAction_; }

    bool hasOptions(uint32_t bits) const noexcept { return (options_ & bits) == bits; }
    void setOptions(uint32_t bits) noexcept { options_ |= bits; }
    void clearOptions(uint32_t bits) noexcept { options_ &= ~bits; }
    uint32_t getOptions() const noexcept { return options_; }
    void _set_options(uint32_t options) noexcept { options_ = options; }

    // Session properties record.
    bool hasSessionFlags(uint8_t bits) const noexcept { return properties_.hasFlags(bits); }
    void setSessionFlags(uint8_t bits) noexcept { properties_.setFlags(bits); }
    void clearSessionFlags(uint8_t bits) noexcept { properties_.clearFlags(bits); }
    void setQwtpCongModeRequest(uint16_t mode) noexcept { properties_.setQwtpCongModeRequest(mode); }
    uint16_t getQwtpCongModeRequest() const noexcept { return properties_.getQwtpCongModeRequest(); }
    void setBufferSize(uint64_t size) noexcept { properties_.setBufferSize(size); }
    uint64_t getBufferSize() const noexcept { return properties_.getBufferSize(); }

    // Environment variable modifiers, kept by the session properties record.
    bool hasEnvironmentModifier() const noexcept { return properties_.hasEnvironmentModifier(); }
    void fixEnvironmentModifier() { properties_.fixEnvironmentModifier(); }
    void resetEnvironmentModifierIterator() noexcept { properties_.resetEnvironmentModifierIterator(); }
    bool hasNextEnvironmentModifier() const noexcept { return properties_.hasNextEnvironmentModifier(); }
    _struct::body::KivpStructEnvironmentVariableModifier* nextEnvironmentModifier() {
        return properties_.nextEnvironmentModifier();
    }
    bool hasEnvironmentModifierFlags(uint8_t bits) const noexcept {
        return properties_.hasEnvironmentModifierFlags(bits);
    }
    void setEnvironmentModifierFlags(uint8_t bits) { properties_.setEnvironmentModifierFlags(bits); }
    void clearEnvironmentModifierFlags(uint8_t bits) { properties_.clearEnvironmentModifierFlags(bits); }
    void setEnvironmentModifierCommand(uint8_t command) { properties_.setEnvironmentModifierCommand(command); }
    uint8_t getEnvironmentModifierCommand() const noexcept { return properties_.getEnvironmentModifierCommand(); }
    void setEnvironmentModifierErrorCode(uint16_t code) { properties_.setEnvironmentModifierErrorCode(code); }
    uint16_t getEnvironmentModifierErrorCode() const noexcept { return properties_.getEnvironmentModifierErrorCode(); }
    void setEnvironmentModifierName(uint16_t length, const void* name) {
        properties_.setEnvironmentModifierName(length, name);
    }
    uint16_t getEnvironmentModifierNameLength() const noexcept {
        return properties_.getEnvironmentModifierNameLength();
    }
    const uint8_t* getEnvironmentModifierNamePtr() const noexcept {
        return properties_.getEnvironmentModifierNamePtr();
    }
    void setEnvironmentModifierValue(uint16_t length, const void* value) {
        properties_.setEnvironmentModifierValue(length, value);
    }
    uint16_t getEnvironmentModifierValueLength() const noexcept {
        return properties_.getEnvironmentModifierValueLength();
    }
    const uint8_t* getEnvironmentModifierValuePtr() const noexcept {
        return properties_.getEnvironmentModifierValuePtr();
    }

    // Encoding list: every accepted call appends one code page.
    void setEncoding(uint16_t codePage);
    uint16_t getEncoding() const;

    // Destination (5) or sources (6), never both.
    void setDestinationPath(uint16_t length, const void* bytes);
    uint16_t getDestinationPathLength() const noexcept { return destination_ ? destination_->getPathLength() : 0; }
    const uint8_t* getDestinationPathPtr() const noexcept {
        return destination_ ? destination_->getPathPtr() : nullptr;
    }
    void clearDestination() noexcept { destination_.reset(); }
    uint16_t addSourcePath(uint16_t length, const void* bytes);
    uint16_t getNumberOfSourcePaths() const noexcept { return source_ ? source_->getNumberOfPaths() : 0; }
    uint16_t getSourcePathLength(uint16_t index) const;
    const uint8_t* getSourcePathPtr(uint16_t index) const { return source_ ? source_->getPathPtr(index) : nullptr; }
    void clearSource() noexcept { source_.reset(); }

    // No application I/O (7).
    bool hasNoApplicationIOFlags(uint8_t bits) const noexcept { return noAppIO_ && noAppIO_->hasFlags(bits); }
    void setNoApplicationIOFlags(uint8_t bits) { _noAppIO()->setFlags(bits); }
    void clearNoApplicationIOFlags(uint8_t bits) { _noAppIO()->clearFlags(bits); }
    void setNoApplicationIOSpec(uint32_t numberOfFiles, uint64_t fileLength) {
        _noAppIO()->setSpecification(numberOfFiles, fileLength);
    }
    void setNoApplicationIOTimeToMeasure(uint32_t seconds) { _noAppIO()->setTimeToMeasure(seconds); }
    uint32_t getNoApplicationIOSpecNumberOfFiles() const noexcept {
        return noAppIO_ ? noAppIO_->getNumberOfFiles() : 0;
    }
    uint64_t getNoApplicationIOSpecFileLength() const noexcept { return noAppIO_ ? noAppIO_->getFileLength() : 0; }
    uint32_t getNoApplicationIOTimeToMeasure() const noexcept { return noAppIO_ ? noAppIO_->getTimeToMeasure() : 0; }
    void clearNoApplicationIOSpec() noexcept { noAppIO_.reset(); }

    // Challenge response (9): always a new body.
    bool hasChallengeResponse() const noexcept { return challengeResponse_ != nullptr; }
    void setChallengeResponse(bool preResponse, uint16_t responseLength, const void* response, uint16_t modifierLength,
                              const void* modifier, bool modifierProtected, bool localHashedAccessRequested);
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
    bool hasChallengeResponseModifierProtected() const noexcept {
        return challengeResponse_ && challengeResponse_->hasFlags(ChallengeResponse::FLAGS_MOD_PROTECTED_);
    }
    bool hasChallengeResponseLocalHashedAccessAuthenticationRequested() const noexcept {
        return challengeResponse_ && challengeResponse_->hasOptions(ChallengeResponse::OPT_LHA_REQUESTED_);
    }

    // Block cipher (10).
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
    bool hasBlockCipherTransformation(uint8_t id) const noexcept {
        return blockCipher_ && blockCipher_->hasTransformation(id);
    }
    void addBlockCipherTransformation(uint8_t id);
    uint16_t getBlockCipherNumberOfTransformations() const noexcept {
        return blockCipher_ ? blockCipher_->getNumberOfTransformations() : 0;
    }
    uint8_t getBlockCipherTransformation(uint16_t index) const;

    // Compressor (12).
    bool hasCompressor() const noexcept { return compressor_ != nullptr; }
    bool hasCompressorFlags(uint8_t bits) const noexcept { return compressor_ && compressor_->hasFlags(bits); }
    void addCompressorFlags(uint8_t bits) { _compressor()->addFlags(bits); }
    void clearCompressorFlags(uint8_t bits) { _compressor()->clearFlags(bits); }
    uint8_t getCompressorFlags() const noexcept { return compressor_ ? compressor_->getFlags() : 0; }
    void setCompressorFlags(uint8_t algorithm, uint16_t levels);
    uint8_t getCompressorFlagsAlgorithm() const noexcept { return compressor_ ? compressor_->getFlagsAlgorithm() : 0; }
    uint16_t getCompressorFlagsLevel() const noexcept { return compressor_ ? compressor_->getFlagsLevel() : 0; }

    // Message digest (14).
    void addMessageDigestAlgorithm(uint8_t id);
    uint16_t getNumberOfMessageDigestAlgorithms() const noexcept {
        return messageDigest_ ? messageDigest_->getNumberOfAlgorithms() : 0;
    }
    uint8_t getMessageDigestAlgorithm(uint16_t index) const;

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

    // Protocol version (19); the two clearers of one field leave the body in place.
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

    // Application attributes (25): setters fill the entry being built, the fix appends it.
    bool hasApplicationAttribute() const noexcept { return attributes_ != nullptr; }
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

    // Secondary channel request (29).
    bool hasSecondaryChannelRequest() const noexcept { return secondaryChannel_ != nullptr; }
    bool hasSecondaryChannelRequestFlags(uint8_t bits) const noexcept {
        return secondaryChannel_ && secondaryChannel_->hasFlags(bits);
    }
    void setSecondaryChannelRequestFlags(uint8_t bits) { _secondaryChannel()->setFlags(bits); }
    void clearSecondaryChannelRequestFlags(uint8_t bits) { _secondaryChannel()->clearFlags(bits); }
    void setSecondaryChannelRequestChannelIndex(uint16_t index) { _secondaryChannel()->setChannelIndex(index); }
    uint16_t getSecondaryChannelRequestChannelIndex() const noexcept {
        return secondaryChannel_ ? secondaryChannel_->getChannelIndex() : 0;
    }
    void setSecondaryChannelRequestIdEncoded(uint16_t length, const void* bytes) {
        _secondaryChannel()->setIdEncoded(length, bytes);
    }
    uint16_t getSecondaryChannelRequestIdEncodedLength() const noexcept {
        return secondaryChannel_ ? secondaryChannel_->getIdEncodedLength() : 0;
    }
    const uint8_t* getSecondaryChannelRequestIdEncodedPtr() const noexcept {
        return secondaryChannel_ ? secondaryChannel_->getIdEncodedPtr() : nullptr;
    }
    void setSecondaryChannelRequestEncrypted(uint16_t length, const void* bytes) {
        _secondaryChannel()->setEncrypted(length, bytes);
    }
    uint16_t getSecondaryChannelRequestEncryptedLength() const noexcept {
        return secondaryChannel_ ? secondaryChannel_->getEncryptedLength() : 0;
    }
    const uint8_t* getSecondaryChannelRequestEncryptedPtr() const noexcept {
        return secondaryChannel_ ? secondaryChannel_->getEncryptedPtr() : nullptr;
    }
    void setSecondaryChannelRequestMac(uint16_t length, const void* bytes) {
        _secondaryChannel()->setMac(length, bytes);
    }
    uint16_t getSecondaryChannelRequestMacLength() const noexcept {
        return secondaryChannel_ ? secondaryChannel_->getMacLength() : 0;
    }
    const uint8_t* getSecondaryChannelRequestMacPtr() const noexcept {
        return secondaryChannel_ ? secondaryChannel_->getMacPtr() : nullptr;
    }
    void clearSecondaryChannelRequest() noexcept { secondaryChannel_.reset(); }

private:
    explicit KivpHelloMessage(KivpMessageHeader* header);

    NoApplicationIO* _noAppIO();
    BlockCipher* _blockCipher();
    Compressor* _compressor();
    ProtocolVersion* _protocolVersion();
    ApplicationAttributes* _attributes();
    SecondaryChannelRequest* _secondaryChannel();

    void _prepare_ext_chain();
    // Writes the body the id names and returns the id it names next; id 17 takes the body the
    // key exchange cursor stands on and moves the cursor on.
    uint8_t _send_ext(uint8_t id, filter::KivpMessageIOFilter* filter);
    // Reads the body of that id into its place and returns the id it names next.
    uint8_t _recv_ext(uint8_t id, filter::KivpMessageIOFilter* filter);
    void _log(int line) const;

    uint8_t firstBodyId_ = 0;
    uint8_t flags_ = 0;
    uint8_t applicationType_ = 0;
    uint8_t modeCopy_ = 0;
    uint8_t modeOverwrite_ = 0;
    uint8_t modeFaultAction_ = 0;
    uint32_t options_ = 0;
    _struct::body::KivpStructSessionProperties properties_;
    _struct::body::KivpStructEncoding encodings_;
    std::unique_ptr<Destination> destination_;
    std::unique_ptr<Source> source_;
    std::unique_ptr<NoApplicationIO> noAppIO_;
    std::unique_ptr<ChallengeResponse> challengeResponse_;
    std::unique_ptr<BlockCipher> blockCipher_;
    std::unique_ptr<Compressor> compressor_;
    std::unique_ptr<MessageDigest> messageDigest_;
    std::unique_ptr<KeyExchangeResponse> keyExchange_;
    std::unique_ptr<KeyExchangeResponse> keyExchange2nd_;
    std::unique_ptr<ProtocolVersion> protocolVersion_;
    std::unique_ptr<ApplicationAttributes> attributes_;
    std::unique_ptr<SecondaryChannelRequest> secondaryChannel_;
    uint32_t lengthCache_ = 0;
    KeyExchangeResponse* keyExchangeCursor_ = nullptr;
};

}  // namespace _kiv::proto::msg
