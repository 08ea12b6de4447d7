/*
 * Runs one further connection of a session, on either side of it. On the client a thread of its
 * own connects, exchanges welcome, hello and response, and then starts the stages; on the serving
 * side bindTransport adopts an accepted end point and setupBoundTransport carries on from there.
 * Both ways meet in _setupAndStart, which chains sender and receiver with optional encryption and
 * compression and joins the channel to the session's bonding filter. An operation slot keeps
 * start, bind and shutdown apart, and a shutdown closes it to later starts and binds. The flags
 * bound_, established_ and started_ publish the progress to waiting threads.
 */
#include "protocol/session/kivp_session_secondary_channel.h"

#include <memory>
#include <new>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/kivp_hello_message.h"
#include "protocol/messages/kivp_response_message.h"
#include "protocol/messages/kivp_welcome_message.h"
#include "protocol/messages/struct/body/kivp_struct_compressor_extension_body.h"
#include "protocol/messages/struct/header/kivp_struct_extension_header.h"
#include "protocol/session/filter/kivp_session_channel_bonding_filter.h"
#include "protocol/session/filter/kivp_session_compressor.h"
#include "protocol/session/filter/kivp_session_decompressor.h"
#include "protocol/session/filter/kivp_session_decrypter.h"
#include "protocol/session/filter/kivp_session_encrypter.h"
#include "protocol/session/kivp_secondary_channel_connectors.h"
#include "protocol/session/kivp_session_channel_handler.h"
#include "protocol/session/kivp_session_clock.h"
#include "protocol/session/kivp_session_handler.h"
#include "protocol/session/kivp_session_properties.h"
#include "protocol/session/kivp_session_receiver.h"
#include "protocol/session/kivp_session_secondary_channel_cluster.h"
#include "protocol/session/kivp_session_sender.h"
#include "protocol/session/kivp_session_thread_util.h"
#include "runtime/kiv_system.h"
#include "runtime/log/kiv_cli_terminal_log.h"
#include "transport/io/kivt_exceptions.h"
#include "transport/kivt_qwtp_util.h"
#include "transport/kivt_tx_ctrl_end_point.h"

namespace _kiv::proto {

namespace lr = ::luzo::_rt;
using namespace ::_kiv::proto::msg;
using ::_kiv::_rt::KivSystem;
using ::_kiv::transport::KivtTxCtrlEndPoint;
using Reset = ::_kiv::proto::msg::_struct::header::KivpStructResetExtensionHeader;

namespace {

constexpr const char* NO_WELCOME_ =
    "No welcome message from the server was received. The server might refuse your request to connect subject to "
    "its admission control or access control list.";

// True where process separation is in use and also initialized. Such a process skips the operation
// slot in _inOperation and leaves the stages unstarted in _setupAcquiredBoundTransport.
bool separatedChild() { return KivSystem::useProcessSeparation() && KivSystem::isProcessSeparationInitialized(); }

// A connect the node's end point handed down; none was when no end point is linked in.
template <class Connect>
Connect _connector(Connect connect, int line) {
    if (connect == nullptr) {
        throw lr::LuzoIllegalStateException(KivpSessionSecondaryChannel::CLAZZ, line);
    }
    return connect;
}

}  // namespace

// The static inside the function is built on the first call, so the connects can be filled in at
// any point of the program's start, whatever the order of static initialization. Callers change
// the one shared object through the reference, and that must happen before a client channel
// connects.
KivpSecondaryChannelConnectors& kivpSecondaryChannelConnectors() {
    static KivpSecondaryChannelConnectors connectors;
    return connectors;
}

KivpSecondaryChannelBindException::~KivpSecondaryChannelBindException() = default;
const char* KivpSecondaryChannelBindException::what() const noexcept {
    return _what("_kiv::proto::KivpSecondaryChannelBindException");
}
KivpSecondaryChannelBindException* KivpSecondaryChannelBindException::createClone() const noexcept {
    return _cloneOf(*this);
}

KivpSessionSecondaryChannel::KivpSessionSecondaryChannel(unsigned short port, bool tcp, bool qwtp,
                                                         unsigned short qwtpPort, bool wss, bool ws,
                                                         const std::string& hostname, KivpSessionHandler* handler,
                                                         unsigned short channelIndex, bool server,
                                                         KivpSessionSecondaryChannelCluster* cluster,
                                                         bool canSendHeader)
    : KivpSessionChannel(handler, getChannelHandler(handler), channelIndex, server, canSendHeader, true),
      cluster_(cluster),
      port_(port),
      tcp_(tcp),
      qwtp_(qwtp),
      qwtpPort_(qwtpPort),
      wss_(wss),
      ws_(ws),
      hostname_(hostname) {}

// Builds the channel without connecting it. A header may be sent on this channel unless the
// session uses out-of-order header messaging, hence the negated property as the last argument. A
// failed allocation is turned into the library's own exception type.
KivpSessionSecondaryChannel* KivpSessionSecondaryChannel::createInstance(
    unsigned short port, bool tcp, bool qwtp, unsigned short qwtpPort, bool wss, bool ws, const std::string& hostname,
    KivpSessionHandler* handler, unsigned short channelIndex, bool server, KivpSessionSecondaryChannelCluster* cluster) {
    if (handler == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    KivpSessionProperties* properties = handler->getProperties();
    if (properties == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    try {
        return new KivpSessionSecondaryChannel(port, tcp, qwtp, qwtpPort, wss, ws, hostname, handler, channelIndex,
                                               server, cluster, !properties->isOutOfOrderHeaderMessaging());
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivpSessionSecondaryChannel::~KivpSessionSecondaryChannel() {
    // The thread goes first, because run() works on the stages and the end point that are taken
    // down below.
    thread_.teardown();
    // The stages use the filters and the end point: they stop and go first.
    _deleteStages(sender_ != nullptr && !finished_);
    // The encrypter and decrypter were created over these two filters, so the filters may go only
    // after the stages.
    delete encryptionFilter_;
    encryptionFilter_ = nullptr;
    delete decryptionFilter_;
    decryptionFilter_ = nullptr;
    bound_ = negotiated_ = established_ = started_ = false;
    cluster_ = nullptr;
}

bool KivpSessionSecondaryChannel::isPrimary() const { return false; }
bool KivpSessionSecondaryChannel::isSecondary() const { return true; }
bool KivpSessionSecondaryChannel::isLocalLoopback() const { return false; }
::_kiv::transport::KivtLocalLoopback* KivpSessionSecondaryChannel::getLocalLoopback() const { return nullptr; }
bool KivpSessionSecondaryChannel::isEstablished() { return established_.load(); }

// A secondary channel is not carried over through an IPC filter: export and import both log and
// throw, whatever filter they get.
void KivpSessionSecondaryChannel::exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

void KivpSessionSecondaryChannel::importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

// Takes the caller's line, so that the exception points to the place that needed the cluster and
// not to this helper.
KivpSessionSecondaryChannelCluster* KivpSessionSecondaryChannel::_checkCluster(int line) const {
    if (cluster_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, line);
    }
    return cluster_;
}

// The operation slot: start, bind and shutdown exclude each other.

bool KivpSessionSecondaryChannel::_acquire(int operation) {
    std::unique_lock<std::mutex> lock(operationMutex_);
    // The loop looks at operation_ again after each wait, so a wake-up without cause or a wait
    // that ran out does no harm.
    while (operation_ != NONE_) {
        KivpSessionClock::waitFor(operationCondition_, lock, POLL_MICROSECONDS_);
    }
    // Read after the waiting, so a caller that queued up behind a shutdown is turned away as well
    // as one that comes later.
    if (closed_) {
        return false;
    }
    operation_ = operation;
    return true;
}

// Unlike _acquire this does not look at closed_, so a second shutdown gets the slot too. Setting
// closed_ together with the operation, under one lock, leaves no gap in which a start or bind
// could slip in. Nothing here sets it back.
void KivpSessionSecondaryChannel::_acquireToShutdown() {
    std::unique_lock<std::mutex> lock(operationMutex_);
    while (operation_ != NONE_) {
        KivpSessionClock::waitFor(operationCondition_, lock, POLL_MICROSECONDS_);
    }
    operation_ = SHUTTING_DOWN_;
    closed_ = true;
}

void KivpSessionSecondaryChannel::_releaseOperation() {
    std::lock_guard<std::mutex> lock(operationMutex_);
    operation_ = NONE_;
    // One waiter is enough, as a single one can take the slot. The others wake at the next release
    // or when their poll interval ends.
    operationCondition_.notify_one();
}

// A separated child has no slot of its own: its parent holds it.
template <typename Work>
bool KivpSessionSecondaryChannel::_inOperation(int operation, Work&& work) {
    // Asked once and kept, so that the release matches the acquire even if the answer changed
    // while the work ran.
    const bool acquire = !separatedChild();
    if (acquire && !_acquire(operation)) {
        return false;
    }
    try {
        work();
    } catch (...) {
        // The slot must be free again before the exception goes on, or the next start, bind or
        // shutdown would wait for it without end.
        if (acquire) {
            _releaseOperation();
        }
        throw;
    }
    if (acquire) {
        _releaseOperation();
    }
    return true;
}

// The channel's own thread.

void KivpSessionSecondaryChannel::__start() {
    KivpSessionThreadUtil::startThread(thread_, this, THREAD_NAME_, CLAZZ, __LINE__, "");
}
void KivpSessionSecondaryChannel::__stop() { thread_.stop(); }
void KivpSessionSecondaryChannel::__join() { thread_.join(); }

// The body of the channel's thread. No caller above it could handle an exception, so each kind is
// logged here. The waiting side learns of a failed start by started_ staying false.
void KivpSessionSecondaryChannel::run() {
    try {
        ___start();
    } catch (const lr::LuzoException& e) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "%s", e.what());
    } catch (const std::exception& e) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Unexpected std::exception was caught.%s", e.what());
    } catch (...) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Unexpected something as exception was caught.");
    }
    threadFinished_ = true;
}

// Client side.

void KivpSessionSecondaryChannel::___start() {
    // The slot is held from the connect until the stages run, so a shutdown waits for a start in
    // progress instead of cutting into it. After a shutdown the start is skipped before any
    // connection is made.
    if (!_acquire(STARTING_)) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "start skipped [cannot_acquired] (CH[%u]).", index_);
        return;
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "CH[%u] : start ...", index_);
    try {
        __connect();
        _negotiate();
    } catch (...) {
        _releaseOperation();
        throw;
    }
    _releaseOperation();
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "CH[%u] : negotiated.", index_);
}

// Opens the client's connection, and works just once per end point: a serving channel or one that
// already has an end point is refused. The kind is chosen in the order QwTP, WebSocket, TCP, so
// with qwtp_ and tcp_ both set QwTP is used. No kind at all is an illegal state.
void KivpSessionSecondaryChannel::__connect() {
    if (server_ || txcTep_ != nullptr || handler_ == nullptr || handler_->getProperties() == nullptr ||
        channelHandler_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    KivpSessionSecondaryChannelCluster* cluster = _checkCluster(__LINE__);
    KivpSessionProperties* p = handler_->getProperties();
    // A channel without a host name of its own goes to the host of the session's connection.
    const std::string host = !hostname_.empty() ? hostname_ : p->getConnectionHostname();
    const KivpSecondaryChannelConnectors& connectors = kivpSecondaryChannelConnectors();
    std::unique_ptr<KivtTxCtrlEndPoint> endPoint;
    try {
        if (qwtp_) {
            // The connect returns a descriptor, which the end point created from it then wraps.
            // The local unique_ptr holds that end point until the whole connect has succeeded.
            const int fd = _connector(connectors.qwtp, __LINE__)(
                host, port_, p->getConnectionTimeout(), qwtpPort_, p->getConnectionQwtpCongControl(),
                static_cast<int64_t>(p->getConnectionQwtpSendingBufferSize()),
                static_cast<int64_t>(p->getConnectionQwtpReceivingBufferSize()),
                static_cast<int32_t>(p->getConnectionQwtpMss()), p->isConnectionQwtpPaceControl(),
                p->getConnectionQwtpExtensionBufferSize(), p->getConnectionQwtpTargetThroughput(),
                cluster->getHostnameResolutionEventListener(), cluster->getConnectionEventListener(),
                ::_kiv::transport::KivtSystemClock);
            endPoint.reset(KivtTxCtrlEndPoint::createWithQwtp(fd, p->getConnectionQwtpTargetThroughput(), false));
        } else if (wss_ || ws_) {
            const bool secure = wss_ && !ws_;
            const int fd = _connector(connectors.webSocket, __LINE__)(
                host, port_, secure, p->isWebSocketSecureIgnoreCertCNInvalid(),
                p->isWebSocketSecureIgnoreCertDateAndTimeInvalid(), p->isWebSocketSecureIgnoreUnknownCA(),
                p->isWebSocketSecureIgnoreRevocation(), p->getWebSocketSecureOptions(), p->getWebSocketCipherSuites(),
                p->getWebSocketCipherList(), p->getWebSocketCAFilePath(), p->getWebSocketProxyDirect(),
                p->getWebSocketProxy(), p->getWebSocketProxyBypassList(), p->getConnectionTimeout(),
                cluster->getHostnameResolutionEventListener(), cluster->getConnectionEventListener(),
                cluster->getWebSocketProxyAuthenticationEventHandler(), ::_kiv::transport::KivtSystemClock);
            endPoint.reset(KivtTxCtrlEndPoint::createWithWebSocket(fd, secure, false));
        } else if (tcp_) {
            const int fd = _connector(connectors.socket, __LINE__)(
                host, port_, p->getConnectionTimeout(), p->getTcpCongestionControl(), p->getTcpSocketSendBuffer(),
                cluster->getHostnameResolutionEventListener(), cluster->getConnectionEventListener(),
                ::_kiv::transport::KivtSystemClock);
            endPoint.reset(KivtTxCtrlEndPoint::createWithSocket(fd, false));
        } else {
            throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
        }
    } catch (const lr::LuzoException& e) {
        // The handler hears of the failure before the exception goes on to run(), where it is
        // merely logged.
        channelHandler_->onConnectFailed(*this, e);
        throw;
    }
    // From here the channel holds the end point and the unique_ptr no longer frees it, so each
    // later failure has to withdraw and delete it.
    _publishTxcTep(endPoint.release());
    try {
        // The handler gets three descriptors, of which those of the other kinds are -1: a TCP
        // connection passes its socket, -1 and -1.
        channelHandler_->onConnected(*this, txcTep_->isSocket() ? txcTep_->getSock() : -1,
                                     txcTep_->isQwtp() ? txcTep_->getQwtpSock() : -1,
                                     txcTep_->isWebSocket() ? txcTep_->getWebSock() : -1);
    } catch (const lr::LuzoException&) {
        txcTep_->shutdown(true, false);
        delete _withdrawTxcTep();
        throw;
    }
}

// Expects a connected end point and leaves either running stages or no end point at all when a
// library exception ends it. Timeout, bandwidth, statistics and receive limit are set before the
// first read, so that they hold for the handshake itself. The order is fixed: the server speaks
// first, then the hello asks to join, then the response decides.
void KivpSessionSecondaryChannel::_negotiate() {
    _checkTxcTep(__LINE__);
    _checkChannelHandler(__LINE__);
    KivpSessionSecondaryChannelCluster* cluster = _checkCluster(__LINE__);
    try {
        // A failure here too ends the connection at once instead of leaving the peer waiting.
        setTransportTimeout(cluster->getTransportTimeout(), 0);
        _setupBandwidthManagement(true);
        setupStatisticsRecording(cluster->getStatisticsRecordingInterval(),
                                 cluster->getStatisticsRcordingParameters());
        // This limit holds for the handshake only; _setup replaces it by one taken from the
        // session's buffer size.
        setupReceiveLimit(NEGOTIATION_RECEIVE_LIMIT_);
        _receiveWelcome();
        _sendHello();
        _receiveResponse();
        // Set only after the response was accepted, so isEstablished() stays false for a refused
        // connection.
        negotiated_ = true;
        established_ = true;
    } catch (const lr::LuzoException& e) {
        channelHandler_->onNegotiateFailed(*this, e);
        _tearDownTransport();
        throw;
    }
    try {
        // The peer has accepted by now, so any failure of the handler must also end the
        // connection.
        channelHandler_->onNegotiated(*this);
    } catch (...) {
        _tearDownTransport();
        throw;
    }
    // Stands outside the try blocks because it reports its own failures to the handler and tears
    // the transport down by itself.
    _setupAndStart();
}

// Shared ending for failures on both sides. The flags fall before the end point goes, and a call
// without an end point does nothing more. It runs while another exception is being handled, so an
// error of the shutdown is logged and not thrown: the first exception survives and the end point
// is still deleted.
void KivpSessionSecondaryChannel::_tearDownTransport() {
    negotiated_ = false;
    established_ = false;
    if (txcTep_ == nullptr) {
        return;
    }
    txcTep_->notifySenderFinished();
    try {
        txcTep_->shutdown(true, false);
    } catch (const lr::LuzoException& e) {
        KivpSessionThreadUtil::logCaught(CLAZZ, __LINE__, e, nullptr);
    }
    delete _withdrawTxcTep();
}

void KivpSessionSecondaryChannel::_receiveWelcome() {
    KivpWelcomeMessage* welcome = nullptr;
    txcTep_->receiveWelcome(&welcome);
    // The read can return without a welcome. That becomes an exception with a text for the user,
    // as a server that refuses by its access rules may look just like this.
    if (welcome == nullptr) {
        throw KivpException(CLAZZ, __LINE__, NO_WELCOME_, Reset::REASON_BUSY);
    }
    txcTep_->welcomeOnNotified(welcome);
}

// Asks the server to join this connection to the existing session. The encoded session identifier
// names the session, and the encrypted value with its MAC proves that the sender belongs to it.
// The proof is made for this channel's index, and the serving side checks it against its own index
// in _bindTransportOnService.
void KivpSessionSecondaryChannel::_sendHello() {
    if (handler_->getProperties() == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    KivpSessionSecondaryChannelCluster* cluster = _checkCluster(__LINE__);
    std::unique_ptr<KivpHelloMessage> hello(KivpHelloMessage::createInstance(true));
    uint8_t id[128] = {};
    // Goes in as the size of the buffer and comes back as the length used; the two proof lengths
    // below work the same way.
    uint16_t idLength = sizeof(id);
    cluster->querySessionIdEncoded(id, idLength);
    hello->setSecondaryChannelRequestIdEncoded(idLength, id);
    uint8_t encrypted[256] = {};
    uint8_t mac[128] = {};
    size_t encryptedLength = sizeof(encrypted);
    size_t macLength = sizeof(mac);
    cluster->queryMessageAuthenticationCode(index_, encrypted, &encryptedLength, mac, &macLength);
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "send_hello proof (ch=%u, encrypted=%zu, mac=%zu).", index_, encryptedLength,
                  macLength);
    // Index, encrypted value and MAC go together or not at all. If either length comes back as 0,
    // the hello carries just the session identifier.
    if (encryptedLength != 0 && macLength != 0) {
        hello->setSecondaryChannelRequestChannelIndex(index_);
        hello->setSecondaryChannelRequestEncrypted(static_cast<uint16_t>(encryptedLength), encrypted);
        hello->setSecondaryChannelRequestMac(static_cast<uint16_t>(macLength), mac);
    }
    hello->_fix2send();
    txcTep_->sendHello(hello.get());
}

// A refused connection is not started: the serving side has no channel behind it.
void KivpSessionSecondaryChannel::_receiveResponse() {
    KivpResponseMessage* response = nullptr;
    // The read waits for the response by itself; the pause only keeps a read that returns empty
    // from spinning.
    while (response == nullptr) {
        bool endOfStream = false;
        txcTep_->receiveNextMessage({.response = &response}, &endOfStream);
        // A response that arrives together with the end of the stream is still evaluated; the
        // error is for a stream that ends without one.
        if (endOfStream && response == nullptr) {
            throw ::_kiv::transport::io::KivtIOException(CLAZZ, __LINE__, "end of stream in joining a session.");
        }
        if (response == nullptr) {
            KivpSessionClock::sleepMicroseconds(POLL_MICROSECONDS_);
        }
    }
    // The reason is copied first, since the response is handed to the end point on the next line
    // and not touched afterwards.
    const uint16_t refusal = response->getErrorReason();
    txcTep_->responseOnNotified(response);
    // Zero means accepted. Any other reason is passed on in the exception, and _negotiate then
    // reports it and ends the connection.
    if (refusal != 0) {
        throw KivpException(CLAZZ, __LINE__, "The server refused the secondary connection.", refusal);
    }
}

// Removes whatever stages exist; running tells whether their threads may have been started. If so,
// they are halted, the transport is shut down and the threads are joined before anything is freed,
// for they use these objects. A transport error is logged so that the join still takes place.
void KivpSessionSecondaryChannel::_deleteStages(bool running) {
    if (running) {
        _halt();
        if (txcTep_ != nullptr) {
            try {
                txcTep_->shutdown(true, false);
            } catch (const lr::LuzoException& e) {
                KivpSessionThreadUtil::logCaught(CLAZZ, __LINE__, e, nullptr);
            }
        }
        _join();
    }
    // Deleted in the reverse order of creation: compression was built on encryption, and that on
    // sender and receiver. Each pointer is cleared, so a half-built chain or a second call, as
    // from the destructor, is harmless.
    delete decompressor_;
    decompressor_ = nullptr;
    delete compressor_;
    compressor_ = nullptr;
    delete decrypter_;
    decrypter_ = nullptr;
    delete encrypter_;
    encrypter_ = nullptr;
    delete receiver_;
    receiver_ = nullptr;
    delete sender_;
    sender_ = nullptr;
}

// The common last part of both sides. Up to the start a failure just deletes the stages; from
// _start() on it must stop and join them first, which is the difference between the two arguments
// of _deleteStages. In each handled case the transport is torn down and the exception goes on.
void KivpSessionSecondaryChannel::_setupAndStart() {
    if (!established_) {
        return;
    }
    try {
        _setup();
    } catch (const lr::LuzoException& e) {
        channelHandler_->onSetupFailed(*this, e);
        _deleteStages(false);
        _tearDownTransport();
        throw;
    }
    try {
        channelHandler_->onSetup(*this);
    } catch (const lr::LuzoException&) {
        _deleteStages(false);
        _tearDownTransport();
        throw;
    }
    setup_ = true;
    try {
        _start();
        // Done only once this channel's own stages run, so content has another way to go before
        // the primary channel stops sending it.
        _checkCluster(__LINE__)->disableSendContentOnPrimaryChannel();
    } catch (const lr::LuzoException& e) {
        channelHandler_->onStartFailed(*this, e);
        _deleteStages(true);
        _tearDownTransport();
        throw;
    }
    try {
        channelHandler_->onStarted(*this);
    } catch (const lr::LuzoException&) {
        _deleteStages(true);
        _tearDownTransport();
        throw;
    }
    // The last step, after the handler has returned, so waitForStarted does not let anyone through
    // while the start could still fail.
    started_ = true;
}

// Builds the chain without starting a thread. It needs an end point, the session's properties and
// its bonding filter. If it throws midway, _setupAndStart deletes the stages created so far.
void KivpSessionSecondaryChannel::_setup() {
    KivpSessionProperties* properties = handler_ != nullptr ? handler_->getProperties() : nullptr;
    if (properties == nullptr || txcTep_ == nullptr || handler_->getChannelBondingFilter() == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    ::_kiv::proto::filter::KivpSessionChannelBondingFilter* bonding = handler_->getChannelBondingFilter();
    sender_ = KivpSessionSender::createInstance(txcTep_, handler_, this, bonding);
    receiver_ = KivpSessionReceiver::createInstance(txcTep_, handler_, this, bonding);
    if (txcTep_->isQwtp()) {
        const uint16_t actual = properties->getQwtpCongestionMode();
        const uint16_t requested = properties->getQwtpCongestionModeToRequest();
        const std::string actualName = ::_kiv::transport::KivtQwtpUtil::_get_congctrl_as_string(actual);
        const std::string requestedName = ::_kiv::transport::KivtQwtpUtil::_get_congctrl_as_string(requested);
        // The session may have settled on another congestion mode than the one asked for. The user
        // is told on the terminal and in the log, and the setup goes on with the actual mode.
        if (actual != requested) {
            _KIV_CLITerminalLog(false,
                                "Your requested congestion mode of QwTP will not be used (requested=%s, actual=%s).",
                                requestedName.c_str(), actualName.c_str());
            _LUZOLogInfo(CLAZZ, 0, __LINE__,
                         "Your requested congestion mode of QwTP will not be used (requested=%s, actual=%s).",
                         requestedName.c_str(), actualName.c_str());
        }
        // A mode of 0 leaves the end point as it is. Otherwise the serving side applies the mode
        // each time, the client only when it differs: with requested 2 and actual 1 both sides set
        // 1, with 1 and 1 the serving side alone does.
        if (actual != 0 && (server_ || actual != requested)) {
            txcTep_->setQwtpCongestionMode(actual);
            channelHandler_->onQwtpCongCtrlModified(*this, actualName);
        }
    }
    const bool headerSecurity = properties->isHeaderMessageSecurity();
    const bool contentSecurity = properties->isContentMessageSecurity();
    handler_->createSecureMessageIOFilters(&encryptionFilter_, &decryptionFilter_);
    // Encryption is used in both directions or in neither. Just one of the two filters is an
    // error, as the channel would then be protected one way only.
    if (encryptionFilter_ != nullptr && decryptionFilter_ != nullptr) {
        encrypter_ = sender_->createEncryptionFilter(headerSecurity, contentSecurity, encryptionFilter_);
        decrypter_ = receiver_->createDecryptionFilter(headerSecurity, contentSecurity, decryptionFilter_);
    } else if (encryptionFilter_ != nullptr || decryptionFilter_ != nullptr) {
        throw KivpException(CLAZZ, __LINE__, 0);
    }
    if (properties->getCompressorAlgorithm() ==
        msg::_struct::body::KivpStructCompressorExtensionBody::FLAG_ALG_DEFLATE_) {
        const bool header = properties->isHeaderMessageCompression();
        const bool content = properties->isContentMessageCompression();
        if (header || content) {
            const uint16_t level = properties->getCompressorLevel();
            // Compression is chained onto encryption where there is any, else straight onto the
            // sender or receiver. Data has to be compressed before it is encrypted, since
            // encrypted bytes hardly shrink. The receiving side is built as the mirror image.
            compressor_ = encrypter_ != nullptr ? encrypter_->createCompressionFilter(header, content, level)
                                                : sender_->createCompressionFilter(header, content, level);
            decompressor_ = decrypter_ != nullptr ? decrypter_->createDecompressionFilter(header, content)
                                                  : receiver_->createDecompressionFilter(header, content);
        } else {
            // An algorithm was chosen but applies to neither headers nor content, so the user gets
            // a notice and the channel runs uncompressed.
            static constexpr const char* IGNORED =
                "Compression request will be ignored since neither header compression nor content compression are "
                "specified.";
            _KIV_CLITerminalLog(false, "%s", IGNORED);
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "%s", IGNORED);
        }
    }
    // Ends the handshake's limit, now that ordinary messages are to follow.
    setupReceiveLimit(receiveLimitOf(properties->getBufferSize()));
    // Comes after all the stages are built, so the bonding filter does not get to know a channel
    // whose setup failed earlier.
    bonding->registerChannel(this);
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup done (ch=%u, %p, %p, %p, %p, %p, %p).", index_,
                  static_cast<void*>(sender_), static_cast<void*>(receiver_), static_cast<void*>(encrypter_),
                  static_cast<void*>(decrypter_), static_cast<void*>(compressor_), static_cast<void*>(decompressor_));
}

// Starts a channel whose bound setup left the stages unstarted. It needs both the bind and the
// setup of the bound transport to have happened; on a channel already started it does nothing, so
// a repeated call is allowed.
void KivpSessionSecondaryChannel::setupAndStart() {
    if (!bound_ || !established_) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    if (started_) {
        return;
    }
    _setupAndStart();
}

// Takes the limits, the shared contexts and the two switches from the cluster. When fromEndPoint
// is false and there is an end point, its own send and receive values replace the cluster's, while
// the switches and contexts remain those of the cluster. The client passes true and so keeps the
// cluster's values.
void KivpSessionSecondaryChannel::_setupBandwidthManagement(bool fromEndPoint) {
    KivpSessionSecondaryChannelCluster* cluster = _checkCluster(__LINE__);
    long long send = 0;
    long long receive = 0;
    bool loadManager = false;
    bool disable = false;
    ::_kiv::transport::KivtBandwidthManagedChannelContext* out = nullptr;
    ::_kiv::transport::KivtBandwidthManagedChannelContext* in = nullptr;
    cluster->queryBandwidthManagement(send, receive, loadManager, disable, &out, &in);
    if (!fromEndPoint && txcTep_ != nullptr) {
        int64_t s = 0;
        int64_t r = 0;
        bool l = false;
        bool d = false;
        txcTep_->queryBandwidthManagement(&s, &r, &l, &d);
        send = s;
        receive = r;
    }
    setBandwidthManagement(send, receive, out, in, loadManager, disable);
}

// Waiting, for the cluster.

void KivpSessionSecondaryChannel::_wait(const std::atomic<bool>& condition, const char* text) {
    const struct timeval start = KivpSessionClock::nowOrThrow(CLAZZ, __LINE__);
    // The timeout is given in seconds and compared in microseconds: 30 becomes 30000000. The cast
    // comes before the multiplication, so the product is formed in the wider type.
    const long long limit = static_cast<long long>(_checkCluster(__LINE__)->getTransportTimeout()) * 1000000LL;
    for (;;) {
        // The condition is recognized by its address. For bound_ alone established_ is required as
        // well, because the bind sets bound_ before setupBoundTransport has prepared the
        // transport; without this a waiter could go on in between.
        if (condition.load() && (&condition != &bound_ || established_.load())) {
            return;
        }
        KivpSessionClock::sleepMicroseconds(POLL_MICROSECONDS_);
        const struct timeval now = KivpSessionClock::nowOrThrow(CLAZZ, __LINE__);
        if (::_kiv::transport::_kivtMicrosecondsBetween(start, now) >= limit) {
            break;
        }
    }
    // The text is used as the format, so each caller's text must hold exactly one conversion for
    // the unsigned channel index.
    _LUZOLogInfo(CLAZZ, 0, __LINE__, text, index_);
    throw KivpException(CLAZZ, __LINE__, Reset::REASON_SETUP_FAILURE);
}

void KivpSessionSecondaryChannel::waitForBound() {
    _wait(bound_, "A transport timeout met in waiting for a secondary channel to bind (CH=%u).");
}

void KivpSessionSecondaryChannel::waitForStarted() {
    _wait(started_, "A transport timeout met in waiting for a secondary channel to start (CH=%u).");
}

// Serving side.

bool KivpSessionSecondaryChannel::bindTransport(KivtTxCtrlEndPoint* endPoint, unsigned short channelIndex,
                                                const void* encrypted, size_t encryptedLength, const void* mac,
                                                size_t macLength, ::_kiv::ipc::KivInterProcessIOFilter* ipcFilter,
                                                bool* skipped) {
    // The work hands its answer out through this variable, because _inOperation's own result says
    // just whether the work ran. A false with skipped set thus means that the channel is shut
    // down, a plain false that the end point was not taken.
    bool result = false;
    if (!_inOperation(BINDING_, [&] {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "CH[%u] : bind ...", index_);
            result = _bindTransport(endPoint, channelIndex, encrypted, encryptedLength, mac, macLength, ipcFilter);
        })) {
        // Written only in this case, so the caller has to set it to false beforehand.
        if (skipped != nullptr) {
            *skipped = true;
        }
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "bind_transport skipped [cannot_acquired] (CH[%u]).", index_);
        return false;
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "CH[%u] : bound : %d.", index_, result ? 1 : 0);
    return result;
}

// Decides whether an accepted end point belongs to this channel. Wrong use, such as a missing
// proof or a client channel, throws; an end point that simply does not fit, or a channel that
// already has one, gives false and leaves the end point with the caller.
bool KivpSessionSecondaryChannel::_bindTransport(KivtTxCtrlEndPoint* endPoint, unsigned short channelIndex,
                                                 const void* encrypted, size_t encryptedLength, const void* mac,
                                                 size_t macLength, ::_kiv::ipc::KivInterProcessIOFilter* ipcFilter) {
    if (endPoint == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    // The proof counts only when both parts are present and not empty.
    const bool proof = encrypted != nullptr && encryptedLength != 0 && mac != nullptr && macLength != 0;
    // Only a separated child, whose parent checked the proof, binds without one.
    if (!proof && !(KivSystem::useProcessSeparation() && !KivSystem::isProcessSeparationInitialized())) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    if (ipcFilter != nullptr && !separatedChild()) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    if (!server_) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    if (txcTep_ != nullptr) {
        return false;
    }
    // The ports are compared for the one kind this channel was made for, in the same order of
    // precedence as in __connect.
    bool matches = false;
    if (qwtp_) {
        matches = endPoint->isQwtpWithPorts(port_, qwtpPort_);
    } else if (wss_ || ws_) {
        matches = endPoint->isWebSocketWithPorts(port_);
    } else if (tcp_) {
        matches = endPoint->isSocketWithPorts(port_);
    } else {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    // Index 0 stands for no particular channel. A channel with index 2 accepts 0 and 2 and
    // declines 3.
    if (!matches || (channelIndex != 0 && channelIndex != index_)) {
        return false;
    }
    if (proof) {
        return _bindTransportOnService(endPoint, encrypted, encryptedLength, mac, macLength, ipcFilter);
    }
    return _bindTransportOnChildSession(endPoint);
}

bool KivpSessionSecondaryChannel::_bindTransportOnService(KivtTxCtrlEndPoint* endPoint, const void* encrypted,
                                                          size_t encryptedLength, const void* mac, size_t macLength,
                                                          ::_kiv::ipc::KivInterProcessIOFilter* ipcFilter) {
    if (encrypted == nullptr || encryptedLength == 0 || mac == nullptr || macLength == 0) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    _checkChannelHandler(__LINE__);
    // Held until the end, and shared with both ways of unbinding, so an unbind comes either before
    // the check of unbound_ or after the whole bind.
    std::lock_guard<std::mutex> lock(bindingMutex_);
    if (unbound_) {
        return false;
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "bind_transport validation_mac_for_new_sch (ch=%u) ...", index_);
    // The proof is checked before the handler is asked and before the end point is published, so
    // an exception from it leaves the channel unbound.
    _checkCluster(__LINE__)->validateMessageAuthenticationCode(index_, encrypted, encryptedLength, mac, macLength);
    channelHandler_->onTransportBindValidated(*this);
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "bind_transport check_ability_to_bind (ch=%u) ...", index_);
    if (!channelHandler_->canBindTransport(*this, port_, tcp_, qwtp_, qwtpPort_, wss_, ws_)) {
        return false;
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "bind_transport ok (ch=%u).", index_);
    if (ipcFilter != nullptr) {
        throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
    }
    _publishTxcTep(endPoint);
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "bind_transport sch_bound (ch=%u, at_parent_passing_to_child).", index_);
    // Set after the end point is in place, so a thread that sees bound_ also finds the transport
    // behind it.
    bound_ = true;
    return true;
}

// Binds an end point that came without a proof. The handler is told while the end point is already
// published, so it can use it.
bool KivpSessionSecondaryChannel::_bindTransportOnChildSession(KivtTxCtrlEndPoint* endPoint) {
    _checkChannelHandler(__LINE__);
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "bind_transport ok_on_child_proc (ch=%u).", index_);
    _publishTxcTep(endPoint);
    try {
        channelHandler_->onTransportBound(*this, port_, tcp_, qwtp_, qwtpPort_, wss_, ws_);
    } catch (...) {
        // Withdrawn but not deleted: the end point came from the caller, who still has it when the
        // bind throws. In __connect the channel had created it and so deletes it.
        _withdrawTxcTep();
        throw;
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "bind_transport sch_bound (ch=%u).", index_);
    bound_ = true;
    return true;
}

// The second step after bindTransport. False means that the index names another channel, with 0
// again fitting any. True says that this channel was meant, not that its stages run, since a setup
// after a shutdown is skipped.
bool KivpSessionSecondaryChannel::setupBoundTransport(unsigned short channelIndex,
                                                      ::_kiv::ipc::KivInterProcessIOFilter* ipcFilter) {
    if (channelIndex != 0 && channelIndex != index_) {
        return false;
    }
    _setupBoundTransport(ipcFilter);
    return true;
}

void KivpSessionSecondaryChannel::_setupBoundTransport(::_kiv::ipc::KivInterProcessIOFilter* ipcFilter) {
    if (ipcFilter != nullptr) {
        throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup_bound_transport (ch=%u) ...", index_);
    // Calling this on a client channel or before a successful bind is a mistake of the caller and
    // throws, whereas a shutdown in between is an ordinary case and is only logged.
    if (!server_ || !bound_ || txcTep_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    _checkChannelHandler(__LINE__);
    // The bind and this setup are two calls: a session that shut its channels down between them
    // has joined them already, and a channel started now would run on past it.
    if (!_inOperation(BINDING_, [this] { _setupAcquiredBoundTransport(); })) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup_bound_transport skipped [cannot_acquired] (CH[%u]).", index_);
    }
}

// Runs inside the operation slot. The handler first learns the timeout and the bandwidth values in
// force at the end point, and then the stages are started.
void KivpSessionSecondaryChannel::_setupAcquiredBoundTransport() {
    if (KivSystem::useProcessSeparation() && !KivSystem::isProcessSeparationInitialized()) {
        // With false the send and receive values are read from the end point that was handed over,
        // so its limits stay in force.
        _setupBandwidthManagement(false);
    }
    channelHandler_->onTransportTimeoutSet(*this, txcTep_->getTimeout());
    int64_t send = 0;
    int64_t receive = 0;
    bool loadManager = false;
    bool disable = false;
    txcTep_->queryBandwidthManagement(&send, &receive, &loadManager, &disable);
    channelHandler_->onBandwidthManagementSet(*this, send, receive, loadManager, disable);
    // Must come before _setupAndStart, which returns at once on a channel that is not established.
    // It also completes the condition of waitForBound.
    established_ = true;
    if (!separatedChild()) {
        _setupAndStart();
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup_bound_transport sch_setup (ch=%u).", index_);
}

// The way of unbinding for process separation: it tells the handler and closes the transport here.
// Without separation it does no more than mark the channel, and _unbindTransportOnShutdown is the
// one that tells the handler. Whichever of the two comes first sets unbound_, and the other then
// returns at once.
void KivpSessionSecondaryChannel::unbindTransport() {
    std::lock_guard<std::mutex> lock(bindingMutex_);
    if (unbound_) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "unbind_transport skipped [already_unbound].");
        return;
    }
    try {
        if (!KivSystem::useProcessSeparation()) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "unbind_transport skipped [no_use_process_sep].");
        } else if (!bound_) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "unbind_transport skipped [transport_not_bound].");
        } else if (txcTep_ == nullptr) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "unbind_transport skipped [transport_not_connected].");
        } else {
            if (channelHandler_ != nullptr) {
                channelHandler_->onTransportUnbound(*this, port_, tcp_, qwtp_, qwtpPort_, wss_, ws_);
            }
            closeTransport();
        }
    } catch (const lr::LuzoException& e) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "%s", e.what());
    } catch (const std::exception& e) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Unexpected std::exception was caught.%s", e.what());
    } catch (...) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Unexpected something as exception was caught.");
    }
    // Reached also when the unbinding was skipped or failed, as the exceptions end in the log.
    // From then on _bindTransportOnService declines each end point.
    unbound_ = true;
}

// The counterpart without process separation. It tells the handler but leaves the transport open,
// because shutdown() ends that itself right afterwards. Errors are logged, so they do not keep the
// shutdown from going on.
void KivpSessionSecondaryChannel::_unbindTransportOnShutdown() {
    std::lock_guard<std::mutex> lock(bindingMutex_);
    if (unbound_) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "unbind_transport_on_shutdown skipped [already_unbound].");
        return;
    }
    try {
        if (KivSystem::useProcessSeparation()) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "unbind_transport_on_shutdown skipped [use_process_sep].");
        } else if (!bound_) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "unbind_transport_on_shutdown skipped [transport_not_bound].");
        } else if (txcTep_ == nullptr) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "unbind_transport_on_shutdown skipped [transport_not_connected].");
        } else if (channelHandler_ != nullptr) {
            channelHandler_->onTransportUnbound(*this, port_, tcp_, qwtp_, qwtpPort_, wss_, ws_);
        }
    } catch (const lr::LuzoException& e) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "%s", e.what());
    } catch (const std::exception& e) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Unexpected std::exception was caught.%s", e.what());
    } catch (...) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Unexpected something as exception was caught.");
    }
    unbound_ = true;
}

// Waits for a start or bind in progress and then closes the slot to new ones. It asks the stages
// to stop but does not wait for their threads; that is the task of join().
void KivpSessionSecondaryChannel::shutdown(bool first, bool second) {
    _checkChannelHandler(__LINE__);
    _acquireToShutdown();
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "CH[%u] : shutdown ...", index_);
    // Comes before the check of established_, so a channel that was bound but not yet set up is
    // unbound too.
    _unbindTransportOnShutdown();
    // Without an established transport no stages are running, so there is nothing to stop. The
    // slot is released but stays closed, which keeps a later start from connecting.
    if (!established_) {
        _releaseOperation();
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "shutdown skipped [not_established] (CH[%u], %p).", index_,
                      static_cast<void*>(txcTep_));
        return;
    }
    channelHandler_->onShuttingDown(*this);
    if (txcTep_ != nullptr) {
        try {
            txcTep_->shutdown(first, second);
        } catch (const lr::LuzoException& e) {
            // The slot is given back before the exception leaves, so that shutdown can be tried
            // again; closed_ stays set.
            channelHandler_->onShutdownFailed(*this, e);
            _releaseOperation();
            throw;
        }
    }
    _stop();
    channelHandler_->onShutdown(*this);
    _releaseOperation();
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "CH[%u] : shutdown.", index_);
}

// Waits for the stages' threads to end and does not take the operation slot. The bonding filter is
// told only after that, when this channel no longer sends or receives. An error there is logged,
// so the handler still gets its last call, onJoined.
void KivpSessionSecondaryChannel::join() {
    _join();
    _onJoinFinished();
    if (bondingFilter_ != nullptr) {
        try {
            bondingFilter_->onTransportNormallyFinished(this);
        } catch (const lr::LuzoException& e) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "%s", e.what());
        } catch (const std::exception& e) {
            _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Unexpected std::exception was caught.%s", e.what());
        } catch (...) {
            _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Unexpected something as exception was caught.");
        }
    }
    if (channelHandler_ != nullptr) {
        channelHandler_->onJoined(*this);
    }
}

}  // namespace _kiv::proto
