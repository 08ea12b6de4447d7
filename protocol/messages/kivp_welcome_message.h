#pragma once

#include <cstdint>
#include <memory>

#include "protocol/messages/kivp_message.h"
#include "protocol/messages/struct/body/kivp_struct_encoding.h"
#include "protocol/messages/struct/body/kivp_struct_session_properties.h"

namespace _kiv::proto::msg::filter {
class KivpMessageIOFilter;
}

namespace _kiv::proto::msg::_struct::body {
class KivpStructChallengeExtensionBody;
class KivpStructKeyExchangeExtensionBody;
class KivpStructX509CredentialExtensionBundle;
}  // namespace _kiv::proto::msg::_struct::body

namespace _kiv::proto::msg {

// The first message of every session, from the serving side: its buffer size, the code
// pages it transfers names in, its pre-challenge, its certificates with a signature, and
// the offer of a key exchange.
class KivpWelcomeMessage : public KivpMessage {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::KivpWelcomeMessage";
    static constexpr uint8_t CMD_ = _struct::header::KivpStructMessageHeader::CMD_TYPE_WELCOME_;
    static constexpr uint32_t PAYLOAD_HEAD_LENGTH_ = 4;

    using Challenge = _struct::body::KivpStructChallengeExtensionBody;
    using Credentials = _struct::body::KivpStructX509CredentialExtensionBundle;
    using KeyExchange = _struct::body::KivpStructKeyExchangeExtensionBody;

    static KivpWelcomeMessage* createInstance(bool sessionLayer);
    // Around a received header, which the message then owns.
    static KivpWelcomeMessage* createInstance(KivpMessageHeader* header);

    ~KivpWelcomeMessage() override;

    void setBufferSize(uint64_t size) noexcept { properties_.setBufferSize(size); }
    uint64_t getBufferSize() const noexcept { return properties_.getBufferSize(); }
    // Only the code pages of KivpStructEncoding::SUPPORTED_ are taken.
    void addEncoding(uint16_t codePage);
    uint16_t getNumberOfEncodings() const noexcept { return encodings_.getNumberOfEncodings(); }
    uint16_t getEncoding(uint16_t index) const;
    const _struct::body::KivpStructSessionProperties& getSessionProperties() const noexcept { return properties_; }

    bool hasChallenge() const noexcept { return challenge_ != nullptr; }
    // Replaces any challenge by a new one.
    void setChallenge(bool preChallenge, bool authRequired, bool lhaAvailable, uint16_t challengeLength,
                      const void* challenge, uint16_t realmLength, const void* realm);
    // Leaves the three as they are without a challenge.
    void queryChallengeOptions(bool* preChallenge, bool* authRequired, bool* lhaAvailable) const;
    uint16_t getChallengeLength() const noexcept;
    const uint8_t* getChallengePtr() const noexcept;
    uint16_t getChallengeRealmLength() const noexcept;
    const uint8_t* getChallengeRealmPtr() const noexcept;

    size_t getNumberOfX509Credentials() const noexcept;
    void fixX509Credential();
    void resetX509CredentialIterator() noexcept;
    bool hasNextX509Credential() const noexcept;
    void nextX509Credential();
    bool hasX509CredentialFlags(uint8_t bits) const noexcept;
    void setX509CredentialFlags(uint8_t bits);
    void clearX509CredentialFlags(uint8_t bits);
    void setX509CredentialEncoded(uint16_t length, const void* encoded);
    uint16_t getX509CredentialEncodedLength() const noexcept;
    const uint8_t* getX509CredentialEncodedPtr() const noexcept;
    bool hasX509CredentialDigitalSignature() const noexcept;
    void setX509CredentialDigitalSignature(uint8_t algorithm, uint16_t messageLength, const void* message,
                                           uint16_t signatureLength, const void* signature);
    uint8_t getX509CredentialDigitalSignatureAlgorithm() const noexcept;
    uint16_t getX509CredentialDigitalSignatureMessageLength() const noexcept;
    const uint8_t* getX509CredentialDigitalSignatureMessagePtr() const noexcept;
    uint16_t getX509CredentialDigitalSignatureSignatureLength() const noexcept;
    const uint8_t* getX509CredentialDigitalSignatureSignaturePtr() const noexcept;
    void clearX509CredentialDigitalSignature();

    bool hasKeyExchange() const noexcept { return keyExchange_ != nullptr; }
    // A present one stays.
    void setKeyExchange();
    void clearKeyExchange() noexcept;

    void _fix2send();
    void _prepare_ext_chain();
    void _reset_length_cache() noexcept { lengthCache_ = 0; }
    void _validate4recv() const noexcept {}
    uint32_t _length() override;
    void _set_next_message_header(uint8_t id) noexcept { firstBodyId_ = id; }
    uint8_t _get_next_message_header() const noexcept { return firstBodyId_; }

    void s_send(filter::KivpMessageIOFilter* filter);
    void _get_ext(uint8_t id, bool* end, Challenge** challenge, Credentials** credentials,
                  KeyExchange** keyExchange) const;
    void s_recv(filter::KivpMessageIOFilter* filter);

private:
    explicit KivpWelcomeMessage(KivpMessageHeader* header);
    Credentials* _credentials();

    uint8_t firstBodyId_ = 0;
    _struct::body::KivpStructSessionProperties properties_;
    _struct::body::KivpStructEncoding encodings_;
    std::unique_ptr<Challenge> challenge_;
    std::unique_ptr<Credentials> credentials_;
    std::unique_ptr<KeyExchange> keyExchange_;
    uint32_t lengthCache_ = 0;
};

}  // namespace _kiv::proto::msg
