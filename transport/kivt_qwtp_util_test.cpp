/*
 * Tests the QwTP util against real connections on 127.0.0.1. The first two tests call the static
 * functions on bare handles. The others use a fixture that wraps both ends of a pair in utils, and
 * let threads send, receive and close against each other to check time-outs, the end of the
 * stream, descriptions and error texts. Several of them depend on real time, so their waits have
 * to stay in proportion to the time-outs they set.
 */
#include "transport/kivt_qwtp_util.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "runtime/util/kivu_statistics_recorder.h"
#include "transport/io/kivt_exceptions.h"
#include "transport/kivt_transport_pairs_test.h"

namespace {

using _kiv::transport::KivtQwtpUtil;
using _kiv::transport::KivtQwtpUtilStatistics;
using _kiv::transport::KivtQwtpUtilStatisticsListener;
using _kiv::transport::io::KivtIOException;

using kiv_testing::ioMessageOf;

// Takes the snapshots and writes nothing.
class Discard : public KivtQwtpUtilStatisticsListener {
public:
    const std::string& getDestination() const override { return destination_; }
    bool onSetup(const _kiv::util::KivuStatisticsRecorderParameters&, const std::string&) override { return true; }
    void onUpdate(const tm*, int32_t, const KivtQwtpUtilStatistics& current, const KivtQwtpUtilStatistics&, int64_t,
                  bool) override {
        // Keeps the MSS of the latest snapshot, which the description test compares with the one
        // it asked for.
        mss = current.qwtp_mss();
    }
    uint64_t mss = 0;

private:
    std::string destination_ = "nowhere";
};

TEST(QwtpUtilModes, NamesFlagsAndLetters) {
    struct Row {
        unsigned short flags;
        const char* name;
        const char* letter;
    };
    // Only a single known flag has a name. 3 and 5 are sums of two flags and 32 is an unknown one,
    // so like 0 they give an empty name and the letter N.
    const Row rows[] = {{1, "FAIR", "F"},  {2, "FAIR_FAST_START", "S"}, {4, "AGGRESSIVE", "A"},
                        {8, "MODEST", "M"}, {16, "TARGET", "T"},         {0, "", "N"},
                        {3, "", "N"},       {5, "", "N"},                {32, "", "N"}};
    for (const Row& row : rows) {
        EXPECT_EQ(row.name, KivtQwtpUtil::_get_congctrl_as_string(row.flags)) << row.flags;
        EXPECT_EQ(row.letter, KivtQwtpUtil::_get_congctrl_as_short_string(row.name)) << row.flags;
        // An empty name stands for several flag values in the table, so the way back is checked
        // for named rows only.
        if (*row.name != '\0') {
            EXPECT_EQ(row.flags, KivtQwtpUtil::_get_congctrl_as_KIVP_flags(row.name));
        }
    }
    // Names match in any case but only as a whole: "FAIRER" begins like a known name and still
    // gives 0.
    EXPECT_EQ(1, KivtQwtpUtil::_get_congctrl_as_KIVP_flags("fair"));
    EXPECT_EQ(0, KivtQwtpUtil::_get_congctrl_as_KIVP_flags("FAIRER"));
    EXPECT_EQ("S", KivtQwtpUtil::_get_congctrl_as_short_string("fair_fast_start"));
    EXPECT_EQ("QwTP", KivtQwtpUtil::_get_protoname());
}

TEST(QwtpUtilStatics, SettingsOnANewSocketAndTheirRefusals) {
    kiv_testing::KivtQwtpPair pair;
    const int h = pair.client();
    const std::string label = "for creating connection";
    int error = 0;
    EXPECT_EQ(0, KivtQwtpUtil::_set_congctrl(h, "mOdEsT", label, &error));
    EXPECT_EQ(0, KivtQwtpUtil::_set_congctrl(h, "", label, &error));
    // Cleared first, so that a 0 afterwards shows that the refusal itself left errno alone.
    errno = 0;
    EXPECT_EQ(-1, KivtQwtpUtil::_set_congctrl(h, "TARGET", label, &error));
    EXPECT_EQ(0, errno) << "TARGET is refused without an errno";
    EXPECT_EQ(0, KivtQwtpUtil::_set_congctrl_by_KIVP_flags(h, 3, label)) << "two flags set nothing";
    EXPECT_EQ(-1, KivtQwtpUtil::_set_congctrl_by_KIVP_flags(h, 16, label));
    EXPECT_EQ(0, KivtQwtpUtil::_set_pace_ctrl(h, true, label, &error));
    EXPECT_EQ(0, KivtQwtpUtil::_set_sndbuf(h, 1 << 22, label, &error));
    EXPECT_EQ(0, KivtQwtpUtil::_set_rcvbuf(h, 1 << 22, label, &error));
    EXPECT_EQ(0, KivtQwtpUtil::_set_target_throughput(h, 1000, label));

    error = 0;
    EXPECT_EQ(-1, KivtQwtpUtil::_set_mss(h, 10, label, &error)) << "below what a datagram needs";
    EXPECT_EQ(EINVAL, error);
    // The handle number 60000 belongs to no open socket here and serves below as the handle that
    // cannot be read.
    EXPECT_EQ(-1, KivtQwtpUtil::_set_sndbuf(60000, 1, label, &error));
    EXPECT_EQ(EINVAL, error) << "a handle nobody opened";

    ASSERT_EQ(0, KivtQwtpUtil::_set_timeout(h, 30, 3, label, &error));
    ASSERT_EQ(0, KivtQwtpUtil::_set_short_recv_timeout(h, 16, label));
    EXPECT_EQ(64000u, KivtQwtpUtil::_guess_short_timeout(h, 16)) << "round trip on 127.0.0.1 is below 32 ms";
    // Without a round trip to go by, the result is the same 500000 usec that caps the short
    // time-out of TCP.
    EXPECT_EQ(500000u, KivtQwtpUtil::_guess_short_timeout(60000, 16)) << "no state record";
    EXPECT_EQ(pair.udpPort(), KivtQwtpUtil::_get_udp_port(pair.server()));
    EXPECT_THROW(KivtQwtpUtil::_get_udp_port(60000), ::luzo::_rt::LuzoStdException);
    EXPECT_EQ("", KivtQwtpUtil::_get_sockname(0)) << "not a socket";
    EXPECT_THROW(KivtQwtpUtil::_get_peername(60000), ::luzo::_rt::LuzoStdException) << "only ENOTSOCK is empty";
}

class QwtpUtilPair : public ::testing::Test {
protected:
    void SetUp() override {
        // The 1452 is the MSS that the description test expects to find again in the snapshot.
        pair_ = std::make_unique<kiv_testing::KivtQwtpPair>(1452);
        // The two target throughputs, -5 and 1000000, differ so that the first test can tell which
        // util returns which.
        client_ = std::make_unique<KivtQwtpUtil>(pair_->takeClient(), -5, false);
        server_ = std::make_unique<KivtQwtpUtil>(pair_->takeServer(), 1000000, false);
        client_->setTimeout(10, 0);
        server_->setTimeout(10, 0);
    }
    std::unique_ptr<kiv_testing::KivtQwtpPair> pair_;
    std::unique_ptr<KivtQwtpUtil> client_;
    std::unique_ptr<KivtQwtpUtil> server_;
};

TEST_F(QwtpUtilPair, BytesCrossBothWaysAndPeerProgressIsSeen) {
    std::vector<uint8_t> data(1 << 20);
    for (size_t i = 0; i < data.size(); ++i) {
        // The values step by 13 and wrap at 256: 1, 14, 27 and so on, with 248 at index 19
        // followed by 5. Neighbours always differ, so a shifted or lost byte shows in the
        // comparison.
        data[i] = static_cast<uint8_t>(i * 13 + 1);
    }
    EXPECT_FALSE(client_->_check_ack_seq_updated()) << "nothing sent yet";
    EXPECT_EQ(data, kiv_testing::echoedThrough(*client_, *server_, data, 0));
    EXPECT_TRUE(client_->_check_ack_seq_updated()) << "the peer took what was sent";
    // Progress is reported once: the call before took note of it, and nothing was sent since.
    EXPECT_FALSE(client_->_check_ack_seq_updated());
    EXPECT_EQ(static_cast<int64_t>(data.size()), client_->tx());
    EXPECT_EQ(static_cast<int64_t>(data.size()), server_->rx());
    EXPECT_EQ(-5, client_->applyTargetThroughput());
    EXPECT_EQ(1000000, server_->applyTargetThroughput());
    EXPECT_TRUE(server_->hasPorts(kiv_testing::KivtQwtpPair::PORT, pair_->udpPort()));
    // Both ports have to match; this line and the next change one of them at a time.
    EXPECT_FALSE(server_->hasPorts(kiv_testing::KivtQwtpPair::PORT, pair_->udpPort() + 1));
    EXPECT_FALSE(server_->hasPorts(kiv_testing::KivtQwtpPair::PORT + 1, pair_->udpPort()));
    client_->s_close(true, false);
    char byte = 0;
    EXPECT_EQ(0u, server_->s_recv(&byte, 1, 0, false)) << "the end of the stream";
}

// A stream that stands still for longer than the transport time-out (here the peer has nothing to
// say; under loss a lost tail waits for its resend) is not given up on while the peer's packets
// still arrive: the libraries' liveness pings and their answers keep coming every second.
TEST_F(QwtpUtilPair, AWaitOnALinkThatStillCarriesPacketsOutlastsTheTimeOut) {
    client_->setTimeout(2, 0);
    auto receiver = std::async(std::launch::async, [&] {
        char byte = 0;
        return ioMessageOf([&] {
            // A wrong count or byte throws, so it cannot pass as the "no exception" expected at
            // the end.
            if (client_->s_recv(&byte, 1, 0, false) != 1 || byte != 'x') throw std::runtime_error("no byte");
        });
    });
    // Twice the time-out of silence in the stream, then the byte it waits for.
    if (receiver.wait_for(std::chrono::seconds(4)) == std::future_status::ready) {
        FAIL() << "given up: " << receiver.get();
    }
    server_->s_send("x", 1, 0);
    server_->s_flush();
    ASSERT_EQ(receiver.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(receiver.get(), "no exception");
}

// As over TCP, a close does not wait out the receive under way in another thread: the receiver
// sees the end of the stream and leaves.
TEST_F(QwtpUtilPair, ACloseWhileTheReceiverWaitsEndsItsWaitAsTheEndOfTheStream) {
    auto receiver = std::async(std::launch::async, [&] {
        char buffer[8];
        try {
            return server_->s_recv(buffer, sizeof(buffer), 0, true);
        } catch (const KivtIOException&) {
            // No receive into 8 bytes can return 98, so an exception stays distinct from a count
            // and from the 0 of an ended stream.
            return size_t {98};
        }
    });
    // Gives the other thread time to get into its receive before the close.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    server_->s_close(true, false);
    EXPECT_TRUE(server_->s_is_closed());
    ASSERT_EQ(std::future_status::ready, receiver.wait_for(std::chrono::seconds(5)));
    EXPECT_EQ(0u, receiver.get());
}

// Receiving apart, the peer library's acknowledgements and pings of what this side keeps sending show
// nothing of the program above it: a peer that sends no data of its own is given up at the time-out
// (2 s), one whose data keeps coming, more slowly than a slice, is waited for.
TEST_F(QwtpUtilPair, AReceiveRunApartCountsOnlyThePeersData) {
    for (const bool peerTrickles : {false, true}) {
        SCOPED_TRACE(peerTrickles ? "trickling peer" : "silent peer");
        // The second round needs a fresh pair, as the first one ended in a time-out. Both utils go
        // before SetUp replaces the pair they came from.
        if (peerTrickles) {
            client_.reset();
            server_.reset();
            SetUp();
        }
        client_->setTimeout(2, 0);
        client_->setTimeoutMonitorReceivingApart(true);
        std::atomic<bool> stop {false};
        // This traffic draws acknowledgements from the peer's library all the time, which a
        // receive run apart must not take for data. It goes on until stop is set.
        std::thread keepAlive([&] {
            while (!stop) {
                try {
                    client_->s_send("n", 1, 0);
                    client_->s_flush();
                } catch (const KivtIOException&) {
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
        });
        std::thread trickle([&] {
            // Ten letters at 400 ms each take about 4 s, twice the time-out, while no single gap
            // comes near 2 s. With a silent peer the loop ends at once.
            for (int i = 0; i < 10 && peerTrickles; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(400));
                server_->s_send("t", 1, 0);
                server_->s_flush();
            }
        });
        const auto start = std::chrono::steady_clock::now();
        auto receiver = std::async(std::launch::async, [this] {
            char buffer[10];
            try {
                // The receive asks for all ten bytes, so it returns only with the last letter.
                return std::string(buffer, client_->s_recv(buffer, sizeof(buffer), 0, true));
            } catch (const KivtIOException& e) {
                return e.getMessages();
            }
        });
        const bool ended = receiver.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        trickle.join();
        if (!ended) {
            server_->s_send("0123456789", 10, 0);  // lets the receive go
            server_->s_flush();
        }
        const std::string outcome = receiver.get();
        // Both threads are joined before the first assertion that can leave the test, as
        // destroying a running std::thread ends the process.
        stop = true;
        keepAlive.join();
        ASSERT_TRUE(ended) << outcome;
        if (peerTrickles) {
            EXPECT_EQ("tttttttttt", outcome);
        } else {
            EXPECT_EQ("A transport on a socket was timed out.", outcome);
            // The bounds lie wide around 2 s, since a time-out is only noticed when a slice has
            // run out.
            EXPECT_GE(took, 1.5);
            EXPECT_LT(took, 4.5);
        }
    }
}

TEST_F(QwtpUtilPair, TheDescriptionShowsTheModeAndTheLargestMssRecorded) {
    std::string protocol;
    std::string local;
    std::string peer;
    client_->queryTransportEndPointDescription(protocol, local, peer);
    EXPECT_EQ("QwTP [N]", protocol);
    EXPECT_EQ(peer.rfind("127.0.0.1:", 0), 0u) << peer;
    EXPECT_EQ(local.rfind("127.0.0.1:", 0), 0u) << local;
    // Flag 0 names no mode, so the description keeps its N.
    client_->setCongestionMode(0);
    client_->queryTransportEndPointDescription(protocol, local, peer);
    EXPECT_EQ("QwTP [N]", protocol);
    client_->setCongestionMode(2);
    EXPECT_EQ("FAIR_FAST_START", client_->getCongestionModeName());
    client_->queryTransportEndPointDescription(protocol, local, peer);
    EXPECT_EQ("QwTP [S]", protocol);
    // TARGET is refused with an exception, and an unknown name below is ignored; both leave the
    // mode that was set before.
    EXPECT_THROW(client_->setCongestionMode(16), ::luzo::_rt::LuzoStdException);
    EXPECT_EQ("FAIR_FAST_START", client_->getCongestionModeName());
    client_->notifyQwtpCongestionMode("bogus");
    EXPECT_EQ("FAIR_FAST_START", client_->getCongestionModeName());
    client_->setCongestionMode(1);

    Discard listener;
    _kiv::util::KivuStatisticsRecorderDefaultParameters parameters;
    parameters.setQwtpStatisticsListener(&listener);
    client_->setupStatisticsRecording(1, parameters);
    // The first snapshot has to arrive during the setup itself, as nothing waits for it here.
    ASSERT_EQ(1452u, listener.mss);
    client_->queryTransportEndPointDescription(protocol, local, peer);
    EXPECT_EQ("QwTP [F / MSS1452]", protocol);
    // The listener is a local of this test, so the recording has to end before it goes.
    client_->teardownStatisticsRecording();
}

TEST_F(QwtpUtilPair, ShortReceiveModeFollowsTheRoundTripAndLibraryErrorsNameQwtp) {
    client_->setTimeout(4, 0);
    client_->setNoBlockRecvMessagetBoundary();
    char byte = 0;
    // With nothing received at a message boundary, the short mode gives up after one slice instead
    // of waiting out the 4 s.
    EXPECT_THROW(client_->s_recv(&byte, 1, 0, true), _kiv::transport::io::KivtTimeoutException);

    // A util that may not close its handle, so the test can pull it from under it.
    KivtQwtpUtil borrowed(server_->getSock(), -1, true);
    server_->s_just_close(true);
    EXPECT_EQ("Qwtp error in receiving on a socket.", ioMessageOf([&] { borrowed.s_recv(&byte, 1, 0, false); }));
    // This only fills the send buffer, so the closed handle is first noticed in the flush. The
    // text for sending is the same for every transport, while the one for receiving comes from the
    // profile.
    borrowed.s_send("x", 1, 0);
    EXPECT_EQ("Socket error in sending on a socket.", ioMessageOf([&] { borrowed.s_flush(); }));
    // The closing util has dropped its handle, so it refuses before it calls the library.
    EXPECT_EQ("No socket is bound.", ioMessageOf([&] { server_->s_recv(&byte, 1, 0, false); }));
}

}  // namespace
