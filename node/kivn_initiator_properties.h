#pragma once

#include <cstdint>
#include <string>

#include "node/kivn_properties.h"

namespace _kiv::node {

// The client node's settings. (The settings the session reads so far; the rest of the client's
// settings join here in place.)
class KivnInitiatorProperties : public KivnProperties {
public:
    static constexpr const char* CLAZZ = "_kiv::node::KivnInitiatorProperties";

    static const char* const TRANSPORT_SOCK_;
    static const char* const TRANSPORT_QWTP_;
    static const char* const TRANSPORT_WS_;

    KivnInitiatorProperties();
    KivnInitiatorProperties(const KivnInitiatorProperties& other);
    KivnInitiatorProperties& operator=(const KivnInitiatorProperties& other);
    ~KivnInitiatorProperties() override;
    KivnInitiatorProperties* createClone() const override;

    uint16_t getPort() const;
    void setPort(uint16_t port);
    uint16_t getQwtpPort() const;
    void setQwtpPort(uint16_t port);
    const std::string& getQwtpCongControl() const;
    void setQwtpCongControl(const std::string& name);
    int64_t getQwtpSendingBufferSize() const;
    void setQwtpSendingBufferSize(int64_t bytes);
    int64_t getQwtpReceivingBufferSize() const;
    void setQwtpReceivingBufferSize(int64_t bytes);
    int32_t getQwtpMss() const;
    void setQwtpMss(int32_t mss);
    uint64_t getQwtpExtensionBufferSize() const;
    void setQwtpExtensionBufferSize(uint64_t bytes);
    bool isQwtpPaceControl() const;
    void setQwtpPaceControl(bool on);
    bool isWebSocketNoSecure() const;
    void setWebSocketNoSecure(bool on);
    bool isWebSocketSecureIgnoreCertCNInvalid() const;
    void setWebSocketSecureIgnoreCertCNInvalid(bool on);
    bool isWebSocketSecureIgnoreCertDateAndTimeInvalid() const;
    void setWebSocketSecureIgnoreCertDateAndTimeInvalid(bool on);
    bool isWebSocketSecureIgnoreUnknownCA() const;
    void setWebSocketSecureIgnoreUnknownCA(bool on);
    bool isWebSocketSecureIgnoreRevocation() const;
    void setWebSocketSecureIgnoreRevocation(bool on);
    const std::string& getWebSocketSecureOptions() const;
    void setWebSocketSecureOptions(const std::string& text);
    const std::string& getWebSocketCipherSuites() const;
    void setWebSocketCipherSuites(const std::string& text);
    const std::string& getWebSocketCipherList() const;
    void setWebSocketCipherList(const std::string& text);
    const std::string& getWebSocketCAFilePath() const;
    void setWebSocketCAFilePath(const std::string& path);
    bool getWebSocketProxyDirect() const;
    void setWebSocketProxyDirect(bool on);
    const std::string& getWebSocketProxy() const;
    void setWebSocketProxy(const std::string& proxy);
    const std::string& getWebSocketProxyBypassList() const;
    void setWebSocketProxyBypassList(const std::string& list);
    bool isOutOfOrderHeaderMessaging() const;
    void setOutOfOrderHeaderMessaging(bool on);
    bool isWaitForSecondaryChannelsStarted() const;
    void setWaitForSecondaryChannelsStarted(bool on);
    uint32_t getSecondaryChannelConcurrentStartInterval() const;
    void setSecondaryChannelConcurrentStartInterval(uint32_t interval);
    void setMultipleConnectionDegreeMaximum(int32_t degree);
    int32_t getMultipleConnectionDegreeMaximum() const;

private:
    uint16_t port_ = 0;
    uint16_t qwtpPort_ = 0;
    std::string qwtpCongControl_;
    int64_t qwtpSendingBufferSize_ = 0;
    int64_t qwtpReceivingBufferSize_ = 0;
    int32_t qwtpMss_ = 0;
    uint64_t qwtpExtensionBufferSize_ = 0;
    bool qwtpPaceControl_ = false;
    bool webSocketNoSecure_ = false;
    bool webSocketSecureIgnoreCertCNInvalid_ = false;
    bool webSocketSecureIgnoreCertDateAndTimeInvalid_ = false;
    bool webSocketSecureIgnoreUnknownCA_ = false;
    bool webSocketSecureIgnoreRevocation_ = false;
    std::string webSocketSecureOptions_;
    std::string webSocketCipherSuites_;
    std::string webSocketCipherList_;
    std::string webSocketCAFilePath_;
    bool webSocketProxyDirect_ = false;
    std::string webSocketProxy_;
    std::string webSocketProxyBypassList_;
    bool outOfOrderHeaderMessaging_ = false;
    bool waitForSecondaryChannelsStarted_ = false;
    uint32_t secondaryChannelConcurrentStartInterval_ = 0;
    int32_t multipleConnectionDegreeMaximum_ = 0;
};

}  // namespace _kiv::node
