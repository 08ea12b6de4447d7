// The raw-listing session glue: what the negotiation request carries and how the serving side
// reads it back, the text-block and request queues behind the adapters, signals and malformed
// peer messages, both driver tables, the manager's binding, and the client half printing what a
// scripted serving side sends through its real table.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "testing/driver/_session/kivd_single_operation_session_test_support.h"
#include "operations/listraw/kivd_listraw_initiator.h"
#include "operations/listraw/kivd_listraw_loader.h"
#include "operations/listraw/kivd_listraw_responder.h"
#include "testing/operations/listraw/kivd_listraw_test_support.h"
#include "operations/listraw/session/kivd_listraw_message_queues.h"
#include "operations/listraw/session/kivd_listraw_session_adapters.h"
#include "operations/listraw/session/kivd_listraw_session_manager.h"
#include "operations/listraw/session/kivd_listraw_session_negotiation_intercepter.h"
#include "operations/listraw/session/kivd_listraw_session_operation_handler.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/kivp_exception.h"
#include "protocol/messages/kivp_message_exception.h"
#include "protocol/messages/kivp_request_message.h"
#include "protocol/messages/kivp_signal_message.h"
#include "protocol/messages/kivp_text_block_messages.h"
#include "runtime/kiv_system.h"
#include "testing/capture_output.h"
#include "testing/kivp_log_capture.h"

namespace {

using namespace ::kivd_single_operation_session_test;
using Handler = ::_kiv::driver::listraw::session::KivdListRawSessionOperationHandler;
using Node = ::_kiv::node::KivnInitiatorListRawProperties;
using Peers = OperationPeers<Handler, Node>;
using ::_kiv::driver::listraw::KivdListRawInitiator;
using ::_kiv::driver::listraw::KivdListRawLoader;
using ::_kiv::driver::listraw::KivdListRawResponder;
using ::_kiv::driver::listraw::KivdListRawText;
using ::_kiv::driver::listraw::session::KivdListRawInitiatorSessionAdapter;
using ::_kiv::driver::listraw::session::KivdListRawResponderSessionAdapter;
using ::_kiv::driver::listraw::session::KivdListRawSessionManager;
using ::_kiv::driver::listraw::session::KivdListRawSessionNegotiationIntercepter;
using ::_kiv::driver::listraw::session::mq::KivdListRawRequestMessageQueue;
using luzo::_rt::LuzoException;
namespace msg = _kiv::proto::msg;

// Makes the session handler's validated version the one named, as a finished negotiation would.
struct Validate : ::_kiv::proto::KivpSessionHandler {
    static void on(::_kiv::proto::KivpSessionHandler& session, uint8_t version) {
        (session.*(&Validate::_setValidatedProtocolVersion))(version);
    }
};

std::string textOf(const uint8_t* bytes, uint16_t length) {
    return bytes == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(bytes), length);
}

std::vector<std::string> destinationPaths(const msg::KivpRequestMessage& request) {
    std::vector<std::string> paths;
    for (uint16_t i = 0; i < request.getNumberOfDestinationListPaths(); ++i) {
        paths.push_back(textOf(request.getDestinationListPathPtr(i), request.getDestinationListPathLength(i)));
    }
    return paths;
}

// ---- the negotiation request

TEST(KivdListRawSessionOperationHandlerTest, TheRequestCarriesTheOptionsAndThePathsAndTheServingSideReadsThemBack) {
    struct Case {
        const char* name;
        std::string options;
        std::vector<std::string> paths;
    };
    const std::vector<Case> cases = {
        {"options and two paths", "-l", {"a", "dir/b"}},
        {"no options", "", {"a"}},
        {"no path at all", "-a", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Peers peers;
        Node node;
        node.setOptions(c.options);
        for (const std::string& path : c.paths) {
            node.addPath(path);
        }
        peers.build(node);
        peers.run();
        const msg::KivpRequestMessage& sent = *peers.requestSent;
        if (c.options.empty()) {
            EXPECT_FALSE(sent.hasTextBlock());
        } else {
            ASSERT_TRUE(sent.hasTextBlock());
            EXPECT_FALSE(sent.hasTextBlockFlags(0xFF));
            EXPECT_EQ(sent.getTextBlockSequence(), 0U);
            EXPECT_EQ(textOf(sent.getTextBlockTextPtr(), sent.getTextBlockTextLength()), c.options);
        }
        EXPECT_EQ(destinationPaths(sent), c.paths);
        EXPECT_TRUE(sent.hasDestinationListFlags(0x80));
        EXPECT_FALSE(sent.hasOperationOptions()) << "the session's own operation sends its bits in the Hello";

        Handler& server = *peers.server.handler;
        EXPECT_EQ(server.getOptions(), c.options);
        ASSERT_EQ(server.getNumberOfPaths(), c.paths.size());
        for (uint16_t i = 0; i < server.getNumberOfPaths(); ++i) {
            EXPECT_EQ(server.getPath(i), c.paths[i]);
        }
        EXPECT_THROW(server.getPath(server.getNumberOfPaths()), std::out_of_range);
        EXPECT_TRUE(server.isPathSupplyFinished());
        EXPECT_FALSE(server.isQueryType());
        EXPECT_TRUE(peers.client.handler->isEstablished()) << "a filled request is input, also without paths";
        EXPECT_TRUE(server.isEstablished());
    }
}

TEST(KivdListRawSessionOperationHandlerTest, TheQuerySwitchOfTheSessionsOperationTravelsInTheHelloOnly) {
    Peers peers;
    Node node;
    node.setQueryType(true);
    node.addPath("a");
    peers.build(node);
    EXPECT_EQ(peers.client.properties.getOptionsAsInt() & 0x01U, 0x01U);
    peers.run();
    EXPECT_FALSE(peers.requestSent->hasOperationOptions());
    EXPECT_TRUE(peers.server.handler->isQueryType());
    EXPECT_TRUE(peers.client.handler->isQueryType());
}

TEST(KivdListRawSessionOperationHandlerTest, PathsBeyondOneRequestWaitForTrailingRequestsOnlyWithAServerThatTakesThem) {
    // Each path record takes its bytes and 4 more: about 20 of these fill the list.
    std::vector<std::string> paths;
    for (int i = 0; i < 30; ++i) {
        paths.push_back(std::string(3000, static_cast<char>('a' + i % 26)) + std::to_string(i));
    }
    Node node;
    for (const std::string& path : paths) {
        node.addPath(path);
    }
    {
        SCOPED_TRACE("a server with trailing paths");
        Peers peers;
        peers.build(node);
        Validate::on(peers.client.session, V2_3);
        kiv_testing::KivpLogCapture log;
        peers.request();
        EXPECT_TRUE(log.contains("A size of paths might be over limitation each message. Remaining paths will be "
                                 "sent on other trailing messages during operation."));
        const std::vector<std::string> sent = destinationPaths(*peers.requestSent);
        ASSERT_GT(sent.size(), 0U);
        ASSERT_LT(sent.size(), paths.size());
        EXPECT_FALSE(peers.requestSent->hasDestinationListFlags(0x80));
        EXPECT_FALSE(peers.server.handler->isPathSupplyFinished());
        Handler& client = *peers.client.handler;
        std::vector<std::string> rest;
        while (client.hasNextSupplyingPath()) {
            rest.push_back(client.getNextSuppliyingPath());
        }
        EXPECT_EQ(rest, std::vector<std::string>(paths.begin() + static_cast<long>(sent.size()), paths.end()))
            << "the refused path first, then the others in order";
        EXPECT_THROW(client.getNextSuppliyingPath(), luzo::_rt::LuzoIllegalStateException);
    }
    {
        SCOPED_TRACE("no validated version");
        Peers peers;
        peers.build(node);
        std::unique_ptr<msg::KivpRequestMessage> request(msg::KivpRequestMessage::createInstance(false));
        EXPECT_THROW(peers.client.handler->onNextMessage(request.get(), 2), msg::KivpMessageException);
    }
}

// ---- the queues behind the adapters

// A serving half loaded over the driver doubles, only to convert texts for a real adapter.
struct ServingDriver {
    ServingDriver() : converter("UTF-8", 65001) {
        kivd_listraw_test::ListRawSettings settings;
        settings.initiator = true;
        settings.paths = {"a"};
        initiator.reset(KivdListRawInitiator::load(new kivd_listraw_test::SessionManager(settings), node, &converter));
    }
    _kiv::driver::KivdStringConverter converter;
    _kiv::node::KivnResponderProperties node;
    std::unique_ptr<KivdListRawInitiator> initiator;
};

struct Taken {
    std::vector<std::unique_ptr<msg::KivpTextBlockMessage>> bundles;
    std::vector<std::unique_ptr<msg::KivpRequestMessage>> requests;
    std::vector<uint16_t> signals;
    std::vector<std::string> order;
};

// One sender turn; what it took is kept in order.
void take(KivdListRawInitiatorSessionAdapter& adapter, Taken& taken) {
    msg::KivpTextBlockMessage* bundle = nullptr;
    msg::KivpRequestMessage* request = nullptr;
    msg::KivpSignalMessage* signal = nullptr;
    adapter.nextMessage(&bundle, &request, &signal);
    if (bundle != nullptr) {
        taken.bundles.emplace_back(bundle);
        taken.order.push_back("bundle");
    }
    if (request != nullptr) {
        taken.requests.emplace_back(request);
        taken.order.push_back("request");
    }
    if (signal != nullptr) {
        taken.signals.push_back(signal->getResetReason());
        taken.order.push_back("signal");
        delete signal;
    }
}

std::vector<std::string> entriesOf(msg::KivpTextBlockMessage& message) {
    auto& multiple = static_cast<msg::KivpMultipleTextBlockMessage&>(message);
    std::vector<std::string> texts;
    multiple.resetIterator();
    while (multiple.hasNext()) {
        multiple.next();
        texts.push_back(textOf(multiple.getTextBlockTextPtr(), multiple.getTextBlockTextLength()));
    }
    return texts;
}

bool offer(KivdListRawInitiatorSessionAdapter& adapter, uint16_t sequence, const std::string& text, bool lineBreak) {
    std::unique_ptr<KivdListRawText> record(KivdListRawText::createInstance(sequence, text, lineBreak));
    return adapter.requestText(record.get());
}

TEST(KivdListRawTextBlockQueueTest, BundlesCloseAtTheirLimitsAndTheOpenOneWaits) {
    struct Case {
        const char* name;
        uint32_t count;
        uint32_t size;
        std::vector<std::vector<std::string>> before;  // what leaves before the flush
        std::vector<std::string> afterFlush;
    };
    const std::vector<Case> cases = {
        {"no limits: each text alone, the last waits", 0, 0, {{"t1"}, {"t2"}, {"t3"}}, {"t4"}},
        {"count 3 closes at the third", 3, 0x10000, {{"t1", "t2", "t3"}}, {"t4"}},
        {"count 1 keeps each open until the next", 1, 0x10000, {{"t1"}, {"t2"}, {"t3"}}, {"t4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServingDriver driver;
        KivdListRawInitiatorSessionAdapter adapter(false, false);
        adapter.setApplicationHandler(driver.initiator.get());
        adapter.setMaximumNumberOfTextBlocks(c.count);
        if (c.size != 0) {
            EXPECT_TRUE(adapter.requestContentBlockSizeSetup(c.size, c.size));
        }
        for (uint16_t i = 1; i <= 4; ++i) {
            EXPECT_TRUE(offer(adapter, i, "t" + std::to_string(i), i == 2));
        }
        Taken taken;
        for (size_t i = 0; i < c.before.size() + 1; ++i) {
            take(adapter, taken);
        }
        ASSERT_EQ(taken.bundles.size(), c.before.size());
        for (size_t i = 0; i < c.before.size(); ++i) {
            EXPECT_EQ(entriesOf(*taken.bundles[i]), c.before[i]);
        }
        EXPECT_FALSE(adapter.isNotAnyMoreRequestesPerformed());
        adapter.flushTextBlockRequests();
        take(adapter, taken);
        ASSERT_EQ(taken.bundles.size(), c.before.size() + 1);
        EXPECT_EQ(entriesOf(*taken.bundles.back()), c.afterFlush);
    }
}

TEST(KivdListRawTextBlockQueueTest, EntriesCarryTheSequenceAndTheLineBreakMarks) {
    ServingDriver driver;
    KivdListRawInitiatorSessionAdapter adapter(false, false);
    adapter.setApplicationHandler(driver.initiator.get());
    EXPECT_TRUE(offer(adapter, 7, "line", true));
    EXPECT_TRUE(offer(adapter, 8, "part", false));
    adapter.shutdownTextBlocks(false);
    Taken taken;
    take(adapter, taken);
    take(adapter, taken);
    ASSERT_EQ(taken.bundles.size(), 2U);
    auto& first = static_cast<msg::KivpMultipleTextBlockMessage&>(*taken.bundles[0]);
    first.resetIterator();
    first.next();
    EXPECT_EQ(first.getTextBlockSequence(), 7U);
    EXPECT_TRUE(first.hasTextBlockFlags(0x40));
    EXPECT_EQ(first.getTextBlockFooterSeparator(), 0x80);
    auto& second = static_cast<msg::KivpMultipleTextBlockMessage&>(*taken.bundles[1]);
    second.resetIterator();
    second.next();
    EXPECT_EQ(second.getTextBlockSequence(), 8U);
    EXPECT_FALSE(second.hasTextBlockFlags(0x40));
    EXPECT_EQ(second.getTextBlockFooterSeparator(), 0);
}

TEST(KivdListRawTextBlockQueueTest, TheExitCodeFollowsEveryClosedBundleAndOnlyOneWaits) {
    ServingDriver driver;
    KivdListRawInitiatorSessionAdapter adapter(false, false);
    adapter.setApplicationHandler(driver.initiator.get());
    EXPECT_TRUE(offer(adapter, 1, "a", true));
    adapter.flushTextBlockRequests();
    EXPECT_FALSE(adapter.requestExitCode(2)) << "a closed bundle is still listed";
    Taken taken;
    take(adapter, taken);
    EXPECT_TRUE(adapter.requestExitCode(2));
    EXPECT_FALSE(adapter.requestExitCode(3)) << "one exit code waits at a time";
    take(adapter, taken);
    ASSERT_EQ(taken.requests.size(), 1U);
    EXPECT_TRUE(taken.requests[0]->hasFinFlags(0x80));
    EXPECT_EQ(taken.requests[0]->getFinExitCode(), 2);
    EXPECT_FALSE(taken.requests[0]->hasFlags(msg::KivpRequestMessage::FLAGS_FIN_));
    EXPECT_EQ(taken.order, (std::vector<std::string> {"bundle", "request"}));
}

TEST(KivdListRawTextBlockQueueTest, AfterAnAbortOffersAreAcceptedAndDroppedAndTheClosingSignalLeaves) {
    ServingDriver driver;
    KivdListRawInitiatorSessionAdapter adapter(false, true);
    adapter.setApplicationHandler(driver.initiator.get());
    EXPECT_TRUE(offer(adapter, 1, "a", true));
    adapter.abortRequests();
    kiv_testing::KivpLogCapture log;
    EXPECT_TRUE(offer(adapter, 2, "b", true));
    EXPECT_TRUE(adapter.requestExitCode(0));
    EXPECT_TRUE(log.contains("offer_req could_not_be_performed (_kiv::driver::listraw::session::"
                             "KivdListRawInitiatorSessionAdapter:L"));
    Taken taken;
    take(adapter, taken);
    take(adapter, taken);
    EXPECT_TRUE(taken.bundles.empty());
    EXPECT_TRUE(taken.requests.empty());
    EXPECT_EQ(taken.signals, (std::vector<uint16_t> {0x9FFA}));
    EXPECT_TRUE(adapter.isNotAnyMoreRequestesPerformed());
}

TEST(KivdListRawTextBlockQueueTest, AResetLeavesAfterTheBundlesListedBeforeIt) {
    ServingDriver driver;
    KivdListRawInitiatorSessionAdapter adapter(false, false);
    adapter.setApplicationHandler(driver.initiator.get());
    EXPECT_TRUE(offer(adapter, 1, "a", true));
    EXPECT_TRUE(offer(adapter, 2, "b", true));
    EXPECT_TRUE(adapter.requestReset(0x9FFD)) << "the open bundle closes before the signal";
    EXPECT_TRUE(offer(adapter, 3, "c", true));
    adapter.flushTextBlockRequests();
    Taken taken;
    for (int round = 0; round < 4; ++round) {
        take(adapter, taken);
    }
    EXPECT_EQ(taken.order, (std::vector<std::string> {"bundle", "bundle", "bundle", "signal"}));
    EXPECT_EQ(taken.signals, (std::vector<uint16_t> {0x9FFD}));
}

TEST(KivdListRawRequestQueueTest, HandsOutTheExitCodeThenThePathsThenTheModuleRequests) {
    KivdListRawRequestMessageQueue queue;
    EXPECT_TRUE(queue.offerModuleFin(1));
    queue.offerPathFinished();
    EXPECT_TRUE(queue.offerExitCode(2));
    EXPECT_FALSE(queue.offerExitCode(3));
    EXPECT_EQ(queue.size(), 3U);
    EXPECT_THROW(queue.offerPath("x"), luzo::_rt::LuzoIllegalStateException) << "paths need the client's converter";
    std::vector<std::unique_ptr<msg::KivpRequestMessage>> out;
    while (!queue.isEmpty()) {
        out.emplace_back(static_cast<msg::KivpRequestMessage*>(queue.poll()));
    }
    ASSERT_EQ(out.size(), 3U);
    EXPECT_TRUE(out[0]->hasFinFlags(0x80));
    EXPECT_TRUE(out[1]->hasDestinationListFlags(0x80));
    EXPECT_EQ(out[1]->getNumberOfDestinationListPaths(), 0);
    EXPECT_TRUE(out[2]->hasOperationModuleControlFlags(0x40));
    EXPECT_EQ(queue.poll(), nullptr);
}

// ---- the client adapter, a real client half bound

// A client half loaded over the driver doubles; its real adapter is built beside them.
struct ClientDriver {
    explicit ClientDriver(bool query = false) : converter("UTF-8", 65001) {
        kivd_listraw_test::ListRawSettings settings;
        settings.query = query;
        responder.reset(KivdListRawResponder::load(new kivd_listraw_test::SessionManager(settings), node, &converter));
    }
    _kiv::driver::KivdStringConverter converter;
    _kiv::node::KivnInitiatorProperties node;
    std::unique_ptr<KivdListRawResponder> responder;
};

class ExposedClientAdapter : public KivdListRawResponderSessionAdapter {
public:
    ExposedClientAdapter() : KivdListRawResponderSessionAdapter(false, false) {}
    using KivdListRawResponderSessionAdapter::_createText;
};

TEST(KivdListRawResponderSessionAdapterTest, MalformedPeerMessagesAreRefused) {
    ClientDriver driver;
    ExposedClientAdapter adapter;
    adapter.setApplicationHandler(driver.responder.get());
    try {
        adapter.setApplicationHandler(driver.responder.get());
        FAIL() << "a second binding";
    } catch (const luzo::_rt::LuzoIllegalStateException& e) {
        EXPECT_NE(std::string(e.what()).find("Transaction handler for listing function with raw data is already set."),
                  std::string::npos);
    }
    EXPECT_THROW(adapter._createText(1, nullptr, 3, false), luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_EQ(adapter._createText(1, nullptr, 0, true)->getText(), "");

    std::unique_ptr<msg::KivpRequestMessage> exitAndFin(msg::KivpRequestMessage::createInstance(false));
    exitAndFin->setFinFlags(0x80);
    exitAndFin->setFinExitCode(2);
    exitAndFin->setFlags(msg::KivpRequestMessage::FLAGS_FIN_);
    try {
        adapter.notifyRequest(exitAndFin.get());
        FAIL() << "an exit code on the final request";
    } catch (const _kiv::proto::KivpException& e) {
        EXPECT_EQ(e.getReason(), 0);
    }
}

TEST(KivdListRawResponderSessionAdapterTest, TheClosingSignalIsNotReportedWhenSentAndEndsNotificationsWhenReceived) {
    ClientDriver driver;
    KivdListRawResponderSessionAdapter adapter(false, true);
    adapter.setApplicationHandler(driver.responder.get());
    adapter.abortRequests();
    msg::KivpRequestMessage* request = nullptr;
    msg::KivpSignalMessage* signal = nullptr;
    adapter.nextMessage(&request, &signal);
    ASSERT_NE(signal, nullptr);
    std::unique_ptr<msg::KivpSignalMessage> closing(signal);
    EXPECT_EQ(closing->getResetReason(), 0x9FFA);
    adapter.completeSignal(closing.get());
    EXPECT_EQ(driver.responder->getErrorCode(), 0) << "the adapter's own signal reaches no module";
    EXPECT_FALSE(adapter.isNotAnyMoreNotificationArizes());
    adapter.notifySignal(closing.get());
    EXPECT_TRUE(adapter.isNotAnyMoreNotificationArizes());
}

TEST(KivdListRawResponderSessionAdapterTest, APathThatDoesNotFitWaitsForTheNextPathRequest) {
    ClientDriver driver;
    KivdListRawResponderSessionAdapter adapter(false, false);
    adapter.setApplicationHandler(driver.responder.get());
    const std::string path(20000, 'p');
    int accepted = 0;
    while (adapter.requestPath(path)) {
        ASSERT_LT(++accepted, 10) << "the list ends below 0xFFFF bytes";
    }
    EXPECT_TRUE(adapter.hasRequestMessage());
    msg::KivpRequestMessage* request = nullptr;
    msg::KivpSignalMessage* signal = nullptr;
    adapter.nextMessage(&request, &signal);
    ASSERT_NE(request, nullptr);
    std::unique_ptr<msg::KivpRequestMessage> first(request);
    EXPECT_EQ(first->getNumberOfDestinationListPaths(), accepted);
    EXPECT_FALSE(first->hasDestinationListFlags(0x80));
    EXPECT_FALSE(adapter.hasRequestMessage());
    EXPECT_TRUE(adapter.requestPath(path)) << "a new request takes the refused path";
    adapter.requestPathFinished();
    request = nullptr;
    adapter.nextMessage(&request, &signal);
    ASSERT_NE(request, nullptr);
    std::unique_ptr<msg::KivpRequestMessage> last(request);
    EXPECT_EQ(destinationPaths(*last), std::vector<std::string> {path});
    EXPECT_TRUE(last->hasDestinationListFlags(0x80)) << "the last request closes the paths";
}

// ---- the tables

// One side's negotiated handler, interceptor and manager.
struct Managed {
    explicit Managed(bool serving, uint16_t sequence = 0) : peers(sequence) {
        _kiv::_rt::KivSystem::setHostEncoding("UTF8");
        Node node;
        node.addPath("a");
        peers.build(node);
        peers.run();
        Handler* handler = serving ? peers.server.handler.get() : peers.client.handler.get();
        KivpSessionProperties* properties = serving ? &peers.server.properties : &peers.client.properties;
        // The interceptor answers the session questions from the session the handler already has.
        if (serving) {
            intercepter = std::make_unique<KivdListRawSessionNegotiationIntercepter>(properties, nullptr, peers.serving);
        } else {
            intercepter = std::make_unique<KivdListRawSessionNegotiationIntercepter>(properties, nullptr, node, nullptr);
        }
        intercepter->setSessionHandler(serving ? &peers.server.session : &peers.client.session);
        manager.reset(KivdListRawSessionManager::createInstance(intercepter.get(), handler, properties, false, serving));
    }
    _KFMP_SESS_DRIVER* table() const { return manager->getSessionDriverHandle(); }

    Peers peers;
    std::unique_ptr<KivdListRawSessionNegotiationIntercepter> intercepter;
    std::unique_ptr<KivdListRawSessionManager> manager;
};

TEST(KivdListRawSessionManagerTest, EveryEntryAnswersAsItsSideTakesTheKind) {
    // Kinds in group order: Welcome Hello Request Response FileRequest DataChunk FileResponse
    // FileSyncRequest FileSyncResponse TextBlock Signal Event. 0 taken (null messages are
    // ignored), 127 the side takes nothing of it, 225 the operation never carries it.
    const std::vector<int> serving = {0,   0,   0,   0,   0,   0,   0,                           // state
                                      127, 127, 0,   127, 225, 225, 225, 225, 225, 0,   0, 0,    // complete
                                      127, 127, 0,   127, 225, 225, 225, 225, 225, 0,   0, 0,    // fail
                                      127, 127, 0,   127, 225, 225, 225, 225, 225, 127, 0, 0};   // notify
    const std::vector<int> client = {0,   0,   0,   0,   0,   0,   0,                            //
                                     127, 127, 0,   127, 225, 225, 225, 225, 225, 127, 0, 0,     //
                                     127, 127, 0,   127, 225, 225, 225, 225, 225, 127, 0, 0,     //
                                     127, 127, 0,   127, 225, 225, 225, 225, 225, 0,   0, 0};    //
    for (bool side : {true, false}) {
        SCOPED_TRACE(side ? "serving side" : "client");
        Managed m(side);
        _KFMP_SESS_DRIVER& t = *m.table();
        ASSERT_NE(t.adapter, nullptr);
        std::vector<std::string> raised;
        std::vector<int> statuses = callEveryEntry(t, t.adapter, true, raised);
        // noTransportWorkAnyMore needs a bound module: without one the adapter raises, and the
        // entry hands back its clone.
        EXPECT_EQ(statuses[2], 128);
        statuses[2] = 0;
        ASSERT_EQ(raised.size(), 1U);
        EXPECT_NE(raised[0].find("LuzoIllegalStateException"), std::string::npos) << raised[0];
        const std::vector<int>& expected = side ? serving : client;
        ASSERT_EQ(statuses.size(), 43U);
        for (size_t i = 0; i < statuses.size(); ++i) {
            EXPECT_EQ(statuses[i], expected[i]) << "row " << i + 1;
        }
        // Missing adapter or exception slot: 129 from every dispatching entry and from the serving
        // side's completeHello (row 9); the other fixed rows keep theirs.
        for (void* adapter : {static_cast<void*>(nullptr), t.adapter}) {
            std::vector<int> missing = callEveryEntry(t, adapter, adapter == nullptr, raised);
            for (size_t i = 0; i < missing.size(); ++i) {
                const bool fixed = (expected[i] == 127 || expected[i] == 225) && !(side && i == 8);
                EXPECT_EQ(missing[i], fixed ? expected[i] : 129) << "row " << i + 1;
            }
        }
        EXPECT_EQ(raised.size(), 1U) << "nothing raised without arguments";
    }
}

TEST(KivdListRawSessionManagerTest, NextMessageWithoutAnExceptionSlotTakesNothing) {
    Managed m(true);
    _KFMP_SESS_DRIVER& t = *m.table();
    auto* adapter = static_cast<KivdListRawInitiatorSessionAdapter*>(t.adapter);
    ASSERT_TRUE(adapter->requestModuleFinished(1));
    msg::KivpRequestMessage* request = nullptr;
    EXPECT_EQ(t.nextMessage(adapter, &request, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr),
              129);
    EXPECT_EQ(request, nullptr);
    LuzoException* e = nullptr;
    EXPECT_EQ(t.nextMessage(adapter, &request, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            &e),
              0);
    ASSERT_NE(request, nullptr);
    delete request;
}

TEST(KivdListRawSessionManagerTest, OnlyTheHalfOfTheSidesRoleBindsAndTheSettingsComeFromTheHandler) {
    Managed serving(true);
    Managed client(false);
    EXPECT_EQ(serving.manager->bindTransactionHandler(static_cast<KivdListRawResponder*>(nullptr)), nullptr);
    EXPECT_EQ(client.manager->bindTransactionHandler(static_cast<KivdListRawInitiator*>(nullptr)), nullptr);
    EXPECT_FALSE(client.manager->isAvailableForInteraction());
    EXPECT_TRUE(serving.manager->isServer());
    EXPECT_EQ(serving.manager->getNumberOfPaths(), 1);
    EXPECT_EQ(serving.manager->getPath(0), "a");
    std::string name = "kept";
    client.manager->queryLoginUsernameDescription(name);
    EXPECT_EQ(name, "kept") << "the client leaves the caller's string as it is";
    EXPECT_THROW(KivdListRawSessionManager::createInstance(nullptr, client.peers.client.handler.get(),
                                                           &client.peers.client.properties, false, false),
                 luzo::_rt::LuzoNullPointerException);
}

// ---- the client half through its real table

TEST(KivdListRawClientThroughTheTableTest, PrintsWhatTheScriptedServerSends) {
    Managed m(false);
    _kiv::driver::KivdStringConverter converter("UTF-8", 65001);
    KivdListRawInitiator* initiator = nullptr;
    KivdListRawResponder* loaded = nullptr;
    _KFMP_SESS_DRIVER* table = m.table();
    _kiv::node::KivnInitiatorProperties node;
    KivdListRawLoader::load(m.manager.release(), node, &converter, &initiator, &loaded);
    std::unique_ptr<KivdListRawResponder> responder(loaded);
    ASSERT_EQ(initiator, nullptr);
    void* adapter = table->adapter;

    kiv_testing::CaptureFd out(1);
    responder->start();
    std::unique_ptr<msg::KivpMultipleTextBlockMessage> texts(msg::KivpMultipleTextBlockMessage::createInstance());
    // "b" carries flag 0x40 without the footer mark: no line break.
    for (const auto& [text, lineBreak] :
         std::vector<std::pair<std::string, bool>> {{"a", true}, {"b", false}, {"c", true}}) {
        texts->setTextBlockSequence(1);
        texts->setTextBlockFlags(0x40);
        if (lineBreak) {
            texts->setTextBlockFooterSeparator(0x80);
        }
        texts->setTextBlockText(static_cast<uint16_t>(text.size()), text.data());
        texts->fixTextBlock();
    }
    LuzoException* e = nullptr;
    ASSERT_EQ(table->notifyTextBlock(adapter, texts.get(), &e), 0);
    std::unique_ptr<msg::KivpRequestMessage> exitCode(msg::KivpRequestMessage::createInstance(false));
    exitCode->setFinFlags(0x80);
    exitCode->setFinExitCode(2);
    ASSERT_EQ(table->notifyRequest(adapter, exitCode.get(), &e), 0);
    std::unique_ptr<msg::KivpRequestMessage> fin(msg::KivpRequestMessage::createInstance(false));
    fin->setFlags(msg::KivpRequestMessage::FLAGS_FIN_);
    ASSERT_EQ(table->notifyRequest(adapter, fin.get(), &e), 0);
    std::unique_ptr<msg::KivpRequestMessage> again(msg::KivpRequestMessage::createInstance(false));
    again->setFinFlags(0x80);
    again->setFinExitCode(3);
    ASSERT_EQ(table->notifyRequest(adapter, again.get(), &e), 128) << "a second exit code";
    ASSERT_NE(e, nullptr);
    EXPECT_NE(std::string(e->what()).find("LuzoIllegalStateException"), std::string::npos);
    delete e;
    auto* client = static_cast<KivdListRawResponderSessionAdapter*>(adapter);
    for (int round = 0; round < 10000 && !client->isClosedForFurtherRequests(); ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(client->isClosedForFurtherRequests()) << "module 1 printed everything and finished";
    responder->unload();
    EXPECT_EQ(out.finish(), "kiv-ls starts :\na\nbc\n\nExitCode : 2\n");
}

}  // namespace
