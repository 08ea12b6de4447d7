// The working-directory session glue: the driver tables of both sides, the manager's binding and
// the adapters with the real driver halves bound (the text block out, the text and FIN in).

#include "operations/pwd/session/kivd_pwd_session_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <atomic>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "testing/driver/_session/kivd_single_operation_session_test_support.h"
#include "operations/pwd/kivd_pwd_initiator.h"
#include "operations/pwd/kivd_pwd_loader.h"
#include "operations/pwd/kivd_pwd_responder.h"
#include "operations/pwd/session/kivd_pwd_session_adapters.h"
#include "operations/pwd/session/kivd_pwd_session_negotiation_intercepter.h"
#include "operations/pwd/session/kivd_pwd_session_operation_handler.h"
#include "testing/operations/text/kivd_text_test_support.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/kivp_request_message.h"
#include "protocol/messages/kivp_text_block_messages.h"
#include "runtime/kiv_system.h"

namespace {

using namespace ::kivd_single_operation_session_test;
using Handler = ::_kiv::driver::pwd::session::KivdPrintWorkingDirectorySessionOperationHandler;
using Node = ::_kiv::node::KivnInitiatorPrintWorkingDirectoryProperties;
using Peers = OperationPeers<Handler, Node>;
using ::_kiv::driver::pwd::KivdPrintWorkingDirectoryInitiator;
using ::_kiv::driver::pwd::KivdPrintWorkingDirectoryLoader;
using ::_kiv::driver::pwd::KivdPrintWorkingDirectoryResponder;
using ::_kiv::driver::pwd::KivdPrintWorkingDirectoryText;
using ::_kiv::driver::pwd::session::KivdPrintWorkingDirectoryInitiatorSessionAdapter;
using ::_kiv::driver::pwd::session::KivdPrintWorkingDirectoryResponderSessionAdapter;
using ::_kiv::driver::pwd::session::KivdPrintWorkingDirectorySessionManager;
using ::_kiv::driver::pwd::session::KivdPrintWorkingDirectorySessionNegotiationIntercepter;
namespace msg = _kiv::proto::msg;

using Ends = kivd_text_test::Ends<::_kiv::driver::pwd::responder::KivdrPrintWorkingDirectoryEventListener,
                                  ::_kiv::driver::pwd::KivdPrintWorkingDirectoryEvent>;

// Keeps the received texts in order of arrival. The callback may run on another thread than the
// test, so the list is changed under the mutex. Mutex and condition are public because the test
// waits on them with its own predicate.
class Texts : public ::_kiv::driver::pwd::responder::KivdrPrintWorkingDirectoryOutputListener {
public:
    void onWorkingDirectoryReceived(const std::string& text) override {
        std::lock_guard<std::mutex> lock(mutex);
        texts.push_back(text);
        cond.notify_all();
    }
    std::mutex mutex;
    std::condition_variable cond;
    std::vector<std::string> texts;
};

// One side's negotiated handler, interceptor, manager and, once loaded, its driver half (which
// owns the manager from then on).
struct Managed {
    explicit Managed(bool serving) : serving_(serving) {
        // The tests that use this struct have no fixture, so the host encoding is set here, before
        // the peers are built.
        _kiv::_rt::KivSystem::setHostEncoding("UTF8");
        // Only logical is chosen. The manager test relies on this when it expects isLogical() to
        // be true and isPhysical() to be false.
        node.setLogical(true);
        peers.build(node);
        // The whole negotiation runs before the manager is created, so the manager starts from a
        // handler that already knows the choice.
        peers.run();
        Handler* handler = serving ? peers.server.handler.get() : peers.client.handler.get();
        KivpSessionProperties* properties = serving ? &peers.server.properties : &peers.client.properties;
        // The constructor differs by side: the serving one takes the peers' serving part, the
        // client one takes the node with the choice.
        if (serving) {
            intercepter = std::make_unique<KivdPrintWorkingDirectorySessionNegotiationIntercepter>(properties, nullptr,
                                                                                                   peers.serving);
        } else {
            intercepter = std::make_unique<KivdPrintWorkingDirectorySessionNegotiationIntercepter>(properties, nullptr,
                                                                                                   node, nullptr);
        }
        intercepter->setSessionHandler(serving ? &peers.server.session : &peers.client.session);
        // Only the manager is owned through this pointer. The handler stays with the peers and the
        // interceptor with this struct, so both have to outlive the manager.
        manager.reset(KivdPrintWorkingDirectorySessionManager::createInstance(intercepter.get(), handler, properties,
                                                                              false, serving));
        // Fetched now because load() gives the manager away and leaves the pointer null. The table
        // stays usable after that through the driver half that then owns the manager.
        table = manager->getSessionDriverHandle();
    }
    // The body runs before any member is destroyed, so the loaded half is unloaded while the peers
    // and the interceptor still exist. Without load() both pointers are null and nothing is
    // unloaded.
    ~Managed() {
        if (responder) {
            responder->unload();
        }
        if (initiator) {
            initiator->unload();
        }
    }
    // Hands the manager to the loader, which fills the pointer of the side's own half: the
    // initiator when serving, the responder for the client. Call it once, since a second call
    // would pass a null manager.
    void load() {
        ::_kiv::driver::KivdStringConverter* converter = serving_ ? &peers.server.converter : &peers.client.converter;
        KivdPrintWorkingDirectoryInitiator* i = nullptr;
        KivdPrintWorkingDirectoryResponder* r = nullptr;
        KivdPrintWorkingDirectoryLoader::load(manager.release(), node, converter, &i, &r);
        initiator.reset(i);
        responder.reset(r);
    }

    bool serving_;
    Node node;
    // Declared before everything built on its handlers, sessions and properties. Members are
    // destroyed in reverse order, so the driver halves go first and the peers after them.
    Peers peers;
    std::unique_ptr<KivdPrintWorkingDirectorySessionNegotiationIntercepter> intercepter;
    std::unique_ptr<KivdPrintWorkingDirectorySessionManager> manager;
    // Borrowed from the manager, so it must not be used once the manager or the half that owns it
    // is gone.
    _KFMP_SESS_DRIVER* table = nullptr;
    std::unique_ptr<KivdPrintWorkingDirectoryInitiator> initiator;
    std::unique_ptr<KivdPrintWorkingDirectoryResponder> responder;
};

// Calls the 43 entries of each side's driver table and compares their statuses slot by slot. The
// tables hold 7 state entries followed by 12 kinds each for complete, fail and notify, which makes
// 7 + 3 * 12 = 43.
TEST(KivdPrintWorkingDirectorySessionManagerTest, EveryEntryAnswersAsItsSideTakesTheKind) {
    // Kinds in group order: Welcome Hello Request Response FileRequest DataChunk FileResponse
    // FileSyncRequest FileSyncResponse TextBlock Signal Event. 0 taken (null messages are
    // ignored), 127 the side takes nothing of it, 225 the operation never carries it.
    const std::vector<int> serving = {0,   0,   0,   0,   0,   0,   0,                              // state
                                      127, 127, 0,   127, 225, 225, 225, 225, 225, 0,   0, 0,     // complete
                                      127, 127, 0,   127, 225, 225, 225, 225, 225, 0,   0, 0,     // fail
                                      127, 127, 0,   127, 225, 225, 225, 225, 225, 127, 0, 0};    // notify
    // The two lists differ only at TextBlock, which leaves the serving side and arrives at the
    // client. Slots 17 (complete) and 29 (fail) are 0 for the serving side and 127 for the client;
    // slot 41 (notify) is the other way round.
    const std::vector<int> client = {0,   0,   0,   0,   0,   0,   0,                               //
                                     127, 127, 0,   127, 225, 225, 225, 225, 225, 127, 0, 0,        //
                                     127, 127, 0,   127, 225, 225, 225, 225, 225, 127, 0, 0,        //
                                     127, 127, 0,   127, 225, 225, 225, 225, 225, 0,   0, 0};       //
    for (bool side : {true, false}) {
        SCOPED_TRACE(side ? "serving side" : "client");
        // load() is left out on purpose: the entries are called with an adapter but without a
        // driver half, which is why the third one fails below.
        Managed m(side);
        _KFMP_SESS_DRIVER& t = *m.table;
        ASSERT_NE(t.adapter, nullptr);
        std::vector<std::string> raised;
        std::vector<int> statuses = callEveryEntry(t, t.adapter, true, raised);
        // noTransportWorkAnyMore needs a bound driver: without one it is a library failure.
        EXPECT_EQ(statuses[2], 128);
        // Checked above, so it is set to the 0 both lists hold there and the loop can compare all
        // slots alike.
        statuses[2] = 0;
        ASSERT_EQ(raised.size(), 1U);
        const std::vector<int>& expected = side ? serving : client;
        ASSERT_EQ(statuses.size(), 43U);
        for (size_t i = 0; i < statuses.size(); ++i) {
            EXPECT_EQ(statuses[i], expected[i]) << "slot " << i + 1;
        }
        // Missing adapter or exception slot: 129 from every dispatching entry; fixed ones keep
        // theirs, the serving side's completeHello among them.
        for (void* adapter : {static_cast<void*>(nullptr), t.adapter}) {
            // Leaves out one argument at a time: the null adapter comes with an exception slot,
            // the real adapter without one.
            std::vector<int> missing = callEveryEntry(t, adapter, adapter == nullptr, raised);
            for (size_t i = 0; i < missing.size(); ++i) {
                // Slot 8 keeps its 127 and slot 12 its 225, because these answers do not depend on
                // the arguments. Slot 1, which answered 0 before, now has to give 129.
                const int fixed = expected[i] == 127 || expected[i] == 225 ? expected[i] : 129;
                EXPECT_EQ(missing[i], fixed) << "slot " << i + 1;
            }
        }
        // The same vector goes into all calls, so a size of 1 means that only the exception from
        // the first round is in it.
        EXPECT_EQ(raised.size(), 1U) << "nothing raised without arguments";
    }
}

// Checks that the manager answers with the negotiated choice, that it binds only the half its side
// has, and that a bound half cannot be bound again.
TEST(KivdPrintWorkingDirectorySessionManagerTest, EachSideBindsItsHalfOnceAndTheChoiceComesFromTheHandler) {
    for (bool side : {true, false}) {
        SCOPED_TRACE(side ? "serving side" : "client");
        Managed m(side);
        EXPECT_TRUE(m.manager->isLogical());
        EXPECT_FALSE(m.manager->isPhysical());
        // The cast selects the responder overload. The serving side has no responder to bind and
        // answers null, while the client answers with something even for a null handler. That null
        // does not use up the client's binding, as load() still binds the real half afterwards.
        EXPECT_EQ(m.manager->bindTransactionHandler(static_cast<KivdPrintWorkingDirectoryResponder*>(nullptr)) ==
                      nullptr,
                  side);
        m.load();
        // load() has bound the half already. Passing the very same half again is refused as well,
        // so there is no exception for an equal pointer.
        try {
            if (side) {
                // The table holds the adapter as a bare pointer, so the cast has to name the class
                // that belongs to the side: the initiator adapter when serving, the responder
                // adapter for the client.
                static_cast<KivdPrintWorkingDirectoryInitiatorSessionAdapter*>(m.table->adapter)
                    ->setApplicationHandler(m.initiator.get());
            } else {
                static_cast<KivdPrintWorkingDirectoryResponderSessionAdapter*>(m.table->adapter)
                    ->setApplicationHandler(m.responder.get());
            }
            ADD_FAILURE() << "a second binding was taken";
        } catch (const luzo::_rt::LuzoIllegalStateException& e) {
            EXPECT_NE(std::string(e.what()).find("Transaction handler is already set."), std::string::npos) << e.what();
        }
    }
}

// Follows one text from requestText() to the message the client would read. The text is gathered
// in a bundle that nextMessage() does not give out while it is open; the shutdown closes it.
TEST(KivdPrintWorkingDirectorySessionAdaptersTest, TheTextLeavesAsOneEntryOnceTheTextBlocksAreShutDown) {
    Managed m(true);
    m.load();
    auto* adapter = static_cast<KivdPrintWorkingDirectoryInitiatorSessionAdapter*>(m.table->adapter);
    std::unique_ptr<KivdPrintWorkingDirectoryText> text(KivdPrintWorkingDirectoryText::createInstance(1, "/srv/w"));
    ASSERT_TRUE(adapter->requestText(text.get()));
    // Takes the next message and its ownership. A nextMessage() call that has nothing to send
    // leaves all three pointers null, so the result is null as well. Requests and signals must not
    // appear at any point of this test.
    const auto take = [&]() {
        msg::KivpTextBlockMessage* block = nullptr;
        msg::KivpRequestMessage* request = nullptr;
        msg::KivpSignalMessage* signal = nullptr;
        adapter->nextMessage(&block, &request, &signal);
        EXPECT_EQ(request, nullptr);
        EXPECT_EQ(signal, nullptr);
        return std::unique_ptr<msg::KivpTextBlockMessage>(block);
    };
    EXPECT_EQ(take(), nullptr) << "the open bundle waits";
    // The sender takes what the shutdown closes; the shutdown returns once it is taken.
    std::unique_ptr<msg::KivpTextBlockMessage> sent;
    std::atomic<bool> stop {false};
    // The shutdown waits until the bundle is taken, so it would block for good if the same thread
    // had to take it. Until join() only this thread touches sent, which therefore needs no lock;
    // stop is used by both threads and is atomic.
    std::thread sender([&] {
        while (!stop.load() && sent == nullptr) {
            adapter->waitForNextMessage(1000);
            sent = take();
        }
    });
    adapter->shutdownTextBlocks(true);
    // Ends the loop even if no message was taken, so a missing text shows up as a failed assertion
    // after join() and not as a hanging test.
    stop = true;
    sender.join();
    ASSERT_NE(sent, nullptr);
    ASSERT_TRUE(sent->isMultipleTextBlock());
    std::unique_ptr<msg::KivpMultipleTextBlockMessage> received =
        carried(static_cast<msg::KivpMultipleTextBlockMessage&>(*sent));
    auto& bundle = *received;
    ASSERT_EQ(bundle.getNumberOfTextBlocks(), 1U);
    bundle.resetIterator();
    // The iterator starts before the first entry, so next() has to run before the getters can read
    // that entry.
    bundle.next();
    EXPECT_EQ(bundle.getTextBlockSequence(), 0U);
    EXPECT_FALSE(bundle.hasTextBlockFlags(0xFF));
    EXPECT_EQ(bundle.getTextBlockFooterSeparator(), 0);
    // The length comes from the message and not from a terminator, so the string is built from
    // pointer and length.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bundle.getTextBlockTextPtr()), bundle.getTextBlockTextLength()),
              "/srv/w");
    // The bundle is given out once; after it nothing is left to send.
    EXPECT_EQ(take(), nullptr);
}

// Feeds the client through its driver table, first with texts and then with the closing requests,
// and checks that the end is reported only after the FIN flag of the peer.
TEST(KivdPrintWorkingDirectorySessionAdaptersTest, TheClientPrintsEachEntryAndEndsOnlyWithTheFinFlag) {
    Managed m(false);
    m.load();
    Ends ends;
    Texts texts;
    // Both listeners are set before start(), so that no event or text can come before there is
    // someone to take it.
    m.responder->setEventListener(&ends);
    m.responder->setOutputListener(&texts);
    m.responder->start();
    _KFMP_SESS_DRIVER& t = *m.table;
    luzo::_rt::LuzoException* raised = nullptr;

    // Two entries, one with the line-break flags the raw listing uses: both are plain texts.
    std::unique_ptr<msg::KivpMultipleTextBlockMessage> bundle(msg::KivpMultipleTextBlockMessage::createInstance());
    bundle->setTextBlockSequence(0);
    bundle->setTextBlockText(4, "/a/b");
    // Closes the entry that the setters before it have filled; the setters that follow belong to
    // the next entry.
    bundle->fixTextBlock();
    bundle->setTextBlockSequence(0);
    bundle->setTextBlockFlags(0x40);
    bundle->setTextBlockFooterSeparator(0x80);
    bundle->setTextBlockText(2, "/c");
    bundle->fixTextBlock();
    std::unique_ptr<msg::KivpMultipleTextBlockMessage> arrived = carried(*bundle);
    ASSERT_EQ(t.notifyTextBlock(t.adapter, arrived.get(), &raised), 0);
    // The status 0 only says that the message was taken. The texts may reach the listener later,
    // so the test waits for both before it compares them.
    ASSERT_TRUE(kivd_text_test::waitUntil(texts.mutex, texts.cond, [&] { return texts.texts.size() == 2; }));
    EXPECT_EQ(texts.texts, (std::vector<std::string> {"/a/b", "/c"}));

    // Our own FIN went out; the peer's exit code without its FIN ends nothing.
    std::unique_ptr<msg::KivpRequestMessage> ours(msg::KivpRequestMessage::createInstance(false));
    ours->setFlags(msg::KivpRequestMessage::FLAGS_FIN_);
    // Reported first, so that from here on the peer's FIN is the only thing the end still waits
    // for.
    ASSERT_EQ(t.completeRequest(t.adapter, ours.get(), &raised), 0);
    std::unique_ptr<msg::KivpRequestMessage> exitOnly(msg::KivpRequestMessage::createInstance(false));
    exitOnly->setFinFlags(0x80);
    exitOnly->setFinExitCode(2);
    std::unique_ptr<msg::KivpRequestMessage> exitArrived = carried(*exitOnly);
    ASSERT_EQ(t.notifyRequest(t.adapter, exitArrived.get(), &raised), 0);
    EXPECT_EQ(ends.completed, 0);
    std::unique_ptr<msg::KivpRequestMessage> fin(msg::KivpRequestMessage::createInstance(false));
    // Repeats the exit flags and the exit code of the request before and adds FLAGS_FIN_, so the
    // flag alone makes the difference.
    fin->setFlags(msg::KivpRequestMessage::FLAGS_FIN_);
    fin->setFinFlags(0x80);
    fin->setFinExitCode(2);
    std::unique_ptr<msg::KivpRequestMessage> finArrived = carried(*fin);
    ASSERT_EQ(t.notifyRequest(t.adapter, finArrived.get(), &raised), 0);
    // The table calls above share this pointer, so one check covers them all.
    EXPECT_EQ(raised, nullptr);
    ASSERT_TRUE(ends.waitForEnd());
    // The exit code 2 does not make the operation a failed one: it is counted as completed.
    EXPECT_EQ(ends.completed, 1);
    EXPECT_EQ(ends.failed, 0);

    // A text entry with a length but no bytes cannot be read.
    KivdPrintWorkingDirectoryResponderSessionAdapter lone(false, false);
    msg::KivpSingleTextBlockMessage* none = nullptr;
    EXPECT_EQ(t.notifyTextBlock(&lone, none, &raised), 0) << "a null message is ignored";
}

}  // namespace
