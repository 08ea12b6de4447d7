#pragma once

// Loop-back TCP connections for the targets whose peer writes on a real connection.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace kiv_fuzz {

// A socket listening on the loop-back, and its port.
inline int listening(uint16_t* port) {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(listener, 8) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        __builtin_trap();
    }
    *port = ntohs(address.sin_port);
    return listener;
}

// A socket connected to the loop-back port; -1 when refused.
inline int connectedTo(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        if (fd >= 0) {
            close(fd);
        }
        return -1;
    }
    return fd;
}

// A connected pair of TCP sockets on the loop-back: fds[0] accepted, fds[1] connected. One
// listener serves every pair of the process: a port bound afresh for each would leave the ports
// of the closed connections' waits unusable until the range runs out.
inline void connectedPair(int fds[2]) {
    static uint16_t port = 0;
    static const int listener = listening(&port);
    fds[1] = connectedTo(port);
    fds[0] = accept(listener, nullptr, nullptr);
    if (fds[0] < 0 || fds[1] < 0) {
        __builtin_trap();
    }
}

// Resets the connection as a peer that goes away does, whatever it still holds.
inline void resetConnection(int fd) {
    const linger reset {1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset));
    close(fd);
}

}  // namespace kiv_fuzz
