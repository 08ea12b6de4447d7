// The link node layer: the properties' copies and source cursor, the event wrappers' first file
// reason, the bundles and the statistics record.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "operations/link/point/kivn_initiator_link_properties.h"
#include "operations/link/point/kivn_link_bundles.h"
#include "operations/link/point/kivn_link_event_listeners.h"
#include "testing/capture_output.h"
#include "testing/kivp_log_capture.h"

namespace {

using namespace _kiv::node;
using _kiv::driver::link::initiator::KivdiLinkFileEvent;
using _kiv::driver::link::responder::KivdrLinkFileEvent;

std::vector<std::string> drain(const KivnInitiatorLinkProperties& properties) {
    std::vector<std::string> out;
    while (properties.hasNextSource()) {
        out.push_back(properties.nextSource());
    }
    return out;
}

TEST(KivnInitiatorLinkPropertiesTest, ACloneCarriesTheSettingsWithItsCursorAtTheEnd) {
    KivnInitiatorLinkProperties properties;
    properties.setHost("server");
    properties.setForce(true);
    properties.setNoDereference(true);
    properties.setPhysical(true);
    properties.setSymlinkTargetAcceptExpandRelativeToAbsolute(true);
    properties.setDestination("/srv/links");
    EXPECT_FALSE(properties.hasNextSource()) << "the cursor starts at the end";
    for (const char* source : {"a", "b", "c"}) {
        properties.addSource(source);
    }
    EXPECT_FALSE(properties.hasNextSource()) << "adding does not move the cursor";
    properties.resetSourceIterator();
    EXPECT_EQ(properties.nextSource(), "a");

    std::unique_ptr<KivnInitiatorLinkProperties> clone(properties.createClone());
    EXPECT_EQ(clone->getHost(), "server");
    EXPECT_TRUE(clone->isForce());
    EXPECT_FALSE(clone->isInteractive());
    EXPECT_TRUE(clone->isNoDereference());
    EXPECT_FALSE(clone->isSymbolic());
    EXPECT_TRUE(clone->isPhysical());
    EXPECT_FALSE(clone->getSymlinkTargetExpandRelativeToAbsolute());
    EXPECT_TRUE(clone->getSymlinkTargetAcceptExpandRelativeToAbsolute());
    EXPECT_EQ(clone->getDestination(), "/srv/links");
    EXPECT_EQ(clone->getNumberOfSources(), 3U);
    EXPECT_FALSE(clone->hasNextSource());
    clone->resetSourceIterator();
    EXPECT_EQ(drain(*clone), (std::vector<std::string> {"a", "b", "c"}));
    // The original's cursor is its own.
    EXPECT_EQ(drain(properties), (std::vector<std::string> {"b", "c"}));

    KivnInitiatorLinkProperties assigned;
    assigned.setInteractive(true);
    assigned.addSource("old");
    assigned = properties;
    EXPECT_FALSE(assigned.isInteractive());
    assigned.resetSourceIterator();
    EXPECT_EQ(drain(assigned), (std::vector<std::string> {"a", "b", "c"}));
}

TEST(KivnInitiatorLinkPropertiesTest, NextSourcePastTheEndNamesTheClass) {
    KivnInitiatorLinkProperties properties;
    properties.addSource("only");
    properties.resetSourceIterator();
    EXPECT_EQ(properties.nextSource(), "only");
    try {
        properties.nextSource();
        FAIL() << "no exception";
    } catch (const luzo::_rt::LuzoIllegalStateException& e) {
        EXPECT_NE(std::string(e.what()).find("_kiv::node::KivnInitiatorLinkProperties"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(properties.hasNextSource());
}

// A caller's listener that counts what reaches it.
class CountingResponderListener : public _kiv::driver::link::responder::KivdrLinkEventListener {
public:
    void onBegin(_kiv::driver::link::KivdLinkEvent&) override { ++calls; }
    void onCompleted(_kiv::driver::link::KivdLinkEvent&) override { ++calls; }
    void onFailed(_kiv::driver::link::KivdLinkEvent&) override { ++calls; }
    void fileOnWaiting(KivdrLinkFileEvent&) override { ++calls; }
    void fileOnConfirming(KivdrLinkFileEvent&) override { ++calls; }
    void fileOnAccepted(KivdrLinkFileEvent&) override { ++calls; }
    void fileOnNotifying(KivdrLinkFileEvent&) override { ++calls; }
    void fileOnCompleted(KivdrLinkFileEvent&) override { ++calls; }
    void fileOnRejected(KivdrLinkFileEvent&) override { ++calls; }
    void fileOnError(KivdrLinkFileEvent&) override { ++calls; }
    int calls = 0;
};

enum class Result { COMPLETED, REJECTED, ERROR };

template <class Wrapper, class Event>
void report(Wrapper& wrapper, Result result, uint16_t reason) {
    Event event;
    event.setValues(0, 1, "p", false, reason);
    switch (result) {
        case Result::COMPLETED: wrapper.fileOnCompleted(event); break;
        case Result::REJECTED: wrapper.fileOnRejected(event); break;
        case Result::ERROR: wrapper.fileOnError(event); break;
    }
}

TEST(KivnLinkEventListenersTest, TheFirstFileThatMatteredGivesTheReason) {
    struct Case {
        const char* label;
        std::vector<std::pair<Result, uint16_t>> files;
        uint16_t expected;
    };
    const Case cases[] = {
        {"0 does not count, 0xA002 gives way",
         {{Result::COMPLETED, 0}, {Result::REJECTED, 0xA002}, {Result::ERROR, 0xA001}},
         0xA001},
        {"the first failure stays", {{Result::ERROR, 0xA001}, {Result::REJECTED, 0xA002}}, 0xA001},
        {"a reason without bit 15 stays until a failure", {{Result::REJECTED, 0x2C03}, {Result::ERROR, 0xA001}}, 0xA001},
        {"no failure after it", {{Result::REJECTED, 0x2C03}, {Result::COMPLETED, 0x1234}}, 0x2C03},
        {"0xA002 again stays", {{Result::REJECTED, 0xA002}, {Result::REJECTED, 0xA002}}, 0xA002},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        KivnLinkInitiatorEventListener initiator(nullptr, false);
        KivnLinkResponderEventListener responder(nullptr, false);
        for (const auto& [result, reason] : c.files) {
            report<KivnLinkInitiatorEventListener, KivdiLinkFileEvent>(initiator, result, reason);
            report<KivnLinkResponderEventListener, KivdrLinkFileEvent>(responder, result, reason);
        }
        EXPECT_EQ(initiator.getReasonFile(), c.expected);
        EXPECT_EQ(responder.getReasonFile(), c.expected);
        EXPECT_EQ(initiator.getReason(), 0);
        EXPECT_EQ(responder.getReason(), 0);
    }
}

TEST(KivnLinkEventListenersTest, ModuleThreadsFailingAtOnceLeaveAFailure) {
    for (int round = 0; round < 20; ++round) {
        KivnLinkResponderEventListener wrapper(nullptr, false);
        // One thread reports a success that is no failure; seven fail at once.
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; ++i) {
            threads.emplace_back([&wrapper, i] {
                report<KivnLinkResponderEventListener, KivdrLinkFileEvent>(
                    wrapper, i == 0 ? Result::REJECTED : Result::ERROR, i == 0 ? 0x2C03 : 0xA001);
            });
        }
        for (std::thread& t : threads) {
            t.join();
        }
        ASSERT_EQ(wrapper.getReasonFile(), 0xA001) << "round " << round;
    }
}

TEST(KivnLinkEventListenersTest, EveryEventReachesTheLogAndTheCallersListener) {
    CountingResponderListener caller;
    KivnLinkResponderEventListener logging(&caller, false);
    KivnLinkResponderEventListener userOnly(&caller, true);
    KivnLinkInitiatorEventListener alone(nullptr, true);
    kiv_testing::KivpLogCapture log;
    KivdrLinkFileEvent event;
    event.setValues(3, 7, "docs/a.txt", true, 0);
    logging.fileOnCompleted(event);
    EXPECT_EQ(caller.calls, 1);
    EXPECT_TRUE(log.contains("file_on_completed 7, docs/a.txt")) << "the default listener logs";
    const size_t lines = log.taken().size();
    userOnly.fileOnCompleted(event);
    EXPECT_EQ(caller.calls, 2);
    EXPECT_EQ(log.taken().size(), lines) << "the caller's listener replaces the default one";
    KivdiLinkFileEvent served;
    served.setValues(0, 9, "b", false, 0);
    alone.fileOnCreating(served);
    EXPECT_TRUE(log.contains("file_on_creating 9, b")) << "without a caller's listener the default one stays";
}

TEST(KivnLinkBundlesTest, TheListenersAlwaysHaveBothWrappers) {
    std::unique_ptr<KivnLinkListeners> listeners(KivnLinkListeners::createInstance(
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
        nullptr));
    ASSERT_NE(listeners->getInitiatorEventListener(), nullptr);
    ASSERT_NE(listeners->getResponderEventListener(), nullptr);
    EXPECT_EQ(listeners->getResponderOutputListener(), nullptr);
    EXPECT_EQ(listeners->getAuthenticationEventListener(), nullptr);
    std::unique_ptr<KivnLinkHandlers> handlers(KivnLinkHandlers::createInstance(nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(handlers->getResponderConfirmationEventHandler(), nullptr);
    EXPECT_EQ(handlers->getWebSocketProxyAuthHandler(), nullptr);
}

TEST(KivnLinkBundlesTest, TheRecordPrintsFourSessionLines) {
    KivnEndPointLinkStatistics record;
    record.getInitiatorStatistics().update(1, 2, 3);
    _kiv::driver::link::KivdLinkInitiatorStatistics initiator;
    record.queryForInitiator(initiator);
    EXPECT_EQ(initiator.getNumberOfFilesRejected(), 2U);
    kiv_testing::CaptureFd out(1);
    record.printToStd();
    std::fflush(stdout);
    const std::string text = out.finish();
    std::istringstream lines(text);
    std::vector<std::string> session;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("Session statistics", 0) == 0) {
            session.push_back(line);
        }
    }
    ASSERT_EQ(session.size(), 4U) << text;
    EXPECT_EQ(session[0].rfind("Session statistics (sender) :", 0), 0U);
    EXPECT_EQ(session[1].rfind("Session statistics (sender, multiple aware) :", 0), 0U);
    EXPECT_EQ(session[2].rfind("Session statistics (receiver) :", 0), 0U);
    EXPECT_EQ(session[3].rfind("Session statistics (receiver, multiple aware) :", 0), 0U);
    EXPECT_NE(text.find("Transport statistics : tx/rx"), std::string::npos);
}

}  // namespace
