/*
 * Tests an in-process transport in which a client end and a serving end pass message objects to
 * each other by pointer through one queue per direction. Most tests follow a message along the
 * same path: an end sends it, the queue or a hand-over carries it, the other end sorts it into a
 * holder by its kind, and an "OnNotified" call gives the receiver's reference back. Reference
 * counts are the main leak check, because a test's own release has to be the last one once the
 * transport is done. Blocking cases run one half on a second thread, wait until it is inside the
 * queue, and then act from the test's thread. Time comes from a settable fake clock, so rates and
 * budgets can be compared with exact figures.
 */
#include "transport/kivt_local_loopback.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "foundation/rt/luzo_wake_batch.h"
#include "protocol/messages/kivp_data_chunk_messages.h"
#include "protocol/messages/kivp_file_response_messages.h"
#include "protocol/messages/kivp_file_sync_messages.h"
#include "protocol/messages/kivp_hello_message.h"
#include "protocol/messages/kivp_message.h"
#include "protocol/messages/kivp_message_exception.h"
#include "protocol/messages/kivp_message_header.h"
#include "protocol/messages/kivp_multiple_file_request_message.h"
#include "protocol/messages/kivp_multiple_file_response_message.h"
#include "protocol/messages/kivp_nop_message.h"
#include "protocol/messages/kivp_request_message.h"
#include "protocol/messages/kivp_response_message.h"
#include "protocol/messages/kivp_signal_message.h"
#include "protocol/messages/kivp_text_block_messages.h"
#include "protocol/messages/kivp_welcome_message.h"
#include "testing/kivp_log_capture.h"
#include "testing/kivp_synthetic_clock.h"
#include "transport/io/kivt_exceptions.h"
#include "transport/kivt_bandwidth_manager.h"
#include "transport/kivt_message_kind.h"
#include "transport/kivt_wakeup.h"

namespace {

using namespace _kiv::proto::msg;
using _kiv::transport::KivtLocalLoopback;
using _kiv::transport::KivtLocalLoopbackChannel;
using _kiv::transport::KivtLocalLoopbackQueue;
using _kiv::transport::io::KivtIOException;
using _kiv::transport::_kind::asMessage;
using Header = _kiv::proto::msg::_struct::header::KivpStructMessageHeader;

// A message of any command type and a chosen encoded length that counts its destruction, for
// queue capacity and refusal cases that no real message can reach cheaply.
class StandIn : public KivpMessage {
public:
    // The length is only a claimed number with no content behind it, so a message can count as 1
    // GiB without allocating that much.
    StandIn(uint8_t type, uint32_t length) : KivpMessage(headerOf(type)), length_(length) {}
    ~StandIn() override { ++destroyed; }
    uint32_t _length() override { return length_; }

    static inline int destroyed = 0;

private:
    static KivpMessageHeader* headerOf(uint8_t type) {
        KivpMessageHeader* header = KivpMessageHeader::createInstance(true);
        header->setCommandType(type);
        return header;
    }

    uint32_t length_;
};

// Hands a stand-in to a send operation of another kind; only the queue sees it, never a receiver.
template <class Kind>
Kind* as(KivpMessage* message) {
    // StandIn and Kind are siblings under KivpMessage, so the cast goes through void* and leaves
    // the address as it is. The result may be passed along and compared, but not used as a real
    // Kind.
    return static_cast<Kind*>(static_cast<void*>(message));
}

// Drops the caller's reference; true when it was the last.
bool releaseLast(KivpMessage* message) {
    // release() reports whether the count reached zero and leaves the deletion to the caller.
    // Tests use the result as a probe: false means that someone else still holds a reference, true
    // means that the transport has let go of its own.
    if (message->release()) {
        delete message;
        return true;
    }
    return false;
}

// The time fakeClock reports. It moves only when a test changes it, so elapsed times and rates
// come out exact.
struct timeval fakeNow;
bool clockFails = false;

// Returns 0 on success and -1 on failure, and on failure leaves *tv unwritten. The -1 is the value
// the tests look for as "err=-1" in the log.
int fakeClock(struct timeval* tv) {
    if (clockFails) {
        return -1;
    }
    *tv = fakeNow;
    return 0;
}

// One pointer for each kind of message, null while nothing has been delivered into it. The struct
// does not own what it holds: the test has to give each received reference back itself, and the
// destructor releases nothing.
struct Holders {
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

    // The slots point into this object, so it has to outlive the receive call. Designated
    // initialisers must follow the declaration order of KivpMessageSlots, which is why dataChunk
    // comes earlier here than among the fields above.
    KivpMessageSlots slots() {
        return {.request = &request,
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
                .secure = &secure};
    }

    // Does not wait: with an empty queue on an open channel it returns and leaves the holders and
    // the flag as they were. It does not clear holders from an earlier call either, so tests use a
    // fresh Holders or reset the field.
    void receive(KivtLocalLoopback* end) { end->receiveNextMessage(slots(), &endOfStream); }

    // The holders filled, by their place in the argument list.
    std::vector<int> filled() const {
        // This order defines the place numbers that the tests expect: request is 0, response 1,
        // fileResponse 3, dataChunk 6, nop 9. It differs from the order in slots(), and reordering
        // it would shift the expected numbers.
        const void* all[] = {request,          response,  fileRequest, fileResponse, fileSyncRequest, fileSyncResponse,
                             dataChunk,        textBlock, signal,      nop,          compressed,      secure};
        std::vector<int> places;
        for (int i = 0; i < 12; ++i) {
            if (all[i] != nullptr) {
                places.push_back(i);
            }
        }
        return places;
    }

    // Returns the first filled holder as a base pointer, so that it can be compared with the
    // object sent. It does not look at compressed and secure, and it cannot tell whether a second
    // holder is filled too; filled() covers both.
    KivpMessage* taken() const {
        if (request != nullptr) return asMessage(request);
        if (response != nullptr) return asMessage(response);
        if (fileRequest != nullptr) return asMessage(fileRequest);
        if (fileResponse != nullptr) return asMessage(fileResponse);
        if (fileSyncRequest != nullptr) return asMessage(fileSyncRequest);
        if (fileSyncResponse != nullptr) return asMessage(fileSyncResponse);
        if (dataChunk != nullptr) return asMessage(dataChunk);
        if (textBlock != nullptr) return asMessage(textBlock);
        if (signal != nullptr) return asMessage(signal);
        if (nop != nullptr) return asMessage(nop);
        return nullptr;
    }
};

class LoopbackTest : public ::testing::Test {
protected:
    // The clock is reset before the channel is built because the channel reads its start time
    // while it is constructed. A failure flag left over from an earlier test would otherwise spoil
    // that start time.
    void SetUp() override {
        fakeNow = {12000, 0};
        clockFails = false;
        StandIn::destroyed = 0;
        channel = std::make_unique<KivtLocalLoopbackChannel>(&fakeClock);
        client = channel->getClient();
        server = channel->getServer();
    }

    // Waits until a thread is inside the queue (blocked in its wait); bounded so a fault fails the test.
    static void awaitUser(KivtLocalLoopbackQueue* queue) {
        // At most 5000 sleeps of one millisecond, so about five seconds or somewhat more before
        // the check below fails.
        for (int i = 0; i < 5000 && queue->_getUsers() == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Exactly one user is expected, so this helper suits cases where a single thread enters
        // the queue.
        ASSERT_EQ(queue->_getUsers(), 1u);
    }

    // Both end pointers are obtained from the channel, so a test that builds a new channel has to
    // fetch them again, and one that destroys it must not use them afterwards.
    std::unique_ptr<KivtLocalLoopbackChannel> channel;
    KivtLocalLoopback* client = nullptr;
    KivtLocalLoopback* server = nullptr;
};

TEST_F(LoopbackTest, WelcomeAndHelloCrossAsTheSameObjectsWithASecondReference) {
    KivpWelcomeMessage* welcome = KivpWelcomeMessage::createInstance(true);
    // The length is taken after this call and before the send, so that it is the figure the byte
    // counters can be checked against below.
    welcome->_fix2send();
    const int64_t welcomeLength = welcome->_length();
    KivpHelloMessage* hello = KivpHelloMessage::createInstance(true);
    hello->_fix2send();
    const int64_t helloLength = hello->_length();
    // Both sends come before any receive, on one thread. This works because each direction has its
    // own queue and a send returns at once while there is room.
    server->sendWelcome(welcome);
    client->sendHello(hello);

    KivpWelcomeMessage* receivedWelcome = nullptr;
    KivpHelloMessage* receivedHello = nullptr;
    client->receiveWelcome(&receivedWelcome);
    server->receiveHello(&receivedHello);
    ASSERT_EQ(receivedWelcome, welcome);
    ASSERT_EQ(receivedHello, hello);

    // Two references each: the receiver's hand-back leaves the sender's, which is then the last.
    client->welcomeOnNotified(receivedWelcome);
    server->helloOnNotified(receivedHello);
    // The count goes from 1 at creation to 2 with the send, back to 1 when the receiver hands the
    // message back, and to 0 here.
    EXPECT_TRUE(releaseLast(welcome));
    EXPECT_TRUE(releaseLast(hello));

    // Each message is counted once at either end: the sender's tx and the receiver's rx grow by
    // the same length.
    EXPECT_EQ(server->tx(), welcomeLength);
    EXPECT_EQ(client->rx(), welcomeLength);
    EXPECT_EQ(client->tx(), helloLength);
    EXPECT_EQ(server->rx(), helloLength);
}

TEST_F(LoopbackTest, FirstReceiveRefusesAnotherKindAndGivesItBack) {
    auto* hello = new StandIn(Header::CMD_TYPE_HELLO_, 10);
    // Sent by the serving end so that it lands in the queue the client reads, where a welcome is
    // expected.
    server->sendHello(as<KivpHelloMessage>(hello));
    KivpWelcomeMessage* welcome = nullptr;
    try {
        client->receiveWelcome(&welcome);
        FAIL() << "a hello was taken for a welcome";
    } catch (const luzo::_rt::LuzoIllegalArgumentException& e) {
        EXPECT_NE(std::string(e.what()).find("The receive message is not a welcome message."), std::string::npos);
    }
    EXPECT_EQ(welcome, nullptr);
    // Being the last reference proves that the refusal released the one the message travelled
    // with.
    EXPECT_TRUE(releaseLast(hello));
    // Both queues are empty now and a first receive blocks on an empty queue, so the null check
    // has to come before the wait; otherwise these two lines would hang.
    EXPECT_THROW(client->receiveWelcome(nullptr), luzo::_rt::LuzoNullPointerException);
    EXPECT_THROW(server->receiveHello(nullptr), luzo::_rt::LuzoNullPointerException);
}

TEST_F(LoopbackTest, NextMessageFillsOnlyTheHolderOfItsKind) {
    int64_t expectedRx = 0;
    // The first two places are checked one message at a time, with the byte count adding up across
    // both rounds.
    for (int place : {0, 1}) {
        SCOPED_TRACE(place);
        KivpMessage* message = nullptr;
        if (place == 0) {
            KivpRequestMessage* request = KivpRequestMessage::createInstance(true);
            request->_fix2send();
            message = request;
            client->sendReq(request);
        } else {
            KivpResponseMessage* response = KivpResponseMessage::createInstance(true);
            response->_fix2send();
            message = response;
            client->sendResp(response);
        }
        Holders holders;
        holders.receive(server);
        EXPECT_EQ(holders.filled(), std::vector<int>({place}));
        EXPECT_EQ(holders.taken(), message);
        EXPECT_FALSE(holders.endOfStream);
        expectedRx += message->_length();
        EXPECT_EQ(server->rx(), expectedRx);
        // The first release drops the reference that travelled and the second the test's own, so
        // the results have to be false and then true.
        EXPECT_FALSE(releaseLast(holders.taken()));
        EXPECT_TRUE(releaseLast(message));
    }

    // The kinds whose classes are here travel as themselves.
    KivpMultipleFileRequestMessage* fileRequest = KivpMultipleFileRequestMessage::createInstance();
    // The single and the multiple form of a response differ in class but share a kind, so both are
    // expected at place 3; the two data chunk forms likewise share place 6.
    KivpSingleFileResponseMessage* singleFileResponse = KivpSingleFileResponseMessage::createInstance(7);
    KivpMultipleFileResponseMessage* fileResponse = KivpMultipleFileResponseMessage::createInstance();
    KivpMultipleFileSyncResponseMessage* fileSyncResponse = KivpMultipleFileSyncResponseMessage::createInstance();
    KivpSingleDataChunkMessage* singleDataChunk = KivpSingleDataChunkMessage::createInstance(7);
    KivpMultipleDataChunkMessage* dataChunk = KivpMultipleDataChunkMessage::createInstance();
    KivpMultipleTextBlockMessage* textBlock = KivpMultipleTextBlockMessage::createInstance();
    KivpSignalMessage* signal = KivpSignalMessage::createInstance(0x9FFD, true);
    signal->_fix2send();
    KivpNopMessage* nop = KivpNopMessage::createInstance(true);
    // All nine are queued before the first is received, so the loop below also checks that they
    // come out in the order sent.
    client->sendFReq(fileRequest);
    client->sendFResp(singleFileResponse);
    client->sendFResp(fileResponse);
    client->sendFSResp(fileSyncResponse);
    client->sendFDChunk(singleDataChunk);
    client->sendFDChunk(dataChunk);
    client->sendTBlock(textBlock);
    client->sendSignal(signal);
    client->sendNop(nop);
    // Listed in the order of the sends above, each with the place it must fill in
    // Holders::filled().
    const std::vector<std::pair<KivpMessage*, int>> real = {
        {fileRequest, 2}, {singleFileResponse, 3}, {fileResponse, 3}, {fileSyncResponse, 5}, {singleDataChunk, 6},
        {dataChunk, 6},   {textBlock, 7},          {signal, 8},       {nop, 9}};
    for (const auto& [message, place] : real) {
        SCOPED_TRACE(place);
        const int64_t before = server->rx();
        Holders holders;
        holders.receive(server);
        EXPECT_EQ(holders.filled(), std::vector<int>({place}));
        EXPECT_EQ(holders.taken(), message);
        EXPECT_EQ(server->rx(), before + message->_length());
        EXPECT_FALSE(releaseLast(holders.taken()));
        EXPECT_TRUE(releaseLast(message));
    }
    // The queue has been drained, so the totals of the two ends have to agree.
    EXPECT_EQ(client->tx(), server->rx());
}

TEST_F(LoopbackTest, EmptyQueueLeavesHoldersAndFlagUntouchedUntilTheChannelCloses) {
    Holders holders;
    // Any non-null address serves as a marker. It is only compared, and a receive that wrote to
    // the holder, even a null, would show up.
    auto* sentinel = as<KivpNopMessage>(reinterpret_cast<KivpMessage*>(&holders));
    holders.nop = sentinel;
    holders.receive(server);
    EXPECT_EQ(holders.nop, sentinel);
    EXPECT_FALSE(holders.endOfStream);

    // What was queued before the close is still delivered; then the stream has ended.
    KivpNopMessage* nop = KivpNopMessage::createInstance(true);
    client->sendNop(nop);
    client->shutdown(false, false);
    Holders after;
    after.receive(server);
    EXPECT_EQ(after.taken(), nop);
    // The last message and the end of the stream are reported by separate receives, so a caller
    // must go on receiving after the final message to learn that the stream has ended.
    EXPECT_FALSE(after.endOfStream);
    server->nopOnNotified(after.nop);
    // Cleared by hand because a receive leaves old holder values in place, and the filled() check
    // below would otherwise still find the nop.
    after.nop = nullptr;
    after.receive(server);
    EXPECT_TRUE(after.endOfStream);
    EXPECT_TRUE(after.filled().empty());
    EXPECT_TRUE(releaseLast(nop));
}

TEST_F(LoopbackTest, MissingHolderUnknownKindAndMissingFlagAreRefused) {
    KivpNopMessage* nop = KivpNopMessage::createInstance(true);
    client->sendNop(nop);
    Holders holders;
    // The slots left out of this list, nop among them, are null, so the queued nop has no holder
    // to go into.
    EXPECT_THROW(server->receiveNextMessage({.request = &holders.request,
                                             .response = &holders.response,
                                             .fileRequest = &holders.fileRequest,
                                             .dataChunk = &holders.dataChunk,
                                             .fileResponse = &holders.fileResponse,
                                             .fileSyncRequest = &holders.fileSyncRequest,
                                             .fileSyncResponse = &holders.fileSyncResponse,
                                             .textBlock = &holders.textBlock,
                                             .signal = &holders.signal},
                                            &holders.endOfStream),
                 luzo::_rt::LuzoNullPointerException);
    EXPECT_TRUE(holders.filled().empty());
    // The refused message's travelling reference was given back.
    EXPECT_TRUE(releaseLast(nop));

    KivpWelcomeMessage* welcome = KivpWelcomeMessage::createInstance(true);
    // A welcome is accepted by receiveWelcome alone. The general receive has no holder for it and
    // treats it as an unknown kind, even though the queue let it through.
    client->sendWelcome(welcome);
    try {
        holders.receive(server);
        FAIL() << "a welcome was taken after negotiation";
    } catch (const KivpMessageException& e) {
        EXPECT_NE(std::string(e.what()).find("Unknown message."), std::string::npos);
    }
    EXPECT_TRUE(releaseLast(welcome));

    EXPECT_THROW(server->receiveNextMessage({}, nullptr), luzo::_rt::LuzoNullPointerException);
    EXPECT_THROW(client->sendNop(nullptr), luzo::_rt::LuzoNullPointerException);
}

TEST_F(LoopbackTest, SecureAndCompressedMessagesNeverCross) {
    kiv_testing::KivpLogCapture log;
    EXPECT_THROW(client->sendSecure(nullptr), luzo::_rt::LuzoStdException);
    EXPECT_TRUE(log.contains("Internal error."));
    EXPECT_THROW(client->sendCompressed(nullptr), luzo::_rt::LuzoStdException);
    EXPECT_THROW(server->secureOnNotified(nullptr), luzo::_rt::LuzoStdException);
    EXPECT_THROW(server->compressedOnNotified(nullptr), luzo::_rt::LuzoStdException);

    // A secure header under any other kind's name is refused before it is queued.
    auto* secure = new StandIn(Header::CMD_TYPE_SECURE_, 8);
    // The check goes by the command type in the header and not by the static type of the pointer,
    // so the cast to a request does not get the message past it.
    EXPECT_THROW(client->sendReq(as<KivpRequestMessage>(secure)), luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_EQ(channel->_getQueueToServer()->getNumberOfMessages(), 0u);
    // The failed send must also have taken back the reference it added for the journey, or this
    // release would not be the last.
    EXPECT_TRUE(releaseLast(secure));
}

TEST(LoopbackQueue, AdmitsWhileBelowCapacityAndReleasesWhatIsLeft) {
    StandIn::destroyed = 0;
    {
        // The inner block makes the queue's destructor run before the final count of destroyed
        // messages.
        KivtLocalLoopbackQueue queue;
        queue.setCapacity(100);
        // Each offered message carries one reference for the receiver, as the end points give it.
        auto* first = new StandIn(Header::CMD_TYPE_NOP_, 60);
        auto* second = new StandIn(Header::CMD_TYPE_NOP_, 60);
        auto* third = new StandIn(Header::CMD_TYPE_NOP_, 60);
        EXPECT_TRUE(queue.offer(first));
        EXPECT_TRUE(queue.offer(second));  // 60 is below 100: any size is admitted
        // By now 60 + 60 = 120 is in use, which is not below 100. A refused offer leaves the
        // reference with the caller, so the same message can be offered again later.
        EXPECT_FALSE(queue.offer(third));
        EXPECT_EQ(queue.getUsed(), 120u);
        EXPECT_EQ(queue.poll(), first);
        // Taking the first message lowers the use from 120 to 60, which is below 100 again, so the
        // next offer is admitted and the use returns to 120.
        EXPECT_EQ(queue.getUsed(), 60u);
        EXPECT_TRUE(queue.offer(third));
        EXPECT_TRUE(releaseLast(first));
        queue.close();
        auto* late = new StandIn(Header::CMD_TYPE_NOP_, 1);
        EXPECT_FALSE(queue.offer(late));
        EXPECT_TRUE(releaseLast(late));
        EXPECT_THROW(queue.offer(nullptr), luzo::_rt::LuzoNullPointerException);
        auto* secure = new StandIn(Header::CMD_TYPE_SECURE_, 1);
        EXPECT_THROW(queue.offer(secure), luzo::_rt::LuzoIllegalArgumentException);
        EXPECT_TRUE(releaseLast(secure));
        // The first, the late and the secure message are gone; the second and the third are still
        // in the queue.
        EXPECT_EQ(StandIn::destroyed, 3);
    }
    // second and third were still queued: the queue gave their references back.
    EXPECT_EQ(StandIn::destroyed, 5);
}

TEST_F(LoopbackTest, ClosingEndsABlockedFirstReceive) {
    auto waiting = std::async(std::launch::async, [this] {
        KivpWelcomeMessage* welcome = nullptr;
        // The holder only has to be non-null: the wait ends with an exception before anything
        // could be stored in it.
        server->receiveHello(reinterpret_cast<KivpHelloMessage**>(&welcome));
    });
    // Without this the close might come before the wait had begun, and the test would no longer
    // cover waking a blocked receiver.
    awaitUser(channel->_getQueueToServer());
    client->shutdown(false, false);
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    // The exception thrown on the other thread is kept in the future and thrown again by get().
    EXPECT_THROW(waiting.get(), KivtIOException);

    KivpNopMessage* nop = KivpNopMessage::createInstance(true);
    // One end's shutdown closes both directions. The queue itself answers a refused offer with
    // false, while the end point turns the refusal into an exception.
    EXPECT_FALSE(channel->_getQueueToClient()->offer(nop));
    EXPECT_THROW(server->sendNop(nop), KivtIOException);
    EXPECT_TRUE(releaseLast(nop));
}

TEST_F(LoopbackTest, DestroyingTheChannelEndsWaitsAndReleasesWhatIsQueued) {
    KivpNopMessage* nop = KivpNopMessage::createInstance(true);
    // The nop goes to the serving end while the thread below waits on the opposite queue, so
    // destroying the channel has to deal with a queued message in one direction and a blocked
    // thread in the other.
    client->sendNop(nop);
    auto waiting = std::async(std::launch::async, [this] {
        KivpWelcomeMessage* welcome = nullptr;
        client->receiveWelcome(&welcome);
    });
    awaitUser(channel->_getQueueToClient());
    channel.reset();
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_THROW(waiting.get(), KivtIOException);
    // The queue dropped the reference the nop travelled with.
    EXPECT_TRUE(releaseLast(nop));
}

TEST_F(LoopbackTest, AbortWakesASenderBlockedOnAFullQueue) {
    // One message of 1 GiB fills the queue; the next send waits for room.
    auto* big = new StandIn(Header::CMD_TYPE_REQ_, 1073741824U);
    auto* next = new StandIn(Header::CMD_TYPE_REQ_, 10);
    client->sendReq(as<KivpRequestMessage>(big));
    auto waiting = std::async(std::launch::async, [this, next] { client->sendReq(as<KivpRequestMessage>(next)); });
    awaitUser(channel->_getQueueToServer());
    // The signal travels towards the client, through the queue that is not full, so the abort
    // itself does not have to wait for room.
    KivpSignalMessage* signal = server->abort(0xBFF9);
    ASSERT_NE(signal, nullptr);
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_THROW(waiting.get(), KivtIOException);
    // The blocked send took its reference back; the queued one goes with the channel.
    EXPECT_TRUE(releaseLast(next));
    // Only the admitted message counts as sent; the 10 bytes of the blocked one were not added.
    EXPECT_EQ(client->tx(), 1073741824);
    // The channel goes first because its queues still hold one reference each to the big message
    // and to the signal. Only then are the test's references the last ones.
    channel.reset();
    EXPECT_TRUE(releaseLast(big));
    EXPECT_TRUE(releaseLast(signal));
}

TEST_F(LoopbackTest, AbortSendsTheSignalThenClosesTheChannel) {
    KivpSignalMessage* signal = client->abort(0x9FFD);
    // The caller receives a reference of its own to the signal, besides the one that travels, and
    // has to release it; the last line of this test does that.
    ASSERT_NE(signal, nullptr);
    EXPECT_EQ(signal->getResetReason(), 0x9FFD);

    Holders holders;
    // The channel is already closed here, but the signal was queued before the close and is
    // therefore still delivered.
    holders.receive(server);
    ASSERT_EQ(holders.signal, signal);
    server->signalOnNotified(holders.signal);
    Holders after;
    after.receive(server);
    EXPECT_TRUE(after.endOfStream);

    // The other half cannot answer any more, and its own abort finds nobody to tell.
    KivpNopMessage* nop = KivpNopMessage::createInstance(true);
    EXPECT_THROW(server->sendNop(nop), KivtIOException);
    EXPECT_TRUE(releaseLast(nop));
    kiv_testing::KivpLogCapture log;
    // A null result means that no signal could be sent, so there is nothing to release. The
    // failure is logged and not thrown.
    EXPECT_EQ(server->abort(0x9FFD), nullptr);
    EXPECT_TRUE(log.contains("Sending a signal message in aborting at transport was failed."));
    EXPECT_TRUE(releaseLast(signal));
}

TEST_F(LoopbackTest, ElapsedTimeAndMeanRatesFollowTheClock) {
    EXPECT_EQ(client->elapsed(), 0);
    // No time has passed yet, so the rate is reported as zero instead of being divided by an
    // elapsed time of zero.
    EXPECT_EQ(client->mean_tx(), 0.0);
    KivpRequestMessage* message = KivpRequestMessage::createInstance(true);
    message->_fix2send();
    // Bytes times 8 over the two seconds the clock is moved below: a message of 100 bytes would
    // give 400 bits per second.
    const double bitsPerSecond = message->_length() * 8 / 2.0;
    client->sendReq(message);
    fakeNow.tv_sec += 2;
    // Elapsed time is given in microseconds, so 2 seconds read as 2,000,000.
    EXPECT_EQ(client->elapsed(), 2000000);
    EXPECT_DOUBLE_EQ(client->mean_tx(), bitsPerSecond);
    // A message still in the queue has been sent but not received, so the receiving rate rises
    // only after the receive below.
    EXPECT_EQ(server->mean_rx(), 0.0);
    Holders holders;
    holders.receive(server);
    EXPECT_DOUBLE_EQ(server->mean_rx(), bitsPerSecond);
    server->requestOnNotified(holders.request);

    kiv_testing::KivpLogCapture log;
    // A clock that fails later on gives an elapsed time and a rate of zero, with a log entry,
    // although bytes have been counted.
    clockFails = true;
    EXPECT_EQ(client->elapsed(), 0);
    EXPECT_EQ(client->mean_tx(), 0.0);
    EXPECT_TRUE(log.contains("Getting a current date and time was failed (err=-1)."));
    EXPECT_TRUE(releaseLast(message));
}

TEST(LoopbackClock, AFailedClockAtStartLeavesTheRatesAtZero) {
    // Set before the channel is constructed, because it is the constructor's reading of the start
    // time that has to fail.
    clockFails = true;
    kiv_testing::KivpLogCapture log;
    KivtLocalLoopbackChannel channel(&fakeClock);
    EXPECT_TRUE(log.contains("Initializing a date and time at starting using local loopback was failed (err=-1)."));
    // The clock works again from here, so the zeros below come from the missing start time and not
    // from a fresh failure. It also leaves the shared flag off for later tests.
    clockFails = false;
    EXPECT_EQ(channel.getClient()->elapsed(), 0);
    EXPECT_EQ(channel.getClient()->mean_rx(), 0.0);
}

TEST_F(LoopbackTest, TransportSettingsAreInert) {
    client->setTimeout(30, 0);
    EXPECT_EQ(client->getTimeout(), 0u);
    client->setSignalHandling(true);
    EXPECT_FALSE(client->isSignalHandlingEnabled());
    client->setTimeoutMonitorSending(true);
    EXPECT_FALSE(client->isTimeoutMonitorSendingEnabled());
    // The starting values are markers: a query that wrote anything to the checked ones would
    // change them.
    int64_t send = 7;
    int64_t recv = 7;
    bool load = true;
    bool disable = true;
    client->setBandwidthManagement(1000, 1000, nullptr, nullptr, true, false);
    client->queryBandwidthManagement(&send, &recv, &load, &disable);
    EXPECT_EQ(send, 7);
    // The call above passed false as its last argument, so a value that is still true shows that
    // the query did not write it.
    EXPECT_TRUE(disable);
    EXPECT_THROW(client->applyQwtpTargetThroughput(), luzo::_rt::LuzoRuntimeException);
    // Starts as true so that the call has to set it to false actively.
    bool complete = true;
    EXPECT_EQ(client->realt_tx(3000000, complete), 0.0);
    EXPECT_FALSE(complete);
    client->onTransportUnavailable();
    client->setup();
    KivpNopMessage* nop = KivpNopMessage::createInstance(true);
    client->sendNop(nop);  // neither closes the channel
    server->nopOnNotified(nullptr);
    Holders holders;
    holders.receive(server);
    server->nopOnNotified(holders.nop);
    EXPECT_TRUE(releaseLast(nop));
}

// A receiver that waits without a time-out is woken by each message and by the close; the end of
// the stream then shows in the next receive.
TEST_F(LoopbackTest, WaitingReceiverIsWokenByAnOfferAndByTheClose) {
    // A negative time-out means waiting without a limit.
    auto firstWait = std::async(std::launch::async, [this] { return server->waitForNextMessage(-1); });
    awaitUser(channel->_getQueueToServer());
    KivpNopMessage* nop = KivpNopMessage::createInstance(true);
    client->sendNop(nop);
    ASSERT_EQ(firstWait.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_TRUE(firstWait.get());
    // The wait only reports that there is something to look at. The message stays in the queue
    // until a receive takes it.
    Holders holders;
    holders.receive(server);
    EXPECT_EQ(holders.taken(), nop);
    server->nopOnNotified(holders.nop);

    auto secondWait = std::async(std::launch::async, [this] { return server->waitForNextMessage(-1); });
    awaitUser(channel->_getQueueToServer());
    client->shutdown(false, false);
    ASSERT_EQ(secondWait.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_TRUE(secondWait.get());
    Holders after;
    after.receive(server);
    EXPECT_TRUE(after.endOfStream);
    EXPECT_TRUE(releaseLast(nop));
}

// A wait with a time-out ends with false once it passed, never before; a wait of 0 only looks.
TEST_F(LoopbackTest, WaitWithATimeoutEndsUnansweredAfterIt) {
    EXPECT_FALSE(server->waitForNextMessage(0));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(server->waitForNextMessage(20000));
    // Only the lower bound is checked, since a busy machine may wake the thread later than asked.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::microseconds(20000));
    // A wait that timed out must sign out of the queue again; a leftover user would also mislead
    // awaitUser.
    EXPECT_EQ(channel->_getQueueToServer()->_getUsers(), 0u);

    KivpNopMessage* nop = KivpNopMessage::createInstance(true);
    client->sendNop(nop);
    EXPECT_TRUE(server->waitForNextMessage(0));
    // Two waits in a row succeed on the same message because waiting does not consume it, and the
    // time-out is irrelevant when one is already queued.
    EXPECT_TRUE(server->waitForNextMessage(20000));
    Holders holders;
    holders.receive(server);
    server->nopOnNotified(holders.nop);
    EXPECT_TRUE(releaseLast(nop));
}

// On the runtime's time source: the time-out passes in synthetic time, and a message offered
// while the receiver waits ends the wait with true.
TEST_F(LoopbackTest, TimedWaitRunsOnTheRuntimeTimeSource) {
    kiv_testing::KivpSyntheticClock clock;
    const long long start = clock.nowMicroseconds();
    EXPECT_FALSE(server->waitForNextMessage(250000));
    EXPECT_GE(clock.nowMicroseconds() - start, 250000);
    // A recorded wait shows that the receiver slept through the runtime's time source and not on
    // the system clock.
    ASSERT_FALSE(clock.waits().empty());

    KivpNopMessage* nop = KivpNopMessage::createInstance(true);
    // The message is sent from the clock's hook during the wait, so the test needs no second
    // thread and no real delay.
    clock.setWaitHook([this, nop] { client->sendNop(nop); });
    EXPECT_TRUE(server->waitForNextMessage(250000));
    // Removed at once, because it would send the same nop again on any further wait.
    clock.setWaitHook(nullptr);
    Holders holders;
    holders.receive(server);
    EXPECT_EQ(holders.taken(), nop);
    server->nopOnNotified(holders.nop);
    EXPECT_TRUE(releaseLast(nop));
}

// The blocking first receive and the blocking send are woken by the other half's offer and poll.
TEST_F(LoopbackTest, BlockedFirstReceiveAndBlockedSendAreWokenByTheOtherHalf) {
    auto receiving = std::async(std::launch::async, [this] {
        KivpWelcomeMessage* welcome = nullptr;
        client->receiveWelcome(&welcome);
        return welcome;
    });
    awaitUser(channel->_getQueueToClient());
    KivpWelcomeMessage* welcome = KivpWelcomeMessage::createInstance(true);
    welcome->_fix2send();
    server->sendWelcome(welcome);
    ASSERT_EQ(receiving.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    KivpWelcomeMessage* received = receiving.get();
    EXPECT_EQ(received, welcome);
    client->welcomeOnNotified(received);
    EXPECT_TRUE(releaseLast(welcome));

    auto* big = new StandIn(Header::CMD_TYPE_REQ_, 1073741824U);
    auto* next = new StandIn(Header::CMD_TYPE_REQ_, 10);
    client->sendReq(as<KivpRequestMessage>(big));
    auto sending = std::async(std::launch::async, [this, next] { client->sendReq(as<KivpRequestMessage>(next)); });
    awaitUser(channel->_getQueueToServer());
    uint64_t length = 0;
    bool drained = false;
    // Taken straight from the queue, past the serving end's receive. This makes room for the
    // blocked sender and passes the travelling reference to the test, which therefore releases the
    // big message twice.
    KivpMessage* first = channel->_getQueueToServer()->_poll(&length, &drained);
    ASSERT_EQ(first, big);
    ASSERT_EQ(sending.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    sending.get();
    EXPECT_EQ(channel->_getQueueToServer()->getNumberOfMessages(), 1u);
    // Only the formerly blocked message of 10 bytes is left.
    EXPECT_EQ(channel->_getQueueToServer()->getUsed(), 10u);
    EXPECT_FALSE(releaseLast(big));
    EXPECT_TRUE(releaseLast(big));
    // False is expected: the queue still holds its reference and gives it back when the channel is
    // destroyed.
    EXPECT_FALSE(releaseLast(next));
}

// A channel whose queue to the serving end holds 64 bytes, and the messages to send through it;
// each message must end with no reference but the test's.
struct SmallQueue {
    static constexpr int COUNT = 2000;
    KivtLocalLoopbackChannel channel;
    // Members are initialised in the order they are declared, so the channel has to stay above the
    // two ends taken from it.
    KivtLocalLoopback* client = channel.getClient();
    KivtLocalLoopback* server = channel.getServer();
    std::vector<KivpNopMessage*> sent;

    SmallQueue() {
        channel._getQueueToServer()->setCapacity(64);
        for (int i = 0; i < COUNT; ++i) {
            sent.push_back(KivpNopMessage::createInstance(true));
        }
    }
    ~SmallQueue() {
        // The destructor's body runs before the channel member is destroyed, so a message still
        // queued would keep a second reference and fail here. Every message must have been
        // received and handed back by now.
        for (KivpNopMessage* nop : sent) {
            EXPECT_TRUE(releaseLast(nop));
        }
    }
};

// Many messages through a small queue with both halves blocking: none is lost or reordered, and
// no wake-up is missed (a missed one would hang the test until its bound).
TEST(LoopbackQueue, BlockingHalvesPassEveryMessageInOrderThroughASmallQueue) {
    SmallQueue small;
    KivtLocalLoopback* client = small.client;
    KivtLocalLoopback* server = small.server;
    constexpr int COUNT = SmallQueue::COUNT;
    std::vector<KivpNopMessage*>& sent = small.sent;
    auto sending = std::async(std::launch::async, [&] {
        for (KivpNopMessage* nop : sent) {
            client->sendNop(nop);
        }
    });
    auto receiving = std::async(std::launch::async, [&] {
        int matched = 0;
        for (int i = 0; i < COUNT; ++i) {
            Holders holders;
            // A wake-up does not promise a message, so the receiver repeats until the holder is
            // filled or the stream ends. The end of the stream then shows as too few matches and
            // not as an endless loop.
            while (holders.nop == nullptr && !holders.endOfStream) {
                if (!server->waitForNextMessage(-1)) {
                    // An unlimited wait should not report a time-out; returning -1 makes the final
                    // comparison with COUNT fail.
                    return -1;
                }
                holders.receive(server);
            }
            // A message counts only when it arrives at the position it was sent in, so a lost or
            // swapped one lowers the total.
            if (holders.nop == sent[static_cast<size_t>(i)]) {
                ++matched;
            }
            server->nopOnNotified(holders.nop);
        }
        return matched;
    });
    ASSERT_EQ(sending.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    ASSERT_EQ(receiving.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    sending.get();
    EXPECT_EQ(receiving.get(), COUNT);
}

// A local copy is paced like a remote run: what an end sends is charged to the session's send
// budget, except a signal (an abort is never held back) and except when rate control is off.
TEST_F(LoopbackTest, SendsAreChargedToTheSessionBudget) {
    struct Case {
        const char* what;
        bool signal;
        bool disabled;
        // Bytes that the session still grants after the send, when it is asked for 1000.
        int64_t left;
    };
    const std::vector<Case> cases = {
        {"a message", false, false, 1000 - 600},
        {"a signal", true, false, 1000},
        {"rate control off", false, true, 1000},
    };
    ::_kiv::transport::KivtBandwidthManager::_clock = &fakeClock;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // 32,000 bits per second: 1,000 bytes per quarter second, the clock standing still.
        ::_kiv::transport::KivtBandwidthManagedChannelContext session;
        session.setBandwidthManagement(32000);
        // The session has to be attached before the send, since the send is what draws on its
        // budget. The last argument switches rate control off.
        client->setBandwidthManagement(-1, -1, &session, nullptr, false, c.disabled);
        KivpMessage* message = nullptr;
        if (c.signal) {
            KivpSignalMessage* signal = KivpSignalMessage::createInstance(0x9FFD, true);
            signal->_fix2send();
            message = signal;
            client->sendSignal(signal);
        } else {
            message = new StandIn(Header::CMD_TYPE_NOP_, 600);
            client->sendNop(as<KivpNopMessage>(message));
        }
        // Polled directly, so the travelling reference comes to the test and no receiving end
        // takes part.
        KivpMessage* taken = channel->_getQueueToServer()->poll();
        EXPECT_EQ(taken, message);
        EXPECT_FALSE(releaseLast(taken));
        EXPECT_TRUE(releaseLast(message));
        // The fake clock stands still and nothing is refilled: 600 of the 1000 bytes are spent in
        // the first case, which leaves 400, while the other two cases leave all 1000.
        EXPECT_EQ(session.acquire(1000), c.left);
    }
    // Detaches the last session, which ended with its loop pass, so that the client no longer
    // refers to it. The shared clock is then reset as well, so that it does not carry over into
    // other tests.
    client->setBandwidthManagement(-1, -1, nullptr, nullptr, false, false);
    ::_kiv::transport::KivtBandwidthManager::_clock = nullptr;
}

TEST_F(LoopbackTest, HeldSendsReachAWaitingReceiverAtTheRingTheLimitOrAFullQueue) {
    struct Case {
        const char* name;
        uint32_t sends;
        uint64_t capacity;
        bool ring;
    };
    const Case cases[] = {
        {"a burst, then the sender goes idle and rings", 2, KivtLocalLoopbackChannel::CAPACITY_, true},
        {"a burst as long as the limit", KivtLocalLoopback::HOLD_MESSAGES_, KivtLocalLoopbackChannel::CAPACITY_, false},
        // Without that ring the sender would wait for room for ever and never reach its own.
        {"a full queue: the sender rings before it waits for room", 3, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own channel, so neither the capacity nor held wake-ups carry over
        // from the previous one.
        channel = std::make_unique<KivtLocalLoopbackChannel>(&fakeClock);
        client = channel->getClient();
        server = channel->getServer();
        channel->_getQueueToServer()->setCapacity(c.capacity);
        std::vector<KivpNopMessage*> sent;
        std::vector<KivpMessage*> received;
        // Waits without a time-out: the case only ends when no message is left waiting.
        std::thread receiver([&]() {
            // Only this thread writes to the list of received messages until it has been joined,
            // so the list needs no lock.
            while (received.size() < c.sends) {
                server->waitForNextMessage(-1);
                Holders holders;
                holders.receive(server);
                if (holders.nop != nullptr) {
                    received.push_back(holders.taken());
                    server->nopOnNotified(holders.nop);
                }
            }
        });
        // The receiver has to be asleep before the first send. If it were still running it could
        // find the messages without any wake-up, and the case would prove nothing.
        awaitUser(channel->_getQueueToServer());
        // From here on, a send by this thread queues its message without waking the receiver at
        // once.
        client->holdWakeUpsOfThisThread();
        for (uint32_t i = 0; i < c.sends; ++i) {
            sent.push_back(KivpNopMessage::createInstance(true));
            // With a capacity of 1, the first nop is admitted because nothing is in use yet and a
            // later one finds no room. The held wake-up must ring at that point, as only the
            // sleeping receiver can make room.
            client->sendNop(sent.back());
        }
        if (c.ring) {
            client->ringHeld();
        }
        // Joining comes before the comparison because it makes the receiver's list complete and
        // safe to read here.
        receiver.join();
        EXPECT_EQ(received, std::vector<KivpMessage*>(sent.begin(), sent.end())) << "all, in the order sent";
        for (KivpNopMessage* nop : sent) {
            EXPECT_TRUE(releaseLast(nop));
        }
    }
}

// The other half's modules, which the messages a sending thread hands over fill, are woken once
// per burst: what that thread holds rings when it rings the loop-back's, and before it waits for
// room in a full queue, where the room may come only from a module it holds asleep.
TEST_F(LoopbackTest, WakeUpsAHandOverHoldsRingWithTheSendersRingAndBeforeItWaitsForRoom) {
    for (const bool fullQueue : {false, true}) {
        SCOPED_TRACE(fullQueue ? "the sender waits for room" : "the sender goes idle and rings");
        channel = std::make_unique<KivtLocalLoopbackChannel>(&fakeClock);
        client = channel->getClient();
        server = channel->getServer();
        const size_t count = fullQueue ? 2 : 3;
        ::_kiv::transport::KivtWakeup module;
        std::vector<KivpNopMessage*> sent;
        std::vector<KivpMessage*> handed;
        std::vector<KivpMessage*> queued;
        // Read before the thread starts, so that the sleeper waits for a ring that comes after
        // this point.
        const uint64_t seen = module.seen();
        // A module asleep for an hour: the case only ends when its held wake-up is not lost. Woken,
        // it takes what the queue holds, which makes the room a full queue waits for.
        std::thread sleeper([&]() {
            // True means that the module was rung; running into the hour's limit would give false.
            EXPECT_TRUE(module.waitSince(seen, 3600LL * 1000000, ::_kiv::transport::KivtTimeSource::system()));
            while (fullQueue && queued.size() < count) {
                server->waitForNextMessage(-1);
                Holders holders;
                holders.receive(server);
                if (holders.nop != nullptr) {
                    queued.push_back(holders.taken());
                    server->nopOnNotified(holders.nop);
                }
            }
        });
        // Waits until the sleeper is really asleep, so that a ring has somebody to wake.
        while (module._getWaiters() == 0) {
            std::this_thread::yield();
        }
        if (fullQueue) {
            // With room for one message, the second send has to wait until the sleeper drains the
            // queue.
            channel->_getQueueToServer()->setCapacity(1);
        } else {
            server->receiveOnSendingThread([&](KivpMessage* message) {
                Holders holders;
                // Sorts a handed-over message into the holders, in the way a receive does for a
                // queued one.
                server->deliverHandedOver(message, holders.slots());
                handed.push_back(holders.taken());
                server->nopOnNotified(holders.nop);
                // Rings once for each message handed over, on the sending thread, so these
                // wake-ups fall under that thread's batch.
                module.ring();
                return true;
            });
        }
        client->holdWakeUpsOfThisThread();
        {
            // While this scope lives, module rings made on this thread are held back instead of
            // waking the sleeper at once.
            const ::luzo::_rt::LuzoWakeBatch::Scope burst;
            if (fullQueue) {
                // Held before the first send: the sleeper that has to make room is now waiting for
                // a wake-up this thread keeps, so a send that blocked without ringing it would
                // never get on.
                module.ring();
            }
            for (size_t i = 0; i < count; ++i) {
                sent.push_back(KivpNopMessage::createInstance(true));
                client->sendNop(sent.back());
            }
            if (!fullQueue) {
                EXPECT_EQ(::luzo::_rt::LuzoWakeBatch::held(), count) << "held across the burst";
            }
            client->ringHeld();
            if (::luzo::_rt::LuzoWakeBatch::held() != 0) {
                ADD_FAILURE() << "the loop-back's ring left the module's wake-up held";
                ::luzo::_rt::LuzoWakeBatch::ringHeld();
            }
            // Joined inside the scope, so the wake-up must have come from the ring above or from
            // the blocked send, and not from the end of the scope.
            sleeper.join();
        }
        // The callback refers to local variables of this loop pass, so it is removed before they
        // go.
        server->receiveOnSendingThread(nullptr);
        EXPECT_EQ(fullQueue ? queued : handed, std::vector<KivpMessage*>(sent.begin(), sent.end()))
            << "all, in the order sent";
        for (KivpNopMessage* nop : sent) {
            EXPECT_TRUE(releaseLast(nop));
        }
    }
}

// An idle receiving half takes a message on the sending thread only when nothing is queued before
// it and its own thread is not busy with one: the two paths never overtake each other. A failed
// hand-over ends the hand-overs and wakes the receiving thread, which is the one to raise it.
TEST_F(LoopbackTest, AnIdleReceiverTakesMessagesOnTheSendingThreadNeverAheadOfTheQueue) {
    KivtLocalLoopbackQueue* queue = channel->_getQueueToServer();
    std::vector<KivpMessage*> handed;
    std::vector<std::thread::id> threads;
    // Captured by reference: changing it later makes the same callback report a failed hand-over.
    bool accept = true;
    server->receiveOnSendingThread([&](KivpMessage* message) {
        Holders holders;
        server->deliverHandedOver(message, holders.slots());
        handed.push_back(holders.taken());
        threads.push_back(std::this_thread::get_id());
        server->nopOnNotified(holders.nop);
        return accept;
    });
    std::vector<KivpNopMessage*> sent;
    const auto send = [&]() {
        sent.push_back(KivpNopMessage::createInstance(true));
        client->sendNop(sent.back());
        return asMessage(sent.back());
    };
    // Returns null when nothing was queued. The pointer stays valid after the hand-back because
    // the list of sent messages still holds the test's reference.
    const auto receiveQueued = [&]() {
        Holders holders;
        holders.receive(server);
        KivpMessage* taken = holders.taken();
        if (holders.nop != nullptr) {
            server->nopOnNotified(holders.nop);
        }
        return taken;
    };

    KivpMessage* first = send();
    EXPECT_EQ(handed, std::vector<KivpMessage*> {first});
    EXPECT_EQ(threads, std::vector<std::thread::id> {std::this_thread::get_id()});
    EXPECT_EQ(queue->getNumberOfMessages(), 0u);
    EXPECT_EQ(server->rx(), client->tx()) << "what is handed over counts as received";

    // The receiving thread busy with a message: the next ones queue, and stay behind each other.
    std::promise<void> locked;
    // One promise tells the test that the other thread holds the receive order, the other tells
    // that thread to let go. No sleep is needed to get the overlap.
    std::promise<void> unlock;
    std::thread busy([&]() {
        const KivtLocalLoopback::ReceiveOrder hold(*server);
        locked.set_value();
        unlock.get_future().wait();
    });
    locked.get_future().wait();
    // The receive order is held elsewhere, so the send queues its message instead of waiting for
    // the holder.
    KivpMessage* second = send();
    unlock.set_value();
    busy.join();
    // The receive order is free again here, but the second message is still queued. Handing the
    // third one over would put it ahead, so it has to queue as well.
    KivpMessage* third = send();
    EXPECT_EQ(handed.size(), 1u) << "nothing overtakes a queued message";
    EXPECT_EQ(queue->getNumberOfMessages(), 2u);
    EXPECT_EQ(receiveQueued(), second);
    EXPECT_EQ(receiveQueued(), third);
    // Once the queue has been drained, hand-overs resume without being switched on again.
    KivpMessage* fourth = send();
    EXPECT_EQ(handed.back(), fourth) << "an empty queue again";

    // A failed hand-over: a waiting receiving thread wakes, later messages queue for it.
    accept = false;
    auto waiting = std::async(std::launch::async, [&]() { return server->waitForNextMessage(-1); });
    awaitUser(queue);
    KivpMessage* failed = send();
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_TRUE(waiting.get());
    // The callback has handled this message although it reported failure. It is not queued a
    // second time: the next one taken from the queue is the message sent after it.
    EXPECT_EQ(handed.back(), failed);
    const size_t handedBefore = handed.size();
    KivpMessage* afterFailure = send();
    // The queue is empty at this point, so only the earlier failure can have kept this message
    // from being handed over.
    EXPECT_EQ(handed.size(), handedBefore);
    EXPECT_EQ(receiveQueued(), afterFailure);

    // A closed channel hands nothing over and refuses the send as before.
    accept = true;
    server->receiveOnSendingThread([&](KivpMessage*) {
        ADD_FAILURE() << "handed over after the close";
        return true;
    });
    client->_close();
    KivpNopMessage* late = KivpNopMessage::createInstance(true);
    EXPECT_THROW(client->sendNop(late), KivtIOException);
    EXPECT_TRUE(releaseLast(late));
    server->receiveOnSendingThread(nullptr);
    for (KivpNopMessage* nop : sent) {
        EXPECT_TRUE(releaseLast(nop));
    }
}

// A thread already handling a message of one direction (handed over to it, or taken as the
// receiving thread) that sends into that same direction again queues the message: it never tries
// the lock it holds, nor handles a message inside another one.
TEST_F(LoopbackTest, ASendBackIntoTheDirectionBeingHandledIsQueued) {
    KivtLocalLoopbackQueue* queue = channel->_getQueueToServer();
    std::vector<KivpNopMessage*> sent;
    const auto newNop = [&]() {
        sent.push_back(KivpNopMessage::createInstance(true));
        return sent.back();
    };
    int depth = 0;
    // Depth counts the callbacks running at the moment and this keeps the highest value; 2 would
    // mean that one message was handled inside another.
    int deepest = 0;
    int handed = 0;
    server->receiveOnSendingThread([&](KivpMessage* message) {
        ++depth;
        deepest = std::max(deepest, depth);
        ++handed;
        Holders holders;
        server->deliverHandedOver(message, holders.slots());
        // Only the first hand-over sends again, so one nested send is tested and the callback
        // cannot feed itself without end.
        if (handed == 1) {
            client->sendNop(newNop());
        }
        server->nopOnNotified(holders.nop);
        --depth;
        return true;
    });
    client->sendNop(newNop());
    // The nested message is still in the queue when the outer send returns; it is not handed over
    // once the first callback is done.
    EXPECT_EQ(handed, 1);
    EXPECT_EQ(deepest, 1) << "no message handled inside another";
    EXPECT_EQ(queue->getNumberOfMessages(), 1u);
    {
        // As the receiving thread does: the queued message is taken under the receive order, and
        // a send of this thread into the same direction meanwhile queues as well.
        const KivtLocalLoopback::ReceiveOrder inOrder(*server);
        Holders holders;
        holders.receive(server);
        EXPECT_EQ(holders.taken(), asMessage(sent[1]));
        // The queue has just been emptied, so only the receive order held by this very thread
        // makes this message queue.
        client->sendNop(newNop());
        EXPECT_EQ(handed, 1);
        EXPECT_EQ(queue->getNumberOfMessages(), 1u);
        server->nopOnNotified(holders.nop);
    }
    Holders last;
    last.receive(server);
    EXPECT_EQ(last.taken(), asMessage(sent[2]));
    server->nopOnNotified(last.nop);
    server->receiveOnSendingThread(nullptr);
    for (KivpNopMessage* nop : sent) {
        EXPECT_TRUE(releaseLast(nop));
    }
}

// A receiving thread that takes what is queued as the session's does (under the receive order
// mutex) while the sender hands over whatever finds it idle: every message arrives once, in order.
TEST(LoopbackQueue, HandedOverAndQueuedMessagesArriveOnceInTheOrderSent) {
    SmallQueue small;
    KivtLocalLoopbackChannel& channel = small.channel;
    KivtLocalLoopback* client = small.client;
    KivtLocalLoopback* server = small.server;
    constexpr int COUNT = SmallQueue::COUNT;
    std::vector<KivpNopMessage*>& sent = small.sent;
    // Both paths append under the receive order mutex.
    std::vector<KivpMessage*> arrived;
    size_t handedOver = 0;
    server->receiveOnSendingThread([&](KivpMessage* message) {
        Holders holders;
        server->deliverHandedOver(message, holders.slots());
        arrived.push_back(holders.taken());
        ++handedOver;
        server->nopOnNotified(holders.nop);
        return true;
    });
    // Sent before the receiving thread exists, with an empty queue and nobody holding the receive
    // order, so it is certain to be handed over. The check for at least one hand-over therefore
    // does not depend on timing.
    client->sendNop(sent[0]);
    auto receiving = std::async(std::launch::async, [&] {
        for (int pass = 0;; ++pass) {
            {
                // Held across taking a message and recording it. If the two were separate, the
                // sender could hand over a later message in between and it would be recorded
                // first.
                const KivtLocalLoopback::ReceiveOrder inOrder(*server);
                // The list counts both paths, so the thread also ends when the last message was
                // handed over and did not pass through the queue.
                if (arrived.size() == COUNT) {
                    return;
                }
                Holders holders;
                holders.receive(server);
                if (holders.nop != nullptr) {
                    arrived.push_back(holders.taken());
                    server->nopOnNotified(holders.nop);
                }
                // Now and then busy long enough for the sender to queue behind.
                if (pass % 50 == 0) {
                    // Sleeping with the receive order held, on passes 0, 50, 100 and so on, makes
                    // the sender use the queue, so that the test covers switches between the two
                    // paths.
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
            }
            // Waits outside the receive order, so that the sender can hand messages over
            // meanwhile. The wait is limited to 1000 microseconds because a last message that was
            // handed over leaves nothing in the queue to wait for, and the loop has to look at the
            // count again.
            server->waitForNextMessage(1000);
        }
    });
    for (int i = 1; i < COUNT; ++i) {
        client->sendNop(sent[static_cast<size_t>(i)]);
    }
    ASSERT_EQ(receiving.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    // The counter and the list are read only after both threads' work is over, so no lock is taken
    // for the checks below.
    receiving.get();
    server->receiveOnSendingThread(nullptr);
    EXPECT_EQ(arrived, std::vector<KivpMessage*>(sent.begin(), sent.end()));
    EXPECT_GE(handedOver, 1u);
    EXPECT_EQ(channel._getQueueToServer()->getNumberOfMessages(), 0u);
}

}  // namespace
