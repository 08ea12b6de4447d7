#pragma once

// Addresses and free ports on 127.0.0.1 for the tests that start peers of their own. Header-only.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <random>

namespace kiv_testing {

inline sockaddr_in loopbackAddress(uint16_t port) {
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// A port of the socket type (SOCK_STREAM, SOCK_DGRAM) that nothing holds now, so a peer started
// next may bind it. It is taken below the range the kernel hands out to outgoing connections:
// between choosing it and a peer's bind, another test's connection could take one from that range
// and the peer would fail to listen. 0 when none was had.
inline uint16_t freeLoopbackPort(int type) {
    unsigned low = 32768;
    if (FILE* range = std::fopen("/proc/sys/net/ipv4/ip_local_port_range", "r")) {
        unsigned first = 0;
        unsigned last = 0;
        if (std::fscanf(range, "%u %u", &first, &last) == 2 && first > 2048) low = first;
        std::fclose(range);
    }
    const unsigned bottom = low / 2;
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<unsigned> pick(bottom, low - 1);
    for (int attempt = 0; attempt < 200; ++attempt) {
        const uint16_t port = static_cast<uint16_t>(pick(random));
        const int fd = ::socket(AF_INET, type, 0);
        if (fd < 0) return 0;
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        sockaddr_in address = loopbackAddress(port);
        const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        ::close(fd);
        if (bound) return port;
    }
    return 0;
}

// A port on 127.0.0.1 that refuses every TCP connection while this lives: bound, never listening,
// and without SO_REUSEADDR, so that no other test's listener can take it meanwhile (a port only
// found free was now and then another test's server by the time a program connected).
class RefusingLoopbackPort {
public:
    RefusingLoopbackPort() {
        for (int attempt = 0; attempt < 20 && fd_ < 0; ++attempt) {
            const uint16_t port = freeLoopbackPort(SOCK_STREAM);
            const int fd = port == 0 ? -1 : ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0) continue;
            sockaddr_in address = loopbackAddress(port);
            if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
                fd_ = fd;
                port_ = port;
            } else {
                ::close(fd);
            }
        }
    }
    ~RefusingLoopbackPort() {
        if (fd_ >= 0) ::close(fd_);
    }
    RefusingLoopbackPort(const RefusingLoopbackPort&) = delete;
    RefusingLoopbackPort& operator=(const RefusingLoopbackPort&) = delete;

    // 0 when none could be held.
    uint16_t port() const { return port_; }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

// A TCP listener on 127.0.0.1 at a port the kernel picks, that nothing accepts from; address is
// set to where it listens. -1 when none could be set up.
inline int silentLoopbackListener(int backlog, sockaddr_in& address) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    address = loopbackAddress(0);
    socklen_t length = sizeof(address);
    if (listener >= 0 && ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::listen(listener, backlog) == 0 &&
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        return listener;
    }
    if (listener >= 0) ::close(listener);
    return -1;
}

// A port on 127.0.0.1 that answers no connect while this lives: its listener never accepts, and one
// connection of its own fills its queue, so the kernel drops every further SYN and a connect stays
// in progress until its own time-out, as towards a host whose packets are dropped.
class UnansweredLoopbackPort {
public:
    UnansweredLoopbackPort() {
        sockaddr_in address {};
        listener_ = silentLoopbackListener(0, address);
        if (listener_ < 0) return;
        filler_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (filler_ >= 0 && ::connect(filler_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
            port_ = ntohs(address.sin_port);
        }
    }
    ~UnansweredLoopbackPort() {
        if (filler_ >= 0) ::close(filler_);
        if (listener_ >= 0) ::close(listener_);
    }
    UnansweredLoopbackPort(const UnansweredLoopbackPort&) = delete;
    UnansweredLoopbackPort& operator=(const UnansweredLoopbackPort&) = delete;

    // 0 when none could be set up.
    uint16_t port() const { return port_; }

private:
    int listener_ = -1;
    int filler_ = -1;
    uint16_t port_ = 0;
};

// A port on 127.0.0.1 whose connects succeed and whose peers are never answered: the kernel takes
// each connection into the listener's queue, which nobody accepts from, while this lives.
class SilentLoopbackPort {
public:
    SilentLoopbackPort() {
        sockaddr_in address {};
        listener_ = silentLoopbackListener(64, address);
        if (listener_ >= 0) port_ = ntohs(address.sin_port);
    }
    ~SilentLoopbackPort() {
        if (listener_ >= 0) ::close(listener_);
    }
    SilentLoopbackPort(const SilentLoopbackPort&) = delete;
    SilentLoopbackPort& operator=(const SilentLoopbackPort&) = delete;

    // 0 when none could be set up.
    uint16_t port() const { return port_; }

private:
    int listener_ = -1;
    uint16_t port_ = 0;
};

}  // namespace kiv_testing
