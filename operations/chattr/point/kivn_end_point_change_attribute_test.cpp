/*
 * Checks the change-attribute end point without any connection: what it refuses or tolerates when
 * its parts are missing, which abort reason it keeps, and what a serving end point built from null
 * parts reports. The last test goes through the traits alone, building an operation handler from
 * client properties and asking for the program name. No test here needs a host or a running
 * module.
 */
#include "operations/chattr/point/kivn_end_point_change_attribute.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "foundation/rt/exceptions.h"
#include "protocol/session/kivp_session_properties.h"
#include "runtime/kiv_inter_process.h"

namespace {

using ::_kiv::node::KivnChangeAttributePointTraits;
using ::_kiv::node::KivnEndPointChangeAttribute;
using ::_kiv::node::KivnInitiatorChangeAttributeProperties;

// What an end point without session, intercepter, handler or module does; the runs over a
// session are the serving-process tests'.
TEST(KivnEndPointChangeAttributeTest, WithoutItsPartsTheEndPointRefusesOrDoesNothing) {
    // Default construction gives neither a session nor a module, and the role queries must still
    // answer, all with false.
    KivnEndPointChangeAttribute point;
    EXPECT_EQ(point.getType(), 10);
    EXPECT_FALSE(point.isServer());
    EXPECT_FALSE(point.isInSession());
    EXPECT_FALSE(point.isInitiator());
    EXPECT_FALSE(point.isResponder());
    const struct {
        const char* label;
        std::function<void()> call;
    } refused[] = {
        {"getSequence", [&] { point.getSequence(); }},
        {"execute", [&] { point.execute(); }},
        {"start", [&] { point.start(); }},
        {"isWorking", [&] { point.isWorking(); }},
        {"notifyQwtpCongestionMode", [&] { point.notifyQwtpCongestionMode("cubic"); }},
        {"getSessionIdentifier", [&] { point.getSessionIdentifier(); }},
        {"performPrivilegeSeparation", [&] { point.performPrivilegeSeparation(); }},
        {"waitForProcessTerminated", [&] { point.waitForProcessTerminated(); }},
    };
    // Even plain queries such as isWorking() must throw here instead of returning a default, so
    // callers cannot take a missing part for an idle one. The lambdas hold point by reference, so
    // they are valid only within this test.
    for (const auto& c : refused) {
        EXPECT_THROW(c.call(), ::luzo::_rt::LuzoIllegalStateException) << c.label;
    }
    // Calls that belong to cleanup and notification have to tolerate missing parts, as they may
    // come before anything was set up.
    EXPECT_NO_THROW(point.unbindTransport());
    EXPECT_NO_THROW(point.closeTransport());
    EXPECT_NO_THROW(point.onProcessSeparationAborted());
    EXPECT_NO_THROW(point.onCreated());
    EXPECT_THROW(point.bindTransportOnSecondaryChannels(nullptr, 1, nullptr, 0, nullptr, 0),
                 ::luzo::_rt::LuzoNullPointerException);
    // A null filter is refused in both directions but with different exception types, so a caller
    // that catches only one of them misses the other.
    EXPECT_THROW(point.exportViaIPCIOFilter(nullptr), ::_kiv::ipc::KivInterProcessException);
    EXPECT_THROW(point.importViaIPCIOFilter(nullptr), ::luzo::_rt::LuzoStdException);
    // No module: the listener hooks have nothing to reach.
    EXPECT_NO_THROW(point._setResponderEventListener(nullptr));
    EXPECT_NO_THROW(point._setResponderOutputListener(nullptr));
    // The setter checks for a loaded module before it uses the listener, so null is harmless here
    // on both counts.
    EXPECT_NO_THROW(point._setInitiatorEventListener(nullptr));
}

// Covers three ways in: onAbort(), abort() and onAbortSignaled(). In each pairing the first
// reason, 0x9FFD, must survive the later 0xBFF9; this is the reverse of the file reasons, where
// the last failure wins.
TEST(KivnEndPointChangeAttributeTest, WithoutAModuleTheFirstAbortIsTheReason) {
    KivnEndPointChangeAttribute point;
    EXPECT_EQ(point.getExitCode(), 0);
    point.onAbort(0x9FFD);
    EXPECT_EQ(point.getExitCode(), 0x9FFD);
    point.abort(0xBFF9);
    EXPECT_EQ(point.getExitCode(), 0x9FFD);
    // A second end point is needed because the first one already holds a reason and would hide
    // what onAbortSignaled() does.
    KivnEndPointChangeAttribute signalled;
    signalled.onAbortSignaled(0x9FFD);
    signalled.onAbortSignaled(0xBFF9);
    EXPECT_EQ(signalled.getExitCode(), 0x9FFD);
}

TEST(KivnEndPointChangeAttributeTest, AServingEndPointInsideASessionLeavesTheSessionToItsOwner) {
    ::_kiv::node::KivnResponderProperties properties;
    properties.setStatisticsLogPath("/nonexistent/statistics");
    // The responder properties make this a serving end point, and the final true marks it as
    // running inside a session that belongs to someone else.
    std::unique_ptr<KivnEndPointChangeAttribute> serving(
        KivnEndPointChangeAttribute::buildInSession(nullptr, nullptr, nullptr, properties, true));
    EXPECT_TRUE(serving->isServer());
    EXPECT_TRUE(serving->isInSession());
    // The path is only read back to show that the properties reached the end point; no such file
    // has to exist.
    EXPECT_EQ(serving->_getProperties().getStatisticsLogPath(), "/nonexistent/statistics");
    // Being in a session by flag is not enough: the session pointer is null, so whatever needs the
    // session itself must still throw.
    EXPECT_THROW(serving->getSessionIdentifier(), ::luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW(serving->setupBoundTransportOnSecondaryChannels(1), ::luzo::_rt::LuzoIllegalStateException);
}

// A client run's statistics row names the program by what the run changes.
TEST(KivnEndPointChangeAttributeTest, AnOwnerOrAGroupNamesTheRunKivchownAModeAloneKivchmod) {
    // The rows set only the flags for owner and group, without an id or a name, because the flags
    // alone decide. The row with both an owner and a mode shows that the owner wins.
    const struct {
        const char* label;
        std::function<void(KivnInitiatorChangeAttributeProperties&)> set;
        const char* name;
    } cases[] = {
        {"mode only", [](auto& p) { p.setModeModifiers("u+x"); }, "kivchmod"},
        {"nothing", [](auto&) {}, "kivchmod"},
        {"owner number", [](auto& p) { p.setUsingOwnerUidNumber(true); }, "kivchown"},
        {"group name", [](auto& p) { p.setUsingOwnerGidString(true); }, "kivchown"},
        {"owner name and a mode",
         [](auto& p) {
             p.setUsingOwnerUidString(true);
             p.setModeModifiers("644");
         },
         "kivchown"},
    };
    for (const auto& c : cases) {
        KivnInitiatorChangeAttributeProperties node;
        node.addPath("f");
        c.set(node);
        ::_kiv::proto::KivpSessionProperties session;
        // Declared after the node and session properties, so it is destroyed before them and
        // cannot outlive what it was built from.
        std::unique_ptr<KivnChangeAttributePointTraits::OperationHandler> handler(
            KivnChangeAttributePointTraits::createOperationHandler(&session, node, nullptr, nullptr));
        // Compares the text, not the pointers, so the test does not depend on where the constants
        // are stored.
        EXPECT_STREQ(KivnChangeAttributePointTraits::applicationName(handler.get()), c.name) << c.label;
    }
    // Without a handler nothing is known about the change, and the name falls back to kivchmod.
    EXPECT_STREQ(KivnChangeAttributePointTraits::applicationName(nullptr), "kivchmod");
}

}  // namespace
