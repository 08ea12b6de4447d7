/*
 * Puts a UDP socket between a client and a server and spoils the traffic by a plan fixed at
 * construction. One thread does the receiving and sending: run() tells the direction by the
 * sender's port and hands the datagram to arrive(), which drops it, holds it back or passes it to
 * enqueue() for a due time; flush() then sends what is due. The test's thread shares only atomic
 * flags and counters with that thread, besides the port number, which is settled before the thread
 * starts.
 */
#pragma once
/*
 * A user-space UDP relay on 127.0.0.1 between one client and one server UDP port, for tests
 * and benchmarks: it can drop, reorder, delay and rate-limit datagrams.
 */

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace qwtp_test {

struct RelayPlan {
    // Counted over both directions together, so with 3 the 3rd, 6th and 9th arrivals go, whichever
    // way they travel.
    unsigned dropEvery = 0;      // drop every n-th datagram (0: none)
    unsigned reorderEvery = 0;   // hold every n-th datagram back behind the next one
    double randomLoss = 0.0;     // probability of dropping a datagram
    unsigned oneWayDelayUs = 0;  // added to every datagram
    uint64_t bitsPerSecond = 0;  // per direction; 0: unlimited
    // Datagrams waiting out oneWayDelayUs count too, so a limit below what is in flight causes
    // loss: about 25,000 bytes at 10 Mbit/s and 20 ms.
    size_t queueBytes = 0;       // per direction; datagrams beyond it are dropped (0: unlimited)
    size_t maxDatagram = 0;      // larger datagrams are dropped, as a path MTU would (0: none)
    uint32_t relayAddress = INADDR_LOOPBACK;  // where the relay listens (host order)
    uint8_t dropType = 0;        // every datagram of this QwTP packet type is dropped (0: none)
};

class UdpRelay {
public:
    UdpRelay(unsigned short serverPort, RelayPlan plan)
        : plan_(plan), random_(4242)
    {
        sock_ = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a = address(0);
        a.sin_addr.s_addr = htonl(plan_.relayAddress);
        // Port 0 lets the system choose a free port, which getsockname() reads back for port().
        bind(sock_, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        socklen_t length = sizeof(a);
        getsockname(sock_, reinterpret_cast<sockaddr*>(&a), &length);
        port_ = ntohs(a.sin_port);
        int big = 8 * 1024 * 1024;
        setsockopt(sock_, SOL_SOCKET, SO_RCVBUF, &big, sizeof(big));
        setsockopt(sock_, SOL_SOCKET, SO_SNDBUF, &big, sizeof(big));
        server_ = address(serverPort);
        // Started last, since run() uses the socket and server_ without a lock.
        thread_ = std::thread([this] { run(); });
    }
    ~UdpRelay()
    {
        stop_ = true;
        // Joined before the close, so that the thread never polls a closed descriptor.
        thread_.join();
        close(sock_);
    }
    UdpRelay(const UdpRelay&) = delete;
    UdpRelay& operator=(const UdpRelay&) = delete;

    unsigned short port() const { return port_; }
    // While set, every datagram is lost, both ways.
    void dropAll(bool on) { dropAll_ = on; }
    uint64_t dropped() const { return dropped_; }
    uint64_t reordered() const { return reordered_; }
    uint64_t forwarded() const { return forwarded_; }

private:
    using Clock = std::chrono::steady_clock;
    struct Datagram {
        std::vector<uint8_t> bytes;
        sockaddr_in to;
        Clock::time_point due;
    };
    struct Direction {
        std::deque<Datagram> queue;
        size_t queued = 0;
        Clock::time_point linkFree = Clock::now();
        bool holding = false;
        Datagram held;
    };

    static sockaddr_in address(unsigned short port)
    {
        sockaddr_in a;
        std::memset(&a, 0, sizeof(a));
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return a;
    }

    void enqueue(Direction& d, Datagram&& g)
    {
        if (plan_.queueBytes != 0 && d.queued + g.bytes.size() > plan_.queueBytes) {
            dropped_++;
            return;
        }
        auto now = Clock::now();
        // A datagram starts when the link is free, not before now. Without a rate linkFree stays
        // at its initial time, so the start is now.
        auto start = std::max(now, d.linkFree);
        if (plan_.bitsPerSecond != 0) {
            // At 10,000,000 bit/s a datagram of 1222 bytes counts as 1250, or 10,000 bits, and
            // occupies the link for 1 ms. The product stays near 5.2e14 for a full receive buffer,
            // well within 64 bits.
            auto wire = std::chrono::nanoseconds((g.bytes.size() + 28) * 8ULL * 1000000000ULL / plan_.bitsPerSecond);
            d.linkFree = start + wire;
            start = d.linkFree;
        }
        g.due = start + std::chrono::microseconds(plan_.oneWayDelayUs);
        d.queued += g.bytes.size();
        d.queue.push_back(std::move(g));
    }

    void arrive(Direction& d, Datagram&& g)
    {
        // Raised before any check, so lost datagrams also move the dropEvery and reorderEvery
        // cycles on.
        count_++;
        if (dropAll_) {
            dropped_++;
            return;
        }
        // The packet type is the low byte of the little-endian type word that opens a datagram.
        if (plan_.dropType != 0 && !g.bytes.empty() && g.bytes[0] == plan_.dropType) {
            dropped_++;
            return;
        }
        if (plan_.maxDatagram != 0 && g.bytes.size() > plan_.maxDatagram) {
            dropped_++;
            return;
        }
        if ((plan_.dropEvery != 0 && count_ % plan_.dropEvery == 0) ||
            (plan_.randomLoss > 0 && std::uniform_real_distribution<double>(0, 1)(random_) < plan_.randomLoss)) {
            dropped_++;
            return;
        }
        // Only one datagram per direction is held; when the next multiple comes while one is held,
        // it passes normally and releases it.
        if (plan_.reorderEvery != 0 && count_ % plan_.reorderEvery == 0 && !d.holding) {
            d.held = std::move(g);
            d.holding = true;
            reordered_++;
            return;
        }
        enqueue(d, std::move(g));
        // The held datagram follows the first later one of its direction that survives the drops.
        // With reorderEvery 2 and one-way traffic, 1 2 3 4 5 leaves as 1 3 2 5 4.
        if (d.holding) {
            d.holding = false;
            enqueue(d, std::move(d.held));
        }
    }

    void flush(Direction& d)
    {
        auto now = Clock::now();
        // Looking at the front is enough: start times never go back and the delay is constant, so
        // the queue is in order of due time.
        while (!d.queue.empty() && d.queue.front().due <= now) {
            Datagram& g = d.queue.front();
            sendto(sock_, g.bytes.data(), g.bytes.size(), 0, reinterpret_cast<sockaddr*>(&g.to), sizeof(g.to));
            d.queued -= g.bytes.size();
            forwarded_++;
            d.queue.pop_front();
        }
    }

    void run()
    {
        std::vector<uint8_t> buffer(65536);
        while (!stop_) {
            pollfd p = {sock_, POLLIN, 0};
            bool busy = !toServer_.queue.empty() || !toClient_.queue.empty();
            // With datagrams queued the loop must not sleep past a due time; idle, it wakes every
            // 5 ms to see stop_.
            poll(&p, 1, busy ? 0 : 5);
            // The cap lets flush() run even when datagrams arrive without a pause.
            for (int burst = 0; burst < 64; burst++) {
                sockaddr_in from;
                socklen_t length = sizeof(from);
                ssize_t n = recvfrom(sock_, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                     reinterpret_cast<sockaddr*>(&from), &length);
                if (n < 0) {
                    break;
                }
                Datagram g;
                g.bytes.assign(buffer.begin(), buffer.begin() + n);
                // Both ports are in network order. The client must use another port number than
                // the server, or its datagrams would be taken for the server's.
                if (from.sin_port == server_.sin_port) {
                    if (!haveClient_) {
                        continue;
                    }
                    g.to = client_;
                    arrive(toClient_, std::move(g));
                } else {
                    // Taken anew from each client datagram, so replies follow a client that
                    // changes its port.
                    client_ = from;
                    haveClient_ = true;
                    g.to = server_;
                    arrive(toServer_, std::move(g));
                }
            }
            flush(toServer_);
            flush(toClient_);
            if (busy && toServer_.queue.empty() && toClient_.queue.empty()) {
                continue;
            }
            if (busy) {
                std::this_thread::yield();
            }
        }
    }

    RelayPlan plan_;
    std::mt19937 random_;
    int sock_ = -1;
    unsigned short port_ = 0;
    sockaddr_in server_{};
    sockaddr_in client_{};
    bool haveClient_ = false;
    Direction toServer_;
    Direction toClient_;
    uint64_t count_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> dropAll_{false};
    std::atomic<uint64_t> dropped_{0};
    std::atomic<uint64_t> reordered_{0};
    std::atomic<uint64_t> forwarded_{0};
    std::thread thread_;
};

}  // namespace qwtp_test
