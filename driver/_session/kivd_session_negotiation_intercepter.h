#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "protocol/session/kivp_session_negotiation_intercepter.h"

namespace _kiv::proto {
class KivpString;
}
namespace _kiv::proto::interaction::listener {
class KivpAuthenticationEventListener;
}
namespace _kiv::node {
class KivnInitiatorProperties;
class KivnResponderProperties;
}  // namespace _kiv::node

namespace _kiv::driver {
class KivdStringConverter;
}

namespace _kiv::driver::_session {

class KivdSessionOperationHandler;

// The drivers' side of each negotiation step, the base of every operation's interceptor: it
// loads the string converter once the transfer encoding is known, moves the client's
// credentials into the session, carries the application attributes, environment modifiers and
// UNC credentials, and lowers the announced protocol version for older servers. The operation's
// interceptor calls these hooks first and adds its own parameters.
//
// It also holds the one vocabulary that turns configured names of encodings, digests, ciphers
// and compression into the handshake's wire codes and back: names compare byte for byte (case
// matters, no trimming); anything outside the tables raises LuzoIllegalArgumentException.
class KivdSessionNegotiationIntercepter : public ::_kiv::proto::KivpSessionNegotiationIntercepter {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::_session::KivdSessionNegotiationIntercepter";

    using Properties = ::_kiv::proto::KivpSessionProperties;
    using Handler = ::_kiv::proto::KivpSessionHandler;
    using Message = ::_kiv::proto::msg::KivpMessage;
    using AuthenticationListener = ::_kiv::proto::interaction::listener::KivpAuthenticationEventListener;

    // Session flag of a Hello and a Response: UNC authentication asked for, and confirmed.
    static constexpr uint8_t SESSION_FLAG_UNC_AUTHENTICATION_ = 0x40;
    // Flags byte of one environment modifier on the wire.
    static constexpr uint8_t ENV_MOD_FLAG_OVERWRITE_ = 0x01;
    static constexpr uint8_t ENV_MOD_FLAG_LAST_ = 0x40;
    static constexpr uint8_t ENV_MOD_FLAG_RESPONSE_ = 0x80;

    static constexpr const char* DIGM_NONE_ = "NONE";
    static constexpr const char* DIGM_MD5_ = "MD5";
    static constexpr const char* DIGM_SHA160_ = "SHA160";
    static constexpr const char* DIGM_SHA224_ = "SHA224";
    static constexpr const char* DIGM_SHA256_ = "SHA256";
    static constexpr const char* DIGM_SHA384_ = "SHA384";
    static constexpr const char* DIGM_SHA512_ = "SHA512";
    static constexpr const char* DIGM_MM32_ = "MM32";
    static constexpr const char* DIGM_MM128_ = "MM128";
    static constexpr const char* DIGM_XXH3_ = "XXH3";
    static constexpr const char* DIGM_XXH128_ = "XXH128";
    static constexpr const char* DIGM_XXH64_ = "XXH64";
    static constexpr const char* DIGM_XXH32_ = "XXH32";

    static constexpr const char* CRPTM_PLAIN_ = "PLAIN";
    static constexpr const char* CRPTM_AES128_CBC_ = "AES128/CBC";
    static constexpr const char* CRPTM_AES128_CBC_HMAC_ = "AES128/CBC/HMAC";
    static constexpr const char* CRPTM_AES192_CBC_ = "AES192/CBC";
    static constexpr const char* CRPTM_AES192_CBC_HMAC_ = "AES192/CBC/HMAC";
    static constexpr const char* CRPTM_AES256_CBC_ = "AES256/CBC";
    static constexpr const char* CRPTM_AES256_CBC_HMAC_ = "AES256/CBC/HMAC";
    static constexpr const char* CRPTM_AES128_CBC_VMAC_ = "AES128/CBC/VMAC";
    static constexpr const char* CRPTM_AES192_CBC_VMAC_ = "AES192/CBC/VMAC";
    static constexpr const char* CRPTM_AES256_CBC_VMAC_ = "AES256/CBC/VMAC";
    static constexpr const char* CRPTM_AES128_CBC_VMAC64_ = "AES128/CBC/VMAC64";
    static constexpr const char* CRPTM_AES192_CBC_VMAC64_ = "AES192/CBC/VMAC64";
    static constexpr const char* CRPTM_AES256_CBC_VMAC64_ = "AES256/CBC/VMAC64";
    static constexpr const char* CRPTM_AES128_CTR_HMAC_ = "AES128/CTR/HMAC";
    static constexpr const char* CRPTM_AES192_CTR_HMAC_ = "AES192/CTR/HMAC";
    static constexpr const char* CRPTM_AES256_CTR_HMAC_ = "AES256/CTR/HMAC";
    static constexpr const char* CRPTM_AES128_CTR_VMAC_ = "AES128/CTR/VMAC";
    static constexpr const char* CRPTM_AES192_CTR_VMAC_ = "AES192/CTR/VMAC";
    static constexpr const char* CRPTM_AES256_CTR_VMAC_ = "AES256/CTR/VMAC";
    static constexpr const char* CRPTM_AES128_CTR_VMAC64_ = "AES128/CTR/VMAC64";
    static constexpr const char* CRPTM_AES192_CTR_VMAC64_ = "AES192/CTR/VMAC64";
    static constexpr const char* CRPTM_AES256_CTR_VMAC64_ = "AES256/CTR/VMAC64";
    static constexpr const char* CRPTM_AES128_GCM_ = "AES128/GCM";
    static constexpr const char* CRPTM_AES192_GCM_ = "AES192/GCM";
    static constexpr const char* CRPTM_AES256_GCM_ = "AES256/GCM";

    static uint16_t toCodePageOnTransport(const std::string& encoding);
    static std::string toCodePageOnPresentation(uint16_t codePage);
    static uint8_t toMessageDigestAlgorithmOnTransport(const std::string& digest);
    static std::string toMessageDigestAlgorithmOnPresentation(uint8_t id);
    // A CBC name with or without "/HMAC" gives the same id.
    static uint8_t toCipherTransformationOnTransport(const std::string& cipher);
    static uint8_t toDeflateAlgorithmOnTransport();
    static bool isDeflateAlgorithmOnPresentation(uint8_t algorithm);
    // Level -1 (the library's default) to 9 to its one-bit flag, and back.
    static uint16_t toDeflateLevelOnTransport(int8_t level);
    // The same for a configured level of any width: one beyond a signed byte is refused, not
    // wrapped into a valid one.
    static uint16_t configuredDeflateLevelOnTransport(int32_t level);
    static int8_t toDeflateLevelOnPresentation(uint16_t flag);

    // Client form: the listener may be null.
    KivdSessionNegotiationIntercepter(Properties* properties, const ::_kiv::node::KivnInitiatorProperties& node,
                                      AuthenticationListener* listener);
    // Serving-side form.
    KivdSessionNegotiationIntercepter(Properties* properties, const ::_kiv::node::KivnResponderProperties& node);
    // A copy shares the borrowed collaborators and starts without converter and node properties.
    KivdSessionNegotiationIntercepter(const KivdSessionNegotiationIntercepter& other);
    KivdSessionNegotiationIntercepter& operator=(const KivdSessionNegotiationIntercepter& other);
    ::_kiv::proto::KivpSessionNegotiationIntercepter& operator=(
        const ::_kiv::proto::KivpSessionNegotiationIntercepter& other) override;
    ~KivdSessionNegotiationIntercepter() override;

    void setSessionHandler(Handler* handler) override;
    unsigned char getApplicationType() override { return applicationType_; }

    int onNextMessage(Properties* properties, int phase, Message* message, bool parameterExchange) override;
    int onComplete(Properties* properties, int phase, Message* message, bool parameterExchange) override;
    int onCompleted(Properties* properties, int phase, Message* message, bool parameterExchange) override;
    int onFail(Properties* properties, int phase, Message* message, bool parameterExchange) override;
    int onFailed(Properties* properties, int phase, Message* message, bool parameterExchange) override;
    int onNotify(Properties* properties, int phase, Message* message, bool parameterExchange) override;
    int onNotified(Properties* properties, int phase, Message* message, bool parameterExchange) override;
    int validate(Properties*, int) override { return 0; }
    int setup(Properties*, int) override { return 0; }

    virtual bool isUsingSessionSecurity();
    virtual bool isUserDirecotryFallbackAvailable();
    virtual bool isUsingPrivilegeSeparation();
    // Each operation's interceptor lowers the Hello's version here with its own feature set.
    virtual void _onNextMessageAfterWelcomeOverrideProtocolVersion(Properties*, Message*) {}

    // Both ends of the session run in this process (a local copy): texts are carried as the host's
    // bytes, so a name that is not valid in the host encoding still travels unchanged.
    void setInProcess(bool inProcess) noexcept { inProcess_ = inProcess; }
    // May be null; take hands the converter's ownership to the caller.
    KivdStringConverter* getStringConverter() const noexcept { return stringConverter_.get(); }
    KivdStringConverter* takeStringConverter() noexcept { return stringConverter_.release(); }
    Properties* getSessionProperties() const noexcept { return sessionProperties_; }
    Handler* getSessionHandler() const noexcept { return sessionHandler_; }
    Handler* _getSessionHandler() const noexcept { return sessionHandler_; }
    Properties* _sessionProperties() const;
    Handler* _sessionHandler() const;

    bool _hasSessionOptions(unsigned int bits) const;
    void _setSessionOptions(unsigned int bits);
    void _clearSessionOptions(unsigned int bits);
    void setPauseRequiredOutOfOperation(bool required);
    void queryTransportEndPointDescription(std::string& protocol, std::string& local, std::string& foreign) const;
    void queryLoginUsernameDescription(std::string& name) const;

    void _setApplicationType(unsigned char type) noexcept { applicationType_ = type; }
    // Bound once; a second bind raises LuzoIllegalStateException.
    void _setOperationHandler(KivdSessionOperationHandler* handler);
    void _setStringConverterToOperationHandler();
    void _setStringConverterToHandler();

    // True and added when the peer's version lacks the feature (or, with the flag, when the
    // feature came in a newer branch).
    static bool _addFeature(std::set<int>& features, int feature);
    static bool _addFeatureUnsupported(std::set<int>& unsupported, int feature, unsigned char peerVersion,
                                       bool orIntroducedInNewerBranch);
    // Settles elliptic-curve and key-agent authentication, then lowers the Hello's version to
    // the least one that still carries every feature outside the unsupported set.
    void _onNextMessageAfterWelcomeOverrideProtocolVersion(Properties* properties, Message* message,
                                                           std::set<int>& unsupported, const std::string& label);

protected:
    // Phase groups.
    void _onNextMessageAfterWelcome(Properties* properties, Message* message);
    void _onNextMessageAfterHello(Properties* properties, Message* message);
    void _onNextMessageAfterResponse(Properties* properties, Message* message);
    void _onNotifiedAfterWelcome(Properties* properties, Message* message);
    void _onNotifiedAfterHello(Properties* properties, Message* message);
    void _onNotifiedAfterResponse(Properties* properties, Message* message);
    void _onNotifiedAfterRequest2(Properties*, Message*) {}

    void _loadStringConverter(unsigned short codePage);

    void _onNextMessageAfterWelcomeSetupApplicationAttributes(Properties* properties, Message* message);
    void _onNextMessageAfterHelloSetupApplicationAttributes(Properties* properties, Message* message);
    void _onNotifiedAfterHelloLoadApplicationAttributes(Properties* properties, Message* message);
    void _onNotifiedAfterResponseLoadApplicationAttributes(Properties* properties, Message* message);
    void _onNextMessageAfterWelcomeSetupEnvironmentModifiers(Properties* properties, Message* message);
    void _onNotifiedAfterHelloLoadEnvironmentModifiers(Properties* properties, Message* message);
    void _onNextMessageAfterWelcomeSetupUNCAuthenticationActivationRequest(Properties* properties, Message* message);
    void _onNotifiedAfterResponseLoadUNCAuthenticationActivationResponse(Properties* properties, Message* message);
    void _onNextMessageAfterResponseSetupUNCAuthenticationRequests(Properties* properties, Message* message);
    // The serving side of UNC authentication is not handled here.
    void _onNextMessageAfterHelloSetupUNCAuthenticationActivationResponse(Properties*, Message*) {}
    void _onNotifiedAfterHelloLoadUNCAuthenticationActivationRequest(Properties*, Message*) {}
    void _onNotifiedAfterRequest2LoadUNCAuthenticationRequests(Properties*, Message*) {}

    // A text in the form only the peer can open, under the session's data encryption key; the
    // caller frees the block with delete[].
    virtual uint8_t* _createProtectedBytes(const ::_kiv::proto::KivpString& text, uint16_t& length);

    void _checkSessProps(int32_t line) const;
    void _checkSessHandler(int32_t line) const;
    void _checkInitiatorNodeProps(int32_t line) const;
    void _checkResponderNodeProps(int32_t line) const;
    void _checkSconv(int32_t line) const;
    void _checkOperationHandler(int32_t line) const;

    const ::_kiv::node::KivnInitiatorProperties* _initiatorNodeProperties() const noexcept {
        return initiatorNodeProperties_.get();
    }
    const ::_kiv::node::KivnResponderProperties* _responderNodeProperties() const noexcept {
        return responderNodeProperties_.get();
    }

private:
    void _destruct() noexcept;
    void _appendAttributes(Properties* properties, Message* message, bool hello);
    void _loadAttributes(Properties* properties, Message* message, bool hello);

    std::unique_ptr<KivdStringConverter> stringConverter_;
    unsigned char applicationType_ = 0;
    std::string hostEncoding_;
    bool inProcess_ = false;
    std::unique_ptr<::_kiv::node::KivnInitiatorProperties> initiatorNodeProperties_;
    std::unique_ptr<::_kiv::node::KivnResponderProperties> responderNodeProperties_;
    Properties* sessionProperties_ = nullptr;
    Handler* sessionHandler_ = nullptr;
    KivdSessionOperationHandler* operationHandler_ = nullptr;
    AuthenticationListener* authenticationListener_ = nullptr;
};

}  // namespace _kiv::driver::_session
