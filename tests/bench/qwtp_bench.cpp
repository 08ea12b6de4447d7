// Pushes bytes over QwTP through a user-space relay on 127.0.0.1 that emulates a link
// (rate, round trip, random loss) and prints the rate reached against the link's.
//
//   qwtp_bench [MiB=256] [link Mbit/s=1000] [round trip ms=50] [loss %=1] [mode 0..3=1]

#include <arpa/inet.h>
#include <netinet/in.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "testing/transport/qwtp/src/qwtp_relay_test_support.h"
#include "transport/qwtp/qwtp.h"

namespace {

// Runs both QwTP endpoints in one process, with the relay between them, and times a one-way
// transfer from the client to the server. The setup order is fixed by the ports: the relay needs
// the server's UDP port, and the client is given the relay's port in place of the server's. A
// second thread then sends while the main thread receives, both counting up to the same byte
// total. The sender's counters are read after that thread has ended and before its socket is
// closed.
sockaddr_in loopback(unsigned short port)
{
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

}  // namespace

int main(int argc, char** argv)
{
    const double mib = argc > 1 ? std::atof(argv[1]) : 256;
    const double mbps = argc > 2 ? std::atof(argv[2]) : 1000;
    const double rttMs = argc > 3 ? std::atof(argv[3]) : 50;
    const double lossPercent = argc > 4 ? std::atof(argv[4]) : 1;
    const int mode = argc > 5 ? std::atoi(argv[5]) : 1;
    // The size may be fractional, since it is cut to whole bytes only here: 0.5 MiB gives 524288.
    const size_t total = static_cast<size_t>(mib * 1048576);

    // Port 0 lets the system pick a free port, which is read back below for the relay.
    sockaddr_in any = loopback(0);
    qwtp_instance* server = qwtp_server_instance_init2(reinterpret_cast<sockaddr*>(&any), 0, 0, 1);
    int listener = qwtp_new_socket(server);
    qwtp_listen(listener, 7000);
    unsigned short udpPort = 0;
    qwtp_get_udp_port(listener, &udpPort);

    qwtp_test::RelayPlan plan;
    plan.bitsPerSecond = static_cast<uint64_t>(mbps * 1e6);
    // Half the round trip, in microseconds: 50 ms becomes 25000 us each way.
    plan.oneWayDelayUs = static_cast<unsigned>(rttMs * 500);
    plan.randomLoss = lossPercent / 100;
    // At 1000 Mbit/s and 50 ms this is 125000000 bytes/s * 0.05 s = 6250000 bytes.
    plan.queueBytes = static_cast<size_t>(mbps * 1e6 / 8 * rttMs / 1000);  // one bandwidth-delay product
    qwtp_test::UdpRelay relay(udpPort, plan);

    sockaddr_in to = loopback(relay.port());
    qwtp_instance* client = qwtp_client_instance_init2(reinterpret_cast<sockaddr*>(&to), 1, 0);
    int c = qwtp_new_socket(client);
    qwtp_posix_setsockopt(c, 0xffff, QWTP_SO_CONGCTRL, &mode, sizeof(mode));
    if (qwtp_connect(c, "127.0.0.1", 7000) != 0) {
        std::fprintf(stderr, "connect failed\n");
        return 1;
    }
    // Accepting comes after connecting on this same thread, so the connect above has to complete
    // without a waiting accept.
    int a = qwtp_accept(listener);

    std::vector<uint8_t> chunk(1 << 20, 0x5A);
    const auto start = std::chrono::steady_clock::now();
    std::thread sender([&] {
        size_t done = 0;
        while (done < total) {
            // The last piece is cut to what remains, so 2.5 MiB goes out as at most 1, 1 and 0.5
            // MiB; a partial send advances done by only what was taken.
            size_t n = total - done < chunk.size() ? total - done : chunk.size();
            ssize_t r = qwtp_send(c, chunk.data(), n);
            if (r <= 0) {
                std::fprintf(stderr, "send failed\n");
                return;
            }
            done += static_cast<size_t>(r);
        }
    });
    std::vector<uint8_t> in(1 << 20);
    size_t got = 0;
    // QWTP_BENCH_PROGRESS=MS prints the sender's state every MS milliseconds (500 when not a number).
    const char* progressText = std::getenv("QWTP_BENCH_PROGRESS");
    const bool progress = progressText != nullptr;
    const int progressMs = progress && std::atoi(progressText) > 0 ? std::atoi(progressText) : 500;
    auto lastReport = start;
    size_t lastGot = 0;
    while (got < total) {
        // Tested once per receive, so a receive that blocks also holds back the next report.
        if (progress && std::chrono::steady_clock::now() - lastReport >= std::chrono::milliseconds(progressMs)) {
            qwtp_state_record r {};
            socklen_t n = sizeof(r);
            qwtp_posix_getsockopt(c, 0, QWTP_SO_STATE, &r, &n);
            std::fprintf(stderr, "  %.1f Mbit/s cwnd %llu rtt %llu retrans %llu sndbuf %llu peer tp %llu max %llu\n",
                         (got - lastGot) * 8.0 * 1000 / progressMs / 1e6, (unsigned long long)r.cwnd, (unsigned long long)r.rtt_usec,
                         (unsigned long long)r.retransmitted_bytes, (unsigned long long)r.send_buf_used,
                         (unsigned long long)r.send_throughput, (unsigned long long)r.max_throughput);
            lastReport = std::chrono::steady_clock::now();
            lastGot = got;
        }
        ssize_t r = qwtp_recv(a, in.data(), in.size());
        if (r <= 0) {
            std::fprintf(stderr, "recv failed after %zu bytes\n", got);
            break;
        }
        got += static_cast<size_t>(r);
    }
    // Taken before the join, so the time ends with the receive loop and leaves out waiting for the
    // sender thread.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    sender.join();
    qwtp_state_record record {};
    socklen_t length = sizeof(record);
    qwtp_posix_getsockopt(c, 0, QWTP_SO_STATE, &record, &length);
    // Uses the bytes received, not those asked for, so a transfer cut short is still rated on what
    // arrived. 268435456 bytes in 2.5 s give about 859 Mbit/s, printed as 85.9 % of a 1000 Mbit/s
    // link.
    const double rate = got * 8.0 / seconds;
    std::printf("QwTP mode %d: %zu bytes in %.2f s = %.1f Mbit/s over a %.0f Mbit/s, %.0f ms, %.1f %% loss link "
                "(%.1f %% of it); relay dropped %llu, retransmitted %llu bytes, %llu congestion events\n",
                mode, got, seconds, rate / 1e6, mbps, rttMs, lossPercent, 100 * rate / (mbps * 1e6),
                static_cast<unsigned long long>(relay.dropped()),
                static_cast<unsigned long long>(record.retransmitted_bytes),
                static_cast<unsigned long long>(record.congestion_events));
    // The two ends close concurrently, so neither close needs the other to have returned first.
    std::thread closer([&] { qwtp_socket_close(a); });
    qwtp_socket_close(c);
    closer.join();
    // The instances go last, once the sockets opened on them have been closed.
    qwtp_socket_close(listener);
    qwtp_instance_close(client);
    qwtp_instance_close(server);
    return 0;
}
