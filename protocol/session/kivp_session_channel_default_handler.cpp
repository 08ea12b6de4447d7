#include "protocol/session/kivp_session_channel_default_handler.h"

#include <new>

#include "foundation/log/luzo_log.h"
#include "protocol/session/kivp_session_channel.h"

namespace _kiv::proto {

namespace {

int flag(bool b) { return b ? 1 : 0; }
unsigned ch(const KivpSessionChannel& channel) { return channel.getIndex(); }
int primary(const KivpSessionChannel& channel) { return flag(channel.isPrimary()); }

// The transport kind of a channel and its descriptor, as the started and shutting-down lines show them.
const char* transportKind(const KivpSessionChannel& channel, int& descriptor) {
    descriptor = -1;
    if (channel.isConnected()) {
        if (channel.isSocket()) {
            descriptor = channel.getSocket();
            return "tcp";
        }
        if (channel.isQwtp()) {
            descriptor = channel.getQwtpSocket();
            return "qwtp";
        }
        if (channel.isWebSocket()) {
            descriptor = channel.getWebSocket();
            return "ws";
        }
        return "unknown";
    }
    return channel.isLocalLoopback() ? "llb" : "unknown";
}

}  // namespace

KivpSessionChannelDefaultHandler::~KivpSessionChannelDefaultHandler() = default;

KivpSessionChannelDefaultHandler* KivpSessionChannelDefaultHandler::createInstance() {
    try {
        return new KivpSessionChannelDefaultHandler();
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

void KivpSessionChannelDefaultHandler::exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

void KivpSessionChannelDefaultHandler::importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

void KivpSessionChannelDefaultHandler::onAuthenticateCompleted(const std::string& username) {
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "Authentication completed (username=%s).", username.c_str());
}

void KivpSessionChannelDefaultHandler::onSessionIdLoaded(unsigned short length, const void*) {
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "SESS_ID loaded (length=%u).", unsigned {length});
}

void KivpSessionChannelDefaultHandler::onSecondaryChannelOptionLoaded(unsigned short count, unsigned short port,
                                                                      bool tcp, bool qwtp, unsigned short qwtpPort,
                                                                      bool wss, bool ws, const std::string& hostname) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__,
                  "on_sch_loaded opts[%u, ports[%u, tcp[%d], qwtp[%d, %u], wss[%d], ws[%d]], hostname[%s]].",
                  unsigned {count}, unsigned {port}, flag(tcp), flag(qwtp), unsigned {qwtpPort}, flag(wss), flag(ws),
                  hostname.c_str());
}

void KivpSessionChannelDefaultHandler::onSecondaryChannelRegistered(const KivpSessionChannel& channel,
                                                                    unsigned short port, bool tcp, bool qwtp,
                                                                    unsigned short qwtpPort, bool wss, bool ws,
                                                                    const std::string& hostname) {
    if (!channel.isSecondary()) {
        return;
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__,
                  "on_sch_registered ch[%u, ports[%u, tcp[%d], qwtp[%d, %u], wss[%d], ws[%d]], hostname[%s]].",
                  ch(channel), unsigned {port}, flag(tcp), flag(qwtp), unsigned {qwtpPort}, flag(wss), flag(ws),
                  hostname.c_str());
}

void KivpSessionChannelDefaultHandler::onConnected(const KivpSessionChannel& channel, int tcpSocket, int qwtpSocket,
                                                   int webSocket) {
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "on_connected ch[%u, primary=%d, socket[tcp=%d, qwtp=%d, ws/wss=%d]].",
                   ch(channel), primary(channel), tcpSocket, qwtpSocket, webSocket);
}

void KivpSessionChannelDefaultHandler::onConnectFailed(const KivpSessionChannel& channel,
                                                       const ::luzo::_rt::LuzoException&) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "on_connect_failed ch[%u, primary=%d] connect failed.", ch(channel),
                  primary(channel));
}

void KivpSessionChannelDefaultHandler::onTransportBindValidated(const KivpSessionChannel& channel) {
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "on_transport_bind_validated ch[%u, primary=%d].", ch(channel),
                   primary(channel));
}

#define KIVP_BINDING_LINE(text)                                                                                  \
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, text " ch[%u, primary=%d, ports[%u, tcp[%d], qwtp[%d, %u], wss[%d], ws[%d]].", \
                   ch(channel), primary(channel), unsigned {port}, flag(tcp), flag(qwtp), unsigned {qwtpPort},  \
                   flag(wss), flag(ws))

bool KivpSessionChannelDefaultHandler::canBindTransport(const KivpSessionChannel& channel, unsigned short port,
                                                        bool tcp, bool qwtp, unsigned short qwtpPort, bool wss,
                                                        bool ws) {
    KIVP_BINDING_LINE("can_bind_transport");
    return false;
}

void KivpSessionChannelDefaultHandler::cancelBindingTransport(const KivpSessionChannel& channel, unsigned short port,
                                                              bool tcp, bool qwtp, unsigned short qwtpPort, bool wss,
                                                              bool ws) {
    KIVP_BINDING_LINE("cancel_binding_transport");
}

void KivpSessionChannelDefaultHandler::onTransportBound(const KivpSessionChannel& channel, unsigned short port,
                                                        bool tcp, bool qwtp, unsigned short qwtpPort, bool wss,
                                                        bool ws) {
    KIVP_BINDING_LINE("on_transport_bound");
}

void KivpSessionChannelDefaultHandler::onTransportUnbound(const KivpSessionChannel& channel, unsigned short port,
                                                          bool tcp, bool qwtp, unsigned short qwtpPort, bool wss,
                                                          bool ws) {
    KIVP_BINDING_LINE("on_transport_unbound");
}

#undef KIVP_BINDING_LINE

void KivpSessionChannelDefaultHandler::onNegotiated(const KivpSessionChannel& channel) {
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "on_negotiated ch[%u, primary=%d].", ch(channel), primary(channel));
}

void KivpSessionChannelDefaultHandler::onNegotiateFailed(const KivpSessionChannel& channel,
                                                         const ::luzo::_rt::LuzoException&) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "on_negotiate_failed ch[%u, primary=%d] negotiate failed.", ch(channel),
                  primary(channel));
}

void KivpSessionChannelDefaultHandler::onSetup(const KivpSessionChannel& channel) {
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "on_setup ch[%u, primary=%d].", ch(channel), primary(channel));
}

void KivpSessionChannelDefaultHandler::onSetupFailed(const KivpSessionChannel& channel,
                                                     const ::luzo::_rt::LuzoException&) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "on_setup_failed ch[%u, primary=%d] setup failed.", ch(channel),
                  primary(channel));
}

void KivpSessionChannelDefaultHandler::onStarted(const KivpSessionChannel& channel) {
    int descriptor = -1;
    const char* kind = transportKind(channel, descriptor);
    _LUZOLogDebug(CLAZZ, 0, __LINE__,
                  "on_started ready ch[%u, primary=%d, %s[%d], message[header=%d, content=%d], encryption=%d, "
                  "compression=%d].",
                  ch(channel), primary(channel), kind, descriptor, flag(channel.canSendHeader()),
                  flag(channel.canSendContent()), flag(channel.worksWithEncryption()),
                  flag(channel.worksWithCompression()));
}

void KivpSessionChannelDefaultHandler::onStartFailed(const KivpSessionChannel& channel,
                                                     const ::luzo::_rt::LuzoException&) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "on_start_failed ch[%u, primary=%d] start failed.", ch(channel),
                  primary(channel));
}

void KivpSessionChannelDefaultHandler::onShuttingDown(const KivpSessionChannel& channel) {
    int descriptor = -1;
    const char* kind = transportKind(channel, descriptor);
    float send = 0.0F;
    float encryption = 0.0F;
    float compression = 0.0F;
    channel.queryPresentationStatistics(send, encryption, compression);
    _LUZOLogDebug(CLAZZ, 0, __LINE__,
                  "on_shutting_down terminated ch[%u, primary=%d, %s[%d], message[header=%d, content=%d [send=%f bps, "
                  "encryption=%f bps, compression=%f bps]].",
                  ch(channel), primary(channel), kind, descriptor, flag(channel.canSendHeader()),
                  flag(channel.canSendContent()), static_cast<double>(send), static_cast<double>(encryption),
                  static_cast<double>(compression));
}

void KivpSessionChannelDefaultHandler::onShutdown(const KivpSessionChannel& channel) {
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "on_shutdown ch[%u, primary=%d].", ch(channel), primary(channel));
}

void KivpSessionChannelDefaultHandler::onShutdownFailed(const KivpSessionChannel& channel,
                                                        const ::luzo::_rt::LuzoException&) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "on_shutdown_failed ch[%u, primary=%d] shutdown failed.", ch(channel),
                  primary(channel));
}

void KivpSessionChannelDefaultHandler::onJoined(const KivpSessionChannel& channel) {
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "on_joined ch[%u, primary=%d].", ch(channel), primary(channel));
}

void KivpSessionChannelDefaultHandler::onTransportTimeoutSet(const KivpSessionChannel& channel,
                                                             unsigned int timeout) {
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "on_transport_timeout_set ch[%u, primary=%d, timeout=%u].", ch(channel),
                   primary(channel), timeout);
}

void KivpSessionChannelDefaultHandler::onBandwidthManagementSet(const KivpSessionChannel& channel, long long send,
                                                                long long recv, bool loadManager, bool disable) {
    _LUZOVLogDebug(CLAZZ, 0, __LINE__,
                   "on_bwmgt_set ch[%u, primary=%d, bwmgt=[send=%lld bps, recv=%lld bps, loadManager=%d, disabled=%d]].",
                   ch(channel), primary(channel), send, recv, flag(loadManager), flag(disable));
}

void KivpSessionChannelDefaultHandler::onTransportStatisticsRecordingSetup(const KivpSessionChannel& channel,
                                                                           const std::string& destination) {
    if (destination.empty()) {
        return;
    }
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "on_transport_stat_recording_setup ch[%u, primary=%d, %s].", ch(channel),
                   primary(channel), destination.c_str());
}

void KivpSessionChannelDefaultHandler::onCanSendContentDisabled(const KivpSessionChannel& channel) {
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "on_can_send_content_disabled ch[%u, primary=%d].", ch(channel),
                   primary(channel));
}

void KivpSessionChannelDefaultHandler::onTargetThroughputModified(const KivpSessionChannel&, long long) {}

void KivpSessionChannelDefaultHandler::onQwtpCongCtrlModified(const KivpSessionChannel& channel,
                                                              const std::string& mode) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "on_qwtp_cong_ctrl_modified ch[%u, primary=%d, mode=%s].", ch(channel),
                  primary(channel), mode.c_str());
}

}  // namespace _kiv::proto
