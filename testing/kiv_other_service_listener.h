#pragma once

// A TCP listener on 127.0.0.1 that answers every connection with the given bytes and closes it:
// another service's port, a peer that speaks neither TLS, WebSocket nor Kivp. Header-only.

#include <sys/socket.h>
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
    explicit OtherServiceListener(std::string answer) : answer_(std::move(answer)) {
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
    std::string answer_;
    int fd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stopping_ {false};
    std::thread thread_;
};

}  // namespace kiv_testing
