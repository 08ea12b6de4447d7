// A served connection nobody will take (the queue of connections waiting for ws_accept is full):
// the serving side closes it, and its two rings (WS_RING_SIZE each) and its table slot go with it.

#include <gtest/gtest.h>
#include <malloc.h>

#include <chrono>
#include <cstddef>
#include <thread>
#include <vector>

#include "testing/transport/websocket/ws_test_support.h"
#include "transport/websocket/ws_api.h"

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's own count; its allocator leaves the C library's statistics empty.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

// The heap in use, rings included (each is one allocation of WS_RING_SIZE).
size_t heapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

// What the heap may hold beyond its start once the connections are gone: the four connections
// beyond the queue kept two rings each when they leaked (eight rings); three rings leave room for
// what other tests' threads of a binary run whole hold meanwhile.
constexpr size_t HEAP_MARGIN = 3 * static_cast<size_t>(WS_RING_SIZE);

// Waits (bounded) until the heap is back within the margin of what it was; what it is then.
size_t heapBackTo(size_t before) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    size_t now = heapInUse();
    while (now >= before + HEAP_MARGIN && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        now = heapInUse();
    }
    return now;
}

// The next connection waiting for ws_accept, -1 when none came within a few seconds.
int acceptWithin(ws_instance* server) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        const int s = ws_accept(server, nullptr, nullptr);
        if (s >= 0 || std::chrono::steady_clock::now() >= deadline) {
            return s;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

TEST(WebSocketServedConnections, OneBeyondTheAcceptQueueIsClosedWithItsRingsFreed) {
    ws_testing::captureLog();
    ws_instance* server = nullptr;
    uint16_t port = 0;
    for (int attempt = 0; attempt < 5 && server == nullptr; ++attempt) {
        port = ws_testing::freePort();
        // Not blocking: an accept with nothing queued says so instead of waiting.
        server = ws_server_instance_init("127.0.0.1", 0, port, 0, 0, nullptr, nullptr, nullptr, nullptr, 1);
    }
    ASSERT_NE(server, nullptr);
    // A client instance per connection: each goes with its connection's close.
    const auto connect = [port] {
        ws_instance* client =
            ws_client_instance_init(0, 0, 1, 1, 1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 1, 0);
        return client != nullptr ? ws_connect(client, "127.0.0.1", port, nullptr, nullptr) : -1;
    };
    // One connection first, so that what the library keeps for good is in the baseline.
    const int first = connect();
    ASSERT_GE(first, 0);
    const int firstServed = acceptWithin(server);
    ASSERT_GE(firstServed, 0);
    ws_close(firstServed);
    ws_close(first);
    const size_t before = heapBackTo(heapInUse());
    // The queue holds 30; the connections beyond it are closed by the serving side at once.
    std::vector<int> connections;
    for (int i = 0; i < 34; ++i) {
        const int c = connect();
        if (c >= 0) {
            connections.push_back(c);
        }
    }
    int served = 0;
    for (int s = acceptWithin(server); s >= 0 && served < 30; s = served < 30 ? acceptWithin(server) : -1) {
        ++served;
        ws_close(s);
    }
    EXPECT_EQ(served, 30);
    for (int c : connections) {
        ws_close(c);
    }
    const size_t after = heapBackTo(before);
    EXPECT_LT(after, before + HEAP_MARGIN) << "bytes still held: " << after - before;
}

}  // namespace
