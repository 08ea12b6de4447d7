// Two bonded halves over two TCP pairs on 127.0.0.1: each half is a real session handler with a
// bonding filter and two channels with their real sender and receiver threads, and one
// operation whose driver table hands out scripted messages and records what it is told.

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "protocol/messages/kivp_data_chunk_messages.h"
#include "protocol/messages/kivp_file_request_message.h"
#include "protocol/messages/kivp_file_response_messages.h"
#include "protocol/messages/kivp_file_sync_messages.h"
#include "protocol/messages/kivp_multiple_file_request_message.h"
#include "protocol/messages/kivp_multiple_file_sync_request_message.h"
#include "protocol/messages/kivp_request_message.h"
#include "protocol/messages/kivp_response_message.h"
#include "protocol/messages/kivp_signal_message.h"
#include "protocol/messages/kivp_text_block_messages.h"
#include "protocol/session/filter/kivp_session_channel_bonding_filter.h"
#include "protocol/session/kfmp_sess_driver.h"
#include "protocol/session/kivp_session_channel.h"
#include "protocol/session/kivp_session_channel_default_handler.h"
#include "protocol/session/kivp_session_handler.h"
#include "protocol/session/kivp_session_properties.h"
#include "protocol/session/kivp_session_receiver.h"
#include "protocol/session/kivp_session_sender.h"
#include "protocol/session/kivp_transport_statistics.h"
#include "security/interaction/kivp_notification_events.h"
#include "security/interaction/listener/kivp_event_listeners.h"
#include "testing/kivd_test_driver.h"
#include "testing/kivp_log_capture.h"
#include "transport/kivt_tcp_pair_test.h"
#include "transport/kivt_tx_ctrl_end_point.h"

namespace {

using namespace _kiv::proto;
using namespace _kiv::proto::msg;
using _kiv::proto::filter::KivpSessionChannelBondingFilter;

// Both halves register their operation under this number and push stamps it on every message, so
// what one half sends belongs to the operation of the other.
constexpr uint16_t SEQ = 5;

// The operation's side of the traffic: an outbox the driver table hands out in order, and what
// the session delivered, by kind and message sequence.
struct Traffic {
    // Guards the containers, which the sender threads, the delivering thread and the test use at
    // the same time. Only the test thread adds to sentKinds, so the tests may read that one
    // without the lock.
    std::mutex mutex;
    std::deque<KivpMessage*> outbox;
    std::vector<std::string> sentKinds;
    std::vector<std::string> kinds;
    std::vector<uint32_t> sequences;

    // The outbox owns its messages until next hands them out. Those a test leaves behind when the
    // session ends early are freed here.
    ~Traffic() {
        for (KivpMessage* message : outbox) {
            delete message;
        }
    }
    void push(KivpMessage* message, const std::string& kind) {
        // Stamped before the message enters the outbox, because a sender thread may take it as
        // soon as it is there.
        message->setOperationSequence(SEQ);
        std::lock_guard<std::mutex> lock(mutex);
        outbox.push_back(message);
        sentKinds.push_back(kind);
    }
    // Counts delivered messages other than Nops, so it can be compared directly with the number of
    // messages pushed.
    size_t received() {
        std::lock_guard<std::mutex> lock(mutex);
        return kinds.size();
    }
    void record(const KivpMessage* message) {
        std::lock_guard<std::mutex> lock(mutex);
        // Taken before the Nop check, so the order check covers Nops too. The kinds leave them
        // out, because how many are sent depends on timing and would spoil the comparison with the
        // script.
        sequences.push_back(message->getMessageSequence());
        if (message->isNop()) {
            return;
        }
        kinds.emplace_back(kindOf(message));
    }
    // The casts go to the base type of each kind, so a multiple file request counts as a file
    // request. The names have to match those given to push, since the tests compare both lists
    // word for word.
    static const char* kindOf(const KivpMessage* m) {
        if (dynamic_cast<const KivpRequestMessage*>(m) != nullptr) return "request";
        if (dynamic_cast<const KivpResponseMessage*>(m) != nullptr) return "response";
        if (dynamic_cast<const KivpFileRequestMessage*>(m) != nullptr) return "file request";
        if (dynamic_cast<const KivpFileResponseMessage*>(m) != nullptr) return "file response";
        if (dynamic_cast<const KivpFileSyncRequestMessage*>(m) != nullptr) return "file sync request";
        if (dynamic_cast<const KivpFileSyncResponseMessage*>(m) != nullptr) return "file sync response";
        if (dynamic_cast<const KivpDataChunkMessage*>(m) != nullptr) return "data chunk";
        if (dynamic_cast<const KivpTextBlockMessage*>(m) != nullptr) return "text block";
        if (dynamic_cast<const KivpSignalMessage*>(m) != nullptr) return "signal";
        return "unknown";
    }
};

// The cast holds because trafficTable stores a Traffic pointer, and nothing else, as the adapter.
Traffic* trafficOf(void* adapter) { return static_cast<Traffic*>(adapter); }

// The front message goes to the slot of its kind; a caller without that slot gets nothing, so
// another channel's sender takes it and the order stays.
template <class T>
bool place(KivpMessage* front, T** slot) {
    T* typed = dynamic_cast<T*>(front);
    if (typed == nullptr) {
        return false;
    }
    // A slot that is already filled counts as no place, so a message handed out earlier is not
    // overwritten.
    if (slot != nullptr && *slot == nullptr) {
        *slot = typed;
        return true;
    }
    return false;
}

int next(void* adapter, KivpRequestMessage** request, KivpResponseMessage** response,
         KivpFileRequestMessage** fileRequest, KivpFileResponseMessage** fileResponse,
         KivpFileSyncRequestMessage** fileSyncRequest, KivpFileSyncResponseMessage** fileSyncResponse,
         KivpDataChunkMessage** dataChunk, KivpTextBlockMessage** textBlock, KivpSignalMessage** signal,
         luzo::_rt::LuzoException**) {
    Traffic* traffic = trafficOf(adapter);
    // Each half has two sender threads that may ask at once. The lock covers both the look at the
    // front and its removal, so no message goes out twice.
    std::lock_guard<std::mutex> lock(traffic->mutex);
    if (traffic->outbox.empty()) {
        return 0;
    }
    KivpMessage* front = traffic->outbox.front();
    // The chain stops at the first slot that takes the message. Only then is it removed from the
    // outbox; otherwise it stays at the front and holds back those behind it, which keeps the
    // order of the script.
    if (place(front, request) || place(front, response) || place(front, fileRequest) || place(front, fileResponse) ||
        place(front, fileSyncRequest) || place(front, fileSyncResponse) || place(front, dataChunk) ||
        place(front, textBlock) || place(front, signal)) {
        traffic->outbox.pop_front();
    }
    // Zero also when nothing was handed out: the caller sees that from its empty slots, not from
    // the result.
    return 0;
}

template <class T>
int done(void*, T*, luzo::_rt::LuzoException**) {
    // Reports success and neither records nor frees the message. Deliveries are recorded by
    // DeliveryListener instead.
    return 0;
}


int answerNo(void*, bool* answer, luzo::_rt::LuzoException**) {
    *answer = false;
    // The answer goes through the out-parameter; the result only says that the call itself
    // succeeded.
    return 0;
}
int nothing(void*, luzo::_rt::LuzoException**) { return 0; }
// Returns at once instead of blocking, so a sender is never held up here while the outbox is
// empty.
int noWait(void*, int, luzo::_rt::LuzoException**) { return 0; }
int noEvent(void*, _kiv::proto::evt::KivpEvent** event, luzo::_rt::LuzoException**) {
    *event = nullptr;
    return 0;
}

kiv_testing::TestDriverTable trafficTable(Traffic* traffic) {
    _KFMP_SESS_DRIVER* table = KivpAllocateSessionDriverTable();
    // A plain pointer: the Traffic has to outlive the table, which the member order in Half
    // provides.
    table->adapter = traffic;
    table->isNotAnyMoreRequestesPerformed = &answerNo;
    table->isNotAnyMoreRequestesArizes = &answerNo;
    table->noTransportWorkAnyMore = &nothing;
    table->noFurtherNotification = &nothing;
    table->nextMessage = &next;
    table->waitForNextMessage = &noWait;
    table->nextEvent = &noEvent;
// Fills the complete, fail and notify entries of one kind. Each needs its own instance of done,
// because the entries take typed message pointers.
#define KIVP_TEST_ENTRIES(Kind, Type)        \
    table->complete##Kind = &done<Type>;     \
    table->fail##Kind = &done<Type>;         \
    table->notify##Kind = &done<Type>;
    KIVP_TEST_ENTRIES(Request, KivpRequestMessage)
    KIVP_TEST_ENTRIES(Response, KivpResponseMessage)
    KIVP_TEST_ENTRIES(FileRequest, KivpFileRequestMessage)
    KIVP_TEST_ENTRIES(FileResponse, KivpFileResponseMessage)
    KIVP_TEST_ENTRIES(FileSyncRequest, KivpFileSyncRequestMessage)
    KIVP_TEST_ENTRIES(FileSyncResponse, KivpFileSyncResponseMessage)
    KIVP_TEST_ENTRIES(DataChunk, KivpDataChunkMessage)
    KIVP_TEST_ENTRIES(TextBlock, KivpTextBlockMessage)
    KIVP_TEST_ENTRIES(Signal, KivpSignalMessage)
#undef KIVP_TEST_ENTRIES
    table->completeEvent = &done<_kiv::proto::evt::KivpEvent>;
    table->failEvent = &done<_kiv::proto::evt::KivpEvent>;
    table->notifyEvent = &done<_kiv::proto::evt::KivpEvent>;
    return kiv_testing::TestDriverTable(table);
}

// Records what the session handler delivered, in the order it delivered it.
class DeliveryListener : public _kiv::proto::interaction::listener::KivpMessageEventListener {
public:
    explicit DeliveryListener(Traffic& traffic) : traffic_(traffic) {}
    void onNextMessage(const _kiv::proto::interaction::KivpMessageEvent&) override {}
    void onSent(const _kiv::proto::interaction::KivpMessageEvent&) override {}
    void onSendingFailed(const _kiv::proto::interaction::KivpMessageEvent&) override {}
    void onReceived(const _kiv::proto::interaction::KivpMessageEvent&) override {}
    // The other callbacks stay empty, so a message counts once, when it is notified, and not
    // already when it is received or sent.
    void onNotified(const _kiv::proto::interaction::KivpMessageEvent& event) override {
        if (event.getMessage() != nullptr) {
            traffic_.record(event.getMessage());
        }
    }

private:
    Traffic& traffic_;
};

// The filter with its queue open to the checks.
class ObservedFilter : public KivpSessionChannelBondingFilter {
public:
    explicit ObservedFilter(KivpSessionHandler* handler) : KivpSessionChannelBondingFilter(handler) {}
    // Lets the tests tell a failure, which shuts the queue down, from a normal finish, which
    // leaves it open.
    bool isQueueOpen() { return _orderedQueue().isOpen(); }
};

// An established handler in the clear that owns its bonding filter.
class BondedHandler : public KivpSessionHandler {
public:
    BondedHandler(bool server, _kiv::proto::interaction::listener::KivpMessageEventListener* listener)
        : KivpSessionHandler(server, new KivpSessionProperties, KivpSessionChannelDefaultHandler::createInstance(),
                             nullptr, false, nullptr, nullptr, listener, nullptr, nullptr, nullptr, nullptr, nullptr) {
        getProperties()->setBlockCipherTransformation(1, false, false, false);
        _finishNegotiation(true);
        // The base member owns the filter. observed is a second pointer to the same object in its
        // full type, so it must not be deleted and is valid only as long as the handler.
        channelBondingFilter = observed = new ObservedFilter(this);
    }
    ObservedFilter* observed = nullptr;
};

// A channel of the base, set up like the primary one over a TCP socket: sender and receiver on
// the end point, bound to the session's bonding filter.
class TcpChannel : public KivpSessionChannel {
public:
    TcpChannel(int fd, KivpSessionHandler* handler, unsigned short index, bool server)
        : KivpSessionChannel(_kiv::transport::KivtTxCtrlEndPoint::createWithSocket(fd, false), handler,
                             KivpSessionChannel::getChannelHandler(handler), index, server, true, true) {}
    bool isPrimary() const override { return index_ == 0; }
    bool isSecondary() const override { return index_ != 0; }
    bool isLocalLoopback() const override { return false; }
    _kiv::transport::KivtLocalLoopback* getLocalLoopback() const override { return nullptr; }
    void start() { _start(); }
    void join() {
        // The threads of this channel are waited for first, and only then is the filter told that
        // the channel has finished. Told earlier, it could count a channel as done whose receiver
        // still hands it messages.
        _join();
        _onJoinFinished();
        if (bondingFilter_ != nullptr) {
            bondingFilter_->onTransportNormallyFinished(this);
        }
    }
    // The peer's view: this end goes away at once.
    void closeNow() { _closeTransport(true); }

protected:
    void _setup() override {
        KivpSessionChannelBondingFilter* bonding = handler_->getChannelBondingFilter();
        // Sender and receiver share one end point and get the same filter, so what both channels
        // send and receive runs through one sequence. The channel registers once both stages
        // exist.
        sender_ = KivpSessionSender::createInstance(txcTep_, handler_, this, bonding);
        receiver_ = KivpSessionReceiver::createInstance(txcTep_, handler_, this, bonding);
        bonding->registerChannel(this);
        setup_ = true;
    }

public:
    void setup() { _setup(); }
};

// The members are declared in the order they depend on each other: listener and table point to
// traffic, and the handler uses the listener. Destruction runs the other way round, so none of
// them is left with a pointer to a destroyed one.
struct Half {
    Traffic traffic;
    DeliveryListener listener {traffic};
    kiv_testing::TestDriverTable table {trafficTable(&traffic)};
    kiv_testing::KivpTestOperationHandler operation {SEQ};
    std::unique_ptr<BondedHandler> handler;
    std::vector<std::unique_ptr<TcpChannel>> channels;

    explicit Half(bool server) : handler(new BondedHandler(server, &listener)) {
        // The operation is loaded, told that its negotiation succeeded and validated before it
        // gets the driver table, so no scripted message can be asked for until the operation is
        // ready.
        handler->loadOperationHandler(&operation);
        operation._onNegotiated(true, 0);
        handler->validateOperationHandler(&operation);
        operation.loadDriver(table.get());
    }
    void add(int fd) {
        // The index is the number of channels so far, so the first one added is the primary and
        // the second a secondary channel. Both halves must add their ends of the pairs in the same
        // order.
        channels.push_back(std::make_unique<TcpChannel>(fd, handler.get(), static_cast<unsigned short>(channels.size()),
                                                        handler->isServer()));
        channels.back()->setup();
        // A peer's end of stream ends the connection after a second.
        channels.back()->setTransportTimeout(1, 1);
    }
    void start() {
        // The filter's thread runs before any receiver can hand it a message.
        handler->observed->start();
        for (auto& channel : channels) {
            channel->start();
        }
    }
    void joinAll() {
        // The receivers feed the filter until they end, so its thread is joined last. The tests
        // call this themselves and TearDown calls it again, so a second join has to do no harm.
        for (auto& channel : channels) {
            channel->join();
        }
        handler->observed->join();
    }
    ~Half() {
        // The channels hold plain pointers to the handler and its filter, so they go first. The
        // operation is unloaded while the handler still exists.
        channels.clear();
        handler->unloadOperationHandler(&operation);
    }
};

// Waits, within a generous bound, for what the session threads bring about.
bool eventually(const std::function<bool()>& condition) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The condition is checked before the time, so one that already holds returns without a pause.
    // Running out of time gives false, and the caller's assertion reports it.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class KivpBondedHalvesTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 2; i++) {
            // Pair i joins channel i of the client with channel i of the server.
            client.add(pairs[i].takeClient());
            server.add(pairs[i].takeServer());
        }
        // Taken before any thread starts, so the time limit in the last test includes the start of
        // the senders.
        started = std::chrono::steady_clock::now();
        server.start();
        client.start();
    }
    // The serving side drops its second connection; both halves then end every thread.
    void endBoth() {
        // Closes only the secondary connection. Both halves still have to finish completely, since
        // the loss of one connection ends the whole bonded session.
        server.channels[1]->closeNow();
        ASSERT_TRUE(eventually([&] { return client.handler->observed->isFinished(); }));
        ASSERT_TRUE(eventually([&] { return server.handler->observed->isFinished(); }));
    }

    // Also after a failed check: no thread may outlive its channel.
    void TearDown() override {
        // All channels of both halves are closed before the first join. Joining one half earlier
        // could wait for threads that still depend on the other.
        for (Half* half : {&server, &client}) {
            for (auto& channel : half->channels) {
                channel->closeNow();
            }
        }
        client.joinAll();
        server.joinAll();
    }
    kiv_testing::KivtTcpPair pairs[2];
    Half client {false};
    Half server {true};
    std::chrono::steady_clock::time_point started;
};

// Every kind once per round, several rounds so that both connections carry traffic.
void script(Traffic& traffic, int rounds) {
    // Each round pushes eight messages, so six rounds make 48. Signals are left out because one
    // would abort the session before the rest had arrived.
    for (int round = 0; round < rounds; round++) {
        traffic.push(KivpRequestMessage::createInstance(false), "request");
        traffic.push(KivpResponseMessage::createInstance(false), "response");
        traffic.push(KivpMultipleFileRequestMessage::createInstance(), "file request");
        traffic.push(KivpSingleFileResponseMessage::createInstance(9), "file response");
        traffic.push(KivpMultipleFileSyncRequestMessage::createInstance(), "file sync request");
        traffic.push(KivpMultipleFileSyncResponseMessage::createInstance(), "file sync response");
        traffic.push(KivpMultipleDataChunkMessage::createInstance(), "data chunk");
        KivpMultipleTextBlockMessage* text = KivpMultipleTextBlockMessage::createInstance();
        text->setTextBlockSequence(static_cast<uint32_t>(round));
        text->setTextBlockText(5, "round");
        // Comes after the sequence and the text are set, before the block goes to the outbox.
        text->fixTextBlock();
        traffic.push(text, "text block");
    }
}

TEST_F(KivpBondedHalvesTest, EveryKindCrossesBothWaysOnceAndInOrder) {
    script(client.traffic, 6);
    script(server.traffic, 6);
    // Read before the signal is pushed, so it is 48 here, and a count above it later shows that
    // the signal has arrived too.
    const size_t expected = client.traffic.sentKinds.size();
    ASSERT_TRUE(eventually([&] { return server.traffic.received() >= expected; }));
    ASSERT_TRUE(eventually([&] { return client.traffic.received() >= expected; }));
    // Once nothing else is sent, Nops carry the acknowledgements: each side sends some and
    // learns that the peer has everything it sent before.
    for (Half* half : {&client, &server}) {
        ObservedFilter* filter = half->handler->observed;
        // This is the next sequence to be used. An acknowledged value that reaches it means that
        // the peer has delivered everything below it, and a larger sequence shows that at least
        // one more message, here a Nop, has gone out since.
        const uint32_t sent = filter->getSequence();
        ASSERT_TRUE(eventually([&] { return filter->getSequence() > sent && filter->getAcknowledged() >= sent; }));
    }
    // A signal last: it aborts the session on arrival.
    client.traffic.push(KivpSignalMessage::createInstance(0x9FFD, false), "signal");
    server.traffic.push(KivpSignalMessage::createInstance(0x9FFD, false), "signal");
    ASSERT_TRUE(eventually([&] { return server.traffic.received() > expected; }));
    ASSERT_TRUE(eventually([&] { return client.traffic.received() > expected; }));
    for (Half* receiving : {&server, &client}) {
        Half* sending = receiving == &server ? &client : &server;
        std::lock_guard<std::mutex> lock(receiving->traffic.mutex);
        // Compares whole lists, so a lost, repeated or swapped message fails, even though the two
        // connections may bring messages in out of order.
        EXPECT_EQ(receiving->traffic.kinds, sending->traffic.sentKinds);
        for (size_t i = 1; i < receiving->traffic.sequences.size(); i++) {
            // Strictly rising, so a repeated sequence fails as well as a swapped one.
            EXPECT_LT(receiving->traffic.sequences[i - 1], receiving->traffic.sequences[i]) << i;
        }
    }
    endBoth();
    client.joinAll();
    server.joinAll();
}

TEST_F(KivpBondedHalvesTest, PeerClosingOneConnectionEndsBothChannelsAndTellsTheHandlerOnce) {
    kiv_testing::KivpLogCapture capture;
    script(client.traffic, 1);
    const size_t expected = client.traffic.sentKinds.size();
    ASSERT_TRUE(eventually([&] { return server.traffic.received() >= expected; }));
    endBoth();
    for (Half* half : {&client, &server}) {
        // Both halves give the same reason, the one that closed the connection as well as the one
        // that saw it close.
        EXPECT_EQ(half->handler->observed->getReason(), 0xBFFC);
        EXPECT_EQ(half->handler->getAbortReason(), 0xBFFC);
        EXPECT_FALSE(half->handler->observed->isQueueOpen());
        for (auto& channel : half->channels) {
            // This includes the primary channel, whose own connection nobody closed.
            EXPECT_TRUE(channel->isFinished());
        }
    }
    int told = 0;
    // Both halves run in this process and write to the same log, so the lines are counted
    // together. Had every channel reported the failure itself, there would be more than two.
    for (const std::string& line : capture.taken()) {
        told += line.find("Failure in transport was detected.") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(told, 2);  // once per half
    client.joinAll();
    server.joinAll();
}

// With nothing to send, each connection is heard from as soon as its sender runs, not an interval
// (3 s) later: the peer's receiver counts its time-out from the last bytes it received, which may
// be the connection's handshake. Once heard, only what the peer sends keeps the connection alive.
TEST_F(KivpBondedHalvesTest, EachConnectionIsHeardAsSoonAsItsSenderRuns) {
    // True only when every channel of the half has received at least one byte; a single silent
    // connection is enough for false.
    const auto heard = [](Half& half) {
        for (auto& channel : half.channels) {
            KivpTransportStatistics statistics;
            channel->queryTransportStatistics(statistics);
            if (statistics.getRx() == 0) {
                return false;
            }
        }
        return true;
    };
    // The limit of 2 s lies below the 3 s interval, so traffic sent only after an interval would
    // come too late. For that reason eventually, with its 30 s, is not used here.
    while (!(heard(server) && heard(client)) && std::chrono::steady_clock::now() - started < std::chrono::seconds(2)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(heard(server));
    EXPECT_TRUE(heard(client));
    for (Half* half : {&client, &server}) {
        for (auto& channel : half->channels) {
            // Polled, because the receiver may switch the monitor over slightly after the first
            // bytes have been counted.
            EXPECT_TRUE(eventually([&] { return channel->getTxcTep()->isTimeoutMonitorReceivingApart(); }))
                << channel->getIndex();
        }
    }
    endBoth();
    client.joinAll();
    server.joinAll();
}

}  // namespace
