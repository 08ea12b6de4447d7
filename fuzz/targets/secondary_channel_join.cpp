// A bonded client session's joining of a further connection: the cluster's channel connects to a
// listener of the target's, reads the serving side's welcome, sends its hello with the join proof
// and reads the serving side's response (a refusal's reason ends it). The input is what the
// serving side sends on that connection; then it closes it. A refusal is the runtime's exception;
// a joined channel cannot start here (the session has no bonding filter), which refuses it too.
// The serving side's end of the input is its FIN followed at once by a reset, sent once the client
// waits in a receive with everything read: the client reads the end of the stream, and neither
// end is left waiting out the close (a TIME-WAIT entry per input ran the loop-back out of them).

#include <dirent.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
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

// The client's end of the further connection, once it has connected.
std::atomic<int>& clientSocket() {
    static std::atomic<int> fd {-1};
    return fd;
}

int connectHere(const std::string&, uint16_t port, uint32_t, const std::string&, uint64_t,
                Connectors::ResolutionListener*, Connectors::ConnectionListener*, ::_kiv::transport::KivtClock) {
    const int fd = ::kiv_fuzz::connectedTo(port);
    if (fd < 0) {
        throw ::luzo::_rt::LuzoIllegalStateException("kiv_fuzz::secondary_channel_join", __LINE__);
    }
    clientSocket().store(fd);
    return fd;
}

// Whether a thread of this process waits in a receive (read, recvfrom or recvmsg) on fd: its
// system call and first argument as the kernel shows them while it is blocked.
bool someoneReceivesOn(int fd) {
    DIR* tasks = opendir("/proc/self/task");
    bool found = false;
    char wanted[3][32];
    for (int i = 0; i < 3; ++i) {
        std::snprintf(wanted[i], sizeof(wanted[i]), "%d 0x%x ", i == 0 ? SYS_read : i == 1 ? SYS_recvfrom : SYS_recvmsg,
                      static_cast<unsigned>(fd));
    }
    for (dirent* task = tasks != nullptr ? readdir(tasks) : nullptr; task != nullptr && !found;
         task = readdir(tasks)) {
        const std::string path = std::string("/proc/self/task/") + task->d_name + "/syscall";
        char line[256] = "";
        const int in = open(path.c_str(), O_RDONLY);
        if (in < 0) {
            continue;
        }
        const ssize_t n = ::read(in, line, sizeof(line) - 1);
        close(in);
        line[n > 0 ? n : 0] = '\0';
        for (const char* w : wanted) {
            found = found || std::strncmp(line, w, std::strlen(w)) == 0;
        }
    }
    if (tasks != nullptr) {
        closedir(tasks);
    }
    return found;
}

int queued(int fd, unsigned long request) {
    int n = -1;
    return ioctl(fd, request, &n) == 0 ? n : -1;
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

// The serving side: writes the input on the connection it accepts, takes what the client sends,
// and ends the input once the client waits for more (or closes the connection itself).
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
    uint8_t sink[4096];
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        pollfd reading {fd, POLLIN, 0};
        if (poll(&reading, 1, 1) > 0) {
            if (recv(fd, sink, sizeof(sink), MSG_DONTWAIT) <= 0) {
                break;  // the client closed first
            }
            continue;
        }
        // Everything sent has been read and the client receives again: it waits for more. (Its end is
        // known once its connect has returned, which may come after this side's accept.)
        const int client = clientSocket().load();
        if (client >= 0 && queued(fd, SIOCOUTQ) == 0 && queued(client, SIOCINQ) == 0 && someoneReceivesOn(client)) {
            shutdown(fd, SHUT_WR);
            break;
        }
        if (std::chrono::steady_clock::now() > giveUp) {
            std::fprintf(stderr, "the client neither closed nor waited for more input\n");
            __builtin_trap();
        }
    }
    // The reset right after the FIN: the client still reads the end of the stream (it came first),
    // and its own close sends nothing that would finish a closing exchange.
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
        clientSocket().store(-1);
        ::kiv_fuzz::resetConnection(pair[1]);
    }
    return 0;
}
