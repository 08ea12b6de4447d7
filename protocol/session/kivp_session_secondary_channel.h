#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "protocol/session/kivp_exception.h"
#include "protocol/session/kivp_session_channel.h"

namespace _kiv::ipc {
class KivInterProcessIOFilter;
}  // namespace _kiv::ipc

namespace _kiv::proto {

class KivpSessionSecondaryChannelCluster;

// One further connection of a bonded session, owned by its cluster: connects and negotiates on
// its own thread (client) or takes an accepted connection over (serving side), then joins the
// bonding filter as one more channel. (Declared for the cluster; its definition lands with the
// session engine's joining.)
class KivpSessionSecondaryChannel : public KivpSessionChannel {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::KivpSessionSecondaryChannel";

    static KivpSessionSecondaryChannel* createInstance(unsigned short port, bool tcp, bool qwtp,
                                                       unsigned short qwtpPort, bool wss, bool ws,
                                                       const std::string& hostname, KivpSessionHandler* handler,
                                                       unsigned short channelIndex, bool server,
                                                       KivpSessionSecondaryChannelCluster* cluster);
    ~KivpSessionSecondaryChannel() override;

    bool isPrimary() const override;
    bool isSecondary() const override;
    bool isLocalLoopback() const override;
    ::_kiv::transport::KivtLocalLoopback* getLocalLoopback() const override;

    // Connects and negotiates on the calling thread.
    void ___start();
    // Starts the channel's own thread, which connects and negotiates.
    void __start();
    void __stop();
    void __join();
    // Sets up and starts sender and receiver of a connected, negotiated channel.
    void setupAndStart();
    // Serving side: takes the transport when it is this channel's (index 0 means any) and the
    // proof is valid; busy is set when the channel was not free for binding.
    bool bindTransport(::_kiv::transport::KivtTxCtrlEndPoint* endPoint, unsigned short channelIndex,
                       const void* data, size_t dataLength, const void* mac, size_t macLength,
                       ::_kiv::ipc::KivInterProcessIOFilter* ipcFilter, bool* busy);
    bool setupBoundTransport(unsigned short channelIndex, ::_kiv::ipc::KivInterProcessIOFilter* ipcFilter);
    void shutdown(bool immediately, bool verbose);
    void join();
    void unbindTransport();
    bool isEstablished();
    // Poll until bound or started; past the cluster's transport time-out they raise KivpException.
    void waitForBound();
    void waitForStarted();

protected:
    KivpSessionSecondaryChannel(KivpSessionHandler* handler, unsigned short channelIndex, bool server);
    void _setup() override;
};

// No secondary channel of the session took a joining connection.
class KivpSecondaryChannelBindException : public KivpException {
public:
    KivpSecondaryChannelBindException() noexcept = default;
    KivpSecondaryChannelBindException(const std::string& component, int32_t line, uint16_t reason) noexcept
        : KivpException(component, line, reason) {}
    KivpSecondaryChannelBindException(const std::string& component, int32_t line, const std::string& message,
                                      uint16_t reason) noexcept
        : KivpException(component, line, message, reason) {}
    ~KivpSecondaryChannelBindException() override;

    const char* what() const noexcept override;
    KivpSecondaryChannelBindException* createClone() const noexcept override;
};

}  // namespace _kiv::proto
