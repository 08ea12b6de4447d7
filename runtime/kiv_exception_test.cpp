/*
 * Checks the text an engine exception prints, and that a clone keeps class, text and cause.
 */
#include "runtime/kiv_exception.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using _kiv::_rt::KivException;

TEST(KivExceptionTest, WhatNamesTheTypeClassLineAndCause) {
    const luzo::_rt::LuzoIllegalStateException cause("luzo::io::X", 7, "inner");
    const KivException e("_kiv::proto::KivpSessionHandler", 42, "outer", &cause);
    EXPECT_EQ(std::string(e.what()),
              "_kiv::KivException @ _kiv::proto::KivpSessionHandler:L42 : outer > "
              "luzo::_rt::LuzoIllegalStateException @ luzo::io::X:L7 : inner");
    // Unlike what(), this joins only the messages, outermost first, without types or lines.
    EXPECT_EQ(e.getMessages(), "outer inner");
}

TEST(KivExceptionTest, CloneIsADeepCopyOfTheSameClass) {
    const luzo::_rt::LuzoIllegalArgumentException cause("c", 1, "why");
    std::unique_ptr<luzo::_rt::LuzoException> clone;
    {
        // The original dies at the end of this block, so the checks after it prove that the clone
        // stands alone.
        const KivException e("k", 2, "m", &cause);
        clone.reset(e.createClone());
        ASSERT_NE(clone, nullptr);
        EXPECT_EQ(std::string(clone->what()), std::string(e.what()));
    }
    EXPECT_NE(dynamic_cast<KivException*>(clone.get()), nullptr);
    EXPECT_TRUE(clone->hasCause());
    EXPECT_EQ(clone->getCause().getMessage(), "why");
}

}  // namespace
