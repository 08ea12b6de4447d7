#include "protocol/session/records/kivd_exception.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/rt/exceptions.h"

namespace {

using _kiv::driver::KivdException;

TEST(KivdException, ConstructorsSetReasonOrFlag) {
    const luzo::_rt::LuzoIllegalStateException cause("C", 1, "inner");
    struct Case {
        KivdException e;
        uint16_t reason;
        bool another;
    };
    const Case cases[] = {
        {KivdException(), 0, false},
        {KivdException("X", 2, 0xA001), 0xA001, false},
        {KivdException("X", 2, static_cast<uint16_t>(7)), 7, false},
        {KivdException("X", 2, &cause, 0xB002), 0xB002, false},
        {KivdException("X", 2, std::string("msg"), &cause, 3), 3, false},
        {KivdException("X", 2, std::string("msg"), 4), 4, false},
        {KivdException("X", 2, true), 0, true},
        {KivdException("X", 2, false), 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.e.getReason(), c.reason);
        EXPECT_EQ(c.e.isThrownByAnotherReason(), c.another);
    }
}

TEST(KivdException, CopiesAndClonesKeepReasonFlagAndCause) {
    const luzo::_rt::LuzoIllegalStateException cause("C", 1, "inner");
    KivdException original("X", 9, std::string("outer"), &cause, 0xA001);
    KivdException flagged("X", 10, true);

    KivdException copy(original);
    EXPECT_EQ(copy.getReason(), 0xA001);
    EXPECT_TRUE(copy.hasCause());

    KivdException assigned;
    assigned = flagged;
    EXPECT_TRUE(assigned.isThrownByAnotherReason());

    std::unique_ptr<luzo::_rt::LuzoException> clone(original.createClone());
    auto* driverClone = dynamic_cast<KivdException*>(clone.get());
    ASSERT_NE(driverClone, nullptr);
    EXPECT_EQ(driverClone->getReason(), 0xA001);
    EXPECT_EQ(driverClone->getMessage(), "outer");
    EXPECT_NE(std::string(driverClone->getMessages()).find("inner"), std::string::npos);
    std::unique_ptr<KivdException> flaggedClone(flagged.createClone());
    EXPECT_TRUE(flaggedClone->isThrownByAnotherReason());

    EXPECT_NE(std::string(original.what()).find("_kiv::driver::KivdException"), std::string::npos);
}

}  // namespace
