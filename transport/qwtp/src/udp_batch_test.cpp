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

// Takes port and address in host byte order. The whole storage starts zeroed, so two addresses
// built from the same values are equal byte for byte, as the grouping's memcmp needs.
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

// Byte i is index * 31 + i modulo 256, so datagram 1 begins 31, 32, 33. As 31 is odd, the first
// bytes of the 256 datagrams of a full batch all differ.
std::vector<uint8_t> datagram(size_t index, size_t length)
{
    std::vector<uint8_t> d(length);
    for (size_t i = 0; i < length; ++i) {
        d[i] = static_cast<uint8_t>(index * 31 + i);
    }
    return d;
}

// Starts the batch afresh and queues the entries in order, so a datagram's payload index is its
// position in `queued`. The ASSERT inside needs a function that returns void.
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
    // Only 32 datagrams, not a whole send batch: their 65536 bytes already pass the byte limit
    // while the segment limit of 64 stays out of reach.
    for (int i = 0; i < QWTP_BATCH; ++i) {
        big.queued.push_back({1, QWTP_BATCH_DATAGRAM});
    }
    // 65000 / 2048 is 31, so the runs expected are 31 and 1.
    big.runs = {QWTP_GSO_BYTES_MAX / QWTP_BATCH_DATAGRAM, QWTP_BATCH - QWTP_GSO_BYTES_MAX / QWTP_BATCH_DATAGRAM};
    cases.push_back(big);
    // On the heap, since the payload room alone is 256 * 2048 = 524288 bytes.
    auto b = std::make_unique<qwtp_tx_batch>();
    for (const auto& c : cases) {
        fill(b.get(), c.queued);
        // Room for 32 runs is enough because no case queues more than 32 datagrams; a longer case
        // needs a larger vector.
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
    // One byte over the limit is refused while the batch is still empty, so the length alone is
    // the cause. The 256 additions that follow show that the refusal used up no slot.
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
            // Port 0 lets the kernel pick a free port, which getsockname then tells, so parallel
            // test runs do not collide.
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
            // Walks the plan once per receiver: order is checked among the datagrams of one
            // socket, not between the two. Index i stays the position in the whole plan, as the
            // payload depends on it.
            for (size_t i = 0; i < plan.size(); ++i) {
                if (plan[i].first != r) {
                    continue;
                }
                std::vector<uint8_t> got(4096);
                const ssize_t n = recv(receivers[r].fd, got.data(), got.size(), 0);
                // The 4096 bytes of room exceed every planned length, so datagrams merged by
                // mistake would show as a wrong length.
                ASSERT_EQ(n, static_cast<ssize_t>(plan[i].second)) << "datagram " << i;
                got.resize(static_cast<size_t>(n));
                EXPECT_EQ(got, datagram(i, plan[i].second)) << "datagram " << i;
            }
            std::vector<uint8_t> extra(4096);
            // By now all expected datagrams have been read, so a duplicate would be waiting here;
            // MSG_DONTWAIT keeps the empty case from costing the one second time-out.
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

// Groups into runs of 4, 2, 1, 1, 1 and 5. The 44 stands alone because the 1250 after it is
// longer, and the 1250 after that because the receiver changes.
const std::vector<std::pair<int, size_t>> MIXED = {
    {0, 1250}, {0, 1250}, {0, 1250}, {0, 640}, {1, 1250}, {1, 1250}, {0, 44},
    {0, 1250}, {1, 36},   {1, 1250}, {1, 1250}, {1, 1250}, {1, 1250}, {1, 900},
};

int realSendmmsg(int fd, mmsghdr* messages, unsigned count, int flags) { return sendmmsg(fd, messages, count, flags); }

TEST_F(QwtpTxBatchLoopback, SegmentedRunsArriveAsTheDatagramsQueued)
{
    int gso = QWTP_GSO_UNTRIED;
    sendAndCheck(MIXED, &gso, realSendmmsg);
    // The first run has four datagrams, so the flush must leave the untried state one way or the
    // other. Both outcomes are accepted, as the kernel decides; the second pass then starts from
    // the settled state.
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
        // The receiver changes every 40 datagrams and each 13th is short. The first 40 thus give
        // runs of 13, 13, 13 and 1, and the next run has 12, from 40 to the short one at 51.
        plan.push_back({(i / 40) % 2, i % 13 == 12 ? 90 : 300});
    }
    for (int gso : {QWTP_GSO_UNTRIED, QWTP_GSO_OFF}) {
        sendAndCheck(plan, &gso, realSendmmsg);
    }
}

// A kernel, or an interface without checksum offload, that refuses every segmented message.
int refusals = 0;
int segmentedCalls = 0;
// Behaves as sendmmsg does when a message fails: the messages ahead of it are sent and counted,
// and the error shows only once the failing message is first in the call.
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
            // At least one plain message stands ahead, so i is above 0 and the caller sees
            // progress; its next call begins with the segmented message and is refused.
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
    // The batch opens with a run, so the first call is refused at once. The regrouped messages
    // carry no control data, and neither does the second batch, so the count stays at 1.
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
    // The sending socket itself is writable, so each poll returns at once and the test does not
    // spend the waits' time. The fifth call finds the waits used up and the batch is dropped.
    EXPECT_EQ(calls, 5) << "the first try and four waits";
}

// A received message's control data: each entry a level, a type and an int, or a shorter payload.
struct Control {
    int level;
    int type;
    int value;
    size_t bytes = sizeof(int);
};

// Lays the entries out as the kernel would and returns the datagram length read from them. All
// entries together must fit the 256 bytes of `room`.
size_t segmentOf(const std::vector<Control>& controls, size_t length)
{
    alignas(cmsghdr) uint8_t room[256] = {};
    msghdr msg {};
    msg.msg_control = controls.empty() ? nullptr : room;
    msg.msg_controllen = 0;
    // The full length has to be known before the first header is looked up, since the CMSG macros
    // check every step against it.
    for (const auto& c : controls) {
        msg.msg_controllen += CMSG_SPACE(c.bytes);
    }
    cmsghdr* h = controls.empty() ? nullptr : CMSG_FIRSTHDR(&msg);
    for (const auto& c : controls) {
        h->cmsg_level = c.level;
        h->cmsg_type = c.type;
        // Must be set before CMSG_NXTHDR, which finds the next entry from this length. After the
        // last entry it gives NULL, and the loop ends without using it.
        h->cmsg_len = CMSG_LEN(c.bytes);
        // Copies at most the int: a 12-byte entry keeps zeros after its first four bytes, and a
        // 2-byte entry gets only half the value.
        std::memcpy(CMSG_DATA(h), &c.value, c.bytes < sizeof(int) ? c.bytes : sizeof(int));
        h = CMSG_NXTHDR(&msg, h);
    }
    return qwtp_rx_segment_length(&msg, length);
}

TEST(QwtpRxOffload, AMessageSplitsAtTheSegmentSizeTheKernelGaveElseStaysWhole)
{
    struct Case {
        const char* what;
        std::vector<Control> controls;
        size_t length;
        size_t segment;
    };
    const std::vector<Case> cases = {
        {"no control data", {}, 1250, 1250},
        {"a coalesced run", {{SOL_UDP, UDP_GRO, 1250}}, 5000, 1250},
        {"after the arrival address", {{IPPROTO_IP, IP_PKTINFO, 7, 12}, {SOL_UDP, UDP_GRO, 1250}}, 3750, 1250},
        {"only the arrival address", {{IPPROTO_IP, IP_PKTINFO, 1250, 12}}, 3750, 3750},
        {"a segment as long as the message", {{SOL_UDP, UDP_GRO, 1250}}, 1250, 1250},
        {"a segment longer than the message", {{SOL_UDP, UDP_GRO, 4000}}, 1250, 1250},
        {"a segment of 0", {{SOL_UDP, UDP_GRO, 0}}, 1250, 1250},
        {"a negative segment", {{SOL_UDP, UDP_GRO, -1}}, 1250, 1250},
        {"a segment of another level", {{IPPROTO_UDP + 1, UDP_GRO, 100}}, 1250, 1250},
        {"a control entry too short for a size", {{SOL_UDP, UDP_GRO, 100, 2}}, 1250, 1250},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(segmentOf(c.controls, c.length), c.segment) << c.what;
    }
}

TEST_F(QwtpTxBatchLoopback, ASegmentedRunArrivesCoalescedAndSplitsBackIntoItsDatagrams)
{
    if (qwtp_rx_enable_offload(receivers[0].fd) != 0) {
        GTEST_SKIP() << "this kernel has no receive offload";
    }
    // Two runs (a shorter datagram ends the first), then a datagram of another length on its own.
    std::vector<Queued> queued;
    std::vector<size_t> lengths;
    for (int i = 0; i < 40; ++i) {
        lengths.push_back(i == 19 ? 600 : 1250);
    }
    // Being shorter than 1250, the 44 is taken as the end of the second run. The runs are
    // therefore 20 datagrams with 24350 bytes and 21 with 25044.
    lengths.push_back(44);
    for (size_t length : lengths) {
        queued.push_back({receivers[0].port, length});
    }
    fill(b.get(), queued);
    int gso = QWTP_GSO_UNTRIED;
    qwtp_tx_batch_flush(b.get(), sender, &gso, realSendmmsg);
    // The counts below only make sense if the runs really went out segmented.
    ASSERT_EQ(gso, QWTP_GSO_ON);

    std::vector<std::vector<uint8_t>> got;
    int messages = 0;
    // Counts datagrams, not messages, because one message may hold many of them.
    while (got.size() < lengths.size()) {
        std::vector<uint8_t> room(65536);
        alignas(cmsghdr) uint8_t control[256];
        iovec iov {room.data(), room.size()};
        msghdr msg {};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        // Set anew for each message, as recvmsg overwrites it with the length of the control data
        // it delivered.
        msg.msg_controllen = sizeof(control);
        const ssize_t n = recvmsg(receivers[0].fd, &msg, 0);
        ASSERT_GT(n, 0) << "after " << got.size() << " datagrams";
        ASSERT_EQ(msg.msg_flags & MSG_TRUNC, 0);
        ++messages;
        const size_t length = static_cast<size_t>(n);
        const size_t step = qwtp_rx_segment_length(&msg, length);
        for (size_t offset = 0; offset < length; offset += step) {
            // The last piece may be short: 24350 bytes in steps of 1250 give 19 full pieces and
            // one of 600.
            const size_t piece = length - offset < step ? length - offset : step;
            got.emplace_back(room.begin() + static_cast<std::ptrdiff_t>(offset),
                             room.begin() + static_cast<std::ptrdiff_t>(offset + piece));
        }
    }
    ASSERT_EQ(got.size(), lengths.size());
    for (size_t i = 0; i < lengths.size(); ++i) {
        EXPECT_EQ(got[i], datagram(i, lengths[i])) << "datagram " << i;
    }
    // Without coalescing there would be 41 messages, one per datagram; the bound leaves the kernel
    // some freedom in how it delivers the two runs.
    EXPECT_LT(messages, 5) << "the runs came coalesced";
}

}  // namespace
