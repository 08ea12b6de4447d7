// The session managers of the single-operation drivers, one body over each operation.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "operations/link/session/kivd_link_session_adapters.h"
#include "operations/link/session/kivd_link_session_manager.h"
#include "operations/link/session/kivd_link_session_negotiation_intercepter.h"
#include "testing/operations/link/session/kivd_link_session_test_support.h"
#include "operations/rename/session/kivd_rename_session_adapters.h"
#include "operations/rename/session/kivd_rename_session_manager.h"
#include "operations/rename/session/kivd_rename_session_negotiation_intercepter.h"
#include "testing/operations/rename/session/kivd_rename_session_test_support.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/kivp_request_message.h"
#include "protocol/messages/kivp_signal_message.h"
#include "protocol/session/version/kivp_protocol_version_utility.h"

namespace {

using namespace kivd_single_operation_session_test;
using luzo::_rt::LuzoException;
namespace msg = _kiv::proto::msg;

// Names the types and the destination that Managed and the typed tests below look up through their
// type parameter. Both operation structs have to offer the same member names, because the test
// bodies are compiled once for each of them and a name missing here stops the build.
struct LinkOperation {
    using Peers = kivd_link_session_test::Peers;
    using Handler = kivd_link_session_test::Handler;
    using Node = kivd_link_session_test::Node;
    using Intercepter = _kiv::driver::link::session::KivdLinkSessionNegotiationIntercepter;
    using SessionManager = _kiv::driver::link::session::KivdLinkSessionManager;
    using ResponderAdapter = _kiv::driver::link::session::KivdLinkResponderSessionAdapter;
    using Initiator = _kiv::driver::link::KivdLinkInitiator;
    using Responder = _kiv::driver::link::KivdLinkResponder;
    // Goes into the node properties in Managed and is expected back from the manager's
    // getDestination(), so the two uses have to share this one constant.
    static constexpr const char* DESTINATION = "link";
};

struct RenameOperation {
    using Peers = kivd_rename_session_test::Peers;
    using Handler = kivd_rename_session_test::Handler;
    using Node = kivd_rename_session_test::Node;
    using Intercepter = _kiv::driver::rename::session::KivdRenameSessionNegotiationIntercepter;
    using SessionManager = _kiv::driver::rename::session::KivdRenameSessionManager;
    using ResponderAdapter = _kiv::driver::rename::session::KivdRenameResponderSessionAdapter;
    using Initiator = _kiv::driver::rename::KivdRenameInitiator;
    using Responder = _kiv::driver::rename::KivdRenameResponder;
    static constexpr const char* DESTINATION = "dest";
};

// One side's negotiated handler, interceptor and manager.
template <class Operation>
struct Managed {
    // The order matters: the peers are built from the complete node first, and the interceptor and
    // the manager are then made from one side's handler and properties. The sequence goes to the
    // peers alone; with 0 the operation is the one negotiated with the session itself.
    explicit Managed(bool serving, uint16_t sequence = 0) : peers(sequence) {
        typename Operation::Node node;
        node.setDestination(Operation::DESTINATION);
        node.addSource("a");
        peers.build(node);
        // Borrowed pointers: the handler and the properties remain with the peers, which therefore
        // have to outlive the interceptor and the manager.
        typename Operation::Handler* handler = serving ? peers.server.handler.get() : peers.client.handler.get();
        KivpSessionProperties* properties = serving ? &peers.server.properties : &peers.client.properties;
        if (serving) {
            intercepter = std::make_unique<typename Operation::Intercepter>(properties, handler, peers.serving);
        } else {
            intercepter = std::make_unique<typename Operation::Intercepter>(properties, handler, node, nullptr);
        }
        // The manager receives the interceptor as a plain pointer, while the unique_ptr member
        // keeps owning it. The last argument picks the side, and a serving manager then answers
        // isInitiator() with true.
        manager.reset(
            Operation::SessionManager::createInstance(intercepter.get(), handler, properties, false, serving));
    }
    _KFMP_SESS_DRIVER* table() const { return manager->getSessionDriverHandle(); }

    // Members are destroyed in reverse order, so the manager goes before the interceptor it was
    // given and both go before the peers. Reordering these three would leave them with dangling
    // pointers during teardown.
    typename Operation::Peers peers;
    std::unique_ptr<typename Operation::Intercepter> intercepter;
    std::unique_ptr<typename Operation::SessionManager> manager;
};

// The fixture is empty because each test builds its own Managed objects; no state passes from one
// test or operation to the next.
template <class Operation>
class KivdOperationSessionManagerTest : public ::testing::Test {};
using Operations = ::testing::Types<LinkOperation, RenameOperation>;
struct OperationNames {
    template <class Operation>
    static std::string GetName(int) {
        // Every type other than LinkOperation is called "Rename", so a third operation in the list
        // needs a branch of its own or two suites would share a name.
        return std::is_same_v<Operation, LinkOperation> ? "Link" : "Rename";
    }
};
TYPED_TEST_SUITE(KivdOperationSessionManagerTest, Operations, OperationNames);

// Calls all 43 entries of the driver table on both sides and compares each status with a fixed
// list. The slots are 7 state entries followed by three groups of 12 kinds, so an entry's index is
// 7 + 12 * group + kind; the text block (kind 9) of the fail group (1) is at 7 + 12 + 9 = 28.
TYPED_TEST(KivdOperationSessionManagerTest, EveryEntryAnswersAsItsSideTakesTheKind) {
    // Kinds in group order: Welcome Hello Request Response FileRequest DataChunk FileResponse
    // FileSyncRequest FileSyncResponse TextBlock Signal Event. 0 taken (null messages are
    // ignored, but a null file request or response is a null-pointer failure: 128), 127 not taken (and
    // the client's handled failed signal), 225 text blocks.
    const std::vector<int> serving = {0,   0,   0,   0,   0,   0,   0,                                     // state
                                      127, 127, 0,   127, 0,   127, 127, 127, 127, 225, 0,   0,            // complete
                                      127, 127, 0,   127, 0,   127, 127, 127, 127, 225, 0,   0,            // fail
                                      127, 127, 0,   127, 127, 127, 128, 127, 127, 225, 0,   0};           // notify
    // The sides differ in which null file message fails in the notify group: here it is the file
    // request at index 31 + 4 = 35, on the serving side the file response at 31 + 6 = 37.
    const std::vector<int> client = {0,   0,   0,   0,   0,   0,   0,                                      //
                                     127, 127, 0,   127, 127, 127, 0,   127, 127, 225, 0,   0,             //
                                     127, 127, 0,   127, 127, 127, 0,   127, 127, 225, 127, 0,             //
                                     127, 127, 0,   127, 128, 127, 127, 127, 127, 225, 0,   0};            //
    for (bool side : {true, false}) {
        SCOPED_TRACE(side ? "serving side" : "client");
        Managed<TypeParam> m(side);
        _KFMP_SESS_DRIVER& t = *m.table();
        // Fatal, because a null adapter would turn the calls below into the missing-argument case,
        // which answers 129 instead of the listed codes.
        ASSERT_NE(t.adapter, nullptr);
        // A handler is bound so that the state entries reach it.
        std::vector<std::string> raised;
        std::vector<int> statuses = callEveryEntry(t, t.adapter, true, raised);
        // noTransportWorkAnyMore needs a bound module: without one it is a library failure.
        EXPECT_EQ(statuses[2], 128);
        // One exception comes from noTransportWorkAnyMore and one from the null file message in
        // the notify group, in slot order. The size is asserted first because both elements are
        // indexed next.
        ASSERT_EQ(raised.size(), 2U);
        EXPECT_NE(raised[0].find("LuzoIllegalStateException"), std::string::npos) << raised[0];
        EXPECT_NE(raised[1].find("LuzoNullPointerException"), std::string::npos) << raised[1];
        // Checked above already; 0 is what both lists hold for this slot, so the loop can compare
        // all slots alike.
        statuses[2] = 0;
        const std::vector<int>& expected = side ? serving : client;
        // 7 + 3 * 12 = 43, the length of both lists. The assertion has to be fatal since the loop
        // indexes the expected list by the statuses' size.
        ASSERT_EQ(statuses.size(), 43U);
        for (size_t i = 0; i < statuses.size(); ++i) {
            EXPECT_EQ(statuses[i], expected[i]) << "slot " << i + 1;
        }

        // Missing arguments: 129, but the serving side's completeWelcome (127) and text blocks (225).
        for (void* adapter : {static_cast<void*>(nullptr), t.adapter}) {
            // Each pass leaves out one thing: the first the adapter, the second what the flag
            // stands for, with the adapter present.
            std::vector<int> missing = callEveryEntry(t, adapter, adapter != nullptr ? false : true, raised);
            for (size_t i = 0; i < missing.size(); ++i) {
                // The text block entries of the three groups: 7 + 9 = 16, then 12 further each
                // time, 28 and 40.
                const bool textBlock = i == 16 || i == 28 || i == 40;
                EXPECT_EQ(missing[i], textBlock ? 225 : (side && i == 7 ? 127 : 129)) << "slot " << i + 1;
            }
        }
        // The same vector was passed to every call, so it still holds the two exceptions of the
        // first round if nothing was added.
        EXPECT_EQ(raised.size(), 2U) << "nothing raised without arguments";
    }
}

TYPED_TEST(KivdOperationSessionManagerTest, ALibraryExceptionComesBackAsItsClone) {
    Managed<TypeParam> client(false);
    _KFMP_SESS_DRIVER& t = *client.table();
    std::unique_ptr<msg::KivpRequestMessage> request(msg::KivpRequestMessage::createInstance(false));
    // Starts as null so that the assertion below can tell that the entry has written an exception
    // through the pointer.
    LuzoException* exception = nullptr;
    // No module bound: the adapter refuses with an illegal-state exception.
    EXPECT_EQ(t.completeRequest(t.adapter, request.get(), &exception), 128);
    ASSERT_NE(exception, nullptr);
    // The clone belongs to the caller of the entry, so it is deleted here.
    delete exception;
}

TYPED_TEST(KivdOperationSessionManagerTest, OnlyTheModuleOfTheSidesRoleBinds) {
    Managed<TypeParam> serving(true);
    Managed<TypeParam> client(false);
    EXPECT_TRUE(serving.manager->isInitiator());
    EXPECT_FALSE(client.manager->isInitiator());
    // The typed null selects the overload for the other role's module: the serving side takes an
    // initiator and is offered a responder here, the client the reverse. A refused binding returns
    // null.
    EXPECT_EQ(serving.manager->bindTransactionHandler(static_cast<typename TypeParam::Responder*>(nullptr)),
              nullptr);
    EXPECT_EQ(client.manager->bindTransactionHandler(static_cast<typename TypeParam::Initiator*>(nullptr)),
              nullptr);
    EXPECT_FALSE(client.manager->isUsingPrivilegeSeparation());
    // Filled beforehand so that the check after the query shows the manager left the argument
    // alone, which an empty string could not show.
    std::string protocol = "untouched";
    std::string local;
    std::string foreign;
    client.manager->queryTransportEndPointDescription(protocol, local, foreign);
    EXPECT_EQ(protocol, "untouched");
    EXPECT_FALSE(client.manager->isAvailableForInteraction());
    EXPECT_EQ(client.manager->getDestination(), TypeParam::DESTINATION);
    // A manager cannot exist without its interceptor: a null one raises an exception instead of
    // returning a manager that fails later.
    EXPECT_THROW(TypeParam::SessionManager::createInstance(nullptr, client.peers.client.handler.get(),
                                                        &client.peers.client.properties, false, false),
                 luzo::_rt::LuzoNullPointerException);
}

TYPED_TEST(KivdOperationSessionManagerTest, TheSessionsOwnOperationAnnouncesNoEndAfterAnAbort) {
    for (uint16_t sequence : {static_cast<uint16_t>(0), static_cast<uint16_t>(5)}) {
        SCOPED_TRACE(sequence);
        Managed<TypeParam> client(false, sequence);
        // The table holds the adapter as an untyped pointer, so this cast is unchecked. It relies
        // on the client side's table carrying the responder adapter.
        auto* adapter = static_cast<typename TypeParam::ResponderAdapter*>(client.table()->adapter);
        // Sequence 0 is always expected to give false. For sequence 5 the expectation follows the
        // version the peers really negotiated, so the test holds whether or not that version has
        // the feature.
        const bool expected =
            sequence != 0 && _kiv::proto::version::KivpProtocolVersionUtility::isSupported(
                                 _kiv::proto::version::KivpProtocolVersionUtility::FEATURE_NO_MORE_MSG_ON_OPR_ABORT_,
                                 client.peers.client.properties.getNegotiatedProtocolVersion());
        EXPECT_EQ(adapter->isClosingSignalOnAbort(), expected);
    }
}

}  // namespace
