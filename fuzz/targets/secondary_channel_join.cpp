// A bonded client session's joining of a further connection: the cluster's channel connects to a
// listener of the target's, reads the serving side's welcome, sends its hello with the join proof
// and reads the serving side's response (a refusal's reason ends it). The input is what the
// serving side sends on that connection; then it closes it. A refusal is the runtime's exception;
// a joined channel cannot start here (the session has no bonding filter), which refuses it too.

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "fuzz/kiv_fuzz_sockets.h"
#include "protocol/session/kivp_secondary_channel_connectors.h"
#include "protocol/session/kivp_session_channel_default_handler.h"
#include "protocol/session/kivp_session_handler.h"
#include "protocol/session/kivp_session_primary_channel.h"
#include "protocol/session/kivp_session_properties.h"
#include "protocol/session/kivp_session_secondary_channel_cluster.h"
#include "runtime/util/kivu_statistics_recorder.h"
#include "transport/kivt_tx_ctrl_end_point.h"

namespace {

namespace proto = ::_kiv::proto;
using Connectors = proto::KivpSecondaryChannelConnectors;

int connectHere(const std::string&, uint16_t port, uint32_t, const std::string&, uint64_t,
                Connectors::ResolutionListener*, Connectors::ConnectionListener*, ::_kiv::transport::KivtClock) {
    const int fd = ::kiv_fuzz::connectedTo(port);
    if (fd < 0) {
        throw ::luzo::_rt::LuzoIllegalStateException("kiv_fuzz::secondary_channel_join", __LINE__);
    }
    return fd;
}

struct Listener {
    Listener() {
        fd = ::kiv_fuzz::listening(&port);
        proto::kivpSecondaryChannelConnectors().socket = &connectHere;
        std::signal(SIGPIPE, SIG_IGN);
    }
    int fd = -1;
    uint16_t port = 0;
};

// The serving side: writes the input on the connection it accepts, takes what the client sends
// until the client is done with it, then closes it.
void serve(int listener, const uint8_t* data, size_t size) {
    pollfd waiting {listener, POLLIN, 0};
    if (poll(&waiting, 1, 5000) <= 0) {
        return;
    }
    const int fd = accept(listener, nullptr, nullptr);
    if (fd < 0) {
        return;
    }
    size_t at = 0;
    while (at < size) {
        const ssize_t n = send(fd, data + at, size - at, MSG_NOSIGNAL);
        if (n <= 0) {
            break;
        }
        at += static_cast<size_t>(n);
    }
    shutdown(fd, SHUT_WR);
    uint8_t sink[4096];
    pollfd reading {fd, POLLIN, 0};
    while (poll(&reading, 1, 2000) > 0 && recv(fd, sink, sizeof(sink), 0) > 0) {
    }
    // A reset leaves neither end waiting out the connection's close.
    ::kiv_fuzz::resetConnection(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Listener listener;
    int pair[2];
    ::kiv_fuzz::connectedPair(pair);
    std::thread peer(serve, listener.fd, data, size);
    struct Join {
        std::thread& thread;
        ~Join() {
            if (thread.joinable()) {
                thread.join();
            }
        }
    } join {peer};
    {
        std::unique_ptr<proto::KivpSessionHandler> handler(proto::KivpSessionHandler::createInstanceAsLocalLoopbackClient(
            new proto::KivpSessionProperties, proto::KivpSessionChannelDefaultHandler::createInstance(), nullptr));
        std::unique_ptr<proto::KivpSessionPrimaryChannel> primary(proto::KivpSessionPrimaryChannel::createInstance(
            ::_kiv::transport::KivtTxCtrlEndPoint::createWithSocket(pair[0], false), handler.get(), false));
        // As a node end point sets the session up: the channels take these settings over.
        primary->setTransportTimeout(2, 0);
        primary->setupStatisticsRecording(1, ::_kiv::util::KivuStatisticsRecorderDefaultParameters());
        const std::vector<uint8_t> id(16, 0x77);
        std::unique_ptr<proto::KivpSessionSecondaryChannelCluster> cluster(
            proto::KivpSessionSecondaryChannelCluster::createInstance(id.data(), id.size(), false, primary.get(),
                                                                     false, 0, nullptr, nullptr, nullptr));
        cluster->addChannel(listener.port, true, false, 0, false, false, "127.0.0.1", handler.get());
        cluster->fixChannels();
        const std::vector<uint8_t> key(48, 5);
        cluster->setupAuthenticationHandler(key.data(), key.size());
        try {
            cluster->startAllChannels(true, 0);
        } catch (const ::luzo::_rt::LuzoException&) {
        }
        cluster->shutdownAllChannels(true, false);
        cluster->joinAllChannels();
        peer.join();
        ::kiv_fuzz::resetConnection(pair[1]);
    }
    return 0;
}
