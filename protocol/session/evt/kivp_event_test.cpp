/*
 * Builds event objects directly and checks that id, direction, sequence and their own values come
 * through construction, copying, assignment, reset and slicing to the base class. No session or
 * thread takes part; each value is read back through the getters.
 */
#include "protocol/session/evt/kivp_event.h"

#include <gtest/gtest.h>

namespace {

using namespace _kiv::proto::evt;

TEST(KivpEventTest, IdsDirectionsAndCopies) {
    const KivpEvent none;
    EXPECT_EQ(none.getId(), 0);
    EXPECT_EQ(none.getDirection(), 0);
    EXPECT_EQ(none.getOperationSequence(), 0);

    // The bounds event takes no direction: it always goes toward the session.
    const KivpTxUnitSizeSetupEvent bounds(512, 65536, KivpTxUnitSizeSetupEvent::TYPE_CONTENT_);
    EXPECT_EQ(bounds.getDirection(), KivpEvent::TO_SESS_);
    EXPECT_EQ(bounds.getDirection(), 1);
    EXPECT_EQ(bounds.getId(), 2);
    EXPECT_EQ(bounds.getMinimum(), 512U);
    EXPECT_EQ(bounds.getMaximum(), 65536U);

    KivpTxUnitSizeEvent size(KivpEvent::FROM_SESS_, 8192, KivpTxUnitSizeEvent::TYPE_HEADER_);
    const KivpTxUnitSizeEvent copied(size);
    EXPECT_EQ(copied.getId(), KivpTxUnitSizeEvent::ID_);
    EXPECT_EQ(copied.getDirection(), 2);
    EXPECT_EQ(copied.getOperationSequence(), 0);
    EXPECT_EQ(copied.getSize(), 8192U);
    EXPECT_EQ(copied.getType(), 1);

    // The event thread refills one object; assignment takes the base part too.
    KivpTxUnitSizeEvent refilled;
    refilled = size;
    // Changing the source after the assignment shows that the target holds values of its own: it
    // still reads 8192 while the source reads 1024.
    size.setValues(1024, KivpTxUnitSizeEvent::TYPE_CONTENT_);
    EXPECT_EQ(refilled.getDirection(), 2);
    EXPECT_EQ(refilled.getSize(), 8192U);
    EXPECT_EQ(size.getSize(), 1024U);
    EXPECT_EQ(size.getType(), 2);
    // reset clears the size but not the id, so the object can be refilled and is still the same
    // kind of event.
    size.reset();
    EXPECT_EQ(size.getSize(), 0U);
    EXPECT_EQ(size.getId(), 1);

    const KivpPauseEvent pause(KivpEvent::TO_SESS_, true);
    KivpPauseEvent resume(pause);
    resume.setValues(false);
    EXPECT_EQ(pause.getId(), 4);
    EXPECT_EQ(resume.getId(), 4);
    EXPECT_TRUE(pause.isPause());
    EXPECT_FALSE(resume.isPause());
    EXPECT_EQ(resume.getDirection(), 1);
    const KivpEvent& base = resume;
    // Copying through a base reference keeps the base part alone; id and direction survive because
    // they are stored there.
    const KivpEvent sliced(base);
    EXPECT_EQ(sliced.getId(), 4);
    EXPECT_EQ(sliced.getDirection(), 1);
}

}  // namespace
