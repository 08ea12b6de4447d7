#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "foundation/rt/luzo_thread.h"
#include "protocol/messages/kivp_exception.h"
#include "protocol/session/kivp_session_channel.h"
#include "runtime/kiv_inter_process.h"
#include "runtime/util/kivu_thread_manager.h"

namespace _kiv::ipc {
class KivInterProcessIOFilter;
}  // namespace _kiv::ipc

namespace _kiv::proto::msg::filter {
class KivpMessageIOFilter;
}  // namespace _kiv::proto::msg::filter

namespace _kiv::proto {

class KivpSessionSecondaryChannelCluster;

// One further connection of a bonded session, owned by its cluster. On the client it connects,
// proves on its own thread that it belongs to the session (welcome, a hello with the session's
// identifier and the join proof, response), then sets up and starts its stages and joins the
// bonding filter. On the serving side it waits for an accepted connection whose proof the
// cluster checks, takes it over and is then set up and started. Start, bind and shutdown exclude
// each other; after shutdown neither start nor bind is taken.
class KivpSessionSecondaryChannel : public KivpSessionChannel,
                                    public ::luzo::_rt::LuzoRunnable,
                                    public ::_kiv::ipc::KivInterProcessSharedData {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::KivpSessionSecondaryChannel";
    static constexpr const char* THREAD_NAME_ = "_kiv::proto::KivpSessionSecondaryChannel_thread";
    static constexpr long long POLL_MICROSECONDS_ = 16000;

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
    void exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;
    void importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;
    void run() override;

    // Connects and negotiates on the calling thread.
    void ___start();
    // Starts the channel's own thread, which connects and negotiates.
    void __start();
    void __stop();
    void __join();
    bool __isFinished() const { return threadFinished_.load(); }
    // Sets up and starts a bound, established channel that has not started.
    void setupAndStart();
    // Serving side: takes the transport when it is this channel's (index 0 means any) and the
    // proof is valid; skipped is set when the channel refused because it is closed.
    bool bindTransport(::_kiv::transport::KivtTxCtrlEndPoint* endPoint, unsigned short channelIndex,
                       const void* encrypted, size_t encryptedLength, const void* mac, size_t macLength,
                       ::_kiv::ipc::KivInterProcessIOFilter* ipcFilter, bool* skipped);
    bool setupBoundTransport(unsigned short channelIndex, ::_kiv::ipc::KivInterProcessIOFilter* ipcFilter);
    void shutdown(bool first, bool second);
    void join();
    void unbindTransport();
    bool isEstablished();
    bool isBound() const { return bound_.load(); }
    bool isStarted() const { return started_.load(); }
    // Poll until bound (and established) or started; past the cluster's transport time-out they
    // raise KivpException with 0xBFFB.
    void waitForBound();
    void waitForStarted();

protected:
    KivpSessionSecondaryChannel(unsigned short port, bool tcp, bool qwtp, unsigned short qwtpPort, bool wss, bool ws,
                                const std::string& hostname, KivpSessionHandler* handler, unsigned short channelIndex,
                                bool server, KivpSessionSecondaryChannelCluster* cluster, bool canSendHeader);
    void _setup() override;

private:
    enum Operation { NONE_ = 0, STARTING_ = 1, BINDING_ = 2, SHUTTING_DOWN_ = 3 };
    bool _acquire(int operation);
    void _acquireToShutdown();
    void _releaseOperation();
    // Runs the work holding the slot for the operation; false, without running it, once closed.
    template <typename Work>
    bool _inOperation(int operation, Work&& work);
    void __connect();
    void _negotiate();
    void _receiveWelcome();
    void _sendHello();
    void _receiveResponse();
    void _setupAndStart();
    void _tearDownTransport();
    void _deleteStages(bool running);
    bool _bindTransport(::_kiv::transport::KivtTxCtrlEndPoint* endPoint, unsigned short channelIndex,
                        const void* encrypted, size_t encryptedLength, const void* mac, size_t macLength,
                        ::_kiv::ipc::KivInterProcessIOFilter* ipcFilter);
    bool _bindTransportOnService(::_kiv::transport::KivtTxCtrlEndPoint* endPoint, const void* encrypted,
                                 size_t encryptedLength, const void* mac, size_t macLength,
                                 ::_kiv::ipc::KivInterProcessIOFilter* ipcFilter);
    bool _bindTransportOnChildSession(::_kiv::transport::KivtTxCtrlEndPoint* endPoint);
    void _setupBoundTransport(::_kiv::ipc::KivInterProcessIOFilter* ipcFilter);
    void _setupAcquiredBoundTransport();
    void _unbindTransportOnShutdown();
    void _setupBandwidthManagement(bool fromEndPoint);
    void _wait(const std::atomic<bool>& condition, const char* text);
    KivpSessionSecondaryChannelCluster* _checkCluster(int line) const;

    KivpSessionSecondaryChannelCluster* cluster_ = nullptr;
    unsigned short port_ = 0;
    bool tcp_ = false;
    bool qwtp_ = false;
    unsigned short qwtpPort_ = 0;
    bool wss_ = false;
    bool ws_ = false;
    std::string hostname_;
    std::atomic<bool> bound_ {false};
    std::atomic<bool> negotiated_ {false};
    std::atomic<bool> established_ {false};
    std::atomic<bool> started_ {false};
    std::mutex bindingMutex_;
    bool unbound_ = false;
    ::_kiv::util::KivuThreadManager thread_;
    std::atomic<bool> threadFinished_ {false};
    std::mutex operationMutex_;
    std::condition_variable operationCondition_;
    int operation_ = NONE_;
    bool closed_ = false;
    ::_kiv::proto::msg::filter::KivpMessageIOFilter* encryptionFilter_ = nullptr;
    ::_kiv::proto::msg::filter::KivpMessageIOFilter* decryptionFilter_ = nullptr;
};

// No secondary channel of the session took a joining connection; the bind reason is 0xBFF3 when
// the channel tried last was shutting down, else 0.
class KivpSecondaryChannelBindException : public KivpException {
public:
    KivpSecondaryChannelBindException() noexcept = default;
    KivpSecondaryChannelBindException(const std::string& component, int32_t line, uint16_t reason) noexcept
        : KivpException(component, line, 0), bindReason_(reason) {}
    KivpSecondaryChannelBindException(const std::string& component, int32_t line, const std::string& message,
                                      uint16_t reason) noexcept
        : KivpException(component, line, message, 0), bindReason_(reason) {}
    KivpSecondaryChannelBindException(const std::string& component, int32_t line,
                                      const ::luzo::_rt::LuzoException* cause, uint16_t reason) noexcept
        : KivpException(component, line, cause, 0), bindReason_(reason) {}
    ~KivpSecondaryChannelBindException() override;

    const char* what() const noexcept override;
    KivpSecondaryChannelBindException* createClone() const noexcept override;
    uint16_t getReason() const noexcept { return bindReason_; }

private:
    uint16_t bindReason_ = 0;
};

}  // namespace _kiv::proto
