#include "cli/common/front/kiv_cli_command_properties_utility.h"

#include <openssl/crypto.h>

#include <cstdint>
#include <string>

namespace kiv::command::_cli {

namespace {

constexpr uint64_t NO_LIMIT_ = static_cast<uint64_t>(INT64_MAX);

// Bits per second of a rate in bytes per second; false when the product is no limit
// (every negative rate, and every rate too large to count in bits).
bool toBitLimit(uint64_t rate, int64_t& bits) {
    const uint64_t product = rate << 3;
    if (product >= NO_LIMIT_) return false;
    bits = static_cast<int64_t>(product);
    return true;
}

template <typename Get, typename Set>
void loadRate(uint64_t rate, bool keepLower, const Get& get, const Set& set) {
    int64_t bits = 0;
    const bool limited = toBitLimit(rate, bits);
    if (!keepLower) {
        set(limited ? bits : -1);
        return;
    }
    if (!limited) return;
    const int64_t current = get();
    if (current < 0 || bits < current) set(bits);
}

// Takes a secret out of its holder and wipes the copy once it has been handed on.
struct WipedText {
    std::string text;
    ~WipedText() {
        if (!text.empty()) OPENSSL_cleanse(text.data(), text.size());
    }
};

}  // namespace

void KivCLICommandPropertiesUtility::loadRateLimits(KivCommandProperties& properties,
                                                    const Configuration& configuration, bool keepLower) {
    loadRate(
        configuration.getMaxSendRate(), keepLower, [&] { return properties.getBandwidthLimitationSend(); },
        [&](int64_t v) { properties.setBandwidthLimitationSend(v); });
    loadRate(
        configuration.getMaxReceiveRate(), keepLower, [&] { return properties.getBandwidthLimitationRecv(); },
        [&](int64_t v) { properties.setBandwidthLimitationRecv(v); });
    loadRate(
        configuration.getMaxConnectionSendRate(), keepLower,
        [&] { return properties.getBandwidthLimitationSendConnection(); },
        [&](int64_t v) { properties.setBandwidthLimitationSendConnection(v); });
    loadRate(
        configuration.getMaxConnectionReceiveRate(), keepLower,
        [&] { return properties.getBandwidthLimitationRecvConnection(); },
        [&](int64_t v) { properties.setBandwidthLimitationRecvConnection(v); });

    int64_t throughput = 0;
    if (!toBitLimit(configuration.getUdpTransportTargetThroughput(), throughput)) {
        throughput = static_cast<int64_t>(NO_LIMIT_);
    }
    properties.setQwtpTargetThroughput(throughput);
}

void KivCLICommandPropertiesUtility::loadUsername(KivCommandProperties& properties, const Options& options) {
    if (options.hasUsername()) properties.setUsername(options.getUsername());
    if (std::string(properties.getUsername()).empty()) properties.setUsername(Options::getUsernameFromEnv());
}

void KivCLICommandPropertiesUtility::loadPassphrase(KivCommandProperties& properties, const Options& options) {
    if (options.hasPassword()) {
        WipedText secret{options.getPassword()};
        properties.setPassphrase(secret.text);
    }
    if (std::string(properties.getPassphrase()).empty()) {
        WipedText secret{Options::getPasswordFromEnv()};
        properties.setPassphrase(secret.text);
    }
}

void KivCLICommandPropertiesUtility::loadHashphrase(KivCommandProperties& properties, const Options& options) {
    if (options.hasAccessHash()) {
        WipedText secret{options.getAccessHash()};
        properties.setHashphrase(secret.text);
    }
    if (std::string(properties.getHashphrase()).empty()) {
        WipedText secret{Options::getAccessHashFromEnv()};
        properties.setHashphrase(secret.text);
    }
}

void KivCLICommandPropertiesUtility::loadTransport(KivCommandProperties& properties, const Options& options,
                                                   bool proxyDirect) {
    bool tcp = options.getTcp();
    bool qwtp = options.hasQwtp();
    bool wss = options.isWebSocket() && !options.isWebSocketNoSecure();
    bool ws = options.isWebSocket() && options.isWebSocketNoSecure();
    if (!tcp && !qwtp && !wss && !ws) Options::getDefaultProtocol(tcp, qwtp, wss, ws);

    if (qwtp) {
        properties.setTransportProtocol(2);
        if (options.hasQwtpCongControl()) properties.setQwtpCongControl(options.getQwtpCongControl());
        properties.setQwtpPort(options.isQwtpBiPort() ? options.getQwtpPort() : properties.getPort());
        properties.setQwtpSendingBufferSize(options.getQwtpSendingBufferSize());
        properties.setQwtpReceivingBufferSize(options.getQwtpReceivingBufferSize());
        properties.setQwtpMss(options.getQwtpMss());
    } else if (wss || ws) {
        properties.setTransportProtocol(3);
        properties.setWebSocketNoSecure(ws);
        if (options.getWebSocketSecureNoCheckCertificate()) {
            properties.setWebSocketSecureIgnoreCertCNInvalid(true);
            properties.setWebSocketSecureIgnoreCertDateAndTimeInvalid(true);
            properties.setWebSocketSecureIgnoreUnknownCA(true);
            properties.setWebSocketSecureIgnoreRevocation(true);
        }
        properties.setWebSocketProxyDirect(options.getWebSocketProxyDirect() || proxyDirect);
        if (options.hasWebSocketProxy()) properties.setWebSocketProxy(options.getWebSocketProxy());
        if (std::string(properties.getWebSocketProxy()).empty()) {
            properties.setWebSocketProxy(Options::getWebSocketProxyFromEnv());
        }
    } else {
        properties.setTransportProtocol(1);
    }
}

void KivCLICommandPropertiesUtility::loadSshKeyAgent(KivCommandProperties& properties, const Options& options) {
    properties.setSshKeyAgent(!options.getNoAgent());
    properties.setPrivateKeyFileBoundSshKeyAgent(options.getIdentBoundAgent());
}

void KivCLICommandPropertiesUtility::loadPrivateKeyFiles(KivCommandProperties& properties,
                                                         const Configuration& configuration) {
    if (!configuration.hasPrivateKeyFiles()) return;
    for (size_t i = 0; i < configuration.getNumberOfPrivateKeyFiles(); ++i) {
        properties.addPrivateKeyFile(configuration.getPrivateKeyFile(i));
    }
}

void KivCLICommandPropertiesUtility::loadPrivateKeyFileSelector(KivCommandProperties& properties,
                                                                const Options& options) {
    properties.setPrivateKeyFileSelector(options.getIdentSelect());
}

}  // namespace kiv::command::_cli
