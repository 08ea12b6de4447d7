// The change-attribute node records: the properties' copies and path cursor, which wrapper events
// count as file results, and the bundles.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "operations/chattr/point/kivn_change_attribute_bundles.h"
#include "operations/chattr/point/kivn_initiator_change_attribute_properties.h"

namespace {

using namespace _kiv::node;
using _kiv::driver::chattr::initiator::KivdiChangeAttributeFileEvent;
using _kiv::driver::chattr::responder::KivdrChangeAttributeFileEvent;

// Fills a source object, moves its cursor off the end, then checks that a clone has the same
// settings and paths but not the cursor position. The assignment at the end covers the other way
// of copying.
TEST(KivnInitiatorChangeAttributePropertiesTest, ACloneCarriesTheChangeAndThePathsWithItsCursorAtTheEnd) {
    KivnInitiatorChangeAttributeProperties properties;
    properties.setHost("server");
    properties.setRecursive(true);
    properties.setNoFollow(true);
    properties.setUsingOwnerUidString(true);
    properties.setUidString("alice");
    properties.setUsingOwnerGidNumber(true);
    properties.setGidNumber(20);
    properties.setModeModifiers("u+x,g-w");
    for (const char* path : {"a", "b", "c"}) {
        properties.addPath(path);
    }
    // Adding paths does not rewind the cursor, so a caller must call resetPathIterator() before
    // reading them.
    EXPECT_FALSE(properties.hasNextPath()) << "the cursor starts at the end";
    properties.resetPathIterator();
    // Leaves the source's cursor between "a" and "b". Had the clone copied that position, its
    // hasNextPath() would be true below.
    EXPECT_EQ(properties.nextPath(), "a");

    // createClone() returns a raw pointer that the caller has to delete, hence the unique_ptr.
    std::unique_ptr<KivnInitiatorChangeAttributeProperties> clone(properties.createClone());
    EXPECT_EQ(clone->getHost(), "server");
    EXPECT_TRUE(clone->isRecursive());
    EXPECT_TRUE(clone->isNoFollow());
    EXPECT_FALSE(clone->isFollowAll());
    EXPECT_TRUE(clone->isUsingOwnerUidString());
    EXPECT_EQ(clone->getUidString(), "alice");
    // Owner by name and owner by number are separate flags; setting the one must not switch on the
    // other in the copy.
    EXPECT_FALSE(clone->isUsingOwnerUidNumber());
    EXPECT_EQ(clone->getGidNumber(), 20U);
    EXPECT_EQ(clone->getModeModifiers(), "u+x,g-w");
    EXPECT_FALSE(clone->hasNextPath()) << "a copy's cursor is at the end";
    clone->resetPathIterator();
    std::vector<std::string> paths;
    while (clone->hasNextPath()) {
        paths.push_back(clone->nextPath());
    }
    EXPECT_EQ(paths, (std::vector<std::string> {"a", "b", "c"}));
    // The loop has used up the three paths; reading past the end must throw and not return an
    // empty path.
    EXPECT_THROW(clone->nextPath(), luzo::_rt::LuzoIllegalStateException);

    KivnInitiatorChangeAttributeProperties assigned;
    assigned.addPath("old");
    // The target already holds "old", so a count of 3 proves replacement, where appending would
    // give 4.
    assigned = properties;
    EXPECT_EQ(assigned.getNumberOfPaths(), 3U) << "assignment replaces the paths";
}

// Sends the events straight to the wrappers, with no module and no caller's listener behind them.
TEST(KivnChangeAttributeEventListenersTest, OnlyCompletedRejectedAndErrorFilesGiveTheReason) {
    KivnChangeAttributeInitiatorEventListener serving(nullptr, false);
    KivdiChangeAttributeFileEvent served;
    // The event carries the reason 0xA003 from the start, so a progress event that was wrongly
    // counted would show at once in getReasonFile().
    served.setValues(0, 1, "a", true, 0xA003);
    serving.fileOnAccepted(served);
    serving.fileOnModifying(served);
    serving.fileOnModified(served);
    serving.fileOnNotifying(served);
    EXPECT_EQ(serving.getReasonFile(), 0) << "progress events are no results";
    serving.fileOnError(served);
    EXPECT_EQ(serving.getReasonFile(), 0xA003);
    // Both reasons are failures, so the value must move from 0xA003 to 0xAFFE and not stay at the
    // first.
    served.setValues(0, 2, "b", false, 0xAFFE);
    serving.fileOnRejected(served);
    EXPECT_EQ(serving.getReasonFile(), 0xAFFE) << "a later failure replaces the earlier one";

    KivnChangeAttributeResponderEventListener client(nullptr, false);
    KivdrChangeAttributeFileEvent answered;
    answered.setValues(0, 1, "a", true, 0xA001);
    client.fileOnNotifying(answered);
    EXPECT_EQ(client.getReasonFile(), 0);
    // A completed file is a result as well, so its 0xA001 is recorded where the notifying event
    // before it left 0.
    client.fileOnCompleted(answered);
    EXPECT_EQ(client.getReasonFile(), 0xA001);
    // The run's own reason is kept apart from the file reason: a file result must not change
    // getReason().
    EXPECT_EQ(client.getReason(), 0);
}

// The first reason stays until a failure arrives; every later failure replaces it.
TEST(KivnChangeAttributeEventListenersTest, TheLastFailedFileIsTheReason) {
    // Each row is a sequence of file reasons and the value expected after the last one. For
    // 0xA002, 0xA003, 0xA002 the record takes each in turn and ends at 0xA002, because a failure
    // replaces even another failure.
    const struct {
        const char* label;
        std::vector<uint16_t> reasons;
        uint16_t expected;
    } cases[] = {
        {"none", {}, 0},
        {"a success keeps nothing", {0, 0}, 0},
        {"a first non-failure stays", {0x2C05, 0x0001}, 0x2C05},
        {"a failure replaces a non-failure", {0x2C05, 0xA003}, 0xA003},
        {"a later failure replaces an earlier one", {0xA003, 0xAFFE}, 0xAFFE},
        {"an existing file gives way too", {0xA002, 0xA003, 0xA002}, 0xA002},
        {"a non-failure after a failure changes nothing", {0xAFFE, 0x2C05, 0}, 0xAFFE},
    };
    for (const auto& c : cases) {
        // New wrappers for each row, since a recorded reason is never cleared and would leak into
        // the next row.
        KivnChangeAttributeResponderEventListener client(nullptr, false);
        KivnChangeAttributeInitiatorEventListener serving(nullptr, false);
        uint32_t sequence = 0;
        for (const uint16_t reason : c.reasons) {
            KivdrChangeAttributeFileEvent answered;
            // The increment happens here, so the served event below reuses the same number; the
            // first pair has 1.
            answered.setValues(0, ++sequence, "f", false, reason);
            KivdiChangeAttributeFileEvent served;
            served.setValues(0, sequence, "f", false, reason);
            // The two sides get different result events on purpose: the outcome must depend on the
            // reason alone, not on whether the file was rejected or failed.
            client.fileOnRejected(answered);
            serving.fileOnError(served);
        }
        EXPECT_EQ(client.getReasonFile(), c.expected) << c.label;
        EXPECT_EQ(serving.getReasonFile(), c.expected) << c.label;
    }
}

TEST(KivnChangeAttributeBundlesTest, TheListenersAlwaysHaveBothWrappers) {
    std::unique_ptr<KivnChangeAttributeListeners> listeners(KivnChangeAttributeListeners::createInstance(
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
        nullptr));
    ASSERT_NE(listeners->getInitiatorEventListener(), nullptr);
    ASSERT_NE(listeners->getResponderEventListener(), nullptr);
    // Unlike the two event listeners, the output listener has no wrapper, so the caller's null
    // comes back as it was given.
    EXPECT_EQ(listeners->getResponderOutputListener(), nullptr);
    std::unique_ptr<KivnChangeAttributeHandlers> handlers(
        KivnChangeAttributeHandlers::createInstance(nullptr, nullptr, nullptr));
    EXPECT_EQ(handlers->getWebSocketProxyAuthHandler(), nullptr);
}

}  // namespace
