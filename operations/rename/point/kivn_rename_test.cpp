// The rename node layer: the properties' copies and source cursor, the event wrappers' forwarding
// and first file reason, and the bundles.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "operations/rename/point/kivn_initiator_rename_properties.h"
#include "operations/rename/point/kivn_rename_bundles.h"
#include "operations/rename/point/kivn_rename_event_listeners.h"

namespace {

using namespace _kiv::node;
using _kiv::driver::rename::KivdRenameEvent;
using _kiv::driver::rename::initiator::KivdiRenameFileEvent;
using _kiv::driver::rename::responder::KivdrRenameFileEvent;

std::vector<std::string> drain(const KivnInitiatorRenameProperties& properties) {
    std::vector<std::string> out;
    while (properties.hasNextSource()) {
        out.push_back(properties.nextSource());
    }
    return out;
}

TEST(KivnInitiatorRenamePropertiesTest, ACloneCarriesTheFlagsDestinationAndSourcesWithItsCursorAtTheEnd) {
    KivnInitiatorRenameProperties properties;
    properties.setHost("server");
    properties.setForce(true);
    properties.setNoOverwrite(true);
    properties.setDestination("/srv/arch");
    for (const char* source : {"a", "b", "c"}) {
        properties.addSource(source);
    }
    properties.resetSourceIterator();
    EXPECT_EQ(properties.nextSource(), "a");

    std::unique_ptr<KivnInitiatorRenameProperties> clone(properties.createClone());
    EXPECT_EQ(clone->getHost(), "server");
    EXPECT_TRUE(clone->isForce());
    EXPECT_FALSE(clone->isInteractive());
    EXPECT_TRUE(clone->isNoOverwrite());
    EXPECT_EQ(clone->getDestination(), "/srv/arch");
    EXPECT_EQ(clone->getNumberOfSources(), 3U);
    EXPECT_FALSE(clone->hasNextSource()) << "a clone's cursor is at the end";
    clone->resetSourceIterator();
    EXPECT_EQ(drain(*clone), (std::vector<std::string> {"a", "b", "c"}));
    EXPECT_EQ(drain(properties), (std::vector<std::string> {"b", "c"})) << "the original's cursor is its own";

    KivnInitiatorRenameProperties assigned;
    assigned.setInteractive(true);
    assigned.addSource("old");
    assigned = properties;
    EXPECT_FALSE(assigned.isInteractive());
    EXPECT_TRUE(assigned.isNoOverwrite());
    EXPECT_FALSE(assigned.hasNextSource());
    assigned.resetSourceIterator();
    EXPECT_EQ(drain(assigned), (std::vector<std::string> {"a", "b", "c"}));
    try {
        assigned.nextSource();
        FAIL() << "no exception";
    } catch (const luzo::_rt::LuzoIllegalStateException& e) {
        EXPECT_NE(std::string(e.what()).find("_kiv::node::KivnInitiatorRenameProperties"), std::string::npos)
            << e.what();
    }
}

// The caller's listener of the serving module: counts what reaches it.
class CountingInitiatorListener : public _kiv::driver::rename::initiator::KivdiRenameEventListener {
public:
    void onBegin(KivdRenameEvent&) override { calls.push_back("begin"); }
    void onCompleted(KivdRenameEvent&) override { calls.push_back("completed"); }
    void onFailed(KivdRenameEvent&) override { calls.push_back("failed"); }
    void fileOnWaiting(KivdiRenameFileEvent&) override { calls.push_back("waiting"); }
    void fileOnConfirming(KivdiRenameFileEvent&) override { calls.push_back("confirming"); }
    void fileOnAccepted(KivdiRenameFileEvent&) override { calls.push_back("accepted"); }
    void fileOnRenaming(KivdiRenameFileEvent&) override { calls.push_back("renaming"); }
    void fileOnRenamed(KivdiRenameFileEvent&) override { calls.push_back("renamed"); }
    void fileOnNotifying(KivdiRenameFileEvent&) override { calls.push_back("notifying"); }
    void fileOnCompleted(KivdiRenameFileEvent&) override { calls.push_back("file completed"); }
    void fileOnRejected(KivdiRenameFileEvent&) override { calls.push_back("rejected"); }
    void fileOnError(KivdiRenameFileEvent&) override { calls.push_back("error"); }
    std::vector<std::string> calls;
};

TEST(KivnRenameEventListenersTest, RenamingAndRenamedReachTheCallerAndLeaveTheReasonFile) {
    CountingInitiatorListener caller;
    KivnRenameInitiatorEventListener wrapper(&caller, false);
    KivdiRenameFileEvent event;
    event.setValues(0, 4, "a", false, 0xA001);
    wrapper.fileOnRenaming(event);
    wrapper.fileOnRenamed(event);
    EXPECT_EQ(caller.calls, (std::vector<std::string> {"renaming", "renamed"}));
    EXPECT_EQ(wrapper.getReasonFile(), 0) << "only file results count";
    wrapper.fileOnError(event);
    EXPECT_EQ(wrapper.getReasonFile(), 0xA001);
}

TEST(KivnRenameEventListenersTest, AFileThatExistedGivesWayToALaterFailure) {
    KivnRenameInitiatorEventListener initiator(nullptr, false);
    KivnRenameResponderEventListener responder(nullptr, false);
    KivdiRenameFileEvent served;
    KivdrRenameFileEvent client;
    served.setValues(0, 1, "a", false, 0xA002);
    client.setValues(0, 1, "a", false, 0xA002);
    initiator.fileOnRejected(served);
    responder.fileOnRejected(client);
    EXPECT_EQ(initiator.getReasonFile(), 0xA002);
    EXPECT_EQ(responder.getReasonFile(), 0xA002);
    served.setValues(0, 2, "b", false, 0xA001);
    client.setValues(0, 2, "b", false, 0xA001);
    initiator.fileOnError(served);
    responder.fileOnError(client);
    EXPECT_EQ(initiator.getReasonFile(), 0xA001);
    EXPECT_EQ(responder.getReasonFile(), 0xA001);
}

TEST(KivnRenameBundlesTest, TheListenersAlwaysHaveBothWrappers) {
    std::unique_ptr<KivnRenameListeners> listeners(KivnRenameListeners::createInstance(
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
        nullptr));
    ASSERT_NE(listeners->getInitiatorEventListener(), nullptr);
    ASSERT_NE(listeners->getResponderEventListener(), nullptr);
    EXPECT_EQ(listeners->getResponderOutputListener(), nullptr);
    std::unique_ptr<KivnRenameHandlers> handlers(
        KivnRenameHandlers::createInstance(nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(handlers->getResponderConfirmationEventHandler(), nullptr);
}

}  // namespace
