/*
 * Gives transport tests two connected ends in one process, plus helpers to send data around them
 * and to capture the text of an I/O failure. Each pair class sets up its listening side first,
 * connects a client to it and then accepts, all in the constructor, so a finished object has both
 * handles ready. A test either borrows a handle or takes it, and from then on the pair no longer
 * closes that one.
 */
#pragma once

// Connected QwTP and WebSocket pairs over 127.0.0.1 for the transport tests. Each handle is closed on
// destruction unless taken by a util that closes it.

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "testing/temp_dir.h"
#include "transport/io/kivt_exceptions.h"
#include "transport/qwtp/qwtp.h"
#include "transport/websocket/ws_api.h"
#include "testing/transport/websocket/ws_test_support.h"

namespace kiv_testing {

// data sent by client, echoed by server on a thread of its own (receiving with serverFlags) and
// received back by client.
template <class Util>
std::vector<uint8_t> echoedThrough(Util& client, Util& server, const std::vector<uint8_t>& data, int serverFlags) {
    // The server side needs its own thread because the client's receive below waits for the echo.
    // The lambda uses the caller's objects by reference, so the thread is joined before they can
    // go away.
    std::thread echo([&] {
        std::vector<uint8_t> buffer(data.size());
        if (server.s_recv(buffer.data(), buffer.size(), serverFlags, false) == buffer.size()) {
            server.s_send(buffer.data(), buffer.size(), 0);
            server.s_flush();
        }
    });
    client.s_send(data.data(), data.size(), 0);
    client.s_flush();
    std::vector<uint8_t> back(data.size());
    // Cut to the number of bytes received, so comparing the result with data also reveals a short
    // echo.
    back.resize(client.s_recv(back.data(), back.size(), 0, false));
    echo.join();
    return back;
}

// The message of the transport I/O failure a call raises, or "no exception".
inline std::string ioMessageOf(const std::function<void()>& call) {
    // Only KivtIOException is turned into text; an exception of another type passes through to the
    // test.
    try {
        call();
    } catch (const ::_kiv::transport::io::KivtIOException& e) {
        return e.getMessage();
    }
    return "no exception";
}

class KivtQwtpPair {
public:
    // This port lies inside QwTP. The UDP port beneath it is requested as 0 and read back into
    // udpPort_, so pairs can share this number.
    static constexpr unsigned short PORT = 7000;

    // mss: the client socket's MSS, when not 0.
    explicit KivtQwtpPair(int32_t mss = 0) {
        sockaddr_in any = loopback(0);
        server_ = qwtp_server_instance_init2(reinterpret_cast<sockaddr*>(&any), 0, 0, 1);
        listener_ = server_ != nullptr ? qwtp_new_socket(server_) : -1;
        // The conditions run in order and stop at the first failure, so no call gets a listener
        // that was never made.
        if (listener_ <= 0 || qwtp_listen(listener_, PORT) != 0 || qwtp_get_udp_port(listener_, &udpPort_) != 0) {
            // A constructor that throws does not run its own destructor, so what was opened so far
            // has to be closed by hand. The later failure branches do the same.
            release();
            throw std::runtime_error("qwtp listen");
        }
        sockaddr_in to = loopback(udpPort_);
        client_ = qwtp_client_instance_init2(reinterpret_cast<sockaddr*>(&to), 1, 0);
        clientSock_ = client_ != nullptr ? qwtp_new_socket(client_) : -1;
        // The MSS is set on the new socket before it connects.
        if (clientSock_ > 0 && mss != 0) {
            qwtp_posix_setsockopt(clientSock_, 0xffff, QWTP_SO_MSS, &mss, sizeof(mss));
        }
        if (clientSock_ <= 0 || qwtp_connect(clientSock_, "127.0.0.1", PORT) != 0) {
            release();
            throw std::runtime_error("qwtp connect");
        }
        // The connect above returns before accept is called, so one thread can do both.
        serverSock_ = qwtp_accept(listener_);
        if (serverSock_ <= 0) {
            release();
            throw std::runtime_error("qwtp accept");
        }
    }
    ~KivtQwtpPair() { release(); }
    KivtQwtpPair(const KivtQwtpPair&) = delete;
    KivtQwtpPair& operator=(const KivtQwtpPair&) = delete;

    int client() const { return clientSock_; }
    int server() const { return serverSock_; }
    unsigned short udpPort() const { return udpPort_; }
    int takeClient() { return take(clientSock_); }
    int takeServer() { return take(serverSock_); }

private:
    static sockaddr_in loopback(unsigned short port) {
        sockaddr_in a;
        std::memset(&a, 0, sizeof(a));
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return a;
    }
    // Hands the handle over and leaves -1 behind, which release skips. A second take returns -1.
    static int take(int& handle) {
        const int h = handle;
        handle = -1;
        return h;
    }
    // Sockets are closed before the instances they were made from. Everything is reset afterwards,
    // so a second call finds nothing to close.
    void release() {
        for (int* h : {&clientSock_, &serverSock_, &listener_}) {
            if (*h > 0) {
                qwtp_socket_close(*h);
            }
            *h = -1;
        }
        for (qwtp_instance** i : {&client_, &server_}) {
            if (*i != nullptr) {
                qwtp_instance_close(*i);
            }
            *i = nullptr;
        }
    }

    qwtp_instance* server_ = nullptr;
    qwtp_instance* client_ = nullptr;
    int listener_ = -1;
    int clientSock_ = -1;
    int serverSock_ = -1;
    unsigned short udpPort_ = 0;
};

// A client connection to a serving side of the WebSocket layer, plain or with a certificate made here.
class KivtWebSocketPair {
public:
    explicit KivtWebSocketPair(bool tls) {
        if (tls && !ws_testing::makeCertificate(dir_.path(), cert_, key_)) {
            throw std::runtime_error("certificate");
        }
        // A port found free can be taken by another process before the server binds it, so up to
        // five ports are tried.
        for (int attempt = 0; attempt < 5 && server_ == nullptr; ++attempt) {
            port_ = ws_testing::freePort();
            server_ = ws_server_instance_init("127.0.0.1", 0, port_, tls ? 1 : 0, 0, nullptr, nullptr,
                                              tls ? cert_.c_str() : nullptr, tls ? key_.c_str() : nullptr, 0);
        }
        ws_instance* client =
            ws_client_instance_init(tls ? 1 : 0, 0, 1, 1, 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 1, 0);
        if (server_ == nullptr || client == nullptr) {
            throw std::runtime_error("ws instances");
        }
        client_ = ws_connect(client, "127.0.0.1", port_, nullptr, nullptr);
        // Accept would wait for a client that never comes if the connect failed, so it is skipped
        // then.
        const int server = client_ >= 0 ? ws_accept(server_, nullptr, nullptr) : -1;
        if (client_ < 0 || server < 0) {
            release();
            throw std::runtime_error("ws connect");
        }
        serverSock_ = server;
    }
    ~KivtWebSocketPair() { release(); }
    KivtWebSocketPair(const KivtWebSocketPair&) = delete;
    KivtWebSocketPair& operator=(const KivtWebSocketPair&) = delete;

    int client() const { return client_; }
    int serverSide() const { return serverSock_; }
    uint16_t port() const { return port_; }
    int takeClient() { return take(client_); }
    int takeServer() { return take(serverSock_); }

private:
    static int take(int& handle) {
        const int h = handle;
        handle = -1;
        return h;
    }
    void release() {
        for (int* h : {&client_, &serverSock_}) {
            // Handle 0 is valid here, whereas the QwTP pair treats 0 as a failure.
            if (*h >= 0) {
                ws_close(*h);
            }
            *h = -1;
        }
    }

    // Lives as long as the pair; the destructor body closes the connections before this directory
    // is destroyed.
    TempDir dir_;
    std::string cert_;
    std::string key_;
    ws_instance* server_ = nullptr;
    uint16_t port_ = 0;
    int client_ = -1;
    int serverSock_ = -1;
};

}  // namespace kiv_testing
