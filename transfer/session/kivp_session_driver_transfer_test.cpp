/*
 * Checks the function tables through which a session calls the sending and the receiving transfer
 * adapter. A list of 43 slot descriptions gives the behaviour expected of each slot on either
 * side, and the first test runs both tables against it with null items. The later tests pick
 * single slots and follow what the answers read, how an exception crosses the table and which
 * out-pointers nextMessage fills. Real adapters sit on recording doubles that can be told to
 * throw. The return codes tell the cases apart: 0 for done, 127 for not taken, 128 for an
 * exception handed back, 129 for a missing pointer and 225 for text blocks.
 */
#include "transfer/session/kivp_session_driver_transfer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "protocol/messages/kivp_data_chunk_messages.h"
#include "protocol/messages/kivp_exception.h"
#include "protocol/messages/kivp_file_request_message.h"
#include "protocol/messages/kivp_file_response_messages.h"
#include "protocol/messages/kivp_file_sync_messages.h"
#include "protocol/messages/kivp_hello_message.h"
#include "protocol/messages/kivp_request_message.h"
#include "protocol/messages/kivp_signal_message.h"
#include "protocol/messages/kivp_text_block_messages.h"
#include "protocol/session/evt/kivp_event.h"
#include "protocol/session/records/kivd_exception.h"
#include "testing/transfer/session/kivd_transfer_session_test_support.h"
#include "transfer/session/kivp_session_initiator.h"
#include "transfer/session/kivp_session_responder.h"

namespace {

namespace lr = ::luzo::_rt;
using namespace ::_kiv::proto::msg;
using ::_kiv::driver::transfer::session::KivpSessionDriverTransferInitiator;
using ::_kiv::driver::transfer::session::KivpSessionDriverTransferResponder;
using ::_kiv::driver::transfer::session::KivpSessionInitiator_;
using ::_kiv::driver::transfer::session::KivpSessionResponder_;
using ::_kiv::proto::evt::KivpEvent;

// A table is released with std::free, so no destructor runs and the adapter it points to is left
// alone. Using delete here would not match how the handle is released.
struct TableDeleter {
    void operator()(_KFMP_SESS_DRIVER* table) const { std::free(table); }
};
using Table = std::unique_ptr<_KFMP_SESS_DRIVER, TableDeleter>;

// What a slot holds on one side.
enum class Kind {
    NONE,        // null slot
    CALLS,       // calls the adapter; a LuzoException comes back as 128 with its clone
    PASSES,      // calls the adapter and lets exceptions through
    NOT_TAKEN,   // tests its pointers and answers 127
    TEXT_BLOCK,  // answers 225 whatever it is given
};

using Call = std::function<int(const _KFMP_SESS_DRIVER&, void*, lr::LuzoException**)>;

// One row of the expectation list. The index counts from 1 and must equal the row's position plus
// one, because the first test looks rows up by index - 1.
struct Slot {
    int index;
    const char* name;
    // Kept apart from call so that a null slot can be recognised without calling through it.
    std::function<bool(const _KFMP_SESS_DRIVER&)> filled;
    Call call;  // with null items and out-pointers that can take an answer
    Kind sending;
    Kind receiving;
};

// Covers slots of the shape adapter, item, exception pointer. The null item converts to whatever
// message type the slot declares, so one macro serves them all. Slots 1 to 7 take other arguments
// and are written out by hand.
#define KIVDT_SLOT_(index, Name, si, sr)                                                                  \
    Slot {index, #Name, [](const _KFMP_SESS_DRIVER& t) { return t.Name != nullptr; },                     \
          [](const _KFMP_SESS_DRIVER& t, void* a, lr::LuzoException** e) { return t.Name(a, nullptr, e); }, \
          Kind::si, Kind::sr}

// Builds the list once and returns the same rows on each call. The rows run in slot order, and
// that order matters: the first test calls them in turn on live adapters, so slots 3 and 4 have
// already changed the adapter when slot 5 runs.
const std::vector<Slot>& slots() {
    // Static, since the lambdas stay in the list after this function returns and still write here.
    // As a static it also needs no capture.
    static bool answer = false;
    static KivpEvent* event = nullptr;
    static const std::vector<Slot> table = {
        Slot {1, "isNotAnyMoreRequestesPerformed",
              [](const _KFMP_SESS_DRIVER& t) { return t.isNotAnyMoreRequestesPerformed != nullptr; },
              [](const _KFMP_SESS_DRIVER& t, void* a, lr::LuzoException** e) {
                  return t.isNotAnyMoreRequestesPerformed(a, &answer, e);
              },
              Kind::PASSES, Kind::PASSES},
        Slot {2, "isNotAnyMoreRequestesArizes",
              [](const _KFMP_SESS_DRIVER& t) { return t.isNotAnyMoreRequestesArizes != nullptr; },
              [](const _KFMP_SESS_DRIVER& t, void* a, lr::LuzoException** e) {
                  return t.isNotAnyMoreRequestesArizes(a, &answer, e);
              },
              Kind::PASSES, Kind::PASSES},
        Slot {3, "noTransportWorkAnyMore", [](const _KFMP_SESS_DRIVER& t) { return t.noTransportWorkAnyMore != nullptr; },
              [](const _KFMP_SESS_DRIVER& t, void* a, lr::LuzoException** e) { return t.noTransportWorkAnyMore(a, e); },
              Kind::PASSES, Kind::PASSES},
        Slot {4, "noFurtherNotification", [](const _KFMP_SESS_DRIVER& t) { return t.noFurtherNotification != nullptr; },
              [](const _KFMP_SESS_DRIVER& t, void* a, lr::LuzoException** e) { return t.noFurtherNotification(a, e); },
              Kind::PASSES, Kind::PASSES},
        Slot {5, "nextMessage", [](const _KFMP_SESS_DRIVER& t) { return t.nextMessage != nullptr; },
              [](const _KFMP_SESS_DRIVER& t, void* a, lr::LuzoException** e) {
                  // All nine message out-pointers are null. Both sides still answer 0 for this, as
                  // nothing is queued when the first test makes the call.
                  return t.nextMessage(a, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       nullptr, e);
              },
              Kind::CALLS, Kind::CALLS},
        Slot {6, "waitForNextMessage", [](const _KFMP_SESS_DRIVER& t) { return t.waitForNextMessage != nullptr; },
              [](const _KFMP_SESS_DRIVER& t, void* a, lr::LuzoException** e) { return t.waitForNextMessage(a, 0, e); },
              Kind::CALLS, Kind::CALLS},
        Slot {7, "nextEvent", [](const _KFMP_SESS_DRIVER& t) { return t.nextEvent != nullptr; },
              [](const _KFMP_SESS_DRIVER& t, void* a, lr::LuzoException** e) { return t.nextEvent(a, &event, e); },
              Kind::CALLS, Kind::CALLS},
        KIVDT_SLOT_(8, completeWelcome, NOT_TAKEN, NOT_TAKEN),
        KIVDT_SLOT_(9, completeHello, NOT_TAKEN, NOT_TAKEN),
        KIVDT_SLOT_(10, completeRequest, PASSES, CALLS),
        KIVDT_SLOT_(11, completeResponse, NOT_TAKEN, NOT_TAKEN),
        KIVDT_SLOT_(12, completeFileRequest, CALLS, NOT_TAKEN),
        KIVDT_SLOT_(13, completeDataChunk, CALLS, NOT_TAKEN),
        KIVDT_SLOT_(14, completeFileResponse, NOT_TAKEN, CALLS),
        KIVDT_SLOT_(15, completeFileSyncRequest, NOT_TAKEN, CALLS),
        KIVDT_SLOT_(16, completeFileSyncResponse, CALLS, NOT_TAKEN),
        KIVDT_SLOT_(17, completeTextBlock, NONE, TEXT_BLOCK),
        KIVDT_SLOT_(18, completeSignal, CALLS, CALLS),
        KIVDT_SLOT_(19, completeEvent, PASSES, CALLS),
        KIVDT_SLOT_(20, failWelcome, NOT_TAKEN, NOT_TAKEN),
        KIVDT_SLOT_(21, failHello, NOT_TAKEN, NOT_TAKEN),
        KIVDT_SLOT_(22, failRequest, PASSES, CALLS),
        KIVDT_SLOT_(23, failResponse, NOT_TAKEN, NOT_TAKEN),
        KIVDT_SLOT_(24, failFileRequest, CALLS, NOT_TAKEN),
        KIVDT_SLOT_(25, failDataChunk, CALLS, NOT_TAKEN),
        KIVDT_SLOT_(26, failFileResponse, NOT_TAKEN, CALLS),
        KIVDT_SLOT_(27, failFileSyncRequest, NOT_TAKEN, CALLS),
        KIVDT_SLOT_(28, failFileSyncResponse, CALLS, NOT_TAKEN),
        KIVDT_SLOT_(29, failTextBlock, NONE, TEXT_BLOCK),
        KIVDT_SLOT_(30, failSignal, PASSES, CALLS),
        KIVDT_SLOT_(31, failEvent, PASSES, CALLS),
        KIVDT_SLOT_(32, notifyWelcome, NOT_TAKEN, NOT_TAKEN),
        KIVDT_SLOT_(33, notifyHello, NOT_TAKEN, NOT_TAKEN),
        KIVDT_SLOT_(34, notifyRequest, CALLS, CALLS),
        KIVDT_SLOT_(35, notifyResponse, NOT_TAKEN, NOT_TAKEN),
        KIVDT_SLOT_(36, notifyFileRequest, NOT_TAKEN, CALLS),
        KIVDT_SLOT_(37, notifyDataChunk, NOT_TAKEN, CALLS),
        KIVDT_SLOT_(38, notifyFileResponse, CALLS, NOT_TAKEN),
        KIVDT_SLOT_(39, notifyFileSyncRequest, CALLS, NOT_TAKEN),
        KIVDT_SLOT_(40, notifyFileSyncResponse, NOT_TAKEN, CALLS),
        KIVDT_SLOT_(41, notifyTextBlock, NONE, TEXT_BLOCK),
        KIVDT_SLOT_(42, notifySignal, CALLS, CALLS),
        KIVDT_SLOT_(43, notifyEvent, PASSES, PASSES),
    };
    return table;
}

#undef KIVDT_SLOT_

// One side's table over a real adapter of that side.
struct Side {
    const char* name;
    // Picks the sending or the receiving column of a row, so that one loop can check both sides.
    std::function<Kind(const Slot&)> kind;
    // Not owned: it points at an adapter of the fixture. It is also the value the table's entries
    // expect as their first argument.
    void* adapter;
    Table table;
};

// Two real adapters, each bound to its own double. The doubles are declared first and so destroyed
// last, which keeps them alive for as long as an adapter may hold a pointer to them.
class KivpSessionDriverTransferTest : public ::testing::Test {
protected:
    // Binding has to come before any notification, because the sending adapter's notify methods
    // wait for a driver, while its complete and fail methods return without one and would record
    // nothing.
    void SetUp() override {
        sending.setSessionDriver(&initiator);
        receiving.setSessionDriver(&responder);
    }
    // Gives fresh tables over the same two adapters on each call. A Side holds a unique_ptr and
    // can only be moved, hence the push_back of temporaries instead of an initializer list.
    std::vector<Side> sides() {
        std::vector<Side> both;
        both.push_back(Side {"sending", [](const Slot& s) { return s.sending; }, &sending,
                             Table(KivpSessionDriverTransferInitiator::createDriverHandle(&sending))});
        both.push_back(Side {"receiving", [](const Slot& s) { return s.receiving; }, &receiving,
                             Table(KivpSessionDriverTransferResponder::createDriverHandle(&receiving))});
        return both;
    }

    kiv_testing::KivdtInitiatorDouble initiator;
    kiv_testing::KivdtResponderDouble responder;
    // Two sources, no loopback and no closing signal on abort.
    KivpSessionInitiator_ sending {2, false, false};
    KivpSessionResponder_ receiving {false, false};
};

// Drives each slot through its failing calls first and the complete call last. The slots share one
// adapter per side, so what an early slot does stays in force for the later ones; the two checks
// at the end rely on this to show that slots 3 and 4 arrived.
TEST_F(KivpSessionDriverTransferTest, EverySlotOfBothTablesAnswersAsItsSideDoes) {
    ASSERT_EQ(slots().size(), 43U);
    for (Side& side : sides()) {
        SCOPED_TRACE(side.name);
        ASSERT_NE(side.table, nullptr);
        // The table must carry the very adapter it was made for, not merely some non-null pointer.
        EXPECT_EQ(side.table->adapter, side.adapter);
        for (const Slot& slot : slots()) {
            SCOPED_TRACE(slot.name);
            // Compares the pointers of the names, not their text. They are equal when index - 1
            // leads back to the same row, so a row inserted or moved without renumbering is
            // noticed.
            EXPECT_EQ(slots()[static_cast<size_t>(slot.index - 1)].name, slot.name);
            const Kind kind = side.kind(slot);
            // An assertion rather than an expectation: a slot that is unexpectedly null would be
            // called a few lines below.
            ASSERT_EQ(slot.filled(*side.table), kind != Kind::NONE);
            if (kind == Kind::NONE) {
                continue;
            }
            // Starts at null for each slot, so the check at the end of the loop speaks for this
            // slot alone.
            lr::LuzoException* thrown = nullptr;
            if (kind == Kind::TEXT_BLOCK) {
                // Not the transfer's, whatever the arguments.
                EXPECT_EQ(slot.call(*side.table, nullptr, nullptr), 225);
                // The same answer with a valid adapter and exception pointer as with neither, so
                // the slot does not look at its arguments.
                EXPECT_EQ(slot.call(*side.table, side.adapter, &thrown), 225);
                continue;
            }
            // A missing adapter and a missing exception pointer each give 129, and they do so for
            // the CALLS, PASSES and NOT_TAKEN kinds alike. NOT_TAKEN slots therefore test their
            // pointers before they decline.
            EXPECT_EQ(slot.call(*side.table, nullptr, &thrown), 129);
            EXPECT_EQ(slot.call(*side.table, side.adapter, nullptr), 129);
            // With the pointers it needs and nothing to hand over, it is done or not taken.
            EXPECT_EQ(slot.call(*side.table, side.adapter, &thrown), kind == Kind::NOT_TAKEN ? 127 : 0);
            EXPECT_EQ(thrown, nullptr);
        }
        // The rows for slots 1 and 2 pass a valid bool, so the loop above never sees these slots
        // without one. Here only the answer pointer is null, and that alone must give 129.
        for (int answerSlot : {1, 2}) {
            lr::LuzoException* thrown = nullptr;
            const auto& entry = answerSlot == 1 ? side.table->isNotAnyMoreRequestesPerformed
                                                : side.table->isNotAnyMoreRequestesArizes;
            EXPECT_EQ(entry(side.adapter, nullptr, &thrown), 129) << answerSlot;
        }
    }
    EXPECT_TRUE(sending.isNotAnyMoreNotificationArizes()) << "slot 4 reached the adapter";
    EXPECT_TRUE(receiving.isNoTransportWorkAnyMore()) << "slot 3 reached the adapter";
}

// Shows that an answer follows the adapter's present state and that a declined message leaves no
// trace in either driver.
TEST_F(KivpSessionDriverTransferTest, AnswersReadTheAdapterAndNotTakenKindsTouchNothing) {
    Table table(KivpSessionDriverTransferInitiator::createDriverHandle(&sending));
    lr::LuzoException* thrown = nullptr;
    // Starts as true so that the first expectation, false, proves the slot wrote its answer. A
    // variable that began as false would pass even if nothing were written.
    bool answer = true;
    ASSERT_EQ(table->isNotAnyMoreRequestesArizes(&sending, &answer, &thrown), 0);
    EXPECT_FALSE(answer);
    // Changes the adapter directly and not through the table, so the second call shows that the
    // table reads the adapter afresh.
    sending.noFurtherNotification();
    ASSERT_EQ(table->isNotAnyMoreRequestesArizes(&sending, &answer, &thrown), 0);
    EXPECT_TRUE(answer);

    // A real message, so that the 127 below cannot come from a null item.
    std::unique_ptr<KivpHelloMessage> hello(KivpHelloMessage::createInstance(true));
    for (_KFMP_SESS_DRIVER* t : {table.get()}) {
        EXPECT_EQ(t->completeHello(&sending, hello.get(), &thrown), 127);
        // The pointer test comes before the refusal: with no exception pointer the answer is 129,
        // although the message would have been declined anyway.
        EXPECT_EQ(t->completeHello(&sending, hello.get(), nullptr), 129);
    }
    Table receivingTable(KivpSessionDriverTransferResponder::createDriverHandle(&receiving));
    EXPECT_EQ(receivingTable->completeHello(&receiving, hello.get(), &thrown), 127);
    EXPECT_EQ(thrown, nullptr);
    // Neither double may have recorded a call, which covers the hello messages as well as the
    // questions asked above.
    EXPECT_TRUE(initiator.record.calls().empty());
    EXPECT_TRUE(responder.record.calls().empty());
}

// Runs one failure through a CALLS slot and one through a PASSES slot, and then a failure that the
// adapter raises itself. The exception pointer is set back to null before each further call, so a
// leftover value cannot pass for a new result.
TEST_F(KivpSessionDriverTransferTest, ARaisingAdapterGivesItsCloneOrLetsItThroughAsTheSlotSays) {
    Table sendingTable(KivpSessionDriverTransferInitiator::createDriverHandle(&sending));
    Table receivingTable(KivpSessionDriverTransferResponder::createDriverHandle(&receiving));

    // The receiving side's data chunk: the driver's failure comes back as a clone.
    responder.throwOn = "notifyDataChunk";
    std::unique_ptr<KivpSingleDataChunkMessage> chunk(KivpSingleDataChunkMessage::createInstance(7));
    void* data = std::malloc(4);
    std::memcpy(data, "data", 4);
    chunk->setData(0, 4, data, 0, false, 0);
    lr::LuzoException* thrown = nullptr;
    ASSERT_EQ(receivingTable->notifyDataChunk(&receiving, chunk.get(), &thrown), 128);
    ASSERT_NE(thrown, nullptr);
    // The caller of the table owns the clone and has to delete it; here the unique_ptr does so,
    // further down a plain delete.
    std::unique_ptr<lr::LuzoException> clone(thrown);
    // The adapter reports the driver's failure as its own, with the driver's as the cause.
    auto* adapterFailure = dynamic_cast<::_kiv::proto::KivpException*>(clone.get());
    ASSERT_NE(adapterFailure, nullptr) << "the clone keeps the class";
    // The cast works on the address of the cause, so a cause of another class gives null and a
    // failed expectation instead of an exception.
    EXPECT_NE(dynamic_cast<const ::_kiv::driver::KivdException*>(&clone->getCause()), nullptr);

    // The same failure below either side's completed request: the receiving side hands it back,
    // the sending side lets it through.
    std::unique_ptr<KivpRequestMessage> request(KivpRequestMessage::createInstance(false));
    // Replaces the earlier setting, so notifyDataChunk no longer throws from here on.
    responder.throwOn = "completeRequest";
    thrown = nullptr;
    EXPECT_EQ(receivingTable->completeRequest(&receiving, request.get(), &thrown), 128);
    delete thrown;
    initiator.throwOn = "completeRequest";
    thrown = nullptr;
    // The driver's own exception class arrives here, not a KivpException: the sending adapter's
    // completeRequest has no handler and the slot adds none. The exception pointer stays null, so
    // a caller that checks only that pointer would miss the failure.
    EXPECT_THROW(sendingTable->completeRequest(&sending, request.get(), &thrown), ::_kiv::driver::KivdException);
    EXPECT_EQ(thrown, nullptr);

    // A null out-pointer for the event is the adapter's failure, handed back.
    thrown = nullptr;
    // Unlike the answer pointer of slots 1 and 2, which gives 129 when null, this one is passed on
    // to the adapter, so the refusal comes back as an exception with 128.
    EXPECT_EQ(sendingTable->nextEvent(&sending, nullptr, &thrown), 128);
    ASSERT_NE(thrown, nullptr);
    EXPECT_NE(dynamic_cast<lr::LuzoNullPointerException*>(thrown), nullptr);
    delete thrown;
}

// Out-pointers a side never fills keep what they held.
template <class T>
T* untouched() {
    // A non-null marker that is only compared and must never be dereferenced. Null would not do as
    // the marker, since a side that wrote null into a foreign out-pointer would then go unnoticed.
    return reinterpret_cast<T*>(static_cast<uintptr_t>(0x5A5A5A50));
}

// Queues three messages of different kinds on each side and collects them through nextMessage.
// Each must come out once, and the out-pointers for the other side's kinds must still hold the
// marker afterwards.
TEST_F(KivpSessionDriverTransferTest, EachSideHandsOutOnlyTheKindsItSends) {
    ASSERT_TRUE(sending.respondSyncFile(5, 0, false));
    ASSERT_TRUE(sending.requestModuleFinished(4));
    // Responses may be held in a buffer, where a poll does not find them; the flush makes them
    // ready to be sent.
    sending.flushSyncFileResponses();
    ASSERT_TRUE(sending.requestReset(0x1111));
    ASSERT_TRUE(receiving.respondFileToConfirm(8, 0, 0, 0));
    ASSERT_TRUE(receiving.requestModuleFinished(2));
    receiving.flushFileResponses();
    ASSERT_TRUE(receiving.requestReset(0x2222));

    // Request and signal start at null because both sides fill them. The rest start at the marker,
    // and each loop sets the kinds its side may send to null before the call.
    struct Out {
        KivpRequestMessage* request = nullptr;
        KivpResponseMessage* response = untouched<KivpResponseMessage>();
        KivpFileRequestMessage* fileRequest = untouched<KivpFileRequestMessage>();
        KivpFileResponseMessage* fileResponse = untouched<KivpFileResponseMessage>();
        KivpFileSyncRequestMessage* fileSyncRequest = untouched<KivpFileSyncRequestMessage>();
        KivpFileSyncResponseMessage* fileSyncResponse = untouched<KivpFileSyncResponseMessage>();
        KivpDataChunkMessage* dataChunk = untouched<KivpDataChunkMessage>();
        KivpTextBlockMessage* textBlock = untouched<KivpTextBlockMessage>();
        KivpSignalMessage* signal = nullptr;
        // Hands in a valid exception pointer, without which the slot would answer 129 before it
        // looked at the queues.
        int call(const _KFMP_SESS_DRIVER& t, void* adapter) {
            lr::LuzoException* thrown = nullptr;
            return t.nextMessage(adapter, &request, &response, &fileRequest, &fileResponse, &fileSyncRequest,
                                 &fileSyncResponse, &dataChunk, &textBlock, &signal, &thrown);
        }
    };

    Table sendingTable(KivpSessionDriverTransferInitiator::createDriverHandle(&sending));
    // Messages handed out belong to the caller, so they are kept here and deleted when the test
    // ends.
    std::vector<std::unique_ptr<KivpMessage>> sent;
    // Takes message pointers of mixed types, converts them to the common base and stores those
    // that are not null.
    const auto keep = [&sent](auto*... messages) {
        for (KivpMessage* m : {static_cast<KivpMessage*>(messages)...}) {
            if (m != nullptr) {
                sent.emplace_back(m);
            }
        }
    };
    int requests = 0, signals = 0, syncResponses = 0;
    // Four passes for three messages: even at one message per pass there is a pass to spare, so a
    // message handed out twice would raise its counter to 2.
    for (int pass = 0; pass < 4; pass++) {
        Out out;
        // File requests and data chunks are kinds this side may send, though none is queued. They
        // need null here so that keep does not take the marker for a message.
        out.fileRequest = nullptr;
        out.fileSyncResponse = nullptr;
        out.dataChunk = nullptr;
        ASSERT_EQ(out.call(*sendingTable, &sending), 0);
        EXPECT_EQ(out.response, untouched<KivpResponseMessage>());
        EXPECT_EQ(out.fileResponse, untouched<KivpFileResponseMessage>());
        EXPECT_EQ(out.fileSyncRequest, untouched<KivpFileSyncRequestMessage>());
        EXPECT_EQ(out.textBlock, untouched<KivpTextBlockMessage>());
        // The comparison adds 1 for a filled pointer and 0 for an empty one.
        requests += out.request != nullptr;
        signals += out.signal != nullptr;
        syncResponses += out.fileSyncResponse != nullptr;
        keep(out.request, out.signal, out.fileSyncResponse, out.fileRequest, out.dataChunk);
    }
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(signals, 1);
    EXPECT_EQ(syncResponses, 1);

    Table receivingTable(KivpSessionDriverTransferResponder::createDriverHandle(&receiving));
    int responses = 0;
    // Request and signal counters are used again for the other side, so they must go back to 0
    // first.
    requests = 0;
    signals = 0;
    for (int pass = 0; pass < 4; pass++) {
        Out out;
        // The receiving side sends file responses and sync requests, so here these two lose their
        // marker while file requests, sync responses and data chunks keep it.
        out.fileResponse = nullptr;
        out.fileSyncRequest = nullptr;
        ASSERT_EQ(out.call(*receivingTable, &receiving), 0);
        EXPECT_EQ(out.response, untouched<KivpResponseMessage>());
        EXPECT_EQ(out.fileRequest, untouched<KivpFileRequestMessage>());
        EXPECT_EQ(out.fileSyncResponse, untouched<KivpFileSyncResponseMessage>());
        EXPECT_EQ(out.dataChunk, untouched<KivpDataChunkMessage>());
        EXPECT_EQ(out.textBlock, untouched<KivpTextBlockMessage>());
        requests += out.request != nullptr;
        signals += out.signal != nullptr;
        responses += out.fileResponse != nullptr;
        keep(out.request, out.signal, out.fileResponse, out.fileSyncRequest);
    }
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(signals, 1);
    EXPECT_EQ(responses, 1);
}

}  // namespace
