#pragma once

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/types.h>
#include <sys/uio.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "runtime/kiv_inter_process.h"
#include "runtime/util/kivu_statistics_recorder.h"
#include "transport/kivt_bandwidth_manager.h"
#include "transport/kivt_buffer.h"
#include "transport/kivt_socket_util_statistics.h"
#include "transport/kivt_util_statistics_recorder.h"

namespace _kiv::transport {

// What a transport puts under the util's byte stream: its calls and its texts. The calls return
// -1 with errno set on failure, as the socket interface does; an expired time-out slice is EAGAIN.
struct KivtSocketUtilProfile {
    const char* clazz;
    const char* kind;          // in the close lines: "tcp", "ws", "qwtp"
    const char* recvError;     // a receive failing for another reason than an expired slice
    const char* signalStop;    // format with the handle, EAGAIN and the signal
    const char* notBoundSend;
    const char* notBoundRecv;
    bool retryOnInterrupt;     // EINTR calls again at once
    ssize_t (*send)(int sock, const void* bytes, size_t n, int flags);
    ssize_t (*recv)(int sock, void* buffer, size_t n, int flags);
    int (*setTimeout)(int sock, bool receive, const timeval& value);
    uint32_t (*shortTimeout)(int sock, unsigned timeout);  // microseconds
    int (*shutdown)(int sock);                             // none: closing has no shutdown step
    int (*close)(int sock);
    // Sends two pieces in one call, as sendmsg does. Only a plain byte stream, where the size of
    // a call never shows on the wire, has it; with it, large sends and reads also skip the
    // util's buffers. None: the util sends and reads through its buffers in buffer-sized calls.
    ssize_t (*sendv)(int sock, const iovec* pieces, int count, int flags);
    // Reads into two pieces in one call, as recvmsg does; the streams with sendv have it. With
    // it, a large read also takes up to a head's worth of what follows into the util's buffer,
    // so that the next message's head costs no call of its own.
    ssize_t (*recvv)(int sock, iovec* pieces, int count, int flags);
    // Ends the connection's traffic at once (a stop that cannot wait): calls waiting on it and later
    // ones fail or see the end of the stream; the handle stays for the close.
    int (*stop)(int sock);
};

// Byte-stream access to one connected TCP socket: buffered sending and exact-length receiving in
// pieces the connection's bandwidth budgets grant, socket time-outs in slices of the transport
// time-out, and a close that never pulls the descriptor from under a thread inside a socket call.
class KivtSocketUtil : public ::_kiv::ipc::KivInterProcessSharedData, public ::_kiv::util::KivuStatisticsRecorder {
public:
    static constexpr const char* CLAZZ = "_kiv::transport::KivtSocketUtil";
    static constexpr size_t BUFFER_SIZE_ = 65536;
    static constexpr const char* SEND_LABEL_ = "_send";
    static constexpr const char* RECV_LABEL_ = "_recv";
    static const std::string SET_TIMEO_LABEL_;

    KivtSocketUtil();
    KivtSocketUtil(int sock, bool closeProhibited);
    KivtSocketUtil(const KivtSocketUtil&) = delete;
    KivtSocketUtil& operator=(const KivtSocketUtil&) = delete;
    ~KivtSocketUtil() override;

    void exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;
    void importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;
    void setupStatisticsRecording(unsigned int seconds,
                                  const ::_kiv::util::KivuStatisticsRecorderParameters& parameters) override;
    unsigned int getStatisticsRecordingInterval() override;
    bool runStatisticsRecording(timeval* next, bool final) override;
    void teardownStatisticsRecording();
    const std::string& getStatisticsRecordingDestination() const;
    const ::_kiv::util::KivuStatisticsRecorderParameters& getStatisticsRcordingParameters() const;

    void setTimeout(unsigned timeout, unsigned specified);
    unsigned getTimeout() const { return timeout_; }
    void setNoBlockRecvMessagetBoundary();
    void setTimeoutMonitorSending(bool enabled);
    bool isTimeoutMonitorSendingEnabled() const { return !monitorSendingDisabled_; }
    // Where both ends keep the connection alive with messages of their own (a bonded connection),
    // receive expiries run apart and only bytes received end their run: what this side sends, or the
    // transport's own keep-alives, show nothing of a peer that may be frozen.
    void setTimeoutMonitorReceivingApart(bool apart);
    bool isTimeoutMonitorReceivingApart() const { return receivingApart_; }
    void setSignalHandling(bool enabled);
    bool isSignalHandlingEnabled() const { return signalHandling_; }
    void setCloseProhibited(bool prohibited) { closeProhibited_ = prohibited; }
    void notifySenderFinished() {
        {
            const std::lock_guard<std::mutex> lock(senderFinishedLock_);
            senderFinished_.store(true);
        }
        senderFinishedSignal_.notify_all();
    }
    void setBandwidthManagement(long long send, long long recv, KivtBandwidthManagedChannelContext* sessionSend,
                                KivtBandwidthManagedChannelContext* sessionRecv, bool loadManager, bool disable);
    void queryBandwidthManagement(long long& send, long long& recv, bool& loadManager, bool& disable) const;

    void s_send(const void* bytes, size_t length, int flags);
    void s_flush();
    // Exactly length bytes, or 0 when the peer closed before the first of them.
    size_t s_recv(void* buffer, size_t length, int flags, bool atBoundary);
    void s_close(bool immediately, bool verbose);
    void s_just_close(bool exclusive);
    bool s_is_closed();

    int getSock() const { return sock_; }
    bool hasPorts(unsigned short port) const;
    void queryTransportEndPointDescription(std::string& protocol, std::string& local, std::string& peer);
    // Loads the description again unless it was never loaded.
    void _resetTransportEndPointDescription();
    int64_t elapsed() const { return statistics_->elapsed(); }
    int64_t tx() const { return static_cast<int64_t>(statistics_->tx()); }
    int64_t rx() const { return static_cast<int64_t>(statistics_->rx()); }
    double mean_tx() const { return statistics_->mean_tx(); }
    double mean_rx() const { return statistics_->mean_rx(); }
    double realt_tx(int32_t window, bool* complete);
    double realt_rx(int32_t window, bool* complete);
    int64_t limit_tx() { return outbound_.getLimitation(); }
    int64_t limit_rx() { return inbound_.getLimitation(); }
    const KivtSocketUtilStatistics& getMasterStatistics() const { return *statistics_; }

    static std::string _get_protoname() { return "TCP"; }
    static std::string _get_sockname(int sock);
    static std::string _get_peername(int sock);
    static unsigned short _get_sockport(int sock);
    static unsigned short _get_peerport(int sock);
    static int _set_timeout(int sock, unsigned timeout, unsigned specified, const std::string& label, int* error);
    static int _set_short_recv_timeout(int sock, unsigned timeout, const std::string& label);
    static int _set_sndbuf(int sock, long long size, const std::string& label);
    static int _set_rcvbuf(int sock, long long size, const std::string& label);
    static int _set_congctrl(int sock, const std::string& name, const std::string& label);
    static std::string _get_allowed_congctrl() { return std::string(); }
    static std::string _get_congctrl() { return std::string(); }
    static unsigned _guess_short_timeout(int sock, unsigned timeout);
    static void _disable_signals();
    // A stop signal's last step when the run did not end in order: ends the traffic of every
    // connection of the process, and of every one made later, so that each send and receive fails
    // at once as stopped by the signal.
    static void _stopEveryConnection();
    static bool _isEveryConnectionStopped();
    // Other traffic that stop ends, a local loop-back channel's queue: stop(key) is called under the
    // list's lock while key is listed, so a key withdrawn before it goes is never called after; a
    // key listed after the stop is stopped at once.
    static void _enlistStoppable(void* key, void (*stop)(void*));
    static void _withdrawStoppable(void* key);
    // A handle being connected, before a util holds it: _stopEveryConnection meanwhile calls stop
    // on it, so that the connect waiting on it ends.
    class Connecting {
    public:
        Connecting(int handle, int (*stop)(int));
        ~Connecting();
        Connecting(const Connecting&) = delete;
        Connecting& operator=(const Connecting&) = delete;

    private:
        int handle_;
        int (*stop_)(int);
    };

protected:
    using AddressReader = int (*)(int sock, bool peer, sockaddr* address, socklen_t* length);

    // For the WebSocket and QwTP utils: an unbound util over their own sample and recorder.
    KivtSocketUtil(std::unique_ptr<KivtSocketUtilStatistics> statistics,
                   std::unique_ptr<KivtUtilStatisticsRecording> recorder);
    void _bind(int sock, bool closeProhibited);
    // Closes the handle unless prohibited and resets the state; a derived util calls it from its own
    // destructor, while its calls are still there.
    void _destruct();

    virtual const KivtSocketUtilProfile& _profile() const;
    const char* _clazz() const { return _profile().clazz; }
    // The grant of one budget request; tests replace it to drive the budget.
    virtual int64_t _acquire_budget(KivtBandwidthManagedChannelContext& budget, int64_t n, bool inbound);
    // Asked under the monitor mutex when a slice expired: whether the peer took more of what was sent,
    // or (receiving, in a run apart) sent more of its own data.
    virtual bool _ack_progressed(bool receiving);
    virtual void _loadTransportEndPointDescription();
    virtual void _queryTransportEndPointDescription(std::string& protocol, std::string& local, std::string& peer);

    KivtSocketUtilStatistics& _statistics() { return *statistics_; }
    KivtUtilStatisticsRecording& _recorder() { return *recorder_; }
    const KivtUtilStatisticsRecording& _recorder() const { return *recorder_; }

    // The address text of a handle's own or peer address, read by read; ENOTSOCK (and ENOTCONN when
    // asked) gives an empty text, another failure or family raises.
    static std::string _address_text(AddressReader read, int sock, bool peer, bool emptyWhenNotConnected,
                                     const char* clazz, int32_t line);
    static unsigned short _port_of(AddressReader read, int sock, bool peer, const char* clazz, int32_t line);
    static int _set_timeout_with(const KivtSocketUtilProfile& profile, int sock, unsigned timeout, unsigned specified,
                                 const std::string& label, int* error);
    static int _set_short_recv_timeout_with(const KivtSocketUtilProfile& profile, int sock, unsigned timeout,
                                            const std::string& label);
    // getsockname or getpeername of a TCP descriptor, as an AddressReader.
    static int _tcp_address(int sock, bool peer, sockaddr* address, socklen_t* length);

    static const KivtSocketUtilProfile TCP_PROFILE_;

    std::string protocolName_;
    std::string localEndPoint_;
    std::string peerEndPoint_;

private:
    // Holds shared or exclusive access to the handle from construction to release() or the end of
    // the scope, so every exit, also by an exception, gives it back.
    class ScopedAccess;

    void _init();
    void _acquireShared();
    void _acquireExclusive();
    void _release();
    void _flush(int flags);
    // Sends what is buffered and then the bytes given, without copying them into the buffer:
    // both in one gathering call, as far as each grant allows.
    void _flush_with(const uint8_t* bytes, size_t n, int flags);
    // Adds each piece that reached the socket to progress as it goes, so that a failure part way
    // through still tells the caller what went out.
    size_t _send_acquiring(const uint8_t* bytes, size_t n, int flags, size_t& progress);
    // The same over the head followed by the body, from their offset on.
    size_t _send_acquiring(const uint8_t* head, size_t headLength, const uint8_t* body, size_t bodyLength,
                           size_t offset, int flags, size_t& progress);
    ssize_t _send(const uint8_t* head, size_t headLength, const uint8_t* body, size_t offset, size_t n, int flags,
                  bool& active, uint32_t& count, int& error, bool& progressed);
    ssize_t _recv(uint8_t* dst, size_t n, int flags, bool& active, uint32_t& count, int& error, bool& progressed);
    size_t _recv_acquire(size_t n);
    size_t _recv_consume_rcvbuf(uint8_t* dst, size_t dstLength, size_t available);
    size_t _recv_push_and_consume_rcvbuf(uint8_t* dst, size_t dstLength, size_t acquired, size_t received);
    int64_t _acquire_waiting(KivtBandwidthManagedChannelContext& budget, int64_t n, bool inbound);
    void _handle_timeout_monitor(ssize_t result, bool& active, uint32_t& count, int error, const char* label,
                                 bool& progressed);
    bool _check_transport_timedout(int error, bool active, size_t doneSoFar, bool atBoundary, bool sending);

    static std::mutex& _mutex();
    static bool SIG_INITIALIZED_;
    // The utils with a handle, for _stopEveryConnection.
    void _enlist();
    void _withdraw();
    void _stopNow();
    // Raises the stop signal's failure once _stopEveryConnection ended this connection.
    void _throwIfStopped(int32_t line) const;
    std::atomic<bool> enlisted_ {false};
    std::atomic<bool> stopped_ {false};
    // The handle a close is taking down (its closing exchange may wait for the peer), -1 when
    // none: the stop reaches it there, since no thread holds the util exclusively meanwhile.
    std::mutex closingMutex_;
    int closing_ = -1;

    // The threads inside socket calls, plus EXCLUSIVE_ACCESS_ while a closer holds the descriptor.
    // Shared access is one atomic step; the mutex and condition serve only threads that must wait.
    static constexpr int32_t EXCLUSIVE_ACCESS_ = 0x40000000;
    std::atomic<int32_t> access_ {0};
    std::atomic<int32_t> accessWaiters_ {0};
    std::mutex lockMutex_;
    std::condition_variable lockCondition_;
    std::atomic<int32_t> sock_ {-1};
    KivtBuffer sendBuffer_;
    KivtBuffer recvBuffer_;
    std::unique_ptr<uint8_t[]> rawRecv_;
    int64_t recvCredit_ = 0;
    // The receiver's: whether the s_recv in progress asked for a buffer's worth or more (its rest
    // then goes straight to the caller's memory too), and whether the last one did. After a large
    // read, the next buffered read takes only HEAD_READ_ bytes (the next message's head, likely
    // followed by another large body), so that the body is not pulled through the buffer and copied.
    static constexpr size_t HEAD_READ_ = 256;
    bool largeRead_ = false;
    bool headReadNext_ = false;
    KivtBandwidthManagedChannelContext outbound_;
    KivtBandwidthManagedChannelContext inbound_;
    int64_t sendLimit_ = -1;
    int64_t recvLimit_ = -1;
    bool managerLoaded_ = false;
    std::atomic<bool> bandwidthDisabled_ {false};
    std::atomic<bool> senderFinished_ {false};
    // An orderly close waits on this for the sender to finish.
    std::mutex senderFinishedLock_;
    std::condition_variable senderFinishedSignal_;
    std::atomic<bool> closeProhibited_ {false};
    std::mutex monitorMutex_;
    std::atomic<uint32_t> timeout_ {0};
    // Read without the monitor mutex, so that a call that did not expire skips the mutex while no run is on.
    std::atomic<bool> monitorActive_ {false};
    uint32_t monitorCount_ = 0;
    timeval monitorStart_ {};
    // When the socket last moved bytes either way (or was taken on, connected), and when the
    // current receive and send began: a run of expiries counts from the later of the two, not
    // from its first expiry, a slice later.
    std::atomic<int64_t> lastActiveMicroseconds_ {0};
    std::atomic<int64_t> recvBeganMicroseconds_ {0};
    std::atomic<int64_t> sendBeganMicroseconds_ {0};
    std::atomic<bool> shortRecvMode_ {false};
    std::atomic<bool> monitorSendingDisabled_ {false};
    // The receive expiries' own run while receiving apart, and when bytes were last received.
    std::atomic<bool> receivingApart_ {false};
    std::atomic<bool> recvRunActive_ {false};
    uint32_t recvRunCount_ = 0;
    timeval recvRunStart_ {};
    std::atomic<int64_t> lastReceivedMicroseconds_ {0};
    std::atomic<bool> signalHandling_ {false};
    std::unique_ptr<KivtSocketUtilStatistics> statistics_;
    std::unique_ptr<KivtUtilStatisticsRecording> recorder_;
    std::unique_ptr<::_kiv::util::KivuStatisticsRecorderParameters> parameters_;
};

}  // namespace _kiv::transport
