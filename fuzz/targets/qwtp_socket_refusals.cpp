// A connecting QwTP client's reading of the ICMP errors its socket is given: a peer that never
// answers takes the client's first datagram, then an ICMP message comes back for it, made here and
// sent through a raw socket as a router or host on the path could send it. The first byte picks
// its type and code (bits 0-1: port unreachable, host unreachable, time exceeded, or port
// unreachable again) and what the quote after the datagram's UDP header is (bit 2): the rest of
// the input, or the datagram's own start with the rest's bytes flipping its bits. What must hold: the connect is refused
// only by a port-unreachable message whose quote names the connecting session; anything else
// leaves it waiting. Without a raw socket (no privilege for one) the target does nothing.

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <netinet/udp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "transport/qwtp/qwtp.h"
#include "transport/qwtp/src/qwtp_env_func.h"

namespace {

constexpr unsigned short LOGICAL_PORT = 7000;
constexpr size_t MOST_QUOTED = 64;

void quiet(const char*, void*) {}

uint16_t checksum(const uint8_t* bytes, size_t length) {
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < length; i += 2) {
        sum += static_cast<uint32_t>(bytes[i] << 8 | bytes[i + 1]);
    }
    if (length % 2 != 0) {
        sum += static_cast<uint32_t>(bytes[length - 1] << 8);
    }
    while (sum >> 16 != 0) {
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return static_cast<uint16_t>(~sum);
}

sockaddr_in loopback(uint16_t port) {
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// The ICMP message for a datagram from `from` to `to` whose start after the UDP header is `quote`.
std::vector<uint8_t> icmpFor(uint8_t type, uint8_t code, uint16_t from, uint16_t to, const std::vector<uint8_t>& quote) {
    std::vector<uint8_t> message(8 + 20 + 8 + quote.size(), 0);
    message[0] = type;
    message[1] = code;
    uint8_t* ip = message.data() + 8;
    ip[0] = 0x45;
    const uint16_t total = static_cast<uint16_t>(20 + 8 + quote.size());
    ip[2] = static_cast<uint8_t>(total >> 8);
    ip[3] = static_cast<uint8_t>(total);
    ip[8] = 64;
    ip[9] = IPPROTO_UDP;
    const uint32_t local = htonl(INADDR_LOOPBACK);
    std::memcpy(ip + 12, &local, 4);
    std::memcpy(ip + 16, &local, 4);
    const uint16_t ipSum = checksum(ip, 20);
    ip[10] = static_cast<uint8_t>(ipSum >> 8);
    ip[11] = static_cast<uint8_t>(ipSum);
    uint8_t* udp = ip + 20;
    udp[0] = static_cast<uint8_t>(from >> 8);
    udp[1] = static_cast<uint8_t>(from);
    udp[2] = static_cast<uint8_t>(to >> 8);
    udp[3] = static_cast<uint8_t>(to);
    const uint16_t udpLength = static_cast<uint16_t>(8 + quote.size());
    udp[4] = static_cast<uint8_t>(udpLength >> 8);
    udp[5] = static_cast<uint8_t>(udpLength);
    if (!quote.empty()) {
        std::memcpy(udp + 8, quote.data(), quote.size());
    }
    const uint16_t sum = checksum(message.data(), message.size());
    message[2] = static_cast<uint8_t>(sum >> 8);
    message[3] = static_cast<uint8_t>(sum);
    return message;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool hooked = (qwtp_set_log_hook(&quiet, nullptr), true);
    (void)hooked;
    static const int raw = socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
    if (raw < 0 || size < 1) {
        return 0;
    }
    static const uint8_t KINDS[4][2] = {{3, 3}, {3, 1}, {11, 0}, {3, 3}};
    const uint8_t type = KINDS[data[0] & 3][0];
    const uint8_t code = KINDS[data[0] & 3][1];
    const bool fromDatagram = (data[0] & 4) != 0;
    // The peer that never answers.
    const int silent = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in peer = loopback(0);
    socklen_t peerLength = sizeof(peer);
    if (silent < 0 || bind(silent, reinterpret_cast<sockaddr*>(&peer), sizeof(peer)) != 0 ||
        getsockname(silent, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0) {
        __builtin_trap();
    }
    qwtp_instance* client = qwtp_client_instance_init2(reinterpret_cast<sockaddr*>(&peer), 1, 0);
    if (client == nullptr) {
        __builtin_trap();
    }
    const int handle = qwtp_new_socket(client);
    int32_t on = 1;
    qwtp_posix_setsockopt(handle, 0xffff, QWTP_SO_NONBLOCK, &on, sizeof(on));
    qwtp_connect(handle, "127.0.0.1", LOGICAL_PORT);
    // The client's first datagram, and the port it came from.
    uint8_t first[2048];
    sockaddr_in from {};
    socklen_t fromLength = sizeof(from);
    pollfd waiting {silent, POLLIN, 0};
    const ssize_t length = poll(&waiting, 1, 5000) > 0
                               ? recvfrom(silent, first, sizeof(first), 0, reinterpret_cast<sockaddr*>(&from),
                                          &fromLength)
                               : -1;
    if (length >= 8) {
        std::vector<uint8_t> quote(data + 1, data + (size - 1 > MOST_QUOTED ? 1 + MOST_QUOTED : size));
        if (fromDatagram) {
            // The datagram's own start, with the input's bytes flipping its bits.
            std::vector<uint8_t> start(first, first + (static_cast<size_t>(length) < MOST_QUOTED ? length : MOST_QUOTED));
            for (size_t i = 0; i < quote.size() && i < start.size(); ++i) {
                start[i] ^= quote[i];
            }
            quote = start;
        }
        const std::vector<uint8_t> icmp = icmpFor(type, code, ntohs(from.sin_port), ntohs(peer.sin_port), quote);
        const sockaddr_in to = loopback(0);
        sendto(raw, icmp.data(), icmp.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
        // The connect pass takes the errors every 10 ms: a refusal ends the connect by then.
        bool refused = false;
        for (int i = 0; i < 10 && !refused; ++i) {
            usleep(3000);
            // A non-blocking connect asked again tells how it stands.
            refused = qwtp_connect(handle, "127.0.0.1", LOGICAL_PORT) == -1 && errno == ECONNREFUSED;
        }
        const bool named = quote.size() >= 8 && std::memcmp(quote.data() + 4, first + 4, 4) == 0;
        if (refused && !(type == 3 && code == 3 && named)) {
            __builtin_trap();  // a connect ended by what names no session of it, or is no refusal
        }
    }
    qwtp_socket_close(handle);
    qwtp_instance_close(client);
    close(silent);
    return 0;
}
