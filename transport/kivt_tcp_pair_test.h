#pragma once

// A connected TCP pair over 127.0.0.1 for the transport tests; both descriptors are closed on
// destruction unless taken.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace kiv_testing {

class KivtTcpPair {
public:
    KivtTcpPair() {
        const int listener = socket(AF_INET, SOCK_STREAM, 0);
        if (listener < 0) {
            throw std::runtime_error("socket");
        }
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        socklen_t length = sizeof(address);
        if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(listener, 1) != 0 ||
            getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            close(listener);
            throw std::runtime_error("listen");
        }
        client_ = socket(AF_INET, SOCK_STREAM, 0);
        if (client_ < 0 || connect(client_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
            close(listener);
            throw std::runtime_error("connect");
        }
        server_ = accept(listener, nullptr, nullptr);
        close(listener);
        if (server_ < 0) {
            throw std::runtime_error("accept");
        }
    }
    ~KivtTcpPair() {
        closeClient();
        closeServer();
    }
    KivtTcpPair(const KivtTcpPair&) = delete;
    KivtTcpPair& operator=(const KivtTcpPair&) = delete;

    int client() const { return client_; }
    int server() const { return server_; }
    // The descriptor now belongs to the caller (a util that closes it).
    int takeClient() {
        const int fd = client_;
        client_ = -1;
        return fd;
    }
    int takeServer() {
        const int fd = server_;
        server_ = -1;
        return fd;
    }
    void closeClient() {
        if (client_ >= 0) {
            close(client_);
            client_ = -1;
        }
    }
    void closeServer() {
        if (server_ >= 0) {
            close(server_);
            server_ = -1;
        }
    }
    void serverSend(const std::string& bytes) const {
        size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t r = send(server_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (r <= 0) {
                throw std::runtime_error("send");
            }
            sent += static_cast<size_t>(r);
        }
    }
    // Reads until n bytes arrived or the stream ended.
    std::string serverReceive(size_t n) const {
        std::string out;
        std::vector<char> buffer(65536);
        while (out.size() < n) {
            const ssize_t r = recv(server_, buffer.data(), std::min(buffer.size(), n - out.size()), 0);
            if (r <= 0) {
                break;
            }
            out.append(buffer.data(), static_cast<size_t>(r));
        }
        return out;
    }

private:
    int client_ = -1;
    int server_ = -1;
};

}  // namespace kiv_testing
