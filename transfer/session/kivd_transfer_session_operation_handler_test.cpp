/*
 * Checks how a client and a serving handler agree on option bits and modes, and how they fail when
 * they cannot agree. The same Node is sent along two paths: an operation with its own sequence
 * puts its options into the request, while sequence 0 keeps them in the session properties, which
 * travel with the hello. Later tests cover invalid values at creation, a failure mode the other
 * end does not know, and handler hooks called with the wrong message or at the wrong time. Peers
 * carries the messages and keeps the received ones for inspection.
 */
#include "transfer/session/kivd_transfer_session_operation_handler.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "protocol/messages/kivp_exception.h"
#include "testing/kiv_terminal_capture.h"
#include "testing/kivp_log_capture.h"
#include "testing/transfer/session/kivd_transfer_session_operation_handler_test_support.h"

namespace {

using namespace kivdt_test;

// ---- option bits

struct OptionBit {
    const char* name;
    // The complete option word expected when only this row's setting is on. Each row has a
    // different single bit, so a setting stored under a neighbour's bit is noticed.
    uint32_t bit;
    std::function<void(Node&)> set;
    std::function<bool(const Handler&)> get;
};

// The bit is written out in the row and not taken from the handler's code, so a changed bit
// position shows up as a failure.
#define KIVDT_BIT_(bit, setter, getter) \
    OptionBit {#getter, bit, [](Node& n) { n.setter(true); }, [](const Handler& h) { return h.getter(); }}

const std::vector<OptionBit>& optionBits() {
    static const std::vector<OptionBit> bits = {
        KIVDT_BIT_(0x00000001U, setPreservePermission, isPreservePermission),
        KIVDT_BIT_(0x00000002U, setCopyInRecursive, isCopyInRecursive),
        KIVDT_BIT_(0x00000004U, setAnydirs, isAnyDirs),
        KIVDT_BIT_(0x00000008U, setRegex, isUseRegularExpression),
        KIVDT_BIT_(0x00000010U, setVerifyPayload, isVerifyPayload),
        KIVDT_BIT_(0x00000040U, setCopySymbolicLink, isCopySymbolicLink),
        KIVDT_BIT_(0x00000080U, setFollowSymbolicLink, isFollowSymbolicLink),
        KIVDT_BIT_(0x00000100U, setNoCopyEmptyFile, isNoCopyEmptyFile),
        KIVDT_BIT_(0x00000200U, setNoCopyEmptyDirectory, isNoCopyEmptyDirectory),
        KIVDT_BIT_(0x00000400U, setNoCopyFileStartInDot, isNoCopyFileStartInDot),
        KIVDT_BIT_(0x00000800U, setNoCopyDirectoryStartInDot, isNoCopyDirectoryStartInDot),
        KIVDT_BIT_(0x00001000U, setCopyHidden, isCopyHidden),
        KIVDT_BIT_(0x00002000U, setCheckArchive, isCheckArchive),
        KIVDT_BIT_(0x00004000U, setNoDeadSymbolicLink, getNoDeadSymbolicLink),
        KIVDT_BIT_(0x00008000U, setPreserveWin32ReadOnly, isPreserveWin32ReadOnly),
        KIVDT_BIT_(0x00010000U, setUseProperCopyAndSync, isUseProperCopyAndSync),
        KIVDT_BIT_(0x00020000U, setNotifyAckSeq, isNotifyAckSeq),
        KIVDT_BIT_(0x00080000U, setDereferenceSource, isDereferenceSource),
        KIVDT_BIT_(0x00100000U, setAtomicLikeSavingOverwriteTemporaryFile, isAtomicLikeSavingOverwriteTemporaryFile),
        OptionBit {"isResuming", 0x01000000U, [](Node& n) { n.setResuming(true, "/prev/.kiv.out", false); },
                   [](const Handler& h) { return h.isResuming(); }},
        KIVDT_BIT_(0x04000000U, setAheadListing, getAheadListing),
        KIVDT_BIT_(0x10000000U, setNoContentTransmission, getNoContentTransmission),
        KIVDT_BIT_(0x40000000U, setNoSessionIO, isNoSessionIO),
        OptionBit {"getNotifyFstatOnFin", 0x00040000U,
                   [](Node& n) {
                       // This option is not set directly: the row turns on compatible mode and a
                       // log format, and expects the handler to derive the notification from them.
                       // The two calls must add no other bit to the option word.
                       n.setSyncExRsyncCompatible(true);
                       n.setSyncExRsyncCompatibleLogOutFormat("%n");
                   },
                   [](const Handler& h) { return h.getNotifyFstatOnFin(); }},
    };
    return bits;
}

#undef KIVDT_BIT_

Node pushing(const std::string& destination = "/tmp") {
    Node node;
    node.setDstHost("server");
    node.addSource("/etc/hostname");
    node.setDestination(destination);
    return node;
}

// Every row goes through both paths, first with sequence 5 and then with the session's own
// operation.
TEST(KivdTransferSessionOperationHandler, EachOptionBitTravelsAloneInTheRequestOrStaysInTheSessionProperties) {
    for (const OptionBit& row : optionBits()) {
        SCOPED_TRACE(row.name);
        Node node = pushing();
        row.set(node);

        Peers joined(5);
        joined.build(node);
        // The exchange is driven step by step and stops after the request, which is all that is
        // needed to read its option word.
        ASSERT_NO_FATAL_FAILURE(joined.hello());
        ASSERT_NO_FATAL_FAILURE(joined.request());
        ASSERT_TRUE(joined.x.requestReceived->hasOperationOptions());
        // Compared for equality and not with a mask: for isAnyDirs the word has to be 0x00000004,
        // and a stray 0x00000001 beside it, giving 0x00000005, would fail.
        EXPECT_EQ(joined.x.requestReceived->getOperationOptionsFlagOptions(), row.bit);
        EXPECT_TRUE(row.get(*joined.server.handler));
        EXPECT_TRUE(row.get(*joined.client.handler));
        // The session's own word is not touched by an operation with its own sequence.
        EXPECT_EQ(joined.client.properties.getOptionsAsInt() & row.bit, 0U);

        // With sequence 0 the bit lives in the session properties, which the hello carries.
        Peers session;
        // No message is exchanged for this half; build() alone has to fill in the client's session
        // properties.
        session.build(node);
        EXPECT_EQ(session.client.properties.getOptionsAsInt(), row.bit);
        EXPECT_TRUE(row.get(*session.client.handler));
    }
}

TEST(KivdTransferSessionOperationHandler, ModesTravelAsWireValuesAndReadBackAsNodeValues) {
    using OW = Node::OVERWRITE_MODE_TYPE;
    struct Case {
        OW node;
        // The number seen in the message. It is kept apart from the enum because the test checks
        // the translation in both directions, for instance FORCE to 0 and back to FORCE.
        uint8_t wire;
    };
    for (const Case& c : {Case {OW::CONFIRM, 1}, Case {OW::FORCE, 0}, Case {OW::RENAME, 2}, Case {OW::MOVE, 3},
                          Case {OW::SYNC, 4}}) {
        SCOPED_TRACE(static_cast<int>(c.node));
        Node node = pushing();
        node.setOverwriteMode(c.node);
        node.setCopyMode(Node::COPY_MODE_TYPE::DIFF);
        node.setFailActionMode(Node::FAIL_ACTION_TYPE::SKIP);
        // 0 sends the modes in the hello, 7 in the request; what the serving handler reports must
        // be the same either way.
        for (uint16_t sequence : {0, 7}) {
            Peers peers(sequence);
            peers.build(node);
            ASSERT_NO_FATAL_FAILURE(peers.run());
            // The two received messages have different types, so both pointers are cast to const
            // void* to give the conditional one type.
            const auto& carrier = sequence == 0 ? static_cast<const void*>(peers.x.helloReceived.get())
                                                : static_cast<const void*>(peers.x.requestReceived.get());
            ASSERT_NE(carrier, nullptr);
            if (sequence == 0) {
                EXPECT_EQ(peers.x.helloReceived->getModeOverwrite(), c.wire);
                EXPECT_EQ(peers.x.helloReceived->getModeCopy(), 2);
                // With sequence 0 the modes have already gone with the hello, and the request must
                // not repeat them.
                EXPECT_FALSE(peers.x.requestReceived->hasModes());
            } else {
                EXPECT_EQ(peers.x.requestReceived->getModeOverwrite(), c.wire);
                EXPECT_EQ(peers.x.requestReceived->getModeFaultAction(), 1);
            }
            // Read back as Node values whichever message carried them, so DIFF is expected here
            // although it travels as 2, and SKIP although it travels as 1.
            EXPECT_EQ(peers.server.handler->getOverwriteModeEnum(), c.node);
            EXPECT_EQ(peers.server.handler->getCopyModeEnum(), Node::COPY_MODE_TYPE::DIFF);
            EXPECT_EQ(peers.server.handler->getFaultActionModeEnum(), Node::FAIL_ACTION_TYPE::SKIP);
            // The serving side owns the destination when the client sends.
            EXPECT_FALSE(peers.server.handler->isInitiator());
            EXPECT_TRUE(peers.server.handler->isNegotiated());
            EXPECT_TRUE(peers.client.handler->isEstablished());
            EXPECT_TRUE(peers.server.handler->isEstablished());
        }
    }
}

// An invalid copy or failure mode stops the creation of the handler, while an invalid listing type
// is quietly replaced.
TEST(KivdTransferSessionOperationHandler, InvalidNodeValuesAreRefusedOrFallBack) {
    Side client(false);
    {
        Node node = pushing();
        node.setCopyMode(static_cast<Node::COPY_MODE_TYPE>(5));
        try {
            // Written as try and catch because the message is compared too, which EXPECT_THROW
            // alone does not allow.
            std::unique_ptr<Handler> h(Handler::createInstanceAsSession(false, &client.properties, node, nullptr,
                                                                        nullptr));
            ADD_FAILURE() << "copy mode 5 was taken";
        } catch (const luzo::_rt::LuzoIllegalArgumentException& e) {
            EXPECT_EQ(e.getMessage(), "The given copy mode type is invalid.");
        }
    }
    {
        Node node = pushing();
        node.setFailActionMode(static_cast<Node::FAIL_ACTION_TYPE>(3));
        EXPECT_THROW(Handler::createInstanceAsSession(false, &client.properties, node, nullptr, nullptr),
                     luzo::_rt::LuzoIllegalArgumentException);
    }
    {
        Node node = pushing();
        node.setAheadListingExtension(static_cast<Node::AHEAD_LIST_EXT_TYPE>(5), 4096);
        std::unique_ptr<Handler> h(Handler::createInstanceAsSession(false, &client.properties, node, nullptr, nullptr));
        // The unknown type 5 becomes NONE, and the size goes with it: the 4096 given is dropped to
        // 0 and not kept without a type.
        EXPECT_EQ(h->getAheadListingExtensionType(), Node::AHEAD_LIST_EXT_TYPE::NONE);
        EXPECT_EQ(h->getAheadListingExtensionSize(), 0U);
    }
    // Sequence 0 belongs to the session's own operation, so an operation created over a session
    // has to bring another number.
    EXPECT_THROW(Handler::createInstanceOverSession(0, &client.properties, &client.session, &client.converter,
                                                    pushing(), nullptr, nullptr),
                 luzo::_rt::LuzoIllegalArgumentException);
}

// ---- modes the peer cannot run

TEST(KivdTransferSessionOperationHandler, HaltExTowardsAnOldPeerStillSendsTheRequestAndEndsNotNegotiated) {
    Node node = pushing();
    node.setFailActionMode(Node::FAIL_ACTION_TYPE::HALT_EX);
    Peers peers;
    // The version the client takes its server to have, set before build(). It makes the client
    // itself notice that HALT_EX cannot be used.
    peers.client.version(V1_0);
    peers.build(node);
    kiv_testing::KivpLogCapture log;
    ASSERT_NO_FATAL_FAILURE(peers.run());
    EXPECT_TRUE(log.contains("The protocol version of the server dose not support the mode of HALT_EX."));
    // The client does not stop silently: the request still goes out, marked with an abort, so the
    // serving side learns the reason.
    ASSERT_NE(peers.x.requestReceived, nullptr);
    EXPECT_TRUE(peers.x.requestReceived->hasAbort());
    EXPECT_EQ(peers.x.requestReceived->getAbortReason(), 0x9009);
    // Negotiated and established are different things: the negotiation has come to its end, but
    // without an agreement.
    EXPECT_TRUE(peers.client.handler->isNegotiated());
    EXPECT_FALSE(peers.client.handler->isEstablished());
    EXPECT_EQ(peers.client.handler->getNegotiationFailureReason(), 0x9009);
}

// The counterpart of the test above: no old version is set, so the client raises no objection and
// the refusal comes from the serving side.
TEST(KivdTransferSessionOperationHandler, OurServingSideAnswersHaltExWithANegotiationFailure) {
    Node node = pushing();
    node.setFailActionMode(Node::FAIL_ACTION_TYPE::HALT_EX);
    Peers peers;
    peers.build(node);
    kiv_testing::KivpLogCapture log;
    ASSERT_NO_FATAL_FAILURE(peers.run());
    // The numbers are wire values: copy and overwrite are 0 as nothing was set, and failure=2 is
    // HALT_EX, the one not accepted.
    EXPECT_TRUE(log.contains("Unknown copy mode, overwrite mode or failure action mode was received (copy=0, "
                             "overwrite=0, failure=2)."));
    EXPECT_FALSE(peers.x.requestReceived->hasAbort());
    // The abort now travels in the response, and the client has to take over its reason 0x9009 as
    // its own.
    ASSERT_TRUE(peers.x.responseReceived->hasAbort());
    EXPECT_EQ(peers.x.responseReceived->getAbortReason(), 0x9009);
    EXPECT_FALSE(peers.server.handler->isEstablished());
    EXPECT_EQ(peers.server.handler->getNegotiationFailureReason(), 0x9009);
    EXPECT_FALSE(peers.client.handler->isEstablished());
    EXPECT_EQ(peers.client.handler->getNegotiationFailureReason(), 0x9009);
}

// ---- hooks used out of turn

TEST(KivdTransferSessionOperationHandler, HooksRefuseMessagesOfTheWrongSideKindOrStage) {
    // Built but not run, so both handlers are still at their first stage while the wrong calls are
    // made.
    Peers peers;
    peers.build(pushing());
    // Empty messages are enough, because the hooks are expected to refuse them by kind, side and
    // stage.
    std::unique_ptr<Request> request(Request::createInstance(true));
    std::unique_ptr<Response> response(Response::createInstance(true));
    std::unique_ptr<Hello> hello(Hello::createInstance(true));
    Handler& client = *peers.client.handler;
    Handler& server = *peers.server.handler;

    EXPECT_THROW(client.onNextMessage(nullptr, 2), luzo::_rt::LuzoNullPointerException);
    EXPECT_THROW(server.onNextMessage(hello.get(), 1), _kiv::proto::KivpException);
    EXPECT_THROW(client.onNextMessage(response.get(), 2), _kiv::proto::KivpException);
    // The right kind of message on the right side, but with 3 in place of 2 as its position.
    EXPECT_THROW(client.onNextMessage(request.get(), 3), _kiv::proto::KivpException);
    EXPECT_THROW(client.isNextMessageRequired(1), _kiv::proto::KivpException);
    EXPECT_THROW(client.onNotified(request.get(), 2), _kiv::proto::KivpException);
    EXPECT_THROW(server.onNotified(response.get(), 2), _kiv::proto::KivpException);
    EXPECT_THROW(client.onNotified(hello.get(), 1), _kiv::proto::KivpException);
    EXPECT_THROW(client.onNotify(request.get(), 1), _kiv::proto::KivpException);
    EXPECT_THROW(client.onComplete(request.get(), 4), _kiv::proto::KivpException);
    // Null is accepted here, in contrast to onNextMessage(), which throws a null pointer exception
    // for it.
    EXPECT_NO_THROW(client.onNotified(nullptr, 2));

    // The regular exchange has to succeed after all the refused calls, so a refusal must leave the
    // handlers as they were.
    ASSERT_NO_FATAL_FAILURE(peers.run());
    // Each message is taken once.
    EXPECT_THROW(client.onNextMessage(request.get(), 2), luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW(client.onCompleted(request.get(), 2), luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW(server.onNotified(request.get(), 2), luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW(server.onNextMessage(response.get(), 2), luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW(client.onNotified(response.get(), 2), luzo::_rt::LuzoIllegalStateException);
    // Position 2 is valid for this question, unlike 1 above, so it gets an answer and not an
    // exception: the client has nothing more to send.
    EXPECT_FALSE(client.isNextMessageRequired(2));
}

}  // namespace
