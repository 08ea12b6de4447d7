// A WebSocket connection's receiving side while its reader lags: the served end sends pieces of
// the sizes the input picks and the connecting end reads others, so that the received bytes go
// to the receive ring, are held while it is full and the peer's flow is off, and are moved on as
// the reader drains it. Each step is two bytes: the low bit picks sending or reading, the rest the
// size (64 KiB to 4 MiB); at most 18 MiB are left unread, since the sender then waits for room.
// A read after a send with more unread than the ring holds first waits until the reader's flow is
// off (the library's own log line says so), so the held path is reached whatever the scheduling.
// What must hold: the reader gets every byte sent, in order, and nothing else.

#include <libwebsockets.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "transport/websocket/ws_api.h"

namespace {

constexpr size_t UNIT = 64 * 1024;
constexpr size_t MOST_UNREAD = 18 * 1024 * 1024;

struct Server {
    Server() {
        for (int attempt = 0; attempt < 20 && instance == nullptr; ++attempt) {
            port = static_cast<uint16_t>(20000 + (getpid() * 7 + attempt * 131) % 30000);
            instance = ws_server_instance_init("127.0.0.1", 0, port, 0, 0, nullptr, nullptr, nullptr, nullptr, 0);
        }
        if (instance == nullptr) {
            __builtin_trap();
        }
    }
    ws_instance* instance = nullptr;
    uint16_t port = 0;
};

void timeouts(int sock) {
    timeval t {};
    t.tv_sec = 30;
    ws_setsockopt(sock, WS_SO_RCVTIMEO, &t, sizeof(t));
    ws_setsockopt(sock, WS_SO_SNDTIMEO, &t, sizeof(t));
}

// Whether the reader's flow is off, as the library logs each change of it ("rxflow: wsi 0x.. change_to 0").
struct Flow {
    std::mutex lock;
    std::condition_variable changed;
    bool off = false;
};

Flow& flow() {
    static Flow* f = new Flow();  // never destroyed: the service threads may log while the process exits
    return *f;
}

void logLine(int, const char* line) {
    const char* change = std::strstr(line, "rxflow: wsi ");
    change = change != nullptr ? std::strstr(change, " change_to ") : nullptr;
    if (change == nullptr) {
        return;
    }
    Flow& f = flow();
    std::lock_guard<std::mutex> g(f.lock);
    f.off = change[std::strlen(" change_to ")] == '0';
    f.changed.notify_all();
}

// The held path's state: the ring full and the peer's flow off. Reached for sure once more than the
// ring holds is unread, since the library reads on until then.
void waitForTheFlowOff() {
    Flow& f = flow();
    std::unique_lock<std::mutex> g(f.lock);
    if (!f.changed.wait_for(g, std::chrono::seconds(30), [&] { return f.off; })) {
        std::fprintf(stderr, "the reader's flow never went off with more than its ring unread\n");
        __builtin_trap();
    }
}

uint8_t patternAt(size_t i) { return static_cast<uint8_t>(i * 131 + (i >> 16)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The flow's changes are logged at the information level.
    static const bool logging = (lws_set_log_level(LLL_ERR | LLL_WARN | LLL_INFO, logLine), true);
    (void)logging;
    static const Server server;
    ws_instance* client = ws_client_instance_init(0, 0, 1, 1, 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 1, 0);
    if (client == nullptr) {
        __builtin_trap();
    }
    const int reader = ws_connect(client, "127.0.0.1", server.port, nullptr, nullptr);
    const int sender = reader >= 0 ? ws_accept(server.instance, nullptr, nullptr) : -1;
    if (reader < 0 || sender < 0) {
        __builtin_trap();
    }
    timeouts(reader);
    timeouts(sender);
    size_t sent = 0;
    size_t read = 0;
    std::vector<uint8_t> piece;
    std::vector<uint8_t> got;
    bool lagging = false;
    const auto readUpTo = [&](size_t wanted) {
        got.resize(wanted);
        size_t have = 0;
        while (have < wanted) {
            const int n = ws_recv(reader, got.data() + have, static_cast<int32_t>(wanted - have), 0);
            if (n <= 0) {
                __builtin_trap();  // bytes sent and never delivered
            }
            have += static_cast<size_t>(n);
        }
        for (size_t i = 0; i < wanted; ++i) {
            if (got[i] != patternAt(read + i)) {
                __builtin_trap();  // delivered out of order or changed
            }
        }
        read += wanted;
    };
    for (size_t at = 0; at + 1 < size && at < 64; at += 2) {
        const bool sending = (data[at] & 1) == 0;
        const size_t amount = ((((data[at] >> 1) | (data[at + 1] << 7)) % 64) + 1) * UNIT;
        if (sending) {
            const size_t n = sent - read + amount > MOST_UNREAD ? MOST_UNREAD - (sent - read) : amount;
            piece.resize(n);
            for (size_t i = 0; i < n; ++i) {
                piece[i] = patternAt(sent + i);
            }
            for (size_t done = 0; done < n;) {
                const int w = ws_send(sender, piece.data() + done, static_cast<int32_t>(n - done), 0);
                if (w <= 0) {
                    __builtin_trap();  // a sender refused with room to spare
                }
                done += static_cast<size_t>(w);
            }
            sent += n;
        } else {
            if (lagging && sent - read > WS_RING_SIZE) {
                // The reader comes late: what was sent has filled its ring, and the rest is held.
                waitForTheFlowOff();
            }
            readUpTo(amount < sent - read ? amount : sent - read);
        }
        lagging = sending;
    }
    readUpTo(sent - read);
    ws_close(sender);
    ws_close(reader);
    return 0;
}
