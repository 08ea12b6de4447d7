/*
 * Drives one end of a loopback TCP pair through the socket util while the test plays the peer on
 * the other end, and checks what is received, sent, timed out and closed. Requests that fit are
 * held in a send buffer until a flush, and one socket read may fill a receive buffer that serves
 * later reads, so many checks count socket calls or budget requests, not just bytes. Blocking
 * calls run on a second thread while the test closes, feeds or signals the util. Recorded signals
 * live outside the util, so each test that records one clears it again. Elapsed times are checked
 * against wide bounds.
 */
#include "transport/kivt_socket_util.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "protocol/messages/kivp_exception.h"
#include "runtime/kiv_inter_process.h"
#include "runtime/std/kiv_std_signal.h"
#include "testing/kivp_log_capture.h"
#include "transport/io/kivt_exceptions.h"
#include "transport/kivt_tcp_pair_test.h"

namespace {

using _kiv::transport::KivtBandwidthManagedChannelContext;
using _kiv::transport::KivtSocketUtil;
using _kiv::transport::io::KivtIOException;
using _kiv::transport::io::KivtTimeoutException;
using Clock = std::chrono::steady_clock;

// A budget that grants at most a fixed number of bytes per request and records the requests.
class GrantingSocketUtil : public KivtSocketUtil {
public:
    // The false leaves the descriptor's close to the util; with true, as in the prohibited-close
    // test, the descriptor outlives it.
    GrantingSocketUtil(int sock, int64_t grant) : KivtSocketUtil(sock, false), grant_(grant) {}
    // Hands out a copy made under the lock, so the caller can compare it while other threads still
    // ask for budget.
    std::vector<int64_t> requests(bool inboundOnly) {
        std::lock_guard<std::mutex> lock(mutex_);
        return inboundOnly ? inbound_ : outbound_;
    }

protected:
    // Records the full request before cutting it, so a test sees what was asked, not what was
    // granted. With a grant of 1000, a request for 65536 gets 1000 and one for 536 gets 536.
    int64_t _acquire_budget(KivtBandwidthManagedChannelContext&, int64_t n, bool inbound) override {
        std::lock_guard<std::mutex> lock(mutex_);
        (inbound ? inbound_ : outbound_).push_back(n);
        return n < grant_ ? n : grant_;
    }

private:
    // Fixed at construction, so it may be read freely; the mutex is there for the two request
    // lists, which a sending and a receiving thread may extend at the same time.
    int64_t grant_;
    std::mutex mutex_;
    std::vector<int64_t> outbound_;
    std::vector<int64_t> inbound_;
};

// Steps through the alphabet by 7, which shares no factor with 26, so neighbouring bytes differ
// and all 26 letters come before a repeat: a, h, o, v, c and so on. A lost, doubled or swapped
// byte therefore shows in a comparison of two strings.
std::string pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) {
        s[i] = static_cast<char>('a' + (i * 7) % 26);
    }
    return s;
}

std::string messageOf(const ::luzo::_rt::LuzoException& e) { return e.getMessages(); }

TEST(KivtSocketUtilReceive, ServesWholeReadsFromOneSocketReadThenEndOfStream) {
    kiv_testing::KivtTcpPair pair;
    KivtSocketUtil util(pair.takeClient(), false);
    const std::string sent = pattern(100);
    pair.serverSend(sent);
    // Closing after the send does not take the bytes back: they stay readable, and the end of the
    // stream is met only behind them.
    pair.closeServer();

    std::string got;
    for (int i = 0; i < 10; ++i) {
        char buffer[10];
        // Only the first read passes true, as the start of a message; the others go on inside it.
        ASSERT_EQ(10u, util.s_recv(buffer, sizeof(buffer), 0, i == 0));
        got.append(buffer, sizeof(buffer));
        if (i == 0) {
            // One socket read took all that had arrived; the other reads come from the receive buffer.
            EXPECT_EQ(100, util.rx());
        }
    }
    EXPECT_EQ(sent, got);
    char buffer[10];
    // An end of stream before any byte of a read is a normal result of 0, not an exception. A read
    // of zero bytes gives 0 as well.
    EXPECT_EQ(0u, util.s_recv(buffer, sizeof(buffer), 0, true));
    EXPECT_EQ(0u, util.s_recv(buffer, 0, 0, true));
}

TEST(KivtSocketUtilReceive, PeerClosingInsideAReadIsAnUnexpectedEndOfStream) {
    kiv_testing::KivtTcpPair pair;
    KivtSocketUtil util(pair.takeClient(), false);
    // Four of the ten bytes arrive before the end, so the read can be neither completed nor
    // reported as a clean end. Zero bytes before the end would have given 0 instead.
    pair.serverSend("abcd");
    pair.closeServer();
    char buffer[10];
    try {
        util.s_recv(buffer, sizeof(buffer), 0, true);
        FAIL() << "no exception";
    } catch (const KivtIOException& e) {
        EXPECT_EQ("Unexpected end of stream in receiving on a socket.", messageOf(e));
    }
}

TEST(KivtSocketUtilReceive, ShortReceiveModeGivesTimeoutsAtTheBoundaryUntilTheTransportTimesOut) {
    kiv_testing::KivtTcpPair pair;
    KivtSocketUtil util(pair.takeClient(), false);
    util.setTimeout(2, 0);
    // Switches the receive to slices of half a second, whatever slice the time-out of 2 seconds
    // gave before. A silent peer then yields some time-outs at the boundary and, once the 2
    // seconds are used up, the final I/O exception.
    util.setNoBlockRecvMessagetBoundary();
    std::vector<double> gaps;
    const auto start = Clock::now();
    auto last = start;
    std::string finalMessage;
    // The bound of 20 keeps a util that never gives up from looping for good: at half a second a
    // round that is about 10 seconds.
    for (int i = 0; i < 20 && finalMessage.empty(); ++i) {
        char buffer[4];
        try {
            util.s_recv(buffer, sizeof(buffer), 0, true);
            FAIL() << "silent peer delivered bytes";
        } catch (const KivtTimeoutException&) {
            const auto now = Clock::now();
            gaps.push_back(std::chrono::duration<double>(now - last).count());
            // Moving the mark on each time-out makes each gap one slice long. The final exception
            // adds no gap, so the range check below sees boundary time-outs only.
            last = now;
        } catch (const KivtIOException& e) {
            finalMessage = messageOf(e);
        }
    }
    const double total = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_EQ("A transport on a socket was timed out.", finalMessage);
    ASSERT_GE(gaps.size(), 2u);
    // The slice is 0.5 seconds; the window around it leaves room for a busy machine but would
    // catch a whole second or a return without waiting.
    for (double gap : gaps) {
        EXPECT_GT(gap, 0.35);
        EXPECT_LT(gap, 0.9);
    }
    EXPECT_GE(total, 1.0);
    EXPECT_LT(total, 4.0);
}

TEST(KivtSocketUtilReceive, RecordedSignalStopsTheNextReceiveSlice) {
    kiv_testing::KivtTcpPair pair;
    KivtSocketUtil util(pair.takeClient(), false);
    util.setTimeout(2, 0);
    util.setNoBlockRecvMessagetBoundary();
    util.setSignalHandling(true);
    // The signal is only recorded, not raised, so the process is not interrupted: the receive has
    // to look at the record itself when it finds nothing to read.
    _kiv_std_signal_manager_record_signal(SIGINT);
    char buffer[4];
    try {
        util.s_recv(buffer, sizeof(buffer), 0, true);
        // The record outlives the util, so it is cleared before FAIL leaves the test as well as on
        // the expected path; otherwise a later test with signal handling on could be stopped by
        // it.
        _kiv_std_signal_manager_clear_recorded_signal();
        FAIL() << "no exception";
    } catch (const ::_kiv::proto::KivpException& e) {
        _kiv_std_signal_manager_clear_recorded_signal();
        EXPECT_EQ(0x9FFD, e.getReason());
    }
    // Without signal handling the same silence is only the boundary time-out.
    util.setSignalHandling(false);
    // Recorded anew, because the handler above cleared it; without a record this half would prove
    // nothing about the switched-off handling.
    _kiv_std_signal_manager_record_signal(SIGINT);
    EXPECT_THROW(util.s_recv(buffer, sizeof(buffer), 0, true), KivtTimeoutException);
    _kiv_std_signal_manager_clear_recorded_signal();
}

TEST(KivtSocketUtilReceive, SilenceInsideAMessageIsWaitedOutAndTheMonitorLogsItsRun) {
    kiv_testing::KivtTcpPair pair;
    KivtSocketUtil util(pair.takeClient(), false);
    util.setTimeout(4, 0);  // slices of 1 second
    kiv_testing::KivpLogCapture log;
    pair.serverSend("ab");
    std::thread late([&pair] {
        // 2.3 seconds let two slices of one second expire in the middle of the read, yet stay
        // below the time-out of 4 seconds, so the read must go on and not fail.
        std::this_thread::sleep_for(std::chrono::milliseconds(2300));
        pair.serverSend("cd");
    });
    char buffer[4];
    // One call has to return all four bytes: the two taken before the silence are kept across the
    // expired slices and the late two are put behind them.
    const size_t got = util.s_recv(buffer, sizeof(buffer), 0, true);
    late.join();
    EXPECT_EQ(4u, got);
    EXPECT_EQ("abcd", std::string(buffer, 4));
    // The monitor starts its run when a slice expires without data and ends it when bytes come
    // again, so both lines appear only if the silence was really noticed and then overcome.
    EXPECT_TRUE(log.contains("A transport timeout monitor was setup (sock="));
    EXPECT_TRUE(log.contains("A transport timeout monitor becomes disabled (sock="));
}

// A peer whose kernel takes every byte and which sends nothing, while this side keeps sending a
// byte every 200 ms (the keep-alives of a bonded connection). Receiving apart, the receive gives up
// at the time-out (2 s); sharing one run with the sends, each send ends the receive's run, as it
// does for a single connection; a peer whose bytes keep coming, more slowly than a slice, is waited for.
TEST(KivtSocketUtilReceive, AReceiveRunApartIsEndedOnlyByWhatIsReceived) {
    struct Case {
        const char* name;
        bool apart;
        bool peerTrickles;
        // The third case sets neither this nor the trickle, which stands for a receive that is
        // still waiting when the test looks.
        bool timesOut;
    };
    for (const Case& c : std::vector<Case> {{"apart, silent peer", true, false, true},
                                            {"apart, trickling peer", true, true, false},
                                            {"shared, silent peer", false, false, false}}) {
        SCOPED_TRACE(c.name);
        kiv_testing::KivtTcpPair pair;
        KivtSocketUtil util(pair.takeClient(), false);
        util.setTimeout(2, 0);  // slices of 1 second
        util.setTimeoutMonitorReceivingApart(c.apart);
        EXPECT_EQ(c.apart, util.isTimeoutMonitorReceivingApart());
        std::atomic<bool> stop {false};
        // Sends from a thread of its own while the receive blocks on the same util. It must run
        // until the receive has ended, as its sends are what may or may not keep the receive
        // waiting.
        std::thread keepAlive([&] {
            while (!stop) {
                util.s_send("n", 1, 0);
                util.s_flush();
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
        });
        std::thread trickle([&] {
            // Ten bytes at 400 ms each take about 4 seconds, twice the time-out. The read can only
            // complete if each arrival starts the count again.
            for (int i = 0; i < 10 && c.peerTrickles; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(400));
                pair.serverSend("t");
            }
        });
        const auto start = Clock::now();
        auto receiver = std::async(std::launch::async, [&util] {
            char buffer[10];
            try {
                return std::string(buffer, util.s_recv(buffer, sizeof(buffer), 0, true));
            } catch (const KivtIOException& e) {
                return messageOf(e);
            }
        });
        // Five seconds is longer than the time-out of 2 and than the 4 of the trickle, so a
        // receive still waiting by then was kept alive by the sends.
        const bool ended = receiver.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
        const double took = std::chrono::duration<double>(Clock::now() - start).count();
        trickle.join();
        if (!ended) {
            // Fills the whole read of ten bytes. In the shared case nothing else would end it, and
            // the get below would block for good.
            pair.serverSend("0123456789");  // lets the receive go
        }
        const std::string outcome = receiver.get();
        // Set only after the receive has given its result, and joined before the util leaves
        // scope, since the thread uses the util by reference.
        stop = true;
        keepAlive.join();
        if (c.timesOut) {
            EXPECT_TRUE(ended);
            EXPECT_EQ("A transport on a socket was timed out.", outcome);
            EXPECT_GE(took, 1.5);
            EXPECT_LT(took, 4.5);
        } else if (c.peerTrickles) {
            EXPECT_TRUE(ended);
            EXPECT_EQ("tttttttttt", outcome);
        } else {
            EXPECT_FALSE(ended) << outcome;
        }
    }
}

TEST(KivtSocketUtilSend, BudgetGrantsCutAFlushIntoOneSendPerGrant) {
    kiv_testing::KivtTcpPair pair;
    GrantingSocketUtil util(pair.takeClient(), 1000);
    const std::string sent = pattern(65536);
    // The reader runs alongside so that the flush can drain into it; without it the send could
    // stall once the socket buffers are full.
    auto reader = std::async(std::launch::async, [&pair, &sent] { return pair.serverReceive(sent.size()); });
    util.s_send(sent.data(), sent.size(), 0);
    EXPECT_EQ(0u, util.getMasterStatistics().txCount()) << "a message that fits stays in the send buffer";
    util.s_flush();
    EXPECT_EQ(sent, reader.get());
    // 65536 bytes at 1000 a grant make 65 full sends and one of 536, so 66 in all, and the granted
    // amounts add up to exactly 65536.
    EXPECT_EQ(66u, util.getMasterStatistics().txCount());
    EXPECT_EQ(65536u, util.getMasterStatistics().txAcquire());
    EXPECT_EQ(65536, util.tx());
}

TEST(KivtSocketUtilSend, SendsLargerThanTheBufferGoOutWhole) {
    kiv_testing::KivtTcpPair pair;
    KivtSocketUtil util(pair.takeClient(), false);
    const std::string sent = pattern(200000);
    auto reader = std::async(std::launch::async, [&pair, &sent] { return pair.serverReceive(sent.size()); });
    // 70000 bytes exceed the buffer of 65536 on their own, and the 130000 behind them do so again,
    // so both calls have to send before the flush.
    util.s_send(sent.data(), 70000, 0);
    util.s_send(sent.data() + 70000, sent.size() - 70000, 0);
    util.s_flush();
    EXPECT_EQ(sent, reader.get());
}

// A small head stays buffered; a payload that overflows the buffer goes out behind it from the
// caller's memory, in one gathering call or, under a budget, in as many pieces as grants, and a
// large read lands straight in the reader's memory: the stream stays whole and in order.
TEST(KivtSocketUtilSend, HeadAndLargePayloadGoOutTogetherWholeAndInOrder) {
    struct Case {
        int64_t grant;  // 0: no budget cut
        size_t head;
        size_t payload;
    };
    // The sizes put the overflow in different places: 32 + 65536 passes the buffer by just 32
    // bytes, while a head of 65000 leaves only 536 free. With a grant of 777 and a head of 500, a
    // piece as long as the grant ends 277 bytes into the payload, so the next must resume in the
    // caller's memory at the right offset.
    for (const Case& c : {Case{0, 32, 65536}, Case{0, 32, 1u << 20}, Case{0, 65000, 40000}, Case{1000, 32, 70000},
                          Case{777, 500, 65536}}) {
        kiv_testing::KivtTcpPair pair;
        std::unique_ptr<KivtSocketUtil> util(c.grant == 0 ? new KivtSocketUtil(pair.takeClient(), false)
                                                          : new GrantingSocketUtil(pair.takeClient(), c.grant));
        KivtSocketUtil reader(pair.takeServer(), false);
        const std::string sent = pattern(c.head + c.payload + 10);
        auto received = std::async(std::launch::async, [&reader, &sent] {
            std::string got(sent.size(), '\0');
            // A read far larger than the buffer, then the small rest.
            const size_t first = sent.size() - 10;
            size_t n = reader.s_recv(got.data(), first, 0, true);
            n += reader.s_recv(got.data() + first, 10, 0, false);
            // Cut to the counts actually returned, so a short read shows as a difference in length
            // and not as trailing zero bytes.
            got.resize(n);
            return got;
        });
        util->s_send(sent.data(), c.head, 0);
        util->s_send(sent.data() + c.head, c.payload, 0);
        // A small message after the large one shows that the buffer is usable again and that its
        // bytes stay behind the payload.
        util->s_send(sent.data() + c.head + c.payload, 10, 0);
        util->s_flush();
        EXPECT_EQ(sent, received.get()) << c.grant << " " << c.head << " " << c.payload;
        EXPECT_EQ(static_cast<int64_t>(sent.size()), util->tx());
    }
}

// Reads shaped like messages with large bodies: a large read takes the next head's worth with it
// into the buffer, so the body behind it goes straight to the caller and only those few bytes
// pass through the buffer; small messages after it are read buffered.
TEST(KivtSocketUtilReceive, ALargeBodyBringsTheNextHeadInTheSameReadAndTheStreamStaysWhole) {
    kiv_testing::KivtTcpPair pair;
    // The roomy receive buffer is meant to hold the whole stream of 201320 bytes before the first
    // read; the wait below depends on that.
    const int room = 1 << 20;
    setsockopt(pair.client(), SOL_SOCKET, SO_RCVBUF, &room, sizeof(room));
    // A grant far above any request here never cuts one, so the util serves purely as a recorder
    // of what each read asked for.
    GrantingSocketUtil util(pair.takeClient(), 1LL << 40);
    const std::vector<size_t> reads = {65536, 4, 28, 65536, 4, 28, 100, 4, 28, 70000, 32, 10, 10};
    size_t total = 0;
    for (const size_t n : reads) {
        total += n;
    }
    const std::string sent = pattern(total);
    auto writer = std::async(std::launch::async, [&pair, &sent] { pair.serverSend(sent); });
    // Everything waits in the socket first, so that no read comes back short and the reads ask
    // the budget for exactly what they read.
    int queued = 0;
    // Polls for up to about five seconds until the socket reports the full amount; the assertion
    // behind the loop tells a full queue from an expired wait.
    for (int i = 0; i < 5000 && (ioctl(util.getSock(), FIONREAD, &queued) != 0 || queued < static_cast<int>(total));
         ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(static_cast<int>(total), queued);
    std::string got;
    for (const size_t n : reads) {
        std::string piece(n, '\0');
        ASSERT_EQ(n, util.s_recv(piece.data(), n, 0, false));
        got += piece;
    }
    writer.get();
    EXPECT_EQ(sent, got);
    // Each large read asks for a head's worth beyond it and takes that in the same call, so
    // the heads behind it cost no read of their own: the first body with the two small reads
    // and 224 bytes of the next body; that body's rest with three small messages and 92 bytes
    // of the last body; its rest with the last small reads (52 of the 256 bytes asked for).
    const std::vector<int64_t> asked = util.requests(true);
    // Worked out: 256 less the heads of 4 and 28 leaves 224 bytes of the second body, so 65536 -
    // 224 = 65312 remain. The small reads after it take 4 + 28 + 100 + 4 + 28 = 164 of the next
    // 256, which leaves 92 of the last body, and 70000 - 92 = 69908 remain.
    const std::vector<int64_t> expected = {65536 + 256, 65312 + 256, 69908 + 256};
    EXPECT_EQ(expected, asked);
}

TEST(KivtSocketUtilReceive, UnusedGrantIsKeptAsCreditForTheNextRead) {
    kiv_testing::KivtTcpPair pair;
    GrantingSocketUtil util(pair.takeClient(), 1000);
    pair.serverSend("0123456789");
    char buffer[10];
    ASSERT_EQ(10u, util.s_recv(buffer, sizeof(buffer), 0, true));
    // Sent only after the first read has returned; sent earlier, both parts could arrive in one
    // socket read and the second request would never be made.
    pair.serverSend("abcdefghij");
    ASSERT_EQ(10u, util.s_recv(buffer, sizeof(buffer), 0, true));
    const std::vector<int64_t> asked = util.requests(true);
    ASSERT_EQ(2u, asked.size());
    EXPECT_EQ(65536, asked[0]);
    // The first request is granted 1000 and uses 10, so 990 stay as credit and the second asks for
    // 65536 - 990 = 64546.
    EXPECT_EQ(65536 - 990, asked[1]);
}

TEST(KivtSocketUtilBandwidth, DisabledManagementAsksNoBudget) {
    kiv_testing::KivtTcpPair pair;
    GrantingSocketUtil util(pair.takeClient(), 1000);
    util.setBandwidthManagement(8000, 16000, nullptr, nullptr, false, true);
    long long send = 0;
    long long recv = 0;
    // The flags start as the opposite of what is expected, so a query that left them untouched
    // would fail.
    bool load = true;
    bool disable = false;
    util.queryBandwidthManagement(send, recv, load, disable);
    EXPECT_EQ(8000, send);
    EXPECT_EQ(16000, recv);
    EXPECT_FALSE(load);
    EXPECT_TRUE(disable);

    // Five times the grant: if the budget were still asked, the flush would be cut into five
    // sends, whereas the count at the end must be 1.
    const std::string sent = pattern(5000);
    util.s_send(sent.data(), sent.size(), 0);
    util.s_flush();
    EXPECT_EQ(sent, pair.serverReceive(sent.size()));
    pair.serverSend(sent);
    std::string got(sent.size(), '\0');
    ASSERT_EQ(sent.size(), util.s_recv(got.data(), got.size(), 0, true));
    EXPECT_EQ(sent, got);
    EXPECT_TRUE(util.requests(true).empty());
    EXPECT_EQ(0u, util.getMasterStatistics().txAcquire());
    EXPECT_EQ(0u, util.getMasterStatistics().rxAcquire());
    EXPECT_EQ(1u, util.getMasterStatistics().txCount());
}

TEST(KivtSocketUtilBandwidth, FreshUtilReportsUnsetLimits) {
    kiv_testing::KivtTcpPair pair;
    KivtSocketUtil util(pair.takeClient(), false);
    long long send = 0;
    long long recv = 0;
    // Both flags start as true and the limits as 0, none of which is the expected answer, so each
    // value must have been written by the query.
    bool load = true;
    bool disable = true;
    util.queryBandwidthManagement(send, recv, load, disable);
    EXPECT_EQ(-1, send);
    EXPECT_EQ(-1, recv);
    EXPECT_FALSE(load);
    EXPECT_FALSE(disable);
    EXPECT_EQ(-1, util.limit_tx());
    EXPECT_EQ(-1, util.limit_rx());
}

TEST(KivtSocketUtilSend, ExpiredSendSliceWithoutMonitorIsASocketError) {
    kiv_testing::KivtTcpPair pair;
    // Small buffers on both sides and a peer that never reads make the send stall after little
    // data.
    const int small = 4096;
    setsockopt(pair.client(), SOL_SOCKET, SO_SNDBUF, &small, sizeof(small));
    setsockopt(pair.server(), SOL_SOCKET, SO_RCVBUF, &small, sizeof(small));
    KivtSocketUtil util(pair.takeClient(), false);
    util.setTimeout(1, 0);
    // Without the monitor nobody waits out an expired slice: the first one comes up as a plain
    // socket error instead of the transport's time-out message.
    util.setTimeoutMonitorSending(false);
    EXPECT_FALSE(util.isTimeoutMonitorSendingEnabled());
    const std::string chunk = pattern(65536);
    std::string message;
    try {
        // Up to 200 chunks of 65536 bytes, about 13 million, are far more than the small buffers
        // take, so the loop is left by the exception.
        for (int i = 0; i < 200; ++i) {
            util.s_send(chunk.data(), chunk.size(), 0);
            util.s_flush();
        }
    } catch (const KivtIOException& e) {
        message = messageOf(e);
    }
    EXPECT_EQ("Socket error in sending on a socket.", message);
}

TEST(KivtSocketUtilSend, StalledSendIsWaitedOutUntilTheTimeoutAndNotStoppedBySignals) {
    kiv_testing::KivtTcpPair pair;
    const int small = 4096;
    setsockopt(pair.client(), SOL_SOCKET, SO_SNDBUF, &small, sizeof(small));
    setsockopt(pair.server(), SOL_SOCKET, SO_RCVBUF, &small, sizeof(small));
    KivtSocketUtil util(pair.takeClient(), false);
    util.setTimeout(2, 0);  // slices of 1 second
    util.setSignalHandling(true);
    // Recorded before the first send, so it is there at each expired slice. A receive would stop
    // at it; a send has to go on until the time-out.
    _kiv_std_signal_manager_record_signal(SIGINT);
    const std::string chunk = pattern(65536);
    std::string message;
    const auto start = Clock::now();
    try {
        for (int i = 0; i < 200; ++i) {
            util.s_send(chunk.data(), chunk.size(), 0);
            util.s_flush();
        }
    } catch (const KivtIOException& e) {
        message = messageOf(e);
    } catch (const ::_kiv::proto::KivpException& e) {
        // Caught only to give a readable failure: a send stopped by the signal would leave this
        // text to be compared with the time-out message.
        message = "stopped by a signal";
    }
    _kiv_std_signal_manager_clear_recorded_signal();
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_EQ("A transport on a socket was timed out.", message);
    // More than one slice of a second but somewhat less than the time-out of 2, so a send that
    // gave up at the first expired slice fails here.
    EXPECT_GE(took, 1.5);
    EXPECT_LT(took, 6.5);
}

TEST(KivtSocketUtilSend, FlushAfterATimedOutFlushSendsEachByteOnce) {
    kiv_testing::KivtTcpPair pair;
    const int small = 4096;
    setsockopt(pair.client(), SOL_SOCKET, SO_SNDBUF, &small, sizeof(small));
    setsockopt(pair.server(), SOL_SOCKET, SO_RCVBUF, &small, sizeof(small));
    KivtSocketUtil util(pair.takeClient(), false);
    util.setTimeout(1, 0);
    // Every 4 bytes carry their own offset, so a byte sent twice shows in the stream.
    std::string stream;
    // Writes the offset with its highest byte first. The second chunk starts at 65536, so its
    // bytes 4 to 7 hold 65540, that is 0, 1, 0, 4. The whole run stays near 13 million, far inside
    // 32 bits.
    auto chunkAt = [](uint32_t offset) {
        std::string chunk(65536, '\0');
        for (uint32_t i = 0; i < chunk.size(); i += 4) {
            const uint32_t v = offset + i;
            chunk[i] = static_cast<char>(v >> 24);
            chunk[i + 1] = static_cast<char>(v >> 16);
            chunk[i + 2] = static_cast<char>(v >> 8);
            chunk[i + 3] = static_cast<char>(v);
        }
        return chunk;
    };
    std::string message;
    for (int i = 0; i < 200 && message.empty(); ++i) {
        const std::string chunk = chunkAt(static_cast<uint32_t>(stream.size()));
        util.s_send(chunk.data(), chunk.size(), 0);  // exactly one buffer: no flush inside
        // Added before the flush is tried: the util has accepted the chunk, so it owes all of it
        // even if the flush times out halfway.
        stream += chunk;
        try {
            util.s_flush();
        } catch (const KivtIOException& e) {
            message = messageOf(e);
        }
    }
    ASSERT_EQ("A transport on a socket was timed out.", message);
    // Asks for 64 MiB, more than the loop can ever produce, so the reader goes on until the end of
    // the stream and would also collect bytes sent twice.
    auto reader = std::async(std::launch::async, [&pair] { return pair.serverReceive(64U << 20); });
    // The stalled connection may take a probe's round (a second or more) to move again: the rest
    // is given a time-out that does not race it.
    util.setTimeout(10, 0);
    util.s_flush();  // the peer reads again: the rest of the buffer goes out
    // An immediate close flushes nothing, so the bytes that arrive are those the flush before it
    // has sent. It also ends the stream the reader is waiting on.
    util.s_close(true, false);
    ASSERT_EQ(std::future_status::ready, reader.wait_for(std::chrono::seconds(10)));
    const std::string received = reader.get();
    EXPECT_EQ(stream.size(), received.size());
    size_t at = 0;
    while (at < received.size() && at < stream.size() && received[at] == stream[at]) {
        ++at;
    }
    // Compared as a bare truth value, so a failure prints the offset of the first difference and
    // not megabytes of binary data.
    EXPECT_TRUE(received == stream) << "bytes that reached the socket before the time-out went out again; first "
                                       "difference at "
                                    << at;
}

TEST(KivtSocketUtilClose, CloseWhileTheReceiverBlocksReturnsAfterItLeft) {
    kiv_testing::KivtTcpPair pair;
    KivtSocketUtil util(pair.takeClient(), false);
    std::atomic<bool> left {false};
    auto receiver = std::async(std::launch::async, [&] {
        char buffer[8];
        // 99 and 98 cannot be results of a read of 8 bytes, so they tell an unset value and an
        // exception from the expected 0.
        size_t r = 99;
        try {
            r = util.s_recv(buffer, sizeof(buffer), 0, true);
        } catch (const KivtIOException&) {
            r = 98;
        }
        left = true;
        return r;
    });
    // Gives the receiver time to get into its blocking read; closing before that would test a
    // refused call instead.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    util.s_close(true, false);
    EXPECT_TRUE(util.s_is_closed());
    ASSERT_EQ(std::future_status::ready, receiver.wait_for(std::chrono::seconds(5)));
    // The blocked receive is woken by the close and sees it as the end of the stream, not as an
    // error.
    EXPECT_EQ(0u, receiver.get());
    EXPECT_TRUE(left);
    // Closing again, in either way, must be harmless on a util that is already closed.
    util.s_close(true, false);
    util.s_just_close(true);
}

// Threads inside socket calls never wait for one another; a closer waits until the last of them
// left, and only then takes the descriptor.
TEST(KivtSocketUtilClose, ExclusiveCloseWaitsForTheThreadsInsideWhileSendsStillPass) {
    kiv_testing::KivtTcpPair pair;
    KivtSocketUtil util(pair.takeClient(), false);
    auto receiver = std::async(std::launch::async, [&] {
        char buffer[8];
        return util.s_recv(buffer, sizeof(buffer), 0, true);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The receiver holds shared access inside recv; a send takes it too and goes through.
    const std::string sent = pattern(1000);
    util.s_send(sent.data(), sent.size(), 0);
    util.s_flush();
    EXPECT_EQ(sent, pair.serverReceive(sent.size()));

    // Unlike the full close, this one does not wake a blocked receiver; it waits until the
    // receiver leaves by itself, which happens here only when the peer closes.
    auto closer = std::async(std::launch::async, [&] { util.s_just_close(true); });
    EXPECT_EQ(std::future_status::timeout, closer.wait_for(std::chrono::milliseconds(100)));
    // The query must answer while the closer is still waiting, and the answer is no until the
    // descriptor has really been taken.
    EXPECT_FALSE(util.s_is_closed());
    pair.closeServer();
    ASSERT_EQ(std::future_status::ready, receiver.wait_for(std::chrono::seconds(5)));
    EXPECT_EQ(0u, receiver.get());
    ASSERT_EQ(std::future_status::ready, closer.wait_for(std::chrono::seconds(5)));
    closer.get();
    EXPECT_TRUE(util.s_is_closed());
    // Storing into the send buffer needs no socket and still succeeds after the close; the refusal
    // comes when the flush wants to send.
    util.s_send(sent.data(), sent.size(), 0);
    EXPECT_THROW(util.s_flush(), KivtIOException);
}

// Many short calls from two threads while a third closes: the close lands between calls, every
// call after it is refused, and nothing hangs.
TEST(KivtSocketUtilClose, CloseAmidBusySendersEndsThemCleanly) {
    kiv_testing::KivtTcpPair pair;
    KivtSocketUtil util(pair.takeClient(), false);
    std::atomic<bool> stop {false};
    // Keeps the peer's side empty so that the sender is not held up by a full socket, and ends by
    // itself when the close ends the stream.
    auto drain = std::async(std::launch::async, [&] {
        char buffer[65536];
        while (recv(pair.server(), buffer, sizeof(buffer), 0) > 0) {
        }
    });
    // Shared access taken and given back as fast as the threads can.
    auto busy = [&] {
        for (int i = 0; i < 1000000 && !stop; ++i) {
            util.s_is_closed();
        }
        return util.s_is_closed();
    };
    auto first = std::async(std::launch::async, busy);
    auto second = std::async(std::launch::async, busy);
    auto sender = std::async(std::launch::async, [&] {
        const std::string bytes = pattern(512);
        try {
            // The exception is the only way out of this loop, so a result of true proves that a
            // call after the close was refused.
            for (;;) {
                util.s_send(bytes.data(), bytes.size(), 0);
                util.s_flush();
            }
        } catch (const KivtIOException&) {
            return true;
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    util.s_close(true, false);
    // Set only after the close has returned, so the two busy threads still compete with it for
    // access while it is under way.
    stop = true;
    ASSERT_EQ(std::future_status::ready, sender.wait_for(std::chrono::seconds(10)));
    EXPECT_TRUE(sender.get());
    ASSERT_EQ(std::future_status::ready, first.wait_for(std::chrono::seconds(10)));
    ASSERT_EQ(std::future_status::ready, second.wait_for(std::chrono::seconds(10)));
    first.get();
    second.get();
    EXPECT_TRUE(util.s_is_closed());
    ASSERT_EQ(std::future_status::ready, drain.wait_for(std::chrono::seconds(10)));
}

TEST(KivtSocketUtilClose, OrderlyCloseWaitsForTheSenderThenFlushes) {
    kiv_testing::KivtTcpPair pair;
    KivtSocketUtil util(pair.takeClient(), false);
    util.setTimeout(10, 0);
    util.s_send("tail", 4, 0);
    auto closer = std::async(std::launch::async, [&util] { util.s_close(false, true); });
    // The close has only four bytes to flush and a time-out of 10 seconds, so still waiting after
    // 150 ms means that it waits for the sender's report.
    EXPECT_EQ(std::future_status::timeout, closer.wait_for(std::chrono::milliseconds(150)));
    util.notifySenderFinished();
    ASSERT_EQ(std::future_status::ready, closer.wait_for(std::chrono::seconds(5)));
    // Asks for ten bytes and gets four, because the close ends the stream right behind the flushed
    // ones.
    EXPECT_EQ("tail", pair.serverReceive(10));
    EXPECT_TRUE(util.s_is_closed());
}

TEST(KivtSocketUtilClose, OrderlyCloseGivesUpOnASilentSenderAfterTheTransportTimeout) {
    kiv_testing::KivtTcpPair pair;
    KivtSocketUtil util(pair.takeClient(), false);
    util.setTimeout(1, 0);
    util.s_send("kept", 4, 0);
    kiv_testing::KivpLogCapture log;
    const auto start = Clock::now();
    // No sender ever reports here, so the close has to use up the whole time-out of 1 second
    // before it goes on by itself.
    util.s_close(false, false);
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_GE(took, 0.9);
    EXPECT_LT(took, 3.0);
    EXPECT_TRUE(util.s_is_closed());
    EXPECT_TRUE(log.contains("The sender did not finish within 1 sec"));
    EXPECT_EQ("", pair.serverReceive(10)) << "the sender's buffer is not flushed under it";
}

TEST(KivtSocketUtilClose, ImmediateCloseNeitherWaitsNorFlushes) {
    kiv_testing::KivtTcpPair pair;
    KivtSocketUtil util(pair.takeClient(), false);
    // With 30 seconds to wait, a close that waited for the sender at all would plainly miss the
    // bound of one second.
    util.setTimeout(30, 0);
    util.s_send("kept", 4, 0);
    const auto start = Clock::now();
    util.s_close(true, false);
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 1.0);
    EXPECT_EQ("", pair.serverReceive(10));
}

TEST(KivtSocketUtilClose, ClosedUtilRefusesSocketCallsButHandsOutBufferedBytes) {
    kiv_testing::KivtTcpPair pair;
    KivtSocketUtil util(pair.takeClient(), false);
    pair.serverSend("123456");
    char buffer[3];
    // One socket read takes all six bytes and hands out three, so the other three are in the
    // buffer when the descriptor goes.
    ASSERT_EQ(3u, util.s_recv(buffer, sizeof(buffer), 0, true));
    util.s_just_close(true);
    ASSERT_EQ(3u, util.s_recv(buffer, sizeof(buffer), 0, false));
    EXPECT_EQ("456", std::string(buffer, 3));
    try {
        // The buffer is empty now, so this read has to turn to the socket and is refused.
        util.s_recv(buffer, sizeof(buffer), 0, true);
        FAIL() << "no exception";
    } catch (const KivtIOException& e) {
        EXPECT_EQ("No socket is bound at _recv.", messageOf(e));
    }
    util.s_send("x", 1, 0);
    try {
        util.s_flush();
        FAIL() << "no exception";
    } catch (const KivtIOException& e) {
        EXPECT_EQ("No socket is bound at _send.", messageOf(e));
    }
}

TEST(KivtSocketUtilClose, ProhibitedCloseLeavesTheDescriptorToItsOwner) {
    kiv_testing::KivtTcpPair pair;
    // Only looked at, not taken: the pair stays the owner, and the true passed below tells the
    // util to leave the close to it.
    const int fd = pair.client();
    {
        KivtSocketUtil util(fd, true);
        util.s_just_close(true);
        // F_GETFD gives -1 only for a descriptor that is not open, so this tests whether it
        // survived without changing it.
        EXPECT_NE(-1, fcntl(fd, F_GETFD));
        EXPECT_FALSE(util.s_is_closed());
    }
    // The inner scope has destroyed the util by now, so its destructor has to respect the
    // prohibition too.
    EXPECT_NE(-1, fcntl(fd, F_GETFD));
    {
        KivtSocketUtil util(fd, true);
        util.s_send("bye", 3, 0);
        // Reported beforehand, so the orderly close below flushes at once instead of waiting for a
        // sender on this same thread.
        util.notifySenderFinished();
        util.s_close(false, false);
    }
    EXPECT_NE(-1, fcntl(fd, F_GETFD));
    EXPECT_EQ("bye", pair.serverReceive(10)) << "flushed, then shut down";
}

TEST(KivtSocketUtilSettings, TimeoutSlicesFollowTheTransportTimeout) {
    struct Case {
        unsigned timeout;
        unsigned specified;
        long slice;
    };
    // With no slice given, the expected one is an eighth of the time-out, rounded down: 16 gives 2
    // and 180 gives 22. A given slice is taken as it stands: 30 with 3 gives 3.
    for (const Case& c : {Case {16, 0, 2}, Case {30, 3, 3}, Case {8, 0, 1}, Case {180, 0, 22}}) {
        kiv_testing::KivtTcpPair pair;
        KivtSocketUtil util(pair.takeClient(), false);
        util.setTimeout(c.timeout, c.specified);
        timeval snd {};
        timeval rcv {};
        socklen_t length = sizeof(snd);
        getsockopt(util.getSock(), SOL_SOCKET, SO_SNDTIMEO, &snd, &length);
        // getsockopt writes the length back, so it is set again before each call.
        length = sizeof(rcv);
        getsockopt(util.getSock(), SOL_SOCKET, SO_RCVTIMEO, &rcv, &length);
        EXPECT_EQ(c.slice, static_cast<long>(snd.tv_sec)) << c.timeout << "/" << c.specified;
        EXPECT_EQ(c.slice, static_cast<long>(rcv.tv_sec)) << c.timeout << "/" << c.specified;
        EXPECT_EQ(c.timeout, util.getTimeout());
        // Replaces the receive slice by half a second, whichever of the slices above was set.
        util.setNoBlockRecvMessagetBoundary();
        length = sizeof(rcv);
        getsockopt(util.getSock(), SOL_SOCKET, SO_RCVTIMEO, &rcv, &length);
        EXPECT_EQ(0, static_cast<long>(rcv.tv_sec));
        EXPECT_EQ(500000, static_cast<long>(rcv.tv_usec));
    }
    EXPECT_EQ(500000u, KivtSocketUtil::_guess_short_timeout(-1, 0));
}

TEST(KivtSocketUtilSettings, TimeoutOnABadDescriptorFails) {
    int error = 0;
    EXPECT_EQ(-1, KivtSocketUtil::_set_timeout(-1, 10, 0, "for creating connection", &error));
    EXPECT_EQ(EBADF, error);
    // A time-out of 0 sets nothing, so even a bad descriptor gives success here, despite the slice
    // of 3.
    EXPECT_EQ(0, KivtSocketUtil::_set_timeout(-1, 0, 3, "for creating connection", &error));
    KivtSocketUtil unbound;
    EXPECT_THROW(unbound.setTimeout(5, 0), ::luzo::_rt::LuzoStdException);
    // The failed call must not leave its 5 seconds behind as the util's time-out.
    EXPECT_EQ(0u, unbound.getTimeout());
}

TEST(KivtSocketUtilQueries, AddressesPortsAndDescription) {
    kiv_testing::KivtTcpPair pair;
    const unsigned short local = KivtSocketUtil::_get_sockport(pair.client());
    const unsigned short peer = KivtSocketUtil::_get_peerport(pair.client());
    KivtSocketUtil util(pair.takeClient(), false);
    // Only the local port counts; on loopback both ends share one address, so the ports alone tell
    // them apart.
    EXPECT_TRUE(util.hasPorts(local));
    EXPECT_FALSE(util.hasPorts(peer));
    std::string protocol;
    std::string localText;
    std::string peerText;
    util.queryTransportEndPointDescription(protocol, localText, peerText);
    EXPECT_EQ("TCP", protocol);
    EXPECT_EQ("127.0.0.1:" + std::to_string(local), localText);
    EXPECT_EQ("127.0.0.1:" + std::to_string(peer), peerText);
    EXPECT_EQ(KivtSocketUtil::_get_protoname(), "TCP");
    EXPECT_EQ(0, KivtSocketUtil::_set_sndbuf(util.getSock(), 65536, "for creating connection"));
    EXPECT_EQ(0, KivtSocketUtil::_set_congctrl(util.getSock(), "", "x"));
    EXPECT_EQ("", KivtSocketUtil::_get_congctrl());
}

TEST(KivtSocketUtilQueries, UnconnectedSocketHasNoPeerAndIsAskedAgain) {
    // Never connected, so it has a valid descriptor but no peer. That is answered with an empty
    // text, while a descriptor that is not open makes the name query throw.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    KivtSocketUtil util(fd, false);
    std::string protocol;
    std::string local;
    std::string peer;
    util.queryTransportEndPointDescription(protocol, local, peer);
    EXPECT_EQ("TCP", protocol);
    EXPECT_EQ("", peer);
    EXPECT_EQ("", KivtSocketUtil::_get_peername(fd));
    EXPECT_THROW(KivtSocketUtil::_get_sockname(-1), ::luzo::_rt::LuzoStdException);
}

TEST(KivtSocketUtilQueries, AnotherProcessCannotTakeTheUtil) {
    KivtSocketUtil util;
    EXPECT_THROW(util.exportViaIPCIOFilter(nullptr), ::_kiv::ipc::KivInterProcessException);
    EXPECT_THROW(util.importViaIPCIOFilter(nullptr), ::_kiv::ipc::KivInterProcessException);
    EXPECT_THROW(util.getStatisticsRcordingParameters(), ::luzo::_rt::LuzoIllegalStateException);
    // A util constructed without a socket counts as closed from the start.
    EXPECT_TRUE(util.s_is_closed());
}

}  // namespace

namespace {

// A TCP util sends each message whole, so it holds nothing back for coalescing: a short answer
// must not wait out the peer's delayed acknowledgement.
TEST(KivtSocketUtilSetup, ATcpSocketSendsWithoutDelay) {
    kiv_testing::KivtTcpPair pair;
    KivtSocketUtil util(pair.takeClient(), false);
    int on = 0;
    socklen_t length = sizeof(on);
    // Nothing but the construction has touched the option, so a value other than 0 shows that the
    // util sets it by itself.
    ASSERT_EQ(0, getsockopt(util.getSock(), IPPROTO_TCP, TCP_NODELAY, &on, &length));
    EXPECT_NE(0, on);
}

// An orderly close waits for the sender to report it has finished, then flushes what is buffered
// and closes; the report, not a poll, lets it go on.
TEST(KivtSocketUtilClose, AnOrderlyCloseWaitsForTheSenderThenFlushes) {
    kiv_testing::KivtTcpPair pair;
    KivtSocketUtil util(pair.takeClient(), false);
    // A minute is far beyond the 10 seconds waited below, so a close that only went on at its
    // time-out would fail the test.
    util.setTimeout(60, 60);
    util.s_send("tail", 4, 0);
    auto closing = std::async(std::launch::async, [&] { util.s_close(false, false); });
    EXPECT_EQ(std::future_status::timeout, closing.wait_for(std::chrono::milliseconds(50)));
    util.notifySenderFinished();
    ASSERT_EQ(std::future_status::ready, closing.wait_for(std::chrono::seconds(10)));
    EXPECT_TRUE(util.s_is_closed());
    std::string got;
    char buffer[16];
    ssize_t r = 0;
    // Reads until the peer's end of stream, so it collects anything sent beyond the expected four
    // bytes as well; the loop ends because the util has closed.
    while ((r = recv(pair.server(), buffer, sizeof(buffer), 0)) > 0) {
        got.append(buffer, static_cast<size_t>(r));
    }
    EXPECT_EQ("tail", got);
}

}  // namespace
