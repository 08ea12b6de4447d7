#include "operations/link/point/kivn_end_point_link.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "foundation/rt/exceptions.h"
#include "protocol/messages/kivp_exception.h"
#include "protocol/session/kivn_exception.h"
#include "runtime/kiv_inter_process.h"

namespace {

using ::_kiv::node::KivnEndPointLink;

// What an end point without session, intercepter, handler or module does; the runs over a
// session are the serving-process tests'.
TEST(KivnEndPointLinkTest, WithoutItsPartsTheEndPointRefusesOrDoesNothing) {
    KivnEndPointLink point;
    EXPECT_EQ(point.getType(), 11);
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
        {"getChildProcessID", [&] { point.getChildProcessID(); }},
    };
    for (const auto& c : refused) {
        EXPECT_THROW(c.call(), ::luzo::_rt::LuzoIllegalStateException) << c.label;
    }
    // The transport hooks do nothing without a session.
    EXPECT_NO_THROW(point.unbindTransport());
    EXPECT_NO_THROW(point.closeTransport());
    EXPECT_NO_THROW(point.onProcessSeparationAborted());
    EXPECT_NO_THROW(point.onCreated());
    EXPECT_THROW(point.bindTransportOnSecondaryChannels(nullptr, 1, nullptr, 0, nullptr, 0),
                 ::luzo::_rt::LuzoNullPointerException);
    EXPECT_THROW(point.exportViaIPCIOFilter(nullptr), ::_kiv::ipc::KivInterProcessException);
    EXPECT_THROW(point.importViaIPCIOFilter(nullptr), ::luzo::_rt::LuzoStdException);
}

TEST(KivnEndPointLinkTest, WithoutAModuleAnAbortIsThePointsReasonAndTheFirstOneStays) {
    KivnEndPointLink point;
    EXPECT_EQ(point.getExitCode(), 0);
    point.onAbort(0x9FFD);
    EXPECT_EQ(point.getExitCode(), 0x9FFD);
    // No session: the reason is all an abort leaves.
    point.abort(0xBFF9);
    EXPECT_EQ(point.getExitCode(), 0x9FFD);
    // A caught signal passes once.
    KivnEndPointLink signalled;
    signalled.onAbortSignaled(0xBFF9);
    signalled.onAbortSignaled(0x9FFD);
    EXPECT_EQ(signalled.getExitCode(), 0xBFF9);
}

TEST(KivnEndPointLinkTest, AServingEndPointBuiltInASession) {
    ::_kiv::node::KivnResponderProperties properties;
    properties.setStatisticsLogPath("/nonexistent/statistics");
    std::unique_ptr<KivnEndPointLink> serving(
        KivnEndPointLink::buildInSession(nullptr, nullptr, nullptr, properties, true));
    EXPECT_TRUE(serving->isServer());
    EXPECT_TRUE(serving->isInSession());
    EXPECT_EQ(serving->_getProperties().getStatisticsLogPath(), "/nonexistent/statistics");
    // Inside a session the identifier and the secondary channels are the session owner's.
    EXPECT_THROW(serving->getSessionIdentifier(), ::luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW(serving->setupBoundTransportOnSecondaryChannels(1), ::luzo::_rt::LuzoIllegalStateException);
}

}  // namespace
