#include "transport/qwtp/src/udp_batch.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/udp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

sockaddr_storage addressOf(uint16_t port, uint32_t ip = INADDR_LOOPBACK)
{
    sockaddr_storage ss {};
    auto* a = reinterpret_cast<sockaddr_in*>(&ss);
    a->sin_family = AF_INET;
    a->sin_port = htons(port);
    a->sin_addr.s_addr = htonl(ip);
    return ss;
}

struct Queued {
    uint16_t port;
    size_t length;
    uint32_t ip = INADDR_LOOPBACK;
};

std::vector<uint8_t> datagram(size_t index, size_t length)
{
    std::vector<uint8_t> d(length);
    for (size_t i = 0; i < length; ++i) {
        d[i] = static_cast<uint8_t>(index * 31 + i);
    }
    return d;
}

void fill(qwtp_tx_batch* b, const std::vector<Queued>& queued)
{
    b->count = 0;
    for (size_t i = 0; i < queued.size(); ++i) {
        const sockaddr_storage to = addressOf(queued[i].port, queued[i].ip);
        const auto d = datagram(i, queued[i].length);
        ASSERT_EQ(qwtp_tx_batch_add(b, d.data(), d.size(), &to, sizeof(sockaddr_in)), 0);
    }
}

TEST(QwtpTxBatch, RunsJoinDatagramsOfOneLengthToOnePeerEndingAtAShorterOne)
{
    struct Case {
        const char* what;
        std::vector<Queued> queued;
        std::vector<int32_t> runs;
    };
    std::vector<Case> cases = {
        {"one datagram", {{1, 1250}}, {1}},
        {"equal lengths, one peer", {{1, 1250}, {1, 1250}, {1, 1250}}, {3}},
        {"a shorter last one joins", {{1, 1250}, {1, 1250}, {1, 700}}, {3}},
        {"a shorter one ends the run", {{1, 1250}, {1, 700}, {1, 1250}, {1, 1250}}, {2, 2}},
        {"a longer one starts a run", {{1, 700}, {1, 1250}, {1, 1250}}, {1, 2}},
        {"another peer starts a run", {{1, 1250}, {2, 1250}, {2, 1250}, {1, 1250}}, {1, 2, 1}},
        {"acknowledgements among data", {{1, 44}, {1, 1250}, {1, 1250}, {1, 36}, {1, 36}}, {1, 3, 1}},
        {"a peer past the loopback", {{1, 1250, 0x0A4D0002}, {1, 1250, 0x0A4D0002}, {1, 1250, 0x0A4D0002}}, {1, 1, 1}},
        {"all of 127/8 is loopback", {{1, 1250, 0x7F000102}, {1, 1250, 0x7F000102}}, {2}},
    };
    // A full batch of the longest datagrams passes a UDP payload's limit: the run stops below it.
    Case big {"bytes bounded", {}, {}};
    for (int i = 0; i < QWTP_BATCH; ++i) {
        big.queued.push_back({1, QWTP_BATCH_DATAGRAM});
    }
    big.runs = {QWTP_GSO_BYTES_MAX / QWTP_BATCH_DATAGRAM, QWTP_BATCH - QWTP_GSO_BYTES_MAX / QWTP_BATCH_DATAGRAM};
    cases.push_back(big);
    auto b = std::make_unique<qwtp_tx_batch>();
    for (const auto& c : cases) {
        fill(b.get(), c.queued);
        std::vector<int32_t> runs(QWTP_BATCH);
        const int n = qwtp_tx_batch_runs(b.get(), 0, runs.data());
        runs.resize(static_cast<size_t>(n));
        EXPECT_EQ(runs, c.runs) << c.what;
    }
}

TEST(QwtpTxBatch, AFullBatchRefusesMoreAndSoDoesATooLongDatagram)
{
    auto b = std::make_unique<qwtp_tx_batch>();
    b->count = 0;
    const sockaddr_storage to = addressOf(1);
    std::vector<uint8_t> d(QWTP_BATCH_DATAGRAM + 1);
    EXPECT_EQ(qwtp_tx_batch_add(b.get(), d.data(), d.size(), &to, sizeof(sockaddr_in)), -1);
    for (int i = 0; i < QWTP_TX_BATCH; ++i) {
        ASSERT_EQ(qwtp_tx_batch_add(b.get(), d.data(), 100, &to, sizeof(sockaddr_in)), 0);
    }
    EXPECT_EQ(qwtp_tx_batch_add(b.get(), d.data(), 100, &to, sizeof(sockaddr_in)), -1);
    EXPECT_EQ(b->count, QWTP_TX_BATCH);
}

// Two receiving sockets on 127.0.0.1 and one sending socket.
class QwtpTxBatchLoopback : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (auto& r : receivers) {
            r.fd = socket(AF_INET, SOCK_DGRAM, 0);
            ASSERT_GE(r.fd, 0);
            sockaddr_storage a = addressOf(0);
            ASSERT_EQ(bind(r.fd, reinterpret_cast<sockaddr*>(&a), sizeof(sockaddr_in)), 0);
            socklen_t length = sizeof(a);
            ASSERT_EQ(getsockname(r.fd, reinterpret_cast<sockaddr*>(&a), &length), 0);
            r.port = ntohs(reinterpret_cast<sockaddr_in*>(&a)->sin_port);
            timeval tv {1, 0};  // a lost datagram ends the receive instead of hanging the test
            setsockopt(r.fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
        }
        sender = socket(AF_INET, SOCK_DGRAM, 0);
        ASSERT_GE(sender, 0);
    }
    void TearDown() override
    {
        for (auto& r : receivers) {
            close(r.fd);
        }
        close(sender);
    }

    // Queues the datagrams (receiver index, length), flushes, and checks each receiver got its own
    // in order, byte for byte, one datagram per queued one.
    void sendAndCheck(const std::vector<std::pair<int, size_t>>& plan, int* gso, qwtp_sendmmsg_fn fn)
    {
        std::vector<Queued> queued;
        for (const auto& [receiver, length] : plan) {
            queued.push_back({receivers[receiver].port, length});
        }
        fill(b.get(), queued);
        qwtp_tx_batch_flush(b.get(), sender, gso, fn);
        EXPECT_EQ(b->count, 0);
        for (int r = 0; r < 2; ++r) {
            for (size_t i = 0; i < plan.size(); ++i) {
                if (plan[i].first != r) {
                    continue;
                }
                std::vector<uint8_t> got(4096);
                const ssize_t n = recv(receivers[r].fd, got.data(), got.size(), 0);
                ASSERT_EQ(n, static_cast<ssize_t>(plan[i].second)) << "datagram " << i;
                got.resize(static_cast<size_t>(n));
                EXPECT_EQ(got, datagram(i, plan[i].second)) << "datagram " << i;
            }
            std::vector<uint8_t> extra(4096);
            EXPECT_LT(recv(receivers[r].fd, extra.data(), extra.size(), MSG_DONTWAIT), 0) << "nothing more";
        }
    }

    struct Receiver {
        int fd = -1;
        uint16_t port = 0;
    } receivers[2];
    int sender = -1;
    std::unique_ptr<qwtp_tx_batch> b = std::make_unique<qwtp_tx_batch>();
};

const std::vector<std::pair<int, size_t>> MIXED = {
    {0, 1250}, {0, 1250}, {0, 1250}, {0, 640}, {1, 1250}, {1, 1250}, {0, 44},
    {0, 1250}, {1, 36},   {1, 1250}, {1, 1250}, {1, 1250}, {1, 1250}, {1, 900},
};

int realSendmmsg(int fd, mmsghdr* messages, unsigned count, int flags) { return sendmmsg(fd, messages, count, flags); }

TEST_F(QwtpTxBatchLoopback, SegmentedRunsArriveAsTheDatagramsQueued)
{
    int gso = QWTP_GSO_UNTRIED;
    sendAndCheck(MIXED, &gso, realSendmmsg);
    EXPECT_NE(gso, QWTP_GSO_UNTRIED) << "a run was handed over segmented, or segmentation was refused";
    sendAndCheck(MIXED, &gso, realSendmmsg);
}

TEST_F(QwtpTxBatchLoopback, AFullBatchArrivesWholeAndInOrderSegmentedOrNot)
{
    // Every datagram a full batch holds, in runs of several lengths to both peers; the receiving
    // buffers take all of them.
    for (auto& r : receivers) {
        const int size = 4 * 1048576;
        setsockopt(r.fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
    }
    std::vector<std::pair<int, size_t>> plan;
    for (int i = 0; i < QWTP_TX_BATCH; ++i) {
        plan.push_back({(i / 40) % 2, i % 13 == 12 ? 90 : 300});
    }
    for (int gso : {QWTP_GSO_UNTRIED, QWTP_GSO_OFF}) {
        sendAndCheck(plan, &gso, realSendmmsg);
    }
}

// A kernel, or an interface without checksum offload, that refuses every segmented message.
int refusals = 0;
int segmentedCalls = 0;
int refusingSendmmsg(int fd, mmsghdr* messages, unsigned count, int flags)
{
    for (unsigned i = 0; i < count; ++i) {
        if (messages[i].msg_hdr.msg_controllen != 0) {
            ++segmentedCalls;
            if (i == 0) {
                ++refusals;
                errno = EIO;
                return -1;
            }
            return realSendmmsg(fd, messages, i, flags);
        }
    }
    return realSendmmsg(fd, messages, count, flags);
}

TEST_F(QwtpTxBatchLoopback, ARefusalOfSegmentationSendsDatagramByDatagramFromThenOn)
{
    refusals = 0;
    segmentedCalls = 0;
    int gso = QWTP_GSO_UNTRIED;
    sendAndCheck(MIXED, &gso, refusingSendmmsg);
    EXPECT_EQ(gso, QWTP_GSO_OFF);
    EXPECT_EQ(refusals, 1);
    sendAndCheck(MIXED, &gso, refusingSendmmsg);
    EXPECT_EQ(refusals, 1) << "not tried again";
    EXPECT_EQ(segmentedCalls, 1);
}

int calls = 0;
int fullSendmmsg(int, mmsghdr*, unsigned, int)
{
    ++calls;
    errno = EAGAIN;
    return -1;
}

TEST_F(QwtpTxBatchLoopback, ASocketBufferThatStaysFullDropsTheBatchAfterAFewWaits)
{
    calls = 0;
    int gso = QWTP_GSO_OFF;
    fill(b.get(), {{receivers[0].port, 100}, {receivers[0].port, 100}});
    qwtp_tx_batch_flush(b.get(), sender, &gso, fullSendmmsg);
    EXPECT_EQ(b->count, 0);
    EXPECT_EQ(calls, 5) << "the first try and four waits";
}

}  // namespace
