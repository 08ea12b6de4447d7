// The raw-listing node records: the properties' copies and path cursor, the event wrappers and
// the bundles.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "operations/listraw/point/kivn_initiator_list_raw_properties.h"
#include "operations/listraw/point/kivn_list_raw_bundles.h"

namespace {

using namespace _kiv::node;
using _kiv::driver::listraw::KivdListRawEvent;

std::vector<std::string> pathsOf(const KivnInitiatorListRawProperties& properties) {
    std::vector<std::string> paths;
    properties.resetPathIterator();
    while (properties.hasNextPath()) {
        paths.push_back(properties.nextPath());
    }
    return paths;
}

TEST(KivnInitiatorListRawPropertiesTest, CopiesCarryQueryOptionsAndPathsInOrderWithTheCursorAtTheEnd) {
    KivnInitiatorListRawProperties properties;
    properties.setHost("server");
    properties.setQueryType(true);
    properties.setOptions("-l -a");
    for (const char* path : {"a", "b", "c"}) {
        properties.addPath(path);
    }
    EXPECT_FALSE(properties.hasNextPath()) << "the cursor starts at the end";
    EXPECT_EQ(pathsOf(properties), (std::vector<std::string> {"a", "b", "c"}));
    EXPECT_THROW(properties.nextPath(), luzo::_rt::LuzoIllegalStateException);
    properties.resetPathIterator();
    EXPECT_EQ(properties.nextPath(), "a") << "a reset starts again from the first path";

    std::unique_ptr<KivnInitiatorListRawProperties> clone(properties.createClone());
    EXPECT_EQ(clone->getHost(), "server");
    EXPECT_TRUE(clone->isQueryType());
    EXPECT_EQ(clone->getOptions(), "-l -a");
    EXPECT_FALSE(clone->hasNextPath()) << "a copy's cursor is at the end";
    EXPECT_EQ(pathsOf(*clone), (std::vector<std::string> {"a", "b", "c"}));

    KivnInitiatorListRawProperties assigned;
    assigned.addPath("old1");
    assigned.addPath("old2");
    assigned.setOptions("-x");
    assigned = properties;
    EXPECT_EQ(pathsOf(assigned), (std::vector<std::string> {"a", "b", "c"})) << "exactly the source's paths";
    EXPECT_EQ(assigned.getOptions(), "-l -a");
    EXPECT_TRUE(assigned.isQueryType());
}

class CountingListener : public _kiv::driver::listraw::responder::KivdrListRawEventListener {
public:
    void onBegin(KivdListRawEvent&) override { begun++; }
    void onCompleted(KivdListRawEvent&) override { completed++; }
    void onFailed(KivdListRawEvent& event) override { failedReason = event.getReason(); }
    int begun = 0;
    int completed = 0;
    uint16_t failedReason = 0;
};

TEST(KivnListRawEventListenersTest, EventsReachTheOutsideListenerAndNoReasonIsKept) {
    CountingListener outside;
    KivnListRawResponderEventListener wrapper(&outside, false);
    KivdListRawEvent event;
    wrapper.onBegin(event);
    wrapper.onCompleted(event);
    event.setValues(0xA003);
    wrapper.onFailed(event);
    EXPECT_EQ(outside.begun, 1);
    EXPECT_EQ(outside.completed, 1);
    EXPECT_EQ(outside.failedReason, 0xA003);
    EXPECT_EQ(wrapper.getReason(), 0) << "the operation reason is never set here";

    KivnListRawInitiatorEventListener serving(nullptr, false);
    serving.onFailed(event);
    EXPECT_EQ(serving.getReason(), 0);
}

TEST(KivnListRawBundlesTest, TheListenersAlwaysHaveBothWrappers) {
    std::unique_ptr<KivnListRawListeners> listeners(KivnListRawListeners::createInstance(
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
        nullptr));
    ASSERT_NE(listeners->getInitiatorEventListener(), nullptr);
    ASSERT_NE(listeners->getResponderEventListener(), nullptr);
    EXPECT_EQ(listeners->getResponderOutputListener(), nullptr);
    std::unique_ptr<KivnListRawHandlers> handlers(KivnListRawHandlers::createInstance(nullptr, nullptr, nullptr));
    EXPECT_EQ(handlers->getWebSocketProxyAuthHandler(), nullptr);
}

}  // namespace
