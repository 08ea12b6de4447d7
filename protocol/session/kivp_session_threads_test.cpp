// The channel threads on their own half over a TCP pair on 127.0.0.1: the sender's pacing and
// its stop and halt, the receiver at the end of the peer's stream and with a message it cannot
// route, the primary channel's abort and the event thread's steps, on the synthetic clock.

#include <gtest/gtest.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "protocol/session/filter/kivp_session_channel_bonding_filter.h"
#include "protocol/session/kivp_session_event_handler.h"
#include "protocol/session/kivp_session_halves_test.h"
#include "protocol/session/kivp_session_primary_channel.h"
#include "protocol/session/kivp_session_receiver.h"
#include "protocol/session/kivp_session_sender.h"
#include "transport/kivt_clock.h"

namespace {

using namespace kiv_testing::halves;
using _kiv::proto::filter::KivpSessionChannelBondingFilter;

const Mix PLAIN {false, false, false, false};

std::vector<int> firstWaits(Script& script, size_t n) {
    std::lock_guard<std::mutex> lock(script.mutex);
    return std::vector<int>(script.waits.begin(), script.waits.begin() + static_cast<long>(std::min(n, script.waits.size())));
}

// A request of the operation SEQ, for the script to hand out or the peer to write.
KivpRequestMessage* sequencedRequest() {
    std::unique_ptr<KivpRequestMessage> request(KivpRequestMessage::createInstance(false));
    request->setOperationSequence(SEQ);
    return request.release();
}

// A client and a serving half over one TCP pair. run() gives the client one request to send and
// begins both; the halves end when the pair goes.
struct Connected {
    kiv_testing::KivtTcpPair pair;
    Half client;
    Half server;

    explicit Connected(const Mix& mix) : client(false, pair.takeClient(), mix), server(true, dup(pair.server()), mix) {}
    ~Connected() {
        client.channel->end();
        server.channel->end();
    }
    void run() {
        client.script.add({sequencedRequest()});
        server.channel->begin();
        client.channel->begin();
    }
};

// Counted past the record's cap: a sender left idle on the synthetic clock fills it quickly.
size_t waitsSoFar(Script& script) {
    std::lock_guard<std::mutex> lock(script.mutex);
    return script.waitCount;
}

TEST(KivpSessionThreadsTest, SenderIdleWaitsBackOffAndRestartAfterWork) {
    kiv_testing::KivpSyntheticClock clock;
    kiv_testing::KivtTcpPair pair;
    Half half(false, pair.takeClient(), PLAIN);
    {
        std::lock_guard<std::mutex> lock(half.script.mutex);
        half.script.holdUntilWaits = 10;
    }
    half.script.add({sequencedRequest()});
    half.channel->begin();
    ASSERT_TRUE(eventually([&] { return waitsSoFar(half.script) >= 13; }));
    half.channel->end();
    EXPECT_EQ(firstWaits(half.script, 13),
              (std::vector<int> {0, 1000, 2000, 4000, 8000, 16000, 32000, 64000, 64000, 64000, 1000, 2000, 4000}));
    EXPECT_EQ(half.script.completed.load(), 1);
}

TEST(KivpSessionThreadsTest, SenderStopAloneDoesNotEndItsLoopHaltDoes) {
    kiv_testing::KivpSyntheticClock clock;
    kiv_testing::KivtTcpPair pair;
    Half half(false, pair.takeClient(), PLAIN);
    half.channel->begin();
    KivpSessionSender* sender = half.channel->getSender();
    sender->stop();
    const size_t atStop = waitsSoFar(half.script);
    EXPECT_TRUE(eventually([&] { return waitsSoFar(half.script) > atStop + 20; }))
        << atStop << " waits at the stop, " << waitsSoFar(half.script) << " now";
    EXPECT_FALSE(sender->isFinished());
    sender->halt();
    sender->join();
    EXPECT_TRUE(sender->isFinished());
    half.channel->end();
}

TEST(KivpSessionThreadsTest, EndOfTheStreamWaitsTheTransportTimeOnTheClock) {
    struct Case {
        unsigned int timeout;
        bool ends;
    };
    for (const Case& c : std::vector<Case> {{30, true}, {0, false}}) {
        SCOPED_TRACE(c.timeout);
        kiv_testing::KivpSyntheticClock clock;
        KivpLogCapture capture;
        kiv_testing::KivtTcpPair pair;
        Half half(true, dup(pair.server()), PLAIN);
        half.channel->getTxcTep()->setTimeout(c.timeout, 0);
        const long long start = clock.nowMicroseconds();
        half.channel->begin();
        pair.closeClient();
        if (c.ends) {
            ASSERT_TRUE(eventually([&] { return half.channel->getReceiver()->isFinished(); }));
            EXPECT_TRUE(capture.contains("wait_on_eos started (30 sec, ch=0)."));
            EXPECT_TRUE(capture.contains("Transport timeout is detected in waiting on end of stream (30 sec)."));
            EXPECT_GE(clock.nowMicroseconds() - start, 30LL * 1000000);
            EXPECT_TRUE(half.handler->isAborted());
            EXPECT_EQ(half.handler->getAbortReason(), 0xBFFC);
        } else {
            // Without a transport time the receiver waits on, a minute of the clock and more.
            ASSERT_TRUE(eventually([&] { return clock.nowMicroseconds() - start > 120LL * 1000000; }));
            EXPECT_FALSE(half.channel->getReceiver()->isFinished());
            EXPECT_FALSE(capture.contains("wait_on_eos started"));
        }
        half.channel->end();
    }
}

TEST(KivpSessionThreadsTest, ASecureMessageAtAReceiverWithoutDecryptionIsAnInternalError) {
    KivpLogCapture capture;
    BadPeer peer(PLAIN);
    std::unique_ptr<KivpRequestMessage> request(sequencedRequest());
    auto e = encryptor();
    peer.write(wireOf(*request, e.get()));
    EXPECT_EQ(peer.resetReason(), 0xFFFE);
    EXPECT_TRUE(eventually([&] { return peer.half->handler->isAborted(); }));
    EXPECT_EQ(peer.half->handler->getAbortReason(), 0xFFFE);
    EXPECT_TRUE(capture.contains("Internal error."));
    peer.half->channel->end();
    EXPECT_TRUE(peer.half->script.receivedKinds().empty());
    // The secure message itself is freed: LeakSanitizer would report it at exit.
}

TEST(KivpSessionThreadsTest, AnEncodedSendWhoseReportRaisesEndsTheSenderAndLeaksNothing) {
    for (const Mix& mix : std::vector<Mix> {{false, false, true, false}, {true, false, false, false}}) {
        SCOPED_TRACE(mix.secure() ? "secure" : "compressed");
        Connected halves(mix);
        halves.client.script.raiseOnComplete = true;
        halves.run();
        EXPECT_TRUE(eventually([&] { return halves.client.channel->getSender()->isFinished(); }));
        EXPECT_TRUE(halves.client.handler->isAborted());
        EXPECT_EQ(halves.client.handler->getAbortReason(), 0xFFFE);
        EXPECT_TRUE(eventually([&] { return halves.server.script.notified.load() == 1; }));
    }
}

// A driver that fails after it handed a message out (an operation's FIN made just before the peer
// was found gone): the message is reported failed and freed, not left in the pass's slots.
TEST(KivpSessionThreadsTest, AMessageHandedOutByANextThatRaisesIsReportedFailedAndFreed) {
    Connected halves(PLAIN);
    halves.client.script.raiseAfterNext = true;
    halves.run();
    EXPECT_TRUE(eventually([&] { return halves.client.channel->getSender()->isFinished(); }));
    EXPECT_EQ(halves.client.script.failed.load(), 1);
    EXPECT_EQ(halves.client.script.completed.load(), 0);
}

TEST(KivpSessionThreadsTest, PrimaryChannelAbortSendsOneResetSignalTheSessionCompletes) {
    kiv_testing::KivtTcpPair pair;
    ReceivedCounter listener;
    StageHandler handler(false, &listener);
    std::unique_ptr<KivpSessionPrimaryChannel> channel(KivpSessionPrimaryChannel::createInstance(
        _kiv::transport::KivtTxCtrlEndPoint::createWithSocket(dup(pair.client()), false), &handler, false));
    channel->abort(0x9FFD);
    EXPECT_TRUE(handler.isAborted());
    EXPECT_EQ(handler.getAbortReason(), 0x9FFD);
    channel.reset();
    std::unique_ptr<_kiv::transport::KivtTxCtrlEndPoint> peer(
        _kiv::transport::KivtTxCtrlEndPoint::createWithSocket(pair.server(), true));
    pair.closeClient();
    int signals = 0;
    uint16_t reason = 0;
    for (;;) {
        KivpRequestMessage* request = nullptr;
        KivpResponseMessage* response = nullptr;
        KivpFileRequestMessage* fileRequest = nullptr;
        KivpFileResponseMessage* fileResponse = nullptr;
        KivpFileSyncRequestMessage* fileSyncRequest = nullptr;
        KivpFileSyncResponseMessage* fileSyncResponse = nullptr;
        KivpDataChunkMessage* dataChunk = nullptr;
        KivpTextBlockMessage* textBlock = nullptr;
        KivpSignalMessage* signal = nullptr;
        KivpNopMessage* nop = nullptr;
        KivpCompressedMessage* compressed = nullptr;
        KivpSecureMessage* secure = nullptr;
        bool endOfStream = false;
        peer->receiveNextMessage({.request = &request,
                                  .response = &response,
                                  .fileRequest = &fileRequest,
                                  .dataChunk = &dataChunk,
                                  .fileResponse = &fileResponse,
                                  .fileSyncRequest = &fileSyncRequest,
                                  .fileSyncResponse = &fileSyncResponse,
                                  .textBlock = &textBlock,
                                  .signal = &signal,
                                  .nop = &nop,
                                  .compressed = &compressed,
                                  .secure = &secure},
                                 &endOfStream);
        std::unique_ptr<KivpSignalMessage> owned(signal);
        if (endOfStream) {
            break;
        }
        ASSERT_NE(signal, nullptr);
        ++signals;
        reason = signal->getResetReason();
    }
    EXPECT_EQ(signals, 1);
    EXPECT_EQ(reason, 0x9FFD);
}

// The Signal an abort sends stays the aborting stage's until its completion returns, and is freed
// also when that completion raises (the operation it reaches fails it): for the receiver's, the
// sender's and the primary channel's abort. LeakSanitizer reports a lost one at exit.
TEST(KivpSessionThreadsTest, AnAbortWhoseSignalCompletionRaisesStillSendsTheSignalAndFreesIt) {
    struct Case {
        const char* name;
        std::function<void(Half&, int fd)> abort;
    };
    // A bonded channel's stages leave the session alive to complete the Signal, as a bonded
    // session's receiver does when its channel fails.
    using EndPoint = _kiv::transport::KivtTxCtrlEndPoint;
    using Bonded = std::function<void(EndPoint*, KivpSessionChannelBondingFilter*)>;
    const auto bonded = [](Half& half, int fd, const Bonded& abort) {
        std::unique_ptr<EndPoint> endPoint(EndPoint::createWithSocket(fd, false));
        std::unique_ptr<KivpSessionChannelBondingFilter> bonding(
            KivpSessionChannelBondingFilter::createInstance(half.handler.get()));
        abort(endPoint.get(), bonding.get());
    };
    const std::vector<Case> cases = {
        {"receiver",
         [&](Half& half, int fd) {
             bonded(half, fd, [&](EndPoint* endPoint, KivpSessionChannelBondingFilter* bond) {
                 std::unique_ptr<KivpSessionReceiver> receiver(
                     KivpSessionReceiver::createInstance(endPoint, half.handler.get(), half.channel.get(), bond));
                 lr::LuzoIllegalStateException failure("kiv_testing::halves", __LINE__, "the operation failed");
                 receiver->abort(failure);
             });
         }},
        {"sender",
         [&](Half& half, int fd) {
             bonded(half, fd, [&](EndPoint* endPoint, KivpSessionChannelBondingFilter* bond) {
                 std::unique_ptr<KivpSessionSender> sender(
                     KivpSessionSender::createInstance(endPoint, half.handler.get(), half.channel.get(), bond));
                 lr::LuzoIllegalStateException failure("kiv_testing::halves", __LINE__, "the operation failed");
                 sender->abort(failure);
             });
         }},
        {"primary channel",
         [](Half& half, int fd) {
             std::unique_ptr<KivpSessionPrimaryChannel> channel(KivpSessionPrimaryChannel::createInstance(
                 _kiv::transport::KivtTxCtrlEndPoint::createWithSocket(fd, false), half.handler.get(), false));
             // The raised completion may reach the caller here.
             try {
                 channel->abort(0x9FFD);
             } catch (const lr::LuzoException&) {
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kiv_testing::KivtTcpPair pair;
        // The session's own Signal carries sequence 0: the operation of that sequence completes it.
        Half half(true, dup(pair.server()), PLAIN, 0);
        half.script.raiseOnComplete = true;
        c.abort(half, dup(pair.server()));
        EXPECT_NE(BadPeer::resetReasonAt(pair.client()), 0);
        EXPECT_EQ(half.script.completed.load(), 0);
    }
}

TEST(KivpSessionThreadsTest, EventThreadStepsOnTheClockUntilTheSessionFinishes) {
    kiv_testing::KivpSyntheticClock clock;
    ReceivedCounter listener;
    StageHandler handler(false, &listener);
    std::unique_ptr<KivpSessionEventHandler> events(KivpSessionEventHandler::createInstance(&handler));
    events->start();
    ASSERT_TRUE(eventually([&] { return clock.waits().size() >= 5; }));
    handler._abort(0x9FFD);  // no operation left: the session is finished
    events->join();
    const std::vector<long long> steps = clock.waits();
    for (long long step : steps) {
        EXPECT_EQ(step, 64000);
    }
    EXPECT_TRUE(clock.sleeps().empty());
}

// A time source whose timed waits really wait, up to a bound far beyond a step, and count the
// waits a notification ended.
class RungClock : public ::_kiv::transport::KivtTimeSource {
public:
    RungClock() { install(this); }
    ~RungClock() override { install(nullptr); }
    int now(struct timeval* tv) override { return ::gettimeofday(tv, nullptr); }
    void sleep(long long) override { ++sleeps; }
    bool waitFor(std::condition_variable& condition, std::unique_lock<std::mutex>& lock, long long) override {
        ++waits;
        if (condition.wait_for(lock, std::chrono::seconds(20)) == std::cv_status::no_timeout) {
            ++rung;
            return true;
        }
        return false;
    }
    std::atomic<int> waits {0};
    std::atomic<int> rung {0};
    std::atomic<int> sleeps {0};
};

// Joining a session stops its event thread: the stop ends the pause between steps at once,
// instead of the join waiting out the step.
TEST(KivpSessionThreadsTest, StoppingTheEventThreadEndsItsPause) {
    RungClock clock;
    ReceivedCounter listener;
    StageHandler handler(false, &listener);
    std::unique_ptr<KivpSessionEventHandler> events(KivpSessionEventHandler::createInstance(&handler));
    events->start();
    ASSERT_TRUE(eventually([&] { return clock.waits.load() >= 1; }));
    events->stop();
    events->join();
    EXPECT_EQ(clock.rung.load(), 1);
    EXPECT_EQ(clock.waits.load(), 1);
    EXPECT_EQ(clock.sleeps.load(), 0);
}

}  // namespace
