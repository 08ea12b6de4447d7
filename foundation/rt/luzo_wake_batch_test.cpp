/*
 * Checks when held wake-ups ring: at an explicit ringHeld, at the hold that reaches LIMIT_ and at
 * the end of a scope. It also checks that hold refuses outside a scope and during ringing.
 * Everything runs on the test's own thread and each ring appends a name to a vector, so order and
 * repeats can be read from it directly.
 */
#include "foundation/rt/luzo_wake_batch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using luzo::_rt::LuzoWakeBatch;

// A target that records each ring under its name.
struct Target {
    std::string name;
    std::vector<std::string>* rings;
    static void ring(void* target) {
        auto* self = static_cast<Target*>(target);
        self->rings->push_back(self->name);
    }
};

TEST(LuzoWakeBatch, HoldsOnlyInsideAScopeAndRingsEachTargetOnceAtTheEndOfTheBurst) {
    std::vector<std::string> rings;
    Target a {"a", &rings};
    Target b {"b", &rings};
    EXPECT_FALSE(LuzoWakeBatch::hold(&a, &Target::ring)) << "outside a scope the caller rings at once";
    {
        const LuzoWakeBatch::Scope scope;
        EXPECT_TRUE(LuzoWakeBatch::hold(&a, &Target::ring));
        EXPECT_TRUE(LuzoWakeBatch::hold(&b, &Target::ring));
        EXPECT_TRUE(LuzoWakeBatch::hold(&a, &Target::ring));
        EXPECT_TRUE(rings.empty());
        // Two targets but three accepted calls: the repeat of a counts too.
        EXPECT_EQ(LuzoWakeBatch::held(), 3u);
        LuzoWakeBatch::ringHeld();
        EXPECT_EQ(rings, (std::vector<std::string> {"a", "b"})) << "in the order first held, each once";
        EXPECT_EQ(LuzoWakeBatch::held(), 0u);

        rings.clear();
        EXPECT_TRUE(LuzoWakeBatch::hold(&b, &Target::ring));
    }
    EXPECT_EQ(rings, (std::vector<std::string> {"b"})) << "the end of the scope rings what is left";
    rings.clear();
    // With the scope gone hold refuses, and it does not ring by itself, so rings stays empty.
    EXPECT_FALSE(LuzoWakeBatch::hold(&a, &Target::ring));
    EXPECT_TRUE(rings.empty());
}

TEST(LuzoWakeBatch, ALongBurstRingsEveryLimitWakeUps) {
    std::vector<std::string> rings;
    Target a {"a", &rings};
    const LuzoWakeBatch::Scope scope;
    // Runs for i from 1 to 31, one short of LIMIT_; the hold after the loop is the 32nd and rings.
    for (uint32_t i = 1; i < LuzoWakeBatch::LIMIT_; ++i) {
        ASSERT_TRUE(LuzoWakeBatch::hold(&a, &Target::ring));
    }
    EXPECT_TRUE(rings.empty());
    ASSERT_TRUE(LuzoWakeBatch::hold(&a, &Target::ring));
    EXPECT_EQ(rings, (std::vector<std::string> {"a"})) << "a consumer never waits for a whole burst";
    EXPECT_EQ(LuzoWakeBatch::held(), 0u);
}

TEST(LuzoWakeBatch, NestedScopesRingAtTheInnerEndAndARingWhileRingingGoesOutAtOnce) {
    std::vector<std::string> rings;
    Target a {"a", &rings};
    // A target whose ring hands on again, as a woken consumer's doorbell may.
    struct Chained {
        Target* next;
        bool direct = false;
        static void ring(void* target) {
            auto* self = static_cast<Chained*>(target);
            // Runs inside ringHeld, called by the inner scope's destructor, so hold refuses
            // although both scopes still count. direct becomes true and a is not rung here.
            self->direct = !LuzoWakeBatch::hold(self->next, &Target::ring);
        }
    } chained {&a};
    const LuzoWakeBatch::Scope outer;
    {
        const LuzoWakeBatch::Scope inner;
        ASSERT_TRUE(LuzoWakeBatch::hold(&chained, &Chained::ring));
    }
    EXPECT_TRUE(chained.direct);
    EXPECT_EQ(LuzoWakeBatch::held(), 0u);
    EXPECT_TRUE(LuzoWakeBatch::hold(&a, &Target::ring)) << "the outer scope still holds";
    LuzoWakeBatch::ringHeld();
    // One ring only, from the hold made in the outer scope; the refused one left nothing behind.
    EXPECT_EQ(rings, (std::vector<std::string> {"a"}));
}

}  // namespace
