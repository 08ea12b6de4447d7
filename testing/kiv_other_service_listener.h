#pragma once

// A TCP listener on 127.0.0.1 that answers every connection with the given bytes and closes it:
// another service's port, a peer that speaks neither TLS, WebSocket nor Kivp. Told to, it first
// reads the request's head (up to its empty line, five seconds at most), as an HTTP proxy that
// answers a CONNECT does. Header-only.

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>

#include "testing/kiv_loopback_port.h"

namespace kiv_testing {

class OtherServiceListener {
public:
    enum class Answer { AT_ONCE, AFTER_REQUEST_HEAD };

    explicit OtherServiceListener(std::string answer, Answer when = Answer::AT_ONCE)
        : answer_(std::move(answer)), afterHead_(when == Answer::AFTER_REQUEST_HEAD) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = loopbackAddress(0);
        socklen_t length = sizeof(address);
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            ::listen(fd_, 16) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] {
            for (;;) {
                const int peer = ::accept(fd_, nullptr, nullptr);
                if (peer < 0) return;
                if (stopping_) {
                    ::close(peer);
                    return;
                }
                if (afterHead_) readHead(peer);
                (void)!::write(peer, answer_.data(), answer_.size());
                ::shutdown(peer, SHUT_RDWR);
                ::close(peer);
            }
        });
    }
    OtherServiceListener(const OtherServiceListener&) = delete;
    OtherServiceListener& operator=(const OtherServiceListener&) = delete;
    ~OtherServiceListener() {
        if (thread_.joinable()) {
            stopping_ = true;
            // Wakes the accept.
            const int waker = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address = loopbackAddress(port_);
            (void)::connect(waker, reinterpret_cast<sockaddr*>(&address), sizeof(address));
            thread_.join();
            ::close(waker);
        }
        if (fd_ >= 0) ::close(fd_);
    }
    uint16_t port() const { return port_; }

private:
    static void readHead(int peer) {
        const timeval wait {5, 0};
        (void)::setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
        std::string head;
        char c = 0;
        while (head.size() < 8192 && ::recv(peer, &c, 1, 0) == 1) {
            head.push_back(c);
            if (head.size() >= 4 && head.compare(head.size() - 4, 4, "\r\n\r\n") == 0) return;
        }
    }

    std::string answer_;
    bool afterHead_ = false;
    int fd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stopping_ {false};
    std::thread thread_;
};

}  // namespace kiv_testing
